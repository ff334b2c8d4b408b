#pragma once

#include <memory>
#include <string>
#include <vector>

// SomenteNumero and Limpa are the ones of uFuncoesUteis.
#include "common/uFuncoesUteis.h"
#include "common/uHttpClient.h"

// -1 when AtePos is not below the text's length (in characters); otherwise the 1-based
// position of the last blank among the first AtePos characters, or 0 when there is none.
int Quebra(const std::string& TxtStr, int AtePos);

// ListarArquivos of uFuncoesUteis with the list first.
void ListarArquivos(std::vector<std::string>& pLista, const std::string& diretorioInicial,
                    const std::string& mascara, bool pCaminhoCompleto, bool pRecursivo);

inline constexpr const char* USER_AGENT_INDY = "Mozilla/3.0+(compatible;+Indy+Library)";

// A new HTTP client with TLS and the Indy user agent; the caller owns it.
std::unique_ptr<THttpClient> Create_IdHTTP();
