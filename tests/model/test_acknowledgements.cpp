#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/uException.h"
#include "data/uDBCommand.h"
#include "model/uFuncoesERP.h"
#include "support/uTestDatabase.h"
#include "support/uTestMySQL.h"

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

  // Rows pPrimeiro to pPrimeiro + pQuantos - 1 of one item, in one statement (the ids drawn
  // by the queue's own trigger).
  void QueueMany(int pPrimeiro, int pQuantos, const std::string& pTabela, const std::string& pChave,
                 int pLoja) {
    erp.Exec("alter sequence GEN_UP_LOJA_VIRTUAL_ID restart with " + std::to_string(pPrimeiro - 1));
    erp.Exec(
        "execute block as declare i integer = 0; begin while (i < " + std::to_string(pQuantos) +
        ") do begin insert into UP_LOJA_VIRTUAL (TABELA, ACAO, VALOR_CHAVE, AN_AK_ID) "
        "values ('" +
        pTabela + "', 'U', '" + pChave + "', " + std::to_string(pLoja) + "); i = i + 1; end end");
  }
  static TLinhasDaFila Rows(int pPrimeiro, int pQuantos) {
    TLinhasDaFila r;
    for (int i = 0; i < pQuantos; ++i) r.Adicionar(pPrimeiro + i);
    return r;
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
  CadastroEnviado(7, *conn, "SKU-7", 5, {1, 2});
  EXPECT_EQ(
      Scalar("select AQ_LOJAVIRTUAL_CODIGO_STRING from PRODUTO_LOJA where AQ_AK_ID = 5").AsString(),
      "SKU-7");
  EXPECT_EQ(QueueIds(), (std::vector<int>{3, 4, 5}));

  // Stores 10 and 17 keep no code; their rows go all the same.
  CadastroEnviado(7, *conn, "OTHER", 10, 3);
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
  CadastroEnviado(7, *conn, "101", 5, 1);
  EXPECT_EQ(linhas(), (std::vector<std::string>{"7|5|101", "7|6|-"}));
  EXPECT_EQ(QueueIds(), (std::vector<int>{}));
  CadastroEnviado(7, *conn, "102", 5, TLinhasDaFila());
  EXPECT_EQ(linhas(), (std::vector<std::string>{"7|5|102", "7|6|-"})) << "updated, not added";

  // No id, or stores 10 and 17: no row is made.
  CadastroEnviado(8, *conn, "", 5, TLinhasDaFila());
  CadastroEnviado(8, *conn, "X", 10, TLinhasDaFila());
  CadastroEnviado(8, *conn, "X", 17, TLinhasDaFila());
  EXPECT_EQ(linhas(), (std::vector<std::string>{"7|5|102", "7|6|-"}));

  // The queue rows cannot go: the acknowledgement fails, its rows stay for the next run, and
  // the store's id is kept all the same, so that run updates the product instead of
  // creating it again on the store.
  Queue(2, "CADPRO", "9", 5);
  Queue(3, "CADPRO", "7", 5);
  erp.Exec("create exception E_FILA 'fila bloqueada'");
  erp.Exec(
      "create trigger TR_FILA for UP_LOJA_VIRTUAL before delete as begin exception E_FILA; end");
  EXPECT_THROW(CadastroEnviado(9, *conn, "103", 5, 2), Exception);
  EXPECT_THROW(CadastroEnviado(7, *conn, "104", 5, 3), Exception);
  EXPECT_EQ(linhas(), (std::vector<std::string>{"7|5|104", "9|5|103", "7|6|-"}));
  EXPECT_EQ(QueueIds(), (std::vector<int>{2, 3}));
}

