/*
 * Builds a FreeTDS ODBC connection string for SQL Server from the parameter's settings and opens
 * the connection. Each value is quoted by FreeTdsQuote, which receives a label naming the field.
 * Failures are rethrown under an MSSQL prefix.
 */
#include "data/uDBXMSSQL.h"

#include "common/uException.h"
#include "data/uOdbcDriver.h"

namespace {
constexpr const char* FailurePrefix =
    "Não foi possível criar uma conexão com o MSSQL. Abaixo segue erro:";
}

std::string TDBXMSSQL::ConnectionString(const IConnectionParameter& AParameters) {
  const std::string host = AParameters.GetHost();
  std::string s = "Driver={FreeTDS};Server=" + FreeTdsQuote(host, "o servidor") + ";";
  // FreeTDS reads a port or an instance from the server value, and has no port of its own
  // for a bare host.
  if (host.find_first_of(",\\") == std::string::npos) s += "Port=1433;";
  if (!AParameters.GetDataBase().empty())
    s += "Database=" + FreeTdsQuote(AParameters.GetDataBase(), "a base de dados") + ";";
  s += "UID=" + FreeTdsQuote(AParameters.GetUser(), "o usuário") + ";";
  s += "PWD=" + FreeTdsQuote(AParameters.GetPassword(), "a senha") + ";";
  s += "TDS_Version=7.4;MARS_Connection=No;";
  return s;
}

std::unique_ptr<TSQLConnection> TDBXMSSQL::CreateConnection(
    const IConnectionParameter& AParameters) {
  try {
    TOdbcSettings s;
    s.ConnectionString = ConnectionString(AParameters);
    // The password goes into the settings too, alongside its copy in the connection string.
    s.Password = AParameters.GetPassword();
    s.LoginTimeout = LoginTimeoutSeconds;
    auto conn = std::make_unique<TOdbcConnection>(std::move(s));
    conn->Open();
    return conn;
  } catch (const std::exception& e) {
    throw Exception(std::string(FailurePrefix) + CR + e.what());
  }
}
