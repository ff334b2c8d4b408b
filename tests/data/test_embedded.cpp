#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "data/uDBCommand.h"
#include "data/uDBConnection.h"
#include "data/uFirebirdDriver.h"
#include "support/uTestDatabase.h"

namespace {

TEST(Embedded, DatabaseFileOpensWithNoServerAndNoLogin) {
  TTestDatabase db("UTF8", /*pEmbedded=*/true);
  EXPECT_EQ(db.Host(), "");
  auto conn = std::make_unique<TDBConnection>(
      TDriver::DbExpress, MakeConnectionParameter(TTypeBase::tbFirebird, "", db.Path(), "", ""));
  ICommandPtr cmd = conn->CreateCommand();
  cmd->SetCommandText("create table T (ID integer, NOME varchar(10))");
  cmd->ExecuteCommand();
  const int id = conn->StarTransaction();
  cmd->SetCommandText("insert into T values (:ID, :NOME)");
  cmd->SetParam("ID", 1);
  cmd->SetParam("NOME", "Ação");
  cmd->ExecuteCommand();
  conn->Commit(id);
  cmd->SetCommandText("select NOME from T");
  EXPECT_EQ(cmd->ExecuteReader().Value(0, "NOME").AsString(), "Ação");
  EXPECT_EQ(conn->getCurrentDate(), Date());
}

// A folder name with accents reaches the engine as the UTF-8 it is, on the server and on
// the embedded engine alike.
TEST(Embedded, DatabasePathsWithAccents) {
  namespace fs = std::filesystem;
  const TTestServer& server = TTestServer::Get();
  struct TCase {
    const char* Name;
    std::string Host, User, Password;
    fs::path Parent;
  } cases[] = {
      {"server", server.Host, server.User, server.Password, server.Dir},
      {"embedded", "", "", "", fs::temp_directory_path() / "varnholt-embedded"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const fs::path dir = c.Parent / ("Integração Ç " + std::to_string(getpid()));
    fs::create_directories(dir);
    // The server opens its files as its own user: the folder is its, like its parent.
    struct stat parent {};
    ASSERT_EQ(stat(c.Parent.c_str(), &parent), 0);
    ASSERT_EQ(chown(dir.c_str(), parent.st_uid, parent.st_gid), 0);
    fs::permissions(dir, fs::perms::owner_all | fs::perms::group_all);
    const std::string path = (dir / "integ.fdb").string();
    TFirebirdSettings settings;
    settings.Database = c.Host.empty() ? path : c.Host + ":" + path;
    settings.User = c.User;
    settings.Password = c.Password;
    TFirebirdConnection::CreateDatabase(settings);
    EXPECT_TRUE(fs::exists(path));
    {
      TDBConnection conn(TDriver::DbExpress, MakeConnectionParameter(TTypeBase::tbFirebird, c.Host,
                                                                     path, c.User, c.Password));
      ICommandPtr cmd = conn.CreateCommand();
      cmd->SetCommandText("select mon$database_name from mon$database");
      EXPECT_EQ(cmd->ExecuteReader().Rows.at(0).at(0).AsString(), path);
    }
    TFirebirdConnection::DropDatabase(settings);
    EXPECT_FALSE(fs::exists(path));
    fs::remove_all(dir);
  }
}

// A block that suspends once, read with its execution: on the embedded engine too it gives
// its row, and what it wrote is committed with it; one that ends without a row gives none.
TEST(Embedded, AOneRowBlockGivesItsRowAndCommitsItsWrites) {
  for (const bool embarcado : {true, false}) {
    SCOPED_TRACE(embarcado ? "embedded" : "server");
    TTestDatabase db("UTF8", embarcado);
    db.Exec("create table T (ID integer)");
    auto conn = db.Connect();
    TSQLStatement s;
    s.Text =
        "execute block (N integer = ?) returns (R integer) as begin insert into T values (:N); "
        "R = :N * 2; if (N > 0) then suspend; end";
    s.OriginalText = s.Text;
    s.OneRow = true;
    for (int n = 1; n <= 3; ++n) {
      s.Params = {Variant(n)};
      const TDataPacket r = conn->QueryOwnTransaction(s);
      ASSERT_EQ(r.Rows.size(), 1u);
      EXPECT_EQ(r.Rows[0][0].AsInteger(), 2 * n);
    }
    if (embarcado) {
      s.Params = {Variant(0)};
      EXPECT_TRUE(conn->QueryOwnTransaction(s).Rows.empty());
    }
    auto outra = db.Connect();
    ICommandPtr cmd = outra->CreateCommand();
    cmd->SetCommandText("select count(*) from T");
    EXPECT_EQ(cmd->ExecuteReader().Rows.at(0).at(0).AsInteger(), embarcado ? 4 : 3);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The embedded engine keeps lock files; apart from the server's, so that files it
  // creates as this user never stand in the server's way.
  const auto lockDir = std::filesystem::temp_directory_path() / "varnholt-embedded-lock";
  std::filesystem::create_directories(lockDir);
  setenv("FIREBIRD_LOCK", lockDir.c_str(), 1);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
