#pragma once

#include <cstdint>
#include <string>

#include "data/uBaseData.h"

struct TClassInfo;

// A payment term, sent as a list and returned with the platform's ids.
class TVORNSmartCondicaoPgto final : public TBaseData {
public:
  std::string Id;
  std::string ERPCodigo;
  std::string Descricao;
  int32_t UpLoja_Id = 0;

  void SetId(const std::string& pValue) { Id = pValue; }
  void SetERPCodigo(const std::string& pValue) { ERPCodigo = pValue; }
  void SetDescricao(const std::string& pValue) { Descricao = pValue; }
  void SetUpLoja_Id(int32_t pValue) { UpLoja_Id = pValue; }

  static const TClassInfo& ClassInfo();
  const TClassInfo& GetClassInfo() const override { return ClassInfo(); }
};
