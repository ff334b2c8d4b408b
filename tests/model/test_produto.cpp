#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/uCustomAttributes.h"
#include "model/uProduto.h"

namespace {

std::vector<std::string> Names(const TClassInfo& pInfo) {
  std::vector<std::string> names;
  for (const TPropertyInfo& p : pInfo.Properties) names.push_back(p.Name);
  return names;
}

// A distinct value per kind, so a setter wired to the wrong field shows up.
Variant Sample(const TPropertyInfo& p, int pSeed) {
  switch (p.Kind) {
    case TPropKind::Integer: return Variant(int32_t(100 + pSeed));
    case TPropKind::Double: return Variant(0.25 + pSeed);
    case TPropKind::String: return Variant("v" + std::to_string(pSeed) + " ção");
    case TPropKind::Boolean: return Variant(true);
    case TPropKind::DateTime: return Variant(EncodeDate(2026, 1, 1 + pSeed % 28));
    case TPropKind::Enumeration: return Variant(int32_t(2));
    default: return Variant();
  }
}

// Every writable property stores what it is given, and only its own field changes.
void ExpectSettersStoreUnchanged(const TClassInfo& pInfo) {
  for (size_t i = 0; i < pInfo.Properties.size(); ++i) {
    const TPropertyInfo& p = pInfo.Properties[i];
    if (!p.Writable() || p.Name == "IDCopia") continue;
    std::unique_ptr<TBaseData> rec = TBaseData::NewInstance(pInfo);
    std::vector<Variant> before;
    for (const TPropertyInfo& q : pInfo.Properties) before.push_back(q.Get(*rec));
    const Variant v = Sample(p, static_cast<int>(i));
    p.Set(*rec, v);
    EXPECT_EQ(p.Get(*rec).AsString(), v.AsString()) << pInfo.ClassName << "." << p.Name;
    for (size_t j = 0; j < pInfo.Properties.size(); ++j) {
      if (j == i) continue;
      EXPECT_EQ(pInfo.Properties[j].Get(*rec).AsString(), before[j].AsString())
          << pInfo.ClassName << "." << p.Name << " also changed " << pInfo.Properties[j].Name;
    }
  }
}

TEST(Produto, ConstructorCreatesItsObjectsAndLists) {
  TProduto p;
  ASSERT_NE(p.Fabricante, nullptr);
  ASSERT_NE(p.Grupo, nullptr);
  ASSERT_NE(p.SubGrupo, nullptr);
  EXPECT_EQ(p.SubGrupo->Grupo, p.Grupo.get());
  ASSERT_NE(p.Lotes, nullptr);
  EXPECT_EQ(p.Lotes->Count(), 0u);
  EXPECT_TRUE(p.Imagens.empty());
  EXPECT_TRUE(p.PrecosPromocionais.empty());
  EXPECT_EQ(p.TipoControleLote, TControleLote::clNenhum);
}

TEST(Produto, EverythingElseStartsZeroEmptyOrFalse) {
  TProduto p;
  for (const TPropertyInfo& prop : TProduto::ClassInfo().Properties) {
    const Variant v = prop.Get(p);
    switch (prop.Kind) {
      case TPropKind::Integer: EXPECT_EQ(v.AsInteger(), 0) << prop.Name; break;
      case TPropKind::Double: EXPECT_EQ(v.AsFloat(), 0.0) << prop.Name; break;
      case TPropKind::String: EXPECT_EQ(v.AsString(), "") << prop.Name; break;
      case TPropKind::Boolean: EXPECT_FALSE(v.AsBoolean()) << prop.Name; break;
      default: break;
    }
  }
  EXPECT_EQ(p.Grupo->GruCod, 0);
  EXPECT_EQ(p.Grupo->GruNome, "");
  EXPECT_FALSE(p.Grupo->Ativo);
  EXPECT_EQ(p.SubGrupo->SubCod, 0);
  EXPECT_EQ(p.Fabricante->FabNome, "");
}

TEST(Produto, DescriptorListsThePropertiesInDeclarationOrder) {
  const std::vector<std::string> expected = {"ProCod",
                                             "CodigoLojaVirtual",
                                             "CodigoLojaVirtualString",
                                             "ProRef",
                                             "ProOri",
                                             "ProNome",
                                             "ProAbrev",
                                             "ProUni",
                                             "ProDisp",
                                             "ProCusto",
                                             "Preco",
                                             "TabelaDePreco",
                                             "Disponivel",
                                             "Peso",
                                             "PesoBruto",
                                             "ProDetalhe",
                                             "DescricaoRapida",
                                             "TipoControleLote",
                                             "PrevisaoDeEntrega",
                                             "Mensagem",
                                             "Disponibilidade",
                                             "ItensInclusos",
                                             "Garantia",
                                             "B8_USO_PROFISSIONAL",
                                             "B8_ALTURA_PRODUTO",
                                             "B8_COMPRIMENTO_PRODUTO",
                                             "B8_LARGURA_PRODUTO",
                                             "B8_ALTURA_EMBALAGEM",
                                             "B8_COMPRIMENTO_EMBALAGEM",
                                             "B8_LARGURA_EMBALAGEM",
                                             "Bloqueado",
                                             "ProAtu",
                                             "ProPend",
                                             "Ativo",
                                             "PROUND2",
                                             "QTDE_EMB",
                                             "PROTAB1",
                                             "PROTAB2",
                                             "PROTAB3",
                                             "PROTAB4",
                                             "PROTAB5",
                                             "PROTAB6",
                                             "PROTAB7",
                                             "PROTAB8",
                                             "PROTAB9",
                                             "PROTAB10",
                                             "PROTAB11",
                                             "PROTAB12",
                                             "PROLIVRE",
                                             "B8_PROLIVRE_QTD_MINIMO",
                                             "B8_MSG_ALERTA",
                                             "uploja_id",
                                             "ProIpi",
                                             "ProdutoVariacao",
                                             "ncm",
                                             "b8_i5_cod_cst_icms",
                                             "PROMIN",
                                             "IDCopia",
                                             "RefCount"};
  EXPECT_EQ(Names(TProduto::ClassInfo()), expected);
  EXPECT_EQ(TProduto::ClassInfo().TableName, "");
  const TPropertyInfo* e = TProduto::ClassInfo().FindProperty("TipoControleLote");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->EnumNames, (std::vector<std::string>{"clNenhum", "clFixo", "clVariavel"}));
}

