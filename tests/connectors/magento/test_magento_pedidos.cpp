// The Magento SOAP connectors: the order download of stores 3 and 4 (getPedidos on a
// connector built in this process against the stand-in of each store's edition and a
// stand-in postal-code service, on the real Firebird test server), the order status change
// of stores 3, 4 and 7, and the shop's dates and state names.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "common/uDateTime.h"
#include "common/uException.h"
#include "connectors/magento/uMagentoSoap.h"
#include "model/uCliente.h"
#include "model/uPedido.h"
#include "model/uProduto.h"
#include "uMagentoFixture.h"
#include "uRespostasMagento.h"
#include "uTestHttpServer.h"

namespace {

using namespace RespostasMagento;

// The task whose log rows Log(TAREFA_PEDIDOS) reads. SetUp registers it for operation 2, the order
// download.
constexpr int TAREFA_PEDIDOS = 20;
constexpr const char* CEP_SE = "/ws/01001000/json/";
// The lookup's answer. Its district Sé, city São Paulo and state SP are the values the billing
// address must end up with.
constexpr const char* ENDERECO_SE =
    R"({"cep":"01001-000","logradouro":"Praça da Sé","complemento":"lado ímpar",)"
    R"("bairro":"Sé","localidade":"São Paulo","uf":"SP","ibge":"3550308"})";

std::string Parte(const TChamadaSoap& pChamada, const char* pParte) {
  return pChamada.Argumentos.Campo(pParte)->AsString();
}

// An item as "procod|qtd|unit price|discount|lotes", the batches as "procod:lote:qtde".
std::string Resumo(const TItemPedido& i) {
  // The batches are joined with commas after the first one. With no batches the summary ends in a
  // bare "|", as in "1|2|10.50|1.00|".
  std::string lotes;
  for (const TLote& l : *i.Lotes)
    lotes += (lotes.empty() ? "" : ",") + std::to_string(l.ProCod) + ":" + l.Lote + ":" +
             FormatarNumeroSoap(l.QTDE, "0.###");
  // "0.###" prints a quantity with at most three decimals and no trailing zeros, so 2 prints as
  // "2". "##0.00" prints money with two decimals, so 10.5 prints as "10.50".
  return std::to_string(i.Produto->ProCod) + "|" + FormatarNumeroSoap(i.QTD, "0.###") + "|" +
         FormatarNumeroSoap(i.ValorUnitario, "##0.00") + "|" +
         FormatarNumeroSoap(i.ValorDesconto, "##0.00") + "|" + lotes;
}
std::vector<std::string> Itens(const TPedido& p) {
  std::vector<std::string> r;
  for (const auto& i : p.Itens->Items) r.push_back(Resumo(*i));
  return r;
}
std::vector<std::string> Numeros(const TList<TPedido>& pLista) {
  std::vector<std::string> r;
  for (const auto& p : pLista) r.push_back(p->NumeroDoPedidoNaLoja);
  return r;
}

// Stores 3 and 4 with their ERP products: 1 known to the shop by its text code only (as
// the acknowledgements write it), 2 by its integer code. The company controls no batches.
class MagentoPedidos : public TMagentoFixture {
protected:
  void SetUp() override {
    TMagentoFixture::SetUp();
    Tarefa(TAREFA_PEDIDOS, 2);
    // ControlaLote is virtual and is called here in SetUp, not in a constructor, so
    // MagentoPedidosPecas's override takes effect and turns the company's batch control on.
    EmpresaERP(ControlaLote());
    ProdutoERP({.ProCod = 1, .Nome = "Caneta azul", .Ref = "R1"});
    // Product 1 has only the text store code "501", and product 2 only the integer code 502, so
    // both ways of matching a shop product id are exercised.
    ProdutoNaLoja(1, Loja, std::nullopt, "501");
    ProdutoERP({.ProCod = 2, .Nome = "Lápis", .Ref = "R2"});
    ProdutoNaLoja(2, Loja, 502, std::nullopt);
    // Store 10 also has product 2 under 501. An order of this store with 501 must still resolve to
    // product 1.
    ProdutoNaLoja(2, 10, 501, "501");  // another store's code never matches
    cep.Script("GET", CEP_SE, {200, ENDERECO_SE, "application/json; charset=utf-8"});
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before any connector reads its CEP section.
    std::ofstream(home / "Connection.INI") << "[CEP]\nENDERECO_HTTP=" << cep.BaseUrl()
                                           << "/\nENDERECO_HTTPS=" << cep.BaseUrl() << "/\n";
    // Customer 7 gives a CPF in formatted form, and customer 8 a CNPJ. The tests expect digits
    // only on the downloaded customer.
    loja_.Cliente(7, {.Nome = "Ana",
                      .Meio = "Maria",
                      .Sobrenome = "Souza",
                      .Nascimento = "1990-07-21 00:00:00",
                      .Documento = "123.456.789-09"});
    loja_.Cliente(8, {.Nome = "Bia", .Sobrenome = "Lima", .Documento = "12.345.678/0001-90"});
    // Tests add and change sales after this call and before each download.
    loja_.Servir(plataforma);
  }
  virtual bool ControlaLote() const { return false; }

