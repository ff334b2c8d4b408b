#pragma once

#include "data/uBaseData.h"
#include "model/uVORNNotaFi.h"
#include "operations/uOperacao.h"

// Invoices queued for the store (operation 17), with their items and, when the
// fiscal-document database is open, their authorised XML; queued deletions follow as
// entries with ACAO 'D'.
// The list method returns a new list owned by the caller; an empty result is an empty list.
class TOpEnviaNotas : public TOperacao {
public:
  // pConnectionTarvo: the fiscal-document database, borrowed; null when it is not open.
  TOpEnviaNotas(TDBConnection& pConectionVORN, TDBConnection& pConnectionLoja,
                TDBConnection* pConnectionTarvo)
      : TOperacao(&pConectionVORN, &pConnectionLoja), FConnectionTarvo(pConnectionTarvo) {}
  int GetCodigo() const override { return 17; }
  virtual TList<TNotaFi> GetNotas();

protected:
  TOpEnviaNotas(TDBConnection& pConnectionVORN, TDBConnection& pConnectionLoja, TSemParametros)
      : TOperacao(&pConnectionVORN, &pConnectionLoja) {}

  TDBConnection* FConnectionTarvo = nullptr;
};
