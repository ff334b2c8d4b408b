#pragma once

#include <cstdint>

#include "data/uBaseData.h"

struct TClassInfo;

// Payment term allowed to a customer (table CNDCLI); fields are written directly.
class TVORNClienteCondicaoDePagamento final : public TBaseData {
public:
  int32_t DW_ID = 0;
  int32_t DW_CNDCOD = 0;
  int32_t DW_CLICOD = 0;

  static const TClassInfo& ClassInfo();
  const TClassInfo& GetClassInfo() const override { return ClassInfo(); }
};
