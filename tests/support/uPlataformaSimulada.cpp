/*
 * Plays a REST platform over HTTP for the connectors' tests, and lists the spellings in which a
 * secret may leak. The constructor binds a cpp-httplib server to a free loopback port and sends
 * every method and path to one handler. That handler copies the request into a TRequisicaoRecebida
 * and passes it to Atender. Atender records it under FMutex and picks the answer: the route's next
 * scripted answer, else the route's generator, else FPadrao, else 404. The handler then writes
 * that answer, or plays a failure: it drops the connection after the headers, or holds it until
 * FRetencao ends or the destructor releases it. SegredosExpostos checks text against
 * FormasDoSegredo for each secret given to Segredo.
 */
#include "uPlataformaSimulada.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include <httplib.h>

#include "common/uUtf8.h"
#include "uTextoTeste.h"

namespace {

// Case-insensitive only for ASCII letters, compared byte by byte. Strings of different lengths
// fail before any byte is read.
bool MesmoNome(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Key of FRotas, such as "POST /pedidos". Method and path must match exactly, case included.
std::string Chave(const std::string& pMetodo, const std::string& pCaminho) {
  return pMetodo + " " + pCaminho;
}

// Keeps the RFC 3986 unreserved characters and writes every other byte as '%' plus two upper-case
// hex digits. Each byte of a multi-byte character is written separately: a blank gives "%20", "é"
// gives "%C3%A9".
std::string PercentCodificado(const std::string& pTexto) {
  std::string s;
  for (unsigned char c : pTexto) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      s += static_cast<char>(c);
    } else {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      s += buf;
    }
  }
  return s;
}

// JSON-escaped with every character outside printable ASCII as \uXXXX (UTF-16 units).
std::string JsonAscii(const std::string& pTexto) {
  std::string s;
  for (size_t i = 0; i < pTexto.size();) {
    const auto b = static_cast<unsigned char>(pTexto[i]);
    const size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    unsigned long cp = n == 1 ? b : b & (0x7Fu >> n);
    for (size_t k = 1; k < n && i + k < pTexto.size(); ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(pTexto[i + k]) & 0x3Fu);
    i += n;
    char buf[40];
    if (cp == '"' || cp == '\\') {
      s += '\\';
      s += static_cast<char>(cp);
    } else if (cp >= 0x20 && cp < 0x7F) {
      s += static_cast<char>(cp);
    } else if (cp < 0x10000) {
      std::snprintf(buf, sizeof buf, "\\u%04lx", cp);
      s += buf;
    } else {
      std::snprintf(buf, sizeof buf, "\\u%04lx\\u%04lx", 0xD800 + ((cp - 0x10000) >> 10),
                    0xDC00 + ((cp - 0x10000) & 0x3FF));
      s += buf;
    }
  }
  return s;
}

// XML-escaped: the five entities, or every character as a decimal or hexadecimal reference.
std::string XmlEscapado(const std::string& pTexto) {
  std::string s;
  for (const char c : pTexto) {
    switch (c) {
      case '&': s += "&amp;"; break;
      case '<': s += "&lt;"; break;
      case '>': s += "&gt;"; break;
      case '"': s += "&quot;"; break;
      case '\'': s += "&apos;"; break;
      default: s += c;
    }
  }
  return s;
}
// Works per code point, not per byte: "é" gives "&#233;", or "&#xE9;" with pHex.
std::string Referencias(const std::string& pTexto, bool pHex) {
  std::string s;
  for (const char32_t cp : Utf8ToCodePoints(pTexto)) {
    char buf[16];
    std::snprintf(buf, sizeof buf, pHex ? "&#x%X;" : "&#%u;", static_cast<unsigned>(cp));
    s += buf;
  }
  return s;
}

// As PHP's htmlentities writes it: the XML entities ("&#039;" for '), the Latin-1 letters by
// their HTML names.
std::string HtmlEntidades(const std::string& pTexto) {
  // Holds 64 names, one per code point from U+00C0 to U+00FF in order, indexed by cp - 0xC0.
  static const char* const kNomes[] = {
      "Agrave", "Aacute", "Acirc",  "Atilde", "Auml",   "Aring",  "AElig", "Ccedil",
      "Egrave", "Eacute", "Ecirc",  "Euml",   "Igrave", "Iacute", "Icirc", "Iuml",
      "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",  "times",
      "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN", "szlig",
      "agrave", "aacute", "acirc",  "atilde", "auml",   "aring",  "aelig", "ccedil",
      "egrave", "eacute", "ecirc",  "euml",   "igrave", "iacute", "icirc", "iuml",
      "eth",    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",  "divide",
      "oslash", "ugrave", "uacute", "ucirc",  "uuml",   "yacute", "thorn", "yuml"};
  std::string s;
  // Escapes before naming, so the '&' of a produced name is not escaped again. For example, "Ação"
  // becomes "A&ccedil;&atilde;o". Other code points go back to UTF-8 one at a time.
  for (const char32_t cp : Utf8ToCodePoints(Trocar(XmlEscapado(pTexto), "&apos;", "&#039;")))
    s += cp >= 0xC0 && cp <= 0xFF ? std::string("&") + kNomes[cp - 0xC0] + ";"
                                  : CodePointsToUtf8(std::u32string(1, cp));
  return s;
}

