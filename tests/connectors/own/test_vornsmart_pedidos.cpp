// The VORNSmart order download on the real Firebird test server, the platform stand-in
// answering the download: each platform order turned into the ERP orders of its entry
// kinds, priced, its customer resolved; failures per order and of the whole download.
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <sstream>

#include "connectors/own/uLvVORNSmart.h"
#include "model/uPedido.h"
#include "support/uRecebedorGravador.h"
#include "tasks/uTarefa.h"
#include "uVORNSmartFixture.h"

namespace {

// Path of the order download: Baixar scripts the platform's GET answer on it, and the task test
// checks that its single request went here.
constexpr const char* CAMINHO = "/api/v2/pedido/naointegrado";

// Entry-kind ids, sent as each item's tipoLancamentoId. The cases of the first test show which ERP
// order each one leads to. A lower-case copy of VENDA matches as well, and an unknown id drops the
// item.
constexpr const char* BONIFICADA = "A9E97315-2219-4BDC-ADE6-48BBBD0B1A5D";
constexpr const char* BRINDE = "6F32F3D7-FF74-43AA-AD65-09987BEB838B";
constexpr const char* SO_BONIFICADA = "B9A15113-CFA0-49F3-8B13-12433E52458A";
constexpr const char* SIMPLES = "0DA846F8-AF56-465D-A317-200074439AEF";
constexpr const char* FUTURA = "769BECCB-1604-4116-AF23-3C897BCF2940";
constexpr const char* FUTURA_COM_BRINDE = "F56E5106-67BA-43D8-A397-A00D74B939CC";
constexpr const char* VENDA = "0B1B3878-1A5A-4853-BD07-5098DC8213C4";
constexpr const char* VENDA_COM_BRINDE = "95A975B9-FB35-4DD6-B8DB-F7A8D942FDB5";
constexpr const char* SOMA_BONIFICADA = "55E20D09-D3B0-4576-93DE-11DECE7ED4AF";
constexpr const char* FATURAMENTO = "45D967AF-6548-4BF0-A83D-F8C24FAC4146";

// Numbers as a person writes them: 5, 2.5, 99999.99.
std::string N(double pValor) {
  // The default float notation at ten significant digits drops trailing zeros, so 5.0 prints "5",
  // 2.5 prints "2.5" and 99999.99 prints "99999.99". A value with more significant digits would
  // print rounded.
  std::ostringstream s;
  s << std::setprecision(10) << pValor;
  return s.str();
}

// Each flag adds its word with a trailing blank, checked in a fixed order. An order with no flag
// set reads "principal ". The trailing blank lets Resumo append the store number directly, as in
// "principal P1".
std::string Tipo(const TPedido& p) {
  std::string t;
  if (p.PedidoDeSimplesRemessaBonificada) t += "bonificada ";
  if (p.PedidoDeBrinde) t += "brinde ";
  if (p.PedidoDeSimplesRemessa) t += "simples ";
  if (p.PedidoDeVendaFutura) t += "futura ";
  if (p.PedidoDeEntregaFutura) t += "faturamento ";
  if (p.PedidoDeAmostra) t += "amostra ";
  return t.empty() ? "principal " : t;
}

// Kind, store number, header discount and each item: "seq: qtd x price desc= vdb= b6= qb= ref".
std::string Resumo(const TPedido& p) {
  // For derived orders the store number carries the prefix the connector gives it, as in
  // "BONIFICADO DE -> P1". Only the main order keeps the bare id.
  std::string s = Tipo(p) + p.NumeroDoPedidoNaLoja + " desc=" + N(p.ValorDesconto);
  // Adds one " | " segment per item in list order. The seq shown is the connector's PSEQ, not the
  // platform's "sequencia", which Item always sets to 7.
  for (const auto& i : *p.Itens)
    s += " | " + std::to_string(i->PSEQ) + ": " + N(i->QTD) + " x " + N(i->ValorUnitario) +
         " desc=" + N(i->ValorDesconto) + " vdb=" + N(i->ValorDescontoBonificado) +
         " b6=" + N(i->B6_QTD_BONIFICADA) + " qb=" + N(i->QTDBonificada) + " " + i->Produto->ProRef;
  return s;
}

// Keeps the order of the returned list, so each expected vector also pins the order in which the
// connector emits its orders. For example, the main order comes before the gift order for a sale
// with a bonus, but the gift comes first for a future sale.
std::vector<std::string> Resumos(const TList<TPedido>& pPedidos) {
  std::vector<std::string> r;
  for (const auto& p : pPedidos) r.push_back(Resumo(*p));
  return r;
}

// An item of product pProCod with a platform discount of 1.
TJSONValue Item(const std::string& pTipo, double pQtd, double pBonificada, double pPreco = 10,
                int pProCod = 1) {
  // Fixes "sequencia" at 7 for every item, so the 1, 2, 3 seen in the summaries show per-order
  // renumbering. valorContabil is qtd*price-1; for 5 at 10 that is 49, which surfaces as pedtot.
  // "R"+n and erpCodigo n name the seeded products 1 and 2; code 999 is not found. "789"+n later
  // appears as ProOri.
  const std::string n = std::to_string(pProCod);
  return {{"sequencia", 7},
          {"quantidade", pQtd},
          {"qtdBonificada", pBonificada},
          {"precoUnitario", pPreco},
          {"valorDesconto", 1},
          {"valorContabil", pQtd * pPreco - 1},
          {"produto", {{"referencia", "R" + n}, {"descricao", "Produto " + n}, {"erpCodigo", n}}},
          {"codigoBarra", "789" + n},
          {"unidadeSigla", "UN"},
          {"tipoLancamentoId", pTipo}};
}

// Takes the vector by value and moves each element out of that local copy into a JSON array.
TJSONValue Itens(std::vector<TJSONValue> pItens) {
  TJSONValue lista = TJSONValue::array();
  for (auto& i : pItens) lista.push_back(std::move(i));
  return lista;
}

// A platform order with what every order needs.
TJSONValue Pedido(TJSONValue pItens, const std::string& pId = "P1") {
  // Every order gets the same header. numeroSequencialPedido becomes NumSite 501, and
  // valorDescontoTotal 3.5 becomes the header discount. "data" gives Data at midnight. "criadoEm"
  // gives DataEnvio cut to whole seconds (14:25:36). numeroPedidoCliente gives PedCli. No
  // "cliente" key is set, so the order keeps the empty customer.
  return {{"id", pId},
          {"numeroSequencialPedido", 501},
          {"observacoes", "Entregar cedo"},
          {"valorDescontoTotal", 3.5},
          {"data", "2026-03-10T00:00:00"},
          {"criadoEm", "2026-03-10T14:25:36.120Z"},
          {"numeroPedidoCliente", "OC-77"},
          {"itens", std::move(pItens)}};
}

// pCGC is matched against CADCLI.CLICGC. The default IBGE code 4216602 is city 1 of SetUp. The
// city name given here is not used: the resolved name comes from CADCID. The postal code
// "88101-000" arrives as "88101000".
TJSONValue Cliente(const std::string& pCGC, const std::string& pIBGE = "4216602") {
  return {{"razaoSocial", "Papelaria Sul Ltda"},
          {"nomeFantasia", "Papelaria Sul"},
          {"cnpJ_CPF", pCGC},
          {"inscricaoEstadual", "255001122"},
          {"telefone", "4833334444"},
          {"email", "compras@papelariasul.com.br"},
          {"cep", "88101-000"},
          {"endereco", "Rua das Flores"},
          {"numero", "10"},
          {"complemento", "sala 2"},
          {"bairro", "Centro"},
          {"id", "CLI-9"},
          {"cidade", {{"codigoIBGE", pIBGE}, {"nome", "ignorado"}}}};
}

class VORNSmartPedidos : public TVORNSmartFixture {
protected:
  // Seeds what every case looks up: two products with cost and tables 1, 3 and 12, two cities, one
  // payment term, two wallets and three customers. Cases then add parameters and the company
  // before calling Pedidos.
  void SetUp() override {
    TVORNSmartFixture::SetUp();
    // Product 1 has cost 4.25 and tables 1/3/12 at 11/13/22. Product 2 has 1.5 and 2/3/4. Gift
    // lines are priced at ProCusto, for example 2 x 4.25.
    erp.Exec("insert into CADPRO (PROCOD, PRONOME, PROREF, PROUNI, INATIVO, PROCUSTO, PROTAB1, "
             "PROTAB3, PROTAB12) values (1, 'Caneta', 'R1', 'UN', 'N', 4.25, 11, 13, 22)");
    erp.Exec("insert into CADPRO (PROCOD, PRONOME, PROREF, PROUNI, INATIVO, PROCUSTO, PROTAB1, "
             "PROTAB3, PROTAB12) values (2, 'Lápis', 'R2', 'UN', 'N', 1.5, 2, 3, 4)");
    // Positional columns: code, name, IBGE code, state. City 1 (4216602) is the billing city. City
    // 2 (4205407) is the delivery city of the seeded customers.
    erp.Exec("insert into CADCID values (1, 'SÃO JOSÉ', 4216602, 'SC', null, null)");
    erp.Exec("insert into CADCID values (2, 'FLORIANÓPOLIS', 4205407, 'SC', null, null)");
    // Payment term 4 is what erpCodigo "4" resolves to, filling FormaPagamento "30/60 DIAS" and
    // CNDCOD 4.
    erp.Exec("insert into CADCND (CNDCOD, CNDDESC) values (4, '30/60 DIAS')");
    // Wallet 3 is found by the header's carteira.erpCodigo 3, giving Carteira "BOLETO". Wallet 5
    // is found through D6_LOJA_ID "CAR-5" from the customer's carteiraId, giving CARCOD 5.
    erp.Exec("insert into CADCAR (CARCOD, CARTIPO, D6_LOJA_ID) values (3, 'BOLETO', 'CAR-X')");
    erp.Exec("insert into CADCAR (CARCOD, CARTIPO, D6_LOJA_ID) values (5, 'PIX', 'CAR-5')");
    // One customer of one registration number, two of another (the higher code first).
    Cadastro(7, "11222333000181", "Rua da Entrega", "70", "fundos", "Estreito", "88070000", 2);
    // Customer 9 is inserted before 8 with the same number. The customer test still expects the
    // delivery of code 8, so the lowest code wins, not the insertion order.
    Cadastro(9, "22333444000155", "Rua Nove", "9", "", "Kobrasol", "88102000", 1);
    Cadastro(8, "22333444000155", "Rua Oito", "8", "casa", "Campinas", "88101100", 2);
  }

