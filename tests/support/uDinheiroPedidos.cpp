/*
 * Property test of the money in the order import. Random store downloads become the orders a
 * connector would hand over, are imported into an ERP and a store database, and the ERP orders
 * written are checked against the store's amounts. VerificarDinheiro has rapidcheck call
 * GerarDownload and TBancadaDinheiro::Importar. Importar runs Preparar, builds orders with
 * PedidosDaLoja, derives expected parts and prices with Esperado, runs TOpRecebePedido and reads
 * PEDRES and PEDPRO back with Escritos. The constructor seeds shared rows once; each import reuses
 * the same databases and relies on Preparar's deletes to start clean.
 */
#include "support/uDinheiroPedidos.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <stdexcept>

#include "common/uFuncoesUteis.h"
#include "data/uDBCommand.h"
#include "operations/uOpRecebePedido.h"
#include "support/uCompradorTeste.h"
#include "support/uLvGravador.h"

namespace fs = std::filesystem;

namespace {

// The task id of every run: the constructor's TAREFA row has IDTAREFA 1, and Importar sets its
// IDLOJA before each import.
constexpr int kTarefa = 1;
// The AGRUPAR_POR_GRUPO value when grouping is drawn. It is the PROGRU 5 the constructor gives
// products flagged Agrupado.
constexpr const char* kGrupo = "5";

// Cents to currency, e.g. 1234 gives 12.34. Preco reads a line price kept in ten-thousandths, e.g.
// 1685 gives 0.1685.
double Reais(int64_t pCentavos) { return static_cast<double>(pCentavos) / 100; }
double Preco(const TLinhaGerada& pLinha) {
  return static_cast<double>(pLinha.PrecoDezMilesimos) / 10000;
}

// Store name for printing; a value outside the four cases prints "?".
const char* NomeLoja(TFormaLoja pLoja) {
  switch (pLoja) {
    case TFormaLoja::Generica: return "Generica";
    case TFormaLoja::VORNSmart: return "VORNSmart";
    case TFormaLoja::Dravent: return "Dravent";
    case TFormaLoja::Webstore: return "Webstore";
  }
  return "?";
}

}  // namespace

// The fixed catalogue. A line's Produto is an index into this list, Preparar and Esperado pair
// Estoque entries with it by position, and the constructor writes one CADPRO row per entry.
const std::vector<TProdutoDinheiro>& ProdutosDinheiro() {
  // Costs the gift and simple-shipment prices may take (PROCUSTO): one with four places, one
  // of 0 (the rule then leaves the price).
  static const std::vector<TProdutoDinheiro> produtos = {
      {301, 2.5, false},  {302, 0.8, true}, {303, 0.1685, false},
      {304, 12.34, true}, {305, 0, false},  {306, 45, true},
  };
  return produtos;
}

// --- Showing a download as the values of a fixed case -------------------------------------

void showValue(const TDownloadGerado& d, std::ostream& os) {
  // Indexed by the TLancamento value, so the order must follow that enum's values from 0 to
  // kLancamentos - 1.
  static const char* const lancamentos[kLancamentos] = {"Venda",
                                                        "RemessaBonificada",
                                                        "Brinde",
                                                        "VendaSoBonificada",
                                                        "SimplesRemessa",
                                                        "VendaFutura",
                                                        "VendaComBonificada",
                                                        "SimplesFaturamento",
                                                        "VendaFuturaComBrinde",
                                                        "VendaComBrinde"};
  // rapidcheck prints generated values through showValue. This writes the settings, the stock per
  // catalogue position, then each order and its lines, with prices in currency.
  os << "{TFormaLoja::" << NomeLoja(d.Loja) << ", metodologia " << d.Metodologia << ", casas "
     << d.Casas << ", incluir " << (d.IncluirDescontoPreco ? "S" : "N") << ", bonificado \""
     << d.ValorBonificado << "\", simples \"" << d.ValorSimplesRemessa << "\", agrupar "
     << d.Agrupar << ", estoque " << d.OpcaoEstoque << " {";
  for (size_t i = 0; i < d.Estoque.size(); ++i) os << (i ? ", " : "") << d.Estoque[i];
  os << "}\n";
  for (const TPedidoGerado& p : d.Pedidos) {
    os << "  pedido P" << p.Numero << " NumSite " << p.NumSite << " tipo " << p.Tipo << " texto \""
       << p.TextoDravent << "\"" << (p.NumeroNaoInteiro ? " (numero nao inteiro)" : "")
       << " desconto " << Reais(p.DescontoCentavos) << " frete " << Reais(p.FreteCentavos) << "\n";
    for (const TLinhaGerada& l : p.Linhas)
      os << "    produto " << ProdutosDinheiro()[l.Produto].ProCod << " "
         << lancamentos[static_cast<int>(l.Lancamento)] << " " << l.Qtd << " (+" << l.QtdBonificada
         << ") x " << Preco(l) << " desconto " << Reais(l.DescontoCentavos) << "\n";
  }
  os << "}";
}

// --- Generation -------------------------------------------------------------------------------

