#include "common/uMascaraSegredos.h"

#include "common/uTextoAscii.h"
#include "common/uUtf8.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>

#include <fmt/format.h>

namespace {

constexpr std::array<std::string_view, 8> kSecretWords = {"pass",   "pwd", "senha", "token",
                                                          "secret", "key", "auth",  "cookie"};

bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// True when only blanks or a trace prefix ("> ", "< ", "* ") stand between the line start
// and pos: the name then opens a header line.
bool StartsLine(std::string_view s, size_t pos) {
  size_t i = pos;
  while (i > 0 && IsBlank(s[i - 1])) --i;
  if (i > 0 && (s[i - 1] == '>' || s[i - 1] == '<' || s[i - 1] == '*')) --i;
  return i == 0 || s[i - 1] == '\n' || s[i - 1] == '\r';
}

// Where a name=value value ends.
bool EndsPairValue(char c) {
  return c == '&' || c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ';' || c == ',' ||
         c == '"' || c == '\'' || c == '<' || c == '>';
}

void MaskUserInfo(std::string& s) {
  size_t from = 0;
  while ((from = s.find("://", from)) != std::string::npos) {
    const size_t start = from + 3;
    size_t end = start;
    while (end < s.size() && s[end] != '/' && s[end] != '?' && s[end] != '#' && s[end] != ' ' &&
           s[end] != '\r' && s[end] != '\n' && s[end] != '"' && s[end] != '\'')
      ++end;
    const size_t at = s.rfind('@', end == 0 ? 0 : end - 1);
    if (at != std::string::npos && at >= start && at < end) {
      const size_t colon = s.find(':', start);
      if (colon != std::string::npos && colon < at && at > colon + 1) {
        s.replace(colon + 1, at - colon - 1, MASCARA_SEGREDO);
        end = colon + 1 + std::string_view(MASCARA_SEGREDO).size();
      }
    }
    from = end;
  }
}

// Replaces s[pFrom, pTo) by the mask and returns the index just after it.
size_t MaskRange(std::string& s, size_t pFrom, size_t pTo) {
  if (pTo <= pFrom) return pFrom;
  s.replace(pFrom, pTo - pFrom, MASCARA_SEGREDO);
  return pFrom + std::string_view(MASCARA_SEGREDO).size();
}

void MaskNamedValues(std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    if (!IsNameChar(s[i])) {
      ++i;
      continue;
    }
    const size_t nameStart = i;
    while (i < s.size() && IsNameChar(s[i])) ++i;
    const size_t nameEnd = i;
    if (!NomeDeSegredo(std::string_view(s).substr(nameStart, nameEnd - nameStart))) continue;

    const bool quoted =
        nameStart > 0 && s[nameStart - 1] == '"' && nameEnd < s.size() && s[nameEnd] == '"';
    size_t p = quoted ? nameEnd + 1 : nameEnd;
    if (quoted) {
      // JSON member: "name" : "value" or "name": 123
      while (p < s.size() && (IsBlank(s[p]) || s[p] == '\r' || s[p] == '\n')) ++p;
      if (p >= s.size() || s[p] != ':') continue;
      ++p;
      while (p < s.size() && (IsBlank(s[p]) || s[p] == '\r' || s[p] == '\n')) ++p;
      if (p < s.size() && s[p] == '"') {
        size_t q = p + 1;
        while (q < s.size() && s[q] != '"') q += (s[q] == '\\') ? 2 : 1;
        if (q > s.size()) q = s.size();
        i = MaskRange(s, p + 1, q);
      } else if (p < s.size() && s[p] != '{' && s[p] != '[') {
        size_t q = p;
        while (q < s.size() && s[q] != ',' && s[q] != '}' && s[q] != ']' && !IsBlank(s[q]) &&
               s[q] != '\r' && s[q] != '\n')
          ++q;
        i = MaskRange(s, p, q);
      }
      continue;
    }
    if (p < s.size() && s[p] == '=') {
      size_t q = p + 1;
      while (q < s.size() && !EndsPairValue(s[q])) ++q;
      i = MaskRange(s, p + 1, q);
      continue;
    }
    // XML element: <name> or <ns:name attr="..."> up to the next tag.
    size_t open = nameStart;
    if (open > 0 && s[open - 1] == ':') {
      --open;
      while (open > 0 && IsNameChar(s[open - 1])) --open;
    }
    if (open > 0 && s[open - 1] == '<') {
      const size_t close = s.find('>', nameEnd);
      if (close != std::string::npos && s[close - 1] != '/') {
        const size_t next = s.find('<', close + 1);
        i = MaskRange(s, close + 1, next == std::string::npos ? s.size() : next);
      }
      continue;
    }
    if (p < s.size() && s[p] == ':' && StartsLine(s, nameStart)) {
      ++p;
      while (p < s.size() && IsBlank(s[p])) ++p;
      size_t q = p;
      while (q < s.size() && s[q] != '\r' && s[q] != '\n') ++q;
      i = MaskRange(s, p, q);
    }
  }
}

