/*
 * Opens Oracle connections through ODBC. FindDriver picks the driver, ConnectionString builds the
 * Driver, DBQ, UID and PWD entries with quoted values, and CreateConnection opens the connection
 * with them. A missing driver and a failed open both raise behind the Oracle prefix.
 */
#include "data/uDBXOracle.h"

#include <cctype>
#include <cstdlib>

#include "common/uException.h"
#include "common/uTextoAscii.h"
#include "data/uOdbcDriver.h"

namespace {

constexpr const char* FailurePrefix =
    "Não foi possível criar uma conexão com o orcacle. Abaixo segue erro:";
constexpr const char* DriverVariable = "VARNHOLT_ORACLE_ODBC_DRIVER";

}  // namespace

std::string TDBXOracle::FindDriver() {
  // A non-empty environment value wins at once, without a check that such a driver is installed.
  if (const char* named = std::getenv(DriverVariable); named && *named) return named;
  for (const std::string& name : TOdbcConnection::InstalledDrivers())
    if (LowerAscii(name).find("oracle") != std::string::npos) return name;
  return {};
}

std::string TDBXOracle::ConnectionString(const IConnectionParameter& AParameters,
                                         const std::string& pDriver) {
  const std::string host = AParameters.GetHost();
  // Example: host "db01" and database "ORCL" give DBQ "db01/ORCL"; with no host the DBQ is "ORCL".
  const std::string database =
      host.empty() ? AParameters.GetDataBase() : host + "/" + AParameters.GetDataBase();
  return "Driver=" + OdbcQuote(pDriver) + ";DBQ=" + OdbcQuote(database) +
         ";UID=" + OdbcQuote(AParameters.GetUser()) +
         ";PWD=" + OdbcQuote(AParameters.GetPassword()) + ";";
}

std::unique_ptr<TSQLConnection> TDBXOracle::CreateConnection(
    const IConnectionParameter& AParameters) {
  try {
    const std::string driver = FindDriver();
    // This is raised inside the try, so it reaches the caller behind the same prefix as an open
    // failure.
    if (driver.empty())
      throw Exception(std::string("O cliente Oracle não está disponível: nenhum driver ODBC "
                                  "para Oracle está instalado (informe o nome do driver em ") +
                      DriverVariable + ")");
    TOdbcSettings s;
    s.ConnectionString = ConnectionString(AParameters, driver);
    s.Password = AParameters.GetPassword();
    auto conn = std::make_unique<TOdbcConnection>(std::move(s));
    conn->Open();
    return conn;
  } catch (const std::exception& e) {
    throw Exception(std::string(FailurePrefix) + CR + e.what());
  }
}
