/*
 * FTP client built on one libcurl easy handle held in TImpl. Connect creates and configures the
 * handle and checks the login with a probe; every later call reuses it. Because curl options
 * persist on the handle, each operation sets what it needs (NOBODY, UPLOAD, the write function,
 * DIRLISTONLY, size limits) and restores the idle state afterwards, on failure too. The current
 * folder is kept as an encoded URL path in FFolder and changes only once the server accepts the
 * new one. Run performs every transfer and turns failures into Exception; Receive caps downloads,
 * and Get and Put compare sizes before and after the transfer.
 */
#include "common/uFtpClient.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>

#include "common/uCurl.h"
#include "common/uException.h"
#include "common/uMascaraSegredos.h"
#include "common/uUrl.h"

namespace {

// curl_global_init runs once per process, from the constructor, before any easy handle exists.
void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { CurlGlobalInit(CURL_GLOBAL_DEFAULT); });
}

// Host, user, password, folders and names go into FTP command lines, so a CR or LF in any of them
// is refused.
bool HasLineBreak(const std::string& pText) {
  return pText.find_first_of("\r\n") != std::string::npos;
}

// Upload read callback. A short count ends the upload; Put then uses ferror to tell a read error
// from the end of the file.
size_t ReadFile(char* pBuffer, size_t pSize, size_t pCount, void* pFile) {
  return std::fread(pBuffer, pSize, pCount, static_cast<FILE*>(pFile));
}

// Returns the full size so curl keeps going while the body is dropped; this is the handle's idle
// write function.
size_t Discard(char*, size_t pSize, size_t pCount, void*) { return pSize * pCount; }

// State of one Receive call, passed to AppendUpTo through CURLOPT_WRITEDATA.
struct TRecebidos {
  std::string* Bytes;
  size_t Limite;  // 0: none
  const std::function<void(size_t)>* AoReceber;
  bool Passou = false;
};

// Keeps the bytes until the limit; past it the transfer stops.
size_t AppendUpTo(char* pBuffer, size_t pSize, size_t pCount, void* pRecebidos) {
  auto* r = static_cast<TRecebidos*>(pRecebidos);
  const size_t n = pSize * pCount;
  // Room left is Limite minus what is held. With Limite 100, 90 bytes held and a 20-byte chunk, 20
  // > 10, so Passou is set and returning 0 makes curl abort the transfer. A chunk that fits
  // exactly is kept.
  if (r->Limite > 0 && n > r->Limite - std::min(r->Limite, r->Bytes->size())) {
    r->Passou = true;
    return 0;
  }
  r->Bytes->append(pBuffer, n);
  // The callback gets the running total after each chunk; a null pointer or an empty function is
  // skipped.
  if (r->AoReceber && *r->AoReceber) (*r->AoReceber)(r->Bytes->size());
  return n;
}

struct TMemoryReader {
  const char* Data;
  size_t Left;
};

size_t ReadMemory(char* pBuffer, size_t pSize, size_t pCount, void* pReader) {
  auto* reader = static_cast<TMemoryReader*>(pReader);
  // Copies at most what is left; 0 tells curl the upload is done.
  const size_t n = std::min(pSize * pCount, reader->Left);
  std::memcpy(pBuffer, reader->Data, n);
  reader->Data += n;
  reader->Left -= n;
  return n;
}

}  // namespace

struct TFtpClient::TImpl {
  CURL* Curl = nullptr;
  // Registered with CURLOPT_ERRORBUFFER in Connect; Run clears it before each transfer so old text
  // is never reported.
  char Error[CURL_ERROR_SIZE] = {};
  // Lets Receive tell a size-limit failure from other errors after Run has thrown.
  CURLcode Code = CURLE_OK;  // of the last transfer
};

TFtpClient::TFtpClient() : FImpl(std::make_unique<TImpl>()) { GlobalInit(); }

// Disconnect checks FImpl, so it also works when the handle was never created.
TFtpClient::~TFtpClient() { Disconnect(); }

std::string TFtpClient::Url(const std::string& pName) const {
  return "ftp://" + Host + ":" + std::to_string(Port) + "/" + FFolder + CodificarCaminhoUrl(pName);
}