  // Binds every column as a parameter. The ERP name is always 'X', and the customer test shows the
  // order's name comes from the platform ("PAPELARIA SUL LTDA") instead.
  void Cadastro(int pCliCod, const std::string& pCGC, const std::string& pEnd,
                const std::string& pNr, const std::string& pCompl, const std::string& pBairro,
                const std::string& pCep, int pCidade) {
    ICommandPtr cmd = erpConn->CreateCommand();
    cmd->SetCommandText(
        "insert into CADCLI (CLICOD, CLINOME, CLICGC, CLIENDENT, CLINRENT, CLICOMPLENT, "
        "CLIBAIENT, CLICEPENT, CIDCODENT) values (:C, 'X', :CGC, :E, :N, :CO, :B, :CEP, :CID)");
    cmd->SetParam("C", pCliCod);
    cmd->SetParam("CGC", pCGC);
    cmd->SetParam("E", pEnd);
    cmd->SetParam("N", pNr);
    cmd->SetParam("CO", pCompl);
    cmd->SetParam("B", pBairro);
    cmd->SetParam("CEP", pCep);
    cmd->SetParam("CID", pCidade);
    cmd->ExecuteCommand();
  }

  // Accepts any JSON values, not only objects, so the failure tests can slip in 123 or 7. The
  // whole list becomes the single scripted answer of the GET on CAMINHO.
  void Baixar(const std::vector<TJSONValue>& pPedidos) {
    TJSONValue lista = TJSONValue::array();
    for (const auto& p : pPedidos) lista.push_back(p);
    plataforma.Roteiro("GET", CAMINHO, {TRespostaPlataforma::Json(TJsonUtil::ToText(lista))});
  }

