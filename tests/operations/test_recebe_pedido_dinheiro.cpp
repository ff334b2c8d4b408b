// The money of an order import, as a property of every download: random platform orders in
// the shapes the connectors make, through the importer into the ERP, every row written
// checked against what the store sent. The seed and count come from RC_PARAMS (CTest sets
// a fixed pair); rapidcheck prints the seed and, for a failure, the smallest download that
// still fails, to keep as a fixed case below.
#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include "support/uDinheiroPedidos.h"

// A fixed case names only what it sets; designated initializers leave the rest at their
// defaults on purpose.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

// The verdict is the boolean VerificarDinheiro returns, while the totals it fills are printed
// first, so the summary appears in the output whether the property holds or not.
TEST(OrderMoney, RandomDownloadsKeepTheStoresMoney) {
  // One bench and one totals object serve the whole run of random downloads.
  TBancadaDinheiro bancada;
  TTotaisDinheiro totais;
  const bool ok = VerificarDinheiro(bancada, totais);
  // Printed before the expectation so a passing run still shows its totals, where gtest itself
  // would print nothing.
  std::cout << totais.Resumo() << std::endl;
  EXPECT_TRUE(ok);
}

// The smallest downloads the property found failing, kept with their values. Products by
// index into ProdutosDinheiro(): 0 is 301 (cost 2.50), 1 is 302, 3 is 304.
TEST(OrderMoney, FixedCases) {
  using L = TLancamento;
  // Each case pairs a name, shown through SCOPED_TRACE when it fails, with the download to import;
  // the array is const, so the cases never change between runs.
  const struct TCaso {
    const char* Nome;
    // Prices are in ten-thousandths and discounts and freight in cents, as the field names and
    // cases show: PrecoDezMilesimos 10250 is the 1.025 of the VORNSmart whole-bonus case, and 100
    // is 0.01.
    TDownloadGerado Download;
  } casos[] = {
      {"a sale at 0 price places is worth what its lines are written at",
       {.Loja = TFormaLoja::Dravent,
        .Casas = 0,
        .Pedidos = {{.Numero = 1,
                     .NumSite = 1,
                     .TextoDravent = "VENDA",
                     .Linhas = {{.Produto = 0, .Qtd = 1, .PrecoDezMilesimos = 300}}}}}},
      {"a discount above goods and freight is refused",
       {.Pedidos = {{.Numero = 1,
                     .NumSite = 1,
                     .DescontoCentavos = 2,
                     .Linhas = {{.Produto = 0, .Qtd = 1, .PrecoDezMilesimos = 100}}}}}},
      {"a discount above goods and freight at 4 places, with freight",
       {.Casas = 4,
        .Pedidos = {{.Numero = 1,
                     .NumSite = 1,
                     .DescontoCentavos = 3,
                     .FreteCentavos = 1,
                     .Linhas = {{.Produto = 0, .Qtd = 1, .PrecoDezMilesimos = 100}}}}}},
      {"a gift free at the store stays free at the product's cost",
       {.Casas = 4,
        .ValorBonificado = "PROCUSTO",
        .Pedidos = {{.Numero = 1,
                     .NumSite = 1,
                     .Tipo = 1,
                     .DescontoCentavos = 1,
                     .Linhas = {{.Produto = 0, .Qtd = 1, .PrecoDezMilesimos = 100}}}}}},
      {"a split gift free at the store stays free on both parts",
       {.Casas = 4,
        .ValorBonificado = "PROCUSTO",
        .ValorSimplesRemessa = "1,5",
        .Agrupar = true,
        .Pedidos = {{.Numero = 1,
                     .NumSite = 1,
                     .Tipo = 1,
                     .DescontoCentavos = 1,
                     .FreteCentavos = 1,
                     .Linhas = {{.Produto = 0, .Qtd = 1, .PrecoDezMilesimos = 100},
                                {.Produto = 1, .Qtd = 1, .PrecoDezMilesimos = 100}}}}}},
      {"a simple shipment repriced at 0,01 scales both its discounts",
       {.ValorSimplesRemessa = "0,01",
        .Pedidos = {{.Numero = 1,
                     .NumSite = 1,
                     .Tipo = 2,
                     .DescontoCentavos = 1,
                     .Linhas = {{.Produto = 0,
                                 .Qtd = 1,
                                 .PrecoDezMilesimos = 200,
                                 .DescontoCentavos = 1}}}}}},
      {"two VORNSmart orders of one sequential number keep their own discounts",
       {.Loja = TFormaLoja::VORNSmart,
        .Pedidos = {{.Numero = 1,
                     .NumSite = 1,
                     .Linhas = {{.Produto = 0, .Qtd = 1, .PrecoDezMilesimos = 100},
                                {.Produto = 1, .Qtd = 1, .PrecoDezMilesimos = 100}}},
                    {.Numero = 2,
                     .NumSite = 1,
                     .DescontoCentavos = 1,
                     .Linhas = {{.Produto = 0, .Qtd = 1, .PrecoDezMilesimos = 100},
                                {.Produto = 1,
                                 .Lancamento = L::RemessaBonificada,
                                 .Qtd = 1,
                                 .QtdBonificada = 1,
                                 .PrecoDezMilesimos = 100,
                                 .DescontoCentavos = 1}}}}}},
      {"stock policy 2 drops the part that carries the freight: no freight on the others",
       {.Loja = TFormaLoja::VORNSmart,
        .Casas = 4,
        .ValorBonificado = "PROCUSTO",
        .OpcaoEstoque = 2,
        .Estoque = {0, 0, 0, 1, 0, 0},
        .Pedidos = {{.Numero = 1,
                     .NumSite = 1,
                     .FreteCentavos = 1,
                     .Linhas =
                         {{.Produto = 0, .Qtd = 1, .PrecoDezMilesimos = 100, .DescontoCentavos = 1},
                          {.Produto = 1,
                           .Lancamento = L::RemessaBonificada,
                           .Qtd = 1,
                           .QtdBonificada = 1,
                           .PrecoDezMilesimos = 100},
                          {.Produto = 3,
                           .Lancamento = L::RemessaBonificada,
                           .Qtd = 1,
                           .QtdBonificada = 1,
                           .PrecoDezMilesimos = 100}}}}}},
      {"stock policy 2 drops a line: its share of the discount goes with it",
       {.Casas = 4,
        .OpcaoEstoque = 2,
        .Estoque = {0, 0, 3, 0, 0, 0},
        .Pedidos = {{.Numero = 1,
                     .NumSite = 1,
                     .Linhas = {{.Produto = 0, .Qtd = 1, .PrecoDezMilesimos = 100}}},
                    {.Numero = 2,
                     .NumSite = 2,
                     .DescontoCentavos = 2,
                     .Linhas = {{.Produto = 2, .Qtd = 1, .PrecoDezMilesimos = 100},
                                {.Produto = 1, .Qtd = 1, .PrecoDezMilesimos = 100},
                                {.Produto = 0, .Qtd = 1, .PrecoDezMilesimos = 600}}}}}},
      {"a VORNSmart whole-bonus line of 1.025 stays free",
       {.Loja = TFormaLoja::VORNSmart,
        .Casas = 4,
        .ValorBonificado = "PROCUSTO",
        .Pedidos = {{.Numero = 1,
                     .NumSite = 1,
                     .DescontoCentavos = 2,
                     .FreteCentavos = 1,
                     .Linhas = {{.Produto = 0, .Qtd = 1, .PrecoDezMilesimos = 100}}},
                    {.Numero = 2,
                     .NumSite = 1,
                     .Linhas = {{.Produto = 0,
                                 .Lancamento = L::VendaSoBonificada,
                                 .Qtd = 1,
                                 .QtdBonificada = 1,
                                 .PrecoDezMilesimos = 10250}}}}}},
      // The checker's own: a line discount above its goods counts with the header's.
      {"a VORNSmart bonus line's discount above its goods, beyond goods and freight",
       {.Loja = TFormaLoja::VORNSmart,
        .Pedidos = {{.Numero = 1,
                     .NumSite = 1,
                     .DescontoCentavos = 1,
                     .Linhas = {{.Produto = 0,
                                 .Lancamento = L::RemessaBonificada,
                                 .Qtd = 1,
                                 .QtdBonificada = 1,
                                 .PrecoDezMilesimos = 100,
                                 .DescontoCentavos = 1},
                                {.Produto = 1,
                                 .Lancamento = L::RemessaBonificada,
                                 .Qtd = 1,
                                 .QtdBonificada = 1,
                                 .PrecoDezMilesimos = 100}}},
                    {.Numero = 2,
                     .NumSite = 1,
                     .DescontoCentavos = 1,
                     .FreteCentavos = 1,
                     .Linhas = {{.Produto = 0,
                                 .Lancamento = L::VendaComBonificada,
                                 .Qtd = 2,
                                 .QtdBonificada = 1,
                                 .PrecoDezMilesimos = 475,
                                 .DescontoCentavos = 10}}}}}},
  };
  // One bench imports every fixed case in turn, so a case can also fail through what an earlier
  // import left behind.
  TBancadaDinheiro bancada;
  for (const TCaso& c : casos) {
    // Attaches the case name to any failure within this iteration, so a failing expectation names
    // its download.
    SCOPED_TRACE(c.Nome);
    // Comparing with an empty vector, rather than testing for emptiness, makes gtest print every
    // violation string of a failing case.
    EXPECT_EQ(bancada.Importar(c.Download).Violacoes, std::vector<std::string>{});
  }
}

}  // namespace
