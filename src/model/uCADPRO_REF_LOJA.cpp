/*
 * Builds the mapping metadata for TCADPRO_REF_LOJA: each property tied to its getter, its setter
 * and a column of table CADPRO_REF_LOJA, Key() applied right after P7_ID, then the base class's
 * properties appended by Inherit.
 */
#include "model/uCADPRO_REF_LOJA.h"

#include "data/uCustomAttributes.h"

const TClassInfo& TCADPRO_REF_LOJA::ClassInfo() {
  // A function-local static is initialised once, even when threads race to the first call, so
  // every caller shares the same description.
  static const TClassInfo info =
      TClassBuilder<TCADPRO_REF_LOJA>("TCADPRO_REF_LOJA", "CADPRO_REF_LOJA")
          .Prop("P7_ID", &TCADPRO_REF_LOJA::P7_ID, &TCADPRO_REF_LOJA::SetP7_ID,
                {{"P7_ID", "", TFieldType::ftInteger, true}})
          .Key()
          .Prop("P7_PROCOD", &TCADPRO_REF_LOJA::P7_PROCOD, &TCADPRO_REF_LOJA::SetP7_PROCOD,
                {{"P7_PROCOD", "", TFieldType::ftInteger, true}})
          .Prop("P7_REF_LOJA_VIRTUAL", &TCADPRO_REF_LOJA::P7_REF_LOJA_VIRTUAL,
                &TCADPRO_REF_LOJA::SetP7_REF_LOJA_VIRTUAL,
                {{"P7_REF_LOJA_VIRTUAL", "", TFieldType::ftString, true, 100}})
          .Prop("P7_DATA_HORA", &TCADPRO_REF_LOJA::P7_DATA_HORA, &TCADPRO_REF_LOJA::SetP7_DATA_HORA,
                {{"P7_DATA_HORA", "", TFieldType::ftDateTime, true}})
          .Prop("P7_USUARIO", &TCADPRO_REF_LOJA::P7_USUARIO, &TCADPRO_REF_LOJA::SetP7_USUARIO,
                {{"P7_USUARIO", "", TFieldType::ftString, true, 10}})
          .Prop("P7_AQ_ID", &TCADPRO_REF_LOJA::P7_AQ_ID, &TCADPRO_REF_LOJA::SetP7_AQ_ID,
                {{"P7_AQ_ID", "", TFieldType::ftInteger, true}})
          .Inherit(TBaseData::ClassInfo())
          .Build();
  return info;
}
