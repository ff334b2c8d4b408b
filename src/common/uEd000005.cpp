/*
 * Capitalises words by code point and rounds numbers with a small upward nudge.
 * PrimeiraLetraMaiscula works on decoded code points so that multi-byte letters are trimmed and
 * lower-cased whole, and FM passes its nudged value on to detail::ArredondarDecimal.
 */
#include "common/uEd000005.h"

#include <algorithm>

#include "common/uFuncoesUteis.h"
#include "common/uUtf8.h"

std::string TUtil::PrimeiraLetraMaiscula(const std::string& Str) {
  std::u32string s = Utf8ToCodePoints(Str);
  // Trims every code point up to U+0020, so control characters go as well as blanks.
  auto isTrimmed = [](char32_t c) { return c <= U' '; };
  const auto first = std::find_if_not(s.begin(), s.end(), isTrimmed);
  const auto last = std::find_if_not(s.rbegin(), s.rend(), isTrimmed).base();
  s = first < last ? std::u32string(first, last) : std::u32string();
  for (char32_t& c : s) c = LowerCaseCodePoint(c);
  for (size_t i = 0; i < s.size(); ++i)
    if ((i == 0 || s[i - 1] == U' ') && s[i] >= U'a' && s[i] <= U'z') s[i] -= 0x20;
  return CodePointsToUtf8(s);
}

double uEd000005::FM(double NUMERO, uint8_t CASADEC) {
  // 1e-11 is added to the number before it goes to ArredondarDecimal.
  return detail::ArredondarDecimal(NUMERO + 0.00000000001, CASADEC);
}
