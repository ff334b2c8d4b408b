/*
 * Turns the parameter's settings into Firebird connection settings, with a fixed role and a 4 lock
 * timeout, and opens the connection at once. Any failure comes back prefixed with a
 * Firebird-specific message.
 */
#include "data/uDBXFirebird.h"

#include "common/uException.h"
#include "data/uFirebirdDriver.h"

namespace {
constexpr const char* FailurePrefix =
    "Não foi possível criar uma conexão com o Firebird. Abaixo segue erro:";
}

std::unique_ptr<TSQLConnection> TDBXFirebird::CreateConnection(
    const IConnectionParameter& AParameters) {
  TFirebirdSettings s;
  const std::string host = AParameters.GetHost();
  // Example: host "srv" and database "/data/x.fdb" give "srv:/data/x.fdb"; an empty host keeps
  // just the path.
  s.Database = host.empty() ? AParameters.GetDataBase() : host + ":" + AParameters.GetDataBase();
  s.User = AParameters.GetUser();
  s.Password = AParameters.GetPassword();
  s.Role = "RoleName";
  // The charset is set only when one is given.
  if (!AParameters.GetCharSet().empty()) s.CharSet = AParameters.GetCharSet();
  s.LockTimeout = 4;
  try {
    auto conn = std::make_unique<TFirebirdConnection>(std::move(s));
    conn->Open();
    return conn;
  } catch (const std::exception& e) {
    throw Exception(std::string(FailurePrefix) + CR + e.what());
  }
}
