#pragma once

#include "data/uBaseData.h"
#include "model/uVORNNotaFi.h"
#include "operations/uOperacao.h"

// Invoices for the store to check (operation 20): every invoice with an access key issued
// in the last DIAS days (counted on the ERP server's date) by a web-enabled salesperson.
// The list method returns a new list owned by the caller; an empty result is an empty list.
class TOpConfereNotas : public TOperacao {
public:
  TOpConfereNotas(TDBConnection& pConnectionVORN, TDBConnection& pConnectionLoja);
  int GetCodigo() const override { return 20; }
  virtual TList<TNotaFi> GetNotas();

protected:
  TOpConfereNotas(TDBConnection& pConnectionVORN, TDBConnection& pConnectionLoja, TSemParametros)
      : TOperacao(&pConnectionVORN, &pConnectionLoja) {}

  int FDias = 0;
};