// pTexto with pQuebra after its first half (at a character's start).
std::string Partido(const std::string& pTexto, const std::string& pQuebra) {
  // Steps back from the middle while it sits on a continuation byte (10xxxxxx), so no character is
  // cut. "abcd" becomes "ab", pQuebra, "cd"; an empty text gives just pQuebra.
  size_t meio = pTexto.size() / 2;
  while (meio > 0 && (static_cast<unsigned char>(pTexto[meio]) & 0xC0) == 0x80) --meio;
  return pTexto.substr(0, meio) + pQuebra + pTexto.substr(meio);
}

// pTexto in base64 (the secret amid other bytes) wrapped as MIME does: 76 columns, CR LF.
std::string Base64EmLinhas(const std::string& pTexto) {
  // The secret starts at byte 40, which is 1 mod 3, so its base64 characters fall in different
  // groups than in Base64Texto(pSegredo) alone.
  const std::string b64 = Base64Texto(std::string(40, 'x') + pTexto + std::string(80, 'y'));
  std::string r;
  // Lines of 76 characters are joined by CR LF, with no break after the last one.
  for (size_t i = 0; i < b64.size(); i += 76) r += (i ? "\r\n" : "") + b64.substr(i, 76);
  return r;
}

}  // namespace

// The lower-case form lowers only the two hex digits after each '%'. Since '%' in the secret
// itself was already encoded as "%25", every '%' here starts an escape.
std::vector<std::string> FormasDoSegredo(const std::string& pSegredo) {
  const std::string maiusculas = PercentCodificado(pSegredo);
  std::string minusculas = maiusculas;
  for (size_t i = 0; i + 2 < minusculas.size(); ++i)
    if (minusculas[i] == '%')
      for (size_t k = i + 1; k <= i + 2; ++k)
        minusculas[k] = static_cast<char>(std::tolower(static_cast<unsigned char>(minusculas[k])));
  // Backslashes are doubled before quotes are escaped. In the other order, the backslash added
  // before a quote would be doubled too.
  const std::string json = Trocar(Trocar(pSegredo, "\\", "\\\\"), "\"", "\\\"");
  return {pSegredo,
          maiusculas,
          minusculas,
          Trocar(maiusculas, "%20", "+"),
          Trocar(minusculas, "%20", "+"),
          json,
          Trocar(json, "/", "\\/"),
          JsonAscii(pSegredo),
          XmlEscapado(pSegredo),
          Referencias(pSegredo, false),
          Referencias(pSegredo, true),
          UpperCaseUtf8(pSegredo),
          Base64Texto(pSegredo),
          Trocar(maiusculas, "%", "%25"),
          HtmlEntidades(pSegredo),
          Partido(pSegredo, "\r\n"),
          Partido(pSegredo, "=\r\n"),
          Base64EmLinhas(pSegredo)};
}

// Scans the headers in received order, so with a repeated header the first one wins.
std::string TRequisicaoRecebida::Cabecalho(const std::string& pNome) const {
  for (const auto& [nome, valor] : Cabecalhos)
    if (MesmoNome(nome, pNome)) return valor;
  return {};
}

TRespostaPlataforma TRespostaPlataforma::Json(std::string pCorpo, int pStatus) {
  TRespostaPlataforma r;
  r.Status = pStatus;
  r.Corpo = std::move(pCorpo);
  return r;
}

TRespostaPlataforma TRespostaPlataforma::Erro500(std::string pCorpo) {
  TRespostaPlataforma r;
  r.Status = 500;
  r.Corpo = std::move(pCorpo);
  r.TipoConteudo = "text/plain";
  return r;
}

// No status is set here: the handler reads Falha and overrides the status itself.
TRespostaPlataforma TRespostaPlataforma::ConexaoFechada() {
  TRespostaPlataforma r;
  r.Falha = TFalhaPlataforma::ConexaoFechada;
  return r;
}

