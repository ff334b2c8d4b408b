#include <spawn.h>
#include <sys/wait.h>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "data/uDBCommand.h"
#include "support/uTestDatabase.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Runs the program headless, with no display, in a program folder of the test's.
class StartUp : public ::testing::Test {
protected:
  void SetUp() override {
    home = fs::temp_directory_path() /
           ("varnholt-start-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(home);
    loja.Exec("insert into TAREFA (IDTAREFA, TIPOLOG) values (7, 2)");
  }
  void TearDown() override { fs::remove_all(home); }

  void WriteIni() {
    std::ofstream ini(home / "Connection.INI");
    WriteConnectionSections(ini, erp, loja);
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

  // The task's log lines as OK:MENSAGEM joined by '|', in order.
  std::string Log(int pId) {
    auto c = loja.Connect();
    ICommandPtr cmd = c->CreateCommand();
    cmd->SetCommandText("select OK, MENSAGEM from LOGTAREFA where IDTAREFA = :ID order by IDLOG");
    cmd->SetParam("ID", pId);
    std::string out;
    for (const auto& row : cmd->ExecuteReader().Rows)
      out += (out.empty() ? "" : "|") + row[0].AsString() + ":" + row[1].AsString();
    return out;
  }

  std::string Tarefas() {
    auto c = loja.Connect();
    ICommandPtr cmd = c->CreateCommand();
    cmd->SetCommandText("select list(IDTAREFA || ':' || TIPOLOG) from TAREFA");
    return cmd->ExecuteReader().Rows[0][0].AsString();
  }

  fs::path home;
  TTestDatabase erp{TTestSchema::Erp}, loja{TTestSchema::Integration};
};

TEST_F(StartUp, MissingIniIsAClearFailure) {
  const auto [code, out] = Run("TAREFA 7");
  EXPECT_NE(code, 0);
  EXPECT_NE(out.find("Não foi possível criar uma conexão com o Firebird"), std::string::npos)
      << out;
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

TEST_F(StartUp, AnInactiveTaskRunsHeadlessAndLogsSo) {
  WriteIni();
  const auto [code, out] = Run("tarefa 7");
  EXPECT_EQ(code, 0) << out;
  EXPECT_EQ(out, "");
  EXPECT_EQ(Log(7), "S:Inicio|N:Tarefa inativa");
  EXPECT_EQ(Tarefas(), "7:2");
  EXPECT_EQ(ScalarOf(*loja.Connect(), "select UTLOK from TAREFA where IDTAREFA = 7").AsString(),
            "N");
}

TEST_F(StartUp, ATaskWithNothingToDoRunsHeadlessToItsEnd) {
  WriteIni();
  loja.Exec("insert into TAREFA (IDTAREFA, TIPOLOG, ATIVA, IDOPERACAO, IDLOJA) values (8, 2, 'S', "
            "30, 0)");
  const auto [code, out] = Run("TAREFA 8");
  EXPECT_EQ(code, 0) << out;
  EXPECT_EQ(Log(8).rfind("S:Inicio|S:Fim, Duração de ", 0), 0u) << Log(8);
  EXPECT_EQ(ScalarOf(*loja.Connect(), "select UTLOK from TAREFA where IDTAREFA = 8").AsString(),
            "S");
}

// Two processes start one task at once: one runs, the other is refused and says so.
TEST_F(StartUp, OneTaskStartedTwiceAtOnceRunsOnce) {
  WriteIni();
  loja.Exec(
      "insert into TAREFA (IDTAREFA, TIPOLOG, ATIVA, IDOPERACAO, IDLOJA) values (9, 2, 'S', 7, 0)");
  const std::string homeEnv = "VARNHOLT_HOME=" + home.string();
  std::vector<char*> env;
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind("VARNHOLT_HOME=", 0) != 0) env.push_back(*e);
  env.push_back(const_cast<char*>(homeEnv.c_str()));
  env.push_back(nullptr);
  char* argv[] = {const_cast<char*>(VARNHOLT_TASK_WORKER), const_cast<char*>("TAREFA"),
                  const_cast<char*>("9"), nullptr};
  pid_t pids[2];
  for (pid_t& pid : pids)
    ASSERT_EQ(posix_spawn(&pid, VARNHOLT_TASK_WORKER, nullptr, nullptr, argv, env.data()), 0);

  // The refused one ends on its own; the other waits for the signal file.
  int status = 0;
  pid_t first = 0;
  while (first == 0) {
    for (pid_t pid : pids) {
      if (waitpid(pid, &status, WNOHANG) == pid) {
        first = pid;
        break;
      }
    }
    if (first == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::ofstream(home / "go").put('\n');
  const pid_t second = first == pids[0] ? pids[1] : pids[0];
  ASSERT_EQ(waitpid(second, &status, 0), second);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  const std::string log = Log(9);
  EXPECT_EQ(log.rfind("S:Inicio|S:Inicio|N:Tarefa em uso -> Tarefa: 9 - ", 0), 0u) << log;
  EXPECT_NE(log.find("|S:Fim, Duração de "), std::string::npos) << log;
  EXPECT_EQ(log.find("Fim"), log.rfind("Fim")) << log;
  EXPECT_FALSE(fs::exists(home / "Tarefa_9.txt"));
}

}  // namespace
