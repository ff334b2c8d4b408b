#include "common/uSftpClient.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>

#include "common/uCurl.h"
#include "common/uException.h"
#include "common/uTextoAscii.h"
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
  const std::function<void(size_t)>* AoReceber;
};

size_t WriteFile(char* pData, size_t pSize, size_t pCount, void* pOut) {
  auto* out = static_cast<TArquivo*>(pOut);
  if (!out->Limite.Cabe(pSize * pCount)) return 0;
  const size_t written = std::fwrite(pData, pSize, pCount, out->File) * pSize;
  if (*out->AoReceber) (*out->AoReceber)(out->Limite.Recebidos);
  return written;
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
// The largest process id Linux gives (PID_MAX_LIMIT).
constexpr uint64_t kMaxPid = 4'194'304;
// A partial of an earlier naming has no lock to ask: it is a leftover once nothing has written
// it for this long.
constexpr std::chrono::hours kLeftoverAge{24};

uint64_t Fnv1a(std::string_view pText) {
  uint64_t hash = 14695981039346656037ull;
  for (const unsigned char c : pText) hash = (hash ^ c) * 1099511628211ull;
  return hash;
}

std::string Hex16(uint64_t pValue) {
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(pValue));
  return hex;
}

// Where this process runs, as its partial files' names say it.
struct TProcessSpace {
  std::string Host;      // the host name, safe for a file name
  std::string Boot;      // the kernel's boot id, 16 hex digits: one per boot of a machine,
                         // shared by its containers; empty when unknown
  std::string PidSpace;  // the pid namespace's number ("0" when unknown)
  std::string Earlier;   // the earlier naming's "<host>-<digest of boot and pid namespace>"
  time_t BootTime = 0;   // when this machine started; 0 when unknown
};

const TProcessSpace& ProcessSpace() {
  static const TProcessSpace space = [] {
    TProcessSpace s;
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
    for (const char* p = host; *p && s.Host.size() < 32; ++p)
      s.Host += std::isalnum(static_cast<unsigned char>(*p)) || *p == '-' ? *p : '_';
    if (s.Host.empty()) s.Host = "host";
    std::string boot;
    std::ifstream("/proc/sys/kernel/random/boot_id") >> boot;
    struct stat ns {};
    const std::string inode = stat("/proc/self/ns/pid", &ns) == 0 ? std::to_string(ns.st_ino) : "";
    s.Earlier = s.Host + "-" + Hex16(Fnv1a(boot + ":" + inode));
    for (const char c : boot)
      if (std::isxdigit(static_cast<unsigned char>(c)) && s.Boot.size() < 16)
        s.Boot += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (s.Boot.size() != 16) s.Boot.clear();
    s.PidSpace = inode.empty() ? "0" : inode;
    std::ifstream stat("/proc/stat");
    for (std::string key; stat >> key;)
      if (key == "btime") {
        stat >> s.BootTime;
        break;
      }
    return s;
  }();
  return space;
}

// The text after pText's last '.', taken off it with the dot; empty when there is none.
std::string_view TakeField(std::string_view& pText) {
  const size_t dot = pText.rfind('.');
  if (dot == std::string_view::npos) return {};
  const std::string_view field = pText.substr(dot + 1);
  pText = pText.substr(0, dot);
  return field;
}

// A whole number as this program writes one: digits, no leading zero.
std::optional<uint64_t> Number(std::string_view pText) {
  if (pText.empty() || pText.size() > 19 || pText[0] == '0') return std::nullopt;
  uint64_t n = 0;
  for (const char c : pText) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    n = n * 10 + static_cast<uint64_t>(c - '0');
  }
  return n;
}

bool HostName(std::string_view pText) {
  return !pText.empty() && pText.size() <= 32 &&
         std::all_of(pText.begin(), pText.end(), [](char c) {
           return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
         });
}

