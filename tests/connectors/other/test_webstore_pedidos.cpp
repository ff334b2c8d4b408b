// The Webstore order download (store 15) and the order status, on the real Firebird test
// server with the REST stand-in: each platform order converted or dropped with its log line,
// the answers that read no orders or fail the download, the status post, and operation 2
// through real task runs writing PEDRES rows.
#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

#include "common/uDateTime.h"
#include "common/uException.h"
#include "model/uFuncoesConsultas.h"
#include "model/uPedido.h"
#include "uWebstoreFixture.h"

namespace {

constexpr const char* PEDIDOS = "/stores/orders";

// Writes the shortest text that reads back as the same double, so 2.0 gives "2", 10.5 gives "10.5"
// and 1.5 gives "1.5", which is the form the Resumo strings below expect.
std::string N(double pValor) {
  char texto[32];
  const auto fim = std::to_chars(texto, texto + sizeof texto, pValor).ptr;
  return std::string(texto, fim);
}

// An empty vector gives an empty JSON array, not null; SemEndereco relies on that to tell an empty
// address list apart from a removed one.
TJSONValue Lista(std::vector<TJSONValue> pItens) {
  TJSONValue lista = TJSONValue::array();
  for (auto& i : pItens) lista.push_back(std::move(i));
  return lista;
}

// The two zip forms used, "88.101-000" and "88102000", both come out as eight bare digits on the
// converted customer (88101000, 88102000).
TJSONValue Endereco(const std::string& pCep, const std::string& pRua) {
  return {
      {"zip_code", pCep},       {"street", pRua},     {"number", "10"}, {"neighborhood", "Centro"},
      {"complement", "sala 2"}, {"city", "São José"}, {"state", "SC"}};
}

// Quantity and cost are JSON values so a test can send numbers or numeric strings; Item("R2",
// "1.5", "4") converts to quantity 1.5 at 4.
TJSONValue Item(const std::string& pSku, TJSONValue pQtd, TJSONValue pPreco) {
  return {{"sku", pSku},
          {"quantity", std::move(pQtd)},
          {"unit_cost", std::move(pPreco)},
          {"title", "Item " + pSku}};
}

// A platform order every part of which converts: products R1 and R2.
TJSONValue Pedido(TJSONValue pId, const std::string& pDocumento = "12.345.678/0001-90") {
  // The default document is the punctuated form of CADCLI 77's CLICGC, so the order matches that
  // ERP customer; the first address in the list becomes the customer's main address.
  TJSONValue cliente = {{"name", "Papelaria Sul"},
                        {"contact", "Ana"},
                        {"document", pDocumento},
                        {"email", "compras@sul.com.br"},
                        {"phone", "4833334444"},
                        {"mobile_phone", "48999990000"},
                        {"address", Lista({Endereco("88.101-000", "Rua das Flores"),
                                           Endereco("00000-000", "Outra")})}};
  // The total is sent as a number and the discount as a string; both convert, to 150.5 and 2.5.
  return {{"id", std::move(pId)},
          {"total", 150.5},
          {"discount", "2.5"},
          {"notes", "Entregar à tarde"},
          {"customer", std::move(cliente)},
          {"shipping",
           {{"type", "Sedex"}, {"cost", 12.3}, {"address", Endereco("88102000", "Av. Beira-Mar")}}},
          {"payment", {{"type", "Boleto"}}},
          {"products", Lista({Item("R1", 2, 10.5), Item("R2", "1.5", "4")})}};
}

// Works on a copy of the order and replaces one top-level key, leaving the rest as Pedido built
// it.
TJSONValue Com(TJSONValue pPedido, const std::string& pChave, TJSONValue pValor) {
  pPedido[pChave] = std::move(pValor);
  return pPedido;
}
// A null address removes the key altogether; anything else replaces the list. Orders 103 (empty
// list) and 104 (no key) convert to the same empty Cep and the same Endereco.
TJSONValue SemEndereco(TJSONValue pPedido, TJSONValue pEndereco) {
  if (pEndereco.is_null())
    pPedido["customer"].erase("address");
  else
    pPedido["customer"]["address"] = std::move(pEndereco);
  return pPedido;
}

// The quantity is a JSON value so cases can send 0, "0", "7" or a non-numeric string,
// independently of how many orders are listed.
std::string Resposta(TJSONValue pQuantidade, std::vector<TJSONValue> pPedidos) {
  return TJsonUtil::ToText(
      TJSONValue{{"quantity", std::move(pQuantidade)}, {"orders", Lista(std::move(pPedidos))}});
}

// What varies between converted orders: ids, amounts, the customer's document, ERP code and
// main address, the items.
std::string Resumo(const TPedido& p) {
  const TCliente& c = *p.Cliente;
  std::string itens;
  for (const auto& i : *p.Itens)
    itens += " " + std::to_string(i->PSEQ) + ":" + i->PREF + "x" + N(i->QTD) + "@" +
             N(i->ValorUnitario) + "#" + std::to_string(i->Produto->ProCod);
  return p.NumeroDoPedidoNaLoja + "|" + std::to_string(p.NumSite) + "|" + N(p.ValorTotal) + "|" +
         N(p.ValorDesconto) + "|" + c.CLICGC + "|" + c.CPF + "|" + c.CNPJ + "|" +
         std::to_string(c.ID) + "|" + std::to_string(p.CliCod) + "|" + c.Cep + "|" + c.Endereco +
         itens;
}

// The ERP holds products 1 (R1) and 2 (R2) and customer 77, whose CLICGC is the digits of Pedido's
// default document, so default orders resolve to both products and to that customer.
class WebstorePedidos : public TWebstoreFixture {
protected:
  void SetUp() override {
    TWebstoreFixture::SetUp();
    erp.Exec("insert into CADPRO (PROCOD, PRONOME, PROREF, PROORI, PROUNI, INATIVO, PROCUSTO) "
             "values (1, 'Caneta', 'R1', '789', 'UN', 'N', 4.25)");
    erp.Exec("insert into CADPRO (PROCOD, PRONOME, PROREF, PROORI, PROUNI, INATIVO, PROCUSTO) "
             "values (2, 'Lápis', 'R2', '790', 'UN', 'N', 1.5)");
    erp.Exec("insert into CADCLI (CLICOD, CLINOME, CLICGC, CLIRAM, VENCOD, TRACOD, BANCOD, CARCOD) "
             "values (77, 'PAPELARIA SUL', '12345678000190', 5, 7, 2, '001', 3)");
    // The value of parameter 92 is sent as search_status on each orders request.
    Parametro(92, 2, "STATUS_DOWNLOAD", "pago");
  }