// --- known secret values ---------------------------------------------------------------

// Shorter secrets are masked only where they stand as a value of their own: a short
// password may well occur inside an unrelated word or number.
constexpr size_t kSegredoCurto = 8;

int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

char Minuscula(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Equal but for the case of ASCII letters: a platform may echo a secret upper-cased.
bool Igual(char a, char b) { return Minuscula(a) == Minuscula(b); }

bool ComecaCom(std::string_view pSecret, size_t k, std::string_view pBytes) {
  if (pBytes.empty() || pSecret.size() - k < pBytes.size()) return false;
  for (size_t i = 0; i < pBytes.size(); ++i)
    if (!Igual(pSecret[k + i], pBytes[i])) return false;
  return true;
}

// The byte of "%HH" at i, or -1.
int Percent(std::string_view s, size_t i) {
  if (i + 2 >= s.size() || s[i] != '%' || Hex(s[i + 1]) < 0 || Hex(s[i + 2]) < 0) return -1;
  return Hex(s[i + 1]) * 16 + Hex(s[i + 2]);
}

// The code unit of "\uHHHH" at i, or -1.
long Unicode(std::string_view s, size_t i) {
  if (i + 5 >= s.size() || s[i] != '\\' || s[i + 1] != 'u') return -1;
  long v = 0;
  for (size_t k = i + 2; k < i + 6; ++k) {
    const int h = Hex(s[k]);
    if (h < 0) return -1;
    v = v * 16 + h;
  }
  return v;
}

// What a JSON escape other than \u stands for, or 0.
char Escape(char c) {
  switch (c) {
    case '"': return '"';
    case '\\': return '\\';
    case '/': return '/';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    case 'b': return '\b';
    case 'f': return '\f';
    default: return 0;
  }
}

// An XML or HTML reference at i ("&amp;", "&lt;", "&gt;", "&quot;", "&apos;", "&#NN;",
// "&#xHH;", names and x in any case): the code point it stands for and its length.
struct TReferencia {
  long Codigo = -1;
  size_t Tamanho = 0;
};
TReferencia Referencia(std::string_view s, size_t i) {
  if (i >= s.size() || s[i] != '&') return {};
  const size_t fim = s.substr(i, 12).find(';');
  if (fim == std::string_view::npos || fim < 3) return {};
  const std::string_view nome = s.substr(i + 1, fim - 1);
  const auto mesmo = [&](std::string_view pNome) {
    if (nome.size() != pNome.size()) return false;
    for (size_t k = 0; k < nome.size(); ++k)
      if (!Igual(nome[k], pNome[k])) return false;
    return true;
  };
  long cp = -1;
  if (mesmo("amp")) {
    cp = '&';
  } else if (mesmo("lt")) {
    cp = '<';
  } else if (mesmo("gt")) {
    cp = '>';
  } else if (mesmo("quot")) {
    cp = '"';
  } else if (mesmo("apos")) {
    cp = '\'';
  } else if (nome[0] == '#') {
    const bool hex = nome[1] == 'x' || nome[1] == 'X';
    const size_t de = hex ? 2 : 1;
    if (nome.size() <= de) return {};
    cp = 0;
    for (size_t k = de; k < nome.size(); ++k) {
      const int d = hex ? Hex(nome[k]) : (nome[k] >= '0' && nome[k] <= '9' ? nome[k] - '0' : -1);
      if (d < 0) return {};
      cp = cp * (hex ? 16 : 10) + d;
    }
    if (cp > 0x10FFFF) return {};
  } else {
    return {};
  }
  return {cp, fim + 1};
}

std::string Utf8(long pCodigo) {
  return CodePointsToUtf8(std::u32string(1, static_cast<char32_t>(pCodigo)));
}

// Where the text from i on ends that spells pSecret from k on, each character as such (ASCII
// letters in either case), percent-encoded (either case of hex, '+' for a blank),
// JSON-escaped or as an XML/HTML reference; npos when none.
size_t Casa(std::string_view s, size_t i, std::string_view pSecret, size_t k) {
  if (k == pSecret.size()) return i;
  if (i >= s.size()) return std::string::npos;
  const char want = pSecret[k];
  size_t r = std::string::npos;
  if (Igual(s[i], want)) r = Casa(s, i + 1, pSecret, k + 1);
  if (r == std::string::npos && s[i] == '%') {
    const int b = Percent(s, i);
    if (b >= 0 && Igual(static_cast<char>(b), want)) r = Casa(s, i + 3, pSecret, k + 1);
  }
  if (r == std::string::npos && s[i] == '+' && want == ' ') r = Casa(s, i + 1, pSecret, k + 1);
  if (r == std::string::npos && s[i] == '\\' && i + 1 < s.size()) {
    if (Escape(s[i + 1]) != 0 && Escape(s[i + 1]) == want) {
      r = Casa(s, i + 2, pSecret, k + 1);
    } else if (const long u = Unicode(s, i); u >= 0) {
      unsigned long cp = static_cast<unsigned long>(u);
      size_t len = 6;
      if (u >= 0xD800 && u <= 0xDBFF) {
        const long low = Unicode(s, i + 6);
        if (low >= 0xDC00 && low <= 0xDFFF) {
          cp = 0x10000 + ((cp - 0xD800) << 10) + static_cast<unsigned long>(low - 0xDC00);
          len = 12;
        }
      }
      const std::string bytes = Utf8(static_cast<long>(cp));
      if (ComecaCom(pSecret, k, bytes)) r = Casa(s, i + len, pSecret, k + bytes.size());
    }
  }
  if (r == std::string::npos && s[i] == '&') {
    const TReferencia ref = Referencia(s, i);
    if (ref.Codigo >= 0) {
      const std::string bytes = Utf8(ref.Codigo);
      if (ComecaCom(pSecret, k, bytes)) r = Casa(s, i + ref.Tamanho, pSecret, k + bytes.size());
    }
  }
  return r;
}

// Letters (any script), digits and '_': what a word is made of.
bool EhPalavra(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b >= 0x80 || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
         b == '_';
}
bool CodigoDePalavra(long pCodigo) {
  return pCodigo >= 0x80 || EhPalavra(static_cast<char>(pCodigo));
}

// Whether a word character, as such or encoded, ends just before pos.
bool PalavraAntes(std::string_view s, size_t pos) {
  if (pos == 0) return false;
  if (pos >= 3 && Percent(s, pos - 3) >= 0) return CodigoDePalavra(Percent(s, pos - 3));
  if (pos >= 6 && Unicode(s, pos - 6) >= 0) return CodigoDePalavra(Unicode(s, pos - 6));
  if (pos >= 2 && s[pos - 2] == '\\' && Escape(s[pos - 1])) return false;
  if (s[pos - 1] == ';') {
    const size_t de = pos > 12 ? pos - 12 : 0;
    const size_t achado = s.substr(de, pos - de).rfind('&');
    if (achado != std::string_view::npos) {
      const size_t amp = de + achado;
      const TReferencia ref = Referencia(s, amp);
      if (ref.Codigo >= 0 && amp + ref.Tamanho == pos) return CodigoDePalavra(ref.Codigo);
    }
  }
  return EhPalavra(s[pos - 1]);
}

// Whether a word character, as such or encoded, starts at pos.
bool PalavraDepois(std::string_view s, size_t pos) {
  if (pos >= s.size()) return false;
  if (Percent(s, pos) >= 0) return CodigoDePalavra(Percent(s, pos));
  if (Unicode(s, pos) >= 0) return CodigoDePalavra(Unicode(s, pos));
  if (s[pos] == '\\') return false;
  if (const TReferencia ref = Referencia(s, pos); ref.Codigo >= 0)
    return CodigoDePalavra(ref.Codigo);
  return EhPalavra(s[pos]);
}

// --- base64 ---

constexpr std::string_view kBase64 =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string Base64(std::string_view pBytes) {
  std::string r;
  uint32_t bits = 0;
  int n = 0;
  for (const char c : pBytes) {
    bits = (bits << 8) | static_cast<unsigned char>(c);
    n += 8;
    while (n >= 6) {
      n -= 6;
      r += kBase64[(bits >> n) & 0x3F];
    }
  }
  if (n > 0) r += kBase64[(bits << (6 - n)) & 0x3F];
  return r;
}

// Either alphabet; '=' pads only the end of a run.
bool EhBase64(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/' || c == '-' || c == '_';
}

// The characters of the base64 of any text holding pSecret that depend on the secret alone,
// for each of its three places in a 3-byte group, in the standard and the URL alphabet:
// found in a base64 run, they give the secret away (a Basic "user:password" included).
std::vector<std::string> FormasBase64(std::string_view pSecret) {
  std::vector<std::string> r;
  for (size_t a = 0; a < 3; ++a) {
    const std::string codificado = Base64(std::string(a, '\0') + std::string(pSecret));
    const size_t de = (8 * a + 5) / 6;
    const size_t ate = (8 * (a + pSecret.size())) / 6;  // exclusive
    if (ate <= de) continue;
    std::string forma = codificado.substr(de, ate - de);
    r.push_back(forma);
    for (char& c : forma) c = c == '+' ? '-' : c == '/' ? '_' : c;
    if (forma != r.back()) r.push_back(forma);
  }
  return r;
}

// A secret as masking looks for it, made once when it is registered.
struct TSegredo {
  std::string Valor;
  std::vector<std::string> Grafias;  // the value, and its upper case where it is not ASCII
  std::vector<std::string> Base64;
  bool Curto = false;
};

TSegredo Preparar(const std::string& pSegredo) {
  TSegredo s;
  s.Valor = pSegredo;
  s.Curto = pSegredo.size() < kSegredoCurto;
  s.Grafias.push_back(pSegredo);
  const std::string maiusculas = UpperCaseUtf8(pSegredo);
  if (maiusculas != UpperAscii(pSegredo)) s.Grafias.push_back(maiusculas);
  // A short secret's base64 is a few characters that any base64 text may hold.
  if (!s.Curto) s.Base64 = FormasBase64(pSegredo);
  return s;
}

void MascararGrafia(std::string& s, std::string_view pSecret, bool pCurto) {
  // Where a spelling of the secret can start: its first character in either case, or an
  // encoding's first character.
  std::array<bool, 256> inicio{};
  for (const char c : {pSecret[0], '%', '+', '\\', '&'}) {
    inicio[static_cast<unsigned char>(c)] = true;
    inicio[static_cast<unsigned char>(Minuscula(c))] = true;
    if (c >= 'a' && c <= 'z') inicio[static_cast<unsigned char>(c - 'a' + 'A')] = true;
  }
  size_t at = 0;
  while (at < s.size()) {
    if (!inicio[static_cast<unsigned char>(s[at])]) {
      ++at;
      continue;
    }
    const size_t end = Casa(s, at, pSecret, 0);
    const bool valor = end != std::string::npos &&
                       (!pCurto || ((!EhPalavra(pSecret.front()) || !PalavraAntes(s, at)) &&
                                    (!EhPalavra(pSecret.back()) || !PalavraDepois(s, end))));
    at = valor ? MaskRange(s, at, end) : at + 1;
  }
}

// The whole base64 run that holds a form is masked: the rest of it encodes the secret's
// neighbours in the same groups.
void MascararBase64(std::string& s, std::string_view pForma) {
  size_t at = 0;
  while ((at = s.find(pForma, at)) != std::string::npos) {
    size_t b = at, e = at + pForma.size();
    while (b > 0 && EhBase64(s[b - 1])) --b;
    while (e < s.size() && EhBase64(s[e])) ++e;
    while (e < s.size() && s[e] == '=') ++e;
    at = MaskRange(s, b, e);
  }
}

void MascararSegredo(std::string& s, const TSegredo& pSegredo) {
  for (const auto& grafia : pSegredo.Grafias) MascararGrafia(s, grafia, pSegredo.Curto);
  for (const auto& forma : pSegredo.Base64) MascararBase64(s, forma);
}

}  // namespace

