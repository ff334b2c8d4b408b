// The Tray REST connector (store 13): the order download by status and each order in full
// (in process), the order status written back, and the invoices of operation 17 by real
// task runs, against the REST stand-in on the real Firebird test server.
#include <algorithm>

#include "common/uException.h"
#include "model/uCliente.h"
#include "model/uPedido.h"
#include "model/uProduto.h"
#include "uTrayRestFixture.h"

namespace {

// A list answer naming these order ids.
std::string Lista(std::initializer_list<const char*> pIds) {
  // Each entry carries only an id and a placeholder status, and the paging block reports the id
  // count as the total on page 1, so Lista({"101"}) answers with a total of 1 and one order.
  TJSONValue pedidos = TJSONValue::array();
  for (const char* id : pIds) pedidos.push_back({{"Order", {{"id", id}, {"status", "x"}}}});
  return TJsonUtil::ToText(
      TJSONValue{{"paging", {{"total", pIds.size()}, {"page", 1}}}, {"Orders", pedidos}});
}

// A complete order: a person buying one CAD-1 at 10.50, paid by "Boleto".
TJSONValue Pedido(const std::string& pId) {
  // Money fields come as strings and the discount as an empty string; the field-by-field test
  // expects "1.20" to read as 1.2 and the empty discount as 0. Payment and ProductsSold are arrays
  // whose elements wrap each object under its own key again.
  return {
      {"id", pId},
      {"date", "2026-12-01"},
      {"taxes", "1.20"},
      {"discount", ""},
      {"shipment_value", "12.30"},
      {"total", "100.80"},
      {"shipment", "Correios"},
      {"billing_address", ""},
      {"customer_note", "Deixar na portaria"},
      {"Customer",
       {{"name", "Ana Souza"},
        {"cpf", "123.456.789-09"},
        {"cnpj", ""},
        {"rg", "12.345.678-9"},
        {"company_name", ""},
        {"state_inscription", ""},
        {"phone", "4833334444"},
        {"cellphone", "48999998888"},
        {"email", "ana@x.com.br"},
        {"nickname", ""},
        {"state", "sc"},
        {"city", "São José"},
        {"address", "Rua A"},
        {"complement", "Casa 2"},
        {"neighborhood", "Centro"},
        {"zip_code", "88100-000"},
        {"number", "15"},
        {"CustomerAddresses", TJSONValue::array()}}},
      {"Payment", TJSONValue::array({{{"Payment", {{"method", "Boleto"}}}}})},
      {"ProductsSold", TJSONValue::array({{{"ProductsSold",
                                            {{"reference", "CAD-1"},
                                             {"original_name", "Caderno"},
                                             {"quantity", "2"},
                                             {"price", "10.50"}}}}})},
  };
}
// Wraps an order under "Order", the shape that Completos serves at /orders/<id>/complete.
std::string Completo(const TJSONValue& pPedido) {
  return TJsonUtil::ToText(TJSONValue{{"Order", pPedido}});
}
// A CustomerAddress entry in which only the id and the street vary, so a test can tell from the
// street alone which address ended up in the delivery fields.
TJSONValue Endereco(const char* pId, const char* pRua) {
  return {{"CustomerAddress",
           {{"id", pId},
            {"state", "PR"},
            {"city", "Curitiba"},
            {"address", pRua},
            {"complement", ""},
            {"neighborhood", "Batel"},
            {"zip_code", "80420-090"},
            {"number", "7"}}}};
}

// Fixture for the order download, order status and invoice tests; its two ERP products are the
// ones the orders' items are matched to by reference.
class TrayRestPedidos : public TTrayRestFixture {
protected:
  void SetUp() override {
    TTrayRestFixture::SetUp();
    // CAD-1 is ERP product 10 with a cost and an origin code, so the test can check that an item
    // takes these from the ERP and not from the store.
    erp.Exec("insert into CADPRO (PROCOD, PRONOME, PROREF, PROORI, PROUNI, INATIVO, PROCUSTO) "
             "values (10, 'Caderno ERP', 'CAD-1', '7891234567895', 'UN', 'N', 4.5)");
    // The doubled quote stores the reference LAP'2, so an item with that reference proves a quote
    // in a reference still finds product 11; its origin and cost are null.
    erp.Exec("insert into CADPRO (PROCOD, PRONOME, PROREF, PROORI, PROUNI, INATIVO, PROCUSTO) "
             "values (11, 'Lapis ERP', 'LAP''2', null, 'UN', 'N', null)");
  }
  // Gives each order id a scripted answer at its /orders/<id>/complete path.
  void Completos(std::initializer_list<std::pair<const char*, TJSONValue>> pPedidos) {
    for (const auto& [id, pedido] : pPedidos)
      plataforma.Roteiro("GET", std::string("/orders/") + id + "/complete",
                         {TRespostaPlataforma::Json(Completo(pedido))});
  }
  // Deletes before inserting so only one status_download row exists; pStatus is a
  // semicolon-separated list, and "a enviar;pago" leads to one list request per status, in that
  // order.
  void Situacoes(const std::string& pStatus) {
    loja.Exec("delete from PARAMETROS_LOJAS where PARNAME = 'status_download'");
    ParametroLoja("status_download", pStatus);
  }
  // The ERP's orders and customers: the download writes none.
  std::string Escritos() {
    // Reads both counts in one row from rdb$database, so "0/0" means no order and no customer were
    // written.
    return Linhas("select (select count(*) from PEDRES) || '/' || (select count(*) from CADCLI) "
                  "from rdb$database")
        .at(0);
  }
};

// --- the download ----------------------------------------------------------------------------

TEST_F(TrayRestPedidos, EachStatusIsOneRequestAndAFailedOneLetsTheNextBeRead) {
  // Each case scripts the answer to the first status's list request; the second status always
  // answers with order 102.
  const struct {
    const char* Caso;
    std::vector<TRespostaPlataforma> Primeira;  // of "a enviar"
    std::vector<std::string> Pedidos;
    std::vector<std::string> Linhas;
  } casos[] = {
      {"both answer", {TRespostaPlataforma::Json(Lista({"101"}))}, {"101", "102"}, {}},
      {"the first fails", {TRespostaPlataforma::ConexaoFechada()}, {"102"}, {"N|0|*"}},
  };
  // Each case starts from an empty task log, no recorded requests and the same two statuses.
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Caso);
    loja.Exec("delete from LOGTAREFA");
    plataforma.LimparRequisicoes();
    Situacoes("a enviar;pago");
    // Two scripts on the same path: the asserts below show the first answers the "a enviar"
    // request and the second the "pago" request.
    plataforma.Roteiro("GET", "/orders/", c.Primeira);
    plataforma.Roteiro("GET", "/orders/", {TRespostaPlataforma::Json(Lista({"102"}))});
    Completos({{"101", Pedido("101")}, {"102", Pedido("102")}});
    // In "the first fails" the closed connection costs only order 101: the "pago" list is still
    // read and 102 is returned.
    const auto pedidos = Conector()->getPedidos(TAREFA_PROCESSO);
    ASSERT_NE(pedidos, nullptr);
    std::vector<std::string> numeros;
    for (const auto& p : *pedidos) numeros.push_back(p->NumeroDoPedidoNaLoja);
    EXPECT_EQ(numeros, c.Pedidos);
    const auto listas = plataforma.Requisicoes("GET", "/orders/");
    // Exactly two list requests, one per status, even when the first one fails.
    ASSERT_EQ(listas.size(), 2u);
    const char* situacoes[] = {"a enviar", "pago"};
    for (size_t i = 0; i < 2; ++i) {
      // The token goes both in the query and as the access_token header, and the status both as a
      // query parameter and as a header.
      EXPECT_TRUE(ComToken(listas[i]));
      EXPECT_EQ(listas[i].Parametros.find("status")->second, situacoes[i]);
      EXPECT_EQ(listas[i].Cabecalho("access_token"), TOKEN_TRAY);
      EXPECT_EQ(listas[i].Cabecalho("status"), situacoes[i]);
      EXPECT_EQ(listas[i].Cabecalho("Content-Type"), "application/json");
    }
    // The blank goes encoded in the query.
    EXPECT_NE(listas[0].Consulta.find("&status=a%20enviar"), std::string::npos)
        << listas[0].Consulta;
    // The failed case expects one line; only its "N|0|" prefix is checked, not its text.
    const auto log = Log(TAREFA_PROCESSO);
    ASSERT_EQ(log.size(), c.Linhas.size()) << ::testing::PrintToString(log);
    if (!log.empty()) {
      EXPECT_EQ(log[0].rfind("N|0|", 0), 0u);
    }
    // Each full-order request also carries the token, in query and header.
    for (const auto& r : plataforma.Requisicoes("GET", "/orders/102/complete")) {
      EXPECT_TRUE(ComToken(r));
      EXPECT_EQ(r.Cabecalho("access_token"), TOKEN_TRAY);
    }
    EXPECT_EQ(Escritos(), "0/0");
    EXPECT_EQ(Expostos(TAREFA_PROCESSO), "");
  }
  // The trace holds the raw list body and the raw order body, and the full-order URL with the
  // token masked as "***".
  const std::string trace = Trace();
  EXPECT_NE(trace.find("HTTP.RespHTTP.GetText: {\"paging\""), std::string::npos);
  EXPECT_NE(trace.find("sAux: {\"Order\""), std::string::npos);
  EXPECT_NE(trace.find(plataforma.Endereco() + "orders/102/complete?access_token=***"),
            std::string::npos);
}

