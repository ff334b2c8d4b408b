/*
 * These tests run against a live MySQL server set up by TTestMySQL. The Exec and Select helpers
 * create a command from a connection, bind named parameters and run it, and the fixture creates
 * table T and one connection under test for each test. The tests cover transactions shared across
 * threads, a lost session, server error text, kinds and numbers, messages from failed opens, round
 * trips of field types, field descriptions, and dataset write-back inside a caller's transaction.
 * A second connection from the same TTestMySQL often acts as an observer that sees only committed
 * rows.
 */
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/uException.h"
#include "data/uClientDataSet.h"
#include "data/uDBCommand.h"
#include "data/uDBConnection.h"
#include "data/uDatabaseError.h"
#include "data/uFactorySQL.h"
#include "data/uMySQLDriver.h"
#include "support/uTestMySQL.h"

namespace {

// A failed open must start with the generic prefix followed at once by the MySQL one, and each
// ends in a carriage return.
const std::string CreationPrefix = "Erro ao criar Conexao com banco de dados: \r";
const std::string MySQLPrefix =
    "Não foi possível criar uma conexão com o MySQL. Abaixo segue erro:\r";

// Binds each pair to the ":NAME" marker of the same name and returns the affected-row count
// reported by ExecuteCommand.
int Exec(TDBConnection& pConn, const std::string& pSQL,
         const std::vector<std::pair<std::string, Variant>>& pParams = {}) {
  ICommandPtr cmd = pConn.CreateCommand();
  cmd->SetCommandText(pSQL);
  for (const auto& [name, value] : pParams) cmd->SetParam(name, value);
  return cmd->ExecuteCommand();
}

TDataPacket Select(TDBConnection& pConn, const std::string& pSQL,
                   const std::vector<std::pair<std::string, Variant>>& pParams = {}) {
  ICommandPtr cmd = pConn.CreateCommand();
  cmd->SetCommandText(pSQL);
  for (const auto& [name, value] : pParams) cmd->SetParam(name, value);
  return cmd->ExecuteReader();
}

// Uses EXPECT rather than ASSERT, so a wrong count is reported but the calling test goes on.
void Insert(TDBConnection& pConn, int pId, const std::string& pNome) {
  EXPECT_EQ(
      Exec(pConn, "insert into T (ID, NOME) values (:ID, :NOME)", {{"ID", pId}, {"NOME", pNome}}),
      1);
}

// Reads the count through the alias N from the first row.
int64_t Count(TDBConnection& pConn) {
  return Select(pConn, "select count(*) as N from T").Value(0, "N").AsInt64();
}

// The connection is built only to catch its exception. "(no error)" comes back when opening
// succeeds, so the caller's prefix check fails visibly.
std::string CreationError(IConnectionParameterPtr pParams) {
  try {
    TDBConnection conn(TDriver::DbExpress, std::move(pParams));
  } catch (const Exception& e) {
    return e.Message();
  }
  return "(no error)";
}

class MySQLConnection : public ::testing::Test {
protected:
  void SetUp() override {
    // InnoDB is needed for the rollbacks the tests expect, and the table exists before the
    // connection under test opens.
    db.Exec("create table T (ID int not null primary key, NOME varchar(60)) engine=InnoDB");
    conn = db.Connect();
  }

