/*
 * Builds the class description of TVORNSmartCarteira once, on the first call, registering each of
 * its four properties under its key with its member and setter; no TBaseData properties are
 * included.
 */
#include "connectors/own/uVORNSmartCarteira.h"

#include "data/uCustomAttributes.h"

const TClassInfo& TVORNSmartCarteira::ClassInfo() {
  using C = TVORNSmartCarteira;
  static const TClassInfo info = TClassBuilder<C>("TVORNSmartCarteira")
                                     .Prop("Id", &C::Id, &C::SetId)
                                     .Prop("ERPCodigo", &C::ERPCodigo, &C::SetERPCodigo)
                                     .Prop("Descricao", &C::Descricao, &C::SetDescricao)
                                     .Prop("UpLoja_Id", &C::UpLoja_Id, &C::SetUpLoja_Id)
                                     .Build();
  return info;
}
