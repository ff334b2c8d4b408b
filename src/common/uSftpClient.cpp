#include "common/uSftpClient.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>

#include "common/uCurl.h"
#include "common/uException.h"
#include "common/uUrl.h"

namespace {

namespace fs = std::filesystem;

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { CurlGlobalInit(CURL_GLOBAL_DEFAULT); });
}

bool HasControl(const std::string& pText) {
  for (unsigned char c : pText)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

// A path of a quote command, in double quotes with '"' and '\' escaped as libcurl reads it.
std::string QuotePath(const std::string& pPath) {
  std::string out = "\"";
  for (char c : pPath) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + '"';
}

void CheckRemotePath(const std::string& pPath) {
  if (pPath.empty() || pPath[0] != '/' || HasControl(pPath))
    throw Exception("Caminho remoto inválido para o SFTP: " + pPath);
}

// Bytes let through up to a limit (0: none); past it the transfer stops.
struct TLimite {
  size_t Limite;
  size_t Recebidos = 0;
  bool Passou = false;
  bool Cabe(size_t pBytes) {
    if (Limite > 0 && pBytes > Limite - std::min(Limite, Recebidos)) {
      Passou = true;
      return false;
    }
    Recebidos += pBytes;
    return true;
  }
};

struct TTexto {
  TLimite Limite;
  std::string Texto;
};

size_t Append(char* pData, size_t pSize, size_t pCount, void* pOut) {
  auto* out = static_cast<TTexto*>(pOut);
  if (!out->Limite.Cabe(pSize * pCount)) return 0;
  out->Texto.append(pData, pSize * pCount);
  return pSize * pCount;
}

struct TArquivo {
  TLimite Limite;
  FILE* File;
};

size_t WriteFile(char* pData, size_t pSize, size_t pCount, void* pOut) {
  auto* out = static_cast<TArquivo*>(pOut);
  if (!out->Limite.Cabe(pSize * pCount)) return 0;
  return std::fwrite(pData, pSize, pCount, out->File) * pSize;
}

size_t ReadFile(char* pBuffer, size_t pSize, size_t pCount, void* pFile) {
  return std::fread(pBuffer, pSize, pCount, static_cast<FILE*>(pFile));
}

size_t Discard(char*, size_t pSize, size_t pCount, void*) { return pSize * pCount; }

// The pieces of a listing between line breaks. libcurl ends each entry with one, and a
// name may hold more: a piece is an entry or part of one.
std::vector<std::string> Pieces(const std::string& pText) {
  std::vector<std::string> pieces;
  size_t start = 0;
  while (start < pText.size()) {
    size_t end = pText.find('\n', start);
    if (end == std::string::npos) end = pText.size();
    pieces.push_back(pText.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

bool EndsWith(const std::string& pText, const std::string& pEnd) {
  return pText.size() >= pEnd.size() &&
         pText.compare(pText.size() - pEnd.size(), pEnd.size(), pEnd) == 0;
}

// A server's "ls -l" line of an entry: "... name", or "... name -> target" for a link.
bool Pairs(const std::string& pLine, const std::string& pName) {
  return EndsWith(pLine, " " + pName) || pLine.find(" " + pName + " -> ") != std::string::npos;
}

struct TEntry {
  std::string Name;
  char Type;  // the long line's first letter: '-' plain file, 'd' folder, 'l' link...
};

// The entries of one folder read twice, names alone and long lines, paired without counting
// on line breaks: a name with k of them is k + 1 pieces in both readings, the last k the
// same text in both (but for a link's " -> target"). Of the ways to split both readings into
// entries that pair, the one with the fewest pieces per entry from the top; none when the folder
// changed in between.
std::optional<std::vector<TEntry>> PairEntries(const std::vector<std::string>& pNames,
                                               const std::vector<std::string>& pLines) {
  if (pNames.size() != pLines.size()) return std::nullopt;
  const size_t n = pNames.size();
  // span[i]: pieces of the entry that starts at piece i in a split of pieces i.. to the end.
  std::vector<size_t> span(n + 1, 0);
  std::vector<bool> splits(n + 1, false);
  splits[n] = true;
  for (size_t i = n; i-- > 0;) {
    std::string name = pNames[i], line = pLines[i];
    for (size_t k = 1; i + k <= n; ++k) {
      if (k > 1) {
        name += '\n' + pNames[i + k - 1];
        line += '\n' + pLines[i + k - 1];
      }
      if (splits[i + k] && !line.empty() && Pairs(line, name)) {
        splits[i] = true;
        span[i] = k;
        break;
      }
      // Only a piece inside a name goes on to the next one (the last may end in " -> ").
      if (k > 1 && pNames[i + k - 1] != pLines[i + k - 1]) break;
    }
  }
  if (!splits[0]) return std::nullopt;
  std::vector<TEntry> entries;
  for (size_t i = 0; i < n; i += span[i]) {
    std::string name = pNames[i];
    for (size_t k = 1; k < span[i]; ++k) name += '\n' + pNames[i + k];
    entries.push_back({std::move(name), pLines[i][0]});
  }
  return entries;
}

}  // namespace

struct TSftpClient::TImpl {
  CURL* Curl = nullptr;
  char Error[CURL_ERROR_SIZE] = {};
  std::string HostKeyProblem;  // set by the host-key check when it refuses
  std::string Server;          // host:port, for the messages
  std::string KnownHosts;

  static int CheckHostKey(CURL*, const curl_khkey*, const curl_khkey*, curl_khmatch pMatch,
                          void* pSelf) {
    auto* self = static_cast<TImpl*>(pSelf);
    if (pMatch == CURLKHMATCH_OK) return CURLKHSTAT_FINE;
    self->HostKeyProblem =
        pMatch == CURLKHMATCH_MISMATCH
            ? "a chave do servidor " + self->Server + " não confere com a do arquivo " +
                  self->KnownHosts
            : "a chave do servidor " + self->Server + " não consta do arquivo " + self->KnownHosts;
    return CURLKHSTAT_REJECT;  // never added to the file
  }
};

TSftpClient::TSftpClient() : FImpl(std::make_unique<TImpl>()) { GlobalInit(); }

TSftpClient::~TSftpClient() { Disconnect(); }

std::string TSftpClient::Url(const std::string& pPath) const {
  return "sftp://" + Host + ":" + std::to_string(Port) + CodificarCaminhoUrl(pPath);
}

void TSftpClient::RequireConnected() const {
  if (!FConnected) throw Exception("Erro de SFTP: não conectado");
}

void TSftpClient::Run(const std::string& pUrl, const std::string& pWhat) {
  CURL* c = FImpl->Curl;
  FImpl->Error[0] = '\0';
  FImpl->HostKeyProblem.clear();
  CurlEasySetopt(c, CURLOPT_URL, pUrl.c_str());
  const CURLcode rc = CurlEasyPerform(c);
  if (rc == CURLE_OK) return;
  std::string detail = !FImpl->HostKeyProblem.empty() ? FImpl->HostKeyProblem
                       : FImpl->Error[0]              ? std::string(FImpl->Error)
                                                      : std::string(CurlEasyStrerror(rc));
  while (!detail.empty() && (detail.back() == '\n' || detail.back() == '\r')) detail.pop_back();
  throw Exception("Erro de SFTP ao " + pWhat + " (" + FImpl->Server + "): " + detail);
}

void TSftpClient::Connect() {
  Disconnect();
  for (const std::string* value : {&Host, &Username, &PrivateKeyFile, &KnownHostsFile})
    if (HasControl(*value)) throw Exception("Parâmetro de SFTP com caractere de controle");
  if (KnownHostsFile.empty())
    throw Exception("Erro de SFTP: nenhum arquivo known_hosts para conferir a chave do servidor");
  {
    std::ifstream key(PrivateKeyFile, std::ios::binary);
    if (!key) throw Exception("Não foi possível ler a chave privada " + PrivateKeyFile);
    std::string first;
    std::getline(key, first);
    if (first.rfind("PuTTY-User-Key-File-", 0) == 0)
      throw Exception("A chave privada " + PrivateKeyFile +
                      " está no formato PuTTY; converta-a para o formato OpenSSH");
  }
  CURL* c = CurlEasyInit();
  if (!c) throw Exception("Erro de SFTP: libcurl não iniciou");
  FImpl->Curl = c;
  FImpl->Server = Host + ":" + std::to_string(Port);
  FImpl->KnownHosts = KnownHostsFile;
  CurlEasySetopt(c, CURLOPT_ERRORBUFFER, FImpl->Error);
  CurlEasySetopt(c, CURLOPT_NOSIGNAL, 1L);
  CurlEasySetopt(c, CURLOPT_PROTOCOLS_STR, "sftp");
  CurlEasySetopt(c, CURLOPT_USERNAME, Username.c_str());
  CurlEasySetopt(c, CURLOPT_SSH_AUTH_TYPES, static_cast<long>(CURLSSH_AUTH_PUBLICKEY));
  CurlEasySetopt(c, CURLOPT_SSH_PRIVATE_KEYFILE, PrivateKeyFile.c_str());
  // Empty: libssh2 derives the public key from the private one, instead of libcurl
  // looking for ~/.ssh/id_dsa.pub.
  CurlEasySetopt(c, CURLOPT_SSH_PUBLIC_KEYFILE, "");
  CurlEasySetopt(c, CURLOPT_SSH_KNOWNHOSTS, KnownHostsFile.c_str());
  CurlEasySetopt(c, CURLOPT_SSH_KEYFUNCTION, &TImpl::CheckHostKey);
  CurlEasySetopt(c, CURLOPT_SSH_KEYDATA, FImpl.get());
  CurlEasySetopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(ConnectTimeout.count()));
  CurlEasySetopt(c, CURLOPT_NOBODY, 1L);
  CurlEasySetopt(c, CURLOPT_WRITEFUNCTION, Discard);
  try {
    Run(Url("/"), "conectar");
  } catch (...) {
    CurlEasyCleanup(c);
    FImpl->Curl = nullptr;
    throw;
  }
  FConnected = true;
}

std::string TSftpClient::Listing(const std::string& pUrl, bool pNamesOnly) {
  CURL* c = FImpl->Curl;
  TTexto out{TLimite{MaxListingSize}, {}};
  CurlEasySetopt(c, CURLOPT_NOBODY, 0L);
  CurlEasySetopt(c, CURLOPT_DIRLISTONLY, pNamesOnly ? 1L : 0L);
  CurlEasySetopt(c, CURLOPT_WRITEFUNCTION, Append);
  CurlEasySetopt(c, CURLOPT_WRITEDATA, &out);
  try {
    Run(pUrl, "listar a pasta");
  } catch (...) {
    CurlEasySetopt(c, CURLOPT_DIRLISTONLY, 0L);
    CurlEasySetopt(c, CURLOPT_WRITEFUNCTION, Discard);
    if (out.Limite.Passou)
      throw Exception("Erro de SFTP ao listar a pasta (" + FImpl->Server +
                      "): a listagem passa do limite de " + std::to_string(MaxListingSize) +
                      " bytes");
    throw;
  }
  CurlEasySetopt(c, CURLOPT_DIRLISTONLY, 0L);
  CurlEasySetopt(c, CURLOPT_WRITEFUNCTION, Discard);
  return std::move(out.Texto);
}

std::vector<std::string> TSftpClient::List(const std::string& pRemoteFolder) {
  RequireConnected();
  CheckRemotePath(pRemoteFolder);
  std::string folder = pRemoteFolder;
  if (folder.back() != '/') folder += '/';
  // libcurl gives the names alone or the server's "ls -l" lines, whose type letter tells
  // plain files apart; both come from the same directory read, so they pair up unless the
  // folder changed in between, which the next round settles.
  for (int round = 0; round < 3; ++round) {
    const std::vector<std::string> names = Pieces(Listing(Url(folder), true));
    const std::vector<std::string> lines = Pieces(Listing(Url(folder), false));
    const std::optional<std::vector<TEntry>> entries = PairEntries(names, lines);
    if (!entries) continue;
    std::vector<std::string> files;
    for (const TEntry& e : *entries)
      if (e.Type == '-') files.push_back(e.Name);
    return files;
  }
  throw Exception("Erro de SFTP ao listar a pasta " + folder + " (" + FImpl->Server +
                  "): a listagem mudou durante a leitura");
}

namespace {

constexpr std::string_view kPartialSuffix = ".parcial";

// What tells this process's pid namespace apart from any other one sharing a folder: the
// host name to read, and a digest of the kernel's boot id and the namespace's inode (another
// machine, container or `unshare` has another). Safe for a file name.
const std::string& ProcessSpace() {
  static const std::string space = [] {
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
    std::string name;
    for (const char* p = host; *p && name.size() < 32; ++p)
      name += std::isalnum(static_cast<unsigned char>(*p)) || *p == '-' ? *p : '_';
    std::string boot;
    std::ifstream("/proc/sys/kernel/random/boot_id") >> boot;
    struct stat ns {};
    const std::string key =
        boot + ":" + (stat("/proc/self/ns/pid", &ns) == 0 ? std::to_string(ns.st_ino) : "");
    uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (const unsigned char c : key) hash = (hash ^ c) * 1099511628211ull;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return (name.empty() ? std::string("host") : name) + "-" + hex;
  }();
  return space;
}

// The digits that end pText after its last '.', taken off it; nullopt when there are none.
std::optional<uint64_t> TakeNumber(std::string_view& pText) {
  const size_t dot = pText.rfind('.');
  if (dot == std::string_view::npos || dot + 1 == pText.size() || pText.size() - dot > 19)
    return std::nullopt;
  uint64_t n = 0;
  for (const char c : pText.substr(dot + 1)) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    n = n * 10 + static_cast<uint64_t>(c - '0');
  }
  pText = pText.substr(0, dot);
  return n;
}

// The process of this namespace that wrote a download's temporary file of this naming, or
// nullopt for any other name (a person's file that looks alike, another machine's partial).
std::optional<pid_t> OwnPartialWriter(std::string_view pName) {
  if (pName.size() <= kPartialSuffix.size() ||
      pName.substr(pName.size() - kPartialSuffix.size()) != kPartialSuffix || pName[0] != '.')
    return std::nullopt;
  std::string_view stem = pName.substr(0, pName.size() - kPartialSuffix.size());
  if (!TakeNumber(stem)) return std::nullopt;
  const std::optional<uint64_t> pid = TakeNumber(stem);
  const std::string space = "." + ProcessSpace();
  if (!pid || *pid == 0 || *pid > 10'000'000 || stem.size() <= space.size() + 1 ||
      stem.substr(stem.size() - space.size()) != space)
    return std::nullopt;
  return static_cast<pid_t>(*pid);
}

// A download's temporary name, beside the target: ".<name>.<host>-<digest>.<process id>.<n>
// .parcial" (ProcessSpace), n counting this process's downloads, so two of one file never
// share it.
fs::path PartialName(const fs::path& pTarget) {
  static std::atomic<uint64_t> count{0};
  return pTarget.parent_path() /
         ("." + pTarget.filename().string() + "." + ProcessSpace() + "." +
          std::to_string(getpid()) + "." + std::to_string(++count) + std::string(kPartialSuffix));
}

// Removes, once per folder and process, the partial downloads that killed runs of this
// process space left there: only this naming, and never a running process's.
void RemoveStalePartials(const fs::path& pFolder) {
  static std::mutex mutex;
  static std::set<std::string> done;
  std::lock_guard lock(mutex);
  std::error_code error;
  const fs::path folder = fs::absolute(pFolder.empty() ? fs::path(".") : pFolder, error);
  if (error || !done.insert(folder.lexically_normal().string()).second) return;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    const std::optional<pid_t> writer = OwnPartialWriter(entry.path().filename().string());
    if (writer && kill(*writer, 0) != 0 && errno == ESRCH && !entry.is_symlink(error) &&
        entry.is_regular_file(error))
      fs::remove(entry.path(), error);
  }
}

}  // namespace

