/*
 * Gives the customer entity its starting values, its normalising setters and the metadata that
 * maps it to table CADCLI. The constructor routes "@" through every text setter, so the setters'
 * rules apply to the start values too. SetCLICGC is the one setter that writes several fields,
 * deriving CNPJ, CPF and FisJur from the document number. ClassInfo ties each property to a
 * getter, a setter and, for most, a column; the billing columns are wired to the main address
 * fields, and the contacts are described as a one-to-many relation.
 */
#include "model/uCliente.h"

#include "common/uFuncoesUteis.h"
#include "common/uUtf8.h"
#include "data/uCustomAttributes.h"

// Order matters: SetFisJur runs before SetCLICGC, and SetCLICGC("@") clears CNPJ and CPF and keeps
// FisJur at "@", since one character is neither 14 nor 11 long.
TCliente::TCliente() {
  SetFisJur("@");
  SetNome("@");
  SetCLICGC("@");
  SetIE("@");
  SetNomeFantasia("@");
  SetEndereco("@");
  SetNrEnd("@");
  SetBairro("@");
  // "@" goes through the digit cleaning of SetCep like any other input.
  SetCep("@");
  SetUF("@");
  SetEmail("@");
  SetTelefone("@");
  SetTelefone2("@");
  SetCLIFAX("@");
  SetComplemento("@");
  // SetEntEndereco and SetEntComplemento upper-case, so the start value passes through that
  // conversion as well.
  SetEntEndereco("@");
  SetEntBairro("@");
  SetEntCep("@");
  SetEntUF("@");
  SetEntNR("@");
  SetEntComplemento("@");
  SetContatoEntrega("@");
  SetCLIREFENT("@");
  SetA5_USUARIO("@");
  SetCLICONT1("@");
  SetCLICONT2("@");
  SetCLICONT3("@");
  SetCLICONT1EMAIL("@");
  SetCLICONT2EMAIL("@");
  SetCLICONT3EMAIL("@");
  SetCLICONT1FONE("@");
  SetCLICONT2FONE("@");
  SetCLICONT3FONE("@");
  SetA5_OBSERVACAO("@");
  // These billing setters write the main address fields through the main setters, so they only
  // repeat what the calls above already stored.
  SetEnderecoCob("@");
  SetNrEndCob("@");
  SetBairroCob("@");
  SetCepCob("@");
  SetUFCOB("@");
  SetComplementoCob("@");
  // SetCPF and SetCNPJ run after SetCLICGC, so what they store is what remains.
  SetCPF("@");
  SetRG("@");
  SetCNPJ("@");
  SetCidade("@");
  SetEntCidade("@");
  SetCidadeCob("@");
  SetA5_LOJA_ID("@");
  // The contact list exists from construction, so code reading ListaDeContatos finds a list, empty
  // until filled.
  ListaDeContatos = std::make_unique<TObjectList<TVORNClienteContato>>();
}

// Names and the delivery street and complement are kept upper-case whatever case the caller gives.
void TCliente::SetNome(const std::string& pValue) { Nome = UpperCaseUtf8(pValue); }
void TCliente::SetNomeFantasia(const std::string& pValue) { NomeFantasia = UpperCaseUtf8(pValue); }
void TCliente::SetEntEndereco(const std::string& pValue) { EntEndereco = UpperCaseUtf8(pValue); }
void TCliente::SetEntComplemento(const std::string& pValue) {
  EntComplemento = UpperCaseUtf8(pValue);
}
// SetCepCob forwards here too, so the billing postal code gets the same cleaning as the main one.
void TCliente::SetCep(const std::string& pValue) { Cep = SomenteNumero(pValue); }
void TCliente::SetEntCep(const std::string& pValue) { EntCep = SomenteNumero(pValue); }
void TCliente::SetCNPJ(const std::string& pValue) { CNPJ = SomenteNumero(pValue); }
void TCliente::SetCPF(const std::string& pValue) { CPF = SomenteNumero(pValue); }

