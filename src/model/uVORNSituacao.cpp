/*
 * Builds, once, the descriptor that maps TVORNSituacao onto table CADSIT, and returns that same
 * object to every caller.
 */
#include "model/uVORNSituacao.h"

#include "data/uCustomAttributes.h"

const TClassInfo& TVORNSituacao::ClassInfo() {
  // Key follows SITCOD, so SITCOD is the key column; SIT_AGUARDANDO_ESTOQUE and the four K8 flags
  // are ftBoolean with trailing number 1, and UpLoja_Id is an ftInteger column of that name. The
  // setters are private, yet a static member function of the class may still take their member
  // pointers.
  static const TClassInfo info =
      TClassBuilder<TVORNSituacao>("TVORNSituacao", "CADSIT")
          .Prop("SITCOD", &TVORNSituacao::SITCOD, &TVORNSituacao::SetSITCOD,
                {{"SITCOD", "", TFieldType::ftInteger, true}})
          .Key()
          .Prop("SITNOME", &TVORNSituacao::SITNOME, &TVORNSituacao::SetSITNOME,
                {{"SITNOME", "", TFieldType::ftString, true, 30}})
          .Prop("SITABREV", &TVORNSituacao::SITABREV, &TVORNSituacao::SetSITABREV,
                {{"SITABREV", "", TFieldType::ftString, false, 2}})
          .Prop("SIT_AGUARDANDO_ESTOQUE", &TVORNSituacao::SIT_AGUARDANDO_ESTOQUE,
                &TVORNSituacao::SetSIT_AGUARDANDO_ESTOQUE,
                {{"SIT_AGUARDANDO_ESTOQUE", "", TFieldType::ftBoolean, false, 1}})
          .Prop("K8_ENVIAR_WEB", &TVORNSituacao::K8_ENVIAR_WEB, &TVORNSituacao::SetK8_ENVIAR_WEB,
                {{"K8_ENVIAR_WEB", "", TFieldType::ftBoolean, false, 1}})
          .Prop("K8_EMAIL_CLIENTE", &TVORNSituacao::K8_EMAIL_CLIENTE,
                &TVORNSituacao::SetK8_EMAIL_CLIENTE,
                {{"K8_EMAIL_CLIENTE", "", TFieldType::ftBoolean, false, 1}})
          .Prop("K8_EMAIL_VENDEDOR", &TVORNSituacao::K8_EMAIL_VENDEDOR,
                &TVORNSituacao::SetK8_EMAIL_VENDEDOR,
                {{"K8_EMAIL_VENDEDOR", "", TFieldType::ftBoolean, false, 1}})
          .Prop("K8_EMAIL_EMPRESA", &TVORNSituacao::K8_EMAIL_EMPRESA,
                &TVORNSituacao::SetK8_EMAIL_EMPRESA,
                {{"K8_EMAIL_EMPRESA", "", TFieldType::ftBoolean, false, 1}})
          .Prop("UpLoja_Id", &TVORNSituacao::UpLoja_Id, &TVORNSituacao::SetUpLoja_Id,
                {{"UpLoja_Id", "", TFieldType::ftInteger, false}})
          .Prop("K8_COR", &TVORNSituacao::K8_COR, &TVORNSituacao::SetK8_COR,
                {{"K8_COR", "", TFieldType::ftString, false, 10}})
          .Inherit(TBaseData::ClassInfo())
          .Build();
  // The reference points at the static and stays valid until the program ends.
  return info;
}
