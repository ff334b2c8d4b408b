/*
 * Runs the built program and its task worker as real child processes against test databases, then
 * checks exit codes, the text they print, erroLog.txt and the LOGTAREFA and TAREFA rows they
 * leave. StartUp runs the program through a shell with the display variables removed and reads the
 * task's log and the task table back. EmbeddedFolder instead makes both databases as
 * embedded-engine files sharing one lock folder and spawns task_worker processes directly. With
 * operation 7 a worker holds its task until the file go appears, so a test can start several runs,
 * reap the refused ones, and only then release the working one.
 */
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "data/uDBCommand.h"
#include "support/uTestDatabase.h"

// The process's own environment, which EnvironmentWith copies for the children.
extern char** environ;

namespace {

// The test's environment for a child, with pHomeEnv ("VARNHOLT_HOME=...") in place of its
// own; the pointers stay valid while pHomeEnv lives.
std::vector<char*> EnvironmentWith(const std::string& pHomeEnv) {
  std::vector<char*> env;
  // Any inherited VARNHOLT_HOME is dropped, so the child's only such entry is pHomeEnv.
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind("VARNHOLT_HOME=", 0) != 0) env.push_back(*e);
  env.push_back(const_cast<char*>(pHomeEnv.c_str()));
  // posix_spawn needs the array to end with a null pointer.
  env.push_back(nullptr);
  return env;
}

namespace fs = std::filesystem;