  // The body is captured by value, so the handler keeps its own copy after the caller's string is
  // gone.
  void Responder(const std::string& pCorpo) {
    plataforma.Rota("GET", PEDIDOS, [pCorpo](const TRequisicaoRecebida&) {
      return TRespostaPlataforma::Json(pCorpo);
    });
  }

  // The summaries come back in the order getPedidos returns the converted orders.
  std::vector<std::string> Baixar() {
    const auto pedidos = Conector()->getPedidos(50);
    std::vector<std::string> r;
    for (const auto& p : *pedidos) r.push_back(Resumo(*p));
    return r;
  }
};

// --- the download ---------------------------------------------------------------------------

TEST_F(WebstorePedidos, EachOrderIsConvertedOrDroppedWithItsLogLine) {
  // A product without a reference, that an empty sku must not find.
  erp.Exec("insert into CADPRO (PROCOD, PRONOME, PROREF, INATIVO) values (3, 'Sem referencia', "
           "'', 'N')");
  // Eight orders under a quantity of "7": all eight are read, five convert and three are dropped,
  // so the list, not the count, sets how many are handled. 105 has an unknown sku, 106 a comma
  // decimal total, 107 an empty sku that must not match product 3's empty PROREF, and "W-7"
  // converts with a dot total.
  Responder(
      Resposta("7", {Pedido(101), Pedido("102", "123.456.789-09"),
                     SemEndereco(Pedido(103), Lista({})), SemEndereco(Pedido(104), nullptr),
                     Com(Pedido(105), "products", Lista({Item("R1", 1, 1), Item("ZZ-9", 1, 1)})),
                     Com(Pedido(106), "total", "12,50"), Com(Pedido("W-7"), "total", "99.9"),
                     Com(Pedido(107), "products", Lista({Item("R1", 1, 1), Item("", 1, 1)}))}));
  // Every converted order has the same two items: R1 quantity 2 at 10.5 as product 1, and R2
  // quantity 1.5 at 4 as product 2.
  const std::string itens = " 1:R1x2@10.5#1 2:R2x1.5@4#2";
  // 102's CPF document matches no ERP customer, so customer ID and CliCod are 0 and CNPJ is empty;
  // W-7's non-numeric id gives NumSite 0.
  EXPECT_EQ(
      Baixar(),
      (std::vector<std::string>{
          "101|101|150.5|2.5|12345678000190||12345678000190|77|77|88101000|Rua das Flores" + itens,
          "102|102|150.5|2.5|12345678909|12345678909||0|0|88101000|Rua das Flores" + itens,
          "103|103|150.5|2.5|12345678000190||12345678000190|77|77||@" + itens,
          "104|104|150.5|2.5|12345678000190||12345678000190|77|77||@" + itens,
          "W-7|0|99.9|2.5|12345678000190||12345678000190|77|77|88101000|Rua das Flores" + itens}));
  // One log line per dropped order, in the order they came, and none for the five converted ones.
  EXPECT_EQ(Log(50), (std::vector<std::string>{
                         "N|0|Pedido no site 105: Produto referência [ZZ-9] não localizado",
                         "N|0|Pedido no site 106: '12,50' não é um valor numérico válido",
                         "N|0|Pedido no site 107: O item 2 (Item) do pedido está sem referência; "
                         "um produto não é procurado por referência vazia"}));
}

// A single order with a CPF document, checked field by field rather than through Resumo.
TEST_F(WebstorePedidos, AnOrderCarriesEveryFieldOfTheTable) {
  Responder(Resposta(1, {Pedido(101, "123.456.789-09")}));
  const auto pedidos = Conector()->getPedidos(50);
  ASSERT_EQ(pedidos->size(), 1u);
  const TPedido& p = *(*pedidos)[0];
  // The store number of this connector.
  EXPECT_EQ(p.B5_AK_ID, 15);
  // Only the day is compared, against the database server's date rather than the test machine's.
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd", p.Data), FormatDateTime("yyyy-mm-dd", dbDate(*erpConn)));
  EXPECT_EQ(p.PEDTXT0, "Entregar à tarde");
  EXPECT_EQ(p.FreteEscolhido, "Sedex");
  EXPECT_DOUBLE_EQ(p.ValorFrete, 12.3);
  EXPECT_EQ(p.FormaPagamento, "Boleto");
  const TCliente& c = *p.Cliente;
  EXPECT_EQ(c.Nome, "PAPELARIA SUL");
  EXPECT_EQ(c.CLICONT1, "Ana");
  EXPECT_EQ(c.Email, "compras@sul.com.br");
  EXPECT_EQ(c.Telefone, "4833334444");
  EXPECT_EQ(c.Telefone2, "48999990000");
  EXPECT_EQ(c.Endereco + "|" + c.NrEnd + "|" + c.Bairro + "|" + c.Complemento + "|" + c.Cidade +
                "|" + c.UF + "|" + c.Cep,
            "Rua das Flores|10|Centro|sala 2|São José|SC|88101000");
  // The delivery address comes from shipping.address; its street and complement are upper-cased
  // while neighbourhood and city keep their case.
  EXPECT_EQ(c.EntEndereco + "|" + c.EntNR + "|" + c.EntBairro + "|" + c.EntComplemento + "|" +
                c.EntCidade + "|" + c.EntUF + "|" + c.EntCep,
            "AV. BEIRA-MAR|10|Centro|SALA 2|São José|SC|88102000");
  ASSERT_EQ(p.Itens->Count(), 2u);
  // The product name is the item's title, while the cost is read from the ERP's CADPRO row (4.25
  // for R1).
  EXPECT_EQ((*p.Itens)[0]->Produto->ProNome, "Item R1");
  EXPECT_DOUBLE_EQ((*p.Itens)[0]->Produto->ProCusto, 4.25);
}

// Only a quantity above zero, as a number or a numeric string, lets the orders be read; zero, a
// non-number or a missing quantity read none, and none of these cases writes a log line.
TEST_F(WebstorePedidos, TheAnswerQuantitySaysWhetherOrdersAreRead) {
  const struct {
    const char* Caso;
    std::string Corpo;
    size_t Pedidos;
  } casos[] = {
      {"quantity 0 reads no orders", Resposta(0, {Pedido(1)}), 0},
      {"quantity \"0\"", Resposta("0", {Pedido(1)}), 0},
      {"quantity not a number", Resposta("muitos", {Pedido(1)}), 0},
      {"no quantity", TJsonUtil::ToText(TJSONValue{{"orders", Lista({Pedido(1)})}}), 0},
      {"quantity 0 and no orders", R"({"quantity":0})", 0},
      {"quantity above 0", Resposta("2", {Pedido(1), Pedido(2)}), 2},
  };
  // Each case installs its own answer and downloads once; SCOPED_TRACE names the failing case.
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Caso);
    Responder(c.Corpo);
    EXPECT_EQ(Conector()->getPedidos(50)->size(), c.Pedidos);
  }
  EXPECT_TRUE(Log(50).empty());
}

