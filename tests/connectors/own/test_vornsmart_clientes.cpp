// The VORNSmart customer send on the real Firebird test server and the platform stand-in:
// the customer document key by key, its rules of status, credit, receivables and
// salespeople, and the per-customer endings; once as a real `varnholt TAREFA` run.
#include <fstream>

#include "connectors/own/uLvVORNSmart.h"
#include "model/uVORNCliente.h"
#include "model/uVORNClienteContato.h"
#include "uVORNSmartFixture.h"

namespace {

// Every customer document is posted to this route. The scripted answers, the routed answers and
// the request counts below all use it.
constexpr const char* CAMINHO = "/api/v2/cliente/CreateOrUpdateCompleto";

// The platform's answer to a customer document: the customer with its new id.
TRespostaPlataforma Aceito(const TRequisicaoRecebida& r) {
  // Aceito reads erpCodigo back out of the posted body and answers with Id "C-" plus that code.
  // For example, code 33 gives "C-33", which the endings test later finds written to A5_LOJA_ID.
  const TJSONValue doc = TJSONValue::parse(r.Corpo);
  const std::string codigo = doc["cliente"]["erpCodigo"];
  return TRespostaPlataforma::Json(Envelope(true, "Cliente gravado",
                                            {{"Id", "C-" + codigo},
                                             {"ERPCodigo", codigo},
                                             {"RazaoSocial", doc["cliente"]["razaoSocial"]},
                                             {"CNPJ_CPF", doc["cliente"]["cnpJ_CPF"]}}));
}

// Each test adds rows for city 1, branch of activity 5 and region 2. The full-run customer points
// at them by CIDCOD, CLIRAM and REGCOD, and they come back as cidade, ramoDeAtividade and regiao.
class VORNSmartClientes : public TVORNSmartFixture {
protected:
  void SetUp() override {
    // The base setup runs before the inserts below, which go through its erp member.
    TVORNSmartFixture::SetUp();
    erp.Exec("insert into CADCID values (1, 'SÃO JOSÉ', 4216602, 'SC', null, null)");
    erp.Exec("insert into CADRAM values (5, 'Papelarias')");
    erp.Exec("insert into CADREG values (2, 'Grande Florianópolis')");
  }

  // A customer as the sending operation loads it, without links.
  static std::unique_ptr<TVORNCliente> Cliente(int pCod) {
    // The CNPJ ends in the last digit of the code, and the queue id is 100 plus the code. For
    // example, 31 gives "11222333000181" and 131, which are the values the endings log expects.
    auto c = std::make_unique<TVORNCliente>();
    c->CliCod = pCod;
    c->CliNome = "Cliente " + std::to_string(pCod);
    c->CliCGC = "1122233300018" + std::to_string(pCod % 10);
    c->CLISIT = "A";
    c->A5_CLIWEB = 1;
    c->RegCod = 2;
    c->RegDescricao = "Grande Florianópolis";
    c->CIDIBGE = 4216602;
    c->CIDNOME = "SÃO JOSÉ";
    c->UpLoja_Id = 100 + pCod;
    return c;
  }

