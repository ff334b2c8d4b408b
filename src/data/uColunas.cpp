/*
 * Maps column names to their positions in a result and caches each lookup, so a long result can be
 * read column by column without searching again. Names are cached in FPorNome, and literals are
 * cached by their address in FPorEndereco.
 */
#include "data/uColunas.h"

#include "common/uException.h"
#include "common/uTextoAscii.h"

int TColunas::Opcional(const std::string& pNome) const {
  const auto it = FPorNome.find(pNome);
  if (it != FPorNome.end()) return it->second;
  const int achada = IndexOfField(*FFields, pNome);
  // The result is cached even when the column is absent, so asking for the same missing name again
  // returns the negative value without searching.
  FPorNome.emplace(pNome, achada);
  return achada;
}

int TColunas::Procurar(const std::string& pNome) const {
  const int i = Opcional(pNome);
  if (i < 0) throw Exception("Campo " + pNome + " não encontrado");
  return i;
}

int TColunas::operator()(const std::string& pNome) const { return Procurar(pNome); }

int TColunas::operator()(const char* pNome) const {
  // Checked against the name, in case the text at that address has changed.
  const auto it = FPorEndereco.find(pNome);
  if (it != FPorEndereco.end() &&
      SameTextAscii((*FFields)[static_cast<size_t>(it->second)].Name, pNome))
    return it->second;
  const int i = Procurar(pNome);
  FPorEndereco[pNome] = i;
  return i;
}