TEST(Produto, SettersStoreTheValueUnchanged) {
  ExpectSettersStoreUnchanged(TProduto::ClassInfo());
  ExpectSettersStoreUnchanged(TProLote::ClassInfo());
}

TEST(Produto, ControleLoteOrdinals) {
  EXPECT_EQ(static_cast<int>(TControleLote::clNenhum), 0);
  EXPECT_EQ(static_cast<int>(TControleLote::clFixo), 1);
  EXPECT_EQ(static_cast<int>(TControleLote::clVariavel), 2);
}

TEST(Produto, ReplacingTheGroupKeepsTheSubgroupBound) {
  TProduto p;
  auto g = std::make_unique<TGrupo>();
  g->SetGruCod(7);
  TGrupo* raw = g.get();
  p.SetGrupo(std::move(g));
  EXPECT_EQ(p.Grupo.get(), raw);
  EXPECT_EQ(p.SubGrupo->Grupo, raw);

  // A subgroup bound elsewhere stays where it is.
  TGrupo other;
  p.SubGrupo->SetGrupo(&other);
  p.SetGrupo(std::make_unique<TGrupo>());
  EXPECT_EQ(p.SubGrupo->Grupo, &other);
}

// Products built with the same parts share them until one takes its own copies; a shared
// subgroup is copied before a product rebinds it to a new group.
TEST(Produto, SharedPartsAreCopiedBeforeOneProductChangesThem) {
  TPartesProduto partes;
  partes.Fabricante = std::make_shared<TFabricante>();
  partes.Fabricante->SetFabNome("ACME");
  partes.Grupo = std::make_shared<TGrupo>();
  partes.Grupo->SetGruCod(1);
  partes.Grupo->SetID_Loja(0);
  partes.SubGrupo = std::make_shared<TSubGrupo>(partes.Grupo.get());
  partes.SubGrupo->SetSubCod(3);
  TProduto a(partes), b(partes);
  ASSERT_EQ(a.Grupo, b.Grupo);

  a.SepararPartes();
  a.Grupo->SetID_Loja(71);
  a.SubGrupo->SetID_Loja(81);
  a.Fabricante->SetFabNome("Outra");
  EXPECT_EQ(b.Grupo->ID_Loja, 0);
  EXPECT_EQ(b.SubGrupo->ID_Loja, 0);
  EXPECT_EQ(b.Fabricante->FabNome, "ACME");
  EXPECT_EQ(a.Grupo->GruCod, 1);
  EXPECT_EQ(a.SubGrupo->SubCod, 3);
  EXPECT_EQ(a.SubGrupo->Grupo, a.Grupo.get());
  EXPECT_EQ(b.SubGrupo->Grupo, b.Grupo.get());

  TProduto c(partes);
  c.SetGrupo(std::make_unique<TGrupo>());
  EXPECT_EQ(c.SubGrupo->Grupo, c.Grupo.get());
  EXPECT_EQ(c.SubGrupo->SubCod, 3);
  EXPECT_EQ(b.SubGrupo->Grupo, b.Grupo.get());
}

