// The Plugg.To connector (store 18) on the real Firebird test server and the platform
// stand-in: the token and its file, the product and stock sends and the invoice data, in
// process and through real task runs.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>

#include "common/uException.h"
#include "model/uProduto.h"
#include "model/uVORNNotaFi.h"
#include "uPluggToFixture.h"

namespace {

// Checks the connector's token handling, SKU sends and invoice-key updates in two ways: directly
// through the object Conector() builds, and through task runs set up with Parametro, Tarefa and
// Fila, run by Rodar and read back through Passos, Log, Trace and FilaRestante. The scripted
// platform answers a route from a list given to Roteiro or from a handler given to Rota, and
// Requisicoes returns what it received so tests can check headers, targets and bodies. When the
// token endpoint is not scripted, a new token comes back as TOKEN. Most tests loop over a table of
// cases under SCOPED_TRACE. Fixture state lasts across iterations, so each iteration first resets
// what it reads: the token file, recorded requests or LOGTAREFA. Leaks are checked by expecting an
// empty string from SegredosExpostos and SegredosNoLogENoTrace.
constexpr const char* TOKEN = TOKEN_PLUGGTO;

// Runs the step and returns the what() text of any std::exception it throws, or an empty string
// when it returns normally. Callers compare a prefix of this text, and an empty result means
// nothing was raised. Exceptions not derived from std::exception are not caught and leave the
// test.
std::string Levantada(const std::function<void()>& pPasso) {
  try {
    pPasso();
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

// Adds TokenUsado, which sends one product so a test can see which bearer token the connector
// settled on after reading or renewing the token file.
class PluggTo : public TPluggToFixture {
protected:
  // One product sent in process: the bearer token it carried.
  std::string TokenUsado() {
    // Scripts the PUT answer before Conector() runs, so the single product send below gets a
    // reply.
    plataforma.Roteiro("PUT", "/skus/R1", {TRespostaPlataforma::Json("{}")});
    auto conector = Conector();
    TList<TProduto> lista;
    auto p = std::make_unique<TProduto>();
    p->ProCod = 1;
    p->ProRef = "R1";
    p->ProNome = "Caneta";
    lista.push_back(std::move(p));
    conector->AtualizarProdutos(lista, 50);
    const auto puts = plataforma.Requisicoes("PUT", "/skus/R1");
    // Returns an empty string when no PUT arrived, so the comparison fails cleanly instead of
    // calling back() on an empty list.
    return puts.empty() ? "" : puts.back().Cabecalho("Authorization");
  }
};

// --- the token -----------------------------------------------------------------------------

TEST_F(PluggTo, TheTokenFileIsUsedOnlyWhileValidPrivateAndReadable) {
  // Validity values one hour ahead and one minute behind, built by the fixture's Validade from an
  // offset in seconds. A literal such as "2099-01-01 10:00:00" is a different format, and the
  // table expects it to be rejected.
  const std::string futuro = Validade(3600), passado = Validade(-60);
  // When Pede is true, the file must be ignored: a new token is requested, and the file is
  // rewritten with TOKEN at mode 0600. When it is false, the file is used as it stands and must be
  // left byte for byte with its mode.
  const struct {
    const char* Caso;
    std::optional<std::string> Conteudo;  // none: no file
    mode_t Modo;
    bool Pede;  // a new token is requested
    std::string Token;
  } casos[] = {
      {"no file", std::nullopt, 0600, true, TOKEN},
      {"valid", "token=ARQ-valido-1\nvalidade=" + futuro + "\n", 0600, false, "ARQ-valido-1"},
      {"byte-order mark and CR LF", "\xEF\xBB\xBFtoken=ARQ-bom-2\r\nvalidade=" + futuro + "\r\n",
       0600, false, "ARQ-bom-2"},
      {"names in any case", "VALIDADE=" + futuro + "\nToken=ARQ-caixa-3\n", 0600, false,
       "ARQ-caixa-3"},
      {"expired", "token=ARQ-velho\nvalidade=" + passado + "\n", 0600, true, TOKEN},
      {"validade that does not read", "token=ARQ-x\nvalidade=amanhã\n", 0600, true, TOKEN},
      {"validade in another format", "token=ARQ-x\nvalidade=2099-01-01 10:00:00\n", 0600, true,
       TOKEN},
      {"no token", "validade=" + futuro + "\n", 0600, true, TOKEN},
      {"not text", std::string("\x00\xff\xfe\x01\x02", 5), 0600, true, TOKEN},
      {"world-readable", "token=ARQ-aberto\nvalidade=" + futuro + "\n", 0644, true, TOKEN},
      {"group-readable", "token=ARQ-grupo\nvalidade=" + futuro + "\n", 0640, true, TOKEN},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Caso);
    // Removing the file first makes each case start from its own content, so the "no file" case
    // cannot see what the previous case left.
    std::filesystem::remove(ArquivoToken());
    if (c.Conteudo) EscreverToken(*c.Conteudo, c.Modo);
    // Clears recorded requests so PedidosDeToken counts only this case's token requests.
    plataforma.LimparRequisicoes();
    EXPECT_EQ(TokenUsado(), "Bearer " + c.Token);
    EXPECT_EQ(PedidosDeToken(), c.Pede ? 1u : 0u);
    // A rewritten file must come out 0600 whatever mode the old one had. A kept file keeps its own
    // mode, and only 0600 files are kept in this table.
    EXPECT_EQ(ModoDoToken(), c.Pede ? 0600u : c.Modo);
    if (c.Pede) {
      const std::string arquivo = Arquivo("token_PluggTo.txt");
      // rfind with position 0 is a prefix test. The rewritten file uses CR LF line ends, even when
      // the old one used LF.
      EXPECT_EQ(arquivo.rfind(std::string("token=") + TOKEN + "\r\nvalidade=", 0), 0u) << arquivo;
      // The new validity must be within five seconds of one hour from now, which allows for the
      // run time.
      EXPECT_NEAR(SegundosAteValidade(), 3600, 5);
    } else {
      EXPECT_EQ(Arquivo("token_PluggTo.txt"), *c.Conteudo);
    }
  }
  // Nothing is left aside.
  size_t arquivos = 0;
  // The bool from the comparison adds 0 or 1, so this counts directory entries whose name contains
  // ".tmp".
  for (const auto& e : std::filesystem::directory_iterator(home))
    arquivos += e.path().filename().string().find(".tmp") != std::string::npos;
  EXPECT_EQ(arquivos, 0u);
}

TEST_F(PluggTo, TheCredentialsReachTheTokenEndpointEncodedAndInOrder) {
  // Rows outside 80 to 83 are not the credentials; the lowest row of a name counts.
  ParametroLojaId(79, "password", "não é esta");
  // Rows 79 and 84 carry credential names with wrong values. If either were read, the decoded form
  // below would not match.
  ParametroLojaId(84, "client_id", "nem esta");
  // With no token file, building the connector alone makes the token request checked below.
  Conector();
  const auto pedidos = plataforma.Requisicoes("POST", "/oauth/token");
  // ASSERT stops the test here, so pedidos[0] below never indexes an empty list.
  ASSERT_EQ(pedidos.size(), 1u);
  EXPECT_EQ(pedidos[0].Cabecalho("Content-Type"), "application/x-www-form-urlencoded");
  // FormDecodificado yields ordered name and value pairs, so this one comparison checks the names,
  // the decoded values and their order.
  EXPECT_EQ(FormDecodificado(pedidos[0].Corpo), (std::vector<std::pair<std::string, std::string>>{
                                                    {"client_id", CLIENT_ID_PLUGGTO},
                                                    {"client_secret", CLIENT_SECRET_PLUGGTO},
                                                    {"username", USUARIO_PLUGGTO},
                                                    {"password", SENHA_PLUGGTO},
                                                    {"grant_type", "password"},
                                                }));
  // '&', '=' and '+' of a value never show bare.
  EXPECT_EQ(pedidos[0].Corpo.find("s&nha"), std::string::npos) << pedidos[0].Corpo;
  EXPECT_EQ(pedidos[0].Corpo.find("forte+1"), std::string::npos) << pedidos[0].Corpo;
}

TEST_F(PluggTo, ARefusedOrUnreadableTokenFailsTheConstructionAndStoresNothing) {
  const struct {
    const char* Caso;
    TRespostaPlataforma Resposta;
    std::string Mensagem;  // the start of the raise's text
  } casos[] = {
      {"refused", TRespostaPlataforma::Json(R"({"error":"invalid_grant"})", 401),
       R"(Erro HTTP 401: {"error":"invalid_grant"})"},
      {"a status other than 200", TRespostaPlataforma::Json(R"({"ok":1})", 201),
       R"(Erro HTTP 201: {"ok":1})"},
      {"not JSON", TRespostaPlataforma::CorpoMalformado(),
       "A resposta de oauth/token da Plugg.To não é um objeto JSON: "},
      {"a JSON array", TRespostaPlataforma::Json("[1]"),
       "A resposta de oauth/token da Plugg.To não é um objeto JSON: "},
      {"no access_token", TRespostaPlataforma::Json(R"({"expires_in":3600})"),
       "A resposta de oauth/token da Plugg.To não traz o access_token"},
      {"an empty access_token", TRespostaPlataforma::Json(R"({"access_token":""})"),
       "A resposta de oauth/token da Plugg.To não traz o access_token"},
      {"the connection closes", TRespostaPlataforma::ConexaoFechada(), "Falha na requisição POST"},
      {"the password echoed", TRespostaPlataforma::Json(std::string("senha ") + SENHA_PLUGGTO, 400),
       "Erro HTTP 400: senha "},
  };
  // Each case scripts one answer for the token endpoint, which the next construction consumes.
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Caso);
    plataforma.Roteiro("POST", "/oauth/token", {c.Resposta});
    const std::string m = Levantada([&] { Conector(); });
    // When m is shorter than the expected prefix, substr returns all of m and the mismatch is
    // reported with m attached.
    EXPECT_EQ(m.substr(0, c.Mensagem.size()), c.Mensagem) << m;
    // In the "the password echoed" case, the message must keep the text up to "senha " and still
    // not carry the password.
    EXPECT_EQ(plataforma.SegredosExpostos("mensagem", m), "");
    // A failed construction must not leave a token file behind, whatever the kind of failure.
    EXPECT_FALSE(std::filesystem::exists(ArquivoToken()));
  }
}

