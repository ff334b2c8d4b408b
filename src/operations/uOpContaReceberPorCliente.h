#pragma once

#include "data/uBaseData.h"
#include "model/uVORNCliente.h"
#include "operations/uOperacao.h"

// Customers whose receivables are queued for the store (operation 19), each once, in the
// order of its first queue row, carrying its open receivables in DupRecs.
// The list method returns a new list owned by the caller; an empty result is an empty list.
class TOpContaReceberPorCliente : public TOperacao {
public:
  TOpContaReceberPorCliente(TDBConnection& pConnectionVORN, TDBConnection& pConnectionLoja)
      : TOperacao(&pConnectionVORN, &pConnectionLoja) {}
  int GetCodigo() const override { return 19; }
  virtual TList<TVORNCliente> GetClientes();

protected:
  TOpContaReceberPorCliente(TDBConnection& pConnectionVORN, TDBConnection& pConnectionLoja,
                            TSemParametros)
      : TOperacao(&pConnectionVORN, &pConnectionLoja) {}
};