  // The download of one connector, made now (after the parameters of the case).
  std::unique_ptr<TList<TPedido>> Pedidos(const std::vector<TJSONValue>& pPedidos) {
    // Scripts the answer first and then builds a fresh connector. This way, parameters and company
    // set by the case just before the call are in force, and no state carries over between cases.
    Baixar(pPedidos);
    TLvVORNSmart lv(*lojaConn, *erpConn);
    // 50 is the task under which conversion failures are logged; Log(50) reads them back.
    return lv.getPedidos(50);
  }
};

// --- entry kinds ------------------------------------------------------------------------

TEST_F(VORNSmartPedidos, EachItemGoesToTheOrderOfItsEntryKindWithItsChanges) {
  // Items of 5 with 2 bonus at 10, platform discount 1; product 1 costs 4.25, product 2 1.5.
  const struct {
    // Worked cases, each an item of 5 with 2 bonus at 10 and discount 1. Bonus only keeps 2 at 10
    // and discounts them fully: desc=20=2*10, vdb=20, b6=2. Bonus added gives 5+2=7 with
    // desc=1+20=21. A gift line from a sale or future sale is 2 at cost 4.25. In the numbering
    // case, the gift order holds the sale's bonus of product 2 (2 x 1.5) before the plain gift.
    const char* Caso;
    TJSONValue Itens;
    std::vector<std::string> Pedidos;
  } casos[] = {
      {"bonus shipment",
       Itens({Item(BONIFICADA, 5, 2)}),
       {"bonificada SIMPLES REMESSA BONIFICADA DE -> P1 desc=0 | 1: 2 x 10 desc=1 vdb=0 b6=0 "
        "qb=2 R1"}},
      {"gift",
       Itens({Item(BRINDE, 5, 2)}),
       {"brinde BONIFICADO DE -> P1 desc=0 | 1: 2 x 10 desc=1 vdb=0 b6=0 qb=2 R1"}},
      {"bonus only, 5 with 2 at 10",
       Itens({Item(SO_BONIFICADA, 5, 2)}),
       {"principal P1 desc=3.5 | 1: 2 x 10 desc=20 vdb=20 b6=2 qb=0 R1"}},
      {"simple shipment",
       Itens({Item(SIMPLES, 5, 2)}),
       {"simples SIMPLES REMESSA DE -> P1 desc=3.5 | 1: 5 x 10 desc=1 vdb=0 b6=0 qb=2 R1"}},
      {"future sale",
       Itens({Item(FUTURA, 5, 2)}),
       {"futura VENDA FUTURA DE -> P1 desc=3.5 | 1: 5 x 10 desc=1 vdb=0 b6=0 qb=2 R1"}},
      {"future sale with its bonus as a gift",
       Itens({Item(FUTURA_COM_BRINDE, 5, 2)}),
       {"brinde BONIFICADO DE -> P1 desc=0 | 1: 2 x 4.25 desc=1 vdb=0 b6=0 qb=2 R1",
        "futura VENDA FUTURA DE -> P1 desc=3.5 | 1: 5 x 10 desc=1 vdb=0 b6=0 qb=2 R1"}},
      {"sale",
       Itens({Item(VENDA, 5, 2)}),
       {"principal P1 desc=3.5 | 1: 5 x 10 desc=1 vdb=0 b6=0 qb=2 R1"}},
      {"sale with a bonus of 2: a gift line of 2 at cost",
       Itens({Item(VENDA_COM_BRINDE, 5, 2)}),
       {"principal P1 desc=3.5 | 1: 5 x 10 desc=1 vdb=0 b6=0 qb=2 R1",
        "brinde BONIFICADO DE -> P1 desc=0 | 1: 2 x 4.25 desc=1 vdb=0 b6=0 qb=2 R1"}},
      {"sale without a bonus: no gift line",
       Itens({Item(VENDA_COM_BRINDE, 5, 0)}),
       {"principal P1 desc=3.5 | 1: 5 x 10 desc=1 vdb=0 b6=0 qb=0 R1"}},
      {"bonus added to the sale",
       Itens({Item(SOMA_BONIFICADA, 5, 2)}),
       {"principal P1 desc=3.5 | 1: 7 x 10 desc=21 vdb=20 b6=2 qb=0 R1"}},
      {"simple invoicing",
       Itens({Item(FATURAMENTO, 5, 2)}),
       {"faturamento SIMPLES FATURAMENTO DE -> P1 desc=3.5 | 1: 5 x 10 desc=1 vdb=0 b6=0 qb=2 "
        "R1"}},
      {"lower-case kind",
       Itens({Item("0b1b3878-1a5a-4853-bd07-5098dc8213c4", 5, 2)}),
       {"principal P1 desc=3.5 | 1: 5 x 10 desc=1 vdb=0 b6=0 qb=2 R1"}},
      {"unknown kind: the item is dropped",
       Itens({Item("11111111-2222-3333-4444-555555555555", 5, 2)}),
       {}},
      {"every item a sale: one main order under the bare id",
       Itens({Item(VENDA, 1, 0), Item(VENDA, 2, 0, 10, 2), Item(VENDA, 3, 0)}),
       {"principal P1 desc=3.5 | 1: 1 x 10 desc=1 vdb=0 b6=0 qb=0 R1 | 2: 2 x 10 desc=1 vdb=0 "
        "b6=0 qb=0 R2 | 3: 3 x 10 desc=1 vdb=0 b6=0 qb=0 R1"}},
      {"a gift and a simple shipment: no main order",
       Itens({Item(BRINDE, 4, 4), Item(SIMPLES, 5, 0, 10, 2)}),
       {"brinde BONIFICADO DE -> P1 desc=0 | 1: 4 x 10 desc=1 vdb=0 b6=0 qb=4 R1",
        "simples SIMPLES REMESSA DE -> P1 desc=3.5 | 1: 5 x 10 desc=1 vdb=0 b6=0 qb=0 R2"}},
      {"numbering starts at 1 in each order",
       Itens({Item(VENDA, 1, 0), Item(SIMPLES, 2, 0, 10, 2), Item(VENDA_COM_BRINDE, 3, 2, 10, 2),
              Item(BRINDE, 1, 1), Item(VENDA, 4, 0)}),
       {"principal P1 desc=3.5 | 1: 1 x 10 desc=1 vdb=0 b6=0 qb=0 R1 | 2: 3 x 10 desc=1 vdb=0 "
        "b6=0 qb=2 R2 | 3: 4 x 10 desc=1 vdb=0 b6=0 qb=0 R1",
        "brinde BONIFICADO DE -> P1 desc=0 | 1: 2 x 1.5 desc=1 vdb=0 b6=0 qb=2 R2 | 2: 1 x 10 "
        "desc=1 vdb=0 b6=0 qb=1 R1",
        "simples SIMPLES REMESSA DE -> P1 desc=0 | 1: 2 x 10 desc=1 vdb=0 b6=0 qb=0 R2"}},
      {"no items", TJSONValue::array(), {}},
      {"items null", nullptr, {}},
  };
  // Each case runs a whole download. SCOPED_TRACE names the failing case in any message.
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.Caso);
    const auto pedidos = Pedidos({Pedido(caso.Itens)});
    EXPECT_EQ(Resumos(*pedidos), caso.Pedidos);
    // The platform order's header discount is counted once, on its first order that may
    // carry one (the importer shares it at the prices written); gift and bonus orders carry
    // none.
    double desconto = 0;
    // levam records whether any returned order may carry a discount.
    bool levam = false;
    for (const auto& p : *pedidos) {
      EXPECT_EQ(p->NumeroPuroDaLoja, "P1");
      EXPECT_EQ(p->B5_AK_ID, 10);
      EXPECT_EQ(p->NumSite, 501);
      const bool bonificado = p->PedidoDeBrinde || p->PedidoDeSimplesRemessaBonificada;
      // Gift and bonus-shipment orders must carry no header discount.
      if (bonificado) {
        EXPECT_EQ(p->ValorDesconto, 0);
      }
      levam = levam || !bonificado;
      desconto += p->ValorDesconto;
    }
    // The 3.5 must be found exactly once only when some non-bonus order exists. In the gift-only
    // case the sum stays 0 and is not checked. In the numbering case the main order carries 3.5
    // and the simple shipment 0.
    if (levam) {
      EXPECT_DOUBLE_EQ(desconto, 3.5);
    }
  }
  // Dropped items, empty or null item lists and unknown kinds log nothing to task 50.
  EXPECT_TRUE(Log(50).empty());
}

// --- pricing ----------------------------------------------------------------------------

