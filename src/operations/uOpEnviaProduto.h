#pragma once

#include "data/uBaseData.h"
#include "model/uProduto.h"
#include "operations/uOperacao.h"

// Products changed in the ERP for the task's store (operations 0 and 9).
// The list method returns a new list owned by the caller; an empty result is an empty list.
class TOpEnviaProdutos : public TOperacao {
public:
  TOpEnviaProdutos(TDBConnection& pConnectionVORN, TDBConnection& pConnectionLoja)
      : TOperacao(&pConnectionVORN, &pConnectionLoja) {}
  int GetCodigo() const override { return 9; }
  virtual TList<TProduto> GetProdutosAlterados() = 0;

protected:
  TOpEnviaProdutos(TDBConnection& pConnectionVORN, TDBConnection& pConnectionLoja, TSemParametros)
      : TOperacao(&pConnectionVORN, &pConnectionLoja) {}
};
