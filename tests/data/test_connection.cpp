/*
 * Runs the database connection layer against a live Firebird test server. It covers creation
 * errors, numbered transactions, closing and destruction, scoped transactions, how errors are
 * reported, parameter binding, statement reuse and row counts. Each TEST_F gets its own fixture
 * with a TTestDatabase holding table T (ID primary key, NOME) and a connection opened after T
 * exists. The helpers CreationError, Count, Insert, Ids and Prepared wrap single commands, so each
 * test reads as a sequence of steps. Visibility is checked through a second db.Connect()
 * connection, which sees only committed rows. Transactions are named by the integer
 * StarTransaction returns and are ended by passing that id to Commit or Rollback.
 */
#include <functional>
#include <optional>
#include <set>

#include <gtest/gtest.h>

#include "common/uException.h"
#include "common/uHttpClient.h"
#include "data/uClientDataSet.h"
#include "data/uDBCommand.h"
#include "data/uDBConnection.h"
#include "data/uDatabaseError.h"
#include "support/uTestDatabase.h"

namespace {

// Tests match this with rfind(prefix, 0) == 0, which holds only when the message starts with the
// prefix; the trailing \r separates it from the cause that follows.
const std::string CreationPrefix = "Erro ao criar Conexao com banco de dados: \r";
const std::string FirebirdPrefix =
    "Não foi possível criar uma conexão com o Firebird. Abaixo segue erro:\r";

// Returns the Exception message thrown by the constructor, or "(no error)" when construction
// succeeds, so a test can compare text directly. An exception not derived from Exception
// propagates and fails the test. A connection that opens is destroyed at the end of the try block.
std::string CreationError(TDriver pDriver, IConnectionParameterPtr pParams) {
  try {
    TDBConnection conn(pDriver, std::move(pParams));
  } catch (const Exception& e) {
    return e.Message();
  }
  return "(no error)";
}

// pWhere is pasted into the SQL text, not bound, so only conditions written in the tests go here;
// the result is column N of the first row.
int64_t Count(TDBConnection& pConn, const std::string& pWhere = "1=1") {
  ICommandPtr cmd = pConn.CreateCommand();
  cmd->SetCommandText("select count(*) as N from T where " + pWhere);
  return cmd->ExecuteReader().Value(0, "N").AsInt64();
}

// Both values are bound as parameters. EXPECT_EQ rather than ASSERT lets the test go on when the
// row count is not 1.
void Insert(TDBConnection& pConn, int pId, const std::string& pNome) {
  ICommandPtr cmd = pConn.CreateCommand();
  cmd->SetCommandText("insert into T (ID, NOME) values (:ID, :NOME)");
  cmd->SetParam("ID", pId);
  cmd->SetParam("NOME", pNome);
  EXPECT_EQ(cmd->ExecuteCommand(), 1);
}

class Connection : public ::testing::Test {
protected:
  // The table is created before conn attaches, so the connection starts with T already in the
  // database.
  void SetUp() override {
    db.Exec("create table T (ID integer not null primary key, NOME varchar(60))");
    conn = db.Connect();
  }