void TSftpClient::Get(const std::string& pRemoteFile, const std::string& pLocalFile) {
  RequireConnected();
  CheckRemotePath(pRemoteFile);
  // A file whose size is over the limit is never fetched, not even up to the limit.
  RecusarSeGrande(pRemoteFile, MaxFileSize, [&] { return Size(pRemoteFile); });
  const fs::path target(pLocalFile);
  RemoveStalePartials(target.parent_path());
  const fs::path partial = PartialName(target);
  // Never opens a file that is there already: that would be another download's.
  FILE* f = std::fopen(partial.c_str(), "wbx");
  if (!f) throw Exception("Não foi possível criar o arquivo " + partial.string());
  CURL* c = FImpl->Curl;
  TArquivo out{TLimite{MaxFileSize}, f};
  CurlEasySetopt(c, CURLOPT_NOBODY, 0L);
  CurlEasySetopt(c, CURLOPT_WRITEFUNCTION, WriteFile);
  CurlEasySetopt(c, CURLOPT_WRITEDATA, &out);
  std::error_code ignored;
  try {
    Run(Url(pRemoteFile), "baixar o arquivo " + pRemoteFile);
  } catch (...) {
    CurlEasySetopt(c, CURLOPT_WRITEFUNCTION, Discard);
    std::fclose(f);
    fs::remove(partial, ignored);
    if (out.Limite.Passou) throw EArquivoGrande(pRemoteFile, MaxFileSize);
    throw;
  }
  CurlEasySetopt(c, CURLOPT_WRITEFUNCTION, Discard);
  const bool writeError = std::fflush(f) != 0 || std::ferror(f) != 0;
  std::fclose(f);
  curl_off_t expected = -1, received = 0;
  CurlEasyGetinfo(c, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &expected);
  CurlEasyGetinfo(c, CURLINFO_SIZE_DOWNLOAD_T, &received);
  std::error_code sizeError;
  const uintmax_t written = fs::file_size(partial, sizeError);
  if (writeError || sizeError || (expected >= 0 && received != expected) ||
      written != static_cast<uintmax_t>(received)) {
    fs::remove(partial, ignored);
    const std::string total = std::to_string(expected >= 0 ? expected : received);
    throw Exception("Download incompleto do arquivo " + pRemoteFile + ": " +
                    (sizeError ? "o arquivo temporário " + partial.string() +
                                     " não pôde ser lido (" + sizeError.message() + ")"
                               : std::to_string(written) + " de " + total + " bytes gravados"));
  }
  std::error_code erro;
  fs::rename(partial, target, erro);
  if (erro) {
    fs::remove(partial, ignored);
    throw Exception("Não foi possível gravar o arquivo " + pLocalFile + ": " + erro.message());
  }
}

