/*
 * Builds TVORNSmartVendedor's class description once, on the first call, with each of its four
 * properties registered under its key with its member and setter and no TBaseData properties.
 */
#include "connectors/own/uVORNSmartVendedor.h"

#include "data/uCustomAttributes.h"

const TClassInfo& TVORNSmartVendedor::ClassInfo() {
  using C = TVORNSmartVendedor;
  static const TClassInfo info = TClassBuilder<C>("TVORNSmartVendedor")
                                     .Prop("Id", &C::Id, &C::SetId)
                                     .Prop("ERPCodigo", &C::ERPCodigo, &C::SetERPCodigo)
                                     .Prop("Nome", &C::Nome, &C::SetNome)
                                     .Prop("UpLoja_Id", &C::UpLoja_Id, &C::SetUpLoja_Id)
                                     .Build();
  return info;
}
