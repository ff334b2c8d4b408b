/*
 * Declares the suggestion record: a TBaseData subclass with one field per INVENTARIO_SUGESTAO
 * column. Its descriptor comes from the static ClassInfo shared by all instances.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/uDateTime.h"
#include "data/uBaseData.h"

struct TClassInfo;

// A suggested order quantity of an inventory (table INVENTARIO_SUGESTAO, linked by
// DX_DT_ID).
class TInventarioSugestao final : public TBaseData {
public:
  // The only member ClassInfo marks as a key field.
  int32_t DX_ID = 0;
  int32_t DX_DT_ID = 0;
  int32_t DX_PROCOD = 0;
  std::string DX_PROREF;
  std::string DX_PRONOME;
  double DX_QUANTIDADE = 0;
  int32_t DX_SEQUENCIA = 0;
  int32_t DX_ORIGEM = 0;
  double DX_GIRO = 0;
  double DX_COMPRADO = 0;
  double DX_ULTIMA_INVENTARIO = 0;
  double DX_INVENTARIO_ATUAL = 0;
  int32_t DX_DIAS_GIRO = 0;
  int32_t DX_DIAS_PROXIMA_VISITA = 0;
  // Described in ClassInfo with a width of 3.
  std::string DX_PROUND;
  std::string DX_LOJA_ID;

  static const TClassInfo& ClassInfo();
  const TClassInfo& GetClassInfo() const override { return ClassInfo(); }
};
