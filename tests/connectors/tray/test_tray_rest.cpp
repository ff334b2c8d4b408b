// The Tray REST connector (store 13) on the real Firebird test server and the REST
// stand-in: construction and token, categories, products and stock, by real task runs and
// in process.
#include <algorithm>
#include <atomic>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <locale>
#include <optional>
#include <regex>
#include <set>
#include <utility>

#include "common/uException.h"
#include "common/uMascaraSegredos.h"
#include "model/uProduto.h"
#include "uTrayRestFixture.h"

namespace {

// Fixture for the Tray connector tests. It adds helpers that clear operation settings by name,
// build one product scenario for task 120, and list a JSON object's member names in order.
class TrayRest : public TTrayRestFixture {
protected:
  void SemParametro(const std::string& pNome) {
    loja.Exec("delete from PARAMETROS_OPERACAO where upper(PARNAME) = '" + pNome + "'");
  }
  // Which of the content settings each row sets; "" for no row.
  void Conteudos(const std::string& pEnviado, const std::string& pProduto) {
    // Both rows are removed first, so a case that leaves one setting empty really runs without it.
    // Otherwise the previous case's row would still be in place.
    SemParametro("CONTEUDO_ENVIADO");
    SemParametro("CONTEUDO_ENVIADO_PRODUTO");
    if (!pEnviado.empty()) Parametro(9102, 1, "CONTEUDO_ENVIADO", pEnviado);
    if (!pProduto.empty()) Parametro(9101, 9, "CONTEUDO_ENVIADO_PRODUTO", pProduto);
  }
  // Product 10 without a PRODUTO_LOJA row, and task 120 that sends it: each creation gets
  // the next id from 5001 (a second one would show as 5002), and 5001 can be updated.
  void ProdutoSemLinhaDaLoja(std::atomic<int>& pCriados) {
    EmpresaERP();
    Grupo(7, "Escolar", 57);
    SubGrupo(7, 1, "Cadernos", 900);
    ProdutoERP({10, "Caderno", "CAD-1", "7891234567895", 5, 10, 0.3, 7, 1});
    // The route answers every creation with 201. 5001 + pCriados++ gives 5001 for the first POST
    // and 5002 for a second one, so a repeated creation shows up in the stored id.
    plataforma.Rota("POST", "/products/", [&pCriados](const TRequisicaoRecebida&) {
      return TRespostaPlataforma::Json(
          RespostaTray(201, {{"id", std::to_string(5001 + pCriados++)}}), 201);
    });
    // Only id 5001 has an update route, so an update aimed at any other id finds no route of this
    // fixture.
    plataforma.Rota("PUT", "/products/5001", [](const TRequisicaoRecebida&) {
      return TRespostaPlataforma::Json(RespostaTray(200, {{"id", "5001"}}));
    });
    Tarefa(120, 9);
  }
  // Concatenating the key names, in the object's iteration order, with commas (no leading comma;
  // an empty object gives ""). The expected strings in the tests are not alphabetical, so the
  // checks depend on iteration following the body's member order.
  static std::string Membros(const TJSONValue& pObjeto) {
    std::string nomes;
    for (auto it = pObjeto.begin(); it != pObjeto.end(); ++it)
      nomes += (nomes.empty() ? "" : ",") + it.key();
    return nomes;
  }
};

// --- construction and token ------------------------------------------------------------------

TEST_F(TrayRest, TheContentSettingsMustBeOneOrTwoAndTheTokenIsAskedOnce) {
  // The two messages are compared whole, accent and quotes included, against Exception::Message().
  const std::string enviado = "Preencha o parametro \"Conteúdo Enviado\" (1 ou 2)";
  const std::string produto = "Preencha o parametro \"Conteúdo Enviado Produto\" (1 ou 2)";
  // Each row gives CONTEUDO_ENVIADO, CONTEUDO_ENVIADO_PRODUTO and the expected failure. Only "1"
  // and "2" build; " 2 " builds too, so surrounding spaces are ignored. "0", "3", "x" or a missing
  // row fail with the message of the setting at fault.
  const struct {
    const char* Enviado;
    const char* Produto;
    std::string Falha;  // "" when it builds
  } casos[] = {
      {"0", "1", enviado}, {"3", "1", enviado}, {"", "1", enviado},
      {"x", "1", enviado}, {"1", "0", produto}, {"2", "", produto},
      {"1", "2", ""},      {"2", "1", ""},      {" 2 ", "1", ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.Enviado) + "/" + c.Produto);
    Conteudos(c.Enviado, c.Produto);
    // Requests from earlier cases are cleared so the count below sees only this construction.
    plataforma.LimparRequisicoes();
    std::string falha;
    try {
      // A successful construction asks for the token at once. The URL it reports must be the
      // platform's address exactly.
      auto conector = Conector();
      EXPECT_EQ(conector->URL(), plataforma.Endereco());
    } catch (const Exception& e) {
      falha = e.Message();
    }
    EXPECT_EQ(falha, c.Falha);
    const auto pedidos = plataforma.Requisicoes();
    // A refused setting throws before any network call: no token request may have gone out.
    if (!c.Falha.empty()) {
      EXPECT_TRUE(pedidos.empty());
      continue;
    }
    // Exactly one request per construction: a JSON POST to /auth whose body holds consumer_key,
    // consumer_secret and code in that order.
    ASSERT_EQ(pedidos.size(), 1u);
    EXPECT_EQ(pedidos[0].Metodo, "POST");
    EXPECT_EQ(pedidos[0].Alvo, "/auth");
    EXPECT_EQ(pedidos[0].Cabecalho("Content-Type"), "application/json");
    EXPECT_EQ(pedidos[0].Corpo, std::string("{\"consumer_key\":\"") + CONSUMER_KEY_TRAY +
                                    "\",\"consumer_secret\":\"" + CONSUMER_SECRET_TRAY +
                                    "\",\"code\":\"" + CODE_TRAY + "\"}");
  }
  // The token request writes no trace line.
  EXPECT_EQ(Trace().find("auth"), std::string::npos) << Trace();
}

// The operation-2 "url" points to port 1, where nothing answers. The connector must still report
// the platform's address, and the "code" row added with 14 must not be the one sent: the body
// still carries CODE_TRAY.
TEST_F(TrayRest, TheStoreRowsComeFirstThenOperationTwoThenRowSixtyTwo) {
  // The store's own address wins over operation 2's; row 62 still serves a name the others lack.
  Parametro(9201, 2, "url", "http://127.0.0.1:1/");
  Parametro(62, 7, "code", "outro");
  ParametroLoja("code", "nao-serve", 14);
  auto conector = Conector();
  EXPECT_EQ(conector->URL(), plataforma.Endereco());
  ASSERT_EQ(plataforma.Requisicoes().size(), 1u);
  EXPECT_NE(plataforma.Requisicoes()[0].Corpo.find(CODE_TRAY), std::string::npos);

  // Without the store's code, row 62's is sent.
  loja.Exec("delete from PARAMETROS_LOJAS where PARNAME = 'code'");
  plataforma.LimparRequisicoes();
  // Construction is expected to throw with "outro", yet only after its single token request went
  // out carrying that code.
  EXPECT_THROW(Conector(), Exception);
  ASSERT_EQ(plataforma.Requisicoes().size(), 1u);
  EXPECT_NE(plataforma.Requisicoes()[0].Corpo.find("\"code\":\"outro\""), std::string::npos);
}

