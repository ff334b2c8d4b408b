// The Marvek connector (store 16) on the real Firebird test server and the platform
// stand-in: construction, the batches of real task runs, the request bodies, the answer
// handling and the request routine's failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>

#include "common/uException.h"
#include "common/uMascaraSegredos.h"
#include "connectors/other/uLvMarvek.h"
#include "data/uJsonUtil.h"
#include "model/uProduto.h"
#include "model/uUsuario.h"
#include "support/uTarefaLojaFixture.h"
#include "uPlataformaSimulada.h"

namespace {

using TTipo = TLvMarvek::TTrataRepostaTipo;

// A key that a query must encode.
constexpr const char* CHAVE = "chave&M#1+z/9";
// The start of the line that a run ends with when a batch fails. The last test appends each case's
// message to it and compares only that many leading characters of the run's last log line.
constexpr const char* FALHA_DA_EXECUCAO = "N|0|Erro ao executar operação: \r\r";

// Builds the text of an answer that accepts the batch: success true, message "ok", data null, plus
// the given successes and errors. The errors default to an empty array, so a caller that passes
// only successes gets an answer that refuses nothing.
std::string Resposta(const TJSONValue& pSucessos, const TJSONValue& pErros = TJSONValue::array()) {
  return TJsonUtil::ToText(TJSONValue{{"success", true},
                                      {"message", "ok"},
                                      {"data", nullptr},
                                      {"successes", pSucessos},
                                      {"errors", pErros}});
}

// The codes of a request's records, in body order.
std::vector<std::string> Codigos(const TRequisicaoRecebida& pRequisicao) {
  // Codigos walks every top-level member of the body, so it serves produtos, colecoes and clientes
  // alike. An item without a string erpCodigo makes get<std::string> throw instead of being
  // skipped.
  std::vector<std::string> codigos;
  const TJSONValue corpo = TJSONValue::parse(pRequisicao.Corpo);
  for (const auto& [chave, lista] : corpo.items())
    for (const auto& item : lista) codigos.push_back(item["erpCodigo"].get<std::string>());
  return codigos;
}

// The platform taking every code it was sent, and code 99, never sent.
TRespostaPlataforma TomaTudo(const TRequisicaoRecebida& pRequisicao) {
  // TomaTudo echoes each sent code back as a success, in the same order.
  TJSONValue sucessos = TJSONValue::array();
  for (const auto& c : Codigos(pRequisicao)) sucessos.push_back(c);
  // The number 99 is never in a batch. Row 199 lets each test check that a success outside the
  // batch is neither logged nor acknowledged.
  sucessos.push_back(99);
  return TRespostaPlataforma::Json(Resposta(sucessos));
}

// Fixture for the connector. The base class supplies the ERP and store databases, the queue
// helpers (Fila, FilaRestante), task runs and logs; the member plataforma answers every request
// the connector makes.
class Marvek : public TTarefaLojaFixture {
protected:
  Marvek() : TTarefaLojaFixture(16, "varnholt-marvek-") {}

  void SetUp() override {
    TTarefaLojaFixture::SetUp();
    plataforma.Segredo(CHAVE);
    // Endereco ends in a slash. The batch test relies on this when it joins the address to the
    // path without the path's leading slash.
    std::string url = plataforma.Endereco();
    url.pop_back();  // the connector adds it
    ParametroLoja("url", url);
    ParametroLoja("API_KEY", CHAVE);
    Parametro(1, 9, "TABELA", "1");
    Tarefa(50, 9);  // the task of the in-process sends' log lines
    // Company code 415 is the erpCodigoEmpresa every body carries. Without this row the connector
    // cannot be built (see the second test).
    erp.Exec("insert into CADEMP (EMPNOME, EMPCGC, EMPCOD) values ('Várnholt', '1', 415)");
    // Manufacturer 4 and group 6 are the PROFAB and PROGRU that every product made by Produtos
    // points to.
    erp.Exec("insert into CADFAB (FABCOD, FABNOME) values (4, 'ACME')");
    erp.Exec("insert into CADGRU (GRUCOD, GRUNOME, NOTVENDA, B9_GRUWEB) values (6, 'Papelaria', "
             "'N', 1)");
    for (const char* rota :
         {"POST /Colecao", "POST /Produto", "PUT /Produto/Estoque", "POST /Cliente"}) {
      const std::string r = rota;
      // Each route is split at its single space into method and path, e.g. "PUT /Produto/Estoque"
      // into "PUT" and "/Produto/Estoque".
      plataforma.Rota(r.substr(0, r.find(' ')), r.substr(r.find(' ') + 1), TomaTudo);
    }
    // Creates an empty trace file. The last test reads its size before each case to bound how much
    // the trace grows.
    std::ofstream(home / "Debug.txt").close();
  }

