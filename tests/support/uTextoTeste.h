#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>

#include "common/uException.h"

// A whole file's bytes; a file that cannot be read raises.
inline std::string LerArquivoTeste(const std::filesystem::path& pArquivo) {
  std::ifstream f(pArquivo, std::ios::binary);
  if (!f) throw std::runtime_error("cannot read " + pArquivo.string());
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// The message of the Exception pFazer raises, or "" when it raises none.
inline std::string ErroLevantado(const std::function<void()>& pFazer) {
  try {
    pFazer();
  } catch (const Exception& e) {
    return e.what();
  }
  return "";
}

// How many times pParte is in pTexto, overlaps counted.
inline size_t VezesNoTexto(const std::string& pTexto, const std::string& pParte) {
  size_t n = 0;
  for (size_t p = pTexto.find(pParte); p != std::string::npos; p = pTexto.find(pParte, p + 1)) ++n;
  return n;
}

// pTexto with every pDe replaced by pPara.
inline std::string Trocar(std::string pTexto, const std::string& pDe, const std::string& pPara) {
  for (size_t at = 0; (at = pTexto.find(pDe, at)) != std::string::npos; at += pPara.size())
    pTexto.replace(at, pDe.size(), pPara);
  return pTexto;
}

// pTexto in standard base64 with its '=' padding.
inline std::string Base64Texto(const std::string& pTexto) {
  static constexpr char kAlfabeto[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string r;
  for (size_t i = 0; i < pTexto.size(); i += 3) {
    uint32_t v = 0;
    const size_t n = std::min<size_t>(3, pTexto.size() - i);
    for (size_t k = 0; k < 3; ++k)
      v = (v << 8) | (k < n ? static_cast<unsigned char>(pTexto[i + k]) : 0u);
    for (size_t k = 0; k < 4; ++k) r += k <= n ? kAlfabeto[(v >> (18 - 6 * k)) & 0x3F] : '=';
  }
  return r;
}
