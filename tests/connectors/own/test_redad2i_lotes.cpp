// The REDAD2I connector's sends of ten items per request (store 17): products, stock,
// customers and invoice access keys, through real task runs on the Firebird test server and
// the platform stand-in, and the request items built in process.
#include <algorithm>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <sstream>

#include "common/uException.h"
#include "connectors/own/uLvREDAD2I.h"
#include "model/uFuncoesConsultas.h"
#include "model/uProduto.h"
#include "model/uVORNCliente.h"
#include "model/uVORNNotaFi.h"
#include "uREDAD2IFixture.h"

namespace {

// Local short names for the fixture's REDAD2I credentials, checked on every request by
// CarregaChaves.
constexpr const char* CHAVE = CHAVE_REDAD2I;
constexpr const char* SEGREDO = SEGREDO_REDAD2I;

constexpr const char* PRODUTOS = "/integracao/produto";
constexpr const char* ESTOQUE = "/integracao/produto/atualizarEstoque";
constexpr const char* CLIENTES = "/integracao/cliente";
constexpr const char* NOTAS = "/integracao/notafiscal";

// Listed by the stand-in in every answer; queued in the task runs, but never sent.
constexpr const char* ALHEIO = "99";

// The line a run logs when a send raises; the raised message is appended to it.
constexpr const char* FALHA_DA_EXECUCAO = "N|0|Erro ao executar operação: \r\r";
// The exact message a wrong campo_email_login raises, matched verbatim.
constexpr const char* EMAIL_NAO_CONFIGURADO =
    "Falta configurar o campo de email do cliente (CLIEMAIL, CLICONT1EMAIL, CLICONT2EMAIL, "
    "CLICONT3EMAIL ou Deixe emm Branco";

// Invoice items name their code ERPCodigo, and all other items use erpCodigo. The code must be a
// JSON string, or get<std::string> throws.
std::string Codigo(const TJSONValue& pItem) {
  return pItem.contains("erpCodigo") ? pItem["erpCodigo"].get<std::string>()
                                     : pItem["ERPCodigo"].get<std::string>();
}

// The codes of a request's items, in body order.
std::vector<std::string> Codigos(const TRequisicaoRecebida& pRequisicao) {
  // Every array member of the body is read, so "identificador" is skipped whatever list name
  // follows it.
  std::vector<std::string> codigos;
  const TJSONValue corpo = TJSONValue::parse(pRequisicao.Corpo);
  for (auto it = corpo.begin(); it != corpo.end(); ++it)
    if (it.value().is_array())
      for (const auto& item : it.value()) codigos.push_back(Codigo(item));
  return codigos;
}

// The platform taking every code of the request once, except pFora, and also ALHEIO.
TGeradorResposta TomaTodosMenos(std::string pFora) {
  // Codes are deduplicated with the set, pFora is left out, and ALHEIO is always added. For
  // example, a request carrying 1, 2, 13 and 2 with pFora "13" is answered with ["1","2","99"].
  return [pFora](const TRequisicaoRecebida& r) {
    TJSONValue sucessos = TJSONValue::array();
    std::set<std::string> vistos;
    for (const auto& c : Codigos(r))
      if (c != pFora && vistos.insert(c).second) sucessos.push_back(c);
    sucessos.push_back(ALHEIO);
    return TRespostaPlataforma::Json(RespostaREDAD2I(true, "ok", sucessos));
  };
}

// How many times pParte shows in pTexto.
size_t Ocorrencias(const std::string& pTexto, const std::string& pParte) {
  size_t n = 0;
  // The search restarts one character after each match, so overlapping matches are counted too.
  for (size_t i = pTexto.find(pParte); i != std::string::npos; i = pTexto.find(pParte, i + 1)) ++n;
  return n;
}

std::vector<std::string> Ordenados(std::vector<std::string> pLista) {
  // A sorted copy, so lists can be compared without regard to order.
  std::sort(pLista.begin(), pLista.end());
  return pLista;
}

class REDAD2ILotes : public TREDAD2IFixture {
protected:
  void SetUp() override {
    TREDAD2IFixture::SetUp();
    // Each test also gets a parameter row named TABELA with value 1.
    Parametro(1, 9, "TABELA", "1");
  }

  // The store's setting, replacing any earlier one; "" leaves it unset.
  void Ajuste(const std::string& pNome, const std::string& pValor) {
    // The delete comes first, so an earlier value never lingers. An empty pValor leaves no row,
    // which is the "not configured" case.
    ICommandPtr cmd = lojaConn->CreateCommand();
    cmd->SetCommandText("delete from PARAMETROS_LOJAS where IDLOJA = 17 and PARNAME = :N");
    cmd->SetParam("N", pNome);
    cmd->ExecuteCommand();
    if (!pValor.empty()) ParametroLoja(pNome, pValor, 17);
  }
  // The ERP server's date pDias from today, as the stock items write it.
  std::string Dia(int pDias) {
    // The date comes from the ERP server's clock, not the test machine's, so it matches the dates
    // the connector writes.
    return FormatDateTime("yyyy-mm-dd", TDate(dbDate(*erpConn).Value + pDias));
  }
  // The ids of the queue rows left of one table, in id order.
  std::vector<std::string> Restantes(const std::string& pTabela) {
    std::vector<std::string> ids;
    ICommandPtr cmd = erpConn->CreateCommand();
    cmd->SetCommandText("select ID from UP_LOJA_VIRTUAL where TABELA = :T order by ID");
    cmd->SetParam("T", pTabela);
    for (const auto& row : cmd->ExecuteReader().Rows) ids.push_back(row[0].AsString());
    return ids;
  }
  // The codes the task's log reports taken, in text order; any other line but the run's
  // start and end goes to pOutras.
  std::vector<std::string> Tomados(int pTarefa, std::vector<std::string>* pOutras = nullptr) {
    // A line counts only in the exact form "S|0|Código [X] -> Atualizado com sucesso" with a
    // non-empty X. For example, "S|0|Código [12] -> Atualizado com sucesso" yields "12".
    const std::string ini = "S|0|Código [";
    const std::string fim = "] -> Atualizado com sucesso";
    std::vector<std::string> codigos;
    for (const auto& l : Log(pTarefa)) {
      if (l.rfind(ini, 0) == 0 && l.size() > ini.size() + fim.size() &&
          l.compare(l.size() - fim.size(), fim.size(), fim) == 0)
        codigos.push_back(l.substr(ini.size(), l.size() - ini.size() - fim.size()));
      else if (pOutras && l != "S|0|Inicio" && l.rfind("S|0|Fim, Duração de ", 0) != 0)
        pOutras->push_back(l);
    }
    return Ordenados(codigos);
  }