namespace {

// rapidcheck's inRange excludes its upper bound. With pDuasCasas, forma is 0 or 1, so Dravent
// prices always have two places. Otherwise half are 100 times 1..19999 (0.01 to 199.99), a quarter
// are 1..19999 ten-thousandths (0.0001 to 1.9999), and a quarter come from four fixed values.
int64_t GerarPreco(bool pDuasCasas) {
  const int forma = *rc::gen::inRange(0, pDuasCasas ? 2 : 4);
  if (forma < 2) return int64_t{100} * *rc::gen::inRange(1, 20000);  // two places
  if (forma == 2) return *rc::gen::inRange(1, 20000);                // four places, small
  return *rc::gen::element<int64_t>(1685, 3337, 10001, 800000);
}

// A discount of 0, part of pMaximo, or all of it.
int64_t GerarDesconto(int64_t pMaximo) {
  // A maximum of 0 or less gives 0, so free goods or an order with no net goods get no discount.
  if (pMaximo <= 0) return 0;
  // Draws 0..3: half the time 0, a quarter of the time 1 to pMaximo cents, and a quarter all of
  // pMaximo.
  switch (*rc::gen::inRange(0, 4)) {
    case 0:
    case 1: return 0;
    case 2: return *rc::gen::inRange<int64_t>(1, pMaximo + 1);
    default: return pMaximo;
  }
}

// Nearest cent, halves away from zero: 0.1685 * 3 gives 50.55 cents, which becomes 51.
int64_t CentavosDe(double pValor) { return std::llround(pValor * 100); }

TPedidoGerado GerarPedido(TFormaLoja pLoja, int pNumero) {
  TPedidoGerado p;
  p.Numero = pNumero;
  // VORNSmart draws NumSite 1 or 2, so several platform orders of one download can share a
  // NumSite; other stores use the order number.
  p.NumSite = pLoja == TFormaLoja::VORNSmart ? *rc::gen::inRange(1, 3) : pNumero;
  // Generica kinds 0 to 4. PedidosDaLoja reads 1 to 4 as gift, simple shipment, future sale and
  // bonus shipment, and 0 as a plain sale.
  if (pLoja == TFormaLoja::Generica) p.Tipo = *rc::gen::inRange(0, 5);
  if (pLoja == TFormaLoja::Dravent) {
    p.TextoDravent = *rc::gen::element<std::string>(
        "VENDA", "SIMPLES REMESSA", "MATERIAL PROMOCIONAL", "BONIFICAÇÃO", "AMOSTRA");
    // One draw in three gives a number that is not whole, which PedidosDaLoja turns into NumSite
    // 0.
    p.NumeroNaoInteiro = *rc::gen::element(false, false, true);
  }
  const int produtos = static_cast<int>(ProdutosDinheiro().size());
  // One to four distinct products: a partial Fisher-Yates shuffle swaps a random remaining index
  // into each of the first quantos places, and the rest are cut off.
  const int quantos = *rc::gen::inRange(1, 5);
  // Distinct products: the first of a shuffle.
  std::vector<int> escolhidos(static_cast<size_t>(produtos));
  for (int i = 0; i < produtos; ++i) escolhidos[i] = i;
  for (int i = 0; i < quantos; ++i)
    std::swap(escolhidos[i], escolhidos[*rc::gen::inRange(i, produtos)]);
  escolhidos.resize(static_cast<size_t>(quantos));
  int64_t liquido = 0;
  for (int produto : escolhidos) {
    TLinhaGerada l;
    l.Produto = produto;
    l.Qtd = *rc::gen::inRange(1, 6);
    l.PrecoDezMilesimos = GerarPreco(pLoja == TFormaLoja::Dravent);
    if (pLoja == TFormaLoja::VORNSmart) {
      // VORNSmart lines take any entry kind. Kinds other than the four plain ones also get 1 to 3
      // bonus units, which PartesVORNSmart moves or adds.
      l.Lancamento = static_cast<TLancamento>(*rc::gen::inRange(0, kLancamentos));
      if (l.Lancamento != TLancamento::Venda && l.Lancamento != TLancamento::SimplesRemessa &&
          l.Lancamento != TLancamento::VendaFutura &&
          l.Lancamento != TLancamento::SimplesFaturamento)
        l.QtdBonificada = *rc::gen::inRange(1, 4);
    }
    // The discount is drawn on the quantity the line ends with.
    const bool soBonificada = l.Lancamento == TLancamento::RemessaBonificada ||
                              l.Lancamento == TLancamento::Brinde ||
                              l.Lancamento == TLancamento::VendaSoBonificada;
    // Kinds made only of bonus units are priced on QtdBonificada, others on Qtd. E.g. a Brinde
    // line of 2 bonus units at 12.34 has 2468 cents of goods to discount.
    const int qtdFinal = soBonificada ? l.QtdBonificada : l.Qtd;
    const int64_t bruto = CentavosDe(Preco(l) * qtdFinal);
    // Only Generica and VORNSmart lines get an own discount. liquido sums goods less those
    // discounts, the base of the header discount.
    if (pLoja == TFormaLoja::Generica || pLoja == TFormaLoja::VORNSmart)
      l.DescontoCentavos = GerarDesconto(bruto);
    liquido += bruto - l.DescontoCentavos;
    p.Linhas.push_back(l);
  }
  // Dravent orders keep freight and header discount at 0.
  if (pLoja != TFormaLoja::Dravent) {
    // A third of orders get 1 to 3000 cents of freight. Four in five then get a header discount
    // within the goods. Otherwise, with freight and in two draws of three, the discount passes the
    // goods by 1 cent to the freight. Else it passes goods plus freight by 1 to 500 cents: with
    // 1000 of goods and 300 of freight, 1001..1300 or 1301..1800.
    p.FreteCentavos = *rc::gen::element(0, 0, 1) ? *rc::gen::inRange<int64_t>(1, 3001) : 0;
    // Now and then a discount above the goods: within the freight or beyond it.
    if (*rc::gen::inRange(0, 5) > 0)
      p.DescontoCentavos = GerarDesconto(liquido);
    else if (p.FreteCentavos > 0 && *rc::gen::element(true, true, false))
      p.DescontoCentavos = liquido + *rc::gen::inRange<int64_t>(1, p.FreteCentavos + 1);
    else
      p.DescontoCentavos = liquido + p.FreteCentavos + *rc::gen::inRange<int64_t>(1, 501);
  }
  return p;
}

}  // namespace

rc::Gen<TDownloadGerado> GerarDownload() {
  return rc::gen::exec([] {
    TDownloadGerado d;
    d.Loja = *rc::gen::element(TFormaLoja::Generica, TFormaLoja::VORNSmart, TFormaLoja::Dravent,
                               TFormaLoja::Webstore);
    // Methodology 1 to 3 and price places 2, 0 or 4. One download in four folds the discount into
    // the price. Rule texts mix empty, small, PROCUSTO, non-numeric and comma-decimal values.
    d.Metodologia = *rc::gen::inRange(1, 4);
    d.Casas = *rc::gen::element(2, 0, 4);
    d.IncluirDescontoPreco = *rc::gen::element(false, false, false, true);
    d.ValorBonificado = *rc::gen::element<std::string>("", "0,01", "PROCUSTO", "XYZ", "1,5");
    d.ValorSimplesRemessa = *rc::gen::element<std::string>("", "0,01", "PROCUSTO", "XYZ", "1,5");
    d.Agrupar = *rc::gen::element(false, false, true);
    // Stock policy 2 in a third of downloads, with 0 to 7 units per product so some lines exceed
    // it. Under policy 0 each product has 1000, more than any line asks.
    d.OpcaoEstoque = *rc::gen::element(0, 0, 2);
    for (size_t i = 0; i < ProdutosDinheiro().size(); ++i)
      d.Estoque.push_back(d.OpcaoEstoque == 2 ? *rc::gen::inRange(0, 8) : 1000);
    // One to five orders, numbered from 1.
    const int pedidos = *rc::gen::inRange(1, 6);
    for (int i = 0; i < pedidos; ++i) d.Pedidos.push_back(GerarPedido(d.Loja, i + 1));
    return d;
  });
}

// --- The orders a connector makes of a download ------------------------------------------

