/*
 * Builds TVORNSmartProduto's class description once, on the first call, registering each product
 * field under its key with its member and setter; nothing from TBaseData is included. A field
 * added to the header becomes part of this description only once it also has a Prop line here.
 * Keys are the names exactly as written, such as Proatu and Propend.
 */
#include "connectors/own/uVORNSmartProduto.h"

#include "data/uCustomAttributes.h"

const TClassInfo& TVORNSmartProduto::ClassInfo() {
  using C = TVORNSmartProduto;
  static const TClassInfo info =
      TClassBuilder<C>("TVORNSmartProduto")
          .Prop("Id", &C::Id, &C::SetId)
          .Prop("ERPCodigo", &C::ERPCodigo, &C::SetERPCodigo)
          .Prop("Descricao", &C::Descricao, &C::SetDescricao)
          .Prop("Referencia", &C::Referencia, &C::SetReferencia)
          .Prop("CodigoBarra", &C::CodigoBarra, &C::SetCodigoBarra)
          .Prop("VenderApenasNoMultiploDaEmbalagem", &C::VenderApenasNoMultiploDaEmbalagem,
                &C::SetVenderApenasNoMultiploDaEmbalagem)
          .Prop("SaldoEmEstoque", &C::SaldoEmEstoque, &C::SetSaldoEmEstoque)
          .Prop("FabricanteId", &C::FabricanteId, &C::SetFabricanteId)
          .Prop("GrupoProdutoId", &C::GrupoProdutoId, &C::SetGrupoProdutoId)
          .Prop("UnidadeId", &C::UnidadeId, &C::SetUnidadeId)
          .Prop("UnidadeEmbalagemId", &C::UnidadeEmbalagemId, &C::SetUnidadeEmbalagemId)
          .Prop("QuantidadePorEmbalagem", &C::QuantidadePorEmbalagem, &C::SetQuantidadePorEmbalagem)
          .Prop("Proatu", &C::Proatu, &C::SetProatu)
          .Prop("Propend", &C::Propend, &C::SetPropend)
          .Build();
  return info;
}