TEST_F(TrayRest, ARefusedTokenFailsTheRunWithTheStoreAnswer) {
  // The store's answer is kept whole; the expected log line appends it after "\r\r" with no
  // reformatting.
  const std::string resposta =
      R"({"message":"Invalid code","causes":["code expirado"],"code":401})";
  plataforma.Roteiro("POST", "/auth", {TRespostaPlataforma::Json(resposta, 401)});
  Tarefa(40, 5);
  Grupo(5, "Papelaria", 0);
  Fila(101, "CADGRU", "5");
  const auto [codigo, saida] = Rodar(40);
  (void)codigo;
  const auto passos = Passos(40);
  ASSERT_EQ(passos.size(), 1u) << ::testing::PrintToString(Log(40));
  // A refused token gives exactly one log step and stops the run before any category is sent.
  EXPECT_EQ(passos[0], "N|0|Erro ao criar Loja virtual com a messagem: \r\r" + resposta);
  EXPECT_EQ(Envios().size(), 0u);
  // Queue row 101 stays untouched (":-"), since nothing was sent for it.
  EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"101:-"}));
  EXPECT_EQ(Expostos(40, saida), "");
}

// --- categories ------------------------------------------------------------------------------

TEST_F(TrayRest, GroupsAreCreatedOrUpdatedAndANewIdIsStoredBeforeTheRowsGo) {
  // The embedded quotes check that the name is escaped in the JSON body and kept unescaped in the
  // log.
  Grupo(5, "Papelaria \"escolar\"", 0);
  // Group 5 has no store id (0), so it is created by POST. Group 6 already has 40, so it is
  // updated by PUT /categories/40.
  Grupo(6, "Brinquedos", 40);
  Fila(101, "CADGRU", "5");
  Fila(102, "CADGRU", "6");
  Fila(103, "CADGRU", "5", 10);  // another store's row
  // The creation answer carries the id as a number (321), while the update answers with a string
  // ("40"). Both forms must be accepted.
  plataforma.Roteiro("POST", "/categories/",
                     {TRespostaPlataforma::Json(RespostaTray(201, {{"id", 321}}), 201)});
  plataforma.Roteiro("PUT", "/categories/40",
                     {TRespostaPlataforma::Json(RespostaTray(200, {{"id", "40"}}))});
  Tarefa(50, 5);
  const auto [codigo, saida] = Rodar(50);
  EXPECT_EQ(codigo, 0) << saida;
  std::vector<std::string> passos = Passos(50);
  // Sorted because the order of the two log steps is not what this test checks.
  std::sort(passos.begin(), passos.end());
  EXPECT_EQ(passos, (std::vector<std::string>{"S|0|Categoria Brinquedos atualizado com sucesso",
                                              "S|0|Categoria Papelaria \"escolar\" criado com "
                                              "sucesso"}));
  // The new id 321 is written to group 5; group 6 keeps its 40.
  EXPECT_EQ(Linhas("select GRUCOD, B9_LOJA_ID from CADGRU order by GRUCOD"),
            (std::vector<std::string>{"5|321", "6|40"}));
  // Rows 101 and 102 were consumed. Row 103 belongs to another store and is neither read nor
  // acknowledged.
  EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"103:-"}));

  const auto envios = Envios();
  ASSERT_EQ(envios.size(), 2u);
  for (const auto& r : envios) {
    EXPECT_TRUE(ComToken(r)) << r.Alvo;
    EXPECT_EQ(r.Cabecalho("Content-Type"), "application/json");
    const TJSONValue corpo = TJSONValue::parse(r.Corpo);
    const TJSONValue& c = corpo.at("Category");
    // Groups carry exactly these six members in this order; there is no parent_id (compare the
    // subgroup test).
    EXPECT_EQ(Membros(c), "name,description,slug,title,small_description,metatag") << r.Corpo;
    // The slug is 32 upper-case hex digits, freshly generated; its value is not compared.
    EXPECT_TRUE(std::regex_match(c.at("slug").get<std::string>(), std::regex("[0-9A-F]{32}")));
    const std::string nome = r.Metodo == "POST" ? "Papelaria \"escolar\"" : "Brinquedos";
    for (const char* m : {"name", "description", "title", "small_description"})
      EXPECT_EQ(c.at(m), nome) << m;
    // metatag is an object whose keywords and description both repeat the category name.
    EXPECT_EQ(c.at("metatag"), (TJSONValue{{"keywords", nome}, {"description", nome}}));
  }
  const std::string trace = Trace();
  // The trace records method, full URL and the access token masked as "***".
  EXPECT_NE(trace.find("POST " + plataforma.Endereco() + "categories/?access_token=***"),
            std::string::npos)
      << trace;
  EXPECT_NE(trace.find("PUT " + plataforma.Endereco() + "categories/40?access_token=***"),
            std::string::npos);
  EXPECT_EQ(Expostos(50, saida), "");
}

