#pragma once

#include <cstdint>

#include "data/uBaseData.h"

struct TClassInfo;

// Product group allowed to a customer (table GruCli); fields are written directly.
class TVORNClienteGrupo final : public TBaseData {
public:
  int32_t R1_ID = 0;
  int32_t R1_GRUCOD = 0;
  int32_t R1_CLICOD = 0;

  static const TClassInfo& ClassInfo();
  const TClassInfo& GetClassInfo() const override { return ClassInfo(); }
};
