/*
 * Fills the MySQL client's settings from the connection parameters and hands the caller an opened
 * connection. Any failure while building or opening it is raised again as one Exception: the
 * Portuguese prefix, a line break, then the library's message.
 */
#include "data/uDBXMySQL.h"

#include "common/uException.h"
#include "data/uMySQLDriver.h"

namespace {
constexpr const char* FailurePrefix =
    "Não foi possível criar uma conexão com o MySQL. Abaixo segue erro:";
}

std::unique_ptr<TSQLConnection> TDBXMySQL::CreateConnection(
    const IConnectionParameter& AParameters) {
  TMySQLSettings s;
  s.HostName = AParameters.GetHost();
  s.Database = AParameters.GetDataBase();
  s.User = AParameters.GetUser();
  s.Password = AParameters.GetPassword();
  // The settings' port starts at 0, which keeps the library's default.
  if (AParameters.getPort() > 0) s.Port = AParameters.getPort();
  s.ConnectTimeout = 60;
  try {
    auto conn = std::make_unique<TMySQLConnection>(std::move(s));
    conn->Open();
    return conn;
  } catch (const std::exception& e) {
    throw Exception(std::string(FailurePrefix) + CR + e.what());
  }
}