  TTestDatabase db;
  std::unique_ptr<TDBConnection> conn;
};

// The whole message is compared exactly: the creation prefix followed directly by the
// configuration hint, with no Firebird prefix in between.
TEST(ConnectionCreation, NullKindIsRefusedWithBothPrefixes) {
  auto p = MakeConnectionParameter(TTypeBase::tbNull, "127.0.0.1", "/x.fdb", "u", "p");
  EXPECT_EQ(CreationError(TDriver::DbExpress, p),
            CreationPrefix + "Configure o parametro tipo de base de dados");
}

// The three opens fail for different reasons. Each message must start with both prefixes joined,
// contain the server's own text, and not contain the password that was passed in.
TEST(ConnectionCreation, FailedOpensCarryBothPrefixesAndTheServerMessage) {
  const TTestServer& server = TTestServer::Get();
  struct TCase {
    std::string name, host, database, password, serverText;
  } cases[] = {
      {"missing database", server.Host, server.Dir + "/missing.fdb", server.Password,
       "No such file or directory"},
      {"wrong password", server.Host, server.Dir + "/missing.fdb", "Wr0ng-S3cret",
       "Your user name and password are not defined"},
      {"closed server", "127.0.0.1/3999", "/tmp/x.fdb", "Wr0ng-S3cret",
       "Unable to complete network request"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string msg = CreationError(
        TDriver::DbExpress, MakeConnectionParameter(TTypeBase::tbFirebird, c.host, c.database,
                                                    server.User, c.password));
    // rfind with position 0 looks only at the start, so it returns 0 exactly when msg begins with
    // the joined prefixes.
    EXPECT_EQ(msg.rfind(CreationPrefix + FirebirdPrefix, 0), 0u) << msg;
    EXPECT_NE(msg.find(c.serverText), std::string::npos) << msg;
    EXPECT_EQ(msg.find(c.password), std::string::npos) << "password leaked: " << msg;
  }
}

// FireDacDriver and a tbFirebirdDevart kind are refused at construction with the common prefix.
// The InterBase driver constructs, but its command returns 0 and its reader and StarTransaction
// throw.
TEST(ConnectionCreation, DriversOtherThanTheNativeOne) {
  TTestDatabase db;
  EXPECT_EQ(CreationError(TDriver::FireDacDriver, db.Params()).rfind(CreationPrefix, 0), 0u);
  EXPECT_EQ(CreationError(TDriver::DbExpress,
                          MakeConnectionParameter(TTypeBase::tbFirebirdDevart, "", "/x", "", ""))
                .rfind(CreationPrefix, 0),
            0u);

  // ib uses the same parameters as db, so the final create of X through db would fail if this
  // command had created the table.
  TDBConnection ib(TDriver::InterBase, db.Params());
  ICommandPtr cmd = ib.CreateCommand();
  cmd->SetCommandText("create table X (ID integer)");
  EXPECT_EQ(cmd->ExecuteCommand(), 0);
  EXPECT_THROW(cmd->ExecuteReader(), Exception);
  EXPECT_THROW(ib.StarTransaction(), Exception);
  // Nothing reached the database.
  db.Exec("create table X (ID integer)");
}

// Commands run in the newest open transaction. Trace: row 1 goes into a; b starts and row 2 goes
// into b; Count in b sees only row 2, i.e. 1; after Rollback(b), Count in a sees only row 1; after
// Commit(a), another connection finds ID 1 but not ID 2.
TEST_F(Connection, TwoTransactionsAtOnceEachSeeOnlyTheirOwnRows) {
  const int a = conn->StarTransaction();
  // Each id is the innermost transaction while it is the newest one of this thread.
  Insert(*conn, 1, "first");
  const int b = conn->StarTransaction();
  EXPECT_NE(a, b);
  // Ids stay within 1..9999, the range the exhaustion test at the end fills completely.
  EXPECT_GE(a, 1);
  EXPECT_LE(a, 9999);
  Insert(*conn, 2, "second");
  EXPECT_EQ(Count(*conn), 1);  // b sees its own row, not a's uncommitted one
  conn->Rollback(b);
  EXPECT_EQ(Count(*conn), 1);  // a sees its own row
  conn->Commit(a);

  auto other = db.Connect();
  EXPECT_EQ(Count(*other, "ID = 1"), 1);
  EXPECT_EQ(Count(*other, "ID = 2"), 0);
}

// Commit and Rollback report an unknown id with different texts, and id 0 is accepted silently.
// Committing an id twice throws, so a commit removes the id from the active list.
TEST_F(Connection, UnknownIdsAreReportedAndZeroDoesNothing) {
  try {
    // FAIL() is reached only if Commit returns normally; the catch then pins the exact message.
    conn->Commit(7);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Transação número 7 Não consta na lista de transações ativas");
  }
  try {
    conn->Rollback(7);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Transação número 7 não localizada na lista de transações ativas");
  }
  EXPECT_NO_THROW(conn->Commit(0));
  EXPECT_NO_THROW(conn->Rollback(0));

  const int id = conn->StarTransaction();
  conn->Commit(id);
  EXPECT_THROW(conn->Commit(id), Exception);
}

// Close commits both open transactions, so the second connection counts 2 rows. Their ids are then
// unknown, so committing them throws. getConnection stays non-null, and the next command reopens
// the connection.
TEST_F(Connection, CloseCommitsEveryOpenTransactionThenReopensOnUse) {
  const int a = conn->StarTransaction();
  Insert(*conn, 1, "a");
  const int b = conn->StarTransaction();
  Insert(*conn, 2, "b");
  conn->Close();
  EXPECT_FALSE(conn->getConnection() == nullptr);
  EXPECT_THROW(conn->Commit(a), Exception);
  EXPECT_THROW(conn->Commit(b), Exception);

  auto other = db.Connect();
  EXPECT_EQ(Count(*other), 2);
  EXPECT_EQ(Count(*conn), 2);  // the closed connection opens again when used
}

TEST_F(Connection, CloseStopsAtAFailingCommitAndStaysOpen) {
  // The database trigger raises E_NO_COMMIT on commit of any transaction whose context variable
  // FAIL is '1'.
  db.Exec("create table D (ID integer not null)");
  db.Exec("create exception E_NO_COMMIT 'refused at commit'");
  db.Exec("create trigger TR_NO_COMMIT on transaction commit as begin "
          "if (rdb$get_context('USER_TRANSACTION', 'FAIL') = '1') then exception E_NO_COMMIT; end");
  // A new connection is used instead of conn, which attached before the trigger existed.
  auto c = db.Connect();
  const int id = c->StarTransaction();
  ICommandPtr cmd = c->CreateCommand();
  cmd->SetCommandText("select rdb$set_context('USER_TRANSACTION', 'FAIL', '1') from rdb$database");
  // The select runs in transaction id, the newest one, so only that transaction is marked to fail
  // at commit.
  cmd->ExecuteReader();
  try {
    c->Close();
    FAIL();
  } catch (const Exception& e) {
    // Expected message start: the id, then two \r, then the server's text.
    const std::string prefix =
        "Erro ao finalizar a trasação número: " + std::to_string(id) + " Com a menssagem: \r\r";
    EXPECT_EQ(e.Message().rfind(prefix, 0), 0u) << e.Message();
    EXPECT_NE(e.Message().find("refused at commit"), std::string::npos) << e.Message();
  }
  // The failed commit leaves the connection open and id still active, so Rollback(id) ends it
  // cleanly.
  EXPECT_TRUE(c->getConnection()->Connected());
  c->Rollback(id);
}

// Destroying the connection with a transaction open undoes its insert, so the second connection
// counts 0.
TEST_F(Connection, DestructorRollsBackWhatIsStillOpen) {
  conn->StarTransaction();
  Insert(*conn, 1, "lost");
  conn.reset();
  auto other = db.Connect();
  EXPECT_EQ(Count(*other), 0);
  // The row lock went with it: another connection writes the same key at once.
  Insert(*other, 1, "kept");
}

// Returns a set, so order does not matter when comparing, and repeated ids collapse.
std::set<int> Ids(TDBConnection& pConn) {
  ICommandPtr cmd = pConn.CreateCommand();
  cmd->SetCommandText("select ID from T");
  std::set<int> ids;
  for (const auto& row : cmd->ExecuteReader().Rows) ids.insert(row[0].AsInteger());
  return ids;
}

// RunInTransaction rethrows the lambda's exception as the same EHttpError, keeping kind, status,
// body and message, and rolls back the insert. The second call ends without error and commits.
TEST_F(Connection, AnErrorRaisedInRunInTransactionKeepsItsKindAndUndoesTheWork) {
  THttpResponse answer;
  answer.StatusCode = 503;
  answer.Body = "{\"erro\":\"fora do ar\"}";
  try {
    RunInTransaction(*conn, [&] {
      Insert(*conn, 1, "lost");
      throw EHttpError(THttpErrorKind::Status, "HTTP 503 Service Unavailable", answer);
    });
    FAIL() << "no error";
  } catch (const EHttpError& e) {
    EXPECT_EQ(e.Kind(), THttpErrorKind::Status);
    EXPECT_EQ(e.StatusCode(), 503);
    EXPECT_EQ(e.Body(), answer.Body);
    EXPECT_EQ(e.Message(), "HTTP 503 Service Unavailable");
  } catch (const std::exception& e) {
    ADD_FAILURE() << "the error lost its kind: " << e.what();
  }
  EXPECT_FALSE(conn->InTransaction());
  auto other = db.Connect();
  EXPECT_EQ(Count(*other), 0);
  // Rolled back, not left open: the row lock is gone too.
  Insert(*other, 1, "kept");

  // The second connection sees 1, inserted by itself, and 2, committed by this run.
  RunInTransaction(*conn, [&] { Insert(*conn, 2, "committed"); });
  EXPECT_EQ(Ids(*other), (std::set<int>{1, 2}));
}

// Every way a scope can end: what it wrote is kept only when it committed.
TEST_F(Connection, TransactionScopeKeepsOnlyWhatItCommitted) {
  db.Exec("create exception E_NO_COMMIT 'refused at commit'");
  db.Exec("create trigger TR_NO_COMMIT on transaction commit as begin "
          "if (rdb$get_context('USER_TRANSACTION', 'FAIL') = '1') then exception E_NO_COMMIT; end");
  conn = db.Connect();  // an attachment sees the database triggers that existed when it began
  // Marks whatever transaction is current on c, so the trigger rejects that transaction's commit.
  auto refuseCommit = [](TDBConnection& c) {
    ICommandPtr cmd = c.CreateCommand();
    cmd->SetCommandText(
        "select rdb$set_context('USER_TRANSACTION', 'FAIL', '1') from rdb$database");
    cmd->ExecuteReader();
  };
  // Each case runs work on conn. Afterwards conn must have no open transaction, and the second
  // connection must see exactly kept.
  struct TCase {
    std::string name;
    std::function<void(TDBConnection&)> work;
    std::set<int> kept;
  };
  const TCase cases[] = {
      {"committed",
       [](TDBConnection& c) {
         // Constructing a TTransacao starts the transaction that the insert runs in.
         TTransacao t(c);
         Insert(c, 1, "a");
         t.Commit();
         EXPECT_THROW(t.Commit(), Exception);  // ended: nothing more to commit
       },
       {1}},
      {"left uncommitted",
       [](TDBConnection& c) {
         // t is destroyed without Commit. kept is empty and InTransaction is false, so destruction
         // ends the transaction without keeping the row.
         TTransacao t(c);
         Insert(c, 1, "a");
       },
       {}},
      {"left by an error",
       [](TDBConnection& c) {
         try {
           TTransacao t(c);
           Insert(c, 1, "a");
           throw Exception("falhou");
         } catch (const Exception&) {
         }
       },
       {}},
      {"commit refused by the database",
       [&](TDBConnection& c) {
         TTransacao t(c);
         Insert(c, 1, "a");
         refuseCommit(c);
         // Commit throws, yet afterwards no transaction is open and the row is gone.
         EXPECT_THROW(t.Commit(), Exception);
       },
       {}},
      {"moved out, the moved-from one gone first",
       [](TDBConnection& c) {
         // The moved-from t is destroyed at the inner brace. The transaction survives because
         // owner now holds it.
         std::optional<TTransacao> owner;
         {
           TTransacao t(c);
           Insert(c, 1, "a");
           owner.emplace(std::move(t));
         }
         EXPECT_TRUE(c.InTransaction());
         owner->Commit();
       },
       {1}},
      {"replaced by a move",
       [](TDBConnection& c) {
         // first and second each start a transaction. second is the newer one, so row 2 goes into
         // it.
         TTransacao first(c);
         Insert(c, 1, "a");
         TTransacao second(c);
         Insert(c, 2, "b");
         first = std::move(second);  // rolls back what first held
         first.Commit();
       },
       {2}},
  };
  auto other = db.Connect();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // T is cleared through db before each case, so kept is compared against that case's rows only.
    db.Exec("delete from T");
    c.work(*conn);
    EXPECT_FALSE(conn->InTransaction());
    EXPECT_EQ(Ids(*other), c.kept);
  }
}

// The message quotes the first 30 characters of the SQL plus "...". Here: "select " is 7, "* "
// brings it to 9, "from " to 14, and "TABELA_QUE_NAO_E" to 30.
TEST_F(Connection, FailingQueryIsReportedWithItsFirst30Characters) {
  ICommandPtr cmd = conn->CreateCommand();
  cmd->SetCommandText("select * from TABELA_QUE_NAO_EXISTE");
  try {
    cmd->ExecuteReader();
    FAIL();
  } catch (const Exception& e) {
    const std::string head =
        "Não foi possivel executar esta instrucao SQL(select * from TABELA_QUE_NAO_E...), "
        "abaixo segue erro\r";
    EXPECT_EQ(e.Message().rfind(head, 0), 0u) << e.Message();
    EXPECT_NE(e.Message().find("Table unknown"), std::string::npos) << e.Message();
  }
  // Characters, not bytes, are counted.
  cmd->SetCommandText("select 'ÁÉÍÓÚÇÃÕÂÊ' from TABELA_INEXISTENTE");
  // Count: "select " 7, the quote 8, ten accented letters 18, quote and space 20, "from " 25,
  // "TABEL" 30. In UTF-8 the accented letters take two bytes each, so a byte count would cut the
  // text earlier.
  try {
    cmd->ExecuteReader();
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message().rfind("Não foi possivel executar esta instrucao SQL(select 'ÁÉÍÓÚÇÃÕÂÊ' "
                                "from TABEL...)",
                                0),
              0u)
        << e.Message();
  }
}

