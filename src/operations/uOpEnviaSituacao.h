#pragma once

#include "data/uBaseData.h"
#include "model/uVORNSituacao.h"
#include "operations/uOperacao.h"

// Order statuses (operation 15).
// The list method returns a new list owned by the caller; an empty result is an empty list.
class TOpEnviaSituacao : public TOperacao {
public:
  explicit TOpEnviaSituacao(TDBConnection& pConnectionVORN)
      : TOperacao(&pConnectionVORN, nullptr) {}
  int GetCodigo() const override { return 15; }
  virtual TList<TVORNSituacao> GetSituacoes();

protected:
  TOpEnviaSituacao(TDBConnection& pConnectionVORN, TSemParametros)
      : TOperacao(&pConnectionVORN, nullptr) {}
};