// A 401 or a body that is not JSON on the first status aborts the whole download with an exception
// instead of a log line.
TEST_F(TrayRestPedidos, AListThatIsNotAnOkObjectEndsTheDownload) {
  const struct {
    const char* Caso;
    TRespostaPlataforma Resposta;
    std::string Mensagem;
  } casos[] = {
      {"a 401 with a body",
       TRespostaPlataforma::Json(R"({"message":"Unauthorized","code":401})", 401),
       R"({"message":"Unauthorized","code":401})"},
      {"a 200 that is not JSON", TRespostaPlataforma::Json("<html>manutenção</html>"),
       "Erro ao converter JSON \"<html>manutenção</html>\""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Caso);
    // Two statuses, so a second list request would be possible if the download went on.
    Situacoes("pago;enviado");
    plataforma.Roteiro("GET", "/orders/", {c.Resposta});
    // Any later list request would be answered with order 101; the single request counted below
    // proves none is made.
    plataforma.Rota("GET", "/orders/", [](const TRequisicaoRecebida&) {
      return TRespostaPlataforma::Json(Lista({"101"}));
    });
    Completos({{"101", Pedido("101")}});
    // Cleared after the routes are set, so only the requests of getPedidos are counted.
    plataforma.LimparRequisicoes();
    std::string falha;
    // The message is the raw body for the 401, and a conversion error quoting the body for the
    // HTML answer.
    try {
      Conector()->getPedidos(TAREFA_PROCESSO);
    } catch (const Exception& e) {
      falha = e.Message();
    }
    EXPECT_EQ(falha, c.Mensagem);
    EXPECT_EQ(plataforma.Requisicoes("GET", "/orders/").size(), 1u);
  }
}

