// The REDAD2I order download (store 17), status by status, and the order status report, on
// the real Firebird test server with the platform stand-in: each platform order converted or
// dropped with its log line, the failures that end the download, the report's body and
// refusals, and operation 2 through in-process and real task runs.
#include <algorithm>
#include <charconv>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/uDateTime.h"
#include "common/uException.h"
#include "connectors/own/uLvREDAD2I.h"
#include "model/uFuncoesConsultas.h"
#include "model/uPedido.h"
#include "support/uRecebedorGravador.h"
#include "tasks/uTarefa.h"
#include "uREDAD2IFixture.h"

namespace {

// Drives the connector's order download and status report against the plataforma server and the
// Firebird databases, then compares what comes back. The fixture's SetUp routes every download
// request to the Respostas map, keyed by the "status" in the request body. Status rewrites the
// STATUS_DOWNLOAD setting of store 17, and Responder or a direct rewrite of Respostas sets what
// each status answers. Converted orders are flattened by Resumo into one pipe-joined line each, so
// a single string comparison covers number, dates, payment, total, instalments and customer
// fields. The task runs set up with Tarefa(…, 2, 17) run either in-process with TTarefa,
// collecting handed-over lists in TPedidosRecebidos, or as a separate process through Rodar.
constexpr const char* CHAVE = CHAVE_REDAD2I;
constexpr const char* SEGREDO = SEGREDO_REDAD2I;

constexpr const char* BAIXAR = "/integracao/pedido/baixar";
constexpr const char* ATUALIZAR = "/integracao/pedido/atualizarStatus";
// The connector treats a status answered with this message as having no orders, even when data
// holds some; see the case "no orders to receive, even with data".
constexpr const char* SEM_PEDIDOS = "Não existem pedidos para receber.";
// Start of the log line a failed task run leaves. The tests append the connector's message and
// match the result only as a prefix.
constexpr const char* FALHA_DA_EXECUCAO = "N|0|Erro ao executar operação: \r\r";

// The shortest text that reads back as the same double: 0.3 and 0.30000000000000004 differ.
std::string N(double pValor) {
  // to_chars with no format gives the shortest text that reads back as the same double. For
  // example, 101.5 gives "101.5" and 10.0 gives "10", which is why a summary expects
  // "10@2024-06-30".
  char texto[32];
  const auto fim = std::to_chars(texto, texto + sizeof texto, pValor).ptr;
  return std::string(texto, fim);
}

// Dates compare by day only, so any time part is dropped: a due date sent as "2024/06/30 10:00" is
// expected as 2024-06-30.
std::string Dia(TDateTime pData) { return FormatDateTime("yyyy-mm-dd", pData); }

// Items are moved into the array in order. An empty vector gives an empty JSON array, not null.
TJSONValue Lista(std::vector<TJSONValue> pItens) {
  TJSONValue lista = TJSONValue::array();
  for (auto& i : pItens) lista.push_back(std::move(i));
  return lista;
}

// An answer of the download carrying pPedidos in `data`.
std::string Baixados(std::vector<TJSONValue> pPedidos) {
  // The envelope has success true and message "ok", and both lists before data are empty, so only
  // data varies between download answers.
  return RespostaREDAD2I(true, "ok", TJSONValue::array(), TJSONValue::array(),
                         Lista(std::move(pPedidos)));
}

// Every field is a free JSON value, so a case can send a code or an amount either as a number or
// as text. Pedido mixes both ("1" and 2, 10.5 and "4") so the conversion is checked for each form.
TJSONValue Item(TJSONValue pCodigo, TJSONValue pQtd, TJSONValue pPreco, TJSONValue pDesconto) {
  return {{"erpCodigo", std::move(pCodigo)},
          {"quantidade", std::move(pQtd)},
          {"valorUnitario", std::move(pPreco)},
          {"valorDesconto", std::move(pDesconto)}};
}

// Only the document varies. The fixed rest lets the field checks expect set texts, such as the
// upper-cased company name and the postal code 88101000 with its punctuation stripped.
TJSONValue Cliente(const std::string& pDocumento) {
  return {{"documento", pDocumento},  {"razaoSocial", "Papelaria Sul Ltda"},
          {"nomeFantasia", ""},       {"inscricaoEstadual", "255001122"},
          {"telefone", "4833334444"}, {"uf", "SC"},
          {"cidade", "São José"},     {"logradouro", "Rua das Flores"},
          {"complemento", "sala 2"},  {"bairro", "Centro"},
          {"cep", "88.101-000"},      {"numeroEndereco", "10"}};
}

// A platform order every part of which converts: salesperson 7, products 1 and 2.
TJSONValue Pedido(const std::string& pId, TJSONValue pNumero = 123) {
  // pagamento and iuguResult are null, so the plain order has no payment object and no
  // instalments. valorDesconto is the text "5.5", which every summary expects as 5.5.
  return {{"id", pId},
          {"numero", std::move(pNumero)},
          {"observacao", "Entregar pela manhã"},
          {"vendedorERPCodigo", "7"},
          {"dataCompra", "2024-03-10T14:25:36"},
          {"valorMercadoria", 250.75},
          {"condicaoDePagamento", "crédito"},
          {"pagamento", nullptr},
          {"iuguResult", nullptr},
          {"formaDePagamento", "Boleto"},
          {"numeroPedidoCompra", "OC-9"},
          {"valorDesconto", "5.5"},
          {"cliente", Cliente("12.345.678/0001-90")},
          {"itens", Lista({Item("1", 2, 10.5, 1), Item(2, "1.5", "4", "0")})}};
}

// The order is taken by value and a changed copy is returned, so nested Com calls stack their
// changes while base stays as it was.
TJSONValue Com(TJSONValue pPedido, const std::string& pChave, TJSONValue pValor) {
  pPedido[pChave] = std::move(pValor);
  return pPedido;
}

TJSONValue Parcela(TJSONValue pValor, const std::string& pData) {
  return {{"amount_cents", std::move(pValor)}, {"return_date", pData}};
}

// What varies between converted orders: number, dates, payment, total, salesperson, the
// instalments ("value@due date"), the document, the postal codes and the discount.
std::string Resumo(const TPedido& p) {
  // Instalments are joined as value@day with ';' between them, for example
  // "0.3@2024-04-01;0.3@2024-04-01". An order without instalments leaves this field empty between
  // its pipes.
  std::string parcelas;
  for (const auto& c : *p.ParcelasNaLoja)
    parcelas += (parcelas.empty() ? "" : ";") + N(c->FU_VALOR_PARCELA) + "@" + Dia(c->FU_DT_VCTO);
  // Both CNPJ and CPF go into the summary, so the expected text shows which one the document
  // filled: 14 digits go to CNPJ with FisJur J, and 11 digits go to CPF with F.
  const TCliente& c = *p.Cliente;
  return p.NumeroDoPedidoNaLoja + "|" + std::to_string(p.NumSite) + "|" + Dia(p.DataEnvio) + "|" +
         p.FormaPagamento + "|" + N(p.ValorTotal) + "|" + p.VendedorID + "|" + parcelas + "|" +
         c.CNPJ + "|" + c.CPF + "|" + c.FisJur + "|" + c.Cep + "|" + c.EntCep + "|" +
         N(p.ValorDesconto);
}

std::vector<std::string> Resumos(const TList<TPedido>& pPedidos) {
  std::vector<std::string> r;
  for (const auto& p : pPedidos) r.push_back(Resumo(*p));
  return r;
}

// Adds to the ERP the salesperson and the two products that Pedido refers to, and serves each
// download request from Respostas through a route on the plataforma server.
class REDAD2IPedidos : public TREDAD2IFixture {
protected:
  void SetUp() override {
    TREDAD2IFixture::SetUp();
    // VENCOD 7 matches the vendedorERPCodigo "7" of Pedido. Any other code, such as 88 or "x7",
    // drops the order with a "Vendedor [...] não localizado" line.
    erp.Exec("insert into CADVEN (VENCOD, VENNOME, VENTIPO) values (7, 'Vendedor Web', 'I')");
    // PROCUSTO 4.25 and PROORI '789' come back on the converted items and are checked in the
    // field-by-field test.
    erp.Exec("insert into CADPRO (PROCOD, PRONOME, PROREF, PROORI, PROUNI, INATIVO, PROCUSTO) "
             "values (1, 'Caneta', 'R1', '789', 'UN', 'N', 4.25)");
    erp.Exec("insert into CADPRO (PROCOD, PRONOME, PROREF, PROORI, PROUNI, INATIVO, PROCUSTO) "
             "values (2, 'Lápis', 'R2', '790', 'UN', 'N', 1.5)");
    // Each status answers from Respostas, "no orders" when it has none.
    plataforma.Rota("POST", BAIXAR, [this](const TRequisicaoRecebida& r) {
      // A body without a status reads as "?". No case puts "?" in Respostas, so such a request
      // gets the no-orders answer.
      const std::string status = TJSONValue::parse(r.Corpo).value("status", "?");
      // The map is read under the same Mutex that Responder and the status test take when they
      // write it.
      std::lock_guard lock(Mutex);
      const auto it = Respostas.find(status);
      // The stored answer is copied out, so the same status can be answered more than once.
      return it != Respostas.end() ? it->second
                                   : TRespostaPlataforma::Json(RespostaREDAD2I(true, SEM_PEDIDOS));
    });
  }