TEST_F(VORNSmartPedidos, ItemPricesFollowTheOrderPriceRule) {
  // Product 1: cost 4.25, tables 1, 3 and 12 at 11, 13 and 22; the platform's price is 10.
  const struct {
    // Regra is the IGNORAR_PRECO_PEDIDO_USAR_PRECO_DEFAULT value. Rule 0 always keeps the
    // platform's 10, and rule 1 gives table 1 (11). Under rules 3 and 12, customer 7's last price
    // of 12.5 wins; otherwise company 1 gets table 3 (13) or table 12 (22), and company 415 gets
    // 99999.99. Customer 8's last price does not count, since the order's customer is 7.
    const char* Regra;
    int Empresa;
    int UltimoPrecoDe;  // the customer whose last price of product 1 is 12.5, 0 for none
    double Preco;
  } casos[] = {
      {"0", 415, 0, 10},       {"0", 1, 7, 10},          {"0", 415, 7, 10},   {"3", 1, 0, 13},
      {"3", 415, 0, 99999.99}, {"3", 1, 7, 12.5},        {"3", 415, 7, 12.5}, {"3", 1, 8, 13},
      {"12", 1, 0, 22},        {"12", 415, 0, 99999.99}, {"12", 1, 7, 12.5},  {"12", 415, 7, 12.5},
      {"1", 1, 0, 11},
  };
  // Built once and reused; only parameters, company and last prices change between cases.
  TJSONValue pedido = Pedido(Itens({Item(VENDA, 5, 0)}));
  pedido["cliente"] = Cliente("11222333000181");  // the ERP's customer 7
  for (const auto& caso : casos) {
    SCOPED_TRACE(std::string(caso.Regra) + " " + std::to_string(caso.Empresa) + " " +
                 std::to_string(caso.UltimoPrecoDe));
    // Set on every case, so the previous rule never stays in force.
    Parametro(64, 2, "IGNORAR_PRECO_PEDIDO_USAR_PRECO_DEFAULT", caso.Regra);
    Empresa(caso.Empresa);
    // Cleared each time so a previous case's last price cannot leak into a case with UltimoPrecoDe
    // 0.
    erp.Exec("delete from CADCLI_ULTIMOS_PRECOS");
    if (caso.UltimoPrecoDe)
      erp.Exec("insert into CADCLI_ULTIMOS_PRECOS values (" + std::to_string(caso.UltimoPrecoDe) +
               ", 1, 12.5)");
    const auto pedidos = Pedidos({pedido});
    ASSERT_EQ(pedidos->size(), 1u);
    const TItemPedido& item = *(*pedidos)[0]->Itens->Items.at(0);
    EXPECT_EQ(item.ValorUnitario, caso.Preco);
    // Cost comes from the ERP's product, not from the platform.
    EXPECT_EQ(item.Produto->ProCusto, 4.25);
    EXPECT_EQ((*pedidos)[0]->Cliente->ID, 7);
  }
}

// --- the header ---------------------------------------------------------------------------

TEST_F(VORNSmartPedidos, TheHeaderTakesTheOrderFields) {
  // Company 1 keeps the observation whole in B5_OBSERVACAO. Company 415 would split it into
  // PEDTXT1/2 instead.
  Empresa(1);
  TJSONValue pedido = Pedido(Itens({Item(VENDA, 1, 0)}));
  // The total arrives as text and is still read as the number 123.45.
  pedido["valorContabil"] = "123.45";
  pedido["vendedor"] = {{"erpCodigo", "12"}, {"nome", "Ana"}};
  // erpCodigo is accepted both as text ("4") and as a JSON number (3).
  pedido["condicaoPgto"] = {{"erpCodigo", "4"}};
  pedido["carteira"] = {{"erpCodigo", 3}};
  const auto pedidos = Pedidos({pedido});
  ASSERT_EQ(pedidos->size(), 1u);
  const TPedido& p = *(*pedidos)[0];
  EXPECT_EQ(p.NumeroDoPedidoNaLoja, "P1");
  EXPECT_EQ(p.NumSite, 501);
  EXPECT_EQ(p.B5_OBSERVACAO, "Entregar cedo");
  EXPECT_EQ(p.PEDTXT1, "");
  EXPECT_EQ(p.PedCli, "OC-77");
  EXPECT_EQ(p.ValorTotal, 123.45);
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss", p.Data), "2026-03-10 00:00:00");
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss", p.DataEnvio), "2026-03-10 14:25:36");
  EXPECT_EQ(p.VendedorID, "12");
  EXPECT_EQ(p.FormaPagamento, "30/60 DIAS");
  EXPECT_EQ(p.CNDCOD, 4);
  EXPECT_EQ(p.Carteira, "BOLETO");
  EXPECT_EQ(p.CarCod, 3);
  // Without a customer, Email and the customer's name read "@". This is the same value a new
  // record shows in the copy test below.
  EXPECT_EQ(p.Email, "@");
  EXPECT_EQ(p.Cliente->Nome, "@") << "an order without a customer keeps the empty one";
  EXPECT_EQ(p.Cliente->ID, 0);
}

TEST_F(VORNSmartPedidos, TheKeysOfTheHeaderWalkMatchOnlyAsWritten) {
  TJSONValue pedido = Pedido(Itens({Item(VENDA, 1, 0)}));
  // Keys are matched with their exact case. "Cliente", "Vendedor", "CONDICAOPGTO" and "Carteira"
  // are ignored.
  pedido["Cliente"] = Cliente("11222333000181");
  pedido["Vendedor"] = {{"erpCodigo", "12"}};
  pedido["CONDICAOPGTO"] = {{"erpCodigo", "4"}};
  pedido["Carteira"] = {{"erpCodigo", "3"}};
  // A numeric code with no matching payment term leaves FormaPagamento empty and CNDCOD 0, but
  // keeps the order. The text "A4" fails the whole order.
  pedido["condicaoPgto"] = {{"erpCodigo", "77"}};  // no such payment term
  const auto pedidos = Pedidos({pedido});
  ASSERT_EQ(pedidos->size(), 1u);
  const TPedido& p = *(*pedidos)[0];
  EXPECT_EQ(p.Cliente->Nome, "@");
  EXPECT_EQ(p.VendedorID, "");
  EXPECT_EQ(p.FormaPagamento, "");
  EXPECT_EQ(p.CNDCOD, 0);
  EXPECT_EQ(p.Carteira, "");
}

TEST_F(VORNSmartPedidos, TheHeaderDiscountIsTheTotalOrThePaymentTermsPlusTheSharedOne) {
  const struct {
    // When valorDescontoCondicaoPgto is present and not empty, the discount is it plus
    // valorDescontoRateado: 2 gives 2, "2"+0.5 gives 2.5. Otherwise it is the total, and a shared
    // discount alone is ignored (3.5 stays 3.5). Empty strings count as absent, and " -1.25 " with
    // blanks parses to -1.25.
    TJSONValue Total, Condicao, Rateado;
    double Desconto;
  } casos[] = {
      {3.5, nullptr, nullptr, 3.5}, {3.5, 2, nullptr, 2}, {3.5, "2", 0.5, 2.5},
      {3.5, nullptr, 0.5, 3.5},     {"3.5", "", "", 3.5}, {" -1.25 ", nullptr, nullptr, -1.25},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(TJsonUtil::ToText(caso.Total) + " " + TJsonUtil::ToText(caso.Condicao) + " " +
                 TJsonUtil::ToText(caso.Rateado));
    TJSONValue pedido = Pedido(Itens({Item(VENDA, 1, 0)}));
    pedido["valorDescontoTotal"] = caso.Total;
    // A null in the case means the key is left out, not sent as JSON null.
    if (!caso.Condicao.is_null()) pedido["valorDescontoCondicaoPgto"] = caso.Condicao;
    if (!caso.Rateado.is_null()) pedido["valorDescontoRateado"] = caso.Rateado;
    const auto pedidos = Pedidos({pedido});
    ASSERT_EQ(pedidos->size(), 1u);
    EXPECT_EQ((*pedidos)[0]->ValorDesconto, caso.Desconto);
  }
}