bool NomeDeSegredo(std::string_view pNome) {
  // Every name of a text is asked: no copy of it is made.
  for (size_t i = 0; i < pNome.size(); ++i)
    for (const auto word : kSecretWords) {
      if (pNome.size() - i < word.size()) continue;
      size_t k = 0;
      while (k < word.size() && Minuscula(pNome[i + k]) == word[k]) ++k;
      if (k == word.size()) return true;
    }
  return false;
}

namespace {

// The registered secrets, replaced whole by each registration, so masking reads them
// without holding the lock.
using TSegredos = std::vector<TSegredo>;
std::mutex& MutexDosSegredos() {
  static std::mutex m;
  return m;
}
std::shared_ptr<const TSegredos>& SegredosRegistrados() {
  static std::shared_ptr<const TSegredos> v = std::make_shared<const TSegredos>();
  return v;
}
std::shared_ptr<const TSegredos> Registrados() {
  std::lock_guard lock(MutexDosSegredos());
  return SegredosRegistrados();
}

std::string MascararPadroes(std::string s) {
  MaskUserInfo(s);
  MaskNamedValues(s);
  return s;
}

std::string MascararConhecidos(std::string_view pTexto, const std::vector<std::string>& pSegredos) {
  const std::shared_ptr<const TSegredos> registrados = Registrados();
  std::string s(pTexto);
  for (const auto& segredo : pSegredos) {
    if (segredo.empty()) continue;
    const bool conhecido = std::any_of(registrados->begin(), registrados->end(),
                                       [&](const TSegredo& r) { return r.Valor == segredo; });
    if (!conhecido) MascararSegredo(s, Preparar(segredo));
  }
  for (const auto& segredo : *registrados) MascararSegredo(s, segredo);
  return s;
}

// The first pBytes of the text at most, not cutting a UTF-8 character.
std::string_view Inicio(std::string_view pTexto, size_t pBytes) {
  if (pTexto.size() <= pBytes) return pTexto;
  size_t corte = pBytes;
  while (corte > 0 && (static_cast<unsigned char>(pTexto[corte]) & 0xC0) == 0x80) --corte;
  return pTexto.substr(0, corte);
}

// Masking sees this much past a cut, and what is kept stays this far from the end of what
// was masked, so a secret across the cut is found and never shown in part.
constexpr size_t kMargemMascara = 1024;

}  // namespace

