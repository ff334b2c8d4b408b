// Store 14, the Magento 2 REST shop, on the real Firebird test server with the REST stand-in
// playing the shop and every request checked against the shop's published routes: the
// addresses and the token, the category, product and stock sends through real task runs,
// the order download in process and the order import through operation 2.
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/uDateTime.h"
#include "common/uException.h"
#include "connectors/magento/uLvMagentoRest24.h"
#include "data/uJsonUtil.h"
#include "model/uPedido.h"
#include "support/uCatalogoLojaFixture.h"
#include "support/uCatalogoSimulado.h"
#include "uContratoMagento2.h"
#include "uPlataformaSimulada.h"

namespace {

// The credentials stored as store parameters in SetUp. The token routes compare the parsed request
// body with exactly this username and password, so a password sent with its quote or backslash
// wrongly escaped gets a 401 instead of the token.
constexpr const char* USUARIO = "integra.m2";
constexpr const char* SENHA = "s3nh@\"M2#x+9";  // needs JSON escaping and URL encoding
// The token the token routes return as a JSON string. TearDown passes it to the contract check,
// and it goes to plataforma.Segredo with the password, so Expostos must come back empty for a run
// that never shows either of them.
constexpr const char* TOKEN = "tok9f8e7d6c5b4a3";
// A 401 body the shop returns when it will not issue an admin token.
// ARefusedTokenFailsTheRunBeforeAnySend expects it quoted whole, after "401 -> ", in the
// connector's error and in the run's log.
constexpr const char* DOIS_FATORES =
    R"({"message":"Please use the 2fa provider-specific endpoints to obtain a token."})";

// Task ids that Rodar, Passos, Log and Expostos take. SetUp binds each one to an operation number
// with Tarefa, so a test picks the send by its task id alone.
constexpr int TAREFA_GRUPOS = 50;
constexpr int TAREFA_SUBGRUPOS = 60;
constexpr int TAREFA_PRODUTOS = 70;
constexpr int TAREFA_ESTOQUE = 80;
constexpr int TAREFA_PEDIDOS = 90;

// Builds the shop's answer to a create or update, e.g. Id(41) gives {"id":41}. The connector reads
// the category and product ids it stores from this answer.
std::string Id(int pId) { return R"({"id":)" + std::to_string(pId) + "}"; }

// Fixture for store 14. It points the store parameters at plataforma, serves the token under both
// prefixes and creates one task per send. Each test then queues rows, scripts the routes it needs,
// runs a task and checks the requests, log lines, queue, records and ERP rows. TearDown checks
// every request still held in plataforma against the contract.
class MagentoRest : public TCatalogoLojaFixture {
protected:
  // Store 14 is the id the tests later expect in PRODUTO_LOJA.AQ_AK_ID and in an order's B5_AK_ID.
  MagentoRest() : TCatalogoLojaFixture(14, "varnholt-mag2-") {}

  // The base SetUp runs first. Everything below, including the parameters, Debug.txt, the token
  // routes and the tasks, is written after it.
  void SetUp() override {
    TCatalogoLojaFixture::SetUp();
    plataforma.Segredo(SENHA);
    plataforma.Segredo(TOKEN);
    std::string url = plataforma.Endereco();
    // The address test covers a stored URL both with and without the slash. This default stores
    // the form without it.
    url.pop_back();  // the connector adds the final "/"
    // Names in any case.
    ParametroLoja("usuario", USUARIO);
    // The password stored here is the escaped-sensitive one. A connector that builds the token
    // body by plain concatenation would fail the JSON comparison in the token route.
    ParametroLoja("Senha", SENHA);
    ParametroLoja("url", url);
    // Scope "default" makes the prefix "/rest/default", which matches the Prefixo field that Rota
    // and TearDown use. An empty scope gives "/rest" instead.
    ParametroLoja("Scope", "default");
    // An empty Debug.txt exists before any connector is built. Runs therefore trace their HTTP,
    // and Expostos looks for secrets in that trace as well as in the log.
    // WithoutDebugTxtAtTheStartTheRunTracesNothing removes it to show the opposite case.
    std::ofstream(home / "Debug.txt").close();
    // The token is served under both the scoped and the unscoped prefix. This lets the address
    // test switch scopes and still get a token, while the route body is the same for both.
    for (const char* prefixo : {"/rest/default", "/rest"})
      plataforma.Rota("POST", std::string(prefixo) + "/V1/integration/admin/token",
                      [](const TRequisicaoRecebida& r) {
                        // The bodies are compared as parsed JSON, not as text. Key order and
                        // spacing may therefore differ, but the values must match exactly after
                        // unescaping.
                        const TJSONValue esperado = {{"username", USUARIO}, {"password", SENHA}};
                        if (TJSONValue::parse(r.Corpo) != esperado)
                          return TRespostaPlataforma::Json(
                              R"({"message":"The account sign-in was incorrect."})", 401);
                        // The answer is a bare JSON string, e.g. "tok..." with its quotes. The
                        // connector must unquote it before sending it as a Bearer token.
                        return TRespostaPlataforma::Json(std::string("\"") + TOKEN + "\"");
                      });
    // Task ids map to operations: groups 5, subgroups 6, products 9, stock 1, orders 2. The order
    // test's comment calls operation 2 the one that imports orders.
    Tarefa(TAREFA_GRUPOS, 5);
    Tarefa(TAREFA_SUBGRUPOS, 6);
    Tarefa(TAREFA_PRODUTOS, 9);
    Tarefa(TAREFA_ESTOQUE, 1);
    Tarefa(TAREFA_PEDIDOS, 2);
  }
  void TearDown() override {
    // Every request still held by plataforma is checked here, against the current Prefixo and the
    // token, and an empty list means none broke the routes. A test that clears requests or changes
    // Prefixo must first check what it would drop, as
    // AProductWithoutAStoreRowIsCreatedOnceAndUpdatedByTheNextEntry does per case.
    EXPECT_EQ(contrato.Violacoes(plataforma.Requisicoes(), Prefixo, TOKEN),
              std::vector<std::string>{});
    TCatalogoLojaFixture::TearDown();
  }

  // Prefixes a shop path with the current scope prefix. For example, Rota("/V1/categories") gives
  // "/rest/default/V1/categories" unless a test changes Prefixo.
  std::string Rota(const std::string& pCaminho) const { return Prefixo + pCaminho; }

  // Every request but the token's, as "METHOD target body".
  std::vector<std::string> Enviados() const {
    std::vector<std::string> r;
    // Token requests are filtered out by their path, but the text kept uses Alvo, the target as
    // sent. A SKU like "A/B 1" therefore appears percent-encoded, as in "A%2FB%201".
    for (const auto& q : plataforma.Requisicoes())
      if (q.Caminho.find("/integration/admin/token") == std::string::npos)
        r.push_back(q.Metodo + " " + q.Alvo + " " + q.Corpo);
    return r;
  }

  // The same, past the first pAntes.
  std::vector<std::string> EnviadosDesde(size_t pAntes) const {
    std::vector<std::string> r = Enviados();
    // The count is clamped to the list size, so a pAntes larger than the list yields an empty list
    // instead of erasing past the end.
    r.erase(r.begin(), r.begin() + static_cast<std::ptrdiff_t>(std::min(pAntes, r.size())));
    return r;
  }

  // Joins the secrets found in the task's log and trace with those found in pOutros, usually the
  // run's console output. An empty result is what every test expects.
  std::string Expostos(int pTarefa, const std::string& pOutros = "") {
    const auto expostos = [this](const std::string& pOnde, const std::string& pTexto) {
      return plataforma.SegredosExpostos(pOnde, pTexto);
    };
    return SegredosNoLogENoTrace(pTarefa, expostos) + expostos("texto", pOutros);
  }

  // Building the connector asks for the token at once. The address test sees exactly one request
  // after construction, and a refused token makes the constructor throw.
  std::unique_ptr<TLvMagentoRest24> Conector() {
    return std::make_unique<TLvMagentoRest24>(*lojaConn, *erpConn);
  }

  // The catalogue of the product and stock sends: group 1 (shop id 41), subgroup 1_1 (51).
  void Catalogo() {
    EmpresaERP(false);
    Grupo(1, "Papelaria", 41);
    SubGrupo(1, 1, "Canetas", 51);
  }
  // The catalogue and product 1 (CAN-1) without a PRODUTO_LOJA row: each creation gets the
  // next id from 501 (a second one would show as 502), and CAN-1 can be updated.
  void ProdutoSemLinhaDaLoja(std::atomic<int>& pCriados) {
    Catalogo();
    ProdutoERP({.ProCod = 1, .Nome = "caneta", .Ref = "CAN-1", .Disp = 5, .Preco = 2.5});
    // Each POST answers with 501 plus the count so far, then increments it. With the counter at 0,
    // a first creation gets 501 and a second would get 502. Tests reset the counter to 0 for each
    // case, which makes a second creation show up as id 502.
    plataforma.Rota("POST", Rota("/V1/products"), [&pCriados](const TRequisicaoRecebida&) {
      return TRespostaPlataforma::Json(Id(501 + pCriados++));
    });
    // The update route for CAN-1 always answers 501, so an update never changes the id kept in
    // PRODUTO_LOJA.
    plataforma.Rota("PUT", Rota("/V1/products/CAN-1"),
                    [](const TRequisicaoRecebida&) { return TRespostaPlataforma::Json(Id(501)); });
  }
  // "METHOD path" of every request but the token's.
  std::vector<std::string> EnviosDeProduto() {
    // Unlike Enviados, this keeps the decoded path and drops the body. The product tests can
    // therefore compare just the sequence of creates and updates.
    std::vector<std::string> envios;
    for (const auto& r : plataforma.Requisicoes())
      if (r.Caminho.find("/integration/admin/token") == std::string::npos)
        envios.push_back(r.Metodo + " " + r.Caminho);
    return envios;
  }