// Only the rows read go: ids are drawn when a change is queued, so row 5 may commit after
// the run read row 9, and row 12 be queued while the send was in flight.
TEST_F(Acknowledgements, OnlyTheRowsReadGoWhateverTheirIds) {
  Queue(5, "CADPRO", "7", 5);
  Queue(9, "CADPRO", "7", 5);
  Queue(12, "CADPRO", "7", 5);
  CadastroEnviado(7, *conn, "", 5, 9);
  EXPECT_EQ(QueueIds(), (std::vector<int>{5, 12}));
  // An entry that stands for several rows takes each; a row of another item is never taken.
  Queue(20, "CADPRO", "8", 5);
  CadastroEnviado(7, *conn, "", 5, {5, 12, 20});
  EXPECT_EQ(QueueIds(), (std::vector<int>{20}));
  // Nothing read: the id is stored, no row goes.
  erp.Exec("insert into PRODUTO_LOJA (AQ_PROCOD, AQ_AK_ID) values (8, 5)");
  CadastroEnviado(8, *conn, "S-8", 5, TLinhasDaFila());
  EXPECT_EQ(QueueIds(), (std::vector<int>{20}));
  EXPECT_EQ(Scalar("select AQ_LOJAVIRTUAL_CODIGO_STRING from PRODUTO_LOJA").AsString(), "S-8");
}

// Two acknowledgements of a product without a store row, at once, leave one row. The first
// is held inside its insert (a trigger waits on a row the test has locked) while the second
// looks for the row, finds none and would make its own. They are serialised on a row of the
// integration database, the run's; with none, each makes its row.
TEST_F(Acknowledgements, TwoAtOnceMakeOneStoreRow) {
  TTestDatabase integracao{TTestSchema::Integration};
  auto integracaoConn = integracao.Connect();
  erp.Exec("create table PORTAO (ID integer not null primary key)");
  erp.Exec("create trigger TR_PORTAO for PRODUTO_LOJA before insert as begin "
           "if (new.AQ_LOJAVIRTUAL_CODIGO_STRING = 'A') then insert into PORTAO values (1); end");
  erp.Exec("insert into CADPRO (PROCOD) values (7)");
  for (const auto& [comReserva, esperadas] :
       {std::pair{true, std::vector<std::string>{"B"}},
        std::pair{false, std::vector<std::string>{"A", "B"}}}) {
    SCOPED_TRACE(comReserva ? "serialised" : "not serialised");
    erp.Exec("delete from PRODUTO_LOJA");
    erp.Exec("delete from PORTAO");
    Queue(1, "CADPRO", "7", 5);
    Queue(2, "CADPRO", "7", 5);
    auto portao = erp.Connect();
    auto connA = erp.Connect();
    auto connB = erp.Connect();
    const int t = portao->StarTransaction();
    {
      TDBCommand fecha(portao.get());
      fecha.SetCommandText("insert into PORTAO values (1)");
      fecha.ExecuteCommand();
    }
    const auto confirma = [&](TDBConnection& pConn, const char* pId, int pLinha,
                              std::string& pErro) {
      const TConexoesDaExecucao conexoes{nullptr, comReserva ? integracaoConn.get() : nullptr};
      try {
        CadastroEnviado(7, pConn, pId, 5, pLinha);
      } catch (const std::exception& e) {
        pErro = e.what();
      }
    };
    std::string erroA, erroB;
    std::thread a([&] { confirma(*connA, "A", 1, erroA); });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::thread b([&] { confirma(*connB, "B", 2, erroB); });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    portao->Rollback(t);  // the first goes on and commits
    a.join();
    b.join();
    EXPECT_EQ(erroA, "");
    EXPECT_EQ(erroB, "");
    ICommandPtr cmd = conn->CreateCommand();
    cmd->SetCommandText("select AQ_LOJAVIRTUAL_CODIGO_STRING from PRODUTO_LOJA where AQ_PROCOD = "
                        "7 and AQ_AK_ID = 5 order by 1");
    std::vector<std::string> ids;
    for (const auto& row : cmd->ExecuteReader().Rows) ids.push_back(row[0].AsString());
    EXPECT_EQ(ids, esperadas);
    EXPECT_EQ(QueueIds(), (std::vector<int>{}));
  }
  // The hold leaves nothing behind in the integration database.
  EXPECT_EQ(ScalarOf(*integracaoConn, "select count(*) from RESERVA_CRIACAO_NA_LOJA").AsInteger(),
            0);
}

