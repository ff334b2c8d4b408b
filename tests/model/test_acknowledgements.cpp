#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/uException.h"
#include "data/uDBCommand.h"
#include "model/uFuncoesERP.h"
#include "support/uTestDatabase.h"

namespace {

class Acknowledgements : public ::testing::Test {
protected:
  void SetUp() override { conn = erp.Connect(); }

  void Queue(int pId, const std::string& pTabela, const std::string& pChave, int pLoja) {
    erp.Exec("insert into UP_LOJA_VIRTUAL (ID, TABELA, ACAO, VALOR_CHAVE, AN_AK_ID) values (" +
             std::to_string(pId) + ", '" + pTabela + "', 'U', '" + pChave + "', " +
             std::to_string(pLoja) + ")");
  }

  std::vector<int> QueueIds() {
    ICommandPtr cmd = conn->CreateCommand();
    cmd->SetCommandText("select ID from UP_LOJA_VIRTUAL order by ID");
    std::vector<int> ids;
    for (const auto& row : cmd->ExecuteReader().Rows) ids.push_back(row[0].AsInteger());
    return ids;
  }

  Variant Scalar(const std::string& pSQL) { return ScalarOf(*conn, pSQL); }

  TTestDatabase erp{TTestSchema::Erp};
  std::unique_ptr<TDBConnection> conn;
};

TEST_F(Acknowledgements, ProductStoresItsCodeAndDeletesOnlyItsRows) {
  erp.Exec("insert into PRODUTO_LOJA (AQ_PROCOD, AQ_AK_ID) values (7, 5)");
  erp.Exec("insert into PRODUTO_LOJA (AQ_PROCOD, AQ_AK_ID) values (7, 10)");
  Queue(1, "CADPRO", "7", 5);
  Queue(2, "CADPRO", "7", 5);
  Queue(3, "CADPRO", "7", 10);  // another store
  Queue(4, "CADPRO", "8", 5);   // another product
  Queue(5, "ESTOQUE", "7", 5);  // another queue
  CadastroEnviado(7, *conn, "SKU-7", 5);
  EXPECT_EQ(
      Scalar("select AQ_LOJAVIRTUAL_CODIGO_STRING from PRODUTO_LOJA where AQ_AK_ID = 5").AsString(),
      "SKU-7");
  EXPECT_EQ(QueueIds(), (std::vector<int>{3, 4, 5}));

  // Stores 10 and 17 keep no code; their rows go all the same.
  CadastroEnviado(7, *conn, "OTHER", 10);
  EXPECT_TRUE(
      Scalar("select AQ_LOJAVIRTUAL_CODIGO_STRING from PRODUTO_LOJA where AQ_AK_ID = 10").IsNull());
  EXPECT_EQ(QueueIds(), (std::vector<int>{4, 5}));
}

// A product sent without a row for the store gets one holding the store's id, in the same
// transaction as the deletion; the next acknowledgement updates that row.
TEST_F(Acknowledgements, AProductWithoutAStoreRowGetsOne) {
  const auto linhas = [this] {
    ICommandPtr cmd = conn->CreateCommand();
    cmd->SetCommandText(
        "select AQ_PROCOD, AQ_AK_ID, coalesce(AQ_LOJAVIRTUAL_CODIGO_STRING, '-') from "
        "PRODUTO_LOJA order by AQ_AK_ID, AQ_PROCOD");
    std::vector<std::string> r;
    for (const auto& row : cmd->ExecuteReader().Rows)
      r.push_back(row[0].AsString() + "|" + row[1].AsString() + "|" + row[2].AsString());
    return r;
  };
  erp.Exec("insert into PRODUTO_LOJA (AQ_PROCOD, AQ_AK_ID) values (7, 6)");  // another store
  Queue(1, "CADPRO", "7", 5);
  CadastroEnviado(7, *conn, "101", 5);
  EXPECT_EQ(linhas(), (std::vector<std::string>{"7|5|101", "7|6|-"}));
  EXPECT_EQ(QueueIds(), (std::vector<int>{}));
  CadastroEnviado(7, *conn, "102", 5);
  EXPECT_EQ(linhas(), (std::vector<std::string>{"7|5|102", "7|6|-"})) << "updated, not added";

  // No id, or stores 10 and 17: no row is made.
  CadastroEnviado(8, *conn, "", 5);
  CadastroEnviado(8, *conn, "X", 10);
  CadastroEnviado(8, *conn, "X", 17);
  EXPECT_EQ(linhas(), (std::vector<std::string>{"7|5|102", "7|6|-"}));

  // The row is made only when the queue rows go too.
  Queue(2, "CADPRO", "9", 5);
  erp.Exec("create exception E_FILA 'fila bloqueada'");
  erp.Exec(
      "create trigger TR_FILA for UP_LOJA_VIRTUAL before delete as begin exception E_FILA; end");
  EXPECT_THROW(CadastroEnviado(9, *conn, "103", 5), Exception);
  EXPECT_EQ(linhas(), (std::vector<std::string>{"7|5|102", "7|6|-"}));
  EXPECT_EQ(QueueIds(), (std::vector<int>{2}));
}

TEST_F(Acknowledgements, AChangeQueuedAfterTheReadSurvives) {
  Queue(5, "CADPRO", "7", 5);
  Queue(9, "CADPRO", "7", 5);   // read by the run
  Queue(12, "CADPRO", "7", 5);  // queued while the send was in flight
  CadastroEnviado(7, *conn, "", 5, 9);
  EXPECT_EQ(QueueIds(), (std::vector<int>{12}));
}

TEST_F(Acknowledgements, KeysAndTablesOfEachAcknowledgement) {
  erp.Exec("insert into CADGRU (GRUCOD) values (12)");
  erp.Exec("insert into NOTAFI (NOTANUM, A3_LOJA_ID) values ('100', 'old')");
  erp.Exec("insert into DUPREC (DUPRID, E9_LOJA_ID) values (55, 'old')");
  erp.Exec("insert into CADCLI (CLICOD, A5_USUARIO_LOJA_ENVIADO) values (3, 'N')");
  Queue(1, "CADSUB", "12_4", 5);
  Queue(2, "CADSUB", "4_12", 5);
  Queue(3, "CADGRU", "12", 5);
  Queue(4, "NOTAFI", "000100", 5);
  Queue(5, "DUPREC_ID", "55", 5);
  Queue(6, "DUPREC", "55", 5);
  Queue(7, "DUPREC_CLICOD", "3", 5);
  Queue(8, "CHNFE", "000100", 5);
  SubGrupoEnviado(4, 12, *conn, 5);
  EXPECT_EQ(QueueIds(), (std::vector<int>{2, 3, 4, 5, 6, 7, 8}));
  GrupoEnviado(12, *conn, "G-12", 5);
  EXPECT_EQ(Scalar("select B9_LOJA_ID_STRING from CADGRU").AsString(), "G-12");
  NotaFiEnviado(100, "", *conn, 5, "000100");
  EXPECT_TRUE(Scalar("select A3_LOJA_ID from NOTAFI").IsNull());
  DupRecEnviado(55, *conn, "R-55", 5);
  EXPECT_EQ(Scalar("select E9_LOJA_ID from DUPREC").AsString(), "R-55");
  ClienteEnviado(3, *conn, "C-3", 5, "DUPREC_CLICOD");
  EXPECT_EQ(Scalar("select A5_LOJA_ID from CADCLI").AsString(), "C-3");
  UsuarioEnviado(3, *conn, 5);
  EXPECT_EQ(Scalar("select A5_USUARIO_LOJA_ENVIADO from CADCLI").AsString(), "S");
  ChaveAcessoEnviada("000100", *conn, 5);
  // The receivables send reads 'DUPREC_ID' rows: those are the ones acknowledged.
  EXPECT_EQ(QueueIds(), (std::vector<int>{2, 6}));
}

struct TAckCase {
  std::string name;
  std::string queueTable;  // TABELA of the item's rows
  std::string row;         // the ERP row, with its store-side id 'old'
  std::function<void(TDBConnection&, int64_t)> acknowledge;  // item 6, store 5, up to a row
  int64_t upTo;            // the queue id the run read (0: every row)
  std::string storedId;    // select of the store-side id; "" when none
  std::string expectedId;  // what it holds afterwards
  std::vector<int> left;   // queue rows left
};

// Every acknowledgement with a store-side id stores it only when one is given, and deletes
// only the item's rows of its queue and store, up to the row the run read.
TEST_F(Acknowledgements, EachKindStoresItsIdAndDeletesItsRows) {
  using C = TDBConnection;
  const TAckCase cases[] = {
      {"payment term",
       "CADCND",
       "insert into CADCND (CNDCOD, D5_LOJAVIRUTAL_ID) values (6, 'old')",
       [](C& c, int64_t u) { CondicaoPgtoEnviada(6, c, "P-6", 5, u); },
       1,
       "select D5_LOJAVIRUTAL_ID from CADCND where CNDCOD = 6",
       "P-6",
       {2, 3, 4, 9}},
      {"payment term, no id",
       "CADCND",
       "insert into CADCND (CNDCOD, D5_LOJAVIRUTAL_ID) values (6, 'old')",
       [](C& c, int64_t u) { CondicaoPgtoEnviada(6, c, "", 5, u); },
       0,
       "select D5_LOJAVIRUTAL_ID from CADCND where CNDCOD = 6",
       "old",
       {2, 3, 4}},
      {"salesperson",
       "CADVEN",
       "insert into CADVEN (VENCOD, B7_LOJAVIRTUAL_ID) values (6, 'old')",
       [](C& c, int64_t u) { VendedorEnviado(6, c, "V-6", 5, u); },
       1,
       "select B7_LOJAVIRTUAL_ID from CADVEN where VENCOD = 6",
       "V-6",
       {2, 3, 4, 9}},
      {"salesperson, no id",
       "CADVEN",
       "insert into CADVEN (VENCOD, B7_LOJAVIRTUAL_ID) values (6, 'old')",
       [](C& c, int64_t u) { VendedorEnviado(6, c, "", 5, u); },
       0,
       "select B7_LOJAVIRTUAL_ID from CADVEN where VENCOD = 6",
       "old",
       {2, 3, 4}},
      {"portfolio",
       "CADCAR",
       "insert into CADCAR (CARCOD, D6_LOJA_ID) values (6, 'old')",
       [](C& c, int64_t u) { CarteiraEnviada(6, c, "K-6", 5, u); },
       0,
       "select D6_LOJA_ID from CADCAR where CARCOD = 6",
       "K-6",
       {2, 3, 4}},
      {"portfolio, up to row 1",
       "CADCAR",
       "insert into CADCAR (CARCOD, D6_LOJA_ID) values (6, 'old')",
       [](C& c, int64_t u) { CarteiraEnviada(6, c, "K-6", 5, u); },
       1,
       "select D6_LOJA_ID from CADCAR where CARCOD = 6",
       "K-6",
       {2, 3, 4, 9}},
      {"manufacturer",
       "CADFAB",
       "insert into CADFAB (FABCOD, C1_LOJA_ID) values (6, 'old')",
       [](C& c, int64_t u) { FabricanteEnviado(6, c, "F-6", 5, u); },
       0,
       "select C1_LOJA_ID from CADFAB where FABCOD = 6",
       "F-6",
       {2, 3, 4}},
      {"manufacturer, no id",
       "CADFAB",
       "insert into CADFAB (FABCOD, C1_LOJA_ID) values (6, 'old')",
       [](C& c, int64_t u) { FabricanteEnviado(6, c, "", 5, u); },
       1,
       "select C1_LOJA_ID from CADFAB where FABCOD = 6",
       "old",
       {2, 3, 4, 9}},
      {"stock",
       "ESTOQUE",
       "",
       [](C& c, int64_t u) { EstoqueEnviado(6, c, 5, u); },
       0,
       "",
       "",
       {2, 3, 4}},
      {"stock, up to row 1",
       "ESTOQUE",
       "",
       [](C& c, int64_t u) { EstoqueEnviado(6, c, 5, u); },
       1,
       "",
       "",
       {2, 3, 4, 9}},
  };
  for (const TAckCase& c : cases) {
    SCOPED_TRACE(c.name);
    erp.Exec("delete from UP_LOJA_VIRTUAL");
    for (const char* table : {"CADCND", "CADVEN", "CADCAR", "CADFAB"})
      erp.Exec(std::string("delete from ") + table);
    if (!c.row.empty()) erp.Exec(c.row);
    Queue(1, c.queueTable, "6", 5);
    Queue(2, c.queueTable, "6", 10);  // another store
    Queue(3, c.queueTable, "7", 5);   // another item
    Queue(4, "CADPRO", "6", 5);       // another queue
    Queue(9, c.queueTable, "6", 5);   // queued after the run read row 1
    c.acknowledge(*conn, c.upTo);
    if (!c.storedId.empty()) {
      EXPECT_EQ(Scalar(c.storedId).AsString(), c.expectedId);
    }
    EXPECT_EQ(QueueIds(), c.left);
  }
}

TEST_F(Acknowledgements, AllOrNothing) {
  erp.Exec("insert into CADFAB (FABCOD, C1_LOJA_ID) values (9, 'old')");
  Queue(1, "CADFAB", "9", 5);
  erp.Exec("create exception E_FILA 'fila bloqueada'");
  erp.Exec(
      "create trigger TR_FILA for UP_LOJA_VIRTUAL before delete as begin exception E_FILA; end");
  try {
    FabricanteEnviado(9, *conn, "new", 5);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message().rfind("FabricanteEnviado --> ", 0), 0u) << e.Message();
    EXPECT_NE(e.Message().find("fila bloqueada"), std::string::npos) << e.Message();
  }
  EXPECT_EQ(Scalar("select C1_LOJA_ID from CADFAB").AsString(), "old");
  EXPECT_EQ(QueueIds(), (std::vector<int>{1}));
  EXPECT_FALSE(conn->InTransaction());
}

}  // namespace
