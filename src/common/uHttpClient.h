#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/uException.h"

// One answer: status line, headers and the body, already decoded from gzip or deflate.
struct THttpResponse {
  long StatusCode = 0;
  std::string StatusText;
  std::vector<std::pair<std::string, std::string>> Headers;
  std::string Body;

  // The first header of that name, in any case; "" when absent.
  std::string Header(std::string_view pName) const;
};

enum class THttpErrorKind { Status, TimeOut, Connection, Tls, TooLarge, Other };

// A request that failed. An answer outside 200 to 299 is kind Status and keeps the whole
// answer, so the caller can still read its code and body. An answer over the size limit is
// kind TooLarge and keeps what came before the limit.
class EHttpError : public Exception {
public:
  EHttpError(THttpErrorKind pKind, const std::string& pMessage, THttpResponse pResponse = {});

  THttpErrorKind Kind() const { return FKind; }
  long StatusCode() const { return FResponse.StatusCode; }
  const std::string& Body() const { return FResponse.Body; }
  const THttpResponse& Response() const { return FResponse; }

private:
  THttpErrorKind FKind;
  THttpResponse FResponse;
};

// Receives one trace line at a time, secrets already masked (see MascararSegredos).
using THttpTrace = std::function<void(const std::string& pLinha)>;

inline constexpr std::chrono::milliseconds HTTP_TEMPO_CONEXAO_PADRAO = std::chrono::seconds(30);
inline constexpr std::chrono::milliseconds HTTP_TEMPO_LIMITE_PADRAO = std::chrono::seconds(120);
// Decoded bytes one answer may hold: a small compressed body can inflate to gigabytes.
inline constexpr size_t HTTP_TAMANHO_MAXIMO_RESPOSTA_PADRAO = size_t{32} * 1024 * 1024;

// HTTP(S) client over libcurl, standing in for the platform's HTTP clients. It keeps one
// connection open between requests (keep-alive), verifies TLS peers against the system's
// CA bundle or a configured one, asks for and decodes gzip and deflate answers, and sends
// bodies as given (the system's bodies are UTF-8). Redirects are not followed. One object
// serves one thread at a time.
class THttpClient {
public:
  THttpClient();
  ~THttpClient();
  THttpClient(const THttpClient&) = delete;
  THttpClient& operator=(const THttpClient&) = delete;

  void SetUserAgent(const std::string& pUserAgent);
  // Zero means no limit.
  void SetConnectTimeout(std::chrono::milliseconds pTempo);
  void SetTimeout(std::chrono::milliseconds pTempo);
  // The most bytes an answer's body may hold once decoded; zero means no limit. Checked
  // while the body arrives, so a larger one is never held whole.
  void SetMaxResponseSize(size_t pBytes);
  // A PEM file of trusted CAs; empty restores the default. New clients start from
  // SetDefaultCAFile's value (empty: the system bundle).
  void SetCAFile(const std::string& pArquivo);
  static void SetDefaultCAFile(const std::string& pArquivo);

  // The password and the user:password pair become registered secrets (RegistrarSegredo).
  void SetBasicAuthentication(const std::string& pUsuario, const std::string& pSenha);
  void ClearBasicAuthentication();

  // Sent with every request; a header of the same name (any case) is replaced. A name or
  // value holding CR or LF raises Exception.
  void SetRequestHeader(const std::string& pNome, const std::string& pValor);
  void RemoveRequestHeader(const std::string& pNome);
  void ClearRequestHeaders();

  void SetTrace(THttpTrace pTrace);

  // Each returns the answer when its status is 200 to 299, else raises EHttpError.
  THttpResponse Get(const std::string& pUrl);
  THttpResponse Post(const std::string& pUrl, const std::string& pBody,
                     const std::string& pContentType);
  THttpResponse Put(const std::string& pUrl, const std::string& pBody,
                    const std::string& pContentType);
  THttpResponse Delete(const std::string& pUrl);
  // Any method (a token of letters); a non-empty pContentType is sent as Content-Type.
  THttpResponse Execute(const std::string& pMethod, const std::string& pUrl,
                        const std::string& pBody = {}, const std::string& pContentType = {});

private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};
