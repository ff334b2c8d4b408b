#pragma once

#include "data/uBaseData.h"
#include "model/uPedido.h"
#include "operations/uOperacao.h"

// Invoiced orders that came from the store and were not yet reported (operation 11).
// The list method returns a new list owned by the caller; an empty result is an empty list.
class TOpEnviaPedido : public TOperacao {
public:
  TOpEnviaPedido(TDBConnection& pConnectionVORN, TDBConnection& pConnectionLoja)
      : TOperacao(&pConnectionVORN, &pConnectionLoja) {}
  int GetCodigo() const override { return 11; }
  // Each order whole, with its items and instalments.
  virtual TList<TPedido> GetPedidos();

protected:
  TOpEnviaPedido(TDBConnection& pConnectionVORN, TDBConnection& pConnectionLoja, TSemParametros)
      : TOperacao(&pConnectionVORN, &pConnectionLoja) {}
};
