#pragma once

#include <string>

// Certificates made for the test run in a fresh temporary folder: a test CA, a server
// certificate for 127.0.0.1 and localhost signed by it, and a second CA that signed nothing.
// Made once per process and removed when it ends.
struct TTestPki {
  std::string Folder;
  std::string CAFile;
  std::string ServerCertFile;
  std::string ServerKeyFile;
  std::string OtherCAFile;

  static const TTestPki& Get();
};