TEST_F(PluggTo, AnExpiresInThatIsNotANumberExpiresTheTokenAtOnce) {
  // expires_in arrives as the string "abc" rather than a number.
  plataforma.Roteiro("POST", "/oauth/token",
                     {TRespostaPlataforma::Json(std::string(R"({"access_token":")") + TOKEN +
                                                R"(","expires_in":"abc"})")});
  Conector();
  // The stored validity is about now (within two seconds), so the token is already expired when it
  // is written.
  EXPECT_NEAR(SegundosAteValidade(), 0, 2);
  // The second construction finds that expired token and asks again. The one scripted answer was
  // used up, so this request gets the regular answer, whose validity is about an hour (within five
  // seconds).
  Conector();
  EXPECT_EQ(PedidosDeToken(), 2u);
  EXPECT_NEAR(SegundosAteValidade(), 3600, 5);
}

TEST_F(PluggTo, ATokenFileThatCannotBeReplacedFailsTheConstruction) {
  // A folder in the file's place: the new file cannot be renamed over it.
  std::filesystem::create_directories(ArquivoToken() / "dentro");
  // The construction must raise, not carry on with the token it just received.
  const std::string m = Levantada([&] { Conector(); });
  EXPECT_EQ(m.rfind("Não foi possível gravar o arquivo " + ArquivoToken().string(), 0), 0u) << m;
  EXPECT_EQ(plataforma.SegredosExpostos("mensagem", m), "");
  size_t arquivos = 0;
  // Counts every entry; (void)e only silences the unused-variable warning.
  for (const auto& e : std::filesystem::directory_iterator(home)) (void)e, ++arquivos;
  EXPECT_EQ(arquivos, 3u);  // Connection.INI, Debug.txt and the folder
}

TEST_F(PluggTo, ARefusedTokenFailsTheTaskRunWithoutShowingASecret) {
  plataforma.Roteiro("POST", "/oauth/token",
                     {TRespostaPlataforma::Json(std::string("bad password ") + SENHA_PLUGGTO +
                                                    " for secret " + CLIENT_SECRET_PLUGGTO,
                                                401)});
  // The task runs with configuration and a queued CADPRO row, so the run reaches the point where
  // it builds the connector.
  Parametro(901, 9, "TABELA", "1");
  Tarefa(60, 9);
  Fila(101, "CADPRO", "1");
  const auto [codigo, saida] = Rodar(60);
  const auto log = Passos(60);
  // Exactly one log line is expected: the construction failure ends the run before any product
  // line.
  ASSERT_EQ(log.size(), 1u) << ::testing::PrintToString(Log(60)) << saida;
  EXPECT_EQ(log[0].rfind("N|0|Erro ao criar Loja virtual com a messagem: \r\rErro HTTP 401: "
                         "bad password ",
                         0),
            0u)
      << log[0];
  // Concatenating both results means a secret found in the log, the trace or the process output
  // all make the string non-empty.
  EXPECT_EQ(SegredosNoLogENoTrace(60) + plataforma.SegredosExpostos("saída", saida), "");
  // The queued row is still there after the run, and no product send was attempted.
  EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"101:-"}));
  EXPECT_TRUE(plataforma.Requisicoes("PUT", "/skus/R1").empty());
}

