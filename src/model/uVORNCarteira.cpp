/*
 * Describes TCarteira to the data layer through one static class info, built on the first call:
 * each field is bound to its setter, three of them also to CADCAR column attributes, and
 * TBaseData's description is appended last.
 */
#include "model/uVORNCarteira.h"

#include "data/uCustomAttributes.h"

const TClassInfo& TCarteira::ClassInfo() {
  static const TClassInfo info =
      TClassBuilder<TCarteira>("TCarteira", "CADCAR")
          .Prop("CARCOD", &TCarteira::CARCOD, &TCarteira::SetCARCOD,
                {{"CARCOD", "", TFieldType::ftInteger, true}})
          .Key()
          .Prop("CARTIPO", &TCarteira::CARTIPO, &TCarteira::SetCARTIPO,
                {{"CARTIPO", "", TFieldType::ftString, true, 30}})
          .Prop("D6_ENVIA_WEB", &TCarteira::D6_ENVIA_WEB, &TCarteira::SetD6_ENVIA_WEB,
                {{"D6_ENVIA_WEB", "", TFieldType::ftBoolean, false}})
          .Prop("UpLoja_Id", &TCarteira::UpLoja_Id, &TCarteira::SetUpLoja_Id)
          .Inherit(TBaseData::ClassInfo())
          .Build();
  return info;
}
