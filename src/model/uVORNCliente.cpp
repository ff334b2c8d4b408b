/*
 * Builds the single class info that lets the data layer read and write TVORNCliente against
 * CADCLI: scalar fields bound to columns, six child lists bound to their tables by a foreign-key
 * column, and lookup fields that carry no column attributes. The receivables list has no relation,
 * so its property is assembled by hand and spliced in right after inadimplente once the builder
 * has finished. The constructor creates only the contacts and receivables lists; the other list
 * members start null.
 */
#include "model/uVORNCliente.h"

#include "data/uCustomAttributes.h"

// ListaDeContatos and DupRecs start as empty lists so code that fills them can append at once; the
// other five relation lists are left for their setters.
TVORNCliente::TVORNCliente()
    : ListaDeContatos(std::make_unique<TObjectList<TVORNClienteContato>>()),
      DupRecs(std::make_unique<TObjectList<TDupRec>>()) {}

namespace {

// The receivables list has no table relation: the building operation fills it, so the
// factory neither loads nor saves it.
TPropertyInfo DupRecsProperty() {
  // Fills the property record by hand; any TPropertyInfo member not set here keeps whatever
  // default that type gives it.
  TPropertyInfo p;
  // The name under which the data layer finds the list; WithDupRecs searches for a different name,
  // inadimplente, to decide where this entry goes.
  p.Name = "DupRecs";
  p.Kind = TPropKind::List;
  // Stored as a function pointer, so each item's description is fetched through TDupRec::ClassInfo
  // when it is needed, not at this point.
  p.ObjectClass = &TDupRec::ClassInfo;
  // Read accessor: it downcasts the generic record, so it is only valid on a TVORNCliente, and
  // returns the raw pointer, which is null if SetDupRecs was given a null list.
  p.GetList = [](TBaseData& r) -> IRecordList* {
    return static_cast<TVORNCliente&>(r).DupRecs.get();
  };
  // Write accessor: unlike GetList it never yields null, recreating an empty list when the member
  // has been cleared, and it returns a reference into the record's own unique_ptr, so items added
  // through it stay owned by the customer.
  p.EnsureList = [](TBaseData& r) -> IRecordList& {
    auto& list = static_cast<TVORNCliente&>(r).DupRecs;
    if (!list) list = std::make_unique<TObjectList<TDupRec>>();
    return *list;
  };
  // Returned by value into WithDupRecs, which copies it into the property vector.
  return p;
}

// Takes the finished description by value and returns it with DupRecs inserted directly after the
// property named inadimplente. For example, if inadimplente sits at index 70, DupRecs becomes
// index 71 and Ficha moves from 71 to 72, matching the field order in the class. If no property
// has that name, the description comes back unchanged and DupRecs is never registered.
TClassInfo WithDupRecs(TClassInfo pInfo) {
  // A reference, so the insert below edits the copy that will be returned.
  auto& props = pInfo.Properties;
  // An index loop rather than iterators, because insert can invalidate iterators; the break ends
  // the scan as soon as the vector changes.
  for (size_t i = 0; i < props.size(); ++i)
    if (props[i].Name == "inadimplente") {
      // Inserts at i + 1, after the match; the cast to ptrdiff_t keeps unsigned size_t out of the
      // iterator arithmetic.
      props.insert(props.begin() + static_cast<std::ptrdiff_t>(i) + 1, DupRecsProperty());
      // Only the first property with that name gets a DupRecs entry after it.
      break;
    }
  return pInfo;
}

}  // namespace

