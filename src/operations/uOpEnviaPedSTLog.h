#pragma once

#include "data/uBaseData.h"
#include "model/uVORN_PEDSTLOG.h"
#include "operations/uOperacao.h"

// Order status history (operation 16).
// The list method returns a new list owned by the caller; an empty result is an empty list.
class TOpEnviaPedSTLog : public TOperacao {
public:
  explicit TOpEnviaPedSTLog(TDBConnection& pConnectionVORN) : TOperacao(&pConnectionVORN, nullptr) {}
  int GetCodigo() const override { return 16; }
  virtual TList<TPEDSTLOG> GetLogs() = 0;

protected:
  TOpEnviaPedSTLog(TDBConnection& pConnectionVORN, TSemParametros)
      : TOperacao(&pConnectionVORN, nullptr) {}
};
