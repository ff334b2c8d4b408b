#pragma once

#include "data/uBaseData.h"
#include "model/uProduto.h"
#include "operations/uOperacao.h"

// Products whose stock moved (operation 1).
// The list method returns a new list owned by the caller; an empty result is an empty list.
class TOpEnviaEstoque : public TOperacao {
public:
  TOpEnviaEstoque(TDBConnection& pConnectionVORN, TDBConnection& pConnectionLoja)
      : TOperacao(&pConnectionVORN, &pConnectionLoja) {}
  int GetCodigo() const override { return 1; }
  virtual TList<TProduto> GetEstoqueMovimentado() = 0;

protected:
  TOpEnviaEstoque(TDBConnection& pConnectionVORN, TDBConnection& pConnectionLoja, TSemParametros)
      : TOperacao(&pConnectionVORN, &pConnectionLoja) {}
};
