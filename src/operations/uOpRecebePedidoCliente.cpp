// The order importer's customer resolution: the ERP customer of a store order's buyer.
#include <algorithm>
#include <filesystem>

#include "common/uException.h"
#include "common/uFuncoesUteis.h"
#include "common/uIniFile.h"
#include "common/uTextoAscii.h"
#include "common/uUtf8.h"
#include "data/uClientDataSet.h"
#include "data/uDBCommand.h"
#include "data/uDBConnection.h"
#include "data/uFactorySQL.h"
#include "model/uEndereco.h"
#include "operations/uOpRecebePedido.h"

namespace {

// "@" is what the store did not send: the ERP keeps its value.
constexpr const char* kNaoInformado = "@";

// Runs one step, its failure prefixed with the step's name.
template <class F>
void Etapa(const std::string& pPrefixo, F&& pPasso) {
  // Only failures derived from std::exception get the step's name put in front of their message;
  // any other exception passes through unchanged.
  try {
    pPasso();
  } catch (const std::exception& e) {
    throw Exception(pPrefixo + e.what());
  }
}

void Gravar(TClientDataSet& pCds, const char* pColuna, const Variant& pValor) {
  pCds.FieldByName(pColuna).SetValue(pValor);
}

// A text column from the store's value, unless the store sent none.
void GravarTexto(TClientDataSet& pCds, const char* pColuna, const std::string& pValor,
                 bool pMaiusculo) {
  // The "@" marker leaves the column as it is: an edited row keeps the ERP's value, and a new row
  // keeps what the defaults put there. Upper case is taken over UTF-8, so accented letters are
  // raised too.
  if (pValor == kNaoInformado) return;
  Gravar(pCds, pColuna, Variant(pMaiusculo ? UpperCaseUtf8(pValor) : pValor));
}

// Only the first five characters are raised and compared, so "isento" and "Isenta" match, while a
// shorter text such as "ISE" never does.
bool ComecaIsent(const std::string& pTexto) { return UpperAscii(pTexto.substr(0, 5)) == "ISENT"; }

}  // namespace

// Connection.INI is read again on each call. The ibge code stays empty when the service gives no
// code above 0, and callers then skip the IBGE search. Only ibge, uf, cidade, logradouro, bairro
// and cep are filled.
TRecordEndereco TOpRecebePedido::ConsultaCEP(const std::string& Cep) {
  // The service's addresses are settings of the program folder, the public service by default.
  const TIniFile ini((std::filesystem::path(ProgramFolder()) / "Connection.INI").string());
  TEDCep consulta(ini.ReadString("CEP", "ENDERECO_HTTP", CEP_ENDERECO_HTTP_PADRAO),
                  ini.ReadString("CEP", "ENDERECO_HTTPS", CEP_ENDERECO_HTTPS_PADRAO));
  const std::unique_ptr<TEndereco> endereco = consulta.getEndereco(Cep);
  TRecordEndereco r;
  if (endereco->CidadeIBGE > 0) r.ibge = std::to_string(endereco->CidadeIBGE);
  r.uf = endereco->Uf;
  r.cidade = endereco->CidadeNome;
  r.logradouro = endereco->Logradouro;
  r.bairro = endereco->Bairro;
  r.cep = endereco->Cep;
  return r;
}

// A linear scan of the city cache that returns the first row whose name and state both match. The
// cache's values are passed through SemBrancos and raised; the arguments are only raised. 0 means
// no match, and every caller tests for it.
int TOpRecebePedido::CidadePorNome(const std::string& pCidade, const std::string& pUF) const {
  const std::string cidade = UpperCaseUtf8(pCidade), uf = UpperCaseUtf8(pUF);
  const int nome = cdsCadCid.IndexOf("CIDNOME"), estado = cdsCadCid.IndexOf("UF");
  const int codigo = cdsCadCid.IndexOf("CIDCOD");
  for (const auto& row : cdsCadCid.Rows)
    if (UpperCaseUtf8(SemBrancos(row[nome].AsString())) == cidade &&
        UpperCaseUtf8(SemBrancos(row[estado].AsString())) == uf)
      return row[codigo].AsInteger();
  return 0;
}

