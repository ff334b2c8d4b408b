/*
 * Describes TDupRec for the generic data layer as one long TClassBuilder chain over table DupRec.
 * Each of the 49 members gets a property of the same name, bound to that member and its setter.
 * Each property also gets one column entry holding the name, an empty second string, the type, the
 * required flag and, for strings, a length. The properties appear in member order, and the
 * TBaseData ones are inherited last. The descriptor is built on the first call and shared by every
 * record through GetClassInfo.
 */
#include "model/uVORNDupRec.h"

#include "data/uCustomAttributes.h"

// Callers get a reference to a function-local static, so the chain below runs only on the first
// call. The object lives until program exit, and later calls only pass the initialisation guard.
// TBaseData::ClassInfo is evaluated as the argument to Inherit, so that descriptor is complete
// before this one is finished.
const TClassInfo& TDupRec::ClassInfo() {
  // Only four columns are required: DUPRNUM, ACAO, a5_loja_id and B7_LOJAVIRTUAL_ID. DUPRID
  // follows Key, yet its column is not required, unlike CNDCOD in TVORNCondicaoPgto. Date members
  // use ftDate, except E9_INC_DATAHORA, the only ftDateTime column. Money-like doubles such as
  // DUPRVAL, DUPRJUR, DUPRDES, DUPRVALFI, ABATIMENTO, VAL_BRUTO, VLPROTEST, DUPRTAXABAN and
  // DUPRCOMI are ftFloat, and PROTESTO and REMESSA are the only booleans. String lengths run from
  // 1 for ACAO to 600 for DUPROBS. Property and column names are identical throughout.
  static const TClassInfo info =
      TClassBuilder<TDupRec>("TDupRec", "DupRec")
          .Prop("DUPRID", &TDupRec::DUPRID, &TDupRec::SetDUPRID,
                {{"DUPRID", "", TFieldType::ftInteger, false}})
          .Key()
          .Prop("DUPRNUM", &TDupRec::DUPRNUM, &TDupRec::SetDUPRNUM,
                {{"DUPRNUM", "", TFieldType::ftString, true, 7}})
          .Prop("DUPREMI", &TDupRec::DUPREMI, &TDupRec::SetDUPREMI,
                {{"DUPREMI", "", TFieldType::ftDate, false}})
          .Prop("DUPRVENC", &TDupRec::DUPRVENC, &TDupRec::SetDUPRVENC,
                {{"DUPRVENC", "", TFieldType::ftDate, false}})
          .Prop("DUPRVCORI", &TDupRec::DUPRVCORI, &TDupRec::SetDUPRVCORI,
                {{"DUPRVCORI", "", TFieldType::ftDate, false}})
          .Prop("VENCOD", &TDupRec::VENCOD, &TDupRec::SetVENCOD,
                {{"VENCOD", "", TFieldType::ftInteger, false}})
          .Prop("CLICOD", &TDupRec::CLICOD, &TDupRec::SetCLICOD,
                {{"CLICOD", "", TFieldType::ftInteger, false}})
          .Prop("CONTACOD", &TDupRec::CONTACOD, &TDupRec::SetCONTACOD,
                {{"CONTACOD", "", TFieldType::ftInteger, false}})
          .Prop("BANCOD", &TDupRec::BANCOD, &TDupRec::SetBANCOD,
                {{"BANCOD", "", TFieldType::ftString, false, 3}})
          .Prop("CARCOD", &TDupRec::CARCOD, &TDupRec::SetCARCOD,
                {{"CARCOD", "", TFieldType::ftInteger, false}})
          .Prop("DUPRVAL", &TDupRec::DUPRVAL, &TDupRec::SetDUPRVAL,
                {{"DUPRVAL", "", TFieldType::ftFloat, false}})
          .Prop("DUPRPAG", &TDupRec::DUPRPAG, &TDupRec::SetDUPRPAG,
                {{"DUPRPAG", "", TFieldType::ftDate, false}})
          .Prop("DUPRJUR", &TDupRec::DUPRJUR, &TDupRec::SetDUPRJUR,
                {{"DUPRJUR", "", TFieldType::ftFloat, false}})
          .Prop("DUPRDES", &TDupRec::DUPRDES, &TDupRec::SetDUPRDES,
                {{"DUPRDES", "", TFieldType::ftFloat, false}})
          .Prop("DUPRVALFI", &TDupRec::DUPRVALFI, &TDupRec::SetDUPRVALFI,
                {{"DUPRVALFI", "", TFieldType::ftFloat, false}})
          .Prop("DUPRREF", &TDupRec::DUPRREF, &TDupRec::SetDUPRREF,
                {{"DUPRREF", "", TFieldType::ftString, false, 2}})
          .Prop("DUPRNRBOL", &TDupRec::DUPRNRBOL, &TDupRec::SetDUPRNRBOL,
                {{"DUPRNRBOL", "", TFieldType::ftString, false, 22}})
          .Prop("DUPROBS", &TDupRec::DUPROBS, &TDupRec::SetDUPROBS,
                {{"DUPROBS", "", TFieldType::ftString, false, 600}})
          .Prop("DUPRJURID", &TDupRec::DUPRJURID, &TDupRec::SetDUPRJURID,
                {{"DUPRJURID", "", TFieldType::ftDate, false}})
          .Prop("ABATIMENTO", &TDupRec::ABATIMENTO, &TDupRec::SetABATIMENTO,
                {{"ABATIMENTO", "", TFieldType::ftFloat, false}})
          .Prop("VAL_BRUTO", &TDupRec::VAL_BRUTO, &TDupRec::SetVAL_BRUTO,
                {{"VAL_BRUTO", "", TFieldType::ftFloat, false}})
          .Prop("DTPROTEST", &TDupRec::DTPROTEST, &TDupRec::SetDTPROTEST,
                {{"DTPROTEST", "", TFieldType::ftDate, false}})
          .Prop("VLPROTEST", &TDupRec::VLPROTEST, &TDupRec::SetVLPROTEST,
                {{"VLPROTEST", "", TFieldType::ftFloat, false}})
          .Prop("DUPRPREVI", &TDupRec::DUPRPREVI, &TDupRec::SetDUPRPREVI,
                {{"DUPRPREVI", "", TFieldType::ftDate, false}})
          .Prop("PROTESTO", &TDupRec::PROTESTO, &TDupRec::SetPROTESTO,
                {{"PROTESTO", "", TFieldType::ftBoolean, false}})
          .Prop("CONAPELIDO", &TDupRec::CONAPELIDO, &TDupRec::SetCONAPELIDO,
                {{"CONAPELIDO", "", TFieldType::ftString, false, 10}})
          .Prop("REMESSA", &TDupRec::REMESSA, &TDupRec::SetREMESSA,
                {{"REMESSA", "", TFieldType::ftBoolean, false}})
          .Prop("DUPRDTDESCONTO", &TDupRec::DUPRDTDESCONTO, &TDupRec::SetDUPRDTDESCONTO,
                {{"DUPRDTDESCONTO", "", TFieldType::ftDate, false}})
          .Prop("DUPRTAXABAN", &TDupRec::DUPRTAXABAN, &TDupRec::SetDUPRTAXABAN,
                {{"DUPRTAXABAN", "", TFieldType::ftFloat, false}})
          .Prop("DUPRCOMI", &TDupRec::DUPRCOMI, &TDupRec::SetDUPRCOMI,
                {{"DUPRCOMI", "", TFieldType::ftFloat, false}})
          .Prop("CONTACOD_POSTAGEM", &TDupRec::CONTACOD_POSTAGEM, &TDupRec::SetCONTACOD_POSTAGEM,
                {{"CONTACOD_POSTAGEM", "", TFieldType::ftInteger, false}})
          .Prop("DTENVIOEMAIL", &TDupRec::DTENVIOEMAIL, &TDupRec::SetDTENVIOEMAIL,
                {{"DTENVIOEMAIL", "", TFieldType::ftDate, false}})
          .Prop("DTESTORNO", &TDupRec::DTESTORNO, &TDupRec::SetDTESTORNO,
                {{"DTESTORNO", "", TFieldType::ftDate, false}})
          .Prop("NVENDA", &TDupRec::NVENDA, &TDupRec::SetNVENDA,
                {{"NVENDA", "", TFieldType::ftInteger, false}})
          .Prop("DUPRNUM_DISPLAY", &TDupRec::DUPRNUM_DISPLAY, &TDupRec::SetDUPRNUM_DISPLAY,
                {{"DUPRNUM_DISPLAY", "", TFieldType::ftString, false, 10}})
          .Prop("USUARIO_LIQUIDOU", &TDupRec::USUARIO_LIQUIDOU, &TDupRec::SetUSUARIO_LIQUIDOU,
                {{"USUARIO_LIQUIDOU", "", TFieldType::ftString, false, 10}})
          .Prop("E9_P1_ID", &TDupRec::E9_P1_ID, &TDupRec::SetE9_P1_ID,
                {{"E9_P1_ID", "", TFieldType::ftInteger, false}})
          .Prop("E9_INC_USUARIO", &TDupRec::E9_INC_USUARIO, &TDupRec::SetE9_INC_USUARIO,
                {{"E9_INC_USUARIO", "", TFieldType::ftString, false, 10}})
          .Prop("E9_INC_DATAHORA", &TDupRec::E9_INC_DATAHORA, &TDupRec::SetE9_INC_DATAHORA,
                {{"E9_INC_DATAHORA", "", TFieldType::ftDateTime, false}})
          .Prop("E9_DTCOMPENSACAO", &TDupRec::E9_DTCOMPENSACAO, &TDupRec::SetE9_DTCOMPENSACAO,
                {{"E9_DTCOMPENSACAO", "", TFieldType::ftDate, false}})
          .Prop("E9_LINHA_DIGITAVEL", &TDupRec::E9_LINHA_DIGITAVEL, &TDupRec::SetE9_LINHA_DIGITAVEL,
                {{"E9_LINHA_DIGITAVEL", "", TFieldType::ftString, false, 100}})
          .Prop("E9_NR_CAIXA", &TDupRec::E9_NR_CAIXA, &TDupRec::SetE9_NR_CAIXA,
                {{"E9_NR_CAIXA", "", TFieldType::ftInteger, false}})
          .Prop("E9_NR_CUPOM", &TDupRec::E9_NR_CUPOM, &TDupRec::SetE9_NR_CUPOM,
                {{"E9_NR_CUPOM", "", TFieldType::ftInteger, false}})
          .Prop("E9_DT_PREVISTA_COMPENSACAO", &TDupRec::E9_DT_PREVISTA_COMPENSACAO,
                &TDupRec::SetE9_DT_PREVISTA_COMPENSACAO,
                {{"E9_DT_PREVISTA_COMPENSACAO", "", TFieldType::ftDate, false}})
          .Prop("E9_LOJA_ID", &TDupRec::E9_LOJA_ID, &TDupRec::SetE9_LOJA_ID,
                {{"E9_LOJA_ID", "", TFieldType::ftString, false, 200}})
          .Prop("ACAO", &TDupRec::ACAO, &TDupRec::SetACAO,
                {{"ACAO", "", TFieldType::ftString, true, 1}})
          .Prop("UpLoja_Id", &TDupRec::UpLoja_Id, &TDupRec::SetUpLoja_Id,
                {{"UpLoja_Id", "", TFieldType::ftInteger, false}})
          .Prop("a5_loja_id", &TDupRec::a5_loja_id, &TDupRec::Seta5_loja_id,
                {{"a5_loja_id", "", TFieldType::ftString, true, 200}})
          .Prop("B7_LOJAVIRTUAL_ID", &TDupRec::B7_LOJAVIRTUAL_ID, &TDupRec::SetB7_LOJAVIRTUAL_ID,
                {{"B7_LOJAVIRTUAL_ID", "", TFieldType::ftString, true, 200}})
          .Inherit(TBaseData::ClassInfo())
          .Build();
  // Returns the one const descriptor shared by all TDupRec records. Callers cannot change it.
  return info;
}
