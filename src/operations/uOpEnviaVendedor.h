#pragma once

#include "data/uBaseData.h"
#include "model/uVORNVendedor.h"
#include "operations/uOperacao.h"

// Salespeople (operation 14).
// The list method returns a new list owned by the caller; an empty result is an empty list.
class TOpEnviaVendedor : public TOperacao {
public:
  TOpEnviaVendedor(TDBConnection& pConnectionVORN, TDBConnection& pConnectionLoja)
      : TOperacao(&pConnectionVORN, &pConnectionLoja) {}
  int GetCodigo() const override { return 14; }
  virtual TList<TVendedores> GetVendedores();

protected:
  TOpEnviaVendedor(TDBConnection& pConnectionVORN, TDBConnection& pConnectionLoja, TSemParametros)
      : TOperacao(&pConnectionVORN, &pConnectionLoja) {}
};
