/*
 * Declares one PEDSTLOG history row as public fields with assign-only setters and the TClassInfo
 * hooks used by its descriptor.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/uDateTime.h"
#include "data/uBaseData.h"

struct TClassInfo;

// One entry of an order's status history (table PEDSTLOG).
class TPEDSTLOG final : public TBaseData {
public:
  // Key column; the six fields from PEDNUM to SITNOME carry NullIfZero in the descriptor.
  int32_t IDSTLOG = 0;
  int32_t PEDNUM = 0;
  int32_t SITCOD = 0;
  std::string USUOPID;
  TDateTime DATAHORA;
  std::string B5_LOJAVIRTUAL_NUMERO;
  std::string SITNOME;
  int32_t UpLoja_Id = 0;

  void SetIDSTLOG(int32_t pValue) { IDSTLOG = pValue; }
  void SetPEDNUM(int32_t pValue) { PEDNUM = pValue; }
  void SetSITCOD(int32_t pValue) { SITCOD = pValue; }
  void SetUSUOPID(const std::string& pValue) { USUOPID = pValue; }
  void SetDATAHORA(TDateTime pValue) { DATAHORA = pValue; }
  void SetB5_LOJAVIRTUAL_NUMERO(const std::string& pValue) { B5_LOJAVIRTUAL_NUMERO = pValue; }
  void SetSITNOME(const std::string& pValue) { SITNOME = pValue; }
  void SetUpLoja_Id(int32_t pValue) { UpLoja_Id = pValue; }

  static const TClassInfo& ClassInfo();
  // Virtual form of ClassInfo for callers holding a TBaseData.
  const TClassInfo& GetClassInfo() const override { return ClassInfo(); }
};