// --- products and stock --------------------------------------------------------------------

class PluggToProdutos : public PluggTo {
protected:
  // The base SetUp runs first. The manufacturer 4 and group 6 inserted here are the PROFAB and
  // PROGRU that every Produto row points to.
  void SetUp() override {
    PluggTo::SetUp();
    Parametro(901, 9, "TABELA", "1");
    Parametro(902, 9, "ENVIAR_PRECO_DE_CUSTO", "S");
    Tarefa(50, 9);
    erp.Exec("insert into CADFAB (FABCOD, FABNOME) values (4, 'ACME')");
    erp.Exec("insert into CADGRU (GRUCOD, GRUNOME, NOTVENDA, B9_GRUWEB) values (6, 'Papelaria', "
             "'N', 1)");
  }
  // Inserts an active product named "Produto <code>", which is the name the log lines quote. Bound
  // parameters keep references such as "A/B 1" out of the SQL text.
  void Produto(int pCodigo, const std::string& pRef, double pPreco, double pDisp, double pCusto) {
    ICommandPtr cmd = erpConn->CreateCommand();
    cmd->SetCommandText("insert into CADPRO (PROCOD, PRONOME, INATIVO, B8_PROWEB, PROREF, PROUNI, "
                        "PRODISP, PROTAB1, PROCUSTO, PROFAB, PROGRU) values (:C, :N, 'N', 1, :R, "
                        "'UN', :D, :P, :CU, 4, 6)");
    cmd->SetParam("C", pCodigo);
    cmd->SetParam("N", "Produto " + std::to_string(pCodigo));
    cmd->SetParam("R", pRef);
    cmd->SetParam("D", pDisp);
    cmd->SetParam("P", pPreco);
    cmd->SetParam("CU", pCusto);
    cmd->ExecuteCommand();
  }
};

