// Operation 2's rules on the store order before it is written: special unit prices, the
// discount methodologies, the stock policy, batch assignment and the grouping split.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/uVariant.h"
#include "support/uLvArquivoPedidos.h"
#include "support/uPedidosGravados.h"
#include "support/uProcessoTeste.h"
#include "uRecebePedidoFixture.h"

namespace {

class RegrasPedidoTest : public RecebePedidoTest {
protected:
  struct TLinha {
    int Produto;
    double Qtd, Preco, Desconto;
  };

  void Limpar() {
    for (const char* tabela : {"PEDRES", "PEDPRO", "PEDPROLOTE", "PEDRES_FILA", "CADCLI"})
      erp.Exec(std::string("delete from ") + tabela);
    loja.Exec("delete from PARAMETROS_OPERACAO");
    loja.Exec("delete from LOGTAREFA");
  }
};

// --- Discount methodologies and unit prices ---------------------------------------------------

TEST_F(RegrasPedidoTest, DiscountMethodologies) {
  struct TCaso {
    const char* Nome;
    int Metodologia;
    double Cabecalho;
    std::vector<double> Linhas;  // line discounts sent, one line of 1 x 10.00 each
    std::vector<double> LinhasDepois;
    double CabecalhoDepois;
    double Frete = 0;
  } casos[] = {
      {"1 leaves everything", 1, 10, {1, 0, 0}, {1, 0, 0}, 10},
      {"2 moves the lines onto the header", 2, 0.5, {1, 2, 0}, {0, 0, 0}, 3.5},
      {"3 spreads the header back, shortfall on the first largest",
       3,
       10,
       {0, 0, 0},
       {3.34, 3.33, 3.33},
       0},
      {"3 with line discounts", 3, 1, {1, 1, 0}, {1, 1, 1}, 0},
      {"3 with every share 0.00: the first line", 3, 0.01, {0, 0, 0}, {0.01, 0, 0}, 0},
      // Shares of 0.0067 each round up to 0.01: the overshoot comes off the first largest.
      {"3 with a negative difference", 3, 0.02, {0, 0, 0}, {0, 0.01, 0.01}, 0},
      // A discount above the goods: no line below 0, the rest stays on the header, within the
      // freight.
      {"3 with more discount than goods", 3, 35, {0, 1, 0}, {10, 10, 10}, 6, 6},
  };
  int64_t numero = 100;
  for (const TCaso& c : casos) {
    SCOPED_TRACE(c.Nome);
    Limpar();
    Parametro(2, "METODOLOGIA_DE_DESCONTO", std::to_string(c.Metodologia));
    auto p = Pedido(++numero);
    p->ValorDesconto = c.Cabecalho;
    p->ValorFrete = c.Frete;
    for (double d : c.Linhas) ComItem(*p, 1, 10).ValorDesconto = d;
    TList<TPedido> lista;
    lista.push_back(std::move(p));
    ReceberDireto(lista);
    std::vector<double> depois;
    for (const auto& item : lista[0]->Itens->Items) depois.push_back(item->ValorDesconto);
    EXPECT_EQ(depois, c.LinhasDepois);
    EXPECT_DOUBLE_EQ(lista[0]->ValorDesconto, c.CabecalhoDepois);
    EXPECT_EQ(Linhas("select VALDESCONT from PEDRES"),
              std::vector<std::string>{FloatToStrDot(c.CabecalhoDepois)})
        << ::testing::PrintToString(LogPedidos());
  }
}

// Whether the shares round short or over, the lines carry exactly the header discount, none
// of them below 0.
TEST_F(RegrasPedidoTest, MethodologyThreeLineDiscountsAddUpToTheHeaderDiscount) {
  struct TCaso {
    const char* Nome;
    double Cabecalho;
    std::vector<double> Precos;  // one line of 1 unit each
  } casos[] = {
      {"three shares of 0.0067 round over", 0.02, {10, 10, 10}},
      {"seven shares of 0.0071 round over by 0.02", 0.05, {1, 1, 1, 1, 1, 1, 1}},
      {"six shares of 0.0067 round over by 0.02", 0.04, {1, 1, 1, 1, 1, 1}},
      {"three shares of 3.333 round short", 10, {10, 10, 10}},
      {"nine shares of 0.0033 all round to 0", 0.03, {1, 1, 1, 1, 1, 1, 1, 1, 1}},
      {"uneven lines", 1, {0.01, 0.01, 99.98}},
      {"shares of x.xx5", 0.5, {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3}},
      {"a large discount over odd prices", 99.99, {12.34, 56.78, 90.12, 3.45, 0.07}},
  };
  Parametro(2, "METODOLOGIA_DE_DESCONTO", "3");
  int64_t numero = 150;
  for (const TCaso& c : casos) {
    SCOPED_TRACE(c.Nome);
    Limpar();
    Setting(316, "2");  // the prices as they came
    Parametro(2, "METODOLOGIA_DE_DESCONTO", "3");
    auto p = Pedido(++numero);
    p->ValorDesconto = c.Cabecalho;
    for (double preco : c.Precos) ComItem(*p, 1, preco);
    TList<TPedido> lista;
    lista.push_back(std::move(p));
    ReceberDireto(lista);
    int64_t centavos = 0;
    for (const auto& item : lista[0]->Itens->Items) {
      EXPECT_GE(item->ValorDesconto, 0);
      EXPECT_DOUBLE_EQ(item->ValorDesconto, std::round(item->ValorDesconto * 100) / 100);
      centavos += std::llround(item->ValorDesconto * 100);
    }
    EXPECT_EQ(centavos, std::llround(c.Cabecalho * 100));
    EXPECT_EQ(Linhas("select VALDESCONT from PEDRES"), std::vector<std::string>{"0"})
        << ::testing::PrintToString(LogPedidos());
  }
}

TEST_F(RegrasPedidoTest, SpecialUnitPricesByOrderKind) {
  struct TCaso {
    const char* Nome;
    std::string Bonificado, SimplesRemessa;  // VALOR_BONIFICADO, VALOR_SIMPLES_REMESSA
    bool Brinde, Simples, Futura;
    std::string Puni;  // PedPro.PUNI of the line sent at 10.456
  } casos[] = {
      {"gift at 0,01", "0,01", "", true, false, false, "0.01"},
      {"gift at the product's cost", "PROCUSTO", "", true, false, false, "2.5"},
      {"gift, column name in any case", "procusto", "", true, false, false, "2.5"},
      {"gift, no such column", "XYZ", "", true, false, false, "10.46"},
      {"gift, a column name that is SQL", "PROCUSTO from CADPRO; --", "", true, false, false,
       "10.46"},
      {"normal sale: the setting is not used", "0,01", "", false, false, false, "10.46"},
      {"future sale rounded to the price places", "", "", false, false, true, "10.46"},
      {"gift and simple shipment: the simple-shipment value last", "0,01", "PROCUSTO", true, true,
       false, "2.5"},
  };
  Setting(316, "2");
  int64_t numero = 200;
  for (const TCaso& c : casos) {
    SCOPED_TRACE(c.Nome);
    Limpar();
    Parametro(2, "VALOR_BONIFICADO", c.Bonificado);
    Parametro(2, "VALOR_SIMPLES_REMESSA", c.SimplesRemessa);
    auto p = Pedido(++numero);
    p->PedidoDeBrinde = c.Brinde;
    p->PedidoDeSimplesRemessa = c.Simples;
    p->PedidoDeVendaFutura = c.Futura;
    ComItem(*p, 1, 10.456);
    TList<TPedido> lista;
    lista.push_back(std::move(p));
    ReceberDireto(lista);
    EXPECT_EQ(Linhas("select PUNI from PEDPRO"), std::vector<std::string>{c.Puni})
        << ::testing::PrintToString(LogPedidos());
    if (c.Brinde || c.Futura) {
      EXPECT_EQ(FloatToStrDot(lista[0]->Itens->Items[0]->ValorUnitario), c.Puni);
    }
  }
}

TEST_F(RegrasPedidoTest, APaymentTermOrPortfolioSettingThatIsNoNumberFailsTheRunBeforeAnyOrder) {
  for (const char* nome :
       {"CNDPGTO_BONIFICADO", "CNDPGTO_SIMPLES_REMESSA", "CNDPGTO_SIMPLES_REMESSA_BONIFICADA",
        "CARTEIRA_BONIFICADO", "CARTEIRA_SIMPLES_REMESSA", "CARTEIRA_SIMPLES_REMESSA_BONIFICADA"}) {
    SCOPED_TRACE(nome);
    Limpar();
    Parametro(2, nome, "um");
    auto normal = Pedido(1001);
    ComItem(*normal);
    Receber(std::move(normal));
    const std::vector<std::string> log = LogPedidos();
    ASSERT_EQ(log.size(), 1u) << ::testing::PrintToString(log);
    EXPECT_EQ(log[0].rfind("N:", 0), 0u) << log[0];
    EXPECT_NE(log[0].find("Erro ao ler parametro " + std::string(nome) +
                          "\r'um' não é um número inteiro válido"),
              std::string::npos)
        << log[0];
    EXPECT_EQ(Clientes(), 0);
  }
  // Blanks around a number are fine.
  Limpar();
  Parametro(2, "CNDPGTO_BONIFICADO", " 1 ");
  auto brinde = Pedido(1002);
  brinde->PedidoDeBrinde = true;
  ComItem(*brinde);
  Receber(std::move(brinde));
  EXPECT_EQ(Linhas("select CNDCOD from PEDRES"), std::vector<std::string>{"1"})
      << ::testing::PrintToString(LogPedidos());
}

TEST_F(RegrasPedidoTest, ABadPricePlacesSettingEndsTheRunBeforeAnyOrder) {
  Setting(316, "dois");
  Receber(Pedido());
  EXPECT_EQ(LogPedidos(), std::vector<std::string>{
                              "N:Erro ao executar operação: \r\rParâmetro 316 do VORNCorp: 'dois' "
                              "não é um número inteiro válido"});
  EXPECT_EQ(Clientes(), 0);
}

// --- Stock policy and batches ---------------------------------------------------------------

TEST_F(RegrasPedidoTest, StockPolicy) {
  struct TCaso {
    const char* Nome;
    int Opcao;
    std::vector<std::pair<int, double>> Itens;  // product, quantity
    std::vector<std::string> Log;               // lines before the outcome
    std::string Resultado;                      // the outcome line, beginning
    std::vector<std::string> Gravados;          // PedPro lines: product|quantity
  } casos[] = {
      {"no policy", 0, {{10, 50}}, {}, "S:Pedido numero 301", {"10|50"}},
      {"3: enough", 3, {{10, 5}, {20, 1}}, {}, "S:Pedido numero 302", {"10|5", "20|1"}},
      {"3: short",
       3,
       {{10, 1234.5}, {20, 1}, {20, 2}},
       {},
       // The lines of LAP-20 ask for 3 together.
       "N:ERRO NO PEDIDO 303: Estoque em falta para atender o pedido\r   Item CAN-10 QTD "
       "Solicitada 1.234,5, em estoque saldo de 1.000,5\r   Item LAP-20 QTD Solicitada 3, em "
       "estoque saldo de 2\r",
       {}},
      {"2: a short item dropped, lines of one product summed",
       2,
       {{10, 5}, {20, 2}, {20, 1}},
       {"N:Item de refêrencia LAP-20 sem estoque para atender o pedido do site 304"},
       "S:Pedido numero 304",
       {"10|5", "20|2"}},
      {"2: nothing left",
       2,
       {{20, 3}},
       {"N:Item de refêrencia LAP-20 sem estoque para atender o pedido do site 305"},
       "N:ERRO NO PEDIDO 305: O pedido do site 305 não tem nenhum item com estoque disponível",
       {}},
  };
  erp.Exec("update CADPRO set PRODISP = 1000.5 where PROCOD = 10");
  erp.Exec("update CADPRO set PRODISP = 2 where PROCOD = 20");
  erp.Exec("insert into NATOPE (NATCOD, ESTOQUE) values ('5910', 'N')");
  int64_t numero = 300;
  for (const TCaso& c : casos) {
    SCOPED_TRACE(c.Nome);
    Limpar();
    Parametro(2, "OPCAO_ESTOQUE", std::to_string(c.Opcao));
    auto p = Pedido(++numero);
    for (const auto& [produto, qtd] : c.Itens) ComItem(*p, qtd, 1, produto);
    Receber(std::move(p));
    std::vector<std::string> log = LogPedidos();
    ASSERT_EQ(log.size(), c.Log.size() + 1) << ::testing::PrintToString(log);
    EXPECT_EQ(log.back().rfind(c.Resultado, 0), 0u) << log.back();
    log.pop_back();
    EXPECT_EQ(log, c.Log);
    EXPECT_EQ(Linhas("select PPRO, PQTD from PEDPRO order by PSEQ"), c.Gravados);
  }

  // An order whose fiscal operation moves no stock is not checked.
  Limpar();
  Parametro(2, "OPCAO_ESTOQUE", "3");
  auto brinde = Pedido(399);
  brinde->PedidoDeBrinde = true;
  ComItem(*brinde, 5000);
  Receber(std::move(brinde));
  EXPECT_EQ(Linhas("select PQTD from PEDPRO"), std::vector<std::string>{"5000"});
}

TEST_F(RegrasPedidoTest, BatchesAreAssignedAndBookedOnce) {
  erp.Exec("update CADEMP set CONTR_LOTE = 'S'");
  // Free 6 in L1 (expiring first) and 8 in L2 (10 less the site's 2).
  erp.Exec("insert into PROLOTE (PROCOD, LOTE, QTDE, DTVALID, H7_QLOCALSITE) values (10, 'L1', "
           "6, current_date + 10, null)");
  erp.Exec("insert into PROLOTE (PROCOD, LOTE, QTDE, DTVALID, H7_QLOCALSITE) values (10, 'L2', "
           "10, current_date + 90, 2)");
  Parametro(2, "OPCAO_LOTE", "2");
  auto p = Pedido();
  ComItem(*p, 10);
  ComItem(*p, 5);  // the same product again: only what the first line left
  Receber(std::move(p));
  ASSERT_EQ(LogPedidos().size(), 1u);
  EXPECT_EQ(LogPedidos()[0].rfind("S:Pedido numero 1001", 0), 0u) << LogPedidos()[0];
  EXPECT_EQ(Linhas("select LOTE, QTD from PEDPROLOTE order by LOTE, QTD"),
            (std::vector<std::string>{"L1|6", "L2|4", "L2|4"}));
  EXPECT_EQ(Linhas("select LOTE, QTDE from PROLOTE order by LOTE"),
            (std::vector<std::string>{"L1|0", "L2|2"}));
  // 14 of the 15 units out of batches, one pending.
  EXPECT_EQ(Linhas("select PROSAI, PROPEND from CADPRO where PROCOD = 10"),
            std::vector<std::string>{"14|1"});
}

// --- Grouping split -------------------------------------------------------------------------

TEST_F(RegrasPedidoTest, TheGroupingSplitMovesTheGroupsItemsIntoACopy) {
  erp.Exec("update CADPRO set PROGRU = 5 where PROCOD = 10");
  erp.Exec("update CADPRO set PROGRU = 6 where PROCOD = 20");
  struct TCaso {
    const char* Nome;
    std::string Grupos;
    std::vector<int> Produtos;
    std::vector<std::string> Pedidos;  // B5_LOJAVIRTUAL_NUMERO|products, by PEDNUM
  } casos[] = {
      {"no groups", "", {10, 20}, {"LJ1001|10,20"}},
      {"every item in the groups", "6,5", {10, 20}, {"LJ1001|10,20"}},
      {"a mixed order", "5", {10, 20, 10}, {"LJ1001|20", "Agrupamento -> LJ1001|10,10"}},
      {"codes are not trimmed", " 5", {10, 20}, {"LJ1001|10,20"}},
      {"empty entries match nothing", ",7,", {10, 20}, {"LJ1001|10,20"}},
  };
  for (const TCaso& c : casos) {
    SCOPED_TRACE(c.Nome);
    Limpar();
    Parametro(2, "AGRUPAR_POR_GRUPO", c.Grupos);
    auto p = Pedido();
    for (int produto : c.Produtos) ComItem(*p, 1, 10, produto);
    Receber(std::move(p));
    EXPECT_EQ(Linhas("select r.B5_LOJAVIRTUAL_NUMERO || '|' || list(p.PPRO, ',') from PEDRES r "
                     "join PEDPRO p on p.PNUM = r.PEDNUM group by r.PEDNUM, "
                     "r.B5_LOJAVIRTUAL_NUMERO order by r.PEDNUM"),
              c.Pedidos)
        << ::testing::PrintToString(LogPedidos());
  }
}

// A platform order split in two is one order for the store: freight and taxes stay on the
// order written first, the header discount is shared by the parts' goods to the cent (the
// remainder on the part with the most goods), whatever the discount methodology. No part
// and no line goes below zero, also when the discount is more than the smaller part's goods.
TEST_F(RegrasPedidoTest, ASplitOrdersHeaderDiscountIsSharedByItsPartsGoods) {
  Setting(316, "2");
  erp.Exec("update CADPRO set PROGRU = 5 where PROCOD = 10");
  const struct TCaso {
    const char* Nome;
    std::vector<TLinha> Itens;  // product 10 is the grouped one
    double Desconto, Frete;
    // Methodology 1: VALDESCONT of "LJ1001" and of "Agrupamento -> LJ1001".
    std::vector<std::string> Partes;
  } casos[] = {
      {"a coupon above the smaller part",
       {{10, 1, 90, 0}, {20, 1, 10, 0}},
       20,
       15,
       {"LJ1001|10|2|15", "Agrupamento -> LJ1001|90|18|0"}},
      {"cents left over go to the larger part",
       {{10, 3, 33.33, 0}, {20, 3, 0.01, 0}},
       50,
       0,
       {"LJ1001|0.03|0.01|0", "Agrupamento -> LJ1001|99.99|49.99|0"}},
      {"a third each way, the remainder on the most goods",
       {{20, 1, 10, 0}, {10, 2, 10, 0}},
       10,
       0,
       {"LJ1001|10|3.33|0", "Agrupamento -> LJ1001|20|6.67|0"}},
      {"line discounts count against the goods",
       {{10, 2, 45, 10}, {20, 1, 20, 0}},
       50,
       5,
       {"LJ1001|20|10|5", "Agrupamento -> LJ1001|80|40|0"}},
      {"the whole goods as discount",
       {{10, 1, 90, 0}, {20, 1, 10, 0}},
       100,
       15,
       {"LJ1001|10|10|15", "Agrupamento -> LJ1001|90|90|0"}},
  };
  auto soma = [&](const std::string& pExpressao, const char* pTabela) {
    return ScalarOf(*erpConn, "select coalesce(sum(" + pExpressao + "), 0) from " + pTabela)
        .AsFloat();
  };
  for (const TCaso& c : casos) {
    double mercadorias = 0;
    for (const TLinha& l : c.Itens) mercadorias += l.Qtd * l.Preco - l.Desconto;
    for (int metodologia : {1, 2, 3}) {
      SCOPED_TRACE(std::string(c.Nome) + ", methodology " + std::to_string(metodologia));
      Limpar();
      Parametro(2, "AGRUPAR_POR_GRUPO", "5");
      Parametro(2, "METODOLOGIA_DE_DESCONTO", std::to_string(metodologia));
      auto p = Pedido();
      p->ValorFrete = c.Frete;
      p->ValorImpostos = 3;
      p->ValorDesconto = c.Desconto;
      for (const TLinha& l : c.Itens)
        ComItem(*p, l.Qtd, l.Preco, l.Produto).ValorDesconto = l.Desconto;
      TList<TPedido> lista;
      lista.push_back(std::move(p));
      ReceberDireto(lista);
      ASSERT_EQ(lista.size(), 2u);
      EXPECT_DOUBLE_EQ(lista[0]->ValorImpostos, 3);
      EXPECT_DOUBLE_EQ(lista[1]->ValorImpostos, 0);
      if (metodologia == 1) {
        EXPECT_EQ(Linhas("select B5_LOJAVIRTUAL_NUMERO, PEDTOT, VALDESCONT, VALFRETE from PEDRES "
                         "order by PEDNUM"),
                  c.Partes)
            << ::testing::PrintToString(LogPedidos());
      }
      // No ERP order and no line below zero.
      EXPECT_EQ(Linhas("select B5_LOJAVIRTUAL_NUMERO from PEDRES where PEDTOT - VALDESCONT < 0"),
                std::vector<std::string>{});
      EXPECT_EQ(Linhas("select PPRO from PEDPRO where PUNI < 0"), std::vector<std::string>{});
      // The parts add up to the platform order, to the cent.
      EXPECT_EQ(Linhas("select count(*) from PEDRES"), std::vector<std::string>{"2"});
      EXPECT_NEAR(soma("PEDTOT - VALDESCONT", "PEDRES"), mercadorias - c.Desconto, 0.001);
      EXPECT_NEAR(soma("VALFRETE", "PEDRES"), c.Frete, 0.001);
      if (metodologia == 3) {
        EXPECT_NEAR(soma("VALDESCONT", "PEDRES"), 0, 0.001);  // on the lines
      }
    }
  }
}

// A simple-shipment or gift order split in two and repriced by its setting: each line's
// discount and its share of the header's (shared at the store's prices) scale with the
// line's goods, on the part the line is in, whatever the methodology; no line below zero.
TEST_F(RegrasPedidoTest, ARepricedSplitOrdersDiscountIsScaledWithEachLine) {
  Setting(316, "2");
  erp.Exec("update CADPRO set PROGRU = 5 where PROCOD = 10");  // costs 2.50; product 20 0.80
  const struct {
    const char* Valor;
    double Preco10, Preco20;  // the unit prices the setting gives the products
    // Per header discount 0.5, 5 and 50: the discounts of "LJ1001" (the pencil: 1 x 20.00
    // less 3.00) and of its copy (the pens: 2 x 40.00 less 2.00), in cents.
    int64_t Descontos[3][2];
  } precos[] = {{"2,5", 2.5, 2.5, {{39, 15}, {49, 38}, {149, 269}}},
                {"0,01", 0.01, 0.01, {{0, 0}, {0, 0}, {1, 1}}},
                {"PROCUSTO", 2.5, 0.8, {{12, 15}, {16, 38}, {48, 269}}}};
  const double descontos[] = {0.5, 5.0, 50.0};
  for (const bool brinde : {false, true})
    for (const auto& preco : precos)
      for (const int metodologia : {1, 2, 3})
        for (size_t d = 0; d < 3; ++d) {
          const double desconto = descontos[d];
          SCOPED_TRACE(std::string(brinde ? "gift" : "simple shipment") + " at " + preco.Valor +
                       ", methodology " + std::to_string(metodologia) + ", discount " +
                       std::to_string(desconto));
          Limpar();
          Parametro(2, "AGRUPAR_POR_GRUPO", "5");
          Parametro(2, "METODOLOGIA_DE_DESCONTO", std::to_string(metodologia));
          Parametro(2, brinde ? "VALOR_BONIFICADO" : "VALOR_SIMPLES_REMESSA", preco.Valor);
          auto p = Pedido();
          p->PedidoDeBrinde = brinde;
          p->PedidoDeSimplesRemessa = !brinde;
          p->ValorFrete = 15;
          p->ValorDesconto = desconto;
          ComItem(*p, 2, 40, 10).ValorDesconto = 2;
          ComItem(*p, 1, 20, 20).ValorDesconto = 3;
          TList<TPedido> lista;
          lista.push_back(std::move(p));
          ReceberDireto(lista, 15);

          const std::vector<TPedidoGravado> pedidos = PedidosGravados(*erpConn);
          ASSERT_EQ(pedidos.size(), 2u) << ::testing::PrintToString(LogPedidos());
          EXPECT_EQ(pedidos[0].Numero, "LJ1001");  // the pencil, with the freight
          const TTotaisGravados totais = Totais(pedidos);
          EXPECT_GE(totais.MenorPreco, 0);
          EXPECT_GE(totais.MenoresMercadorias, 0);
          for (size_t i = 0; i < 2; ++i) {
            EXPECT_LE(pedidos[i].Desconto, pedidos[i].Mercadorias);
            EXPECT_EQ(pedidos[i].Desconto + pedidos[i].DescontoDasLinhas(), preco.Descontos[d][i])
                << pedidos[i].Numero;
          }
          EXPECT_EQ(totais.Bruto, Centavos(2 * preco.Preco10 + preco.Preco20));
          EXPECT_EQ(totais.Frete, Centavos(15));
        }
}

// A line's discount is capped at what its unit price can carry at the price places, so that
// none goes below zero, and the discounts still add up to the order's to the cent where the
// price places leave the prices as they came: what the lines cannot take stays on the
// header, within the goods.
TEST_F(RegrasPedidoTest, NoUnitPriceBelowZeroAtAnyPricePlaces) {
  erp.Exec("update CADPRO set PROGRU = 5 where PROCOD = 20");
  const struct TCaso {
    const char* Nome;
    int Metodologia;
    std::vector<TLinha> Itens;
    double Desconto;
  } casos[] = {
      {"methodology 3, the discount all the goods", 3, {{10, 3, 0.1685, 0}, {20, 1, 1, 0}}, 1.51},
      {"methodology 3, one line's goods as discount", 3, {{10, 3, 0.1685, 0}}, 0.51},
      {"a line discount of its goods rounded up", 1, {{10, 3, 0.1685, 0.51}, {20, 1, 1, 0}}, 0},
      {"a line discount above its goods", 1, {{10, 1, 5, 7.5}, {20, 2, 5, 0}}, 1},
      {"lines at prices with four places", 3, {{10, 7, 0.3337, 0}, {20, 3, 1.0001, 0}}, 5.34},
  };
  for (const TCaso& c : casos)
    for (const char* casas : {"4", "2", "0"})
      for (const char* grupos : {"", "5"}) {
        SCOPED_TRACE(std::string(c.Nome) + ", " + casas + " places" + (*grupos ? ", split" : ""));
        Limpar();
        Setting(316, casas);
        Parametro(2, "METODOLOGIA_DE_DESCONTO", std::to_string(c.Metodologia));
        Parametro(2, "AGRUPAR_POR_GRUPO", grupos);
        auto p = Pedido();
        p->ValorDesconto = c.Desconto;
        double descontoTotal = c.Desconto;
        for (const TLinha& l : c.Itens) {
          ComItem(*p, l.Qtd, l.Preco, l.Produto).ValorDesconto = l.Desconto;
          descontoTotal += l.Desconto;
        }
        TList<TPedido> lista;
        lista.push_back(std::move(p));
        ReceberDireto(lista);
        int64_t centavos = 0;
        for (const auto& pedido : lista) {
          centavos += Centavos(pedido->ValorDesconto);
          for (const auto& item : pedido->Itens->Items) centavos += Centavos(item->ValorDesconto);
        }
        // At four places every price stays as it came; fewer round some, and their lines'
        // discounts scale with them.
        if (std::string(casas) == "4") {
          EXPECT_EQ(centavos, Centavos(descontoTotal));
        } else {
          EXPECT_LE(centavos, Centavos(descontoTotal));
        }
        const std::vector<TPedidoGravado> pedidos = PedidosGravados(*erpConn);
        ASSERT_EQ(pedidos.size(), lista.size()) << ::testing::PrintToString(LogPedidos());
        for (size_t i = 0; i < pedidos.size(); ++i) {
          SCOPED_TRACE(pedidos[i].Numero);
          EXPECT_GE(pedidos[i].MenorPreco, 0);
          EXPECT_LE(pedidos[i].Desconto, pedidos[i].Mercadorias);
          EXPECT_EQ(pedidos[i].Desconto, Centavos(lista[i]->ValorDesconto));
        }
      }
}

// Each discount stays on the value the store gave it on: a line's on its line, the header's
// shared by the lines' goods at the store's prices; a price rule scales a line's share with
// the line, a line dropped for want of stock takes its share along, and nothing moves to
// another part or another platform order. Rows: number|PEDTOT|VALDESCONT, in PEDNUM order.
TEST_F(RegrasPedidoTest, EachDiscountStaysOnTheValueItWasGivenOn) {
  enum TTipo { Venda, Brinde, SimplesRemessa };
  struct TParte {
    std::string Numero;  // B5_LOJAVIRTUAL_NUMERO, with the connector's prefix
    TTipo Tipo;
    double Desconto, Frete;
    std::vector<TLinha> Itens;
  };
  const struct TCaso {
    const char* Nome;
    int Loja;
    std::vector<std::pair<const char*, const char*>> Parametros;  // of operation 2
    const char* Casas;
    std::vector<TParte> Partes;
    std::vector<std::string> Pedidos;
    std::vector<std::string> Precos;  // every PUNI, in PSEQ order; unchecked when empty
  } casos[] = {
      // Store 10: two platform orders of one sequential number in one download.
      {"two orders of one sequential number keep their own discounts",
       10,
       {},
       "2",
       {{"V-61", Venda, 50, 0, {{10, 1, 100, 0}}}, {"V-62", Venda, 0, 0, {{10, 1, 100, 0}}}},
       {"V-61|100|50", "V-62|100|0"},
       {}},
      {"a free gift stays free at 0,01 and leaves the sale alone",
       10,
       {{"VALOR_BONIFICADO", "0,01"}},
       "2",
       {{"V-70", Venda, 0, 0, {{20, 1, 80, 0}}},
        {"BONIFICADO DE -> V-70", Brinde, 0, 0, {{10, 1, 10, 10}}}},
       {"V-70|80|0", "BONIFICADO DE -> V-70|0|0"},
       {"80", "0"}},
      {"a discounted simple-shipment line at PROCUSTO keeps its discount scaled",
       10,
       {{"VALOR_SIMPLES_REMESSA", "PROCUSTO"}},
       "2",
       {{"V-71", Venda, 0, 0, {{20, 1, 80, 0}}},
        {"SIMPLES REMESSA DE -> V-71", SimplesRemessa, 0, 0, {{10, 1, 20, 20}}}},
       {"V-71|80|0", "SIMPLES REMESSA DE -> V-71|0|0"},
       {"80", "0"}},
      {"the header discount shared at the store's prices, the repriced share scaled",
       10,
       {{"VALOR_SIMPLES_REMESSA", "0,01"}},
       "2",
       {{"V-72", Venda, 20, 0, {{20, 1, 10, 0}}},
        {"SIMPLES REMESSA DE -> V-72", SimplesRemessa, 0, 0, {{10, 2, 50, 0}}}},
       {"V-72|10|1.82", "SIMPLES REMESSA DE -> V-72|0.02|0"},
       {"10", "0.01"}},
      {"a short line dropped takes its share of the coupon",
       5,
       {{"OPCAO_ESTOQUE", "2"}},
       "2",
       {{"LJ1001", Venda, 20, 0, {{10, 1, 90, 0}, {20, 1, 10, 0}}}},
       {"LJ1001|10|2"},
       {"10"}},
      {"a short line dropped, methodology 3",
       5,
       {{"OPCAO_ESTOQUE", "2"}, {"METODOLOGIA_DE_DESCONTO", "3"}},
       "2",
       {{"LJ1001", Venda, 20, 0, {{10, 1, 90, 0}, {20, 1, 10, 0}}}},
       {"LJ1001|8|0"},
       {"8"}},
      {"a repriced gift order scales its line discount",
       5,
       {{"VALOR_BONIFICADO", "0,01"}},
       "2",
       {{"LJ1001", Brinde, 0, 0, {{10, 3, 10, 3}}}},
       {"LJ1001|0.03|0"},
       {"0.01"}},
      {"at four places the cent a line cannot carry stays on its own order",
       10,
       {},
       "4",
       {{"V-73", Venda, 0, 0, {{20, 1, 10, 10}}},
        {"BONIFICADO DE -> V-73", Brinde, 0, 0, {{10, 2, 0.1685, 0.34}}}},
       {"V-73|0|0", "BONIFICADO DE -> V-73|0.01|0.01"},
       {"0", "0.0035"}},
      {"at no price places a sale's discount goes with its rounded price",
       5,
       {},
       "0",
       {{"LJ1001", Venda, 0, 0, {{10, 1, 9.6, 4.8}}}},
       {"LJ1001|5|0"},
       {"5"}},
      {"a repriced gift's header share scaled: free stays free",
       5,
       {{"VALOR_BONIFICADO", "PROCUSTO"}},
       "4",
       {{"LJ1001", Brinde, 0.01, 0, {{10, 1, 0.01, 0}}}},
       {"LJ1001|2.5|2.5"},
       {"2.5"}},
      {"a repriced simple shipment's line and share scaled together",
       5,
       {{"VALOR_SIMPLES_REMESSA", "0,01"}},
       "2",
       {{"LJ1001", SimplesRemessa, 0.01, 0, {{10, 1, 0.02, 0.01}}}},
       {"LJ1001|0|0"},
       {"0"}},
      {"a discount above the goods goes on the freight",
       5,
       {},
       "2",
       {{"LJ1001", Venda, 30, 15, {{10, 1, 20, 0}}}},
       {"LJ1001|20|30"},
       {"20"}},
  };
  erp.Exec("update CADPRO set PRODISP = 0 where PROCOD = 10");
  erp.Exec("update CADPRO set PRODISP = 100 where PROCOD = 20");
  for (const TCaso& c : casos) {
    SCOPED_TRACE(c.Nome);
    Limpar();
    Setting(316, c.Casas);
    for (const auto& [nome, valor] : c.Parametros) Parametro(2, nome, valor);
    TList<TPedido> lista;
    for (const TParte& parte : c.Partes) {
      auto p = Pedido(600);  // one sequential number for every order
      const std::string numero = parte.Numero.substr(parte.Numero.rfind(' ') + 1);
      p->NumeroDoPedidoNaLoja = parte.Numero;
      p->NumeroPuroDaLoja = numero;
      p->NomeDoArquivoDeOrigem.clear();
      p->PedidoDeBrinde = parte.Tipo == Brinde;
      p->PedidoDeSimplesRemessa = parte.Tipo == SimplesRemessa;
      p->ValorDesconto = parte.Desconto;
      p->ValorFrete = parte.Frete;
      for (const TLinha& l : parte.Itens)
        ComItem(*p, l.Qtd, l.Preco, l.Produto).ValorDesconto = l.Desconto;
      lista.push_back(std::move(p));
    }
    ReceberDireto(lista, c.Loja);
    EXPECT_EQ(Linhas("select B5_LOJAVIRTUAL_NUMERO, PEDTOT, VALDESCONT from PEDRES order by "
                     "PEDNUM"),
              c.Pedidos)
        << ::testing::PrintToString(LogPedidos());
    if (!c.Precos.empty()) {
      EXPECT_EQ(Linhas("select PUNI from PEDPRO order by PSEQ"), c.Precos);
    }
  }
}

// A discount above the goods and the freight cannot be written without a total below zero:
// the platform order is refused, every part of it, with nothing written.
TEST_F(RegrasPedidoTest, ADiscountAboveTheGoodsAndTheFreightRefusesTheOrder) {
  Setting(316, "2");
  erp.Exec("update CADPRO set PROGRU = 5 where PROCOD = 10");
  Parametro(2, "AGRUPAR_POR_GRUPO", "5");
  auto p = Pedido();
  p->ValorDesconto = 40;
  p->ValorFrete = 5;
  ComItem(*p, 1, 20, 10);
  ComItem(*p, 1, 10, 20).ValorDesconto = 1;
  Receber(std::move(p));
  EXPECT_EQ(Linhas("select count(*) from PEDRES"), std::vector<std::string>{"0"});
  EXPECT_EQ(Clientes(), 0);
  const std::string recusa = "O desconto de 41,00 passa das mercadorias (30,00) mais o frete "
                             "(5,00); o pedido não foi importado";
  EXPECT_EQ(LogPedidos(), (std::vector<std::string>{"N:ERRO NO PEDIDO 1001: " + recusa,
                                                    "N:ERRO NO PEDIDO 1001: " + recusa}));
}

// The store hears of a platform order split in two once per run, after both parts were
// tried: nothing (or one failure for the file-fed stores 9 and 12) while a part fails, one
// success once both are in, a part found in the ERP counting as in and never as a failure.
// The report by customer order reference follows the same rule.
TEST_F(RegrasPedidoTest, ASplitOrderIsReportedOnceByTheOutcomeOfAllItsParts) {
  {
    std::ofstream ini(home / "Connection.INI", std::ios::app);
    WriteConnectionSections(ini, erp, loja);
  }
  erp.Exec("update CADPRO set PROGRU = 5 where PROCOD = 10");
  const std::string encaminhado =
      "MudarSituacaoPedido|9001|complete|Pedido Número 9001 Encaminhado para o Distribuidor";
  const struct {
    int Loja;
    std::string PedCli;
    std::vector<std::string> Falha, Sucesso, JaImportado;
  } casos[] = {
      // The ERP order's PEDCLI names the store order: the reference report too.
      {5, "9001", {}, {encaminhado, encaminhado}, {encaminhado}},
      {9,
       "",
       {"MudarSituacaoPedido|9001|ERRO|9001.txt"},
       {"MudarSituacaoPedido|9001|OK|9001.txt"},
       {"MudarSituacaoPedido|9001|OK|9001.txt"}},
      {12,
       "",
       {"MudarSituacaoPedido|9001|ERRO|9001.txt"},
       {"MudarSituacaoPedido|9001|OK|9001.txt"},
       {"MudarSituacaoPedido|9001|OK|9001.txt"}},
  };
  auto executar = [&] {
    loja.Exec("delete from LOGTAREFA");
    TProcessoTeste processo(VARNHOLT_PEDIDO_WORKER, {"TAREFA", "1"},
                            {"VARNHOLT_HOME=" + home.string()});
    const TProcessoTeste::TFim fim = processo.Aguardar();
    EXPECT_FALSE(fim.PorSinal) << fim.Saida;
    EXPECT_EQ(fim.Codigo, 0) << fim.Saida;
  };
  auto relatos = [&] {
    std::vector<std::string> r;
    for (const TLinhaDiario& l : TLvArquivoPedidos::LerDiario(home.string())) {
      std::string linha = l.Metodo;
      for (const std::string& a : l.Argumentos) linha += "|" + a;
      if (l.Metodo == "MudarSituacaoPedido") r.push_back(linha);
    }
    std::filesystem::remove(home / TLvArquivoPedidos::ArquivoDiario);  // offered again
    return r;
  };
  auto duplicados = [&] {
    const std::vector<std::string> log = LogPedidos();
    return std::count_if(log.begin(), log.end(), [](const std::string& l) {
      return l.find(" do site ja foi baixado para o pedido do vorn numero ") != std::string::npos;
    });
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Loja);
    Limpar();
    loja.Exec("update TAREFA set IDLOJA = " + std::to_string(c.Loja) + " where IDTAREFA = 1");
    erp.Exec("update CADPRO set INATIVO = 'S' where PROCOD = 20");
    Parametro(2, "AGRUPAR_POR_GRUPO", "5");
    Parametro(2, "ACEITA_PRODUTO_INATIVO", "N");
    Gravar(home / TLvArquivoPedidos::ArquivoPedidos, R"([
      {"NumSite": 9001, "NumeroDoPedidoNaLoja": "W9001", "FormaPagamento": "A vista",
       "NomeDoArquivoDeOrigem": "9001.txt", "PedCli": ")" +
                                                         c.PedCli + R"(",
       "Itens": [{"ProCod": 10, "ProRef": "CAN-10", "PREF": "CAN-10", "QTD": 1, "ValorUnitario": 10},
                 {"ProCod": 20, "ProRef": "LAP-20", "PREF": "LAP-20", "QTD": 2, "ValorUnitario": 1}],
       "Cliente": {"Nome": "Ana Souza", "CPF": "11122233344", "FisJur": "F", "Cep": "88101000",
                   "Cidade": "São José", "UF": "SC", "EntCidade": "", "EntUF": ""}}
    ])");

    executar();  // the pencils' part fails
    EXPECT_EQ(Linhas("select B5_LOJAVIRTUAL_NUMERO from PEDRES"),
              std::vector<std::string>{"Agrupamento -> W9001"});
    EXPECT_EQ(relatos(), c.Falha);

    erp.Exec("update CADPRO set INATIVO = 'N' where PROCOD = 20");
    executar();  // the missing part imported, the other found
    EXPECT_EQ(Linhas("select B5_LOJAVIRTUAL_NUMERO from PEDRES order by PEDNUM"),
              (std::vector<std::string>{"Agrupamento -> W9001", "W9001"}));
    EXPECT_EQ(relatos(), c.Sucesso);
    EXPECT_EQ(duplicados(), 1) << ::testing::PrintToString(LogPedidos());

    executar();  // offered again when wholly in the ERP: a success, never a failure
    EXPECT_EQ(Linhas("select count(*) from PEDRES"), std::vector<std::string>{"2"});
    EXPECT_EQ(relatos(), c.JaImportado);
    EXPECT_EQ(duplicados(), 2) << ::testing::PrintToString(LogPedidos());
  }
}

}  // namespace