// The duplicate ID raises the server's key violation text. The failed insert leaves the count at
// 1.
TEST_F(Connection, FailingCommandRaisesTheServerMessage) {
  Insert(*conn, 1, "a");
  ICommandPtr cmd = conn->CreateCommand();
  cmd->SetCommandText("insert into T (ID, NOME) values (:ID, 'dup')");
  cmd->SetParam("ID", 1);
  try {
    cmd->ExecuteCommand();
    FAIL();
  } catch (const Exception& e) {
    EXPECT_NE(e.Message().find("violation of PRIMARY or UNIQUE KEY"), std::string::npos)
        << e.Message();
  }
  EXPECT_EQ(Count(*conn), 1);
}

// The server's gds codes (iberror.h).
constexpr int64_t GdsTableUnknown = 335544580;   // isc_dsql_relation_err
constexpr int64_t GdsColumnUnknown = 335544578;  // isc_dsql_field_err
constexpr int64_t GdsUniqueKey = 335544665;      // isc_unique_key_violation

// Whichever layer a failure passes on its way up, it arrives as the server's error: its
// kind and codes, next to the message text as before.
TEST_F(Connection, DatabaseErrorsKeepTheServersCodesThroughEveryLayer) {
  // Row 1 exists so that the duplicate-key case has a row to collide with.
  Insert(*conn, 1, "a");
  auto command = [&](const std::string& pSQL, bool pReader) {
    // pSQL and pReader are captured by value because the outer lambda's parameters end when it
    // returns; conn is reached through the captured fixture.
    return [&, pSQL, pReader] {
      ICommandPtr cmd = conn->CreateCommand();
      cmd->SetCommandText(pSQL);
      pReader ? (void)cmd->ExecuteReader() : (void)cmd->ExecuteCommand();
    };
  };
  struct TCase {
    std::string name;
    std::function<void()> run;
    TDatabaseErrorKind kind;
    int64_t code;
    std::string text;
  };
  const TCase cases[] = {
      {"read of an unknown table", command("select * from NAO_EXISTE", true),
       TDatabaseErrorKind::UnknownTable, GdsTableUnknown, "Table unknown"},
      {"command on an unknown table", command("delete from NAO_EXISTE", false),
       TDatabaseErrorKind::UnknownTable, GdsTableUnknown, "NAO_EXISTE"},
      {"read of an unknown column", command("select NAO_EXISTE from T", true),
       TDatabaseErrorKind::UnknownColumn, GdsColumnUnknown, "Column unknown"},
      {"command on an unknown column", command("update T set NAO_EXISTE = 1", false),
       TDatabaseErrorKind::UnknownColumn, GdsColumnUnknown, "NAO_EXISTE"},
      {"duplicate key", command("insert into T (ID, NOME) values (1, 'b')", false),
       TDatabaseErrorKind::Other, GdsUniqueKey, "violation of PRIMARY or UNIQUE KEY"},
      {"apply to a column dropped since the dataset opened",
       [&] {
         // The dataset is opened, then NOME is dropped through another connection. The error
         // surfaces only at ApplyUpdates and must still carry the column-unknown code.
         auto cds = conn->CreateQuery();
         cds->SetCommandText("select ID, NOME from T");
         cds->Open();
         db.Exec("alter table T drop NOME");
         cds->Edit();
         cds->FieldByName("NOME").SetValue("b");
         cds->ApplyUpdates(0);
       },
       TDatabaseErrorKind::UnknownColumn, GdsColumnUnknown, "NOME"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.run();
      ADD_FAILURE() << "no error";
    } catch (const EDatabaseError& e) {
      EXPECT_EQ(e.Kind(), c.kind);
      EXPECT_TRUE(e.HasCode(c.code)) << e.Message();
      // UnknownTable() and UnknownColumn() must agree with Kind() for every case, including Other.
      EXPECT_EQ(e.UnknownTable(), c.kind == TDatabaseErrorKind::UnknownTable);
      EXPECT_EQ(e.UnknownColumn(), c.kind == TDatabaseErrorKind::UnknownColumn);
      EXPECT_NE(e.Message().find(c.text), std::string::npos) << e.Message();
    } catch (const std::exception& e) {
      ADD_FAILURE() << "not a database error: " << e.what();
    }
    // After each failure, no transaction is left open on conn.
    EXPECT_FALSE(conn->InTransaction());
  }
}

