#pragma once

#include "data/uBaseData.h"
#include "model/uVORNDupRec.h"
#include "operations/uOperacao.h"

// Receivables (operation 18).
// The list method returns a new list owned by the caller; an empty result is an empty list.
class TOpEnviaDupRec : public TOperacao {
public:
  TOpEnviaDupRec(TDBConnection& pConnectionVORN, TDBConnection& pConnectionLoja)
      : TOperacao(&pConnectionVORN, &pConnectionLoja) {}
  int GetCodigo() const override { return 18; }
  virtual TList<TDupRec> GetDupRec() = 0;

protected:
  TOpEnviaDupRec(TDBConnection& pConnectionVORN, TDBConnection& pConnectionLoja, TSemParametros)
      : TOperacao(&pConnectionVORN, &pConnectionLoja) {}
};
