/*
 * Builds the descriptor that maps TVendedores onto table CADVEN with VENCOD as key, and gives a
 * new object its one default. Each Prop binds a property name, member and setter to a column
 * definition; Key, NullIfZero and ReadOnly follow the Prop they qualify, so moving a Prop line
 * without its modifier line moves the rule onto another column. The List entry ties
 * ListaDeFabricantes to VENFAB rows one-to-many through VENCOD, passing the
 * TVORNVendedorFabricante::ClassInfo function itself, and takes no setter. The chain ends by
 * taking in TBaseData's descriptor.
 */
#include "model/uVORNVendedor.h"

#include "data/uCustomAttributes.h"

// The member initializer sets VENATIVO to false; this body runs after it, so every newly built
// TVendedores ends with VENATIVO true until something writes the field again.
TVendedores::TVendedores() { SetVENATIVO(true); }

// B7_DATA_INCLUSAO is ReadOnly: the ERP stamps it when the row is created.
const TClassInfo& TVendedores::ClassInfo() {
  // NullIfZero qualifies five columns: CIDCOD and CIDCODEMP, both ftInteger, and BANCOD,
  // B7_USUARIO and B7_CENTCOD, all ftString. VENCOD, VENNOME, B7_USUARIO and both B7_DATA columns
  // carry flag true, the rest false. VENNASCIMENTO and ATUALIZA are ftDate over TDate fields, the
  // two B7_DATA columns ftDateTime over TDateTime. Booleans carry trailing number 1 except
  // B7_TRABALHA_SABADO and B7_TRABALHA_DOMINGO, which carry none. UpLoja_Id is given with no
  // column definition at all, unlike every other Prop in this chain.
  static const TClassInfo info =
      TClassBuilder<TVendedores>("TVendedores", "CADVEN")
          .Prop("VENCOD", &TVendedores::VENCOD, &TVendedores::SetVENCOD,
                {{"VENCOD", "", TFieldType::ftInteger, true}})
          .Key()
          .Prop("VENNOME", &TVendedores::VENNOME, &TVendedores::SetVENNOME,
                {{"VENNOME", "", TFieldType::ftString, true, 50}})
          .Prop("VENAPELIDO", &TVendedores::VENAPELIDO, &TVendedores::SetVENAPELIDO,
                {{"VENAPELIDO", "", TFieldType::ftString, false, 40}})
          .Prop("VENTIPO", &TVendedores::VENTIPO, &TVendedores::SetVENTIPO,
                {{"VENTIPO", "", TFieldType::ftString, false, 20}})
          .Prop("VENCEP", &TVendedores::VENCEP, &TVendedores::SetVENCEP,
                {{"VENCEP", "", TFieldType::ftString, false, 8}})
          .Prop("VENEND", &TVendedores::VENEND, &TVendedores::SetVENEND,
                {{"VENEND", "", TFieldType::ftString, false, 50}})
          .Prop("VENBAI", &TVendedores::VENBAI, &TVendedores::SetVENBAI,
                {{"VENBAI", "", TFieldType::ftString, false, 20}})
          .Prop("CIDCOD", &TVendedores::CIDCOD, &TVendedores::SetCIDCOD,
                {{"CIDCOD", "", TFieldType::ftInteger, false}})
          .NullIfZero()
          .Prop("VENUF", &TVendedores::VENUF, &TVendedores::SetVENUF,
                {{"VENUF", "", TFieldType::ftString, false, 2}})
          .Prop("VENTEL1", &TVendedores::VENTEL1, &TVendedores::SetVENTEL1,
                {{"VENTEL1", "", TFieldType::ftString, false, 15}})
          .Prop("VENTEL2", &TVendedores::VENTEL2, &TVendedores::SetVENTEL2,
                {{"VENTEL2", "", TFieldType::ftString, false, 15}})
          .Prop("VENFAX", &TVendedores::VENFAX, &TVendedores::SetVENFAX,
                {{"VENFAX", "", TFieldType::ftString, false, 15}})
          .Prop("VENEMAIL", &TVendedores::VENEMAIL, &TVendedores::SetVENEMAIL,
                {{"VENEMAIL", "", TFieldType::ftString, false, 60}})
          .Prop("VENCEL", &TVendedores::VENCEL, &TVendedores::SetVENCEL,
                {{"VENCEL", "", TFieldType::ftString, false, 15}})
          .Prop("VENINS", &TVendedores::VENINS, &TVendedores::SetVENINS,
                {{"VENINS", "", TFieldType::ftString, false, 20}})
          .Prop("VENCPF", &TVendedores::VENCPF, &TVendedores::SetVENCPF,
                {{"VENCPF", "", TFieldType::ftString, false, 20}})
          .Prop("BANCOD", &TVendedores::BANCOD, &TVendedores::SetBANCOD,
                {{"BANCOD", "", TFieldType::ftString, false, 3}})
          .NullIfZero()
          .Prop("VENTITULAR", &TVendedores::VENTITULAR, &TVendedores::SetVENTITULAR,
                {{"VENTITULAR", "", TFieldType::ftString, false, 50}})
          .Prop("VENAGE", &TVendedores::VENAGE, &TVendedores::SetVENAGE,
                {{"VENAGE", "", TFieldType::ftString, false, 10}})
          .Prop("VENCCO", &TVendedores::VENCCO, &TVendedores::SetVENCCO,
                {{"VENCCO", "", TFieldType::ftString, false, 17}})
          .Prop("VENNASCIMENTO", &TVendedores::VENNASCIMENTO, &TVendedores::SetVENNASCIMENTO,
                {{"VENNASCIMENTO", "", TFieldType::ftDate, false}})
          .Prop("VENATIVO", &TVendedores::VENATIVO, &TVendedores::SetVENATIVO,
                {{"VENATIVO", "", TFieldType::ftBoolean, false, 1}})
          .Prop("B7_SUPERVISOR", &TVendedores::B7_SUPERVISOR, &TVendedores::SetB7_SUPERVISOR,
                {{"B7_SUPERVISOR", "", TFieldType::ftBoolean, false, 1}})
          .Prop("B7_REDAD2I", &TVendedores::B7_REDAD2I, &TVendedores::SetB7_REDAD2I,
                {{"B7_REDAD2I", "", TFieldType::ftBoolean, false, 1}})
          .Prop("PERCDESCT", &TVendedores::PERCDESCT, &TVendedores::SetPERCDESCT,
                {{"PERCDESCT", "", TFieldType::ftFloat, false}})
          .Prop("FXCOD", &TVendedores::FXCOD, &TVendedores::SetFXCOD,
                {{"FXCOD", "", TFieldType::ftInteger, false}})
          .Prop("VENPERCOM", &TVendedores::VENPERCOM, &TVendedores::SetVENPERCOM,
                {{"VENPERCOM", "", TFieldType::ftFloat, false}})
          .Prop("COMI_TAB1", &TVendedores::COMI_TAB1, &TVendedores::SetCOMI_TAB1,
                {{"COMI_TAB1", "", TFieldType::ftFloat, false}})
          .Prop("COMI_TAB2", &TVendedores::COMI_TAB2, &TVendedores::SetCOMI_TAB2,
                {{"COMI_TAB2", "", TFieldType::ftFloat, false}})
          .Prop("COMI_TAB3", &TVendedores::COMI_TAB3, &TVendedores::SetCOMI_TAB3,
                {{"COMI_TAB3", "", TFieldType::ftFloat, false}})
          .Prop("COMI_TAB4", &TVendedores::COMI_TAB4, &TVendedores::SetCOMI_TAB4,
                {{"COMI_TAB4", "", TFieldType::ftFloat, false}})
          .Prop("COMI_TAB5", &TVendedores::COMI_TAB5, &TVendedores::SetCOMI_TAB5,
                {{"COMI_TAB5", "", TFieldType::ftFloat, false}})
          .Prop("COMI_TAB6", &TVendedores::COMI_TAB6, &TVendedores::SetCOMI_TAB6,
                {{"COMI_TAB6", "", TFieldType::ftFloat, false}})
          .Prop("COMI_TAB7", &TVendedores::COMI_TAB7, &TVendedores::SetCOMI_TAB7,
                {{"COMI_TAB7", "", TFieldType::ftFloat, false}})
          .Prop("COMI_TAB8", &TVendedores::COMI_TAB8, &TVendedores::SetCOMI_TAB8,
                {{"COMI_TAB8", "", TFieldType::ftFloat, false}})
          .Prop("COMI_TAB9", &TVendedores::COMI_TAB9, &TVendedores::SetCOMI_TAB9,
                {{"COMI_TAB9", "", TFieldType::ftFloat, false}})
          .Prop("COMI_TAB10", &TVendedores::COMI_TAB10, &TVendedores::SetCOMI_TAB10,
                {{"COMI_TAB10", "", TFieldType::ftFloat, false}})
          .Prop("COMI_TAB11", &TVendedores::COMI_TAB11, &TVendedores::SetCOMI_TAB11,
                {{"COMI_TAB11", "", TFieldType::ftFloat, false}})
          .Prop("COMI_TAB12", &TVendedores::COMI_TAB12, &TVendedores::SetCOMI_TAB12,
                {{"COMI_TAB12", "", TFieldType::ftFloat, false}})
          .Prop("VENCONFID", &TVendedores::VENCONFID, &TVendedores::SetVENCONFID,
                {{"VENCONFID", "", TFieldType::ftBoolean, false, 1}})
          .Prop("EMPRAZAO", &TVendedores::EMPRAZAO, &TVendedores::SetEMPRAZAO,
                {{"EMPRAZAO", "", TFieldType::ftString, false, 40}})
          .Prop("EMPCEP", &TVendedores::EMPCEP, &TVendedores::SetEMPCEP,
                {{"EMPCEP", "", TFieldType::ftString, false, 8}})
          .Prop("EMPEND", &TVendedores::EMPEND, &TVendedores::SetEMPEND,
                {{"EMPEND", "", TFieldType::ftString, false, 50}})
          .Prop("EMPBAI", &TVendedores::EMPBAI, &TVendedores::SetEMPBAI,
                {{"EMPBAI", "", TFieldType::ftString, false, 25}})
          .Prop("CIDCODEMP", &TVendedores::CIDCODEMP, &TVendedores::SetCIDCODEMP,
                {{"CIDCODEMP", "", TFieldType::ftInteger, false}})
          .NullIfZero()
          .Prop("EMPUF", &TVendedores::EMPUF, &TVendedores::SetEMPUF,
                {{"EMPUF", "", TFieldType::ftString, false, 2}})
          .Prop("EMPIE", &TVendedores::EMPIE, &TVendedores::SetEMPIE,
                {{"EMPIE", "", TFieldType::ftString, false, 20}})
          .Prop("EMPCNPJ", &TVendedores::EMPCNPJ, &TVendedores::SetEMPCNPJ,
                {{"EMPCNPJ", "", TFieldType::ftString, false, 14}})
          .Prop("EMPTEL", &TVendedores::EMPTEL, &TVendedores::SetEMPTEL,
                {{"EMPTEL", "", TFieldType::ftString, false, 15}})
          .Prop("VENOBS", &TVendedores::VENOBS, &TVendedores::SetVENOBS,
                {{"VENOBS", "", TFieldType::ftString, false, 50}})
          .Prop("ATUALIZA", &TVendedores::ATUALIZA, &TVendedores::SetATUALIZA,
                {{"ATUALIZA", "", TFieldType::ftDate, false}})
          .Prop("B7_NUMERO", &TVendedores::B7_NUMERO, &TVendedores::SetB7_NUMERO,
                {{"B7_NUMERO", "", TFieldType::ftString, false, 15}})
          .Prop("B7_COMPLEMENTO", &TVendedores::B7_COMPLEMENTO, &TVendedores::SetB7_COMPLEMENTO,
                {{"B7_COMPLEMENTO", "", TFieldType::ftString, false, 20}})
          .Prop("B7_USUARIO", &TVendedores::B7_USUARIO, &TVendedores::SetB7_USUARIO,
                {{"B7_USUARIO", "", TFieldType::ftString, true, 10}})
          .NullIfZero()
          .Prop("B7_DATA_INCLUSAO", &TVendedores::B7_DATA_INCLUSAO,
                &TVendedores::SetB7_DATA_INCLUSAO,
                {{"B7_DATA_INCLUSAO", "", TFieldType::ftDateTime, true}})
          .ReadOnly()
          .Prop("B7_DATA_ALTERACAO", &TVendedores::B7_DATA_ALTERACAO,
                &TVendedores::SetB7_DATA_ALTERACAO,
                {{"B7_DATA_ALTERACAO", "", TFieldType::ftDateTime, true}})
          .Prop("B7_CENTCOD", &TVendedores::B7_CENTCOD, &TVendedores::SetB7_CENTCOD,
                {{"B7_CENTCOD", "", TFieldType::ftString, false, 10}})
          .NullIfZero()
          .Prop("B7_TABELAS_PRECO", &TVendedores::B7_TABELAS_PRECO,
                &TVendedores::SetB7_TABELAS_PRECO,
                {{"B7_TABELAS_PRECO", "", TFieldType::ftString, false, 50}})
          .Prop("B7_TRABALHA_SABADO", &TVendedores::B7_TRABALHA_SABADO,
                &TVendedores::SetB7_TRABALHA_SABADO,
                {{"B7_TRABALHA_SABADO", "", TFieldType::ftBoolean, false}})
          .Prop("B7_TRABALHA_DOMINGO", &TVendedores::B7_TRABALHA_DOMINGO,
                &TVendedores::SetB7_TRABALHA_DOMINGO,
                {{"B7_TRABALHA_DOMINGO", "", TFieldType::ftBoolean, false}})
          .List("ListaDeFabricantes", &TVendedores::ListaDeFabricantes,
                {TRelationships::tr1N, &TVORNVendedorFabricante::ClassInfo, "VENFAB", "VENCOD"})
          .Prop("B7_VALOR_MINIMO_PEDIDO", &TVendedores::B7_VALOR_MINIMO_PEDIDO,
                &TVendedores::SetB7_VALOR_MINIMO_PEDIDO,
                {{"B7_VALOR_MINIMO_PEDIDO", "", TFieldType::ftFloat, false}})
          .Prop("UpLoja_Id", &TVendedores::UpLoja_Id, &TVendedores::SetUpLoja_Id)
          .Inherit(TBaseData::ClassInfo())
          .Build();
  // One shared descriptor for the whole run: the static is built on the first call, so every
  // caller sees the same property list, in the order the chain above lists it.
  return info;
}