// Five of the nine orders are bad, each in another way, and each one is dropped alone with its own
// log line while the rest are kept in list order.
TEST_F(TrayRestPedidos, EachOrderIsReadFieldByFieldOrDroppedAloneWithItsLine) {
  TJSONValue empresa = Pedido("103");
  // A CNPJ, a company name and a state inscription turn the customer into a legal person (J).
  empresa["Customer"]["cnpj"] = "12.345.678/0001-90";
  empresa["Customer"]["company_name"] = "Papelaria Souza Ltda";
  empresa["Customer"]["state_inscription"] = "255.123.456";
  TJSONValue entregas = Pedido("104");
  // The billing address id differs from the address id only in case; the expectations below show
  // the last address's street wins the delivery fields.
  entregas["billing_address"] = "AB1";
  entregas["Customer"]["CustomerAddresses"] = TJSONValue::array(
      {Endereco("ab1", "Rua Cobrança"), Endereco("X2", "Rua Um"), Endereco("x3", "Rua Dois")});
  TJSONValue desconhecido = Pedido("105");
  // A second item with a reference the ERP does not have drops the whole order and names the item
  // by its original name.
  desconhecido["ProductsSold"].push_back({{"ProductsSold",
                                           {{"reference", "NAO-EXISTE"},
                                            {"original_name", "Régua"},
                                            {"quantity", "1"},
                                            {"price", "1"}}}});
  TJSONValue quantidade = Pedido("106");
  // A quantity that is not a number drops the order and names the field.
  quantidade["ProductsSold"][0]["ProductsSold"]["quantity"] = "abc";
  TJSONValue semLista = Pedido("107");
  // ProductsSold as an object instead of an array drops the order.
  semLista["ProductsSold"] = {{"ProductsSold", {{"reference", "CAD-1"}}}};
  // Quantity and price come as JSON numbers here, not strings, and the reference has a quote;
  // order 109 is still kept with both items.
  TJSONValue dois = Pedido("109");
  dois["ProductsSold"].push_back(
      {{"ProductsSold",
        {{"reference", "LAP'2"}, {"original_name", "Lapis"}, {"quantity", 3}, {"price", 0.99}}}});
  // The ERP has a product without a reference: an empty one must not find it.
  erp.Exec("insert into CADPRO (PROCOD, PRONOME, PROREF, INATIVO) values (99, 'Sem referencia', "
           "'', 'N')");
  // An empty reference is refused outright (item 2 here) instead of matching ERP product 99, whose
  // reference is also empty.
  TJSONValue semReferencia = Pedido("110");
  semReferencia["ProductsSold"].push_back(
      {{"ProductsSold",
        {{"reference", ""}, {"original_name", "Régua"}, {"quantity", "1"}, {"price", "1"}}}});
  Situacoes("pago");
  // The list has nine ids; 108 gets its own answer below, the rest come from Completos.
  plataforma.Roteiro("GET", "/orders/",
                     {TRespostaPlataforma::Json(
                         Lista({"102", "103", "104", "105", "106", "107", "108", "109", "110"}))});
  Completos({{"102", Pedido("102")},
             {"103", empresa},
             {"104", entregas},
             {"105", desconhecido},
             {"106", quantidade},
             {"107", semLista},
             {"109", dois},
             {"110", semReferencia}});
  // An answer without an "Order" member is logged as a conversion error of an empty text, without
  // the order number, and 108 is dropped.
  plataforma.Roteiro("GET", "/orders/108/complete",
                     {TRespostaPlataforma::Json(R"({"Orders":[]})")});

  const auto pedidos = Conector()->getPedidos(TAREFA_PROCESSO);
  ASSERT_NE(pedidos, nullptr);
  std::vector<std::string> numeros;
  for (const auto& p : *pedidos) numeros.push_back(p->NumeroDoPedidoNaLoja);
  // Of 102 to 110 only the four good ones remain: 102, 103, 104 and 109.
  ASSERT_EQ(numeros, (std::vector<std::string>{"102", "103", "104", "109"}));
  EXPECT_EQ(Log(TAREFA_PROCESSO), (std::vector<std::string>{
                                      "N|0|Pedido: 105 -> Produto [Régua] não localizado",
                                      "N|0|Pedido: 106 -> 'abc' não é um número (quantity)",
                                      "N|0|Pedido: 107 -> ProductsSold não é uma lista",
                                      "N|0|Erro ao converter JSON \"\"",
                                      "N|0|Pedido: 110 -> O item 2 (Régua) do pedido está sem "
                                      "referência; um produto não é procurado por referência "
                                      "vazia",
                                  }));

  // The store id 13 goes in B5_AK_ID, and the order id both as a number and as text.
  const TPedido& p = *(*pedidos)[0];
  EXPECT_EQ(p.B5_AK_ID, 13);
  EXPECT_EQ(p.NumSite, 102);
  EXPECT_EQ(p.NumeroPuroDaLoja, "102");
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd", p.Data), "2026-12-01");
  EXPECT_DOUBLE_EQ(p.ValorImpostos, 1.2);
  // The empty discount string reads as 0.
  EXPECT_DOUBLE_EQ(p.ValorDesconto, 0);
  EXPECT_DOUBLE_EQ(p.ValorFrete, 12.3);
  EXPECT_DOUBLE_EQ(p.ValorTotal, 100.8);
  EXPECT_EQ(p.Transportadora, "Correios");
  // The portfolio takes the payment method as sent, while the payment term is "A VISTA".
  EXPECT_EQ(p.Carteira, "Boleto");
  EXPECT_EQ(p.FormaPagamento, "A VISTA");
  EXPECT_EQ(p.PEDTXT0, "Deixar na portaria");
  EXPECT_EQ(p.Email, "ana@x.com.br");
  // A customer with a CPF and no CNPJ is a person (F).
  const TCliente& c = *p.Cliente;
  EXPECT_EQ(c.FisJur, "F");
  EXPECT_EQ(c.Nome, "ANA SOUZA");  // the record keeps names in upper case
  // The CPF is stored with digits only: "123.456.789-09" becomes "12345678909", in CLICGC as well
  // as CPF.
  EXPECT_EQ(c.CLICGC, "12345678909");
  EXPECT_EQ(c.CPF, "12345678909");
  // The RG keeps its punctuation, and a person's state inscription is "@".
  EXPECT_EQ(c.RG, "12.345.678-9");
  EXPECT_EQ(c.IE, "@");
  EXPECT_EQ(c.NomeFantasia, "ANA SOUZA");
  EXPECT_EQ(c.Telefone + "|" + c.Telefone2 + "|" + c.Email, "4833334444|48999998888|ana@x.com.br");
  // Billing fields: the state "sc" is upper-cased to "SC", the street and complement keep their
  // case, and the zip keeps digits only ("88100-000" becomes "88100000").
  EXPECT_EQ(c.UF + "|" + c.Cidade + "|" + c.Endereco + "|" + c.Complemento + "|" + c.Bairro + "|" +
                c.Cep + "|" + c.NrEnd,
            "SC|São José|Rua A|Casa 2|Centro|88100000|15");
  // Delivery fields differ: the state stays as sent ("sc") while street and complement are
  // upper-cased; the zip again keeps digits only.
  EXPECT_EQ(c.EntUF + "|" + c.EntCidade + "|" + c.EntEndereco + "|" + c.EntComplemento + "|" +
                c.EntBairro + "|" + c.EntCep + "|" + c.EntNR,
            "sc|São José|RUA A|CASA 2|Centro|88100000|15");
  // One item, numbered 1, resolved by its reference CAD-1 to ERP product 10, with the ERP's name,
  // cost and origin instead of the store's "Caderno".
  ASSERT_EQ(p.Itens->Count(), 1u);
  const TItemPedido& i = *p.Itens->Items[0];
  EXPECT_EQ(i.PSEQ, 1);
  EXPECT_EQ(i.PREF, "CAD-1");
  EXPECT_EQ(i.Produto->ProCod, 10);
  EXPECT_DOUBLE_EQ(i.Produto->ProCusto, 4.5);
  EXPECT_EQ(i.Produto->ProOri, "7891234567895");
  EXPECT_EQ(i.Produto->ProNome, "Caderno ERP");
  EXPECT_DOUBLE_EQ(i.QTD, 2);
  EXPECT_DOUBLE_EQ(i.ValorUnitario, 10.5);

  // The company customer: CNPJ digits only in CLICGC, the state inscription as sent, the company
  // name upper-cased as name and trade name, and the person's name, as sent, kept as delivery
  // contact.
  const TCliente& j = *(*pedidos)[1]->Cliente;
  EXPECT_EQ(j.FisJur + "|" + j.CLICGC + "|" + j.IE + "|" + j.Nome + "|" + j.ContatoEntrega + "|" +
                j.NomeFantasia,
            "J|12345678000190|255.123.456|PAPELARIA SOUZA LTDA|Ana Souza|PAPELARIA SOUZA LTDA");
  // A legal person's RG is "@", just as a physical person's state inscription is.
  EXPECT_EQ(j.RG, "@");
  EXPECT_EQ(j.CNPJ, "12345678000190");

  // Every address but the billing one overwrites the delivery fields: the last one wins.
  const TCliente& e = *(*pedidos)[2]->Cliente;
  // Delivery fields come from address x3, the last one, with its street upper-cased.
  EXPECT_EQ(e.EntUF + "|" + e.EntCidade + "|" + e.EntEndereco + "|" + e.EntBairro + "|" + e.EntCep +
                "|" + e.EntNR,
            "PR|Curitiba|RUA DOIS|Batel|80420090|7");
  // The billing street stays the customer's own, untouched by the addresses list.
  EXPECT_EQ(e.Endereco, "Rua A");

  // Order 109 keeps both items: the second is numbered 2, resolved to product 11 through LAP'2,
  // with the numeric quantity 3 and price 0.99 read as sent.
  const TPedido& d = *(*pedidos)[3];
  ASSERT_EQ(d.Itens->Count(), 2u);
  EXPECT_EQ(d.Itens->Items[1]->PSEQ, 2);
  EXPECT_EQ(d.Itens->Items[1]->Produto->ProCod, 11);
  EXPECT_DOUBLE_EQ(d.Itens->Items[1]->QTD, 3);
  EXPECT_DOUBLE_EQ(d.Itens->Items[1]->ValorUnitario, 0.99);
  EXPECT_EQ(Escritos(), "0/0");
  EXPECT_EQ(Expostos(TAREFA_PROCESSO), "");
}

