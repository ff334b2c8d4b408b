/*
 * Declares the CADCAR portfolio record: plain public fields with one setter each, plus the static
 * class info that the data layer reaches through the virtual GetClassInfo.
 */
#pragma once

#include <cstdint>
#include <string>

#include "data/uBaseData.h"

struct TClassInfo;

// Portfolio (table CADCAR).
class TCarteira final : public TBaseData {
public:
  int32_t CARCOD = 0;
  std::string CARTIPO;
  bool D6_ENVIA_WEB = false;
  int32_t UpLoja_Id = 0;  // change-queue row, filled by the loading operation

  void SetCARCOD(int32_t pValue) { CARCOD = pValue; }
  void SetCARTIPO(const std::string& pValue) { CARTIPO = pValue; }
  void SetD6_ENVIA_WEB(bool pValue) { D6_ENVIA_WEB = pValue; }
  void SetUpLoja_Id(int32_t pValue) { UpLoja_Id = pValue; }

  static const TClassInfo& ClassInfo();
  // Every instance returns the same static description.
  const TClassInfo& GetClassInfo() const override { return ClassInfo(); }
};
