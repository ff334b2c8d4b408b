/*
 * Small wrappers: a word-break position in UTF-8 text, ListarArquivos with the list first, and an
 * HTTP client with a preset user agent.
 */
#include "common/uFuncoes.h"

#include "common/uUtf8.h"

int Quebra(const std::string& TxtStr, int AtePos) {
  const std::u32string text = Utf8ToCodePoints(TxtStr);
  // Counts code points: "ab cd" with 4 gives 3, the blank's position. A negative AtePos gives 0.
  if (AtePos >= 0 && static_cast<size_t>(AtePos) >= text.size()) return -1;
  for (int i = AtePos; i > 0; --i)
    if (text[static_cast<size_t>(i - 1)] == U' ') return i;
  return 0;
}

void ListarArquivos(std::vector<std::string>& pLista, const std::string& diretorioInicial,
                    const std::string& mascara, bool pCaminhoCompleto, bool pRecursivo) {
  ListarArquivos(diretorioInicial, mascara, pLista, pCaminhoCompleto, pRecursivo);
}

std::unique_ptr<THttpClient> Create_IdHTTP() {
  auto client = std::make_unique<THttpClient>();
  client->SetUserAgent(USER_AGENT_INDY);
  return client;
}
