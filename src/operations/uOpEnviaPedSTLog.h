#pragma once

#include "data/uBaseData.h"
#include "model/uVORN_PEDSTLOG.h"
#include "operations/uOperacao.h"

// Order status history (operation 16): the store's pending history rows of live orders and
// its queued deletions of whole orders, in queue order.
// The list method returns a new list owned by the caller; an empty result is an empty list.
class TOpEnviaPedSTLog : public TOperacao {
public:
  explicit TOpEnviaPedSTLog(TDBConnection& pConnectionVORN)
      : TOperacao(&pConnectionVORN, nullptr) {}
  int GetCodigo() const override { return 16; }
  // Commits a purge of orphaned queue rows first; each queued deletion draws a history id.
  virtual TList<TPEDSTLOG> GetLogs();

protected:
  TOpEnviaPedSTLog(TDBConnection& pConnectionVORN, TSemParametros)
      : TOperacao(&pConnectionVORN, nullptr) {}
};
