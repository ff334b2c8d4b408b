#pragma once

#include <cstddef>
#include <string>

#include "common/uException.h"

// Bytes one file fetched by FTP or SFTP may hold, and one folder listing: an order file is a
// few kilobytes, and a file that passes this is stopped before it fills memory or disk.
inline constexpr size_t ARQUIVO_TAMANHO_MAXIMO_PADRAO = size_t{32} * 1024 * 1024;

// A download stopped at the size limit; the message names the file and the limit.
class EArquivoGrande : public Exception {
public:
  EArquivoGrande(const std::string& pArquivo, size_t pLimite)
      : Exception("O arquivo " + pArquivo + " passa do limite de " + std::to_string(pLimite) +
                  " bytes: o download foi interrompido") {}
};