  // Products 1 to pQuantos queued for the store as rows 101 on, and product 99, inactive
  // and so never read, as row 199. Product 1 has every member the item carries.
  void Produtos(int pQuantos) {
    // Every product uses manufacturer 4 and group 6, which are sent as "marca" and "grupo".
    erp.Exec("insert into CADFAB (FABCOD, FABNOME) values (4, 'ACME')");
    erp.Exec("insert into CADGRU (GRUCOD, GRUNOME, NOTVENDA, B9_GRUWEB) values (6, 'Papelaria', "
             "'N', 1)");
    // Product 1 leaves table 2 at 0, so only tables 1 (10.5) and 3 (7.25) appear in TabelasPreco.
    // B8_USO_PROFISSIONAL 'S' gives "UsoRestrito":true, and PROTAB1 10.5 is "precoDe".
    erp.Exec("insert into CADPRO (PROCOD, PRONOME, INATIVO, B8_PROWEB, PROREF, PROORI, PROUNI, "
             "QTDE_EMB, PRODISP, PROTAB1, PROTAB2, PROTAB3, PROFAB, PROGRU, "
             "B8_USO_PROFISSIONAL, PROMSGPROMO) values (1, 'Caneta ação', 'N', 1, 'R1', '7891', "
             "'UN', 12, 10.5, 10.5, 0, 7.25, 4, 6, 'S', 'Leve 5')");
    // Going by the expected item, the price at quantity 1 (9) becomes "precoPor", and the price at
    // quantity 5 (8) is the only entry of "precosPromocionais".
    erp.Exec("insert into PRECO_PROMOCIONAL values (1, 9, 1)");
    erp.Exec("insert into PRECO_PROMOCIONAL values (1, 8, 5)");
    for (int p = 2; p <= pQuantos; ++p) {
      const std::string n = std::to_string(p);
      // Product n has stock n and table 1 at n, so each item's numbers show which product it is.
      erp.Exec("insert into CADPRO (PROCOD, PRONOME, INATIVO, B8_PROWEB, PROREF, PROUNI, "
               "PRODISP, PROTAB1, PROFAB, PROGRU) values (" +
               n + ", 'Produto " + n + "', 'N', 1, 'R" + n + "', 'UN', " + n + ", " + n +
               ", 4, 6)");
    }
    // Product 99 is inactive, so the connector never reads it, although its row 199 is queued.
    erp.Exec("insert into CADPRO (PROCOD, PRONOME, INATIVO, B8_PROWEB, PROREF, PROUNI, PROFAB, "
             "PROGRU) values (99, 'Fora de linha', 'S', 1, 'R99', 'UN', 4, 6)");
    for (int p = 1; p <= pQuantos; ++p) Fila(100 + p, "CADPRO", std::to_string(p), 17);
    Fila(199, "CADPRO", ALHEIO, 17);
  }

  // An item with every member, in memory.
  static std::unique_ptr<TProduto> ProdutoEmMemoria() {
    // The table 4 value of -2 and the unset table 2 are both missing from the expected
    // TabelasPreco. UsoRestrito is left unset, so it is sent as false.
    auto p = std::make_unique<TProduto>();
    p->ProCod = 7;
    p->ProRef = "R7";
    p->ProOri = "7897";
    p->ProNome = "Caneta";
    p->ProUni = "CX";
    p->QTDE_EMB = 12;
    p->Ativo = true;
    // Fabricante and Grupo are dereferenced directly, so a new TProduto must already hold both.
    p->Fabricante->FabCod = 4;
    p->Grupo->GruCod = 6;
    p->Mensagem = "Leve 5";
    p->Preco = 10.5;
    p->PROTAB1 = 10.5;
    p->PROTAB3 = 7.25;
    p->PROTAB4 = -2;
    // ProDisp is the stock the stock item sends, as "estoque":4.5.
    p->ProDisp = 4.5;
    p->uploja_id = 107;
    return p;
  }

  // Customer 31 with its links: portfolios 6 and 8 (own 6), payment terms 9 and 4 (own 4),
  // groups 1 and 2, manufacturers 2 and 1, salespeople 7 (marked), 3 (its own) and 5.
  static std::unique_ptr<TVORNCliente> ClienteEmMemoria() {
    auto c = std::make_unique<TVORNCliente>();
    c->CliCod = 31;
    c->CliNome = "Papelaria Sul Ltda";
    c->CliCGC = "11222333000181";
    c->CLISIT = "A";
    c->CLITAB = "2";
    c->CLIEND = "Rua das Flores";
    c->CLINR = "10";
    c->CLICOMPL = "sala 2";
    c->CLIENDENT = "Av. Beira Mar";
    c->CLINRENT = "500";
    c->CLICOMPLENT = "galpão 3";
    c->CLIBAIENT = "Kobrasol";
    c->CLIUFENT = "SC";
    c->CIDNOMEENT = "PALHOÇA";
    c->CLICEPENT = "88102000";
    c->CLIEMAIL = " Compras@Sul.COM.br ";
    c->CLICONT1EMAIL = "Ana@Sul.com.br";
    c->CLICONT2EMAIL = "João.Silva@Sul.com.br";
    c->CLICONT3EMAIL = "BRUNO@sul.com.br";
    // VenCod, CARCOD and CNDCOD are the customer's own codes. Each of them leads its list in the
    // item, so the payment terms listed as 9 and 4 go as ["4","9"].
    c->VenCod = 3;
    c->CARCOD = 6;
    c->CNDCOD = 4;
    c->UpLoja_Id = 131;
    c->ListaDeCarteiras = std::make_unique<TObjectList<TVORNClienteCarteira>>();
    for (int v : {6, 8}) {
      auto x = std::make_unique<TVORNClienteCarteira>();
      x->R2_CARCOD = v;
      c->ListaDeCarteiras->Add(std::move(x));
    }
    c->ListaDeCondicaoDePagamentos =
        std::make_unique<TObjectList<TVORNClienteCondicaoDePagamento>>();
    for (int v : {9, 4}) {
      auto x = std::make_unique<TVORNClienteCondicaoDePagamento>();
      x->DW_CNDCOD = v;
      c->ListaDeCondicaoDePagamentos->Add(std::move(x));
    }
    c->ListaDeGrupos = std::make_unique<TObjectList<TVORNClienteGrupo>>();
    for (int v : {1, 2}) {
      auto x = std::make_unique<TVORNClienteGrupo>();
      x->R1_GRUCOD = v;
      c->ListaDeGrupos->Add(std::move(x));
    }
    c->ListaDeFabricantes = std::make_unique<TObjectList<TVORNClienteFabricante>>();
    for (int v : {2, 1}) {
      auto x = std::make_unique<TVORNClienteFabricante>();
      x->FABCOD = v;
      c->ListaDeFabricantes->Add(std::move(x));
    }
    // Salesperson 3 is the own one; 7 is marked and 5 is not, so the item's "vendedores" is
    // ["3","7"].
    c->SetListaDeVendedores(Vendedores({{7, true}, {3, true}, {5, false}}));
    return c;
  }
  static std::unique_ptr<TObjectList<TVORNClienteVendedor>> Vendedores(
      std::vector<std::pair<int, bool>> pVendedores) {
    auto l = std::make_unique<TObjectList<TVORNClienteVendedor>>();
    for (const auto& [vencod, marcado] : pVendedores) {
      auto v = std::make_unique<TVORNClienteVendedor>();
      v->VENCOD = vencod;
      v->CLICOD = 31;
      // b7_redad2i is the mark that lets a linked salesperson other than the own one into
      // "vendedores".
      v->b7_redad2i = marcado;
      l->Add(std::move(v));
    }
    return l;
  }

