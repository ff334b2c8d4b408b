#include "support/uTestDatabase.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/uException.h"
#include "data/uDBCommand.h"
#include "data/uFirebirdDriver.h"

namespace fs = std::filesystem;

namespace {

std::string Env(const char* pName, const char* pDefault) {
  const char* v = std::getenv(pName);
  return v && *v ? v : pDefault;
}

std::string UniqueName() {
  static std::atomic<int> counter{0};
  // The pid alone can match the leftover file of a killed run whose pid came round again.
  static const unsigned salt = std::random_device{}() % 1000000;
  return "t" + std::to_string(getpid()) + "_" + std::to_string(salt) + "_" +
         std::to_string(++counter) + ".fdb";
}

TFirebirdSettings Settings(const std::string& host, const std::string& path,
                           const std::string& user, const std::string& password) {
  TFirebirdSettings s;
  s.Database = host.empty() ? path : host + ":" + path;
  s.User = user;
  s.Password = password;
  return s;
}

std::string ReadFile(const std::string& pFile) {
  std::ifstream in(pFile, std::ios::binary);
  if (!in) throw Exception("Script não encontrado: " + pFile);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void RunScript(TDBConnection& pConn, const std::string& pFile) {
  const std::vector<std::string> statements = SplitScript(ReadFile(pFile));
  RunInTransaction(pConn, [&] {
    for (const std::string& sql : statements) {
      ICommandPtr cmd = pConn.CreateCommand();
      cmd->SetCommandText(sql);
      cmd->ExecuteCommand();
    }
  });
}

// Names the template by the scripts' text, so an edited script gets a new one.
std::string TemplateName(const std::vector<std::string>& pScripts) {
  uint64_t h = 14695981039346656037ull;  // FNV-1a
  for (const std::string& file : pScripts) {
    for (const unsigned char c : ReadFile(file) + '\0') h = (h ^ c) * 1099511628211ull;
  }
  char name[40];
  std::snprintf(name, sizeof name, "template-%016llx", static_cast<unsigned long long>(h));
  return name;
}

// The template database of pScripts in the server's folder, built on first use. Test
// processes run in parallel: one builds it under a file lock while the others wait, and
// it only appears under its final name once complete. Nothing when the folder is not
// ours to write (a remote server, or a test user outside the server's group).
std::optional<fs::path> Template(const std::vector<std::string>& pScripts) {
  const TTestServer& server = TTestServer::Get();
  const fs::path dir = server.Dir;
  if (access(dir.c_str(), W_OK | X_OK) != 0) return std::nullopt;
  const std::string name = TemplateName(pScripts);
  const fs::path file = dir / (name + ".fdb");
  if (fs::exists(file)) return file;

  const int lock = open((dir / (name + ".lock")).c_str(), O_CREAT | O_RDONLY | O_CLOEXEC, 0666);
  if (lock < 0) return std::nullopt;
  struct TUnlock {
    int fd;
    ~TUnlock() { close(fd); }
  } unlock{lock};
  if (flock(lock, LOCK_EX) != 0) return std::nullopt;
  if (fs::exists(file)) return file;

  // A build left half done by a killed run: the lock is ours, so nobody is using it.
  const fs::path building = dir / (name + ".building.fdb");
  std::error_code ec;
  fs::remove(building, ec);
  const TFirebirdSettings settings =
      Settings(server.Host, building.string(), server.User, server.Password);
  TFirebirdConnection::CreateDatabase(settings, "UTF8");
  {
    TDBConnection conn(TDriver::DbExpress,
                       MakeConnectionParameter(TTypeBase::tbFirebird, server.Host,
                                               building.string(), server.User, server.Password));
    for (const std::string& script : pScripts) RunScript(conn, script);
  }
  if (!fs::exists(building)) {  // the server's folder is not this machine's
    TFirebirdConnection::DropDatabase(settings);
    return std::nullopt;
  }
  fs::rename(building, file);
  return file;
}

// Copies the template to pTo. The server opens the copy as its own user, so the copy gets
// the template's owner (root can do that) or at least its group, read/write for both.
bool CopyTemplate(const fs::path& pFrom, const std::string& pTo) {
  std::error_code ec;
  struct stat from {};
  if (stat(pFrom.c_str(), &from) != 0 || !fs::copy_file(pFrom, pTo, ec)) return false;
  if (chown(pTo.c_str(), from.st_uid, from.st_gid) != 0 &&
      chown(pTo.c_str(), static_cast<uid_t>(-1), from.st_gid) != 0) {
    fs::remove(pTo, ec);
    return false;
  }
  chmod(pTo.c_str(), 0660);
  return true;
}

}  // namespace

std::string ScriptOf(TTestSchema pSchema) {
  switch (pSchema) {
    case TTestSchema::Integration: return VARNHOLT_TEST_SQL_DIR "/integration_schema.sql";
    case TTestSchema::Erp: return VARNHOLT_TEST_SQL_DIR "/erp_schema.sql";
    case TTestSchema::Records: return VARNHOLT_TEST_SQL_DIR "/records_schema.sql";
  }
  return {};
}

std::vector<std::string> SplitScript(const std::string& pText) {
  std::vector<std::string> out;
  std::string cur;
  const auto flush = [&] {
    const size_t b = cur.find_first_not_of(" \t\r\n");
    if (b != std::string::npos)
      out.push_back(cur.substr(b, cur.find_last_not_of(" \t\r\n") - b + 1));
    cur.clear();
  };
  // "set term X ;" (isql's) changes the terminator, so a trigger's body keeps its ';'.
  std::string terminador = ";";
  const auto setTerm = [&](size_t pPos, size_t& pFim) {
    static const std::string palavras = "set term ";
    if (cur.find_first_not_of(" \t\r\n") != std::string::npos) return false;
    if (pText.size() - pPos < palavras.size()) return false;
    for (size_t k = 0; k < palavras.size(); ++k)
      if (std::tolower(static_cast<unsigned char>(pText[pPos + k])) != palavras[k]) return false;
    const size_t fim = pText.find(terminador, pPos + palavras.size());
    if (fim == std::string::npos) return false;
    const std::string novo = pText.substr(pPos + palavras.size(), fim - pPos - palavras.size());
    const size_t b = novo.find_first_not_of(" \t"), e = novo.find_last_not_of(" \t");
    if (b == std::string::npos) return false;
    pFim = fim + terminador.size();
    terminador = novo.substr(b, e - b + 1);
    return true;
  };
  for (size_t i = 0; i < pText.size(); ++i) {
    const char c = pText[i];
    size_t fimSetTerm = 0;
    if ((c == 's' || c == 'S') && setTerm(i, fimSetTerm)) {
      cur.clear();
      i = fimSetTerm - 1;
      continue;
    }
    if (c == '\'' || c == '"') {  // a doubled quote inside is just two quoted parts in a row
      const size_t end = pText.find(c, i + 1);
      const size_t stop = end == std::string::npos ? pText.size() : end + 1;
      cur.append(pText, i, stop - i);
      i = stop - 1;
    } else if (c == '-' && i + 1 < pText.size() && pText[i + 1] == '-') {
      i = std::min(pText.find('\n', i), pText.size()) - 1;
      cur += ' ';
    } else if (c == '/' && i + 1 < pText.size() && pText[i + 1] == '*') {
      const size_t end = pText.find("*/", i + 2);
      i = end == std::string::npos ? pText.size() - 1 : end + 1;
      cur += ' ';
    } else if (pText.compare(i, terminador.size(), terminador) == 0) {
      flush();
      i += terminador.size() - 1;
    } else {
      cur += c;
    }
  }
  flush();
  return out;
}

void WriteConnectionSections(std::ostream& pIni, const TTestDatabase& pErp,
                             const TTestDatabase& pLoja) {
  const TTestServer& s = TTestServer::Get();
  for (const auto& [section, db] : {std::pair{"VORNCorp", &pErp}, std::pair{"LojaVirtual", &pLoja}})
    pIni << "[" << section << "]\nHOST=" << s.Host << "\nUSER=" << s.User
         << "\nPASSWORD=" << s.Password << "\nDATABASE=" << db->Path() << "\n";
}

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
    const fs::path dir = fs::temp_directory_path() / "varnholt-embedded";
    fs::create_directories(dir);
    FPath = (dir / UniqueName()).string();
  } else {
    FHost = server.Host;
    FUser = server.User;
    FPassword = server.Password;
    FPath = server.Dir + "/" + UniqueName();
  }
  TFirebirdConnection::CreateDatabase(Settings(FHost, FPath, FUser, FPassword), pDefaultCharSet);
}