TEST_F(WebstorePedidos, ADownloadAsksForItsStatusAndAFailedRequestEndsIt) {
  // A status with a space and an ampersand shows the query is percent-encoded
  // (pago%20%26%20enviado).
  loja.Exec("update PARAMETROS_OPERACAO set PARVALUE = 'pago & enviado' where PARID = 92");
  // Five answers, one per request in turn: an empty list, a 503 whose body becomes the error, an
  // erro/mensagem object that raises its message, a JSON array, and orders given as an object
  // instead of a list.
  plataforma.Roteiro("GET", PEDIDOS,
                     {TRespostaPlataforma::Json(Resposta(0, {})),
                      TRespostaPlataforma::Json("Serviço indisponível", 503),
                      TRespostaPlataforma::Json(R"({"erro":"404","mensagem":"Sem pedidos"})"),
                      TRespostaPlataforma::Json("[]"),
                      TRespostaPlataforma::Json(R"({"quantity":1,"orders":{}})")});
  // The first answer, quantity 0 with no orders, returns an empty list without raising.
  EXPECT_TRUE(Conector()->getPedidos(50)->empty());
  // Each remaining answer must raise an Exception whose text is exactly the listed message; a call
  // that returns instead is a failure.
  for (const char* mensagem :
       {"Serviço indisponível", "Sem pedidos",
        "A resposta da plataforma Webstore não é um objeto JSON: []",
        "A resposta de stores/orders não traz a lista de pedidos em orders"}) {
    try {
      Conector()->getPedidos(50);
      ADD_FAILURE() << mensagem;
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.what()), mensagem);
    }
  }
  const auto pedidos = plataforma.Requisicoes("GET", PEDIDOS);
  // Five calls make five requests; a failure ends its download without a retry.
  ASSERT_EQ(pedidos.size(), 5u);
  ConfereCabecalhos(pedidos[0]);
  EXPECT_EQ(pedidos[0].Alvo, "/stores/orders?page=1&search_status=pago%20%26%20enviado");
  // The GET is sent with a two-byte body.
  EXPECT_EQ(pedidos[0].Cabecalho("Content-Length"), "2");
  // The trace records the platform's answer text as it was received.
  EXPECT_NE(Trace().find("<< jsonResult.ToString >>{\"quantity\":0,\"orders\":[]}"),
            std::string::npos);
}