// The ERP's own transactions on the product: one that updated the row and stays open longer
// than the acknowledgement (a bulk price update), and a snapshot that read the row before
// and saves it after (a product screen). Neither holds the acknowledgement back, and each
// saves and commits: the acknowledgement writes no CADPRO row.
TEST_F(Acknowledgements, TheERPsOwnTransactionsOnTheProductNeitherBlockNorFail) {
  erp.Exec("insert into CADPRO (PROCOD, PRONOME) values (7, 'Caderno')");
  for (const TIsolation isolamento : {TIsolation::ReadCommitted, TIsolation::Snapshot}) {
    SCOPED_TRACE(isolamento == TIsolation::Snapshot ? "snapshot" : "read committed");
    erp.Exec("delete from PRODUTO_LOJA");
    erp.Exec("update CADPRO set PRONOME = 'Caderno'");
    Queue(1, "CADPRO", "7", 5);
    auto sessao = erp.Connect();
    const int t = sessao->StarTransaction(isolamento);
    const auto salva = [&](const std::string& pNome) {
      TDBCommand cmd(sessao.get());
      cmd.SetCommandText("update CADPRO set PRONOME = :N where PROCOD = 7");
      cmd.SetParam("N", pNome);
      cmd.ExecuteCommand();
    };
    if (isolamento == TIsolation::Snapshot) {
      EXPECT_EQ(ScalarOf(*sessao, "select PRONOME from CADPRO where PROCOD = 7").AsString(),
                "Caderno");
    } else {
      salva("Caderno em lote");
    }
    EXPECT_NO_THROW(CadastroEnviado(7, *conn, "S-7", 5, 1));
    EXPECT_EQ(Scalar("select AQ_LOJAVIRTUAL_CODIGO_STRING from PRODUTO_LOJA where AQ_PROCOD = 7 "
                     "and AQ_AK_ID = 5")
                  .AsString(),
              "S-7");
    EXPECT_EQ(QueueIds(), (std::vector<int>{}));
    if (isolamento == TIsolation::Snapshot) {
      EXPECT_NO_THROW(salva("Caderno da tela"));
    }
    EXPECT_NO_THROW(sessao->Commit(t));
  }
  EXPECT_EQ(Scalar("select PRONOME from CADPRO where PROCOD = 7").AsString(), "Caderno da tela");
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
  // Each is given every row of the table, so that only its table and key decide.
  const TLinhasDaFila todas{1, 2, 3, 4, 5, 6, 7, 8};
  SubGrupoEnviado(4, 12, *conn, 5, todas);
  EXPECT_EQ(QueueIds(), (std::vector<int>{2, 3, 4, 5, 6, 7, 8}));
  GrupoEnviado(12, *conn, "G-12", 5, todas);
  EXPECT_EQ(Scalar("select B9_LOJA_ID_STRING from CADGRU").AsString(), "G-12");
  NotaFiEnviado(100, "", *conn, 5, "000100", todas);
  EXPECT_TRUE(Scalar("select A3_LOJA_ID from NOTAFI").IsNull());
  DupRecEnviado(55, *conn, "R-55", 5, todas);
  EXPECT_EQ(Scalar("select E9_LOJA_ID from DUPREC").AsString(), "R-55");
  ClienteEnviado(3, *conn, "C-3", 5, "DUPREC_CLICOD", todas);
  EXPECT_EQ(Scalar("select A5_LOJA_ID from CADCLI").AsString(), "C-3");
  UsuarioEnviado(3, *conn, 5, todas);
  EXPECT_EQ(Scalar("select A5_USUARIO_LOJA_ENVIADO from CADCLI").AsString(), "S");
  ChaveAcessoEnviada("000100", *conn, 5, todas);
  // The receivables send reads 'DUPREC_ID' rows: those are the ones acknowledged.
  EXPECT_EQ(QueueIds(), (std::vector<int>{2, 6}));
}

struct TAckCase {
  std::string name;
  std::string queueTable;  // TABELA of the item's rows
  std::string row;         // the ERP row, with its store-side id 'old'
  std::function<void(TDBConnection&, const TLinhasDaFila&)> acknowledge;  // item 6, store 5
  TLinhasDaFila read;      // the queue rows the run read
  std::string storedId;    // select of the store-side id; "" when none
  std::string expectedId;  // what it holds afterwards
  std::vector<int> left;   // queue rows left
};

