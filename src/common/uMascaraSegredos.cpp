#include "common/uMascaraSegredos.h"

#include "common/uTextoAscii.h"
#include "common/uUtf8.h"

#include <algorithm>
#include <array>
#include <mutex>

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

bool PodeComecar(char c, char pPrimeiro) {
  return c == pPrimeiro || c == '%' || c == '+' || c == '\\';
}

// Where the text from i on ends that spells pSecret from k on, each character as such,
// percent-encoded (either case of hex, '+' for a blank) or JSON-escaped; npos when none.
size_t Casa(std::string_view s, size_t i, std::string_view pSecret, size_t k) {
  if (k == pSecret.size()) return i;
  if (i >= s.size()) return std::string::npos;
  const char want = pSecret[k];
  size_t r = std::string::npos;
  if (s[i] == want) r = Casa(s, i + 1, pSecret, k + 1);
  if (r == std::string::npos && Percent(s, i) == static_cast<unsigned char>(want))
    r = Casa(s, i + 3, pSecret, k + 1);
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
      const std::string bytes = CodePointsToUtf8(std::u32string(1, static_cast<char32_t>(cp)));
      if (pSecret.substr(k, bytes.size()) == bytes) r = Casa(s, i + len, pSecret, k + bytes.size());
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

// Whether a word character, as such or encoded, ends just before pos.
bool PalavraAntes(std::string_view s, size_t pos) {
  if (pos == 0) return false;
  if (pos >= 3 && Percent(s, pos - 3) >= 0)
    return EhPalavra(static_cast<char>(Percent(s, pos - 3)));
  if (pos >= 6 && Unicode(s, pos - 6) >= 0)
    return Unicode(s, pos - 6) >= 0x80 || EhPalavra(static_cast<char>(Unicode(s, pos - 6)));
  if (pos >= 2 && s[pos - 2] == '\\' && Escape(s[pos - 1])) return false;
  return EhPalavra(s[pos - 1]);
}

// Whether a word character, as such or encoded, starts at pos.
bool PalavraDepois(std::string_view s, size_t pos) {
  if (pos >= s.size()) return false;
  if (Percent(s, pos) >= 0) return EhPalavra(static_cast<char>(Percent(s, pos)));
  if (Unicode(s, pos) >= 0)
    return Unicode(s, pos) >= 0x80 || EhPalavra(static_cast<char>(Unicode(s, pos)));
  if (s[pos] == '\\') return false;
  return EhPalavra(s[pos]);
}

}  // namespace

bool NomeDeSegredo(std::string_view pNome) {
  const std::string lower = LowerAscii(std::string(pNome));
  for (const auto word : kSecretWords)
    if (lower.find(word) != std::string::npos) return true;
  return false;
}

namespace {

std::mutex& MutexDosSegredos() {
  static std::mutex m;
  return m;
}
std::vector<std::string>& SegredosRegistrados() {
  static std::vector<std::string> v;
  return v;
}

std::string MascararPadroes(std::string s) {
  MaskUserInfo(s);
  MaskNamedValues(s);
  return s;
}

}  // namespace

void RegistrarSegredo(const std::string& pSegredo) {
  if (pSegredo.empty()) return;
  std::lock_guard lock(MutexDosSegredos());
  auto& v = SegredosRegistrados();
  if (std::find(v.begin(), v.end(), pSegredo) == v.end()) v.push_back(pSegredo);
}

std::string MascararSegredos(std::string_view pTexto) { return MascararSegredos(pTexto, {}); }

std::string MascararSegredos(std::string_view pTexto, const std::vector<std::string>& pSegredos) {
  std::vector<std::string> segredos = pSegredos;
  {
    std::lock_guard lock(MutexDosSegredos());
    const auto& registrados = SegredosRegistrados();
    segredos.insert(segredos.end(), registrados.begin(), registrados.end());
  }
  std::string s(pTexto);
  for (const auto& secret : segredos) {
    if (secret.empty()) continue;
    const bool curto = secret.size() < kSegredoCurto;
    size_t at = 0;
    while (at < s.size()) {
      const size_t end = PodeComecar(s[at], secret[0]) ? Casa(s, at, secret, 0) : std::string::npos;
      const bool valor = end != std::string::npos &&
                         (!curto || ((!EhPalavra(secret.front()) || !PalavraAntes(s, at)) &&
                                     (!EhPalavra(secret.back()) || !PalavraDepois(s, end))));
      at = valor ? MaskRange(s, at, end) : at + 1;
    }
  }
  return MascararPadroes(std::move(s));
}
