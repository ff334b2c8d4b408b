/*
 * Implements THttpClient on one curl easy handle that is kept and reused. TImpl holds the settings
 * and the callbacks. The constructor sets the options that never change. Execute sets every
 * per-request option again, points TImpl::Response at a local answer for OnBody and OnHeader to
 * fill, runs the transfer, and then turns curl failures, an oversized body and statuses outside
 * 200 to 299 into EHttpError. Every trace line goes through TraceLine, which bounds and masks it.
 * A process-wide default CA file, guarded by a mutex, is applied to each new client when it is
 * constructed.
 */
#include "common/uHttpClient.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include <fmt/format.h>

#include "common/uCurl.h"
#include "common/uMascaraSegredos.h"
#include "common/uTextoAscii.h"

namespace {

// SetDefaultCAFile writes gDefaultCAFile and every constructor reads it, possibly from other
// threads, so both take this lock.
std::mutex gDefaultCAMutex;
std::string gDefaultCAFile;

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// Removes only CR and LF at the end, because curl hands each header line over with its line end.
std::string TrimLineEnd(std::string_view s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return std::string(s);
}

// Strips blanks on both sides and line ends on the right, so "Content-Type:  text/xml\r\n" gives
// "text/xml".
std::string Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return std::string(s);
}

// curl's global setup runs once per process, from whichever thread constructs the first client.
void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { CurlGlobalInit(CURL_GLOBAL_DEFAULT); });
}

// A curl header list freed on every path.
struct TSList {
  curl_slist* List = nullptr;
  ~TSList() { CurlSlistFreeAll(List); }
  // When the append fails, List still holds the list built so far, and the destructor frees it.
  void Add(const std::string& pLine) {
    curl_slist* next = CurlSlistAppend(List, pLine.c_str());
    if (next == nullptr) throw Exception("Sem memória para montar a requisição HTTP");
    List = next;
  }
};

}  // namespace

// A linear scan in which the first match wins, so a repeated header such as Set-Cookie yields only
// its first value.
std::string THttpResponse::Header(std::string_view pName) const {
  for (const auto& [name, value] : Headers)
    if (SameTextAscii(name, pName)) return value;
  return {};
}

EHttpError::EHttpError(THttpErrorKind pKind, const std::string& pMessage, THttpResponse pResponse)
    : Exception(pMessage), FKind(pKind), FResponse(std::move(pResponse)) {}

struct THttpClient::TImpl {
  CURL* Curl = nullptr;
  char ErrorBuffer[CURL_ERROR_SIZE] = {};
  std::string UserAgent;
  std::chrono::milliseconds ConnectTimeout = HTTP_TEMPO_CONEXAO_PADRAO;
  std::chrono::milliseconds Timeout = HTTP_TEMPO_LIMITE_PADRAO;
  size_t MaxResponseSize = HTTP_TAMANHO_MAXIMO_RESPOSTA_PADRAO;
  std::string CAFile;
  std::string SystemCAFile;
  bool BasicAuth = false;
  std::string User, Password;
  std::vector<std::pair<std::string, std::string>> Headers;
  THttpTrace Trace;

  // Filled while a request runs.
  THttpResponse* Response = nullptr;
  // Set by OnBody when the size limit cut the body; Execute reads it to tell that abort apart from
  // other curl errors.
  bool TooLarge = false;

  // With Basic authentication the current password is passed as an extra secret, so it is masked
  // even in forms the registered secrets miss.
  std::string Mask(std::string_view pText) const {
    return BasicAuth ? MascararSegredos(pText, {Password}) : MascararSegredos(pText);
  }

  // Does nothing without a trace. TextoLimitado applies Mask to the part it keeps, so a long body
  // reaches the trace cut and masked.
  void TraceLine(const std::string& pPrefix, std::string_view pText) const {
    if (Trace)
      Trace(TextoLimitado(pPrefix + std::string(pText),
                          [this](std::string_view pParte) { return Mask(pParte); }));
  }