namespace {

// An order item as a connector fills it: the reference and name match the constructor's CADPRO
// row, plus the product's cost. pQtd is the quantity carried, which differs from the line's for
// bonus items.
std::unique_ptr<TItemPedido> Item(const TLinhaGerada& l, double pQtd) {
  const TProdutoDinheiro& produto = ProdutosDinheiro()[l.Produto];
  auto item = std::make_unique<TItemPedido>();
  item->Produto->ProCod = produto.ProCod;
  item->Produto->ProRef = "REF" + std::to_string(produto.ProCod);
  item->Produto->ProNome = "Produto " + std::to_string(produto.ProCod);
  item->Produto->ProCusto = produto.Custo;
  item->Produto->Peso = 0.1;
  item->PREF = item->Produto->ProRef;
  item->QTD = pQtd;
  item->ValorUnitario = Preco(l);
  item->ValorDesconto = Reais(l.DescontoCentavos);
  return item;
}

// VORNSmart: one ERP order per entry kind, as the store-10 connector routes the items.
void PartesVORNSmart(const TPedidoGerado& g, TList<TPedido>& pLista) {
  // The six ERP orders one platform order can become, and Tipos their count. Each part's prefix
  // goes before "P" plus the number, and PlataformaDe strips it again.
  enum { Principal, Bonificada, Brinde, Simples, Futura, Faturamento, Tipos };
  static const char* const prefixos[Tipos] = {"",
                                              "SIMPLES REMESSA BONIFICADA DE -> ",
                                              "BONIFICADO DE -> ",
                                              "SIMPLES REMESSA DE -> ",
                                              "VENDA FUTURA DE -> ",
                                              "SIMPLES FATURAMENTO DE -> "};
  const std::string id = "P" + std::to_string(g.Numero);
  std::array<std::unique_ptr<TPedido>, Tipos> partes;
  for (int t = 0; t < Tipos; ++t) {
    auto p = std::make_unique<TPedido>();
    CompradorDeSaoJose(*p);
    // Every part is store 10's, shares NumSite and the pure number, and sets only the flag of its
    // own kind.
    p->B5_AK_ID = 10;
    p->NumSite = g.NumSite;
    p->NumeroDoPedidoNaLoja = prefixos[t] + id;
    p->NumeroPuroDaLoja = id;
    p->PedidoDeSimplesRemessaBonificada = t == Bonificada;
    p->PedidoDeBrinde = t == Brinde;
    p->PedidoDeSimplesRemessa = t == Simples;
    p->PedidoDeVendaFutura = t == Futura;
    p->PedidoDeEntregaFutura = t == Faturamento;
    partes[t] = std::move(p);
  }
  for (const TLinhaGerada& l : g.Linhas) {
    const double vu = Preco(l), qb = l.QtdBonificada;
    auto item = Item(l, l.Qtd);
    int destino = Principal;
    // Venda and VendaComBrinde stay in the main order, and RemessaBonificada and Brinde move with
    // the bonus quantity. VendaSoBonificada stays as bonus units discounted in full.
    // VendaComBonificada stays with sale plus bonus units and the bonus value added to its
    // discount: 2 + 1 at 10.00 with 1.00 own discount gives 3 units and 11.00 of discount.
    switch (l.Lancamento) {
      case TLancamento::Venda:
      case TLancamento::VendaComBrinde: break;
      case TLancamento::RemessaBonificada:
        destino = Bonificada;
        item->QTD = qb;
        break;
      case TLancamento::Brinde:
        destino = Brinde;
        item->QTD = qb;
        break;
      case TLancamento::VendaSoBonificada:
        item->QTD = qb;
        item->B6_QTD_BONIFICADA = qb;
        item->ValorDescontoBonificado = qb * vu;
        item->ValorDesconto = item->ValorDescontoBonificado;
        break;
      case TLancamento::SimplesRemessa: destino = Simples; break;
      case TLancamento::VendaFutura:
      case TLancamento::VendaFuturaComBrinde: destino = Futura; break;
      case TLancamento::VendaComBonificada:
        item->QTD = l.Qtd + qb;
        item->ValorDescontoBonificado = qb * vu;
        item->ValorDesconto += item->ValorDescontoBonificado;
        item->B6_QTD_BONIFICADA = qb;
        break;
      case TLancamento::SimplesFaturamento: destino = Faturamento; break;
    }
    // PSEQ counts from 1 within each part, in line order.
    item->PSEQ = static_cast<int32_t>(partes[destino]->Itens->Count()) + 1;
    partes[destino]->Itens->Add(std::move(item));
    // The gift units of a ComBrinde line become a separate item of the Brinde part, at the
    // product's cost with no discount; these kinds always draw 1 to 3 of them.
    if ((l.Lancamento == TLancamento::VendaComBrinde ||
         l.Lancamento == TLancamento::VendaFuturaComBrinde) &&
        qb > 0) {
      auto brinde = Item(l, qb);
      brinde->ValorUnitario = brinde->Produto->ProCusto;
      brinde->ValorDesconto = 0;
      brinde->PSEQ = static_cast<int32_t>(partes[Brinde]->Itens->Count()) + 1;
      partes[Brinde]->Itens->Add(std::move(brinde));
    }
  }
  // The freight with the first order returned that may carry a discount (gift and bonus
  // orders carry none), else the first; the discount with that one only.
  std::vector<std::unique_ptr<TPedido>> comItens;
  // Index in comItens of the first part with items other than Brinde and Bonificada; parts with no
  // items are dropped and never become orders.
  std::optional<size_t> portador;
  for (int t = 0; t < Tipos; ++t) {
    if (partes[t]->Itens->Items.empty()) continue;
    if (!portador && t != Brinde && t != Bonificada) portador = comItens.size();
    comItens.push_back(std::move(partes[t]));
  }
  for (size_t i = 0; i < comItens.size(); ++i) {
    // With no such part, e.g. a platform order of gift lines only, the freight goes on the first
    // part and no part carries the header discount.
    comItens[i]->ValorFrete = i == portador.value_or(0) ? Reais(g.FreteCentavos) : 0;
    comItens[i]->ValorDesconto = portador && i == *portador ? Reais(g.DescontoCentavos) : 0;
    pLista.push_back(std::move(comItens[i]));
  }
}

}  // namespace

// --- The bench --------------------------------------------------------------------------------

