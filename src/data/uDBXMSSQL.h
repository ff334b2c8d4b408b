#pragma once

#include <memory>
#include <string>

#include "data/uDBConnectionParameter.h"
#include "data/uSQLDriver.h"

// Builds and opens a connection to SQL Server through FreeTDS's ODBC driver. The host may
// name a port ("host,1433") or an instance ("host\\INSTANCE"); a bare host is reached at
// the default port. Signs in with the user and password.
class TDBXMSSQL {
public:
  static std::unique_ptr<TSQLConnection> CreateConnection(const IConnectionParameter& AParameters);

  static constexpr int LoginTimeoutSeconds = 60;

  // The connection string for FreeTDS; raises when a value cannot be written into it.
  static std::string ConnectionString(const IConnectionParameter& AParameters);
};