// The length tells a firm's number from a person's; the digits are taken as given.
void TCliente::SetCLICGC(const std::string& pValue) {
  // CLICGC keeps the value exactly as given, whatever its length.
  CLICGC = pValue;
  CNPJ.clear();
  // Both tax numbers are emptied first, so a number of the other kind from an earlier call never
  // survives.
  CPF.clear();
  // Only the length decides, counting every character, and FisJur changes only on a match.
  // Example: a 14-character value such as 12345678000199 fills CNPJ and sets "J"; an 11-character
  // one fills CPF and sets "F"; "@" or a 13-character value leaves both empty and FisJur as it
  // was.
  if (pValue.size() == 14) {
    // Copied directly rather than through SetCNPJ, so no digit cleaning happens on this path.
    CNPJ = pValue;
    FisJur = "J";
  } else if (pValue.size() == 11) {
    CPF = pValue;
    FisJur = "F";
  }
}

// ClassInfo describes the customer for the generic persistence code: Prop entries pair a property
// with its getter, setter and column, List adds the contacts relation, and Inherit appends
// TBaseData's properties after them.
const TClassInfo& TCliente::ClassInfo() {
  // Built once on the first call as a function-local static, even if threads race to it. The
  // billing entries EnderecoCob, NrEndCob, BairroCob, CepCob, CidCodCob, UFCOB and ComplementoCob
  // read the main fields and write through the main setters, so CLIENDCOB and CLIEND carry one
  // value, as do the other pairs. Contacts are a one-to-many relation to CADCLICONTATO through
  // X5_CLICOD. CPF, RG, CNPJ, the city names and A5_LOJA_ID are registered without a column
  // description. CLICGC's length of 14 fits the longest number SetCLICGC recognises.
  static const TClassInfo info =
      TClassBuilder<TCliente>("TCliente", "CADCLI")
          .Prop("ID", &TCliente::ID, &TCliente::SetID,
                {{"CLICOD", "", TFieldType::ftInteger, true}})
          .Key()
          .Prop("FisJur", &TCliente::FisJur, &TCliente::SetFisJur,
                {{"CLIFISJUR", "", TFieldType::ftString, false, 1}})
          .NullIfZero()
          .Prop("Nome", &TCliente::Nome, &TCliente::SetNome,
                {{"CLINOME", "", TFieldType::ftString, true, 50}})
          .Prop("CLICGC", &TCliente::CLICGC, &TCliente::SetCLICGC,
                {{"CLICGC", "", TFieldType::ftString, false, 14}})
          .NullIfZero()
          .Prop("IE", &TCliente::IE, &TCliente::SetIE,
                {{"CLIINS", "", TFieldType::ftString, false, 20}})
          .NullIfZero()
          .Prop("NomeFantasia", &TCliente::NomeFantasia, &TCliente::SetNomeFantasia,
                {{"CLIMARCA", "", TFieldType::ftString, false, 35}})
          .Prop("Endereco", &TCliente::Endereco, &TCliente::SetEndereco,
                {{"CLIEND", "", TFieldType::ftString, false, 120}})
          .Prop("NrEnd", &TCliente::NrEnd, &TCliente::SetNrEnd,
                {{"CLINR", "", TFieldType::ftString, false, 15}})
          .Prop("Bairro", &TCliente::Bairro, &TCliente::SetBairro,
                {{"CLIBAIRRO", "", TFieldType::ftString, false, 30}})
          .Prop("Cep", &TCliente::Cep, &TCliente::SetCep,
                {{"CLICEP", "", TFieldType::ftString, false, 8}})
          .Prop("CidCod", &TCliente::CidCod, &TCliente::SetCidCod,
                {{"CIDCOD", "", TFieldType::ftInteger, true}})
          .NullIfZero()
          .Prop("UF", &TCliente::UF, &TCliente::SetUF,
                {{"CLIUF", "", TFieldType::ftString, false, 2}})
          .Prop("Email", &TCliente::Email, &TCliente::SetEmail,
                {{"CLIEMAIL", "", TFieldType::ftString, false, 41}})
          .Prop("Telefone", &TCliente::Telefone, &TCliente::SetTelefone,
                {{"CLIFONE1", "", TFieldType::ftString, false, 16}})
          .Prop("Telefone2", &TCliente::Telefone2, &TCliente::SetTelefone2,
                {{"CLIFONE2", "", TFieldType::ftString, false, 16}})
          .Prop("CLIFAX", &TCliente::CLIFAX, &TCliente::SetCLIFAX,
                {{"CLIFAX", "", TFieldType::ftString, false, 16}})
          .NullIfZero()
          .Prop("Complemento", &TCliente::Complemento, &TCliente::SetComplemento,
                {{"CLICOMPL", "", TFieldType::ftString, false, 15}})
          .Prop("EntEndereco", &TCliente::EntEndereco, &TCliente::SetEntEndereco,
                {{"CLIENDENT", "", TFieldType::ftString, false, 20}})
          .Prop("EntBairro", &TCliente::EntBairro, &TCliente::SetEntBairro,
                {{"CLIBAIENT", "", TFieldType::ftString, false, 30}})
          .Prop("EntCep", &TCliente::EntCep, &TCliente::SetEntCep,
                {{"CLICEPENT", "", TFieldType::ftString, false, 8}})
          .Prop("EntUF", &TCliente::EntUF, &TCliente::SetEntUF,
                {{"CLIUFENT", "", TFieldType::ftString, false, 2}})
          .Prop("EntNR", &TCliente::EntNR, &TCliente::SetEntNR,
                {{"CLINRENT", "", TFieldType::ftString, false, 15}})
          .Prop("EntComplemento", &TCliente::EntComplemento, &TCliente::SetEntComplemento,
                {{"CLICOMPLENT", "", TFieldType::ftString, false, 15}})
          .Prop("CidCodEnt", &TCliente::CidCodEnt, &TCliente::SetCidCodEnt,
                {{"CIDCODENT", "", TFieldType::ftInteger, true}})
          .NullIfZero()
          .Prop("DataNascimento", &TCliente::DataNascimento, &TCliente::SetDataNascimento,
                {{"CLIFUNDACAO", "", TFieldType::ftDate, false}})
          .Prop("ContatoEntrega", &TCliente::ContatoEntrega, &TCliente::SetContatoEntrega,
                {{"A5_CONTATO_ENTREGA", "", TFieldType::ftString, false, 120}})
          .Prop("CLIREFENT", &TCliente::CLIREFENT, &TCliente::SetCLIREFENT,
                {{"CLIREFENT", "", TFieldType::ftString, false, 80}})
          .Prop("A5_USUARIO", &TCliente::A5_USUARIO, &TCliente::SetA5_USUARIO,
                {{"A5_USUARIO", "", TFieldType::ftString, false, 10}})
          .Prop("A5_DATA_ALTERACAO", &TCliente::A5_DATA_ALTERACAO, &TCliente::SetA5_DATA_ALTERACAO,
                {{"A5_DATA_ALTERACAO", "", TFieldType::ftDate, false}})
          .Prop("CLICONT1", &TCliente::CLICONT1, &TCliente::SetCLICONT1,
                {{"CLICONT1", "", TFieldType::ftString, false, 35}})
          .NullIfZero()
          .Prop("CLICONT2", &TCliente::CLICONT2, &TCliente::SetCLICONT2,
                {{"CLICONT2", "", TFieldType::ftString, false, 35}})
          .NullIfZero()
          .Prop("CLICONT3", &TCliente::CLICONT3, &TCliente::SetCLICONT3,
                {{"CLICONT3", "", TFieldType::ftString, false, 35}})
          .NullIfZero()
          .Prop("CLICONT1EMAIL", &TCliente::CLICONT1EMAIL, &TCliente::SetCLICONT1EMAIL,
                {{"CLICONT1EMAIL", "", TFieldType::ftString, false, 40}})
          .NullIfZero()
          .Prop("CLICONT2EMAIL", &TCliente::CLICONT2EMAIL, &TCliente::SetCLICONT2EMAIL,
                {{"CLICONT2EMAIL", "", TFieldType::ftString, false, 40}})
          .NullIfZero()
          .Prop("CLICONT3EMAIL", &TCliente::CLICONT3EMAIL, &TCliente::SetCLICONT3EMAIL,
                {{"CLICONT3EMAIL", "", TFieldType::ftString, false, 40}})
          .NullIfZero()
          .Prop("CLICONT1FONE", &TCliente::CLICONT1FONE, &TCliente::SetCLICONT1FONE,
                {{"CLICONT1FONE", "", TFieldType::ftString, false, 11}})
          .NullIfZero()
          .Prop("CLICONT2FONE", &TCliente::CLICONT2FONE, &TCliente::SetCLICONT2FONE,
                {{"CLICONT2FONE", "", TFieldType::ftString, false, 11}})
          .NullIfZero()
          .Prop("CLICONT3FONE", &TCliente::CLICONT3FONE, &TCliente::SetCLICONT3FONE,
                {{"CLICONT3FONE", "", TFieldType::ftString, false, 11}})
          .NullIfZero()
          .Prop("REGCOD", &TCliente::REGCOD, &TCliente::SetREGCOD,
                {{"REGCOD", "", TFieldType::ftInteger, false}})
          .NullIfZero()
          .Prop("A5_OBSERVACAO", &TCliente::A5_OBSERVACAO, &TCliente::SetA5_OBSERVACAO,
                {{"A5_OBSERVACAO", "", TFieldType::ftMemo, false}})
          .NullIfZero()
          .Prop("A5_PROFISSIONAL", &TCliente::A5_PROFISSIONAL, &TCliente::SetA5_PROFISSIONAL,
                {{"A5_PROFISSIONAL", "", TFieldType::ftBoolean, false}})
          .NullIfZero()
          .Prop("EnderecoCob", &TCliente::Endereco, &TCliente::SetEnderecoCob,
                {{"CLIENDCOB", "", TFieldType::ftString, false, 120}})
          .Prop("NrEndCob", &TCliente::NrEnd, &TCliente::SetNrEndCob,
                {{"CLINRCOB", "", TFieldType::ftString, false, 15}})
          .Prop("BairroCob", &TCliente::Bairro, &TCliente::SetBairroCob,
                {{"CLIBAICOB", "", TFieldType::ftString, false, 30}})
          .Prop("CepCob", &TCliente::Cep, &TCliente::SetCepCob,
                {{"CLICEPCOB", "", TFieldType::ftString, false, 8}})
          .Prop("CidCodCob", &TCliente::CidCod, &TCliente::SetCidCodCob,
                {{"CIDCODCOB", "", TFieldType::ftInteger, true}})
          .NullIfZero()
          .Prop("UFCOB", &TCliente::UF, &TCliente::SetUFCOB,
                {{"CLIUFCOB", "", TFieldType::ftString, false, 2}})
          .Prop("ComplementoCob", &TCliente::Complemento, &TCliente::SetComplementoCob,
                {{"CLICOMPLCOB", "", TFieldType::ftString, false, 15}})
          .Prop("CLIRAM", &TCliente::CLIRAM, &TCliente::SetCLIRAM,
                {{"CLIRAM", "", TFieldType::ftInteger, false}})
          .NullIfZero()
          .Prop("CARCOD", &TCliente::CARCOD, &TCliente::SetCARCOD,
                {{"CARCOD", "", TFieldType::ftInteger, false}})
          .NullIfZero()
          .List(
              "ListaDeContatos", &TCliente::ListaDeContatos,
              {TRelationships::tr1N, &TVORNClienteContato::ClassInfo, "CADCLICONTATO", "X5_CLICOD"})
          .Prop("CPF", &TCliente::CPF, &TCliente::SetCPF)
          .Prop("RG", &TCliente::RG, &TCliente::SetRG)
          .Prop("CNPJ", &TCliente::CNPJ, &TCliente::SetCNPJ)
          .Prop("Cidade", &TCliente::Cidade, &TCliente::SetCidade)
          .Prop("EntCidade", &TCliente::EntCidade, &TCliente::SetEntCidade)
          .Prop("CidadeCob", &TCliente::Cidade, &TCliente::SetCidadeCob)
          .Prop("A5_LOJA_ID", &TCliente::A5_LOJA_ID, &TCliente::SetA5_LOJA_ID)
          .Inherit(TBaseData::ClassInfo())
          .Build();
  // Every caller gets a reference to that one object, which lives until the program ends.
  return info;
}