  // A download on a connector of its own, as a run of operation 2 makes it.
  std::unique_ptr<TList<TPedido>> Baixar() {
    ILojaVirtualPtr lv = Conector();
    return lv->getPedidos(TAREFA_PEDIDOS);
  }
  // An order of one invoiced line of product 1 (store id 501).
  static TVenda Simples(const std::string& pNumero, const std::string& pCliente = "7") {
    return {.Numero = pNumero,
            .ClienteId = pCliente,
            .Itens = std::vector<TItemVenda>{{.ProductId = "501", .Preco = 10}}};
  }
  // Inserts a PEDRES row with only one of the two order-number columns set, plus B5_AK_ID, the
  // store the row belongs to.
  void PedidoNoERP(int pPedNum, const std::string& pColuna, const std::string& pValor, int pLoja) {
    ICommandPtr cmd = erpConn->CreateCommand();
    cmd->SetCommandText("insert into PEDRES (PEDNUM, " + pColuna +
                        ", B5_AK_ID) values (:N, :V, :L)");
    cmd->SetParam("N", pPedNum);
    cmd->SetParam("V", pValor);
    cmd->SetParam("L", pLoja);
    cmd->ExecuteCommand();
  }

  TTestHttpServer cep;
  TLojaDeVendas loja_;
};

TEST_P(MagentoPedidos, AnInvoicedOrderBecomesAStoreOrderWithItsCustomerAndAddresses) {
  // The billing street holds a line break, and its city and region disagree with the postal-code
  // lookup. The test shows which source wins for each field.
  TEnderecoVenda cobranca{.Rua = "Praça da Sé, 10\nApto 3",
                          .Cidade = "Sampa",
                          .Cep = "01001-000",
                          .Telefone = "11 5555-0101",
                          .Regiao = "Minas Gerais"};
  // The shipping address has no postal code, and its region name is padded and lower case. The
  // region id 502 must not be used as a state.
  TEnderecoVenda entrega{.Rua = "Rua das Flores, 20",
                         .Cidade = "Niterói",
                         .Cep = "",
                         .Regiao = " rio de janeiro ",
                         .RegiaoId = "502"};
  loja_.Venda(
      {.Numero = "100000031",
       .Email = "ana@loja.com.br",
       .CriadoEm = "2024-03-05 14:07:59",
       .Imposto = "1.5000",
       .Frete = "12.3000",
       .Desconto = "-4.0000",
       .Total = "44.8000",
       .Cobranca = cobranca,
       .Entrega = entrega,
       .Itens = std::vector<TItemVenda>{
           {.ProductId = "501", .Sku = "R1", .QtdFaturada = 2, .Preco = 10.5, .Desconto = 1},
           {.ProductId = "777", .Sku = "X", .QtdFaturada = 0, .Preco = 1},  // not invoiced
           {.ProductId = "502", .Sku = "R2", .QtdFaturada = 3, .Preco = 4}}});

  const auto lista = Baixar();
  ASSERT_EQ(lista->size(), 1u);
  const TPedido& p = *(*lista)[0];
  EXPECT_EQ(p.B5_AK_ID, Loja);
  // The shop's increment id "100000031" becomes the numeric NumSite 100000031 and is also kept as
  // text.
  EXPECT_EQ(p.NumSite, 100000031);
  EXPECT_EQ(p.NumeroDoPedidoNaLoja, "100000031");
  // PedCli stays empty. PEDCLI is one of the two columns the known-order check reads.
  EXPECT_EQ(p.PedCli, "");
  EXPECT_DOUBLE_EQ(p.ValorImpostos, 1.5);
  EXPECT_DOUBLE_EQ(p.ValorFrete, 12.3);
  // The discount keeps the negative sign the shop sends.
  EXPECT_DOUBLE_EQ(p.ValorDesconto, -4);
  EXPECT_DOUBLE_EQ(p.ValorTotal, 44.8);
  EXPECT_EQ(p.Email, "ana@loja.com.br");
  // Seconds are dropped: 14:07:59 is read as 14:07:00.
  EXPECT_EQ(FormatDateTime("dd/mm/yyyy hh:nn:ss", p.Data), "05/03/2024 14:07:00");
  EXPECT_EQ(p.FormaPagamento, "A VISTA");

  const TCliente& c = *p.Cliente;
  EXPECT_EQ(c.ID, 7);
  // The full name is first, middle and last name in upper case. NomeFantasia is the first name
  // only.
  EXPECT_EQ(c.Nome, "ANA MARIA SOUZA");
  EXPECT_EQ(c.NomeFantasia, "ANA");
  // The e-mail comes from the customer record, not from the order's own e-mail field.
  EXPECT_EQ(c.Email, "ana.conta@exemplo.com.br");
  EXPECT_EQ(FormatDateTime("dd/mm/yyyy", c.DataNascimento), "21/07/1990");
  // "123.456.789-09" keeps only its digits. A CPF leaves the CNPJ empty.
  EXPECT_EQ(c.CPF, "12345678909");
  EXPECT_EQ(c.CNPJ, "");
  // Billing with a postal code: the lookup's district, state and city; the street is the
  // shop's (store 3) or the lookup's (store 4).
  EXPECT_EQ(c.Telefone, "11 5555-0101");
  EXPECT_EQ(c.Cep, "01001000");
  EXPECT_EQ(c.Bairro, "Sé");
  EXPECT_EQ(c.UF, "SP");
  EXPECT_EQ(c.Cidade, "São Paulo");
  EXPECT_EQ(c.Endereco, Loja == 3 ? "Praça da Sé, 10\nApto 3" : "Praça da Sé");
  // Shipping without one: the shop's street and city, the state from the region's name.
  EXPECT_EQ(c.EntEndereco, "RUA DAS FLORES, 20");
  EXPECT_EQ(c.EntCidade, "Niterói");
  EXPECT_EQ(c.EntUF, "RJ");
  EXPECT_EQ(c.EntCep, "");
  // Only the billing address has a postal code, so exactly one lookup is made.
  EXPECT_EQ(cep.Requests().size(), 1u);

  // Store 3 books the lines under batch "N"; store 4 has none.
  EXPECT_EQ(Itens(p),
            (Loja == 3 ? std::vector<std::string>{"1|2|10.50|1.00|1:N:2", "2|3|4.00|0.00|2:N:3"}
                       : std::vector<std::string>{"1|2|10.50|1.00|", "2|3|4.00|0.00|"}));
  EXPECT_EQ(p.Itens->Items[0]->Produto->ProRef, "R1");
  EXPECT_EQ(p.Itens->Items[0]->Produto->ProNome, "Caneta azul");
  EXPECT_EQ(p.Itens->Items[0]->Produto->CodigoLojaVirtual, 501);
  EXPECT_EQ(p.Itens->Items[1]->Produto->CodigoLojaVirtual, 502);

  // One session: the list, one salesOrderInfo for the single order, one customerCustomerInfo, then
  // endSession.
  EXPECT_EQ(plataforma.Operacoes(),
            (std::vector<std::string>{"login", "salesOrderList", "salesOrderInfo",
                                      "customerCustomerInfo", "endSession"}));
  const TSoapValor filtro = FiltroDaLista(plataforma);
  EXPECT_EQ(filtro.Campo("key")->AsString(), "status");
  // The list is filtered on status; store 3 sends the value in lower case and store 4 capitalised.
  EXPECT_EQ(filtro.Campo("value")->AsString(), Loja == 3 ? "processing" : "Processing");
  EXPECT_EQ(Parte(plataforma.Chamadas("salesOrderInfo").at(0), "orderIncrementId"), "100000031");
  const TChamadaSoap cliente = plataforma.Chamadas("customerCustomerInfo").at(0);
  EXPECT_EQ(cliente.Argumentos.Campo("customerId")->AsInteger(), 7);
  std::vector<std::string> atributos;
  // The customer read asks for exactly these six attributes, in this order.
  for (const auto& [n, a] : cliente.Argumentos.Campo("attributes")->Filhos())
    atributos.push_back(a.AsString());
  EXPECT_EQ(atributos, (std::vector<std::string>{"firstname", "middlename", "lastname", "email",
                                                 "dob", "taxvat"}));
  EXPECT_EQ(Log(TAREFA_PEDIDOS), std::vector<std::string>{});
  // The connector writes no ERP row: the importer does.
  EXPECT_EQ(Linhas("select count(*) from PEDRES"), std::vector<std::string>{"0"});
  EXPECT_EQ(Expostos(TAREFA_PEDIDOS), "");
}

// Already imported orders are known by PedCli or by the importer's store number (of this
// store); an order with nothing invoiced is skipped without a line and comes back once
// invoiced.
TEST_P(MagentoPedidos, ImportedOrdersAreLoggedAndUninvoicedOnesWaitSilently) {
  // Order 1 is known by PEDCLI even with store 0. Order 2 is known by the store number under this
  // store. Order 3's row belongs to store 10, so it does not count.
  PedidoNoERP(1, "PEDCLI", "100000001", 0);
  PedidoNoERP(2, "B5_LOJAVIRTUAL_NUMERO", "100000002", Loja);
  PedidoNoERP(3, "B5_LOJAVIRTUAL_NUMERO", "100000003", 10);  // another store's order
  for (const char* n : {"100000001", "100000002", "100000003", "100000004"})
    loja_.Venda(Simples(n));
  // Order 4 has nothing invoiced, so it is skipped with no log line.
  loja_["100000004"].Itens->at(0).QtdFaturada = 0;

  auto lista = Baixar();
  EXPECT_EQ(Numeros(*lista), std::vector<std::string>{"100000003"});
  EXPECT_EQ(Log(TAREFA_PEDIDOS),
            (std::vector<std::string>{
                "N|0|Pedido Número Loja Virtual = 100000001 Já se encontra no Sistema",
                "N|0|Pedido Número Loja Virtual = 100000002 Já se encontra no Sistema"}));
  // salesOrderInfo is asked only for 3 and 4. Known orders are dropped from the list before their
  // details are read.
  std::vector<std::string> lidos;
  for (const auto& c : plataforma.Chamadas("salesOrderInfo"))
    lidos.push_back(Parte(c, "orderIncrementId"));
  EXPECT_EQ(lidos, (std::vector<std::string>{"100000003", "100000004"}));

  // Order 3 is now recorded for this store, and order 4 gets one invoiced unit. The next download
  // returns only order 4.
  PedidoNoERP(4, "B5_LOJAVIRTUAL_NUMERO", "100000003", Loja);
  loja_["100000004"].Itens->at(0).QtdFaturada = 1;
  lista = Baixar();
  EXPECT_EQ(Numeros(*lista), std::vector<std::string>{"100000004"});
}

// Mended: a second line of an ERP product on the order joins its item instead of being
// dropped with its quantity.
TEST_P(MagentoPedidos, TwoLinesOfOneProductMakeOneItemWithBothQuantities) {
  // Billing without a postal code and with a region the state table lacks: no state, never
  // the shop's numeric region id.
  loja_.Venda(
      {.Numero = "100000040",
       .Cobranca = TEnderecoVenda{.Rua = "Rua Um, 1", .Cidade = "Rio", .Regiao = "Guanabara"},
       .Itens = std::vector<TItemVenda>{
           {.ProductId = "501", .QtdFaturada = 2, .Preco = 10, .Desconto = 1},
           {.ProductId = "502", .QtdFaturada = 1, .Preco = 4},
           {.ProductId = " 501 ", .QtdFaturada = 3, .Preco = 20, .Desconto = 2.5}}});
  const auto lista = Baixar();
  ASSERT_EQ(lista->size(), 1u);
  const TCliente& c = *(*lista)[0]->Cliente;
  // "Guanabara" is not in the state table, so UF stays empty rather than taking the shop's region
  // id.
  EXPECT_EQ(c.Endereco + "|" + c.Cidade + "|" + c.UF, "Rua Um, 1|Rio|");
  // With no shipping address in the sale, the shipping fields keep "@", and the importer fills
  // them.
  EXPECT_EQ(c.EntEndereco + "|" + c.EntUF, "@|@") << "no shipping address: left to the importer";
  // 2 x 10 + 3 x 20 over 5 units.
  EXPECT_EQ(Itens(*(*lista)[0]),
            (Loja == 3 ? std::vector<std::string>{"1|5|16.00|3.50|1:N:5", "2|1|4.00|0.00|2:N:1"}
                       : std::vector<std::string>{"1|5|16.00|3.50|", "2|1|4.00|0.00|"}));
}

// Each bad order is logged with its own line and dropped; the orders after it still come.
TEST_P(MagentoPedidos, EachBadOrderFailsAloneWithAClearLine) {
  // A document of blank spaces counts as no tax number.
  loja_.Cliente(9, {.Nome = "Caio", .Sobrenome = "Reis", .Documento = "  "});
  loja_.Venda(Simples("100000051", "9"));  // no tax number
  TVenda convidado = Simples("100000052");
  convidado.ClienteId = std::nullopt;  // a guest
  loja_.Venda(convidado);
  TVenda desconhecido = Simples("100000053");
  desconhecido.Itens->push_back({.ProductId = "999", .Preco = 1});
  loja_.Venda(desconhecido);
  loja_.Venda(Simples("10000005A"));
  TVenda data = Simples("100000055");
  data.CriadoEm = "05/03/2024 10:00";
  loja_.Venda(data);
  TVenda semItens = Simples("100000056");
  semItens.Itens = std::nullopt;
  loja_.Venda(semItens);
  loja_.Venda(Simples("100000057"));       // the shop fails to read it
  loja_.Venda(Simples("100000058", "8"));  // a company's number
  // The scripted answers serve the info calls in order. The seventh, for 100000057, is a Fault.
  plataforma.Roteiro("salesOrderInfo",
                     {InfoDaVenda(loja_["100000051"]), InfoDaVenda(loja_["100000052"]),
                      InfoDaVenda(loja_["100000053"]), InfoDaVenda(loja_["10000005A"]),
                      InfoDaVenda(loja_["100000055"]), InfoDaVenda(loja_["100000056"]),
                      TRespostaSoap::Fault("100", "Requested order not exists.")});

  const auto lista = Baixar();
  EXPECT_EQ(Numeros(*lista), std::vector<std::string>{"100000058"});
  // The company number "12.345.678/0001-90" gives CNPJ digits and leaves the CPF empty.
  EXPECT_EQ((*lista)[0]->Cliente->CNPJ, "12345678000190");
  EXPECT_EQ((*lista)[0]->Cliente->CPF, "");
  EXPECT_EQ(
      Log(TAREFA_PEDIDOS),
      (std::vector<std::string>{
          "N|0|Cliente 9 - Caio Reis sem CPF/CNPJ Preenchido!",
          "N|0|Pedido 100000052, campo customer_id: '' não é um valor inteiro válido",
          "N|0|Product_ID = 999 Nao existe na base de dados!",
          "N|0|Pedido 10000005A, campo increment_id: '10000005A' não é um valor inteiro válido",
          "N|0|Pedido 100000055, campo created_at: '05/03/2024 10:00' não é uma data e hora "
          "válida",
          "N|0|Pedido 100000056: a venda não traz a lista de itens (items)",
          "N|0|Erro ao buscar dados da venda 100000057 no WebService: Requested order not "
          "exists."}));
}

TEST_P(MagentoPedidos, AFailingOrderListEndsTheDownload) {
  loja_.Venda(Simples("100000061"));
  plataforma.Roteiro("salesOrderList", {TRespostaSoap::Fault("1", "Internal Error.")});
  ILojaVirtualPtr lv = Conector();
  try {
    // A Fault on the order list ends the whole download with an exception, so no order is read.
    lv->getPedidos(TAREFA_PEDIDOS);
    ADD_FAILURE() << "did not fail";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Erro ao executar a funçao SalesOrderList: Internal Error.");
  }
  // After the failure no endSession is recorded.
  EXPECT_EQ(plataforma.Operacoes(), (std::vector<std::string>{"login", "salesOrderList"}));
}

// A run of operation 2: the importer writes the orders, changes their status in the shop,
// and the next run finds them in the ERP.
TEST_P(MagentoPedidos, AnOrderTaskImportsTheOrdersAndTheNextRunNoLonger) {
  erp.Exec("update CADEMP set EMPUF = 'SP'");
  erp.Exec("insert into PARAMETRO values (316, '2')");
  erp.Exec("insert into CADCID values (1, 'SÃO PAULO', 3550308, 'SP', '01000000', '05999999')");
  erp.Exec("insert into CADVEN (VENCOD, VENNOME, VENTIPO) values (7, 'Vendedor Web', 'I')");
  erp.Exec("insert into CADTRA values (2, 'TRANSPORTES SUL')");
  erp.Exec("insert into CADCAR (CARCOD, CARTIPO) values (3, 'BOLETO')");
  erp.Exec("insert into CADCND (CNDCOD, CNDDESC) values (1, 'A VISTA')");
  erp.Exec("insert into NATOPE values ('5102', 'N', 'S', 'S', 'N', 'S', null)");
  // padrao + 1 skips each text's leading "(". For example "('CLIRAM', '5')" yields "insert into
  // CONFIG_FIELDS values ('CADCLI', 'CLIRAM', '5')".
  for (const char* padrao : {"('CLIRAM', '5')", "('VENCOD', '7')", "('BANCOD', '001')",
                             "('CARCOD', '3')", "('TRACOD', '2')"})
    erp.Exec(std::string("insert into CONFIG_FIELDS values ('CADCLI', ") + (padrao + 1));
  // The status that each imported order is changed to in the shop.
  Parametro(91, 2, "STATUS_UPDATE", "integrado");
  const TEnderecoVenda se{.Rua = "Praça da Sé, 10",
                          .Cidade = "São Paulo",
                          .Cep = "01001-000",
                          .Telefone = "11 5555-0101",
                          .Regiao = "São Paulo"};
  loja_.Venda(
      {.Numero = "100000101",
       .Total = "31.0000",
       .Cobranca = se,
       .Entrega = se,
       .Itens = std::vector<TItemVenda>{{.ProductId = "501", .QtdFaturada = 2, .Preco = 10.5},
                                        {.ProductId = "502", .QtdFaturada = 1, .Preco = 4},
                                        {.ProductId = "501", .QtdFaturada = 1, .Preco = 6}}});
  loja_.Venda(
      {.Numero = "100000102",
       .ClienteId = "8",
       .Total = "14.0000",
       .Cobranca = se,
       .Entrega = se,
       .Itens = std::vector<TItemVenda>{{.ProductId = "502", .QtdFaturada = 1, .Preco = 4}}});
  plataforma.Gerador("salesOrderAddComment",
                     [](const TChamadaSoap&) { return TMagentoFixture::Verdadeiro(); });
  // The run needs the CEP section too, so the postal-code service's address is passed through
  // IniExtra.
  IniExtra = "[CEP]\nENDERECO_HTTP=" + cep.BaseUrl() + "/\nENDERECO_HTTPS=" + cep.BaseUrl() + "/\n";
  Tarefa(70, 2);

  auto [codigo, saida] = Rodar(70);
  EXPECT_EQ(codigo, 0) << saida;
  EXPECT_EQ(Linhas("select B5_LOJAVIRTUAL_NUMERO, B5_AK_ID from PEDRES order by PEDNUM"),
            (std::vector<std::string>{"100000101|" + std::to_string(Loja),
                                      "100000102|" + std::to_string(Loja)}))
      << ::testing::PrintToString(Log(70));
  // Both lines of product 1 arrive, as one item.
  EXPECT_EQ(Linhas("select r.B5_LOJAVIRTUAL_NUMERO, p.PPRO, cast(p.PQTD as integer) from PEDPRO p "
                   "join PEDRES r on r.PEDNUM = p.PNUM order by r.PEDNUM, p.PPRO"),
            (std::vector<std::string>{"100000101|1|3", "100000101|2|1", "100000102|2|1"}));
  // CLICGC holds the customer's CPF or CNPJ digits.
  EXPECT_EQ(Linhas("select c.CLICGC from PEDRES r join CADCLI c on c.CLICOD = r.CLICOD order by "
                   "r.PEDNUM"),
            (std::vector<std::string>{"12345678909", "12345678000190"}));
  std::vector<std::string> comentarios;
  for (const auto& c : plataforma.Chamadas("salesOrderAddComment"))
    comentarios.push_back(Parte(c, "orderIncrementId") + "|" + Parte(c, "status") + "|" +
                          Parte(c, "comment") + "|" + Parte(c, "notify"));
  // One salesOrderAddComment per imported order, with the configured status, a comment naming the
  // shop number, and the customer notified.
  EXPECT_EQ(
      comentarios,
      (std::vector<std::string>{
          "100000101|integrado|Pedido Número 100000101 Encaminhado para o Distribuidor|true",
          "100000102|integrado|Pedido Número 100000102 Encaminhado para o Distribuidor|true"}));

  plataforma.Limpar();
  std::tie(codigo, saida) = Rodar(70);
  EXPECT_EQ(codigo, 0) << saida;
  EXPECT_EQ(Linhas("select count(*) from PEDRES"), std::vector<std::string>{"2"});
  // On the second run both orders are known from the list, so no salesOrderInfo is made.
  EXPECT_EQ(plataforma.Operacoes(),
            (std::vector<std::string>{"login", "salesOrderList", "endSession"}));
  const auto log = Log(70);
  // Exactly one "already in the system" line for order 100000101 appears in the task's log.
  EXPECT_EQ(std::count(log.begin(), log.end(),
                       "N|0|Pedido Número Loja Virtual = 100000101 Já se encontra no Sistema"),
            1);
  EXPECT_EQ(Expostos(70, saida), "");
}

// The first two entries of LOJAS_MAGENTO are stores 3 and 4.
constexpr TLojaMagento LOJAS_3_4[] = {LOJAS_MAGENTO[0], LOJAS_MAGENTO[1]};
INSTANTIATE_TEST_SUITE_P(Lojas, MagentoPedidos, ::testing::ValuesIn(LOJAS_3_4), NomeLojaMagento);

// Store 3 with the company's batch switch on: grouped product 10 (shop id 600) with its
// pieces 601 (batch L1, 4 units), 602 (L2, 6 units) and 603 (L0, none left).
class MagentoPedidosPecas : public MagentoPedidos {
protected:
  bool ControlaLote() const override { return true; }
  void SetUp() override {
    MagentoPedidos::SetUp();
    ProdutoERP({.ProCod = 10, .Nome = "Queijo peça", .Ref = "Q10", .Uni = "KG"});
    ProdutoNaLoja(10, 3, std::nullopt, "600");
    // LoteERP takes the product, the batch, its quantity, the days until its expiry date and the
    // piece's shop id. L1 expires 30 days from today and L2 60 days, as the checks below read.
    LoteERP(10, "L1", 4, 30, 601);
    LoteERP(10, "L2", 6, 60, 602);
    LoteERP(10, "L0", 0, 30, 603);
    // L9 has a shop id, 609, but the sale's sku names product 77, which the ERP lacks.
    LoteERP(10, "L9", 5, 30, 609);
    // Every unlink call is answered true, so each piece can be unlinked.
    plataforma.Gerador("catalogProductLinkRemove",
                       [](const TChamadaSoap&) { return TMagentoFixture::Verdadeiro(); });
  }
  std::vector<std::string> Desligados() {
    std::vector<std::string> r;
    for (const auto& c : plataforma.Chamadas("catalogProductLinkRemove"))
      r.push_back(Parte(c, "type") + ":" + Parte(c, "product") + ":" + Parte(c, "linkedProduct") +
                  ":" + Parte(c, "productIdentifierType"));
    return r;
  }
};

TEST_P(MagentoPedidosPecas, PiecesOfOneProductMakeOneItemWithABatchEachAndAreUnlinked) {
  // The pieces carry no invoiced quantity; each takes its batch's stock, 4 and 6 units.
  loja_.Venda({.Numero = "100000071",
               .Itens = std::vector<TItemVenda>{
                   {.ProductId = "601", .Sku = "10|L1", .Preco = 40, .Desconto = 1},
                   {.ProductId = "501", .Sku = "R1", .QtdFaturada = 2, .Preco = 3},
                   {.ProductId = "602", .Sku = "10|L2", .Preco = 66, .Desconto = 2}}});
  loja_.Venda({.Numero = "100000072",  // a piece without stock fails its order alone
               .Itens = std::vector<TItemVenda>{{.ProductId = "603", .Sku = "10|L0", .Preco = 9}}});
  loja_.Venda({.Numero = "100000073",  // the sku names no ERP product
               .Itens = std::vector<TItemVenda>{{.ProductId = "609", .Sku = "77|L9", .Preco = 9}}});
  loja_.Venda({.Numero = "100000074",  // not a piece either
               .Itens = std::vector<TItemVenda>{{.ProductId = "604", .Sku = "10|L4", .Preco = 9}}});

  const auto lista = Baixar();
  EXPECT_EQ(Numeros(*lista), std::vector<std::string>{"100000071"});
  ASSERT_EQ(lista->size(), 1u);
  const TPedido& p = *(*lista)[0];
  // 10 units for 40 + 66, the discounts added (mended: the second piece overwrote them).
  EXPECT_EQ(Itens(p),
            (std::vector<std::string>{"10|10|10.60|3.00|10:L1:4,10:L2:6", "1|2|3.00|0.00|1:N:2"}));
  const TItemPedido& queijo = *p.Itens->Items[0];
  EXPECT_EQ(queijo.Produto->CodigoLojaVirtual, 600);
  EXPECT_EQ(queijo.Produto->ProRef, "Q10");
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd", queijo.Lotes->at(0).Validade),
            FormatDateTime("yyyy-mm-dd", TDateTime(Date().Value + 30)));
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd", queijo.Lotes->at(1).Validade),
            FormatDateTime("yyyy-mm-dd", TDateTime(Date().Value + 60)));
  // Each sold piece is unlinked from grouped product 600 by id. Pieces of orders that failed are
  // not.
  EXPECT_EQ(Desligados(), (std::vector<std::string>{"grouped:600:601:ID", "grouped:600:602:ID"}));
  EXPECT_EQ(Log(TAREFA_PEDIDOS),
            (std::vector<std::string>{"N|0|Lote L0 do produto 10 não tem saldo!",
                                      "N|0|Produto código interno 77Não localizado",
                                      "N|0|Product_ID = 604 Nao existe na base de dados!"}));
  // The download leaves the batch stock as it was.
  EXPECT_EQ(Linhas("select LOTE, cast(QTDE as integer), H7_LOJA_ID from PROLOTE order by LOTE"),
            (std::vector<std::string>{"L0|0|603", "L1|4|601", "L2|6|602", "L9|5|609"}));
}

