#pragma once

#include <memory>
#include <string>

#include "data/uDBConnectionParameter.h"
#include "data/uSQLDriver.h"

// Builds and opens a connection to Oracle through an ODBC driver for Oracle: the one that
// VARNHOLT_ORACLE_ODBC_DRIVER names, or else the first installed driver whose name holds
// "Oracle". The database is Host + "/" + DataBase (or DataBase alone, a TNS name, with no
// host).
class TDBXOracle {
public:
  static std::unique_ptr<TSQLConnection> CreateConnection(const IConnectionParameter& AParameters);

  // The driver to use; empty when there is none.
  static std::string FindDriver();

  static std::string ConnectionString(const IConnectionParameter& AParameters,
                                      const std::string& pDriver);
};