void TFtpClient::Run(const std::string& pUrl, const char* pWhat) {
  CURL* c = FImpl->Curl;
  FImpl->Error[0] = '\0';
  CurlEasySetopt(c, CURLOPT_URL, pUrl.c_str());
  const CURLcode rc = CurlEasyPerform(c);
  FImpl->Code = rc;
  if (rc == CURLE_OK) return;
  // curl's detailed error text is preferred over the generic text for the code; trailing line
  // breaks are cut.
  std::string detail = FImpl->Error[0] ? FImpl->Error : CurlEasyStrerror(rc);
  while (!detail.empty() && (detail.back() == '\n' || detail.back() == '\r')) detail.pop_back();
  // The message passes through MascararSegredos with the password as the secret to hide.
  throw Exception(MascararSegredos(std::string("Erro de FTP ao ") + pWhat + " (" + Host + ":" +
                                       std::to_string(Port) + "): " + detail,
                                   {Password}));
}

void TFtpClient::Connect() {
  // Reconnecting first frees any old handle and resets the folder.
  Disconnect();
  for (const std::string* value : {&Host, &Username, &Password})
    if (HasLineBreak(*value)) throw Exception("Parâmetro de FTP com quebra de linha");
  CURL* c = CurlEasyInit();
  if (!c) throw Exception("Erro de FTP: libcurl não iniciou");
  FImpl->Curl = c;
  CurlEasySetopt(c, CURLOPT_ERRORBUFFER, FImpl->Error);
  // Keeps libcurl from using signals, as needed when it runs in a multithreaded program.
  CurlEasySetopt(c, CURLOPT_NOSIGNAL, 1L);
  CurlEasySetopt(c, CURLOPT_USERNAME, Username.c_str());
  CurlEasySetopt(c, CURLOPT_PASSWORD, Password.c_str());
  CurlEasySetopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(ConnectTimeout.count()));
  // "-" selects active mode on the default address; otherwise curl keeps its passive default.
  if (!Passive) CurlEasySetopt(c, CURLOPT_FTPPORT, "-");
  // Idle state of the handle: no body and writes discarded. Receive, Put and PutStream change
  // these and then restore them.
  CurlEasySetopt(c, CURLOPT_WRITEFUNCTION, Discard);
  CurlEasySetopt(c, CURLOPT_NOBODY, 1L);
  // ".." parts go to the server as they are (ChangeDirUp relies on it).
  CurlEasySetopt(c, CURLOPT_PATH_AS_IS, 1L);
  CurlEasySetopt(c, CURLOPT_TRANSFERTEXT, 0L);  // TYPE I: a BOM and CR LF stay as they are
  FFolder.clear();
  try {
    // The probe on the login folder checks the host and the login. On failure the handle is freed
    // and FConnected stays false.
    Run(Url(""), "conectar");
  } catch (...) {
    CurlEasyCleanup(c);
    FImpl->Curl = nullptr;
    throw;
  }
  FConnected = true;
}

void TFtpClient::CheckConnected() const {
  if (!FConnected) throw Exception("Erro de FTP: não conectado");
}

void TFtpClient::CheckRemoteName(const std::string& pRemoteName) {
  // A single entry of the current folder: not empty, no '/', not "." or "..", no line break.
  if (pRemoteName.empty() || pRemoteName.find('/') != std::string::npos || pRemoteName == "." ||
      pRemoteName == ".." || HasLineBreak(pRemoteName))
    throw Exception("Nome de arquivo inválido para o FTP: " + pRemoteName);
}

void TFtpClient::ChangeDir(const std::string& pFolder) {
  CheckConnected();
  if (HasLineBreak(pFolder)) throw Exception("Pasta de FTP com quebra de linha");
  std::string folder = pFolder;
  std::string base = FFolder;
  if (!folder.empty() && folder[0] == '/') {
    // "/pub/x" gives base "%2F" and folder "pub/x/". A path made only of slashes becomes empty
    // here and selects the root.
    base = "%2F";  // absolute: from the server's root, not the login folder
    folder.erase(0, folder.find_first_not_of('/'));
    if (folder.find_first_not_of('/') == std::string::npos) folder.clear();
  }
  // The trailing '/' makes curl treat the path as a folder and lets Url append names after it.
  if (!folder.empty() && folder.back() != '/') folder += '/';
  const std::string previous = FFolder;
  FFolder = base + CodificarCaminhoUrl(folder);
  // A no-body request on the folder only makes the server change into it. On failure FFolder goes
  // back, so it always holds a folder the server accepted.
  CurlEasySetopt(FImpl->Curl, CURLOPT_NOBODY, 1L);
  try {
    Run(Url(""), "mudar para a pasta");
  } catch (...) {
    FFolder = previous;
    throw;
  }
}