// The cache's CIDIBGE is turned to decimal text with std::to_string, the same way ConsultaCEP
// builds ibge, so the two forms agree. For example, 3550308 matches "3550308". Rows with a null
// code are skipped.
int TOpRecebePedido::CidadePorIBGE(const std::string& pIBGE) const {
  const int ibge = cdsCadCid.IndexOf("CIDIBGE"), codigo = cdsCadCid.IndexOf("CIDCOD");
  for (const auto& row : cdsCadCid.Rows)
    if (!row[ibge].IsNull() && std::to_string(row[ibge].AsInt64()) == pIBGE)
      return row[codigo].AsInteger();
  return 0;
}

// Tries three ways in turn, each in its own named step: name and state in the cache, then the
// cache's postal-code ranges, then the postal-code service and its IBGE code. It throws only when
// all three give 0.
int TOpRecebePedido::CidadePrincipal(const TCliente& pCliente) {
  int cidade = 0;
  if (!pCliente.Cidade.empty())
    Etapa("ResolveCliente 01 -> ", [&] { cidade = CidadePorNome(pCliente.Cidade, pCliente.UF); });
  if (cidade == 0)
    Etapa("ResolveCliente 02 -> ", [&] {
      const int ini = cdsCadCid.IndexOf("CEPINI1"), fim = cdsCadCid.IndexOf("CEPFIM1");
      const int codigo = cdsCadCid.IndexOf("CIDCOD");
      for (const auto& row : cdsCadCid.Rows) {
        // A city without a range is never in it.
        if (row[ini].IsNull() || row[fim].IsNull()) continue;
        // The range test is text ordering. For example, "04538133" lies between "01000000" and
        // "05999999". The test holds only for values of the same length.
        if (row[ini].AsString() <= pCliente.Cep && row[fim].AsString() >= pCliente.Cep) {
          cidade = row[codigo].AsInteger();
          break;
        }
      }
    });
  if (cidade == 0)
    Etapa("ResolveCliente 03 -> ", [&] {
      // Only the digits of the postal code are sent to the service.
      const TRecordEndereco endereco = ConsultaCEP(SomenteNumero(pCliente.Cep));
      if (!endereco.ibge.empty()) cidade = CidadePorIBGE(endereco.ibge);
      if (cidade == 0)
        throw Exception("Cidade " + UpperCaseUtf8(pCliente.Cidade) + " não localizada no VORNCorp");
    });
  return cidade;
}

// Finds the delivery city and also stores it in the customer's CidCodEnt. It uses the principal
// city when the store gave no delivery city or no delivery state.
int TOpRecebePedido::CidadeEntrega(TCliente& pCliente, int pCidadePrincipal) {
  int cidade = 0;
  Etapa("ResolveCliente 04 -> Cidade de Entrega <" + pCliente.EntCidade + "> - UF <" +
            pCliente.EntUF + "> CEP <" + pCliente.EntCep + "> -> ",
        [&] {
          // With both given, a city that neither the cache name nor the delivery postal code's
          // IBGE code finds is an error; it never falls back to the principal city. A failing
          // service call throws under its own prefix.
          if (!pCliente.EntCidade.empty() && !pCliente.EntUF.empty()) {
            cidade = CidadePorNome(pCliente.EntCidade, pCliente.EntUF);
            if (cidade == 0) {
              TRecordEndereco endereco;
              Etapa("Erro ao pesquisar o campo CEP -> ",
                    [&] { endereco = ConsultaCEP(SomenteNumero(pCliente.EntCep)); });
              if (!endereco.ibge.empty()) cidade = CidadePorIBGE(endereco.ibge);
            }
            if (cidade == 0)
              throw Exception("Cidade " + UpperCaseUtf8(pCliente.EntCidade) +
                              " não localizada no VORNCorp");
          }
          if (cidade == 0) cidade = pCidadePrincipal;
          pCliente.CidCodEnt = cidade;
        });
  return cidade;
}