// The text with quotes and a semicolon is stored and read back as data, and T still has 2 rows
// afterwards.
TEST_F(Connection, ParametersBindByNameAndNeverBecomeSQL) {
  const std::string hostile = "O'Brien'); delete from T; --";
  Insert(*conn, 1, hostile);
  Insert(*conn, 2, "other");
  ICommandPtr cmd = conn->CreateCommand();
  // A name used twice binds twice; names match without regard to case.
  cmd->SetCommandText("select ID, NOME from T where NOME = :nome or (ID = :ID and NOME = :NOME)");
  // Binds both :nome and :NOME, since names match regardless of case.
  cmd->SetParam("NOME", hostile);
  // The leading colon is accepted in the name. ID is bound to 99, so the second branch matches
  // nothing and the result is the one row whose NOME equals hostile.
  cmd->SetParam(":id", 99);
  const TDataPacket p = cmd->ExecuteReader();
  ASSERT_EQ(p.RecordCount(), 1u);
  // Field lookup by "nome" finds the column NOME.
  EXPECT_EQ(p.Value(0, "nome").AsString(), hostile);
  EXPECT_EQ(Count(*conn), 2);

  cmd->SetCommandText("update T set NOME = :NOVO where ID = :ID");
  try {
    cmd->ExecuteCommand();
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Parâmetro 'NOVO' sem valor");
  }
  cmd->SetParam("NOVO", "x");
  cmd->SetParam("ID", 2);
  EXPECT_EQ(cmd->ExecuteCommand(), 1);
}

