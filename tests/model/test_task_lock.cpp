#include <sys/wait.h>
#include <unistd.h>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "common/uException.h"
#include "model/uFuncoesERP.h"

namespace {

namespace fs = std::filesystem;

class TaskLock : public ::testing::Test {
protected:
  void SetUp() override {
    home = fs::temp_directory_path() /
           ("varnholt-lock-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(home);
    setenv("VARNHOLT_HOME", home.c_str(), 1);
  }
  void TearDown() override { fs::remove_all(home); }

  std::string Refusal(int pTask) {
    try {
      BlockTask(pTask);
    } catch (const Exception& e) {
      return e.Message();
    }
    FreeTask(pTask);
    return "";
  }

  std::string FileText(int pTask) {
    std::ifstream in(home / ("Tarefa_" + std::to_string(pTask) + ".txt"), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // Starts a worker that takes the lock and holds it; returns once it answered.
  struct TWorker {
    FILE* Out = nullptr;
    pid_t Pid = 0;
    std::string Answer;
  };
  TWorker Start(int pTask, int pHoldMs) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    TWorker w;
    w.Pid = fork();
    if (w.Pid == 0) {
      dup2(fds[1], 1);
      close(fds[0]);
      execl(VARNHOLT_LOCK_WORKER, VARNHOLT_LOCK_WORKER, std::to_string(pTask).c_str(),
            std::to_string(pHoldMs).c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    w.Out = fdopen(fds[0], "r");
    char line[512] = {};
    if (fgets(line, sizeof line, w.Out)) w.Answer = line;
    return w;
  }
  static void Finish(TWorker& w) {
    int status = 0;
    waitpid(w.Pid, &status, 0);
    fclose(w.Out);
  }

  fs::path home;
};

TEST_F(TaskLock, ASecondRunInThisProcessIsRefusedWithTheHoldersLine) {
  BlockTask(3);
  const std::string held = FileText(3);
  EXPECT_EQ(held.rfind("Tarefa: 3 - ", 0), 0u) << held;
  EXPECT_EQ(held.substr(held.size() - 2), "\r\n");
  const std::string msg = Refusal(3);
  EXPECT_EQ(msg, "Tarefa em uso -> " + held.substr(0, held.size() - 2));
  EXPECT_EQ(FileText(3), held);  // the holder's file is untouched
  FreeTask(3);
  EXPECT_FALSE(fs::exists(home / "Tarefa_3.txt"));
  EXPECT_EQ(Refusal(3), "");  // free again
  FreeTask(3);                // nothing held: nothing happens
}

TEST_F(TaskLock, AnyTaskIdCanBeLocked) {
  BlockTask(12345);
  EXPECT_TRUE(fs::exists(home / "Tarefa_12345.txt"));
  EXPECT_NE(Refusal(12345), "");
  EXPECT_EQ(Refusal(41), "");
  FreeTask(12345);
}

TEST_F(TaskLock, ThreadsRacingForOneTaskGetOneHolder) {
  constexpr int Threads = 20;
  std::atomic<int> holders{0}, refused{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < Threads; ++i)
    threads.emplace_back([&] {
      while (!go) std::this_thread::yield();
      try {
        BlockTask(8);
        ++holders;
      } catch (const Exception& e) {
        if (std::string(e.what()).rfind("Tarefa em uso -> Tarefa: 8 - ", 0) == 0) ++refused;
      }
    });
  go = true;
  for (auto& t : threads) t.join();
  EXPECT_EQ(holders, 1);
  EXPECT_EQ(refused, Threads - 1);
  FreeTask(8);
}

TEST_F(TaskLock, AnotherProcessHoldingTheLockRefusesThisOne) {
  TWorker w = Start(3, 3000);
  ASSERT_EQ(w.Answer, "LOCKED\n");
  const std::string held = FileText(3);
  const std::string msg = Refusal(3);
  EXPECT_EQ(msg.rfind("Tarefa em uso -> Tarefa: 3 - ", 0), 0u) << msg;
  EXPECT_EQ(FileText(3), held);
  kill(w.Pid, SIGTERM);
  Finish(w);
}

TEST_F(TaskLock, ProcessesRacingGetOneHolder) {
  constexpr int Processes = 20;
  std::vector<TWorker> workers;
  std::vector<FILE*> outs;
  for (int i = 0; i < Processes; ++i) {
    const std::string cmd = std::string(VARNHOLT_LOCK_WORKER) + " 5 4000";
    outs.push_back(popen(cmd.c_str(), "r"));
  }
  int locked = 0, refused = 0;
  for (FILE* f : outs) {
    char line[512] = {};
    if (fgets(line, sizeof line, f)) {
      const std::string s = line;
      if (s == "LOCKED\n") ++locked;
      if (s.rfind("REFUSED Tarefa em uso -> Tarefa: 5 - ", 0) == 0) ++refused;
    }
    pclose(f);
  }
  EXPECT_EQ(locked, 1);
  EXPECT_EQ(refused, Processes - 1);
}

TEST_F(TaskLock, ALockLeftByAKilledProcessDoesNotBlockTheNextRun) {
  TWorker w = Start(6, 60000);
  ASSERT_EQ(w.Answer, "LOCKED\n");
  kill(w.Pid, SIGKILL);
  Finish(w);
  EXPECT_TRUE(fs::exists(home / "Tarefa_6.txt"));  // left behind
  EXPECT_EQ(Refusal(6), "");
}

}  // namespace