TEST_F(PluggToProdutos, EachAnswerOfTheSkuUpdateIsLoggedAndAcknowledgedAsItSays) {
  const struct {
    const char* Ref;
    TRespostaPlataforma Resposta;
    std::string Linha;  // the log line, or its start
    bool Enviado;       // the queue rows are acknowledged
  } casos[] = {
      {"R200", TRespostaPlataforma::Json(R"({"Product":{}})"),
       "S|0|Produto [R200] [Produto 1] atualizado com sucesso", true},
      {"R201", TRespostaPlataforma::Json("{}", 201),
       "S|0|Produto [R201] [Produto 2] atualizado com sucesso", true},
      {"R400NC", TRespostaPlataforma::Json(R"({"message":"No changes found for sku"})", 400),
       "S|0|Produto [R400NC] [Produto 3] atualizado com sucesso", true},
      {"R400", TRespostaPlataforma::Json(R"({"message":"invalid price"})", 400),
       "N|0|Erro ao atualizar Produto [R400] [Produto 4]: \rErro HTTP 400", false},
      {"R202", TRespostaPlataforma::Json("{}", 202),
       "N|0|Produto [R202] [Produto 5] erro ao atualizar", false},
      {"R500", TRespostaPlataforma::Erro500(),
       "N|0|Erro ao atualizar Produto [R500] [Produto 6]: \rErro HTTP 500", false},
      {"RFIM", TRespostaPlataforma::ConexaoFechada(),
       "N|0|Erro ao atualizar Produto [RFIM] [Produto 7]: \rFalha na requisição PUT", false},
  };
  // codigo runs 1 to 7 in table order. It gives the product code, CADPRO queue rows 101 to 107 and
  // ESTOQUE rows 11 to 17.
  int codigo = 0;
  for (const auto& c : casos) {
    ++codigo;
    // Every product costs 10.5, and its availability equals its code. Only product 1 has a cost
    // (2.25), so only R200's body may carry a cost key.
    Produto(codigo, c.Ref, 10.5, codigo, codigo == 1 ? 2.25 : 0);
    Fila(100 + codigo, "CADPRO", std::to_string(codigo));
    // Not read by the product send: it stays for the stock send, whatever the answer.
    Fila(10 + codigo, "ESTOQUE", std::to_string(codigo));
    // Each SKU gets its own scripted answer, so one run covers every answer kind.
    plataforma.Roteiro("PUT", std::string("/skus/") + c.Ref, {c.Resposta});
  }
  Tarefa(60, 9);
  const auto [rc, saida] = Rodar(60);
  EXPECT_EQ(rc, 0) << saida;

  const auto log = Passos(60);
  // One log line per product is expected, in table order, so log[i] is compared against case i.
  ASSERT_EQ(log.size(), std::size(casos)) << ::testing::PrintToString(log);
  std::vector<std::string> fila;
  codigo = 0;
  // Builds the expected remaining queue. Every ESTOQUE row stays, and a CADPRO row stays only when
  // its case is not acknowledged. For example, R400 is the fourth case, so it adds "14:-" and
  // "104:-".
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Ref);
    EXPECT_EQ(log[codigo].substr(0, c.Linha.size()), c.Linha) << log[codigo];
    ++codigo;
    fila.push_back(std::to_string(10 + codigo) + ":-");
    if (!c.Enviado) fila.push_back(std::to_string(100 + codigo) + ":-");
  }
  // Sorts numerically by the digits before ':'. A plain string sort would put "104:-" before
  // "11:-".
  std::sort(fila.begin(), fila.end(),
            [](const std::string& a, const std::string& b) { return std::stoi(a) < std::stoi(b); });
  EXPECT_EQ(FilaRestante(), fila);

  // The body, key by key: a cost only above 0, numbers as JSON numbers.
  const auto primeiro = plataforma.Requisicoes("PUT", "/skus/R200");
  ASSERT_EQ(primeiro.size(), 1u);
  // The cost appears because it is above 0, and the quantity 1 is written as the JSON number 1.0.
  EXPECT_EQ(primeiro[0].Corpo, R"({"sku":"R200","price":10.5,"quantity":1.0,"cost":2.25})");
  EXPECT_EQ(primeiro[0].Cabecalho("Authorization"), std::string("Bearer ") + TOKEN);
  EXPECT_EQ(primeiro[0].Cabecalho("Accept"), "application/json");
  EXPECT_EQ(primeiro[0].Cabecalho("Content-Type"), "application/json");
  const auto segundo = plataforma.Requisicoes("PUT", "/skus/R201");
  ASSERT_EQ(segundo.size(), 1u);
  // Product 2 has a cost of 0, so its body has no cost key.
  EXPECT_EQ(segundo[0].Corpo, R"({"sku":"R201","price":10.5,"quantity":2.0})");

  const std::string trace = Trace();
  // The end marker is searched from the start marker onward, so it must come after it.
  const size_t inicio = trace.find("AtualizarProdutos - Inicio");
  EXPECT_NE(inicio, std::string::npos);
  EXPECT_NE(trace.find("AtualizarProdutos - Fim", inicio), std::string::npos);
  EXPECT_EQ(SegredosNoLogENoTrace(60) + plataforma.SegredosExpostos("saída", saida), "");
}

