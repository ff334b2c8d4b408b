#pragma once

#include <memory>
#include <string>

#include "data/uDBConnectionParameter.h"
#include "data/uSQLDriver.h"

// Builds and opens a connection to an ODBC data source: the settings' DataBase names the
// data source (odbc.ini); the host is not used.
class TDBXOdbc {
public:
  static std::unique_ptr<TSQLConnection> CreateConnection(const IConnectionParameter& AParameters);

  // "DSN=...;UID=...;PWD=...;", each value quoted. An empty user or password is left out,
  // so that the data source's own applies.
  static std::string ConnectionString(const IConnectionParameter& AParameters);
};
