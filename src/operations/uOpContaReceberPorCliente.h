#pragma once

#include "data/uBaseData.h"
#include "model/uVORNCliente.h"
#include "operations/uOperacao.h"

// Customers whose receivables changed (operation 19).
// The list method returns a new list owned by the caller; an empty result is an empty list.
class TOpContaReceberPorCliente : public TOperacao {
public:
  TOpContaReceberPorCliente(TDBConnection& pConnectionVORN, TDBConnection& pConnectionLoja)
      : TOperacao(&pConnectionVORN, &pConnectionLoja) {}
  int GetCodigo() const override { return 19; }
  virtual TList<TVORNCliente> GetClientes() = 0;

protected:
  TOpContaReceberPorCliente(TDBConnection& pConnectionVORN, TDBConnection& pConnectionLoja, TSemParametros)
      : TOperacao(&pConnectionVORN, &pConnectionLoja) {}
};