TEST_F(PluggToProdutos, AStockRunSendsTheSkuUpdateWithItsReferenceEncodedInThePath) {
  // The reference holds a slash and a space, which must be encoded in the request path.
  Produto(1, "A/B 1", 3, 7, 0);
  // Links product 1 to store 18, the connector's store, which the stock run needs.
  erp.Exec("insert into PRODUTO_LOJA (AQ_PROCOD, AQ_AK_ID) values (1, 18)");
  Fila(101, "ESTOQUE", "1");
  // The last argument moves this row to store 17, so the store-18 run must leave it alone.
  Fila(102, "ESTOQUE", "1", 17);  // another store's row
  // The route is given by the reference as written, while the target checked below is the encoded
  // form that went on the wire.
  plataforma.Roteiro("PUT", "/skus/A/B 1", {TRespostaPlataforma::Json("{}")});
  // A valid token on file: the run asks for none.
  EscreverToken("token=ARQ-estoque\nvalidade=" + Validade(600) + "\n");
  // Task 61 is the stock task, whose log is read with Passos(61).
  Tarefa(61, 1);
  const auto [rc, saida] = Rodar(61);
  EXPECT_EQ(rc, 0) << saida;
  EXPECT_EQ(Passos(61),
            (std::vector<std::string>{"S|0|Produto [A/B 1] [Produto 1] atualizado com sucesso"}));
  const auto puts = plataforma.Requisicoes("PUT", "/skus/A/B 1");
  ASSERT_EQ(puts.size(), 1u);
  EXPECT_EQ(puts[0].Alvo, "/skus/A%2FB%201");
  EXPECT_EQ(puts[0].Cabecalho("Authorization"), "Bearer ARQ-estoque");
  // The price 3 is written as 3.0, and the cost 0 leaves no cost key.
  EXPECT_EQ(puts[0].Corpo, R"({"sku":"A/B 1","price":3.0,"quantity":7.0})");
  EXPECT_EQ(PedidosDeToken(), 0u);
  EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"102:-"}));
}

// A product whose acknowledgement fails (the ERP refuses the queue row's delete) has that
// failure as its one line, in the product and in the stock send: each waits for its own
// acknowledgement only.
TEST_F(PluggToProdutos, AProductWhoseAcknowledgementFailsHasItsFailureLineOnly) {
  Produto(1, "R1", 3, 7, 0);
  erp.Exec("insert into PRODUTO_LOJA (AQ_PROCOD, AQ_AK_ID) values (1, 18)");
  // A handler answers every PUT, unlike a scripted list, so both the product run and the stock run
  // get a reply.
  plataforma.Rota("PUT", "/skus/R1",
                  [](const TRequisicaoRecebida&) { return TRespostaPlataforma::Json("{}"); });
  // Makes the ERP refuse the queue row's delete, so each acknowledgement fails after the platform
  // took the update.
  RecusarExclusaoDaFila();
  Tarefa(60, 9);
  Tarefa(61, 1);
  Fila(101, "CADPRO", "1");
  EXPECT_EQ(Rodar(60).first, 0);
  // Empty means the log holds only the expected failure line for row 101, with no success line
  // beside it.
  EXPECT_EQ(SoFalhasDeConfirmacao(Passos(60), {"N|101|CADPRO 1"}), "");
  Fila(102, "ESTOQUE", "1");
  EXPECT_EQ(Rodar(61).first, 0);
  EXPECT_EQ(SoFalhasDeConfirmacao(Passos(61), {"N|102|ESTOQUE 1"}), "");
  // Both rows stay queued because neither delete was allowed.
  EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"101:S", "102:S"}));
}

TEST_F(PluggToProdutos, AnEmptyListSendsAndTracesNothing) {
  TList<TProduto> vazia;
  // Task 50 was set up in SetUp; an empty list must reach neither the platform, the log nor the
  // trace.
  Conector()->AtualizarProdutos(vazia, 50);
  EXPECT_TRUE(plataforma.Requisicoes("PUT", "/skus/R1").empty());
  EXPECT_TRUE(Log(50).empty());
  EXPECT_EQ(Trace().find("AtualizarProdutos"), std::string::npos);
}

// --- invoice data --------------------------------------------------------------------------

// The platform's order lookup: an order of pId, with pChave as its shipment's nfe_key.
std::string Pedido(const std::string& pId, const std::string& pChave) {
  // Builds
  // {"total":1,"result":[{"Order":{"id":pId,"shipments":[{"nfe_key":pChave,"nfe_number":""}]}}]}.
  // With an empty pChave, the order counts as found without an invoice.
  return TJsonUtil::ToText(TJSONValue{
      {"total", 1},
      {"result", TJSONValue::array(
                     {{{"Order",
                        {{"id", pId},
                         {"shipments",
                          TJSONValue::array({{{"nfe_key", pChave}, {"nfe_number", ""}}})}}}}})}});
}

class PluggToNotas : public PluggTo {
protected:
  // Task 210 runs the invoice-key send for 21, and its log is read with Passos(TAREFA).
  static constexpr int TAREFA = 210;