TRespostaPlataforma TRespostaPlataforma::SemResposta() {
  TRespostaPlataforma r;
  r.Falha = TFalhaPlataforma::SemResposta;
  return r;
}

TRespostaPlataforma TRespostaPlataforma::CorpoMalformado() {
  // Keeps TipoConteudo "application/json" and status 200, so only the body itself is malformed.
  return Json("{\"isValid\": tru, \"Mensagem\": ");
}

TPlataformaSimulada::TPlataformaSimulada() : FServidor(std::make_unique<httplib::Server>()) {
  // Recorded inside the routed handler: the pre-routing handler runs before the body is read.
  auto tratar = [this](const httplib::Request& req, httplib::Response& res) {
    TRequisicaoRecebida r;
    r.Metodo = req.method;
    r.Caminho = req.path;
    r.Alvo = req.target;
    // Consulta keeps the raw query text; Parametros holds the library's decoded pairs.
    if (const size_t q = req.target.find('?'); q != std::string::npos)
      r.Consulta = req.target.substr(q + 1);
    for (const auto& [k, v] : req.params) r.Parametros.emplace(k, v);
    for (const auto& [k, v] : req.headers) r.Cabecalhos.emplace_back(k, v);
    r.Corpo = req.body;
    r.PortaRemota = req.remote_port;

    TRespostaPlataforma resposta;
    Atender(r, resposta);
    switch (resposta.Falha) {
      case TFalhaPlataforma::Nenhuma:
        res.status = resposta.Status;
        for (const auto& [k, v] : resposta.Cabecalhos) res.set_header(k, v);
        res.set_content(resposta.Corpo, resposta.TipoConteudo.c_str());
        break;
      case TFalhaPlataforma::ConexaoFechada:
        // A provider that gives up after the headers makes the server drop the connection.
        res.status = 200;
        res.set_chunked_content_provider(resposta.TipoConteudo,
                                         [](size_t, httplib::DataSink&) { return false; });
        break;
      case TFalhaPlataforma::SemResposta: {
        // wait_for releases FMutex while waiting. It ends after FRetencao, or sooner once the
        // destructor sets FEncerrando; the 504 follows in either case.
        std::unique_lock lock(FMutex);
        FLiberar.wait_for(lock, FRetencao, [this] { return FEncerrando; });
        res.status = 504;
        break;
      }
    }
  };
  // Removing the header here, before routing, is what stops the library from compressing the
  // reply. FCompressao is atomic, so this read takes no lock.
  FServidor->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
    // The server owns the request and decides on compression from this header.
    if (!FCompressao) const_cast<httplib::Request&>(req).headers.erase("Accept-Encoding");
    return httplib::Server::HandlerResponse::Unhandled;
  });
  // The regex ".*" matches every path, so all routing is done by Atender and not by the library.
  FServidor->Get(".*", tratar);
  FServidor->Post(".*", tratar);
  FServidor->Put(".*", tratar);
  FServidor->Patch(".*", tratar);
  FServidor->Delete(".*", tratar);
  FServidor->Options(".*", tratar);
  // A whole run goes over one connection, however many requests it makes.
  FServidor->set_keep_alive_max_count(1000000);
  FServidor->set_keep_alive_timeout(60);
  // Headers and body go out in separate writes; without this, Nagle and the client's
  // delayed ACK add some 40 ms to every answer.
  FServidor->set_tcp_nodelay(true);
  // Binds to loopback only and returns the chosen port; a value of 0 or less means failure.
  FPorta = FServidor->bind_to_any_port("127.0.0.1");
  if (FPorta <= 0) throw std::runtime_error("platform stand-in could not bind");
  FThread = std::thread([this] { FServidor->listen_after_bind(); });
  // stop() before the accept loop has started would be lost and join() would hang.
  while (!FServidor->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// FEncerrando is set and waiters are notified before stop(). Otherwise a handler held by
// SemResposta would keep the server, and join(), waiting for up to FRetencao (30 s by default).
TPlataformaSimulada::~TPlataformaSimulada() {
  {
    std::lock_guard lock(FMutex);
    FEncerrando = true;
  }
  FLiberar.notify_all();
  FServidor->stop();
  if (FThread.joinable()) FThread.join();
}

// Takes effect on the next request, when the pre-routing handler reads the flag.
void TPlataformaSimulada::SetCompressao(bool pCompressao) { FCompressao = pCompressao; }

std::string TPlataformaSimulada::Endereco() const {
  return "http://127.0.0.1:" + std::to_string(FPorta) + "/";
}

// FMutex is held only to record the request and pick the answer. The generator and the delay run
// outside the lock, so a generator may call Requisicoes() without deadlocking, and slow answers do
// not hold up other requests.
void TPlataformaSimulada::Atender(const TRequisicaoRecebida& pRequisicao,
                                  TRespostaPlataforma& pResposta) {
  TGeradorResposta gerador;
  std::chrono::milliseconds atraso{0};
  bool respondida = false;
  {
    std::lock_guard lock(FMutex);
    FRequisicoes.push_back(pRequisicao);
    atraso = FAtraso;
    // Looks up the path without its query. A route whose script is used up and that has no
    // generator answers 404; it does not fall back to FPadrao.
    const auto it = FRotas.find(Chave(pRequisicao.Metodo, pRequisicao.Caminho));
    if (it != FRotas.end()) {
      if (!it->second.Roteiro.empty()) {
        // Scripted answers are used once each, in the order they were appended.
        pResposta = std::move(it->second.Roteiro.front());
        it->second.Roteiro.erase(it->second.Roteiro.begin());
        respondida = true;
      } else {
        gerador = it->second.Gerador;
      }
    } else {
      gerador = FPadrao;
    }
  }
  if (!respondida) {
    if (gerador) {
      pResposta = gerador(pRequisicao);
    } else {
      pResposta.Status = 404;
      pResposta.Corpo = "sem roteiro para " + Chave(pRequisicao.Metodo, pRequisicao.Caminho);
      pResposta.TipoConteudo = "text/plain";
    }
  }
  // The delay applies equally to scripted, generated and 404 answers, and comes before any
  // SemResposta hold.
  if (atraso.count() > 0) std::this_thread::sleep_for(atraso);
}

void TPlataformaSimulada::Roteiro(const std::string& pMetodo, const std::string& pCaminho,
                                  std::vector<TRespostaPlataforma> pRespostas) {
  std::lock_guard lock(FMutex);
  // operator[] creates the route if needed. Once a route exists, its requests no longer reach
  // FPadrao.
  auto& roteiro = FRotas[Chave(pMetodo, pCaminho)].Roteiro;
  for (auto& r : pRespostas) roteiro.push_back(std::move(r));
}

void TPlataformaSimulada::Rota(const std::string& pMetodo, const std::string& pCaminho,
                               TGeradorResposta pGerador) {
  std::lock_guard lock(FMutex);
  // Replaces only the generator; any script already queued is answered first.
  FRotas[Chave(pMetodo, pCaminho)].Gerador = std::move(pGerador);
}

void TPlataformaSimulada::RotaPadrao(TGeradorResposta pGerador) {
  std::lock_guard lock(FMutex);
  FPadrao = std::move(pGerador);
}

void TPlataformaSimulada::SetAtraso(std::chrono::milliseconds pAtraso) {
  std::lock_guard lock(FMutex);
  FAtraso = pAtraso;
}

void TPlataformaSimulada::SetRetencao(std::chrono::milliseconds pRetencao) {
  std::lock_guard lock(FMutex);
  FRetencao = pRetencao;
}

// Returns a copy, so the caller can read it while the server keeps recording.
std::vector<TRequisicaoRecebida> TPlataformaSimulada::Requisicoes() const {
  std::lock_guard lock(FMutex);
  return FRequisicoes;
}

std::vector<TRequisicaoRecebida> TPlataformaSimulada::Requisicoes(
    const std::string& pMetodo, const std::string& pCaminho) const {
  std::lock_guard lock(FMutex);
  std::vector<TRequisicaoRecebida> lista;
  for (const auto& r : FRequisicoes)
    if (r.Metodo == pMetodo && r.Caminho == pCaminho) lista.push_back(r);
  return lista;
}

void TPlataformaSimulada::LimparRequisicoes() {
  std::lock_guard lock(FMutex);
  FRequisicoes.clear();
}

// An empty value is skipped, because every text contains "".
void TPlataformaSimulada::Segredo(const std::string& pValor) {
  std::lock_guard lock(FMutex);
  if (!pValor.empty()) FSegredos.push_back(pValor);
}

// Secrets are numbered from 1 in the order Segredo received them. The break after the first
// matching spelling keeps each secret to at most one line.
std::string TPlataformaSimulada::SegredosExpostos(const std::string& pOnde,
                                                  const std::string& pTexto) const {
  std::lock_guard lock(FMutex);
  std::string achados;
  for (size_t i = 0; i < FSegredos.size(); ++i)
    for (const std::string& forma : FormasDoSegredo(FSegredos[i]))
      if (pTexto.find(forma) != std::string::npos) {
        achados += pOnde + " mostra o segredo " + std::to_string(i + 1) + "\n";
        break;
      }
  return achados;
}
