#pragma once

#include "data/uBaseData.h"
#include "model/uProduto.h"
#include "operations/uOperacao.h"

// Product subgroups (operation 6).
// The list method returns a new list owned by the caller; an empty result is an empty list.
class TOPEnviaSubGrupos : public TOperacao {
public:
  explicit TOPEnviaSubGrupos(TDBConnection& pConnectionVORN) : TOperacao(&pConnectionVORN, nullptr) {}
  int GetCodigo() const override { return 6; }
  virtual TList<TSubGrupo> GetSubGrups() = 0;

protected:
  TOPEnviaSubGrupos(TDBConnection& pConnectionVORN, TSemParametros)
      : TOperacao(&pConnectionVORN, nullptr) {}
};