TBancadaDinheiro::TBancadaDinheiro() {
  // A folder per process id under the temp directory, emptied first in case one is left, and
  // exported as VARNHOLT_HOME.
  FHome = fs::temp_directory_path() / ("varnholt-dinheiro-" + std::to_string(getpid()));
  fs::remove_all(FHome);
  fs::create_directories(FHome / "dados");
  setenv("VARNHOLT_HOME", FHome.c_str(), 1);
  {
    // No postal-code lookup is expected: the buyer's city is in the ERP.
    std::ofstream ini(FHome / "Connection.INI");
    ini << "[CEP]\nENDERECO_HTTP=http://127.0.0.1:9/\nENDERECO_HTTPS=http://127.0.0.1:9/\n";
  }
  // The rows of one download need not survive a crash of the server: thousands of
  // imports run in minutes instead of waiting for a disk flush at every commit.
  if (!EscritaAssincrona(FErp) || !EscritaAssincrona(FLoja))
    throw std::runtime_error("gfix -write async failed");
  FErpConn = FErp.Connect();
  FLojaConn = FLoja.Connect();
  // Rows each import uses: the company and the buyer's two cities, São José with its postal-code
  // range. Also the CONFIG_FIELDS values for CADCLI, with the seller 7, carrier 2, condition 1 and
  // card 3 behind them.
  for (const char* sql : {
           "insert into CADEMP (EMPNOME, CONTR_LOTE, EMPCOD, EMPUF) values ('E', 'N', 1, 'SC')",
           "insert into CADCID values (1, 'SÃO JOSÉ', 4216602, 'SC', '88100000', '88122999')",
           "insert into CADCID values (2, 'FLORIANÓPOLIS', 4205407, 'SC', null, null)",
           "insert into CADTRA values (2, 'TRANSPORTES SUL')",
           "insert into CONFIG_FIELDS values ('CADCLI', 'CLIRAM', '5')",
           "insert into CONFIG_FIELDS values ('CADCLI', 'VENCOD', '7')",
           "insert into CONFIG_FIELDS values ('CADCLI', 'BANCOD', '001')",
           "insert into CONFIG_FIELDS values ('CADCLI', 'CARCOD', '3')",
           "insert into CONFIG_FIELDS values ('CADCLI', 'TRACOD', '2')",
           "insert into CADVEN (VENCOD, VENNOME, VENTIPO, COMI_TAB1, COMI_TAB2) values "
           "(7, 'Vendedor Web', 'I', 5, 3)",
           "insert into CADCND (CNDCOD, CNDDESC) values (1, 'A VISTA')",
           "insert into CADCAR (CARCOD, CARTIPO) values (3, 'PADRAO')",
       })
    FErp.Exec(sql);
  // Every kind's CFOP moves stock, so the stock policy applies to every kind.
  for (const char* cfop : {"5102", "5910", "5911", "5949", "5922", "5117"})
    FErp.Exec(std::string("insert into NATOPE values ('") + cfop +
              "', 'N', 'S', 'S', 'N', 'S', null)");
  // One CADPRO row per catalogue product: its cost, a table-1 price of 10, and group 5 when
  // flagged Agrupado, else 1. Preparar sets each download's stock.
  for (const TProdutoDinheiro& p : ProdutosDinheiro()) {
    ICommandPtr cmd = FErpConn->CreateCommand();
    cmd->SetCommandText(
        "insert into CADPRO (PROCOD, PROREF, PRONOME, PROCUSTO, PROTAB1, INATIVO, PROPESO, "
        "PROSAI, PROPEND, PRODISP, PROGRU) values (:C, :R, :N, :CUSTO, 10, 'N', 0.1, 0, 0, 0, :G)");
    cmd->SetParam("C", p.ProCod);
    cmd->SetParam("R", "REF" + std::to_string(p.ProCod));
    cmd->SetParam("N", "Produto " + std::to_string(p.ProCod));
    cmd->SetParam("CUSTO", p.Custo);
    cmd->SetParam("G", p.Agrupado ? 5 : 1);
    cmd->ExecuteCommand();
  }
  // Task 1 runs operation 2, whose PARAMETROS_OPERACAO Preparar writes; Importar replaces its
  // IDLOJA.
  FLoja.Exec("insert into TAREFA (IDTAREFA, IDOPERACAO, IDLOJA, ATIVA, TIPOLOG) values (1, 2, 5, "
             "'S', 2)");
}

// Connections are released before the folder is removed. The error_code overload keeps a failed
// removal from throwing out of the destructor.
TBancadaDinheiro::~TBancadaDinheiro() {
  FErpConn.reset();
  FLojaConn.reset();
  std::error_code ec;
  fs::remove_all(FHome, ec);
}

// One TPedido per platform order, except VORNSmart, whose orders PartesVORNSmart splits by entry
// kind. Freight and header discount ride on each order whole, and items keep the generated
// quantity.
TList<TPedido> TBancadaDinheiro::PedidosDaLoja(const TDownloadGerado& d) const {
  TList<TPedido> lista;
  for (const TPedidoGerado& g : d.Pedidos) {
    if (d.Loja == TFormaLoja::VORNSmart) {
      PartesVORNSmart(g, lista);
      continue;
    }
    auto p = std::make_unique<TPedido>();
    CompradorDeSaoJose(*p);
    const std::string numero = std::to_string(g.Numero);
    switch (d.Loja) {
      case TFormaLoja::Generica:
        // Generica numbers carry the "LJ" prefix, also set as PrefixoLoja.
        p->PrefixoLoja = "LJ";
        p->NumeroDoPedidoNaLoja = "LJ" + numero;
        p->NumSite = g.NumSite;
        p->PedidoDeBrinde = g.Tipo == 1;
        p->PedidoDeSimplesRemessa = g.Tipo == 2;
        p->PedidoDeVendaFutura = g.Tipo == 3;
        p->PedidoDeSimplesRemessaBonificada = g.Tipo == 4;
        break;
      case TFormaLoja::Dravent:
        // The file's number is the order's; one that is no whole number gives NumSite 0.
        p->NumeroDoPedidoNaLoja = g.NumeroNaoInteiro ? "PED-" + numero : numero;
        p->NumeroPuroDaLoja = p->NumeroDoPedidoNaLoja;
        p->NumSite = g.NumeroNaoInteiro ? 0 : g.NumSite;
        // Store 12's orders name a source file after their number. TXT2 keeps the kind text; VENDA
        // sets none of the flags below.
        p->NomeDoArquivoDeOrigem = p->NumeroDoPedidoNaLoja + ".txt";
        p->B5_AK_ID = 12;
        p->TXT2 = g.TextoDravent;
        p->PedidoDeSimplesRemessa =
            g.TextoDravent == "SIMPLES REMESSA" || g.TextoDravent == "MATERIAL PROMOCIONAL";
        p->PedidoDeBrinde = g.TextoDravent == "BONIFICAÇÃO";
        p->PedidoDeAmostra = g.TextoDravent == "AMOSTRA";
        break;
      // Webstore: the bare number as store number.
      default:
        p->NumeroDoPedidoNaLoja = numero;
        p->NumSite = g.NumSite;
        break;
    }
    p->ValorFrete = Reais(g.FreteCentavos);
    p->ValorDesconto = Reais(g.DescontoCentavos);
    for (const TLinhaGerada& l : g.Linhas) {
      auto item = Item(l, l.Qtd);
      item->PSEQ = static_cast<int32_t>(p->Itens->Count()) + 1;
      p->Itens->Add(std::move(item));
    }
    lista.push_back(std::move(p));
  }
  return lista;
}