  // A return value other than n makes curl abort with a write error. Example: limit 100, body 90,
  // chunk 20: room is 100 - 90 = 10 < 20, so 10 bytes are kept and the body ends at exactly 100. A
  // limit of 0 skips the check.
  static size_t OnBody(char* pData, size_t pSize, size_t pCount, void* pUser) {
    auto* self = static_cast<TImpl*>(pUser);
    std::string& body = self->Response->Body;
    const size_t n = pSize * pCount;
    const size_t limit = self->MaxResponseSize;
    if (limit > 0 && n > limit - std::min(limit, body.size())) {
      // Keep what fits and stop the transfer: curl decodes as it receives.
      body.append(pData, limit - std::min(limit, body.size()));
      self->TooLarge = true;
      return 0;
    }
    body.append(pData, n);
    return n;
  }

  // Called once per received header line. For "HTTP/1.1 404 Not Found" the two spaces fall at 8
  // and 12, so StatusText is "Not Found". "HTTP/2 200" has no second space and gives an empty
  // text. A line without a colon, such as the blank line that ends the headers, is ignored.
  static size_t OnHeader(char* pData, size_t pSize, size_t pCount, void* pUser) {
    auto* self = static_cast<TImpl*>(pUser);
    const std::string line = TrimLineEnd(std::string_view(pData, pSize * pCount));
    THttpResponse& r = *self->Response;
    if (line.rfind("HTTP/", 0) == 0) {
      // A new status line (after a 100 Continue, say) starts the answer over.
      r.Headers.clear();
      const size_t sp1 = line.find(' ');
      const size_t sp2 = sp1 == std::string::npos ? std::string::npos : line.find(' ', sp1 + 1);
      r.StatusText = sp2 == std::string::npos ? std::string() : Trim(line.substr(sp2 + 1));
    } else if (const size_t colon = line.find(':'); colon != std::string::npos) {
      r.Headers.emplace_back(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
    }
    return pSize * pCount;
  }

  // Called only while VERBOSE is on. A chunk may hold several lines, so each line is traced on its
  // own with the prefix for its kind, and empty lines are skipped.
  static int OnDebug(CURL*, curl_infotype pType, char* pData, size_t pSize, void* pUser) {
    auto* self = static_cast<TImpl*>(pUser);
    const char* prefix = nullptr;
    switch (pType) {
      case CURLINFO_TEXT: prefix = "* "; break;
      case CURLINFO_HEADER_OUT: prefix = "> "; break;
      case CURLINFO_HEADER_IN: prefix = "< "; break;
      default: return 0;  // bodies are traced whole, after decoding
    }
    std::string_view text(pData, pSize);
    while (!text.empty()) {
      const size_t end = text.find('\n');
      const std::string line = TrimLineEnd(text.substr(0, end));
      if (!line.empty()) self->TraceLine(prefix, line);
      if (end == std::string_view::npos) break;
      text.remove_prefix(end + 1);
    }
    return 0;
  }
};

// NOSIGNAL keeps timeouts from relying on signals, so several threads can each use a client.
// ACCEPT_ENCODING "" makes curl ask for every encoding it supports and decode the answer. The
// callbacks get FImpl.get(), which stays valid for the client's life.
THttpClient::THttpClient() : FImpl(std::make_unique<TImpl>()) {
  GlobalInit();
  CURL* c = CurlEasyInit();
  if (c == nullptr) throw Exception("Não foi possível criar o cliente HTTP");
  FImpl->Curl = c;
  CurlEasySetopt(c, CURLOPT_NOSIGNAL, 1L);
  CurlEasySetopt(c, CURLOPT_ERRORBUFFER, FImpl->ErrorBuffer);
  CurlEasySetopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  CurlEasySetopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  CurlEasySetopt(c, CURLOPT_ACCEPT_ENCODING, "");
  CurlEasySetopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  CurlEasySetopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  CurlEasySetopt(c, CURLOPT_WRITEFUNCTION, &TImpl::OnBody);
  CurlEasySetopt(c, CURLOPT_WRITEDATA, FImpl.get());
  CurlEasySetopt(c, CURLOPT_HEADERFUNCTION, &TImpl::OnHeader);
  CurlEasySetopt(c, CURLOPT_HEADERDATA, FImpl.get());
  CurlEasySetopt(c, CURLOPT_DEBUGFUNCTION, &TImpl::OnDebug);
  CurlEasySetopt(c, CURLOPT_DEBUGDATA, FImpl.get());
  // curl's built-in CA path is kept so that SetCAFile("") can restore it later.
  char* systemCA = nullptr;
  if (CurlEasyGetinfo(c, CURLINFO_CAINFO, &systemCA) == CURLE_OK && systemCA != nullptr)
    FImpl->SystemCAFile = systemCA;
  // The lock is held while SetCAFile reads the shared default.
  std::lock_guard lock(gDefaultCAMutex);
  SetCAFile(gDefaultCAFile);
}

THttpClient::~THttpClient() { CurlEasyCleanup(FImpl->Curl); }

void THttpClient::SetUserAgent(const std::string& pUserAgent) {
  // A CR or LF would split the User-Agent header into extra request lines.
  if (HasLineBreak(pUserAgent)) throw Exception("Agente de usuário HTTP inválido");
  FImpl->UserAgent = pUserAgent;
}

void THttpClient::SetConnectTimeout(std::chrono::milliseconds pTempo) {
  FImpl->ConnectTimeout = pTempo;
}
void THttpClient::SetTimeout(std::chrono::milliseconds pTempo) { FImpl->Timeout = pTempo; }
void THttpClient::SetMaxResponseSize(size_t pBytes) { FImpl->MaxResponseSize = pBytes; }

// CAFile keeps the value as given. An empty value falls back to SystemCAFile, and when that is
// empty too, nullptr leaves curl with its own default.
void THttpClient::SetCAFile(const std::string& pArquivo) {
  FImpl->CAFile = pArquivo;
  const std::string& file = pArquivo.empty() ? FImpl->SystemCAFile : pArquivo;
  CurlEasySetopt(FImpl->Curl, CURLOPT_CAINFO, file.empty() ? nullptr : file.c_str());
}

// Only clients constructed afterwards use the new value.
void THttpClient::SetDefaultCAFile(const std::string& pArquivo) {
  std::lock_guard lock(gDefaultCAMutex);
  gDefaultCAFile = pArquivo;
}

// The secrets are registered for the whole process, and ClearBasicAuthentication does not remove
// them.
void THttpClient::SetBasicAuthentication(const std::string& pUsuario, const std::string& pSenha) {
  FImpl->BasicAuth = true;
  FImpl->User = pUsuario;
  FImpl->Password = pSenha;
  // The pair travels base64-encoded: registered whole, a short password is masked in it too.
  RegistrarSegredo(pSenha);
  if (!pSenha.empty()) RegistrarSegredo(pUsuario + ":" + pSenha);
}

void THttpClient::ClearBasicAuthentication() {
  FImpl->BasicAuth = false;
  FImpl->User.clear();
  FImpl->Password.clear();
}

// A colon would end the name early. The message masks the name because it may hold a secret.
void THttpClient::SetRequestHeader(const std::string& pNome, const std::string& pValor) {
  if (pNome.empty() || HasLineBreak(pNome) || pNome.find(':') != std::string::npos ||
      HasLineBreak(pValor))
    throw Exception("Cabeçalho HTTP inválido: " + MascararSegredos(pNome));
  RemoveRequestHeader(pNome);
  FImpl->Headers.emplace_back(pNome, pValor);
}

void THttpClient::RemoveRequestHeader(const std::string& pNome) {
  std::erase_if(FImpl->Headers, [&](const auto& h) { return SameTextAscii(h.first, pNome); });
}

void THttpClient::ClearRequestHeaders() { FImpl->Headers.clear(); }

void THttpClient::SetTrace(THttpTrace pTrace) { FImpl->Trace = std::move(pTrace); }

THttpResponse THttpClient::Get(const std::string& pUrl) { return Execute("GET", pUrl); }

THttpResponse THttpClient::Post(const std::string& pUrl, const std::string& pBody,
                                const std::string& pContentType) {
  return Execute("POST", pUrl, pBody, pContentType);
}

THttpResponse THttpClient::Put(const std::string& pUrl, const std::string& pBody,
                               const std::string& pContentType) {
  return Execute("PUT", pUrl, pBody, pContentType);
}

THttpResponse THttpClient::Delete(const std::string& pUrl) { return Execute("DELETE", pUrl); }

THttpResponse THttpClient::Execute(const std::string& pMethod, const std::string& pUrl,
                                   const std::string& pBody, const std::string& pContentType) {
  TImpl& d = *FImpl;
  CURL* c = d.Curl;
  // Letters only, so the method cannot carry spaces or line breaks into the request line.
  const bool tokenMethod =
      !pMethod.empty() && std::all_of(pMethod.begin(), pMethod.end(), [](char ch) {
        return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
      });
  if (!tokenMethod) throw Exception("Método HTTP inválido: " + pMethod);
  if (HasLineBreak(pContentType)) throw Exception("Tipo de conteúdo HTTP inválido");
  // Only a failure quotes the address: an answer that comes does no masking for it.
  const auto maskedUrl = [&] { return d.Mask(pUrl); };

  // The handle is reused for keep-alive, so every per-request option is set again.
  CurlEasySetopt(c, CURLOPT_URL, pUrl.c_str());
  // HTTPGET and the null CUSTOMREQUEST undo any POST, NOBODY or custom method left from the
  // previous request on this handle.
  CurlEasySetopt(c, CURLOPT_HTTPGET, 1L);
  CurlEasySetopt(c, CURLOPT_CUSTOMREQUEST, nullptr);
  // POST, PUT and PATCH send a body even when it is empty (length 0). Other methods send one only
  // when it is given, for example a DELETE with a body goes as a POST with the custom method
  // DELETE.
  const bool sendsBody =
      !pBody.empty() || pMethod == "POST" || pMethod == "PUT" || pMethod == "PATCH";
  if (pMethod == "HEAD") {
    // NOBODY makes curl send HEAD and not wait for a body.
    CurlEasySetopt(c, CURLOPT_NOBODY, 1L);
  } else if (sendsBody) {
    CurlEasySetopt(c, CURLOPT_POST, 1L);
    CurlEasySetopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(pBody.size()));
    // The data is used in place, not copied, so it is cleared right after the transfer and the
    // handle keeps no pointer to the caller's string.
    CurlEasySetopt(c, CURLOPT_POSTFIELDS, pBody.data());
    if (pMethod != "POST") CurlEasySetopt(c, CURLOPT_CUSTOMREQUEST, pMethod.c_str());
  } else if (pMethod != "GET") {
    CurlEasySetopt(c, CURLOPT_CUSTOMREQUEST, pMethod.c_str());
  }