  static std::unique_ptr<TNotaFi> NotaEmMemoria(const std::string& pNumero, int pUpLoja = 0) {
    auto n = std::make_unique<TNotaFi>();
    // b5_lojavirtual_numero goes as "PedidoVendedorId", and UpLoja_Id names the queue row the
    // invoice was read for.
    n->b5_lojavirtual_numero = "R2-900";
    n->notanum_display = pNumero;
    n->b_mod = "55";
    n->b_serie = "1";
    n->CHNFE = "NFe-" + pNumero;
    n->pedvalmer = 1200;
    n->notatot = 1234.5;
    n->UpLoja_Id = pUpLoja;
    return n;
  }
};

// --- the four sends through real task runs ------------------------------------------------

TEST_F(REDAD2ILotes, EachSendTaskGoesTenPerRequestAndAcknowledgesOnlyTheCodesTheRequestCarried) {
  // With these settings every optional member is sent. STATUS becomes each invoice's
  // "StatusPedido", and the login e-mail comes from CLICONT2EMAIL.
  Ajuste("ENVIAR_VALORES_PROMOCIONAIS", "S");
  Ajuste("enviar_tabela_de_preco", "S");
  Ajuste("campo_email_login", "CLICONT2EMAIL");
  for (const char* flag : {"cliente_enviar_carteira", "cliente_enviar_condpgto",
                           "cliente_enviar_grupo", "cliente_enviar_fabricante"})
    Ajuste(flag, "S");
  Ajuste("STATUS", "Faturado");

  // Products 1 to 25; stock of 1 to 11, product 99 not being the store's.
  Produtos(25);
  // Only products 1 to 11 have a PRODUTO_LOJA row for store 17; their stock rows are 201 to 211.
  for (int p = 1; p <= 11; ++p) {
    erp.Exec("insert into PRODUTO_LOJA (AQ_PROCOD, AQ_AK_ID) values (" + std::to_string(p) +
             ", 17)");
    Fila(200 + p, "ESTOQUE", std::to_string(p), 17);
  }
  // Product 99 has no PRODUTO_LOJA row for the store, so row 299 is never read.
  Fila(299, "ESTOQUE", ALHEIO, 17);
  // Product 1: blocked due today, free in 30 and in 10 days, free expired yesterday.
  // Product 2: free due today.
  for (const char* lote :
       {"(1, 'L1', 2, current_date, 'S')", "(1, 'L2', 3, current_date + 30, 'N')",
        "(1, 'L3', 1, current_date + 10, 'N')", "(1, 'L4', 1, current_date - 1, 'N')",
        "(2, 'L5', 1, current_date, 'N')"})
    erp.Exec(std::string("insert into PROLOTE (PROCOD, LOTE, QTDE, DTVALID, LOTEBLOQ) values ") +
             lote);

  // Customers 31 (queued twice, sent once), 32 and 33; 99 is not active.
  erp.Exec("insert into CADCID values (1, 'SÃO JOSÉ', 4216602, 'SC', null, null)");
  // City 1 is the billing city and city 2 the delivery city, which are sent as "cidade" in the two
  // addresses.
  erp.Exec("insert into CADCID values (2, 'PALHOÇA', 4211900, 'SC', null, null)");
  // Branch 5's name goes as "ramoDeAtividade", and region 2 is what each customer refers to.
  erp.Exec("insert into CADRAM values (5, 'Papelarias')");
  erp.Exec("insert into CADREG values (2, 'Grande Florianópolis')");
  // Salespeople 3 and 7 are marked and 5 is not.
  for (const char* v : {"(3, 'Ana', 'S')", "(7, 'Caio', 'S')", "(5, 'Bia', 'N')"})
    erp.Exec(std::string("insert into CADVEN (VENCOD, VENNOME, B7_REDAD2I) values ") + v);
  // Customer 31 fills every member. A5_PROFISSIONAL 'S' gives
  // "PermiteComprarProdutosRestritos":true, and its differing delivery street, number and
  // complement make an "outrosEnderecos" entry.
  erp.Exec("insert into CADCLI (CLICOD, CLINOME, CLICGC, CLITAB, CLIINS, CLISIT, CLICEP, CLIEND, "
           "CLINR, CLICOMPL, CLIBAIRRO, CIDCOD, CLIUF, CLIEMAIL, CLIFONE1, CLIRAM, VENCOD, REGCOD, "
           "CNDCOD, CARCOD, CLICONT2EMAIL, A5_PROFISSIONAL, CLIENDENT, CLINRENT, CLICOMPLENT, "
           "CLIBAIENT, CIDCODENT, CLIUFENT, CLICEPENT) values (31, 'Papelaria Sul Ltda', "
           "'11222333000181', '2', '255001122', 'A', '88101000', 'Rua das Flores', '10', 'sala 2', "
           "'Centro', 1, 'SC', 'compras@sul.com.br', '4833334444', 5, 3, 2, 4, 6, "
           "'João.Silva@Sul.com.br', 'S', 'Av. Beira Mar', '500', 'galpão 3', 'Kobrasol', 2, 'SC', "
           "'88102000')");
  // Customer 99's situation 'I' keeps it from being read, so row 399 stays.
  for (const char* c :
       {"32, 'Bazar Norte', '22333444000172', 'A'", "33, 'Livraria Leste', '33444555000163', 'A'",
        "99, 'Encerrada', '44555666000154', 'I'"})
    erp.Exec(std::string("insert into CADCLI (CLICOD, CLINOME, CLICGC, CLISIT, CIDCOD, CLIRAM, "
                         "REGCOD, VENCOD) values (") +
             c + ", 1, 5, 2, 3)");
  // Customer 31's linked salespeople are 7 (marked), 3 (its own) and 5 (unmarked).
  erp.Exec("insert into VENCLI (Q5_ID, VENCOD, CLICOD) values (1, 7, 31)");
  erp.Exec("insert into VENCLI (Q5_ID, VENCOD, CLICOD) values (2, 3, 31)");
  erp.Exec("insert into VENCLI (Q5_ID, VENCOD, CLICOD) values (3, 5, 31)");
  // Portfolios 6 and 8, payment terms 9 and 4, groups 1 and 2, and manufacturers 2 and 1, in the
  // order of the expected lists.
  erp.Exec("insert into CARCLI values (1, 6, 31)");
  erp.Exec("insert into CARCLI values (2, 8, 31)");
  erp.Exec("insert into CNDCLI values (1, 9, 31)");
  erp.Exec("insert into CNDCLI values (2, 4, 31)");
  erp.Exec("insert into GRUCLI values (1, 1, 31)");
  erp.Exec("insert into GRUCLI values (2, 2, 31)");
  erp.Exec("insert into CLIFAB values (2, 31)");
  erp.Exec("insert into CLIFAB values (1, 31)");
  // Customer 31 is queued as rows 301 and 304. It goes once, and both rows are acknowledged.
  Fila(301, "CADCLI", "31", 17);
  Fila(302, "CADCLI", "32", 17);
  Fila(303, "CADCLI", "33", 17);
  Fila(304, "CADCLI", "31", 17);
  Fila(399, "CADCLI", ALHEIO, 17);

  // Access keys of three invoices, the second without a model.
  for (const char* p :
       {"(900, 31, 3, 'R2-900', 17)", "(901, 31, 3, 'R2-901', 17)", "(902, 31, 3, 'R2-902', 17)"})
    erp.Exec(std::string("insert into PEDRES (PEDNUM, CLICOD, VENCOD, B5_LOJAVIRTUAL_NUMERO, "
                         "B5_AK_ID) values ") +
             p);
  // Invoice 000102 has no model, so it goes as the short status-2 item. The platform refuses
  // invoice 000103 (its key 'X'), so row 503 stays.
  for (const char* n :
       {"('000101', '100004567', 900, '55', '1', 1234.5, 1200, '42260411222333000181550010')",
        "('000102', '100004568', 901, null, null, 80, 80, null)",
        "('000103', '100004569', 902, '55', '1', 10, 10, 'X')"})
    erp.Exec(std::string("insert into NOTAFI (NOTANUM, NOTANUM_DISPLAY, PEDNUM, B_MOD, B_SERIE, "
                         "NOTATOT, PEDVALMER, CHNFE) values ") +
             n);
  // The queue names invoices by their displayed number.
  Fila(501, "CHNFE", "100004567", 17);
  Fila(502, "CHNFE", "100004568", 17);
  Fila(503, "CHNFE", "100004569", 17);
  Fila(599, "CHNFE", ALHEIO, 17);

  // The expected item for customer 31. Its own portfolio 6 and payment term 4 lead their lists,
  // groups and manufacturers keep the order they were read in, and the own salesperson 3 comes
  // before 7.
  const std::string cliente31 =
      R"({"cnpj":"11222333000181","erpCodigo":"31","razaosocial":"Papelaria Sul Ltda",)"
      R"("nomeFantasia":"Papelaria Sul Ltda","ativo":true,"PermiteComprarProdutosRestritos":true,)"
      R"("ramoDeAtividade":"Papelarias","inscricaoEstadual":"255001122","telefone":"4833334444",)"
      R"("TabelaPreco":{"erpCodigo":"2"},"enderecoFaturamento":{"logradouro":"Rua das Flores",)"
      R"("numeroEndereco":"10","complemento":"sala 2","bairro":"Centro","uf":"SC",)"
      R"("cidade":"SÃO JOSÉ","cep":"88101000"},"outrosEnderecos":[{"logradouro":"Av. Beira Mar",)"
      R"("numeroEndereco":"500","complemento":"galpão 3","bairro":"Kobrasol","uf":"SC",)"
      R"("cidade":"PALHOÇA","cep":"88102000"}],"email":"joao.silva@sul.com.br",)"
      R"("formadepagamentos":["6","8"],"condicaodepagamentos":["4","9"],"grupos":["1","2"],)"
      R"("marcas":["2","1"],"vendedores":["3","7"]})";
  // Products 1 to 25 except 13, the code the platform leaves out of its answer.
  std::vector<std::string> produtos, estoque;
  for (int p = 1; p <= 25; ++p)
    if (p != 13) produtos.push_back(std::to_string(p));
  // Stock items for 1 to 11 except 4, which the platform leaves out. Product 1 is dated with lot
  // L3 (10 days), the earliest free lot still valid: L1 is blocked and L4 has expired. Product 2
  // is dated today, and product 3 has no lot, so its item carries no date.
  for (int p = 1; p <= 11; ++p)
    if (p != 4) estoque.push_back(std::to_string(p));

  // For each send, Tamanhos is the code count of each request in order. Itens must appear in the
  // bodies as often as they are listed, Tomados is the codes logged as taken, and Restantes is the
  // queue rows left.
  const struct {
    int Operacao;
    const char* Caminho;
    const char* Lista;  // the body's member holding the items
    const char* Tabela;
    const char* Fora;  // the one code of the request the platform does not list
    std::vector<size_t> Tamanhos;
    std::vector<std::string> Itens;  // as written, each as many times as listed
    std::vector<std::string> Tomados;
    std::vector<std::string> Restantes;
  } casos[] = {
      {9,
       PRODUTOS,
       "produtos",
       "CADPRO",
       "13",
       {10, 10, 5},
       {R"({"erpCodigo":"1","sku":"R1","EAN":"7891","titulo":"Caneta ação","UnidadeMedida":"UN",)"
        R"("MultiploDeQuantidade":12.0,"UsoRestrito":true,"ativo":true,"marca":"4","grupo":"6",)"
        R"("TabelasPreco":[{"erpCodigo":"1","valor":10.5},{"erpCodigo":"3","valor":7.25}],)"
        R"("msgPromocional":"Leve 5","precosPromocionais":[{"preco":8.0,"quantidade":5.0}],)"
        R"("precoDe":10.5,"precoPor":9.0})"},
       produtos,
       {"113", "199"}},
      {1,
       ESTOQUE,
       "produtos",
       "ESTOQUE",
       "4",
       {10, 1},
       {R"({"erpCodigo":"1","estoque":10.5,"DateDeValidade":")" + Dia(10) + "\"}",
        R"({"erpCodigo":"2","estoque":2.0,"DateDeValidade":")" + Dia(0) + "\"}",
        R"({"erpCodigo":"3","estoque":3.0},)",
        R"({"identificador":"INST-9","produtos":[{"erpCodigo":"11","estoque":11.0}]})"},
       estoque,
       {"204", "299"}},
      {10, CLIENTES, "clientes", "CADCLI", "32", {3}, {cliente31}, {"31", "33"}, {"302", "399"}},
      {21,
       NOTAS,
       "pedidonotas",
       "CHNFE",
       "100004569",
       {3},
       {R"({"PedidoVendedorId":"R2-900","ERPCodigo":"100004567","Status":1,)"
        R"("StatusPedido":"Faturado","Numero":4567,"Modelo":55,"Serie":1,)"
        R"("ChaveAcesso":"42260411222333000181550010","ValorMercadoria":1200.0,)"
        R"("ValorTotal":1234.5})",
        R"({"PedidoVendedorId":"R2-901","ERPCodigo":"100004568","Status":2})"},
       {"100004567", "100004568"},
       {"503", "599"}},
  };
  // Every route is registered before any run. Each route leaves out its case's Fora and adds
  // ALHEIO.
  for (const auto& c : casos) plataforma.Rota("POST", c.Caminho, TomaTodosMenos(c.Fora));
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Caminho);
    plataforma.LimparRequisicoes();
    const int tarefa = 60 + c.Operacao;
    // The task id is 60 + Operacao, for store 17.
    Tarefa(tarefa, c.Operacao, 17);
    const auto [codigo, saida] = Rodar(tarefa);
    EXPECT_EQ(codigo, 0) << saida;
    const auto pedidos = plataforma.Requisicoes();
    std::vector<size_t> tamanhos;
    std::string corpos;
    for (const auto& r : pedidos) {
      EXPECT_EQ(r.Metodo, "POST");
      EXPECT_EQ(r.Caminho, c.Caminho);
      EXPECT_TRUE(CarregaChaves(r, CHAVE, SEGREDO)) << r.Consulta;
      // Every body begins with the identificador, then the list's own member name.
      const std::string inicio = std::string(R"({"identificador":"INST-9",")") + c.Lista + "\":[";
      EXPECT_EQ(r.Corpo.rfind(inicio, 0), 0u) << r.Corpo;
      // Twenty-five products go as 10, 10 and 5 codes and 11 stock items as 10 and 1, while the
      // three customers and three invoices each fit one request.
      tamanhos.push_back(Codigos(r).size());
      corpos += r.Corpo + "\n";
    }
    EXPECT_EQ(tamanhos, c.Tamanhos) << ::testing::PrintToString(Log(tarefa)) << saida;
    // Counting occurrences also checks neighbours: stock item 3's text ends in "}," because
    // another item follows it, and item 11 is the whole second body.
    for (const auto& item : c.Itens)
      EXPECT_EQ(Ocorrencias(corpos, item), std::count(c.Itens.begin(), c.Itens.end(), item))
          << item;
    std::vector<std::string> outras;
    EXPECT_EQ(Tomados(tarefa, &outras), Ordenados(c.Tomados));
    // No other line: neither the left-out code nor ALHEIO, which was never sent, gets a log line.
    EXPECT_EQ(outras, std::vector<std::string>{});
    // Only the left-out code's row and ALHEIO's row remain for each table.
    EXPECT_EQ(Restantes(c.Tabela), c.Restantes);
    EXPECT_EQ(SegredosNoLogENoTrace(tarefa) + plataforma.SegredosExpostos("saída", saida), "");
  }
  // ALHEIO leaves only a trace note that it was not sent.
  EXPECT_NE(Trace().find(std::string("O código [") + ALHEIO + "] não foi enviado"),
            std::string::npos);
}