// Clears what an import leaves, so each download starts alike: the ERP's orders, queue, status
// log, conditions and customers, plus the store's task log and operation parameters. Each
// product's stock becomes the download's value, or 1000 past the end of Estoque.
void TBancadaDinheiro::Preparar(const TDownloadGerado& d) {
  auto exec = [](TDBConnection& pConn, const std::string& pSQL) {
    ICommandPtr cmd = pConn.CreateCommand();
    cmd->SetCommandText(pSQL);
    cmd->ExecuteCommand();
  };
  for (const char* tabela : {"PEDPRO", "PEDRES", "PEDRES_FILA", "PEDSTLOG", "CNDLOJA", "CND90",
                             "CADCLICONTATO", "CADCLI"})
    exec(*FErpConn, std::string("delete from ") + tabela);
  exec(*FLojaConn, "delete from LOGTAREFA");
  exec(*FLojaConn, "delete from PARAMETROS_OPERACAO");
  for (size_t i = 0; i < ProdutosDinheiro().size(); ++i) {
    ICommandPtr cmd = FErpConn->CreateCommand();
    cmd->SetCommandText(
        "update CADPRO set PRODISP = :D, PROSAI = 0, PROPEND = 0 where PROCOD = :C");
    cmd->SetParam("D", d.Estoque.size() > i ? d.Estoque[i] : 1000);
    cmd->SetParam("C", ProdutosDinheiro()[i].ProCod);
    cmd->ExecuteCommand();
  }
  // Parameter 316 takes Casas, the price places; update or insert matching M6_ID keeps one row
  // across imports.
  exec(*FErpConn, "update or insert into PARAMETRO (M6_ID, M6_VALOR) values (316, '" +
                      std::to_string(d.Casas) + "') matching (M6_ID)");
  // Operation 2's parameters from the download, given ids 1 to 6. AGRUPAR_POR_GRUPO is empty when
  // grouping is off.
  const std::pair<const char*, std::string> parametros[] = {
      {"METODOLOGIA_DE_DESCONTO", std::to_string(d.Metodologia)},
      {"INCLUIR_DESCONTO_PRECO", d.IncluirDescontoPreco ? "S" : "N"},
      {"VALOR_BONIFICADO", d.ValorBonificado},
      {"VALOR_SIMPLES_REMESSA", d.ValorSimplesRemessa},
      {"AGRUPAR_POR_GRUPO", d.Agrupar ? kGrupo : ""},
      {"OPCAO_ESTOQUE", std::to_string(d.OpcaoEstoque)},
  };
  int parId = 0;
  for (const auto& [nome, valor] : parametros) {
    ICommandPtr cmd = FLojaConn->CreateCommand();
    cmd->SetCommandText("insert into PARAMETROS_OPERACAO (PARID, PARNAME, PARVALUE, IDOPERACAO) "
                        "values (:ID, :N, :V, 2)");
    cmd->SetParam("ID", ++parId);
    cmd->SetParam("N", std::string(nome));
    cmd->SetParam("V", valor);
    cmd->ExecuteCommand();
  }
}

// --- What the store sent, and the check of what was written -------------------------------