  // Construction reads the store parameters and CADEMP, so a test that changes either must call
  // this again to see the change.
  std::unique_ptr<TLvMarvek> Conector() { return std::make_unique<TLvMarvek>(*lojaConn, *erpConn); }

  // Products 1 to pQuantos, queued as rows 100 + code in pTabela (CADPRO or ESTOQUE).
  void Produtos(int pQuantos, const std::string& pTabela) {
    // Each product's stock (PRODISP) equals its code. For example, p = 3 gives stock 3, reference
    // "R3", store 16 and queue row 103 for code "3".
    for (int p = 1; p <= pQuantos; ++p) {
      const std::string n = std::to_string(p);
      erp.Exec("insert into CADPRO (PROCOD, PRONOME, INATIVO, B8_PROWEB, PROREF, PROUNI, PRODISP, "
               "PROTAB1, PROFAB, PROGRU) values (" +
               n + ", 'Produto " + n + "', 'N', 1, 'R" + n + "', 'UN', " + n + ", 1, 4, 6)");
      erp.Exec("insert into PRODUTO_LOJA (AQ_PROCOD, AQ_AK_ID) values (" + n + ", 16)");
      Fila(100 + p, pTabela, n);
    }
  }
  void Grupos(int pQuantos) {
    // Group codes start at 10 to stay clear of group 6 from SetUp. The first group, 10, is queued
    // as row 110, the row named in "N|110|CADGRU 10" further down.
    for (int g = 10; g < 10 + pQuantos; ++g) {
      const std::string n = std::to_string(g);
      erp.Exec("insert into CADGRU (GRUCOD, GRUNOME, NOTVENDA, B9_GRUWEB) values (" + n +
               ", 'Grupo " + n + "', 'N', 1)");
      Fila(100 + g, "CADGRU", n);
    }
  }
  void Usuarios(int pQuantos) {
    for (int c = 1; c <= pQuantos; ++c) {
      const std::string n = std::to_string(c);
      // The document number is a fixed 13-digit prefix plus the code's last digit. Client 3 gets
      // 11222333000183, and clients 1, 11 and 21 share 11222333000181.
      erp.Exec("insert into CADCLI (CLICOD, CLINOME, CLICGC, CLIUF, CLISIT, A5_CLIWEB) values (" +
               n + ", 'Cliente " + n + "', '1122233300018" + n.substr(n.size() - 1) +
               "', 'SC', 'A', 1)");
      Fila(100 + c, "CADCLI", n);
    }
  }

  // Semlimites drops the run's start line and its duration line. What remains is one line per item
  // or failure, so it can be counted against the codes sent.
  std::vector<std::string> Semlimites(std::vector<std::string> pLog) {
    std::erase_if(pLog, [](const std::string& l) {
      return l == "S|0|Inicio" || l.rfind("S|0|Fim, Duração de ", 0) == 0;
    });
    return pLog;
  }

  std::string Expostos(int pTarefa, const std::string& pOutros = "") {
    return SegredosNoLogENoTrace(pTarefa,
                                 [this](const std::string& pOnde, const std::string& pTexto) {
                                   return plataforma.SegredosExpostos(pOnde, pTexto);
                                 }) +
           plataforma.SegredosExpostos("texto", pOutros);
  }

  // Builds an in-memory product for direct calls. The quote in the reference and the accented name
  // exercise JSON escaping. Odd codes are available and even ones are not. pUpLoja pairs the
  // product with a queue row, as 107 with Fila(107, ...) in the request test.
  static std::unique_ptr<TProduto> Produto(int pCodigo, double pDisp, int pUpLoja) {
    auto p = std::make_unique<TProduto>();
    p->ProCod = pCodigo;
    p->ProRef = "R\"" + std::to_string(pCodigo);
    p->ProNome = "Caneta ação";
    p->Grupo->GruCod = 6;
    p->ProDisp = pDisp;
    p->Disponivel = pCodigo % 2 == 1;
    p->PrevisaoDeEntrega = "2026-12-20";
    p->Mensagem = "Leve 5";
    p->uploja_id = pUpLoja;
    return p;
  }

