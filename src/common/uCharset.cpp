#include "common/uCharset.h"

#include <iconv.h>
#include <cctype>
#include <cerrno>

#include "common/uException.h"
#include "common/uTextoAscii.h"

namespace {}  // namespace

std::string ConvertCharset(const std::string& pText, const std::string& pFrom,
                           const std::string& pTo) {
  if (pText.empty()) return pText;
  iconv_t cd = iconv_open(pTo.c_str(), pFrom.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1))
    throw Exception("Conjunto de caracteres não suportado: " + pFrom + " -> " + pTo);
  std::string out(pText.size() * 4 + 16, '\0');
  char* in = const_cast<char*>(pText.data());
  size_t inLeft = pText.size();
  char* outPtr = out.data();
  size_t outLeft = out.size();
  while (inLeft > 0) {
    if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) {
      if (errno == E2BIG) {
        const size_t used = static_cast<size_t>(outPtr - out.data());
        out.resize(out.size() * 2);
        outPtr = out.data() + used;
        outLeft = out.size() - used;
        continue;
      }
      const size_t at = pText.size() - inLeft;
      iconv_close(cd);
      throw Exception("Texto não pode ser convertido de " + pFrom + " para " + pTo + " (posição " +
                      std::to_string(at) + ")");
    }
  }
  iconv_close(cd);
  out.resize(static_cast<size_t>(outPtr - out.data()));
  return out;
}

std::string IconvNameOfFirebirdCharset(const std::string& pFirebirdName) {
  const std::string n = UpperAscii(pFirebirdName);
  if (n.empty() || n == "UTF8" || n == "UTF-8" || n == "UNICODE_FSS" || n == "NONE" ||
      n == "OCTETS" || n == "ASCII")
    return {};
  if (n.rfind("WIN", 0) == 0) return "CP" + n.substr(3);
  if (n.rfind("DOS", 0) == 0) return "CP" + n.substr(3);
  if (n.rfind("ISO8859_", 0) == 0) return "ISO-8859-" + n.substr(8);
  if (n.rfind("KOI8", 0) == 0) return "KOI8-" + n.substr(5);
  return n;
}

bool IsValidUtf8(const std::string& pText) {
  size_t i = 0;
  const size_t n = pText.size();
  while (i < n) {
    const unsigned char c = static_cast<unsigned char>(pText[i]);
    size_t len = c < 0x80           ? 1
                 : (c >> 5) == 0x6  ? 2
                 : (c >> 4) == 0xE  ? 3
                 : (c >> 3) == 0x1E ? 4
                                    : 0;
    if (len == 0 || i + len > n) return false;
    for (size_t k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(pText[i + k]) & 0xC0) != 0x80) return false;
    i += len;
  }
  return true;
}

std::string Utf8Left(const std::string& pText, size_t pCount) {
  size_t chars = 0;
  for (size_t i = 0; i < pText.size(); ++i) {
    if ((static_cast<unsigned char>(pText[i]) & 0xC0) != 0x80) {
      if (chars == pCount) return pText.substr(0, i);
      ++chars;
    }
  }
  return pText;
}