bool IsHex16(std::string_view pText) {
  return pText.size() == 16 && std::all_of(pText.begin(), pText.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// The namings this program gave partial downloads, newest first.
enum class ENaming {
  Current,  // ".<name>.<host>.<boot>-<pid namespace>.<process id>.<n>.parcial", locked
  Earlier,  // ".<name>.<host>-<digest of boot and pid namespace>.<process id>.<n>.parcial"
  First,    // ".<name>.<process id>.parcial", of the order files (".csv") it fetched
};

struct TPartial {
  ENaming Naming;
  std::string_view Host, Boot, Space;
  pid_t Pid;
};

// What a name says of the partial download it is, or nullopt when it is none of this
// program's namings (a person's file that looks alike).
std::optional<TPartial> ReadPartialName(std::string_view pName) {
  if (pName.size() <= kPartialSuffix.size() + 1 || pName[0] != '.' ||
      pName.substr(pName.size() - kPartialSuffix.size()) != kPartialSuffix)
    return std::nullopt;
  const std::string_view whole = pName.substr(0, pName.size() - kPartialSuffix.size());
  std::string_view stem = whole;
  const std::optional<uint64_t> n = Number(TakeField(stem));
  const std::optional<uint64_t> pid = Number(TakeField(stem));
  const std::string_view space = TakeField(stem);
  if (n && pid && *pid <= kMaxPid && stem.size() >= 2) {
    const std::string_view ns = space.size() > 17 ? space.substr(17) : std::string_view();
    std::string_view rest = stem;
    const std::string_view host = TakeField(rest);
    if (space.size() > 17 && space[16] == '-' && IsHex16(space.substr(0, 16)) &&
        (ns == "0" || Number(ns)) && HostName(host) && rest.size() >= 2)
      return TPartial{ENaming::Current, host, space.substr(0, 16), space, static_cast<pid_t>(*pid)};
    if (space.size() > 17 && space[space.size() - 17] == '-' &&
        IsHex16(space.substr(space.size() - 16)) && HostName(space.substr(0, space.size() - 17)))
      return TPartial{ENaming::Earlier,
                      space.substr(0, space.size() - 17),
                      {},
                      space,
                      static_cast<pid_t>(*pid)};
  }
  stem = whole;
  const std::optional<uint64_t> firstPid = Number(TakeField(stem));
  if (firstPid && *firstPid <= kMaxPid && stem.size() > 5 &&
      UpperAscii(std::string(stem.substr(stem.size() - 4))) == ".CSV")
    return TPartial{ENaming::First, {}, {}, {}, static_cast<pid_t>(*firstPid)};
  return std::nullopt;
}

bool SameFile(int pFd, const fs::path& pPath) {
  struct stat open {
  }, named{};
  return fstat(pFd, &open) == 0 && lstat(pPath.c_str(), &named) == 0 &&
         open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

// Removes a partial file unless a process holds its lock: a download locks its partial for as
// long as it writes, and the kernel drops the lock when the process ends, however it ends
// (killed, its container stopped, the machine rebooted). The lock is taken first, so a
// download never loses the file it is writing.
void RemoveUnlocked(const fs::path& pPath) {
  const int fd = open(pPath.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return;
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
      SameFile(fd, pPath))
    unlink(pPath.c_str());
  close(fd);
}

bool WriterGone(pid_t pPid) { return kill(pPid, 0) != 0 && errno == ESRCH; }

// Removes, once per folder and process, the partial downloads this program left there whose
// writers are gone: its current naming when the lock is free and the file is of this
// machine's running kernel, or of this host from before the machine started; the earlier
// namings by their process (of this process space, not running) or, having no lock, once left
// unwritten since the machine started (of this host) or for a day. Any other file stays.
void RemoveStalePartials(const fs::path& pFolder) {
  static std::mutex mutex;
  static std::set<std::string> done;
  std::lock_guard lock(mutex);
  std::error_code error;
  const fs::path folder = fs::absolute(pFolder.empty() ? fs::path(".") : pFolder, error);
  if (error || !done.insert(folder.lexically_normal().string()).second) return;
  const TProcessSpace& own = ProcessSpace();
  const time_t now = std::time(nullptr);
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    const std::optional<TPartial> partial = ReadPartialName(name);  // views into name
    struct stat st {};
    if (!partial || lstat(entry.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    const bool ownHost = partial->Host == own.Host;
    const bool beforeBoot = own.BootTime > 0 && st.st_mtime < own.BootTime;
    const bool leftover = st.st_mtime < now - std::chrono::seconds(kLeftoverAge).count();
    std::error_code ignored;
    switch (partial->Naming) {
      case ENaming::Current:
        if ((!own.Boot.empty() && partial->Boot == own.Boot) || (ownHost && beforeBoot))
          RemoveUnlocked(entry.path());
        break;
      case ENaming::Earlier:
        if (partial->Space == own.Earlier ? WriterGone(partial->Pid)
                                          : ownHost && (beforeBoot || leftover))
          fs::remove(entry.path(), ignored);
        break;
      case ENaming::First:
        if (WriterGone(partial->Pid) && leftover) fs::remove(entry.path(), ignored);
        break;
    }
  }
}

// A download's temporary name, beside the target:
// ".<name>.<host>.<boot>-<pid namespace>.<process id>.<n>.parcial", n counting this process's
// downloads, so two of one file never share it. Where that passes the file system's limit on
// a name (255 bytes), the name keeps its start and a digest of it in place of the rest.
fs::path PartialName(const fs::path& pTarget) {
  static std::atomic<uint64_t> count{0};
  const TProcessSpace& s = ProcessSpace();
  const std::string tail = "." + s.Host + "." + (s.Boot.empty() ? std::string(16, '0') : s.Boot) +
                           "-" + s.PidSpace + "." + std::to_string(getpid()) + "." +
                           std::to_string(++count) + std::string(kPartialSuffix);
  const fs::path folder = pTarget.parent_path();
  std::string name = pTarget.filename().string();
  long limit = pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  if (limit <= 0) limit = 255;
  if (1 + name.size() + tail.size() > static_cast<size_t>(limit)) {
    const std::string digest = "~" + Hex16(Fnv1a(name));
    const size_t room = 1 + tail.size() + digest.size();
    size_t keep = static_cast<size_t>(limit) > room ? static_cast<size_t>(limit) - room : 0;
    // Not inside a UTF-8 character.
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
    name = name.substr(0, keep) + digest;
  }
  return folder / ("." + name + tail);
}

// Creates the partial file and locks it before a byte is written. A cleanup may remove the
// new file in between (its lock was still free): another name is then taken.
FILE* CreatePartial(const fs::path& pTarget, fs::path& pPartial) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    pPartial = PartialName(pTarget);
    // Never opens a file that is there already: that would be another download's.
    const int fd = open(pPartial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) break;
    // On a file system without locks the cleanups cannot lock it either, and leave it.
    flock(fd, LOCK_EX);
    if (SameFile(fd, pPartial)) {
      if (FILE* f = fdopen(fd, "wb")) return f;
      unlink(pPartial.c_str());
      close(fd);
      break;
    }
    close(fd);
  }
  throw Exception("Não foi possível criar o arquivo " + pPartial.string());
}

}  // namespace

void TSftpClient::Get(const std::string& pRemoteFile, const std::string& pLocalFile) {
  RequireConnected();
  CheckRemotePath(pRemoteFile);
  // A file whose size is over the limit is never fetched, not even up to the limit.
  const int64_t before =
      TamanhoAntesDeBaixar(pRemoteFile, MaxFileSize, [&] { return Size(pRemoteFile); });
  const fs::path target(pLocalFile);
  RemoveStalePartials(target.parent_path());
  fs::path partial;
  FILE* f = CreatePartial(target, partial);
  // The partial goes while its lock is held, so no cleanup takes a file still in use.
  const auto discard = [&] {
    std::error_code ignored;
    fs::remove(partial, ignored);
    std::fclose(f);
  };
  CURL* c = FImpl->Curl;
  TArquivo out{TLimite{MaxFileSize}, f, &OnReceived};
  CurlEasySetopt(c, CURLOPT_NOBODY, 0L);
  CurlEasySetopt(c, CURLOPT_WRITEFUNCTION, WriteFile);
  CurlEasySetopt(c, CURLOPT_WRITEDATA, &out);
  try {
    Run(Url(pRemoteFile), "baixar o arquivo " + pRemoteFile);
  } catch (...) {
    CurlEasySetopt(c, CURLOPT_WRITEFUNCTION, Discard);
    discard();
    if (out.Limite.Passou) throw EArquivoGrande(pRemoteFile, MaxFileSize);
    throw;
  }
  CurlEasySetopt(c, CURLOPT_WRITEFUNCTION, Discard);
  const bool writeError = std::fflush(f) != 0 || std::ferror(f) != 0;
  curl_off_t expected = -1, received = 0;
  CurlEasyGetinfo(c, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &expected);
  CurlEasyGetinfo(c, CURLINFO_SIZE_DOWNLOAD_T, &received);
  struct stat st {};
  const bool sizeError = fstat(fileno(f), &st) != 0;
  const std::string sizeReason = sizeError ? std::strerror(errno) : "";
  const auto written = static_cast<curl_off_t>(st.st_size);
  if (writeError || sizeError || (expected >= 0 && received != expected) || written != received) {
    discard();
    const std::string total = std::to_string(expected >= 0 ? expected : received);
    throw Exception("Download incompleto do arquivo " + pRemoteFile + ": " +
                    (sizeError ? "o arquivo temporário " + partial.string() +
                                     " não pôde ser lido (" + sizeReason + ")"
                               : std::to_string(written) + " de " + total + " bytes gravados"));
  }
  // libcurl reads up to the size the file had when it was opened: a writer still at it shows
  // as a size that differs before or after from what arrived.
  int64_t after = -1;
  try {
    after = Size(pRemoteFile);
  } catch (const Exception&) {
  }
  if ((before >= 0 && before != received) || (after >= 0 && after != received)) {
    discard();
    throw EArquivoMudou(pRemoteFile, before, static_cast<uint64_t>(received), after);
  }
  std::error_code erro;
  fs::rename(partial, target, erro);
  if (erro) {
    discard();
    throw Exception("Não foi possível gravar o arquivo " + pLocalFile + ": " + erro.message());
  }
  std::fclose(f);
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
