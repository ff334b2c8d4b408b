/*
 * Declares the product group record: three string fields with plain setters, and GetClassInfo
 * returning the static description that ClassInfo builds once.
 */
#pragma once

#include <string>

#include "data/uBaseData.h"

struct TClassInfo;

// A product group as the platform returns it.
class TVORNSmartGrupo final : public TBaseData {
public:
  std::string Id;
  std::string ERPCodigo;
  std::string Descricao;

  void SetId(const std::string& pValue) { Id = pValue; }
  void SetERPCodigo(const std::string& pValue) { ERPCodigo = pValue; }
  void SetDescricao(const std::string& pValue) { Descricao = pValue; }

  static const TClassInfo& ClassInfo();
  const TClassInfo& GetClassInfo() const override { return ClassInfo(); }
};