  // The list must outlive the transfer. HTTPHEADER is reset to nullptr before TSList frees the
  // list on return.
  TSList headers;
  for (const auto& [name, value] : d.Headers) {
    // A non-empty pContentType replaces a stored Content-Type header, so the request never carries
    // two.
    if (!pContentType.empty() && SameTextAscii(name, "Content-Type")) continue;
    // curl's form for a header sent with an empty value.
    headers.Add(value.empty() ? name + ";" : name + ": " + value);
  }
  if (!pContentType.empty()) headers.Add("Content-Type: " + pContentType);
  // A name with no value removes the header curl would otherwise add.
  headers.Add("Expect:");  // no 100-continue round trip before the body
  CurlEasySetopt(c, CURLOPT_HTTPHEADER, headers.List);
  CurlEasySetopt(c, CURLOPT_USERAGENT, d.UserAgent.empty() ? nullptr : d.UserAgent.c_str());

  // The else branch clears any credentials left on the handle from an earlier request.
  if (d.BasicAuth) {
    CurlEasySetopt(c, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    CurlEasySetopt(c, CURLOPT_USERNAME, d.User.c_str());
    CurlEasySetopt(c, CURLOPT_PASSWORD, d.Password.c_str());
  } else {
    CurlEasySetopt(c, CURLOPT_USERNAME, nullptr);
    CurlEasySetopt(c, CURLOPT_PASSWORD, nullptr);
  }
  // For both values, zero means no limit. Timeout covers the whole transfer, not just the
  // connection.
  CurlEasySetopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(d.ConnectTimeout.count()));
  CurlEasySetopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(d.Timeout.count()));
  // Only with a trace set does curl call OnDebug.
  CurlEasySetopt(c, CURLOPT_VERBOSE, d.Trace ? 1L : 0L);

  THttpResponse response;
  // Response points at this local only while the transfer runs, and is set back to nullptr right
  // after.
  d.Response = &response;
  d.TooLarge = false;
  // Cleared so that a stale message from an earlier failure is never reported.
  d.ErrorBuffer[0] = '\0';
  if (d.Trace) {
    d.TraceLine("* ", pMethod + " " + pUrl);
    if (!pBody.empty()) d.TraceLine("> ", pBody);
  }
  const CURLcode rc = CurlEasyPerform(c);
  d.Response = nullptr;
  CurlEasySetopt(c, CURLOPT_HTTPHEADER, nullptr);
  CurlEasySetopt(c, CURLOPT_POSTFIELDS, nullptr);
  long status = 0;
  // status stays 0 when no answer arrived.
  CurlEasyGetinfo(c, CURLINFO_RESPONSE_CODE, &status);
  response.StatusCode = status;

  if (rc != CURLE_OK) {
    // curl's message may quote the address with its credentials, so it is masked.
    const std::string detail = d.Mask(d.ErrorBuffer[0] ? d.ErrorBuffer : CurlEasyStrerror(rc));
    THttpErrorKind kind = THttpErrorKind::Other;
    std::string message;
    // Checked first, because curl reports the abort from OnBody as an ordinary write error.
    if (d.TooLarge) {
      message = fmt::format("Resposta acima do limite de {} bytes em {} {}", d.MaxResponseSize,
                            pMethod, maskedUrl());
      d.TraceLine("* ", message);
      throw EHttpError(THttpErrorKind::TooLarge, message, std::move(response));
    }
    switch (rc) {
      case CURLE_OPERATION_TIMEDOUT:
        kind = THttpErrorKind::TimeOut;
        message = "Tempo limite esgotado em " + pMethod + " " + maskedUrl();
        break;
      case CURLE_COULDNT_CONNECT:
      case CURLE_COULDNT_RESOLVE_HOST:
      case CURLE_COULDNT_RESOLVE_PROXY:
        kind = THttpErrorKind::Connection;
        message = "Não foi possível conectar a " + maskedUrl();
        break;
      case CURLE_PEER_FAILED_VERIFICATION:
      case CURLE_SSL_CONNECT_ERROR:
      case CURLE_SSL_CACERT_BADFILE:
      case CURLE_SSL_CERTPROBLEM:
      case CURLE_SSL_ISSUER_ERROR:
      case CURLE_SSL_CIPHER:
      case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
      case CURLE_SSL_INVALIDCERTSTATUS:
        kind = THttpErrorKind::Tls;
        message = "Falha na conexão segura com " + maskedUrl();
        break;
      default: message = "Falha na requisição " + pMethod + " " + maskedUrl(); break;
    }
    message += ": " + detail;
    d.TraceLine("* ", message);
    throw EHttpError(kind, message, std::move(response));
  }

  // Bodies are traced here, whole and decoded, because OnDebug skips body data.
  if (!response.Body.empty()) d.TraceLine("< ", response.Body);
  // Any code outside 200 to 299 raises, including 3xx, since redirects are not followed. The
  // message reads, for example, "Erro HTTP 404 Not Found em GET <masked address>".
  if (status < 200 || status > 299) {
    std::string message = fmt::format("Erro HTTP {}", status);
    if (!response.StatusText.empty()) message += " " + response.StatusText;
    message += " em " + pMethod + " " + maskedUrl();
    throw EHttpError(THttpErrorKind::Status, message, std::move(response));
  }
  return response;
}