// One item with thousands of queue rows goes once, whether the list is batched (products,
// ten per request: 11 items are 10 and 1) or whole (manufacturers); an answer listing it
// twice acknowledges and logs it once, and its rows all go.
TEST_F(REDAD2ILotes, AnItemWithThousandsOfQueueRowsIsSentAcknowledgedAndLoggedOnce) {
  Produtos(11);
  erp.Exec("insert into CADFAB (FABCOD, FABNOME) values (8, 'Zeta')");
  // Every code is listed twice, so a double acknowledgement or a double log line would show.
  const auto tomaDuasVezes = [](const TRequisicaoRecebida& r) {
    TJSONValue sucessos = TJSONValue::array();
    for (const auto& c : Codigos(r)) {
      sucessos.push_back(c);
      sucessos.push_back(c);
    }
    return TRespostaPlataforma::Json(RespostaREDAD2I(true, "ok", sucessos));
  };
  plataforma.Rota("POST", PRODUTOS, tomaDuasVezes);
  plataforma.Rota("POST", "/integracao/marca", tomaDuasVezes);
  const struct {
    int Operacao;
    const char* Caminho;
    const char* Tabela;
    const char* Item;
    std::vector<std::string> Outros;
    std::vector<size_t> Tamanhos;
  } casos[] = {
      {9, PRODUTOS, "CADPRO", "1", {"2", "3", "4", "5", "6", "7", "8", "9", "10", "11"}, {10, 1}},
      {8, "/integracao/marca", "CADFAB", "4", {"8"}, {2}},
  };
  // The tasks are created once; each iteration below only refills the queue and clears the log and
  // the requests.
  for (const auto& c : casos) Tarefa(60 + c.Operacao, c.Operacao, 17);
  for (const auto& c : casos)
    for (const int quantos : {1500, 1501, 10000}) {
      SCOPED_TRACE(std::string(c.Tabela) + " " + std::to_string(quantos));
      const int tarefa = 60 + c.Operacao;
      erp.Exec("delete from UP_LOJA_VIRTUAL");
      loja.Exec("delete from LOGTAREFA");
      plataforma.LimparRequisicoes();
      for (size_t i = 0; i < c.Outros.size(); ++i)
        Fila(static_cast<int>(200 + i), c.Tabela, c.Outros[i], 17);
      // The one item gets many queue rows in its own table, beside one row for each other code.
      FilaEmLote(1000, quantos, c.Tabela, c.Item, 17);
      const auto [codigo, saida] = Rodar(tarefa);
      EXPECT_EQ(codigo, 0) << saida;
      std::vector<size_t> tamanhos;
      std::vector<std::string> enviados;
      for (const auto& r : plataforma.Requisicoes()) {
        EXPECT_EQ(r.Caminho, c.Caminho);
        const auto codigos = Codigos(r);
        tamanhos.push_back(codigos.size());
        enviados.insert(enviados.end(), codigos.begin(), codigos.end());
      }
      EXPECT_EQ(tamanhos, c.Tamanhos);
      // Across every request, the item appears exactly once, however many rows it has.
      EXPECT_EQ(std::count(enviados.begin(), enviados.end(), c.Item), 1);
      // Every row goes, all duplicates of the item included.
      EXPECT_TRUE(FilaRestante().empty());
      std::vector<std::string> todos = c.Outros;
      todos.push_back(c.Item);
      std::vector<std::string> outras;
      // Each code is logged once as taken, even though every answer listed it twice.
      EXPECT_EQ(Tomados(tarefa, &outras), Ordenados(todos));
      EXPECT_EQ(outras, std::vector<std::string>{});
    }
}

