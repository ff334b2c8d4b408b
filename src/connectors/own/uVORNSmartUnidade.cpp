/*
 * Builds TVORNSmartUnidade's class description once, on the first call, registering each unit
 * field under its key with its member and setter; nothing from TBaseData is included.
 */
#include "connectors/own/uVORNSmartUnidade.h"

#include "data/uCustomAttributes.h"

const TClassInfo& TVORNSmartUnidade::ClassInfo() {
  using C = TVORNSmartUnidade;
  static const TClassInfo info =
      TClassBuilder<C>("TVORNSmartUnidade")
          .Prop("Id", &C::Id, &C::SetId)
          .Prop("ERPCodigo", &C::ERPCodigo, &C::SetERPCodigo)
          .Prop("Descricao", &C::Descricao, &C::SetDescricao)
          .Prop("Sigla", &C::Sigla, &C::SetSigla)
          .Prop("QuantidadeDecimais", &C::QuantidadeDecimais, &C::SetQuantidadeDecimais)
          .Prop("UpLoja_Id", &C::UpLoja_Id, &C::SetUpLoja_Id)
          .Build();
  return info;
}
