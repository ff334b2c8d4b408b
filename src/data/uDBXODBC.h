#pragma once

#include <memory>

#include "data/uDBConnectionParameter.h"
#include "data/uSQLDriver.h"

class TDBXOdbc {
public:
  static std::unique_ptr<TSQLConnection> CreateConnection(const IConnectionParameter& AParameters);
};
