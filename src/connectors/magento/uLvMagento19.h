#pragma once

#include "connectors/magento/uMagentoSoap.h"

// Store 4, a Magento 1.9 shop over the SOAP API v2.
class TLvMagento19 : public TMagentoSoap {
public:
  TLvMagento19(TDBConnection& pConnectionLojaVirutal, TDBConnection& pConnectionVORN);

  // By store id, without an existence check (AtualizarProdutosPorId).
  void AtualizarProdutos(TList<TProduto>& pListaProdutos, int pIDTarefa) override;
  // Status and stock of each product by store id, then the product send of the same list.
  // Nothing is caught: the first failure ends the send, the products before it stay
  // updated and acknowledged.
  void AtualizarEstoque(TList<TProduto>& pListaProdutos, int pIDTarefa) override;
};