// For company 415 the observation is upper-cased with accents removed. It is cut into two lines of
// at most 70 characters at the last blank, and B5_OBSERVACAO stays empty. Other companies keep the
// text in B5_OBSERVACAO and leave both lines empty.
TEST_F(VORNSmartPedidos, Company415GetsTheObservationAsTwoCleanedLines) {
  const std::string oitenta = "entregar no portão dos fundos após as 14h e conferir as caixas o "
                              "frágeis-lacrada";  // the last blank within 70 is the 65th
  std::string palavras;
  // i/10 is integer division, so each word is "palavra" plus two digits: i=7 gives "palavra07",
  // i=20 gives "palavra20". Every word is 9 characters, so seven words with six blanks fill 69. An
  // eighth would need 79, so each line holds seven words and words 15 to 20 are dropped.
  for (int i = 1; i <= 20; ++i)
    palavras += (i > 1 ? " palavra" : "palavra") + N(i / 10) + N(i % 10);
  // The no-blank case has 80 characters, with ç and ã counted as one each. It is cut at the 70th
  // character: 35 A, CAO and 32 B, leaving 10 B for the second line. This shows the limit counts
  // characters, not bytes.
  const struct {
    const char* Caso;
    int Empresa;
    std::string Observacao, B5, Linha1, Linha2;
  } casos[] = {
      {"80 characters, last blank the 65th", 415, oitenta, "",
       "ENTREGAR NO PORTAO DOS FUNDOS APOS AS 14H E CONFERIR AS CAIXAS O", "FRAGEIS-LACRADA"},
      {"80 characters without a blank: cut at the 70th", 415,
       std::string(35, 'a') + "ção" + std::string(42, 'b'), "",
       std::string(35, 'A') + "CAO" + std::string(32, 'B'), std::string(10, 'B')},
      {"exactly 70", 415, "ligar antes de sair e avisar o porteiro do bloco b sobre a entrega oks",
       "", "LIGAR ANTES DE SAIR E AVISAR O PORTEIRO DO BLOCO B SOBRE A ENTREGA OKS", ""},
      {"beyond two lines: dropped", 415, palavras, "",
       "PALAVRA01 PALAVRA02 PALAVRA03 PALAVRA04 PALAVRA05 PALAVRA06 PALAVRA07",
       "PALAVRA08 PALAVRA09 PALAVRA10 PALAVRA11 PALAVRA12 PALAVRA13 PALAVRA14"},
      {"another company keeps the text", 1, oitenta, oitenta, "", ""},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.Caso);
    Empresa(caso.Empresa);
    // A main order plus a gift order, so both orders are checked to carry the same observation
    // fields.
    TJSONValue pedido = Pedido(Itens({Item(VENDA, 1, 0), Item(BRINDE, 1, 1)}));
    pedido["observacoes"] = caso.Observacao;
    const auto pedidos = Pedidos({pedido});
    ASSERT_EQ(pedidos->size(), 2u);
    for (const auto& p : *pedidos) {
      EXPECT_EQ(p->B5_OBSERVACAO, caso.B5);
      EXPECT_EQ(p->PEDTXT1, caso.Linha1);
      EXPECT_EQ(p->PEDTXT2, caso.Linha2);
    }
  }
}

// --- the customer -------------------------------------------------------------------------

TEST_F(VORNSmartPedidos, TheCustomerIsTheERPsOnlyOneOfItsNumberAndTakesTheFirstsDelivery) {
  // One match gives ID 7 and ERP customer 7's delivery, with the address and complement
  // upper-cased and the district as stored. Two matches give ID 0 but the lowest code's delivery.
  // No match falls back to the platform's billing address, with the city from the IBGE code. A
  // number too long for the column counts as no match and leaves CNPJ empty and FisJur "@", though
  // CLICGC keeps the full text.
  const struct {
    const char* Caso;
    std::string CGC;
    int ID;
    std::string Entrega;    // address, number, district, postal code, city, state, complement
    std::string Documento;  // CNPJ and FisJur, as the registration number's length gives them
  } casos[] = {
      {"one", "11222333000181", 7, "RUA DA ENTREGA|70|Estreito|88070000|FLORIANÓPOLIS|SC|FUNDOS",
       "11222333000181|J"},
      {"two: the lowest code's delivery", "22333444000155", 0,
       "RUA OITO|8|Campinas|88101100|FLORIANÓPOLIS|SC|CASA", "22333444000155|J"},
      {"none: the billing address", "99888777000166", 0,
       "RUA DAS FLORES|10|Centro|88101000|SÃO JOSÉ|SC|SALA 2", "99888777000166|J"},
      {"longer than the ERP's column: none", "112223330001810000000", 0,
       "RUA DAS FLORES|10|Centro|88101000|SÃO JOSÉ|SC|SALA 2", "|@"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.Caso);
    TJSONValue pedido = Pedido(Itens({Item(VENDA, 1, 0), Item(BRINDE, 1, 1)}));
    pedido["cliente"] = Cliente(caso.CGC);
    const auto pedidos = Pedidos({pedido});
    ASSERT_EQ(pedidos->size(), 2u);
    for (const auto& p : *pedidos) {
      const TCliente& c = *p->Cliente;
      EXPECT_EQ(c.ID, caso.ID);
      EXPECT_EQ(c.EntEndereco + "|" + c.EntNR + "|" + c.EntBairro + "|" + c.EntCep + "|" +
                    c.EntCidade + "|" + c.EntUF + "|" + c.EntComplemento,
                caso.Entrega);
      EXPECT_EQ(c.CLICGC, caso.CGC);
      EXPECT_EQ(c.CNPJ + "|" + c.FisJur, caso.Documento);
      // These platform fields come out the same whatever the ERP match. The name and trade name
      // are upper-cased while the billing address keeps its case.
      EXPECT_EQ(c.Nome + "|" + c.NomeFantasia + "|" + c.IE + "|" + c.Telefone + "|" + c.Email +
                    "|" + c.Cep + "|" + c.Endereco + "|" + c.NrEnd + "|" + c.Complemento + "|" +
                    c.Bairro + "|" + c.Cidade + "|" + c.UF + "|" + std::to_string(c.CidCod) + "|" +
                    std::to_string(c.CidCodEnt) + "|" + c.A5_LOJA_ID,
                "PAPELARIA SUL LTDA|PAPELARIA SUL|255001122|4833334444|compras@papelariasul.com."
                "br|88101000|Rua das Flores|10|sala 2|Centro|SÃO JOSÉ|SC|1|1|CLI-9");
    }
  }
}

