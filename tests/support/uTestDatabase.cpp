#include "support/uTestDatabase.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "data/uDBCommand.h"
#include "data/uFirebirdDriver.h"

namespace {

std::string Env(const char* pName, const char* pDefault) {
  const char* v = std::getenv(pName);
  return v && *v ? v : pDefault;
}

std::string UniqueName() {
  static std::atomic<int> counter{0};
  return "t" + std::to_string(getpid()) + "_" + std::to_string(++counter) + ".fdb";
}

TFirebirdSettings Settings(const std::string& host, const std::string& path,
                           const std::string& user, const std::string& password) {
  TFirebirdSettings s;
  s.Database = host.empty() ? path : host + ":" + path;
  s.User = user;
  s.Password = password;
  return s;
}

}  // namespace

const TTestServer& TTestServer::Get() {
  static const TTestServer server{Env("VARNHOLT_TEST_FB_HOST", "127.0.0.1"),
                                  Env("VARNHOLT_TEST_FB_USER", "SYSDBA"),
                                  Env("VARNHOLT_TEST_FB_PASSWORD", "masterkey"),
                                  Env("VARNHOLT_TEST_FB_DIR", "/tmp/varnholt-test/firebird")};
  return server;
}

TTestDatabase::TTestDatabase(const std::string& pDefaultCharSet, bool pEmbedded) {
  const TTestServer& server = TTestServer::Get();
  if (pEmbedded) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "varnholt-embedded";
    std::filesystem::create_directories(dir);
    FPath = (dir / UniqueName()).string();
  } else {
    FHost = server.Host;
    FUser = server.User;
    FPassword = server.Password;
    FPath = server.Dir + "/" + UniqueName();
  }
  TFirebirdConnection::CreateDatabase(Settings(FHost, FPath, FUser, FPassword), pDefaultCharSet);
}

TTestDatabase::~TTestDatabase() {
  try {
    TFirebirdConnection::DropDatabase(Settings(FHost, FPath, FUser, FPassword));
  } catch (const std::exception&) {
    std::error_code ec;
    std::filesystem::remove(FPath, ec);
  }
}

IConnectionParameterPtr TTestDatabase::Params(const std::string& pCharSet) const {
  return MakeConnectionParameter(TTypeBase::tbFirebird, FHost, FPath, FUser, FPassword, pCharSet);
}

std::unique_ptr<TDBConnection> TTestDatabase::Connect(const std::string& pCharSet) const {
  return std::make_unique<TDBConnection>(TDriver::DbExpress, Params(pCharSet));
}

void TTestDatabase::Exec(const std::string& pSQL) const {
  auto conn = Connect();
  ICommandPtr cmd = conn->CreateCommand();
  cmd->SetCommandText(pSQL);
  cmd->ExecuteCommand();
}

Variant ScalarOf(TDBConnection& pConn, const std::string& pSQL) {
  ICommandPtr cmd = pConn.CreateCommand();
  cmd->SetCommandText(pSQL);
  const TDataPacket p = cmd->ExecuteReader();
  return p.Rows.empty() ? Variant() : p.Rows[0][0];
}