  TPlataformaSimulada plataforma;
};

// --- construction --------------------------------------------------------------------------

TEST_F(Marvek, TheAddressGetsItsSlashTheCompanyComesFromCadEmpAndNamesMatchInAnyCase) {
  // Each case sets the address under a differently cased name. A missing final slash is added, an
  // existing one is kept, and an empty value becomes just "/".
  const struct {
    const char* Nome;
    const char* Valor;
    const char* Esperado;
  } casos[] = {
      {"url", "http://m.example/api", "http://m.example/api/"},
      {"URL", "http://m.example/api/", "http://m.example/api/"},
      {"Url", "", "/"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Esperado);
    loja.Exec("delete from PARAMETROS_LOJAS");
    ParametroLoja(c.Nome, c.Valor);
    // The key is also given in lower case, the same name SetUp wrote as API_KEY.
    ParametroLoja("api_key", CHAVE);
    const auto conector = Conector();
    EXPECT_EQ(conector->Url(), c.Esperado);
    EXPECT_EQ(conector->ERPCodigoEmitente(), 415);
  }
  loja.Exec("delete from PARAMETROS_LOJAS");
  // With no address parameter at all, Url is still "/".
  EXPECT_EQ(Conector()->Url(), "/");
}

TEST_F(Marvek, WithoutACompanyCodeTheConnectorIsNotBuiltAndTheRunSaysWhy) {
  erp.Exec("delete from CADEMP");
  const std::string mensagem = "A tabela CadEmp não tem o código da empresa (EMPCOD)";
  try {
    Conector();
    ADD_FAILURE() << "built without a company";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message().substr(0, mensagem.size()), mensagem);
  }
  Tarefa(51, 5);
  Rodar(51);
  const auto log = Log(51);
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const std::string& l) {
    return l.find(mensagem) != std::string::npos;
  })) << ::testing::PrintToString(log);
  EXPECT_TRUE(plataforma.Requisicoes().empty());
}

// --- the batches, through real task runs ---------------------------------------------------

struct TCasoLote {
  const char* Nome;
  // The task operation that the test's switch maps to the records it queues.
  int Operacao;
  int Quantos;
  const char* Metodo;
  const char* Caminho;
  // One entry per expected request. The entries sum to Quantos in every case, so full coverage
  // below also rules out duplicates.
  std::vector<size_t> Lotes;  // records per request
  // Lines that must appear somewhere in the trace, not necessarily in this order.
  std::vector<const char*> Trace;
};

// Lets gtest print a case by its name rather than as raw bytes.
void PrintTo(const TCasoLote& pCaso, std::ostream* pSaida) { *pSaida << pCaso.Nome; }

class MarvekLotes : public Marvek, public ::testing::WithParamInterface<TCasoLote> {};

TEST_P(MarvekLotes, EachSendGoesInItsBatchesAndAcknowledgesWhatWasTaken) {
  const TCasoLote& c = GetParam();
  // Operation 5 sends groups, 9 products, 1 stock and 3 users.
  switch (c.Operacao) {
    case 5: Grupos(c.Quantos); break;
    case 9: Produtos(c.Quantos, "CADPRO"); break;
    case 1: Produtos(c.Quantos, "ESTOQUE"); break;
    case 3: Usuarios(c.Quantos); break;
  }
  // Code 99 is queued as row 199 in the table of the operation but has no ERP record, so it is
  // never sent. The row must stay even though TomaTudo reports 99 as taken.
  Fila(199, c.Operacao == 3 ? "CADCLI" : c.Operacao == 5 ? "CADGRU" : "CADPRO", "99");
  Tarefa(60, c.Operacao);
  const auto [codigo, saida] = Rodar(60);
  EXPECT_EQ(codigo, 0) << saida;

  const auto pedidos = plataforma.Requisicoes();
  // The number of requests is the number of batches. Products and stock split into batches of 20,
  // so 45 gives 20, 20 and 5, and 21 gives 20 and 1. The 45 groups here go in one request.
  ASSERT_EQ(pedidos.size(), c.Lotes.size()) << ::testing::PrintToString(Log(60));
  std::set<std::string> enviados;
  for (size_t i = 0; i < pedidos.size(); ++i) {
    EXPECT_EQ(pedidos[i].Metodo, c.Metodo);
    EXPECT_EQ(pedidos[i].Caminho, c.Caminho);
    EXPECT_EQ(pedidos[i].Cabecalho("Content-Type"), "application/json");
    // A count of one and a value equal to all of CHAVE can only hold if its &, #, + and / were
    // encoded in the query.
    const auto key = pedidos[i].Parametros.equal_range("key");
    ASSERT_EQ(std::distance(key.first, key.second), 1);
    EXPECT_EQ(key.first->second, CHAVE);
    const auto codigos = Codigos(pedidos[i]);
    EXPECT_EQ(codigos.size(), c.Lotes[i]) << i;
    enviados.insert(codigos.begin(), codigos.end());
  }
  // Together with the batch sizes, the set's size shows that every queued code went exactly once.
  EXPECT_EQ(enviados.size(), static_cast<size_t>(c.Quantos));
  // Every code sent is logged once and its rows go; 99, never sent, is ignored.
  const auto log = Semlimites(Log(60));
  EXPECT_EQ(log.size(), enviados.size()) << ::testing::PrintToString(log);
  for (const auto& enviado : enviados)
    EXPECT_NE(
        std::find(log.begin(), log.end(), "S|0|Código [" + enviado + "] -> Atualizado com sucesso"),
        log.end())
        << enviado;
  // Only row 199, for the code never sent, is left.
  EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"199:-"}));
  // Sending clients also marks each one as sent in CADCLI.
  if (c.Operacao == 3 && c.Quantos > 0) {
    EXPECT_EQ(Linhas("select distinct a5_usuario_loja_enviado from CADCLI"),
              (std::vector<std::string>{"S"}));
  }

  const std::string trace = Trace();
  for (const char* linha : c.Trace) EXPECT_NE(trace.find(linha), std::string::npos) << linha;
  if (!pedidos.empty()) {
    // c.Caminho + 1 skips the path's leading slash. The trace must show the full address with the
    // key masked as ***.
    EXPECT_NE(trace.find(plataforma.Endereco() + std::string(c.Caminho + 1) + "?key=***"),
              std::string::npos)
        << trace;
  }
  EXPECT_EQ(Expostos(60, saida), "");
}

