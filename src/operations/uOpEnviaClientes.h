#pragma once

#include "data/uBaseData.h"
#include "model/uVORNCliente.h"
#include "operations/uOperacao.h"

// Customers (operation 10).
// The list method returns a new list owned by the caller; an empty result is an empty list.
class TOpEnivaClientes : public TOperacao {
public:
  TOpEnivaClientes(TDBConnection& pConnectionVORN, TDBConnection& pConnectionLoja)
      : TOperacao(&pConnectionVORN, &pConnectionLoja) {}
  int GetCodigo() const override { return 10; }
  virtual TList<TVORNCliente> GetClientes() = 0;

protected:
  TOpEnivaClientes(TDBConnection& pConnectionVORN, TDBConnection& pConnectionLoja, TSemParametros)
      : TOperacao(&pConnectionVORN, &pConnectionLoja) {}
};
