/*
 * Converts UTF-8 to code points and back so the case functions can work per character. Decoding
 * escapes each invalid byte as U+DC00 plus that byte, and encoding turns those escapes back into
 * the raw byte, so any byte string round-trips. The upper-case table is built once from
 * LowerCaseCodePoint, which keeps both directions consistent.
 */
#include "common/uUtf8.h"

#include <map>

namespace {

// Escapes land in U+DC80..U+DCFF, since bytes below 0x80 always decode as themselves; real
// surrogates are rejected on input, so these values never come from valid text.
constexpr char32_t kEscapeBase = 0xDC00;

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

std::u32string Utf8ToCodePoints(std::string_view pText) {
  std::u32string out;
  out.reserve(pText.size());
  size_t i = 0;
  const size_t n = pText.size();
  while (i < n) {
    const auto c = static_cast<unsigned char>(pText[i]);
    size_t len = 0;
    char32_t cp = 0;
    char32_t minimum = 0;
    if (c < 0x80) {
      len = 1;
      cp = c;
    } else if ((c >> 5) == 0x6) {
      len = 2;
      cp = c & 0x1F;
      minimum = 0x80;
    } else if ((c >> 4) == 0xE) {
      len = 3;
      cp = c & 0x0F;
      minimum = 0x800;
    } else if ((c >> 3) == 0x1E) {
      len = 4;
      cp = c & 0x07;
      minimum = 0x10000;
    }
    // The sequence must fit in the text and each following byte must be 10xxxxxx; "é" is C3 A9,
    // giving (0x03 << 6) | 0x29 = 0xE9.
    bool valid = len > 0 && i + len <= n;
    for (size_t k = 1; valid && k < len; ++k) {
      const auto next = static_cast<unsigned char>(pText[i + k]);
      if (!IsContinuation(next)) valid = false;
      cp = (cp << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not valid UTF-8 either.
    if (valid && (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) valid = false;
    // Only the lead byte is escaped and consumed; the next byte is decoded afresh, so a lone C3
    // before "a" gives U+DCC3 then "a".
    if (!valid) {
      out.push_back(kEscapeBase + c);
      ++i;
      continue;
    }
    out.push_back(cp);
    i += len;
  }
  return out;
}

std::string CodePointsToUtf8(std::u32string_view pText) {
  std::string out;
  out.reserve(pText.size());
  for (const char32_t cp : pText) {
    // Checked before the ranges below, so an escape is written as its single original byte and not
    // as a three-byte sequence.
    if (cp >= kEscapeBase + 0x80 && cp <= kEscapeBase + 0xFF) {
      out.push_back(static_cast<char>(cp - kEscapeBase));
    } else if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

char32_t LowerCaseCodePoint(char32_t c) {
  if (c < 0x80) return (c >= U'A' && c <= U'Z') ? c + 0x20 : c;
  // Latin-1: À..Þ except the multiplication sign.
  if (c >= 0xC0 && c <= 0xDE) return c == 0xD7 ? c : c + 0x20;
  // Latin Extended-A: upper/lower pairs, with the dotted capital I and the odd runs apart.
  if (c == 0x130) return U'i';
  // Even code points are the capitals in this run: U+0100 maps to U+0101.
  if (c >= 0x100 && c <= 0x137) return (c % 2 == 0) ? c + 1 : c;
  if (c >= 0x139 && c <= 0x148) return (c % 2 == 1) ? c + 1 : c;
  if (c >= 0x14A && c <= 0x177) return (c % 2 == 0) ? c + 1 : c;
  if (c == 0x178) return 0xFF;
  if (c >= 0x179 && c <= 0x17E) return (c % 2 == 1) ? c + 1 : c;
  // Greek.
  if (c == 0x386) return 0x3AC;
  if (c >= 0x388 && c <= 0x38A) return c + 37;
  if (c == 0x38C) return 0x3CC;
  if (c == 0x38E || c == 0x38F) return c + 63;
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 0x20;
  // Cyrillic.
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;
  if (c >= 0x410 && c <= 0x42F) return c + 0x20;
  return c;
}

std::string UpperCaseUtf8(std::string_view pText) {
  static const std::map<char32_t, char32_t> upper = [] {
    std::map<char32_t, char32_t> m;
    // Scanning upward, the first upper case found for a lower case wins: 'I' (0x49) comes before
    // U+0130, so "i" upper-cases to "I", not U+0130.
    for (char32_t c = 0; c < 0x530; ++c) {
      const char32_t lower = LowerCaseCodePoint(c);
      if (lower != c && !m.count(lower)) m[lower] = c;
    }
    return m;
  }();
  std::u32string text = Utf8ToCodePoints(pText);
  for (char32_t& c : text)
    if (auto it = upper.find(c); it != upper.end()) c = it->second;
  return CodePointsToUtf8(text);
}