TEST_F(TrayRest, SubgroupsHangFromTheirGroupAndOneWithoutItsGroupIdIsRefused) {
  // The address with its "/" this time: still exactly one between base and path.
  loja.Exec("update PARAMETROS_LOJAS set PARVALUE = '" + plataforma.Endereco() +
            "' where PARNAME = 'URL'");
  // Group 1 exists with code 1, equal to subgroup 8_1's code, to catch a lookup that uses the
  // subgroup code as a group code.
  Grupo(1, "Um", 0);  // the code of the refused subgroup: never taken for it
  Grupo(7, "Escolar", 57);
  Grupo(8, "Sem id", 0);
  // Cadernos (id 0) is created by POST and Lapis (901) updated by PUT. Orfao hangs from group 8,
  // which has no store id, so it is refused without a request.
  SubGrupo(7, 1, "Cadernos", 0);
  SubGrupo(7, 2, "Lapis", 901);
  SubGrupo(8, 1, "Orfao", 0);
  // Subgroup queue keys are "group_subgroup".
  Fila(201, "CADSUB", "7_1");
  Fila(202, "CADSUB", "7_2");
  Fila(203, "CADSUB", "8_1");
  // A CADGRU row in a subgroup task (operation 6) is not read, so it stays like the refused 203.
  Fila(204, "CADGRU", "1");
  plataforma.Roteiro("POST", "/categories/",
                     {TRespostaPlataforma::Json(RespostaTray(201, {{"id", "900"}}), 201)});
  plataforma.Roteiro("PUT", "/categories/901", {TRespostaPlataforma::Json(RespostaTray(200))});
  Tarefa(60, 6);
  const auto [codigo, saida] = Rodar(60);
  EXPECT_EQ(codigo, 0) << saida;
  std::vector<std::string> passos = Passos(60);
  std::sort(passos.begin(), passos.end());
  EXPECT_EQ(passos, (std::vector<std::string>{
                        "N|0|Erro ao atualizar Sub Grupo Orfao: \rO grupo Sem id não está com o "
                        "ID da Loja preenchido",
                        "S|0|Categoria Cadernos criado com sucesso",
                        "S|0|Categoria Lapis atualizado com sucesso"}));
  // The created id 900 is stored for 7_1. Row 8_1 stays null, shown as 0 through coalesce.
  EXPECT_EQ(Linhas("select GRUCOD, SUBCOD, coalesce(F1_LOJA_ID, 0) from CADSUB order by 1, 2"),
            (std::vector<std::string>{"7|1|900", "7|2|901", "8|1|0"}));
  // Subgroup sends write nothing to CADGRU: group 1 is not given 900 and group 7 keeps 57.
  EXPECT_EQ(Linhas("select GRUCOD, B9_LOJA_ID from CADGRU order by GRUCOD"),
            (std::vector<std::string>{"1|0", "7|57", "8|0"}));
  EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"203:-", "204:-"}));

  const auto envios = Envios();
  ASSERT_EQ(envios.size(), 2u);
  for (const auto& r : envios) {
    EXPECT_TRUE(ComToken(r));
    // The base URL already ends in "/", yet the target never starts with "//": exactly one slash
    // joins base and path.
    EXPECT_EQ(r.Alvo.rfind("//", 0), std::string::npos) << r.Alvo;
    const TJSONValue c = TJSONValue::parse(r.Corpo).at("Category");
    EXPECT_EQ(Membros(c), "name,description,slug,title,small_description,parent_id,metatag");
    // parent_id is the parent group's store id (57) sent as a string.
    EXPECT_EQ(c.at("parent_id"), "57");
  }
  EXPECT_EQ(Expostos(60, saida), "");
}

// A creation the store refused keeps no record; one the store may have made (an answer
// without a usable id) stays under way, and no later send asks for it again: the store offers
// no lookup of a category, so a second POST could make it twice.
TEST_F(TrayRest, ACategoryTheStoreDoesNotConfirmIsLoggedAndKeepsItsRows) {
  Grupo(5, "Papelaria", 0);
  Grupo(6, "Brinquedos", 40);
  // Cria picks the path: true creates group 5 (id 0) by POST, false updates group 6 (id 40) by
  // PUT. Registro is the expected Criacoes() after the send. A refusal (400, or code 404 inside a
  // 200) leaves none. A creation the store may have made (bad id, id 0, non-object, 500) leaves
  // "2:5:-". A failed update never leaves one.
  const struct {
    const char* Caso;
    bool Cria;
    TRespostaPlataforma Resposta;
    std::string Linha;
    std::vector<std::string> Registro;
  } casos[] = {
      {"a 400 with its causes",
       true,
       TRespostaPlataforma::Json(R"({"message":"Bad Request","causes":["name"],"code":400})", 400),
       "N|0|Erro ao atualizar grupo Papelaria: \r400 -> "
       R"({"message":"Bad Request","causes":["name"],"code":400})",
       {}},
      {"a 200 whose code says otherwise",
       false,
       TRespostaPlataforma::Json(R"({"message":"Not Found","code":404})"),
       "N|0|Erro ao atualizar grupo Brinquedos: \r404 -> "
       R"({"message":"Not Found","code":404})",
       {}},
      {"an id that is not a number",
       true,
       TRespostaPlataforma::Json(RespostaTray(201, {{"id", "x9"}}), 201),
       "N|0|Erro ao atualizar grupo Papelaria: \rA loja Tray não devolveu o id da categoria: "
       R"({"id":"x9","code":201})",
       {"2:5:-"}},
      {"an id of 0",
       true,
       TRespostaPlataforma::Json(RespostaTray(201, {{"id", 0}}), 201),
       "N|0|Erro ao atualizar grupo Papelaria: \rA loja Tray não devolveu o id da categoria: ",
       {"2:5:-"}},
      {"not an object",
       true,
       TRespostaPlataforma::Json("[1,2]", 201),
       "N|0|Erro ao atualizar grupo Papelaria: \rA resposta da loja Tray não é um objeto JSON: "
       "[1,2]",
       {"2:5:-"}},
      {"a 500 on the creation",
       true,
       TRespostaPlataforma::Json("", 500),
       "N|0|Erro ao atualizar grupo Papelaria: \rErro HTTP 500",
       {"2:5:-"}},
      {"a 500 without a body",
       false,
       TRespostaPlataforma::Json("", 500),
       "N|0|Erro ao atualizar grupo Brinquedos: \rErro HTTP 500",
       {}},
  };
  // The group list is built directly and sent in process with TAREFA_PROCESSO, so each case is one
  // call. UpLoja_Id 101 ties the group to queue row 101.
  const auto enviar = [&](bool pCria) {
    TList<TGrupo> grupos;
    auto g = std::make_unique<TGrupo>();
    g->GruCod = pCria ? 5 : 6;
    g->GruNome = pCria ? "Papelaria" : "Brinquedos";
    g->ID_Loja = pCria ? 0 : 40;
    g->UpLoja_Id = 101;
    grupos.push_back(std::move(g));
    Conector()->AtualizarGrupos(grupos, TAREFA_PROCESSO);
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Caso);
    // The log and the queue are emptied per case, so Log and FilaRestante see only this send.
    loja.Exec("delete from LOGTAREFA");
    erp.Exec("delete from UP_LOJA_VIRTUAL");
    Fila(101, "CADGRU", c.Cria ? "5" : "6");
    plataforma.Roteiro(c.Cria ? "POST" : "PUT", c.Cria ? "/categories/" : "/categories/40",
                       {c.Resposta});
    enviar(c.Cria);
    const auto log = Log(TAREFA_PROCESSO);
    ASSERT_EQ(log.size(), 1u) << ::testing::PrintToString(log);
    // Compared as a prefix, because the "id 0" case is checked only up to the text before the
    // answer.
    EXPECT_EQ(log[0].substr(0, c.Linha.size()), c.Linha);
    EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"101:-"}));
    // No failure writes an id: group 5 stays 0 and group 6 stays 40, and row 101 is never
    // acknowledged.
    EXPECT_EQ(Linhas("select B9_LOJA_ID from CADGRU order by GRUCOD"),
              (std::vector<std::string>{"0", "40"}));
    EXPECT_EQ(Criacoes(), c.Registro);
    // Only cases that left a creation record go on to the repeat send.
    if (c.Registro.empty()) continue;
    // The next send: no second POST, one line with the way out.
    loja.Exec("delete from LOGTAREFA");
    plataforma.LimparRequisicoes();
    // With the record present, sending group 5 again makes no POST. It logs one line naming
    // [Papelaria] that says it is not created again and asks for the id in the ERP.
    enviar(true);
    EXPECT_TRUE(plataforma.Requisicoes("POST", "/categories/").empty());
    const auto depois = Log(TAREFA_PROCESSO);
    ASSERT_EQ(depois.size(), 1u) << ::testing::PrintToString(depois);
    EXPECT_NE(depois[0].find("[Papelaria]"), std::string::npos) << depois[0];
    EXPECT_NE(depois[0].find("não é criado outra vez"), std::string::npos) << depois[0];
    EXPECT_NE(depois[0].find("Informe no ERP o id"), std::string::npos) << depois[0];
    EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"101:-"}));
    // The record is cleared so the next case's creation starts with no earlier one. Cases without
    // a record skipped this through the continue above.
    loja.Exec("delete from CRIACAO_NA_LOJA");
  }
}