void TSftpClient::Put(const std::string& pLocalFile, const std::string& pRemoteFolder) {
  RequireConnected();
  CheckRemotePath(pRemoteFolder);
  std::string remote = pRemoteFolder;
  if (remote.back() != '/') remote += '/';
  remote += fs::path(pLocalFile).filename().string();
  CheckRemotePath(remote);
  std::error_code ec;
  const auto size = fs::file_size(pLocalFile, ec);
  if (ec) throw Exception("Não foi possível ler o arquivo " + pLocalFile + ": " + ec.message());
  FILE* f = std::fopen(pLocalFile.c_str(), "rb");
  if (!f) throw Exception("Não foi possível abrir o arquivo " + pLocalFile);
  CURL* c = FImpl->Curl;
  CurlEasySetopt(c, CURLOPT_NOBODY, 0L);
  CurlEasySetopt(c, CURLOPT_UPLOAD, 1L);
  CurlEasySetopt(c, CURLOPT_READFUNCTION, ReadFile);
  CurlEasySetopt(c, CURLOPT_READDATA, f);
  CurlEasySetopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size));
  try {
    Run(Url(remote), "enviar o arquivo " + remote);
  } catch (...) {
    CurlEasySetopt(c, CURLOPT_UPLOAD, 0L);
    std::fclose(f);
    throw;
  }
  CurlEasySetopt(c, CURLOPT_UPLOAD, 0L);
  const bool readError = std::ferror(f) != 0;
  std::fclose(f);
  curl_off_t sent = 0;
  CurlEasyGetinfo(c, CURLINFO_SIZE_UPLOAD_T, &sent);
  if (readError || sent != static_cast<curl_off_t>(size))
    throw Exception("Envio incompleto do arquivo " + pLocalFile + ": " + std::to_string(sent) +
                    " de " + std::to_string(size) + " bytes");
  const int64_t held = Size(remote);
  if (held != static_cast<int64_t>(size))
    throw Exception("Envio incompleto do arquivo " + pLocalFile + ": o servidor tem " +
                    std::to_string(held) + " de " + std::to_string(size) + " bytes");
}

