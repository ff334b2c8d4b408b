/*
 * Builds the product and batch descriptions for the data layer and keeps a product's subgroup
 * bound to its group while those parts are shared between products. A TSubGrupo holds a plain
 * pointer to its group and does not own it. So every step here that creates or replaces a group
 * also decides which group the subgroup points to. The constructors set this binding once, and
 * SepararPartes and SetGrupo carry it over when the group object changes.
 */
#include "model/uProduto.h"

#include "data/uCustomAttributes.h"

const TClassInfo& TProLote::ClassInfo() {
  // TProLote is given a class name but no table, and none of its Prop calls has a column list, so
  // none of its members names a column.
  static const TClassInfo info =
      TClassBuilder<TProLote>("TProLote")
          .Prop("PROCOD", &TProLote::PROCOD, &TProLote::SetPROCOD)
          .Prop("LOTE", &TProLote::LOTE, &TProLote::SetLOTE)
          .Prop("QTDE", &TProLote::QTDE, &TProLote::SetQTDE)
          .Prop("DTFABRIC", &TProLote::DTFABRIC, &TProLote::SetDTFABRIC)
          .Prop("DTVALID", &TProLote::DTVALID, &TProLote::SetDTVALID)
          .Prop("ENDERECO", &TProLote::ENDERECO, &TProLote::SetENDERECO)
          .Prop("QTDVOL", &TProLote::QTDVOL, &TProLote::SetQTDVOL)
          .Prop("LOTEBLOQ", &TProLote::LOTEBLOQ, &TProLote::SetLOTEBLOQ)
          .Prop("H7_QLOCALSITE", &TProLote::H7_QLOCALSITE, &TProLote::SetH7_QLOCALSITE)
          .Prop("H7_QLOCALPDV", &TProLote::H7_QLOCALPDV, &TProLote::SetH7_QLOCALPDV)
          .Prop("MOTIVO_BLOQUEIO", &TProLote::MOTIVO_BLOQUEIO, &TProLote::SetMOTIVO_BLOQUEIO)
          .Prop("H7_LOJA_ID", &TProLote::H7_LOJA_ID, &TProLote::SetH7_LOJA_ID)
          .Inherit(TBaseData::ClassInfo())
          .Build();
  return info;
}

// Members are initialised in declaration order, and Grupo is declared before SubGrupo, so
// Grupo.get() already returns the new group when the subgroup is bound to it. Declaring SubGrupo
// above Grupo would bind it to null.
TProduto::TProduto()
    : Fabricante(std::make_shared<TFabricante>()),
      Grupo(std::make_shared<TGrupo>()),
      SubGrupo(std::make_shared<TSubGrupo>(Grupo.get())),
      Lotes(std::make_unique<TObjectList<TProLote>>()) {}

// Moves the given parts in, so those objects gain one more holder, and keeps whatever group the
// subgroup is already bound to. Only the batch list is new and owned.
TProduto::TProduto(TPartesProduto pPartes)
    : Fabricante(std::move(pPartes.Fabricante)),
      Grupo(std::move(pPartes.Grupo)),
      SubGrupo(std::move(pPartes.SubGrupo)),
      Lotes(std::make_unique<TObjectList<TProLote>>()) {}

void TProduto::SepararPartes() {
  // The binding is tested before anything is copied. Once Grupo points to its copy, the subgroup's
  // pointer still names the old group, and this test would fail.
  const bool ligado = SubGrupo && SubGrupo->Grupo == Grupo.get();
  // A null part stays null; each present part is replaced by a copy, which drops this product's
  // share of the original.
  if (Fabricante) Fabricante = std::make_shared<TFabricante>(*Fabricante);
  if (Grupo) Grupo = std::make_shared<TGrupo>(*Grupo);
  if (SubGrupo) {
    // Copying a subgroup copies its group pointer, so the copy still names the shared group until
    // it is rebound; a subgroup bound to another group keeps that binding. Example: products A and
    // B share G and S bound to G. After A.SepararPartes, A holds G' and S' bound to G', while B
    // keeps G and S.
    SubGrupo = std::make_shared<TSubGrupo>(*SubGrupo);
    if (ligado) SubGrupo->SetGrupo(Grupo.get());
  }
}