TEST_F(TrayRest, ANewCategoryWhoseIdCannotBeStoredIsNotAcknowledged) {
  Grupo(5, "Papelaria", 0);
  Fila(101, "CADGRU", "5");
  // The trigger raises only when B9_LOJA_ID changes, so the id 321 the store returned cannot be
  // saved.
  erp.Exec("create exception E_CADGRU 'gravação recusada'");
  erp.Exec("create trigger T_CADGRU for CADGRU before update as begin if (new.B9_LOJA_ID is "
           "distinct from old.B9_LOJA_ID) then exception E_CADGRU; end");
  plataforma.Roteiro("POST", "/categories/",
                     {TRespostaPlataforma::Json(RespostaTray(201, {{"id", 321}}), 201)});
  Tarefa(50, 5);
  const auto [codigo, saida] = Rodar(50);
  EXPECT_EQ(codigo, 0) << saida;
  const auto passos = Passos(50);
  ASSERT_EQ(passos.size(), 1u) << ::testing::PrintToString(passos);
  // The step states that the store has the category, then carries the database error and ends with
  // the store id 321, so it can be entered by hand.
  const std::string inicio =
      "N|0|Criou na loja a categoria Papelaria mas não conseguiu gravar o ID da Loja no banco: \r";
  EXPECT_EQ(passos[0].substr(0, inicio.size()), inicio);
  EXPECT_NE(passos[0].find("gravação recusada"), std::string::npos) << passos[0];
  EXPECT_TRUE(passos[0].ends_with(" (ID na loja: 321)")) << passos[0];
  // Row 101 stays because the id was not saved.
  EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"101:-"}));
}

// --- products and stock ----------------------------------------------------------------------

// The full body of product 10 (Caderno) with the members each case expects.
std::string CorpoCompleto(bool pNome, bool pCategorias) {
  return std::string(R"({"Product":{"ean":"7891234567895",)") +
         (pNome ? R"("name":"Caderno \"A4\"",)" : "") +
         R"("ncm":null,"description":"<p>Capa dura</p>","description_small":"Pautado",)"
         R"("price":10.00,"cost_price":0.00,"ipi_value":0.00,"brand":"ACME","weight":346,)"
         R"("length":20,"width":11,"height":3,"stock":5,)" +
         (pCategorias ? R"("category_id":"57",)" : "") +
         R"("available":1,"reference":"CAD-1","metatag":[{"type":"keywords","content":"",)"
         R"("local":1}],)" +
         (pCategorias ? R"("related_categories":["900"],)" : "") + R"("release_date":""}})";
}