  void SetUp() override {
    PluggTo::SetUp();
    Tarefa(TAREFA, 21);
    // The lowest of the rows that carry the name counts; row 5 is not one of them.
    Parametro(5, 21, "STATUS", "errado");
    // The value is trimmed and the name matched in any case: the update body later carries
    // "invoiced".
    Parametro(8, 21, "status", " invoiced ");
    Parametro(37, 21, "STATUS", "outro");
    erp.Exec("insert into CADVEN (VENCOD, VENNOME) values (1, 'Ana')");
    erp.Exec("insert into CADCLI (CLICOD, CLINOME) values (20, 'Cliente')");
    // The lookup answer depends on the id query parameter. PG-SEM is an order without a key,
    // PG-COM has a key, PG-ERR fails with 500, PG-TXT is a JSON array, and any other id finds
    // nothing.
    plataforma.Rota("GET", "/orders", [](const TRequisicaoRecebida& r) {
      const auto it = r.Parametros.find("id");
      const std::string id = it == r.Parametros.end() ? "" : it->second;
      if (id == "PG-SEM") return TRespostaPlataforma::Json(Pedido(id, ""));
      if (id == "PG-COM") return TRespostaPlataforma::Json(Pedido(id, "3526K-COM"));
      if (id == "PG-ERR") return TRespostaPlataforma::Erro500();
      if (id == "PG-TXT") return TRespostaPlataforma::Json("[]");
      return TRespostaPlataforma::Json(R"({"total":0,"result":[]})");
    });
    // Only PG-SEM has an update route; it is the one order expected to be updated.
    plataforma.Rota("PUT", "/orders/PG-SEM",
                    [](const TRequisicaoRecebida&) { return TRespostaPlataforma::Json("{}"); });
  }

  // Order pPedido of pLoja with its invoice 00020<pPedido>, queued as CHNFE row 120 + pPedido.
  void Nota(int pPedido, const std::string& pNumeroNaLoja, int pLoja = 18) {
    const std::string n = std::to_string(pPedido);
    // The order stores the platform's order id (pNumeroNaLoja) and the store it belongs to.
    erp.Exec("insert into PEDRES (PEDNUM, PEDDATA, CLICOD, B5_LOJAVIRTUAL_NUMERO, B5_AK_ID, "
             "SITUACAO, VENCOD) values (" +
             n + ", '2026-12-01', 20, '" + pNumeroNaLoja + "', " + std::to_string(pLoja) +
             ", 'F', 1)");
    // For pPedido 2 the invoice number is "000202" and its key "K-2".
    erp.Exec("insert into NOTAFI (NOTANUM, NOTANUM_DISPLAY, PEDNUM, B_MOD, B_SERIE, NOTADATA, "
             "NOTATOT, CHNFE) values ('00020" +
             n + "', '00020" + n + "', " + n + ", '55', '2', '2026-12-02', 10, 'K-" + n + "')");
    // The queue row is keyed by the invoice number, for example row 122 for order 2.
    Fila(120 + pPedido, "CHNFE", "00020" + n, pLoja);
  }

  // The same values as Nota, built without the database. UpLoja_Id carries the queue row id (120 +
  // pPedido) that the send acknowledges.
  static std::unique_ptr<TNotaFi> NotaEmMemoria(int pPedido, const std::string& pNumeroNaLoja) {
    auto n = std::make_unique<TNotaFi>();
    n->pednum = pPedido;
    n->b5_lojavirtual_numero = pNumeroNaLoja;
    n->NOTANUM = n->notanum_display = "00020" + std::to_string(pPedido);
    n->b_serie = "2";
    n->CHNFE = "K-" + std::to_string(pPedido);
    n->notadata = EncodeDate(2026, 12, 2);
    n->UpLoja_Id = 120 + pPedido;
    return n;
  }
};

