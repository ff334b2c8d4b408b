#pragma once

#include <string>

#include "data/uBaseData.h"
#include "model/uVORNCliente.h"
#include "operations/uOperacao.h"

class TClientDataSet;

// Customers (operation 10).
// The list method returns a new list owned by the caller; an empty result is an empty list.
// A customer queued twice for the store is listed once per queue row.
class TOpEnivaClientes : public TOperacao {
public:
  // Reads the parameters of operations 10, 7 and 63 together.
  TOpEnivaClientes(TDBConnection& pConnectionVORN, TDBConnection& pConnectionLoja);
  int GetCodigo() const override { return 10; }
  virtual TList<TVORNCliente> GetClientes();
  // The customer's record sheet as text; empty when it has none.
  virtual std::string GetFicha(int pCliCod);

  const std::string& Tabela() const { return FTabela; }
  int Tabela_Preco_Forcada() const { return FTabela_Preco_Forcada; }
  bool SoAtivos() const { return FSoAtivos; }

protected:
  TOpEnivaClientes(TDBConnection& pConnectionVORN, TDBConnection& pConnectionLoja, TSemParametros)
      : TOperacao(&pConnectionVORN, &pConnectionLoja) {}

private:
  // Fills a loaded customer from its own row of the main query and loads its links.
  void Completar(TVORNCliente& pCliente, TClientDataSet& pLinha);

  std::string FTabela;            // only customers of this price table, when set
  int FTabela_Preco_Forcada = 0;  // 1 to 12: every customer's CLITAB becomes it
  bool FSoAtivos = true;          // only CLISIT 'A' (never for store 10)
};