TEST_F(TrayRest, EachProductAndStockTaskSendsTheBodyItsSettingsAsk) {
  // Under a comma locale; the program must still write "10.00".
  setenv("LC_ALL", "pt_BR.UTF-8", 1);
  EmpresaERP();
  Grupo(7, "Escolar", 57);
  SubGrupo(7, 1, "Cadernos", 900);
  // The fields given here are product 10, its name, ref, EAN, stock 5, price 10, weight 0.3456,
  // group 7 and subgroup 7_1, as the expected bodies show.
  ProdutoERP({10, "Caderno \"A4\"", "CAD-1", "7891234567895", 5, 10, 0.3456, 7, 1});
  const std::string precoEstoque = R"({"Product":{"price":10.00,"stock":5}})";
  // Product sends (operations 0 and 9) follow CONTEUDO_ENVIADO_PRODUTO and stock sends (1) follow
  // CONTEUDO_ENVIADO: "2" sends price and stock only, "1" the full record. With both flags "N", an
  // existing product's full record drops name and categories, while a new one still gets all of
  // them. A variation goes to /products/variants/ wrapped in "Variant" and never carries
  // categories.
  const struct {
    const char* Caso;
    int Operacao;
    const char* Enviado;  // CONTEUDO_ENVIADO
    const char* Produto;  // CONTEUDO_ENVIADO_PRODUTO
    const char* Flags;    // both update flags; "" for no rows
    std::optional<std::string> CodigoNaLoja;
    bool Variacao;
    std::string Metodo;  // "" for no request
    std::string Alvo;
    std::string Corpo;
    std::string CodigoDepois;
  } casos[] = {
      {"new, both flags N", 9, "1", "1", "N", std::nullopt, false, "POST", "/products/",
       CorpoCompleto(true, true), "5001"},
      {"existing, both flags N", 9, "1", "1", "N", "777", false, "PUT", "/products/777",
       CorpoCompleto(false, false), "777"},
      {"existing, no flags", 9, "1", "1", "", "777", false, "PUT", "/products/777",
       CorpoCompleto(true, true), "777"},
      {"existing, flags S", 0, "1", "1", "S", "777", false, "PUT", "/products/777",
       CorpoCompleto(true, true), "777"},
      {"a new variation", 9, "1", "1", "", std::nullopt, true, "POST", "/products/",
       CorpoCompleto(true, false), "5001"},
      {"a variation's price and stock", 9, "1", "2", "", "777", true, "PUT",
       "/products/variants/777", R"({"Variant":{"price":10.00,"stock":5}})", "777"},
      {"a product's price and stock", 9, "1", "2", "", "777", false, "PUT", "/products/777",
       precoEstoque, "777"},
      {"stock as price and stock", 1, "2", "1", "", "a/b", false, "PUT", "/products/a%2Fb",
       precoEstoque, "a/b"},
      {"stock as the full record", 1, "1", "2", "N", "777", false, "PUT", "/products/777",
       CorpoCompleto(false, false), "777"},
      {"stock without a store id", 1, "2", "1", "", "", false, "", "", "", "-"},
  };
  // One update route per path used in the table; each answers id 777.
  for (const char* caminho : {"/products/777", "/products/variants/777", "/products/a/b"})
    plataforma.Rota("PUT", caminho, [](const TRequisicaoRecebida&) {
      return TRespostaPlataforma::Json(RespostaTray(200, {{"id", "777"}}));
    });
  int tarefa = 100;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Caso);
    // Each case runs its own task, 101 to 110, so Passos reads only that case's steps.
    ++tarefa;
    erp.Exec("delete from UP_LOJA_VIRTUAL");
    erp.Exec("delete from PRODUTO_LOJA");
    plataforma.LimparRequisicoes();
    Conteudos(c.Enviado, c.Produto);
    SemParametro("ATUALIZAR_CATEGORIA");
    SemParametro("ATUALIZAR_DESCRICAO_PRODUTO");
    if (*c.Flags) {
      Parametro(9103, 9, "ATUALIZAR_CATEGORIA", c.Flags);
      Parametro(9104, 9, "Atualizar_Descricao_Produto", c.Flags);
    }
    // The stock send takes only products the store knows: a number or a text code.
    ProdutoNaLoja(10, c.CodigoNaLoja ? 7 : 0,
                  c.CodigoNaLoja && !c.CodigoNaLoja->empty() ? c.CodigoNaLoja : std::nullopt,
                  c.Variacao, "<p>Capa dura</p>", "Pautado");
    // A stock row, which a product send does not read: it stays for the stock send.
    if (c.Operacao != 1) Fila(300, "ESTOQUE", "10");
    Fila(301, c.Operacao == 1 ? "ESTOQUE" : "CADPRO", "10");
    // A creation gets 5001, which must end up stored as the text code (CodigoDepois).
    plataforma.Roteiro("POST", "/products/",
                       {TRespostaPlataforma::Json(RespostaTray(201, {{"id", "5001"}}), 201)});
    Tarefa(tarefa, c.Operacao);
    const auto [codigo, saida] = Rodar(tarefa);
    EXPECT_EQ(codigo, 0) << saida;
    const auto envios = Envios();
    if (c.Metodo.empty()) {
      EXPECT_TRUE(envios.empty());
      EXPECT_EQ(Passos(tarefa), std::vector<std::string>{});
      EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"301:-"}));
      continue;
    }
    ASSERT_EQ(envios.size(), 1u) << ::testing::PrintToString(Log(tarefa));
    EXPECT_EQ(envios[0].Metodo, c.Metodo);
    // Only the path is compared; the query string holds the token, checked by ComToken.
    EXPECT_EQ(envios[0].Alvo.substr(0, envios[0].Alvo.find('?')), c.Alvo);
    EXPECT_TRUE(ComToken(envios[0])) << envios[0].Alvo;
    EXPECT_EQ(envios[0].Corpo, c.Corpo);
    EXPECT_EQ(Passos(tarefa), (std::vector<std::string>{
                                  "S|0|Produto [CAD-1] [Caderno \"A4\"] atualizado com sucesso"}));
    // The rows read go, the text code is the store's id.
    EXPECT_EQ(FilaRestante(),
              c.Operacao != 1 ? std::vector<std::string>{"300:-"} : std::vector<std::string>{});
    // The text code "a/b" is kept as given, while the request path carries it encoded as "a%2Fb".
    EXPECT_EQ(Linhas("select coalesce(AQ_LOJAVIRTUAL_CODIGO_STRING, '-') from PRODUTO_LOJA"),
              std::vector<std::string>{c.CodigoDepois});
    const std::string trace = Trace();
    // Endereco() already ends in "/", so the leading "/" of the path is dropped. The trace holds
    // the URL, the masked token, then "\r" and the exact body.
    EXPECT_NE(trace.find(c.Metodo + " " + plataforma.Endereco() + c.Alvo.substr(1) +
                         "?access_token=***\r" + c.Corpo),
              std::string::npos);
    EXPECT_EQ(Expostos(tarefa, saida), "");
  }
  unsetenv("LC_ALL");
  const std::string trace = Trace();
  // Checked over the trace left by all ten cases together.
  for (const char* linha :
       {"AtualizarProdutos - Inicio", "AtualizarProdutos - Fim", "AtualizarEstoque - Inicio",
        "AtualizarEstoque - Fim", "AtualizarPreco_Estoque - Inicio"})
    EXPECT_NE(trace.find(linha), std::string::npos) << linha;
}

TEST_F(TrayRest, NumbersGoOutWithADotUnderACommaLocale) {
  // setlocale's returned string may be overwritten by the next call, so it is copied before
  // switching.
  const char* antes = std::setlocale(LC_ALL, nullptr);
  const std::string anterior = antes ? antes : "C";
  ASSERT_NE(std::setlocale(LC_ALL, "pt_BR.UTF-8"), nullptr) << "pt_BR.UTF-8 is not installed";
  // Both the C locale and the C++ global locale become comma-decimal, so either formatting path
  // would print "10,00" unless the payload code forces a dot.
  std::locale::global(std::locale("pt_BR.UTF-8"));
  TProduto p;
  p.ProRef = "R";
  p.Preco = 10;
  p.ProCusto = 2.345;
  p.PesoBruto = 0.3456;
  p.ProDisp = 4.5;
  p.B8_LARGURA_PRODUTO = 10.5;
  p.CodigoLojaVirtualString = "9";
  p.ProdutoVariacao = true;
  const std::string corpo = Conector()->ProdutoToPayLoad(p);
  const std::string precoEstoque = TLvTrayAPI::ProdutoToPayLoad_Preco_Estoque(p);
  // Both locales are restored right after the two payload calls, so the checks and later tests run
  // under the earlier locale.
  std::locale::global(std::locale::classic());
  std::setlocale(LC_ALL, anterior.c_str());
  // 2.345 must go as 2.35. Width 10.5 goes as 11 and stock 4.5 as 5. Length and height are unset
  // and go as 0.
  EXPECT_NE(corpo.find(R"("price":10.00,"cost_price":2.35,"ipi_value":0.00)"), std::string::npos)
      << corpo;
  EXPECT_NE(corpo.find(R"("weight":346,"length":0,"width":11,"height":0,"stock":5,)"),
            std::string::npos)
      << corpo;
  // A variation's body carries no category member.
  EXPECT_EQ(corpo.find("category"), std::string::npos) << corpo;
  EXPECT_EQ(precoEstoque, R"({"Variant":{"price":10.00,"stock":5}})");
}

TEST_F(TrayRest, TheCategorySlugIsANewGuidEachTime) {
  std::set<std::string> vistos;
  for (int i = 0; i < 50; ++i) {
    // Fifty calls must give fifty distinct 32-digit upper-case hex strings.
    const std::string g = TLvTrayAPI::GuidCreate();
    EXPECT_TRUE(std::regex_match(g, std::regex("[0-9A-F]{32}"))) << g;
    vistos.insert(g);
  }
  EXPECT_EQ(vistos.size(), 50u);
}

// --- the request rule: limits, refusals and bad answers ---------------------------------------