// FClienteERP is cleared first, so a failed resolution leaves it empty. Both cities are resolved
// before the customer table is read, so a missing city stops the order before any customer row is
// written.
void TOpRecebePedido::ResolveCliente(TPedido& pPedido) {
  FClienteERP = TDataPacket();
  if (!pPedido.Cliente) throw Exception("O pedido não tem cliente");
  TCliente& cliente = *pPedido.Cliente;
  const int cidCod = CidadePrincipal(cliente);
  const int cidCodEnt = CidadeEntrega(cliente, cidCod);

  std::unique_ptr<TClientDataSet> cds;
  Etapa("ResolveCliente 05 -> ", [&] {
    // CPF is preferred over CNPJ. GravarCliente writes CLICGC the same way, so a customer it
    // writes is found by this query the next time.
    const std::string chave = !cliente.CPF.empty() ? cliente.CPF : cliente.CNPJ;
    if (chave.empty()) throw Exception("Cliente " + cliente.Nome + " não preencheu CPF ou CNPJ");
    cds = FConnectionVORN->CreateCommand()->GetClientDataSet(TUpdateMode::upWhereKeyOnly);
    // Of several customers with one document, the oldest.
    cds->SetCommandText("Select first 1 * From CadCli Where CLICGC = :CLICGC order by CLICOD");
    cds->SetParam("CLICGC", chave);
    cds->SetUpdateTable("CADCLI");
    cds->SetKeyFields("CLICOD");
    cds->Open();
  });

  // A new customer takes CLICOD from the generator, then every CADCLI default, then the
  // new-customer values, all before GravarCliente writes the store's data over them.
  if (cds->IsEmpty()) {
    if (!FConfig.PERMITIR_INCLUIR_CLIENTE)
      throw Exception("Cliente " + cliente.Nome + " não cadastrado");
    cds->Append();
    Gravar(*cds, "CLICOD", Variant(TFactorySQL::GetID("CADCLI", "CLICOD", *FConnectionVORN)));
    Etapa("ResolveCliente 07 -> ", [&] {
      AplicarValoresPadrao(*cds, "CADCLI", false,
                           "Flalha no preenchimento dos campos Defaults: CAMPO ");
    });
    Etapa("ResolveCliente 08 -> ", [&] { PreencherNovoCliente(*cds, pPedido); });
  } else {
    // The first order kind that is set picks the setting, checked in this order: gift, future
    // sale, simple shipment, bonus simple shipment. A sample order never updates the customer. Any
    // other order uses the sales setting.
    bool atualiza = FConfig.ALTERAR_CLIENTE_VENDA;
    if (pPedido.PedidoDeBrinde)
      atualiza = FConfig.ALTERAR_CLIENTE_BRINDE;
    else if (pPedido.PedidoDeVendaFutura)
      atualiza = FConfig.ALTERAR_CLIENTE_FUTURA;
    else if (pPedido.PedidoDeSimplesRemessa)
      atualiza = FConfig.ALTERAR_CLIENTE_SIMPLES;
    else if (pPedido.PedidoDeSimplesRemessaBonificada)
      atualiza = FConfig.ALTERAR_CLIENTE_SIMPLES_REMESSA_BONIFICADA;
    else if (pPedido.PedidoDeAmostra)
      atualiza = false;
    // The customer is left untouched: only its id and its row as read are kept, with nothing
    // written and nothing read again.
    if (!atualiza) {
      cliente.ID = cds->FieldByName("CLICOD").AsInteger();
      FClienteERP = cds->Data();
      return;
    }
    cds->Edit();
  }
  // GravarCliente posts and applies the row. Only after that are the id and the row taken, and
  // then the header's columns are read again.
  GravarCliente(*cds, pPedido, cidCod, cidCodEnt);
  cliente.ID = cds->FieldByName("CLICOD").AsInteger();
  FClienteERP = cds->Data();
  Etapa("ResolveCliente 14 -> ", [&] { RelerCliente(cliente.ID); });
}

// Replaces in FClienteERP the values of the listed columns with those the table holds. Nothing
// changes when the customer is not found or FClienteERP has no row, and only columns that
// FClienteERP also has are copied.
void TOpRecebePedido::RelerCliente(int pCliCod) {
  // What an insert or update returns is the row before the AFTER triggers: the columns the
  // header takes are read again as the table holds them.
  std::string colunas = kColunasDoClienteNoPedido;
  std::replace(colunas.begin(), colunas.end(), ';', ',');
  ICommandPtr cmd = FConnectionVORN->CreateCommand();
  cmd->SetCommandText("Select " + colunas + " From CadCli Where CLICOD = :CLICOD");
  cmd->SetParam("CLICOD", pCliCod);
  const TDataPacket r = cmd->ExecuteReader();
  if (r.RecordCount() == 0 || FClienteERP.RecordCount() == 0) return;
  for (size_t j = 0; j < r.Fields.size(); ++j) {
    const int coluna = FClienteERP.IndexOf(r.Fields[j].Name);
    if (coluna >= 0) FClienteERP.Rows[0][coluna] = r.Rows[0][j];
  }
}

