#include "common/uFtpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "common/uException.h"
#include "common/uMascaraSegredos.h"
#include "common/uUrl.h"

namespace {

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool HasLineBreak(const std::string& pText) {
  return pText.find_first_of("\r\n") != std::string::npos;
}

size_t ReadFile(char* pBuffer, size_t pSize, size_t pCount, void* pFile) {
  return std::fread(pBuffer, pSize, pCount, static_cast<FILE*>(pFile));
}

size_t Discard(char*, size_t pSize, size_t pCount, void*) { return pSize * pCount; }

size_t Append(char* pBuffer, size_t pSize, size_t pCount, void* pText) {
  static_cast<std::string*>(pText)->append(pBuffer, pSize * pCount);
  return pSize * pCount;
}

struct TMemoryReader {
  const char* Data;
  size_t Left;
};

size_t ReadMemory(char* pBuffer, size_t pSize, size_t pCount, void* pReader) {
  auto* reader = static_cast<TMemoryReader*>(pReader);
  const size_t n = std::min(pSize * pCount, reader->Left);
  std::memcpy(pBuffer, reader->Data, n);
  reader->Data += n;
  reader->Left -= n;
  return n;
}

}  // namespace

struct TFtpClient::TImpl {
  CURL* Curl = nullptr;
  char Error[CURL_ERROR_SIZE] = {};
};

TFtpClient::TFtpClient() : FImpl(std::make_unique<TImpl>()) { GlobalInit(); }

TFtpClient::~TFtpClient() { Disconnect(); }

std::string TFtpClient::Url(const std::string& pName) const {
  return "ftp://" + Host + ":" + std::to_string(Port) + "/" + FFolder + CodificarCaminhoUrl(pName);
}

void TFtpClient::Run(const std::string& pUrl, const char* pWhat) {
  CURL* c = FImpl->Curl;
  FImpl->Error[0] = '\0';
  curl_easy_setopt(c, CURLOPT_URL, pUrl.c_str());
  const CURLcode rc = curl_easy_perform(c);
  if (rc == CURLE_OK) return;
  std::string detail = FImpl->Error[0] ? FImpl->Error : curl_easy_strerror(rc);
  while (!detail.empty() && (detail.back() == '\n' || detail.back() == '\r')) detail.pop_back();
  throw Exception(MascararSegredos(std::string("Erro de FTP ao ") + pWhat + " (" + Host + ":" +
                                       std::to_string(Port) + "): " + detail,
                                   {Password}));
}

void TFtpClient::Connect() {
  Disconnect();
  for (const std::string* value : {&Host, &Username, &Password})
    if (HasLineBreak(*value)) throw Exception("Parâmetro de FTP com quebra de linha");
  CURL* c = curl_easy_init();
  if (!c) throw Exception("Erro de FTP: libcurl não iniciou");
  FImpl->Curl = c;
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, FImpl->Error);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_USERNAME, Username.c_str());
  curl_easy_setopt(c, CURLOPT_PASSWORD, Password.c_str());
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(ConnectTimeout.count()));
  if (!Passive) curl_easy_setopt(c, CURLOPT_FTPPORT, "-");
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Discard);
  curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
  // ".." parts go to the server as they are (ChangeDirUp relies on it).
  curl_easy_setopt(c, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(c, CURLOPT_TRANSFERTEXT, 0L);  // TYPE I: a BOM and CR LF stay as they are
  FFolder.clear();
  try {
    Run(Url(""), "conectar");
  } catch (...) {
    curl_easy_cleanup(c);
    FImpl->Curl = nullptr;
    throw;
  }
  FConnected = true;
}

void TFtpClient::CheckConnected() const {
  if (!FConnected) throw Exception("Erro de FTP: não conectado");
}

void TFtpClient::CheckRemoteName(const std::string& pRemoteName) {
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
    base = "%2F";  // absolute: from the server's root, not the login folder
    folder.erase(0, folder.find_first_not_of('/'));
    if (folder.find_first_not_of('/') == std::string::npos) folder.clear();
  }
  if (!folder.empty() && folder.back() != '/') folder += '/';
  const std::string previous = FFolder;
  FFolder = base + CodificarCaminhoUrl(folder);
  curl_easy_setopt(FImpl->Curl, CURLOPT_NOBODY, 1L);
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
  curl_easy_setopt(FImpl->Curl, CURLOPT_NOBODY, 1L);
  try {
    Run(Url(""), "mudar para a pasta");
  } catch (...) {
    FFolder = previous;
    throw;
  }
}