TEST_F(TrayRest, ARateLimitedProductIsSentAgainAndAnyOtherRefusalIsLogged) {
  // Products send price and stock only, so each request body is small and the same for every case.
  Parametro(9101, 9, "CONTEUDO_ENVIADO_PRODUTO", "2");
  // Builds a 429 answer; "" adds no Retry-After header, so both the header and its absence are
  // covered.
  const auto limite = [](const char* pRetryAfter) {
    auto r = TRespostaPlataforma::Json(R"({"message":"Too Many Requests","code":429})", 429);
    if (*pRetryAfter) r.Cabecalhos.emplace_back("Retry-After", pRetryAfter);
    return r;
  };
  const auto ok = TRespostaPlataforma::Json(RespostaTray(200));
  const struct {
    const char* Caso;
    std::vector<TRespostaPlataforma> Respostas;
    size_t Envios;
    std::string Linha;  // of product 10; "" for success
  } casos[] = {
      {"a 429 then a 200", {limite("0"), ok}, 2, ""},
      {"three 429s then a 200", {limite(""), limite("0"), limite(""), ok}, 4, ""},
      {"four 429s",
       {limite("0"), limite(""), limite("0"), limite("0")},
       4,
       "N|0|Erro ao atualizar Produto [CAD-1] [Caderno]: \r429 -> "
       R"({"message":"Too Many Requests","code":429})"},
      {"a 400 with a body",
       {TRespostaPlataforma::Json(R"({"message":"Bad Request","causes":["price"],"code":400})",
                                  400)},
       1,
       "N|0|Erro ao atualizar Produto [CAD-1] [Caderno]: \r400 -> "
       R"({"message":"Bad Request","causes":["price"],"code":400})"},
      {"a 401 of an expired token",
       {TRespostaPlataforma::Json(R"({"message":"Unauthorized","code":401})", 401)},
       1,
       "N|0|Erro ao atualizar Produto [CAD-1] [Caderno]: \r401 -> "
       R"({"message":"Unauthorized","code":401})"},
      {"a body that is not JSON",
       {TRespostaPlataforma::CorpoMalformado()},
       1,
       "N|0|Erro ao atualizar Produto [CAD-1] [Caderno]: \rA resposta da loja Tray não é um "
       "objeto JSON: "},
      {"a dropped connection",
       {TRespostaPlataforma::ConexaoFechada()},
       1,
       "N|0|Erro ao atualizar Produto [CAD-1] [Caderno]: \r"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Caso);
    loja.Exec("delete from LOGTAREFA");
    erp.Exec("delete from UP_LOJA_VIRTUAL");
    plataforma.LimparRequisicoes();
    Fila(301, "CADPRO", "10");
    Fila(302, "CADPRO", "11");
    plataforma.Roteiro("PUT", "/products/777", c.Respostas);
    plataforma.Roteiro("PUT", "/products/778", {ok});
    // Product 11 is sent after 10 and always succeeds, showing that one item's failure does not
    // stop the next.
    TList<TProduto> lista;
    for (int procod : {10, 11}) {
      auto p = std::make_unique<TProduto>();
      p->ProCod = procod;
      p->ProRef = procod == 10 ? "CAD-1" : "CAD-2";
      p->ProNome = procod == 10 ? "Caderno" : "Lapis";
      p->CodigoLojaVirtualString = procod == 10 ? "777" : "778";
      p->uploja_id = procod == 10 ? 301 : 302;
      lista.push_back(std::move(p));
    }
    Conector()->AtualizarProdutos(lista, TAREFA_PROCESSO);
    EXPECT_EQ(plataforma.Requisicoes("PUT", "/products/777").size(), c.Envios);
    EXPECT_EQ(plataforma.Requisicoes("PUT", "/products/778").size(), 1u);
    const auto log = Log(TAREFA_PROCESSO);
    // One line per product, in list order: product 10's first.
    ASSERT_EQ(log.size(), 2u) << ::testing::PrintToString(log);
    if (c.Linha.empty()) {
      EXPECT_EQ(log[0], "S|0|Produto [CAD-1] [Caderno] atualizado com sucesso");
      EXPECT_EQ(FilaRestante(), std::vector<std::string>{});
    } else {
      EXPECT_EQ(log[0].substr(0, c.Linha.size()), c.Linha);
      // A failed item keeps its queue row 301 unacknowledged, while 302 is consumed.
      EXPECT_EQ(FilaRestante(), std::vector<std::string>{"301:-"});
    }
    EXPECT_EQ(log[1], "S|0|Produto [CAD-2] [Lapis] atualizado com sucesso");
    EXPECT_EQ(Expostos(TAREFA_PROCESSO), "");
  }
}

// A platform that refuses every item with a huge answer: each refusal is logged against its
// item with the message cut to its column and at most a masked part of the answer, noting
// its size, so neither the log nor the trace grows by megabytes per item.
TEST_F(TrayRest, HugeRefusalsKeepTheLogAndTheTraceSmallPerItem) {
  Parametro(9101, 9, "CONTEUDO_ENVIADO_PRODUTO", "2");
  constexpr size_t MEGA = 1024 * 1024;
  // The token and refresh token are echoed inside the answers; the final Expostos check requires
  // that they appear unmasked in neither log nor output.
  const std::string eco = std::string(" token ") + TOKEN_TRAY + " refresh " + REFRESH_TRAY + " ";
  auto html =
      TRespostaPlataforma::Json("<html>" + eco + std::string(12 * MEGA, 'h') + "</html>", 502);
  html.TipoConteudo = "text/html";
  const struct {
    const char* Caso;
    TRespostaPlataforma Resposta;
  } casos[] = {
      {"a 12 MB JSON refusal",
       TRespostaPlataforma::Json(
           R"({"code":400,"message":")" + eco + std::string(12 * MEGA, 'x') + eco + R"("})", 400)},
      {"a 12 MB HTML page with 502", html},
      {"a 12 MB body that is no JSON, with 200",
       TRespostaPlataforma::Json(eco + std::string(12 * MEGA, '{') + eco)},
  };
  plataforma.SetCompressao(false);
  TList<TProduto> lista;
  int n = 0;
  for (const auto& c : casos) {
    ++n;
    // Each case gets its own product, path 701 to 703 and queue row 301 to 303, so every refusal
    // is logged against its own item.
    plataforma.Roteiro("PUT", "/products/" + std::to_string(700 + n), {c.Resposta});
    auto p = std::make_unique<TProduto>();
    p->ProCod = n;
    p->ProRef = "R" + std::to_string(n);
    p->ProNome = "Produto " + std::to_string(n);
    p->CodigoLojaVirtualString = std::to_string(700 + n);
    p->uploja_id = 300 + n;
    Fila(300 + n, "CADPRO", std::to_string(n));
    lista.push_back(std::move(p));
  }
  Conector()->AtualizarProdutos(lista, TAREFA_PROCESSO);

  const auto log = LogCompleto(TAREFA_PROCESSO);
  // Per log line, the first size is held to 4000 and the second to TEXTO_LIMITE_BYTES. A positive
  // second size means an attachment that must carry the "[texto truncado: " marker.
  const auto tamanhos = TamanhosNoLog(TAREFA_PROCESSO);
  ASSERT_EQ(log.size(), std::size(casos));
  for (size_t i = 0; i < log.size(); ++i) {
    SCOPED_TRACE(casos[i].Caso);
    EXPECT_EQ(log[i][0], "N");
    // rfind(prefix, 0) == 0 checks that the message starts with the item's own reference.
    EXPECT_EQ(log[i][2].rfind("Erro ao atualizar Produto [R" + std::to_string(i + 1) + "]", 0), 0u);
    EXPECT_LE(tamanhos[i].first, 4000);
    EXPECT_LE(tamanhos[i].second, static_cast<int64_t>(TEXTO_LIMITE_BYTES));
    // A message quoting the whole answer keeps its masked first part in the attachment.
    if (tamanhos[i].second > 0) {
      EXPECT_NE(log[i][3].find("[texto truncado: "), std::string::npos);
    }
  }
  // All three refusals together must leave Debug.txt under three times the text limit, far below
  // the 36 MB received.
  EXPECT_LT(std::filesystem::file_size(home / "Debug.txt"), std::size(casos) * TEXTO_LIMITE_BYTES);
  EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"301:-", "302:-", "303:-"}));
  EXPECT_EQ(Expostos(TAREFA_PROCESSO), "");
}

