#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <type_traits>
#include <unordered_set>
#include <vector>

// The change-queue rows a send read for one item: the rows its acknowledgement deletes, and
// the only ones. Queue ids are drawn when the ERP queues a change, not when it commits, so a
// bound ("every row up to the one read") would also take a change committed after the read.
class TLinhasDaFila {
public:
  TLinhasDaFila() = default;
  // One row; 0 (none read) is no row.
  TLinhasDaFila(int64_t pId) { Adicionar(pId); }  // NOLINT: a row id stands for its set
  TLinhasDaFila(std::initializer_list<int64_t> pIds) {
    for (int64_t id : pIds) Adicionar(id);
  }

  void Adicionar(int64_t pId) {
    if (pId > 0 && FVistos.insert(pId).second) FIds.push_back(pId);
  }
  void Adicionar(const TLinhasDaFila& pOutras) {
    for (int64_t id : pOutras.FIds) Adicionar(id);
  }
  const std::vector<int64_t>& Ids() const { return FIds; }
  bool Vazia() const { return FIds.empty(); }
  // The first row read: the one a failure's log line is about.
  int64_t Primeira() const { return FIds.empty() ? 0 : FIds.front(); }

private:
  std::vector<int64_t> FIds;            // in the order read
  std::unordered_set<int64_t> FVistos;  // an item may gather thousands of rows
};

// A send's list holds one record per queue row, and the records of one code are the same ERP
// row: each code goes once, as first read, with every row read for it. pChave gives a
// record's code, pLinhas the queue rows it was read with. A code must be the key of one ERP
// row (its primary key): a value two rows may share, such as an invoice's displayed number,
// would send one of them and acknowledge the other's rows with it (see TNotasDaFila).
template <class T>
struct TRegistroLido {
  const T* Registro;
  TLinhasDaFila Linhas;
};
template <class T, class FChave, class FLinhas>
std::vector<TRegistroLido<T>> UmPorCodigo(const std::vector<std::unique_ptr<T>>& pLista,
                                          FChave pChave, FLinhas pLinhas) {
  std::vector<TRegistroLido<T>> unicos;
  std::map<std::decay_t<std::invoke_result_t<FChave, const T&>>, size_t> posicao;
  for (const auto& r : pLista) {
    const auto [it, novo] = posicao.try_emplace(pChave(*r), unicos.size());
    if (novo) unicos.push_back({r.get(), {}});
    unicos[it->second].Linhas.Adicionar(pLinhas(*r));
  }
  return unicos;
}