  void Status(const std::string& pValor) {
    // The old row is deleted first, so the setting holds only the new value. ParametroLoja then
    // writes that value for store 17.
    loja.Exec("delete from PARAMETROS_LOJAS where PARNAME = 'STATUS_DOWNLOAD'");
    ParametroLoja("STATUS_DOWNLOAD", pValor, 17);
  }
  void Responder(const std::string& pStatus, TRespostaPlataforma pResposta) {
    std::lock_guard lock(Mutex);
    Respostas[pStatus] = std::move(pResposta);
  }

  // The body of each download request, in order, each request checked for its keys.
  std::vector<std::string> CorposBaixados() {
    // Each download request must carry the key and secret (checked by CarregaChaves) and a JSON
    // content type. The bodies are returned in the order the requests arrived.
    std::vector<std::string> s;
    for (const auto& r : plataforma.Requisicoes("POST", BAIXAR)) {
      EXPECT_TRUE(CarregaChaves(r, CHAVE, SEGREDO)) << r.Consulta;
      EXPECT_EQ(r.Cabecalho("Content-Type"), "application/json");
      s.push_back(r.Corpo);
    }
    return s;
  }

  // Guards Respostas against concurrent use by the route handler and the test body.
  std::mutex Mutex;
  // The answer for each status. A status with no entry gets SEM_PEDIDOS.
  std::map<std::string, TRespostaPlataforma> Respostas;
};

// The body each download request is expected to send. The identifier INST-9 is the same every
// time; only the status changes.
std::string Corpo(const std::string& pStatus) {
  return R"({"identificador":"INST-9","status":")" + pStatus + R"("})";
}

// --- the statuses -------------------------------------------------------------------------

TEST_F(REDAD2IPedidos, EachStatusOfTheSettingIsOneDownloadRequestInOrder) {
  // success is true and data holds order X, but the message is the no-orders text, so X must not
  // be returned.
  const std::string semPedidos = RespostaREDAD2I(true, SEM_PEDIDOS, TJSONValue::array(),
                                                 TJSONValue::array(), Lista({Pedido("X")}));
  // An envelope with a message and data but no success key at all. Order Y is skipped, and only a
  // trace line (Nota) records it.
  const std::string semSuccess =
      TJsonUtil::ToText(TJSONValue{{"message", "ok"}, {"data", Lista({Pedido("Y")})}});
  const struct {
    const char* Caso;
    std::string Setting;
    std::map<std::string, std::string> Respostas;  // by status; the rest have no orders
    std::vector<std::string> Status;
    std::vector<std::string> Pedidos;
    std::vector<std::string> Log;
    const char* Nota = nullptr;  // a trace line the case leaves
  } casos[] = {
      {"two statuses",
       "A;B",
       {{"A", Baixados({Pedido("A1")})}, {"B", Baixados({Pedido("B1"), Pedido("B2")})}},
       {"A", "B"},
       {"A1", "B1", "B2"},
       {}},
      {"a final ';' is an empty status", "A;B;", {}, {"A", "B", ""}, {}, {}},
      {"an empty piece first", ";A", {{"", Baixados({Pedido("E1")})}}, {"", "A"}, {"E1"}, {}},
      {"no status", "", {}, {}, {}, {}},
      {"no orders to receive, even with data", "A", {{"A", semPedidos}}, {"A"}, {}, {}},
      {"a refused status is logged and the next one read",
       "A;B",
       {{"A", RespostaREDAD2I(false, "Acesso negado")}, {"B", Baixados({Pedido("B1")})}},
       {"A", "B"},
       {"B1"},
       {"N|0|Acesso negado"}},
      {"without success no orders are taken",
       "A",
       {{"A", semSuccess}},
       {"A"},
       {},
       {},
       "Resposta sem success verdadeiro: os pedidos do status [A] não são lidos"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Caso);
    Status(c.Setting);
    {
      // Respostas is replaced as a whole, so any status the case leaves out answers with no
      // orders.
      std::lock_guard lock(Mutex);
      Respostas.clear();
      for (const auto& [status, texto] : c.Respostas)
        Respostas[status] = TRespostaPlataforma::Json(texto);
    }
    // The requests and the log are cleared, and Debug.txt is emptied, before each call. Without
    // this, the request and log comparisons below would also count earlier cases.
    plataforma.LimparRequisicoes();
    loja.Exec("delete from LOGTAREFA");
    std::ofstream(home / "Debug.txt").close();

    const auto pedidos = Conector()->getPedidos(50);
    ASSERT_NE(pedidos, nullptr);
    std::vector<std::string> ids;
    for (const auto& p : *pedidos) ids.push_back(p->NumeroDoPedidoNaLoja);
    // Orders keep the order of the setting's statuses and then the order within each answer, so A1
    // comes before B1 and B2.
    EXPECT_EQ(ids, c.Pedidos);
    std::vector<std::string> corpos;
    // Each piece of the setting is one request, empty pieces included: "A;B;" sends A, B and "",
    // while "" sends nothing.
    for (const auto& s : c.Status) corpos.push_back(Corpo(s));
    EXPECT_EQ(CorposBaixados(), corpos);
    // Of these cases, only the refused status leaves a log line, and its message is prefixed with
    // "N|0|".
    EXPECT_EQ(Log(50), c.Log);
    const std::string trace = Trace();
    EXPECT_NE(trace.find("Inicio - getPedidos"), std::string::npos);
    EXPECT_NE(trace.find("Fim - getPedidos"), std::string::npos);
    if (c.Nota) {
      EXPECT_NE(trace.find(c.Nota), std::string::npos) << c.Nota;
    }
    EXPECT_EQ(SegredosNoLogENoTrace(50), "");
  }
}

// --- one order ----------------------------------------------------------------------------

TEST_F(REDAD2IPedidos, EachOrderIsConvertedFieldByFieldOrDroppedWithItsLogLine) {
  const TJSONValue base = Pedido("A1");
  // Adds the list of return dates to an object of order-level taxes, which gives the shape of
  // iuguResult.
  auto iugu = [](TJSONValue pObjeto, std::vector<TJSONValue> pDatas) {
    pObjeto["financial_return_dates"] = Lista(std::move(pDatas));
    return pObjeto;
  };
  // Case A1: the order-level taxes_cents is present, so (10000 + 150) / 100 gives the instalment
  // value 101.5.
  TJSONValue comTaxas = Parcela(10000, "2024-03-15");
  comTaxas["taxes_cents"] = 150;
  // Case A2 uses this twice, with order-level checkout_taxes present: (10 + 20) / 100 gives 0.3
  // for each instalment.
  TJSONValue soCheckout = Parcela(10, "2024-04-01");
  soCheckout["checkout_taxes"] = 20;
  // The amount and taxes are text here. In case A3, whose order-level object has both tax keys,
  // 1010 + 20 + 3 = 1033 cents gives 10.33.
  TJSONValue ambas = Parcela("1010", "2024-05-02");
  ambas["taxes_cents"] = "20";
  ambas["checkout_taxes"] = 3;
  // Case A4: the order-level object is empty and the 999 tax cents are not added, so 1000 cents
  // give 10. A date with slashes and a time still gives the day 2024-06-30.
  TJSONValue taxaSoNaParcela = Parcela(1000, "2024/06/30 10:00");
  taxaSoNaParcela["taxes_cents"] = 999;
  // With no amount_cents, the order is dropped with the IUGU field error.
  TJSONValue semValor = TJSONValue{{"return_date", "2024-03-15"}};

  // Besides the failures, the cases show A3's total "abc" giving 0 and its empty salesperson
  // giving an empty VendedorID, and A5's iuguResult without return dates giving no instalments. In
  // A2, the payment object becomes description, type and instalment count plus "X", all
  // upper-cased.
  const struct {
    const char* Caso;
    TJSONValue Pedido;
    std::string Esperado;  // the summary, or the order's log line
    bool Inicio = false;   // the log line only starts so
  } casos[] = {
      {"14 digits with punctuation, no payment object, taxes added in cents",
       Com(base, "iuguResult", iugu({{"taxes_cents", 150}}, {comTaxas})),
       "A1|123|2024-03-10|CRÉDITO|250.75|7|101.5@2024-03-15|12345678000190||J|88101000|88101000|"
       "5.5"},
      {"11 digits, a payment object, checkout taxes",
       Com(Com(Com(Com(base, "id", "A2"), "cliente", Cliente("123.456.789-09")), "pagamento",
               {{"hubPagamento_Descricao", "Hub descr"},
                {"tipoPagamento", "tipo"},
                {"quantidadeParcelas", 3}}),
           "iuguResult", iugu({{"checkout_taxes", 20}}, {soCheckout, soCheckout})),
       "A2|123|2024-03-10|HUB DESCR TIPO 3X|250.75|7|0.3@2024-04-01;0.3@2024-04-01||12345678909|F|"
       "88101000|88101000|5.5"},
      {"both taxes, an empty salesperson, a 64-bit number, a total that is no number",
       Com(Com(Com(Com(Com(base, "id", "A3"), "numero", "9000000000"), "vendedorERPCodigo", ""),
               "valorMercadoria", "abc"),
           "iuguResult", iugu({{"taxes_cents", 1}, {"checkout_taxes", 1}}, {ambas})),
       "A3|9000000000|2024-03-10|CRÉDITO|0||10.33@2024-05-02|12345678000190||J|88101000|88101000|"
       "5.5"},
      {"taxes of the instalment only, a date read by position",
       Com(Com(base, "id", "A4"), "iuguResult", iugu(TJSONValue::object(), {taxaSoNaParcela})),
       "A4|123|2024-03-10|CRÉDITO|250.75|7|10@2024-06-30|12345678000190||J|88101000|88101000|5.5"},
      {"no return dates: no instalments",
       Com(Com(Com(base, "id", "A5"), "iuguResult", {{"taxes_cents", 150}}), "valorMercadoria",
           "99.5"),
       "A5|123|2024-03-10|CRÉDITO|99.5|7||12345678000190||J|88101000|88101000|5.5"},
      {"iugu null, the payment terms upper-cased",
       Com(Com(base, "id", "A6"), "condicaoDePagamento", "30 dias"),
       "A6|123|2024-03-10|30 DIAS|250.75|7||12345678000190||J|88101000|88101000|5.5"},
      {"a purchase date without T", Com(base, "dataCompra", "2024-03-10"),
       "N|0|'' não é uma data válida"},
      {"a payment that is no object", Com(base, "pagamento", "a vista"),
       "N|0|Erro ao converter a TAG \"pagamento\" -> não é um objeto JSON -> \"a vista\""},
      {"a return date that does not exist",
       Com(base, "iuguResult", iugu({}, {Parcela(100, "2024-02-30")})),
       "N|0|Erro ao ler a TAG \"iuguResult\" -> ", true},
      {"an instalment without its amount", Com(base, "iuguResult", iugu({}, {semValor})),
       "N|0|Erro ao ler a TAG \"iuguResult\" -> Erro ao ler o campo \"amount_cents\" da IUGU"},
      {"an unknown salesperson", Com(base, "vendedorERPCodigo", "88"),
       "N|0|Vendedor [88] não localizado"},
      {"a salesperson code that is no number", Com(base, "vendedorERPCodigo", "x7"),
       "N|0|Vendedor [x7] não localizado"},
      {"two unknown products",
       Com(base, "itens", Lista({Item("901", 1, 1, 0), Item("1", 1, 1, 0), Item("abc", 1, 1, 0)})),
       "N|0|Produtos não localizados:\r\nCódigo Interno [901]\r\nCódigo Interno [abc]"},
      {"one unknown, one known product",
       Com(base, "itens", Lista({Item(902, 1, 1, 0), Item(2, 1, 1, 0)})),
       "N|0|Produtos não localizados:\r\nCódigo Interno [902]"},
      {"a discount that is no number", Com(base, "valorDesconto", "abc"),
       "N|0|Erro ao ler o campo valor do desconto do pedido"},
      {"an item quantity that is no number", Com(base, "itens", Lista({Item(1, "2,5", 1, 0)})),
       "N|0|Erro ao ler o campo quantidade"},
      {"a number that is not whole", Com(base, "numero", "12.5"),
       "N|0|'12.5' não é um valor inteiro válido"},
      {"an element that is no object", 7, "N|0|Erro ao converter JSON \"7\""},
      // Not finite numbers are no numbers either.
      {"a discount of nan", Com(base, "valorDesconto", "nan"),
       "N|0|Erro ao ler o campo valor do desconto do pedido"},
      {"an item price of inf", Com(base, "itens", Lista({Item(1, 1, "inf", 0)})),
       "N|0|Erro ao ler o campo valor unitário"},
      {"an item quantity of infinity", Com(base, "itens", Lista({Item(1, "-infinity", 1, 0)})),
       "N|0|Erro ao ler o campo quantidade"},
      {"an instalment of inf cents",
       Com(base, "iuguResult", iugu({}, {Parcela("inf", "2024-03-15")})),
       "N|0|Erro ao ler a TAG \"iuguResult\" -> Erro ao ler o campo \"amount_cents\" da IUGU"},
      {"an instalment beyond any count of cents",
       Com(base, "iuguResult", iugu({}, {Parcela(1e30, "2024-03-15")})),
       "N|0|Erro ao ler a TAG \"iuguResult\" -> Erro ao ler o campo \"amount_cents\" da IUGU"},
  };
  // All cases go into one download, so a single getPedidos call converts the good orders and logs
  // the rest. The expected texts are split into summaries and log lines by their "N|0|" prefix.
  std::vector<TJSONValue> elementos;
  std::vector<std::string> resumos, linhas;
  for (const auto& c : casos) {
    elementos.push_back(c.Pedido);
    (c.Esperado.rfind("N|0|", 0) == 0 ? linhas : resumos).push_back(c.Esperado);
  }
  Status("NOVO");
  Responder("NOVO", TRespostaPlataforma::Json(Baixados(elementos)));

  const auto pedidos = Conector()->getPedidos(50);
  // Converted orders keep their place in the download, so their summaries compare as a list in
  // case order.
  EXPECT_EQ(Resumos(*pedidos), resumos);
  std::vector<std::string> log = Log(50);
  // There is one log line per dropped order, and the lines come in case order.
  ASSERT_EQ(log.size(), linhas.size()) << ::testing::PrintToString(log);
  for (size_t i = 0; i < linhas.size(); ++i) {
    // Looks up the case by its expected text, both to label the check and to choose a prefix or
    // whole-line comparison. Cases that share a text also share the same comparison.
    const auto& caso = *std::find_if(std::begin(casos), std::end(casos),
                                     [&](const auto& c) { return c.Esperado == linhas[i]; });
    SCOPED_TRACE(caso.Caso);
    // These cases compare only the known start of the line, since the invalid return date's
    // message goes on after "-> ".
    if (caso.Inicio)
      EXPECT_EQ(log[i].substr(0, linhas[i].size()), linhas[i]) << log[i];
    else
      EXPECT_EQ(log[i], linhas[i]);
  }

  // The whole first order, field by field.
  ASSERT_FALSE(pedidos->empty());
  // The first converted order is case A1, the plain Pedido with order-level taxes.
  const TPedido& p = *(*pedidos)[0];
  EXPECT_EQ(p.B5_AK_ID, 17);
  EXPECT_EQ(p.PrefixoLoja, "B2B");
  EXPECT_EQ(p.B5_OBSERVACAO, "Entregar pela manhã");
  EXPECT_EQ(Dia(p.Data), Dia(dbDate(*erpConn))) << "the ERP's date, not the platform's";
  EXPECT_EQ(p.Carteira, "Boleto");
  EXPECT_EQ(p.PedCli, "OC-9");
  // 101.5 is exact in binary, so the value can be compared with EXPECT_EQ and no tolerance.
  EXPECT_EQ(p.ParcelasNaLoja->Items.at(0)->FU_VALOR_PARCELA, 101.5);
  const TCliente& c = *p.Cliente;
  // The name is upper-cased and copied into NomeFantasia because nomeFantasia is empty. The
  // billing address keeps the case it was sent in.
  EXPECT_EQ(c.Nome + "|" + c.NomeFantasia + "|" + c.IE + "|" + c.Telefone + "|" + c.UF + "|" +
                c.Cidade + "|" + c.Endereco + "|" + c.Complemento + "|" + c.Bairro + "|" + c.NrEnd,
            "PAPELARIA SUL LTDA|PAPELARIA SUL LTDA|255001122|4833334444|SC|São José|Rua das "
            "Flores|sala 2|Centro|10");
  // On the delivery side, street and complement are upper-cased, while city and district keep the
  // case they were sent in.
  EXPECT_EQ(c.EntUF + "|" + c.EntCidade + "|" + c.EntEndereco + "|" + c.EntComplemento + "|" +
                c.EntBairro + "|" + c.EntNR,
            "SC|São José|RUA DAS FLORES|SALA 2|Centro|10");
  EXPECT_EQ(c.Email + "|" + c.Telefone2 + "|" + c.CLIFAX + "|" + c.CLICGC + "|" + c.RG + "|" +
                c.A5_LOJA_ID + "|" + c.ContatoEntrega + "|" + c.CLICONT1,
            "@|@|@|@|@|@|@|@")
      << "what the platform does not send keeps the mark";
  // PSEQ numbers the items from 1 in download order, and PREF carries the product code. The
  // quantity "1.5" and the price "4", both sent as text, come back as numbers.
  std::vector<std::string> itens;
  for (const auto& i : *p.Itens)
    itens.push_back(std::to_string(i->PSEQ) + "|" + i->PREF + "|" +
                    std::to_string(i->Produto->ProCod) + "|" + N(i->Produto->ProCusto) + "|" +
                    i->Produto->ProOri + "|" + i->Produto->ProNome + "|" + N(i->QTD) + "|" +
                    N(i->ValorUnitario) + "|" + N(i->ValorDesconto));
  EXPECT_EQ(itens, (std::vector<std::string>{"1|1|1|4.25|789|Caneta|2|10.5|1",
                                             "2|2|2|1.5|790|Lápis|1.5|4|0"}));
  const std::string trace = Trace();
  // Both payment texts appear in the trace because A1 and A2 are both converted in the same run.
  EXPECT_NE(trace.find("Pedido.FormaPagamento -> HUB DESCR TIPO 3X"), std::string::npos);
  EXPECT_NE(trace.find("Pedido.FormaPagamento -> CRÉDITO"), std::string::npos);
}

// --- a failed download --------------------------------------------------------------------

TEST_F(REDAD2IPedidos, AFailingStatusEndsTheDownloadAndTheRunHandsNothingOver) {
  const struct {
    const char* Caso;
    TRespostaPlataforma Resposta;
    std::string Mensagem;
  } casos[] = {
      {"500", TRespostaPlataforma::Erro500("indisponível"), "indisponível"},
      {"data is no list", TRespostaPlataforma::Json(RespostaREDAD2I(true, "ok", {}, {}, "x")),
       "A resposta de integracao/pedido/baixar não traz a lista de pedidos em data"},
      {"connection closed", TRespostaPlataforma::ConexaoFechada(), ""},
  };
  // Status A answers with an order before B fails. The exception then means A1 is not returned
  // either.
  Status("A;B");
  Tarefa(52, 2, 17);
  auto recebidos = std::make_shared<TPedidosRecebidos>();
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Caso);
    // Both answers are set again in each case, though only B changes.
    Responder("A", TRespostaPlataforma::Json(Baixados({Pedido("A1")})));
    Responder("B", c.Resposta);
    plataforma.LimparRequisicoes();
    loja.Exec("delete from LOGTAREFA");
    try {
      // getPedidos must throw. Its message is compared by prefix, so the empty Mensagem of the
      // closed-connection case accepts any text.
      Conector()->getPedidos(50);
      ADD_FAILURE() << "the download did not fail";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message().substr(0, c.Mensagem.size()), c.Mensagem);
    }
    // Both statuses were requested: A, which succeeded, and then B, which failed.
    EXPECT_EQ(CorposBaixados(), (std::vector<std::string>{Corpo("A"), Corpo("B")}));

    {
      // recebidos is shared by all three cases, so its staying empty at the end covers every one
      // of them.
      auto guarda = GravarPedidosRecebidos(recebidos);
      TTarefa tarefa(lojaConn.get(), erpConn.get());
      ASSERT_TRUE(tarefa.Load(52));
      tarefa.Executar();
      EXPECT_FALSE(tarefa.ULtimaOK);
    }
    EXPECT_TRUE(recebidos->Copia().empty());
    const auto log = Log(52);
    // The task's log holds a line that starts with FALHA_DA_EXECUCAO followed by the connector's
    // message.
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const std::string& l) {
      return l.rfind(FALHA_DA_EXECUCAO + c.Mensagem, 0) == 0;
    })) << ::testing::PrintToString(log);
    EXPECT_EQ(SegredosNoLogENoTrace(52), "");
  }
}

