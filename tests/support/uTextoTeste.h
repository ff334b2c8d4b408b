#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

// A whole file's bytes; a file that cannot be read raises.
inline std::string LerArquivoTeste(const std::filesystem::path& pArquivo) {
  std::ifstream f(pArquivo, std::ios::binary);
  if (!f) throw std::runtime_error("cannot read " + pArquivo.string());
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// pTexto with every pDe replaced by pPara.
inline std::string Trocar(std::string pTexto, const std::string& pDe, const std::string& pPara) {
  for (size_t at = 0; (at = pTexto.find(pDe, at)) != std::string::npos; at += pPara.size())
    pTexto.replace(at, pDe.size(), pPara);
  return pTexto;
}