// The four cases walk the order of choice: no payments at all gives money, a forced default wins
// over any method, and otherwise the first method counts.
TEST_F(TrayRestPedidos, ThePortfolioIsMoneyWithoutPaymentsElseTheForcedOneElseTheMethod) {
  // Portfolio 4, the one the forced default points to, named "CARTAO WEB".
  erp.Exec("insert into CADCAR (CARCOD, CARTIPO) values (4, 'CARTAO WEB')");
  // A null Pagamentos stands for an order with no Payment member at all.
  const struct {
    const char* Caso;
    bool Forcada;
    TJSONValue Pagamentos;
    std::string Carteira;
  } casos[] = {
      {"no payments, forced", true, TJSONValue::array(), "DINHEIRO"},
      {"no payments member, forced", true, nullptr, "DINHEIRO"},
      {"a method, forced", true, TJSONValue::array({{{"Payment", {{"method", "Pix"}}}}}),
       "CARTAO WEB"},
      {"a method, none forced", false,
       TJSONValue::array(
           {{{"Payment", {{"method", "Pix"}}}}, {{"Payment", {{"method", "Boleto"}}}}}),
       "Pix"},
  };
  Situacoes("pago");
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Caso);
    // Default values are rebuilt for each case so a forced row from one case does not reach the
    // next.
    loja.Exec("delete from DEFAULT_VALUES");
    if (c.Forcada)
      loja.Exec("insert into DEFAULT_VALUES (ID, TABLENAME, FIELDNAME, \"VALUE\", FORCE) values "
                "(1, 'PEDRES', 'CARCOD', '4', 'S')");
    // A row that is not forced counts for nothing here.
    loja.Exec("insert into DEFAULT_VALUES (ID, TABLENAME, FIELDNAME, \"VALUE\", FORCE) values "
              "(2, 'PEDRES', 'CARCOD', '9', 'N')");
    TJSONValue pedido = Pedido("102");
    // A null value erases the member, any other value replaces it.
    if (c.Pagamentos.is_null())
      pedido.erase("Payment");
    else
      pedido["Payment"] = c.Pagamentos;
    plataforma.Roteiro("GET", "/orders/", {TRespostaPlataforma::Json(Lista({"102"}))});
    Completos({{"102", pedido}});
    const auto pedidos = Conector()->getPedidos(TAREFA_PROCESSO);
    ASSERT_EQ(pedidos->size(), 1u);
    // Cases, traced: empty array or missing member, forced, give "DINHEIRO"; Pix, forced, gives
    // "CARTAO WEB"; Pix then Boleto, unforced, gives "Pix".
    EXPECT_EQ((*pedidos)[0]->Carteira, c.Carteira);
  }
}

