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

// A stretch [first, second) of a text to be masked.
using TTrecho = std::pair<size_t, size_t>;
using TTrechos = std::vector<TTrecho>;

// The text with every stretch masked; stretches that overlap are masked as one.
std::string Mascarado(std::string_view s, TTrechos pTrechos) {
  if (pTrechos.empty()) return std::string(s);
  std::sort(pTrechos.begin(), pTrechos.end());
  std::string r;
  r.reserve(s.size());
  size_t at = 0;
  for (size_t i = 0; i < pTrechos.size();) {
    const size_t de = pTrechos[i].first;
    size_t ate = pTrechos[i].second;
    for (++i; i < pTrechos.size() && pTrechos[i].first < ate; ++i)
      ate = std::max(ate, pTrechos[i].second);
    if (ate <= de) continue;
    r.append(s.substr(at, de - at));
    r += MASCARA_SEGREDO;
    at = ate;
  }
  r.append(s.substr(at));
  return r;
}

// The password of each "scheme://user:pass@" address.
void SenhasDeEndereco(std::string_view s, TTrechos& r) {
  size_t from = 0;
  while ((from = s.find("://", from)) != std::string::npos) {
    const size_t start = from + 3;
    size_t end = start;
    while (end < s.size() && s[end] != '/' && s[end] != '?' && s[end] != '#' && s[end] != ' ' &&
           s[end] != '\r' && s[end] != '\n' && s[end] != '"' && s[end] != '\'')
      ++end;
    const std::string_view autoridade = s.substr(start, end - start);
    const size_t at = autoridade.rfind('@');
    if (at != std::string::npos) {
      const size_t colon = autoridade.substr(0, at).find(':');
      if (colon != std::string::npos && at > colon + 1)
        r.push_back({start + colon + 1, start + at});
    }
    from = end;
  }
}

// The value of each key named like a secret: a query or form pair, a header line, a JSON
// member or an XML element.
void ValoresNomeados(std::string_view s, TTrechos& r) {
  const auto valor = [&r](size_t pDe, size_t pAte) {
    if (pAte > pDe) r.push_back({pDe, pAte});
    return std::max(pDe, pAte);
  };
  size_t i = 0;
  while (i < s.size()) {
    if (!IsNameChar(s[i])) {
      ++i;
      continue;
    }
    const size_t nameStart = i;
    while (i < s.size() && IsNameChar(s[i])) ++i;
    const size_t nameEnd = i;
    if (!NomeDeSegredo(s.substr(nameStart, nameEnd - nameStart))) continue;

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
        i = valor(p + 1, q);
      } else if (p < s.size() && s[p] != '{' && s[p] != '[') {
        size_t q = p;
        while (q < s.size() && s[q] != ',' && s[q] != '}' && s[q] != ']' && !IsBlank(s[q]) &&
               s[q] != '\r' && s[q] != '\n')
          ++q;
        i = valor(p, q);
      }
      continue;
    }
    if (p < s.size() && s[p] == '=') {
      size_t q = p + 1;
      while (q < s.size() && !EndsPairValue(s[q])) ++q;
      i = valor(p + 1, q);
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
        i = valor(close + 1, next == std::string::npos ? s.size() : next);
      }
      continue;
    }
    if (p < s.size() && s[p] == ':' && StartsLine(s, nameStart)) {
      ++p;
      while (p < s.size() && IsBlank(s[p])) ++p;
      size_t q = p;
      while (q < s.size() && s[q] != '\r' && s[q] != '\n') ++q;
      i = valor(p, q);
    }
  }
}

// Where a credential's value stands: an address's password and the values of keys named
// like a secret.
TTrechos ValoresDeCredencial(std::string_view s) {
  TTrechos r;
  SenhasDeEndereco(s, r);
  ValoresNomeados(s, r);
  return r;
}

// --- known secret values ---------------------------------------------------------------

// Secrets shorter than this are masked only where they stand as a value of their own: a
// short password may well occur inside an unrelated word or number.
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