// An empty CONFIG_FIELDS default becomes "0". For CLIRAM and CARCOD, that 0 then fails
// VerificarCliente unless the store's customer brings a value above 0. The order's VendedorID wins
// over the default: "12" gives VENCOD 12, while text that is not an integer throws.
void TOpRecebePedido::PreencherNovoCliente(TClientDataSet& pCds, const TPedido& pPedido) {
  auto padrao = [&](const char* pCampo) {
    const std::string valor = getDefaultFields("CADCLI", pCampo);
    return valor.empty() ? std::string("0") : valor;
  };
  auto inteiro = [](const std::string& pTexto) {
    const auto n = InteiroSemBrancos(pTexto);
    if (!n) throw Exception("'" + pTexto + "' não é um número inteiro válido");
    return *n;
  };
  Gravar(pCds, "CLIRAM", Variant(inteiro(padrao("CLIRAM"))));
  Gravar(pCds, "VENCOD",
         Variant(inteiro(pPedido.VendedorID.empty() ? padrao("VENCOD") : pPedido.VendedorID)));
  Gravar(pCds, "BANCOD", Variant(padrao("BANCOD")));
  Gravar(pCds, "CARCOD", Variant(inteiro(padrao("CARCOD"))));
  Gravar(pCds, "A5_CLIWEB", Variant(1));
  Gravar(pCds, "CLISIT", Variant("A"));
  Gravar(pCds, "CLITAB", Variant("1"));
  Gravar(pCds, "A5_PROFISSIONAL", Variant(pPedido.Cliente->A5_PROFISSIONAL ? "S" : "N"));
}

