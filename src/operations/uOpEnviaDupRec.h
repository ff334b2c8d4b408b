#pragma once

#include "data/uBaseData.h"
#include "model/uVORNDupRec.h"
#include "operations/uOperacao.h"

// Receivables queued for the store (operation 18): the pending ones, then the queued
// deletions as entries with ACAO 'D'.
// The list method returns a new list owned by the caller; an empty result is an empty list.
class TOpEnviaDupRec : public TOperacao {
public:
  TOpEnviaDupRec(TDBConnection& pConectionVORN, TDBConnection& pConnectionLoja)
      : TOperacao(&pConectionVORN, &pConnectionLoja) {}
  int GetCodigo() const override { return 18; }
  virtual TList<TDupRec> GetDupRec();

protected:
  TOpEnviaDupRec(TDBConnection& pConnectionVORN, TDBConnection& pConnectionLoja, TSemParametros)
      : TOperacao(&pConnectionVORN, &pConnectionLoja) {}
};