namespace {

// A line as the store sent it, with the price the rules give it.
struct TLinhaEsperada {
  int ProCod = 0;
  double Qtd = 0, Preco = 0, Desconto = 0;  // Desconto: the own discount, within the goods
  double Escrito = 0;       // the unit price after the price rules and the price places
  bool Curta = false;       // dropped by stock policy 2
  bool Bonificada = false;  // of a gift or bonus-shipment order
};

// Expected money of one platform order, summed over each ERP order it became. Desconto gathers
// header discounts plus any line discount above its goods, and Frete the freights.
struct TPedidoEsperado {
  double Desconto = 0, Frete = 0;
  bool TodasBonificadas = true;  // every order of it a gift or bonus shipment
  // By ERP order (B5_LOJAVIRTUAL_NUMERO): its lines.
  std::map<std::string, std::vector<TLinhaEsperada>> Partes;
};

// The platform order an ERP order is part of: its number behind the split's and the
// connector's prefixes.
std::string PlataformaDe(const std::string& pNumero) {
  // The text after the last " -> ": "Agrupamento -> BONIFICADO DE -> P3" gives "P3". A number
  // without an arrow is its own platform order.
  const size_t seta = pNumero.rfind(" -> ");
  return seta == std::string::npos ? pNumero : pNumero.substr(seta + 4);
}

// A price rule from its parameter text. Comma is the decimal mark and the whole text must parse:
// "1,5" gives 1.5 at the price places, while "XYZ", "1,5x" and "" give 0. PROCUSTO takes the cost,
// and a value not above 0, a cost of 0 included, leaves pPreco.
double PrecoDaRegra(const std::string& pParametro, double pCusto, double pPreco, int pCasas) {
  std::string texto = pParametro;
  std::replace(texto.begin(), texto.end(), ',', '.');
  double v = 0;
  try {
    size_t usados = 0;
    v = texto.empty() ? 0 : std::stod(texto, &usados);
    if (usados != texto.size()) v = 0;
  } catch (const std::exception&) {
    v = 0;
  }
  if (!(v > 0) && texto == "PROCUSTO") v = pCusto;
  return v > 0 ? FM(v, static_cast<uint8_t>(pCasas)) : pPreco;
}

// The unit price the price rules give a line of an order of pPedido's kind: every order's
// at the price places, then the gift and simple-shipment prices.
double PrecoEscrito(const TDownloadGerado& d, const TPedido& pPedido, const TItemPedido& pItem) {
  const auto casas = static_cast<uint8_t>(d.Casas);
  double vu = pItem.ValorUnitario;
  const bool bonificado = pPedido.PedidoDeBrinde || pPedido.PedidoDeSimplesRemessaBonificada;
  // The price goes to the price places first. Gift and bonus-shipment orders then take the bonus
  // rule and simple-shipment orders the simple-shipment rule, each falling back to that price.
  vu = FM(vu, casas);
  if (bonificado || pPedido.PedidoDeSimplesRemessa) {
    double custo = 0;
    // Cost by product code from the catalogue, 0 if the code is not there.
    for (const TProdutoDinheiro& p : ProdutosDinheiro())
      if (p.ProCod == pItem.Produto->ProCod) custo = p.Custo;
    if (bonificado) vu = PrecoDaRegra(d.ValorBonificado, custo, vu, d.Casas);
    if (pPedido.PedidoDeSimplesRemessa)
      vu = PrecoDaRegra(d.ValorSimplesRemessa, custo, vu, d.Casas);
  }
  return vu;
}

std::map<std::string, TPedidoEsperado> Esperado(const TDownloadGerado& d,
                                                const TList<TPedido>& pLista) {
  std::map<std::string, TPedidoEsperado> r;
  // Stock as Preparar set it. Each line is compared with it alone, not with what earlier lines
  // took.
  std::map<int, int> estoque;
  for (size_t i = 0; i < ProdutosDinheiro().size(); ++i)
    estoque[ProdutosDinheiro()[i].ProCod] = d.Estoque.size() > i ? d.Estoque[i] : 1000;
  for (const auto& pedido : pLista) {
    // Keyed by platform number, so a VORNSmart order's parts and any grouped parts add into one
    // entry.
    TPedidoEsperado& e = r[PlataformaDe(pedido->NumeroDoPedidoNaLoja)];
    e.Desconto += pedido->ValorDesconto;
    e.Frete += pedido->ValorFrete;
    const bool bonificada = pedido->PedidoDeBrinde || pedido->PedidoDeSimplesRemessaBonificada;
    // Stays true only if every ERP order of the platform order is a gift or bonus shipment.
    e.TodasBonificadas &= bonificada;
    auto agrupado = [&](const TItemPedido& pItem) {
      for (const TProdutoDinheiro& p : ProdutosDinheiro())
        if (p.ProCod == pItem.Produto->ProCod) return d.Agrupar && p.Agrupado;
      return false;
    };
    const auto& itens = pedido->Itens->Items;
    const size_t agrupados =
        std::count_if(itens.begin(), itens.end(), [&](const auto& i) { return agrupado(*i); });
    // Grouped products get a part of their own only in an order mixing grouped and other products.
    // That part is "Agrupamento -> " plus the number; an order of only grouped or only other
    // products stays one part.
    const bool divide = agrupados > 0 && agrupados < itens.size();
    for (const auto& item : itens) {
      TLinhaEsperada l;
      l.ProCod = static_cast<int>(item->Produto->ProCod);
      l.Qtd = item->QTD;
      l.Preco = item->ValorUnitario;
      // The line's own discount to the cent, within its goods; what exceeds them counts with
      // the header discount.
      const double desconto = std::max(0.0, FM(item->ValorDesconto, 2));
      // E.g. 2 x 2.50 with 6.00 of discount keeps 5.00 on the line and moves 1.00 to the header
      // discount.
      l.Desconto = std::min(desconto, FM(l.Preco * l.Qtd, 2));
      e.Desconto += desconto - l.Desconto;
      l.Escrito = PrecoEscrito(d, *pedido, *item);
      // Under policy 2, a line asking more than the product's stock is expected to be dropped.
      l.Curta = d.OpcaoEstoque == 2 && l.Qtd > estoque[l.ProCod];
      l.Bonificada = bonificada;
      const std::string parte = divide && agrupado(*item)
                                    ? "Agrupamento -> " + pedido->NumeroDoPedidoNaLoja
                                    : pedido->NumeroDoPedidoNaLoja;
      e.Partes[parte].push_back(l);
    }
  }
  return r;
}

struct TLinhaEscrita {
  int ProCod = 0;
  double Qtd = 0, Puni = 0, PuniBruto = 0;
};

struct TPedidoEscrito {
  std::string Numero;
  double Mercadorias = 0, Desconto = 0, Frete = 0;
  std::vector<TLinhaEscrita> Linhas;
};

// Every ERP order with its header money and its lines in PSEQ order. Null amounts read as 0 and a
// null store number as "".
std::vector<TPedidoEscrito> Escritos(TDBConnection& pErp) {
  std::vector<TPedidoEscrito> r;
  ICommandPtr cmd = pErp.CreateCommand();
  cmd->SetCommandText("select PEDNUM, B5_LOJAVIRTUAL_NUMERO, PEDTOT, VALDESCONT, VALFRETE from "
                      "PEDRES order by PEDNUM");
  ICommandPtr linhas = pErp.CreateCommand();
  linhas->SetCommandText("select PPRO, PQTD, PUNI, PUNIBRUTO from PEDPRO where PNUM = :PNUM "
                         "order by PSEQ");
  auto numero = [](const Variant& v) { return v.IsNull() ? 0.0 : v.AsFloat(); };
  for (const auto& row : cmd->ExecuteReader().Rows) {
    TPedidoEscrito p;
    p.Numero = row[1].IsNull() ? "" : row[1].AsString();
    p.Mercadorias = numero(row[2]);
    p.Desconto = numero(row[3]);
    p.Frete = numero(row[4]);
    linhas->SetParam("PNUM", row[0].AsInt64());
    for (const auto& l : linhas->ExecuteReader().Rows)
      p.Linhas.push_back({l[0].AsInteger(), numero(l[1]), numero(l[2]), numero(l[3])});
    r.push_back(std::move(p));
  }
  return r;
}

// Ten significant digits, so a report shows a value past the cents.
std::string Texto(double pValor) {
  std::ostringstream os;
  os.precision(10);
  os << pValor;
  return os.str();
}

// Half a cent: the tolerance for amounts compared at two places.
constexpr double kMeioCentavo = 0.005;

}  // namespace