// --- the status report ----------------------------------------------------------------------

TEST_F(REDAD2IPedidos, TheStatusReportSendsItsBodyAndRaisesForAnyRefusal) {
  const struct {
    const char* Caso;
    TRespostaPlataforma Resposta;
    // The expected failure text depends on the answer. A refusal gives the message; details follow
    // as "key: value" lines ending in \r\n; an errors entry gives "Código [code] -> message"; a
    // bare 500 gives its body text.
    std::string Falha;  // "" when it is taken
  } casos[] = {
      {"taken", TRespostaPlataforma::Json(RespostaREDAD2I(true, "Status atualizado")), ""},
      {"success false", TRespostaPlataforma::Json(RespostaREDAD2I(false, "Pedido bloqueado")),
       "Pedido bloqueado"},
      {"success false with details",
       TRespostaPlataforma::Json(RespostaREDAD2I(
           false, "Inválido", {}, {}, Lista({{{"key", "status"}, {"value", "desconhecido"}}}))),
       "Inválido\r\nstatus: desconhecido\r\n"},
      {"an errors entry",
       TRespostaPlataforma::Json(
           RespostaREDAD2I(true, "ok", {}, Lista({ErroREDAD2I("123", "Status não permitido")}))),
       "Código [123] -> Status não permitido"},
      {"500 with the platform's envelope",
       TRespostaPlataforma::Json(RespostaREDAD2I(false, "Fora do ar"), 500), "Fora do ar"},
      {"500", TRespostaPlataforma::Erro500("Internal Server Error"), "Internal Server Error"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Caso);
    plataforma.LimparRequisicoes();
    // Each case scripts exactly one answer for the status route.
    plataforma.Roteiro("POST", ATUALIZAR, {c.Resposta});
    std::ofstream(home / "Debug.txt").close();
    std::string falha;
    try {
      // Order 123 is sent as the text "123" in numeroPedido, next to pedidoVendedorId V-77 and
      // status FATURADO.
      Conector()->MudarSituacaoPedido(123, "FATURADO", "V-77");
    } catch (const Exception& e) {
      falha = e.Message();
      // Every refusal raises with a non-empty message. An empty Falha means no exception was
      // raised.
      EXPECT_FALSE(falha.empty());
    }
    EXPECT_EQ(falha, c.Falha);
    const auto r = plataforma.Requisicoes();
    // Exactly one request is made in each case, whether the report is taken or refused.
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].Caminho, ATUALIZAR);
    EXPECT_TRUE(CarregaChaves(r[0], CHAVE, SEGREDO)) << r[0].Consulta;
    EXPECT_EQ(r[0].Corpo,
              R"({"identificador":"INST-9","pedidoVendedorId":"V-77","numeroPedido":"123",)"
              R"("status":"FATURADO"})");
    const std::string trace = Trace();
    EXPECT_NE(trace.find("Inicio - MudarSituacaoPedido"), std::string::npos);
    // The end trace line is written only when the report is taken.
    EXPECT_EQ(trace.find("Fim - MudarSituacaoPedido") != std::string::npos, c.Falha.empty());
    EXPECT_EQ(plataforma.SegredosExpostos("trace", trace) +
                  plataforma.SegredosExpostos("falha", falha),
              "");
  }
  EXPECT_TRUE(Log(50).empty()) << "a report logs nothing of its own";
}

