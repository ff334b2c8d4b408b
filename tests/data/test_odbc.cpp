/*
 * Tests the ODBC database layer in two parts: connection-string builders checked offline, and live
 * behaviour against a MariaDB server. Two local parsers read the strings from the ODBC, SQL Server
 * and Oracle builders the way the driver manager and FreeTDS would. A table of hostile logins
 * checks that every value comes back whole under its own key. The creation tests open connections
 * that must fail and check the prefix chain, the driver's diagnostic and that the password never
 * shows. The OdbcMariaDb fixture gives each test its own uniquely named table, and OdbcFieldTypes
 * shares one table across a whole suite of column-type round trips.
 */
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <thread>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "common/uException.h"
#include "data/uDBCommand.h"
#include "data/uDBConnection.h"
#include "data/uDBXMSSQL.h"
#include "data/uDBXODBC.h"
#include "data/uDBXOracle.h"
#include "data/uDatabaseError.h"
#include "data/uFactorySQL.h"

namespace {

// These prefixes are matched by concatenation. A creation failure is expected to start with
// CreationPrefix followed by exactly one of the kind-specific prefixes below, each ending in a
// carriage return.
const std::string CreationPrefix = "Erro ao criar Conexao com banco de dados: \r";
const std::string OdbcPrefix =
    "Não foi possível criar uma conexão com o driver ODBC. Abaixo segue erro:\r";
const std::string MssqlPrefix =
    "Não foi possível criar uma conexão com o MSSQL. Abaixo segue erro:\r";
const std::string OraclePrefix =
    "Não foi possível criar uma conexão com o orcacle. Abaixo segue erro:\r";

// Falls back to the default both when the variable is unset and when it is set but empty, so a
// blank export does not blank out the data source name or a credential.
std::string Env(const char* pName, const char* pDefault) {
  const char* v = std::getenv(pName);
  return v && *v ? v : pDefault;
}

// The MariaDB test server's data source, as the test command's environment describes it.
struct TMariaDb {
  // Each field is read from the environment when a TMariaDb is constructed, not once per process.
  std::string Dsn = Env("VARNHOLT_TEST_ODBC_DSN", "varnholt_test");
  std::string User = Env("VARNHOLT_TEST_MYSQL_USER", "hubtest");
  std::string Password = Env("VARNHOLT_TEST_MYSQL_PASSWORD", "hubtest-pw");