// A creation answered without an id fails its entry, and the product's next entry of the
// run fails too instead of creating it a second time; nothing is acknowledged.
TEST_F(TrayRest, ANewProductWithoutANumericIdIsNotAcknowledgedNorCreatedAgain) {
  // Two queue rows for the same product 10, sent in one list, as when a product changes twice
  // before its first send.
  Fila(301, "CADPRO", "10");
  Fila(302, "CADPRO", "10");
  // Every creation answers an empty id, so a second POST would also fail and show as two requests.
  plataforma.Rota("POST", "/products/", [](const TRequisicaoRecebida&) {
    return TRespostaPlataforma::Json(RespostaTray(201, {{"id", ""}}), 201);
  });
  TList<TProduto> lista;
  for (int64_t linha : {301, 302}) {
    auto p = std::make_unique<TProduto>();
    p->ProCod = 10;
    p->ProRef = "CAD-1";
    p->ProNome = "Caderno";
    p->uploja_id = linha;
    lista.push_back(std::move(p));
  }
  Conector()->AtualizarProdutos(lista, TAREFA_PROCESSO);
  // Only the first entry reaches the store; the second is refused in process.
  EXPECT_EQ(Envios().size(), 1u);
  EXPECT_EQ(Log(TAREFA_PROCESSO),
            (std::vector<std::string>{
                "N|0|Erro ao atualizar Produto [CAD-1] [Caderno]: \rA loja Tray não "
                R"(devolveu o id do produto: {"id":"","code":201})",
                "N|0|Erro ao atualizar Produto [CAD-1] [Caderno]: \rA loja Tray já criou este "
                "produto nesta execução sem devolver o id; ele não é criado outra vez"}));
  // Neither row is acknowledged.
  EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"301:-", "302:-"}));
}

}  // namespace

namespace {

// A product the ERP has no PRODUTO_LOJA row of store 13 for is still sent; the store's id
// must be kept, or the next send, or the next entry of the same send (a product changed
// twice before its first send), would create it again.
TEST_F(TrayRest, AProductWithoutAStoreRowIsCreatedOnceAndUpdatedByTheNextEntry) {
  // The counter shifts the id of any second creation to 5002, which the PRODUTO_LOJA check would
  // catch.
  std::atomic<int> criados{0};
  ProdutoSemLinhaDaLoja(criados);
  const struct {
    const char* Caso;
    std::vector<std::vector<int>> Execucoes;  // the queue rows added before each run
  } casos[] = {
      {"queued again after the first send", {{301}, {302}}},
      {"queued twice before its first send", {{301, 302}}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Caso);
    erp.Exec("delete from PRODUTO_LOJA");
    loja.Exec("delete from LOGTAREFA");
    plataforma.LimparRequisicoes();
    // Reset per case, since the route keeps counting across cases.
    criados = 0;
    for (const auto& linhas : c.Execucoes) {
      for (int id : linhas) Fila(id, "CADPRO", "10");
      // After every run the queue is empty and PRODUTO_LOJA holds one row for store 13 with id
      // 5001, whether the second entry came in a later run or the same one.
      const auto [codigo, saida] = Rodar(120);
      EXPECT_EQ(codigo, 0) << saida;
      EXPECT_EQ(FilaRestante(), std::vector<std::string>{}) << ::testing::PrintToString(Log(120));
      EXPECT_EQ(
          Linhas("select AQ_PROCOD, AQ_AK_ID, AQ_LOJAVIRTUAL_CODIGO_STRING from PRODUTO_LOJA"),
          std::vector<std::string>{"10|13|5001"});
    }
    std::vector<std::string> envios;
    // The same two requests in both cases: one creation, then one update of 5001.
    for (const auto& r : Envios()) envios.push_back(r.Metodo + " " + r.Caminho);
    EXPECT_EQ(envios, (std::vector<std::string>{"POST /products/", "PUT /products/5001"}));
    EXPECT_EQ(Passos(120),
              (std::vector<std::string>{"S|0|Produto [CAD-1] [Caderno] atualizado com sucesso",
                                        "S|0|Produto [CAD-1] [Caderno] atualizado com sucesso"}));
  }
}

// A new product that the ERP's own programs hold while a run creates it on the store: an
// update left open longer than the run, or a snapshot that read it before and saves it after.
// The run creates it once and keeps its id; the ERP's save commits; the next run updates it.
// And when its acknowledgement fails once (the queue rows cannot go), the id is kept all the
// same: the next run updates it with that id and creates nothing.
TEST_F(TrayRest, ANewProductKeepsItsIdWhateverHoldsItsRowsAndIsCreatedOnce) {
  std::atomic<int> criados{0};
  ProdutoSemLinhaDaLoja(criados);
  const struct {
    const char* Caso;
    // Sessao picks the isolation of the ERP session that holds product 10 while run 1 goes.
    // nullopt runs it with no such session.
    std::optional<TIsolation> Sessao;  // the ERP's session on the product during run 1
    bool FilaRecusada;                 // a trigger refuses the queue rows' deletion in run 1
  } casos[] = {
      {"an update left open", TIsolation::ReadCommitted, false},
      {"a snapshot that saves after", TIsolation::Snapshot, false},
      {"the acknowledgement fails", std::nullopt, true},
  };
  // Created once before the loop; the trigger that raises it is created only for the refusing case
  // and dropped after run 1.
  erp.Exec("create exception E_FILA 'fila bloqueada'");
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Caso);
    erp.Exec("delete from PRODUTO_LOJA");
    erp.Exec("delete from UP_LOJA_VIRTUAL");
    loja.Exec("delete from LOGTAREFA");
    plataforma.LimparRequisicoes();
    criados = 0;
    Fila(301, "CADPRO", "10");
    if (c.FilaRecusada)
      erp.Exec("create trigger TR_FILA for UP_LOJA_VIRTUAL before delete as begin exception "
               "E_FILA; end");
    const auto primeira = [&] {
      const auto [codigo, saida] = Rodar(120);
      EXPECT_EQ(codigo, 0) << saida;
    };
    if (c.Sessao) {
      // SessaoERPNoProduto must return empty for the session held around run 1.
      EXPECT_EQ(SessaoERPNoProduto(10, *c.Sessao, primeira), "");
    } else {
      primeira();
    }
    // The id 5001 is in PRODUTO_LOJA after run 1 in every case, even when the queue row could not
    // be deleted.
    EXPECT_EQ(Linhas("select AQ_PROCOD, AQ_AK_ID, AQ_LOJAVIRTUAL_CODIGO_STRING from PRODUTO_LOJA"),
              std::vector<std::string>{"10|13|5001"});
    if (c.FilaRecusada) {
      erp.Exec("drop trigger TR_FILA");
      const auto log = Log(120);
      EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& l) {
        // The refused acknowledgement is logged against queue row 301 with its table and key.
        return l.rfind("N|301|Erro ao confirmar o envio de CADPRO 10: ", 0) == 0;
      })) << ::testing::PrintToString(log);
      // Row 301 is kept and flagged "S", and run 2 reads it again with no new row.
      EXPECT_EQ(FilaRestante(), std::vector<std::string>{"301:S"});
    } else {
      EXPECT_EQ(FilaRestante(), std::vector<std::string>{}) << ::testing::PrintToString(Log(120));
      // Without the refusal, a new queue row 302 drives run 2.
      Fila(302, "CADPRO", "10");
    }
    const auto [codigo, saida] = Rodar(120);
    EXPECT_EQ(codigo, 0) << saida;
    EXPECT_EQ(FilaRestante(), std::vector<std::string>{}) << ::testing::PrintToString(Log(120));
    std::vector<std::string> envios;
    for (const auto& r : Envios()) envios.push_back(r.Metodo + " " + r.Caminho);
    // Run 2 updates 5001 and creates nothing, so across both runs there is one POST and one PUT.
    EXPECT_EQ(envios, (std::vector<std::string>{"POST /products/", "PUT /products/5001"}));
    EXPECT_EQ(Linhas("select AQ_PROCOD, AQ_AK_ID, AQ_LOJAVIRTUAL_CODIGO_STRING from PRODUTO_LOJA"),
              std::vector<std::string>{"10|13|5001"});
  }
}