// --- the order status --------------------------------------------------------------------------

TEST_F(TrayRestPedidos, TheStatusIsLookedUpByNameThenSetOnTheOrder) {
  // First answer: the wanted name with id 31 and an entry without a status name; the second
  // answer, an empty list, is left for the "sumido" lookup later.
  plataforma.Roteiro("GET", "/orders/statuses",
                     {TRespostaPlataforma::Json(
                          R"({"OrderStatuses":[{"OrderStatus":{"id":"31","status":"em produção"}},)"
                          R"({"OrderStatus":{"id":"32"}}],"code":200})"),
                      TRespostaPlataforma::Json(R"({"OrderStatuses":[],"code":200})")});
  plataforma.Roteiro("PUT", "/orders/5001", {TRespostaPlataforma::Json(RespostaTray(200))});
  auto conector = Conector();
  // One lookup by name, then one PUT on the order with the found id.
  conector->MudarSituacaoPedido(5001, "em produção", "não usado");
  const auto consultas = plataforma.Requisicoes("GET", "/orders/statuses");
  ASSERT_EQ(consultas.size(), 1u);
  EXPECT_TRUE(ComToken(consultas[0]));
  EXPECT_EQ(consultas[0].Parametros.find("status")->second, "em produção");
  // The name is UTF-8 percent-encoded in the query: "ç" becomes %C3%A7 and "ã" becomes %C3%A3.
  EXPECT_NE(consultas[0].Consulta.find("&status=em%20produ%C3%A7%C3%A3o"), std::string::npos);
  EXPECT_EQ(consultas[0].Cabecalho("access_token"), TOKEN_TRAY);
  const auto trocas = plataforma.Requisicoes("PUT", "/orders/5001");
  ASSERT_EQ(trocas.size(), 1u);
  EXPECT_TRUE(ComToken(trocas[0]));
  // The status id goes as a string, as the lookup answer gave it.
  EXPECT_EQ(trocas[0].Corpo, R"({"Order":{"status_id":"31"}})");

  // An unknown name throws before any PUT: the count stays at 1 and no log line is written.
  try {
    conector->MudarSituacaoPedido(5001, "sumido", "");
    ADD_FAILURE() << "an unknown status was taken";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Status sumido não localizado na loja Tray");
  }
  EXPECT_EQ(plataforma.Requisicoes("PUT", "/orders/5001").size(), 1u);
  EXPECT_TRUE(Log(TAREFA_PROCESSO).empty());
}

// --- operation 2 end to end ------------------------------------------------------------------