  // The shop the connector talks to. It records every request until LimparRequisicoes, and routes
  // registered with Rota answer every call, while Roteiro routes are given a list of answers.
  TPlataformaSimulada plataforma;
  // Checks recorded requests against the shop's published routes. It returns the list of
  // violations, where an empty list means all passed.
  TContratoMagento2 contrato;
  // The scope prefix Rota and the contract check use. It must match the Scope stored in the
  // parameters, so the address test changes it with each case.
  std::string Prefixo = "/rest/default";
};

// --- addresses and token -----------------------------------------------------------------

TEST_F(MagentoRest, EveryAddressIsUrlRestScopeAndPathWithNoDoubledSlash) {
  // Each case pairs a stored URL and scope with the prefix the token request must use. For
  // example, base plus scope "/default/" still gives "/rest/default", and an empty scope gives
  // "/rest". The scope's slashes and the URL's final slash therefore never double up.
  struct TCaso {
    std::string Url;
    std::string Scope;
    std::string Prefixo;
  };
  const std::string base = plataforma.Endereco();  // ends with "/"
  // The base address with its final slash removed, to test the stored URL in both forms.
  const std::string semBarra = base.substr(0, base.size() - 1);
  const std::vector<TCaso> casos = {
      {semBarra, "default", "/rest/default"},
      {base, "default", "/rest/default"},
      {semBarra, "", "/rest"},
      {base, "", "/rest"},
      {base, "/default/", "/rest/default"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Url + " scope [" + c.Scope + "]");
    // Clears the store parameters so that each case holds only the four set below, this time under
    // upper-case names.
    loja.Exec("delete from PARAMETROS_LOJAS");
    ParametroLoja("USUARIO", USUARIO);
    ParametroLoja("SENHA", SENHA);
    ParametroLoja("URL", c.Url);
    ParametroLoja("SCOPE", c.Scope);
    // An operation-14 row of the same name does not win over the store's.
    Parametro(9101, 14, "SCOPE", "outra");
    // Clears the earlier requests so that the list read next holds only this case's token request.
    plataforma.LimparRequisicoes();
    const auto conector = Conector();
    const auto r = plataforma.Requisicoes();
    // Constructing the connector sends exactly one request, the token POST, and nothing else.
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].Metodo, "POST");
    EXPECT_EQ(r[0].Alvo, c.Prefixo + "/V1/integration/admin/token");
    EXPECT_EQ(r[0].Cabecalho("Authorization"), "") << "the token request carries none";
    EXPECT_EQ(r[0].Cabecalho("Content-Type"), "application/json");
    // The joined address is URL, prefix without its leading slash, then path. For example, base +
    // "rest" + "/V1/products" for the unscoped cases.
    EXPECT_EQ(conector->Endereco("/V1/products"), base + c.Prefixo.substr(1) + "/V1/products");
    // Prefixo follows the case so that the contract check on this case's single request uses the
    // expected prefix.
    Prefixo = c.Prefixo;
    EXPECT_EQ(contrato.Violacoes(r, Prefixo, TOKEN), std::vector<std::string>{});
  }
  // Clears the requests of the cases already checked so that TearDown, using the last case's
  // prefix, does not check them again.
  plataforma.LimparRequisicoes();
}

TEST_F(MagentoRest, ARefusedTokenFailsTheRunBeforeAnySend) {
  // Two refusals are scripted: one for the connector built here and one for the connector the task
  // run builds.
  plataforma.Roteiro(
      "POST", Rota("/V1/integration/admin/token"),
      {TRespostaPlataforma::Json(DOIS_FATORES, 401), TRespostaPlataforma::Json(DOIS_FATORES, 401)});
  // The constructor's message joins the status and the shop's body with " -> ".
  const std::string esperado =
      std::string("Não foi possível obter o token da loja: 401 -> ") + DOIS_FATORES;
  try {
    Conector();
    ADD_FAILURE() << "the constructor took a refused token";
  } catch (const Exception& e) {
    EXPECT_EQ(e.what(), esperado);
  }

  // A group with no shop id is queued so that the run has a send to attempt once it has its token.
  Grupo(1, "Papelaria", 0);
  Fila(1, "CADGRU", "1");
  // The run took place (exit code 0) and failed: its outcome is in the log.
  const auto [codigo, saida] = Rodar(TAREFA_GRUPOS);
  EXPECT_EQ(codigo, 0) << saida;
  bool logado = false;
  for (const auto& l : Log(TAREFA_GRUPOS)) logado |= l.find(esperado) != std::string::npos;
  EXPECT_TRUE(logado) << ::testing::PrintToString(Log(TAREFA_GRUPOS));
  // No category request is made after the refusal.
  EXPECT_EQ(Enviados(), std::vector<std::string>{});
  // The queue row is left as it was, so the group is sent by a later run.
  EXPECT_EQ(FilaRestante(), std::vector<std::string>{"1:-"});
  EXPECT_EQ(Expostos(TAREFA_GRUPOS, saida), "");
}

// --- categories ----------------------------------------------------------------------------

TEST_F(MagentoRest, GroupsArePostedOrPutAndTheNewIdsStoredBeforeTheAcknowledgement) {
  // Groups 1 and 3 have no shop id and are created. Group 2 has shop id 12, set also as
  // B9_LOJA_ID_STRING, and is updated at "/categories/12".
  Grupo(1, "Papelaria", 0);
  Grupo(2, "Brinquedos", 12);
  erp.Exec("update CADGRU set B9_LOJA_ID_STRING = '12' where GRUCOD = 2");
  Grupo(3, "Livros", 0);
  for (int g = 1; g <= 3; ++g) Fila(g, "CADGRU", std::to_string(g));
  // The POST answers are used in order: 41 for Papelaria, then 43 for Livros.
  plataforma.Roteiro("POST", Rota("/V1/categories"),
                     {TRespostaPlataforma::Json(Id(41)), TRespostaPlataforma::Json(Id(43))});
  // The update of group 2 is refused with a 400. Its line quotes the status and body, and its
  // queue row stays.
  plataforma.Roteiro("PUT", Rota("/V1/categories/12"),
                     {TRespostaPlataforma::Json(R"({"message":"Category name is taken"})", 400)});

  const auto [codigo, saida] = Rodar(TAREFA_GRUPOS);
  EXPECT_EQ(codigo, 0) << saida;
  // The tail shared by every group body. Groups are sent at level 1, and unlike subgroups their
  // "id" is a string: "" for a new one, "12" for an update.
  const std::string resto = R"(,"is_active":true,"include_in_menu":true,"level":1,"position":1}})";
  EXPECT_EQ(Enviados(), (std::vector<std::string>{"POST /rest/default/V1/categories "
                                                  R"({"category":{"id":"","name":"Papelaria")" +
                                                      resto,
                                                  "PUT /rest/default/V1/categories/12 "
                                                  R"({"category":{"id":"12","name":"Brinquedos")" +
                                                      resto,
                                                  "POST /rest/default/V1/categories "
                                                  R"({"category":{"id":"","name":"Livros")" +
                                                      resto}));
  // Each item has one line. "S|0|" marks success and "N|0|" a failure, and a refusal's reason
  // follows a "\r".
  EXPECT_EQ(Passos(TAREFA_GRUPOS),
            (std::vector<std::string>{"S|0|Grupo Papelaria Atualizado com sucesso",
                                      "N|0|Não foi possível Criar o Grupo Brinquedos \r400 -> "
                                      R"({"message":"Category name is taken"})",
                                      "S|0|Grupo Livros Atualizado com sucesso"}));
  // The new ids 41 and 43 are written to the ERP, while group 2 keeps 12 because its update was
  // refused.
  EXPECT_EQ(Linhas("select GRUCOD, B9_LOJA_ID from CADGRU order by GRUCOD"),
            (std::vector<std::string>{"1|41", "2|12", "3|43"}));
  EXPECT_EQ(FilaRestante(), std::vector<std::string>{"2:-"});
  // A creation whose answer was read and stored leaves no creation record behind.
  EXPECT_EQ(Criacoes(), std::vector<std::string>{});
  EXPECT_EQ(Expostos(TAREFA_GRUPOS, saida), "");
}

TEST_F(MagentoRest, ASubgroupIsSentUnderItsGroupAndLogsCreatedAndUpdated) {
  // Group 1 already has shop id 41. Subgroup 1_1 has none and is created; 1_2 has 52 and is
  // updated.
  Grupo(1, "Papelaria", 41);
  SubGrupo(1, 1, "Canetas", 0);
  SubGrupo(1, 2, "Lápis", 52);
  Fila(1, "CADSUB", "1_1");
  Fila(2, "CADSUB", "1_2");
  plataforma.Roteiro("POST", Rota("/V1/categories"), {TRespostaPlataforma::Json(Id(51))});
  plataforma.Roteiro("PUT", Rota("/V1/categories/52"), {TRespostaPlataforma::Json(Id(52))});

  const auto [codigo, saida] = Rodar(TAREFA_SUBGRUPOS);
  EXPECT_EQ(codigo, 0) << saida;
  // Subgroups are sent at level 2 with the group's shop id as parent_id. Their "id" is a number: 0
  // for a new one, 52 for an update.
  const std::string resto =
      R"(,"is_active":true,"include_in_menu":true,"level":2,"position":1,"parent_id":41}})";
  EXPECT_EQ(Enviados(), (std::vector<std::string>{"POST /rest/default/V1/categories "
                                                  R"({"category":{"id":0,"name":"Canetas")" +
                                                      resto,
                                                  "PUT /rest/default/V1/categories/52 "
                                                  R"({"category":{"id":52,"name":"Lápis")" +
                                                      resto}));
  // Each subgroup logs two success lines, "Criado" then "Atualizado". This holds both for the one
  // created and for the one only updated.
  EXPECT_EQ(Passos(TAREFA_SUBGRUPOS),
            (std::vector<std::string>{"S|0|Sub Grupo Canetas Criado com sucesso!",
                                      "S|0|Sub Grupo Canetas Atualizado com sucesso",
                                      "S|0|Sub Grupo Lápis Criado com sucesso!",
                                      "S|0|Sub Grupo Lápis Atualizado com sucesso"}));
  // The created subgroup's id 51 goes to F1_LOJA_ID, and 52 is kept.
  EXPECT_EQ(Linhas("select SUBCOD, F1_LOJA_ID from CADSUB order by SUBCOD"),
            (std::vector<std::string>{"1|51", "2|52"}));
  EXPECT_EQ(FilaRestante(), std::vector<std::string>{});
  EXPECT_EQ(Criacoes(), std::vector<std::string>{});
  EXPECT_EQ(Expostos(TAREFA_SUBGRUPOS, saida), "");
}

