#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "data/uDBCommand.h"
#include "data/uDBConnection.h"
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
