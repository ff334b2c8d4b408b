// The platform stand-in itself: routing, scripted order, recording and the secret check.
#include <gtest/gtest.h>

#include "common/uHttpClient.h"
#include "uPlataformaSimulada.h"

namespace {

// The script for a method and path is used up first, one answer per request in order, and only
// then does the route's generator answer. A path with neither a script nor a route answers 404,
// and every request is recorded, the 404 included.
TEST(PlataformaSimulada, AnswersFromTheScriptInOrderThenFromTheRouteAndRecordsEachRequest) {
  TPlataformaSimulada plataforma;
  plataforma.Roteiro(
      "GET", "/api/v2/item",
      {TRespostaPlataforma::Json("primeira"), TRespostaPlataforma::Json("segunda", 201)});
  plataforma.Rota("GET", "/api/v2/item", [](const TRequisicaoRecebida& r) {
    // Parametros holds the decoded query value, so "A%2FB%20C" reaches the generator as "A/B C",
    // while Consulta keeps the raw text.
    return TRespostaPlataforma::Json("gerada " + r.Parametros.find("codigo")->second);
  });
  THttpClient http;
  http.SetRequestHeader("X-Teste", "1");
  const std::string url = plataforma.Endereco() + "api/v2/item?codigo=A%2FB%20C";
  EXPECT_EQ(http.Get(url).Body, "primeira");
  EXPECT_EQ(http.Get(url).StatusCode, 201);
  EXPECT_EQ(http.Get(url).Body, "gerada A/B C");
  try {
    http.Post(plataforma.Endereco() + "api/v2/outro", "{}", "application/json");
    FAIL() << "an unscripted route answers 404";
  } catch (const EHttpError& e) {
    EXPECT_EQ(e.StatusCode(), 404);
  }

  const auto pedidos = plataforma.Requisicoes();
  // Three GETs and the refused POST make four records.
  ASSERT_EQ(pedidos.size(), 4u);
  EXPECT_EQ(pedidos[0].Metodo, "GET");
  EXPECT_EQ(pedidos[0].Caminho, "/api/v2/item");
  EXPECT_EQ(pedidos[0].Consulta, "codigo=A%2FB%20C");
  // Header lookup ignores case: the header was sent as X-Teste and is found as x-teste.
  EXPECT_EQ(pedidos[0].Cabecalho("x-teste"), "1");
  EXPECT_EQ(pedidos[3].Corpo, "{}");
  EXPECT_EQ(plataforma.Requisicoes("GET", "/api/v2/item").size(), 3u);
}

TEST(PlataformaSimulada, FindsAConfiguredSecretInEverySpelling) {
  TPlataformaSimulada plataforma;
  plataforma.Segredo("k/1 2");
  // Each text is paired with whether the check must report the secret. The reported spellings are
  // raw, percent-encoded in either hex case with '+' or %20 for the blank, JSON with an escaped
  // slash, another letter case, character references and a Basic authorization value. A masked
  // value, a prefix of the secret and the empty text report nothing.
  const std::pair<const char*, bool> casos[] = {{"apiKey: k/1 2", true},
                                                {"?apiKey=k%2F1%202", true},
                                                {"?apiKey=k%2f1+2", true},
                                                {"?apiKey=k%2F1+2", true},
                                                {R"({"k":"k\/1 2"})", true},
                                                {"apiKey: ***", false},
                                                {"apiKey: k/1", false},
                                                {"", false},
                                                {"<k>K/1 2</k>", true},
                                                {"&#107;&#47;&#49;&#32;&#50;", true},
                                                {"&#x6B;&#x2F;&#x31;&#x20;&#x32;", true},
                                                {"Basic ay8xIDI=", true}};
  // An empty result means nothing was found, so emptiness must equal "not exposed"; the text is
  // printed on a mismatch.
  for (const auto& [texto, exposto] : casos)
    EXPECT_EQ(plataforma.SegredosExpostos("log", texto).empty(), !exposto) << texto;
}

}  // namespace
