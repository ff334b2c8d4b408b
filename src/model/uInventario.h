/*
 * Declares the inventory header record: a TBaseData subclass whose DT_-prefixed fields hold the
 * header columns. The counted items and suggestions are kept in owning lists. GetClassInfo answers
 * with the single static descriptor from ClassInfo, so every instance shares it.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/uDateTime.h"
#include "data/uBaseData.h"
#include "model/uInventarioItem.h"
#include "model/uInventarioSugestao.h"

struct TClassInfo;

// An inventory count taken at a customer (table INVENTARIO). Owns its items and suggestions.
class TInventario final : public TBaseData {
public:
  TInventario();

  int32_t DT_ID = 0;
  std::string DT_LOJA_ID;
  int32_t DT_CLICOD = 0;
  int32_t DT_VENCOD = 0;
  int32_t DT_NUMERO_NO_SMART = 0;
  TDateTime DT_DATA_FECHAMENTO;
  TDateTime DT_HORA_FECHAMENTO;
  TDateTime DT_DATA_SMART_ENVIOU;
  TDateTime DT_HORA_SMART_ENVIOU;
  TDateTime DT_DATA_ERP_BAIXOU;
  TDateTime DT_HORA_ERP_BAIXOU;
  std::string DT_OBSERVACAO;
  int32_t DT_QTDDIFERENTEITENS = 0;
  double DT_QTDSOMATOTAL = 0;
  std::unique_ptr<TObjectList<TInventarioItem>> Itens;
  std::unique_ptr<TObjectList<TInventarioSugestao>> Sugestoes;

  static const TClassInfo& ClassInfo();
  const TClassInfo& GetClassInfo() const override { return ClassInfo(); }
};
