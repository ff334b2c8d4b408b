/*
 * Sets up the invoice record and its descriptor for table NOTAFI. The constructor gives every
 * TNotaFi its own empty Itens list. The descriptor registers that list as a tr1N relation to
 * TNotaPro records, placed among the scalar properties. Properties are chained in the order shown,
 * with the TBaseData ones inherited last. The descriptor is built once, on the first ClassInfo
 * call.
 */
#include "model/uVORNNotaFi.h"

#include "data/uCustomAttributes.h"

// Itens is created here, so it is non-null right after construction. By contrast, Parcelamento in
// TVORNCondicaoPgto is left for another step to assign.
TNotaFi::TNotaFi() : Itens(std::make_unique<TObjectList<TNotaPro>>()) {}

const TClassInfo& TNotaFi::ClassInfo() {
  // Property and column names differ in case for pednum, notatot and vencod, whose columns are
  // PEDNUM, NOTATOT and VENCOD. The key NOTANUM is a required six-character string. The Itens
  // relation passes the function &TNotaPro::ClassInfo together with NotaPro and NotaNum. CHNFE
  // allows 44 characters and XML_NFE 5000. B5_AK_ID is the only property given no column entry.
  static const TClassInfo info =
      TClassBuilder<TNotaFi>("TNotaFi", "NOTAFI")
          .Prop("NOTANUM", &TNotaFi::NOTANUM, &TNotaFi::SetNOTANUM,
                {{"NOTANUM", "", TFieldType::ftString, true, 6}})
          .Key()
          .Prop("b5_lojavirtual_numero", &TNotaFi::b5_lojavirtual_numero,
                &TNotaFi::Setb5_lojavirtual_numero,
                {{"b5_lojavirtual_numero", "", TFieldType::ftString, false, 200}})
          .Prop("pednum", &TNotaFi::pednum, &TNotaFi::Setpednum,
                {{"PEDNUM", "", TFieldType::ftInteger, false}})
          .Prop("notanum_display", &TNotaFi::notanum_display, &TNotaFi::Setnotanum_display,
                {{"notanum_display", "", TFieldType::ftString, true, 9}})
          .Prop("b_mod", &TNotaFi::b_mod, &TNotaFi::Setb_mod,
                {{"b_mod", "", TFieldType::ftString, true, 2}})
          .Prop("b_serie", &TNotaFi::b_serie, &TNotaFi::Setb_serie,
                {{"b_serie", "", TFieldType::ftString, true, 3}})
          .Prop("notadata", &TNotaFi::notadata, &TNotaFi::Setnotadata,
                {{"notadata", "", TFieldType::ftDate, true}})
          .Prop("notatot", &TNotaFi::notatot, &TNotaFi::Setnotatot,
                {{"NOTATOT", "", TFieldType::ftFloat, true}})
          .Prop("pedvalmer", &TNotaFi::pedvalmer, &TNotaFi::Setpedvalmer,
                {{"pedvalmer", "", TFieldType::ftFloat, true}})
          .Prop("vencod", &TNotaFi::vencod, &TNotaFi::Setvencod,
                {{"VENCOD", "", TFieldType::ftInteger, false}})
          .Prop("b7_lojavirtual_id", &TNotaFi::b7_lojavirtual_id, &TNotaFi::Setb7_lojavirtual_id,
                {{"b7_lojavirtual_id", "", TFieldType::ftString, false, 200}})
          .List("Itens", &TNotaFi::Itens,
                {TRelationships::tr1N, &TNotaPro::ClassInfo, "NotaPro", "NotaNum"})
          .Prop("A5_loja_id", &TNotaFi::A5_loja_id, &TNotaFi::SetA5_loja_id,
                {{"A5_loja_id", "", TFieldType::ftString, true, 200}})
          .Prop("ACAO", &TNotaFi::ACAO, &TNotaFi::SetACAO,
                {{"ACAO", "", TFieldType::ftString, true, 1}})
          .Prop("A3_LOJA_ID", &TNotaFi::A3_LOJA_ID, &TNotaFi::SetA3_LOJA_ID,
                {{"A3_LOJA_ID", "", TFieldType::ftString, false, 200}})
          .Prop("UpLoja_Id", &TNotaFi::UpLoja_Id, &TNotaFi::SetUpLoja_Id,
                {{"UpLoja_Id", "", TFieldType::ftInteger, false}})
          .Prop("CHNFE", &TNotaFi::CHNFE, &TNotaFi::SetCHNFE,
                {{"CHNFE", "", TFieldType::ftString, false, 44}})
          .Prop("XML_NFE", &TNotaFi::XML_NFE, &TNotaFi::SetXML_NFE,
                {{"XML_NFE", "", TFieldType::ftString, false, 5000}})
          .Prop("B5_AK_ID", &TNotaFi::B5_AK_ID, &TNotaFi::SetB5_AK_ID)
          .Inherit(TBaseData::ClassInfo())
          .Build();
  // Returns the shared const descriptor.
  return info;
}