TEST_F(REDAD2ILotes, AFailedBatchEndsTheSendWithTheBatchesBeforeItAcknowledged) {
  Produtos(25);
  // The counter is shared, so the handler's copies all see one count. The second request gets the
  // 500.
  auto pedidos = std::make_shared<int>(0);
  const TGeradorResposta todos = TomaTodosMenos("");
  plataforma.Rota("POST", PRODUTOS, [pedidos, todos](const TRequisicaoRecebida& r) {
    if (++*pedidos == 2) return TRespostaPlataforma::Erro500("Falha interna no lote");
    return todos(r);
  });
  Tarefa(69, 9, 17);
  const auto [codigo, saida] = Rodar(69);
  (void)codigo;
  const auto recebidos = plataforma.Requisicoes();
  // The failure ends the send: a third request is never made.
  ASSERT_EQ(recebidos.size(), 2u) << ::testing::PrintToString(Log(69)) << saida;
  const std::vector<std::string> primeiro = Codigos(recebidos[0]);
  EXPECT_EQ(primeiro.size(), 10u);
  EXPECT_EQ(Codigos(recebidos[1]).size(), 10u);

  // Every product not in the first batch keeps its row; the second batch was sent but not
  // acknowledged. Row 199 stays as well.
  std::vector<std::string> restantes;
  for (int p = 1; p <= 25; ++p)
    if (std::find(primeiro.begin(), primeiro.end(), std::to_string(p)) == primeiro.end())
      restantes.push_back(std::to_string(100 + p));
  restantes.push_back("199");
  EXPECT_EQ(Restantes("CADPRO"), restantes);
  std::vector<std::string> outras;
  EXPECT_EQ(Tomados(69, &outras), Ordenados(primeiro));
  // The failure line is the fixed run failure followed by the 500's body.
  const std::string falha = std::string(FALHA_DA_EXECUCAO) + "Falha interna no lote";
  EXPECT_EQ(outras, std::vector<std::string>{falha});
  EXPECT_EQ(Log(69).back(), falha);
}

// --- the items, built in process -----------------------------------------------------------

TEST_F(REDAD2ILotes, ProductItemsCarryThePricedTablesAndThePromotionsWhenSwitchedOn) {
  // The item's members up to the price tables, the same in every case. UsoRestrito is false
  // because ProdutoEmMemoria does not set it.
  const std::string inicio =
      R"({"erpCodigo":"7","sku":"R7","EAN":"7897","titulo":"Caneta","UnidadeMedida":"CX",)"
      R"("MultiploDeQuantidade":12.0,"UsoRestrito":false,"ativo":true,"marca":"4","grupo":"6",)"
      R"("TabelasPreco":[{"erpCodigo":"1","valor":10.5},{"erpCodigo":"3","valor":7.25}],)";
  // With no sale price in effect, "precoDe" and "precoPor" are both the list price 10.5.
  const std::string semPromocoes = R"("precoDe":10.5,"precoPor":10.5})";
  // Each entry is a price and a quantity: 9 at quantity 1 and 8 at quantity 5.
  const std::vector<TPrecoPromocao> umA9CincoA8 = {{9, 1}, {8, 5}};
  const struct {
    const char* Caso;
    const char* Ajuste;  // ENVIAR_VALORES_PROMOCIONAIS
    std::vector<TPrecoPromocao> Precos;
    std::string Fim;  // what follows the price tables
  } casos[] = {
      {"on", "S", umA9CincoA8,
       R"("msgPromocional":"Leve 5","precosPromocionais":[{"preco":8.0,"quantidade":5.0}],)"
       R"("precoDe":10.5,"precoPor":9.0})"},
      {"off", "N", umA9CincoA8, semPromocoes},
      {"lower case is off", "s", umA9CincoA8, semPromocoes},
      {"not configured", "", umA9CincoA8, semPromocoes},
      {"the last quantity-1 price is the sale price",
       "S",
       {{9, 1}, {8, 5}, {8.5, 1}},
       R"("msgPromocional":"Leve 5","precosPromocionais":[{"preco":8.0,"quantidade":5.0}],)"
       R"("precoDe":10.5,"precoPor":8.5})"},
      {"a sale price of 0 keeps the list price",
       "S",
       {{0, 1}, {8, 5}},
       R"("msgPromocional":"Leve 5","precosPromocionais":[{"preco":8.0,"quantidade":5.0}],)" +
           semPromocoes},
      {"no promotions",
       "S",
       {},
       R"("msgPromocional":"Leve 5","precosPromocionais":[],)" + semPromocoes},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Caso);
    Ajuste("ENVIAR_VALORES_PROMOCIONAIS", c.Ajuste);
    auto p = ProdutoEmMemoria();
    p->PrecosPromocionais = c.Precos;
    // A new connector is built after each setting change, and the item is built in process without
    // a request.
    EXPECT_EQ(TJsonUtil::ToText(Conector()->produto_to_json(*p)), inicio + c.Fim);
  }
}

