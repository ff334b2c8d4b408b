/*
 * Byte-by-byte ASCII case mapping: UTF-8 bytes, all 0x80 or above, fall outside both letter ranges
 * and pass unchanged.
 */
#include "common/uTextoAscii.h"

#include <algorithm>

namespace {

char UpperChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char LowerChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string UpperAscii(std::string pText) {
  for (char& c : pText) c = UpperChar(c);
  return pText;
}

std::string LowerAscii(std::string pText) {
  for (char& c : pText) c = LowerChar(c);
  return pText;
}

// Unequal sizes fail before any byte is read; "ação" and "AÇÃO" differ, as only ASCII letters
// fold.
bool SameTextAscii(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return LowerChar(x) == LowerChar(y);
         });
}
