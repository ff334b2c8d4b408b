#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "uPlataformaSimulada.h"

// The Magento 2 REST contract of the shop's published route files: which method and path
// the shop serves, which of them take no token, and the extension attributes a product may
// carry. The REST stand-in plays the shop; this checks what it received against the contract.
class TContratoMagento2 {
public:
  TContratoMagento2();

  // One line per request that breaks the contract: an address outside pPrefixo ("/rest" plus
  // the store view), a method and path no route serves, a route that needs the token sent
  // without "Authorization: Bearer " + pToken, a product body with an extension attribute the
  // shop does not declare, or an order search with a criterion the shop ignores.
  std::vector<std::string> Violacoes(const std::vector<TRequisicaoRecebida>& pRequisicoes,
                                     const std::string& pPrefixo, const std::string& pToken) const;

private:
  struct TRota {
    std::string Metodo;
    std::vector<std::string> Segmentos;  // ":name" matches any one segment
    bool Anonima = false;
  };
  const TRota* Rota(const std::string& pMetodo, const std::vector<std::string>& pSegmentos) const;

  std::vector<TRota> FRotas;
  std::set<std::string> FAtributosDoProduto;
};