// products_20 fills exactly one batch. products_none sends nothing but still traces the start and
// end of the update.
INSTANTIATE_TEST_SUITE_P(
    Envios, MarvekLotes,
    ::testing::Values(TCasoLote{"products_45",
                                9,
                                45,
                                "POST",
                                "/Produto",
                                {20, 20, 5},
                                {"Inicio - AtualizarProduto", "Inicio Post -> Produto",
                                 "Fim Post -> Produto", "Fim - AtualizarProduto"}},
                      TCasoLote{"products_20", 9, 20, "POST", "/Produto", {20}, {}},
                      TCasoLote{"products_none",
                                9,
                                0,
                                "POST",
                                "/Produto",
                                {},
                                {"Inicio - AtualizarProduto", "Fim - AtualizarProduto"}},
                      TCasoLote{"stock_21",
                                1,
                                21,
                                "PUT",
                                "/Produto/Estoque",
                                {20, 1},
                                {"Inicio - AtualizarEstoque", "Fim Post -> Produto/Estoque",
                                 "Fim - AtualizarEstoque"}},
                      TCasoLote{"groups_45",
                                5,
                                45,
                                "POST",
                                "/Colecao",
                                {45},
                                {"Inicio - AtualizarGrupos", "Fim - AtualizarGrupos"}},
                      TCasoLote{"users_3",
                                3,
                                3,
                                "POST",
                                "/Cliente",
                                {3},
                                {"Inicio - AtualizarUsuarios", "Fim - AtualizarUsuarios"}}),
    [](const ::testing::TestParamInfo<TCasoLote>& pInfo) { return std::string(pInfo.param.Nome); });

