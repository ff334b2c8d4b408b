#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/uException.h"
#include "common/uFuncoesUteis.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class GetDosOutputTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "varnholt-cmd-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    Dir = fs::canonical(tmpl).string();
  }
  void TearDown() override { fs::remove_all(Dir); }

  std::string Touch(const std::string& pName) {
    const std::string path = Dir + "/" + pName;
    std::ofstream(path) << "x";
    return path;
  }

  std::string Dir;
};

// True once the process is gone or only a zombie waiting for its parent.
bool ProcessEnded(const std::string& pPid) {
  for (int i = 0; i < 500; ++i) {
    std::ifstream stat("/proc/" + pPid + "/stat");
    if (!stat) return true;
    std::string content((std::istreambuf_iterator<char>(stat)), {});
    const auto close = content.rfind(')');
    if (close != std::string::npos && close + 2 < content.size() && content[close + 2] == 'Z')
      return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

TEST_F(GetDosOutputTest, CapturesOutputAndErrorInOrder) {
  EXPECT_EQ(GetDosOutput({"echo", "olá", "mundo"}, ""), "olá mundo\n");
  EXPECT_EQ(GetDosOutput({"/bin/sh", "-c", "echo saida; echo erro >&2; echo fim"}, ""),
            "saida\nerro\nfim\n");
}

TEST_F(GetDosOutputTest, ReturnsTheOutputOfAFailingProgram) {
  EXPECT_EQ(GetDosOutput({"/bin/sh", "-c", "echo parcial; exit 3"}, ""), "parcial\n");
}

TEST_F(GetDosOutputTest, ReadsOutputLargerThanThePipe) {
  const std::string out = GetDosOutput({"seq", "1", "200000"}, "");
  EXPECT_EQ(out.size(), 1288895u);
  EXPECT_EQ(out.substr(out.size() - 7), "200000\n");
}

TEST_F(GetDosOutputTest, RunsInTheWorkingFolder) {
  Touch("marca.txt");
  EXPECT_EQ(GetDosOutput({"pwd", "-P"}, Dir), Dir + "\n");
  EXPECT_EQ(GetDosOutput({"ls"}, Dir), "marca.txt\n");
}

TEST_F(GetDosOutputTest, ArgumentsAreNeverRunAsCommands) {
  const std::string victim = Touch("vitima");
  const std::vector<std::string> hostile = {
      "; rm -rf " + victim,   "$(rm -f " + victim + ")", "`rm -f " + victim + "`",
      "x && rm -f " + victim, "x | rm -f " + victim,
  };
  for (const auto& arg : hostile) {
    EXPECT_EQ(GetDosOutput({"printf", "%s\\n", arg}, Dir), arg + "\n");
    EXPECT_TRUE(fs::exists(victim)) << arg;
  }
  // A program name with shell syntax is looked up as a name, not run through a shell.
  EXPECT_THROW(GetDosOutput({"true; rm -f " + victim}, Dir), Exception);
  EXPECT_TRUE(fs::exists(victim));
}

TEST_F(GetDosOutputTest, StopsAProgramThatRunsTooLong) {
  try {
    GetDosOutput({"sleep", "30"}, "", 200ms);
    FAIL() << "no time-out";
  } catch (const Exception& e) {
    EXPECT_NE(e.Message().find("não terminou"), std::string::npos) << e.Message();
  }
}

TEST_F(GetDosOutputTest, TheTimeLimitEndsWhatTheProgramStarted) {
  const std::string pidFile = Dir + "/filho.pid";
  EXPECT_THROW(
      GetDosOutput({"/bin/sh", "-c", "sleep 30 & echo $! > " + pidFile + "; wait"}, "", 300ms),
      Exception);
  std::string pid;
  std::ifstream(pidFile) >> pid;
  ASSERT_FALSE(pid.empty());
  EXPECT_TRUE(ProcessEnded(pid)) << "sleep " << pid << " still runs";
}

TEST_F(GetDosOutputTest, FailuresToStartAreErrors) {
  EXPECT_THROW(GetDosOutput({"programa-que-nao-existe-varnholt"}, ""), Exception);
  EXPECT_THROW(GetDosOutput({"echo", "x"}, Dir + "/nao-existe"), Exception);
  EXPECT_THROW(GetDosOutput({}, ""), Exception);
}

}  // namespace
