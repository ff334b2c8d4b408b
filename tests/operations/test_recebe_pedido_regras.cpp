// Operation 2's rules on the store order before it is written: special unit prices, the
// discount methodologies, the stock policy, batch assignment and the grouping split.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/uVariant.h"
#include "support/uLvArquivoPedidos.h"
#include "support/uProcessoTeste.h"
#include "uRecebePedidoFixture.h"

namespace {

class RegrasPedidoTest : public RecebePedidoTest {
protected:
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
      {"3 with a negative difference", 3, 0.02, {0, 0, 0}, {0.01, 0.01, 0.01}, 0},
  };
  int64_t numero = 100;
  for (const TCaso& c : casos) {
    SCOPED_TRACE(c.Nome);
    Limpar();
    Parametro(2, "METODOLOGIA_DE_DESCONTO", std::to_string(c.Metodologia));
    auto p = Pedido(++numero);
    p->ValorDesconto = c.Cabecalho;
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
       "N:ERRO NO PEDIDO 303: Estoque em falta para atender o pedido\r   Item CAN-10 QTD "
       "Solicitada 1.234,5, em estoque saldo de 1.000,5\r   Item LAP-20 QTD Solicitada 2, em "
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

// A platform order split in two is one order for the store: it is reported only once both
// parts are in the ERP, so a part that failed comes again and only it is imported.
TEST_F(RegrasPedidoTest, ASplitOrderIsReportedOnlyWhenEveryPartIsInTheERP) {
  {
    std::ofstream ini(home / "Connection.INI", std::ios::app);
    WriteConnectionSections(ini, erp, loja);
  }
  erp.Exec("update CADPRO set PROGRU = 5 where PROCOD = 10");
  erp.Exec("update CADPRO set INATIVO = 'S' where PROCOD = 20");
  Parametro(2, "AGRUPAR_POR_GRUPO", "5");
  Parametro(2, "ACEITA_PRODUTO_INATIVO", "N");
  Gravar(home / TLvArquivoPedidos::ArquivoPedidos, R"([
    {"NumSite": 9001, "NumeroDoPedidoNaLoja": "W9001", "FormaPagamento": "A vista",
     "Itens": [{"ProCod": 10, "ProRef": "CAN-10", "PREF": "CAN-10", "QTD": 1, "ValorUnitario": 10},
               {"ProCod": 20, "ProRef": "LAP-20", "PREF": "LAP-20", "QTD": 2, "ValorUnitario": 1}],
     "Cliente": {"Nome": "Ana Souza", "CPF": "11122233344", "FisJur": "F", "Cep": "88101000",
                 "Cidade": "São José", "UF": "SC", "EntCidade": "", "EntUF": ""}}
  ])");
  auto executar = [&] {
    TProcessoTeste processo(VARNHOLT_PEDIDO_WORKER, {"TAREFA", "1"},
                            {"VARNHOLT_HOME=" + home.string()});
    const TProcessoTeste::TFim fim = processo.Aguardar();
    ASSERT_FALSE(fim.PorSinal) << fim.Saida;
    EXPECT_EQ(fim.Codigo, 0) << fim.Saida;
  };
  auto relatos = [&] {
    std::vector<std::string> r;
    for (const TLinhaDiario& l : TLvArquivoPedidos::LerDiario(home.string())) {
      std::string linha = l.Metodo;
      for (const std::string& a : l.Argumentos) linha += "|" + a;
      r.push_back(linha);
    }
    return r;
  };

  executar();  // the pencils' part fails: the store is told nothing
  EXPECT_EQ(Linhas("select B5_LOJAVIRTUAL_NUMERO from PEDRES"),
            std::vector<std::string>{"Agrupamento -> W9001"});
  EXPECT_TRUE(relatos().empty()) << ::testing::PrintToString(relatos());

  erp.Exec("update CADPRO set INATIVO = 'N' where PROCOD = 20");
  loja.Exec("delete from LOGTAREFA");
  executar();  // the missing part imported, the other found: now the store hears of it
  EXPECT_EQ(Linhas("select B5_LOJAVIRTUAL_NUMERO from PEDRES order by PEDNUM"),
            (std::vector<std::string>{"Agrupamento -> W9001", "W9001"}));
  EXPECT_EQ(relatos(), std::vector<std::string>{"MudarSituacaoPedido|9001|complete|Pedido Número "
                                                "9001 Encaminhado para o Distribuidor"});
  const std::vector<std::string> log = LogPedidos();
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string& l) {
                            return l.find(
                                       " do site ja foi baixado para o pedido do vorn numero ") !=
                                   std::string::npos;
                          }),
            1)
      << ::testing::PrintToString(log);

  loja.Exec("delete from LOGTAREFA");
  executar();
  EXPECT_EQ(LogPedidos(), std::vector<std::string>{"S:Não existem Pedidos para importar"});
}

}  // namespace