  TTestMySQL db;
  std::unique_ptr<TDBConnection> conn;
};

// The session holds one transaction: a second start joins the open one, and only the outer
// id decides, for every caller's work, whatever the callers do with their id 0.
TEST_F(MySQLConnection, ANestedStartJoinsTheOpenTransactionAndTheOuterIdDecides) {
  // The observer is a separate session. Its count shows only committed rows, so it reveals when
  // the outer transaction has really ended.
  auto observer = db.Connect();
  struct TCase {
    const char* name;
    bool innerCommits, outerCommits;
    int64_t rowsAfter;
  } cases[] = {{"inner commit, outer commit", true, true, 2},
               {"inner rollback, outer commit", false, true, 2},
               {"inner commit, outer rollback", true, false, 0},
               {"inner rollback, outer rollback", false, false, 0}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty table with no transaction open.
    Exec(*conn, "delete from T");
    const int outer = conn->StarTransaction();
    EXPECT_NE(outer, 0);
    Insert(*conn, 1, "outer");
    // The second caller is another thread, as a background run would be.
    int inner = -1;
    std::string error;
    // The thread is joined at once, so nothing runs concurrently. It only makes the second start
    // come from another thread, which must still get id 0 and join the open transaction.
    std::thread([&] {
      try {
        inner = conn->StarTransaction();
        Insert(*conn, 2, "inner");
        c.innerCommits ? conn->Commit(inner) : conn->Rollback(inner);
      } catch (const std::exception& e) {
        error = e.what();
      }
    }).join();
    EXPECT_EQ(error, "");
    EXPECT_EQ(inner, 0);
    EXPECT_EQ(Count(*observer), 0) << "the inner end must not end the outer transaction";
    EXPECT_EQ(Count(*conn), 2);
    c.outerCommits ? conn->Commit(outer) : conn->Rollback(outer);
    // rowsAfter is 2 whenever the outer commits, even if the inner rolled back, because the id-0
    // end did nothing.
    EXPECT_EQ(Count(*observer), c.rowsAfter);
    // Ended: the next start opens a transaction of its own again.
    const int next = conn->StarTransaction();
    EXPECT_NE(next, 0);
    conn->Rollback(next);
  }
}

TEST_F(MySQLConnection, OutsideATransactionEachStatementCommitsAndIdZeroDoesNothing) {
  auto observer = db.Connect();
  // With no transaction open, Commit(0) and Rollback(0) do nothing and do not throw. The insert
  // commits on its own, so the observer counts 1 after the rollback.
  conn->Commit(0);
  conn->Rollback(0);
  Insert(*conn, 1, "a");
  conn->Rollback(0);
  EXPECT_EQ(Count(*observer), 1);
}

TEST_F(MySQLConnection, CurrentDateIsTheLocalDate) {
  // Reading the local date before and after brackets the server's answer, so the test also passes
  // across midnight. DateOf shows it has no time part.
  const TDate before = Date();
  const TDate got = conn->getCurrentDate();
  const TDate after = Date();
  EXPECT_TRUE(got == before || got == after) << got.Value;
  EXPECT_EQ(got, DateOf(got));
}

TEST_F(MySQLConnection, HostileValuesAreStoredVerbatim) {
  // The values carry SQL text, quotes, a backslash before a quote, an embedded zero byte (explicit
  // length 8) and marker characters. Bound as parameters, each must read back byte for byte.
  const std::string values[] = {
      "O'Brien'); DROP TABLE T; --",
      "x\\'; DELETE FROM T; #",  // a backslash escapes in MySQL's own literals
      "\" or \"1\"=\"1",
      std::string("nul\0byte", 8),
      ":NOME ? ?",  // markers inside a value stay text
  };
  int id = 0;
  for (const std::string& v : values) Insert(*conn, ++id, v);
  const TDataPacket p = Select(*conn, "select ID, NOME from T order by ID");
  ASSERT_EQ(p.RecordCount(), std::size(values));
  for (size_t i = 0; i < std::size(values); ++i) EXPECT_EQ(p.Rows[i][1].AsString(), values[i]);
  // Looked up by the same value, bound again.
  EXPECT_EQ(Select(*conn, "select ID from T where NOME = :N", {{"N", values[0]}}).RecordCount(),
            1u);
}

TEST_F(MySQLConnection, ServerErrorsCarryTheServerTextAndLeaveTheSessionUsable) {
  // Row 1 exists before the cases. The duplicate key and the over-long value both touch T, and
  // after each failure the count must still be 1, showing the statement left nothing behind and
  // the session still answers.
  Insert(*conn, 1, "a");
  struct TCase {
    std::string sql;
    std::string serverText;
  } cases[] = {
      {"insert into T (ID, NOME) values (1, 'dup')", "Duplicate entry"},
      {"insert into T (ID, NOME) values (2, repeat('x', 61))", "Data too long"},
      {"select * fro T", "SQL syntax"},
      {"select * from Missing", "doesn't exist"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.sql);
    try {
      Exec(*conn, c.sql);
      ADD_FAILURE() << "accepted";
    } catch (const Exception& e) {
      EXPECT_NE(e.Message().find(c.serverText), std::string::npos) << e.Message();
    }
    EXPECT_EQ(Count(*conn), 1);
  }
}

// The server's error number comes up with its message, through a read's prefix too.
TEST_F(MySQLConnection, ServerErrorsCarryTheirNumberAndKind) {
  // Both the reader path and the command path must raise EDatabaseError with the server's single
  // error number in Codes. The test pairs 1146 with UnknownTable and 1054 with UnknownColumn, and
  // the duplicate key maps to Other.
  Insert(*conn, 1, "a");
  struct TCase {
    std::string sql;
    bool reader;
    TDatabaseErrorKind kind;
    int64_t errorNumber;
  } cases[] = {
      {"select * from Missing", true, TDatabaseErrorKind::UnknownTable, 1146},
      {"delete from Missing", false, TDatabaseErrorKind::UnknownTable, 1146},
      {"select NAO_EXISTE from T", true, TDatabaseErrorKind::UnknownColumn, 1054},
      {"update T set NAO_EXISTE = 1", false, TDatabaseErrorKind::UnknownColumn, 1054},
      {"insert into T (ID, NOME) values (1, 'dup')", false, TDatabaseErrorKind::Other, 1062},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.sql);
    try {
      // Both branches are cast to void so the conditional expression has one type.
      c.reader ? (void)Select(*conn, c.sql) : (void)Exec(*conn, c.sql);
      ADD_FAILURE() << "accepted";
    } catch (const EDatabaseError& e) {
      EXPECT_EQ(e.Kind(), c.kind) << e.Message();
      EXPECT_EQ(e.Codes(), std::vector<int64_t>{c.errorNumber}) << e.Message();
    } catch (const std::exception& e) {
      ADD_FAILURE() << "not a database error: " << e.what();
    }
  }
  EXPECT_EQ(Count(*conn), 1);
}

