#pragma once

// What the REDAD2I platform answers, for the stand-in: its envelope and the rejected items;
// and a check of the key and secret a request carried in its query.
#include <string>

#include "data/uJsonUtil.h"
#include "uPlataformaSimulada.h"

// One rejected item of an answer.
inline TJSONValue ErroREDAD2I(const TJSONValue& pCodigo, const std::string& pMensagem) {
  return {{"erpCodigo", pCodigo}, {"message", pMensagem}};
}

// The envelope: `successes` codes as given (strings or numbers), `errors` items, `data`
// (null unless given).
inline std::string RespostaREDAD2I(bool pSucesso, const std::string& pMensagem,
                                   TJSONValue pSucessos = TJSONValue::array(),
                                   TJSONValue pErros = TJSONValue::array(),
                                   TJSONValue pData = nullptr) {
  return TJsonUtil::ToText(TJSONValue{{"success", pSucesso},
                                      {"message", pMensagem},
                                      {"data", std::move(pData)},
                                      {"successes", std::move(pSucessos)},
                                      {"errors", std::move(pErros)}});
}

// Whether the request's query carried exactly this key and secret, decoded.
inline bool CarregaChaves(const TRequisicaoRecebida& pRequisicao, const std::string& pChave,
                          const std::string& pSegredo) {
  const auto key = pRequisicao.Parametros.equal_range("key");
  const auto secret = pRequisicao.Parametros.equal_range("secret_key");
  return std::distance(key.first, key.second) == 1 && key.first->second == pChave &&
         std::distance(secret.first, secret.second) == 1 && secret.first->second == pSegredo;
}
