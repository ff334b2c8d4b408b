#pragma once

#include "connectors/magento/uMagentoSoap.h"

// Store 7, a Magento 1.9 shop whose customised WSDL (port "Port") adds Brazilian customer
// fields; its group acknowledgements keep the category id.
class TLvMagento20 : public TMagentoSoap {
public:
  TLvMagento20(TDBConnection& pConnectionLojaVirutal, TDBConnection& pConnectionVORN);

  // By store id, without an existence check (AtualizarProdutosPorId).
  void AtualizarProdutos(TList<TProduto>& pListaProdutos, int pIDTarefa) override;
  // catalogInventoryStockItemUpdate per product, by SKU when the PESQUISAR_POR parameter of
  // operation 1 says PROREF (any case), else by store id. Each failure, and each answer
  // other than 1, is logged and the next product follows; no product send afterwards.
  void AtualizarEstoque(TList<TProduto>& pListaProdutos, int pIDTarefa) override;

private:
  bool PesquisarPorReferencia();
};