TEST_F(TrayRestPedidos, AnOrderTaskWritesEachOrderAndSetsItsStatusOnTheStore) {
  // What the importer needs of the ERP for a new customer in São José.
  erp.Exec("insert into CADEMP (EMPNOME, CONTR_LOTE, EMPCGC, EMPCOD, EMPUF) values ('Empresa', "
           "'N', '12.345.678/0001-90', 1, 'SC')");
  // The ERP rows below are what the importer needs to write a new customer and its order.
  erp.Exec("insert into CADVEN (VENCOD, VENNOME, VENTIPO) values (7, 'Vendedor Web', 'I')");
  erp.Exec("insert into PARAMETRO values (316, '2')");
  erp.Exec("insert into CADCID values (1, 'SÃO JOSÉ', 4216602, 'SC', '88100000', '88122999')");
  erp.Exec("insert into CADTRA values (2, 'CORREIOS')");
  erp.Exec("insert into CADCAR (CARCOD, CARTIPO) values (3, 'BOLETO')");
  erp.Exec("insert into CADCND (CNDCOD, CNDDESC) values (1, 'A VISTA')");
  erp.Exec("insert into NATOPE values ('5102', 'N', 'S', 'S', 'N', 'S', null)");
  // padrao + 1 skips each pair's opening parenthesis, so "('CLIRAM', '5')" yields "values
  // ('CADCLI', 'CLIRAM', '5')".
  for (const char* padrao : {"('CLIRAM', '5')", "('VENCOD', '7')", "('BANCOD', '001')",
                             "('CARCOD', '3')", "('TRACOD', '2')"})
    erp.Exec(std::string("insert into CONFIG_FIELDS values ('CADCLI', ") + (padrao + 1));
  // Task 62 downloads orders in status "pago" and then sets "integrado" on each one.
  Parametro(91, 2, "STATUS_UPDATE", "integrado");
  Parametro(92, 2, "STATUS_DOWNLOAD", "pago");
  // The second order's customer is a company, with no CPF.
  TJSONValue segundo = Pedido("602");
  segundo["Customer"]["cpf"] = "";
  segundo["Customer"]["cnpj"] = "12.345.678/0001-90";
  segundo["Customer"]["company_name"] = "Papelaria Souza";
  plataforma.Roteiro("GET", "/orders/", {TRespostaPlataforma::Json(Lista({"601", "602"}))});
  Completos({{"601", Pedido("601")}, {"602", segundo}});
  // A route, not a script, so each status lookup gets the answer with id 44.
  plataforma.Rota("GET", "/orders/statuses", [](const TRequisicaoRecebida&) {
    return TRespostaPlataforma::Json(
        R"({"OrderStatuses":[{"OrderStatus":{"id":"44","status":"integrado"}}],"code":200})");
  });
  for (const char* o : {"/orders/601", "/orders/602"})
    plataforma.Rota("PUT", o, [](const TRequisicaoRecebida&) {
      return TRespostaPlataforma::Json(RespostaTray(200));
    });
  // Task 62 runs operation 2, the order import.
  Tarefa(62, 2);

  // A real run of the task; its exit code and output are checked below.
  const auto [codigo, saida] = Rodar(62);
  EXPECT_EQ(codigo, 0) << saida;
  const auto log = Log(62);
  // Both orders are written with portfolio 3, the one named BOLETO.
  EXPECT_EQ(Linhas("select B5_LOJAVIRTUAL_NUMERO, CARCOD from PEDRES order by PEDNUM"),
            (std::vector<std::string>{"601|3", "602|3"}))
      << ::testing::PrintToString(log);
  // Person and company customers alike keep digits only in CLICGC.
  EXPECT_EQ(Linhas("select c.CLICGC from PEDRES r join CADCLI c on c.CLICOD = r.CLICOD order by "
                   "r.PEDNUM"),
            (std::vector<std::string>{"12345678909", "12345678000190"}));
  // Each order has one item, product 10 with quantity 2.
  EXPECT_EQ(Linhas("select i.PPRO, i.PQTD from PEDPRO i join PEDRES r on r.PEDNUM = "
                   "i.PNUM order by r.PEDNUM"),
            (std::vector<std::string>{"10|2", "10|2"}));
  // After each imported order, its status on the store.
  std::vector<std::string> trocas;
  // All requests in order, keeping only the PUTs: one per imported order, both with status id 44.
  for (const auto& r : plataforma.Requisicoes())
    if (r.Metodo == "PUT") trocas.push_back(r.Caminho + " " + r.Corpo);
  EXPECT_EQ(trocas, (std::vector<std::string>{R"(/orders/601 {"Order":{"status_id":"44"}})",
                                              R"(/orders/602 {"Order":{"status_id":"44"}})"}));
  for (const auto& r : plataforma.Requisicoes("GET", "/orders/statuses"))
    EXPECT_EQ(r.Parametros.find("status")->second, "integrado");
  EXPECT_EQ(Expostos(62, saida), "");
}

// --- invoices (operation 17) ---------------------------------------------------------------

