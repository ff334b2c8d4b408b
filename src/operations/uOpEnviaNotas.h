#pragma once

#include "data/uBaseData.h"
#include "model/uVORNNotaFi.h"
#include "operations/uOperacao.h"

// Invoices (operation 17).
// The list method returns a new list owned by the caller; an empty result is an empty list.
class TOpEnviaNotas : public TOperacao {
public:
  TOpEnviaNotas(TDBConnection& pConnectionVORN, TDBConnection& pConnectionLoja)
      : TOperacao(&pConnectionVORN, &pConnectionLoja) {}
  int GetCodigo() const override { return 17; }
  virtual TList<TNotaFi> GetNotas() = 0;

protected:
  TOpEnviaNotas(TDBConnection& pConnectionVORN, TDBConnection& pConnectionLoja, TSemParametros)
      : TOperacao(&pConnectionVORN, &pConnectionLoja) {}
};