// Every acknowledgement with a store-side id stores it only when one is given, and deletes
// only the rows the run read of the item, its queue and its store.
TEST_F(Acknowledgements, EachKindStoresItsIdAndDeletesItsRows) {
  using C = TDBConnection;
  const TAckCase cases[] = {
      {"payment term",
       "CADCND",
       "insert into CADCND (CNDCOD, D5_LOJAVIRUTAL_ID) values (6, 'old')",
       [](C& c, const TLinhasDaFila& u) { CondicaoPgtoEnviada(6, c, "P-6", 5, u); },
       {1},
       "select D5_LOJAVIRUTAL_ID from CADCND where CNDCOD = 6",
       "P-6",
       {2, 3, 4, 9}},
      {"payment term, nothing read",
       "CADCND",
       "insert into CADCND (CNDCOD, D5_LOJAVIRUTAL_ID) values (6, 'old')",
       [](C& c, const TLinhasDaFila& u) { CondicaoPgtoEnviada(6, c, "P-6", 5, u); },
       {},
       "select D5_LOJAVIRUTAL_ID from CADCND where CNDCOD = 6",
       "P-6",
       {1, 2, 3, 4, 9}},
      {"payment term, no id",
       "CADCND",
       "insert into CADCND (CNDCOD, D5_LOJAVIRUTAL_ID) values (6, 'old')",
       [](C& c, const TLinhasDaFila& u) { CondicaoPgtoEnviada(6, c, "", 5, u); },
       {1, 9},
       "select D5_LOJAVIRUTAL_ID from CADCND where CNDCOD = 6",
       "old",
       {2, 3, 4}},
      {"salesperson",
       "CADVEN",
       "insert into CADVEN (VENCOD, B7_LOJAVIRTUAL_ID) values (6, 'old')",
       [](C& c, const TLinhasDaFila& u) { VendedorEnviado(6, c, "V-6", 5, u); },
       {1},
       "select B7_LOJAVIRTUAL_ID from CADVEN where VENCOD = 6",
       "V-6",
       {2, 3, 4, 9}},
      {"salesperson, no id",
       "CADVEN",
       "insert into CADVEN (VENCOD, B7_LOJAVIRTUAL_ID) values (6, 'old')",
       [](C& c, const TLinhasDaFila& u) { VendedorEnviado(6, c, "", 5, u); },
       {1, 9},
       "select B7_LOJAVIRTUAL_ID from CADVEN where VENCOD = 6",
       "old",
       {2, 3, 4}},
      {"portfolio",
       "CADCAR",
       "insert into CADCAR (CARCOD, D6_LOJA_ID) values (6, 'old')",
       [](C& c, const TLinhasDaFila& u) { CarteiraEnviada(6, c, "K-6", 5, u); },
       {1, 9},
       "select D6_LOJA_ID from CADCAR where CARCOD = 6",
       "K-6",
       {2, 3, 4}},
      {"portfolio, only row 1 read",
       "CADCAR",
       "insert into CADCAR (CARCOD, D6_LOJA_ID) values (6, 'old')",
       [](C& c, const TLinhasDaFila& u) { CarteiraEnviada(6, c, "K-6", 5, u); },
       {1},
       "select D6_LOJA_ID from CADCAR where CARCOD = 6",
       "K-6",
       {2, 3, 4, 9}},
      {"manufacturer",
       "CADFAB",
       "insert into CADFAB (FABCOD, C1_LOJA_ID) values (6, 'old')",
       [](C& c, const TLinhasDaFila& u) { FabricanteEnviado(6, c, "F-6", 5, u); },
       {1, 9},
       "select C1_LOJA_ID from CADFAB where FABCOD = 6",
       "F-6",
       {2, 3, 4}},
      {"manufacturer, no id",
       "CADFAB",
       "insert into CADFAB (FABCOD, C1_LOJA_ID) values (6, 'old')",
       [](C& c, const TLinhasDaFila& u) { FabricanteEnviado(6, c, "", 5, u); },
       {1},
       "select C1_LOJA_ID from CADFAB where FABCOD = 6",
       "old",
       {2, 3, 4, 9}},
      {"stock",
       "ESTOQUE",
       "",
       [](C& c, const TLinhasDaFila& u) { EstoqueEnviado(6, c, 5, u); },
       {1, 9},
       "",
       "",
       {2, 3, 4}},
      {"stock, only row 1 read",
       "ESTOQUE",
       "",
       [](C& c, const TLinhasDaFila& u) { EstoqueEnviado(6, c, 5, u); },
       {1},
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
    c.acknowledge(*conn, c.read);
    if (!c.storedId.empty()) {
      EXPECT_EQ(Scalar(c.storedId).AsString(), c.expectedId);
    }
    EXPECT_EQ(QueueIds(), c.left);
  }
}

// The rows of an item go all or none, however many statements their deletion takes; the
// store's id is kept all the same (see AProductWithoutAStoreRowGetsOne).
TEST_F(Acknowledgements, AllOrNothing) {
  erp.Exec("create exception E_FILA 'fila bloqueada'");
  erp.Exec("create trigger TR_FILA for UP_LOJA_VIRTUAL before delete as begin "
           "if (old.ID = 1 or old.ID = 20000) then exception E_FILA; end");
  for (const int quantos : {1, 10000}) {
    SCOPED_TRACE(quantos);
    erp.Exec("delete from CADFAB");
    erp.Exec("insert into CADFAB (FABCOD, C1_LOJA_ID) values (9, 'old')");
    // The refused row is the last one: every statement before it has run.
    QueueMany(20001 - quantos, quantos, "CADFAB", "9", 5);
    try {
      FabricanteEnviado(9, *conn, "new", 5, Rows(20001 - quantos, quantos));
      FAIL();
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message().rfind("FabricanteEnviado --> ", 0), 0u) << e.Message();
      EXPECT_NE(e.Message().find("fila bloqueada"), std::string::npos) << e.Message();
    }
    EXPECT_EQ(Scalar("select count(*) from UP_LOJA_VIRTUAL").AsInteger(), quantos);
    EXPECT_EQ(Scalar("select C1_LOJA_ID from CADFAB").AsString(), "new");
    EXPECT_FALSE(conn->InTransaction());
    erp.Exec("alter trigger TR_FILA inactive");
    erp.Exec("delete from UP_LOJA_VIRTUAL");
    erp.Exec("alter trigger TR_FILA active");
  }
}

