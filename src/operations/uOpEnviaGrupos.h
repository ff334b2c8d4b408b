#pragma once

#include "data/uBaseData.h"
#include "model/uProduto.h"
#include "operations/uOperacao.h"

// Product groups (operation 5).
// The list method returns a new list owned by the caller; an empty result is an empty list.
class TOPEnviaGrupos : public TOperacao {
public:
  explicit TOPEnviaGrupos(TDBConnection& pConnectionVORN) : TOperacao(&pConnectionVORN, nullptr) {}
  int GetCodigo() const override { return 5; }
  virtual TList<TGrupo> getGrupos();

protected:
  TOPEnviaGrupos(TDBConnection& pConnectionVORN, TSemParametros)
      : TOperacao(&pConnectionVORN, nullptr) {}
};
