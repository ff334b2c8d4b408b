/*
 * Declares the manufacturer record exchanged with the platform: public fields, plain setters, and
 * GetClassInfo returning the static description ClassInfo builds, for code holding a TBaseData.
 */
#pragma once

#include <cstdint>
#include <string>

#include "data/uBaseData.h"

struct TClassInfo;

// A manufacturer, sent as a list and returned with the platform's ids.
class TVORNSmartFabricante final : public TBaseData {
public:
  std::string Id;
  std::string ERPCodigo;
  std::string NomeFantasia;
  bool Ativo = false;
  int32_t UpLoja_Id = 0;
  // Held as one string, and the class description maps it as text like the other string fields.
  std::string TabelasPreco;

  void SetId(const std::string& pValue) { Id = pValue; }
  void SetERPCodigo(const std::string& pValue) { ERPCodigo = pValue; }
  void SetNomeFantasia(const std::string& pValue) { NomeFantasia = pValue; }
  void SetAtivo(bool pValue) { Ativo = pValue; }
  void SetUpLoja_Id(int32_t pValue) { UpLoja_Id = pValue; }
  void SetTabelasPreco(const std::string& pValue) { TabelasPreco = pValue; }

  static const TClassInfo& ClassInfo();
  const TClassInfo& GetClassInfo() const override { return ClassInfo(); }
};
