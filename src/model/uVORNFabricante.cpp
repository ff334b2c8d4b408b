/*
 * Builds, once, the CADFAB descriptor for TVORNFabricante. Key follows FABCOD, and FABCOD, BLOQVEN
 * and C1_ENVIAR_WEB are required, while FABNOME and C1_LOJA_ID allow 20 characters. The TBaseData
 * properties follow the own ones.
 */
#include "model/uVORNFabricante.h"

#include "data/uCustomAttributes.h"

const TClassInfo& TVORNFabricante::ClassInfo() {
  // UpLoja_Id and C1_TABELAS_PRECO are passed with no column entry, unlike every other property
  // here. They are therefore registered with only their member and setter.
  static const TClassInfo info =
      TClassBuilder<TVORNFabricante>("TVORNFabricante", "CADFAB")
          .Prop("FABCOD", &TVORNFabricante::FABCOD, &TVORNFabricante::SetFABCOD,
                {{"FABCOD", "", TFieldType::ftInteger, true}})
          .Key()
          .Prop("FABNOME", &TVORNFabricante::FABNOME, &TVORNFabricante::SetFABNOME,
                {{"FABNOME", "", TFieldType::ftString, false, 20}})
          .Prop("C1_LOJA_ID", &TVORNFabricante::C1_LOJA_ID, &TVORNFabricante::SetC1_LOJA_ID,
                {{"C1_LOJA_ID", "", TFieldType::ftString, false, 20}})
          .Prop("BLOQVEN", &TVORNFabricante::BLOQVEN, &TVORNFabricante::SetBLOQVEN,
                {{"BLOQVEN", "", TFieldType::ftBoolean, true}})
          .Prop("C1_ENVIAR_WEB", &TVORNFabricante::C1_ENVIAR_WEB,
                &TVORNFabricante::SetC1_ENVIAR_WEB,
                {{"C1_ENVIAR_WEB", "", TFieldType::ftBoolean, true}})
          .Prop("UpLoja_Id", &TVORNFabricante::UpLoja_Id, &TVORNFabricante::SetUpLoja_Id)
          .Prop("C1_TABELAS_PRECO", &TVORNFabricante::C1_TABELAS_PRECO,
                &TVORNFabricante::SetC1_TABELAS_PRECO)
          .Inherit(TBaseData::ClassInfo())
          .Build();
  return info;
}
