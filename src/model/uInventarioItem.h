#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/uDateTime.h"
#include "data/uBaseData.h"

struct TClassInfo;

// A counted product of an inventory (table INVENTARIO_ITEM, linked by DU_DT_ID).
class TInventarioItem final : public TBaseData {
public:
  int32_t DU_ID = 0;
  int32_t DU_DT_ID = 0;
  int32_t DU_PROCOD = 0;
  std::string DU_PROREF;
  std::string DU_PRONOME;
  double DU_QUANTIDADE = 0;
  int32_t DU_SEQUENCIA = 0;

  static const TClassInfo& ClassInfo();
  const TClassInfo& GetClassInfo() const override { return ClassInfo(); }
};