// Repeated column names get a suffix (ID, ID_1), and the alias comes back upper-cased. Required
// follows NOT NULL: ID is required, the alias of the nullable NOME is not.
TEST_F(Connection, ResultShapeAndNonSelectResults) {
  Insert(*conn, 1, "a");
  Insert(*conn, 2, "b");
  ICommandPtr cmd = conn->CreateCommand();
  cmd->SetCommandText("select t.ID, u.ID, t.NOME as Nome_Alias from T t join T u on u.ID = t.ID "
                      "order by t.ID");
  const TDataPacket p = cmd->ExecuteReader();
  ASSERT_EQ(p.Fields.size(), 3u);
  EXPECT_EQ(p.Fields[0].Name, "ID");
  EXPECT_EQ(p.Fields[1].Name, "ID_1");
  EXPECT_EQ(p.Fields[2].Name, "NOME_ALIAS");
  EXPECT_EQ(p.Fields[0].TableName, "T");
  EXPECT_TRUE(p.Fields[0].Required);
  EXPECT_FALSE(p.Fields[2].Required);
  EXPECT_EQ(p.RecordCount(), 2u);

  // The returning clause lets update or insert produce a row through ExecuteReader.
  cmd->SetCommandText("update or insert into T (ID, NOME) values (:ID, :N) matching (ID) "
                      "returning ID, NOME");
  cmd->SetParam("ID", 3);
  cmd->SetParam("N", "c");
  const TDataPacket r = cmd->ExecuteReader();
  ASSERT_EQ(r.RecordCount(), 1u);
  EXPECT_EQ(r.Value(0, "NOME").AsString(), "c");

  cmd->SetCommandText("update T set NOME = 'z'");
  // Rows 1, 2 and the newly inserted 3 are all updated.
  EXPECT_EQ(cmd->ExecuteCommand(), 3);
  cmd->SetCommandText("select ID from T where ID < 0");
  EXPECT_EQ(cmd->ExecuteReader().RecordCount(), 0u);
}

