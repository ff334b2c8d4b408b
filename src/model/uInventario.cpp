/*
 * Describes, once, how TInventario maps to the table INVENTARIO: its two child lists, each joined
 * to its own table by its own key column, the properties inherited from TBaseData, and the
 * inventory's own DT_ columns. The description is built on first use and the same object is
 * returned on every later call.
 */
#include "model/uInventario.h"

#include "data/uCustomAttributes.h"
#include "model/uInventarioCampo.h"

// Both lists exist from construction, so Itens and Sugestoes are never null on a new object.
TInventario::TInventario()
    : Itens(std::make_unique<TObjectList<TInventarioItem>>()),
      Sugestoes(std::make_unique<TObjectList<TInventarioSugestao>>()) {}

const TClassInfo& TInventario::ClassInfo() {
  // A function-local static: built on the first call, with C++ guaranteeing one initialisation
  // even under concurrent first calls.
  static const TClassInfo info = [] {
    // Items join through INVENTARIO_ITEM.DU_DT_ID and suggestions through
    // INVENTARIO_SUGESTAO.DX_DT_ID.
    TClassInfo i = TClassBuilder<TInventario>("TInventario", "INVENTARIO")
                       .List("Itens", &TInventario::Itens,
                             {TRelationships::tr1N, &TInventarioItem::ClassInfo, "INVENTARIO_ITEM",
                              "DU_DT_ID"})
                       .List("Sugestoes", &TInventario::Sugestoes,
                             {TRelationships::tr1N, &TInventarioSugestao::ClassInfo,
                              "INVENTARIO_SUGESTAO", "DX_DT_ID"})
                       .Inherit(TBaseData::ClassInfo())
                       .Build();
    // Inserted at the front, so these 14 columns come before the lists and the inherited
    // properties, in the order written. Only DT_ID passes true as the last argument, only
    // DT_OBSERVACAO passes false in the column's fourth item, and each date and its time are
    // separate columns (ftDate and ftDateTime).
    i.Properties.insert(
        i.Properties.begin(),
        {
            InventarioCampo("DT_ID", &TInventario::DT_ID,
                            {{"DT_ID", "", TFieldType::ftInteger, true}}, true),
            InventarioCampo("DT_LOJA_ID", &TInventario::DT_LOJA_ID,
                            {{"DT_LOJA_ID", "", TFieldType::ftString, true, 200}}, false),
            InventarioCampo("DT_CLICOD", &TInventario::DT_CLICOD,
                            {{"DT_CLICOD", "", TFieldType::ftInteger, true}}, false),
            InventarioCampo("DT_VENCOD", &TInventario::DT_VENCOD,
                            {{"DT_VENCOD", "", TFieldType::ftInteger, true}}, false),
            InventarioCampo("DT_NUMERO_NO_SMART", &TInventario::DT_NUMERO_NO_SMART,
                            {{"DT_NUMERO_NO_SMART", "", TFieldType::ftInteger, true}}, false),
            InventarioCampo("DT_DATA_FECHAMENTO", &TInventario::DT_DATA_FECHAMENTO,
                            {{"DT_DATA_FECHAMENTO", "", TFieldType::ftDate, true}}, false),
            InventarioCampo("DT_HORA_FECHAMENTO", &TInventario::DT_HORA_FECHAMENTO,
                            {{"DT_HORA_FECHAMENTO", "", TFieldType::ftDateTime, true}}, false),
            InventarioCampo("DT_DATA_SMART_ENVIOU", &TInventario::DT_DATA_SMART_ENVIOU,
                            {{"DT_DATA_SMART_ENVIOU", "", TFieldType::ftDate, true}}, false),
            InventarioCampo("DT_HORA_SMART_ENVIOU", &TInventario::DT_HORA_SMART_ENVIOU,
                            {{"DT_HORA_SMART_ENVIOU", "", TFieldType::ftDateTime, true}}, false),
            InventarioCampo("DT_DATA_ERP_BAIXOU", &TInventario::DT_DATA_ERP_BAIXOU,
                            {{"DT_DATA_ERP_BAIXOU", "", TFieldType::ftDate, true}}, false),
            InventarioCampo("DT_HORA_ERP_BAIXOU", &TInventario::DT_HORA_ERP_BAIXOU,
                            {{"DT_HORA_ERP_BAIXOU", "", TFieldType::ftDateTime, true}}, false),
            InventarioCampo("DT_OBSERVACAO", &TInventario::DT_OBSERVACAO,
                            {{"DT_OBSERVACAO", "", TFieldType::ftBlob, false}}, false),
            InventarioCampo("DT_QTDDIFERENTEITENS", &TInventario::DT_QTDDIFERENTEITENS,
                            {{"DT_QTDDIFERENTEITENS", "", TFieldType::ftInteger, true}}, false),
            InventarioCampo("DT_QTDSOMATOTAL", &TInventario::DT_QTDSOMATOTAL,
                            {{"DT_QTDSOMATOTAL", "", TFieldType::ftFloat, true}}, false),
        });
    return i;
  }();
  return info;
}