void TProduto::SetGrupo(std::shared_ptr<TGrupo> pValue) {
  // Only a subgroup bound to the current group follows the change; one bound elsewhere, or a
  // missing subgroup, is left alone. A null pValue leaves a bound subgroup pointing to null.
  if (SubGrupo && SubGrupo->Grupo == Grupo.get()) {
    // A subgroup held by other products is copied first, so their subgroup stays bound to the
    // group they still hold.
    if (SubGrupo.use_count() > 1) SubGrupo = std::make_shared<TSubGrupo>(*SubGrupo);
    SubGrupo->SetGrupo(pValue.get());
  }
  // Assigned last, because the comparison above needs the old group and this assignment may
  // release it.
  Grupo = std::move(pValue);
}

const TClassInfo& TProduto::ClassInfo() {
  // The names given to Enum follow TControleLote's order: clNenhum, clFixo, clVariavel. An
  // enumerator added to TControleLote has no name here until this list is extended. Like TProLote,
  // TProduto gets no table name and no column lists.
  static const TClassInfo info =
      TClassBuilder<TProduto>("TProduto")
          .Prop("ProCod", &TProduto::ProCod, &TProduto::SetProCod)
          .Prop("CodigoLojaVirtual", &TProduto::CodigoLojaVirtual, &TProduto::SetCodigoLojaVirtual)
          .Prop("CodigoLojaVirtualString", &TProduto::CodigoLojaVirtualString,
                &TProduto::SetCodigoLojaVirtualString)
          .Prop("ProRef", &TProduto::ProRef, &TProduto::SetProRef)
          .Prop("ProOri", &TProduto::ProOri, &TProduto::SetProOri)
          .Prop("ProNome", &TProduto::ProNome, &TProduto::SetProNome)
          .Prop("ProAbrev", &TProduto::ProAbrev, &TProduto::SetProAbrev)
          .Prop("ProUni", &TProduto::ProUni, &TProduto::SetProUni)
          .Prop("ProDisp", &TProduto::ProDisp, &TProduto::SetProDisp)
          .Prop("ProCusto", &TProduto::ProCusto, &TProduto::SetProCusto)
          .Prop("Preco", &TProduto::Preco, &TProduto::SetPreco)
          .Prop("TabelaDePreco", &TProduto::TabelaDePreco, &TProduto::SetTabelaDePreco)
          .Prop("Disponivel", &TProduto::Disponivel, &TProduto::SetDisponivel)
          .Prop("Peso", &TProduto::Peso, &TProduto::SetPeso)
          .Prop("PesoBruto", &TProduto::PesoBruto, &TProduto::SetPesoBruto)
          .Prop("ProDetalhe", &TProduto::ProDetalhe, &TProduto::SetProDetalhe)
          .Prop("DescricaoRapida", &TProduto::DescricaoRapida, &TProduto::SetDescricaoRapida)
          .Enum("TipoControleLote", &TProduto::TipoControleLote, &TProduto::SetTipoControleLote,
                {"clNenhum", "clFixo", "clVariavel"})
          .Prop("PrevisaoDeEntrega", &TProduto::PrevisaoDeEntrega, &TProduto::SetPrevisaoDeEntrega)
          .Prop("Mensagem", &TProduto::Mensagem, &TProduto::SetMensagem)
          .Prop("Disponibilidade", &TProduto::Disponibilidade, &TProduto::SetDisponibilidade)
          .Prop("ItensInclusos", &TProduto::ItensInclusos, &TProduto::SetItensInclusos)
          .Prop("Garantia", &TProduto::Garantia, &TProduto::SetGarantia)
          .Prop("B8_USO_PROFISSIONAL", &TProduto::B8_USO_PROFISSIONAL,
                &TProduto::SetB8_USO_PROFISSIONAL)
          .Prop("B8_ALTURA_PRODUTO", &TProduto::B8_ALTURA_PRODUTO, &TProduto::SetB8_ALTURA_PRODUTO)
          .Prop("B8_COMPRIMENTO_PRODUTO", &TProduto::B8_COMPRIMENTO_PRODUTO,
                &TProduto::SetB8_COMPRIMENTO_PRODUTO)
          .Prop("B8_LARGURA_PRODUTO", &TProduto::B8_LARGURA_PRODUTO,
                &TProduto::SetB8_LARGURA_PRODUTO)
          .Prop("B8_ALTURA_EMBALAGEM", &TProduto::B8_ALTURA_EMBALAGEM,
                &TProduto::SetB8_ALTURA_EMBALAGEM)
          .Prop("B8_COMPRIMENTO_EMBALAGEM", &TProduto::B8_COMPRIMENTO_EMBALAGEM,
                &TProduto::SetB8_COMPRIMENTO_EMBALAGEM)
          .Prop("B8_LARGURA_EMBALAGEM", &TProduto::B8_LARGURA_EMBALAGEM,
                &TProduto::SetB8_LARGURA_EMBALAGEM)
          .Prop("Bloqueado", &TProduto::Bloqueado, &TProduto::SetBloqueado)
          .Prop("ProAtu", &TProduto::ProAtu, &TProduto::SetProAtu)
          .Prop("ProPend", &TProduto::ProPend, &TProduto::SetProPend)
          .Prop("Ativo", &TProduto::Ativo, &TProduto::SetAtivo)
          .Prop("PROUND2", &TProduto::PROUND2, &TProduto::SetPROUND2)
          .Prop("QTDE_EMB", &TProduto::QTDE_EMB, &TProduto::SetQTDE_EMB)
          .Prop("PROTAB1", &TProduto::PROTAB1, &TProduto::SetPROTAB1)
          .Prop("PROTAB2", &TProduto::PROTAB2, &TProduto::SetPROTAB2)
          .Prop("PROTAB3", &TProduto::PROTAB3, &TProduto::SetPROTAB3)
          .Prop("PROTAB4", &TProduto::PROTAB4, &TProduto::SetPROTAB4)
          .Prop("PROTAB5", &TProduto::PROTAB5, &TProduto::SetPROTAB5)
          .Prop("PROTAB6", &TProduto::PROTAB6, &TProduto::SetPROTAB6)
          .Prop("PROTAB7", &TProduto::PROTAB7, &TProduto::SetPROTAB7)
          .Prop("PROTAB8", &TProduto::PROTAB8, &TProduto::SetPROTAB8)
          .Prop("PROTAB9", &TProduto::PROTAB9, &TProduto::SetPROTAB9)
          .Prop("PROTAB10", &TProduto::PROTAB10, &TProduto::SetPROTAB10)
          .Prop("PROTAB11", &TProduto::PROTAB11, &TProduto::SetPROTAB11)
          .Prop("PROTAB12", &TProduto::PROTAB12, &TProduto::SetPROTAB12)
          .Prop("PROLIVRE", &TProduto::PROLIVRE, &TProduto::SetPROLIVRE)
          .Prop("B8_PROLIVRE_QTD_MINIMO", &TProduto::B8_PROLIVRE_QTD_MINIMO,
                &TProduto::SetB8_PROLIVRE_QTD_MINIMO)
          .Prop("B8_MSG_ALERTA", &TProduto::B8_MSG_ALERTA, &TProduto::SetB8_MSG_ALERTA)
          .Prop("uploja_id", &TProduto::uploja_id, &TProduto::Setuploja_id)
          .Prop("ProIpi", &TProduto::ProIpi, &TProduto::SetProIpi)
          .Prop("ProdutoVariacao", &TProduto::ProdutoVariacao, &TProduto::SetProdutoVariacao)
          .Prop("ncm", &TProduto::ncm, &TProduto::Setncm)
          .Prop("b8_i5_cod_cst_icms", &TProduto::b8_i5_cod_cst_icms,
                &TProduto::Setb8_i5_cod_cst_icms)
          .Prop("PROMIN", &TProduto::PROMIN, &TProduto::SetPROMIN)
          .Inherit(TBaseData::ClassInfo())
          .Build();
  return info;
}