// What the server holds prepared for this attachment with the given text in it.
int64_t Prepared(TDBConnection& pConn, const std::string& pPart) {
  // The filter is limited to this attachment. The query's own text does not contain "insert into
  // T", so it never counts itself.
  ICommandPtr cmd = pConn.CreateCommand();
  cmd->SetCommandText("select count(*) from MON$STATEMENTS where MON$ATTACHMENT_ID = "
                      "CURRENT_CONNECTION and MON$SQL_TEXT containing :P");
  cmd->SetParam("P", pPart);
  return cmd->ExecuteReader().Rows[0][0].AsInt64();
}

// Statements stay prepared only while a TStatementReuse exists. After the inner one ends, the
// outer keeps one insert, and reruns reuse it. The duplicate insert fails, yet the next insert
// still works. Once the outer ends, nothing is prepared, and DDL on T from another connection
// succeeds.
TEST_F(Connection, StatementsAreKeptOnlyWhileAWorkAsksAndFreedWhenItEnds) {
  Insert(*conn, 1, "a");
  EXPECT_EQ(Prepared(*conn, "insert into T"), 0);
  {
    const TStatementReuse reuso{conn.get(), nullptr};
    {
      const TStatementReuse dentro{conn.get()};
      Insert(*conn, 2, "b");
    }
    // The inner work ended, the outer goes on.
    EXPECT_EQ(Prepared(*conn, "insert into T"), 1);
    Insert(*conn, 3, "c");
    EXPECT_EQ(Prepared(*conn, "insert into T"), 1);  // the same one, run again
    // A failing run leaves no broken statement behind.
    ICommandPtr dup = conn->CreateCommand();
    dup->SetCommandText("insert into T (ID, NOME) values (:ID, :NOME)");
    dup->SetParam("ID", 3);
    dup->SetParam("NOME", "again");
    EXPECT_THROW(dup->ExecuteCommand(), Exception);
    Insert(*conn, 4, "d");
    EXPECT_EQ(Count(*conn), 4);
  }
  EXPECT_EQ(Prepared(*conn, "insert into T"), 0);
  // Nothing holds the table: another connection changes and drops it at once.
  db.Exec("alter table T add EXTRA integer");
  db.Exec("drop table T");
}

