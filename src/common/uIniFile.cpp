/*
 * Parses the whole file once in the constructor into maps keyed by upper-cased section and key
 * names, and ReadString upper-cases its arguments the same way. No file access happens after
 * construction. ProgramFolder locates the install folder.
 */
#include "common/uIniFile.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/uCharset.h"
#include "common/uFuncoesUteis.h"
#include "common/uTextoAscii.h"

namespace {}  // namespace

TIniFile::TIniFile(const std::string& pFileName) {
  std::ifstream in(pFileName, std::ios::binary);
  if (!in) return;
  FExists = true;
  std::stringstream buf;
  buf << in.rdbuf();
  std::string text = buf.str();
  // A UTF-8 byte-order mark would otherwise become part of the first section or key name.
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  // Files written by Windows tools are often in the ANSI code page.
  if (!IsValidUtf8(text)) text = ConvertCharset(text, "CP1252", "UTF-8");
  std::istringstream lines(text);
  std::string line, section;
  while (std::getline(lines, line)) {
    line = SemBrancos(line);
    // Keys that come before any section header are stored under the section "".
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line.front() == '[' && line.back() == ']') {
      section = UpperAscii(SemBrancos(line.substr(1, line.size() - 2)));
      continue;
    }
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = UpperAscii(SemBrancos(line.substr(0, eq)));
    auto& keys = FValues[section];
    // For a key repeated within a section, the first value wins. The value is trimmed, and quotes
    // around it are kept.
    if (!keys.count(key)) keys[key] = SemBrancos(line.substr(eq + 1));
  }
}

std::string TIniFile::ReadString(const std::string& pSection, const std::string& pKey,
                                 const std::string& pDefault) const {
  // Matching uses ASCII upper case only, so accented letters must match exactly.
  const auto s = FValues.find(UpperAscii(pSection));
  if (s == FValues.end()) return pDefault;
  const auto k = s->second.find(UpperAscii(pKey));
  return k == s->second.end() ? pDefault : k->second;
}

std::string ProgramFolder() {
  if (const char* home = std::getenv("VARNHOLT_HOME"); home && *home) return home;
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  // When the executable's link cannot be read, the current directory is used.
  if (ec) return std::filesystem::current_path().string();
  return exe.parent_path().string();
}
