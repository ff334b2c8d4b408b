#pragma once

#include <cstdint>
#include <string>

#include "connectors/magento/uMagentoSoap.h"

// Store 3, a Magento 1.7 shop over the SOAP API v2. Besides the frame's categories it sends
// products and stock, and publishes a variable-batch product as a "grouped" product whose
// pieces (one "simple" product per PROLOTE batch, at most five) are linked to it.
class TLvMagento : public TMagentoSoap {
public:
  TLvMagento(TDBConnection& pConnectionLojaVirutal, TDBConnection& pConnectionVORN);

  // Per product: its group and subgroup, the existence check, then an update or a
  // creation. A refused update or creation is logged and the product skipped; any other
  // failure (the subgroup guard, the existence check, the acknowledgement, the batches)
  // ends the send, the products before it staying sent and acknowledged.
  void AtualizarProdutos(TList<TProduto>& pListaProdutos, int pIDTarefa) override;
  // Per product the stock and its pieces, no failure caught; then a full product send of
  // the same list.
  void AtualizarEstoque(TList<TProduto>& pListaProdutos, int pIDTarefa) override;

private:
  // Updates the published pieces of a grouped product and publishes new ones while it has
  // fewer than five links; pLogPecas logs each updated piece (the stock send does).
  void SincronizaLotes(const TProduto& pProduto, int pIDTarefa, bool pLogPecas);
  // The first attribute set of the shop, read before each creation as the system does.
  std::string PrimeiroConjunto();
  bool ControlaLote();
};