// --- through the task run ---------------------------------------------------------------------

TEST_F(REDAD2IPedidos, AnOrderTaskInProcessHandsOverExactlyTheConvertedOrders) {
  // A1 sends numero 501 as a number and B1 sends "502" as text, and both reach NumSite. A2's
  // salesperson 88 drops that order.
  Status("A;B");
  Responder("A", TRespostaPlataforma::Json(
                     Baixados({Pedido("A1", 501), Com(Pedido("A2"), "vendedorERPCodigo", "88")})));
  Responder("B", TRespostaPlataforma::Json(Baixados({Pedido("B1", "502")})));
  Tarefa(52, 2, 17);
  auto recebidos = std::make_shared<TPedidosRecebidos>();
  {
    auto guarda = GravarPedidosRecebidos(recebidos);
    TTarefa tarefa(lojaConn.get(), erpConn.get());
    ASSERT_TRUE(tarefa.Load(52));
    tarefa.Executar();
    EXPECT_TRUE(tarefa.ULtimaOK) << ::testing::PrintToString(Log(52));
  }
  // All converted orders from every status reach the receiver in a single list.
  const auto listas = recebidos->Copia();
  ASSERT_EQ(listas.size(), 1u);
  std::vector<std::string> pedidos;
  // Every value arrives as a string, even NumSite and QTD, which is why each one is read with
  // get<std::string>.
  for (const auto& p : listas[0]) {
    std::string itens;
    for (const auto& i : p["Itens"])
      itens += " " + i["PREF"].get<std::string>() + "x" + i["QTD"].get<std::string>();
    pedidos.push_back(p["NumeroDoPedidoNaLoja"].get<std::string>() + "|" +
                      p["NumSite"].get<std::string>() + "|" + p["B5_AK_ID"].get<std::string>() +
                      "|" + p["PrefixoLoja"].get<std::string>() + "|" +
                      p["Cliente"]["CNPJ"].get<std::string>() + itens);
  }
  // A2 is missing because its salesperson was not found. The items read 1x2 and 2x1.5, from
  // Pedido's quantities 2 and "1.5".
  EXPECT_EQ(pedidos, (std::vector<std::string>{"A1|501|17|B2B|12345678000190 1x2 2x1.5",
                                               "B1|502|17|B2B|12345678000190 1x2 2x1.5"}));
  const auto log = Log(52);
  EXPECT_NE(std::find(log.begin(), log.end(), "N|0|Vendedor [88] não localizado"), log.end())
      << ::testing::PrintToString(log);
  EXPECT_TRUE(plataforma.Requisicoes("POST", ATUALIZAR).empty()) << "the receiver reports nothing";
  EXPECT_EQ(CorposBaixados(), (std::vector<std::string>{Corpo("A"), Corpo("B")}));
  EXPECT_EQ(SegredosNoLogENoTrace(52), "");
}

