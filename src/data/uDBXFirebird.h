#pragma once

#include <memory>

#include "data/uDBConnectionParameter.h"
#include "data/uSQLDriver.h"

// Builds and opens a Firebird connection. An empty host attaches to the database file
// through the embedded engine, with no server.
class TDBXFirebird {
public:
  static std::unique_ptr<TSQLConnection> CreateConnection(const IConnectionParameter& AParameters);
};