// Starting from rows 1 and 2: insert 10 gives 1; copying ID < 100 (1, 2, 10) gives 3; updating and
// deleting ID > 100 each give 3; ID = -1 gives 0; update or insert of 10 gives 1.
TEST_F(Connection, RowCountsOfCommands) {
  struct TCase {
    std::string sql;
    int expected;
  };
  const TCase cases[] = {
      {"insert into T (ID, NOME) values (10, 'x')", 1},
      {"insert into T (ID, NOME) select ID + 100, NOME from T where ID < 100", 3},
      {"update T set NOME = 'y' where ID > 100", 3},
      {"delete from T where ID = -1", 0},
      {"update or insert into T (ID, NOME) values (10, 'z') matching (ID)", 1},
      {"delete from T where ID > 100", 3},
  };
  Insert(*conn, 1, "a");
  Insert(*conn, 2, "b");
  const TStatementReuse reuso{conn.get()};
  // Twice: the second round runs the statements kept by the first.
  for (int round = 0; round < 2; ++round) {
    for (const TCase& c : cases) {
      SCOPED_TRACE(c.sql + " round " + std::to_string(round));
      ICommandPtr cmd = conn->CreateCommand();
      cmd->SetCommandText(c.sql);
      EXPECT_EQ(cmd->ExecuteCommand(), c.expected);
    }
    // Removing row 10 restores rows 1 and 2, so the second round expects the same counts.
    db.Exec("delete from T where ID = 10");
  }
  // A caller that does not want the count gets 0, and the work is done all the same.
  TDBCommand del(conn.get());
  del.SetCommandText("delete from T");
  TSQLStatement statement = del.BuildStatement();
  statement.CountRows = false;
  EXPECT_EQ(conn->ExecuteStatement(statement), 0);
  EXPECT_EQ(Count(*conn), 0);
}

