#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "data/uDataPacket.h"

// Column positions of a result by name (any case), each looked up once: a long result is
// read column by column through them.
class TColunas {
public:
  explicit TColunas(const std::vector<TFieldDef>& pFields) : FFields(&pFields) {}
  explicit TColunas(const TDataPacket& pDados) : TColunas(pDados.Fields) {}

  // Raises naming the column when the result lacks it. A name's position is kept by the
  // text's address, so reading a literal's column again costs no search.
  int operator()(const char* pNome) const;
  int operator()(const std::string& pNome) const;
  // -1 when absent.
  int Opcional(const std::string& pNome) const;

private:
  int Procurar(const std::string& pNome) const;

  const std::vector<TFieldDef>* FFields;
  mutable std::unordered_map<const char*, int> FPorEndereco;
  mutable std::unordered_map<std::string, int> FPorNome;
};
