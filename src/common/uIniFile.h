#pragma once

#include <map>
#include <string>

// Reads an INI file: "[Section]" headers and "KEY=value" lines, sections and keys
// matched without regard to case. A missing file or key reads as the default.
class TIniFile {
public:
  explicit TIniFile(const std::string& pFileName);

  std::string ReadString(const std::string& pSection, const std::string& pKey,
                         const std::string& pDefault = {}) const;
  bool Exists() const { return FExists; }

private:
  std::map<std::string, std::map<std::string, std::string>> FValues;  // upper-cased names
  bool FExists = false;
};

// The program folder: VARNHOLT_HOME when set (an install whose binary folder is read
// only), else the folder of the executable.
std::string ProgramFolder();
