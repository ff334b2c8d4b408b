#pragma once

#include <memory>
#include <string>

#include "data/uDBConnection.h"

// The local Firebird test server, as the test command's environment describes it.
struct TTestServer {
  std::string Host, User, Password, Dir;
  static const TTestServer& Get();
};

// A fresh database for one test, dropped when the test ends. Served by the test server,
// or, with pEmbedded, a file opened by the embedded engine (empty host, no login).
class TTestDatabase {
public:
  explicit TTestDatabase(const std::string& pDefaultCharSet = "UTF8", bool pEmbedded = false);
  ~TTestDatabase();

  TTestDatabase(const TTestDatabase&) = delete;
  TTestDatabase& operator=(const TTestDatabase&) = delete;

  const std::string& Path() const { return FPath; }
  const std::string& Host() const { return FHost; }

  IConnectionParameterPtr Params(const std::string& pCharSet = {}) const;
  std::unique_ptr<TDBConnection> Connect(const std::string& pCharSet = {}) const;

  // Runs statements on a connection of its own (DDL and fixture rows).
  void Exec(const std::string& pSQL) const;

private:
  std::string FPath, FHost, FUser, FPassword;
};

// The first column of the first row of a query on pConn, or NULL when there is none.
Variant ScalarOf(TDBConnection& pConn, const std::string& pSQL);