std::vector<std::string> TFtpClient::List() {
  CheckConnected();
  CURL* c = FImpl->Curl;
  std::string text;
  curl_easy_setopt(c, CURLOPT_NOBODY, 0L);
  curl_easy_setopt(c, CURLOPT_DIRLISTONLY, 1L);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Append);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &text);
  try {
    Run(Url(""), "listar a pasta");
  } catch (...) {
    curl_easy_setopt(c, CURLOPT_DIRLISTONLY, 0L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Discard);
    throw;
  }
  curl_easy_setopt(c, CURLOPT_DIRLISTONLY, 0L);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Discard);
  std::vector<std::string> names;
  size_t begin = 0;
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
  CURL* c = FImpl->Curl;
  std::string bytes;
  curl_easy_setopt(c, CURLOPT_NOBODY, 0L);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Append);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &bytes);
  try {
    Run(Url(pRemoteName), "baixar o arquivo");
  } catch (...) {
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Discard);
    throw;
  }
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Discard);
  return bytes;
}

void TFtpClient::Put(const std::string& pLocalFile, const std::string& pRemoteName) {
  CheckConnected();
  CheckRemoteName(pRemoteName);
  std::error_code ec;
  const auto size = std::filesystem::file_size(pLocalFile, ec);
  if (ec) throw Exception("Não foi possível ler o arquivo " + pLocalFile + ": " + ec.message());
  FILE* f = std::fopen(pLocalFile.c_str(), "rb");
  if (!f) throw Exception("Não foi possível abrir o arquivo " + pLocalFile);
  CURL* c = FImpl->Curl;
  curl_easy_setopt(c, CURLOPT_NOBODY, 0L);
  curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(c, CURLOPT_READFUNCTION, ReadFile);
  curl_easy_setopt(c, CURLOPT_READDATA, f);
  curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size));
  try {
    Run(Url(pRemoteName), "enviar o arquivo");
  } catch (...) {
    curl_easy_setopt(c, CURLOPT_UPLOAD, 0L);
    std::fclose(f);
    throw;
  }
  curl_easy_setopt(c, CURLOPT_UPLOAD, 0L);
  const bool readError = std::ferror(f) != 0;
  std::fclose(f);
  if (readError) throw Exception("Não foi possível ler o arquivo " + pLocalFile);
  CheckUploaded(pLocalFile, pRemoteName, static_cast<int64_t>(size));
}

void TFtpClient::PutStream(const std::string& pBytes, const std::string& pRemoteName) {
  CheckConnected();
  CheckRemoteName(pRemoteName);
  CURL* c = FImpl->Curl;
  TMemoryReader reader{pBytes.data(), pBytes.size()};
  curl_easy_setopt(c, CURLOPT_NOBODY, 0L);
  curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(c, CURLOPT_READFUNCTION, ReadMemory);
  curl_easy_setopt(c, CURLOPT_READDATA, &reader);
  curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(pBytes.size()));
  try {
    Run(Url(pRemoteName), "enviar o arquivo");
  } catch (...) {
    curl_easy_setopt(c, CURLOPT_UPLOAD, 0L);
    throw;
  }
  curl_easy_setopt(c, CURLOPT_UPLOAD, 0L);
  CheckUploaded(pRemoteName, pRemoteName, static_cast<int64_t>(pBytes.size()));
}

void TFtpClient::CheckUploaded(const std::string& pWhat, const std::string& pRemoteName,
                               int64_t pSize) {
  curl_off_t sent = 0;
  curl_easy_getinfo(FImpl->Curl, CURLINFO_SIZE_UPLOAD_T, &sent);
  if (sent != static_cast<curl_off_t>(pSize))
    throw Exception("Envio incompleto do arquivo " + pWhat + ": " + std::to_string(sent) + " de " +
                    std::to_string(pSize) + " bytes");
  const int64_t remote = Size(pRemoteName);
  if (remote >= 0 && remote != pSize)
    throw Exception("Envio incompleto do arquivo " + pWhat + ": o servidor tem " +
                    std::to_string(remote) + " de " + std::to_string(pSize) + " bytes");
}

int64_t TFtpClient::Size(const std::string& pRemoteName) {
  CheckConnected();
  CURL* c = FImpl->Curl;
  curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
  curl_easy_setopt(c, CURLOPT_FILETIME, 0L);
  Run(Url(pRemoteName), "ler o tamanho do arquivo");
  curl_off_t length = -1;
  curl_easy_getinfo(c, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  return length;
}

void TFtpClient::Disconnect() {
  if (FImpl && FImpl->Curl) {
    curl_easy_cleanup(FImpl->Curl);  // sends QUIT on the open connection
    FImpl->Curl = nullptr;
  }
  FConnected = false;
  FFolder.clear();
}