// One item with thousands of queue rows among 20 others: it goes once, the batches of 20
// count items, its rows all go, and it gets one line, whichever send.
TEST_F(Marvek, AnItemWithThousandsOfQueueRowsIsSentAcknowledgedAndLoggedOnce) {
  Produtos(21, "CADPRO");
  // Produtos queued rows for codes 1 to 21; they are cleared here because each pass of the loop
  // queues its own rows.
  erp.Exec("delete from UP_LOJA_VIRTUAL");  // each run queues its own rows
  Usuarios(21);
  const struct {
    int Operacao;
    const char* Tabela;
  } envios[] = {{9, "CADPRO"}, {1, "ESTOQUE"}, {3, "CADCLI"}};
  // The tasks are 89, 81 and 83, made once and rerun for each row count.
  for (const auto& e : envios) Tarefa(80 + e.Operacao, e.Operacao);
  for (const auto& e : envios)
    for (const int quantos : {1500, 1501, 10000}) {
      SCOPED_TRACE(std::string(e.Tabela) + " " + std::to_string(quantos));
      erp.Exec("delete from UP_LOJA_VIRTUAL");
      // Resets every client to unsent, so the check at the end of each client pass sees only that
      // pass's marking.
      erp.Exec("update CADCLI set A5_USUARIO_LOJA_ENVIADO = 'N'");
      loja.Exec("delete from LOGTAREFA");
      plataforma.LimparRequisicoes();
      for (int i = 2; i <= 21; ++i) Fila(100 + i, e.Tabela, std::to_string(i));
      // Adds quantos queue rows, all for code 1, on top of the single rows for codes 2 to 21.
      FilaEmLote(1000, quantos, e.Tabela, "1");
      const auto [codigo, saida] = Rodar(80 + e.Operacao);
      EXPECT_EQ(codigo, 0) << saida;

      const auto pedidos = plataforma.Requisicoes();
      // There are 21 distinct items however many rows code 1 has, so the batches are 20 and 1.
      ASSERT_EQ(pedidos.size(), 2u);
      EXPECT_EQ(Codigos(pedidos[0]).size(), 20u);
      EXPECT_EQ(Codigos(pedidos[1]).size(), 1u);
      std::vector<std::string> enviados = Codigos(pedidos[0]);
      for (const auto& c : Codigos(pedidos[1])) enviados.push_back(c);
      EXPECT_EQ(std::count(enviados.begin(), enviados.end(), "1"), 1);
      // Every row goes, including all of code 1's thousands of rows.
      EXPECT_TRUE(FilaRestante().empty());
      const auto log = Semlimites(Log(80 + e.Operacao));
      EXPECT_EQ(log.size(), 21u) << ::testing::PrintToString(log);
      EXPECT_EQ(std::count(log.begin(), log.end(), "S|0|Código [1] -> Atualizado com sucesso"), 1);
      if (e.Operacao == 3) {
        EXPECT_EQ(Linhas("select distinct A5_USUARIO_LOJA_ENVIADO from CADCLI"),
                  (std::vector<std::string>{"S"}));
      }
    }
}

// A code the platform took whose acknowledgement fails (the ERP refuses the queue row's
// delete) has that failure as its one line, whichever send it was.
TEST_F(Marvek, ACodeWhoseAcknowledgementFailsHasItsFailureLineOnly) {
  // One item for each send: product 1 on row 101, its stock on row 201, group 10 on row 110 and
  // client 1 on row 301.
  Produtos(1, "CADPRO");
  Fila(201, "ESTOQUE", "1");
  Grupos(1);
  erp.Exec("insert into CADCLI (CLICOD, CLINOME, CLICGC, CLIUF, CLISIT, A5_CLIWEB) values (1, "
           "'Cliente 1', '11222333000181', 'SC', 'A', 1)");
  Fila(301, "CADCLI", "1");
  // From here the ERP refuses to delete queue rows, so each acknowledgement after a taken code
  // fails.
  RecusarExclusaoDaFila();
  const struct {
    int Operacao;
    const char* Falha;
  } casos[] = {
      {9, "N|101|CADPRO 1"}, {1, "N|201|ESTOQUE 1"}, {5, "N|110|CADGRU 10"}, {3, "N|301|CADCLI 1"}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Falha);
    Tarefa(70 + c.Operacao, c.Operacao);
    const auto [codigo, saida] = Rodar(70 + c.Operacao);
    EXPECT_EQ(codigo, 0) << saida;
    // SoFalhasDeConfirmacao returns an empty string when the run's lines are exactly the given
    // failures, with no success line for the same code.
    EXPECT_EQ(SoFalhasDeConfirmacao(Semlimites(Log(70 + c.Operacao)), {c.Falha}), "");
  }
  // All four rows stay, marked S, a mark the successful runs never leave.
  EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"101:S", "110:S", "201:S", "301:S"}));
}

// --- the bodies ----------------------------------------------------------------------------