// A subgroup the shop made and whose answer was lost is not posted again (the shop has no
// lookup of a category by a key of its own): each run fails it with the way out, and the id
// entered in the ERP is then updated with and the record cleared.
TEST_F(MagentoRest, ASubgroupWhoseAnswerWasLostWaitsForItsIdInTheERP) {
  // The parent group has shop id 41. Subgroup 9_1 has none, and its creation meets a closed
  // connection.
  Grupo(9, "Brinquedos", 41);
  SubGrupo(9, 1, "Canetas", 0);
  Fila(1, "CADSUB", "9_1");
  // The POST answer is lost, so nothing tells the run whether the shop made the category.
  plataforma.Roteiro("POST", Rota("/V1/categories"), {TRespostaPlataforma::ConexaoFechada()});
  // Only used once the ERP holds 75, as a way out of the lost answer.
  plataforma.Rota("PUT", Rota("/V1/categories/75"),
                  [](const TRequisicaoRecebida&) { return TRespostaPlataforma::Json(Id(75)); });

  EXPECT_EQ(Rodar(TAREFA_SUBGRUPOS).first, 0);
  ASSERT_EQ(Passos(TAREFA_SUBGRUPOS).size(), 1u) << ::testing::PrintToString(Log(TAREFA_SUBGRUPOS));
  EXPECT_EQ(
      Passos(TAREFA_SUBGRUPOS)[0].rfind("N|0|Não foi possível Criar o Sub Grupo Canetas \r", 0),
      0u);
  // The lost creation leaves a record with no shop id. The test expects this record both after
  // this run and after the next.
  EXPECT_EQ(Criacoes(), std::vector<std::string>{"3:9_1:-"});

  // Clearing the task log makes Passos read only the next run's lines.
  loja.Exec("delete from LOGTAREFA");
  EXPECT_EQ(Rodar(TAREFA_SUBGRUPOS).first, 0);
  // The second run does not POST again: the record with no id blocks a second creation.
  EXPECT_EQ(plataforma.Requisicoes("POST", Rota("/V1/categories")).size(), 1u);
  const auto segunda = Passos(TAREFA_SUBGRUPOS);
  ASSERT_EQ(segunda.size(), 1u) << ::testing::PrintToString(segunda);
  EXPECT_EQ(segunda[0].rfind("N|0|Não foi possível Criar o Sub Grupo Canetas \r", 0), 0u);
  // The failure line names the subgroup in brackets and says it is not created again, which points
  // the user to entering the id.
  EXPECT_NE(segunda[0].find("[Canetas]"), std::string::npos) << segunda[0];
  EXPECT_NE(segunda[0].find("não é criado outra vez"), std::string::npos) << segunda[0];
  EXPECT_EQ(Criacoes(), std::vector<std::string>{"3:9_1:-"});
  EXPECT_EQ(FilaRestante(), std::vector<std::string>{"1:-"});

  // The way out: the shop's id entered in the ERP.
  erp.Exec("update CADSUB set F1_LOJA_ID = 75 where GRUCOD = 9 and SUBCOD = 1");
  loja.Exec("delete from LOGTAREFA");
  EXPECT_EQ(Rodar(TAREFA_SUBGRUPOS).first, 0);
  // With the id entered, the run updates category 75 under its group 41.
  EXPECT_EQ(Enviados().back(),
            "PUT /rest/default/V1/categories/75 "
            R"({"category":{"id":75,"name":"Canetas","is_active":true,"include_in_menu":true,)"
            R"("level":2,"position":1,"parent_id":41}})");
  // Two requests in all: the lost POST and this PUT.
  EXPECT_EQ(Enviados().size(), 2u);
  EXPECT_EQ(Passos(TAREFA_SUBGRUPOS),
            (std::vector<std::string>{"S|0|Sub Grupo Canetas Criado com sucesso!",
                                      "S|0|Sub Grupo Canetas Atualizado com sucesso"}));
  // The update clears the record of the lost creation.
  EXPECT_EQ(Criacoes(), std::vector<std::string>{});
  EXPECT_EQ(FilaRestante(), std::vector<std::string>{});
}

// A group the shop made and whose answer was lost is not posted again: each run fails it with
// the way out, and the id entered in the ERP is then updated with and the record cleared. One
// whose answer came is recorded at once, so an ERP that could not take its id gets it the
// next run, by an update with the recorded id and no second creation.
TEST_F(MagentoRest, AGroupIsNeverCreatedTwice) {
  // Group 8's creation answer is lost. Group 9 gets its id, but the ERP trigger refuses to store
  // it in the first run.
  Grupo(8, "Perdido", 0);
  Grupo(9, "Guardado", 0);
  Fila(401, "CADGRU", "8");
  Fila(402, "CADGRU", "9");
  std::atomic<int> criados{0};
  plataforma.Rota("POST", Rota("/V1/categories"), [&criados](const TRequisicaoRecebida& r) {
    // The id is drawn before the name is checked, so the lost creation of Perdido uses 70 and
    // Guardado gets 71. This matches a shop that made both.
    const int id = 70 + criados++;
    if (r.Corpo.find("Perdido") != std::string::npos) return TRespostaPlataforma::ConexaoFechada();
    return TRespostaPlataforma::Json(Id(id));
  });
  // Update routes for both ids, used once the ids are known to the ERP.
  for (const int id : {70, 71})
    plataforma.Rota("PUT", Rota("/V1/categories/" + std::to_string(id)),
                    [id](const TRequisicaoRecebida&) { return TRespostaPlataforma::Json(Id(id)); });
  // The ERP refuses the id of group 9 in the first run.
  erp.Exec("create exception E_GRUPO 'id recusado'");
  // Any update of CADGRU for group 9 raises E_GRUPO during the first run only, because the trigger
  // is dropped right after.
  erp.Exec("create trigger TR_GRUPO for CADGRU before update as begin if (new.GRUCOD = 9) then "
           "exception E_GRUPO; end");
  EXPECT_EQ(Rodar(TAREFA_GRUPOS).first, 0);
  erp.Exec("drop trigger TR_GRUPO");
  EXPECT_EQ(criados, 2);
  const auto primeira = Passos(TAREFA_GRUPOS);
  ASSERT_EQ(primeira.size(), 2u) << ::testing::PrintToString(primeira);
  EXPECT_EQ(primeira[0].rfind("N|0|Não foi possível Criar o Grupo Perdido \r", 0), 0u);
  // The group was made but its id could not be written. The line says so and names the shop id 71,
  // so the user can find it.
  EXPECT_EQ(primeira[1].rfind("N|0|Criou na loja o Grupo Guardado mas não conseguiu gravar o ID "
                              "da Loja no banco: \r",
                              0),
            0u);
  EXPECT_NE(primeira[1].find(" (ID na loja: 71)"), std::string::npos) << primeira[1];
  // Both creations leave records. Perdido's has no id, and Guardado's keeps 71 for the next run.
  EXPECT_EQ(Criacoes(), (std::vector<std::string>{"2:8:-", "2:9:71"}));

  loja.Exec("delete from LOGTAREFA");
  // Counting the sends first lets EnviadosDesde show only what the second run sends.
  const size_t antes = Enviados().size();
  EXPECT_EQ(Rodar(TAREFA_GRUPOS).first, 0);
  // The counter still at 2 shows that neither group was created again.
  EXPECT_EQ(criados, 2);
  const std::string resto = R"(,"is_active":true,"include_in_menu":true,"level":1,"position":1}})";
  // Guardado is updated with its recorded id 71, and no POST is made for either group.
  EXPECT_EQ(EnviadosDesde(antes),
            std::vector<std::string>{"PUT /rest/default/V1/categories/71 "
                                     R"({"category":{"id":"71","name":"Guardado")" +
                                     resto});
  const auto segunda = Passos(TAREFA_GRUPOS);
  ASSERT_EQ(segunda.size(), 2u) << ::testing::PrintToString(segunda);
  EXPECT_EQ(segunda[0].rfind("N|0|Não foi possível Criar o Grupo Perdido \r", 0), 0u);
  EXPECT_NE(segunda[0].find("[Perdido]"), std::string::npos) << segunda[0];
  EXPECT_NE(segunda[0].find("não é criado outra vez"), std::string::npos) << segunda[0];
  EXPECT_EQ(segunda[1], "S|0|Grupo Guardado Atualizado com sucesso");
  // Group 9 now has 71 in the ERP, and group 8 still has 0.
  EXPECT_EQ(Linhas("select GRUCOD, B9_LOJA_ID from CADGRU order by GRUCOD"),
            (std::vector<std::string>{"8|0", "9|71"}));
  // Guardado's record is cleared, while Perdido's stays until its id is known.
  EXPECT_EQ(Criacoes(), std::vector<std::string>{"2:8:-"});
  EXPECT_EQ(FilaRestante(), std::vector<std::string>{"401:-"});

  // The way out: the shop's id entered in the ERP; the next run updates with it.
  erp.Exec("update CADGRU set B9_LOJA_ID = 70 where GRUCOD = 8");
  loja.Exec("delete from LOGTAREFA");
  EXPECT_EQ(Rodar(TAREFA_GRUPOS).first, 0);
  EXPECT_EQ(criados, 2);
  EXPECT_EQ(plataforma.Requisicoes("PUT", Rota("/V1/categories/70")).size(), 1u);
  EXPECT_EQ(Passos(TAREFA_GRUPOS),
            std::vector<std::string>{"S|0|Grupo Perdido Atualizado com sucesso"});
  EXPECT_EQ(Criacoes(), std::vector<std::string>{});
  EXPECT_EQ(FilaRestante(), std::vector<std::string>{});
}