// The store's values are written first, then the forced defaults over them, then the checks, then
// post and apply, and contacts last. This order lets forced defaults win and makes sure contacts
// get a customer that exists.
void TOpRecebePedido::GravarCliente(TClientDataSet& pCds, TPedido& pPedido, int pCidCod,
                                    int pCidCodEnt) {
  const TCliente& c = *pPedido.Cliente;

  if (SemBrancos(c.Nome).empty()) throw Exception("Cliente está com o campo nome vazio");
  GravarTexto(pCds, "CLINOME", c.Nome, true);
  Gravar(pCds, "CLIDATA", Variant(Now()));
  if (!FConfig.MANTER_CLISIT) Gravar(pCds, "CLISIT", Variant("A"));
  if (c.CARCOD > 0) Gravar(pCds, "CARCOD", Variant(c.CARCOD));
  if (c.CLIRAM > 0) Gravar(pCds, "CLIRAM", Variant(c.CLIRAM));
  if (c.REGCOD > 0) Gravar(pCds, "REGCOD", Variant(c.REGCOD));
  Gravar(pCds, "A5_USUARIO", Variant(FConfig.USUARIO_VORN));

  // State-registration indicator: 2 (exempt) is kept only while the registration says so.
  const bool semInscricao = c.IE.empty() || ComecaIsent(c.IE);
  int indicador = pCds.FieldByName("A5_INDIEDEST").AsInteger();
  if (indicador != 2 || !semInscricao) {
    indicador = 9;
    if (UpperAscii(c.FisJur) == "J" && !semInscricao) indicador = 1;
  }
  Gravar(pCds, "A5_INDIEDEST", Variant(indicador));
  if (indicador == 9) Gravar(pCds, "ICMSESPECIAL", Variant("S"));
  if (indicador == 1) Gravar(pCds, "ICMSESPECIAL", Variant("N"));

  GravarTexto(pCds, "CLIFONE1", c.Telefone, false);
  GravarTexto(pCds, "CLIFONE2", c.Telefone2, false);
  GravarTexto(pCds, "CLIFAX", c.CLIFAX, false);
  GravarTexto(pCds, "CLIEMAIL", c.Email, false);
  GravarTexto(pCds, "CLIEMAILNFE", pPedido.Email, false);

  // The same CPF-before-CNPJ choice as the lookup. CLIFISJUR follows the document that was used.
  if (!c.CPF.empty()) {
    Gravar(pCds, "CLICGC", Variant(c.CPF));
    Gravar(pCds, "CLIFISJUR", Variant("F"));
  } else {
    Gravar(pCds, "CLICGC", Variant(c.CNPJ));
    Gravar(pCds, "CLIFISJUR", Variant("J"));
  }
  // Unlike the other text columns, a blank IE or the "@" marker is written as "ISENTO" and does
  // not keep the ERP's value.
  Gravar(
      pCds, "CLIINS",
      Variant(!SemBrancos(c.IE).empty() && c.IE != kNaoInformado ? c.IE : std::string("ISENTO")));

  // The store's carrier name is mapped, kept in the order in its mapped form, and then looked up
  // without regard to case. When the store sent no carrier, a row with no carrier gets the
  // default, or "0", and "0" then fails the carrier check.
  Etapa("ResolveCliente 09 -> ", [&] {
    std::string& transportadora = pPedido.Transportadora;
    if (!transportadora.empty() && transportadora != kNaoInformado) {
      transportadora = DePara(cdsDeParaTrans, SemBrancos(transportadora));
      const int linha = Procurar(cdsCadTra, "TRANOME", transportadora);
      if (linha < 0) throw Exception("Transportadora " + transportadora + " não cadastrada");
      Gravar(pCds, "TRACOD", cdsCadTra.Value(linha, "TRACOD"));
    } else if (pCds.FieldByName("TRACOD").AsInteger() < 1) {
      const std::string padrao = getDefaultFields("CADCLI", "TRACOD");
      Gravar(pCds, "TRACOD", Variant(padrao.empty() ? std::string("0") : padrao));
    }
  });

  Etapa("ResolveCliente 11 -> ", [&] {
    GravarTexto(pCds, "CLIENDENT", c.EntEndereco, true);
    GravarTexto(pCds, "CLINRENT", c.EntNR, true);
    GravarTexto(pCds, "CLIBAIENT", c.EntBairro, true);
    GravarTexto(pCds, "CLICOMPLENT", c.EntComplemento, true);
    GravarTexto(pCds, "CLIUFENT", c.EntUF, true);
    GravarTexto(pCds, "CLICEPENT", c.EntCep, true);
    GravarTexto(pCds, "CLIREFENT", c.CLIREFENT, true);
    GravarTexto(pCds, "A5_CONTATO_ENTREGA", c.ContatoEntrega, true);
    Gravar(pCds, "CIDCODENT", Variant(pCidCodEnt));
  });

  // With ENDERECO 2 the delivery address and delivery city fill the main address columns. The
  // billing columns below always take the main address.
  const bool entrega = FConfig.ENDERECO == 2;
  GravarTexto(pCds, "CLIEND", entrega ? c.EntEndereco : c.Endereco, true);
  GravarTexto(pCds, "CLINR", entrega ? c.EntNR : c.NrEnd, true);
  GravarTexto(pCds, "CLIBAIRRO", entrega ? c.EntBairro : c.Bairro, true);
  GravarTexto(pCds, "CLICOMPL", entrega ? c.EntComplemento : c.Complemento, true);
  GravarTexto(pCds, "CLIUF", entrega ? c.EntUF : c.UF, true);
  GravarTexto(pCds, "CLICEP", entrega ? c.EntCep : c.Cep, false);
  Gravar(pCds, "CIDCOD", Variant(entrega ? pCidCodEnt : pCidCod));

  GravarTexto(pCds, "CLIENDCOB", c.Endereco, true);
  GravarTexto(pCds, "CLINRCOB", c.NrEnd, true);
  GravarTexto(pCds, "CLIBAICOB", c.Bairro, true);
  GravarTexto(pCds, "CLICOMPLCOB", c.Complemento, true);
  GravarTexto(pCds, "CLIUFCOB", c.UF, true);
  GravarTexto(pCds, "CLICEPCOB", c.Cep, false);
  Gravar(pCds, "CIDCODCOB", Variant(pCidCod));
  Gravar(pCds, "ORIGEMCAD", Variant(2));

  GravarTexto(pCds, "CLIMARCA", c.NomeFantasia, true);
  GravarTexto(pCds, "CLICONT1", c.CLICONT1, false);
  GravarTexto(pCds, "CLICONT2", c.CLICONT2, false);
  GravarTexto(pCds, "CLICONT3", c.CLICONT3, false);
  GravarTexto(pCds, "CLICONT1FONE", c.CLICONT1FONE, false);
  GravarTexto(pCds, "CLICONT2FONE", c.CLICONT2FONE, false);
  GravarTexto(pCds, "CLICONT3FONE", c.CLICONT3FONE, false);
  GravarTexto(pCds, "CLICONT1EMAIL", c.CLICONT1EMAIL, false);
  GravarTexto(pCds, "CLICONT2EMAIL", c.CLICONT2EMAIL, false);
  GravarTexto(pCds, "CLICONT3EMAIL", c.CLICONT3EMAIL, false);
  GravarTexto(pCds, "A5_OBSERVACAO", c.A5_OBSERVACAO, false);

  // Only forced defaults apply here, and they override what the store sent.
  Etapa("ResolveCliente 12 -> ", [&] {
    AplicarValoresPadrao(pCds, "CADCLI", true,
                         "Falha no preenchimento dos campos Defaults: CAMPO ");
  });
  Etapa("ResolveCliente 13 -> ", [&] { VerificarCliente(pCds); });
  Etapa(std::string("Não foi possível incluir/alterar o cliente: ") + CR, [&] {
    pCds.Post();
    pCds.ApplyUpdates(0);
  });
  Etapa(std::string("Não foi incluir a lista de contatos do cliente: ") + CR,
        [&] { IncluirContatos(c, pCds.FieldByName("CLICOD").AsInteger()); });
}

