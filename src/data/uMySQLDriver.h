#pragma once

#include <memory>
#include <string>

#include "data/uSQLDriver.h"

struct TMySQLSettings {
  std::string HostName;  // empty or "localhost": the local server's socket
  std::string Database;
  std::string User;
  std::string Password;
  int Port = 0;             // 0: the client library's default (3306)
  int ConnectTimeout = 60;  // seconds
};

// MySQL and MariaDB through libmariadb. One session per logical connection, shared by every
// thread that uses it: calls are serialised, and the session holds one transaction at a time.
// Text reaches the caller as UTF-8 (the session speaks utf8mb4 and the server converts each
// column's character set). Outside a transaction every statement commits on its own.
//
// Types: TINYINT(1) is a small integer like any TINYINT; BIT(1) reads as a Boolean, a wider
// BIT as an integer. A zero date ('0000-00-00') reads as NULL. An UPDATE counts the rows it
// matched, also those whose values did not change.
class TMySQLConnection final : public TSQLConnection {
public:
  explicit TMySQLConnection(TMySQLSettings pSettings);
  ~TMySQLConnection() override;

  TMySQLConnection(const TMySQLConnection&) = delete;
  TMySQLConnection& operator=(const TMySQLConnection&) = delete;

  void Open() override;
  void Close() override;
  bool Connected() const override;
  bool MultipleTransactions() const override { return false; }
  std::unique_ptr<TSQLTransaction> StartTransaction(TIsolation pIsolation) override;
  // A statement with no transaction while one is open runs inside it: the session has
  // only one.
  int64_t Execute(const TSQLStatement& pStatement, TSQLTransaction* pTransaction) override;
  TDataPacket Query(const TSQLStatement& pStatement, TSQLTransaction* pTransaction) override;
  // Backticks: MySQL reads a double-quoted name as a string.
  std::string QuoteIdentifier(const std::string& pName) const override;
  bool SupportsSavepoints() const override { return true; }

  class TSession;

private:
  std::shared_ptr<TSession> FSession;
};