class TrayRestNotas : public TrayRestPedidos {
protected:
  // Operation 17 sets the status "faturado" on the order after each sent invoice; customer 31 and
  // seller 3 are what each invoice's order points to.
  void SetUp() override {
    TrayRestPedidos::SetUp();
    ParametroLoja("status_faturamento", "faturado");
    erp.Exec("insert into CADCLI (CLICOD, CLINOME) values (31, 'Papelaria')");
    erp.Exec("insert into CADVEN (VENCOD, VENNOME) values (3, 'Ana')");
    // The fiscal-document database, where the operation reads each invoice's XML.
    tarvo.Exec(
        "create table NOTA (NUMERO varchar(8), SERIE varchar(3), MODELO varchar(2), "
        "ENV_REC varchar(1), TPAMB integer, NPROT varchar(20), FILE_XML blob sub_type text)");
    // The fiscal database sits on the same test server, given to the task through the TARVO
    // parameters.
    const TTestServer& s = TTestServer::Get();
    Parametro(51, 0, "TARVO_HOST", s.Host);
    Parametro(52, 0, "TARVO_PATH", tarvo.Path());
    Tarefa(70, 17);
  }
  // Invoice "00" + pNumero of order pPedido (Tray number pNaLoja, '' for none), its XML
  // in the fiscal database unless pXml is empty, queued as row pFila.
  void Nota(const std::string& pNumero, int pPedido, const std::string& pNaLoja, int pFila,
            const std::string& pSerie = "1", const std::string& pXml = "<nfe/>") {
    // A parameterized insert, so an empty pNaLoja is bound as a value for the "no Tray number"
    // case.
    ICommandPtr cmd = erpConn->CreateCommand();
    cmd->SetCommandText(
        "insert into PEDRES (PEDNUM, CLICOD, VENCOD, B5_LOJAVIRTUAL_NUMERO, B5_AK_ID) values (:P, "
        "31, 3, :N, 13)");
    cmd->SetParam("P", pPedido);
    cmd->SetParam("N", pNaLoja);
    cmd->ExecuteCommand();
    // NOTANUM drops the first character: for "1234567" it is '234567', the displayed number
    // '001234567' and the key 'CH1234567'.
    erp.Exec("insert into NOTAFI (NOTANUM, NOTANUM_DISPLAY, PEDNUM, B_MOD, B_SERIE, NOTADATA, "
             "NOTATOT, CHNFE) values ('" +
             pNumero.substr(1) + "', '00" + pNumero + "', " + std::to_string(pPedido) +
             ", '55', '" + pSerie + "', '2026-12-10', 1234.5, 'CH" + pNumero + "')");
    // The fiscal row is numbered '0' + pNumero, '01234567', eight characters, the width of NUMERO.
    if (!pXml.empty())
      tarvo.Exec("insert into NOTA values ('0" + pNumero + "', '" + pSerie +
                 "', '55', 'E', 1, "
                 "'P', '" +
                 pXml + "')");
    // The queue row carries the displayed invoice number.
    Fila(pFila, "NOTAFI", "00" + pNumero);
  }
  // The body sent for invoice "00" + pNumero.
  static std::string Corpo(const std::string& pNumero, const std::string& pXml = "<nfe/>") {
    // The number goes without leading zeros (std::stoi("1234567") gives 1234567), the value with
    // two decimals (1234.5 as "1234.50") and the XML raw in xml_danfe.
    return R"({"issue_date":"2026-12-10","number":")" + std::to_string(std::stoi(pNumero)) +
           R"(","serie":"1","value":"1234.50","key":"CH)" + pNumero + R"(","xml_danfe":")" + pXml +
           R"("})";
  }

  // A second database, holding only the NOTA table.
  TTestDatabase tarvo;
};

