/*
 * Builds TVORNSmartCondicaoPgto's class description once, on the first call: each of its four
 * properties is registered under its key with its member and setter, and nothing from TBaseData is
 * included.
 */
#include "connectors/own/uVORNSmartCondicaoPgto.h"

#include "data/uCustomAttributes.h"

const TClassInfo& TVORNSmartCondicaoPgto::ClassInfo() {
  using C = TVORNSmartCondicaoPgto;
  static const TClassInfo info = TClassBuilder<C>("TVORNSmartCondicaoPgto")
                                     .Prop("Id", &C::Id, &C::SetId)
                                     .Prop("ERPCodigo", &C::ERPCodigo, &C::SetERPCodigo)
                                     .Prop("Descricao", &C::Descricao, &C::SetDescricao)
                                     .Prop("UpLoja_Id", &C::UpLoja_Id, &C::SetUpLoja_Id)
                                     .Build();
  return info;
}