TEST_F(PluggToNotas, EachLookupResultIsLoggedAndOnlyAnOrderWithoutInvoiceIsUpdated) {
  Nota(1, "PG-NF");
  Nota(2, "PG-SEM");
  Nota(3, "PG-COM");
  Nota(4, "PG-ERR");
  Nota(5, "PG-TXT");
  // An order of store 17, so the store-18 run neither looks it up nor logs it.
  Nota(6, "PG-ALHEIO", 17);
  const auto [rc, saida] = Rodar(TAREFA);
  EXPECT_EQ(rc, 0) << saida;

  std::vector<std::string> log = Passos(TAREFA);
  // Sorted so the comparison does not depend on the order the notes are processed in.
  std::sort(log.begin(), log.end());
  EXPECT_EQ(log, (std::vector<std::string>{
                     "N|0|Pedido: 1 ID Pedido: PG-NF Situacao Encontrada: PedidoNaoEncontrado",
                     "N|0|Pedido: 3 ID Pedido: PG-COM Situacao Encontrada: PedidoEncontradoComNota",
                     "N|0|Pedido: 4 ID Pedido: PG-ERR Situacao Encontrada: Erro",
                     "N|0|Pedido: 5 ID Pedido: PG-TXT Situacao Encontrada: PedidoNaoEncontrado",
                     "S|0|Pedido: 2 ID Pedido: PG-SEM ChNFE: K-2",
                 }));
  // The lookup that failed stays queued for the next run.
  EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"124:-", "126:-"}));

  const auto consultas = plataforma.Requisicoes("GET", "/orders");
  // Five lookups: orders 1 to 5; order 6 is never looked up.
  ASSERT_EQ(consultas.size(), 5u);
  for (const auto& c : consultas) {
    EXPECT_EQ(c.Cabecalho("Authorization"), std::string("Bearer ") + TOKEN);
    EXPECT_EQ(c.Cabecalho("Accept"), "application/json");
    EXPECT_EQ(c.Cabecalho("Content-Type"), "application/json");
  }
  const auto puts = plataforma.Requisicoes();
  size_t atualizacoes = 0;
  // Counts PUTs over every recorded request, so an update to any other order would also fail this
  // check.
  for (const auto& r : puts) atualizacoes += r.Metodo == "PUT";
  EXPECT_EQ(atualizacoes, 1u);

  // The update, key by key: every value a string.
  const auto put = plataforma.Requisicoes("PUT", "/orders/PG-SEM");
  ASSERT_EQ(put.size(), 1u);
  EXPECT_EQ(put[0].Cabecalho("Authorization"), std::string("Bearer ") + TOKEN);
  EXPECT_EQ(put[0].Cabecalho("Content-Type"), "application/json");
  const TJSONValue corpo = TJSONValue::parse(put[0].Corpo);
  std::vector<std::string> chaves;
  for (auto it = corpo.begin(); it != corpo.end(); ++it) chaves.push_back(it.key());
  // The key order is checked, not only the set of keys.
  EXPECT_EQ(chaves, (std::vector<std::string>{"external", "status", "shipments"}));
  // external is the ERP order number 2, sent as a string.
  EXPECT_EQ(corpo["external"], "2");
  EXPECT_EQ(corpo["status"], "invoiced");
  ASSERT_EQ(corpo["shipments"].size(), 1u);
  // nfe_number is the displayed number "000202", and nfe_date is derived from the invoice date
  // 2026-12-02.
  EXPECT_EQ(corpo["shipments"][0], (TJSONValue{{"nfe_key", "K-2"},
                                               {"nfe_number", "000202"},
                                               {"nfe_serie", "2"},
                                               {"nfe_date", "2026-12-02T08:00:00.000Z"}}));

  const std::string trace = Trace();
  // Each line must appear somewhere in the trace; their order is not checked.
  const std::vector<std::string> linhas = {
      "Consultando pedido: PG-SEM da nota: 000202",
      plataforma.Endereco() + "orders?id=PG-SEM",
      "Situacao do Pedido: PedidoEncontradoSemNota",
      // The trace masks whatever a name holding "key" carries.
      "nfe_key: ***",
      "Situacao do Pedido: PedidoEncontradoComNota",
      "Situacao do Pedido: Erro",
      "Pedido atualizado na Plugg.To",
      "Pedido removido do Up_Loja_Virtual - com sucesso na Plugg.To",
  };
  for (const std::string& linha : linhas) EXPECT_NE(trace.find(linha), std::string::npos) << linha;
  EXPECT_EQ(SegredosNoLogENoTrace(TAREFA) + plataforma.SegredosExpostos("saída", saida), "");
}

// A key the platform took whose queue row the ERP will not delete has that failure as its
// one line: no success line before its acknowledgement committed.
TEST_F(PluggToNotas, AKeyWhoseAcknowledgementFailsHasItsFailureLineOnly) {
  Nota(2, "PG-SEM");
  RecusarExclusaoDaFila();
  const auto [rc, saida] = Rodar(TAREFA);
  EXPECT_EQ(rc, 0) << saida;
  EXPECT_EQ(plataforma.Requisicoes("PUT", "/orders/PG-SEM").size(), 1u);
  // Row 122 must have only its failure line, even though the platform took the update.
  EXPECT_EQ(SoFalhasDeConfirmacao(Passos(TAREFA), {"N|122|CHNFE 000202"}), "");
  EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"122:S"}));
}

