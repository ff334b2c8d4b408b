/*
 * Row object for table CADPRO_REF_LOJA: public fields with plain setters, which the metadata built
 * in ClassInfo uses to move values between a row and an object.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/uDateTime.h"
#include "data/uBaseData.h"

struct TClassInfo;

// A product's reference on a store (table CADPRO_REF_LOJA).
class TCADPRO_REF_LOJA final : public TBaseData {
public:
  int32_t P7_ID = 0;
  int32_t P7_PROCOD = 0;
  std::string P7_REF_LOJA_VIRTUAL;
  TDateTime P7_DATA_HORA;
  std::string P7_USUARIO;
  int32_t P7_AQ_ID = 0;

  void SetP7_ID(int32_t pValue) { P7_ID = pValue; }
  void SetP7_PROCOD(int32_t pValue) { P7_PROCOD = pValue; }
  void SetP7_REF_LOJA_VIRTUAL(const std::string& pValue) { P7_REF_LOJA_VIRTUAL = pValue; }
  void SetP7_DATA_HORA(TDateTime pValue) { P7_DATA_HORA = pValue; }
  void SetP7_USUARIO(const std::string& pValue) { P7_USUARIO = pValue; }
  void SetP7_AQ_ID(int32_t pValue) { P7_AQ_ID = pValue; }

  static const TClassInfo& ClassInfo();
  // Every instance answers with the one static description, so lookups through TBaseData agree
  // with ClassInfo().
  const TClassInfo& GetClassInfo() const override { return ClassInfo(); }
};