// Runs the program headless, with no display, in a program folder of the test's.
class StartUp : public ::testing::Test {
protected:
  // The folder name holds the process id and the test name, so concurrent runs and tests never
  // share a folder.
  void SetUp() override {
    home = fs::temp_directory_path() /
           ("varnholt-start-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(home);
    // Task 7 gets only an id and TIPOLOG; a run finds it inactive, and Tarefas() expects it to
    // stay "7:2".
    loja.Exec("insert into TAREFA (IDTAREFA, TIPOLOG) values (7, 2)");
  }
  void TearDown() override { fs::remove_all(home); }

  // Connection.INI is written only by tests that call this, so a start-up with no INI can also be
  // tried.
  void WriteIni() {
    std::ofstream ini(home / "Connection.INI");
    WriteConnectionSections(ini, erp, loja);
  }

  // Exit code and what the program wrote to standard error.
  std::pair<int, std::string> Run(const std::string& pArgs) {
    // env -u removes DISPLAY and WAYLAND_DISPLAY so no window can open; 2>&1 sends standard error
    // into the pipe, so out holds both streams.
    const std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY VARNHOLT_HOME='" + home.string() +
                            "' " + VARNHOLT_EXE + " " + pArgs + " 2>&1";
    FILE* f = popen(cmd.c_str(), "r");
    std::string out;
    char buf[512];
    while (size_t n = fread(buf, 1, sizeof buf, f)) out.append(buf, n);
    // pclose returns the wait status; a run that does not exit normally is reported as -1.
    const int status = pclose(f);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
  }

  // The task's log lines as OK:MENSAGEM joined by '|', in order.
  std::string Log(int pId) {
    auto c = loja.Connect();
    ICommandPtr cmd = c->CreateCommand();
    // Ordered by IDLOG; an inactive task 7, for example, gives "S:Inicio|N:Tarefa inativa".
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
    // list() joins one IDTAREFA:TIPOLOG per row, so a table holding only the untouched task 7
    // reads "7:2"; a task added or changed by a run would alter it.
    cmd->SetCommandText("select list(IDTAREFA || ':' || TIPOLOG) from TAREFA");
    return cmd->ExecuteReader().Rows[0][0].AsString();
  }

  fs::path home;
  TTestDatabase erp{TTestSchema::Erp}, loja{TTestSchema::Integration};
};

// Whole file as bytes; a missing file gives an empty string, because the failed stream reads
// nothing.
std::string Conteudo(const fs::path& pFile) {
  std::ifstream in(pFile, std::ios::binary);
  std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return out;
}

// A start-up that cannot open its databases says why on standard error and in erroLog.txt.
TEST_F(StartUp, ADatabaseThatCannotBeOpenedIsReportedInBothPlaces) {
  const std::string file = (home / "Connection.INI").string();
  struct TCase {
    const char* Name;
    bool Ini;
    std::string Expected;
  } cases[] = {
      {"no Connection.INI", false, "Arquivo de configuração não encontrado: " + file},
      {"no database file", true, "Não foi possível criar uma conexão com o Firebird"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Both files are removed each round, so one case's output cannot satisfy the next.
    fs::remove(home / "erroLog.txt");
    fs::remove(home / "Connection.INI");
    if (c.Ini) {
      std::ostringstream ini;
      WriteConnectionSections(ini, erp, loja);
      std::string text = ini.str();
      // Only the integration database path is replaced by one that does not exist, so the INI is
      // read and the connection step is what fails.
      text.replace(text.find(loja.Path()), loja.Path().size(), "/nope/integ.fdb");
      std::ofstream(home / "Connection.INI") << text;
    }
    const auto [code, out] = Run("TAREFA 7");
    EXPECT_EQ(code, 1) << out;
    // On standard error a newline separates the heading from the reason; in erroLog.txt a carriage
    // return does.
    EXPECT_NE(out.find("Erro ao criar Conexao com banco de dados: \n" + c.Expected),
              std::string::npos)
        << out;
    const std::string erroLog = Conteudo(home / "erroLog.txt");
    EXPECT_NE(erroLog.find("Erro ao criar Conexao com banco de dados: \r" + c.Expected),
              std::string::npos)
        << erroLog;
  }
  // Neither failed start-up touched TAREFA.
  EXPECT_EQ(Tarefas(), "7:2");
}

TEST_F(StartUp, BadTaskIdsRunNothingAndWriteNothing) {
  WriteIni();
  // Non-numeric, missing, unknown, trailing-junk and dash ids; each must end non-zero with a
  // message mentioning "TAREFA:".
  for (const std::string args : {"TAREFA abc", "tarefa", "Tarefa 999", "TAREFA 7x", "TAREFA -"}) {
    SCOPED_TRACE(args);
    const auto [code, out] = Run(args);
    EXPECT_NE(code, 0) << out;
    EXPECT_NE(out.find("TAREFA:"), std::string::npos) << out;
  }
  // Nothing was logged either, so each bad id is refused before the task's log is written.
  EXPECT_EQ(Tarefas(), "7:2");
  auto c = loja.Connect();
  ICommandPtr cmd = c->CreateCommand();
  cmd->SetCommandText("select count(*) from LOGTAREFA");
  EXPECT_EQ(cmd->ExecuteReader().Rows[0][0].AsInteger(), 0);
}

TEST_F(StartUp, WhatTheWindowLoadsMustLoadHeadlessToo) {
  WriteIni();
  // Dropping an ERP table the start-up reads must make the headless run fail and name that table.
  erp.Exec("drop table CADEMP");
  const auto [code, out] = Run("TAREFA 7");
  EXPECT_EQ(code, 1);
  EXPECT_NE(out.find("CADEMP"), std::string::npos) << out;
}

TEST_F(StartUp, AnInactiveTaskRunsHeadlessAndLogsSo) {
  WriteIni();
  // The keyword is matched in lower case too.
  const auto [code, out] = Run("tarefa 7");
  EXPECT_EQ(code, 0) << out;
  EXPECT_EQ(out, "");
  // An inactive task logs its start and then an N line, prints nothing, leaves TIPOLOG alone and
  // sets UTLOK to N.
  EXPECT_EQ(Log(7), "S:Inicio|N:Tarefa inativa");
  EXPECT_EQ(Tarefas(), "7:2");
  EXPECT_EQ(ScalarOf(*loja.Connect(), "select UTLOK from TAREFA where IDTAREFA = 7").AsString(),
            "N");
}

TEST_F(StartUp, ATaskWithNothingToDoRunsHeadlessToItsEnd) {
  WriteIni();
  // An active task 8 with operation 30 and store 0 runs with nothing to do.
  loja.Exec("insert into TAREFA (IDTAREFA, TIPOLOG, ATIVA, IDOPERACAO, IDLOJA) values (8, 2, 'S', "
            "30, 0)");
  const auto [code, out] = Run("TAREFA 8");
  EXPECT_EQ(code, 0) << out;
  // The log must hold the start line followed by the end line that carries the run's duration.
  EXPECT_EQ(Log(8).rfind("S:Inicio|S:Fim, Duração de ", 0), 0u) << Log(8);
  EXPECT_EQ(ScalarOf(*loja.Connect(), "select UTLOK from TAREFA where IDTAREFA = 8").AsString(),
            "S");
}

// Two processes start one task at once: one runs, the other is refused and says so.
TEST_F(StartUp, OneTaskStartedTwiceAtOnceRunsOnce) {
  WriteIni();
  // Operation 7 makes a worker wait for the go file, so the second process arrives while the first
  // still holds task 9.
  loja.Exec(
      "insert into TAREFA (IDTAREFA, TIPOLOG, ATIVA, IDOPERACAO, IDLOJA) values (9, 2, 'S', 7, 0)");
  const std::string homeEnv = "VARNHOLT_HOME=" + home.string();
  std::vector<char*> env = EnvironmentWith(homeEnv);
  char* argv[] = {const_cast<char*>(VARNHOLT_TASK_WORKER), const_cast<char*>("TAREFA"),
                  const_cast<char*>("9"), nullptr};
  pid_t pids[2];
  // Both are spawned back to back with the same argv and environment.
  for (pid_t& pid : pids)
    ASSERT_EQ(posix_spawn(&pid, VARNHOLT_TASK_WORKER, nullptr, nullptr, argv, env.data()), 0);

  // The refused one ends on its own; the other waits for the signal file.
  int status = 0;
  pid_t first = 0;
  // Polls both with WNOHANG until one ends; that must be the refused one, because the other waits
  // for go.
  while (first == 0) {
    for (pid_t pid : pids) {
      if (waitpid(pid, &status, WNOHANG) == pid) {
        first = pid;
        break;
      }
    }
    if (first == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The refused run still exits with 0.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // Creating go releases the waiting worker.
  std::ofstream(home / "go").put('\n');
  const pid_t second = first == pids[0] ? pids[1] : pids[0];
  ASSERT_EQ(waitpid(second, &status, 0), second);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  // Both runs log their start, the refused one says why, and only the other ends; the two
  // processes' lines interleave in any order.
  const std::string log = Log(9);
  std::vector<std::string> linhas;
  // Splits on '|' by hand; i runs up to log.size() inclusive so a trailing empty field is kept:
  // "a|" gives "a" and "".
  for (size_t i = 0; i <= log.size();) {
    const size_t fim = std::min(log.find('|', i), log.size());
    linhas.push_back(log.substr(i, fim - i));
    i = fim + 1;
  }
  EXPECT_EQ(std::count(linhas.begin(), linhas.end(), "S:Inicio"), 2) << log;
  EXPECT_EQ(std::count_if(linhas.begin(), linhas.end(),
                          [](const std::string& l) {
                            return l.rfind("N:Tarefa em uso -> Tarefa: 9 - ", 0) == 0;
                          }),
            1)
      << log;
  // The working run's end comes last; four rows mean two starts, one refusal and one end.
  EXPECT_EQ(linhas.back().rfind("S:Fim, Duração de ", 0), 0u) << log;
  EXPECT_EQ(linhas.size(), 4u) << log;
  // The Tarefa_<id>.txt file exists while a run holds its task and must be gone once the run ends.
  EXPECT_FALSE(fs::exists(home / "Tarefa_9.txt"));
}

// A program folder like the quick start's: both databases are files of the embedded engine
// (empty HOST), made from the test schemas, and every process shares one lock folder.
class EmbeddedFolder : public ::testing::Test {
protected:
  void SetUp() override {
    // FIREBIRD_LOCK is set in the test's own environment, so EnvironmentWith hands it to every
    // worker and all of them share the test's lock folder.
    const fs::path lock = fs::temp_directory_path() / "varnholt-embedded-lock";
    fs::create_directories(lock);
    setenv("FIREBIRD_LOCK", lock.c_str(), 1);
    home = fs::temp_directory_path() /
           ("varnholt-embedded-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(home);
    fs::create_directories(home);
    // Two fresh embedded database files, filled from the schema scripts below.
    erp = std::make_unique<TTestDatabase>("UTF8", /*pEmbedded=*/true);
    loja = std::make_unique<TTestDatabase>("UTF8", /*pEmbedded=*/true);
    erp->ExecScript(ScriptOf(TTestSchema::Erp));
    loja->ExecScript(ScriptOf(TTestSchema::Integration));
    std::ofstream ini(home / "Connection.INI");
    // Empty HOST and empty PASSWORD in both sections select the embedded engine.
    for (const auto& [section, db] :
         {std::pair{"VORNCorp", erp.get()}, std::pair{"LojaVirtual", loja.get()}})
      ini << "[" << section << "]\nHOST=\nUSER=SYSDBA\nPASSWORD=\nDATABASE=" << db->Path() << "\n";
  }
  void TearDown() override {
    // The databases are released before their folder is deleted.
    erp.reset();
    loja.reset();
    fs::remove_all(home);
  }

  // pOperacao 7 holds its run until the file "go" appears (task_worker); 30 does nothing.
  void Tarefa(int pId, int pOperacao) {
    loja->Exec("insert into TAREFA (IDTAREFA, TIPOLOG, ATIVA, IDOPERACAO, IDLOJA) values (" +
               std::to_string(pId) + ", 2, 'S', " + std::to_string(pOperacao) + ", 0)");
  }

  // A task_worker "TAREFA pId", its output appended to "saida.txt".
  pid_t Start(int pId) {
    const std::string homeEnv = "VARNHOLT_HOME=" + home.string();
    std::vector<char*> env = EnvironmentWith(homeEnv);
    const std::string id = std::to_string(pId);
    char* argv[] = {const_cast<char*>(VARNHOLT_TASK_WORKER), const_cast<char*>("TAREFA"),
                    const_cast<char*>(id.c_str()), nullptr};
    // Standard output is opened for appending and standard error is duplicated onto it, so every
    // worker writes to one file, and any byte there fails the tests that expect it empty.
    const std::string saida = (home / "saida.txt").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, saida.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, VARNHOLT_TASK_WORKER, &actions, nullptr, argv, env.data());
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(rc, 0);
    return pid;
  }

  // A worker that did not exit normally gives -1, which no exit code can equal.
  static int ExitCode(int pStatus) { return WIFEXITED(pStatus) ? WEXITSTATUS(pStatus) : -1; }

  static int Wait(pid_t pPid) {
    int status = 0;
    EXPECT_EQ(waitpid(pPid, &status, 0), pPid);
    return ExitCode(status);
  }

  void Go() { std::ofstream(home / "go").put('\n'); }

  std::vector<std::string> Log(int pId) {
    auto c = loja->Connect();
    ICommandPtr cmd = c->CreateCommand();
    cmd->SetCommandText("select OK, MENSAGEM from LOGTAREFA where IDTAREFA = :ID order by IDLOG");
    cmd->SetParam("ID", pId);
    std::vector<std::string> out;
    for (const auto& row : cmd->ExecuteReader().Rows)
      out.push_back(row[0].AsString() + ":" + row[1].AsString());
    return out;
  }

  // Number of log lines that begin with pStart.
  static size_t Starting(const std::vector<std::string>& pLog, const std::string& pStart) {
    return static_cast<size_t>(std::count_if(
        pLog.begin(), pLog.end(), [&](const std::string& l) { return l.rfind(pStart, 0) == 0; }));
  }

  // pColumn is pasted into the SQL, so callers pass only fixed column names.
  std::string Coluna(int pId, const std::string& pColumn) {
    return ScalarOf(*loja->Connect(),
                    "select " + pColumn + " from TAREFA where IDTAREFA = " + std::to_string(pId))
        .AsString();
  }

  fs::path home;
  std::unique_ptr<TTestDatabase> erp, loja;
};

// What an outside scheduler does: many runs of one task started together. One works, the
// others are refused by the task's lock, and every one records its run.
TEST_F(EmbeddedFolder, TwentyRunsOfOneTaskAtOnce) {
  Tarefa(1, 7);
  constexpr int Runs = 20;
  std::vector<pid_t> pids;
  // Twenty workers spawned in a row all contend for task 1.
  for (int i = 0; i < Runs; ++i) pids.push_back(Start(1));

  // The refused ones end on their own; the working one waits for "go".
  std::vector<int> codes;
  // Waits until Runs - 1 workers have ended; each reaped pid is set to 0 so it is never waited on
  // again.
  while (codes.size() < Runs - 1) {
    for (pid_t& pid : pids) {
      int status = 0;
      if (pid != 0 && waitpid(pid, &status, WNOHANG) == pid) {
        codes.push_back(ExitCode(status));
        pid = 0;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  Go();
  // Then reaps the one still running, which go has released.
  for (pid_t pid : pids)
    if (pid != 0) codes.push_back(Wait(pid));

  // All twenty exit with 0, the refused ones included.
  EXPECT_EQ(codes, std::vector<int>(Runs, 0)) << Conteudo(home / "saida.txt");
  EXPECT_EQ(Conteudo(home / "saida.txt"), "");
  EXPECT_FALSE(fs::exists(home / "erroLog.txt"));
  const std::vector<std::string> log = Log(1);
  EXPECT_EQ(Starting(log, "S:Inicio"), size_t{Runs}) << ::testing::PrintToString(log);
  EXPECT_EQ(Starting(log, "N:Tarefa em uso -> Tarefa: 1 - "), size_t{Runs - 1});
  EXPECT_EQ(Starting(log, "S:Fim, Duração de "), 1u);
  // One start per run, nineteen refusals and one end: 20 + 19 + 1 = 40 = 2 * Runs.
  EXPECT_EQ(log.size(), size_t{2 * Runs});
  // The working run recorded last, after every refused one.
  EXPECT_EQ(Coluna(1, "UTLOK"), "S");
  // The working run must fill UTLEXECUCAO_OK.
  EXPECT_NE(Coluna(1, "UTLEXECUCAO_OK"), "");
  EXPECT_FALSE(fs::exists(home / "Tarefa_1.txt"));
}

TEST_F(EmbeddedFolder, TwoTasksRunAtOnce) {
  Tarefa(1, 7);
  Tarefa(2, 7);
  const pid_t a = Start(1), b = Start(2);
  // Both hold their task's lock at the same time before either may end.
  bool juntas = false;
  // Polls until both task files exist; if either worker ends first, the test records a failure and
  // leaves the loop.
  while (!juntas) {
    juntas = fs::exists(home / "Tarefa_1.txt") && fs::exists(home / "Tarefa_2.txt");
    int status = 0;
    if (!juntas && (waitpid(a, &status, WNOHANG) == a || waitpid(b, &status, WNOHANG) == b)) {
      ADD_FAILURE() << "a run ended before the other started: " << Conteudo(home / "saida.txt");
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  Go();
  // go is written whichever way the loop ended, but the workers are reaped only if both were seen
  // holding their locks.
  if (juntas) {
    EXPECT_EQ(Wait(a), 0);
    EXPECT_EQ(Wait(b), 0);
  }
  EXPECT_EQ(Conteudo(home / "saida.txt"), "");
  for (int id : {1, 2}) {
    SCOPED_TRACE(id);
    const std::vector<std::string> log = Log(id);
    ASSERT_EQ(log.size(), 2u) << ::testing::PrintToString(log);
    EXPECT_EQ(log[0], "S:Inicio");
    EXPECT_EQ(log[1].rfind("S:Fim, Duração de ", 0), 0u) << log[1];
    EXPECT_EQ(Coluna(id, "UTLOK"), "S");
  }
}

// A window keeps both databases open for as long as it shows; headless runs go on.
TEST_F(EmbeddedFolder, AHeadlessRunWorksWhileAnotherProcessHoldsTheDatabases) {
  Tarefa(3, 30);
  // Open connections and an uncommitted transaction stand for a window holding both databases.
  auto janelaErp = erp->Connect();
  auto janelaLoja = loja->Connect();
  const int transacao = janelaLoja->StarTransaction();
  EXPECT_EQ(ScalarOf(*janelaLoja, "select count(*) from TAREFA").AsInteger(), 1);
  EXPECT_EQ(ScalarOf(*janelaErp, "select count(*) from CADEMP").AsInteger(), 0);

  // The worker must finish task 3 while that transaction is still open.
  EXPECT_EQ(Wait(Start(3)), 0) << Conteudo(home / "saida.txt");
  janelaLoja->Commit(transacao);

  const std::vector<std::string> log = Log(3);
  ASSERT_EQ(log.size(), 2u) << ::testing::PrintToString(log) << Conteudo(home / "saida.txt");
  EXPECT_EQ(log[1].rfind("S:Fim, Duração de ", 0), 0u) << log[1];
  EXPECT_EQ(Coluna(3, "UTLOK"), "S");
}

}  // namespace
