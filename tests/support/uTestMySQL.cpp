/*
 * Gives each test a throwaway database on the shared MySQL server whose address comes from
 * environment variables. TTestMySQL creates a uniquely named database on construction and drops it
 * on destruction, using short-lived connections to the configured base database. Settings, Params
 * and Connect then point at the throwaway database.
 */
#include "support/uTestMySQL.h"

#include <unistd.h>
#include <atomic>
#include <cstdlib>

namespace {

std::string Env(const char* pName, const char* pDefault) {
  const char* v = std::getenv(pName);
  // An empty variable counts as unset and yields the default.
  return v && *v ? v : pDefault;
}

TMySQLSettings ServerSettings(const std::string& pDatabase) {
  const TTestMySQLServer& server = TTestMySQLServer::Get();
  TMySQLSettings s;
  s.HostName = server.Host;
  s.Port = server.Port;
  s.User = server.User;
  s.Password = server.Password;
  s.Database = pDatabase;
  return s;
}

// Statements on the server outside the test's database.
void ServerExec(const std::string& pSQL) {
  // Connects to the base database, because the test's own database may not exist yet or may be
  // being dropped.
  TMySQLConnection conn(ServerSettings(TTestMySQLServer::Get().Database));
  conn.Open();
  conn.Execute({pSQL, {}, pSQL}, nullptr);
}

}  // namespace

const TTestMySQLServer& TTestMySQLServer::Get() {
  // Built once on first call, so environment changes made after that are not seen.
  static const TTestMySQLServer server{Env("VARNHOLT_TEST_MYSQL_HOST", "127.0.0.1"),
                                       Env("VARNHOLT_TEST_MYSQL_USER", "hubtest"),
                                       Env("VARNHOLT_TEST_MYSQL_PASSWORD", "hubtest-pw"),
                                       Env("VARNHOLT_TEST_MYSQL_DATABASE", "hubtest"),
                                       std::atoi(Env("VARNHOLT_TEST_MYSQL_PORT", "3306").c_str())};
  return server;
}

TTestMySQL::TTestMySQL() {
  static std::atomic<int> counter{0};
  // Generated here, never outside input: safe to name in the statement.
  FName = TTestMySQLServer::Get().Database + "_" + std::to_string(getpid()) + "_" +
          std::to_string(++counter);
  // Drops any leftover from an earlier run that had the same pid.
  ServerExec("drop database if exists " + FName);
  ServerExec("create database " + FName + " character set utf8mb4 collate utf8mb4_unicode_ci");
}

TTestMySQL::~TTestMySQL() {
  // Failures are swallowed so the destructor never throws during test teardown.
  try {
    ServerExec("drop database if exists " + FName);
  } catch (const std::exception&) {
  }
}

TMySQLSettings TTestMySQL::Settings() const { return ServerSettings(FName); }

IConnectionParameterPtr TTestMySQL::Params(TTypeBase pKind) const {
  const TTestMySQLServer& server = TTestMySQLServer::Get();
  IConnectionParameterPtr p =
      MakeConnectionParameter(pKind, server.Host, FName, server.User, server.Password);
  p->SetPort(server.Port);
  return p;
}

std::unique_ptr<TDBConnection> TTestMySQL::Connect(TTypeBase pKind) const {
  return std::make_unique<TDBConnection>(TDriver::DbExpress, Params(pKind));
}

void TTestMySQL::Exec(const std::string& pSQL) const {
  TMySQLConnection conn(Settings());
  conn.Open();
  conn.Execute({pSQL, {}, pSQL}, nullptr);
}
