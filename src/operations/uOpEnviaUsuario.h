#pragma once

#include "data/uBaseData.h"
#include "model/uUsuario.h"
#include "operations/uOperacao.h"

// Store logins of the ERP customers (operation 3).
// The list method returns a new list owned by the caller; an empty result is an empty list.
class TOpEnviaUsuario : public TOperacao {
public:
  explicit TOpEnviaUsuario(TDBConnection& pConnectionVORN) : TOperacao(&pConnectionVORN, nullptr) {}
  int GetCodigo() const override { return 3; }
  virtual TList<TUsuario> getUsuarios();

protected:
  TOpEnviaUsuario(TDBConnection& pConnectionVORN, TSemParametros)
      : TOperacao(&pConnectionVORN, nullptr) {}
};
