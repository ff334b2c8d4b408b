/*
 * Turns text of uncertain encoding into UTF-8 and converts between named character sets.
 * CaractereUtf8 recognises one well-formed UTF-8 character strictly. TextoUtf8 uses it to keep
 * valid runs and sends every other byte through AcrescentarCp1252, which Cp1252ParaUtf8 applies to
 * each byte. ConvertCharset wraps iconv, growing its output buffer as needed, and
 * IconvNameOfFirebirdCharset maps database set names to the names iconv takes. IsValidUtf8 and
 * Utf8Left judge characters only by their lead and continuation bits.
 */
#include "common/uCharset.h"

#include <iconv.h>
#include <cctype>
#include <cerrno>

#include "common/uException.h"
#include "common/uTextoAscii.h"

namespace {

// The length of the well-formed UTF-8 character at pTexto[i] (RFC 3629), or 0.
size_t CaractereUtf8(std::string_view pTexto, size_t i) {
  // Reads the byte k places after i; it is only called for k = 0 or after seguinte has confirmed
  // that k is inside the text.
  const auto b = [&](size_t k) { return static_cast<unsigned char>(pTexto[i + k]); };
  const unsigned char c = b(0);
  if (c < 0x80) return 1;
  const size_t resta = pTexto.size() - i;
  // True when byte k exists and has the continuation form 10xxxxxx.
  const auto seguinte = [&](size_t k) { return k < resta && (b(k) & 0xC0) == 0x80; };
  // C0 and C1 are left out because they can only start overlong two-byte forms.
  if (c >= 0xC2 && c <= 0xDF) return seguinte(1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (!seguinte(1) || !seguinte(2)) return 0;
    // E0 followed by a byte below A0 is an overlong form; ED followed by A0 or more encodes a
    // surrogate.
    if ((c == 0xE0 && b(1) < 0xA0) || (c == 0xED && b(1) >= 0xA0)) return 0;
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (!seguinte(1) || !seguinte(2) || !seguinte(3)) return 0;
    // F0 followed by a byte below 90 is overlong; F4 followed by 90 or more lies beyond U+10FFFF.
    // Leads F5 to FF and stray continuation bytes reach the final return 0.
    if ((c == 0xF0 && b(1) < 0x90) || (c == 0xF4 && b(1) >= 0x90)) return 0;
    return 4;
  }
  return 0;
}

// Indexed by byte minus 0x80. Bytes below 0x80 and from 0xA0 up equal their own code point, so
// they need no table.
constexpr char32_t kFaixa80Cp1252[32] = {
    0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};

void AcrescentarCp1252(std::string& pSaida, unsigned char pByte) {
  // Byte 0xE7 is outside the table range, so c = 0xE7 and it goes out as the two bytes C3 A7.
  const char32_t c = pByte >= 0x80 && pByte < 0xA0 ? kFaixa80Cp1252[pByte - 0x80] : pByte;
  if (c < 0x80) {
    pSaida += static_cast<char>(c);
  } else if (c < 0x800) {
    pSaida += static_cast<char>(0xC0 | (c >> 6));
    pSaida += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    pSaida += static_cast<char>(0xE0 | (c >> 12));
    pSaida += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    pSaida += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::string Cp1252ParaUtf8(std::string_view pTexto) {
  std::string r;
  // Reserves 1.5 times the input: ASCII stays one byte, and other bytes grow to two or three.
  r.reserve(pTexto.size() + pTexto.size() / 2);
  for (const char c : pTexto) AcrescentarCp1252(r, static_cast<unsigned char>(c));
  return r;
}

std::string TextoUtf8(std::string_view pTexto) {
  // First pass: finds the longest prefix of well-formed characters.
  size_t i = 0;
  while (i < pTexto.size()) {
    const size_t n = CaractereUtf8(pTexto, i);
    if (n == 0) break;
    i += n;
  }
  // Fully valid text is returned as a plain copy, with no per-character work.
  if (i == pTexto.size()) return std::string(pTexto);
  // The valid prefix is kept as it is; from the first bad byte on, each position is judged again.
  std::string r(pTexto.substr(0, i));
  r.reserve(pTexto.size() + 16);
  while (i < pTexto.size()) {
    const size_t n = CaractereUtf8(pTexto, i);
    if (n == 0) {
      // A bad byte is converted alone and the scan resumes at the very next byte. In "Servi\xe7o",
      // E7 is followed by 'o', which is no continuation byte, so it becomes C3 A7.
      AcrescentarCp1252(r, static_cast<unsigned char>(pTexto[i++]));
    } else {
      r.append(pTexto.substr(i, n));
      i += n;
    }
  }
  return r;
}

std::string ConvertCharset(const std::string& pText, const std::string& pFrom,
                           const std::string& pTo) {
  // Empty text returns early, without opening a converter.
  if (pText.empty()) return pText;
  iconv_t cd = iconv_open(pTo.c_str(), pFrom.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1))
    throw Exception("Conjunto de caracteres não suportado: " + pFrom + " -> " + pTo);
  // Starts with 4 output bytes per input byte plus 16; E2BIG doubles the buffer below.
  std::string out(pText.size() * 4 + 16, '\0');
  char* in = const_cast<char*>(pText.data());
  size_t inLeft = pText.size();
  char* outPtr = out.data();
  size_t outLeft = out.size();
  while (inLeft > 0) {
    // iconv moves in/inLeft and outPtr/outLeft forward by what it converted, so each retry
    // continues where the last call stopped.
    if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) {
      if (errno == E2BIG) {
        // Resizing may move the buffer, so the write position is kept as an offset and both
        // pointers are rebuilt from it.
        const size_t used = static_cast<size_t>(outPtr - out.data());
        out.resize(out.size() * 2);
        outPtr = out.data() + used;
        outLeft = out.size() - used;
        continue;
      }
      // Any other error raises, citing the offset of the first unconverted input byte.
      const size_t at = pText.size() - inLeft;
      iconv_close(cd);
      throw Exception("Texto não pode ser convertido de " + pFrom + " para " + pTo + " (posição " +
                      std::to_string(at) + ")");
    }
  }
  iconv_close(cd);
  // Cuts off the unused tail of the over-sized buffer.
  out.resize(static_cast<size_t>(outPtr - out.data()));
  return out;
}

std::string IconvNameOfFirebirdCharset(const std::string& pFirebirdName) {
  // Compared upper-cased, so "win1252" matches like "WIN1252".
  const std::string n = UpperAscii(pFirebirdName);
  if (n.empty() || n == "UTF8" || n == "UTF-8" || n == "UNICODE_FSS" || n == "NONE" ||
      n == "OCTETS" || n == "ASCII")
    return {};
  // "WIN1252" becomes "CP1252" and "DOS850" becomes "CP850".
  if (n.rfind("WIN", 0) == 0) return "CP" + n.substr(3);
  if (n.rfind("DOS", 0) == 0) return "CP" + n.substr(3);
  // "ISO8859_1" becomes "ISO-8859-1".
  if (n.rfind("ISO8859_", 0) == 0) return "ISO-8859-" + n.substr(8);
  if (n.rfind("KOI8", 0) == 0) return "KOI8-" + n.substr(5);
  // Any other name goes to iconv upper-cased and otherwise as it is.
  return n;
}

bool IsValidUtf8(const std::string& pText) {
  size_t i = 0;
  const size_t n = pText.size();
  while (i < n) {
    const unsigned char c = static_cast<unsigned char>(pText[i]);
    // The length comes only from the lead byte's high bits. Overlong forms and surrogates pass
    // here, although CaractereUtf8 rejects them.
    size_t len = c < 0x80           ? 1
                 : (c >> 5) == 0x6  ? 2
                 : (c >> 4) == 0xE  ? 3
                 : (c >> 3) == 0x1E ? 4
                                    : 0;
    // A character cut off by the end of the text fails.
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
    // Counts lead bytes only. With pCount = 1 and "éa", the lead at 0 makes chars 1, byte 1 is a
    // continuation, and the lead at 2 cuts the text to "é". With pCount = 0 the result is empty.
    if ((static_cast<unsigned char>(pText[i]) & 0xC0) != 0x80) {
      if (chars == pCount) return pText.substr(0, i);
      ++chars;
    }
  }
  // Text with no more than pCount characters comes back whole.
  return pText;
}