TEST_F(VORNSmartPedidos, TheMainOrdersCustomerAlsoGetsContactsPortfolioRegionAndActivity) {
  // The first three contacts fill CLICONT1 to CLICONT3, and the rest go to ListaDeContatos.
  // carteiraId is resolved by store id to wallet 5. The region code comes as text and the activity
  // code as a number. telefone2 goes to Telefone2 and celular to CLIFAX.
  TJSONValue cliente = Cliente("11222333000181");
  cliente["telefone2"] = "4899990000";
  cliente["celular"] = "48988887777";
  cliente["observacao"] = "Cliente antigo";
  cliente["profissional"] = true;
  cliente["carteiraId"] = "CAR-5";
  cliente["regiao"] = {{"erpCodigo", "6"}};
  cliente["ramoDeAtividade"] = {{"erpCodigo", 14}};
  cliente["contatos"] = TJSONValue::array();
  for (int i = 1; i <= 5; ++i)
    cliente["contatos"].push_back({{"nome", "Contato " + std::to_string(i)},
                                   {"eMail", "c" + std::to_string(i) + "@x.com"},
                                   {"telefone", "4800" + std::to_string(i)}});
  TJSONValue pedido = Pedido(Itens({Item(VENDA, 1, 0), Item(BRINDE, 1, 1)}));
  pedido["cliente"] = cliente;
  const auto pedidos = Pedidos({pedido});
  ASSERT_EQ(pedidos->size(), 2u);

  // Index 0 is the main order, since the sale's order comes before the gift in the returned list.
  const TCliente& c = *(*pedidos)[0]->Cliente;
  EXPECT_EQ(c.CLICONT1 + "|" + c.CLICONT1EMAIL + "|" + c.CLICONT1FONE + "|" + c.CLICONT2 + "|" +
                c.CLICONT2EMAIL + "|" + c.CLICONT2FONE + "|" + c.CLICONT3 + "|" + c.CLICONT3EMAIL +
                "|" + c.CLICONT3FONE,
            "Contato 1|c1@x.com|48001|Contato 2|c2@x.com|48002|Contato 3|c3@x.com|48003");
  std::vector<std::string> demais;
  for (const auto& x : *c.ListaDeContatos)
    demais.push_back(x->X5_CONTATO + "|" + x->X5_EMAIL + "|" + x->X5_TELEFONE);
  EXPECT_EQ(demais,
            (std::vector<std::string>{"Contato 4|c4@x.com|48004", "Contato 5|c5@x.com|48005"}));
  EXPECT_EQ(c.CARCOD, 5);
  EXPECT_EQ(c.REGCOD, 6);
  EXPECT_EQ(c.CLIRAM, 14);
  EXPECT_TRUE(c.A5_PROFISSIONAL);
  EXPECT_EQ(c.Telefone2 + "|" + c.CLIFAX + "|" + c.A5_OBSERVACAO,
            "4899990000|48988887777|Cliente antigo");

  // The copy carries the contacts of the three slots and not the rest.
  const TCliente& copia = *(*pedidos)[1]->Cliente;
  // The gift order's customer keeps the contact slots, region and store id. It loses the extra
  // contacts, wallet, activity, professional flag, second phone, fax and observation, which read
  // as in a new record.
  EXPECT_EQ(copia.CLICONT3 + "|" + copia.CLICONT3FONE, "Contato 3|48003");
  EXPECT_EQ(copia.REGCOD, 6);
  EXPECT_EQ(copia.A5_LOJA_ID, "CLI-9");
  EXPECT_TRUE(copia.ListaDeContatos->Items.empty());
  EXPECT_EQ(copia.CARCOD, 0);
  EXPECT_EQ(copia.CLIRAM, 0);
  EXPECT_FALSE(copia.A5_PROFISSIONAL);
  EXPECT_EQ(copia.Telefone2 + "|" + copia.CLIFAX + "|" + copia.A5_OBSERVACAO, "@|@|@");
}

TEST_F(VORNSmartPedidos, OnlyAJsonTrueMakesTheCustomerProfessional) {
  // The string "true" and the number 1 both leave the flag false.
  const TJSONValue valores[] = {true, "true", 1, false, nullptr};
  for (const auto& v : valores) {
    SCOPED_TRACE(TJsonUtil::ToText(v));
    TJSONValue pedido = Pedido(Itens({Item(VENDA, 1, 0)}));
    pedido["cliente"] = Cliente("11222333000181");
    pedido["cliente"]["profissional"] = v;
    // A null region and a non-numeric activity code both give 0 without failing the order. A
    // non-numeric payment-term code, by contrast, fails it.
    pedido["cliente"]["regiao"] = nullptr;
    pedido["cliente"]["ramoDeAtividade"] = {{"erpCodigo", "x"}};
    const auto pedidos = Pedidos({pedido});
    ASSERT_EQ(pedidos->size(), 1u);
    EXPECT_EQ((*pedidos)[0]->Cliente->A5_PROFISSIONAL, v.is_boolean() && v.get<bool>());
    EXPECT_EQ((*pedidos)[0]->Cliente->REGCOD, 0);
    EXPECT_EQ((*pedidos)[0]->Cliente->CLIRAM, 0) << "a code that is no number counts as 0";
  }
}

// --- failures -----------------------------------------------------------------------------

TEST_F(VORNSmartPedidos, AnOrderThatCannotBeConvertedIsLoggedAndTheOthersAreReturned) {
  // Returns a changed copy: the key is set, or erased when the value is null. A JSON null
  // therefore cannot be set through it.
  auto com = [](TJSONValue pPedido, const std::string& pChave, TJSONValue pValor) {
    if (pValor.is_null())
      pPedido.erase(pChave);
    else
      pPedido[pChave] = std::move(pValor);
    return pPedido;
  };
  // com(bom, "id", "P1") yields the same order as bom. Most broken entries keep id P1, so the
  // survivors are told apart by P1 and P11.
  const TJSONValue bom = Pedido(Itens({Item(VENDA, 1, 0)}));
  TJSONValue quantidade = Pedido(Itens({Item(VENDA, 1, 0)}), "P9");
  // A comma decimal is not accepted as a number.
  quantidade["itens"][0]["quantidade"] = "2,5";
  // Eleven entries: the failed ones are dropped, and P1 and P11 come back in download order.
  const auto pedidos = Pedidos({
      com(bom, "id", "P1"),
      123,
      com(bom, "data", "2026-13-40"),
      Pedido(Itens({Item(VENDA, 1, 0), Item(VENDA, 1, 0, 10, 999)}), "P4"),
      com(bom, "valorDescontoTotal", "abc"),
      com(bom, "condicaoPgto", {{"erpCodigo", "A4"}}),
      com(bom, "criadoEm", nullptr),
      com(com(bom, "id", "P8"), "cliente", Cliente("11222333000181", "9999999")),
      com(bom, "cliente", Cliente("11222333000181", "42O5407")),
      quantidade,
      com(bom, "id", "P11"),
  });
  EXPECT_EQ(
      Resumos(*pedidos),
      (std::vector<std::string>{"principal P1 desc=3.5 | 1: 1 x 10 desc=1 vdb=0 b6=0 qb=0 R1",
                                "principal P11 desc=3.5 | 1: 1 x 10 desc=1 vdb=0 b6=0 qb=0 R1"}));
  // One line per failed order, in download order: nine failures give nine lines. A non-object
  // entry is reported with its JSON text. A city must exist in CADCID, and an IBGE code holding a
  // letter fails as not an integer.
  EXPECT_EQ(Log(50), (std::vector<std::string>{
                         "N|0|Erro ao converter JSON \"123\"",
                         "N|0|Campo data [2026-13-40] não é uma data (AAAA-MM-DD)",
                         "N|0|Produto código [999] não localizado",
                         "N|0|Campo valorDescontoTotal [abc] não é um número",
                         "N|0|Campo condicaoPgto.erpCodigo [A4] não é um número inteiro",
                         "N|0|Campo criadoEm não informado",
                         "N|0|Cidade com código IBGE [9999999] não localizada",
                         "N|0|Campo cidade.codigoIBGE [42O5407] não é um número inteiro",
                         "N|0|Campo quantidade do item [2,5] não é um número",
                     }));
}

// --- through the task run ------------------------------------------------------------------

