#include "common/uMascaraSegredos.h"

#include "common/uTextoAscii.h"

#include <array>

namespace {

constexpr std::array<std::string_view, 8> kSecretWords = {"pass",   "pwd", "senha", "token",
                                                          "secret", "key", "auth",  "cookie"};

bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

bool IsSecretName(std::string_view pName) {
  const std::string lower = LowerAscii(std::string(pName));
  for (const auto word : kSecretWords)
    if (lower.find(word) != std::string::npos) return true;
  return false;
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
    if (!IsSecretName(std::string_view(s).substr(nameStart, nameEnd - nameStart))) continue;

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

}  // namespace

std::string MascararSegredos(std::string_view pTexto) {
  std::string s(pTexto);
  MaskUserInfo(s);
  MaskNamedValues(s);
  return s;
}

std::string MascararSegredos(std::string_view pTexto, const std::vector<std::string>& pSegredos) {
  std::string s(pTexto);
  for (const auto& secret : pSegredos) {
    if (secret.empty()) continue;
    size_t at = 0;
    while ((at = s.find(secret, at)) != std::string::npos)
      at = MaskRange(s, at, at + secret.size());
  }
  return MascararSegredos(s);
}