// The server date must equal the local date before or after the call, which covers a call that
// crosses midnight. It has no time part, the time is a fraction of a day in [0, 1), and LastUsed
// is set once the connection has been used.
TEST_F(Connection, ServerClock) {
  const TDate before = Date();
  const TDate d = conn->getCurrentDate();
  const TDate after = Date();
  EXPECT_TRUE(d == before || d == after);
  EXPECT_EQ(d, DateOf(d));
  const TTime t = conn->GetCurrentTime();
  EXPECT_LT(t.Value, 1.0);
  EXPECT_GE(t.Value, 0.0);
  EXPECT_GT(conn->LastUsed().Value, 0.0);
}

TEST_F(Connection, AllTransactionIdsInUseIsAClearError) {
  std::vector<int> ids;
  // Sorted, free of duplicates, and running from 1 to 9999, the 9999 ids are exactly every value
  // in 1..9999.
  for (int i = 0; i < 9999; ++i) ids.push_back(conn->StarTransaction());
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end());
  EXPECT_EQ(ids.front(), 1);
  EXPECT_EQ(ids.back(), 9999);
  try {
    conn->StarTransaction();
    FAIL();
  } catch (const Exception& e) {
    EXPECT_NE(e.Message().find("9999"), std::string::npos) << e.Message();
  }
  conn->Rollback(ids[0]);
  // The lowest freed id is handed out again: rolling back 1 makes the next StarTransaction return
  // 1.
  EXPECT_EQ(conn->StarTransaction(), 1);
  // Close commits the remaining open transactions.
  conn->Close();
}

}  // namespace