TEST_F(Marvek, BodiesCarryEveryKeyInOrderWithItsType) {
  // These are direct calls under task 50, which SetUp created so their log lines have a task to go
  // under.
  auto conector = Conector();
  TList<TProduto> produtos;
  produtos.push_back(Produto(7, -3, 107));
  produtos.push_back(Produto(8, 7.5, 108));
  conector->AtualizarProdutos(produtos, 50);
  conector->AtualizarEstoque(produtos, 50);
  TList<TGrupo> grupos;
  grupos.push_back(std::make_unique<TGrupo>());
  grupos[0]->GruCod = 6;
  grupos[0]->GruNome = "Papel \"A4\"";
  grupos[0]->Ativo = false;
  conector->AtualizarGrupos(grupos, 50);
  TList<TUsuario> usuarios;
  usuarios.push_back(std::make_unique<TUsuario>());
  usuarios[0]->ID = 31;
  usuarios[0]->Senha = "31";
  usuarios[0]->Nome = "Papelaria Sul";
  usuarios[0]->Login = "11222333000181";
  usuarios[0]->Ativo = true;
  conector->AtualizarUsuario(usuarios, 50);

  const auto pedidos = plataforma.Requisicoes();
  ASSERT_EQ(pedidos.size(), 4u);
  // Codes and the company code go as strings and stock as a number. Product 7's stock of -3
  // appears as 0.0. Odd code 7 is active and even code 8 is not.
  EXPECT_EQ(pedidos[0].Corpo,
            R"({"produtos":[{"erpCodigoEmpresa":"415","erpCodigo":"7","referencia":"R\"7",)"
            R"("descricao":"Caneta ação","erpCodigoColecao":"6","estoque":0.0,"ativo":true,)"
            R"("previsao":"2026-12-20","observacoes":"Leve 5"},)"
            R"({"erpCodigoEmpresa":"415","erpCodigo":"8","referencia":"R\"8",)"
            R"("descricao":"Caneta ação","erpCodigoColecao":"6","estoque":7.5,"ativo":false,)"
            R"("previsao":"2026-12-20","observacoes":"Leve 5"}]})");
  EXPECT_EQ(pedidos[1].Metodo, "PUT");
  // The stock body keeps only the company, the code and the stock of each product.
  EXPECT_EQ(pedidos[1].Corpo, R"({"produtos":[{"erpCodigoEmpresa":"415","erpCodigo":"7",)"
                              R"("estoque":0.0},{"erpCodigoEmpresa":"415","erpCodigo":"8",)"
                              R"("estoque":7.5}]})");
  EXPECT_EQ(pedidos[2].Corpo, R"({"colecoes":[{"erpCodigoEmpresa":"415","erpCodigo":"6",)"
                              R"("descricao":"Papel \"A4\"","ativo":false}]})");
  EXPECT_EQ(pedidos[3].Corpo, R"({"clientes":[{"erpCodigoEmpresa":"415",)"
                              R"("razaoSocial":"Papelaria Sul","erpCodigo":"31",)"
                              R"("cpf_CNPJ":"11222333000181","ativo":true}]})");
  // The types as such, not only as text.
  const TJSONValue p = TJSONValue::parse(pedidos[0].Corpo)["produtos"][1];
  EXPECT_TRUE(p["erpCodigoEmpresa"].is_string());
  EXPECT_TRUE(p["erpCodigo"].is_string());
  EXPECT_TRUE(p["estoque"].is_number());
  EXPECT_TRUE(p["ativo"].is_boolean());
}

// --- the answer ----------------------------------------------------------------------------