int64_t TSftpClient::Size(const std::string& pRemoteFile) {
  RequireConnected();
  CheckRemotePath(pRemoteFile);
  CURL* c = FImpl->Curl;
  CurlEasySetopt(c, CURLOPT_NOBODY, 1L);
  Run(Url(pRemoteFile), "ler o tamanho do arquivo " + pRemoteFile);
  curl_off_t length = -1;
  CurlEasyGetinfo(c, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  return length;
}

void TSftpClient::Rename(const std::string& pFrom, const std::string& pTo) {
  RequireConnected();
  CheckRemotePath(pFrom);
  CheckRemotePath(pTo);
  CURL* c = FImpl->Curl;
  const std::string command = "rename " + QuotePath(pFrom) + " " + QuotePath(pTo);
  curl_slist* quote = CurlSlistAppend(nullptr, command.c_str());
  if (!quote) throw Exception("Erro de SFTP: sem memória");
  CurlEasySetopt(c, CURLOPT_NOBODY, 1L);
  CurlEasySetopt(c, CURLOPT_QUOTE, quote);
  try {
    Run(Url("/"), "mover " + pFrom + " para " + pTo);
  } catch (...) {
    CurlEasySetopt(c, CURLOPT_QUOTE, nullptr);
    CurlSlistFreeAll(quote);
    throw;
  }
  CurlEasySetopt(c, CURLOPT_QUOTE, nullptr);
  CurlSlistFreeAll(quote);
}

void TSftpClient::Disconnect() {
  if (FImpl && FImpl->Curl) {
    CurlEasyCleanup(FImpl->Curl);
    FImpl->Curl = nullptr;
  }
  FConnected = false;
}