// Returns the one shared description of the customer record; each instance's GetClassInfo forwards
// here.
const TClassInfo& TVORNCliente::ClassInfo() {
  // Built once, on the first call, and C++ makes that initialisation thread-safe. WithDupRecs runs
  // on the builder's finished result, after Inherit has added TBaseData's entries. NullIfZero is
  // chained after most Prop calls but not after A5_PROFISSIONAL, A5_CLIWEB, A5_OBSERVACAO,
  // CLIDESCONT, CLICRE, CLICREDITO, CLIOBSCRED, UpLoja_Id, PAG_ESPECIAL, A5_TABELAS_PRECO,
  // CLIENDENT through CLICEPENT except CIDCODENT, A5_CNPJ_ENCERRADO, or the fields from CIDNOME
  // on, which also have no column attributes.
  static const TClassInfo info = WithDupRecs(
      TClassBuilder<TVORNCliente>("TVORNCliente", "CADCLI")
          .Prop("CliCod", &TVORNCliente::CliCod, &TVORNCliente::SetCliCod,
                {{"CliCod", "", TFieldType::ftInteger, true}})
          .Key()
          .NullIfZero()
          .Prop("CliNome", &TVORNCliente::CliNome, &TVORNCliente::SetCliNome,
                {{"CLINOME", "", TFieldType::ftString, true, 120}})
          .NullIfZero()
          .Prop("CliMarca", &TVORNCliente::CliMarca, &TVORNCliente::SetCliMarca,
                {{"CliMarca", "", TFieldType::ftString, false, 35}})
          .NullIfZero()
          .Prop("CliCGC", &TVORNCliente::CliCGC, &TVORNCliente::SetCliCGC,
                {{"CliCGC", "", TFieldType::ftString, false, 14}})
          .NullIfZero()
          .Prop("CLITAB", &TVORNCliente::CLITAB, &TVORNCliente::SetCLITAB,
                {{"CLITAB", "", TFieldType::ftString, false, 2}})
          .NullIfZero()
          .Prop("CLIINS", &TVORNCliente::CLIINS, &TVORNCliente::SetCLIINS,
                {{"CLIINS", "", TFieldType::ftString, false, 15}})
          .NullIfZero()
          .Prop("A5_RG", &TVORNCliente::A5_RG, &TVORNCliente::SetA5_RG,
                {{"A5_RG", "", TFieldType::ftString, false, 30}})
          .NullIfZero()
          .Prop("CLISIT", &TVORNCliente::CLISIT, &TVORNCliente::SetCLISIT,
                {{"CLISIT", "", TFieldType::ftString, false, 1}})
          .NullIfZero()
          .Prop("CLICEP", &TVORNCliente::CLICEP, &TVORNCliente::SetCLICEP,
                {{"CLICEP", "", TFieldType::ftString, false, 8}})
          .NullIfZero()
          .Prop("CLIEND", &TVORNCliente::CLIEND, &TVORNCliente::SetCLIEND,
                {{"CLIEND", "", TFieldType::ftString, false, 120}})
          .NullIfZero()
          .Prop("CLINR", &TVORNCliente::CLINR, &TVORNCliente::SetCLINR,
                {{"CLINR", "", TFieldType::ftString, false, 15}})
          .NullIfZero()
          .Prop("CLICOMPL", &TVORNCliente::CLICOMPL, &TVORNCliente::SetCLICOMPL,
                {{"CLICOMPL", "", TFieldType::ftString, false, 60}})
          .NullIfZero()
          .Prop("CLIBAIRRO", &TVORNCliente::CLIBAIRRO, &TVORNCliente::SetCLIBAIRRO,
                {{"CLIBAIRRO", "", TFieldType::ftString, false, 30}})
          .NullIfZero()
          .Prop("CIDCOD", &TVORNCliente::CIDCOD, &TVORNCliente::SetCIDCOD,
                {{"CIDCOD", "", TFieldType::ftInteger, false}})
          .NullIfZero()
          .Prop("CLIUF", &TVORNCliente::CLIUF, &TVORNCliente::SetCLIUF,
                {{"CLIUF", "", TFieldType::ftString, false, 2}})
          .NullIfZero()
          .Prop("CLIEMAIL", &TVORNCliente::CLIEMAIL, &TVORNCliente::SetCLIEMAIL,
                {{"CLIEMAIL", "", TFieldType::ftString, false, 41}})
          .NullIfZero()
          .Prop("CLIFONE1", &TVORNCliente::CLIFONE1, &TVORNCliente::SetCLIFONE1,
                {{"CLIFONE1", "", TFieldType::ftString, false, 16}})
          .NullIfZero()
          .Prop("CLIFONE2", &TVORNCliente::CLIFONE2, &TVORNCliente::SetCLIFONE2,
                {{"CLIFONE2", "", TFieldType::ftString, false, 16}})
          .NullIfZero()
          .Prop("CLIFAX", &TVORNCliente::CLIFAX, &TVORNCliente::SetCLIFAX,
                {{"CLIFAX", "", TFieldType::ftString, false, 16}})
          .NullIfZero()
          .Prop("A5_INDIEDEST", &TVORNCliente::A5_INDIEDEST, &TVORNCliente::SetA5_INDIEDEST,
                {{"A5_INDIEDEST", "", TFieldType::ftInteger, false}})
          .NullIfZero()
          .Prop("CLIRAM", &TVORNCliente::CLIRAM, &TVORNCliente::SetCLIRAM,
                {{"CLIRAM", "", TFieldType::ftInteger, false}})
          .NullIfZero()
          .Prop("VenCod", &TVORNCliente::VenCod, &TVORNCliente::SetVenCod,
                {{"VenCod", "", TFieldType::ftInteger, false}})
          .NullIfZero()
          .Prop("RegCod", &TVORNCliente::RegCod, &TVORNCliente::SetRegCod,
                {{"RegCod", "", TFieldType::ftInteger, false}})
          .NullIfZero()
          .Prop("CliCont1", &TVORNCliente::CliCont1, &TVORNCliente::SetCliCont1,
                {{"CLICONT1", "", TFieldType::ftString, false, 35}})
          .NullIfZero()
          .Prop("CliCont2", &TVORNCliente::CliCont2, &TVORNCliente::SetCliCont2,
                {{"CLICONT2", "", TFieldType::ftString, false, 35}})
          .NullIfZero()
          .Prop("CliCont3", &TVORNCliente::CliCont3, &TVORNCliente::SetCliCont3,
                {{"CLICONT3", "", TFieldType::ftString, false, 35}})
          .NullIfZero()
          .Prop("CLICONT1EMAIL", &TVORNCliente::CLICONT1EMAIL, &TVORNCliente::SetCLICONT1EMAIL,
                {{"CLICONT1EMAIL", "", TFieldType::ftString, false, 40}})
          .NullIfZero()
          .Prop("CLICONT2EMAIL", &TVORNCliente::CLICONT2EMAIL, &TVORNCliente::SetCLICONT2EMAIL,
                {{"CLICONT2EMAIL", "", TFieldType::ftString, false, 40}})
          .NullIfZero()
          .Prop("CLICONT3EMAIL", &TVORNCliente::CLICONT3EMAIL, &TVORNCliente::SetCLICONT3EMAIL,
                {{"CLICONT3EMAIL", "", TFieldType::ftString, false, 40}})
          .NullIfZero()
          .Prop("CLICONT1FONE", &TVORNCliente::CLICONT1FONE, &TVORNCliente::SetCLICONT1FONE,
                {{"CLICONT1FONE", "", TFieldType::ftString, false, 11}})
          .NullIfZero()
          .Prop("CLICONT2FONE", &TVORNCliente::CLICONT2FONE, &TVORNCliente::SetCLICONT2FONE,
                {{"CLICONT2FONE", "", TFieldType::ftString, false, 11}})
          .NullIfZero()
          .Prop("CLICONT3FONE", &TVORNCliente::CLICONT3FONE, &TVORNCliente::SetCLICONT3FONE,
                {{"CLICONT3FONE", "", TFieldType::ftString, false, 11}})
          .NullIfZero()
          .Prop("A5_PROFISSIONAL", &TVORNCliente::A5_PROFISSIONAL,
                &TVORNCliente::SetA5_PROFISSIONAL,
                {{"A5_PROFISSIONAL", "", TFieldType::ftBoolean, false}})
          .Prop("A5_CLIWEB", &TVORNCliente::A5_CLIWEB, &TVORNCliente::SetA5_CLIWEB,
                {{"A5_CLIWEB", "", TFieldType::ftInteger, true}})
          .Prop("A5_OBSERVACAO", &TVORNCliente::A5_OBSERVACAO, &TVORNCliente::SetA5_OBSERVACAO,
                {{"A5_OBSERVACAO", "", TFieldType::ftMemo, false}})
          .Prop("CNDCOD", &TVORNCliente::CNDCOD, &TVORNCliente::SetCNDCOD,
                {{"CNDCOD", "", TFieldType::ftInteger, false}})
          .NullIfZero()
          .Prop("CARCOD", &TVORNCliente::CARCOD, &TVORNCliente::SetCARCOD,
                {{"CARCOD", "", TFieldType::ftInteger, false}})
          .NullIfZero()
          .Prop("CLIDESCONT", &TVORNCliente::CLIDESCONT, &TVORNCliente::SetCLIDESCONT,
                {{"CLIDESCONT", "", TFieldType::ftFloat, false}})
          .Prop("CLICRE", &TVORNCliente::CLICRE, &TVORNCliente::SetCLICRE,
                {{"CLICRE", "", TFieldType::ftFloat, false}})
          .Prop("CLICREDITO", &TVORNCliente::CLICREDITO, &TVORNCliente::SetCLICREDITO,
                {{"CLICREDITO", "", TFieldType::ftFloat, false}})
          .Prop("CLIOBSCRED", &TVORNCliente::CLIOBSCRED, &TVORNCliente::SetCLIOBSCRED,
                {{"CLIOBSCRED", "", TFieldType::ftMemo, false, 80}})
          .Prop("A5_LOJA_ID", &TVORNCliente::A5_LOJA_ID, &TVORNCliente::SetA5_LOJA_ID,
                {{"A5_LOJA_ID", "", TFieldType::ftString, false, 200}})
          .NullIfZero()
          .List(
              "ListaDeContatos", &TVORNCliente::ListaDeContatos,
              {TRelationships::tr1N, &TVORNClienteContato::ClassInfo, "CADCLICONTATO", "X5_CLICOD"})
          .Prop("UpLoja_Id", &TVORNCliente::UpLoja_Id, &TVORNCliente::SetUpLoja_Id,
                {{"UpLoja_Id", "", TFieldType::ftInteger, false}})
          .Prop("PAG_ESPECIAL", &TVORNCliente::PAG_ESPECIAL, &TVORNCliente::SetPAG_ESPECIAL,
                {{"PAG_ESPECIAL", "", TFieldType::ftString, false, 1}})
          .Prop("CON_ESPECIAL", &TVORNCliente::CON_ESPECIAL, &TVORNCliente::SetCON_ESPECIAL,
                {{"CON_ESPECIAL", "", TFieldType::ftMemo, false, 80}})
          .NullIfZero()
          .Prop("A5_TABELAS_PRECO", &TVORNCliente::A5_TABELAS_PRECO,
                &TVORNCliente::SetA5_TABELAS_PRECO,
                {{"A5_TABELAS_PRECO", "", TFieldType::ftString, false, 50}})
          .List("ListaDeCarteiras", &TVORNCliente::ListaDeCarteiras,
                {TRelationships::tr1N, &TVORNClienteCarteira::ClassInfo, "CARCLI", "R2_CLICOD"})
          .List("ListaDeCondicaoDePagamentos", &TVORNCliente::ListaDeCondicaoDePagamentos,
                {TRelationships::tr1N, &TVORNClienteCondicaoDePagamento::ClassInfo, "CNDCLI",
                 "DW_CLICOD"})
          .List("ListaDeVendedores", &TVORNCliente::ListaDeVendedores,
                {TRelationships::tr1N, &TVORNClienteVendedor::ClassInfo, "VENCLI", "CLICOD"})
          .List("ListaDeGrupos", &TVORNCliente::ListaDeGrupos,
                {TRelationships::tr1N, &TVORNClienteGrupo::ClassInfo, "GRUCLI", "r1_CLICOD"})
          .List("ListaDeFabricantes", &TVORNCliente::ListaDeFabricantes,
                {TRelationships::tr1N, &TVORNClienteFabricante::ClassInfo, "CLIFAB", "CLICOD"})
          .Prop("CLIENDENT", &TVORNCliente::CLIENDENT, &TVORNCliente::SetCLIENDENT,
                {{"CLIENDENT", "", TFieldType::ftString, false, 120}})
          .Prop("CLINRENT", &TVORNCliente::CLINRENT, &TVORNCliente::SetCLINRENT,
                {{"CLINRENT", "", TFieldType::ftString, false, 15}})
          .Prop("CLICOMPLENT", &TVORNCliente::CLICOMPLENT, &TVORNCliente::SetCLICOMPLENT,
                {{"CLICOMPLENT", "", TFieldType::ftString, false, 60}})
          .Prop("CLIBAIENT", &TVORNCliente::CLIBAIENT, &TVORNCliente::SetCLIBAIENT,
                {{"CLIBAIENT", "", TFieldType::ftString, false, 30}})
          .Prop("CIDCODENT", &TVORNCliente::CIDCODENT, &TVORNCliente::SetCIDCODENT,
                {{"CIDCODENT", "", TFieldType::ftInteger, false}})
          .NullIfZero()
          .Prop("CLIUFENT", &TVORNCliente::CLIUFENT, &TVORNCliente::SetCLIUFENT,
                {{"CLIUFENT", "", TFieldType::ftString, false, 2}})
          .Prop("CLICEPENT", &TVORNCliente::CLICEPENT, &TVORNCliente::SetCLICEPENT,
                {{"CLICEPENT", "", TFieldType::ftString, false, 8}})
          .Prop("A5_CNPJ_ENCERRADO", &TVORNCliente::A5_CNPJ_ENCERRADO,
                &TVORNCliente::SetA5_CNPJ_ENCERRADO,
                {{"A5_CNPJ_ENCERRADO", "", TFieldType::ftString, false, 1}})
          .Prop("CIDNOME", &TVORNCliente::CIDNOME, &TVORNCliente::SetCIDNOME)
          .Prop("CIDIBGE", &TVORNCliente::CIDIBGE, &TVORNCliente::SetCIDIBGE)
          .Prop("RegDescricao", &TVORNCliente::RegDescricao, &TVORNCliente::SetRegDescricao)
          .Prop("RAMDESC", &TVORNCliente::RAMDESC, &TVORNCliente::SetRAMDESC)
          .Prop("CNDDESC", &TVORNCliente::CNDDESC, &TVORNCliente::SetCNDDESC)
          .Prop("D5_LOJAVIRUTAL_ID", &TVORNCliente::D5_LOJAVIRUTAL_ID,
                &TVORNCliente::SetD5_LOJAVIRUTAL_ID)
          .Prop("CARTIPO", &TVORNCliente::CARTIPO, &TVORNCliente::SetCARTIPO)
          .Prop("CARTEIRA_ID_LOJA", &TVORNCliente::CARTEIRA_ID_LOJA,
                &TVORNCliente::SetCARTEIRA_ID_LOJA)
          .Prop("DataUltimaCompra", &TVORNCliente::DataUltimaCompra,
                &TVORNCliente::SetDataUltimaCompra)
          .Prop("ValorUltimaCompra", &TVORNCliente::ValorUltimaCompra,
                &TVORNCliente::SetValorUltimaCompra)
          .Prop("inadimplente", &TVORNCliente::inadimplente, &TVORNCliente::Setinadimplente)
          .Prop("Ficha", &TVORNCliente::Ficha, &TVORNCliente::SetFicha)
          .Prop("CIDNOMEENT", &TVORNCliente::CIDNOMEENT, &TVORNCliente::SetCIDNOMEENT)
          .Inherit(TBaseData::ClassInfo())
          .Build());
  // Callers receive a reference to the static, which stays valid for the rest of the program.
  return info;
}