TEST_F(REDAD2ILotes, TheStockItemsDateIsTheEarliestFreeBatchStillValidOnTheERPsDate) {
  struct TLote {
    int Dias;  // from the ERP's date
    bool Bloqueado;
  };
  const struct {
    const char* Caso;
    bool SemLista;
    std::vector<TLote> Lotes;
    std::optional<int> Validade;  // in days from the ERP's date; none: no member
  } casos[] = {
      {"no batches", false, {}, std::nullopt},
      {"no batch list", true, {}, std::nullopt},
      {"one blocked batch due today", false, {{0, true}}, std::nullopt},
      {"one free batch due today", false, {{0, false}}, 0},
      {"blocked and free due today, a free one expired before",
       false,
       {{0, true}, {-1, false}, {0, false}},
       0},
      {"the earliest of the valid free ones",
       false,
       {{30, false}, {-5, false}, {10, false}, {2, true}},
       10},
      {"only expired or blocked batches", false, {{-1, false}, {3, true}}, std::nullopt},
  };
  // Batch dates count from the ERP server's date, as the connector's check does.
  const TDate hoje = dbDate(*erpConn);
  auto conector = Conector();
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Caso);
    auto p = ProdutoEmMemoria();
    // With the list removed, the item still goes, only without "DateDeValidade".
    if (c.SemLista) p->SetLotes(nullptr);
    for (const auto& l : c.Lotes) {
      auto lote = std::make_unique<TProLote>();
      lote->PROCOD = 7;
      lote->QTDE = 1;
      lote->DTVALID = TDate(hoje.Value + l.Dias);
      lote->LOTEBLOQ = l.Bloqueado;
      p->Lotes->Add(std::move(lote));
    }
    // For example, with free batches due in 30, -5 and 10 days and a blocked one due in 2, the
    // item carries the date 10 days on. A batch due today still counts as valid.
    const std::string validade =
        c.Validade ? R"(,"DateDeValidade":")" + Dia(*c.Validade) + "\"" : std::string();
    EXPECT_EQ(TJsonUtil::ToText(conector->estoque_to_json(*p)),
              R"({"erpCodigo":"7","estoque":4.5)" + validade + "}");
  }
}

TEST_F(REDAD2ILotes, TheDeliveryAddressIsAnotherAddressOnlyWhenStreetNumberAndComplementAllDiffer) {
  const struct {
    const char* Caso;
    const char* Rua;
    const char* Numero;
    const char* Complemento;
    std::string Outros;
  } casos[] = {
      {"all three differ", "Av. Beira Mar", "500", "galpão 3",
       R"([{"logradouro":"Av. Beira Mar","numeroEndereco":"500","complemento":"galpão 3",)"
       R"("bairro":"Kobrasol","uf":"SC","cidade":"PALHOÇA","cep":"88102000"}])"},
      {"the street differs in case only", "rua das flores", "500", "galpão 3",
       R"([{"logradouro":"rua das flores","numeroEndereco":"500","complemento":"galpão 3",)"
       R"("bairro":"Kobrasol","uf":"SC","cidade":"PALHOÇA","cep":"88102000"}])"},
      {"the same street", "Rua das Flores", "500", "galpão 3", "[]"},
      {"the same number", "Av. Beira Mar", "10", "galpão 3", "[]"},
      {"the same complement", "Av. Beira Mar", "500", "sala 2", "[]"},
      {"all three the same", "Rua das Flores", "10", "sala 2", "[]"},
  };
  auto conector = Conector();
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Caso);
    auto cliente = ClienteEmMemoria();
    cliente->CLIENDENT = c.Rua;
    cliente->CLINRENT = c.Numero;
    cliente->CLICOMPLENT = c.Complemento;
    const auto j = conector->cliente_to_json(*cliente);
    // The member is always present, as "[]" when no other address is sent.
    ASSERT_TRUE(j.contains("outrosEnderecos"));
    EXPECT_EQ(TJsonUtil::ToText(j["outrosEnderecos"]), c.Outros);
    // The in-memory customer has no billing neighbourhood, UF, city name or CEP, so those members
    // go as empty strings.
    EXPECT_EQ(TJsonUtil::ToText(j["enderecoFaturamento"]),
              R"({"logradouro":"Rua das Flores","numeroEndereco":"10","complemento":"sala 2",)"
              R"("bairro":"","uf":"","cidade":"","cep":""})");
  }
}

TEST_F(REDAD2ILotes, TheLoginEMailFollowsItsSettingAndAWrongSettingSendsNothing) {
  plataforma.Rota("POST", CLIENTES, [](const TRequisicaoRecebida&) {
    return TRespostaPlataforma::Json(RespostaREDAD2I(true, "ok"));
  });
  const struct {
    const char* Ajuste;  // campo_email_login
    const char* Email;   // nullptr: no member
    const char* Erro;    // the send's raise
  } casos[] = {
      {"", nullptr, ""},
      {"CLIEMAIL", "compras@sul.com.br", ""},
      {"CLICONT1EMAIL", "ana@sul.com.br", ""},
      {"CLICONT2EMAIL", "joao.silva@sul.com.br", ""},
      {"CLICONT3EMAIL", "bruno@sul.com.br", ""},
      {"cliemail", nullptr, EMAIL_NAO_CONFIGURADO},
      {"OUTRO", nullptr, EMAIL_NAO_CONFIGURADO},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Ajuste);
    plataforma.LimparRequisicoes();
    Ajuste("campo_email_login", c.Ajuste);
    TList<TVORNCliente> clientes;
    clientes.push_back(ClienteEmMemoria());
    std::string erro;
    try {
      Conector()->AtualizarClientes(clientes, 50);
    } catch (const Exception& e) {
      erro = e.Message();
    }
    EXPECT_EQ(erro, c.Erro);
    const auto pedidos = plataforma.Requisicoes();
    // A raising send makes no request at all.
    if (*c.Erro) {
      EXPECT_TRUE(pedidos.empty());
      continue;
    }
    ASSERT_EQ(pedidos.size(), 1u);
    const TJSONValue item = TJSONValue::parse(pedidos[0].Corpo)["clientes"][0];
    // The "<absent>" default tells a missing member apart from an empty one.
    EXPECT_EQ(item.value("email", std::string("<absent>")), c.Email ? c.Email : "<absent>");
  }
}

