#pragma once

#include <optional>
#include <string>

#include "data/uBaseData.h"
#include "model/uProduto.h"
#include "operations/uLeituraProdutos.h"
#include "operations/uOperacao.h"

// Products changed in the ERP for the task's store (operations 0 and 9, both with the
// parameters of 9): one entry per pending 'CADPRO' queue row of the store, products of
// web-enabled groups only.
class TOpEnviaProdutos : public TOperacao {
public:
  TOpEnviaProdutos(TDBConnection& pConectionVORN, TDBConnection& pConnectionLoja);
  int GetCodigo() const override { return 9; }
  // A new list owned by the caller; an empty result is an empty list.
  virtual TList<TProduto> GetProdutosAlterados();
  // How an entry of the list just read is read again once its send holds it; none for a
  // list read without the operation's parameters.
  std::optional<TReleituraProduto> Releitura() const;

protected:
  TOpEnviaProdutos(TDBConnection& pConnectionVORN, TDBConnection& pConnectionLoja, TSemParametros)
      : TOperacao(&pConnectionVORN, &pConnectionLoja) {}

private:
  std::string FTabela;
  bool FENVIAR_SO_ATIVOS = true;
  bool fENVIAR_PRECO_DE_CUSTO = false;
  bool FENVIAR_ALIQ_IPI = false;
  int FOrigem_Lote = 0;
  bool FConcatenar_Complemento_Produto = false;
};
