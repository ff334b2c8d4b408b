#pragma once

#include <memory>
#include <vector>

#include "data/uBaseData.h"
#include "model/uProduto.h"
#include "operations/uOperacao.h"

// Product subgroups (operation 6).
// The list method returns a new list owned by the caller; an empty result is an empty list.
// A subgroup does not own its group: the groups stay with this object, so a list must not
// outlive the operation that built it (the task run keeps it until the store call returned).
class TOPEnviaSubGrupos : public TOperacao {
public:
  explicit TOPEnviaSubGrupos(TDBConnection& pConnectionVORN)
      : TOperacao(&pConnectionVORN, nullptr) {}
  int GetCodigo() const override { return 6; }
  virtual TList<TSubGrupo> GetSubGrups();

protected:
  TOPEnviaSubGrupos(TDBConnection& pConnectionVORN, TSemParametros)
      : TOperacao(&pConnectionVORN, nullptr) {}

private:
  std::vector<std::unique_ptr<TGrupo>> FGrupos;  // of every list built, never released early
};
