/*
 * Builds, on first call, the metadata descriptor of TInventarioSugestao. The builder names the
 * class and table INVENTARIO_SUGESTAO and inherits the base record's descriptor, then sixteen DX_
 * properties go to the front of the list. Each is made by InventarioCampo, so reading or writing a
 * property goes straight to its member through a member pointer, converting through Variant.
 */
#include "model/uInventarioSugestao.h"

#include "data/uCustomAttributes.h"
#include "model/uInventarioCampo.h"

const TClassInfo& TInventarioSugestao::ClassInfo() {
  // A function-local static initialised by a lambda: the descriptor is built once, and later calls
  // from any thread get the same reference.
  static const TClassInfo info = [] {
    TClassInfo i = TClassBuilder<TInventarioSugestao>("TInventarioSugestao", "INVENTARIO_SUGESTAO")
                       .Inherit(TBaseData::ClassInfo())
                       .Build();
    // The first seven entries repeat the item's column layout under the DX_ prefix, and only DX_ID
    // is flagged as key. Declared string widths are 3 for DX_PROUND, 16 for DX_PROREF, 120 for
    // DX_PRONOME and 200 for DX_LOJA_ID. int32_t members are ftInteger and double members are
    // ftFloat.
    i.Properties.insert(
        i.Properties.begin(),
        {
            InventarioCampo("DX_ID", &TInventarioSugestao::DX_ID,
                            {{"DX_ID", "", TFieldType::ftInteger, true}}, true),
            InventarioCampo("DX_DT_ID", &TInventarioSugestao::DX_DT_ID,
                            {{"DX_DT_ID", "", TFieldType::ftInteger, true}}, false),
            InventarioCampo("DX_PROCOD", &TInventarioSugestao::DX_PROCOD,
                            {{"DX_PROCOD", "", TFieldType::ftInteger, true}}, false),
            InventarioCampo("DX_PROREF", &TInventarioSugestao::DX_PROREF,
                            {{"DX_PROREF", "", TFieldType::ftString, true, 16}}, false),
            InventarioCampo("DX_PRONOME", &TInventarioSugestao::DX_PRONOME,
                            {{"DX_PRONOME", "", TFieldType::ftString, true, 120}}, false),
            InventarioCampo("DX_QUANTIDADE", &TInventarioSugestao::DX_QUANTIDADE,
                            {{"DX_QUANTIDADE", "", TFieldType::ftFloat, true}}, false),
            InventarioCampo("DX_SEQUENCIA", &TInventarioSugestao::DX_SEQUENCIA,
                            {{"DX_SEQUENCIA", "", TFieldType::ftInteger, true}}, false),
            InventarioCampo("DX_ORIGEM", &TInventarioSugestao::DX_ORIGEM,
                            {{"DX_ORIGEM", "", TFieldType::ftInteger, true}}, false),
            InventarioCampo("DX_GIRO", &TInventarioSugestao::DX_GIRO,
                            {{"DX_GIRO", "", TFieldType::ftFloat, true}}, false),
            InventarioCampo("DX_COMPRADO", &TInventarioSugestao::DX_COMPRADO,
                            {{"DX_COMPRADO", "", TFieldType::ftFloat, true}}, false),
            InventarioCampo("DX_ULTIMA_INVENTARIO", &TInventarioSugestao::DX_ULTIMA_INVENTARIO,
                            {{"DX_ULTIMA_INVENTARIO", "", TFieldType::ftFloat, true}}, false),
            InventarioCampo("DX_INVENTARIO_ATUAL", &TInventarioSugestao::DX_INVENTARIO_ATUAL,
                            {{"DX_INVENTARIO_ATUAL", "", TFieldType::ftFloat, true}}, false),
            InventarioCampo("DX_DIAS_GIRO", &TInventarioSugestao::DX_DIAS_GIRO,
                            {{"DX_DIAS_GIRO", "", TFieldType::ftInteger, true}}, false),
            InventarioCampo("DX_DIAS_PROXIMA_VISITA", &TInventarioSugestao::DX_DIAS_PROXIMA_VISITA,
                            {{"DX_DIAS_PROXIMA_VISITA", "", TFieldType::ftInteger, true}}, false),
            InventarioCampo("DX_PROUND", &TInventarioSugestao::DX_PROUND,
                            {{"DX_PROUND", "", TFieldType::ftString, true, 3}}, false),
            InventarioCampo("DX_LOJA_ID", &TInventarioSugestao::DX_LOJA_ID,
                            {{"DX_LOJA_ID", "", TFieldType::ftString, true, 200}}, false),
        });
    // After the front insertion, DX_ID sits at index 0 and DX_LOJA_ID at index 15, ahead of the
    // inherited properties.
    return i;
  }();
  return info;
}
