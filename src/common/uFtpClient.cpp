#include "common/uFtpClient.h"

#include <curl/curl.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <mutex>

#include "common/uException.h"
#include "common/uMascaraSegredos.h"

namespace {

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool HasLineBreak(const std::string& pText) {
  return pText.find_first_of("\r\n") != std::string::npos;
}

// Each path part percent-encoded, so that no name can add a command or a URL part.
std::string EncodePath(const std::string& pPath) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : pPath) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~' || c == '/') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

size_t ReadFile(char* pBuffer, size_t pSize, size_t pCount, void* pFile) {
  return std::fread(pBuffer, pSize, pCount, static_cast<FILE*>(pFile));
}

size_t Discard(char*, size_t pSize, size_t pCount, void*) { return pSize * pCount; }

}  // namespace

struct TFtpClient::TImpl {
  CURL* Curl = nullptr;
  char Error[CURL_ERROR_SIZE] = {};
};

TFtpClient::TFtpClient() : FImpl(std::make_unique<TImpl>()) { GlobalInit(); }

TFtpClient::~TFtpClient() { Disconnect(); }

std::string TFtpClient::Url(const std::string& pName) const {
  return "ftp://" + Host + ":" + std::to_string(Port) + "/" + FFolder + EncodePath(pName);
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

void TFtpClient::ChangeDir(const std::string& pFolder) {
  if (!FConnected) throw Exception("Erro de FTP: não conectado");
  if (HasLineBreak(pFolder)) throw Exception("Pasta de FTP com quebra de linha");
  std::string folder = pFolder;
  std::string prefix;
  if (!folder.empty() && folder[0] == '/') {
    prefix = "%2F";  // absolute: from the server's root, not the login folder
    folder.erase(0, folder.find_first_not_of('/'));
    if (folder.find_first_not_of('/') == std::string::npos) folder.clear();
  }
  if (!folder.empty() && folder.back() != '/') folder += '/';
  const std::string previous = FFolder;
  FFolder = prefix + EncodePath(folder);
  curl_easy_setopt(FImpl->Curl, CURLOPT_NOBODY, 1L);
  try {
    Run(Url(""), "mudar para a pasta");
  } catch (...) {
    FFolder = previous;
    throw;
  }
}

void TFtpClient::Put(const std::string& pLocalFile, const std::string& pRemoteName) {
  if (!FConnected) throw Exception("Erro de FTP: não conectado");
  if (pRemoteName.empty() || pRemoteName.find('/') != std::string::npos || pRemoteName == "." ||
      pRemoteName == ".." || HasLineBreak(pRemoteName))
    throw Exception("Nome de arquivo inválido para o FTP: " + pRemoteName);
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
  curl_off_t sent = 0;
  curl_easy_getinfo(c, CURLINFO_SIZE_UPLOAD_T, &sent);
  if (readError || sent != static_cast<curl_off_t>(size))
    throw Exception("Envio incompleto do arquivo " + pLocalFile + ": " + std::to_string(sent) +
                    " de " + std::to_string(size) + " bytes");
  const int64_t remote = Size(pRemoteName);
  if (remote >= 0 && remote != static_cast<int64_t>(size))
    throw Exception("Envio incompleto do arquivo " + pLocalFile + ": o servidor tem " +
                    std::to_string(remote) + " de " + std::to_string(size) + " bytes");
}

int64_t TFtpClient::Size(const std::string& pRemoteName) {
  if (!FConnected) throw Exception("Erro de FTP: não conectado");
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