TEST_F(REDAD2IPedidos, AnOrderTaskWritesEachOrderAndReportsItsStatusEvenAfterARefusal) {
  // What the importer needs of the ERP for a new customer in São José.
  Empresa(1);
  erp.Exec("update CADEMP set EMPUF = 'SC'");
  erp.Exec("insert into PARAMETRO values (316, '2')");
  // The postal code range 88100000 to 88122999 covers the customer's CEP, 88101000.
  erp.Exec("insert into CADCID values (1, 'SÃO JOSÉ', 4216602, 'SC', '88100000', '88122999')");
  erp.Exec("insert into CADTRA values (2, 'TRANSPORTES SUL')");
  // BOLETO and CRÉDITO match the formaDePagamento and the upper-cased payment terms. PEDRES below
  // expects CARCOD 3 and CNDCOD 1.
  erp.Exec("insert into CADCAR (CARCOD, CARTIPO) values (3, 'BOLETO')");
  erp.Exec("insert into CADCND (CNDCOD, CNDDESC) values (1, 'CRÉDITO')");
  erp.Exec("insert into NATOPE values ('5102', 'N', 'S', 'S', 'N', 'S', null)");
  // padrao + 1 skips the opening parenthesis, so each row reads, for example, ('CADCLI', 'CLIRAM',
  // '5').
  for (const char* padrao : {"('CLIRAM', '5')", "('VENCOD', '7')", "('BANCOD', '001')",
                             "('CARCOD', '3')", "('TRACOD', '2')"})
    erp.Exec(std::string("insert into CONFIG_FIELDS values ('CADCLI', ") + (padrao + 1));
  // The status reported for each imported order; the report bodies below carry INTEGRADO.
  Parametro(91, 2, "STATUS_UPDATE", "INTEGRADO");
  Status("NOVO");
  // Order-level taxes_cents is present, so the instalments are (10000 + 150) / 100 = 101.5 and
  // (5000 + 0) / 100 = 50, as CNDLOJA shows.
  TJSONValue parcelas = {
      {"taxes_cents", 1},
      {"financial_return_dates",
       Lista({{{"amount_cents", 10000}, {"taxes_cents", 150}, {"return_date", "2024-04-10"}},
              {{"amount_cents", 5000}, {"taxes_cents", 0}, {"return_date", "2024-05-10"}}})}};
  // The second order has an 11-digit document and no instalments.
  TJSONValue segundo =
      Com(Com(Pedido("V-2", 602), "cliente", Cliente("123.456.789-09")), "iuguResult", nullptr);
  Responder("NOVO", TRespostaPlataforma::Json(
                        Baixados({Com(Pedido("V-1", 601), "iuguResult", parcelas), segundo})));
  // The first report is refused and the second is taken. The refusal must not stop the second
  // order's report.
  plataforma.Roteiro(
      "POST", ATUALIZAR,
      {TRespostaPlataforma::Json(RespostaREDAD2I(false, "Pedido bloqueado no portal")),
       TRespostaPlataforma::Json(RespostaREDAD2I(true, "Status atualizado"))});
  Tarefa(62, 2, 17);

  // A real task run, which must exit with code 0 even though one report was refused.
  const auto [codigo, saida] = Rodar(62);
  EXPECT_EQ(codigo, 0) << saida;
  const auto log = Log(62);
  EXPECT_EQ(Linhas("select B5_LOJAVIRTUAL_NUMERO, B5_AK_ID, VENCOD, CNDCOD, CARCOD, PEDCLI from "
                   "PEDRES order by PEDNUM"),
            (std::vector<std::string>{"V-1|17|7|1|3|OC-9", "V-2|17|7|1|3|OC-9"}))
      << ::testing::PrintToString(log);
  // There is one customer per document, with the CNPJ and the CPF stored without punctuation.
  EXPECT_EQ(Linhas("select c.CLICGC from PEDRES r join CADCLI c on c.CLICOD = r.CLICOD order by "
                   "r.PEDNUM"),
            (std::vector<std::string>{"12345678000190", "12345678909"}));
  // Only V-1 has instalments, and their due dates read back as dd/mm/yyyy.
  EXPECT_EQ(Linhas("select r.B5_LOJAVIRTUAL_NUMERO, l.FU_VALOR_PARCELA, l.FU_DT_VCTO from CNDLOJA "
                   "l join PEDRES r on r.PEDNUM = l.FU_PEDNUM order by l.FU_ID"),
            (std::vector<std::string>{"V-1|101.5|10/04/2024", "V-1|50|10/05/2024"}));

  // One report per imported order, with the operation's status; the refusal is logged.
  std::vector<std::string> relatos;
  for (const auto& r : plataforma.Requisicoes("POST", ATUALIZAR)) {
    EXPECT_TRUE(CarregaChaves(r, CHAVE, SEGREDO)) << r.Consulta;
    relatos.push_back(r.Corpo);
  }
  // One report per imported order, in import order. numeroPedido holds the platform number as
  // text.
  EXPECT_EQ(relatos,
            (std::vector<std::string>{
                R"({"identificador":"INST-9","pedidoVendedorId":"V-1","numeroPedido":"601",)"
                R"("status":"INTEGRADO"})",
                R"({"identificador":"INST-9","pedidoVendedorId":"V-2","numeroPedido":"602",)"
                R"("status":"INTEGRADO"})"}));
  // The refusal is logged with the platform number of the order it concerns.
  EXPECT_NE(std::find(log.begin(), log.end(), "N|0|ERRO NO PEDIDO 601: Pedido bloqueado no portal"),
            log.end())
      << ::testing::PrintToString(log);
  for (const char* numero : {"V-1", "V-2"}) {
    // The success line names the ERP's PEDNUM, so it is read back from PEDRES for each order.
    const std::string pedNum =
        Linhas(std::string("select PEDNUM from PEDRES where B5_LOJAVIRTUAL_NUMERO = '") + numero +
               "'")
            .at(0);
    const std::string site = numero == std::string("V-1") ? "601" : "602";
    EXPECT_NE(std::find(log.begin(), log.end(),
                        "S|0|Pedido numero " + site +
                            " recebido com sucesso, gerado o pedido VORN " + pedNum),
              log.end())
        << numero;
  }
  EXPECT_EQ(SegredosNoLogENoTrace(62) + plataforma.SegredosExpostos("saída", saida), "");
}

}  // namespace