TEST_F(MySQLConnection, TableAndColumnLookupsAnswerFromTheServersErrorNumber) {
  // FieldExists on a missing table answers false instead of throwing.
  EXPECT_TRUE(TFactorySQL::TableExists("T", *conn));
  EXPECT_FALSE(TFactorySQL::TableExists("Missing", *conn));
  EXPECT_TRUE(TFactorySQL::FieldExists("T", "NOME", *conn));
  EXPECT_FALSE(TFactorySQL::FieldExists("T", "NAO_EXISTE", *conn));
  EXPECT_FALSE(TFactorySQL::FieldExists("Missing", "NOME", *conn));
  // First use creates CONTROLE here too.
  EXPECT_FALSE(TFactorySQL::TableExists("CONTROLE", *conn));
  EXPECT_EQ(TFactorySQL::GetID("T", "ID", *conn), 1);
  EXPECT_TRUE(TFactorySQL::TableExists("CONTROLE", *conn));
}

// A session the server ends inside a transaction is no reconnect: what runs next fails
// with the server's message, never as a missing table or a failed creation of CONTROLE.
TEST_F(MySQLConnection, ASessionLostInATransactionIsRaisedNeverTakenForAMissingTable) {
  // After this draw, CONTROLE and its row exist, so a later failure cannot be excused as their
  // creation.
  TFactorySQL::GetID("T", "ID", *conn);  // CONTROLE and its row exist
  struct TCase {
    std::string name;
    std::function<void()> work;
  } cases[] = {
      {"table lookup", [&] { TFactorySQL::TableExists("T", *conn); }},
      {"column lookup", [&] { TFactorySQL::FieldExists("T", "NOME", *conn); }},
      {"key draw in the caller's transaction", [&] { TFactorySQL::GetID("T", "ID", *conn, true); }},
      {"key draw in a transaction of its own", [&] { TFactorySQL::GetID("T", "ID", *conn); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case opens a transaction, reads its own session id, and has the server kill that
    // session. The work then runs on a dead session inside a transaction, where the connection
    // must not reconnect quietly.
    const int id = conn->StarTransaction();
    const int64_t session = Select(*conn, "select connection_id()").Rows[0][0].AsInt64();
    db.Exec("kill " + std::to_string(session));
    try {
      c.work();
      ADD_FAILURE() << "no error";
    } catch (const EDatabaseError& e) {
      // The message must carry the server's "Lost connection" text and not the control-table
      // creation message.
      EXPECT_NE(e.Message().find("Lost connection"), std::string::npos) << e.Message();
      EXPECT_EQ(e.Message().find("Erro ao criar tabela de controle"), std::string::npos)
          << e.Message();
    } catch (const std::exception& e) {
      ADD_FAILURE() << "not the server's error: " << e.what();
    }
    // The rollback ends the broken transaction, so the next case, and the final select, can start
    // a new one.
    conn->Rollback(id);
  }
  // CONVALOR is still 1, so none of the failed key draws advanced the counter.
  EXPECT_EQ(Select(*conn, "select CONVALOR from CONTROLE").Rows[0][0].AsInt64(), 1);
}

TEST_F(MySQLConnection, AnUpdateCountsTheRowsItMatches) {
  Insert(*conn, 1, "a");
  // The same value again: the row was found, though nothing changed.
  EXPECT_EQ(Exec(*conn, "update T set NOME = :N where ID = 1", {{"N", "a"}}), 1);
  EXPECT_EQ(Exec(*conn, "update T set NOME = :N where ID = 2", {{"N", "a"}}), 0);
  EXPECT_EQ(Exec(*conn, "delete from T"), 1);
}

// Without "returning", the refresh columns are read by the key after the statement.
TEST_F(MySQLConnection, RefreshFieldsAreReadBackByTheKey) {
  // S and ALTERADO have server defaults that the insert does not send.
  db.Exec("create table R (ID int not null primary key, NOME varchar(60), S char(1) default 'N', "
          "ALTERADO int default 0) engine=InnoDB");
  // ID is the key and only S is a refresh field. After applying, the dataset reads S back by ID,
  // so the default 'N' appears while ALTERADO stays null in the dataset though the server stored
  // 0.
  auto cds = conn->CreateCommand()->GetClientDataSet(TUpdateMode::upWhereKeyOnly);
  cds->SetCommandText("select * from R");
  cds->SetKeyFields("ID");
  cds->SetRefreshFields("S");
  cds->Open();
  cds->Append();
  cds->FieldByName("ID").SetValue(1);
  cds->FieldByName("NOME").SetValue("a");
  cds->Post();
  cds->ApplyUpdates(0);
  EXPECT_EQ(cds->FieldByName("S").AsString(), "N");
  EXPECT_TRUE(cds->FieldByName("ALTERADO").IsNull());  // not asked for
  // The change is made behind the dataset. Editing only NOME and applying again must re-read S as
  // 'X' and leave no pending changes.
  Exec(*conn, "update R set S = 'X'");
  cds->Edit();
  cds->FieldByName("NOME").SetValue("b");
  cds->Post();
  cds->ApplyUpdates(0);
  EXPECT_EQ(cds->FieldByName("S").AsString(), "X");
  EXPECT_EQ(cds->ChangeCount(), 0);
}

TEST_F(MySQLConnection, AProcedureResultLeavesTheSessionInStep) {
  // A procedure's CALL returns a status result after its rows. Both the reader and the plain
  // execute must consume it, or the next statement on the session fails, which Count checks.
  Exec(*conn, "create procedure P(IN pId int) begin select ID, NOME from T where ID = pId; end");
  Insert(*conn, 1, "a");
  const TDataPacket p = Select(*conn, "call P(:ID)", {{"ID", 1}});
  ASSERT_EQ(p.RecordCount(), 1u);
  EXPECT_EQ(p.Value(0, "NOME").AsString(), "a");
  Exec(*conn, "call P(1)");
  EXPECT_EQ(Count(*conn), 1);
}

// The session speaks utf8mb4, read committed, committing each statement on its own.
TEST_F(MySQLConnection, SessionSettings) {
  const TDataPacket p =
      Select(*conn, "select @@tx_isolation as ISO, @@autocommit as AC, "
                    "@@character_set_client as CC, @@character_set_results as CR");
  EXPECT_EQ(p.Value(0, "ISO").AsString(), "READ-COMMITTED");
  EXPECT_EQ(p.Value(0, "AC").AsInt64(), 1);
  EXPECT_EQ(p.Value(0, "CC").AsString(), "utf8mb4");
  EXPECT_EQ(p.Value(0, "CR").AsString(), "utf8mb4");
}

// The server drops a session (its timeout, a restart, an administrator): the next statement
// outside a transaction runs on a fresh one with the same settings; inside one it fails,
// the transaction cannot commit, and its rollback ends it.
class MySQLLostSession : public MySQLConnection {
protected:
  // Reads the session id, kills it from a separate admin connection with the id bound, then polls
  // the process list until the server has removed it.
  void KillSession() {
    const int64_t id = Select(*conn, "select connection_id() as ID").Value(0, "ID").AsInt64();
    auto admin = db.Connect();
    Exec(*admin, "kill connection :ID", {{"ID", id}});
    // Wait for the server to finish it, so the next statement meets a closed session.
    while (Select(*admin, "select count(*) as N from information_schema.processlist where ID = :ID",
                  {{"ID", id}})
               .Value(0, "N")
               .AsInt64() > 0)
      std::this_thread::yield();
  }
};

TEST_F(MySQLLostSession, OutsideATransactionTheNextStatementReconnects) {
  // The id before the kill lets the test show that the insert ran on a new session, which must
  // have the same isolation and character set again.
  const int64_t before = Select(*conn, "select connection_id() as ID").Value(0, "ID").AsInt64();
  KillSession();
  Insert(*conn, 1, "after");
  EXPECT_EQ(Count(*conn), 1);
  const TDataPacket p = Select(*conn, "select connection_id() as ID, @@tx_isolation as ISO, "
                                      "@@character_set_client as CC");
  EXPECT_NE(p.Value(0, "ID").AsInt64(), before);
  EXPECT_EQ(p.Value(0, "ISO").AsString(), "READ-COMMITTED");
  EXPECT_EQ(p.Value(0, "CC").AsString(), "utf8mb4");
}

TEST_F(MySQLLostSession, InsideATransactionTheWorkIsLostAndRollbackEndsIt) {
  // Inside a transaction the lost work is not redone: the next statement and the commit both
  // throw, and the rollback returns normally and clears the transaction. A new start then gets a
  // non-zero id, and only row 3 survives.
  const int id = conn->StarTransaction();
  Insert(*conn, 1, "lost");
  KillSession();
  EXPECT_THROW(Exec(*conn, "insert into T (ID, NOME) values (2, 'x')"), Exception);
  EXPECT_THROW(conn->Commit(id), Exception);
  conn->Rollback(id);
  const int next = conn->StarTransaction();
  EXPECT_NE(next, 0);
  Insert(*conn, 3, "kept");
  conn->Commit(next);
  const TDataPacket p = Select(*conn, "select ID from T");
  ASSERT_EQ(p.RecordCount(), 1u);
  EXPECT_EQ(p.Rows[0][0].AsInteger(), 3);
}

TEST(MySQLCreation, FailedOpensCarryBothPrefixesAndTheDriverMessage) {
  // Each failure is tried with both MySQL kinds. rfind(prefix, 0) == 0 tests that the message
  // starts with the two prefixes. The message must also carry the driver's text, be longer than
  // the prefixes, and never contain the password that was given.
  const TTestMySQLServer& server = TTestMySQLServer::Get();
  struct TCase {
    std::string name, host;
    int port;
    std::string database, password, driverText;
  } cases[] = {
      {"wrong password", server.Host, server.Port, server.Database, "Wr0ng-S3cret",
       "Access denied"},
      {"closed port", "127.0.0.1", 3999, server.Database, "Wr0ng-S3cret", "Can't connect"},
      {"missing database", server.Host, server.Port, server.Database + "_missing", server.Password,
       "Unknown database"},
  };
  for (TTypeBase kind : {TTypeBase::tbMySQL, TTypeBase::tbMySQLDevartDirect}) {
    for (const TCase& c : cases) {
      SCOPED_TRACE(c.name + (kind == TTypeBase::tbMySQL ? " (MySQL)" : " (direct)"));
      IConnectionParameterPtr p =
          MakeConnectionParameter(kind, c.host, c.database, server.User, c.password);
      p->SetPort(c.port);
      const std::string msg = CreationError(p);
      ASSERT_EQ(msg.rfind(CreationPrefix + MySQLPrefix, 0), 0u) << msg;
      EXPECT_GT(msg.size(), (CreationPrefix + MySQLPrefix).size());
      EXPECT_NE(msg.find(c.driverText), std::string::npos) << msg;
      EXPECT_EQ(msg.find(c.password), std::string::npos) << "password in the message";
    }
  }
}

TEST(MySQLDirectKind, RoundTripAndOneTransactionAtATime) {
  TTestMySQL db;
  db.Exec("create table T (ID int not null primary key, NOME varchar(60))");
  // For the direct kind, a second start while one is open returns 0. Accented text round-trips,
  // and the server date has no time part.
  auto conn = db.Connect(TTypeBase::tbMySQLDevartDirect);
  const int outer = conn->StarTransaction();
  EXPECT_NE(outer, 0);
  EXPECT_EQ(conn->StarTransaction(), 0);
  Insert(*conn, 1, "AÇÃO é ü");
  conn->Commit(outer);
  EXPECT_EQ(
      Select(*conn, "select NOME from T where ID = :ID", {{"ID", 1}}).Value(0, "NOME").AsString(),
      "AÇÃO é ü");
  EXPECT_EQ(conn->getCurrentDate(), DateOf(conn->getCurrentDate()));
}

// The window and a background run share one connection: each thread's statements and
// results stay its own.
TEST(MySQLThreads, TwoThreadsSharingOneConnection) {
  // Two threads share one connection for 100 loops each. Ids are t * 1000 + i, so the ranges 0-99
  // and 1000-1099 never overlap. Each thread checks its own row and that its range holds exactly i
  // + 1 rows, and the loop stops at its first error. Each thread writes only its own errors slot,
  // and the final count must be 200.
  TTestMySQL db;
  db.Exec("create table T (ID int not null primary key, NOME varchar(60))");
  auto conn = db.Connect();
  constexpr int Loops = 100;
  std::string errors[2];
  auto work = [&](int t) {
    try {
      for (int i = 0; i < Loops && errors[t].empty(); ++i) {
        const int id = t * 1000 + i;
        const std::string nome = "t" + std::to_string(t) + "_" + std::to_string(i) + "_ação";
        Exec(*conn, "insert into T (ID, NOME) values (:ID, :NOME)", {{"ID", id}, {"NOME", nome}});
        const TDataPacket one = Select(*conn, "select NOME from T where ID = :ID", {{"ID", id}});
        if (one.RecordCount() != 1 || one.Rows[0][0].AsString() != nome)
          errors[t] = "row " + std::to_string(id) + " read back wrong";
        const TDataPacket mine =
            Select(*conn, "select ID, NOME from T where ID between :A and :B order by ID",
                   {{"A", t * 1000}, {"B", t * 1000 + 999}});
        if (mine.RecordCount() != static_cast<size_t>(i + 1))
          errors[t] = "thread " + std::to_string(t) + " sees " +
                      std::to_string(mine.RecordCount()) + " rows after " + std::to_string(i + 1);
      }
    } catch (const std::exception& e) {
      errors[t] = e.what();
    }
  };
  std::thread a(work, 0), b(work, 1);
  a.join();
  b.join();
  EXPECT_EQ(errors[0], "");
  EXPECT_EQ(errors[1], "");
  EXPECT_EQ(Count(*conn), 2 * Loops);
}

// One round-trip case: the value bound into a column of TT, the value expected back, and the field
// type the read must report. name also becomes the test's name.
struct TTypeCase {
  std::string name;
  std::string column;  // a column of table TT
  Variant in;
  Variant out;
  TFieldType type;
};

// Lets gtest print a case by its name instead of its raw bytes.
std::ostream& operator<<(std::ostream& os, const TTypeCase& c) { return os << c.name; }

std::string LongText() {
  std::string s;
  // "é" is 2 bytes in UTF-8, so the text is 40000 + 3 = 40003 bytes, above a short buffer but
  // under TEXT's 65535.
  for (int i = 0; i < 20000; ++i) s += "é";  // within TEXT's 64 KiB
  return s + "fim";
}

TBytes AllBytes() {
  TBytes b;
  for (int i = 0; i < 256; ++i) b.push_back(static_cast<uint8_t>(i));
  return b;
}

// The 999 milliseconds check that datetime(3) and timestamp(3) keep their fractional part.
const TDateTime SomeStamp = EncodeDateTime({2026, 12, 15, 23, 59, 59, 999});

class MySQLFieldTypes : public ::testing::TestWithParam<TTypeCase> {
protected:
  // TT is created once for the whole suite. Each case inserts its own row with the next id, so
  // cases share the table without colliding. TS is declared null, so rows that set another column
  // leave it null.
  static void SetUpTestSuite() {
    db = new TTestMySQL();
    db->Exec("create table TT (ID int not null primary key, I int, SI smallint, TI tinyint(1), "
             "BI bigint, UI int unsigned, N decimal(15,2), D double, F float, DT date, TM time(3), "
             "DTM datetime(3), TS timestamp(3) null, V varchar(40), C char(5), TX text, BL blob, "
             "VB varbinary(16), BT bit(1), B12 bit(12))");
  }
  static void TearDownTestSuite() {
    delete db;
    db = nullptr;
  }
  static TTestMySQL* db;
  static inline int nextId = 0;
};

TTestMySQL* MySQLFieldTypes::db = nullptr;

TEST_P(MySQLFieldTypes, ValueRoundTripsWithItsFieldType) {
  const TTypeCase& c = GetParam();
  auto conn = db->Connect();
  const int id = ++nextId;
  Exec(*conn, "insert into TT (ID, " + c.column + ") values (:ID, :V)", {{"ID", id}, {"V", c.in}});
  const TDataPacket p =
      Select(*conn, "select " + c.column + " from TT where ID = :ID", {{"ID", id}});
  ASSERT_EQ(p.RecordCount(), 1u);
  EXPECT_EQ(p.Fields[0].DataType, c.type) << FieldTypeName(p.Fields[0].DataType);
  const Variant& got = p.Rows[0][0];
  // Doubles are compared within 4 ulps. Date-times are compared within 1e-9 of a day, about 86
  // microseconds. All other kinds need exact Variant equality.
  if (c.out.Kind() == Variant::TKind::Double) {
    ASSERT_EQ(got.Kind(), Variant::TKind::Double);
    EXPECT_DOUBLE_EQ(got.AsFloat(), c.out.AsFloat());
  } else if (c.out.Kind() == Variant::TKind::DateTime) {
    ASSERT_EQ(got.Kind(), Variant::TKind::DateTime);
    EXPECT_NEAR(got.AsDateTime().Value, c.out.AsDateTime().Value, 1e-9);
  } else {
    EXPECT_TRUE(got == c.out) << got.AsString();
  }
}

// The rows show text, booleans and int64 bound into an int column converted by the server.
// tinyint(1) reads as ftSmallint, not boolean. 0.1 + 0.2 stored in decimal(15,2) reads as 0.3. An
// unsigned int's maximum, 4294967295, needs ftLargeint. bit(1) reads as boolean, while bit(12)
// reads 0xABC as the integer 2748. A null keeps its column's field type.
INSTANTIATE_TEST_SUITE_P(
    Table, MySQLFieldTypes,
    ::testing::Values(
        TTypeCase{"integer", "I", 42, 42, TFieldType::ftInteger},
        TTypeCase{"integer_min", "I", INT32_MIN, INT32_MIN, TFieldType::ftInteger},
        TTypeCase{"int64_into_integer", "I", int64_t{7}, 7, TFieldType::ftInteger},
        TTypeCase{"text_into_integer", "I", "15", 15, TFieldType::ftInteger},
        TTypeCase{"boolean_into_integer", "I", true, 1, TFieldType::ftInteger},
        TTypeCase{"smallint", "SI", -5, -5, TFieldType::ftSmallint},
        TTypeCase{"tinyint1_stays_integer", "TI", true, 1, TFieldType::ftSmallint},
        TTypeCase{"bigint_beyond_double", "BI", int64_t{9007199254740993},
                  int64_t{9007199254740993}, TFieldType::ftLargeint},
        TTypeCase{"bigint_max", "BI", int64_t{9223372036854775807}, int64_t{9223372036854775807},
                  TFieldType::ftLargeint},
        TTypeCase{"int_unsigned_max", "UI", int64_t{4294967295}, int64_t{4294967295},
                  TFieldType::ftLargeint},
        TTypeCase{"decimal_2", "N", 33.33, 33.33, TFieldType::ftFMTBcd},
        TTypeCase{"decimal_sum_rounds", "N", 0.1 + 0.2, 0.3, TFieldType::ftFMTBcd},
        TTypeCase{"decimal_negative_large", "N", -9876543210123.45, -9876543210123.45,
                  TFieldType::ftFMTBcd},
        TTypeCase{"decimal_from_text", "N", "1234.5", 1234.5, TFieldType::ftFMTBcd},
        TTypeCase{"double", "D", 1.0 / 3, 1.0 / 3, TFieldType::ftFloat},
        TTypeCase{"float", "F", 0.5, 0.5, TFieldType::ftFloat},
        TTypeCase{"date", "DT", EncodeDate(2026, 2, 20), EncodeDate(2026, 2, 20),
                  TFieldType::ftDate},
        TTypeCase{"date_before_1899", "DT", EncodeDate(1850, 1, 1), EncodeDate(1850, 1, 1),
                  TFieldType::ftDate},
        TTypeCase{"time_ms", "TM", EncodeTime(13, 45, 30, 250), EncodeTime(13, 45, 30, 250),
                  TFieldType::ftTime},
        TTypeCase{"datetime_ms", "DTM", SomeStamp, SomeStamp, TFieldType::ftDateTime},
        TTypeCase{"datetime_from_text", "DTM", "2026-02-20 10:11:12",
                  EncodeDateTime({2026, 2, 20, 10, 11, 12, 0}), TFieldType::ftDateTime},
        TTypeCase{"timestamp_ms", "TS", SomeStamp, SomeStamp, TFieldType::ftTimeStamp},
        TTypeCase{"varchar_accents_and_emoji", "V", "AÇÃO é ü 😀", "AÇÃO é ü 😀",
                  TFieldType::ftString},
        TTypeCase{"varchar_empty_is_not_null", "V", "", "", TFieldType::ftString},
        TTypeCase{"varchar_null", "V", Variant(), Variant(), TFieldType::ftString},
        TTypeCase{"integer_null", "I", Variant(), Variant(), TFieldType::ftInteger},
        TTypeCase{"datetime_null", "DTM", Variant(), Variant(), TFieldType::ftDateTime},
        TTypeCase{"char_trailing_spaces_dropped", "C", "AB", "AB", TFieldType::ftFixedChar},
        TTypeCase{"char_accented", "C", "ÇÃ", "ÇÃ", TFieldType::ftFixedChar},
        TTypeCase{"text_short", "TX", "Ação 😀", "Ação 😀", TFieldType::ftMemo},
        TTypeCase{"text_long", "TX", LongText(), LongText(), TFieldType::ftMemo},
        TTypeCase{"blob_all_bytes", "BL", AllBytes(), AllBytes(), TFieldType::ftBlob},
        TTypeCase{"blob_empty", "BL", TBytes{}, TBytes{}, TFieldType::ftBlob},
        TTypeCase{"varbinary", "VB", TBytes{0, 1, 2, 255}, TBytes{0, 1, 2, 255},
                  TFieldType::ftVarBytes},
        TTypeCase{"bit1_true", "BT", true, true, TFieldType::ftBoolean},
        TTypeCase{"bit1_false", "BT", false, false, TFieldType::ftBoolean},
        TTypeCase{"bit12", "B12", 0xABC, int64_t{0xABC}, TFieldType::ftLargeint}),
    [](const auto& pInfo) { return pInfo.param.name; });

TEST(MySQLFieldDescriptions, NamesOriginsSizesAndPrecision) {
  TTestMySQL db;
  db.Exec("create table D (ID int not null primary key, V varchar(40), C char(5) not null, "
          "L varchar(20) character set latin1, N decimal(15,2), U decimal(9,0) unsigned, "
          "BN binary(4), VB varbinary(16))");
  auto conn = db.Connect();
  // The select has an alias, a repeated ID that must come back named ID_1, an expression and a
  // null literal. Size is in characters, so utf8mb4 varchar(40) and latin1 varchar(20) report 40
  // and 20. A zero size in a row skips that check, and not-null columns are Required.
  const TDataPacket p = Select(
      *conn, "select ID, V as Apelido, C, L, N, U, BN, VB, ID, 1 + 1 as X, null as Z from D");
  struct TExpect {
    std::string name, column;
    TFieldType type;
    int size, precision, scale;
    bool required;
  } expected[] = {
      {"ID", "ID", TFieldType::ftInteger, 0, 0, 0, true},
      {"Apelido", "V", TFieldType::ftString, 40, 0, 0, false},
      {"C", "C", TFieldType::ftFixedChar, 5, 0, 0, true},
      {"L", "L", TFieldType::ftString, 20, 0, 0, false},
      {"N", "N", TFieldType::ftFMTBcd, 0, 15, 2, false},
      {"U", "U", TFieldType::ftFMTBcd, 0, 9, 0, false},
      {"BN", "BN", TFieldType::ftBytes, 4, 0, 0, false},
      {"VB", "VB", TFieldType::ftVarBytes, 16, 0, 0, false},
      {"ID_1", "ID", TFieldType::ftInteger, 0, 0, 0, true},
  };
  ASSERT_EQ(p.Fields.size(), std::size(expected) + 2);
  for (size_t i = 0; i < std::size(expected); ++i) {
    const TExpect& e = expected[i];
    const TFieldDef& f = p.Fields[i];
    SCOPED_TRACE(e.name);
    EXPECT_EQ(f.Name, e.name);
    EXPECT_EQ(f.TableName, "D");
    EXPECT_EQ(f.ColumnName, e.column);
    EXPECT_EQ(f.DataType, e.type) << FieldTypeName(f.DataType);
    if (e.size) {
      EXPECT_EQ(f.Size, e.size);
    }
    EXPECT_EQ(f.Precision, e.precision);
    EXPECT_EQ(f.Scale, e.scale);
    EXPECT_EQ(f.Required, e.required);
  }
  // The expression column has no table name, and the null literal has no known type.
  EXPECT_EQ(p.Fields[9].Name, "X");
  EXPECT_EQ(p.Fields[9].TableName, "");
  EXPECT_EQ(p.Fields[10].DataType, TFieldType::ftUnknown);
}

TEST(MySQLFieldDescriptions, AZeroDateReadsAsNull) {
  TTestMySQL db;
  db.Exec("create table Z (ID int, DT date, DTM datetime)");
  // The zero date is written through the fixture's own path, and the connection under test must
  // read both columns as null.
  db.Exec("insert into Z values (1, '0000-00-00', '0000-00-00 00:00:00')");
  auto conn = db.Connect();
  const TDataPacket p = Select(*conn, "select DT, DTM from Z");
  ASSERT_EQ(p.RecordCount(), 1u);
  EXPECT_TRUE(p.Rows[0][0].IsNull());
  EXPECT_TRUE(p.Rows[0][1].IsNull());
}

TEST(MySQLDriver, ALongResultIsReadWhole) {
  // Many rows whose text passes the inline buffer in some rows and not in others.
  TTestMySQL db;
  db.Exec("create table R (ID int not null primary key, TX text)");
  // Drives TMySQLConnection directly with positional "?" parameters. Row i holds i * 20 copies of
  // letter 'a' + i % 26, so lengths run from 0 to 980 bytes.
  TMySQLConnection conn(db.Settings());
  conn.Open();
  for (int i = 0; i < 50; ++i)
    conn.Execute({"insert into R values (?, ?)",
                  {i, std::string(static_cast<size_t>(i) * 20, 'a' + i % 26)},
                  {}},
                 nullptr);
  const TDataPacket p = conn.Query({"select ID, TX from R order by ID", {}, {}}, nullptr);
  ASSERT_EQ(p.RecordCount(), 50u);
  for (int i = 0; i < 50; ++i)
    EXPECT_EQ(p.Rows[i][1].AsString(), std::string(static_cast<size_t>(i) * 20, 'a' + i % 26)) << i;
}

}  // namespace

namespace {

// Datasets write back through the MySQL kinds too: quoted names, a savepoint inside the
// caller's (single) transaction, and the optimistic check.
TEST(MySQLDataSet, AppendEditAndAFailedApplyInsideTheCallersTransaction) {
  TTestMySQL db;
  // The backquoted column name has a space, so the dataset must quote it in the statements it
  // writes.
  db.Exec(
      "create table P (ID int not null primary key, `Nome Completo` varchar(20), V decimal(15,2))");
  db.Exec("insert into P values (1, 'a', 10.50)");
  auto conn = db.Connect();
  auto cds = conn->CreateCommand()->GetClientDataSet(TUpdateMode::upWhereAll);
  cds->SetCommandText("select * from P order by ID");
  cds->SetKeyFields("ID");
  cds->Open();
  cds->Edit();
  cds->FieldByName("Nome Completo").SetValue("editado");
  cds->Post();
  cds->Append();
  cds->FieldByName("ID").SetValue(2);
  cds->FieldByName("V").SetValue(33.33);
  cds->Post();
  // This first apply runs with no caller transaction open. A separate connection then shows the
  // edit and the new row were committed.
  cds->ApplyUpdates(0);

  auto check = db.Connect();
  ICommandPtr q = check->CreateCommand();
  q->SetCommandText("select `Nome Completo`, V from P order by ID");
  TDataPacket p = q->ExecuteReader();
  ASSERT_EQ(p.RecordCount(), 2u);
  EXPECT_EQ(p.Rows[0][0].AsString(), "editado");
  EXPECT_DOUBLE_EQ(p.Rows[1][1].AsFloat(), 33.33);

  // Inside the caller's transaction, a direct insert of row 10 is followed by a dataset edit and a
  // duplicate-key append. The apply throws, the commit keeps row 10, and the sum 10.50 + 33.33 =
  // 43.83 shows the edit was undone along with the failed insert.
  const int id = conn->StarTransaction();
  ICommandPtr ins = conn->CreateCommand();
  ins->SetCommandText("insert into P (ID) values (10)");
  ins->ExecuteCommand();
  cds->Edit();
  cds->FieldByName("V").SetValue(1);
  cds->Post();
  cds->Append();
  cds->FieldByName("ID").SetValue(1);  // duplicate key
  cds->Post();
  EXPECT_THROW(cds->ApplyUpdates(0), Exception);
  conn->Commit(id);
  q->SetCommandText("select count(*), sum(V) from P");
  p = q->ExecuteReader();
  EXPECT_EQ(p.Rows[0][0].AsInteger(), 3);           // the caller's row is kept
  EXPECT_DOUBLE_EQ(p.Rows[0][1].AsFloat(), 43.83);  // the failed apply left nothing
}

}  // namespace
