#pragma once

#include <map>
#include <set>
#include <vector>

#include "data/uBaseData.h"
#include "model/uLinhasDaFila.h"

class TNotaFi;

// Access-key queue rows (CHNFE) are keyed by an invoice's displayed number, which invoices of
// two companies or two series share: a row is read with every invoice of its number, so it
// may go only once each of them reached the store, or a key not sent would lose its row.
class TNotasDaFila {
public:
  // pLista holds one record per queue row and invoice; each invoice (NOTANUM, number, model
  // and series) is kept once, as first read, with every row read for it.
  explicit TNotasDaFila(const TList<TNotaFi>& pLista);

  // One entry per invoice, in list order.
  const std::vector<const TNotaFi*>& Notas() const { return FNotas; }
  // The rows an acknowledgement of pNota (an entry of Notas) deletes once the store took
  // it: those whose other invoices were all taken before.
  TLinhasDaFila Liberadas(const TNotaFi& pNota) const;
  // pNota reached the store; again, nothing.
  void Tomada(const TNotaFi& pNota);

private:
  std::vector<const TNotaFi*> FNotas;
  std::map<const TNotaFi*, TLinhasDaFila> FLinhas;
  std::map<int64_t, size_t> FPendentes;  // per row: its invoices not taken yet
  std::set<const TNotaFi*> FTomadas;
};
