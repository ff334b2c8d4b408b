/*
 * Opens ODBC connections by data source name. ConnectionString quotes each value with OdbcQuote
 * and adds the user and password only when they are set. CreateConnection opens the connection
 * with that string.
 */
#include "data/uDBXODBC.h"

#include "common/uException.h"
#include "data/uOdbcDriver.h"

namespace {
constexpr const char* FailurePrefix =
    "Não foi possível criar uma conexão com o driver ODBC. Abaixo segue erro:";
}

std::string TDBXOdbc::ConnectionString(const IConnectionParameter& AParameters) {
  std::string s = "DSN=" + OdbcQuote(AParameters.GetDataBase()) + ";";
  if (!AParameters.GetUser().empty()) s += "UID=" + OdbcQuote(AParameters.GetUser()) + ";";
  if (!AParameters.GetPassword().empty()) s += "PWD=" + OdbcQuote(AParameters.GetPassword()) + ";";
  return s;
}

std::unique_ptr<TSQLConnection> TDBXOdbc::CreateConnection(
    const IConnectionParameter& AParameters) {
  try {
    TOdbcSettings s;
    s.ConnectionString = ConnectionString(AParameters);
    s.Password = AParameters.GetPassword();
    auto conn = std::make_unique<TOdbcConnection>(std::move(s));
    conn->Open();
    return conn;
  } catch (const std::exception& e) {
    // A failure while building the string or opening the connection raises one Exception: the ODBC
    // prefix, a line break, then the cause's message.
    throw Exception(std::string(FailurePrefix) + CR + e.what());
  }
}