// The company's switch off: a piece's store id is no ERP product.
TEST_P(MagentoPedidosPecas, WithoutTheBatchSwitchAPieceIsAnUnknownProduct) {
  erp.Exec("update CADEMP set CONTR_LOTE = 'N'");
  loja_.Venda(
      {.Numero = "100000081",
       .Itens = std::vector<TItemVenda>{{.ProductId = "601", .Sku = "10|L1", .Preco = 40}}});
  // With batch control off, the piece's id is looked up as a product, is not found, and the order
  // is dropped.
  EXPECT_TRUE(Baixar()->empty());
  EXPECT_EQ(Log(TAREFA_PEDIDOS),
            std::vector<std::string>{"N|0|Product_ID = 601 Nao existe na base de dados!"});
  EXPECT_EQ(Desligados(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Loja3, MagentoPedidosPecas, ::testing::Values(LOJAS_MAGENTO[0]),
                         NomeLojaMagento);

// The status change of stores 3, 4 and 7.
class MagentoSituacaoPedido : public TMagentoFixture {};

TEST_P(MagentoSituacaoPedido, TheNewStatusIsPostedWithTheCustomerNotified) {
  // The first status change is answered true, and the second false.
  plataforma.Roteiro("salesOrderAddComment", {TMagentoFixture::Verdadeiro(),
                                              TRespostaSoap::Retorno(TSoapValor::Booleano(false))});
  ILojaVirtualPtr lv = Conector();
  // Runs the call and returns the exception's message, or an empty text when nothing is thrown.
  const auto falha = [](const std::function<void()>& pChamada) -> std::string {
    try {
      pChamada();
    } catch (const Exception& e) {
      return e.Message();
    }
    return "";
  };
  // Zero and negative order numbers are refused before any SOAP call; only the login is recorded.
  EXPECT_EQ(falha([&] { lv->MudarSituacaoPedido(0, "complete", "x"); }),
            "Informe o número do pedido no Site");
  EXPECT_EQ(falha([&] { lv->MudarSituacaoPedido(-5, "complete", "x"); }),
            "Informe o número do pedido no Site");
  EXPECT_EQ(plataforma.Operacoes(), std::vector<std::string>{"login"});

  EXPECT_EQ(falha([&] {
              lv->MudarSituacaoPedido(100000091, "complete",
                                      "Pedido Número 77 Encaminhado para o Distribuidor");
            }),
            "");
  // A false answer from the shop becomes an exception naming the order and the status.
  EXPECT_EQ(falha([&] { lv->MudarSituacaoPedido(100000092, "canceled", ""); }),
            "O sistema não conseguiu mudar a situação do pedido 100000092 Para canceled");
  const auto chamadas = plataforma.Chamadas("salesOrderAddComment");
  ASSERT_EQ(chamadas.size(), 2u);
  EXPECT_EQ(Parte(chamadas[0], "orderIncrementId"), "100000091");
  EXPECT_EQ(Parte(chamadas[0], "status"), "complete");
  EXPECT_EQ(Parte(chamadas[0], "comment"), "Pedido Número 77 Encaminhado para o Distribuidor");
  EXPECT_EQ(Parte(chamadas[0], "notify"), "true");
}

INSTANTIATE_TEST_SUITE_P(Lojas, MagentoSituacaoPedido, ::testing::ValuesIn(LOJAS_MAGENTO),
                         NomeLojaMagento);

TEST(MagentoDatas, TheShopsDateAndTimeIsReadToTheMinute) {
  const struct {
    const char* Texto;
    const char* Esperado;  // "" for a failure
  } casos[] = {
      {"2024-03-05 14:07:59", "05/03/2024 14:07:00"},
      {"2024-03-05 14:07", "05/03/2024 14:07:00"},
      {"2024-02-29 23:59:59.123+00", "29/02/2024 23:59:00"},
      {"2024-13-05 10:00", ""},
      {"2023-02-29 10:00", ""},
      {"2024-03-05 24:00", ""},
      {"2024-03-05", ""},
      {"05/03/2024 10:00", ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Texto);
    try {
      EXPECT_EQ(FormatDateTime("dd/mm/yyyy hh:nn:ss", TMagentoSoap::CapturaDataHora(c.Texto)),
                c.Esperado);
    } catch (const Exception& e) {
      // Reaching this catch is right only for the cases expected to fail.
      EXPECT_STREQ(c.Esperado, "");
      EXPECT_EQ(e.Message(), std::string("'") + c.Texto + "' não é uma data e hora válida");
    }
  }
  // Empty is now.
  for (const char* vazio : {"", "   "}) {
    const TDateTime antes = Now();
    const TDateTime lida = TMagentoSoap::CapturaDataHora(vazio);
    EXPECT_GE(lida.Value, antes.Value);
    EXPECT_LE(lida.Value, Now().Value);
  }
}

TEST(MagentoDatas, StateNamesGiveTheirCodes) {
  const struct {
    const char* Nome;
    const char* UF;
  } casos[] = {
      {"São Paulo ", "SP"},
      {"SÃO PAULO", "SP"},
      {"são paulo", "SP"},
      {"SP", ""},
      {"Sao Paulo", ""},
      {"Mato Grosso", "MT"},
      {"Mato Grosso do Sul", "MS"},
      {"Rondônia", "RO"},
      {"Espírito Santo", "ES"},
      {"Distrito Federal", "DF"},
      {"", ""},
      {"508", ""},
  };
  for (const auto& c : casos) EXPECT_EQ(TMagentoSoap::GetUF(c.Nome), c.UF) << c.Nome;
}

}  // namespace
