#pragma once

#include "connectors/uILojaVirtual.h"
#include "model/uInventario.h"
#include "operations/uOperacao.h"

// Writes the inventories a store sent into the ERP (operation 22), confirming each one
// written to the store.
class TOpRecebeInventario : public TOperacao {
public:
  TOpRecebeInventario(TDBConnection& pConnectionVORN, TDBConnection& pConnectionLoja)
      : TOperacao(&pConnectionVORN, &pConnectionLoja) {}
  int GetCodigo() const override { return 22; }
  virtual void Receber(TList<TInventario>& pInventarios, int pIDTarefa, ILojaVirtual& pLoja) = 0;

protected:
  TOpRecebeInventario(TDBConnection& pConnectionVORN, TDBConnection& pConnectionLoja,
                      TSemParametros)
      : TOperacao(&pConnectionVORN, &pConnectionLoja) {}
};
