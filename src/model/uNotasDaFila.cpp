#include "model/uNotasDaFila.h"

#include <string>
#include <tuple>

#include "model/uVORNNotaFi.h"

TNotasDaFila::TNotasDaFila(const TList<TNotaFi>& pLista) {
  // NOTANUM is the invoice's key; records built without it (no query) still tell invoices
  // apart by number, model and series.
  using TChave = std::tuple<std::string, std::string, std::string, std::string>;
  std::map<TChave, const TNotaFi*> primeira;
  for (const auto& n : pLista) {
    const auto [it, nova] =
        primeira.try_emplace({n->NOTANUM, n->notanum_display, n->b_mod, n->b_serie}, n.get());
    if (nova) FNotas.push_back(n.get());
    TLinhasDaFila& linhas = FLinhas[it->second];
    const size_t antes = linhas.Ids().size();
    linhas.Adicionar(n->UpLoja_Id);
    if (linhas.Ids().size() > antes) ++FPendentes[n->UpLoja_Id];  // a row once per invoice
  }
}

TLinhasDaFila TNotasDaFila::Liberadas(const TNotaFi& pNota) const {
  TLinhasDaFila linhas;
  const auto it = FLinhas.find(&pNota);
  if (it == FLinhas.end() || FTomadas.contains(&pNota)) return linhas;
  for (int64_t id : it->second.Ids())
    if (FPendentes.at(id) == 1) linhas.Adicionar(id);
  return linhas;
}

void TNotasDaFila::Tomada(const TNotaFi& pNota) {
  const auto it = FLinhas.find(&pNota);
  if (it == FLinhas.end() || !FTomadas.insert(&pNota).second) return;
  for (int64_t id : it->second.Ids()) --FPendentes.at(id);
}
