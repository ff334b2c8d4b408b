#pragma once

#include <cstdint>

#include "data/uBaseData.h"

struct TClassInfo;

// Manufacturer allowed to a customer (table CliFab); fields are written directly. No key,
// so it is only read.
class TVORNClienteFabricante final : public TBaseData {
public:
  int32_t FABCOD = 0;
  int32_t CLICOD = 0;

  static const TClassInfo& ClassInfo();
  const TClassInfo& GetClassInfo() const override { return ClassInfo(); }
};