TEST_F(REDAD2ILotes, TheLinkCodeListsAndThePriceTableFollowTheirFlagsWithTheOwnCodeFirst) {
  constexpr const char* AUSENTE = "-";
  const char* nomes[] = {"formadepagamentos", "condicaodepagamentos", "grupos", "marcas",
                         "TabelaPreco"};
  const char* ajustes[] = {"cliente_enviar_carteira", "cliente_enviar_condpgto",
                           "cliente_enviar_grupo", "cliente_enviar_fabricante",
                           "enviar_tabela_de_preco"};
  // These are the members with every flag on: the own portfolio 6 and payment term 4 first, groups
  // and manufacturers in list order, and the price table from CLITAB "2".
  const std::vector<std::string> todas = {R"(["6","8"])", R"(["4","9"])", R"(["1","2"])",
                                          R"(["2","1"])", R"({"erpCodigo":"2"})"};
  const std::vector<std::string> nenhuma(5, AUSENTE);
  // The expected members with only flag i on: member i as in todas, and every other member absent.
  const auto so = [&](size_t i) {
    std::vector<std::string> v = nenhuma;
    v[i] = todas[i];
    return v;
  };
  const struct {
    const char* Caso;
    std::vector<std::string> Flags;  // per setting, in the order of ajustes
    bool ComLigacoes;
    std::vector<std::string> Membros;  // per member, in the order of nomes
  } casos[] = {
      {"all on", {"S", "S", "S", "S", "S"}, true, todas},
      {"all on, no links",
       {"S", "S", "S", "S", "S"},
       false,
       {R"(["6"])", R"(["4"])", "[]", "[]", R"({"erpCodigo":"2"})"}},
      {"portfolios only", {"S", "", "", "", ""}, true, so(0)},
      {"payment terms only", {"", "S", "", "", ""}, true, so(1)},
      {"groups only", {"", "", "S", "", ""}, true, so(2)},
      {"manufacturers only", {"", "", "", "S", ""}, true, so(3)},
      {"price table only", {"", "", "", "", "S"}, true, so(4)},
      {"lower case is off", {"s", "s", "s", "s", "s"}, true, nenhuma},
      {"all off", {"N", "N", "N", "N", "N"}, true, nenhuma},
      {"none set", {"", "", "", "", ""}, true, nenhuma},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Caso);
    for (size_t i = 0; i < std::size(ajustes); ++i) Ajuste(ajustes[i], c.Flags[i]);
    auto cliente = ClienteEmMemoria();
    // Without the link lists, portfolios and payment terms still carry the own code alone, while
    // groups and manufacturers go as empty lists.
    if (!c.ComLigacoes) {
      cliente->ListaDeCarteiras.reset();
      cliente->ListaDeCondicaoDePagamentos.reset();
      cliente->ListaDeGrupos.reset();
      cliente->ListaDeFabricantes.reset();
    }
    const auto j = Conector()->cliente_to_json(*cliente);
    std::vector<std::string> membros;
    for (const char* n : nomes)
      membros.push_back(j.contains(n) ? TJsonUtil::ToText(j[n]) : AUSENTE);
    EXPECT_EQ(membros, c.Membros);
    // The flags never change "vendedores".
    EXPECT_EQ(TJsonUtil::ToText(j["vendedores"]), R"(["3","7"])");
  }
}

TEST_F(REDAD2ILotes, SalespeopleAreTheOwnFirstThenTheMarkedOthers) {
  const struct {
    const char* Caso;
    bool SemLista;
    std::vector<std::pair<int, bool>> Ligados;  // VENCOD and its b7_redad2i
    std::string Vendedores;
  } casos[] = {
      {"no list", true, {}, R"(["3"])"},
      {"an empty list", false, {}, R"(["3"])"},
      {"the own one listed and marked", false, {{3, true}}, R"(["3"])"},
      {"marked others in list order",
       false,
       {{9, true}, {5, false}, {3, true}, {7, true}},
       R"(["3","9","7"])"},
      {"only unmarked others", false, {{5, false}, {8, false}}, R"(["3"])"},
  };
  auto conector = Conector();
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Caso);
    auto cliente = ClienteEmMemoria();
    if (c.SemLista)
      cliente->ListaDeVendedores.reset();
    else
      cliente->SetListaDeVendedores(Vendedores(c.Ligados));
    EXPECT_EQ(TJsonUtil::ToText(conector->cliente_to_json(*cliente)["vendedores"]), c.Vendedores);
  }
}

TEST_F(REDAD2ILotes, CustomerItemsNameActiveAndFallBackToTheCompanyName) {
  const struct {
    const char* Caso;
    const char* Marca;
    const char* Situacao;
    std::string Nome;
    bool Ativo;
  } casos[] = {
      {"no trade name, active", "", "A", "Papelaria Sul Ltda", true},
      {"a trade name", "Sul", "A", "Sul", true},
      {"blocked", "", "B", "Papelaria Sul Ltda", false},
      {"inactive is not blocked", "", "I", "Papelaria Sul Ltda", true},
  };
  auto conector = Conector();
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Caso);
    auto cliente = ClienteEmMemoria();
    cliente->CliMarca = c.Marca;
    cliente->CLISIT = c.Situacao;
    const auto j = conector->cliente_to_json(*cliente);
    EXPECT_EQ(j.value("nomeFantasia", "<absent>"), c.Nome);
    // The default is the opposite of the expected value, so a missing member fails too.
    EXPECT_EQ(j.value("ativo", !c.Ativo), c.Ativo);
  }
}

TEST_F(REDAD2ILotes, AnInvoiceWithoutModelIsStatusTwoAndOneThatIsNotANumberIsRefused) {
  Ajuste("STATUS", "Faturado");
  // "Numero" is the displayed number without its first character, read as an integer: "100004567"
  // gives "00004567", which is 4567. Model and series go as integers.
  const std::string completa =
      R"({"PedidoVendedorId":"R2-900","ERPCodigo":"100004567","Status":1,)"
      R"("StatusPedido":"Faturado","Numero":4567,"Modelo":55,"Serie":1,)"
      R"("ChaveAcesso":"NFe-100004567","ValorMercadoria":1200.0,"ValorTotal":1234.5})";
  // Without a model, only the order id, the code and status 2 are sent.
  const std::string semModelo =
      R"({"PedidoVendedorId":"R2-900","ERPCodigo":"100004567","Status":2})";
  const struct {
    const char* Caso;
    std::string Numero;  // notanum_display
    std::string Modelo;
    std::string Serie;
    std::string Texto;
    std::string Erro;
  } casos[] = {
      {"with a model", "100004567", "55", "1", completa, ""},
      {"without a model", "100004567", "", "1", semModelo, ""},
      {"without a model the series is not read", "100004567", "", "A", semModelo, ""},
      {"a model that is not a number", "100004567", "5A", "1", "",
       "Nota [100004567]: '5A' não é um valor inteiro válido"},
      {"an empty series", "100004567", "55", "", "",
       "Nota [100004567]: '' não é um valor inteiro válido"},
      {"a fractional series", "100004567", "55", "1.5", "",
       "Nota [100004567]: '1.5' não é um valor inteiro válido"},
      {"a number that is not one", "1ABC00001", "55", "1", "",
       "Nota [1ABC00001]: 'ABC00001' não é um valor inteiro válido"},
  };
  auto conector = Conector();
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Caso);
    auto nota = NotaEmMemoria(c.Numero);
    nota->CHNFE = "NFe-100004567";
    nota->b_mod = c.Modelo;
    nota->b_serie = c.Serie;
    std::string texto, erro;
    try {
      texto = TJsonUtil::ToText(conector->nota_to_json(*nota));
    } catch (const Exception& e) {
      erro = e.Message();
    }
    EXPECT_EQ(texto, c.Texto);
    EXPECT_EQ(erro, c.Erro);
  }
}