void TFtpClient::ChangeDirUp() {
  CheckConnected();
  // The last part of the path goes; where there is none (the login folder, or a path that
  // already climbs) the server is asked for the parent.
  const size_t start = FFolder.rfind("%2F", 0) == 0 ? 3 : 0;
  std::string parent = FFolder;
  if (parent.size() > start) {
    // Finds the slash before the trailing one: "a/b/" gives "a/", "a/" gives "", "../" gives
    // "../../", and an empty path gives "../". "%2F" alone stays as the root.
    const size_t cut = parent.rfind('/', parent.size() - 2);
    const size_t from = cut == std::string::npos || cut < start ? start : cut + 1;
    if (parent.compare(from, std::string::npos, "../") == 0)
      parent += "../";
    else
      parent.erase(from);
  } else if (start == 0) {
    parent += "../";
  }
  const std::string previous = FFolder;
  FFolder = parent;
  CurlEasySetopt(FImpl->Curl, CURLOPT_NOBODY, 1L);
  try {
    Run(Url(""), "mudar para a pasta");
  } catch (...) {
    FFolder = previous;
    throw;
  }
}

bool TFtpClient::Receive(const std::string& pUrl, const char* pWhat, size_t pLimit,
                         std::string& pOut, const std::function<void(size_t)>* pOnReceived) {
  CURL* c = FImpl->Curl;
  TRecebidos recebidos{&pOut, pLimit, pOnReceived};
  // Download: body wanted and collected by AppendUpTo until pLimit.
  CurlEasySetopt(c, CURLOPT_NOBODY, 0L);
  CurlEasySetopt(c, CURLOPT_WRITEFUNCTION, AppendUpTo);
  CurlEasySetopt(c, CURLOPT_WRITEDATA, &recebidos);
  // A size the server announces is refused before any byte comes.
  CurlEasySetopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(pLimit));
  bool passou = false;
  try {
    Run(pUrl, pWhat);
  } catch (...) {
    // Going over the limit, caught by the callback or by curl refusing an announced size, is
    // reported as a result; any other failure restores the idle options and is thrown again.
    passou = recebidos.Passou || FImpl->Code == CURLE_FILESIZE_EXCEEDED;
    if (!passou) {
      CurlEasySetopt(c, CURLOPT_WRITEFUNCTION, Discard);
      CurlEasySetopt(c, CURLOPT_MAXFILESIZE_LARGE, curl_off_t{0});
      throw;
    }
  }
  CurlEasySetopt(c, CURLOPT_WRITEFUNCTION, Discard);
  CurlEasySetopt(c, CURLOPT_MAXFILESIZE_LARGE, curl_off_t{0});
  // A partial download is dropped and its memory released.
  if (passou) std::string().swap(pOut);
  return passou;
}

std::vector<std::string> TFtpClient::List() {
  CheckConnected();
  CURL* c = FImpl->Curl;
  std::string text;
  // Names only (NLST); the flag is cleared again on every path out.
  CurlEasySetopt(c, CURLOPT_DIRLISTONLY, 1L);
  bool passou = false;
  try {
    passou = Receive(Url(""), "listar a pasta", MaxListingSize, text);
  } catch (...) {
    CurlEasySetopt(c, CURLOPT_DIRLISTONLY, 0L);
    throw;
  }
  CurlEasySetopt(c, CURLOPT_DIRLISTONLY, 0L);
  // An over-long listing raises instead of returning part of it.
  if (passou)
    throw Exception("Erro de FTP ao listar a pasta (" + Host + ":" + std::to_string(Port) +
                    "): a listagem passa do limite de " + std::to_string(MaxListingSize) +
                    " bytes");
  std::vector<std::string> names;
  size_t begin = 0;
  // Splits on LF, drops a trailing CR and skips empty lines: "a\r\nb\r\n" gives {"a", "b"}.
  while (begin < text.size()) {
    size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    std::string name = text.substr(begin, end - begin);
    if (!name.empty() && name.back() == '\r') name.pop_back();
    if (!name.empty()) names.push_back(std::move(name));
    begin = end + 1;
  }
  return names;
}