// The checks run in this order, and the first failure throws with the customer's name in its
// message. BANCOD is checked only for empty text, so a "0" default passes.
void TOpRecebePedido::VerificarCliente(TClientDataSet& pCds) {
  const std::string inicio = "Cliente [" + pCds.FieldByName("CLINOME").AsString();
  auto menorQueUm = [&](const char* pColuna) { return pCds.FieldByName(pColuna).AsInteger() < 1; };
  if (menorQueUm("CIDCOD")) throw Exception(inicio + "] está com o campo cidade vazio");
  if (menorQueUm("CLIRAM")) throw Exception(inicio + "] está com o campo ramo de atividade vazio");
  if (menorQueUm("VENCOD")) throw Exception(inicio + "] está com o campo vendedor vazio");
  if (menorQueUm("TRACOD")) throw Exception(inicio + "] está com o campo transportadora vazio");
  if (pCds.FieldByName("BANCOD").AsString().empty())
    throw Exception(inicio + "] está com o campo banco vazio");
  if (menorQueUm("CARCOD")) throw Exception(inicio + "] está com o campo Carteira vazio");
  if (pCds.FieldByName("CLINOME").AsString().empty())
    throw Exception(inicio + "] está com o campo nome vazio");
}

// Contacts are added only when the customer has none at all in the ERP. Each one gets its own
// generator id, and all are applied together at the end.
void TOpRecebePedido::IncluirContatos(const TCliente& pCliente, int pCliCod) {
  if (!pCliente.ListaDeContatos || pCliente.ListaDeContatos->Items.empty()) return;
  auto cds = FConnectionVORN->CreateCommand()->GetClientDataSet(TUpdateMode::upWhereKeyOnly);
  cds->SetCommandText("Select * From CADCLICONTATO Where X5_CLICOD = :CLICOD");
  cds->SetParam("CLICOD", pCliCod);
  cds->SetUpdateTable("CADCLICONTATO");
  cds->SetKeyFields("X5_ID");
  cds->Open();
  // The customer's own contacts in the ERP are never touched.
  if (!cds->IsEmpty()) return;
  for (const auto& contato : pCliente.ListaDeContatos->Items) {
    cds->Append();
    Gravar(*cds, "X5_ID", Variant(TFactorySQL::GetID("CADCLICONTATO", "X5_ID", *FConnectionVORN)));
    Gravar(*cds, "X5_CLICOD", Variant(pCliCod));
    Gravar(*cds, "X5_CONTATO", Variant(contato->X5_CONTATO));
    Gravar(*cds, "X5_TELEFONE", Variant(contato->X5_TELEFONE));
    Gravar(*cds, "X5_EMAIL", Variant(contato->X5_EMAIL));
    cds->Post();
  }
  cds->ApplyUpdates(0);
}