class VORNSmartPedidosTarefa : public VORNSmartPedidos {
protected:
  // Registers task 52 with operation 2, which Rodar loads and runs.
  void SetUp() override {
    VORNSmartPedidos::SetUp();
    Tarefa(52, 2);
  }
  // Runs task 52 in process with operation 2 recording what it is handed.
  bool Rodar() {
    // Recording lasts while the guard lives, so only this run's hand-over reaches recebidos.
    auto guarda = GravarPedidosRecebidos(recebidos);
    TTarefa tarefa(lojaConn.get(), erpConn.get());
    EXPECT_TRUE(tarefa.Load(52));
    tarefa.Executar();
    // The run's own success flag; the failure test expects false on every failed download.
    return tarefa.ULtimaOK;
  }

  // The record's pairs that differ from those of a new record of its class, so the
  // expected text shows what the download set.
  static TJSONValue Alterados(const TJSONValue& pValor, const TJSONValue& pNovo) {
    // Keeps the keys that are missing from the new record or differ from it. The comparison is
    // shallow, so a nested object counts as changed if any part differs.
    TJSONValue r = TJSONValue::object();
    for (auto it = pValor.begin(); it != pValor.end(); ++it)
      if (!pNovo.contains(it.key()) || pNovo[it.key()] != it.value()) r[it.key()] = it.value();
    return r;
  }
  static TJSONValue SoAlterados(const TJSONValue& pLista) {
    // New records of each class give the default values that the diff leaves out.
    const TJSONValue pedido = TPedido().ToJSON(), cliente = TCliente().ToJSON(),
                     item = TItemPedido().ToJSON(), produto = TProduto().ToJSON();
    TJSONValue r = TJSONValue::array();
    for (const auto& p : pLista) {
      TJSONValue x = Alterados(p, pedido);
      TJSONValue c = Alterados(p["Cliente"], cliente);
      // The contact list is put back whole, so "ListaDeContatos":[] shows in the expected text
      // even when unchanged.
      c["ListaDeContatos"] = p["Cliente"]["ListaDeContatos"];
      x["Cliente"] = std::move(c);
      // The items are rebuilt one by one, each with its product reduced to its own changes.
      x["Itens"] = TJSONValue::array();
      for (const auto& i : p["Itens"]) {
        TJSONValue y = Alterados(i, item);
        y["Produto"] = Alterados(i["Produto"], produto);
        x["Itens"].push_back(std::move(y));
      }
      r.push_back(std::move(x));
    }
    return r;
  }

  // Shared with the guard from GravarPedidosRecebidos, which fills it during the run.
  std::shared_ptr<TPedidosRecebidos> recebidos = std::make_shared<TPedidosRecebidos>();
};

