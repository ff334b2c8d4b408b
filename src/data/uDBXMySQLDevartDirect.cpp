#include "data/uDBXMySQLDevartDirect.h"

#include "data/uDBXMySQL.h"

// The same client library as TDBXMySQL, with the same settings and failure prefix:
// results are read whole (FetchAll) and TINYINT(1) stays an integer (no Boolean mapping).
std::unique_ptr<TSQLConnection> TDBXMySQLDevartDirect::CreateConnection(
    const IConnectionParameter& AParameters) {
  return TDBXMySQL::CreateConnection(AParameters);
}
