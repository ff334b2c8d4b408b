/*
 * Percent-encodes URL paths byte by byte: a byte outside the unreserved set becomes '%' plus two
 * upper-case hex digits, so a space gives "%20".
 */
#include "common/uUrl.h"

std::string CodificarSegmentoUrl(std::string_view pSegmento) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string r;
  r.reserve(pSegmento.size());
  for (const char c : pSegmento) {
    const auto b = static_cast<unsigned char>(c);
    if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' ||
        b == '.' || b == '_' || b == '~') {
      r += c;
    } else {
      r += '%';
      r += HEX[b >> 4];
      r += HEX[b & 0x0F];
    }
  }
  return r;
}

std::string CodificarCaminhoUrl(std::string_view pCaminho) {
  std::string r;
  r.reserve(pCaminho.size());
  // Each pass encodes up to the next '/', the final npos taking the rest; "/a//b/" keeps its empty
  // segments.
  for (size_t i = 0;;) {
    const size_t barra = pCaminho.find('/', i);
    r += CodificarSegmentoUrl(pCaminho.substr(i, barra - i));
    if (barra == std::string_view::npos) return r;
    r += '/';
    i = barra + 1;
  }
}
