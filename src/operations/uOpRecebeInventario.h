#pragma once

#include "connectors/uILojaVirtual.h"
#include "model/uInventario.h"
#include "operations/uOperacao.h"

// Writes the inventories a store sent into the ERP (operation 22), confirming each one
// written to the store.
class TOpRecebeInventario : public TOperacao {
public:
  TOpRecebeInventario(TDBConnection& pConnectionVORN, TDBConnection& pConnectionLoja)
      : TOperacao(&pConnectionVORN, &pConnectionLoja) {}
  int GetCodigo() const override { return 22; }
  // Each inventory in a transaction of its own, confirmed to the store once committed; one
  // that fails is logged and the next goes on. An inventory whose DT_LOJA_ID the ERP
  // already holds (confirmed when a run ended between the commit and the confirmation) is
  // only confirmed, with the DT_ID it has.
  virtual void Receber(TList<TInventario>& pInventarios, int pIDTarefa, ILojaVirtual& pLoja);

protected:
  TOpRecebeInventario(TDBConnection& pConnectionVORN, TDBConnection& pConnectionLoja,
                      TSemParametros)
      : TOperacao(&pConnectionVORN, &pConnectionLoja) {}

private:
  // The DT_ID of the ERP inventory with this store id, or 0.
  int JaGravado(const std::string& pLojaId);
};