// A creation the shop refused (4xx) made nothing: no record is left and the next run posts it
// again. Any other failure may have made it: the record stays under way, and the next run
// asks nothing and logs the way out.
TEST_F(MagentoRest, AGroupCreationTheShopRefusedLeavesNoRecordAndOneItMayHaveMadeStays) {
  // Each case gives the group creation one answer. Fica says whether the creation may have been
  // made and so keeps a record. Linha is the start of the expected failure line.
  const struct {
    const char* Caso;
    TRespostaPlataforma Resposta;
    std::string Linha;
    bool Fica;
  } casos[] = {
      {"a 400", TRespostaPlataforma::Json(R"({"message":"Category name is taken"})", 400),
       "N|0|Não foi possível Criar o Grupo Papelaria \r400 -> "
       R"({"message":"Category name is taken"})",
       false},
      {"a 500", TRespostaPlataforma::Json(R"({"message":"Internal Error"})", 500),
       "N|0|Não foi possível Criar o Grupo Papelaria \r500 -> "
       R"({"message":"Internal Error"})",
       true},
      {"a lost answer", TRespostaPlataforma::ConexaoFechada(),
       "N|0|Não foi possível Criar o Grupo Papelaria \r", true},
  };
  // The route returns this variable by reference, so each step picks the answer simply by
  // assigning to it.
  TRespostaPlataforma resposta;
  plataforma.Rota("POST", Rota("/V1/categories"),
                  [&resposta](const TRequisicaoRecebida&) { return resposta; });
  int gruCod = 0;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Caso);
    // Each case uses a new group code (1, 2, then 3), so the earlier cases' groups do not match
    // this one.
    ++gruCod;
    const std::string codigo = std::to_string(gruCod);
    Grupo(gruCod, "Papelaria", 0);
    Fila(gruCod, "CADGRU", codigo);
    loja.Exec("delete from LOGTAREFA");
    resposta = c.Resposta;
    EXPECT_EQ(Rodar(TAREFA_GRUPOS).first, 0);
    const auto primeira = Passos(TAREFA_GRUPOS);
    ASSERT_EQ(primeira.size(), 1u) << ::testing::PrintToString(primeira);
    // Only the start of the line is compared, because after a lost answer the text following "\r"
    // is not fixed by the test.
    EXPECT_EQ(primeira[0].substr(0, c.Linha.size()), c.Linha);
    EXPECT_EQ(Criacoes(),
              c.Fica ? std::vector<std::string>{"2:" + codigo + ":-"} : std::vector<std::string>{});
    EXPECT_EQ(FilaRestante(), std::vector<std::string>{codigo + ":-"});

    // The next run, with a shop that would answer.
    loja.Exec("delete from LOGTAREFA");
    resposta = TRespostaPlataforma::Json(Id(45));
    // Counting the POSTs so far shows whether the next run creates the group again.
    const size_t postados = plataforma.Requisicoes("POST", Rota("/V1/categories")).size();
    EXPECT_EQ(Rodar(TAREFA_GRUPOS).first, 0);
    const auto segunda = Passos(TAREFA_GRUPOS);
    ASSERT_EQ(segunda.size(), 1u) << ::testing::PrintToString(segunda);
    EXPECT_EQ(plataforma.Requisicoes("POST", Rota("/V1/categories")).size(),
              postados + (c.Fica ? 0 : 1));
    if (c.Fica) {
      EXPECT_NE(segunda[0].find("[Papelaria]"), std::string::npos) << segunda[0];
      EXPECT_NE(segunda[0].find("não é criado outra vez"), std::string::npos) << segunda[0];
      EXPECT_EQ(Criacoes(), std::vector<std::string>{"2:" + codigo + ":-"});
      EXPECT_EQ(FilaRestante(), std::vector<std::string>{codigo + ":-"});
    } else {
      EXPECT_EQ(segunda[0], "S|0|Grupo Papelaria Atualizado com sucesso");
      EXPECT_EQ(Linhas("select B9_LOJA_ID from CADGRU where GRUCOD = " + codigo),
                std::vector<std::string>{"45"});
      EXPECT_EQ(Criacoes(), std::vector<std::string>{});
      EXPECT_EQ(FilaRestante(), std::vector<std::string>{});
    }
    // Clearing the queue and the creation records gives the next case a start with nothing left
    // from this one.
    erp.Exec("delete from UP_LOJA_VIRTUAL");
    loja.Exec("delete from CRIACAO_NA_LOJA");
  }
}

// The shop made the category but the ERP refuses its id: nothing is acknowledged, so the
// queue row keeps the change, and the line names the id for the user. A group ends its send
// there; a subgroup goes on with the next.
TEST_F(MagentoRest, AShopIdTheErpCannotStoreIsLoggedAndNotAcknowledged) {
  // Triggers refuse any update of group 1 and of any subgroup with SUBCOD 1, so their new ids
  // cannot be written.
  erp.Exec("create exception E_RECUSADO 'gravação recusada'");
  erp.Exec("create trigger T_CADGRU for CADGRU before update as begin if (new.GRUCOD = 1) then "
           "exception E_RECUSADO; end");
  erp.Exec("create trigger T_CADSUB for CADSUB before update as begin if (new.SUBCOD = 1) then "
           "exception E_RECUSADO; end");
  Grupo(1, "Papelaria", 0);
  Grupo(2, "Livros", 0);
  Grupo(9, "Brinquedos", 41);
  SubGrupo(9, 1, "Canetas", 0);
  SubGrupo(9, 2, "Lápis", 0);
  Fila(1, "CADGRU", "1");
  Fila(2, "CADGRU", "2");
  Fila(3, "CADSUB", "9_1");
  Fila(4, "CADSUB", "9_2");
  // The answers are used in order: 61 goes to group 1, and, since the group send stops there, 71
  // goes to subgroup Canetas and 72 to Lápis.
  plataforma.Roteiro("POST", Rota("/V1/categories"),
                     {TRespostaPlataforma::Json(Id(61)), TRespostaPlataforma::Json(Id(71)),
                      TRespostaPlataforma::Json(Id(72))});

  const auto grupos = Rodar(TAREFA_GRUPOS);
  const auto subgrupos = Rodar(TAREFA_SUBGRUPOS);
  // Three POSTs: group 1, Canetas and Lápis. Group 2 is never sent.
  EXPECT_EQ(Enviados().size(), 3u) << "group 2 is not sent after the failed write";
  ASSERT_EQ(Passos(TAREFA_GRUPOS).size(), 1u) << ::testing::PrintToString(Log(TAREFA_GRUPOS));
  EXPECT_EQ(Passos(TAREFA_GRUPOS)[0].rfind("N|0|Criou na loja o Grupo Papelaria mas não "
                                           "conseguiu gravar o ID da Loja no banco: \r",
                                           0),
            0u);
  EXPECT_NE(Passos(TAREFA_GRUPOS)[0].find("gravação recusada"), std::string::npos);
  // The failure line keeps the reason the ERP gave and the shop id 61, so the user sees both.
  EXPECT_NE(Passos(TAREFA_GRUPOS)[0].find(" (ID na loja: 61)"), std::string::npos);
  const auto sub = Passos(TAREFA_SUBGRUPOS);
  // The subgroup send goes on after Canetas fails. Lápis, whose id was stored, logs its two
  // success lines.
  ASSERT_EQ(sub.size(), 3u) << ::testing::PrintToString(sub);
  EXPECT_EQ(sub[0].rfind("N|0|Criou na loja o Sub Grupo Canetas mas não conseguiu gravar o ID "
                         "da Loja no banco: \r",
                         0),
            0u);
  EXPECT_NE(sub[0].find(" (ID na loja: 71)"), std::string::npos);
  EXPECT_EQ(sub[1], "S|0|Sub Grupo Lápis Criado com sucesso!");
  EXPECT_EQ(sub[2], "S|0|Sub Grupo Lápis Atualizado com sucesso");
  // Rows 1, 2 and 3 stay: group 1 and Canetas because their ids were not stored, and group 2
  // because it was never sent. Row 4 for Lápis is acknowledged.
  EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"1:-", "2:-", "3:-"}));
  EXPECT_EQ(Linhas("select GRUCOD, B9_LOJA_ID from CADGRU order by GRUCOD"),
            (std::vector<std::string>{"1|0", "2|0", "9|41"}));
  // Each made-but-unstored category keeps a record with its shop id, 61 for the group and 71 for
  // the subgroup.
  EXPECT_EQ(Criacoes(), (std::vector<std::string>{"2:1:61", "3:9_1:71"}));
  EXPECT_EQ(Expostos(TAREFA_GRUPOS, grupos.second) + Expostos(TAREFA_SUBGRUPOS, subgrupos.second),
            "");

  // The ERP takes ids again: the recorded ones are updated with, not created again.
  erp.Exec("drop trigger T_CADGRU");
  erp.Exec("drop trigger T_CADSUB");
  // Only one new creation is scripted, for Livros. The recorded ids need updates, not posts.
  plataforma.Roteiro("POST", Rota("/V1/categories"), {TRespostaPlataforma::Json(Id(62))});
  plataforma.Roteiro("PUT", Rota("/V1/categories/61"), {TRespostaPlataforma::Json(Id(61))});
  plataforma.Roteiro("PUT", Rota("/V1/categories/71"), {TRespostaPlataforma::Json(Id(71))});
  const size_t antes = Enviados().size();
  EXPECT_EQ(Rodar(TAREFA_GRUPOS).first, 0);
  EXPECT_EQ(Rodar(TAREFA_SUBGRUPOS).first, 0);
  // Papelaria is updated as 61, Livros is created, and Canetas is updated as 71 under parent 41.
  // No category is created a second time.
  EXPECT_EQ(EnviadosDesde(antes),
            (std::vector<std::string>{
                "PUT /rest/default/V1/categories/61 "
                R"({"category":{"id":"61","name":"Papelaria","is_active":true,)"
                R"("include_in_menu":true,"level":1,"position":1}})",
                "POST /rest/default/V1/categories "
                R"({"category":{"id":"","name":"Livros","is_active":true,)"
                R"("include_in_menu":true,"level":1,"position":1}})",
                "PUT /rest/default/V1/categories/71 "
                R"({"category":{"id":71,"name":"Canetas","is_active":true,)"
                R"("include_in_menu":true,"level":2,"position":1,"parent_id":41}})"}));
  EXPECT_EQ(Linhas("select GRUCOD, B9_LOJA_ID from CADGRU order by GRUCOD"),
            (std::vector<std::string>{"1|61", "2|62", "9|41"}));
  EXPECT_EQ(Linhas("select SUBCOD, F1_LOJA_ID from CADSUB order by SUBCOD"),
            (std::vector<std::string>{"1|71", "2|72"}));
  EXPECT_EQ(Criacoes(), std::vector<std::string>{});
  EXPECT_EQ(FilaRestante(), std::vector<std::string>{});
}