std::string TFtpClient::Get(const std::string& pRemoteName) {
  CheckConnected();
  CheckRemoteName(pRemoteName);
  // The one SIZE of the file: one over the limit is never fetched, not even up to the limit.
  const int64_t tamanho =
      TamanhoAntesDeBaixar(pRemoteName, MaxFileSize, [&] { return Size(pRemoteName); });
  // libcurl then asks no SIZE of its own and reads to the end of what the server sends, so
  // a file that grew meanwhile shows, instead of being cut to the size it had.
  CurlEasySetopt(FImpl->Curl, CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
  std::string bytes;
  bool passou = false;
  try {
    passou = Receive(Url(pRemoteName), "baixar o arquivo", MaxFileSize, bytes, &OnReceived);
  } catch (...) {
    CurlEasySetopt(FImpl->Curl, CURLOPT_IGNORE_CONTENT_LENGTH, 0L);
    throw;
  }
  CurlEasySetopt(FImpl->Curl, CURLOPT_IGNORE_CONTENT_LENGTH, 0L);
  // Over the limit during the transfer raises EArquivoGrande, not a partial result.
  if (passou) throw EArquivoGrande(pRemoteName, MaxFileSize);
  // A known size (not negative) that differs from what arrived raises EArquivoMudou.
  if (tamanho >= 0 && bytes.size() != static_cast<uint64_t>(tamanho))
    throw EArquivoMudou(pRemoteName, tamanho, bytes.size(), -1);
  return bytes;
}

void TFtpClient::Put(const std::string& pLocalFile, const std::string& pRemoteName) {
  CheckConnected();
  CheckRemoteName(pRemoteName);
  std::error_code ec;
  // The size is read first so curl can announce it and CheckUploaded can compare with it.
  const auto size = std::filesystem::file_size(pLocalFile, ec);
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
    Run(Url(pRemoteName), "enviar o arquivo");
  } catch (...) {
    // Upload mode is turned off and the file closed before the error goes on.
    CurlEasySetopt(c, CURLOPT_UPLOAD, 0L);
    std::fclose(f);
    throw;
  }
  CurlEasySetopt(c, CURLOPT_UPLOAD, 0L);
  // fread returns short counts both at the end and on error; ferror tells which one ended the
  // upload.
  const bool readError = std::ferror(f) != 0;
  std::fclose(f);
  if (readError) throw Exception("Não foi possível ler o arquivo " + pLocalFile);
  CheckUploaded(pLocalFile, pRemoteName, static_cast<int64_t>(size));
}

void TFtpClient::PutStream(const std::string& pBytes, const std::string& pRemoteName) {
  CheckConnected();
  CheckRemoteName(pRemoteName);
  CURL* c = FImpl->Curl;
  // Reads straight from pBytes, which outlives Run since it is held by reference.
  TMemoryReader reader{pBytes.data(), pBytes.size()};
  CurlEasySetopt(c, CURLOPT_NOBODY, 0L);
  CurlEasySetopt(c, CURLOPT_UPLOAD, 1L);
  CurlEasySetopt(c, CURLOPT_READFUNCTION, ReadMemory);
  CurlEasySetopt(c, CURLOPT_READDATA, &reader);
  CurlEasySetopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(pBytes.size()));
  try {
    Run(Url(pRemoteName), "enviar o arquivo");
  } catch (...) {
    CurlEasySetopt(c, CURLOPT_UPLOAD, 0L);
    throw;
  }
  CurlEasySetopt(c, CURLOPT_UPLOAD, 0L);
  // With no local file, the remote name stands in the message.
  CheckUploaded(pRemoteName, pRemoteName, static_cast<int64_t>(pBytes.size()));
}

void TFtpClient::CheckUploaded(const std::string& pWhat, const std::string& pRemoteName,
                               int64_t pSize) {
  curl_off_t sent = 0;
  // Bytes curl reports as sent must equal the expected size.
  CurlEasyGetinfo(FImpl->Curl, CURLINFO_SIZE_UPLOAD_T, &sent);
  if (sent != static_cast<curl_off_t>(pSize))
    throw Exception("Envio incompleto do arquivo " + pWhat + ": " + std::to_string(sent) + " de " +
                    std::to_string(pSize) + " bytes");
  // Size gives -1 when the server reports none, so this check then passes.
  const int64_t remote = Size(pRemoteName);
  if (remote >= 0 && remote != pSize)
    throw Exception("Envio incompleto do arquivo " + pWhat + ": o servidor tem " +
                    std::to_string(remote) + " de " + std::to_string(pSize) + " bytes");
}

int64_t TFtpClient::Size(const std::string& pRemoteName) {
  CheckConnected();
  CURL* c = FImpl->Curl;
  // A no-body request fetches the size without transferring the file; FILETIME is off so no
  // modification time is asked.
  CurlEasySetopt(c, CURLOPT_NOBODY, 1L);
  CurlEasySetopt(c, CURLOPT_FILETIME, 0L);
  Run(Url(pRemoteName), "ler o tamanho do arquivo");
  curl_off_t length = -1;
  // Stays -1 when the server gives no size.
  CurlEasyGetinfo(c, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  return length;
}

void TFtpClient::Disconnect() {
  if (FImpl && FImpl->Curl) {
    CurlEasyCleanup(FImpl->Curl);  // sends QUIT on the open connection
    FImpl->Curl = nullptr;
  }
  // The connection flag and folder reset even when no handle existed.
  FConnected = false;
  FFolder.clear();
}
