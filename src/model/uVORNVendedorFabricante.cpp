/*
 * Builds once the VENFAB descriptor: FABCOD and VENCOD as ftInteger columns with flag true, no
 * Key, then TBaseData's properties.
 */
#include "model/uVORNVendedorFabricante.h"

#include "data/uCustomAttributes.h"

const TClassInfo& TVORNVendedorFabricante::ClassInfo() {
  // VENCOD here is the column the CADVEN List relation links by.
  static const TClassInfo info =
      TClassBuilder<TVORNVendedorFabricante>("TVORNVendedorFabricante", "VENFAB")
          .Prop("FABCOD", &TVORNVendedorFabricante::FABCOD, &TVORNVendedorFabricante::SetFABCOD,
                {{"FABCOD", "", TFieldType::ftInteger, true}})
          .Prop("VENCOD", &TVORNVendedorFabricante::VENCOD, &TVORNVendedorFabricante::SetVENCOD,
                {{"VENCOD", "", TFieldType::ftInteger, true}})
          .Inherit(TBaseData::ClassInfo())
          .Build();
  return info;
}