// An answer of 200 without an id the ERP can keep ends the category send, with no id written
// and nothing acknowledged; what was answered before stays acknowledged. A creation so
// answered may have been made: its record stays under way.
TEST_F(MagentoRest, AGroupAnswerWithoutAUsableIdEndsTheSend) {
  // Papelaria, Livros and Brinquedos are queued in that order. Group 2, Livros, gets the unusable
  // answer, so Brinquedos is never reached.
  Grupo(1, "Papelaria", 0);
  Grupo(2, "Livros", 0);
  Grupo(3, "Brinquedos", 0);
  const std::string semNumero = R"(A resposta da loja não trouxe um "id" numérico: )";
  const std::string invalido = R"(A resposta da loja não trouxe um "id" de categoria válido: )";
  const struct {
    const char* Caso;
    // A group 2 id of 0 means it is created by POST, and 12 means it is updated at
    // "/categories/12".
    int IdNoErp;  // group 2's: 0 is created, 12 updated
    std::string Resposta;
    std::string Motivo;
    // The creation records expected after the run. A creation may have been made, so it keeps one,
    // while an update keeps none.
    std::vector<std::string> Registro;
  } casos[] = {
      {"a creation, an id that is no number",
       0,
       R"({"id":"quarenta"})",
       semNumero + R"({"id":"quarenta"})",
       {"2:2:-"}},
      {"a creation, id 0", 0, R"({"id":0})", invalido + R"({"id":0})", {"2:2:-"}},
      {"a creation, an id past the ERP's",
       0,
       R"({"id":4294967338})",
       invalido + R"({"id":4294967338})",
       {"2:2:-"}},
      {"an update, id 0", 12, R"({"id":0})", invalido + R"({"id":0})", {}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Caso);
    // Resets every group's id to 0 except group 2's, which takes this case's value.
    erp.Exec("update CADGRU set B9_LOJA_ID = iif(GRUCOD = 2, " + std::to_string(c.IdNoErp) +
             ", 0)");
    loja.Exec("delete from LOGTAREFA");
    for (int g = 1; g <= 3; ++g) Fila(g, "CADGRU", std::to_string(g));
    const std::string resposta = c.Resposta;
    // Papelaria gets 41 and Brinquedos 43. Every other POST, which in practice means Livros, gets
    // the case's answer.
    plataforma.Rota("POST", Rota("/V1/categories"), [resposta](const TRequisicaoRecebida& r) {
      if (r.Corpo.find("Papelaria") != std::string::npos) return TRespostaPlataforma::Json(Id(41));
      if (r.Corpo.find("Brinquedos") != std::string::npos) return TRespostaPlataforma::Json(Id(43));
      return TRespostaPlataforma::Json(resposta);
    });
    plataforma.Rota("PUT", Rota("/V1/categories/12"), [resposta](const TRequisicaoRecebida&) {
      return TRespostaPlataforma::Json(resposta);
    });
    const size_t antes = Enviados().size();
    const auto [codigo, saida] = Rodar(TAREFA_GRUPOS);
    EXPECT_EQ(codigo, 0) << saida;
    // Two requests are made: Papelaria and group 2. The send ends at group 2 before Brinquedos.
    EXPECT_EQ(Enviados().size(), antes + 2);
    EXPECT_EQ(
        Passos(TAREFA_GRUPOS),
        (std::vector<std::string>{"S|0|Grupo Papelaria Atualizado com sucesso",
                                  "N|0|Não foi possível Criar o Grupo Livros \r" + c.Motivo}));
    // Papelaria's row is acknowledged. Group 2's row stays because no id was written, and group
    // 3's stays because it was never sent.
    EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"2:-", "3:-"}));
    // Papelaria stores 41, while groups 2 and 3 keep their earlier ids.
    EXPECT_EQ(Linhas("select GRUCOD, B9_LOJA_ID from CADGRU order by GRUCOD"),
              (std::vector<std::string>{"1|41", "2|" + std::to_string(c.IdNoErp), "3|0"}));
    EXPECT_EQ(Criacoes(), c.Registro);
    // Clearing the queue and records lets the next case queue the three groups afresh.
    erp.Exec("delete from UP_LOJA_VIRTUAL");
    loja.Exec("delete from CRIACAO_NA_LOJA");
  }
}

// --- products and stock ----------------------------------------------------------------------

TEST_F(MagentoRest, ProductsArePostedWhenNewAndPutBySkuOtherwiseEachOnItsOwn) {
  // Product 1 has a store row with no shop id and descriptions with CRLF line breaks, so it is
  // created. Products 2 and 3 have string ids 77 and 78 and are updated by SKU.
  Catalogo();
  ProdutoERP({.ProCod = 1, .Nome = "caneta azul", .Ref = "CAN-1", .Disp = 5, .Preco = 2.5});
  ProdutoNaLoja(1, 14, std::nullopt, std::nullopt, "Tinta azul\r\nPonta fina", "Azul\r\nFina");
  ProdutoERP({.ProCod = 2, .Nome = "lapis", .Ref = "A/B 1", .Disp = 0, .Preco = 1});
  ProdutoNaLoja(2, 14, std::nullopt, "77");
  ProdutoERP({.ProCod = 3, .Nome = "borracha", .Ref = "BOR-3", .Disp = 2, .Preco = 0.75});
  ProdutoNaLoja(3, 14, std::nullopt, "78");
  for (int p = 1; p <= 3; ++p) Fila(p, "CADPRO", std::to_string(p));
  plataforma.Roteiro("POST", Rota("/V1/products"), {TRespostaPlataforma::Json(Id(501))});
  // The route path holds the raw SKU "A/B 1". The request itself is expected percent-encoded as
  // "A%2FB%201", so the SKU stays one path segment.
  plataforma.Roteiro("PUT", Rota("/V1/products/A/B 1"),
                     {TRespostaPlataforma::Json(
                         R"({"message":"The value of attribute \"name\" is invalid"})", 400)});
  plataforma.Roteiro("PUT", Rota("/V1/products/BOR-3"), {TRespostaPlataforma::Json(Id(78))});

  const auto [codigo, saida] = Rodar(TAREFA_PRODUTOS);
  EXPECT_EQ(codigo, 0) << saida;
  // The full product body, with the categories 41 and 51 from Catalogo. The id appears only on
  // updates. Price and quantity are numbers, e.g. 1 is sent as "1.0" and a quantity of 5 as "5.0".
  const auto corpo = [](const std::string& pId, const std::string& pSku, const std::string& pNome,
                        const std::string& pPreco, const std::string& pQtd, bool pDisponivel,
                        const std::string& pDescricao, const std::string& pCurta) {
    return R"({"product":{)" + pId + R"("sku":")" + pSku + R"(","name":")" + pNome +
           R"(","price":)" + pPreco +
           R"(,"status":1,"visibility":4,"attribute_set_id":4,"type_id":"simple",)"
           R"("extension_attributes":{"category_links":[{"position":0,"category_id":41},)"
           R"({"position":1,"category_id":51}],"stock_item":{"qty":)" +
           pQtd + R"(,"is_in_stock":)" + (pDisponivel ? "true" : "false") +
           R"(}},"custom_attributes":[{"attribute_code":"description","value":")" + pDescricao +
           R"("},{"attribute_code":"short_description","value":")" + pCurta + R"("}]}})";
  };
  const auto enviados = Enviados();
  ASSERT_EQ(enviados.size(), 3u) << ::testing::PrintToString(enviados);
  // The name is capitalised word by word ("caneta azul" becomes "Caneta Azul"), and each CRLF in
  // the descriptions becomes "<br>".
  EXPECT_EQ(enviados[0], "POST /rest/default/V1/products " +
                             corpo("", "CAN-1", "Caneta Azul", "2.5", "5.0", true,
                                   "Tinta azul<br>Ponta fina", "Azul<br>Fina"));
  // Lapis is sent with is_in_stock true despite a quantity of 0. In the product send that flag
  // does not follow the quantity.
  EXPECT_EQ(enviados[1], "PUT /rest/default/V1/products/A%2FB%201 " +
                             corpo(R"("id":77,)", "A/B 1", "Lapis", "1.0", "0.0", true, "", ""));
  EXPECT_EQ(enviados[2],
            "PUT /rest/default/V1/products/BOR-3 " +
                corpo(R"("id":78,)", "BOR-3", "Borracha", "0.75", "2.0", true, "", ""));
  // The refused update is logged as a failed creation with the product's ERP name, not its SKU.
  EXPECT_EQ(Passos(TAREFA_PRODUTOS),
            (std::vector<std::string>{"S|0|CAN-1 Atualizado com sucesso!",
                                      "N|0|Não foi possível Criar o Produto lapis \r400 -> "
                                      R"({"message":"The value of attribute \"name\" is invalid"})",
                                      "S|0|BOR-3 Atualizado com sucesso!"}));
  // Product 1's new id 501 is written to its store row, while 77 and 78 stay.
  EXPECT_EQ(Linhas("select AQ_PROCOD, AQ_LOJAVIRTUAL_CODIGO_STRING from PRODUTO_LOJA where "
                   "AQ_AK_ID = 14 order by AQ_PROCOD"),
            (std::vector<std::string>{"1|501", "2|77", "3|78"}));
  // Only the refused product's row stays queued.
  EXPECT_EQ(FilaRestante(), std::vector<std::string>{"2:-"});
  EXPECT_EQ(Expostos(TAREFA_PRODUTOS, saida), "");
}

