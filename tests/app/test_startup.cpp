#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "data/uDBCommand.h"
#include "support/uTestDatabase.h"
#include "support/uTestSchema.h"

namespace {

namespace fs = std::filesystem;

// Runs the program headless, with no display, in a program folder of the test's.
class StartUp : public ::testing::Test {
protected:
  void SetUp() override {
    home = fs::temp_directory_path() / ("varnholt-start-" + std::to_string(getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(home);
    for (const char* ddl : IntegrationTables) loja.Exec(ddl);
    for (const char* ddl : ErpTables) erp.Exec(ddl);
    loja.Exec("insert into TAREFA (IDTAREFA, TIPOLOG) values (7, 2)");
  }
  void TearDown() override { fs::remove_all(home); }

  void WriteIni() {
    const TTestServer& s = TTestServer::Get();
    std::ofstream ini(home / "Connection.INI");
    for (const auto& [section, db] : {std::pair{"VORNCorp", &erp}, std::pair{"LojaVirtual", &loja}})
      ini << "[" << section << "]\nHOST=" << s.Host << "\nUSER=" << s.User
          << "\nPASSWORD=" << s.Password << "\nDATABASE=" << db->Path() << "\n";
  }

  // Exit code and what the program wrote to standard error.
  std::pair<int, std::string> Run(const std::string& pArgs) {
    const std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY VARNHOLT_HOME='" + home.string() +
                            "' " + VARNHOLT_EXE + " " + pArgs + " 2>&1";
    FILE* f = popen(cmd.c_str(), "r");
    std::string out;
    char buf[512];
    while (size_t n = fread(buf, 1, sizeof buf, f)) out.append(buf, n);
    const int status = pclose(f);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
  }

  std::string Tarefas() {
    auto c = loja.Connect();
    ICommandPtr cmd = c->CreateCommand();
    cmd->SetCommandText("select list(IDTAREFA || ':' || TIPOLOG) from TAREFA");
    return cmd->ExecuteReader().Rows[0][0].AsString();
  }

  fs::path home;
  TTestDatabase erp, loja;
};

TEST_F(StartUp, MissingIniIsAClearFailure) {
  const auto [code, out] = Run("TAREFA 7");
  EXPECT_NE(code, 0);
  EXPECT_NE(out.find("Não foi possível criar uma conexão com o Firebird"), std::string::npos) << out;
}

TEST_F(StartUp, BadTaskIdsRunNothingAndWriteNothing) {
  WriteIni();
  for (const std::string args : {"TAREFA abc", "tarefa", "Tarefa 999", "TAREFA 7x", "TAREFA -"}) {
    SCOPED_TRACE(args);
    const auto [code, out] = Run(args);
    EXPECT_NE(code, 0) << out;
    EXPECT_NE(out.find("TAREFA:"), std::string::npos) << out;
  }
  EXPECT_EQ(Tarefas(), "7:2");
  auto c = loja.Connect();
  ICommandPtr cmd = c->CreateCommand();
  cmd->SetCommandText("select count(*) from LOGTAREFA");
  EXPECT_EQ(cmd->ExecuteReader().Rows[0][0].AsInteger(), 0);
}

TEST_F(StartUp, WhatTheWindowLoadsMustLoadHeadlessToo) {
  WriteIni();
  erp.Exec("drop table CADEMP");
  const auto [code, out] = Run("TAREFA 7");
  EXPECT_EQ(code, 1);
  EXPECT_NE(out.find("CADEMP"), std::string::npos) << out;
}

TEST_F(StartUp, AnExistingTaskIsFoundHeadless) {
  WriteIni();
  const auto [code, out] = Run("tarefa 7");
  EXPECT_EQ(out.find("não existe"), std::string::npos) << out;
  EXPECT_EQ(out.find("display"), std::string::npos) << out;
  EXPECT_EQ(Tarefas(), "7:2");
  (void)code;
}

}  // namespace