// --- the status -----------------------------------------------------------------------------

TEST_F(WebstorePedidos, TheStatusIsPostedAsANumberToTheStoresOrder) {
  // A status value that is an integer after trimming spaces is posted; anything else, the empty
  // string included, fails with its message before any request is sent.
  const struct {
    const char* Valor;
    std::string Corpo;  // "" when the change fails before any request
    std::string Falha;
  } casos[] = {
      {"3", R"({"status":3})", ""},
      {" 12 ", R"({"status":12})", ""},
      {"abc", "", "'abc' não é um valor inteiro válido"},
      {"2.5", "", "'2.5' não é um valor inteiro válido"},
      {"", "", "'' não é um valor inteiro válido"},
  };
  plataforma.Rota("POST", "/stores/orders/W 1/2", [](const TRequisicaoRecebida&) {
    return TRespostaPlataforma::Json(R"({"mensagem":"ok"})");
  });
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Valor);
    plataforma.LimparRequisicoes();
    // The old row is deleted first so that parameter 91 holds only this case's value.
    loja.Exec("delete from PARAMETROS_OPERACAO where PARID = 91");
    Parametro(91, 2, "STATUS_UPDATE", c.Valor);
    std::string falha;
    try {
      Conector()->MudarSituacaoPedido(555, "OK", "W 1/2");
    } catch (const Exception& e) {
      falha = e.what();
    }
    EXPECT_EQ(falha, c.Falha);
    const auto pedidos = plataforma.Requisicoes();
    if (c.Corpo.empty()) {
      EXPECT_TRUE(pedidos.empty());
      continue;
    }
    ASSERT_EQ(pedidos.size(), 1u);
    // The action header of the request is update_status.
    EXPECT_EQ(Sequencia(),
              (std::vector<std::string>{"POST /stores/orders/W%201%2F2 update_status"}));
    EXPECT_EQ(pedidos[0].Corpo, c.Corpo);
  }
  // A refusal raises with the platform's message.
  loja.Exec("update PARAMETROS_OPERACAO set PARVALUE = '3' where PARID = 91");
  // The route now answers with an erro/mensagem object, which must raise with the platform's
  // message.
  plataforma.Roteiro("POST", "/stores/orders/W 1/2",
                     {TRespostaPlataforma::Json(R"({"erro":"500","mensagem":"Status inválido"})")});
  // The inner catch checks the text and rethrows, so EXPECT_THROW still sees the Exception type.
  EXPECT_THROW(
      {
        try {
          Conector()->MudarSituacaoPedido(555, "OK", "W 1/2");
        } catch (const Exception& e) {
          EXPECT_EQ(std::string(e.what()), "Status inválido");
          throw;
        }
      },
      Exception);
}

