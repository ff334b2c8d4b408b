#pragma once

#include "data/uBaseData.h"
#include "model/uVORNNotaFi.h"
#include "operations/uOperacao.h"

// Invoices whose access key is queued for the store (operation 21), any queue action;
// without items or XML.
// The list method returns a new list owned by the caller; an empty result is an empty list.
class TOpEnviaChaveNFe : public TOperacao {
public:
  TOpEnviaChaveNFe(TDBConnection& pConectionVORN, TDBConnection& pConnectionLoja)
      : TOperacao(&pConectionVORN, &pConnectionLoja) {}
  int GetCodigo() const override { return 21; }
  virtual TList<TNotaFi> GetChaves();

protected:
  TOpEnviaChaveNFe(TDBConnection& pConnectionVORN, TDBConnection& pConnectionLoja, TSemParametros)
      : TOperacao(&pConnectionVORN, &pConnectionLoja) {}
};
