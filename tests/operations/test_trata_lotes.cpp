// The batches a received order's items get: which ERP batches each option takes, in what
// order, how far they go, and that lines and copies of one product do not share units.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/uDateTime.h"
#include "common/uVariant.h"
#include "data/uDBCommand.h"
#include "model/uPedido.h"
#include "operations/uTrataLotes.h"
#include "support/uTestDatabase.h"

namespace {

class TrataLotesTest : public ::testing::Test {
protected:
  void SetUp() override {
    erpConn = erp.Connect();
    lojaConn = loja.Connect();
    hoje = erpConn->getCurrentDate();
  }

  // A batch of pProCod expiring pDias from the server's today, its other columns as the
  // assignments pColunas set them (all NULL otherwise).
  void Lote(int pProCod, const std::string& pLote, int pDias, const std::string& pColunas) {
    ICommandPtr cmd = erpConn->CreateCommand();
    cmd->SetCommandText("insert into PROLOTE (PROCOD, LOTE, DTVALID) values (:P, :L, current_date "
                        "+ cast(:D as integer))");
    cmd->SetParam("P", pProCod);
    cmd->SetParam("L", pLote);
    cmd->SetParam("D", pDias);
    cmd->ExecuteCommand();
    erp.Exec("update PROLOTE set " + pColunas + " where PROCOD = " + std::to_string(pProCod) +
             " and LOTE = '" + pLote + "'");
  }

  static TItemPedido& Item(TPedido& pPedido, int pProCod, double pQtd) {
    auto item = std::make_unique<TItemPedido>();
    item->Produto->ProCod = pProCod;
    item->QTD = pQtd;
    pPedido.Itens->Add(std::move(item));
    return *pPedido.Itens->Items.back();
  }

  void Preencher(TPedido& pPedido, int pOpcao, const std::string& pOrdem = {}) {
    TTrataLotes(*lojaConn, *erpConn, pOpcao, pOrdem).PreencheLotes(pPedido, 1);
  }

  TDate Dia(int pDias) const { return TDate(hoje.Value + pDias); }

  // "LOTE:QTDE" of each batch of a list.
  static std::vector<std::string> Resumo(const std::vector<TLote>& pLotes) {
    std::vector<std::string> r;
    for (const TLote& l : pLotes) r.push_back(l.Lote + ":" + FloatToStrDot(l.QTDE));
    return r;
  }

