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
