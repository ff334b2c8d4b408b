#pragma once

#include <cstdint>

#include "data/uBaseData.h"

struct TClassInfo;

// Customer portfolio link (table CARCLI); fields are written directly.
class TVORNClienteCarteira final : public TBaseData {
public:
  int32_t R2_ID = 0;
  int32_t R2_CARCOD = 0;
  int32_t R2_CLICOD = 0;

  static const TClassInfo& ClassInfo();
  const TClassInfo& GetClassInfo() const override { return ClassInfo(); }
};
