#pragma once

#include <cstdint>
#include <string>

#include "data/uBaseData.h"

struct TClassInfo;

// Manufacturer (table CADFAB).
class TVORNFabricante final : public TBaseData {
public:
  int32_t FABCOD = 0;
  std::string FABNOME;
  std::string C1_LOJA_ID;  // store-side id
  bool BLOQVEN = false;
  bool C1_ENVIAR_WEB = false;
  int32_t UpLoja_Id = 0;         // change-queue row, filled by the loading operation
  std::string C1_TABELAS_PRECO;  // price tables that list it, filled by the loading operation

  void SetFABCOD(int32_t pValue) { FABCOD = pValue; }
  void SetFABNOME(const std::string& pValue) { FABNOME = pValue; }
  void SetC1_LOJA_ID(const std::string& pValue) { C1_LOJA_ID = pValue; }
  void SetBLOQVEN(bool pValue) { BLOQVEN = pValue; }
  void SetC1_ENVIAR_WEB(bool pValue) { C1_ENVIAR_WEB = pValue; }
  void SetUpLoja_Id(int32_t pValue) { UpLoja_Id = pValue; }
  void SetC1_TABELAS_PRECO(const std::string& pValue) { C1_TABELAS_PRECO = pValue; }

  static const TClassInfo& ClassInfo();
  const TClassInfo& GetClassInfo() const override { return ClassInfo(); }
};