// The byte of "%25HH" at i (percent-encoded twice), or -1.
int PercentDuplo(std::string_view s, size_t i) {
  if (Percent(s, i) != '%' || i + 4 >= s.size() || Hex(s[i + 3]) < 0 || Hex(s[i + 4]) < 0)
    return -1;
  return Hex(s[i + 3]) * 16 + Hex(s[i + 4]);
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

// HTML's names of the Latin-1 characters U+00A0 to U+00FF, in order (PHP's htmlentities
// writes them in error pages).
constexpr std::array<std::string_view, 96> kEntidadesLatin1 = {
    "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",
    "copy",   "ordf",   "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn",
    "sup2",   "sup3",   "acute",  "micro",  "para",   "middot", "cedil",  "sup1",   "ordm",
    "raquo",  "frac14", "frac12", "frac34", "iquest", "Agrave", "Aacute", "Acirc",  "Atilde",
    "Auml",   "Aring",  "AElig",  "Ccedil", "Egrave", "Eacute", "Ecirc",  "Euml",   "Igrave",
    "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde",
    "Ouml",   "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",
    "szlig",  "agrave", "aacute", "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil",
    "egrave", "eacute", "ecirc",  "euml",   "igrave", "iacute", "icirc",  "iuml",   "eth",
    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide", "oslash", "ugrave",
    "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml"};

// An XML or HTML reference at i ("&amp;", "&lt;", "&gt;", "&quot;", "&apos;" in any case,
// HTML's Latin-1 names and "&euro;" as written, "&#NN;" and "&#xHH;"): the code point it
// stands for and its length.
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
  } else if (nome == "euro") {
    cp = 0x20AC;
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
    const auto* achado = std::find(kEntidadesLatin1.begin(), kEntidadesLatin1.end(), nome);
    if (achado == kEntidadesLatin1.end()) return {};
    cp = 0xA0 + (achado - kEntidadesLatin1.begin());
  }
  return {cp, fim + 1};
}

std::string Utf8(long pCodigo) {
  return CodePointsToUtf8(std::u32string(1, static_cast<char32_t>(pCodigo)));
}

// A line break at i, as text wraps: CR, LF or a quoted-printable soft break ("=" and one).
bool QuebraDeLinha(std::string_view s, size_t i) {
  if (i < s.size() && (s[i] == '\r' || s[i] == '\n')) return true;
  return i + 1 < s.size() && s[i] == '=' && (s[i + 1] == '\r' || s[i + 1] == '\n');
}

// Each way the text at i spells the secret's bytes from k on: pPasso(next i, next k). A
// character as such (ASCII letters in either case), percent-encoded once or twice (either
// case of hex, '+' for a blank), JSON-escaped, as an XML/HTML reference; between two of
// the secret's bytes, a line break spells nothing.
template <class F>
void Passos(std::string_view s, size_t i, std::string_view pSecret, size_t k, F&& pPasso) {
  const char want = pSecret[k];
  const char c = s[i];
  if (Igual(c, want)) pPasso(i + 1, k + 1);
  if (c == '%') {
    if (const int b = Percent(s, i); b >= 0 && Igual(static_cast<char>(b), want))
      pPasso(i + 3, k + 1);
    if (const int b = PercentDuplo(s, i); b >= 0 && Igual(static_cast<char>(b), want))
      pPasso(i + 5, k + 1);
  }
  if (c == '+' && want == ' ') pPasso(i + 1, k + 1);
  if (c == '\\' && i + 1 < s.size()) {
    if (Escape(s[i + 1]) != 0 && Escape(s[i + 1]) == want) {
      pPasso(i + 2, k + 1);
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
      if (ComecaCom(pSecret, k, bytes)) pPasso(i + len, k + bytes.size());
    }
  }
  if (c == '&') {
    const TReferencia ref = Referencia(s, i);
    if (ref.Codigo >= 0) {
      const std::string bytes = Utf8(ref.Codigo);
      if (ComecaCom(pSecret, k, bytes)) pPasso(i + ref.Tamanho, k + bytes.size());
    }
  }
  if (k > 0 && QuebraDeLinha(s, i)) pPasso(i + 1, k);
}

// Text read by the longest step above (a reference or a surrogate pair), and one more.
constexpr size_t kJanela = 13;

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

// Where a spelling found counts: anywhere, where no word adjoins it, or only as the whole
// text looked at.
enum class TOnde { Qualquer, Isolado, Inteiro };

