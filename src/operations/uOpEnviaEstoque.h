#pragma once

#include <optional>
#include <string>

#include "data/uBaseData.h"
#include "model/uProduto.h"
#include "operations/uLeituraProdutos.h"
#include "operations/uOperacao.h"

// Products whose stock moved (operation 1): one entry per pending 'ESTOQUE' queue row of
// the store, in queue order, with the batches that hold quantity.
class TOpEnviaEstoque : public TOperacao {
public:
  TOpEnviaEstoque(TDBConnection& pConnectionVORN, TDBConnection& pConnectionLoja);
  int GetCodigo() const override { return 1; }
  // A new list owned by the caller; an empty result is an empty list.
  virtual TList<TProduto> GetEstoqueMovimentado();
  // How an entry of the list just read is read again once its send holds it; none for a
  // list read without the operation's parameters.
  std::optional<TReleituraProduto> Releitura() const;

protected:
  TOpEnviaEstoque(TDBConnection& pConnectionVORN, TDBConnection& pConnectionLoja, TSemParametros)
      : TOperacao(&pConnectionVORN, &pConnectionLoja) {}

private:
  std::string FTabela;
  int FOrigem_Lote = 0;
  bool FConcatenar_Complemento_Produto = false;
};