TEST_F(REDAD2ILotes, AnInvoiceThatIsNotANumberFailsTheSendBeforeItsBatch) {
  plataforma.Rota("POST", NOTAS, TomaTodosMenos(""));
  const struct {
    const char* Caso;
    size_t Errada;  // of the eleven invoices
    size_t Pedidos;
    std::vector<std::string> Restantes;
  } casos[] = {
      {"in the first batch",
       4,
       0,
       {"600", "601", "602", "603", "604", "605", "606", "607", "608", "609", "610"}},
      {"in the second batch", 10, 1, {"610"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Caso);
    plataforma.LimparRequisicoes();
    erp.Exec("delete from UP_LOJA_VIRTUAL");
    TList<TNotaFi> notas;
    for (size_t i = 0; i < 11; ++i) {
      // i = 0 gives "100000001" and i = 9 gives "100000010", so every displayed number has nine
      // digits; each one is queued as row 600 + i.
      const std::string numero = "1000000" + std::string(i < 9 ? "0" : "") + std::to_string(i + 1);
      Fila(600 + static_cast<int>(i), "CHNFE", numero, 17);
      notas.push_back(NotaEmMemoria(numero, 600 + static_cast<int>(i)));
    }
    // A series of "A" makes that invoice raise when its item is built.
    notas[c.Errada]->b_serie = "A";
    std::string erro;
    try {
      Conector()->AtualizarChaveAcesso(notas, 50);
    } catch (const Exception& e) {
      erro = e.Message();
    }
    EXPECT_EQ(erro,
              "Nota [" + notas[c.Errada]->notanum_display + "]: 'A' não é um valor inteiro válido");
    const auto pedidos = plataforma.Requisicoes();
    // A bad invoice in the first batch stops the send before any request. One in the second batch
    // comes after the first ten were sent and acknowledged, so only row 610 stays.
    ASSERT_EQ(pedidos.size(), c.Pedidos);
    if (!pedidos.empty()) {
      EXPECT_EQ(Codigos(pedidos[0]).size(), 10u);
    }
    EXPECT_EQ(Restantes("CHNFE"), c.Restantes);
  }
}

// Two invoices of one displayed number (two series both numbered from 1): the ERP queues
// their keys by that number, so each queue row is read with both. Each goes as its own
// element, never beside the other in one request (the answer names the number only), and
// the rows of that number go only once both keys were taken: a refused key, whichever went
// first, keeps them for the next run.
TEST_F(REDAD2ILotes, TwoInvoicesOfOneDisplayedNumberEachReachThePlatformBeforeTheirRowsGo) {
  Ajuste("STATUS", "Faturado");
  erp.Exec("insert into CADVEN (VENCOD, VENNOME) values (3, 'Ana')");
  erp.Exec("insert into CADCLI (CLICOD, CLINOME) values (31, 'Papelaria Sul')");
  for (const char* p : {"(900, 'R2-900')", "(903, 'R2-903')", "(904, 'R2-904')"})
    erp.Exec(std::string("insert into PEDRES (PEDNUM, B5_LOJAVIRTUAL_NUMERO) values ") + p);
  // Every order is tied to customer 31, salesperson 3 and store 17, so each of the three invoices
  // is read.
  erp.Exec("update PEDRES set CLICOD = 31, VENCOD = 3, B5_AK_ID = 17");
  // Invoices 000201 and 000202 share the displayed number 100004567 through series 1 and 2, with
  // keys K-900 and K-903; 000203 is 100004568.
  for (const char* n :
       {"('000201', '100004567', 900, '1', 'K-900')", "('000202', '100004567', 903, '2', 'K-903')",
        "('000203', '100004568', 904, '1', 'K-904')"})
    erp.Exec(std::string("insert into NOTAFI (NOTANUM, NOTANUM_DISPLAY, PEDNUM, B_SERIE, CHNFE) "
                         "values ") +
             n);
  erp.Exec("update NOTAFI set B_MOD = '55', NOTATOT = 10, PEDVALMER = 10");
  Tarefa(81, 21, 17);

  std::string recusada;  // the key the platform refuses
  // recusada is captured by reference, so each case changes which key is refused. The refusal is
  // made by key and reported by displayed number.
  plataforma.Rota("POST", NOTAS, [&recusada](const TRequisicaoRecebida& r) {
    TJSONValue sucessos = TJSONValue::array(), erros = TJSONValue::array();
    const TJSONValue corpo = TJSONValue::parse(r.Corpo);
    for (const auto& item : corpo["pedidonotas"]) {
      if (item["ChaveAcesso"] == recusada)
        erros.push_back(ErroREDAD2I(item["ERPCodigo"], "Pedido não encontrado"));
      else
        sucessos.push_back(item["ERPCodigo"]);
    }
    return TRespostaPlataforma::Json(RespostaREDAD2I(true, "ok", sucessos, erros));
  });
  const std::string tomada = "S|0|Código [100004567] -> Atualizado com sucesso";
  const std::string outra = "S|0|Código [100004568] -> Atualizado com sucesso";
  const std::string falha = "N|0|Código [100004567] -> Pedido não encontrado";
  const struct {
    const char* Caso;
    std::string Recusada;
    std::vector<std::string> Linhas;  // sorted
    std::vector<std::string> Restantes;
  } casos[] = {
      {"R2-900's key refused", "K-900", {falha, tomada, outra}, {"801", "802"}},
      {"R2-903's key refused", "K-903", {falha, tomada, outra}, {"801", "802"}},
      {"both taken", "", {tomada, tomada, outra}, {}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Caso);
    erp.Exec("delete from UP_LOJA_VIRTUAL");
    loja.Exec("delete from LOGTAREFA");
    plataforma.LimparRequisicoes();
    // Rows 801 and 802 both name 100004567, and each of them is read with both of its invoices.
    Fila(801, "CHNFE", "100004567", 17);
    Fila(802, "CHNFE", "100004567", 17);
    Fila(803, "CHNFE", "100004568", 17);
    recusada = c.Recusada;
    const auto [codigo, saida] = Rodar(81);
    EXPECT_EQ(codigo, 0) << saida;

    // Each key once, and no request with two elements of one number.
    std::vector<std::string> chaves;
    for (const auto& r : plataforma.Requisicoes()) {
      const std::vector<std::string> codigos = Codigos(r);
      // No request carries one code twice, so the two invoices of one number are sent in separate
      // requests.
      EXPECT_EQ(std::set<std::string>(codigos.begin(), codigos.end()).size(), codigos.size())
          << r.Corpo;
      const TJSONValue corpo = TJSONValue::parse(r.Corpo);
      for (const auto& item : corpo["pedidonotas"])
        chaves.push_back(item["ChaveAcesso"].get<std::string>());
    }
    // Each key reaches the platform exactly once.
    EXPECT_EQ(Ordenados(chaves), (std::vector<std::string>{"K-900", "K-903", "K-904"}));
    std::vector<std::string> linhas;
    for (const auto& l : Log(81))
      if (l != "S|0|Inicio" && l.rfind("S|0|Fim, Duração de ", 0) != 0) linhas.push_back(l);
    EXPECT_EQ(Ordenados(linhas), c.Linhas);
    EXPECT_EQ(Restantes("CHNFE"), c.Restantes);
  }
}

// --- the access-key answer ---------------------------------------------------------------

TEST_F(REDAD2ILotes, AnAccessKeyErrorStartingWithAStarCountsAsReceived) {
  Fila(701, "CHNFE", "100000001", 17);
  Fila(702, "CHNFE", "100000002", 17);
  // Code 100000009 is queued, but no invoice carries it, so it is not in the request.
  Fila(709, "CHNFE", "100000009", 17);  // not in the request
  plataforma.Roteiro("POST", NOTAS,
                     {TRespostaPlataforma::Json(RespostaREDAD2I(
                         true, "ok", TJSONValue::array(),
                         TJSONValue::array({ErroREDAD2I("100000002", "Pedido 77 não encontrado"),
                                            ErroREDAD2I("100000001", "*Nota já recebida"),
                                            ErroREDAD2I("100000009", "*Nota já recebida")})))});
  TList<TNotaFi> notas;
  notas.push_back(NotaEmMemoria("100000001", 701));
  notas.push_back(NotaEmMemoria("100000002", 702));
  Conector()->AtualizarChaveAcesso(notas, 50);
  // An error whose text starts with '*', for a code that was sent, is logged as a success, and its
  // row 701 goes. The same text for the unsent 100000009 is logged as a failure. Lines follow the
  // codes' text order.
  EXPECT_EQ(Log(50), (std::vector<std::string>{
                         "S|0|Código [100000001] -> *Nota já recebida",
                         "N|0|Código [100000002] -> Pedido 77 não encontrado",
                         "N|0|Código [100000009] -> *Nota já recebida",
                     }));
  // The refused code's row and the unsent code's row both stay.
  EXPECT_EQ(Restantes("CHNFE"), (std::vector<std::string>{"702", "709"}));
}

}  // namespace