TEST(Produto, HeldObjectsAndListsAreOwned) {
  TProduto p;
  auto lote = std::make_unique<TProLote>();
  lote->SetLOTE("L-01");
  lote->SetQTDE(4.5);
  p.Lotes->Add(std::move(lote));
  p.SetImagens({TMemoryStream{{1, 2, 3}}, TMemoryStream{{4}}});
  p.SetPrecosPromocionais({TPrecoPromocao{9.9, 10}});
  auto fab = std::make_unique<TFabricante>();
  fab->SetFabNome("FÁBRICA");
  p.SetFabricante(std::move(fab));
  auto sub = std::make_unique<TSubGrupo>(p.Grupo.get());
  sub->SetSubNome("Sub");
  p.SetSubGrupo(std::move(sub));
  EXPECT_EQ((*p.Lotes)[0]->LOTE, "L-01");
  EXPECT_EQ(p.Imagens.size(), 2u);
  EXPECT_DOUBLE_EQ(p.PrecosPromocionais[0].Quantidade, 10);
  EXPECT_EQ(p.Fabricante->FabNome, "FÁBRICA");
  EXPECT_EQ(p.SubGrupo->SubNome, "Sub");
  EXPECT_EQ(p.SubGrupo->Grupo, p.Grupo.get());
}

TEST(Produto, PlainObjectSettersStoreTheValueUnchanged) {
  TGrupo g;
  g.SetGruCod(1);
  g.SetGruNome("Grupo ação");
  g.SetAtivo(true);
  g.SetID_Loja(2);
  g.SetB9_LOJA_ID_STRING("x2");
  g.SetUpLoja_Id(3);
  g.SetB9_TABELAS_PRECO("1,2");
  EXPECT_EQ(g.GruCod, 1);
  EXPECT_EQ(g.GruNome, "Grupo ação");
  EXPECT_TRUE(g.Ativo);
  EXPECT_EQ(g.ID_Loja, 2);
  EXPECT_EQ(g.B9_LOJA_ID_STRING, "x2");
  EXPECT_EQ(g.UpLoja_Id, 3);
  EXPECT_EQ(g.B9_TABELAS_PRECO, "1,2");

  TSubGrupo s(&g);
  s.SetSubCod(4);
  s.SetSubNome("sub");
  s.SetID_Loja(5);
  s.SetAtivo(true);
  s.SetUpLoja_Id(6);
  EXPECT_EQ(s.Grupo, &g);
  EXPECT_EQ(s.SubCod, 4);
  EXPECT_EQ(s.SubNome, "sub");
  EXPECT_EQ(s.ID_Loja, 5);
  EXPECT_TRUE(s.Ativo);
  EXPECT_EQ(s.UpLoja_Id, 6);

  TFabricante f;
  f.SetFabCod(8);
  f.SetFabNome("fab");
  f.SetC1_Loja_Id("c1");
  EXPECT_EQ(f.FabCod, 8);
  EXPECT_EQ(f.FabNome, "fab");
  EXPECT_EQ(f.C1_Loja_Id, "c1");

  TPrecoPromocao pp;
  pp.SetPreco(1.5);
  pp.SetQuantidade(3);
  EXPECT_DOUBLE_EQ(pp.Preco, 1.5);
  EXPECT_DOUBLE_EQ(pp.Quantidade, 3);
}

TEST(Produto, ProLoteCopyCarriesEveryValue) {
  TProLote l;
  l.SetPROCOD(12);
  l.SetLOTE("A1");
  l.SetDTVALID(EncodeDate(2027, 5, 31));
  l.SetLOTEBLOQ(true);
  l.SetMOTIVO_BLOQUEIO("avaria");
  auto copy = l.Copy();
  auto* c = dynamic_cast<TProLote*>(copy.get());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->PROCOD, 12);
  EXPECT_EQ(c->LOTE, "A1");
  EXPECT_EQ(c->DTVALID, EncodeDate(2027, 5, 31));
  EXPECT_TRUE(c->LOTEBLOQ);
  EXPECT_EQ(c->MOTIVO_BLOQUEIO, "avaria");
}

}  // namespace
