#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/uSQLDriver.h"

// A value for an ODBC connection string, by the ODBC rule: in braces, with "}" doubled,
// so that no value can end early and add keys of its own.
std::string OdbcQuote(const std::string& pValue);

// FreeTDS reads a braced value up to the first "};" and keeps "}}" as it stands, while the
// driver manager reads the same string by the ODBC rule. A value is written so that both
// read it alike: in braces when it holds no "}", bare when it holds "}" but no ";". A value
// that neither form carries raises Exception naming pWhat (never showing the value).
std::string FreeTdsQuote(const std::string& pValue, const std::string& pWhat);

struct TOdbcSettings {
  std::string ConnectionString;  // keys and quoted values, for SQLDriverConnect
  std::string Password;          // kept out of every message
  int LoginTimeout = 0;          // seconds; 0 keeps the driver's default
};

// A database reached through unixODBC. One environment and one connection handle per
// logical connection; every call on them is serialized, so threads may share it. The
// connection holds one transaction at a time: outside it every statement commits at
// once (autocommit), inside it a statement joins the open transaction whatever
// transaction the caller names. Statements, names and messages travel as UTF-16 through
// the wide functions; values too, except with MariaDB's driver on a UTF-8 connection,
// where they travel as UTF-8. The caller always sees UTF-8.
class TOdbcConnection final : public TSQLConnection {
public:
  explicit TOdbcConnection(TOdbcSettings pSettings);
  ~TOdbcConnection() override;

  TOdbcConnection(const TOdbcConnection&) = delete;
  TOdbcConnection& operator=(const TOdbcConnection&) = delete;

  void Open() override;
  void Close() override;
  bool Connected() const override;
  bool MultipleTransactions() const override { return false; }
  std::unique_ptr<TSQLTransaction> StartTransaction(TIsolation pIsolation) override;
  int64_t Execute(const TSQLStatement& pStatement, TSQLTransaction* pTransaction) override;
  TDataPacket Query(const TSQLStatement& pStatement, TSQLTransaction* pTransaction) override;
  std::string QuoteIdentifier(const std::string& pName) const override;
  bool SupportsSavepoints() const override;

  // The DBMS name the driver reports ("MariaDB", "Microsoft SQL Server", ...); empty
  // before the first open.
  std::string DbmsName() const;

  // The names of the drivers the driver manager knows (odbcinst.ini).
  static std::vector<std::string> InstalledDrivers();

  class TState;

private:
  std::shared_ptr<TState> FState;
};
