#pragma once

#include "data/uBaseData.h"
#include "model/uVORNCondicaoPgto.h"
#include "operations/uOperacao.h"

// Payment terms (operation 13).
// The list method returns a new list owned by the caller; an empty result is an empty list.
class TOpEnviaCondicaoPgto : public TOperacao {
public:
  TOpEnviaCondicaoPgto(TDBConnection& pConnectionVORN, TDBConnection& pConnectionLoja)
      : TOperacao(&pConnectionVORN, &pConnectionLoja) {}
  int GetCodigo() const override { return 13; }
  virtual TList<TVORNCondicaoPgto> GetCondicoesPgto();

protected:
  TOpEnviaCondicaoPgto(TDBConnection& pConnectionVORN, TDBConnection& pConnectionLoja,
                       TSemParametros)
      : TOperacao(&pConnectionVORN, &pConnectionLoja) {}
};