// Firebird takes at most 1,500 values in one IN list and 64 KB of statement text: an item
// whose entry gathers thousands of queue rows is acknowledged whole all the same, each kind.
TEST_F(Acknowledgements, AnyNumberOfRowsGoes) {
  erp.Exec("insert into CADFAB (FABCOD, C1_LOJA_ID) values (6, 'old')");
  erp.Exec("insert into CADCLI (CLICOD, A5_USUARIO_LOJA_ENVIADO) values (6, 'N')");
  erp.Exec("insert into DUPREC (DUPRID, E9_LOJA_ID) values (6, 'old')");
  struct TKind {
    const char* Nome;
    const char* Tabela;  // TABELA of the item's rows
    std::function<void(TDBConnection&, const TLinhasDaFila&)> Acknowledge;  // item 6, store 5
    const char* Guardado;  // select of what it stores; "" when nothing
    const char* Esperado;
  };
  using C = TDBConnection;
  const TKind kinds[] = {
      {"product, new store row", "CADPRO",
       [](C& c, const TLinhasDaFila& u) { CadastroEnviado(6, c, "P-6", 5, u); },
       "select list(AQ_LOJAVIRTUAL_CODIGO_STRING) from PRODUTO_LOJA where AQ_PROCOD = 6", "P-6"},
      {"product, its store row", "CADPRO",
       [](C& c, const TLinhasDaFila& u) { CadastroEnviado(6, c, "P-6b", 5, u); },
       "select list(AQ_LOJAVIRTUAL_CODIGO_STRING) from PRODUTO_LOJA where AQ_PROCOD = 6", "P-6b"},
      {"product, store 10", "CADPRO",
       [](C& c, const TLinhasDaFila& u) { CadastroEnviado(6, c, "X", 10, u); }, "", ""},
      {"stock", "ESTOQUE", [](C& c, const TLinhasDaFila& u) { EstoqueEnviado(6, c, 5, u); }, "",
       ""},
      {"manufacturer", "CADFAB",
       [](C& c, const TLinhasDaFila& u) { FabricanteEnviado(6, c, "F-6", 5, u); },
       "select C1_LOJA_ID from CADFAB where FABCOD = 6", "F-6"},
      {"store user", "CADCLI", [](C& c, const TLinhasDaFila& u) { UsuarioEnviado(6, c, 5, u); },
       "select A5_USUARIO_LOJA_ENVIADO from CADCLI where CLICOD = 6", "S"},
      {"receivables by customer", "DUPREC_CLICOD",
       [](C& c, const TLinhasDaFila& u) { ClienteEnviado(6, c, "C-6", 5, "DUPREC_CLICOD", u); },
       "select A5_LOJA_ID from CADCLI where CLICOD = 6", "C-6"},
      {"receivable", "DUPREC_ID",
       [](C& c, const TLinhasDaFila& u) { DupRecEnviado(6, c, "R-6", 5, u); },
       "select E9_LOJA_ID from DUPREC where DUPRID = 6", "R-6"},
  };
  for (const TKind& k : kinds) {
    for (const int quantos : {1, 200, 201, 1000, 1001, 1500, 1501, 10000}) {
      SCOPED_TRACE(std::string(k.Nome) + ", " + std::to_string(quantos) + " rows");
      erp.Exec("delete from UP_LOJA_VIRTUAL");
      if (std::string(k.Nome) == "product, new store row") erp.Exec("delete from PRODUTO_LOJA");
      const int loja = std::string(k.Nome) == "product, store 10" ? 10 : 5;
      QueueMany(100, quantos, k.Tabela, "6", loja);
      Queue(99, k.Tabela, "6", loja);     // not read
      Queue(50000, k.Tabela, "7", loja);  // another item
      k.Acknowledge(*conn, Rows(100, quantos));
      EXPECT_EQ(QueueIds(), (std::vector<int>{99, 50000}));
      if (*k.Guardado) {
        EXPECT_EQ(Scalar(k.Guardado).AsString(), k.Esperado);
      }
    }
  }
}