// A product without a PRODUTO_LOJA row of store 14 is still sent; the shop's id is kept, so
// the next send, and the next entry of the same send (a product changed twice before its
// first send), update it instead of creating it again.
TEST_F(MagentoRest, AProductWithoutAStoreRowIsCreatedOnceAndUpdatedByTheNextEntry) {
  std::atomic<int> criados{0};
  ProdutoSemLinhaDaLoja(criados);
  const struct {
    // Each case lists, for each run, the queue rows to add. A single entry {1, 2} means the
    // product was queued twice before any send.
    const char* Caso;
    std::vector<std::vector<int>> Execucoes;  // the queue rows added before each run
  } casos[] = {
      {"queued again after the first send", {{1}, {2}}},
      {"queued twice before its first send", {{1, 2}}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Caso);
    // Removing the store row makes product 1 unknown to the store again in every case.
    erp.Exec("delete from PRODUTO_LOJA");
    loja.Exec("delete from LOGTAREFA");
    // The requests of the previous case are checked before they are cleared, since TearDown will
    // see only this case's.
    EXPECT_EQ(contrato.Violacoes(plataforma.Requisicoes(), Prefixo, TOKEN),
              std::vector<std::string>{});
    plataforma.LimparRequisicoes();
    criados = 0;
    for (const auto& linhas : c.Execucoes) {
      for (int id : linhas) Fila(id, "CADPRO", "1");
      const auto [codigo, saida] = Rodar(TAREFA_PRODUTOS);
      EXPECT_EQ(codigo, 0) << saida;
      EXPECT_EQ(FilaRestante(), std::vector<std::string>{});
      // After every run the product's store row holds id 501 under store 14, including after the
      // first creation.
      EXPECT_EQ(
          Linhas("select AQ_PROCOD, AQ_AK_ID, AQ_LOJAVIRTUAL_CODIGO_STRING from PRODUTO_LOJA"),
          std::vector<std::string>{"1|14|501"});
    }
    // Across the whole case there is one creation and one update. The second entry or run used the
    // kept id instead of posting again.
    EXPECT_EQ(EnviosDeProduto(), (std::vector<std::string>{"POST /rest/default/V1/products",
                                                           "PUT /rest/default/V1/products/CAN-1"}));
    const auto put = plataforma.Requisicoes("PUT", Rota("/V1/products/CAN-1"));
    ASSERT_EQ(put.size(), 1u);
    // The update carries the id kept from the creation.
    EXPECT_EQ(TJSONValue::parse(put[0].Corpo)["product"]["id"], 501);
    EXPECT_EQ(Passos(TAREFA_PRODUTOS),
              (std::vector<std::string>{"S|0|CAN-1 Atualizado com sucesso!",
                                        "S|0|CAN-1 Atualizado com sucesso!"}));
  }
}

// A new product that the ERP's own programs hold while a run creates it on the shop: an
// update left open longer than the run, or a snapshot that read it before and saves it after.
// The run creates it once and keeps its id; the ERP's save commits; the next run updates it.
TEST_F(MagentoRest, ANewProductTheERPHoldsIsCreatedOnceAndTheERPsSaveCommits) {
  std::atomic<int> criados{0};
  ProdutoSemLinhaDaLoja(criados);
  // One pass keeps the ERP's update open, and the other reads the product in a snapshot before the
  // run and saves after it. Both must end with a single creation.
  for (const TIsolation sessao : {TIsolation::ReadCommitted, TIsolation::Snapshot}) {
    SCOPED_TRACE(sessao == TIsolation::Snapshot ? "snapshot" : "update left open");
    erp.Exec("delete from PRODUTO_LOJA");
    plataforma.LimparRequisicoes();
    criados = 0;
    Fila(1, "CADPRO", "1");
    // The test expects an empty string from this run, which it treats as success of both the run
    // and the ERP session's save.
    EXPECT_EQ(RodarComSessaoERP(TAREFA_PRODUTOS, 1, sessao), "");
    EXPECT_EQ(Linhas("select AQ_PROCOD, AQ_AK_ID, AQ_LOJAVIRTUAL_CODIGO_STRING from PRODUTO_LOJA"),
              std::vector<std::string>{"1|14|501"});
    EXPECT_EQ(FilaRestante(), std::vector<std::string>{});
    // A second queue row for the same product shows that the next run updates it instead of
    // creating it.
    Fila(2, "CADPRO", "1");
    const auto [codigo, saida] = Rodar(TAREFA_PRODUTOS);
    EXPECT_EQ(codigo, 0) << saida;
    EXPECT_EQ(EnviosDeProduto(), (std::vector<std::string>{"POST /rest/default/V1/products",
                                                           "PUT /rest/default/V1/products/CAN-1"}));
    EXPECT_EQ(FilaRestante(), std::vector<std::string>{});
  }
}

// Queue ids are drawn when a change is queued, not when it commits: a change of the product
// with a lower id that commits while the send is out was never read, so it stays for the
// next run, which sends what it changed.
TEST_F(MagentoRest, ALowerIdRowCommittedDuringTheSendStaysAndTheNextRunSendsIt) {
  Catalogo();
  ProdutoERP({.ProCod = 1, .Nome = "caneta", .Ref = "CAN-1", .Disp = 5, .Preco = 2.5});
  // The product already has shop id 501, so every send is an update.
  ProdutoNaLoja(1, 14, std::nullopt, "501");
  // Queue row 20 is the only one present when the run reads the queue.
  Fila(20, "CADPRO", "1");
  std::atomic<int> chamadas{0};
  plataforma.Rota("PUT", Rota("/V1/products/CAN-1"), [this, &chamadas](const TRequisicaoRecebida&) {
    // Only the first PUT changes the price and queues row 10. Row 10 has a lower id than row 20,
    // and it commits while the send is still out.
    if (chamadas++ == 0) {
      erp.Exec("update CADPRO set PROTAB1 = 9.99 where PROCOD = 1");
      Fila(10, "CADPRO", "1");
    }
    return TRespostaPlataforma::Json(Id(501));
  });
  // The first run must leave row 10 for the next one, and the second run must leave nothing.
  for (const auto& [execucao, restante] :
       {std::pair{1, std::vector<std::string>{"10:-"}}, std::pair{2, std::vector<std::string>{}}}) {
    SCOPED_TRACE(execucao);
    const auto [codigo, saida] = Rodar(TAREFA_PRODUTOS);
    EXPECT_EQ(codigo, 0) << saida;
    EXPECT_EQ(FilaRestante(), restante) << ::testing::PrintToString(Log(TAREFA_PRODUTOS));
  }
  const auto put = plataforma.Requisicoes("PUT", Rota("/V1/products/CAN-1"));
  ASSERT_EQ(put.size(), 2u);
  // The first PUT carries the price read before the change, 2.5. The second carries 9.99, which
  // only the second run read.
  EXPECT_EQ(TJSONValue::parse(put[0].Corpo)["product"]["price"], 2.5);
  EXPECT_EQ(TJSONValue::parse(put[1].Corpo)["product"]["price"], 9.99);
  EXPECT_EQ(plataforma.Requisicoes("POST", Rota("/V1/products")).size(), 0u);
  EXPECT_EQ(Linhas("select AQ_PROCOD, AQ_LOJAVIRTUAL_CODIGO_STRING from PRODUTO_LOJA"),
            std::vector<std::string>{"1|501"});
}

TEST_F(MagentoRest, StockIsPutBySkuAndARefusalLeavesTheOthersGoing) {
  Catalogo();
  ProdutoERP({.ProCod = 1, .Nome = "caneta", .Ref = "CAN-1", .Disp = 5, .Preco = 2.5});
  // Products 1 and 2 have string ids 501 and 502. Product 2 is made inactive, and product 3 has
  // only an integer code.
  ProdutoNaLoja(1, 14, std::nullopt, "501");
  ProdutoERP({.ProCod = 2, .Nome = "lapis", .Ref = "LAP-2", .Disp = 0, .Preco = 1});
  ProdutoNaLoja(2, 14, std::nullopt, "502");
  erp.Exec("update CADPRO set INATIVO = 'S' where PROCOD = 2");  // not available
  // Known to the shop by its integer code alone: sent without an id.
  ProdutoERP({.ProCod = 3, .Nome = "borracha", .Ref = "BOR 3", .Disp = 2, .Preco = 1});
  ProdutoNaLoja(3, 14, 503, std::nullopt);
  for (int p = 1; p <= 3; ++p) Fila(p, "ESTOQUE", std::to_string(p));
  // The update of CAN-1 is refused with a 404. The other two must still be sent.
  plataforma.Roteiro("PUT", Rota("/V1/products/CAN-1"),
                     {TRespostaPlataforma::Json(R"({"message":"Stock item not found"})", 404)});
  plataforma.Roteiro("PUT", Rota("/V1/products/LAP-2"), {TRespostaPlataforma::Json(Id(502))});
  plataforma.Roteiro("PUT", Rota("/V1/products/BOR 3"), {TRespostaPlataforma::Json(Id(503))});

  const auto [codigo, saida] = Rodar(TAREFA_ESTOQUE);
  EXPECT_EQ(codigo, 0) << saida;
  // The stock body holds only the id and the stock item. The inactive LAP-2 is sent as out of
  // stock, and the space in "BOR 3" is sent encoded as "%20".
  EXPECT_EQ(
      Enviados(),
      (std::vector<std::string>{
          "PUT /rest/default/V1/products/CAN-1 "
          R"({"product":{"id":501,"extension_attributes":{"stock_item":{"qty":5.0,"is_in_stock":true}}}})",
          "PUT /rest/default/V1/products/LAP-2 "
          R"({"product":{"id":502,"extension_attributes":{"stock_item":{"qty":0.0,"is_in_stock":false}}}})",
          "PUT /rest/default/V1/products/BOR%203 "
          R"({"product":{"extension_attributes":{"stock_item":{"qty":2.0,"is_in_stock":true}}}})"}));
  // Stock failures say "atualizar", not "Criar", and use the product's ERP name.
  EXPECT_EQ(Passos(TAREFA_ESTOQUE),
            (std::vector<std::string>{"N|0|Não foi possível atualizar o Produto caneta \r404 -> "
                                      R"({"message":"Stock item not found"})",
                                      "S|0|LAP-2 Atualizado com sucesso!",
                                      "S|0|BOR 3 Atualizado com sucesso!"}));
  // Only CAN-1's row stays queued.
  EXPECT_EQ(FilaRestante(), std::vector<std::string>{"1:-"});
  EXPECT_EQ(Expostos(TAREFA_ESTOQUE, saida), "");
}