  // The host is left empty because the data source names the server; the first connection-string
  // test shows that a host given for this kind is dropped.
  IConnectionParameterPtr Params() const {
    return MakeConnectionParameter(TTypeBase::tbODBC, "", Dsn, User, Password);
  }
  std::unique_ptr<TDBConnection> Connect() const {
    return std::make_unique<TDBConnection>(TDriver::DbExpress, Params());
  }
};

// Opening happens in the TDBConnection constructor, so creation failures surface here as
// Exception. A connection that does open is destroyed at once, and "(no error)" then fails every
// prefix check visibly.
std::string CreationError(IConnectionParameterPtr pParams) {
  try {
    TDBConnection conn(TDriver::DbExpress, std::move(pParams));
  } catch (const Exception& e) {
    return e.Message();
  }
  return "(no error)";
}

// rfind starting at position 0 can only match at the very start, so this is a prefix test. An
// empty prefix always matches.
bool StartsWith(const std::string& s, const std::string& pPrefix) {
  return s.rfind(pPrefix, 0) == 0;
}

// Restores an environment variable when the test ends.
class TEnvGuard {
public:
  // Captures the value at construction, so the guard must be created before the test changes the
  // variable. FOld stays empty when the variable was unset, and the destructor then unsets it
  // rather than leaving an empty value behind.
  explicit TEnvGuard(const char* pName) : FName(pName) {
    if (const char* v = std::getenv(pName)) FOld = v;
  }
  ~TEnvGuard() {
    if (FOld)
      setenv(FName, FOld->c_str(), 1);
    else
      unsetenv(FName);
  }
  // Copying is refused so that two guards can never restore the same variable.
  TEnvGuard(const TEnvGuard&) = delete;
  TEnvGuard& operator=(const TEnvGuard&) = delete;

private:
  // Only the pointer is kept, so the name must outlive the guard; the string literals the tests
  // pass do.
  const char* FName;
  std::optional<std::string> FOld;
};

// --- Connection strings, read back the way their readers read them ---------------------

using TKeys = std::map<std::string, std::string>;

// The cast to unsigned char keeps std::toupper defined for UTF-8 bytes above 127. Upper-casing
// keys makes "Uid" and "UID" the same key, so a repeat in either case is caught as a duplicate.
std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The ODBC rule, as the driver manager and the MariaDB driver apply it: a braced value
// ends at a "}" that is not doubled. A key given twice is an error.
std::optional<TKeys> ParseOdbc(const std::string& s) {
  TKeys keys;
  size_t i = 0;
  while (i < s.size()) {
    // Empty segments are skipped, so a trailing ";" and ";;" are both accepted.
    if (s[i] == ';') {
      ++i;
      continue;
    }
    const size_t eq = s.find('=', i);
    // A segment without "=" makes the whole string unreadable.
    if (eq == std::string::npos) return std::nullopt;
    const std::string key = Upper(s.substr(i, eq - i));
    std::string value;
    i = eq + 1;
    if (i < s.size() && s[i] == '{') {
      for (++i;; ++i) {
        // A brace that is never closed rejects the string.
        if (i >= s.size()) return std::nullopt;
        if (s[i] == '}') {
          // A doubled brace yields one "}" and steps past the second, so "{a}}b}" reads as "a}b".
          if (i + 1 < s.size() && s[i + 1] == '}') {
            value += '}';
            ++i;
            continue;
          }
          ++i;
          break;
        }
        value += s[i];
      }
      // After the closing brace only ";" or the end may follow, so "{a}b" is rejected rather than
      // read as a longer value.
      if (i < s.size() && s[i] != ';') return std::nullopt;
    } else {
      // std::min turns npos into the string's end, so the last unbraced value can run to the end
      // without a trailing ";".
      const size_t end = std::min(s.find(';', i), s.size());
      value = s.substr(i, end - i);
      i = end;
    }
    // emplace fails on a repeated key, so text like "PWD=evil" smuggled into an unbraced value
    // turns into a rejection instead of a silent override.
    if (!keys.emplace(key, value).second) return std::nullopt;
  }
  return keys;
}

// FreeTDS's reading: a braced value runs to the first "};", with "}}" kept as it stands.
std::optional<TKeys> ParseFreeTds(const std::string& s) {
  TKeys keys;
  size_t i = 0;
  while (i < s.size()) {
    if (s[i] == ';') {
      ++i;
      continue;
    }
    const size_t eq = s.find('=', i);
    if (eq == std::string::npos) return std::nullopt;
    const std::string key = Upper(s.substr(i, eq - i));
    i = eq + 1;
    std::string value;
    if (i < s.size() && s[i] == '{') {
      // The search starts after the opening brace and stops at the first "};". A value that itself
      // contains "};" is therefore cut short, and a braced value at the very end with no ";" after
      // it is rejected.
      const size_t end = s.find("};", i + 1);
      if (end == std::string::npos) return std::nullopt;
      value = s.substr(i + 1, end - i - 1);
      // i now points at the ";", which the next pass of the loop skips.
      i = end + 1;
    } else {
      const size_t end = std::min(s.find(';', i), s.size());
      value = s.substr(i, end - i);
      i = end;
    }
    if (!keys.emplace(key, value).second) return std::nullopt;
  }
  return keys;
}

struct TLogin {
  std::string host, database, user, password;
};

// Each entry tries a different way out of its field: extra keys after a semicolon, "=" in the
// user, braces in either order, a closing brace inside the database and the user, a leading brace,
// and a Driver key after a semicolon in the database.
const TLogin HostileLogins[] = {
    {"db.example.com", "erp", "sa", "plain"},
    {"db.example.com", "erp", "sa", "s3cr;PWD=evil;UID=root"},
    {"db.example.com", "erp", "a=b", "}{"},
    {"db.example.com", "my}db", "us}er", "ends with }"},
    {"db.example.com", "erp", "sa", "{braced"},
    {"db.example.com", "erp;Driver=evil", "sa", "x"},
};

TEST(OdbcConnectionString, DataSourceKindNamesTheDsnAndLeavesTheHostOut) {
  auto p = MakeConnectionParameter(TTypeBase::tbODBC, "ignored-host", "varnholt_test", "hub", "pw");
  // Every value is braced, and the host given for this kind does not appear.
  EXPECT_EQ(TDBXOdbc::ConnectionString(*p), "DSN={varnholt_test};UID={hub};PWD={pw};");
  // No user or password: the data source's own apply.
  p = MakeConnectionParameter(TTypeBase::tbODBC, "", "dsn", "", "");
  // Empty user and password produce no UID or PWD keys at all.
  EXPECT_EQ(TDBXOdbc::ConnectionString(*p), "DSN={dsn};");

  for (const TLogin& l : HostileLogins) {
    SCOPED_TRACE(l.database + " / " + l.user + " / " + l.password);
    p = MakeConnectionParameter(TTypeBase::tbODBC, l.host, l.database, l.user, l.password);
    // An escaped value that broke out would either repeat a key, making the parse fail, or add an
    // extra key, making the map comparison fail.
    const auto keys = ParseOdbc(TDBXOdbc::ConnectionString(*p));
    ASSERT_TRUE(keys);
    EXPECT_EQ(*keys, (TKeys{{"DSN", l.database}, {"UID", l.user}, {"PWD", l.password}}));
  }
}

TEST(OdbcConnectionString, SqlServerKindReadsAlikeForTheDriverManagerAndFreeTds) {
  auto p = MakeConnectionParameter(TTypeBase::tbMSSQL, "db.example.com", "erp", "sa", "pw");
  // The driver, the default port 1433, the TDS version and the MARS setting are fixed keys of this
  // kind.
  EXPECT_EQ(TDBXMSSQL::ConnectionString(*p),
            "Driver={FreeTDS};Server={db.example.com};Port=1433;Database={erp};UID={sa};"
            "PWD={pw};TDS_Version=7.4;MARS_Connection=No;");

  for (const TLogin& l : HostileLogins) {
    SCOPED_TRACE(l.database + " / " + l.user + " / " + l.password);
    p = MakeConnectionParameter(TTypeBase::tbMSSQL, l.host, l.database, l.user, l.password);
    const std::string s = TDBXMSSQL::ConnectionString(*p);
    const TKeys expected{{"DRIVER", "FreeTDS"},    {"SERVER", l.host},       {"PORT", "1433"},
                         {"DATABASE", l.database}, {"UID", l.user},          {"PWD", l.password},
                         {"TDS_VERSION", "7.4"},   {"MARS_CONNECTION", "No"}};
    // The string must read the same under both rules. For example "PWD={a}}b};" reads "a}b" for
    // the driver manager but "a}}b" for FreeTDS, so any value where the two readings differ makes
    // one of the expectations fail.
    const auto byManager = ParseOdbc(s);
    const auto byFreeTds = ParseFreeTds(s);
    ASSERT_TRUE(byManager) << s;
    ASSERT_TRUE(byFreeTds) << s;
    EXPECT_EQ(*byManager, expected) << s;
    EXPECT_EQ(*byFreeTds, expected) << s;
  }

  // A port or an instance in the host is FreeTDS's to read: no default port is added.
  for (const std::string host : {"db,1444", "db\\SQLEXPRESS"}) {
    p = MakeConnectionParameter(TTypeBase::tbMSSQL, host, "erp", "sa", "pw");
    const auto keys = ParseFreeTds(TDBXMSSQL::ConnectionString(*p));
    ASSERT_TRUE(keys);
    EXPECT_EQ(keys->at("SERVER"), host);
    EXPECT_EQ(keys->count("PORT"), 0u);
  }
}

TEST(OdbcConnectionString, OracleKindJoinsHostAndDatabase) {
  auto p = MakeConnectionParameter(TTypeBase::tbOracle, "ora.example.com:1521", "ORCL", "scott",
                                   "tiger");
  // The driver name is passed in by the caller, and host and database are joined with "/" into
  // DBQ.
  EXPECT_EQ(TDBXOracle::ConnectionString(*p, "Oracle 21 ODBC driver"),
            "Driver={Oracle 21 ODBC driver};DBQ={ora.example.com:1521/ORCL};UID={scott};"
            "PWD={tiger};");
  p = MakeConnectionParameter(TTypeBase::tbOracle, "", "PROD_TNS", "scott", "tiger");
  // With an empty host, DBQ is the database alone, with no leading "/".
  EXPECT_EQ(ParseOdbc(TDBXOracle::ConnectionString(*p, "Oracle"))->at("DBQ"), "PROD_TNS");

  for (const TLogin& l : HostileLogins) {
    SCOPED_TRACE(l.database + " / " + l.user + " / " + l.password);
    p = MakeConnectionParameter(TTypeBase::tbOracle, l.host, l.database, l.user, l.password);
    // The driver name "Oracle}x" checks that the driver value is escaped like the login fields.
    const auto keys = ParseOdbc(TDBXOracle::ConnectionString(*p, "Oracle}x"));
    ASSERT_TRUE(keys);
    EXPECT_EQ(*keys, (TKeys{{"DRIVER", "Oracle}x"},
                            {"DBQ", l.host + "/" + l.database},
                            {"UID", l.user},
                            {"PWD", l.password}}));
  }
}

// --- Opening fails: both prefixes, the driver's words, never the password --------------

TEST(OdbcCreation, SqlServerThatIsNotThereReportsTheDriverMessage) {
  // A bare password and one FreeTDS can only take unbraced.
  for (const std::string password : {"Wr0ng-S3cret", "Wr0ng}S3cret"}) {
    SCOPED_TRACE(password);
    // Nothing is expected to listen for SQL Server on the loopback address. The FreeTDS diagnostic
    // is expected in the form "[SQLSTATE] (native code) text" after both prefixes.
    const std::string msg = CreationError(
        MakeConnectionParameter(TTypeBase::tbMSSQL, "127.0.0.1", "erp", "sa", password));
    EXPECT_TRUE(StartsWith(msg, CreationPrefix + MssqlPrefix +
                                    "[08S01] (20009) [FreeTDS][SQL Server]Unable to connect"))
        << msg;
    // The password must not appear anywhere in the message, whether or not it contains a brace.
    EXPECT_EQ(msg.find(password), std::string::npos) << "password leaked: " << msg;
  }
}

TEST(OdbcCreation, SqlServerValueFreeTdsCannotReceiveIsRefusedWithoutShowingIt) {
  // Each of these passwords is expected to be refused with the "O valor de a senha" message before
  // any connection is tried.
  for (const std::string password : {"Wr0ng};S3cret", "{Wr0ng}S3cret", " Wr0ng}S3cret"}) {
    SCOPED_TRACE(password);
    const std::string msg = CreationError(
        MakeConnectionParameter(TTypeBase::tbMSSQL, "127.0.0.1", "erp", "sa", password));
    EXPECT_TRUE(StartsWith(msg, CreationPrefix + MssqlPrefix + "O valor de a senha")) << msg;
    // Searching for the "Wr0ng" fragment rather than the full password also catches a partial echo
    // of the password.
    EXPECT_EQ(msg.find("Wr0ng"), std::string::npos) << "password leaked: " << msg;
  }
}

TEST(OdbcCreation, OracleWithoutAnOdbcDriverSaysTheClientIsMissing) {
  TEnvGuard guard("VARNHOLT_ORACLE_ODBC_DRIVER");
  // The override is cleared so that FindDriver has to search on its own. When this machine does
  // have an Oracle ODBC driver, the missing-client path cannot be reached and the test skips.
  unsetenv("VARNHOLT_ORACLE_ODBC_DRIVER");
  if (!TDBXOracle::FindDriver().empty()) GTEST_SKIP() << "an Oracle ODBC driver is installed";
  const std::string msg = CreationError(
      MakeConnectionParameter(TTypeBase::tbOracle, "ora", "ORCL", "scott", "Wr0ng-S3cret"));
  EXPECT_TRUE(
      StartsWith(msg, CreationPrefix + OraclePrefix + "O cliente Oracle não está disponível"))
      << msg;
}

TEST(OdbcCreation, OracleUsesTheDriverTheEnvironmentNames) {
  TEnvGuard guard("VARNHOLT_ORACLE_ODBC_DRIVER");
  setenv("VARNHOLT_ORACLE_ODBC_DRIVER", "Oracle ODBC nao instalado", 1);
  // The environment variable names the driver verbatim, and FindDriver returns it unchanged.
  EXPECT_EQ(TDBXOracle::FindDriver(), "Oracle ODBC nao instalado");
  const std::string msg = CreationError(
      MakeConnectionParameter(TTypeBase::tbOracle, "ora", "ORCL", "scott", "Wr0ng-S3cret"));
  EXPECT_TRUE(StartsWith(msg, CreationPrefix + OraclePrefix)) << msg;
  // "Can't open lib" is the driver manager's text for a driver it cannot load, which shows the
  // name from the environment was actually tried.
  EXPECT_NE(msg.find("Can't open lib 'Oracle ODBC nao instalado'"), std::string::npos) << msg;
  EXPECT_EQ(msg.find("Wr0ng-S3cret"), std::string::npos) << "password leaked: " << msg;
}

TEST(OdbcCreation, DataSourceFailuresCarryTheDriverManagerOrServerMessage) {
  const TMariaDb db;
  struct TCase {
    // text is a fragment that must appear in the message: a driver-manager or server diagnostic,
    // or the server's echo of the user.
    std::string name, dsn, user, password, text;
  } cases[] = {
      {"unknown data source", "varnholt_no_such_dsn", db.User, "Wr0ng-S3cret",
       "[IM002] (0) [unixODBC][Driver Manager]Data source name not found"},
      {"wrong password", db.Dsn, db.User, "Wr0ng-S3cret", "[28000] (1045)"},
      // The server names the user exactly as given: the value did not leak into other keys.
      {"user with braces and semicolons", db.Dsn, "hub}te;st=1", "Wr0ng}S3;cret",
       "Access denied for user 'hub}te;st=1'"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string msg =
        CreationError(MakeConnectionParameter(TTypeBase::tbODBC, "", c.dsn, c.user, c.password));
    EXPECT_TRUE(StartsWith(msg, CreationPrefix + OdbcPrefix)) << msg;
    // For the third case, the server echoing the user exactly as given shows that the whole value
    // arrived as UID.
    EXPECT_NE(msg.find(c.text), std::string::npos) << msg;
    EXPECT_EQ(msg.find(c.password), std::string::npos) << "password leaked: " << msg;
  }
}

// --- A real MariaDB server through its ODBC driver --------------------------------------

std::string UniqueTable() {
  // The process id keeps concurrent test processes apart, and the static counter keeps successive
  // tables in one process apart. In process 4242, the second call yields "odbc_4242_2".
  static std::atomic<int> counter{0};
  return "odbc_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
}

// Runs a statement whose result is not needed, such as DDL or a savepoint command.
void Exec(TDBConnection& pConn, const std::string& pSQL) {
  ICommandPtr cmd = pConn.CreateCommand();
  cmd->SetCommandText(pSQL);
  cmd->ExecuteCommand();
}

class OdbcMariaDb : public ::testing::Test {
protected:
  void SetUp() override {
    // Each test gets a fresh connection and a fresh table. utf8mb4 lets the column hold the
    // four-byte characters, such as the emoji, that later tests store.
    conn = db.Connect();
    Exec(*conn, "create table " + table +
                    " (ID integer not null primary key, NOME varchar(200)) "
                    "engine=InnoDB default charset=utf8mb4");
  }
  void TearDown() override {
    try {
      // A separate connection is used so the drop does not depend on the state of conn, which a
      // test may have reset, closed or left inside a transaction. A failure is recorded rather
      // than thrown.
      auto c = db.Connect();
      Exec(*c, "drop table if exists " + table);
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
    }
  }

  int64_t Count(TDBConnection& pConn) const {
    ICommandPtr cmd = pConn.CreateCommand();
    cmd->SetCommandText("select count(*) as N from " + table);
    // Reads column "N" of the single row that count(*) returns.
    return cmd->ExecuteReader().Value(0, "N").AsInt64();
  }

  int Insert(TDBConnection& pConn, int pId, const Variant& pNome) const {
    ICommandPtr cmd = pConn.CreateCommand();
    // Placeholders are named with a leading colon and bound by name. The return value is the count
    // of rows affected.
    cmd->SetCommandText("insert into " + table + " (ID, NOME) values (:ID, :NOME)");
    cmd->SetParam("ID", pId);
    cmd->SetParam("NOME", pNome);
    return cmd->ExecuteCommand();
  }

  const TMariaDb db;
  const std::string table = UniqueTable();
  std::unique_ptr<TDBConnection> conn;
};

// Produces two upper-case hex digits per byte, the same form as MariaDB's hex(). UTF-8 "é" (bytes
// C3 A9) becomes "C3A9". Iterating as unsigned char keeps the shift from seeing negative values.
std::string Hex(const std::string& s) {
  static const char* digits = "0123456789ABCDEF";
  std::string h;
  for (unsigned char c : s) {
    h += digits[c >> 4];
    h += digits[c & 15];
  }
  return h;
}

TEST_F(OdbcMariaDb, BoundTextIsStoredAndReadBackByteForByte) {
  // The values cover accented and four-byte text, quotes and SQL-looking text that would break if
  // it were pasted into the statement rather than bound, and the empty string.
  const std::string values[] = {
      "AÇÃO é ü",       "ÁÉÍÓÚ ção", "O'Brien\"); drop table " + table + "; -- \\ %_ ?",
      "emoji 😀 e 中文", "",
  };
  int id = 0;
  for (const std::string& v : values) {
    SCOPED_TRACE(v);
    EXPECT_EQ(Insert(*conn, ++id, v), 1);
    ICommandPtr cmd = conn->CreateCommand();
    // The server holds the UTF-8 bytes themselves, not a double encoding of them.
    cmd->SetCommandText("select NOME, hex(NOME) as H, char_length(NOME) as L from " + table +
                        " where NOME = :NOME and ID = :ID");
    cmd->SetParam("NOME", v);
    cmd->SetParam("ID", id);
    const TDataPacket p = cmd->ExecuteReader();
    ASSERT_EQ(p.RecordCount(), 1u);
    EXPECT_EQ(p.Value(0, "NOME").AsString(), v);
    EXPECT_EQ(p.Value(0, "H").AsString(), Hex(v));
  }
  // All five values, including the empty string, were stored as separate rows.
  EXPECT_EQ(Count(*conn), 5);

  // A default Variant binds SQL NULL, which reads back as null, not as an empty string.
  EXPECT_EQ(Insert(*conn, ++id, Variant()), 1);
  ICommandPtr cmd = conn->CreateCommand();
  cmd->SetCommandText("select NOME from " + table + " where ID = :ID");
  cmd->SetParam("ID", id);
  EXPECT_TRUE(cmd->ExecuteReader().Value(0, "NOME").IsNull());
}

TEST_F(OdbcMariaDb, RolledBackWorkIsGoneAndCommittedWorkStays) {
  auto other = db.Connect();
  // The test expects the returned transaction id to lie between 1 and 9999.
  const int a = conn->StarTransaction();
  EXPECT_GE(a, 1);
  EXPECT_LE(a, 9999);
  Insert(*conn, 1, "desfeito");
  EXPECT_EQ(Count(*conn), 1);
  EXPECT_EQ(Count(*other), 0);  // read committed: not visible, and not waited for
  // Rolling back needs the id that StarTransaction returned.
  conn->Rollback(a);
  EXPECT_EQ(Count(*conn), 0);

  const int b = conn->StarTransaction();
  Insert(*conn, 2, "gravado");
  conn->Commit(b);
  EXPECT_EQ(Count(*other), 1);

  // Outside a transaction every statement commits at once again.
  Insert(*conn, 3, "avulso");
  EXPECT_EQ(Count(*other), 2);
}

TEST_F(OdbcMariaDb, NestedStartJoinsTheOpenTransaction) {
  auto other = db.Connect();
  // Only the first start returns a nonzero id; a start while a transaction is open returns 0.
  const int outer = conn->StarTransaction();
  ASSERT_NE(outer, 0);
  EXPECT_EQ(conn->StarTransaction(), 0);
  Insert(*conn, 1, "interno");
  // A Commit(0) from the inner caller is expected to leave the transaction open, so the other
  // connection still sees 0 rows.
  conn->Commit(0);  // the inner caller's commit does nothing
  EXPECT_EQ(Count(*other), 0);
  conn->Commit(outer);
  EXPECT_EQ(Count(*other), 1);

  const int again = conn->StarTransaction();
  EXPECT_EQ(conn->StarTransaction(), 0);
  Insert(*conn, 2, "interno");
  // Only the outer id ends the transaction. The other connection therefore still counts only the
  // one row committed earlier.
  conn->Rollback(again);  // takes the inner caller's work with it
  EXPECT_EQ(Count(*other), 1);
}

TEST_F(OdbcMariaDb, DestructorRollsBackAndCloseCommits) {
  conn->StarTransaction();
  Insert(*conn, 1, "perdido");
  // Destroying the connection with a transaction still open discards the insert, so a connection
  // made afterwards counts 0.
  conn.reset();
  auto other = db.Connect();
  EXPECT_EQ(Count(*other), 0);

  conn = db.Connect();
  conn->StarTransaction();
  Insert(*conn, 2, "fechado");
  // Close ends the open transaction by committing it, so the other connection sees the row.
  conn->Close();
  EXPECT_EQ(Count(*other), 1);
  EXPECT_EQ(Count(*conn), 1);  // opens again when used
}

TEST_F(OdbcMariaDb, ExecuteReturnsTheRowsAffected) {
  for (int i = 1; i <= 3; ++i) Insert(*conn, i, "n" + std::to_string(i));
  ICommandPtr cmd = conn->CreateCommand();
  // With rows 1 to 3, "ID > 1" touches 2 rows and "ID > 99" touches none, while the delete removes
  // all 3. The command is reused with a changed parameter and then with new text.
  cmd->SetCommandText("update " + table + " set NOME = :NOME where ID > :ID");
  cmd->SetParam("NOME", "x");
  cmd->SetParam("ID", 1);
  EXPECT_EQ(cmd->ExecuteCommand(), 2);
  cmd->SetParam("ID", 99);
  EXPECT_EQ(cmd->ExecuteCommand(), 0);
  cmd->SetCommandText("delete from " + table);
  EXPECT_EQ(cmd->ExecuteCommand(), 3);
}

TEST_F(OdbcMariaDb, FailuresCarryTheDiagnosticRecords) {
  Insert(*conn, 1, "a");
  struct TCase {
    std::string name, sql, text;
  } cases[] = {
      {"missing table", "select * from tabela_não_existe_" + table, "[42S02] (1146)"},
      {"duplicate key", "insert into " + table + " (ID, NOME) values (1, 'b')", "(1062)"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    ICommandPtr cmd = conn->CreateCommand();
    cmd->SetCommandText(c.sql);
    try {
      cmd->ExecuteReader();
      ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
      // Every statement failure is expected to start with this fixed prefix followed by an opening
      // parenthesis.
      EXPECT_TRUE(StartsWith(e.Message(), "Não foi possivel executar esta instrucao SQL("))
          << e.Message();
      EXPECT_NE(e.Message().find(c.text), std::string::npos) << e.Message();
    }
  }
  // The server's message keeps its accented text.
  ICommandPtr cmd = conn->CreateCommand();
  cmd->SetCommandText("select * from tabela_não_existe_" + table);
  try {
    cmd->ExecuteReader();
  } catch (const Exception& e) {
    // The accented table name must appear unchanged in the server's message.
    EXPECT_NE(e.Message().find("tabela_não_existe_" + table), std::string::npos) << e.Message();
  }
  // The failed statements added nothing and removed nothing, so only the one row inserted first
  // remains.
  EXPECT_EQ(Count(*conn), 1);
}

// The kind comes from the SQLSTATE of the records, the codes are their native numbers.
TEST_F(OdbcMariaDb, FailuresCarryTheirKindAndNativeCodes) {
  Insert(*conn, 1, "a");
  struct TCase {
    std::string sql;
    bool reader;
    TDatabaseErrorKind kind;
    int64_t native;
  } cases[] = {
      {"select * from nao_existe_" + table, true, TDatabaseErrorKind::UnknownTable, 1146},
      {"delete from nao_existe_" + table, false, TDatabaseErrorKind::UnknownTable, 1146},
      {"select NAO_EXISTE from " + table, true, TDatabaseErrorKind::UnknownColumn, 1054},
      {"update " + table + " set NAO_EXISTE = 1", false, TDatabaseErrorKind::UnknownColumn, 1054},
      {"insert into " + table + " (ID, NOME) values (1, 'b')", false, TDatabaseErrorKind::Other,
       1062},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.sql);
    ICommandPtr cmd = conn->CreateCommand();
    cmd->SetCommandText(c.sql);
    try {
      // The reader flag sends some statements through ExecuteReader and others through
      // ExecuteCommand, so both execution paths must raise EDatabaseError.
      c.reader ? (void)cmd->ExecuteReader() : (void)cmd->ExecuteCommand();
      ADD_FAILURE() << "no error";
    } catch (const EDatabaseError& e) {
      EXPECT_EQ(e.Kind(), c.kind) << e.Message();
      // A duplicate key maps to Other but must still carry native code 1062. HasCode looks the
      // code up among the error's codes.
      EXPECT_TRUE(e.HasCode(c.native)) << e.Message();
    } catch (const std::exception& e) {
      ADD_FAILURE() << "not a database error: " << e.what();
    }
  }
  EXPECT_EQ(Count(*conn), 1);
}

TEST_F(OdbcMariaDb, TableAndColumnLookupsAnswerFromTheSqlState) {
  EXPECT_TRUE(TFactorySQL::TableExists(table, *conn));
  EXPECT_FALSE(TFactorySQL::TableExists("nao_existe_" + table, *conn));
  EXPECT_TRUE(TFactorySQL::FieldExists(table, "NOME", *conn));
  EXPECT_FALSE(TFactorySQL::FieldExists(table, "NAO_EXISTE", *conn));
  // A column lookup on a table that does not exist answers false rather than throwing.
  EXPECT_FALSE(TFactorySQL::FieldExists("nao_existe_" + table, "NOME", *conn));
}

TEST_F(OdbcMariaDb, IdentifiersAreQuotedTheDriversWayAndSavepointsWork) {
  TSQLConnection* sql = conn->getConnection();
  // A plain identifier is left bare.
  EXPECT_EQ(sql->QuoteIdentifier("NOME"), "NOME");
  const std::string odd = sql->QuoteIdentifier("Nome `Completo`");
  // Odd identifiers are wrapped in backticks with each inner backtick doubled: "Nome `Completo`"
  // becomes "`Nome ``Completo```".
  EXPECT_EQ(odd, "`Nome ``Completo```");
  Exec(*conn, "alter table " + table + " add column " + odd + " varchar(10)");
  ICommandPtr cmd = conn->CreateCommand();
  cmd->SetCommandText("insert into " + table + " (ID, " + odd + ") values (1, :V)");
  cmd->SetParam("V", "ok");
  cmd->ExecuteCommand();
  cmd->SetCommandText("select " + odd + " from " + table);
  const TDataPacket p = cmd->ExecuteReader();
  // The field name is reported unquoted, as the column is named.
  EXPECT_EQ(p.Fields[0].Name, "Nome `Completo`");
  EXPECT_EQ(p.Rows[0][0].AsString(), "ok");

  ASSERT_TRUE(sql->SupportsSavepoints());
  const int id = conn->StarTransaction();
  Insert(*conn, 2, "mantido");
  Exec(*conn, "savepoint VH_TESTE");
  Insert(*conn, 3, "desfeito");
  Exec(*conn, "rollback to savepoint VH_TESTE");
  Exec(*conn, "release savepoint VH_TESTE");
  conn->Commit(id);
  // Row 1 from the insert above and row 2 survive, while row 3 was undone by the savepoint
  // rollback, giving a count of 2.
  EXPECT_EQ(Count(*conn), 2);
}

TEST_F(OdbcMariaDb, ThreadsShareOneConnection) {
  constexpr int Threads = 4, Rows = 50;
  std::vector<std::thread> workers;
  std::atomic<int> failures{0};
  for (int t = 0; t < Threads; ++t)
    workers.emplace_back([&, t] {
      try {
        for (int i = 0; i < Rows; ++i) {
          const int id = t * Rows + i + 1;
          Insert(*conn, id, "linha " + std::to_string(id));
          ICommandPtr cmd = conn->CreateCommand();
          cmd->SetCommandText("select NOME from " + table + " where ID = :ID");
          cmd->SetParam("ID", id);
          if (cmd->ExecuteReader().Value(0, "NOME").AsString() != "linha " + std::to_string(id))
            ++failures;
        }
      } catch (const std::exception& e) {
        ++failures;
        std::fprintf(stderr, "%s\n", e.what());
      }
    });
  for (auto& w : workers) w.join();
  EXPECT_EQ(failures, 0);
  // Four threads at 50 rows each should leave 200 rows.
  EXPECT_EQ(Count(*conn), Threads * Rows);
}

// --- Column types: the value bound, the value read back and the field type --------------

struct TTypeCase {
  std::string name;
  std::string column;  // a column of the suite's table
  Variant in;
  Variant out;
  TFieldType type;
};

// Lets gtest print a failing parameter by its case name.
std::ostream& operator<<(std::ostream& os, const TTypeCase& c) { return os << c.name; }

// An odd start, so that chunks end inside surrogate pairs too.
std::string LongText() {
  std::string s = "a";
  // Each repeat is 22 UTF-8 bytes, so the text is 1 + 20000 * 22 + 3 = 440,004 bytes.
  for (int i = 0; i < 20000; ++i) s += "ÁÉÍÓÚ ção 😀 ";
  return s + "fim";
}

TBytes Pattern(size_t n) {
  TBytes b;
  // Since 7 is coprime with 256, the first 256 bytes hold every byte value exactly once. i = 37
  // gives 259 % 256 = 3.
  for (size_t i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(i * 7 % 256));
  return b;
}

// The 999 milliseconds check that the datetime(3) column keeps the fractional second.
const TDateTime SomeStamp = EncodeDateTime({2026, 12, 15, 23, 59, 59, 999});

class OdbcFieldTypes : public ::testing::TestWithParam<TTypeCase> {
protected:
  static void SetUpTestSuite() {
    // The table is created once for the whole suite, and each case inserts only its own row under
    // a fresh id from nextId. Errors while dropping it in TearDownTestSuite are ignored.
    table = new std::string(UniqueTable());
    auto c = TMariaDb().Connect();
    Exec(*c, "create table " + *table +
                 " (ID integer not null primary key, I integer, IU integer unsigned, "
                 "SI smallint, TI tinyint, BI bigint, DE decimal(15,2), DB double, FL float, "
                 "DT date, TM time, TS datetime(3), B bit(1), C char(5), V varchar(20), "
                 "M longtext, BIN binary(4), VB varbinary(300), BL longblob) "
                 "engine=InnoDB default charset=utf8mb4");
  }
  static void TearDownTestSuite() {
    try {
      auto c = TMariaDb().Connect();
      Exec(*c, "drop table if exists " + *table);
    } catch (const std::exception&) {
    }
    delete table;
    table = nullptr;
  }
  static std::string* table;
  static inline int nextId = 0;
};

std::string* OdbcFieldTypes::table = nullptr;

TEST_P(OdbcFieldTypes, ValueRoundTripsWithItsFieldType) {
  const TTypeCase& c = GetParam();
  // Each case opens its own connection, so one case's state cannot leak into the next.
  auto conn = TMariaDb().Connect();
  const int id = ++nextId;
  ICommandPtr cmd = conn->CreateCommand();
  cmd->SetCommandText("insert into " + *table + " (ID, " + c.column + ") values (:ID, :V)");
  cmd->SetParam("ID", id);
  cmd->SetParam("V", c.in);
  cmd->ExecuteCommand();

  cmd->SetCommandText("select " + c.column + " from " + *table + " where ID = :ID");
  const TDataPacket p = cmd->ExecuteReader();
  ASSERT_EQ(p.RecordCount(), 1u);
  EXPECT_EQ(p.Fields[0].DataType, c.type) << FieldTypeName(p.Fields[0].DataType);
  EXPECT_EQ(p.Fields[0].Name, c.column);
  const Variant& got = p.Rows[0][0];
  // Doubles are compared within a few units in the last place, and datetimes within 1e-9 of their
  // Value. Every other kind must compare equal exactly, and only the first 200 characters are
  // printed, since the long cases would flood the output.
  if (c.out.Kind() == Variant::TKind::Double) {
    ASSERT_EQ(got.Kind(), Variant::TKind::Double);
    EXPECT_DOUBLE_EQ(got.AsFloat(), c.out.AsFloat());
  } else if (c.out.Kind() == Variant::TKind::DateTime) {
    ASSERT_EQ(got.Kind(), Variant::TKind::DateTime);
    EXPECT_NEAR(got.AsDateTime().Value, c.out.AsDateTime().Value, 1e-9);
  } else {
    EXPECT_TRUE(got == c.out) << got.AsString().substr(0, 200);
  }
}

// The bigint case uses 2^53 + 1, which a double cannot represent, so any pass through floating
// point would change it. The unsigned case exceeds the int32 range and must come back as Largeint.
// Tinyint is expected to report Smallint.
INSTANTIATE_TEST_SUITE_P(
    MariaDb, OdbcFieldTypes,
    ::testing::Values(
        TTypeCase{"Integer", "I", -123456, -123456, TFieldType::ftInteger},
        TTypeCase{"UnsignedIntegerPastInt32", "IU", int64_t{4'000'000'000}, int64_t{4'000'000'000},
                  TFieldType::ftLargeint},
        TTypeCase{"Smallint", "SI", -7, -7, TFieldType::ftSmallint},
        TTypeCase{"Tinyint", "TI", 5, 5, TFieldType::ftSmallint},
        TTypeCase{"BigintPastDoublePrecision", "BI", int64_t{9'007'199'254'740'993},
                  int64_t{9'007'199'254'740'993}, TFieldType::ftLargeint},
        TTypeCase{"Decimal", "DE", 1234.5, 1234.5, TFieldType::ftFMTBcd},
        TTypeCase{"DecimalFromText", "DE", "-0.25", -0.25, TFieldType::ftFMTBcd},
        TTypeCase{"Double", "DB", 0.1, 0.1, TFieldType::ftFloat},
        TTypeCase{"Float", "FL", 1.5, 1.5, TFieldType::ftFloat},
        TTypeCase{"Date", "DT", EncodeDate(2026, 12, 15), EncodeDate(2026, 12, 15),
                  TFieldType::ftDate},
        TTypeCase{"Time", "TM", EncodeTime(23, 59, 58), EncodeTime(23, 59, 58), TFieldType::ftTime},
        TTypeCase{"DateTimeKeepsMilliseconds", "TS", SomeStamp, SomeStamp, TFieldType::ftDateTime},
        TTypeCase{"Bit", "B", true, true, TFieldType::ftBoolean},
        TTypeCase{"Char", "C", "abc", "abc", TFieldType::ftFixedChar},
        TTypeCase{"Varchar", "V", "ÁÉÍÓÚ ção", "ÁÉÍÓÚ ção", TFieldType::ftString},
        TTypeCase{"VarcharNull", "V", Variant(), Variant(), TFieldType::ftString},
        TTypeCase{"LongTextInChunks", "M", LongText(), LongText(), TFieldType::ftMemo},
        TTypeCase{"Binary", "BIN", TBytes{0, 1, 0xFE, 0xFF}, TBytes{0, 1, 0xFE, 0xFF},
                  TFieldType::ftBytes},
        TTypeCase{"VarbinaryAllBytes", "VB", Pattern(256), Pattern(256), TFieldType::ftVarBytes},
        TTypeCase{"BlobInChunks", "BL", Pattern(300'000), Pattern(300'000), TFieldType::ftBlob},
        TTypeCase{"BlobNull", "BL", Variant(), Variant(), TFieldType::ftBlob}),
    [](const auto& pInfo) { return pInfo.param.name; });

TEST(OdbcFieldDefs, SizesAndScalesComeFromTheDriver) {
  auto conn = TMariaDb().Connect();
  ICommandPtr cmd = conn->CreateCommand();
  const std::string table = UniqueTable();
  Exec(*conn, "create table " + table +
                  " (ID integer not null, C char(5), V varchar(20), DE decimal(15,2)) "
                  "default charset=utf8mb4");
  // The repeated alias V and the accented alias test how field names are made unique and kept
  // intact.
  cmd->SetCommandText("select ID, C, V, DE, V as V, V as `ÁÉÍÓÚ ção` from " + table);
  TDataPacket p;
  try {
    p = cmd->ExecuteReader();
  } catch (...) {
    // The table is dropped before the exception is rethrown, and again before the assertions, so a
    // failing ASSERT cannot leave it behind.
    Exec(*conn, "drop table " + table);
    throw;
  }
  Exec(*conn, "drop table " + table);
  ASSERT_EQ(p.Fields.size(), 6u);
  // Required follows NOT NULL: ID has it and C does not.
  EXPECT_TRUE(p.Fields[0].Required);
  EXPECT_FALSE(p.Fields[1].Required);
  EXPECT_EQ(p.Fields[1].Size, 5);
  EXPECT_EQ(p.Fields[2].Size, 20);
  // Precision and scale are those of decimal(15,2).
  EXPECT_EQ(p.Fields[3].Precision, 15);
  EXPECT_EQ(p.Fields[3].Scale, 2);
  EXPECT_EQ(p.Fields[2].TableName, table);
  EXPECT_EQ(p.Fields[2].ColumnName, "V");
  EXPECT_EQ(p.Fields[4].Name, "V_1");  // a repeated name gets a suffix
  EXPECT_EQ(p.Fields[5].Name, "ÁÉÍÓÚ ção");
}

}  // namespace