// Queue ids are drawn when a change is queued, not when it commits: a change of the product
// with a lower id that commits while the send is out was never read, so it stays for the
// next run, which sends what it changed.
TEST_F(TrayRest, ALowerIdRowCommittedDuringTheSendStaysAndTheNextRunSendsIt) {
  EmpresaERP();
  Grupo(7, "Escolar", 57);
  SubGrupo(7, 1, "Cadernos", 900);
  ProdutoERP({10, "Caderno", "CAD-1", "7891234567895", 5, 2.5, 0.3, 7, 1});
  ProdutoNaLoja(10, 777, std::string("777"));
  Fila(301, "CADPRO", "10");
  std::atomic<int> chamadas{0};
  // During run 1's request, the first call changes the price to 9.99 and queues row 290, below the
  // 301 being sent. Later calls change nothing, so run 2 queues no new row.
  plataforma.Rota("PUT", "/products/777", [this, &chamadas](const TRequisicaoRecebida&) {
    if (chamadas++ == 0) {
      erp.Exec("update CADPRO set PROTAB1 = 9.99 where PROCOD = 10");
      Fila(290, "CADPRO", "10");
    }
    return TRespostaPlataforma::Json(RespostaTray(200, {{"id", "777"}}));
  });
  Tarefa(120, 9);
  // Run 1 leaves row 290 unread; run 2 consumes it.
  for (const auto& [execucao, restante] : {std::pair{1, std::vector<std::string>{"290:-"}},
                                           std::pair{2, std::vector<std::string>{}}}) {
    SCOPED_TRACE(execucao);
    const auto [codigo, saida] = Rodar(120);
    EXPECT_EQ(codigo, 0) << saida;
    EXPECT_EQ(FilaRestante(), restante) << ::testing::PrintToString(Log(120));
  }
  const auto envios = Envios();
  ASSERT_EQ(envios.size(), 2u);
  const auto preco = [](const TRequisicaoRecebida& r) {
    return TJSONValue::parse(r.Corpo).at("Product").at("price").get<double>();
  };
  // Run 1 sent the price read before the change and run 2 sent the new one.
  EXPECT_EQ(preco(envios[0]), 2.5);
  EXPECT_EQ(preco(envios[1]), 9.99);
  // The store id 777 stays as it was through both updates.
  EXPECT_EQ(Linhas("select AQ_PROCOD, AQ_LOJAVIRTUAL_CODIGO_STRING from PRODUTO_LOJA"),
            std::vector<std::string>{"10|777"});
}

}  // namespace

namespace {

// An item whose acknowledgement fails (the ERP refuses the queue row's delete) has that
// failure as its one line: no success line, its queue row kept and flagged.
TEST_F(TrayRest, AnItemWhoseAcknowledgementFailsHasItsFailureLineOnly) {
  EmpresaERP();
  Grupo(7, "Escolar", 57);
  SubGrupo(7, 1, "Cadernos", 900);
  ProdutoERP({10, "Caderno", "CAD-1", "7891234567895", 5, 10, 0.3, 7, 1});
  ProdutoNaLoja(10, 777, std::string("777"));
  plataforma.Rota("PUT", "/products/777", [](const TRequisicaoRecebida&) {
    return TRespostaPlataforma::Json(RespostaTray(200, {{"id", "777"}}));
  });
  plataforma.Rota("PUT", "/categories/57", [](const TRequisicaoRecebida&) {
    return TRespostaPlataforma::Json(RespostaTray(200, {{"id", "57"}}));
  });
  // From here on, every delete of a queue row is refused, so every case's row stays.
  RecusarExclusaoDaFila();
  const struct {
    int Operacao;
    const char* Tabela;
    const char* Chave;
  } casos[] = {{9, "CADPRO", "10"}, {1, "ESTOQUE", "10"}, {5, "CADGRU", "7"}};
  std::vector<std::string> restante;
  for (int i = 0; i < 3; ++i) {
    const auto& c = casos[i];
    SCOPED_TRACE(c.Tabela);
    const std::string linha = std::to_string(301 + i);
    Fila(301 + i, c.Tabela, c.Chave);
    Tarefa(131 + i, c.Operacao);
    const auto [codigo, saida] = Rodar(131 + i);
    EXPECT_EQ(codigo, 0) << saida;
    // The steps must hold only the acknowledgement failure beginning "N|row|table key", with no
    // success line.
    EXPECT_EQ(
        SoFalhasDeConfirmacao(Passos(131 + i), {"N|" + linha + "|" + c.Tabela + " " + c.Chave}),
        "");
    // Rows from earlier cases stay too, so the expected queue grows by one flagged row per case.
    restante.push_back(linha + ":S");
    EXPECT_EQ(FilaRestante(), restante);
  }
}

}  // namespace
