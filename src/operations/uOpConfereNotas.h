#pragma once

#include "data/uBaseData.h"
#include "model/uVORNNotaFi.h"
#include "operations/uOperacao.h"

// Invoices for the store to check (operation 20).
// The list method returns a new list owned by the caller; an empty result is an empty list.
class TOpConfereNotas : public TOperacao {
public:
  TOpConfereNotas(TDBConnection& pConnectionVORN, TDBConnection& pConnectionLoja)
      : TOperacao(&pConnectionVORN, &pConnectionLoja) {}
  int GetCodigo() const override { return 20; }
  virtual TList<TNotaFi> GetNotas() = 0;

protected:
  TOpConfereNotas(TDBConnection& pConnectionVORN, TDBConnection& pConnectionLoja, TSemParametros)
      : TOperacao(&pConnectionVORN, &pConnectionLoja) {}
};
