/*
 * Builds the metadata descriptor for TInventarioItem once. The class builder names the class and
 * its table and inherits the base record's descriptor. The seven DU_ columns are then placed ahead
 * of whatever Build produced, and InventarioCampo makes each one read and write its member
 * directly through a member pointer.
 */
#include "model/uInventarioItem.h"

#include "data/uCustomAttributes.h"
#include "model/uInventarioCampo.h"

const TClassInfo& TInventarioItem::ClassInfo() {
  static const TClassInfo info = [] {
    TClassInfo i = TClassBuilder<TInventarioItem>("TInventarioItem", "INVENTARIO_ITEM")
                       .Inherit(TBaseData::ClassInfo())
                       .Build();
    // Inserting at begin keeps the list's own order. Properties[0] becomes DU_ID, the only one
    // flagged as key, and Properties[6] becomes DU_SEQUENCIA, with the inherited properties after
    // them.
    i.Properties.insert(
        i.Properties.begin(),
        {
            InventarioCampo("DU_ID", &TInventarioItem::DU_ID,
                            {{"DU_ID", "", TFieldType::ftInteger, true}}, true),
            InventarioCampo("DU_DT_ID", &TInventarioItem::DU_DT_ID,
                            {{"DU_DT_ID", "", TFieldType::ftInteger, true}}, false),
            InventarioCampo("DU_PROCOD", &TInventarioItem::DU_PROCOD,
                            {{"DU_PROCOD", "", TFieldType::ftInteger, true}}, false),
            InventarioCampo("DU_PROREF", &TInventarioItem::DU_PROREF,
                            {{"DU_PROREF", "", TFieldType::ftString, true, 16}}, false),
            InventarioCampo("DU_PRONOME", &TInventarioItem::DU_PRONOME,
                            {{"DU_PRONOME", "", TFieldType::ftString, true, 120}}, false),
            InventarioCampo("DU_QUANTIDADE", &TInventarioItem::DU_QUANTIDADE,
                            {{"DU_QUANTIDADE", "", TFieldType::ftFloat, true}}, false),
            InventarioCampo("DU_SEQUENCIA", &TInventarioItem::DU_SEQUENCIA,
                            {{"DU_SEQUENCIA", "", TFieldType::ftInteger, true}}, false),
        });
    return i;
  }();
  return info;
}
