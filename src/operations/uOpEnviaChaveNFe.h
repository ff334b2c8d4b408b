#pragma once

#include "data/uBaseData.h"
#include "model/uVORNNotaFi.h"
#include "operations/uOperacao.h"

// Invoice access keys (operation 21).
// The list method returns a new list owned by the caller; an empty result is an empty list.
class TOpEnviaChaveNFe : public TOperacao {
public:
  TOpEnviaChaveNFe(TDBConnection& pConnectionVORN, TDBConnection& pConnectionLoja)
      : TOperacao(&pConnectionVORN, &pConnectionLoja) {}
  int GetCodigo() const override { return 21; }
  virtual TList<TNotaFi> GetChaves() = 0;

protected:
  TOpEnviaChaveNFe(TDBConnection& pConnectionVORN, TDBConnection& pConnectionLoja, TSemParametros)
      : TOperacao(&pConnectionVORN, &pConnectionLoja) {}
};