// An item whose acknowledgement fails (the ERP refuses the queue row's delete) has that
// failure as its one line, whichever send it was: the subgroup's two lines both wait.
TEST_F(MagentoRest, AnItemWhoseAcknowledgementFailsHasItsFailureLineOnly) {
  Catalogo();
  // With '41' as the group's string id, the group send updates category 41 instead of creating it.
  erp.Exec("update CADGRU set B9_LOJA_ID_STRING = '41' where GRUCOD = 1");
  SubGrupo(1, 2, "Lápis", 52);
  ProdutoERP({.ProCod = 1, .Nome = "caneta", .Ref = "CAN-1", .Disp = 5, .Preco = 2.5});
  ProdutoNaLoja(1, 14, std::nullopt, "501");
  plataforma.Rota("PUT", Rota("/V1/products/CAN-1"),
                  [](const TRequisicaoRecebida&) { return TRespostaPlataforma::Json(Id(501)); });
  plataforma.Rota("PUT", Rota("/V1/categories/41"),
                  [](const TRequisicaoRecebida&) { return TRespostaPlataforma::Json(Id(41)); });
  plataforma.Rota("PUT", Rota("/V1/categories/52"),
                  [](const TRequisicaoRecebida&) { return TRespostaPlataforma::Json(Id(52)); });
  // The ERP is made to refuse deleting queue rows, so every send succeeds on the shop but cannot
  // acknowledge its row.
  RecusarExclusaoDaFila();
  const struct {
    int Tarefa;
    const char* Tabela;
    const char* Chave;
  } casos[] = {{TAREFA_PRODUTOS, "CADPRO", "1"},
               {TAREFA_ESTOQUE, "ESTOQUE", "1"},
               {TAREFA_GRUPOS, "CADGRU", "1"},
               {TAREFA_SUBGRUPOS, "CADSUB", "1_2"}};
  std::vector<std::string> restante;
  for (int i = 0; i < 4; ++i) {
    const auto& c = casos[i];
    SCOPED_TRACE(c.Tabela);
    // Each case gets its own queue row, 301 to 304. The expected failure line starts with
    // "N|<row>|<table> <key>".
    const std::string linha = std::to_string(301 + i);
    Fila(301 + i, c.Tabela, c.Chave);
    const auto [codigo, saida] = Rodar(c.Tarefa);
    EXPECT_EQ(codigo, 0) << saida;
    // An empty result means the task logged only the acknowledgement failure for that row. Even
    // the subgroup's usual two success lines are absent.
    EXPECT_EQ(
        SoFalhasDeConfirmacao(Passos(c.Tarefa), {"N|" + linha + "|" + c.Tabela + " " + c.Chave}),
        "");
    // The rows are never deleted, so each case adds its own row, flagged S, to those already left.
    restante.push_back(linha + ":S");
    EXPECT_EQ(FilaRestante(), restante);
  }
}

// --- orders --------------------------------------------------------------------------------

TJSONValue Endereco(const std::string& pUf, const std::string& pCidade, const std::string& pCep,
                    std::vector<std::string> pRuas) {
  // An address as the shop sends it, with the street as a list of lines. The importer joins them
  // with spaces.
  return {{"region_code", pUf}, {"city", pCidade}, {"postcode", pCep}, {"street", pRuas}};
}

// Price, quantity and total are JSON values, so a test can send numbers, numeric text like "1.5",
// or text like "x".
TJSONValue ItemM2(const std::string& pSku, TJSONValue pPreco, TJSONValue pQtd, TJSONValue pTotal) {
  return {{"sku", pSku},
          {"price", std::move(pPreco)},
          {"qty_ordered", std::move(pQtd)},
          {"row_total", std::move(pTotal)}};
}

// Every order has the same totals, customer, payment and addresses. Only the number and items
// change. The shipping address sits in the second shipping assignment under extension_attributes,
// and the first assignment holds only an empty items list.
TJSONValue PedidoM2(const std::string& pNumero, std::vector<TJSONValue> pItens) {
  TJSONValue itens = TJSONValue::array();
  for (auto& i : pItens) itens.push_back(std::move(i));
  return {
      {"increment_id", pNumero},
      {"created_at", "2026-11-03 18:22:10"},
      {"base_grand_total", 37.5},
      {"base_shipping_amount", 12},
      {"customer_firstname", "Ana"},
      {"customer_lastname", "Souza"},
      {"customer_email", "ana@example.com"},
      {"customer_taxvat", "123.456.789-09"},
      {"payment", {{"method", "checkmo"}, {"amount_ordered", 37.5}}},
      {"billing_address", Endereco("SC", "São José", "88101000", {"Rua \"A\"", "10"})},
      {"extension_attributes",
       {{"shipping_assignments",
         TJSONValue::array({{{"items", TJSONValue::array()}},
                            {{"shipping",
                              {{"address", Endereco("SC", "Florianópolis", "88010000",
                                                    {"Av. Beira-Mar", "200", "apto 3"})}}}}})}}},
      {"items", std::move(itens)}};
}

std::string Lista(std::vector<TJSONValue> pPedidos) {
  TJSONValue itens = TJSONValue::array();
  for (auto& p : pPedidos) itens.push_back(std::move(p));
  // Wraps the orders as the search answer, with total_count equal to the number of orders.
  return TJsonUtil::ToText(TJSONValue{{"items", itens}, {"total_count", itens.size()}});
}

// Order tests need ERP products whose references match the SKUs CAN-1 and LAP-2. Item SKUs are
// looked up by reference.
class MagentoRestPedidos : public MagentoRest {
protected:
  void SetUp() override {
    MagentoRest::SetUp();
    erp.Exec("insert into CADPRO (PROCOD, PRONOME, PROREF, PROORI, PROUNI, INATIVO, PROCUSTO) "
             "values (1, 'Caneta', 'CAN-1', '789', 'UN', 'N', 1.25)");
    erp.Exec("insert into CADPRO (PROCOD, PRONOME, PROREF, PROORI, PROUNI, INATIVO, PROCUSTO) "
             "values (2, 'Lápis', 'LAP-2', '790', 'UN', 'N', 0.5)");
  }
  // Replaces the answer to the orders search. Every GET of /V1/orders gets this same answer.
  void Responder(TRespostaPlataforma pResposta) {
    plataforma.Rota("GET", Rota("/V1/orders"),
                    [pResposta](const TRequisicaoRecebida&) { return pResposta; });
  }
};

TEST_F(MagentoRestPedidos, PendingOrdersAreAskedOnceAndMappedFieldByField) {
  // Order 102 has a SKU no ERP product has, so it is dropped and logged. Order 101 has an item
  // whose price is text and whose total is not a number.
  Responder(TRespostaPlataforma::Json(
      Lista({PedidoM2("000000101", {ItemM2("CAN-1", 2.5, 3, 7.5), ItemM2("LAP-2", "1.5", 2, "x")}),
             PedidoM2("000000102", {ItemM2("LAP-2", 1, 1, 1), ItemM2("NAO-EXISTE", 1, 1, 1)}),
             PedidoM2("000000103", {ItemM2("CAN-1", 2, 1, 2)})})));
  const auto pedidos = Conector()->getPedidos(TAREFA_PEDIDOS);

  const auto get = plataforma.Requisicoes("GET", Rota("/V1/orders"));
  ASSERT_EQ(get.size(), 1u);
  // The orders search carries the token as a Bearer header, and it is the only GET made.
  EXPECT_EQ(get[0].Cabecalho("Authorization"), std::string("Bearer ") + TOKEN);
  const std::string filtro = "searchCriteria[filter_groups][0][filters][0]";
  // The only query parameters are those of a single filter: status equal to "pending".
  EXPECT_EQ(get[0].Parametros,
            (std::multimap<std::string, std::string>{{filtro + "[condition_type]", "eq"},
                                                     {filtro + "[field]", "status"},
                                                     {filtro + "[value]", "pending"}}));

  // Two orders come back, because order 102 is dropped whole.
  ASSERT_EQ(pedidos->size(), 2u);
  const TPedido& p = *(*pedidos)[0];
  // NumSite is the increment_id read as a number, so "000000101" gives 101. The text keeps its
  // leading zeros.
  EXPECT_EQ(p.NumSite, 101);
  EXPECT_EQ(p.NumeroDoPedidoNaLoja, "000000101");
  EXPECT_EQ(p.B5_AK_ID, 14);
  EXPECT_EQ(p.ValorTotal, 37.5);
  EXPECT_EQ(p.ValorFrete, 12);
  // Only the date is kept, so "2026-11-03 18:22:10" becomes midnight of that day.
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn", p.Data), "2026-11-03 00:00");
  const TCliente& c = *p.Cliente;
  // The name is upper-cased, and the tax id keeps only digits: "123.456.789-09" becomes
  // "12345678909".
  EXPECT_EQ(c.Nome, "ANA SOUZA");
  EXPECT_EQ(c.Email, "ana@example.com");
  EXPECT_EQ(c.CPF, "12345678909");
  // The billing street drops the quotes from "Rua \"A\"" and keeps its case. The shipping street
  // is upper-cased, and its three lines are joined with spaces.
  EXPECT_EQ(c.UF + "|" + c.Cidade + "|" + c.Cep + "|" + c.Endereco,
            "SC|São José|88101000|Rua A 10");
  EXPECT_EQ(c.EntUF + "|" + c.EntCidade + "|" + c.EntCep + "|" + c.EntEndereco,
            "SC|Florianópolis|88010000|AV. BEIRA-MAR 200 APTO 3");
  EXPECT_EQ(p.FormaPagamento, "checkmo");
  ASSERT_EQ(p.Itens->Count(), 2u);
  const auto item = [&](size_t i) {
    const TItemPedido& t = *(*p.Itens)[i];
    return std::to_string(t.PSEQ) + "|" + t.PREF + "|" + std::to_string(t.Produto->ProCod) + "|" +
           std::to_string(t.ValorUnitario) + "|" + std::to_string(t.QTD) + "|" +
           std::to_string(t.pedtot);
  };
  // Item fields as PSEQ|reference|product code|unit price|quantity|total. PSEQ counts from 1 in
  // the order of the items.
  EXPECT_EQ(item(0), "1|CAN-1|1|2.500000|3.000000|7.500000");
  // The price "1.5" is read as the number 1.5, while the total "x" becomes 0.
  EXPECT_EQ(item(1), "2|LAP-2|2|1.500000|2.000000|0.000000") << "a total that is no number is 0";
  EXPECT_EQ((*pedidos)[1]->NumeroDoPedidoNaLoja, "000000103");
  // The dropped order gives a single log line naming the order number and the missing SKU.
  EXPECT_EQ(
      Log(TAREFA_PEDIDOS),
      std::vector<std::string>{"N|0|Pedido: 000000102 -> Produto [NAO-EXISTE] não localizado"});
  EXPECT_EQ(Expostos(TAREFA_PEDIDOS), "");
}

