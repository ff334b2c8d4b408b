#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include "common/uFuncoesUteis.h"

namespace {

namespace fs = std::filesystem;

TEST(DebugTXT, TheFileIsTheSwitchAndSecretsAreMasked) {
  const fs::path home = fs::temp_directory_path() / ("varnholt-debug-" + std::to_string(getpid()));
  fs::create_directories(home);
  setenv("VARNHOLT_HOME", home.c_str(), 1);
  const fs::path trace = home / "Debug.txt";

  DebugTXT("sem arquivo");
  EXPECT_FALSE(fs::exists(trace));

  std::ofstream(trace).close();
  DebugTXT("GET https://api.example/v2/produtos?apiKey=ABC123SECRET&pagina=1");
  DebugTXT("Ação concluída");
  std::ifstream in(trace, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  const std::string text = s.str();
  const std::regex line(R"(\[\d{2}/\d{2}/\d{4} - \d{2}:\d{2}:\d{2}:\d{3}\]: .*\r\n)");
  std::istringstream lines(text);
  std::string l;
  int count = 0;
  while (std::getline(lines, l)) {
    EXPECT_TRUE(std::regex_match(l + "\n", line)) << l;
    ++count;
  }
  EXPECT_EQ(count, 2);
  EXPECT_EQ(text.find("ABC123SECRET"), std::string::npos) << text;
  EXPECT_NE(text.find("pagina=1"), std::string::npos);
  EXPECT_NE(text.find("]: Ação concluída\r\n"), std::string::npos);
  fs::remove_all(home);
}

}  // namespace
