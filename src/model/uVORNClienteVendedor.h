#pragma once

#include <cstdint>

#include "data/uBaseData.h"

struct TClassInfo;

// Salesperson of a customer (table VenCli); fields are written directly.
class TVORNClienteVendedor final : public TBaseData {
public:
  int32_t Q5_ID = 0;
  int32_t VENCOD = 0;
  int32_t CLICOD = 0;
  bool b7_redad2i = false;

  static const TClassInfo& ClassInfo();
  const TClassInfo& GetClassInfo() const override { return ClassInfo(); }
};
