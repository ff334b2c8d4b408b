#pragma once

#include <initializer_list>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "data/uDBConnection.h"

// The local Firebird test server, as the test command's environment describes it.
struct TTestServer {
  std::string Host, User, Password, Dir;
  static const TTestServer& Get();
};

// The table scripts a test database can start with (the .sql files of tests/support).
enum class TTestSchema {
  Integration,  // tasks, task log, stores, operations, operation parameters
  Erp,          // the ERP tables the records and acknowledgements use
  Records,      // the small tables of the factory tests' records
};

// The script file of pSchema.
std::string ScriptOf(TTestSchema pSchema);

// The statements of a script: split on ';' outside quotes and comments, comments dropped,
// empty statements left out.
std::vector<std::string> SplitScript(const std::string& pText);

// A fresh database for one test, dropped when the test ends. Served by the test server,
// or, with pEmbedded, a file opened by the embedded engine (empty host, no login).
class TTestDatabase {
public:
  explicit TTestDatabase(const std::string& pDefaultCharSet = "UTF8", bool pEmbedded = false);
  // A server database holding the tables of pSchemas (UTF8). It is a copy of a template
  // built once per set of scripts and kept in the server's folder, so a test does not pay
  // for the DDL.
  TTestDatabase(std::initializer_list<TTestSchema> pSchemas);
  ~TTestDatabase();

  TTestDatabase(const TTestDatabase&) = delete;
  TTestDatabase& operator=(const TTestDatabase&) = delete;

  const std::string& Path() const { return FPath; }
  const std::string& Host() const { return FHost; }

  IConnectionParameterPtr Params(const std::string& pCharSet = {}) const;
  std::unique_ptr<TDBConnection> Connect(const std::string& pCharSet = {}) const;

  // Runs statements on a connection of its own (DDL and fixture rows).
  void Exec(const std::string& pSQL) const;
  // Runs every statement of the script file pFile in one transaction.
  void ExecScript(const std::string& pFile) const;

private:
  std::string FPath, FHost, FUser, FPassword;
};

// The program's two database sections of Connection.INI on the test server: "VORNCorp"
// for pErp, "LojaVirtual" for pLoja.
void WriteConnectionSections(std::ostream& pIni, const TTestDatabase& pErp,
                             const TTestDatabase& pLoja);

// Forced writes of pDb turned off (gfix -write async), for the benchmarks and the long
// property runs, whose rows need not survive a crash of the server; false when gfix failed.
bool EscritaAssincrona(const TTestDatabase& pDb);

// The first column of the first row of a query on pConn, or NULL when there is none.
Variant ScalarOf(TDBConnection& pConn, const std::string& pSQL);