// The HTTP trace is decided when the run sets up its client: a Debug.txt made later gets no
// request or answer lines.
TEST_F(MagentoRestPedidos, WithoutDebugTxtAtTheStartTheRunTracesNothing) {
  Responder(TRespostaPlataforma::Json(Lista({PedidoM2("000000101", {ItemM2("CAN-1", 1, 1, 1)})})));
  // Debug.txt is missing when the connector is built and present when it downloads. The expected
  // trace shows that only the file's presence at construction counts.
  std::filesystem::remove(home / "Debug.txt");
  const auto conector = Conector();
  std::ofstream(home / "Debug.txt").close();
  EXPECT_EQ(conector->getPedidos(TAREFA_PEDIDOS)->size(), 1u);
  EXPECT_EQ(Trace().find("/V1/orders"), std::string::npos) << Trace();
  EXPECT_EQ(Trace().find("increment_id"), std::string::npos) << Trace();
}

TEST_F(MagentoRestPedidos, AnAnswerThatCannotBeReadEndsTheDownload) {
  struct TCaso {
    const char* Nome;
    TRespostaPlataforma Resposta;
    std::string Mensagem;
  };
  // Each answer must make getPedidos throw with the exact message. Reading an order ends the
  // download instead of skipping it.
  const std::vector<TCaso> casos = {
      {"an items entry that is no object", TRespostaPlataforma::Json(R"({"items":[5]})"),
       "Erro ao converter JSON \"5\""},
      {"an increment_id that is no number",
       TRespostaPlataforma::Json(Lista({PedidoM2("A-101", {ItemM2("CAN-1", 1, 1, 1)})})),
       "O pedido da loja tem o número (increment_id) inválido 'A-101'"},
      {"a refusal", TRespostaPlataforma::Json(R"({"message":"Consumer is not authorized"})", 401),
       R"(Não foi possível baixar os pedidos da loja: 401 -> {"message":"Consumer is not authorized"})"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Nome);
    Responder(c.Resposta);
    try {
      Conector()->getPedidos(TAREFA_PEDIDOS);
      ADD_FAILURE() << "the download went on";
    } catch (const Exception& e) {
      EXPECT_EQ(e.what(), c.Mensagem);
    }
  }
}

// Operation 2 imports the shop's orders once: the second run finds them in the ERP already.
TEST_F(MagentoRestPedidos, AnOrderTaskImportsEachOrderOnce) {
  // The ERP rows an order import needs: the company, the cities of both addresses, the seller, the
  // carrier, the payment type, the conditions with the shop's "checkmo" mapped to "A VISTA", and
  // the operation nature.
  erp.Exec("insert into CADEMP (EMPNOME, CONTR_LOTE, EMPCGC, EMPCOD, EMPUF) values "
           "('Empresa', 'N', '12.345.678/0001-90', 1, 'SC')");
  erp.Exec("insert into PARAMETRO values (316, '2')");
  erp.Exec("insert into CADCID values (1, 'SÃO JOSÉ', 4216602, 'SC', '88100000', '88122999')");
  erp.Exec("insert into CADCID values (2, 'FLORIANÓPOLIS', 4205407, 'SC', '88000000', '88099999')");
  erp.Exec("insert into CADVEN (VENCOD, VENNOME, VENTIPO) values (7, 'Vendedor Web', 'I')");
  erp.Exec("insert into CADTRA values (2, 'TRANSPORTES SUL')");
  erp.Exec("insert into CADCAR (CARCOD, CARTIPO) values (3, 'BOLETO')");
  erp.Exec("insert into CADCND (CNDCOD, CNDDESC) values (1, 'A VISTA')");
  loja.Exec("insert into DEPARA_CND (ID, DESCRICAO_LOJA, DESCRICAO_VORN) values (1, 'checkmo', "
            "'A VISTA')");
  erp.Exec("insert into NATOPE values ('5102', 'N', 'S', 'S', 'N', 'S', null)");
  for (const char* padrao : {"('CLIRAM', '5')", "('VENCOD', '7')", "('BANCOD', '001')",
                             "('CARCOD', '3')", "('TRACOD', '2')"})
    erp.Exec(std::string("insert into CONFIG_FIELDS values ('CADCLI', ") + (padrao + 1));
  TJSONValue segundo = PedidoM2("000000202", {ItemM2("LAP-2", 1.5, 4, 6)});
  // The second order's customer has a company tax id, which is stored as digits only.
  segundo["customer_taxvat"] = "12.345.678/0001-90";
  Responder(TRespostaPlataforma::Json(
      Lista({PedidoM2("000000201", {ItemM2("CAN-1", 2.5, 3, 7.5)}), segundo})));

  const auto primeira = Rodar(TAREFA_PEDIDOS);
  EXPECT_EQ(primeira.first, 0) << primeira.second;
  const auto linhas = [&] {
    return Linhas("select r.B5_LOJAVIRTUAL_NUMERO, r.B5_AK_ID, c.CLICGC from PEDRES r join "
                  "CADCLI c on c.CLICOD = r.CLICOD order by r.PEDNUM");
  };
  // Each imported order is stored with its shop number and store 14, and each customer with its
  // digits-only tax id.
  EXPECT_EQ(linhas(),
            (std::vector<std::string>{"000000201|14|12345678909", "000000202|14|12345678000190"}))
      << ::testing::PrintToString(Log(TAREFA_PEDIDOS));
  // The items keep the ERP product codes and quantities: 3 of CAN-1, then 4 of LAP-2.
  EXPECT_EQ(Linhas("select i.PPRO, i.PQTD from PEDPRO i join PEDRES r on r.PEDNUM = i.PNUM "
                   "order by r.PEDNUM"),
            (std::vector<std::string>{"1|3", "2|4"}));

  const auto segunda = Rodar(TAREFA_PEDIDOS);
  EXPECT_EQ(segunda.first, 0) << segunda.second;
  // The second run downloads the same two pending orders but adds no order. Each is found in the
  // ERP already.
  EXPECT_EQ(linhas().size(), 2u) << ::testing::PrintToString(Log(TAREFA_PEDIDOS));
  EXPECT_EQ(plataforma.Requisicoes("GET", Rota("/V1/orders")).size(), 2u);
  EXPECT_EQ(Expostos(TAREFA_PEDIDOS, primeira.second + segunda.second), "");
}

// The shop makes a new product and its answer never arrives: lost on the way, or the run
// killed as it came. The next clean run finds it by its SKU (GET /V1/products/:sku), adopts
// its id and updates it: one product on the shop, its id in PRODUTO_LOJA, no record left.
TEST_F(MagentoRest, ALostAnswerOrAKilledRunStillGivesOneProductWithItsIdInTheERP) {
  Catalogo();
  // A catalogue that hands out ids from 501 and records each SKU created. It decides which answer
  // to lose and counts duplicates.
  TCatalogoSimulado catalogo{501};
  plataforma.Rota("POST", Rota("/V1/products"), [&catalogo](const TRequisicaoRecebida& r) {
    const TJSONValue corpo = TJSONValue::parse(r.Corpo, nullptr, false);
    // The product is created before the answer is decided, so when the answer is then lost the
    // shop still has it.
    const int64_t id = catalogo.Criar(corpo["product"].value("sku", ""));
    if (catalogo.PerderEsta()) return TRespostaPlataforma::ConexaoFechada();
    auto resposta = TRespostaPlataforma::Json(Id(static_cast<int>(id)));
    // The catalogue is told the answer went out only after it was built. A lost answer never
    // reaches this call.
    catalogo.Respondeu();
    return resposta;
  });
  for (const std::string ref : {"R1", "R2"}) {
    plataforma.Rota("GET", Rota("/V1/products/" + ref),
                    [&catalogo, ref](const TRequisicaoRecebida&) {
                      // The SKU lookup answers with the SKU and id of the product made, or with a
                      // 404 when none exists. A clean run uses this to find a product whose
                      // creation answer it never saw.
                      if (const int64_t id = catalogo.Id(ref))
                        return TRespostaPlataforma::Json(R"({"sku":")" + ref + R"(","id":)" +
                                                         std::to_string(id) + "}");
                      return TRespostaPlataforma::Json(
                          R"({"message":"The product that was requested doesn't exist."})", 404);
                    });
    plataforma.Rota("PUT", Rota("/V1/products/" + ref),
                    [&catalogo, ref](const TRequisicaoRecebida&) {
                      return TRespostaPlataforma::Json(Id(static_cast<int>(catalogo.Id(ref))));
                    });
  }
  // Each case uses a new product code and SKU (R1, R2 and so on), so the cases do not see each
  // other's products.
  int procod = 1;
  for (const TPerdaDaResposta& c : PERDAS_DA_RESPOSTA) {
    SCOPED_TRACE(c.Caso);
    const std::string ref = "R" + std::to_string(procod);
    ProdutoERP({.ProCod = procod, .Nome = "caneta " + ref, .Ref = ref, .Disp = 5, .Preco = 2.5});
    Fila(10 + procod, "CADPRO", std::to_string(procod));
    // The first run's creation answer is lost. The test expects that run to end by a signal
    // exactly when the case kills it.
    const TProcessoTeste::TFim primeira =
        RodarSemResposta(catalogo, c, [&] { return Iniciar(TAREFA_PRODUTOS); });
    EXPECT_EQ(primeira.PorSinal, c.Matar) << primeira.Saida;
    // The shop made the product once, even though its answer never arrived.
    ASSERT_EQ(catalogo.Ids(ref).size(), 1u);
    // A normal run follows. It must not create the product again, and it must store the product's
    // id.
    const auto [codigo, saida] = Rodar(TAREFA_PRODUTOS);
    EXPECT_EQ(codigo, 0) << saida;
    EXPECT_EQ(catalogo.Ids(ref).size(), 1u) << ::testing::PrintToString(EnviosDeProduto());
    // coalesce shows a row with no string id as "-", so a missing id is visible in the failure
    // message.
    const std::vector<std::string> ids =
        Linhas("select AQ_PROCOD || '|' || coalesce(AQ_LOJAVIRTUAL_CODIGO_STRING, '-') from "
               "PRODUTO_LOJA where AQ_AK_ID = 14");
    EXPECT_NE(std::find(ids.begin(), ids.end(),
                        std::to_string(procod) + "|" + std::to_string(catalogo.Id(ref))),
              ids.end())
        << ::testing::PrintToString(ids);
    EXPECT_EQ(FilaRestante(), std::vector<std::string>{});
    // No creation record is left once the product has been found and its id stored.
    EXPECT_EQ(ScalarOf(*lojaConn, "select count(*) from CRIACAO_NA_LOJA").AsInt64(), 0);
    ++procod;
  }
  // No SKU was created twice in any of the cases.
  EXPECT_EQ(catalogo.Duplicados(), 0);
}

}  // namespace
