/*
 * Builds TVORNSmartGrupo's class description once, on the first call, with its three properties
 * each registered under its key with member and setter.
 */
#include "connectors/own/uVORNSmartGrupo.h"

#include "data/uCustomAttributes.h"

const TClassInfo& TVORNSmartGrupo::ClassInfo() {
  using C = TVORNSmartGrupo;
  static const TClassInfo info = TClassBuilder<C>("TVORNSmartGrupo")
                                     .Prop("Id", &C::Id, &C::SetId)
                                     .Prop("ERPCodigo", &C::ERPCodigo, &C::SetERPCodigo)
                                     .Prop("Descricao", &C::Descricao, &C::SetDescricao)
                                     .Build();
  return info;
}