TEST_F(Marvek, EachAnswerAcknowledgesAndLogsAsItSays) {
  const auto erro = [](const TJSONValue& pCodigo, const std::string& pMensagem) {
    return TJSONValue{{"erpCodigo", pCodigo}, {"message", pMensagem}};
  };
  const struct {
    const char* Caso;
    std::string Resposta;
    int Tarefa;
    bool Resultado;
    std::string Levantada;  // "" for none
    std::vector<std::string> Log;
    // The tracked rows are the ones queued at the top of the loop. Row 199, for code 99, is never
    // in enviados.
    std::vector<std::string> Fila;  // the rows left of 101 (10), 102 (11), 103 (7), 104 (12)
  } casos[] = {
      {"a string and a number taken",
       Resposta(TJSONValue::array({"10", 11})),
       50,
       true,
       "",
       {"S|0|Código [10] -> Atualizado com sucesso", "S|0|Código [11] -> Atualizado com sucesso"},
       {"103:-", "104:-", "199:-"}},
      {"errors grouped by code in text order",
       Resposta(TJSONValue::array(),
                TJSONValue::array(
                    {erro("7", "Nome vazio"), erro(12, "Sem grupo"), erro(7, "Sem preço")})),
       50,
       true,
       "",
       {"N|0|Código [12] -> Sem grupo",
        "N|0|Código [7] \r\n2 Ocorrências: \r\nNome vazio\r\nSem preço"},
       {"101:-", "102:-", "103:-", "104:-", "199:-"}},
      {"refused with details",
       R"({"success":false,"message":"Cliente \"inválido\"","data":[{"key":"cpf_CNPJ","value":"invalid"}],"successes":["10"]})",
       50,
       false,
       "",
       {"N|0|Cliente inválido\r\ncpf_CNPJ: invalid\r\n"},
       {"101:-", "102:-", "103:-", "104:-", "199:-"}},
      {"refused with null data",
       R"({"success":false,"message":"Sem acesso","data":null})",
       50,
       false,
       "",
       {"N|0|Sem acesso"},
       {"101:-", "102:-", "103:-", "104:-", "199:-"}},
      {"no success member",
       R"({"successes":[12]})",
       50,
       true,
       "",
       {"S|0|Código [12] -> Atualizado com sucesso"},
       {"101:-", "102:-", "103:-", "199:-"}},
      {"a code that is not a whole number",
       R"({"successes":["10","1A","11"]})",
       50,
       false,
       "'1A' não é um valor inteiro válido",
       {"S|0|Código [10] -> Atualizado com sucesso"},
       {"102:-", "103:-", "104:-", "199:-"}},
      {"a code not in the batch",
       R"({"successes":["99","10"]})",
       50,
       true,
       "",
       {"S|0|Código [10] -> Atualizado com sucesso"},
       {"102:-", "103:-", "104:-", "199:-"}},
      {"without a task a refusal raises",
       R"({"success":false,"message":"Negado"})",
       0,
       false,
       "Negado",
       {},
       {"101:-", "102:-", "103:-", "104:-", "199:-"}},
      {"without a task the first error raises and nothing is acknowledged",
       Resposta(TJSONValue::array({"10"}), TJSONValue::array({erro("8", "b"), erro("12", "a")})),
       0,
       false,
       "Código [12] -> a",
       {},
       {"101:-", "102:-", "103:-", "104:-", "199:-"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Caso);
    loja.Exec("delete from LOGTAREFA");
    // Every case starts from the same five queued rows and an empty log.
    erp.Exec("delete from UP_LOJA_VIRTUAL");
    Fila(101, "CADPRO", "10");
    Fila(102, "CADPRO", "11");
    Fila(103, "CADPRO", "7");
    Fila(104, "CADPRO", "12");
    Fila(199, "CADPRO", "99");
    // Maps each sent code to the queue row that its acknowledgement removes.
    const TLvMarvek::TEnviados enviados{{10, 101}, {11, 102}, {7, 103}, {12, 104}};
    std::string levantada;
    bool resultado = false;
    try {
      resultado = Conector()->TrataResposta(TJsonUtil::Parse(c.Resposta), c.Tarefa,
                                            TTipo::rtProduto, &enviados);
    } catch (const Exception& e) {
      levantada = e.Message();
    }
    EXPECT_EQ(levantada, c.Levantada);
    if (c.Levantada.empty()) {
      EXPECT_EQ(resultado, c.Resultado);
    }
    EXPECT_EQ(Log(50), c.Log);
    EXPECT_EQ(FilaRestante(), c.Fila);
  }
}

// --- the request ---------------------------------------------------------------------------

TEST_F(Marvek, AFailedRequestRaisesAsItsAnswerSays) {
  const struct {
    const char* Caso;
    TRespostaPlataforma Resposta;
    std::string Mensagem;  // the start of the raise
  } casos[] = {
      {"a 500 without a body", TRespostaPlataforma::Json("", 500), "Erro HTTP 500"},
      {"a 400 refusing",
       TRespostaPlataforma::Json(R"({"success":false,"message":"Chave \"inválida\""})", 400),
       "Chave inválida"},
      {"a 400 not refusing", TRespostaPlataforma::Json(R"({"success":true})", 400),
       R"({"success":true})"},
      {"a 201", TRespostaPlataforma::Json(R"({"success":true,"successes":["7"]})", 201),
       R"({"success":true,"successes":["7"]})"},
      {"not JSON", TRespostaPlataforma::CorpoMalformado(),
       "A resposta da loja Marvek não é um objeto JSON: "},
      {"the connection closed", TRespostaPlataforma::ConexaoFechada(), "Falha"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Caso);
    loja.Exec("delete from LOGTAREFA");
    erp.Exec("delete from UP_LOJA_VIRTUAL");
    Fila(107, "CADPRO", "7");
    // Roteiro queues this one answer for the next product request.
    plataforma.Roteiro("POST", "/Produto", {c.Resposta});
    TList<TProduto> produtos;
    produtos.push_back(Produto(7, 1, 107));
    std::string levantada;
    try {
      Conector()->AtualizarProdutos(produtos, 50);
    } catch (const Exception& e) {
      levantada = e.Message();
    }
    EXPECT_EQ(levantada.substr(0, c.Mensagem.size()), c.Mensagem) << levantada;
    // A failed request writes no log line and acknowledges nothing, so row 107 stays.
    EXPECT_TRUE(Log(50).empty()) << ::testing::PrintToString(Log(50));
    EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"107:-"}));
    EXPECT_EQ(Expostos(50, levantada), "");
  }
  const std::string trace = Trace();
  // The trace records the 400's code, its text and the message raised, and the 201's code.
  for (const char* linha : {"HTTPError - LResultCode -> 400", "HTTPError - LResultString -> ",
                            "Ex.Message -> Erro HTTP 400", "LResultCode -> 201"})
    EXPECT_NE(trace.find(linha), std::string::npos) << linha;
}

