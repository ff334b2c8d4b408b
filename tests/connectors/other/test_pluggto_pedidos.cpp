// The Plugg.To order download (store 18), its order conversion and the order status, on the
// real Firebird test server with the platform stand-in: each order field, the seller of the
// channel, the items and the states in process, the download status by status, and
// operation 2 through real task runs writing the ERP's orders.
#include <algorithm>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "common/uDateTime.h"
#include "common/uException.h"
#include "common/uVariant.h"
#include "model/uCliente.h"
#include "model/uPedido.h"
#include "model/uProduto.h"
#include "uPluggToFixture.h"

namespace {

// TOKEN_PLUGGTO comes from the fixture header. The download and status-change tests expect each
// request's Authorization header to be "Bearer " followed by it.
constexpr const char* TOKEN = TOKEN_PLUGGTO;

// Runs pPasso and returns the what() text of any std::exception it throws, or an empty string when
// it returns normally. The case table and the status test read an empty result as "no raise".
// Exceptions not derived from std::exception are not caught and fail the test.
std::string Levantada(const std::function<void()>& pPasso) {
  try {
    pPasso();
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

// Amounts are compared as text through FloatToStrDot, so the expectations read "1.25", "15" and
// "20.5", with no trailing zeros.
std::string N(double pValor) { return FloatToStrDot(pValor); }

// Quantity and price are JSON values, so cases can pass numbers, strings or null. A variation is
// added only when pVariacao is not null, e.g. Item("A", 1, 10, "VAR-1") gives
// {"sku":"A","quantity":1,"price":10,"variation":{"sku":"VAR-1"}}.
TJSONValue Item(const std::string& pSku, TJSONValue pQtd, TJSONValue pPreco,
                TJSONValue pVariacao = nullptr) {
  TJSONValue i = {{"sku", pSku}, {"quantity", std::move(pQtd)}, {"price", std::move(pPreco)}};
  if (!pVariacao.is_null()) i["variation"] = {{"sku", std::move(pVariacao)}};
  return i;
}

// A platform order every part of which converts, with both addresses in São José, whose
// postal codes the test ERP's city covers: the importer looks nothing up elsewhere.
TJSONValue Pedido(const std::string& pId = "PG-1") {
  // The values exercise one mapping each: two other_ids, of which the conversion test expects the
  // first code as PedCli; a channel padded with blanks; a discount sent as a string; two
  // shipments, of which the second company is expected; and a long payer surname, so the trade
  // name is cut.
  return {
      {"id", pId},
      {"original_id", "ML-" + pId},
      {"other_ids", TJSONValue::array({{{"code", "OC-" + pId}}, {{"code", "outro"}}})},
      {"created", "2024-03-05T14:07:09.123Z"},
      {"channel", " mercadolivre "},
      {"taxes", 1.25},
      {"discount", "2.5"},
      {"shipping", 15},
      {"total", 52.75},
      {"payer_email", "ana@exemplo.com.br"},
      {"payer_name", "Ana"},
      {"payer_lastname", "de Souza Albuquerque Figueiredo Neta"},
      {"payer_cpf", "123.456.789-09"},
      {"payer_cnpj", ""},
      {"payer_tax_id", "ISENTO"},
      {"payer_phone", "(48) 3333-4444"},
      {"payer_address", "Rua das Flores"},
      {"payer_address_number", "10a"},
      {"payer_address_complement", "sala 2"},
      {"payer_neighborhood", "Kobrasol"},
      {"payer_city", "São José"},
      {"payer_state", "Santa Catarina"},
      {"payer_zipcode", "88.101-000"},
      {"receiver_name", "João"},
      {"receiver_lastname", "Silva"},
      {"receiver_address", "Av. Beira Mar"},
      {"receiver_address_number", "500"},
      {"receiver_address_complement", "galpão 3"},
      {"receiver_neighborhood", "Centro"},
      {"receiver_city", "São José"},
      {"receiver_state", "santa catarina"},
      {"receiver_zipcode", "88.102-000"},
      {"shipments", TJSONValue::array({{{"shipping_company", "Correios"}},
                                       {{"shipping_company", "TRANSPORTES SUL"}}})},
      {"items", TJSONValue::array({Item("A", 2, 10), Item("B", 1, 20.5)})},
  };
}

// pPedido is taken by value, so each case changes only its own copy of the base order. Calls nest
// to change several keys, e.g. Com(Com(Pedido(), "payer_cnpj", ...), "payer_tax_id", ...).
TJSONValue Com(TJSONValue pPedido, const std::string& pChave, TJSONValue pValor) {
  pPedido[pChave] = std::move(pValor);
  return pPedido;
}

// A download answer holding pPedidos.
std::string Resultado(std::vector<TJSONValue> pPedidos) {
  // Each order is wrapped as {"Order": ...} under "result", with "total" holding the element
  // count. An empty vector gives total 0, which the /orders route answers for any status that has
  // no response.
  TJSONValue r = TJSONValue::array();
  for (auto& p : pPedidos) r.push_back({{"Order", std::move(p)}});
  return TJsonUtil::ToText(TJSONValue{{"total", r.size()}, {"result", std::move(r)}});
}

// Each item as "PREF:ProCod:ProRef:PSEQ:QTD@price".
std::string Itens(const TPedido& p) {
  std::string s;
  for (const auto& i : *p.Itens)
    s += (s.empty() ? "" : ";") + i->PREF + ":" + std::to_string(i->Produto->ProCod) + ":" +
         i->Produto->ProRef + ":" + std::to_string(i->PSEQ) + ":" + N(i->QTD) + "@" +
         N(i->ValorUnitario);
  return s;
}

// SetUp seeds sellers, products, states and intermediaries in the test ERP. GET /orders is
// answered per "status" query parameter from Respostas, which the tests fill through Responder
// before calling the connector.
class PluggToPedidos : public TPluggToFixture {
protected:
  void SetUp() override {
    // The base SetUp runs first, so erp and plataforma exist before the inserts.
    TPluggToFixture::SetUp();
    // Seller 7 is the one intermediary 1 names, so an order whose channel matches MercadoLivre
    // gets VendedorID "7".
    erp.Exec("insert into CADVEN (VENCOD, VENNOME, VENTIPO) values (7, 'Vendedor Web', 'I')");
    // A and B are the base order's skus and VAR-1 the variation sku. PROCUSTO and PROORI are read
    // back by the conversion test.
    erp.Exec("insert into CADPRO (PROCOD, PRONOME, PROREF, PROORI, PROUNI, INATIVO, PROCUSTO) "
             "values (1, 'Caneta', 'A', '789', 'UN', 'N', 4.25)");
    erp.Exec("insert into CADPRO (PROCOD, PRONOME, PROREF, PROORI, PROUNI, INATIVO, PROCUSTO) "
             "values (2, 'Lápis', 'B', '790', 'UN', 'N', 1.5)");
    erp.Exec("insert into CADPRO (PROCOD, PRONOME, PROREF, PROORI, PROUNI, INATIVO, PROCUSTO) "
             "values (3, 'Caneta azul', 'VAR-1', '791', 'UN', 'N', 4.5)");
    // Only SC, SP and RJ exist, so "Bahia" or an unaccented "Sao Paulo" raises "UF não
    // cadastrada".
    for (const char* uf : {"SC", "SP", "RJ"})
      erp.Exec(std::string("insert into CADUF (P4_UF) values ('") + uf + "')");
    // One intermediary per seller case: 1 names seller 7, 2 names seller 0, 3 names no seller. A
    // channel is matched to the name in any letter case.
    erp.Exec("insert into CADINTERMEDIADOR values (1, 'MercadoLivre', 7, 'Mercado Livre')");
    erp.Exec("insert into CADINTERMEDIADOR values (2, 'SHOPEE', 0, 'Shopee')");
    erp.Exec("insert into CADINTERMEDIADOR values (3, 'AMERICANAS', null, 'Americanas')");
    // The download tests pass this same 50 to getPedidos and Log.
    Tarefa(50, 2);
    // Each status answers from Respostas, an empty result when it has none.
    plataforma.Rota("GET", "/orders", [this](const TRequisicaoRecebida& r) {
      // A request without a status parameter also gets the empty result. Respostas is read under
      // FMutex, the lock Responder writes under.
      const auto it = r.Parametros.find("status");
      std::lock_guard lock(FMutex);
      const auto resposta = it == r.Parametros.end() ? Respostas.end() : Respostas.find(it->second);
      return resposta != Respostas.end() ? resposta->second
                                         : TRespostaPlataforma::Json(Resultado({}));
    });
  }

  // The value is a semicolon-separated list. The download tests show that entries are trimmed,
  // empty ones are skipped, and the rest are requested in order.
  void Status(const std::string& pValor) { Parametro(3, 2, "STATUS_DOWNLOAD", pValor); }
  // A later call for the same status replaces the earlier answer.
  void Responder(const std::string& pStatus, TRespostaPlataforma pResposta) {
    std::lock_guard lock(FMutex);
    Respostas[pStatus] = std::move(pResposta);
  }

  // Keys are matched against the decoded query value, so "em análise" answers the request
  // /orders?status=em%20an%C3%A1lise.
  std::map<std::string, TRespostaPlataforma> Respostas;

private:
  // Guards Respostas between the test body and the route handler.
  std::mutex FMutex;
};

// --- the conversion ------------------------------------------------------------------------

TEST_F(PluggToPedidos, AnOrderIsConvertedFieldByField) {
  // The untouched base order, converted directly with no download.
  const auto p = Conector()->ConverteParaPedido(Pedido());
  EXPECT_EQ(p->PedCli, "OC-PG-1");
  // The same 18 that the task run writes to PEDRES.B5_AK_ID.
  EXPECT_EQ(p->B5_AK_ID, 18);
  EXPECT_EQ(p->NumSite, 0);
  EXPECT_EQ(p->NumeroDoPedidoNaLoja, "PG-1");
  EXPECT_EQ(p->NumeroPuroDaLoja, "ML-PG-1");
  EXPECT_EQ(p->VendedorID, "7");
  // The ".123" fraction of created is dropped, so the milliseconds read 000.
  EXPECT_EQ(FormatDateTime("dd/mm/yyyy hh:nn:ss.zzz", p->Data), "05/03/2024 14:07:09.000");
  // The discount arrives as the string "2.5" and the shipping as the integer 15; both convert to
  // numbers.
  EXPECT_EQ(N(p->ValorImpostos) + "|" + N(p->ValorDesconto) + "|" + N(p->ValorFrete) + "|" +
                N(p->ValorTotal),
            "1.25|2.5|15|52.75");
  EXPECT_EQ(p->Transportadora, "TRANSPORTES SUL");
  // These texts match the CADCND and CADCAR rows the task test seeds, so the written order gets
  // CNDCOD 1 and CARCOD 3.
  EXPECT_EQ(p->FormaPagamento, "A VISTA");
  EXPECT_EQ(p->Carteira, "MARKET PLACE");
  const TCliente& c = *p->Cliente;
  EXPECT_EQ(c.Email, "ana@exemplo.com.br");
  // Nome is payer_name and payer_lastname joined by a blank and upper-cased.
  EXPECT_EQ(c.Nome, "ANA DE SOUZA ALBUQUERQUE FIGUEIREDO NETA");
  EXPECT_EQ(c.NomeFantasia, "ANA DE SOUZA ALBUQUERQUE FIGUEIREDO");  // 35 characters
  // The CPF keeps only its digits and is copied to CLICGC with FisJur F. With payer_tax_id
  // "ISENTO", the IE is "@".
  EXPECT_EQ(c.CNPJ + "|" + c.CPF + "|" + c.CLICGC + "|" + c.FisJur + "|" + c.IE,
            "|12345678909|12345678909|F|@");
  EXPECT_EQ(c.Telefone, "(48) 3333-4444");
  // The state name "Santa Catarina" maps to SC, the postal code loses its punctuation, and
  // upper-casing also covers accented letters ("SÃO JOSÉ").
  EXPECT_EQ(c.Endereco + "|" + c.NrEnd + "|" + c.Complemento + "|" + c.Bairro + "|" + c.Cidade +
                "|" + c.UF + "|" + c.Cep,
            "RUA DAS FLORES|10A|SALA 2|KOBRASOL|SÃO JOSÉ|SC|88101000");
  // The delivery contact is receiver_name and receiver_lastname upper-cased. The receiver's
  // lower-case state still maps to SC.
  EXPECT_EQ(c.EntEndereco + "|" + c.EntNR + "|" + c.EntComplemento + "|" + c.EntBairro + "|" +
                c.EntCidade + "|" + c.EntUF + "|" + c.EntCep + "|" + c.ContatoEntrega,
            "AV. BEIRA MAR|500|GALPÃO 3|CENTRO|SÃO JOSÉ|SC|88102000|JOÃO SILVA");
  EXPECT_EQ(Itens(*p), "A:1:A:1:2@10;B:2:B:2:1@20.5");
  // Product fields are filled from the CADPRO row the sku found.
  EXPECT_EQ(p->Itens->Items[0]->Produto->ProNome, "Caneta");
  EXPECT_EQ(N(p->Itens->Items[0]->Produto->ProCusto), "4.25");
  EXPECT_EQ(p->Itens->Items[1]->Produto->ProOri, "790");
}

TEST_F(PluggToPedidos, EachVariantOfAnOrderConvertsOrFailsAsItShould) {
  using TCampo = std::function<std::string(const TPedido&)>;
  const TCampo data = [](const TPedido& p) {
    return FormatDateTime("dd/mm/yyyy hh:nn:ss", p.Data);
  };
  const TCampo documento = [](const TPedido& p) {
    const TCliente& c = *p.Cliente;
    return c.CNPJ + "|" + c.CPF + "|" + c.CLICGC + "|" + c.FisJur + "|" + c.IE;
  };
  const TCampo uf = [](const TPedido& p) { return p.Cliente->UF; };
  const TCampo vendedor = [](const TPedido& p) { return p.VendedorID; };
  const TCampo itens = [](const TPedido& p) { return Itens(p); };
  const TCampo valores = [](const TPedido& p) {
    return N(p.ValorImpostos) + "|" + N(p.ValorDesconto) + "|" + N(p.ValorFrete) + "|" +
           N(p.ValorTotal) + "|" + p.PedCli + "|" + p.Transportadora;
  };
  const std::string intermediador = "] - Verifique o campo nome do vendedor/perfil no cadastro "
                                    "/ ID Plugg.To [PG-1] / ID Intermediador [ML-PG-1]";
  // An expectation starting with "!" means the conversion must raise with the rest as its text.
  // Otherwise the extracted field is compared.
  const struct {
    // Used as the SCOPED_TRACE label, so a failure names its case.
    const char* Caso;
    // Worked item cases: A 2@10, B 1@20 and A "1"@"10" merge into A 3@10, the strings counting as
    // numbers, while A at 10 and at 11 raises. A variation found in the ERP replaces the item's
    // product, and an unknown one keeps the item's sku.
    TJSONValue Pedido;
    // A non-numeric quantity and a null price give 0@0. Non-numeric taxes and total give 0, no
    // other_ids gives an empty PedCli, and no shipments gives an empty carrier.
    TCampo Campo;
    std::string Esperado;  // the field, or "!" and the raise's text
  } casos[] = {
      // The creation time, as written.
      {"time without fraction", Com(Pedido(), "created", "2024-03-05T14:07:09"), data,
       "05/03/2024 14:07:09"},
      {"time with a blank", Com(Pedido(), "created", "2024-12-31 23:59:59Z"), data,
       "31/12/2024 23:59:59"},
      {"date only", Com(Pedido(), "created", "2024-03-05"), data,
       "!'2024-03-05' não é uma data e hora válida"},
      {"Brazilian date", Com(Pedido(), "created", "05/03/2024 14:07:09"), data,
       "!'05/03/2024 14:07:09' não é uma data e hora válida"},
      {"no time", Com(Pedido(), "created", nullptr), data, "!'' não é uma data e hora válida"},
      {"month 13", Com(Pedido(), "created", "2024-13-05T14:07:09Z"), data,
       "!'2024-13-05T14:07:09Z' não é uma data e hora válida"},
      // A company files its CNPJ, its IE and no CPF; a person the CPF.
      {"CNPJ with IE",
       Com(Com(Pedido(), "payer_cnpj", "12.345.678/0001-90"), "payer_tax_id", "255001122"),
       documento, "12345678000190||12345678000190|J|255001122"},
      {"CPF", Pedido(), documento, "|12345678909|12345678909|F|@"},
      {"neither", Com(Pedido(), "payer_cpf", nullptr), documento, "|||F|@"},
      // The states, accents counting.
      {"state in lower case", Com(Pedido(), "payer_state", "são paulo"), uf, "SP"},
      {"state in upper case", Com(Pedido(), "payer_state", "SÃO PAULO"), uf, "SP"},
      {"state with blanks", Com(Pedido(), "payer_state", "  Rio de Janeiro "), uf, "RJ"},
      {"state code", Com(Pedido(), "payer_state", "sp"), uf, "SP"},
      {"state without its accent", Com(Pedido(), "payer_state", "Sao Paulo"), uf,
       "!UF não cadastrada: SAO PAULO"},
      {"state not in the ERP", Com(Pedido(), "payer_state", "Bahia"), uf,
       "!UF não cadastrada: BAHIA"},
      {"no state", Com(Pedido(), "payer_state", nullptr), uf, "!UF não cadastrada: "},
      {"receiver's state", Com(Pedido(), "receiver_state", "XX"), uf, "!UF não cadastrada: XX"},
      // The channel's seller.
      {"seller found in any case", Com(Pedido(), "channel", "MERCADOLIVRE"), vendedor, "7"},
      {"no channel", Com(Pedido(), "channel", "  "), vendedor, ""},
      {"channel unknown", Com(Pedido(), "channel", "amazon"), vendedor,
       "!Intermediador não cadastrado [AMAZON" + intermediador},
      {"seller 0", Com(Pedido(), "channel", "Shopee"), vendedor,
       "!Vendedor não configurado no Intermediador [Shopee] ID Plugg.To [PG-1] / ID "
       "Intermediador [ML-PG-1]"},
      {"no seller", Com(Pedido(), "channel", "americanas"), vendedor,
       "!Vendedor não configurado no Intermediador [Americanas] ID Plugg.To [PG-1] / ID "
       "Intermediador [ML-PG-1]"},
      // The items.
      {"A, B and A again at one price",
       Com(Pedido(), "items",
           TJSONValue::array({Item("A", 2, 10), Item("B", 1, 20), Item("A", "1", "10")})),
       itens, "A:1:A:1:3@10;B:2:B:2:1@20"},
      {"A at two prices",
       Com(Pedido(), "items", TJSONValue::array({Item("A", 2, 10), Item("A", 1, 11)})), itens,
       "!Pedido: PG-1 -> Produto [A] em duplicidade com preço diferente, revise o pedido no "
       "Portal Plugg.To"},
      {"variation known", Com(Pedido(), "items", TJSONValue::array({Item("A", 1, 10, " VAR-1 ")})),
       itens, "VAR-1:3:VAR-1:1:1@10"},
      {"variation unknown", Com(Pedido(), "items", TJSONValue::array({Item("A", 1, 10, "VAR-9")})),
       itens, "A:1:A:1:1@10"},
      {"product unknown", Com(Pedido(), "items", TJSONValue::array({Item("Z-9", 1, 10)})), itens,
       "!Pedido: PG-1 -> Produto [Z-9] não localizado"},
      // The ERP has a product without a reference: an empty sku must not find it.
      {"an empty sku", Com(Pedido(), "items", TJSONValue::array({Item("", 1, 10)})), itens,
       "!O item 1 do pedido está sem referência; um produto não é procurado por referência "
       "vazia"},
      {"an empty sku, its variation known",
       Com(Pedido(), "items", TJSONValue::array({Item(" ", 1, 10, "VAR-1")})), itens,
       "VAR-1:3:VAR-1:1:1@10"},
      {"an empty sku, its variation unknown",
       Com(Pedido(), "items", TJSONValue::array({Item("A", 1, 10), Item("", 1, 10, "VAR-9")})),
       itens,
       "!O item 2 do pedido está sem referência; um produto não é procurado por referência "
       "vazia"},
      {"quantity and price not numbers",
       Com(Pedido(), "items", TJSONValue::array({Item("A", "dois", nullptr)})), itens,
       "A:1:A:1:0@0"},
      {"no items", Com(Pedido(), "items", nullptr), itens,
       "!Pedido: PG-1 -> a TAG \"items\" não é uma lista de itens"},
      {"items not a list", Com(Pedido(), "items", TJSONValue::object({{"sku", "A"}})), itens,
       "!Pedido: PG-1 -> a TAG \"items\" não é uma lista de itens"},
      {"an item not an object", Com(Pedido(), "items", TJSONValue::array({"A"})), itens,
       "!Pedido: PG-1 -> item que não é um objeto JSON: \"A\""},
      // Amounts that are not numbers, no other ids, no shipments.
      {"odd amounts",
       Com(Com(Com(Com(Pedido(), "taxes", "abc"), "total", ""), "other_ids", TJSONValue::array()),
           "shipments", nullptr),
       valores, "0|2.5|15|0||"},
  };
  // Product 99 has an empty PROREF and is inserted only here. The empty-sku cases then show that a
  // blank sku raises instead of matching it, unless its variation is known.
  erp.Exec("insert into CADPRO (PROCOD, PRONOME, PROREF, INATIVO) values (99, 'Sem "
           "referencia', '', 'N')");
  // One connector converts every case, so a case cannot rely on a fresh connector.
  auto conector = Conector();
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Caso);
    std::string obtido;
    // The extractor runs only when the conversion returns, so a raise leaves obtido empty.
    const std::string m =
        Levantada([&] { obtido = c.Campo(*conector->ConverteParaPedido(c.Pedido)); });
    // A raise is compared as "!" plus its text; a normal return is compared as the extracted
    // field.
    EXPECT_EQ(m.empty() ? obtido : "!" + m, c.Esperado);
  }
}

// --- the download --------------------------------------------------------------------------

TEST_F(PluggToPedidos, EachNamedStatusIsOneRequestAndAFailureSkipsOnlyWhatFailed) {
  // After trimming and skipping empty entries this gives five statuses, requested in this order:
  // paid, approved, em análise, x, y.
  Status(" paid; ;approved ;em análise;;x;y");
  // A failed status is logged and the following statuses are still requested.
  Responder("paid", TRespostaPlataforma::Erro500("indisponível"));
  // PG-2 fails on its state and is logged; PG-1 and PG-3 from the same answer are kept.
  Responder("approved", TRespostaPlataforma::Json(Resultado(
                            {Pedido("PG-1"), Com(Pedido("PG-2"), "payer_state", "Sao Paulo"),
                             Pedido("PG-3")})));
  // This answer has no "total". PG-4 fails on its items, the element keyed "Pedido" lacks an Order
  // and is logged, and PG-6 is kept.
  Responder("em análise",
            TRespostaPlataforma::Json(TJsonUtil::ToText(TJSONValue{
                {"result", TJSONValue::array({{{"Order", Com(Pedido("PG-4"), "items", nullptr)}},
                                              {{"Pedido", Pedido("PG-5")}},
                                              {{"Order", Pedido("PG-6")}}})}})));
  // Neither the malformed body nor the "y" answer, whose result is an object, adds a log line, as
  // the check for four lines shows.
  Responder("x", TRespostaPlataforma::CorpoMalformado());
  Responder("y", TRespostaPlataforma::Json(R"({"result":{"Order":{}}})"));

  const auto pedidos = Conector()->getPedidos(50);
  std::vector<std::string> ids;
  for (const auto& p : *pedidos) ids.push_back(p->NumeroDoPedidoNaLoja);
  // Kept orders follow the status order, then the element order within each answer.
  EXPECT_EQ(ids, (std::vector<std::string>{"PG-1", "PG-3", "PG-6"}));

  std::vector<std::string> alvos;
  // Every status request carries the same three headers.
  for (const auto& r : plataforma.Requisicoes("GET", "/orders")) {
    alvos.push_back(r.Alvo);
    EXPECT_EQ(r.Cabecalho("Authorization"), std::string("Bearer ") + TOKEN);
    EXPECT_EQ(r.Cabecalho("Content-Type"), "application/json");
    EXPECT_EQ(r.Cabecalho("Accept"), "application/json");
  }
  // The status is percent-encoded in the query, the blank as %20 and "á" as its UTF-8 bytes.
  EXPECT_EQ(alvos, (std::vector<std::string>{"/orders?status=paid", "/orders?status=approved",
                                             "/orders?status=em%20an%C3%A1lise", "/orders?status=x",
                                             "/orders?status=y"}));
  const auto log = Log(50);
  ASSERT_EQ(log.size(), 4u) << ::testing::PrintToString(log);
  // rfind(prefix, 0) == 0 checks only the start, since the rest of the HTTP error text is not
  // fixed here.
  EXPECT_EQ(log[0].rfind("N|0|Erro Plugg.To [paid]: Erro HTTP 500", 0), 0u) << log[0];
  EXPECT_EQ(log[1], "N|0|Erro ao processar pedido JSON: UF não cadastrada: SAO PAULO");
  EXPECT_EQ(log[2],
            "N|0|Erro ao processar pedido JSON: Pedido: PG-4 -> a TAG \"items\" não é uma lista "
            "de itens");
  EXPECT_EQ(
      log[3].rfind("N|0|Erro ao processar pedido JSON: o elemento não traz o objeto Order", 0), 0u)
      << log[3];
  // The answer bodies are written to the trace, so a kept order's id appears there.
  EXPECT_NE(Trace().find("\"id\":\"PG-3\""), std::string::npos) << "the result is traced";
}

TEST_F(PluggToPedidos, NoStatusMeansNoRequest) {
  // Only blanks and separators: no status is left, so no request is made and the list is empty.
  Status(" ; ");
  EXPECT_TRUE(Conector()->getPedidos(50)->empty());
  EXPECT_TRUE(plataforma.Requisicoes("GET", "/orders").empty());
}

// --- the order status ----------------------------------------------------------------------

TEST_F(PluggToPedidos, TheStatusChangeSendsItsBodyAndRaisesForAnyFailure) {
  // Roteiro answers in turn: the first PUT gets {} and the second gets status 404. The path is
  // given in its decoded form.
  plataforma.Roteiro("PUT", "/orders/PG 1/x",
                     {TRespostaPlataforma::Json("{}"), TRespostaPlataforma::Json("{}", 404)});
  auto conector = Conector();
  // The first call gets the {} answer and returns normally.
  conector->MudarSituacaoPedido(5001, "INTEGRADO", "PG 1/x");
  const auto puts = plataforma.Requisicoes("PUT", "/orders/PG 1/x");
  ASSERT_EQ(puts.size(), 1u);
  // The order id is percent-encoded as one path segment, so its blank and slash become %20 and
  // %2F.
  EXPECT_EQ(puts[0].Alvo, "/orders/PG%201%2Fx");
  // The body carries the new status and the ERP order number as a JSON string.
  EXPECT_EQ(puts[0].Corpo, R"({"status":"INTEGRADO","external":"5001"})");
  EXPECT_EQ(puts[0].Cabecalho("Authorization"), std::string("Bearer ") + TOKEN);
  EXPECT_EQ(puts[0].Cabecalho("Content-Type"), "application/json");
  EXPECT_EQ(puts[0].Cabecalho("Accept"), "application/json");
  // The second call gets the 404 and raises, with text starting "Erro HTTP 404".
  const std::string m =
      Levantada([&] { conector->MudarSituacaoPedido(5001, "INTEGRADO", "PG 1/x"); });
  EXPECT_EQ(m.rfind("Erro HTTP 404", 0), 0u) << m;
  // A failed status change raises to the caller and writes nothing to the task's log.
  EXPECT_TRUE(Log(50).empty());
}

// --- operation 2 through real task runs ----------------------------------------------------

TEST_F(PluggToPedidos, AnOrderTaskWritesEachOrderOnceAndReportsItsNumberEachRun) {
  // What the importer needs of the ERP for a new customer in São José.
  erp.Exec("insert into CADEMP (EMPNOME, CONTR_LOTE, EMPCGC, EMPCOD, EMPUF) values ('Comércio "
           "Várnholt', 'S', '12.345.678/0001-90', 1, 'SC')");
  erp.Exec("insert into PARAMETRO values (316, '2')");
  // The city's postal code range, 88100000 to 88122999, covers both 88101000 and 88102000 from the
  // base order.
  erp.Exec("insert into CADCID values (1, 'SÃO JOSÉ', 4216602, 'SC', '88100000', '88122999')");
  // Matches the Transportadora the conversion takes from the second shipment.
  erp.Exec("insert into CADTRA values (2, 'TRANSPORTES SUL')");
  erp.Exec("insert into CADCAR (CARCOD, CARTIPO) values (3, 'MARKET PLACE')");
  erp.Exec("insert into CADCND (CNDCOD, CNDDESC) values (1, 'A VISTA')");
  erp.Exec("insert into NATOPE values ('5102', 'N', 'S', 'S', 'N', 'S', null)");
  // padrao + 1 skips the leading "(", so "('VENCOD', '7')" yields "insert into CONFIG_FIELDS
  // values ('CADCLI', 'VENCOD', '7')".
  for (const char* padrao : {"('CLIRAM', '5')", "('VENCOD', '7')", "('BANCOD', '001')",
                             "('CARCOD', '3')", "('TRACOD', '2')"})
    erp.Exec(std::string("insert into CONFIG_FIELDS values ('CADCLI', ") + (padrao + 1));
  // The PUT bodies expected below carry this "invoiced" status.
  Parametro(91, 2, "STATUS_UPDATE", "invoiced");
  Status("approved");
  // The second order files a CNPJ and an IE, so its customer is written as a company.
  TJSONValue segundo =
      Com(Com(Pedido("PG-2"), "payer_cnpj", "12.345.678/0001-90"), "payer_tax_id", "255001122");
  Responder("approved", TRespostaPlataforma::Json(Resultado({Pedido("PG-1"), segundo})));
  // Both status reports are answered with {} so they succeed.
  plataforma.Rota("PUT", "/orders/PG-1",
                  [](const TRequisicaoRecebida&) { return TRespostaPlataforma::Json("{}"); });
  plataforma.Rota("PUT", "/orders/PG-2",
                  [](const TRequisicaoRecebida&) { return TRespostaPlataforma::Json("{}"); });
  // A valid token on file: the runs ask for none.
  EscreverToken("token=ARQ-pedidos-1\nvalidade=" + Validade(3600) + "\n");
  // Registers the token text so the final check can look for it in the output, log and trace.
  plataforma.Segredo("ARQ-pedidos-1");
  Tarefa(62, 2);

  // Runs task 62 as a separate process and returns its exit code and output.
  const auto [codigo, saida] = Rodar(62);
  EXPECT_EQ(codigo, 0) << saida;
  const auto log = Log(62);
  const auto pedidos = Linhas("select PEDNUM, B5_LOJAVIRTUAL_NUMERO, B5_AK_ID, VENCOD, CNDCOD, "
                              "CARCOD, PEDCLI from PEDRES order by PEDNUM");
  ASSERT_EQ(pedidos.size(), 2u) << ::testing::PrintToString(log);
  std::vector<std::string> numeros;
  // The generated PEDNUM values are not fixed, so the first field of each row is kept and reused
  // in the expectations.
  for (const auto& l : pedidos) numeros.push_back(l.substr(0, l.find('|')));
  // VENCOD 7, CNDCOD 1 and CARCOD 3 are the seller, payment term and wallet rows seeded above.
  EXPECT_EQ(pedidos[0], numeros[0] + "|PG-1|18|7|1|3|OC-PG-1");
  EXPECT_EQ(pedidos[1], numeros[1] + "|PG-2|18|7|1|3|OC-PG-2");
  // The customer of PG-1 is a person with a CPF; the customer of PG-2 is a company with a CNPJ.
  EXPECT_EQ(Linhas("select c.CLICGC, c.CLIFISJUR from PEDRES r join CADCLI c on c.CLICOD = "
                   "r.CLICOD order by r.PEDNUM"),
            (std::vector<std::string>{"12345678909|F", "12345678000190|J"}));
  // Each order writes its two items, A with quantity 2 and B with quantity 1.
  EXPECT_EQ(Linhas("select r.B5_LOJAVIRTUAL_NUMERO, p.PREF, p.PPRO, p.PQTD from PEDPRO p join "
                   "PEDRES r on r.PEDNUM = p.PNUM order by r.PEDNUM, p.PSEQ"),
            (std::vector<std::string>{"PG-1|A|1|2", "PG-1|B|2|1", "PG-2|A|1|2", "PG-2|B|2|1"}));
  for (size_t i = 0; i < 2; ++i) {
    const std::string id = i == 0 ? "PG-1" : "PG-2";
    EXPECT_NE(std::find(log.begin(), log.end(),
                        "S|0|Pedido numero " + id + " recebido com sucesso, gerado o pedido VORN " +
                            numeros[i]),
              log.end())
        << ::testing::PrintToString(log);
  }
  // Collects each PUT as its path and body, in request order.
  const auto relatos = [&] {
    std::vector<std::string> r;
    for (const auto& q : plataforma.Requisicoes())
      if (q.Metodo == "PUT") r.push_back(q.Caminho + " " + q.Corpo);
    return r;
  };
  const std::vector<std::string> esperados = {
      "/orders/PG-1 {\"status\":\"invoiced\",\"external\":\"" + numeros[0] + "\"}",
      "/orders/PG-2 {\"status\":\"invoiced\",\"external\":\"" + numeros[1] + "\"}",
  };
  EXPECT_EQ(relatos(), esperados);

  // The same orders again: nothing written, the number found reported once more.
  plataforma.LimparRequisicoes();
  const auto [codigo2, saida2] = Rodar(62);
  EXPECT_EQ(codigo2, 0) << saida2;
  // Two orders and four items, as after the first run: the repeated orders write nothing.
  EXPECT_EQ(Linhas("select count(*) from PEDRES"), (std::vector<std::string>{"2"}));
  EXPECT_EQ(Linhas("select count(*) from PEDPRO"), (std::vector<std::string>{"4"}));
  // The second run again reports "invoiced" with the ERP numbers it found.
  EXPECT_EQ(relatos(), esperados);
  const auto log2 = Log(62);
  // The repeated PG-1 is logged with the number it was already written to.
  EXPECT_NE(
      std::find(log2.begin(), log2.end(),
                "N|0|ERRO NO PEDIDO 0: O pedido PG-1 do site ja foi baixado para o pedido do vorn "
                "numero " +
                    numeros[0]),
      log2.end())
      << ::testing::PrintToString(log2);

  // The token file is valid, so neither run asks for a new token.
  EXPECT_EQ(PedidosDeToken(), 0u);
  // Every request of the second run carries the token read from the file.
  for (const auto& r : plataforma.Requisicoes())
    EXPECT_EQ(r.Cabecalho("Authorization"), "Bearer ARQ-pedidos-1") << r.Alvo;
  // The three reports are concatenated, so an empty result means no secret was found in the log,
  // the trace or either run's output.
  EXPECT_EQ(SegredosNoLogENoTrace(62) + plataforma.SegredosExpostos("saída", saida) +
                plataforma.SegredosExpostos("saída", saida2),
            "");
}

}  // namespace