// Ten cases for the first invoice, each followed by a second invoice that always succeeds, so no
// outcome of the first stops the run.
TEST_F(TrayRestNotas, EachInvoiceEndsAsTheStoreAnswersAndASentOneChangesItsOrder) {
  // Builds a JSON answer with the given HTTP status.
  const auto erro = [](int pStatus, const std::string& pCorpo) {
    return TRespostaPlataforma::Json(pCorpo, pStatus);
  };
  const struct {
    const char* Caso;
    std::string NaLoja;
    std::string Serie;
    std::string Xml;
    // Scripted in order: "sent after a 429" answers the 429 first and the 200 to the repeated
    // POST.
    std::vector<TRespostaPlataforma> Respostas;  // of the invoice POST
    std::string Status;                          // status_faturamento
    std::vector<std::string> Linhas;             // after "Inicio"
    std::string Fila;                            // left, "" for none
    bool Envia;                                  // the POST is made
    bool Troca;                                  // the status is looked up and set
  } casos[] = {
      {"no Tray number", "", "1", "<nfe/>", {}, "faturado", {}, "", false, false},
      {"sent",
       "5001",
       "1",
       "<nfe/>",
       {TRespostaPlataforma::Json(RespostaTray(201, {{"id", "88"}}), 201)},
       "faturado",
       {"S|701|Nota [001234567] enviada com sucesso"},
       "",
       true,
       true},
      {"sent after a 429",
       "5001",
       "1",
       "<nfe/>",
       {erro(429, R"({"code":429})"), TRespostaPlataforma::Json(RespostaTray(200))},
       "faturado",
       {"S|701|Nota [001234567] enviada com sucesso"},
       "",
       true,
       true},
      {"already attached",
       "5001",
       "1",
       "<nfe/>",
       {erro(400, R"({"message":"Bad Request","causes":["This value has already been taken."],)"
                  R"("code":400})")},
       "faturado",
       {"N|701|Nota [001234567] este pedido já consta uma nota anexada"},
       "",
       true,
       false},
      {"order not found",
       "5001",
       "1",
       "<nfe/>",
       {erro(404, R"({"name":"Not Found","message":"Not Found","code":404})")},
       "faturado",
       {"N|701|Nota [001234567] -> Pedido nao localizado na base da Tray"},
       "",
       true,
       false},
      {"another refusal",
       "5001",
       "1",
       "<nfe/>",
       {erro(422, R"({"name":"Unprocessable","causes":["key"],"code":422})")},
       "faturado",
       {"N|701|Nota [001234567] -> Erro HTTP 422*"},
       "701:S",
       true,
       false},
      {"a 200 whose code says otherwise",
       "5001",
       "1",
       "<nfe/>",
       {TRespostaPlataforma::Json(R"({"message":"x","code":500})")},
       "faturado",
       {R"(N|701|Nota [001234567] -> {"message":"x","code":500})"},
       "701:S",
       true,
       false},
      {"without XML",
       "5001",
       "1",
       "",
       {},
       "faturado",
       {"N|701|Nota [001234567] sem XML"},
       "701:S",
       false,
       false},
      {"an unknown status",
       "5001",
       "1",
       "<nfe/>",
       {TRespostaPlataforma::Json(RespostaTray(201), 201)},
       "sumido",
       {"S|701|Nota [001234567] enviada com sucesso",
        "N|701|Atualizando Status para [sumido]-> Nota [001234567] -> Status sumido não "
        "localizado na loja Tray"},
       "",
       true,
       true},
      {"a series that is not a number",
       "5001",
       "A",
       "<nfe/>",
       {},
       "faturado",
       {"N|701|Nota [001234567] -> 'A' não é um valor inteiro válido"},
       "701:S",
       false,
       false},
  };
  // Order numbers run 901, 902 and so on, with the second invoice on pedido + 100, because PEDRES
  // is not cleared between cases.
  int pedido = 900;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Caso);
    ++pedido;
    // Log, queue, invoices and fiscal rows are cleared so each case counts only its own.
    loja.Exec("delete from LOGTAREFA");
    erp.Exec("delete from UP_LOJA_VIRTUAL");
    erp.Exec("delete from NOTAFI");
    tarvo.Exec("delete from NOTA");
    // Sets the status written after a sent invoice; "sumido" is a name the store does not know.
    loja.Exec("update PARAMETROS_LOJAS set PARVALUE = '" + c.Status +
              "' where PARNAME = 'status_faturamento'");
    plataforma.LimparRequisicoes();
    Nota("1234567", pedido, c.NaLoja, 701, c.Serie, c.Xml);
    // A second invoice, sent after whatever happened to the first.
    Nota("1234568", pedido + 100, "5002", 702);
    plataforma.Roteiro("POST", "/orders/5001/invoices", c.Respostas);
    plataforma.Roteiro("POST", "/orders/5002/invoices",
                       {TRespostaPlataforma::Json(RespostaTray(201), 201)});
    // Only the name "faturado" resolves, to id 7; any other name gets an empty list.
    plataforma.Rota("GET", "/orders/statuses", [](const TRequisicaoRecebida& r) {
      const auto s = r.Parametros.find("status");
      if (s == r.Parametros.end() || s->second != "faturado")
        return TRespostaPlataforma::Json(R"({"OrderStatuses":[],"code":200})");
      return TRespostaPlataforma::Json(
          R"({"OrderStatuses":[{"OrderStatus":{"id":"7"}}],"code":200})");
    });
    for (const char* o : {"/orders/5001", "/orders/5002"})
      plataforma.Rota("PUT", o, [](const TRequisicaoRecebida&) {
        return TRespostaPlataforma::Json(RespostaTray(200));
      });

    const auto [codigo, saida] = Rodar(70);
    EXPECT_EQ(codigo, 0) << saida;
    // The second invoice always ends with a success line, plus a not-found line when the case's
    // status is "sumido".
    std::vector<std::string> esperadas = c.Linhas;
    esperadas.push_back("S|702|Nota [001234568] enviada com sucesso");
    if (c.Status != "faturado")
      esperadas.push_back("N|702|Atualizando Status para [sumido]-> Nota [001234568] -> Status "
                          "sumido não localizado na loja Tray");
    const auto passos = Passos(70);
    ASSERT_EQ(passos.size(), esperadas.size()) << ::testing::PrintToString(passos);
    for (size_t i = 0; i < passos.size(); ++i) {
      const std::string& e = esperadas[i];
      // A trailing '*' turns the line into a prefix: "Erro HTTP 422*" accepts whatever text
      // follows it.
      if (e.back() == '*')
        EXPECT_EQ(passos[i].rfind(e.substr(0, e.size() - 1), 0), 0u) << passos[i];
      else
        EXPECT_EQ(passos[i], e);
    }
    // The row stays queued after a refusal, a 200 whose code says otherwise, a missing XML or a
    // bad series; it leaves the queue when sent, already attached, not found, or without a Tray
    // number.
    EXPECT_EQ(FilaRestante(),
              c.Fila.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.Fila});

    // The POST is made only when the invoice has a Tray number, an XML and a numeric series; after
    // a 429 both attempts carry the same body.
    const auto envios = plataforma.Requisicoes("POST", "/orders/5001/invoices");
    EXPECT_EQ(envios.empty(), !c.Envia);
    for (const auto& r : envios) {
      EXPECT_TRUE(ComToken(r));
      EXPECT_EQ(r.Corpo, Corpo("1234567"));
    }
    // The status is set only when the invoice was sent and the name resolves.
    EXPECT_EQ(plataforma.Requisicoes("PUT", "/orders/5001").size(),
              c.Troca && c.Status == "faturado" ? 1u : 0u);
    for (const auto& r : plataforma.Requisicoes("PUT", "/orders/5001"))
      EXPECT_EQ(r.Corpo, R"({"Order":{"status_id":"7"}})");
    // One lookup for the second invoice in every case, plus one for the first invoice when it was
    // sent.
    EXPECT_EQ(plataforma.Requisicoes("GET", "/orders/statuses").size(), (c.Troca ? 1u : 0u) + 1u);
    // The body goes with each line that has one.
    for (const auto& l : LogCompleto(70))
      if (l[1] == "701" && l[2].find("inteiro") == std::string::npos) {
        EXPECT_EQ(l[3], Corpo("1234567", c.Xml)) << l[2];
      }
    EXPECT_EQ(Expostos(70, saida), "");
  }
}

}  // namespace
