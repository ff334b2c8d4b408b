/*
 * Declares the receivable record as plain public members, one for each column the descriptor
 * lists. Each member has a one-line setter that only assigns, so setting through the descriptor
 * and writing the member directly have the same effect. Numbers default to zero, flags to false
 * and strings to empty. TDateTime members take whatever the TDateTime default constructor gives.
 * ClassInfo builds the static descriptor in the matching source file, and GetClassInfo returns it
 * to code that only holds a TBaseData.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/uDateTime.h"
#include "data/uBaseData.h"

// A forward declaration is enough here because the header only returns TClassInfo by reference.
struct TClassInfo;

// Receivable (table DupRec). a5_loja_id and B7_LOJAVIRTUAL_ID come from the customer and
// salesperson tables through the loading query.
class TDupRec final : public TBaseData {
public:
  // Key of the descriptor; its column entry is not marked required.
  int32_t DUPRID = 0;
  // Required string column of at most 7 characters. DUPRNUM_DISPLAY is a separate column of up to
  // 10, and nothing here keeps the two in step.
  std::string DUPRNUM;
  // Mapped as ftDate, like every TDateTime member except E9_INC_DATAHORA.
  TDateTime DUPREMI;
  TDateTime DUPRVENC;
  TDateTime DUPRVCORI;
  int32_t VENCOD = 0;
  int32_t CLICOD = 0;
  int32_t CONTACOD = 0;
  // Column length 3.
  std::string BANCOD;
  int32_t CARCOD = 0;
  double DUPRVAL = 0;
  TDateTime DUPRPAG;
  double DUPRJUR = 0;
  double DUPRDES = 0;
  double DUPRVALFI = 0;
  std::string DUPRREF;
  std::string DUPRNRBOL;
  // Longest string column, length 600.
  std::string DUPROBS;
  TDateTime DUPRJURID;
  double ABATIMENTO = 0;
  double VAL_BRUTO = 0;
  TDateTime DTPROTEST;
  double VLPROTEST = 0;
  TDateTime DUPRPREVI;
  bool PROTESTO = false;
  std::string CONAPELIDO;
  bool REMESSA = false;
  TDateTime DUPRDTDESCONTO;
  double DUPRTAXABAN = 0;
  double DUPRCOMI = 0;
  int32_t CONTACOD_POSTAGEM = 0;
  TDateTime DTENVIOEMAIL;
  TDateTime DTESTORNO;
  int32_t NVENDA = 0;
  std::string DUPRNUM_DISPLAY;
  std::string USUARIO_LIQUIDOU;
  int32_t E9_P1_ID = 0;
  std::string E9_INC_USUARIO;
  // The only member mapped as ftDateTime rather than ftDate.
  TDateTime E9_INC_DATAHORA;
  TDateTime E9_DTCOMPENSACAO;
  std::string E9_LINHA_DIGITAVEL;
  int32_t E9_NR_CAIXA = 0;
  int32_t E9_NR_CUPOM = 0;
  TDateTime E9_DT_PREVISTA_COMPENSACAO;
  std::string E9_LOJA_ID;
  // Required, length 1.
  std::string ACAO;
  int32_t UpLoja_Id = 0;
  // Required column of length 200, as is B7_LOJAVIRTUAL_ID. E9_LOJA_ID has the same length but is
  // optional.
  std::string a5_loja_id;
  std::string B7_LOJAVIRTUAL_ID;

  // The descriptor registers every setter below; none checks or converts its value.
  void SetDUPRID(int32_t pValue) { DUPRID = pValue; }
  void SetDUPRNUM(const std::string& pValue) { DUPRNUM = pValue; }
  void SetDUPREMI(TDateTime pValue) { DUPREMI = pValue; }
  void SetDUPRVENC(TDateTime pValue) { DUPRVENC = pValue; }
  void SetDUPRVCORI(TDateTime pValue) { DUPRVCORI = pValue; }
  void SetVENCOD(int32_t pValue) { VENCOD = pValue; }
  void SetCLICOD(int32_t pValue) { CLICOD = pValue; }
  void SetCONTACOD(int32_t pValue) { CONTACOD = pValue; }
  void SetBANCOD(const std::string& pValue) { BANCOD = pValue; }
  void SetCARCOD(int32_t pValue) { CARCOD = pValue; }
  void SetDUPRVAL(double pValue) { DUPRVAL = pValue; }
  void SetDUPRPAG(TDateTime pValue) { DUPRPAG = pValue; }
  void SetDUPRJUR(double pValue) { DUPRJUR = pValue; }
  void SetDUPRDES(double pValue) { DUPRDES = pValue; }
  void SetDUPRVALFI(double pValue) { DUPRVALFI = pValue; }
  void SetDUPRREF(const std::string& pValue) { DUPRREF = pValue; }
  void SetDUPRNRBOL(const std::string& pValue) { DUPRNRBOL = pValue; }
  void SetDUPROBS(const std::string& pValue) { DUPROBS = pValue; }
  void SetDUPRJURID(TDateTime pValue) { DUPRJURID = pValue; }
  void SetABATIMENTO(double pValue) { ABATIMENTO = pValue; }
  void SetVAL_BRUTO(double pValue) { VAL_BRUTO = pValue; }
  void SetDTPROTEST(TDateTime pValue) { DTPROTEST = pValue; }
  void SetVLPROTEST(double pValue) { VLPROTEST = pValue; }
  void SetDUPRPREVI(TDateTime pValue) { DUPRPREVI = pValue; }
  void SetPROTESTO(bool pValue) { PROTESTO = pValue; }
  void SetCONAPELIDO(const std::string& pValue) { CONAPELIDO = pValue; }
  void SetREMESSA(bool pValue) { REMESSA = pValue; }
  void SetDUPRDTDESCONTO(TDateTime pValue) { DUPRDTDESCONTO = pValue; }
  void SetDUPRTAXABAN(double pValue) { DUPRTAXABAN = pValue; }
  void SetDUPRCOMI(double pValue) { DUPRCOMI = pValue; }
  void SetCONTACOD_POSTAGEM(int32_t pValue) { CONTACOD_POSTAGEM = pValue; }
  void SetDTENVIOEMAIL(TDateTime pValue) { DTENVIOEMAIL = pValue; }
  void SetDTESTORNO(TDateTime pValue) { DTESTORNO = pValue; }
  void SetNVENDA(int32_t pValue) { NVENDA = pValue; }
  void SetDUPRNUM_DISPLAY(const std::string& pValue) { DUPRNUM_DISPLAY = pValue; }
  void SetUSUARIO_LIQUIDOU(const std::string& pValue) { USUARIO_LIQUIDOU = pValue; }
  void SetE9_P1_ID(int32_t pValue) { E9_P1_ID = pValue; }
  void SetE9_INC_USUARIO(const std::string& pValue) { E9_INC_USUARIO = pValue; }
  void SetE9_INC_DATAHORA(TDateTime pValue) { E9_INC_DATAHORA = pValue; }
  void SetE9_DTCOMPENSACAO(TDateTime pValue) { E9_DTCOMPENSACAO = pValue; }
  void SetE9_LINHA_DIGITAVEL(const std::string& pValue) { E9_LINHA_DIGITAVEL = pValue; }
  void SetE9_NR_CAIXA(int32_t pValue) { E9_NR_CAIXA = pValue; }
  void SetE9_NR_CUPOM(int32_t pValue) { E9_NR_CUPOM = pValue; }
  void SetE9_DT_PREVISTA_COMPENSACAO(TDateTime pValue) { E9_DT_PREVISTA_COMPENSACAO = pValue; }
  void SetE9_LOJA_ID(const std::string& pValue) { E9_LOJA_ID = pValue; }
  void SetACAO(const std::string& pValue) { ACAO = pValue; }
  void SetUpLoja_Id(int32_t pValue) { UpLoja_Id = pValue; }
  void Seta5_loja_id(const std::string& pValue) { a5_loja_id = pValue; }
  void SetB7_LOJAVIRTUAL_ID(const std::string& pValue) { B7_LOJAVIRTUAL_ID = pValue; }

  // Defined in the source file; returns one shared static descriptor.
  static const TClassInfo& ClassInfo();
  // Virtual hook that lets code holding a TBaseData reach this class's descriptor. It returns the
  // same object as the static ClassInfo.
  const TClassInfo& GetClassInfo() const override { return ClassInfo(); }
};
