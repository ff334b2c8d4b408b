#pragma once

#include <memory>
#include <string>
#include <utility>

#include "data/uBaseData.h"
#include "data/uClientDataSet.h"
#include "data/uFactorySQL.h"

class TDBConnection;

// Opens a change-queue join on the ERP with the task's store bound to :AN_AK_ID.
std::unique_ptr<TClientDataSet> AbrirFila(TDBConnection& pConnectionVORN, const std::string& pSQL,
                                          int pIDLoja);

// The queue row id the join selects "as UpLoja_Id". Found by its origin, UP_LOJA_VIRTUAL.ID:
// a table's own UPLOJA_ID column (through A.*) comes first and takes the name, the queue's
// then being renamed UPLOJA_ID_1.
TField& CampoUpLoja(TClientDataSet& pCDS);

// One mapped T per row of a change-queue join. pCompletar gets each entity with the dataset
// on that entity's own row: an entity queued twice is two entries, each with its own row.
template <class T, class F>
TList<T> CarregarDaFila(TDBConnection& pConnectionVORN, const std::string& pSQL, int pIDLoja,
                        F&& pCompletar) {
  std::unique_ptr<TClientDataSet> cds = AbrirFila(pConnectionVORN, pSQL, pIDLoja);
  auto carregados = TFactorySQL::LoadList<T>({}, pConnectionVORN, cds.get());
  TList<T> lista;
  cds->First();
  for (auto& item : carregados->Items) {
    pCompletar(*item, *cds);
    lista.push_back(std::move(item));
    cds->Next();
  }
  return lista;
}

// The T of the rows of pSQL, with its one parameter pNome bound to pValor.
template <class T>
std::unique_ptr<TObjectList<T>> CarregarLista(TDBConnection& pConnection, const std::string& pSQL,
                                              const std::string& pNome, const Variant& pValor) {
  std::unique_ptr<TClientDataSet> cds = TFactorySQL::getClientDataSet(pConnection);
  cds->SetCommandText(pSQL);
  cds->SetParam(pNome, pValor);
  cds->Open();
  return TFactorySQL::LoadList<T>({}, pConnection, cds.get());
}
