#pragma once

#include "data/uBaseData.h"
#include "model/uVORNCarteira.h"
#include "operations/uOperacao.h"

// Customer portfolios (operation 12).
// The list method returns a new list owned by the caller; an empty result is an empty list.
class TOpEnviaCarteira : public TOperacao {
public:
  explicit TOpEnviaCarteira(TDBConnection& pConnectionVORN)
      : TOperacao(&pConnectionVORN, nullptr) {}
  int GetCodigo() const override { return 12; }
  virtual TList<TCarteira> GetCarteiras();

protected:
  TOpEnviaCarteira(TDBConnection& pConnectionVORN, TSemParametros)
      : TOperacao(&pConnectionVORN, nullptr) {}
};
