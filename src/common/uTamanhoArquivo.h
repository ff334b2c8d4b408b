#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/uException.h"

// Bytes one file fetched by FTP or SFTP may hold: an order file is a few kilobytes, and a
// file that passes this is stopped before it fills memory or disk.
inline constexpr size_t ARQUIVO_TAMANHO_MAXIMO_PADRAO = size_t{32} * 1024 * 1024;

// Bytes one folder listing may hold, whatever the file limit: hundreds of thousands of names.
inline constexpr size_t LISTAGEM_TAMANHO_MAXIMO = size_t{32} * 1024 * 1024;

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

// A file over the size limit: refused by its listed size before any byte came, or stopped
// while its bytes arrived. The message names the file, the limit and its parameter.
class EArquivoGrande : public Exception {
public:
  // Stopped while it arrived: the server gave no size, or the file grew.
  EArquivoGrande(const std::string& pArquivo, size_t pLimite)
      : Exception("O arquivo " + pArquivo + " passa do limite de " + std::to_string(pLimite) +
                  " bytes (" + PARAMETRO_TAMANHO_MAXIMO + "): o download foi interrompido") {}
  // Refused by the size the server gives: never downloaded.
  EArquivoGrande(const std::string& pArquivo, uint64_t pTamanho, size_t pLimite)
      : Exception("O arquivo " + pArquivo + " tem " + std::to_string(pTamanho) +
                  " bytes, mais que o limite de " + std::to_string(pLimite) + " bytes (" +
                  PARAMETRO_TAMANHO_MAXIMO + "): não foi baixado") {}
};

// A file whose size changed while it was fetched: a writer was still at it, so what arrived
// is not the file. Nothing of it is kept; the next download brings it whole.
class EArquivoMudou : public Exception {
public:
  // pAntes and pDepois: the sizes read before and after, -1 when not read.
  EArquivoMudou(const std::string& pArquivo, int64_t pAntes, uint64_t pRecebidos, int64_t pDepois)
      : Exception("O arquivo " + pArquivo + " mudou de tamanho durante o download (" +
                  (pAntes >= 0 ? std::to_string(pAntes) + " bytes no início, " : std::string()) +
                  std::to_string(pRecebidos) + " recebidos" +
                  (pDepois >= 0 ? ", " + std::to_string(pDepois) + " no fim" : std::string()) +
                  "): o download foi descartado e o arquivo será baixado de novo na próxima "
                  "execução") {}
};

// The size pTamanho reads of the remote file, or -1 when it cannot be read (the download then
// says why it fails). Raises EArquivoGrande, before any byte is fetched, when that size is
// over pLimite (0: no limit).
template <typename FTamanho>
int64_t TamanhoAntesDeBaixar(const std::string& pArquivo, size_t pLimite, FTamanho&& pTamanho) {
  int64_t tamanho = -1;
  try {
    tamanho = pTamanho();
  } catch (const Exception&) {
  }
  if (pLimite > 0 && tamanho > 0 && static_cast<uint64_t>(tamanho) > pLimite)
    throw EArquivoGrande(pArquivo, static_cast<uint64_t>(tamanho), pLimite);
  return tamanho;
}
