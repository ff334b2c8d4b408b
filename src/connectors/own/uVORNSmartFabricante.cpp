/*
 * Builds TVORNSmartFabricante's class description once, on the first call, registering each
 * property under its key with its member and setter. TabelasPreco is registered as a plain string
 * property like the others, and nothing from TBaseData is included.
 */
#include "connectors/own/uVORNSmartFabricante.h"

#include "data/uCustomAttributes.h"

const TClassInfo& TVORNSmartFabricante::ClassInfo() {
  using C = TVORNSmartFabricante;
  static const TClassInfo info = TClassBuilder<C>("TVORNSmartFabricante")
                                     .Prop("Id", &C::Id, &C::SetId)
                                     .Prop("ERPCodigo", &C::ERPCodigo, &C::SetERPCodigo)
                                     .Prop("NomeFantasia", &C::NomeFantasia, &C::SetNomeFantasia)
                                     .Prop("Ativo", &C::Ativo, &C::SetAtivo)
                                     .Prop("UpLoja_Id", &C::UpLoja_Id, &C::SetUpLoja_Id)
                                     .Prop("TabelasPreco", &C::TabelasPreco, &C::SetTabelasPreco)
                                     .Build();
  return info;
}