TEST_F(VORNSmartPedidosTarefa, AStore10OrderTaskHandsTheConvertedOrdersToTheImporter) {
  std::ofstream(home / "Debug.txt").close();  // traces on
  // Rule 3 with company 1 prices product 2 at table 3 (3) and product 1 at 13. Item 1 totals
  // 3*3-1=8 and item 2 totals 5*13-1=64, so TotalMercadorias is 72. pedtot keeps the platform's
  // 3*10-1=29 and 5*10-1=49. The bonus of 1 becomes a gift order of 1 at cost 4.25, totalling
  // 3.25.
  TJSONValue pedido =
      Pedido(Itens({Item(VENDA, 3, 0, 10, 2), Item(VENDA_COM_BRINDE, 5, 1)}), "A7F3");
  pedido["cliente"] = Cliente("11222333000181");
  pedido["vendedor"] = {{"erpCodigo", "12"}};
  pedido["condicaoPgto"] = {{"erpCodigo", "4"}};
  pedido["carteira"] = {{"erpCodigo", "3"}};
  pedido["cliente"]["contatos"] =
      Itens({{{"nome", "Rita"}, {"eMail", "rita@x.com"}, {"telefone", "1"}}});
  Parametro(64, 2, "IGNORAR_PRECO_PEDIDO_USAR_PRECO_DEFAULT", "3");
  Empresa(1);
  // The entry 7 is no order; it is logged and the run still succeeds with the one converted order.
  Baixar({pedido, 7});

  EXPECT_TRUE(Rodar());
  const auto listas = recebidos->Copia();
  ASSERT_EQ(listas.size(), 1u);
  // Lists only the fields the download changed. The gift order has no ValorDesconto because its 0
  // equals a new record's value.
  const TJSONValue esperado = Json(R"([
    {"Data":"2026-03-10","NumeroDoPedidoNaLoja":"A7F3","B5_AK_ID":"10","NumSite":"501",
     "TotalMercadorias":"72","ValorDesconto":"3.5","DataEnvio":"2026-03-10 14:25:36",
     "FormaPagamento":"30/60 DIAS","CNDCOD":"4","Carteira":"BOLETO","CarCod":"3",
     "VendedorID":"12","PedCli":"OC-77","B5_OBSERVACAO":"Entregar cedo","NumeroPuroDaLoja":"A7F3",
     "Cliente":{"ID":"7","FisJur":"J","Nome":"PAPELARIA SUL LTDA","CLICGC":"11222333000181",
       "IE":"255001122","NomeFantasia":"PAPELARIA SUL","Endereco":"Rua das Flores","NrEnd":"10",
       "Bairro":"Centro","Cep":"88101000","CidCod":"1","UF":"SC",
       "Email":"compras@papelariasul.com.br","Telefone":"4833334444","Telefone2":"",
       "CLIFAX":"","Complemento":"sala 2","EntEndereco":"RUA DA ENTREGA","EntBairro":"Estreito",
       "EntCep":"88070000","EntUF":"SC","EntNR":"70","EntComplemento":"FUNDOS","CidCodEnt":"1",
       "CLICONT1":"Rita","CLICONT1EMAIL":"rita@x.com","CLICONT1FONE":"1","A5_OBSERVACAO":"",
       "EnderecoCob":"Rua das Flores","NrEndCob":"10","BairroCob":"Centro","CepCob":"88101000",
       "CidCodCob":"1","UFCOB":"SC","ComplementoCob":"sala 2",
       "CNPJ":"11222333000181","Cidade":"SÃO JOSÉ","EntCidade":"FLORIANÓPOLIS",
       "CidadeCob":"SÃO JOSÉ","A5_LOJA_ID":"CLI-9","ListaDeContatos":[]},
     "Itens":[
       {"PSEQ":"1","PREF":"R2","QTD":"3","ValorUnitario":"3","pedtot":"29","pedtotipi":"29",
        "ValorDesconto":"1","Total":"8","TotalBrutoSemDesconto":"9",
        "Produto":{"ProCod":"2","ProRef":"R2","ProOri":"7892","ProNome":"Produto 2",
                   "ProUni":"UN","ProCusto":"1.5"}},
       {"PSEQ":"2","PREF":"R1","QTD":"5","ValorUnitario":"13","pedtot":"49","pedtotipi":"49",
        "QTDBonificada":"1","ValorDesconto":"1","Total":"64","TotalBrutoSemDesconto":"65",
        "Produto":{"ProCod":"1","ProRef":"R1","ProOri":"7891","ProNome":"Produto 1",
                   "ProUni":"UN","ProCusto":"4.25"}}]},
    {"Data":"2026-03-10","NumeroDoPedidoNaLoja":"BONIFICADO DE -> A7F3","B5_AK_ID":"10",
     "NumSite":"501","TotalMercadorias":"3.25","DataEnvio":"2026-03-10 14:25:36",
     "FormaPagamento":"30/60 DIAS","CNDCOD":"4","Carteira":"BOLETO","CarCod":"3",
     "VendedorID":"12","PedCli":"OC-77","PedidoDeBrinde":"true",
     "B5_OBSERVACAO":"Entregar cedo","NumeroPuroDaLoja":"A7F3",
     "Cliente":{"ID":"7","FisJur":"J","Nome":"PAPELARIA SUL LTDA","CLICGC":"11222333000181",
       "IE":"255001122","NomeFantasia":"PAPELARIA SUL","Endereco":"Rua das Flores","NrEnd":"10",
       "Bairro":"Centro","Cep":"88101000","CidCod":"1","UF":"SC",
       "Email":"compras@papelariasul.com.br","Telefone":"4833334444","Complemento":"sala 2",
       "EntEndereco":"RUA DA ENTREGA","EntBairro":"Estreito","EntCep":"88070000","EntUF":"SC",
       "EntNR":"70","EntComplemento":"FUNDOS","CidCodEnt":"1","CLICONT1":"Rita",
       "CLICONT1EMAIL":"rita@x.com","CLICONT1FONE":"1","EnderecoCob":"Rua das Flores",
       "NrEndCob":"10","BairroCob":"Centro","CepCob":"88101000","CidCodCob":"1","UFCOB":"SC",
       "ComplementoCob":"sala 2","CNPJ":"11222333000181","Cidade":"SÃO JOSÉ",
       "EntCidade":"FLORIANÓPOLIS","CidadeCob":"SÃO JOSÉ","A5_LOJA_ID":"CLI-9",
       "ListaDeContatos":[]},
     "Itens":[
       {"PSEQ":"1","PREF":"R1","QTD":"1","ValorUnitario":"4.25","pedtot":"49","pedtotipi":"49",
        "QTDBonificada":"1","ValorDesconto":"1","Total":"3.25","TotalBrutoSemDesconto":"4.25",
        "Produto":{"ProCod":"1","ProRef":"R1","ProOri":"7891","ProNome":"Produto 1",
                   "ProUni":"UN","ProCusto":"4.25"}}]}])");
  EXPECT_EQ(SoAlterados(listas[0]), esperado) << SoAlterados(listas[0]).dump(1);
  EXPECT_EQ(Log(52).at(1), "N|0|Erro ao converter JSON \"7\"");

  // One GET with the platform's headers and no body.
  const auto requisicoes = plataforma.Requisicoes();
  // A single GET shows the download is not retried or paged here.
  ASSERT_EQ(requisicoes.size(), 1u);
  EXPECT_EQ(requisicoes[0].Metodo, "GET");
  EXPECT_EQ(requisicoes[0].Caminho, CAMINHO);
  EXPECT_EQ(requisicoes[0].Corpo, "");
  // The API key and company id come from the fixture's constants.
  EXPECT_EQ(requisicoes[0].Cabecalho("apiKey"), CHAVE_API);
  EXPECT_EQ(requisicoes[0].Cabecalho("empresaId"), ID_EMPRESA);
  EXPECT_EQ(requisicoes[0].Cabecalho("Content-Type"), "application/json");
  EXPECT_EQ(requisicoes[0].Cabecalho("Content-Encoding"), "utf-8");

  // The download's own traces, in order.
  std::ifstream in(home / "Debug.txt", std::ios::binary);
  // Each line is cut after "]: " with any trailing CR removed. Only the four trace kinds the
  // download writes are kept, each cut to 60 characters. rfind(x, 0) == 0 tests for a prefix.
  std::vector<std::string> passos;
  for (std::string linha; std::getline(in, linha);) {
    if (!linha.empty() && linha.back() == '\r') linha.pop_back();
    const size_t inicio = linha.find("]: ");
    if (inicio == std::string::npos) continue;
    const std::string texto = linha.substr(inicio + 3);
    if (texto.rfind("Inicio -> ", 0) == 0 || texto.rfind("Fim -> ", 0) == 0 ||
        texto.rfind("Resposta do webservice com ", 0) == 0 || texto.rfind("JSON -> ", 0) == 0)
      passos.push_back(texto.size() > 60 ? texto.substr(0, 60) : texto);
  }
  // "2 Pedidos" counts both entries of the answer, including the 7.
  EXPECT_EQ(passos, (std::vector<std::string>{
                        "Inicio -> getPedidos()",
                        "Inicio -> Get api/v2/pedido/naointegrado",
                        "Fim -> Get api/v2/pedido/naointegrado",
                        "Resposta do webservice com 2 Pedidos",
                        "Resposta do webservice com [{\"id\":\"A7F3\",\"numeroSequencialPe",
                        "Inicio -> Loop montando pedido",
                        "Inicio -> GerarCabecalhoPedido()",
                        "JSON -> {\"id\":\"A7F3\",\"numeroSequencialPedido\":501,\"observaco",
                        "Inicio -> Resolvendo Cidade",
                        "Fim -> Resolvendo Cidade",
                        "Fim -> GerarCabecalhoPedido()",
                        "Fim -> Loop montando pedido",
                        "Fim -> getPedidos()",
                    }));
  // The test requires an empty result for task 52's log and trace.
  EXPECT_EQ(SegredosNoLogENoTrace(52), "");
}

// The importer is still handed one list, empty, and the run counts as successful.
TEST_F(VORNSmartPedidosTarefa, AnEmptyDownloadHandsOverAnEmptyList) {
  Baixar({});
  EXPECT_TRUE(Rodar());
  const auto listas = recebidos->Copia();
  ASSERT_EQ(listas.size(), 1u);
  EXPECT_EQ(listas[0], TJSONValue::array());
}

TEST_F(VORNSmartPedidosTarefa, AFailedDownloadFailsTheRunAndHandsNothingOver) {
  const struct {
    const char* Caso;
    TRespostaPlataforma Resposta;
    std::string Mensagem;  // the start of what follows the run's failure prefix
  } casos[] = {
      {"500", TRespostaPlataforma::Erro500("indisponível"), "Erro HTTP 500"},
      {"connection closed", TRespostaPlataforma::ConexaoFechada(), ""},
      {"an object", TRespostaPlataforma::Json(Envelope(true, "ok")),
       "A resposta de api/v2/pedido/naointegrado não é uma lista JSON de pedidos: {\"isValid\""},
      {"not JSON", TRespostaPlataforma::CorpoMalformado(),
       "A resposta de api/v2/pedido/naointegrado não é uma lista JSON de pedidos"},
  };
  const std::string prefixo = "N|0|Erro ao executar operação: \r\r";
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.Caso);
    // Clears the log so Log(52) holds only this case's two lines.
    loja.Exec("delete from LOGTAREFA");
    plataforma.Roteiro("GET", CAMINHO, {caso.Resposta});
    EXPECT_FALSE(Rodar());
    // recebidos is never reset, so its staying empty through every case shows that no failed run
    // handed anything over.
    EXPECT_TRUE(recebidos->Copia().empty());
    const auto log = Log(52);
    ASSERT_EQ(log.size(), 2u);
    // Compares only the start of the line, so the rest of the message may vary.
    EXPECT_EQ(log[1].substr(0, prefixo.size() + caso.Mensagem.size()), prefixo + caso.Mensagem);
    EXPECT_GT(log[1].size(), prefixo.size());
  }
  EXPECT_EQ(SegredosNoLogENoTrace(52), "");
}

}  // namespace