// --- through real task runs -------------------------------------------------------------------

TEST_F(WebstorePedidos, AnOrderTaskWritesEachOrderAndPostsItsStatusAgainForADuplicate) {
  // What the importer needs of the ERP for new customers in São José.
  erp.Exec("insert into CADEMP (EMPNOME, CONTR_LOTE, EMPCGC, EMPCOD, EMPUF) values "
           "('Comércio Várnholt', 'S', '12.345.678/0001-90', 1, 'SC')");
  erp.Exec("insert into CADUND (UNDCOD, UNDNOME, CASADEC, D1_ID) values ('UN', 'Unidade', 0, 1)");
  erp.Exec("insert into PARAMETRO values (316, '2')");
  erp.Exec("insert into CADCID values (1, 'SÃO JOSÉ', 4216602, 'SC', '88100000', '88122999')");
  erp.Exec("insert into CADTRA values (2, 'TRANSPORTES SUL')");
  erp.Exec("insert into CADCAR (CARCOD, CARTIPO) values (3, 'BOLETO')");
  erp.Exec("insert into CADCND (CNDCOD, CNDDESC) values (1, 'BOLETO')");
  erp.Exec("insert into NATOPE values ('5102', 'N', 'S', 'S', 'N', 'S', null)");
  // padrao + 1 skips each literal's opening parenthesis, which the prefix already holds, so
  // "('CLIRAM', '5')" becomes values ('CADCLI', 'CLIRAM', '5').
  for (const char* padrao : {"('CLIRAM', '5')", "('VENCOD', '7')", "('BANCOD', '001')",
                             "('CARCOD', '3')", "('TRACOD', '2')"})
    erp.Exec(std::string("insert into CONFIG_FIELDS values ('CADCLI', ") + (padrao + 1));
  erp.Exec("insert into CADVEN (VENCOD, VENNOME, VENTIPO) values (7, 'Vendedor Web', 'I')");
  Parametro(91, 2, "STATUS_UPDATE", "3");
  // 9001 is customer 77's; 9002 a new customer's.
  Responder(Resposta(2, {Pedido(9001), Pedido(9002, "123.456.789-09")}));
  plataforma.Rota("POST", "/stores/orders/9001", [](const TRequisicaoRecebida&) {
    return TRespostaPlataforma::Json(R"({"mensagem":"ok"})");
  });
  plataforma.Rota("POST", "/stores/orders/9002", [](const TRequisicaoRecebida&) {
    return TRespostaPlataforma::Json(R"({"mensagem":"ok"})");
  });
  Tarefa(63, 2);

  // Only POST requests are kept, each as path, action header and body, and each has its headers
  // checked.
  const auto status = [&] {
    std::vector<std::string> s;
    for (const auto& r : plataforma.Requisicoes())
      if (r.Metodo == "POST") {
        ConfereCabecalhos(r);
        s.push_back(r.Caminho + " " + r.Cabecalho("action") + " " + r.Corpo);
      }
    return s;
  };
  const std::vector<std::string> umaVez = {R"(/stores/orders/9001 update_status {"status":3})",
                                           R"(/stores/orders/9002 update_status {"status":3})"};

  auto [codigo, saida] = Rodar(63);
  EXPECT_EQ(codigo, 0) << saida;
  auto log = Log(63);
  // 9001 is written for customer 77 and 9002 for a new customer whose CLICGC is the CPF's digits.
  EXPECT_EQ(Linhas("select r.B5_LOJAVIRTUAL_NUMERO, c.CLICGC, iif(r.CLICOD = 77, 'S', 'N') from "
                   "PEDRES r join CADCLI c on c.CLICOD = r.CLICOD order by r.PEDNUM"),
            (std::vector<std::string>{"9001|12345678000190|S", "9002|12345678909|N"}))
      << ::testing::PrintToString(log);
  // Both orders get products 1 and 2 with quantities 2 and 1.5; the string quantity "1.5" is
  // stored as 1.5.
  EXPECT_EQ(Linhas("select r.B5_LOJAVIRTUAL_NUMERO, p.PPRO, p.PQTD from PEDPRO p join PEDRES r "
                   "on r.PEDNUM = p.PNUM order by r.PEDNUM, p.PPRO"),
            (std::vector<std::string>{"9001|1|2", "9001|2|1.5", "9002|1|2", "9002|2|1.5"}));
  EXPECT_EQ(status(), umaVez);

  // The next run finds both imported: the status goes again, no order is written twice.
  plataforma.LimparRequisicoes();
  std::tie(codigo, saida) = Rodar(63);
  EXPECT_EQ(codigo, 0) << saida;
  log = Log(63);
  // The second run writes no new PEDRES row; both orders are found already imported.
  EXPECT_EQ(Linhas("select count(*) from PEDRES"), (std::vector<std::string>{"2"}));
  EXPECT_EQ(status(), umaVez);
  // Each order must have a log line saying it was already downloaded.
  for (const char* numero : {"9001", "9002"})
    EXPECT_NE(std::find_if(log.begin(), log.end(),
                           [&](const std::string& l) {
                             return l.find(
                                        std::string("O pedido ") + numero +
                                        " do site ja foi baixado para o pedido do vorn numero") !=
                                    std::string::npos;
                           }),
              log.end())
        << ::testing::PrintToString(log);
  // Both checks return an empty string when nothing is exposed, so any leak shows up in the
  // message.
  EXPECT_EQ(SegredosNoLogENoTrace(63) + plataforma.SegredosExpostos("saída", saida), "");
}

}  // namespace