void RegistrarSegredo(const std::string& pSegredo) {
  if (pSegredo.empty()) return;
  std::lock_guard lock(MutexDosSegredos());
  auto& atual = SegredosRegistrados();
  for (const auto& s : *atual)
    if (s.Valor == pSegredo) return;
  auto novos = std::make_shared<TSegredos>(*atual);
  novos->push_back(Preparar(pSegredo));
  atual = std::move(novos);
}

std::string MascararSegredos(std::string_view pTexto) { return MascararSegredos(pTexto, {}); }

std::string MascararSegredos(std::string_view pTexto, const std::vector<std::string>& pSegredos) {
  return MascararPadroes(MascararConhecidos(pTexto, pSegredos));
}

std::string MascararValoresSecretos(std::string_view pTexto,
                                    const std::vector<std::string>& pSegredos) {
  return MascararConhecidos(pTexto, pSegredos);
}

std::string TextoLimitado(std::string_view pTexto, const TMascara& pMascarar, size_t pMaximo) {
  if (pTexto.size() <= pMaximo) {
    std::string inteiro = pMascarar(pTexto);
    if (inteiro.size() <= pMaximo) return inteiro;
  }
  const std::string mascarado = pMascarar(Inicio(pTexto, pMaximo + kMargemMascara));
  const std::string nota = fmt::format("\r\n[texto truncado: {} bytes no total]", pTexto.size());
  const size_t cabe = pMaximo > nota.size() ? pMaximo - nota.size() : 0;
  const size_t longe = mascarado.size() > kMargemMascara ? mascarado.size() - kMargemMascara : 0;
  return std::string(Inicio(mascarado, std::min(cabe, longe))) + nota;
}
