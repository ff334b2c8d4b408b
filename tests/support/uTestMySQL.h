#pragma once

#include <memory>
#include <string>

#include "data/uDBConnection.h"
#include "data/uMySQLDriver.h"

// The local MySQL/MariaDB test server, as the test command's environment describes it.
struct TTestMySQLServer {
  std::string Host, User, Password, Database;
  int Port = 3306;
  static const TTestMySQLServer& Get();
};

// A fresh database for one test (hubtest_<pid>_<n>), dropped when the test ends.
class TTestMySQL {
public:
  TTestMySQL();
  ~TTestMySQL();

  TTestMySQL(const TTestMySQL&) = delete;
  TTestMySQL& operator=(const TTestMySQL&) = delete;

  const std::string& Name() const { return FName; }

  TMySQLSettings Settings() const;
  IConnectionParameterPtr Params(TTypeBase pKind = TTypeBase::tbMySQL) const;
  std::unique_ptr<TDBConnection> Connect(TTypeBase pKind = TTypeBase::tbMySQL) const;

  // Runs statements on a connection of its own (DDL and fixture rows).
  void Exec(const std::string& pSQL) const;

private:
  std::string FName;
};