TResultadoDinheiro TBancadaDinheiro::Importar(const TDownloadGerado& d) {
  TResultadoDinheiro r;
  // Preparar runs first, so the import sees only this download's stock and parameters.
  Preparar(d);

  TList<TPedido> lista = PedidosDaLoja(d);
  const std::map<std::string, TPedidoEsperado> esperado = Esperado(d, lista);
  r.PedidosNaLoja = static_cast<int>(esperado.size());
  auto violacao = [&](const std::string& pTexto) { r.Violacoes.push_back(pTexto); };

  // The TFormaLoja value serves as the store id of the task and the operation.
  const int loja = static_cast<int>(d.Loja);
  {
    ICommandPtr cmd = FLojaConn->CreateCommand();
    cmd->SetCommandText("update TAREFA set IDLOJA = :L where IDTAREFA = 1");
    cmd->SetParam("L", loja);
    cmd->ExecuteCommand();
  }
  // An exception from the import becomes a violation, so the checks below still run on whatever
  // was written.
  try {
    TOpRecebePedido op(*FErpConn, *FLojaConn);
    op.SetIdLoja(loja);
    op.SetIdTarefa(kTarefa);
    TLvGravador lv(std::make_shared<TRoteiroLoja>(), loja);
    op.Receber(lista, kTarefa, lv);
  } catch (const std::exception& e) {
    violacao(std::string("the run ended: ") + e.what());
  }
  // Lines the run logged as failed, appended to reports about whole orders.
  std::vector<std::string> falhas;
  {
    ICommandPtr cmd = FLojaConn->CreateCommand();
    cmd->SetCommandText("select MENSAGEM from LOGTAREFA where OK = 'N' order by IDLOG");
    for (const auto& row : cmd->ExecuteReader().Rows) falhas.push_back(row[0].AsString());
  }
  auto comLog = [&](std::string pTexto) {
    for (const std::string& f : falhas) pTexto += "\n    log: " + f;
    return pTexto;
  };

  std::map<std::string, std::vector<const TPedidoEscrito*>> porPlataforma;
  const std::vector<TPedidoEscrito> escritos = Escritos(*FErpConn);
  r.PedidosERP = static_cast<int>(escritos.size());
  std::set<std::string> numeros;
  for (const TPedidoEscrito& e : escritos) {
    // A store number written twice or a negative unit price is a violation on its own.
    if (!numeros.insert(e.Numero).second) violacao(e.Numero + ": written twice");
    porPlataforma[PlataformaDe(e.Numero)].push_back(&e);
    for (const TLinhaEscrita& l : e.Linhas)
      if (l.Puni < 0)
        violacao(e.Numero + ": product " + std::to_string(l.ProCod) + " PUNI " + Texto(l.Puni));
  }
  // Every written store number must map to a platform order of the download.
  for (const auto& [plataforma, _] : porPlataforma)
    if (!esperado.count(plataforma)) violacao(plataforma + ": ERP orders of no platform order");

  // One step of the price places: 0.0001 for Casas 4, 1 for Casas 0.
  const double passo = std::pow(10.0, -d.Casas);
  for (const auto& [plataforma, e] : esperado) {
    const std::vector<const TPedidoEscrito*>& pedidos = porPlataforma[plataforma];
    // The store's money, each line's goods to the cent as the store totals it: goods, discounts
    // (the header's shared by the lines' goods after their own discounts; gift and bonus orders
    // take none unless all of the platform order is one), and the part of the header discount above
    // those goods, which only the freight can carry.
    auto peso = [&](const TLinhaEsperada& l) {
      // A gift or bonus line weighs 0 unless the whole platform order is such lines, so the header
      // discount falls on sale lines.
      return e.TodasBonificadas || !l.Bonificada ? FM(l.Preco * l.Qtd, 2) - l.Desconto : 0.0;
    };
    double liquido = 0, pesos = 0, bruto = 0;
    bool regraDePreco = false, retirada = false;
    size_t partesEsperadas = 0;
    // Over every part: liquido sums goods less own discounts, bruto the goods and pesos the
    // weights. A part is expected only if some line of it survives stock policy 2.
    for (const auto& [parte, linhas] : e.Partes) {
      bool ficaAlguma = false;
      for (const TLinhaEsperada& l : linhas) {
        liquido += FM(l.Preco * l.Qtd, 2) - l.Desconto;
        pesos += peso(l);
        bruto += FM(l.Preco * l.Qtd, 2);
        regraDePreco |= std::fabs(l.Escrito - l.Preco) > 1e-9;
        retirada |= l.Curta;
        ficaAlguma |= !l.Curta;
        r.LinhasRetiradas += l.Curta;
      }
      partesEsperadas += ficaAlguma;
    }
    // The header discount up to the weighted goods; the rest can only come off the freight.
    // Weights 10.00, discount 12.00 and freight 5.00 give 10.00 and 2.00; with freight 1.00, the
    // 2.00 exceeds it.
    const double cabecalho = std::min(e.Desconto, std::max(pesos, 0.0));
    const double excedente = e.Desconto - cabecalho;
    const std::string nome = "platform order " + plataforma;

    if (pedidos.empty()) {
      if (partesEsperadas == 0) continue;  // every line short: nothing to write
      // An order with nothing written passes only when its excess tops the freight by over half a
      // cent, and then counts as refused.
      if (excedente > e.Frete + kMeioCentavo) {
        ++r.Recusados;  // the order cannot hold a total of 0 or more
        continue;
      }
      violacao(comLog(nome + ": not written, though its total can hold"));
      continue;
    }
    if (excedente > e.Frete + kMeioCentavo)
      violacao(comLog(nome + ": written, though its discount " + Texto(e.Desconto) +
                      " is above its goods and freight"));

    // The freight once.
    int comFrete = 0;
    double frete = 0;
    // Freight must land on one ERP order at most.
    for (const TPedidoEscrito* p : pedidos) {
      comFrete += std::fabs(p->Frete) > 1e-9;
      frete += p->Frete;
    }
    if (comFrete > 1) violacao(nome + ": freight on " + std::to_string(comFrete) + " ERP orders");
    // A part whose every line is short fails and is offered again, its freight with it:
    // the whole freight only when every part is written.
    if (pedidos.size() == e.Partes.size() && std::fabs(frete - e.Frete) > kMeioCentavo)
      violacao(nome + ": freight " + Texto(frete) + ", the store's " + Texto(e.Frete));
    // Parts whose lines were all dropped are not expected.
    if (pedidos.size() != partesEsperadas)
      violacao(comLog(nome + ": " + std::to_string(pedidos.size()) + " ERP orders written, " +
                      std::to_string(partesEsperadas) + " expected"));

    double somaLiquido = 0, somaBruto = 0;
    for (const TPedidoEscrito* p : pedidos) {
      const std::string onde = nome + ", ERP order " + p->Numero;
      // somaLiquido sums goods less discount over the written orders for the final check.
      somaLiquido += p->Mercadorias - p->Desconto;
      const bool levaFrete = std::fabs(p->Frete) > 1e-9;
      // Discount within the goods, total 0 or more.
      if (p->Mercadorias < -kMeioCentavo || p->Desconto < -kMeioCentavo)
        violacao(onde + ": goods " + Texto(p->Mercadorias) + ", discount " + Texto(p->Desconto));
      // A discount above the goods is allowed only on the order that carries the freight, and only
      // while some excess exists.
      if (p->Desconto > p->Mercadorias + kMeioCentavo && !(levaFrete && excedente > kMeioCentavo))
        violacao(onde + ": discount " + Texto(p->Desconto) + " above its goods " +
                 Texto(p->Mercadorias));
      if (p->Mercadorias + p->Frete - p->Desconto < -kMeioCentavo)
        violacao(onde + ": total " + Texto(p->Mercadorias + p->Frete - p->Desconto));

      // Each written order must be one of the expected parts, found by its full store number.
      const auto parte = e.Partes.find(p->Numero);
      if (parte == e.Partes.end()) {
        violacao(onde + ": no such part of the platform order");
        continue;
      }
      // Its lines: the store's less those stock policy 2 dropped.
      std::vector<const TLinhaEsperada*> ficam;
      for (const TLinhaEsperada& l : parte->second)
        if (!l.Curta) ficam.push_back(&l);
      if (ficam.size() != p->Linhas.size()) {
        violacao(onde + ": " + std::to_string(p->Linhas.size()) + " lines written, " +
                 std::to_string(ficam.size()) + " expected");
        continue;
      }
      // The order's value: each line's goods at the price written, less its discount and its
      // share of the header's, both scaled by what the price rules did to the line.
      // Each share is to the cent at the store's prices: a cent of it, scaled, is the
      // tolerance of the line.
      double valor = 0, tolerancia = 0.01 + 1e-7;
      for (size_t i = 0; i < ficam.size(); ++i) {
        const TLinhaEsperada& l = *ficam[i];
        const TLinhaEscrita& w = p->Linhas[i];
        const std::string linha = onde + ", product " + std::to_string(l.ProCod);
        // Lines pair by position; a different product or quantity is reported and left out of the
        // value.
        if (w.ProCod != l.ProCod || std::fabs(w.Qtd - l.Qtd) > 1e-9) {
          violacao(linha + ": written as product " + std::to_string(w.ProCod) + " x " +
                   Texto(w.Qtd));
          continue;
        }
        // What the rules did to the line's goods, both to the cent.
        const double brutoDaLoja = FM(l.Preco * l.Qtd, 2);
        // E.g. 2 units at a store price of 10.00, written at 1.50 by a gift rule: 20.00 of store
        // goods, 3.00 written, fator 0.15, so 2.00 of own discount counts as 0.30. With no store
        // goods the factor is 1.
        const double fator = brutoDaLoja > 0 ? FM(l.Escrito * l.Qtd, 2) / brutoDaLoja : 1;
        // The line's share of the header discount, by its weight among all weights.
        const double parteDoCabecalho = pesos > 0 ? cabecalho * peso(l) / pesos : 0;
        valor += FM(l.Escrito * l.Qtd, 2) - (l.Desconto + parteDoCabecalho) * fator;
        // Each line adds a cent of tolerance, scaled up when the rules raised the price.
        tolerancia += 0.01 * std::max(fator, 1.0);
        // Unless the discount is folded into the price, PUNIBRUTO must equal the rule's price, and
        // its goods add to the final check.
        somaBruto += d.IncluirDescontoPreco ? 0 : FM(w.PuniBruto * w.Qtd, 2);
        if (!d.IncluirDescontoPreco && std::fabs(w.PuniBruto - l.Escrito) > 1e-9)
          violacao(linha + ": PUNIBRUTO " + Texto(w.PuniBruto) + ", the price rules give " +
                   Texto(l.Escrito));
        // Methodology 1 keeps each line's own discount on it, scaled with its price.
        if (d.Metodologia == 1) {
          // E.g. written price 10.00, own discount 3.00, fator 1 and Qtd 2 give PUNI 8.50. The
          // allowed gap is half a price step plus a cent per unit.
          const double puni = l.Escrito - l.Desconto * fator / l.Qtd;
          if (std::fabs(w.Puni - puni) > passo / 2 + 0.01 / l.Qtd + 1e-7)
            violacao(linha + ": PUNI " + Texto(w.Puni) + ", its discount " + Texto(l.Desconto) +
                     " scaled by " + Texto(fator) + " gives " + Texto(puni));
        }
      }
      // The header discount above the goods comes off the order that carries the freight.
      if (levaFrete) valor -= excedente;
      if (std::fabs((p->Mercadorias - p->Desconto) - valor) > tolerancia)
        violacao(onde + ": goods less discount " + Texto(p->Mercadorias - p->Desconto) +
                 ", the store's shares at the prices written give " + Texto(valor));
    }
    // With no price rule and nothing dropped: the store's money to the cent.
    if (!regraDePreco && !retirada && pedidos.size() == partesEsperadas) {
      // Store net: goods less own discounts, the header discount and the excess.
      const double daLoja = liquido - cabecalho - excedente;
      if (std::fabs(somaLiquido - daLoja) > kMeioCentavo)
        violacao(nome + ": goods less discount " + Texto(somaLiquido) + ", the store's " +
                 Texto(daLoja));
      // Goods and goods less discount to the cent: so are the discounts.
      if (!d.IncluirDescontoPreco && std::fabs(somaBruto - bruto) > kMeioCentavo)
        violacao(nome + ": goods " + Texto(somaBruto) + ", the store's " + Texto(bruto));
    }
  }
  return r;
}

