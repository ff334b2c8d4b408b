#pragma once

#include "connectors/uILojaVirtual.h"
#include "model/uPedido.h"
#include "operations/uOperacao.h"

// Writes the orders a store sent into the ERP (operation 2), calling the store back
// for each order.
class TOpRecebePedido : public TOperacao {
public:
  TOpRecebePedido(TDBConnection& pConnectionVORN, TDBConnection& pConnectionLoja)
      : TOperacao(&pConnectionVORN, &pConnectionLoja) {}
  int GetCodigo() const override { return 2; }
  virtual void Receber(TList<TPedido>& pPedidos, int pIDTarefa, ILojaVirtual& pLoja) = 0;

protected:
  TOpRecebePedido(TDBConnection& pConnectionVORN, TDBConnection& pConnectionLoja, TSemParametros)
      : TOperacao(&pConnectionVORN, &pConnectionLoja) {}
};
