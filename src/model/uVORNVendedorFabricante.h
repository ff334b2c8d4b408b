#pragma once

#include <cstdint>

#include "data/uBaseData.h"

struct TClassInfo;

// A manufacturer that a salesperson sells (table VENFAB). No key: read only as a child of
// its salesperson, never saved.
class TVORNVendedorFabricante final : public TBaseData {
public:
  int32_t FABCOD = 0;
  int32_t VENCOD = 0;

  static const TClassInfo& ClassInfo();
  const TClassInfo& GetClassInfo() const override { return ClassInfo(); }

private:
  // The fields are written directly; these exist only for the descriptor.
  void SetFABCOD(int32_t pValue) { FABCOD = pValue; }
  void SetVENCOD(int32_t pValue) { VENCOD = pValue; }
};
