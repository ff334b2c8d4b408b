/*
 * Describes two classes for the generic data layer: the instalment entry and the CADCND payment
 * condition. Both descriptors take member pointers to setters declared private. This is allowed
 * because ClassInfo is a member of the same class. Each descriptor is built once into a
 * function-local static and appends the TBaseData properties after its own.
 */
#include "model/uVORNCondicaoPgto.h"

#include "data/uCustomAttributes.h"

const TClassInfo& TCondicaoParcelamento::ClassInfo() {
  // No table name and no column entries are passed, so these three properties describe members
  // only.
  static const TClassInfo info =
      TClassBuilder<TCondicaoParcelamento>("TCondicaoParcelamento")
          .Prop("Parcela", &TCondicaoParcelamento::Parcela, &TCondicaoParcelamento::SetParcela)
          .Prop("NumeroDiasVcto", &TCondicaoParcelamento::NumeroDiasVcto,
                &TCondicaoParcelamento::SetNumeroDiasVcto)
          .Prop("Porcentagem", &TCondicaoParcelamento::Porcentagem,
                &TCondicaoParcelamento::SetPorcentagem)
          .Inherit(TBaseData::ClassInfo())
          .Build();
  return info;
}

// Parcelamento is left out of the descriptor: it carries no relation, and a list entry
// would need one, which Save would then act on.
const TClassInfo& TVORNCondicaoPgto::ClassInfo() {
  // Property names match column names one to one. CNDCOD is the only property followed by Key, and
  // CNDCOD and CNDDESC are the only required columns. CNDDESC allows 100 characters.
  static const TClassInfo info =
      TClassBuilder<TVORNCondicaoPgto>("TVORNCondicaoPgto", "CADCND")
          .Prop("CNDCOD", &TVORNCondicaoPgto::CNDCOD, &TVORNCondicaoPgto::SetCNDCOD,
                {{"CNDCOD", "", TFieldType::ftInteger, true}})
          .Key()
          .Prop("CNDDESC", &TVORNCondicaoPgto::CNDDESC, &TVORNCondicaoPgto::SetCNDDESC,
                {{"CNDDESC", "", TFieldType::ftString, true, 100}})
          .Prop("CNDVALMIN", &TVORNCondicaoPgto::CNDVALMIN, &TVORNCondicaoPgto::SetCNDVALMIN,
                {{"CNDVALMIN", "", TFieldType::ftFloat, false}})
          .Prop("CNDINATIVO", &TVORNCondicaoPgto::CNDINATIVO, &TVORNCondicaoPgto::SetCNDINATIVO,
                {{"CNDINATIVO", "", TFieldType::ftBoolean, false}})
          .Prop("D5_ENVIAR_WEB", &TVORNCondicaoPgto::D5_ENVIAR_WEB,
                &TVORNCondicaoPgto::SetD5_ENVIAR_WEB,
                {{"D5_ENVIAR_WEB", "", TFieldType::ftBoolean, false}})
          .Prop("UpLoja_Id", &TVORNCondicaoPgto::UpLoja_Id, &TVORNCondicaoPgto::SetUpLoja_Id,
                {{"UpLoja_Id", "", TFieldType::ftInteger, false}})
          .Prop("D5_PORCENT_DESCONTO_EMPRESA", &TVORNCondicaoPgto::D5_PORCENT_DESCONTO_EMPRESA,
                &TVORNCondicaoPgto::SetD5_PORCENT_DESCONTO_EMPRESA,
                {{"D5_PORCENT_DESCONTO_EMPRESA", "", TFieldType::ftFloat, false}})
          .Inherit(TBaseData::ClassInfo())
          .Build();
  return info;
}