TEST_F(Marvek, ABatchThatFailsEndsTheRunLeavingTheLaterOnesUnsentAndTheEarlierAcknowledged) {
  const struct {
    const char* Caso;
    TRespostaPlataforma Resposta;
    std::string Mensagem;
  } casos[] = {
      // A body that is no refusal is the error's text, the key masked in it.
      {"a 500 whose body shows the key", TRespostaPlataforma::Erro500(std::string("key=") + CHAVE),
       "key=***"},
      {"an answer that is not JSON", TRespostaPlataforma::CorpoMalformado(),
       "A resposta da loja Marvek não é um objeto JSON"},
      // Its log line and its trace entries keep a bounded, masked part of it.
      {"a 12 MB 500 whose body shows the key",
       TRespostaPlataforma::Erro500(std::string("key=") + CHAVE + " " +
                                    std::string(12 * 1024 * 1024, 'm') + CHAVE),
       "key=***"},
  };
  int tarefa = 70;
  // Compression is turned off for the answers in this test.
  plataforma.SetCompressao(false);
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Caso);
    // The trace size before the case. Its growth is bounded at the end of the case.
    const auto traceAntes = std::filesystem::file_size(home / "Debug.txt");
    erp.Exec("delete from UP_LOJA_VIRTUAL");
    erp.Exec("delete from PRODUTO_LOJA");
    erp.Exec("delete from CADPRO");
    plataforma.LimparRequisicoes();
    Produtos(45, "CADPRO");
    // The second request of three fails; the others would be taken whole.
    auto vez = std::make_shared<int>(0);
    const TRespostaPlataforma falha = c.Resposta;
    plataforma.Rota("POST", "/Produto", [vez, falha](const TRequisicaoRecebida& r) {
      return ++*vez == 2 ? falha : TomaTudo(r);
    });
    Tarefa(++tarefa, 9);
    const auto [codigo, saida] = Rodar(tarefa);
    EXPECT_EQ(codigo, 0) << saida;
    const auto pedidos = plataforma.Requisicoes();
    // The failure ends the run, so the third batch is never requested.
    ASSERT_EQ(pedidos.size(), 2u);
    const auto primeiro = Codigos(pedidos[0]);
    ASSERT_EQ(primeiro.size(), 20u);
    const auto log = Semlimites(Log(tarefa));
    // The run logs 20 acknowledgements from the first batch and one failure line.
    ASSERT_EQ(log.size(), 21u) << ::testing::PrintToString(log);
    EXPECT_EQ(log.back().substr(0, std::string(FALHA_DA_EXECUCAO).size() + c.Mensagem.size()),
              FALHA_DA_EXECUCAO + c.Mensagem);
    // The rows of the first batch went; those of the other 25 stay.
    const auto fila = FilaRestante();
    // The 45 rows minus the 20 acknowledged leave 25, none of them from the first batch.
    EXPECT_EQ(fila.size(), 25u);
    for (const auto& p : primeiro)
      EXPECT_EQ(std::find(fila.begin(), fila.end(), std::to_string(100 + std::stoi(p)) + ":-"),
                fila.end())
          << p;
    // Even for the 12 MB body, each log message stays within 4000 and each attachment within
    // TEXTO_LIMITE_BYTES.
    for (const auto& [mensagem, anexo] : TamanhosNoLog(tarefa)) {
      EXPECT_LE(mensagem, 4000);
      EXPECT_LE(anexo, static_cast<int64_t>(TEXTO_LIMITE_BYTES));
    }
    // The trace grows by less than ten times the limit, so it holds only a bounded part of the
    // body.
    EXPECT_LT(std::filesystem::file_size(home / "Debug.txt") - traceAntes, 10 * TEXTO_LIMITE_BYTES);
    EXPECT_EQ(Expostos(tarefa, saida), "");
  }
}

}  // namespace