  TJSONValue Documento(const TVORNCliente& pCliente) {
    // A new connector is built on every call, and its text is parsed so tests can index the
    // document by key.
    TLvVORNSmart lv(*lojaConn, *erpConn);
    return Json(lv.ClienteToJson(pCliente));
  }
};

// --- the document's rules ------------------------------------------------------------------

TEST_F(VORNSmartClientes, StatusAndActiveFollowTheSituationTheClosedFlagAndTheWebFlag) {
  // Each case gives the closed flag, situation, web flag and only-active parameter, then the
  // expected status and ativo. Closed "S" wins over everything. Situation "I" stays active unless
  // only-active is set. Web flag 0 clears ativo even for "Ativo". An unknown situation "X" gives
  // an empty status.
  const struct {
    const char* Encerrado;
    const char* Sit;
    int Web;
    bool SoAtivos;
    const char* Status;
    bool Ativo;
  } casos[] = {
      {"S", "A", 1, false, "Encerrado", false},
      {"N", "A", 1, false, "Ativo", true},
      {"N", "A", 1, true, "Ativo", true},
      {"N", "B", 1, false, "Bloqueado", false},
      {"N", "B", 1, true, "Bloqueado", false},
      {"N", "I", 1, false, "Inativo", true},
      {"N", "I", 1, true, "Inativo", false},
      {"N", "A", 0, false, "Ativo", false},
      {"", "X", 1, false, "", true},
  };
  for (const auto& c : casos) {
    // Each failure is labelled with its case, for example "N/I/1 only-active".
    SCOPED_TRACE(std::string(c.Encerrado) + "/" + c.Sit + "/" + std::to_string(c.Web) +
                 (c.SoAtivos ? " only-active" : ""));
    // The parameter is rewritten on every pass because the same customer code 31 is reused for all
    // cases.
    Parametro(20, 10, "SOMENTE_ATIVOS", c.SoAtivos ? "S" : "N");
    auto cliente = Cliente(31);
    cliente->A5_CNPJ_ENCERRADO = c.Encerrado;
    cliente->CLISIT = c.Sit;
    cliente->A5_CLIWEB = c.Web;
    // A fresh customer is built per case, so no field set for an earlier case leaks into a later
    // one.
    const TJSONValue doc = Documento(*cliente);
    EXPECT_EQ(doc["cliente"]["status"], c.Status);
    EXPECT_EQ(doc["cliente"]["ativo"], c.Ativo);
  }
}

// The view holds 4200.755, and the document carries it rounded to two places as 4200.76. The limit
// of 5000 is printed as 5000.00.
TEST_F(VORNSmartClientes, AvailableCreditIsReadFromTheViewOnlyForACreditLimit) {
  erp.Exec("insert into ANALISE_FINANCEIRA values (31, 4200.755)");
  auto cliente = Cliente(31);
  cliente->CLICRE = 5000;
  std::string texto = TLvVORNSmart(*lojaConn, *erpConn).ClienteToJson(*cliente);
  EXPECT_NE(texto.find(R"("creditoDisponivel":4200.76,)"), std::string::npos) << texto;
  EXPECT_NE(texto.find(R"("LimiteCredito":5000.00,)"), std::string::npos);

  // Without a limit the view is not read: gone, it would fail the document.
  erp.Exec("drop view VW_ANALISE_FINANCEIRA");
  // With the limit at zero and the view dropped, the document still builds and shows 0.00. That
  // only works if the view is never queried.
  cliente->CLICRE = 0;
  texto = TLvVORNSmart(*lojaConn, *erpConn).ClienteToJson(*cliente);
  EXPECT_NE(texto.find(R"("creditoDisponivel":0.00,)"), std::string::npos) << texto;
}

// Row 3 is paid (DUPRPAG set) and row 4 belongs to customer 32, so only rows 1 and 2 may reach
// customer 31's document.
TEST_F(VORNSmartClientes, OpenReceivablesGoInsideOnlyWhenTheStoreAsksForThem) {
  erp.Exec("insert into CADVEN (VENCOD, VENNOME, B7_LOJAVIRTUAL_ID) values (3, 'Ana', 'V-3')");
  erp.Exec("insert into DUPREC (DUPRID, DUPRNUM_DISPLAY, DUPREMI, DUPRVENC, DUPRVAL, VENCOD, "
           "CLICOD) values (1, '000012345B', '2026-11-02', '2026-12-02', 150.5, 3, 31)");
  erp.Exec("insert into DUPREC (DUPRID, DUPRNUM_DISPLAY, DUPREMI, DUPRVENC, DUPRVAL, CLICOD) "
           "values (2, '000012346', '2026-11-03', '2027-01-03', 99, 31)");
  erp.Exec("insert into DUPREC (DUPRID, DUPRNUM_DISPLAY, DUPREMI, DUPRVENC, DUPRVAL, CLICOD, "
           "DUPRPAG) values (3, '0000123471', '2026-10-01', '2026-11-01', 10, 31, '2026-11-01')");
  erp.Exec("insert into DUPREC (DUPRID, DUPRNUM_DISPLAY, DUPREMI, DUPRVENC, DUPRVAL, CLICOD) "
           "values (4, '0000999991', '2026-11-03', '2027-01-03', 7, 32)");
  // The test loads none of the ERP receivables into the customer object. Any receivables in the
  // document must therefore come from the connector's own query.
  auto cliente = Cliente(31);

  // Open rows exist, but without the store parameter the flag is false and the list is empty.
  std::string texto = TLvVORNSmart(*lojaConn, *erpConn).ClienteToJson(*cliente);
  EXPECT_NE(texto.find(R"("processaContasReceber":false,"contasReceber":[],)"), std::string::npos)
      << texto;

  ParametroLoja("ENVIAR_CONTAS_RECEBER", "S");
  texto = TLvVORNSmart(*lojaConn, *erpConn).ClienteToJson(*cliente);
  // '000012345B' is expected as document 000012345 with installment 11, and '000012346' with no
  // suffix as installment 1. VendedorId takes the salesperson's B7_LOJAVIRTUAL_ID and is empty
  // when the row has none. Values are strings as stored: "150.5" and "99".
  const std::string esperado =
      R"("processaContasReceber":true,"contasReceber":[)"
      R"({"empresaId":"77","ClienteId":"","NumeroDocumento":"000012345","NumeroParcela":"11",)"
      R"("DataEmissao":"2026-11-02","DataVencimento":"2026-12-02","ValorDocumento":"150.5",)"
      R"("Id":"","VendedorId":"V-3","IDCopia":"0","RefCount":"0"},)"
      R"({"empresaId":"77","ClienteId":"","NumeroDocumento":"000012346","NumeroParcela":"1",)"
      R"("DataEmissao":"2026-11-03","DataVencimento":"2027-01-03","ValorDocumento":"99",)"
      R"("Id":"","VendedorId":"","IDCopia":"0","RefCount":"0"}],)";
  EXPECT_NE(texto.find(esperado), std::string::npos) << texto;
}

TEST_F(VORNSmartClientes, SalespeopleAreTheOwnThenTheCustomersOrEveryWebEnabledOne) {
  // Salespeople 3, 5 and 7 are web-enabled and 9 is not. Links tie 7 and then 3 to customer 31,
  // and 5 to customer 32.
  for (int v : {3, 5, 7, 9})
    erp.Exec("insert into CADVEN (VENCOD, VENNOME, B7_ENVIA_WEB) values (" + std::to_string(v) +
             ", 'V', '" + (v == 9 ? "N" : "S") + "')");
  erp.Exec("insert into VENCLI (Q5_ID, VENCOD, CLICOD) values (1, 7, 31)");
  erp.Exec("insert into VENCLI (Q5_ID, VENCOD, CLICOD) values (2, 3, 31)");
  erp.Exec("insert into VENCLI (Q5_ID, VENCOD, CLICOD) values (3, 5, 32)");
  // Under the own list, the customer's own salesperson comes first and the links follow in Q5_ID
  // order, so own 3 appears twice as 3, 7, 3. With every salesperson, each web-enabled one is
  // listed once, whatever the own code or links, and 9 is left out.
  const struct {
    bool Todos;
    int Proprio;
    std::vector<std::string> Vendedores;
  } casos[] = {
      {false, 3, {"3", "7", "3"}},
      {false, 0, {"7", "3"}},
      {true, 3, {"3", "5", "7"}},
      {true, 0, {"3", "5", "7"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.Todos ? "all" : "own list") + ", own " + std::to_string(c.Proprio));
    Parametro(65, 10, "TODOS_VENDEDORES", c.Todos ? "S" : "N");
    auto cliente = Cliente(31);
    cliente->VenCod = c.Proprio;
    EXPECT_EQ(Documento(*cliente)["vendedores"], TJSONValue(c.Vendedores));
  }
}

// Double quotes are stripped from the company name and the first contact's name, while the
// backslash survives. A contact from ListaDeContatos keeps its quotes.
TEST_F(VORNSmartClientes, QuoteRemovalTouchesOnlyItsFieldsAndEveryTextStaysJson) {
  auto cliente = Cliente(31);
  cliente->CliNome = R"(Papelaria "Sul" \ Ltda)";
  cliente->CliCont1 = R"(Ana "Compras")";
  auto x = std::make_unique<TVORNClienteContato>();
  x->X5_CONTATO = R"(Carla "Financeiro")";
  x->X5_EMAIL = "carla@sul.com.br";
  cliente->ListaDeContatos->Add(std::move(x));
  // The CR, LF and tab must round-trip through JSON escaping unchanged.
  cliente->A5_OBSERVACAO = "linha 1\r\nlinha\t2";
  const TJSONValue doc = Documento(*cliente);
  EXPECT_EQ(doc["cliente"]["razaoSocial"], R"(Papelaria Sul \ Ltda)");
  EXPECT_EQ(doc["cliente"]["observacao"], "linha 1\r\nlinha\t2");
  // CliCont1 comes before the listed contacts, so the document holds two contacts in that order.
  ASSERT_EQ(doc["cliente"]["contatos"].size(), 2u);
  EXPECT_EQ(doc["cliente"]["contatos"][0]["nome"], "Ana Compras");
  EXPECT_EQ(doc["cliente"]["contatos"][1]["nome"], R"(Carla "Financeiro")");
  EXPECT_EQ(doc["cliente"]["contatos"][1]["eMail"], "carla@sul.com.br");
}

// --- the send's endings --------------------------------------------------------------------

TEST_F(VORNSmartClientes, EachCustomerEndsOnItsOwn) {
  // The log shows these two scripted answers going to customers 31 and 32 in order. After that,
  // the route below answers every request.
  const std::vector<TRespostaPlataforma> respostas = {
      TRespostaPlataforma::Erro500("indisponível"),
      TRespostaPlataforma::Json(Envelope(false, "CNPJ inválido")),
  };
  plataforma.Roteiro("POST", CAMINHO, respostas);
  plataforma.Rota("POST", CAMINHO, [](const TRequisicaoRecebida& r) {
    TJSONValue doc = TJSONValue::parse(r.Corpo);
    // The fifth customer comes back as another one.
    if (doc["cliente"]["erpCodigo"] == "35") doc["cliente"]["erpCodigo"] = "99";
    TRequisicaoRecebida outra = r;
    outra.Corpo = doc.dump();
    return Aceito(outra);
  });
  TList<TVORNCliente> lista;
  // Customers 31 to 35 each get a CADCLI row and a queue row 131 to 135, matching their UpLoja_Id.
  for (int cod = 31; cod <= 35; ++cod) {
    erp.Exec("insert into CADCLI (CLICOD, CLINOME) values (" + std::to_string(cod) + ", 'X')");
    Fila(100 + cod, "CADCLI", std::to_string(cod));
    lista.push_back(Cliente(cod));
  }
  lista[3]->CLIEND = "Rua \xC3\x28";  // not UTF-8: its document cannot be built
  Fila(200, "CADCLI", "33");          // queued after the read: stays

  // 50 is the key under which the log, the full log and the secret check are read back.
  TLvVORNSmart(*lojaConn, *erpConn).AtualizarClientes(lista, 50);

  const auto log = Log(50);
  // One log line per customer in list order, each shaped "S" or "N", then the queue id, then the
  // CNPJ and name.
  ASSERT_EQ(log.size(), 5u) << ::testing::PrintToString(log);
  // rfind at position 0 is a starts-with test, because the HTTP 500 line may carry more text after
  // the prefix.
  EXPECT_EQ(
      log[0].rfind("N|131|Cliente CNPJ/CPF [11222333000181] - [Cliente 31] -> Erro HTTP 500", 0),
      0u)
      << log[0];
  EXPECT_EQ(log[1], "N|132|Cliente CNPJ/CPF [11222333000182] - [Cliente 32] -> CNPJ inválido");
  EXPECT_EQ(log[2], "S|133|Cliente CNPJ/CPF [11222333000183] - [Cliente 33] Enviado com sucesso!");
  // Customer 34's document fails before any request is made, so its line names the JSON error
  // instead of a platform answer.
  EXPECT_EQ(log[3].rfind("N|134|Cliente CNPJ/CPF [11222333000184] - [Cliente 34] -> Texto inválido "
                         "para JSON",
                         0),
            0u)
      << log[3];
  EXPECT_EQ(log[4], "N|135|Cliente CNPJ/CPF [11222333000185] - [Cliente 35] -> a plataforma "
                    "devolveu o código [99]");
  // The second customer's full log entry keeps the platform's envelope as received.
  EXPECT_EQ(LogCompleto(50)[1][3], Envelope(false, "CNPJ inválido"));
  // The failed rows 131, 132, 134 and 135 stay, marked S. The sent customer's row 133 is gone. Row
  // 200, queued after the read, keeps its unmarked state.
  EXPECT_EQ(FilaRestante(),
            (std::vector<std::string>{"131:S", "132:S", "134:S", "135:S", "200:-"}));
  // Only customer 33 gets its store id written back. Every other row keeps a null, listed as '-'
  // in code order.
  EXPECT_EQ(ScalarOf(*erpConn, "select list(coalesce(A5_LOJA_ID, '-'), ',') from (select * from "
                               "CADCLI order by CLICOD)")
                .AsString(),
            "-,-,C-33,-,-");
  // Four requests, because customer 34 was never posted.
  EXPECT_EQ(plataforma.Requisicoes("POST", CAMINHO).size(), 4u);
  // An empty result means no secret appears in the log or in the trace.
  EXPECT_EQ(SegredosNoLogENoTrace(50), "");
}

// --- a real run ----------------------------------------------------------------------------

TEST_F(VORNSmartClientes, ACustomerTaskSendsTheWholeDocumentAndAcknowledgesItsRows) {
  // Receivables are switched on so the full document includes the open title.
  ParametroLoja("ENVIAR_CONTAS_RECEBER", "S");
  // Payment term 9 has its web flag off and wallet 8 is inactive. In the document, both are listed
  // with ativo false, next to 4 and 6 with ativo true.
  erp.Exec("insert into CADCND (CNDCOD, CNDDESC, D5_LOJAVIRUTAL_ID, D5_ENVIAR_WEB, CNDINATIVO) "
           "values (4, '30/60 DIAS', 'CND-4', 'S', 'N')");
  erp.Exec("insert into CADCND (CNDCOD, CNDDESC, D5_ENVIAR_WEB, CNDINATIVO) values (9, 'A VISTA', "
           "'N', 'N')");
  erp.Exec("insert into CADCAR (CARCOD, CARTIPO, D6_LOJA_ID, D6_ENVIA_WEB, D6_ATIVO) values (6, "
           "'BOLETO', 'CAR-6', 'S', 'S')");
  erp.Exec("insert into CADCAR (CARCOD, CARTIPO, D6_ENVIA_WEB, D6_ATIVO) values (8, 'PIX', 'S', "
           "'N')");
  erp.Exec("insert into CADVEN (VENCOD, VENNOME, B7_LOJAVIRTUAL_ID) values (3, 'Ana', 'V-3')");
  erp.Exec("insert into CADVEN (VENCOD, VENNOME) values (7, 'Caio')");
  // Zeta is blocked for sale and group 2 is not web-enabled. Both appear in the document with
  // ativo false.
  erp.Exec("insert into CADFAB (FABCOD, FABNOME, C1_ENVIAR_WEB, BLOQVEN) values (1, 'ACME', 'S', "
           "'N')");
  erp.Exec("insert into CADFAB (FABCOD, FABNOME, C1_ENVIAR_WEB, BLOQVEN) values (2, 'Zeta', 'S', "
           "'S')");
  erp.Exec("insert into CADGRU (GRUCOD, GRUNOME, B9_GRUWEB, NOTVENDA) values (1, 'Papelaria', 1, "
           "'N')");
  erp.Exec("insert into CADGRU (GRUCOD, GRUNOME, B9_GRUWEB, NOTVENDA) values (2, 'Informática', "
           "0, 'N')");
  // The RTF is expected as plain text: paragraphs become CRLF, the escaped accents become letters
  // and the double quotes are dropped.
  const std::string rtf =
      R"({\rtf1\ansi\ansicpg1252\deff0{\fonttbl{\f0 Arial;}}\pard Pagamento em 30 dias\par )"
      R"(Condi\'e7\'e3o "especial"\par})";
  // The RTF is bound as a parameter because its escapes contain single quotes, which would end a
  // SQL string literal.
  ICommandPtr cmd = erpConn->CreateCommand();
  cmd->SetCommandText(
      "insert into CADCLI (CLICOD, CLINOME, CLIMARCA, CLICGC, CLITAB, CLIINS, CLISIT, CLICEP, "
      "CLIEND, CLINR, CLICOMPL, CLIBAIRRO, CIDCOD, CLIEMAIL, CLIFONE1, CLIFONE2, CLIFAX, "
      "A5_INDIEDEST, CLIRAM, VENCOD, REGCOD, CNDCOD, CARCOD, CLICONT1, CLICONT1EMAIL, "
      "CLICONT1FONE, CLICONT2, CLICONT2EMAIL, CLICONT2FONE, A5_PROFISSIONAL, A5_CLIWEB, "
      "A5_OBSERVACAO, CLIDESCONT, CLICRE, CLICREDITO, CLIOBSCRED, PAG_ESPECIAL, CON_ESPECIAL, "
      "A5_TABELAS_PRECO, A5_CNPJ_ENCERRADO) values (31, 'Papelaria \"Sul\" Ltda', 'Papelaria "
      "Sul', '11222333000181', '2', '255001122', 'A', '88101000', 'Rua das Flores', '10', "
      "'sala 2', 'Centro', 1, 'compras@sul.com.br', '4833334444', '4833335555', '48999990000', "
      "1, 5, 3, 2, 4, 6, 'Ana', 'ana@sul.com.br', '4830001111', 'Bruno', 'bruno@sul.com.br', "
      "'4830002222', 'S', 1, 'Cliente antigo', 2.5, 5000, 150, 'Sem restrições', 's', :RTF, "
      "'1,2', 'N')");
  cmd->SetParam("RTF", rtf);
  cmd->ExecuteCommand();
  // Here the credit of 4200.75 is exact, so the document shows 4200.75 with no rounding.
  erp.Exec("insert into ANALISE_FINANCEIRA values (31, 4200.75)");
  // This contact's quotes are kept and escaped as \" in the document, unlike the quotes in
  // CLINOME.
  erp.Exec("insert into CADCLICONTATO values (1, 31, 'Carla \"Compras\"', '4831112222', null, "
           "'carla@sul.com.br')");
  erp.Exec("insert into CADCLICONTATO values (2, 31, 'Diego', '4831113333', null, "
           "'diego@sul.com.br')");
  erp.Exec("insert into CLIFAB values (1, 31)");
  erp.Exec("insert into CLIFAB values (2, 31)");
  erp.Exec("insert into GRUCLI values (1, 1, 31)");
  erp.Exec("insert into GRUCLI values (2, 2, 31)");
  erp.Exec("insert into VENCLI (Q5_ID, VENCOD, CLICOD) values (1, 7, 31)");
  erp.Exec("insert into CARCLI values (1, 6, 31)");
  erp.Exec("insert into CARCLI values (2, 8, 31)");
  erp.Exec("insert into CNDCLI values (1, 4, 31)");
  erp.Exec("insert into CNDCLI values (2, 9, 31)");
  erp.Exec("insert into DUPREC (DUPRID, DUPRNUM_DISPLAY, DUPREMI, DUPRVENC, DUPRVAL, VENCOD, "
           "CLICOD) values (1, '000012345B', '2026-11-02', '2026-12-02', 150.5, 3, 31)");
  // This title is paid, so only title 1 reaches contasReceber.
  erp.Exec("insert into DUPREC (DUPRID, DUPRNUM_DISPLAY, DUPREMI, DUPRVENC, DUPRVAL, CLICOD, "
           "DUPRPAG) values (2, '0000123461', '2026-10-01', '2026-11-01', 10, 31, '2026-11-01')");
  Fila(301, "CADCLI", "31");
  // Row 303 belongs to another store (AN_AK_ID 5). The run must leave it alone, and only row 301
  // is acknowledged.
  erp.Exec("insert into UP_LOJA_VIRTUAL (ID, TABELA, ACAO, VALOR_CHAVE, AN_AK_ID) values (303, "
           "'CADCLI', 'A', '31', 5)");  // another store's row
  plataforma.Rota("POST", CAMINHO, Aceito);
  // The task is registered under 60, which Rodar, Log and the secret check use to find this run.
  Tarefa(60, 10);

  // Rodar returns the exit code and the captured output, which is printed if the code is not 0.
  const auto [codigo, saida] = Rodar(60);
  EXPECT_EQ(codigo, 0) << saida;
  const auto pedidos = plataforma.Requisicoes("POST", CAMINHO);
  ASSERT_EQ(pedidos.size(), 1u) << ::testing::PrintToString(Log(60));
  // The body is compared as exact text, so key order, number formatting and escaping are all
  // checked. Contacts run CLICONT1, CLICONT2 and then the CADCLICONTATO rows. Salespeople are own
  // 3 then linked 7. PAG_ESPECIAL 's' gives true, and CLIDESCONT 2.5 gives 2.50.
  const std::string esperado =
      R"({"cliente":{"empresaId":"77","erpCodigo":"31","razaoSocial":"Papelaria Sul Ltda",)"
      R"("nomeFantasia":"Papelaria Sul","cnpJ_CPF":"11222333000181",)"
      R"("inscricaoEstadual":"255001122","tipoContribuinte":1,"telefone":"4833334444",)"
      R"("celular":"48999990000","telefone2":"4833335555","email":"compras@sul.com.br",)"
      R"("cep":"88101000","endereco":"Rua das Flores","numero":"10","tabelasPreco":"1,2",)"
      R"("complemento":"sala 2","bairro":"Centro","porcentagemDescontoPadrao":2.50,)"
      R"("creditoDisponivel":4200.75,"cidade":{"CodigoIBGE":"4216602","Nome":"SÃO JOSÉ"},)"
      R"("proTab":"2","pagamentoEspecial":true,)"
      R"("PagamentoEspecialTexto":"Pagamento em 30 dias\r\nCondição especial","ficha":"",)"
      R"("status":"Ativo","LimiteCredito":5000.00,"ObservacaoCredito":"Sem restrições",)"
      R"("CreditoExtra":150.00,"regiao":{"descricao":"Grande Florianópolis","erpCodigo":"2"},)"
      R"("ramoDeAtividade":{"nome":"Papelarias","erpCodigo":"5"},)"
      R"("condicaoPgto":{"id":"CND-4","descricao":"30/60 DIAS","erpCodigo":"4"},)"
      R"("condicaoPgtoId":"CND-4",)"
      R"("carteira":{"id":"CAR-6","descricao":"BOLETO","erpCodigo":"6"},"carteiraId":"CAR-6",)"
      R"("contatos":[{"nome":"Ana","telefone":"4830001111","eMail":"ana@sul.com.br","ativo":true},)"
      R"({"nome":"Bruno","telefone":"4830002222","eMail":"bruno@sul.com.br","ativo":true},)"
      R"({"nome":"Carla \"Compras\"","telefone":"4831112222","eMail":"carla@sul.com.br",)"
      R"("ativo":true},)"
      R"({"nome":"Diego","telefone":"4831113333","eMail":"diego@sul.com.br","ativo":true}],)"
      R"("profissional":true,"ativo":true,"observacao":"Cliente antigo"},)"
      R"("emitente":{"cnpj":"12345678000190","razaoSocial":"Comércio Várnholt",)"
      R"("erpCodigo":"415"},"processaContasReceber":true,"contasReceber":[)"
      R"({"empresaId":"77","ClienteId":"","NumeroDocumento":"000012345","NumeroParcela":"11",)"
      R"("DataEmissao":"2026-11-02","DataVencimento":"2026-12-02","ValorDocumento":"150.5",)"
      R"("Id":"","VendedorId":"V-3","IDCopia":"0","RefCount":"0"}],)"
      R"("fabricantes":[{"erpCodigo":"1","nomeFantasia":"ACME","ativo":true},)"
      R"({"erpCodigo":"2","nomeFantasia":"Zeta","ativo":false}],)"
      R"("gruposProdutos":[{"erpCodigo":"1","descricao":"Papelaria","ativo":true},)"
      R"({"erpCodigo":"2","descricao":"Informática","ativo":false}],)"
      R"("vendedores":["3","7"],)"
      R"("carteiras":[{"erpCodigo":"6","descricao":"BOLETO","ativo":true},)"
      R"({"erpCodigo":"8","descricao":"PIX","ativo":false}],)"
      R"("condPagamentos":[{"erpCodigo":"4","descricao":"30/60 DIAS","ativo":true},)"
      R"({"erpCodigo":"9","descricao":"A VISTA","ativo":false}]})";
  EXPECT_EQ(pedidos[0].Corpo, esperado);
  // The Id from Aceito's answer is written back to the customer row.
  EXPECT_EQ(ScalarOf(*erpConn, "select A5_LOJA_ID from CADCLI where CLICOD = 31").AsString(),
            "C-31");
  // Only the other store's row remains in the queue.
  EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"303:-"}));
  const auto log = Log(60);
  // The success line uses the name as read from CADCLI, quotes stripped, not the generated
  // "Cliente 31".
  EXPECT_NE(std::find(log.begin(), log.end(),
                      "S|301|Cliente CNPJ/CPF [11222333000181] - [Papelaria Sul Ltda] Enviado com "
                      "sucesso!"),
            log.end())
      << ::testing::PrintToString(log);
  EXPECT_EQ(SegredosNoLogENoTrace(60), "");
}

}  // namespace
