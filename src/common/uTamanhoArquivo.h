#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/uException.h"

// Bytes one file fetched by FTP or SFTP may hold, and one folder listing: an order file is a
// few kilobytes, and a file that passes this is stopped before it fills memory or disk.
inline constexpr size_t ARQUIVO_TAMANHO_MAXIMO_PADRAO = size_t{32} * 1024 * 1024;

// The store parameter that sets that limit for a store, in bytes: an installation whose
// files are legitimately larger raises it.
inline constexpr const char* PARAMETRO_TAMANHO_MAXIMO = "TAMANHO_MAXIMO_ARQUIVO";

// The limit that parameter's value sets: the default when it is empty; a value that is not a
// positive whole number raises, naming the parameter and the value.
inline size_t TamanhoMaximoArquivo(std::string_view pValor) {
  while (!pValor.empty() && (pValor.front() == ' ' || pValor.front() == '\t'))
    pValor.remove_prefix(1);
  while (!pValor.empty() && (pValor.back() == ' ' || pValor.back() == '\t'))
    pValor.remove_suffix(1);
  if (pValor.empty()) return ARQUIVO_TAMANHO_MAXIMO_PADRAO;
  uint64_t bytes = 0;
  const auto [fim, erro] = std::from_chars(pValor.data(), pValor.data() + pValor.size(), bytes);
  if (erro != std::errc() || fim != pValor.data() + pValor.size() || bytes == 0 || bytes > SIZE_MAX)
    throw Exception("O parâmetro " + std::string(PARAMETRO_TAMANHO_MAXIMO) + " da loja vale '" +
                    std::string(pValor) + "': informe um número inteiro positivo de bytes (" +
                    std::to_string(ARQUIVO_TAMANHO_MAXIMO_PADRAO) + " quando vazio)");
  return static_cast<size_t>(bytes);
}

// A download stopped at the size limit; the message names the file and the limit.
class EArquivoGrande : public Exception {
public:
  EArquivoGrande(const std::string& pArquivo, size_t pLimite)
      : Exception("O arquivo " + pArquivo + " passa do limite de " + std::to_string(pLimite) +
                  " bytes: o download foi interrompido") {}
};
