/*
 * Builds, once, the descriptor mapping TPEDSTLOG onto table PEDSTLOG, keyed by IDSTLOG, and
 * returns the same object on every call.
 */
#include "model/uVORN_PEDSTLOG.h"

#include "data/uCustomAttributes.h"

const TClassInfo& TPEDSTLOG::ClassInfo() {
  // NullIfZero follows six of the eight Props, PEDNUM through SITNOME; IDSTLOG, the key, and
  // UpLoja_Id have none. B5_LOJAVIRTUAL_NUMERO is the one ftString column given no trailing
  // number, while USUOPID has 10 and SITNOME 30.
  static const TClassInfo info =
      TClassBuilder<TPEDSTLOG>("TPEDSTLOG", "PEDSTLOG")
          .Prop("IDSTLOG", &TPEDSTLOG::IDSTLOG, &TPEDSTLOG::SetIDSTLOG,
                {{"IDSTLOG", "", TFieldType::ftInteger, true}})
          .Key()
          .Prop("PEDNUM", &TPEDSTLOG::PEDNUM, &TPEDSTLOG::SetPEDNUM,
                {{"PEDNUM", "", TFieldType::ftInteger, true}})
          .NullIfZero()
          .Prop("SITCOD", &TPEDSTLOG::SITCOD, &TPEDSTLOG::SetSITCOD,
                {{"SITCOD", "", TFieldType::ftInteger, true}})
          .NullIfZero()
          .Prop("USUOPID", &TPEDSTLOG::USUOPID, &TPEDSTLOG::SetUSUOPID,
                {{"USUOPID", "", TFieldType::ftString, true, 10}})
          .NullIfZero()
          .Prop("DATAHORA", &TPEDSTLOG::DATAHORA, &TPEDSTLOG::SetDATAHORA,
                {{"DATAHORA", "", TFieldType::ftDateTime, true}})
          .NullIfZero()
          .Prop("B5_LOJAVIRTUAL_NUMERO", &TPEDSTLOG::B5_LOJAVIRTUAL_NUMERO,
                &TPEDSTLOG::SetB5_LOJAVIRTUAL_NUMERO,
                {{"B5_LOJAVIRTUAL_NUMERO", "", TFieldType::ftString, true}})
          .NullIfZero()
          .Prop("SITNOME", &TPEDSTLOG::SITNOME, &TPEDSTLOG::SetSITNOME,
                {{"SITNOME", "", TFieldType::ftString, true, 30}})
          .NullIfZero()
          .Prop("UpLoja_Id", &TPEDSTLOG::UpLoja_Id, &TPEDSTLOG::SetUpLoja_Id,
                {{"UpLoja_Id", "", TFieldType::ftInteger, false}})
          .Inherit(TBaseData::ClassInfo())
          .Build();
  // The reference points at the static and stays valid until the program ends.
  return info;
}
