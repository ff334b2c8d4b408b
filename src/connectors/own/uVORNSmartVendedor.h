/*
 * Declares the salesperson record: public fields with plain setters, the store id as a 32-bit
 * integer starting at 0, and GetClassInfo returning the static description ClassInfo builds, so
 * code holding a TBaseData reaches it.
 */
#pragma once

#include <cstdint>
#include <string>

#include "data/uBaseData.h"

struct TClassInfo;

// A salesperson, sent as a list and returned with the platform's ids.
class TVORNSmartVendedor final : public TBaseData {
public:
  std::string Id;
  std::string ERPCodigo;
  std::string Nome;
  int32_t UpLoja_Id = 0;

  void SetId(const std::string& pValue) { Id = pValue; }
  void SetERPCodigo(const std::string& pValue) { ERPCodigo = pValue; }
  void SetNome(const std::string& pValue) { Nome = pValue; }
  void SetUpLoja_Id(int32_t pValue) { UpLoja_Id = pValue; }

  static const TClassInfo& ClassInfo();
  const TClassInfo& GetClassInfo() const override { return ClassInfo(); }
};
