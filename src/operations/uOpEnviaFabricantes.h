#pragma once

#include "data/uBaseData.h"
#include "model/uVORNFabricante.h"
#include "operations/uOperacao.h"

// Manufacturers (operation 8).
// The list method returns a new list owned by the caller; an empty result is an empty list.
class TOpEnviaFabricnates : public TOperacao {
public:
  explicit TOpEnviaFabricnates(TDBConnection& pConnectionVORN)
      : TOperacao(&pConnectionVORN, nullptr) {}
  int GetCodigo() const override { return 8; }
  virtual TList<TVORNFabricante> GetFabricantes();

protected:
  TOpEnviaFabricnates(TDBConnection& pConnectionVORN, TSemParametros)
      : TOperacao(&pConnectionVORN, nullptr) {}
};