// --- The property -------------------------------------------------------------------------------

std::string TTotaisDinheiro::Resumo() const {
  std::ostringstream os;
  // Fixed with one decimal, which shows the seconds as e.g. 12.3.
  os.precision(1);
  os << std::fixed << Importacoes << " downloads, " << PedidosNaLoja << " platform orders, "
     << PedidosERP << " ERP orders, " << Recusados << " refused, " << LinhasRetiradas
     << " lines dropped for stock, " << Segundos << " s";
  return os.str();
}

bool VerificarDinheiro(TBancadaDinheiro& pBancada, TTotaisDinheiro& t) {
  const auto inicio = std::chrono::steady_clock::now();
  // rapidcheck runs the property on many downloads and shrinks a failing one. Every run, shrinking
  // runs included, adds to t, and ok is false when some case failed.
  const bool ok = rc::check("the money of a random download", [&] {
    const TResultadoDinheiro r = pBancada.Importar(*GerarDownload());
    ++t.Importacoes;
    t.PedidosNaLoja += r.PedidosNaLoja;
    t.PedidosERP += r.PedidosERP;
    t.Recusados += r.Recusados;
    t.LinhasRetiradas += r.LinhasRetiradas;
    std::string violacoes;
    for (const std::string& v : r.Violacoes) violacoes += v + "\n";
    // All violations of one download fail it together in a single message.
    if (!violacoes.empty()) RC_FAIL(violacoes);
  });
  // The seconds cover the whole check, shrinking included.
  t.Segundos = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
  return ok;
}