  TTestDatabase erp{TTestSchema::Erp};
  TTestDatabase loja{TTestSchema::Integration};
  std::unique_ptr<TDBConnection> erpConn, lojaConn;
  TDate hoje;
};

using Lista = std::vector<std::string>;

TEST_F(TrataLotesTest, ItemsTakeTheSoonestExpiringFreeUnitsUntilCovered) {
  Lote(10, "B", 30,
       "QTDE = 12, H7_QLOCALSITE = 1, H7_QLOCALPDV = 2, H7_QLOCALRESERVA = 1, "
       "H7_INFO_COMPLEMENTAR = 'Caixa 2'");
  Lote(10, "A", 5, "QTDE = 6, DTFABRIC = current_date - 100, H7_INFO_COMPLEMENTAR = 'Caixa 1'");
  Lote(10, "C", 60, "QTDE = 50");
  Lote(20, "D", 5, "QTDE = 3");

  TPedido pedido;
  TItemPedido& caneta = Item(pedido, 10, 10);
  TItemPedido& lapis = Item(pedido, 20, 10);
  TItemPedido& semLotes = Item(pedido, 30, 1);
  const auto listaAntiga = semLotes.Lotes;
  Preencher(pedido, 2);

  ASSERT_EQ(caneta.Lotes->size(), 2u);
  const TLote& a = (*caneta.Lotes)[0];
  EXPECT_EQ(a.ProCod, 10);
  EXPECT_EQ(a.Lote, "A");
  EXPECT_EQ(a.Info_Complementar, "Caixa 1");
  EXPECT_EQ(a.QTDE, 6);
  EXPECT_EQ(a.Validade, Dia(5));
  EXPECT_EQ(a.Fabricacao, Dia(-100));
  const TLote& b = (*caneta.Lotes)[1];
  EXPECT_EQ(b.ProCod, 10);
  EXPECT_EQ(b.Lote, "B");
  EXPECT_EQ(b.Info_Complementar, "Caixa 2");
  EXPECT_EQ(b.QTDE, 4);  // of 12 - 1 - 2 - 1 = 8 free
  EXPECT_EQ(b.Validade, Dia(30));
  EXPECT_TRUE(b.Fabricacao.IsEmpty());
  // Batches that run out leave the rest uncovered.
  EXPECT_EQ(Resumo(*lapis.Lotes), Lista{"D:3"});
  EXPECT_TRUE(semLotes.Lotes->empty());
  EXPECT_NE(semLotes.Lotes, listaAntiga);
}

// Every batch of product 10 with what an item of 100 units gets from it under option 2 and
// option 3 (0: not taken); the rows are in expiry order.
TEST_F(TrataLotesTest, EachOptionTakesItsOwnBatchesAndQuantities) {
  struct Caso {
    const char* Lote;
    int Dias;
    const char* Colunas;
    double Opcao2, Opcao3;
  };
  const Caso casos[] = {
      {"VENCIDO", -1, "QTDE = 9, H7_QLOCALSITE = 4", 0, 0},
      {"HOJE", 0, "QTDE = 4, H7_QLOCALSITE = 1", 3, 0},
      {"NULOS", 10, "QTDE = 5", 5, 0},
      {"RESERVAS", 11, "QTDE = 10, H7_QLOCALSITE = 3, H7_QLOCALPDV = 1", 6, 3},
      {"TODAS", 12, "QTDE = 10, H7_QLOCALSITE = 2, H7_QLOCALPDV = 3, H7_QLOCALRESERVA = 5", 0, 2},
      {"SEMESTOQUE", 13, "QTDE = 0, H7_QLOCALSITE = 5", 0, 0},
      {"ESTOQUENULO", 14, "H7_QLOCALSITE = 5", 0, 0},
      {"SITEZERO", 15, "QTDE = 4, H7_QLOCALSITE = 0", 4, 0},
      {"BLOQUEADO", 16, "QTDE = 20, H7_QLOCALSITE = 9, LOTEBLOQ = 'S'", 0, 0},
      {"BLOQNULO", 17, "QTDE = 7, H7_QLOCALSITE = 2", 5, 2},
      {"LIBERADO", 18, "QTDE = 3, H7_QLOCALSITE = 1, LOTEBLOQ = 'N'", 2, 1},
      {"FRACAO", 19, "QTDE = 2.5, H7_QLOCALRESERVA = 0.25, H7_QLOCALSITE = 1.5", 0.75, 1.5},
  };
  for (const Caso& c : casos) Lote(10, c.Lote, c.Dias, c.Colunas);
  Lote(20, "OUTRO", 20, "QTDE = 50, H7_QLOCALSITE = 50");

  for (int opcao : {2, 3}) {
    SCOPED_TRACE("option " + std::to_string(opcao));
    Lista esperado;
    for (const Caso& c : casos) {
      const double q = opcao == 2 ? c.Opcao2 : c.Opcao3;
      if (q > 0) esperado.push_back(std::string(c.Lote) + ":" + FloatToStrDot(q));
    }
    TPedido pedido;
    TItemPedido& item = Item(pedido, 10, 100);
    Preencher(pedido, opcao);
    EXPECT_EQ(Resumo(*item.Lotes), esperado);
  }
}

TEST_F(TrataLotesTest, OtherOptionsLeaveTheBatchListsAlone) {
  Lote(10, "A", 5, "QTDE = 6, H7_QLOCALSITE = 6");
  for (int opcao : {0, 1, 4, 7, -1}) {
    SCOPED_TRACE("option " + std::to_string(opcao));
    TPedido pedido;
    TItemPedido& item = Item(pedido, 10, 3);
    TLote doConector;
    doConector.Lote = "DO-CONECTOR";
    doConector.QTDE = 3;
    item.Lotes->push_back(doConector);
    const auto lista = item.Lotes;
    Preencher(pedido, opcao);
    EXPECT_EQ(item.Lotes, lista);
    EXPECT_EQ(Resumo(*item.Lotes), Lista{"DO-CONECTOR:3"});
  }
}

// Batches of one expiry follow the configured column; anything but a plain PROLOTE column
// name sorts by QTDE and never reaches the statement.
TEST_F(TrataLotesTest, TheSortColumnOrdersBatchesOfOneExpiry) {
  Lote(10, "L0", 5, "QTDE = 40, H7_QLOCALSITE = 1, DTFABRIC = current_date - 1");
  Lote(10, "L1", 9, "QTDE = 9, H7_QLOCALSITE = 1, DTFABRIC = current_date - 30");
  Lote(10, "L2", 9, "QTDE = 2, H7_QLOCALSITE = 1, DTFABRIC = current_date - 10");
  Lote(10, "L3", 9, "QTDE = 5, H7_QLOCALSITE = 1, DTFABRIC = current_date - 20");
  const Lista porQtde{"L0", "L2", "L3", "L1"};
  const struct {
    const char* Ordem;
    Lista Esperado;
  } casos[] = {
      {"", porQtde},
      {"QTDE", porQtde},
      {"dtfabric", {"L0", "L1", "L3", "L2"}},
      {"Lote", {"L0", "L1", "L2", "L3"}},
      {"QTDE; delete from PROLOTE", porQtde},
      {"x) --", porQtde},
      {"LOTE desc", porQtde},
      {"NAO_EXISTE", porQtde},
      {"DISPONIVEL", porQtde},
      {"\"LOTE\"", porQtde},
  };
  for (const auto& c : casos) {
    for (int opcao : {2, 3}) {
      SCOPED_TRACE(std::string("order by '") + c.Ordem + "', option " + std::to_string(opcao));
      TPedido pedido;
      TItemPedido& item = Item(pedido, 10, 1000);
      Preencher(pedido, opcao, c.Ordem);
      Lista lotes;
      for (const TLote& l : *item.Lotes) lotes.push_back(l.Lote);
      EXPECT_EQ(lotes, c.Esperado);
    }
  }
  EXPECT_EQ(ScalarOf(*erpConn, "select count(*) from PROLOTE").AsInteger(), 4);
}

// Lines 1 and 3 are of product 10 (batches A: 6 free, then B: 8), line 2 of another
// product. The second line of 10 gets only what the first left; a second run on the same
// order starts again from the full quantities.
TEST_F(TrataLotesTest, LinesOfOneProductShareTheBatchQuantities) {
  Lote(10, "A", 5, "QTDE = 6");
  Lote(10, "B", 10, "QTDE = 8");
  Lote(20, "C", 5, "QTDE = 6");
  const struct {
    double Linha1, Linha3;
    Lista Lotes1, Lotes3;
  } casos[] = {
      {4, 5, {"A:4"}, {"A:2", "B:3"}},
      {6, 5, {"A:6"}, {"B:5"}},
      {7, 9, {"A:6", "B:1"}, {"B:7"}},
      {14, 1, {"A:6", "B:8"}, {}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE("lines of " + FloatToStrDot(c.Linha1) + " and " + FloatToStrDot(c.Linha3));
    TPedido pedido;
    TItemPedido& linha1 = Item(pedido, 10, c.Linha1);
    TItemPedido& linha2 = Item(pedido, 20, 6);
    TItemPedido& linha3 = Item(pedido, 10, c.Linha3);
    // A copy of line 1 kept elsewhere shares its list.
    TItemPedido copia;
    TLote anterior;
    anterior.Lote = "ANTERIOR";
    anterior.QTDE = 1;
    linha1.Lotes->push_back(anterior);
    copia.Lotes = linha1.Lotes;
    TTrataLotes lotes(*lojaConn, *erpConn, 2, "");
    for (int vez = 1; vez <= 2; ++vez) {
      SCOPED_TRACE("run " + std::to_string(vez));
      lotes.PreencheLotes(pedido, 1);
      EXPECT_EQ(Resumo(*linha1.Lotes), c.Lotes1);
      EXPECT_EQ(Resumo(*linha2.Lotes), Lista{"C:6"});
      EXPECT_EQ(Resumo(*linha3.Lotes), c.Lotes3);
    }
    EXPECT_EQ(Resumo(*copia.Lotes), Lista{"ANTERIOR:1"});
  }
}

TEST_F(TrataLotesTest, ADatabaseFailureReachesTheCaller) {
  erp.Exec("drop table PROLOTE");
  for (const char* ordem : {"", "LOTE"})
    for (int opcao : {2, 3}) {
      TPedido pedido;
      Item(pedido, 10, 1);
      EXPECT_ANY_THROW(Preencher(pedido, opcao, ordem)) << ordem << " " << opcao;
    }
}

}  // namespace