// The same limits kept on the other kinds (MariaDB here): lists of at most 1,000 values, all
// in one transaction.
TEST(AcknowledgementsOnMariaDB, AnyNumberOfRowsGoesAllOrNone) {
  TTestMySQL db;
  db.Exec("create table UP_LOJA_VIRTUAL (ID integer not null primary key, TABELA varchar(30), "
          "ACAO char(1), VALOR_CHAVE varchar(60), VALOR_CHAVE_NA_LOJA varchar(60), AN_AK_ID "
          "integer, COM_ERRO char(1)) engine=InnoDB");
  db.Exec("create table CadFab (FabCod integer not null primary key, C1_LOJA_ID varchar(60)) "
          "engine=InnoDB");
  db.Exec("insert into CadFab values (6, 'old')");
  auto conn = db.Connect();
  const auto contar = [&] { return ScalarOf(*conn, "select count(*) from UP_LOJA_VIRTUAL"); };
  for (const int quantos : {1501, 10000}) {
    SCOPED_TRACE(quantos);
    std::string valores;
    TLinhasDaFila linhas;
    for (int i = 1; i <= quantos; ++i) {
      valores += (i > 1 ? ", (" : "(") + std::to_string(i) + ", 'CADFAB', 'U', '6', 5)";
      linhas.Adicionar(i);
    }
    db.Exec("insert into UP_LOJA_VIRTUAL (ID, TABELA, ACAO, VALOR_CHAVE, AN_AK_ID) values " +
            valores);
    db.Exec("insert into UP_LOJA_VIRTUAL (ID, TABELA, ACAO, VALOR_CHAVE, AN_AK_ID) values "
            "(20000, 'CADFAB', 'U', '7', 5)");
    // The last row cannot go: none goes.
    db.Exec("create trigger TR_FILA before delete on UP_LOJA_VIRTUAL for each row begin if "
            "old.ID = " +
            std::to_string(quantos) +
            " then signal sqlstate '45000' set message_text = 'fila bloqueada'; end if; end");
    EXPECT_THROW(FabricanteEnviado(6, *conn, "F-6", 5, linhas), Exception);
    EXPECT_EQ(contar().AsInteger(), quantos + 1);
    db.Exec("drop trigger TR_FILA");
    FabricanteEnviado(6, *conn, "F-6", 5, linhas);
    EXPECT_EQ(contar().AsInteger(), 1);
    EXPECT_EQ(ScalarOf(*conn, "select C1_LOJA_ID from CadFab").AsString(), "F-6");
    db.Exec("delete from UP_LOJA_VIRTUAL");
  }
}

}  // namespace