// Every stretch of s that spells pSecret (Passos). One pass over the text, carrying for
// each byte of the secret the earliest start that reaches it at each of the next few
// positions: the time is the text's length times the secret's at most, whatever the two
// hold, and a stretch inside one found is masked with it.
void AcharGrafia(std::string_view s, std::string_view pSecret, TOnde pOnde, TTrechos& r) {
  constexpr size_t NADA = std::string::npos;
  const size_t n = pSecret.size();
  std::array<bool, 256> inicio{};
  for (const char c : {pSecret[0], '%', '+', '\\', '&'}) {
    inicio[static_cast<unsigned char>(c)] = true;
    inicio[static_cast<unsigned char>(Minuscula(c))] = true;
    if (c >= 'a' && c <= 'z') inicio[static_cast<unsigned char>(c - 'a' + 'A')] = true;
  }
  std::vector<size_t> de(kJanela * n, NADA);  // the start reaching byte k, per position
  std::array<size_t, kJanela> usados{};       // bytes k < usados are set, per position
  const size_t fim = pOnde == TOnde::Inteiro ? std::min<size_t>(s.size(), 1) : s.size();
  for (size_t i = 0; i < s.size(); ++i) {
    const size_t vaga = i % kJanela;
    size_t* linha = &de[vaga * n];
    if (i < fim && inicio[static_cast<unsigned char>(s[i])] &&
        (pOnde != TOnde::Isolado || !EhPalavra(pSecret.front()) || !PalavraAntes(s, i))) {
      linha[0] = i;
      usados[vaga] = std::max<size_t>(usados[vaga], 1);
    }
    const size_t ate = usados[vaga];
    usados[vaga] = 0;
    for (size_t k = 0; k < ate; ++k) {
      const size_t comeco = linha[k];
      if (comeco == NADA) continue;
      linha[k] = NADA;
      Passos(s, i, pSecret, k, [&](size_t pProximo, size_t pK) {
        if (pK == n) {
          const bool vale = pOnde == TOnde::Inteiro ? pProximo == s.size()
                            : pOnde == TOnde::Isolado
                                ? !EhPalavra(pSecret.back()) || !PalavraDepois(s, pProximo)
                                : true;
          if (vale) r.push_back({comeco, pProximo});
          return;
        }
        if (pProximo >= s.size()) return;
        const size_t v = pProximo % kJanela;
        size_t& d = de[v * n + pK];
        d = std::min(d, comeco);
        usados[v] = std::max(usados[v], pK + 1);
      });
    }
  }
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

int ValorBase64(char c) {
  if (c == '-') return 62;
  if (c == '_') return 63;
  const size_t p = kBase64.find(c);
  return p == std::string_view::npos ? -1 : static_cast<int>(p);
}

std::string DeBase64(std::string_view pLetras) {
  std::string r;
  uint32_t bits = 0;
  int n = 0;
  for (const char c : pLetras) {
    bits = (bits << 6) | static_cast<uint32_t>(ValorBase64(c));
    n += 6;
    if (n >= 8) {
      n -= 8;
      r += static_cast<char>((bits >> n) & 0xFF);
    }
  }
  return r;
}

// A pattern and its KMP failure table: a form is looked for in linear time.
struct TPadrao {
  std::string Texto;
  std::vector<size_t> Falha;

  explicit TPadrao(std::string pTexto) : Texto(std::move(pTexto)), Falha(Texto.size(), 0) {
    for (size_t i = 1, k = 0; i < Texto.size(); ++i) {
      while (k > 0 && Texto[i] != Texto[k]) k = Falha[k - 1];
      if (Texto[i] == Texto[k]) ++k;
      Falha[i] = k;
    }
  }
  bool Em(std::string_view s) const {
    for (size_t i = 0, k = 0; i < s.size(); ++i) {
      while (k > 0 && s[i] != Texto[k]) k = Falha[k - 1];
      if (s[i] == Texto[k] && ++k == Texto.size()) return true;
    }
    return false;
  }
};

// The characters of the base64 of any text holding pSecret that depend on the secret alone,
// for each of its three places in a 3-byte group, in the standard and the URL alphabet:
// found in a base64 run, they give the secret away (a Basic "user:password" included).
std::vector<TPadrao> FormasBase64(std::string_view pSecret) {
  std::vector<TPadrao> r;
  for (size_t a = 0; a < 3; ++a) {
    const std::string codificado = Base64(std::string(a, '\0') + std::string(pSecret));
    const size_t de = (8 * a + 5) / 6;
    const size_t ate = (8 * (a + pSecret.size())) / 6;  // exclusive
    if (ate <= de) continue;
    std::string forma = codificado.substr(de, ate - de);
    r.emplace_back(forma);
    for (char& c : forma) c = c == '+' ? '-' : c == '/' ? '_' : c;
    if (forma != r.back().Texto) r.emplace_back(forma);
  }
  return r;
}

// A base64 run of a text: where it stands (with its '=' padding) and its letters. A run
// goes on across a line break (CR, LF, CR LF, or a soft "=" break) after a full line of
// it, as MIME, PEM and SOAP stacks wrap base64 at 64 or 76 columns.
struct TCorrida {
  size_t De = 0, Ate = 0;
  std::string Letras;
};

// Letters a line holds before a break for the run to go on past it.
constexpr size_t kLinhaBase64 = 40;

std::vector<TCorrida> CorridasBase64(std::string_view s) {
  std::vector<TCorrida> r;
  size_t i = 0;
  while (i < s.size()) {
    if (!EhBase64(s[i])) {
      ++i;
      continue;
    }
    TCorrida c;
    c.De = i;
    for (;;) {
      const size_t linha = i;
      while (i < s.size() && EhBase64(s[i])) c.Letras += s[i++];
      if (i - linha < kLinhaBase64) break;
      size_t q = i < s.size() && s[i] == '=' ? i + 1 : i;
      const size_t quebra = q;
      if (q < s.size() && s[q] == '\r') ++q;
      if (q < s.size() && s[q] == '\n') ++q;
      // The next line goes on with the run, or holds its padding alone.
      if (q == quebra || q >= s.size() || (!EhBase64(s[q]) && s[q] != '=')) break;
      i = q;
    }
    while (i < s.size() && s[i] == '=') ++i;
    c.Ate = i;
    r.push_back(std::move(c));
  }
  return r;
}

// Whether the run stands after "Basic " (any case), as a Basic pair does.
bool DepoisDeBasic(std::string_view s, const TCorrida& pCorrida) {
  constexpr std::string_view basic = "basic ";
  if (pCorrida.De < basic.size()) return false;
  for (size_t k = 0; k < basic.size(); ++k)
    if (Minuscula(s[pCorrida.De - basic.size() + k]) != basic[k]) return false;
  return true;
}

// A secret as masking looks for it, made once when it is registered.
struct TSegredo {
  std::string Valor;
  std::vector<std::string> Grafias;  // the value, and its upper case where it is not ASCII
  std::vector<TPadrao> Base64;
  TOnde Onde = TOnde::Qualquer;
  bool Credencial = false;  // too short to look for anywhere: only in a credential's value
};

TSegredo Preparar(const std::string& pSegredo) {
  TSegredo s;
  s.Valor = pSegredo;
  s.Credencial = pSegredo.size() < SEGREDO_CURTO_BYTES;
  s.Onde = s.Credencial                      ? TOnde::Inteiro
           : pSegredo.size() < kSegredoCurto ? TOnde::Isolado
                                             : TOnde::Qualquer;
  s.Grafias.push_back(pSegredo);
  const std::string maiusculas = UpperCaseUtf8(pSegredo);
  if (maiusculas != UpperAscii(pSegredo)) s.Grafias.push_back(maiusculas);
  // A short secret's base64 is a few characters that any base64 text may hold.
  if (pSegredo.size() >= kSegredoCurto) s.Base64 = FormasBase64(pSegredo);
  return s;
}

// What masking needs of a text, worked out once for all the secrets.
struct TAnalise {
  std::string_view Texto;
  std::vector<TCorrida> Corridas;
  TTrechos Credenciais;
};

void AcharSegredo(const TAnalise& a, const TSegredo& pSegredo, TTrechos& r) {
  for (const auto& grafia : pSegredo.Grafias) {
    if (!pSegredo.Credencial) {
      AcharGrafia(a.Texto, grafia, pSegredo.Onde, r);
      continue;
    }
    for (const auto& [de, ate] : a.Credenciais) {
      TTrechos achados;
      AcharGrafia(a.Texto.substr(de, ate - de), grafia, TOnde::Inteiro, achados);
      if (!achados.empty()) r.push_back({de, ate});
    }
  }
  // The whole base64 run that holds a form is masked: the rest of it encodes the secret's
  // neighbours in the same groups. A Basic pair whose password is the secret, whatever its
  // length, likewise.
  for (const auto& c : a.Corridas) {
    bool achado = std::any_of(pSegredo.Base64.begin(), pSegredo.Base64.end(),
                              [&](const TPadrao& f) { return f.Em(c.Letras); });
    if (!achado && DepoisDeBasic(a.Texto, c)) {
      const std::string par = DeBase64(c.Letras);
      const size_t doisPontos = par.find(':');
      achado = doisPontos != std::string::npos && par.substr(doisPontos + 1) == pSegredo.Valor;
    }
    if (achado) r.push_back({c.De, c.Ate});
  }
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

thread_local size_t tCurtosRegistrados = 0;

std::string MascararPadroes(std::string_view s) { return Mascarado(s, ValoresDeCredencial(s)); }

std::string MascararConhecidos(std::string_view pTexto, const std::vector<std::string>& pSegredos) {
  const std::shared_ptr<const TSegredos> registrados = Registrados();
  std::vector<TSegredo> outros;
  for (const auto& segredo : pSegredos) {
    if (segredo.empty()) continue;
    const bool conhecido = std::any_of(registrados->begin(), registrados->end(),
                                       [&](const TSegredo& r) { return r.Valor == segredo; });
    if (!conhecido) outros.push_back(Preparar(segredo));
  }
  if (registrados->empty() && outros.empty()) return std::string(pTexto);
  TAnalise a{pTexto, CorridasBase64(pTexto), {}};
  const auto credencial = [](const TSegredo& s) { return s.Credencial; };
  if (std::any_of(registrados->begin(), registrados->end(), credencial) ||
      std::any_of(outros.begin(), outros.end(), credencial))
    a.Credenciais = ValoresDeCredencial(pTexto);
  TTrechos trechos;
  for (const auto& segredo : outros) AcharSegredo(a, segredo, trechos);
  for (const auto& segredo : *registrados) AcharSegredo(a, segredo, trechos);
  return Mascarado(pTexto, std::move(trechos));
}

// The first pBytes of the text at most, not cutting a UTF-8 character.
std::string_view Inicio(std::string_view pTexto, size_t pBytes) {
  if (pTexto.size() <= pBytes) return pTexto;
  size_t corte = pBytes;
  while (corte > 0 && (static_cast<unsigned char>(pTexto[corte]) & 0xC0) == 0x80) --corte;
  return pTexto.substr(0, corte);
}

// Masking sees this much past a cut, and what is kept stays this far from the end of what
// was masked, so a secret across the cut is found and never shown in part: at least
// kMargemMascara, and room for the longest spelling of the longest secret (a byte is at most
// 6 as "&#NNN;" or "%25XX", a line break inside it adds 3).
constexpr size_t kMargemMascara = 1024;
constexpr size_t kBytesPorByteDeGrafia = 8;

size_t Margem(size_t pMaiorSegredo) {
  return std::max(kMargemMascara, pMaiorSegredo * kBytesPorByteDeGrafia + 16);
}

size_t MaiorRegistrado() {
  size_t maior = 0;
  for (const auto& s : *Registrados()) maior = std::max(maior, s.Valor.size());
  return maior;
}

std::string Limitado(std::string_view pTexto, const TMascara& pMascarar, size_t pMaximo,
                     size_t pMaiorSegredo) {
  if (pTexto.size() <= pMaximo) {
    std::string inteiro = pMascarar(pTexto);
    if (inteiro.size() <= pMaximo) return inteiro;
  }
  const size_t margem = Margem(pMaiorSegredo);
  const std::string mascarado = pMascarar(Inicio(pTexto, pMaximo + margem));
  const std::string nota = fmt::format("\r\n[texto truncado: {} bytes no total]", pTexto.size());
  const size_t cabe = pMaximo > nota.size() ? pMaximo - nota.size() : 0;
  const size_t longe = mascarado.size() > margem ? mascarado.size() - margem : 0;
  return std::string(Inicio(mascarado, std::min(cabe, longe))) + nota;
}

}  // namespace

void RegistrarSegredo(const std::string& pSegredo) {
  if (pSegredo.empty()) return;
  if (pSegredo.size() < SEGREDO_CURTO_BYTES) ++tCurtosRegistrados;
  std::lock_guard lock(MutexDosSegredos());
  auto& atual = SegredosRegistrados();
  for (const auto& s : *atual)
    if (s.Valor == pSegredo) return;
  auto novos = std::make_shared<TSegredos>(*atual);
  novos->push_back(Preparar(pSegredo));
  atual = std::move(novos);
}

size_t SegredosCurtosRegistrados() { return tCurtosRegistrados; }

std::string MascararSegredos(std::string_view pTexto) { return MascararSegredos(pTexto, {}); }

std::string MascararSegredos(std::string_view pTexto, const std::vector<std::string>& pSegredos) {
  return MascararPadroes(MascararConhecidos(pTexto, pSegredos));
}

std::string MascararValoresSecretos(std::string_view pTexto,
                                    const std::vector<std::string>& pSegredos) {
  return MascararConhecidos(pTexto, pSegredos);
}

std::string TextoLimitado(std::string_view pTexto, const TMascara& pMascarar, size_t pMaximo) {
  return Limitado(pTexto, pMascarar, pMaximo, MaiorRegistrado());
}

std::string MascararLimitado(std::string_view pTexto, const std::vector<std::string>& pSegredos,
                             size_t pMaximo) {
  size_t maior = MaiorRegistrado();
  for (const auto& s : pSegredos) maior = std::max(maior, s.size());
  return Limitado(
      pTexto, [&](std::string_view pParte) { return MascararSegredos(pParte, pSegredos); }, pMaximo,
      maior);
}