// Two invoices of one displayed number (two series both numbered from 1), each with its own
// order: the ERP queues their keys by that number, so each queue row is read with both. Each
// key goes once, and the rows go only once both were done; one whose order could not be
// looked up keeps them, and the next run sends that key again.
TEST_F(PluggToNotas, TwoInvoicesOfOneNumberEachGetTheirUpdateAndKeepTheRowsUntilBothAreDone) {
  // Order 7 of store 18 is added by hand: its invoice shares a displayed number with order 2's.
  erp.Exec("insert into PEDRES (PEDNUM, PEDDATA, CLICOD, B5_LOJAVIRTUAL_NUMERO, B5_AK_ID, "
           "SITUACAO, VENCOD) values (7, '2026-12-01', 20, 'PG-OUTRA', 18, 'F', 1)");
  Nota(2, "PG-SEM");
  // The invoice number is 000907, but it is displayed as 000202 in series 3 with key K-7.
  erp.Exec("insert into NOTAFI (NOTANUM, NOTANUM_DISPLAY, PEDNUM, B_MOD, B_SERIE, NOTADATA, "
           "NOTATOT, CHNFE) values ('000907', '000202', 7, '55', '3', '2026-12-02', 10, 'K-7')");
  // Row 127 queues the same displayed number, so rows 122 and 127 each read both invoices.
  Fila(127, "CHNFE", "000202");
  // Captured by reference in the route, so each case can switch PG-OUTRA's lookup between failing
  // and working.
  bool falha = true;  // PG-OUTRA's lookup fails
  plataforma.Rota("GET", "/orders", [&falha](const TRequisicaoRecebida& r) {
    const auto it = r.Parametros.find("id");
    const std::string id = it == r.Parametros.end() ? "" : it->second;
    if (id == "PG-OUTRA" && falha) return TRespostaPlataforma::Erro500();
    return TRespostaPlataforma::Json(Pedido(id, ""));
  });
  plataforma.Rota("PUT", "/orders/PG-OUTRA",
                  [](const TRequisicaoRecebida&) { return TRespostaPlataforma::Json("{}"); });
  const std::string sem = "S|0|Pedido: 2 ID Pedido: PG-SEM ChNFE: K-2";
  const std::string outra = "S|0|Pedido: 7 ID Pedido: PG-OUTRA ChNFE: K-7";
  const struct {
    const char* Caso;
    bool Falha;
    std::vector<std::string> Sucessos;
    std::vector<std::string> Restantes;
  } casos[] = {
      {"one lookup fails", true, {sem}, {"122:-", "127:-"}},
      {"the next run, both done", false, {sem, outra}, {}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Caso);
    falha = c.Falha;
    // Clears the previous run's log lines so Passos reads only this run.
    loja.Exec("delete from LOGTAREFA");
    plataforma.LimparRequisicoes();
    EXPECT_EQ(Rodar(TAREFA).first, 0);
    // PG-SEM is updated in both runs. The first run kept both rows, so the second run reads
    // PG-SEM's invoice again.
    EXPECT_EQ(plataforma.Requisicoes("PUT", "/orders/PG-SEM").size(), 1u);
    const auto puts = plataforma.Requisicoes("PUT", "/orders/PG-OUTRA");
    ASSERT_EQ(puts.size(), c.Falha ? 0u : 1u);
    if (!puts.empty()) {
      EXPECT_EQ(TJSONValue::parse(puts[0].Corpo)["shipments"][0]["nfe_key"], "K-7");
    }
    std::vector<std::string> sucessos;
    for (const std::string& l : Passos(TAREFA))
      if (l.rfind("S|", 0) == 0) sucessos.push_back(l);
    std::sort(sucessos.begin(), sucessos.end());
    EXPECT_EQ(sucessos, c.Sucessos);
    EXPECT_EQ(FilaRestante(), c.Restantes);
  }
}

TEST_F(PluggToNotas, AMissingStatusOrARefusedUpdateEndsTheSendAndKeepsWhatCameBefore) {
  const struct {
    const char* Caso;
    bool SemStatus;
    std::optional<TRespostaPlataforma> Put;  // none: not sent
    std::string Mensagem;                    // the start of the raise's text
  } casos[] = {
      {"no STATUS", true, std::nullopt,
       "Favor configurar o parametro STATUS no Envio da Chave da NFE"},
      {"the update refused", false, TRespostaPlataforma::Json(R"({"error":"bad"})", 422),
       "Erro HTTP 422"},
  };
  // Task 50 gives AtualizarChaveAcesso a log that Log(50) can read.
  Tarefa(50, 21);
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Caso);
    loja.Exec("delete from LOGTAREFA");
    // Empties the ERP queue so Fila below can add rows 121 to 123 again.
    erp.Exec("delete from UP_LOJA_VIRTUAL");
    plataforma.LimparRequisicoes();
    // Row 8 gets a blank value in the "no STATUS" case, and "invoiced" in the other.
    loja.Exec(std::string("update PARAMETROS_OPERACAO set PARVALUE = '") +
              (c.SemStatus ? " " : "invoiced") + "' where PARID = 8");
    if (c.Put) plataforma.Roteiro("PUT", "/orders/PG-SEM", {*c.Put});
    for (int n = 1; n <= 3; ++n) Fila(120 + n, "CHNFE", "00020" + std::to_string(n));
    TList<TNotaFi> notas;
    notas.push_back(NotaEmMemoria(1, "PG-NF"));
    notas.push_back(NotaEmMemoria(2, "PG-SEM"));
    notas.push_back(NotaEmMemoria(3, "PG-COM"));
    auto conector = Conector();
    // The call must raise at the second note. The first note's line and queue row removal must
    // stay.
    const std::string m = Levantada([&] { conector->AtualizarChaveAcesso(notas, 50); });
    EXPECT_EQ(m.substr(0, c.Mensagem.size()), c.Mensagem) << m;
    EXPECT_EQ(Log(50),
              (std::vector<std::string>{
                  "N|0|Pedido: 1 ID Pedido: PG-NF Situacao Encontrada: PedidoNaoEncontrado"}));
    // Row 121 (order not found) was removed before the raise; rows 122 and 123 remain.
    EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"122:-", "123:-"}));
    EXPECT_EQ(plataforma.Requisicoes("PUT", "/orders/PG-SEM").size(), c.Put ? 1u : 0u);
    // Two lookups in both cases: even without STATUS, PG-SEM is looked up before the send ends,
    // and PG-COM is never reached.
    EXPECT_EQ(plataforma.Requisicoes("GET", "/orders").size(), 2u);
  }
}

}  // namespace