TTestDatabase::TTestDatabase(std::initializer_list<TTestSchema> pSchemas) {
  const TTestServer& server = TTestServer::Get();
  FHost = server.Host;
  FUser = server.User;
  FPassword = server.Password;
  FPath = server.Dir + "/" + UniqueName();
  std::vector<std::string> scripts;
  for (const TTestSchema s : pSchemas) scripts.push_back(ScriptOf(s));

  std::optional<fs::path> from;
  try {
    from = Template(scripts);
  } catch (const std::exception&) {
    // Built the slow way below, which reports what is wrong with the scripts.
  }
  if (from && CopyTemplate(*from, FPath)) return;
  TFirebirdConnection::CreateDatabase(Settings(FHost, FPath, FUser, FPassword), "UTF8");
  for (const std::string& script : scripts) ExecScript(script);
}

TTestDatabase::~TTestDatabase() {
  try {
    TFirebirdConnection::DropDatabase(Settings(FHost, FPath, FUser, FPassword));
  } catch (const std::exception&) {
    std::error_code ec;
    fs::remove(FPath, ec);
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

void TTestDatabase::ExecScript(const std::string& pFile) const {
  auto conn = Connect();
  RunScript(*conn, pFile);
}

Variant ScalarOf(TDBConnection& pConn, const std::string& pSQL) {
  ICommandPtr cmd = pConn.CreateCommand();
  cmd->SetCommandText(pSQL);
  const TDataPacket p = cmd->ExecuteReader();
  return p.Rows.empty() ? Variant() : p.Rows[0][0];
}

extern char** environ;

bool EscritaAssincrona(const TTestDatabase& pDb) {
  // gfix reads the login from ISC_USER and ISC_PASSWORD, so it stays off the command line.
  const TTestServer& s = TTestServer::Get();
  const std::string alvo = s.Host + ":" + pDb.Path();
  setenv("ISC_USER", s.User.c_str(), 1);
  setenv("ISC_PASSWORD", s.Password.c_str(), 1);
  char* argv[] = {const_cast<char*>("gfix"), const_cast<char*>("-write"),
                  const_cast<char*>("async"), const_cast<char*>(alvo.c_str()), nullptr};
  pid_t pid = 0;
  const bool iniciado = posix_spawnp(&pid, "gfix", nullptr, nullptr, argv, environ) == 0;
  int status = 0;
  if (iniciado) waitpid(pid, &status, 0);
  unsetenv("ISC_USER");
  unsetenv("ISC_PASSWORD");
  return iniciado && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
