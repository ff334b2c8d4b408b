/*
 * Tests the order records: TPedido with its items and two kinds of instalment, TLote, and the
 * customer record TCliente. It checks their defaults, the totals computed from the items, property
 * descriptors and column mappings. It round-trips records through TFactorySQL against an ERP test
 * database. It also checks the TCliente setters that strip, upper-case or alias values.
 * PedidoRecord and ClienteRecord tests need no database, while each Pedido fixture test gets a
 * fresh connection.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/uCustomAttributes.h"
#include "data/uDBCommand.h"
#include "data/uDBConnection.h"
#include "data/uFactorySQL.h"
#include "model/uCliente.h"
#include "model/uPedido.h"
#include "support/uTestDatabase.h"
#include "support/uTestMapping.h"
#include "support/uTestSamples.h"

namespace {

// A distinct value per property that fits its column, so a mistyped or swapped column
// shows up in a round trip.

class Pedido : public ::testing::Test {
protected:
  // Each test opens its own connection to the ERP schema database held by db.
  void SetUp() override { conn = db.Connect(); }

  Variant Scalar(const std::string& pSQL) { return ScalarOf(*conn, pSQL); }

  // db is declared before conn, so it is built before SetUp connects to it.
  TTestDatabase db{TTestSchema::Erp};
  std::unique_ptr<TDBConnection> conn;
};

// The weights are set per unit on the item's product. The order's weight sums multiply them by the
// item quantity.
std::unique_ptr<TItemPedido> Item(double pUnit, double pQtd, double pPeso, double pPesoBruto) {
  auto item = std::make_unique<TItemPedido>();
  item->SetValorUnitario(pUnit);
  item->SetQTD(pQtd);
  item->Produto->SetPeso(pPeso);
  item->Produto->SetPesoBruto(pPesoBruto);
  return item;
}

TEST(PedidoRecord, ConstructorDefaults) {
  TPedido p;
  EXPECT_FALSE(p.PedidoDeBrinde);
  EXPECT_FALSE(p.PedidoDeSimplesRemessa);
  EXPECT_FALSE(p.PedidoDeSimplesRemessaBonificada);
  EXPECT_FALSE(p.PedidoDeAmostra);
  EXPECT_FALSE(p.PedidoDeVendaFutura);
  EXPECT_FALSE(p.PedidoDeEntregaFutura);
  ASSERT_NE(p.Itens, nullptr);
  ASSERT_NE(p.Parcelas, nullptr);
  ASSERT_NE(p.ParcelasNaLoja, nullptr);
  // Count() is unsigned, so a zero sum means all three lists are empty.
  EXPECT_EQ(p.Itens->Count() + p.Parcelas->Count() + p.ParcelasNaLoja->Count(), 0u);
  ASSERT_NE(p.Cliente, nullptr);
  // A new order's customer and e-mail start with the "@" mark, while PrefixoLoja starts empty.
  EXPECT_EQ(p.Cliente->Nome, "@");
  EXPECT_EQ(p.PrefixoLoja, "");
  EXPECT_EQ(p.Email, "@");
  EXPECT_EQ(p.NumSite, 0);

  TItemPedido i;
  ASSERT_NE(i.Produto, nullptr);
  ASSERT_NE(i.Lotes, nullptr);
  EXPECT_TRUE(i.Lotes->empty());
  EXPECT_EQ(i.ValorAcrecimo, 0);
  EXPECT_EQ(i.B6_QTD_BONIFICADA, 0);
}

TEST(PedidoRecord, AnOrderWithoutItemsTotalsZero) {
  TPedido p;
  // With no items, every sum is 0 rather than an error.
  EXPECT_EQ(p.TotalMercadorias(), 0);
  EXPECT_EQ(p.PesoBruto(), 0);
  EXPECT_EQ(p.PesoLiquido(), 0);
}

TEST(PedidoRecord, ItemTotals) {
  struct Case {
    double unit, qtd, desconto, acrescimo, total, bruto;
  };
  // Total is unit times quantity, minus the discount once, plus the surcharge, rounded to two
  // places. For example, 2.5 × 3 = 7.5, then 7.5 − 0.5 + 1 = 8. TotalBrutoSemDesconto is the
  // rounded product alone, 7.5. In the third case, 3.333 − 0.001 = 3.332, which rounds to 3.33.
  const Case cases[] = {
      {2.5, 3, 0.5, 1, 8, 7.5},
      {0.335, 1, 0, 0, 0.34, 0.34},  // half rounds away from zero
      {1.111, 3, 0.001, 0, 3.33, 3.33},
      {10, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    TItemPedido i;
    i.SetValorUnitario(c.unit);
    i.SetQTD(c.qtd);
    i.SetValorDesconto(c.desconto);
    i.SetValorAcrecimo(c.acrescimo);
    // EXPECT_DOUBLE_EQ allows only a few units in the last place, so the rounded results must land
    // on the nearest double to the two-decimal value.
    EXPECT_DOUBLE_EQ(i.Total(), c.total) << c.unit << " x " << c.qtd;
    EXPECT_DOUBLE_EQ(i.TotalBrutoSemDesconto(), c.bruto) << c.unit << " x " << c.qtd;
  }
}

TEST(PedidoRecord, OrderSumsFollowTheItemsOnEveryRead) {
  TPedido p;
  p.Itens->Add(Item(2.5, 3, 1.5, 2));
  p.Itens->Add(Item(1.005, 2, 0.25, 0.5));
  // TotalMercadorias sums the item totals: 2.5 × 3 = 7.5, and 1.005 × 2 = 2.01 after rounding. The
  // weight sums use gross or net weight times quantity.
  EXPECT_DOUBLE_EQ(p.TotalMercadorias(), 7.5 + 2.01);
  EXPECT_DOUBLE_EQ(p.PesoBruto(), 2 * 3 + 0.5 * 2);
  EXPECT_DOUBLE_EQ(p.PesoLiquido(), 1.5 * 3 + 0.25 * 2);
  (*p.Itens)[1]->SetQTD(4);
  // Changing an item's quantity after it was added changes the next read, so the order keeps no
  // cached sum.
  EXPECT_DOUBLE_EQ(p.PesoLiquido(), 1.5 * 3 + 0.25 * 4);
}

TEST(PedidoRecord, ComputedPropertiesAreReadOnlyInTheDescriptor) {
  for (const char* name : {"TotalMercadorias", "PesoBruto", "PesoLiquido"}) {
    // The computed totals are listed as properties in the class info but cannot be written through
    // it.
    const TPropertyInfo* p = TPedido::ClassInfo().FindProperty(name);
    ASSERT_NE(p, nullptr) << name;
    EXPECT_FALSE(p->Writable()) << name;
  }
  for (const char* name : {"Total", "TotalBrutoSemDesconto"}) {
    const TPropertyInfo* p = TItemPedido::ClassInfo().FindProperty(name);
    ASSERT_NE(p, nullptr) << name;
    EXPECT_FALSE(p->Writable()) << name;
  }
}

TEST(PedidoRecord, SettersStoreTheValueUnchanged) {
  // Every writable property of these four classes is set with a sample value and read back
  // unchanged. Seeding each sample with its index keeps the values distinct. TCliente is left out
  // because several of its setters strip or upper-case.
  for (const TClassInfo* info : {&TPedido::ClassInfo(), &TItemPedido::ClassInfo(),
                                 &TCnd90::ClassInfo(), &TCNDLOJA::ClassInfo()}) {
    for (size_t i = 0; i < info->Properties.size(); ++i) {
      const TPropertyInfo& p = info->Properties[i];
      if (!p.Writable()) continue;
      // A fresh record per property keeps an earlier property's value from masking a failure.
      std::unique_ptr<TBaseData> rec = TBaseData::NewInstance(*info);
      const Variant v = SampleValue(p, static_cast<int>(i) + 3, TSampleBooleans::AllTrue);
      p.Set(*rec, v);
      EXPECT_EQ(p.Get(*rec).AsString(), v.AsString()) << info->ClassName << "." << p.Name;
    }
  }
  // TLote's setters are checked one by one with fixed values.
  TLote l;
  l.SetProCod(3);
  l.SetLote("L1");
  l.SetInfo_Complementar("info");
  l.SetQTDE(2.5);
  l.SetValidade(EncodeDate(2027, 1, 2));
  l.SetFabricacao(EncodeDate(2026, 1, 2));
  EXPECT_EQ(l.ProCod, 3);
  EXPECT_EQ(l.Lote, "L1");
  EXPECT_EQ(l.Info_Complementar, "info");
  EXPECT_DOUBLE_EQ(l.QTDE, 2.5);
  EXPECT_EQ(l.Validade, EncodeDate(2027, 1, 2));
  EXPECT_EQ(l.Fabricacao, EncodeDate(2026, 1, 2));
}

// The mapping as declared for each table, in declaration order: a swapped or mistyped
// column would still round-trip, so it is checked against this list.
const MappedColumn PedresColumns[] = {
    {"Data", "PEDDATA", TFieldType::ftDate, 0, true, false, false},
    {"DataFaturamento", "PEDNOTADAT", TFieldType::ftDate, 0, false, false, false},
    {"PedNum", "PEDNUM", TFieldType::ftInteger, 0, true, true, false},
    {"CliCod", "CliCod", TFieldType::ftInteger, 0, true, false, false},
    {"ValorTotal", "PEDTOTIPI", TFieldType::ftFloat, 0, true, false, false},
    {"NumeroDoPedidoNaLoja", "B5_LOJAVIRTUAL_NUMERO", TFieldType::ftString, 200, true, false,
     false},
    {"B5_AK_ID", "B5_AK_ID", TFieldType::ftInteger, 0, false, false, false},
    {"PEDDTEXP", "PEDDTEXP", TFieldType::ftDate, 0, false, false, false},
};

// The lower-case property names pedtot and pedtotipi map to PTOT and PTOTIPI. As in the other
// tables, only the key PSEQ sets the second flag.
const MappedColumn PedproColumns[] = {
    {"PSEQ", "PSEQ", TFieldType::ftInteger, 0, true, true, false},
    {"PREF", "PREF", TFieldType::ftString, 16, true, false, false},
    {"QTD", "PQTD", TFieldType::ftFloat, 0, true, false, false},
    {"ValorUnitario", "PUNI", TFieldType::ftFloat, 0, true, false, false},
    {"pedtot", "PTOT", TFieldType::ftFloat, 0, true, false, false},
    {"pedtotipi", "PTOTIPI", TFieldType::ftFloat, 0, true, false, false},
};

// No column here sets the second flag, which matches the null KeyProperty asserted for TCnd90.
const MappedColumn Cnd90Columns[] = {
    {"PEDNUM", "PEDNUM", TFieldType::ftInteger, 0, true, false, false},
    {"PARCELA", "PARCELA", TFieldType::ftInteger, 0, true, false, false},
    {"DIAS", "DIAS", TFieldType::ftInteger, 0, true, false, false},
    {"PERCENT", "PERCENT", TFieldType::ftFloat, 0, true, false, false},
    {"CARCOD", "CARCOD", TFieldType::ftInteger, 0, false, false, false},
};

// FU_ID is not flagged either, so TCNDLOJA also has no key property.
const MappedColumn CndlojaColumns[] = {
    {"FU_ID", "FU_ID", TFieldType::ftInteger, 0, false, false, false},
    {"FU_PEDNUM", "FU_PEDNUM", TFieldType::ftInteger, 0, true, false, false},
    {"FU_VALOR_PARCELA", "FU_VALOR_PARCELA", TFieldType::ftFloat, 0, true, false, false},
    {"FU_DT_VCTO", "FU_DT_VCTO", TFieldType::ftDate, 0, true, false, false},
};

// The third flag is set on CLIFISJUR, CLIINS and CIDCOD, which the null-on-empty test expects as
// NULL. It is not set on CLICEP, which that test expects as empty text. The billing columns (…COB)
// map to properties of their own.
const MappedColumn CadcliColumns[] = {
    {"ID", "CLICOD", TFieldType::ftInteger, 0, true, true, false},
    {"FisJur", "CLIFISJUR", TFieldType::ftString, 1, false, false, true},
    {"Nome", "CLINOME", TFieldType::ftString, 50, true, false, false},
    {"CLICGC", "CLICGC", TFieldType::ftString, 14, false, false, true},
    {"IE", "CLIINS", TFieldType::ftString, 20, false, false, true},
    {"NomeFantasia", "CLIMARCA", TFieldType::ftString, 35, false, false, false},
    {"Endereco", "CLIEND", TFieldType::ftString, 120, false, false, false},
    {"NrEnd", "CLINR", TFieldType::ftString, 15, false, false, false},
    {"Bairro", "CLIBAIRRO", TFieldType::ftString, 30, false, false, false},
    {"Cep", "CLICEP", TFieldType::ftString, 8, false, false, false},
    {"CidCod", "CIDCOD", TFieldType::ftInteger, 0, true, false, true},
    {"UF", "CLIUF", TFieldType::ftString, 2, false, false, false},
    {"Email", "CLIEMAIL", TFieldType::ftString, 41, false, false, false},
    {"Telefone", "CLIFONE1", TFieldType::ftString, 16, false, false, false},
    {"Telefone2", "CLIFONE2", TFieldType::ftString, 16, false, false, false},
    {"CLIFAX", "CLIFAX", TFieldType::ftString, 16, false, false, true},
    {"Complemento", "CLICOMPL", TFieldType::ftString, 15, false, false, false},
    {"EntEndereco", "CLIENDENT", TFieldType::ftString, 20, false, false, false},
    {"EntBairro", "CLIBAIENT", TFieldType::ftString, 30, false, false, false},
    {"EntCep", "CLICEPENT", TFieldType::ftString, 8, false, false, false},
    {"EntUF", "CLIUFENT", TFieldType::ftString, 2, false, false, false},
    {"EntNR", "CLINRENT", TFieldType::ftString, 15, false, false, false},
    {"EntComplemento", "CLICOMPLENT", TFieldType::ftString, 15, false, false, false},
    {"CidCodEnt", "CIDCODENT", TFieldType::ftInteger, 0, true, false, true},
    {"DataNascimento", "CLIFUNDACAO", TFieldType::ftDate, 0, false, false, false},
    {"ContatoEntrega", "A5_CONTATO_ENTREGA", TFieldType::ftString, 120, false, false, false},
    {"CLIREFENT", "CLIREFENT", TFieldType::ftString, 80, false, false, false},
    {"A5_USUARIO", "A5_USUARIO", TFieldType::ftString, 10, false, false, false},
    {"A5_DATA_ALTERACAO", "A5_DATA_ALTERACAO", TFieldType::ftDate, 0, false, false, false},
    {"CLICONT1", "CLICONT1", TFieldType::ftString, 35, false, false, true},
    {"CLICONT2", "CLICONT2", TFieldType::ftString, 35, false, false, true},
    {"CLICONT3", "CLICONT3", TFieldType::ftString, 35, false, false, true},
    {"CLICONT1EMAIL", "CLICONT1EMAIL", TFieldType::ftString, 40, false, false, true},
    {"CLICONT2EMAIL", "CLICONT2EMAIL", TFieldType::ftString, 40, false, false, true},
    {"CLICONT3EMAIL", "CLICONT3EMAIL", TFieldType::ftString, 40, false, false, true},
    {"CLICONT1FONE", "CLICONT1FONE", TFieldType::ftString, 11, false, false, true},
    {"CLICONT2FONE", "CLICONT2FONE", TFieldType::ftString, 11, false, false, true},
    {"CLICONT3FONE", "CLICONT3FONE", TFieldType::ftString, 11, false, false, true},
    {"REGCOD", "REGCOD", TFieldType::ftInteger, 0, false, false, true},
    {"A5_OBSERVACAO", "A5_OBSERVACAO", TFieldType::ftMemo, 0, false, false, true},
    {"A5_PROFISSIONAL", "A5_PROFISSIONAL", TFieldType::ftBoolean, 0, false, false, true},
    {"EnderecoCob", "CLIENDCOB", TFieldType::ftString, 120, false, false, false},
    {"NrEndCob", "CLINRCOB", TFieldType::ftString, 15, false, false, false},
    {"BairroCob", "CLIBAICOB", TFieldType::ftString, 30, false, false, false},
    {"CepCob", "CLICEPCOB", TFieldType::ftString, 8, false, false, false},
    {"CidCodCob", "CIDCODCOB", TFieldType::ftInteger, 0, true, false, true},
    {"UFCOB", "CLIUFCOB", TFieldType::ftString, 2, false, false, false},
    {"ComplementoCob", "CLICOMPLCOB", TFieldType::ftString, 15, false, false, false},
    {"CLIRAM", "CLIRAM", TFieldType::ftInteger, 0, false, false, true},
    {"CARCOD", "CARCOD", TFieldType::ftInteger, 0, false, false, true},
};

// ExpectMapping compares each class's declared mapping with its list, entry by entry.
TEST(PedidoRecord, ColumnsAsDeclared) {
  ExpectMapping(TPedido::ClassInfo(), PedresColumns);
  ExpectMapping(TItemPedido::ClassInfo(), PedproColumns);
  ExpectMapping(TCnd90::ClassInfo(), Cnd90Columns);
  ExpectMapping(TCNDLOJA::ClassInfo(), CndlojaColumns);
  ExpectMapping(TCliente::ClassInfo(), CadcliColumns);
}

TEST(PedidoRecord, MappedKeysAndRelations) {
  EXPECT_EQ(TPedido::ClassInfo().TableName, "PEDRES");
  EXPECT_EQ(TPedido::ClassInfo().KeyProperty()->Fields[0].Name, "PEDNUM");
  EXPECT_EQ(TItemPedido::ClassInfo().KeyProperty()->Fields[0].Name, "PSEQ");
  EXPECT_EQ(TCnd90::ClassInfo().KeyProperty(), nullptr);
  EXPECT_EQ(TCNDLOJA::ClassInfo().KeyProperty(), nullptr);
  EXPECT_EQ(TCliente::ClassInfo().KeyProperty()->Fields[0].Name, "CLICOD");
  struct Rel {
    const char* prop;
    const char* table;
    const char* field;
  };
  // All three child lists are one-to-many relations. Each names the child table and the column
  // that holds the order number.
  for (const Rel& r : {Rel{"Itens", "PEDPRO", "PNUM"}, Rel{"Parcelas", "CND90", "PEDNUM"},
                       Rel{"ParcelasNaLoja", "CNDLOJA", "FU_PEDNUM"}}) {
    const TPropertyInfo* p = TPedido::ClassInfo().FindProperty(r.prop);
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(p->Relation.has_value());
    EXPECT_EQ(p->Relation->RelationType, TRelationships::tr1N);
    EXPECT_EQ(p->Relation->RelationTableName, r.table);
    EXPECT_EQ(p->Relation->RelationFieldName, r.field);
    // The related class's own table must match the relation's table name.
    EXPECT_EQ(p->Relation->T().TableName, r.table);
  }
}

TEST_F(Pedido, OrderAndItemsRoundTrip) {
  TPedido order;
  // Seed 0 fills every mapped property with a sample value and sets every Boolean true.
  FillSamples(order, 0, TSampleBooleans::AllTrue);
  auto item = std::make_unique<TItemPedido>();
  FillSamples(*item, 0, TSampleBooleans::AllTrue);
  // This reference is taken before the move, so the saved item can still be compared after the
  // list owns it.
  const TItemPedido& saved = *item;
  order.Itens->Add(std::move(item));
  ASSERT_TRUE(TFactorySQL::Save(&order, *conn));
  // Saving the order writes its items too and sets each item's PNUM to the order's PedNum.
  EXPECT_EQ(Scalar("select PNUM from PEDPRO").AsInteger(), order.PedNum);

  auto loaded = TFactorySQL::Load<TPedido>(order.PedNum, *conn);
  ASSERT_NE(loaded, nullptr);
  ExpectSameMappedValues(order, *loaded);
  ASSERT_EQ(loaded->Itens->Count(), 1u);
  ExpectSameMappedValues(saved, *(*loaded->Itens)[0]);
}

TEST_F(Pedido, InstalmentsLoadAsChildrenOfTheOrder) {
  db.Exec("insert into PEDRES (PEDNUM, CLICOD) values (7, 1)");
  db.Exec("insert into CND90 (PEDNUM, PARCELA, DIAS, PERCENT, CARCOD) values (7, 1, 30, 33.33, 4)");
  db.Exec("insert into CND90 (PEDNUM, PARCELA, DIAS, PERCENT, CARCOD) values (7, 2, 60, 66.67, 4)");
  // This instalment belongs to order 8, so loading order 7 must skip it.
  db.Exec("insert into CND90 (PEDNUM, PARCELA, DIAS, PERCENT) values (8, 1, 0, 100)");
  db.Exec("insert into CNDLOJA (FU_ID, FU_PEDNUM, FU_VALOR_PARCELA, FU_DT_VCTO) "
          "values (3, 7, 12.34, '2026-03-15')");

  auto order = TFactorySQL::Load<TPedido>(7, *conn);
  ASSERT_NE(order, nullptr);
  ASSERT_EQ(order->Parcelas->Count(), 2u);
  double percent = 0;
  for (const auto& c : *order->Parcelas) {
    EXPECT_EQ(c->PEDNUM, 7);
    EXPECT_EQ(c->CARCOD, 4);
    // The inserted days are 30 for instalment 1 and 60 for instalment 2, hence DIAS equals 30 ×
    // PARCELA.
    EXPECT_EQ(c->DIAS, 30 * c->PARCELA);
    EXPECT_DOUBLE_EQ(c->PERCENT, c->PARCELA == 1 ? 33.33 : 66.67);
    percent += c->PERCENT;
  }
  // The fractional percentages survive, so the instalments still add up to the order.
  EXPECT_DOUBLE_EQ(percent, 100);
  // Store instalments are matched by FU_PEDNUM, and the text date is read back as a date.
  ASSERT_EQ(order->ParcelasNaLoja->Count(), 1u);
  const TCNDLOJA& loja = *(*order->ParcelasNaLoja)[0];
  EXPECT_EQ(loja.FU_ID, 3);
  EXPECT_EQ(loja.FU_PEDNUM, 7);
  EXPECT_DOUBLE_EQ(loja.FU_VALOR_PARCELA, 12.34);
  EXPECT_EQ(loja.FU_DT_VCTO, EncodeDate(2026, 3, 15));
}

TEST_F(Pedido, CustomerRoundTrip) {
  TCliente c;
  FillSamples(c, 0, TSampleBooleans::AllTrue);
  ASSERT_TRUE(TFactorySQL::Save(&c, *conn));
  // The billing columns carry the main address.
  EXPECT_EQ(Scalar("select CLIENDCOB from CADCLI").AsString(), c.Endereco);
  EXPECT_EQ(Scalar("select CLICEPCOB from CADCLI").AsString(), c.Cep);
  EXPECT_EQ(Scalar("select CIDCODCOB from CADCLI").AsInteger(), c.CidCod);

  // Reloading by ID must give back every mapped value that was saved.
  auto loaded = TFactorySQL::Load<TCliente>(c.ID, *conn);
  ASSERT_NE(loaded, nullptr);
  ExpectSameMappedValues(c, *loaded);
}

TEST_F(Pedido, CustomerEmptyValuesAreWrittenAsNullWhereMarked) {
  TCliente c;
  // Only these four values are set; CidCod keeps its default 0 and the other strings keep their
  // defaults.
  c.SetID(5);
  c.SetFisJur("");
  c.SetIE("");
  c.SetEndereco("");
  TFactorySQL::Save(&c, *conn);
  const std::string row = " from CADCLI where CLICOD = 5";
  EXPECT_TRUE(Scalar("select CLIFISJUR" + row).IsNull());
  EXPECT_TRUE(Scalar("select CLIINS" + row).IsNull());
  // CidCod was left at 0 and is stored as NULL, so zero counts as empty for this flagged integer.
  EXPECT_TRUE(Scalar("select CIDCOD" + row).IsNull());
  EXPECT_FALSE(Scalar("select CLICEP" + row).IsNull());  // no flag: empty text
  EXPECT_EQ(Scalar("select CLIEND" + row).AsString(), "");
  // The default "@" mark is stored as text, and a false A5_PROFISSIONAL is stored as "N".
  EXPECT_EQ(Scalar("select CLINOME" + row).AsString(), "@");
  EXPECT_EQ(Scalar("select A5_PROFISSIONAL" + row).AsString(), "N");
}

TEST(ClienteRecord, NewCustomerHoldsTheAtMarks) {
  TCliente c;
  EXPECT_EQ(c.Nome, "@");
  EXPECT_EQ(c.NomeFantasia, "@");
  EXPECT_EQ(c.Endereco, "@");
  // EnderecoCob() reads the main address, so it shows the same mark.
  EXPECT_EQ(c.EnderecoCob(), "@");
  EXPECT_EQ(c.Cidade, "@");
  EXPECT_EQ(c.A5_LOJA_ID, "@");
  EXPECT_EQ(c.A5_OBSERVACAO, "@");
  EXPECT_EQ(c.Cep, "");
  EXPECT_EQ(c.EntCep, "");
  EXPECT_EQ(c.CLICGC, "@");
  // The document-number fields start empty, unlike CLICGC, which holds the mark.
  EXPECT_EQ(c.CNPJ, "");
  EXPECT_EQ(c.CPF, "");
  EXPECT_EQ(c.FisJur, "@");
  EXPECT_EQ(c.ID, 0);
  EXPECT_EQ(c.CidCod, 0);
  EXPECT_FALSE(c.A5_PROFISSIONAL);
  EXPECT_EQ(c.DataNascimento, TDateTime());
}

TEST(ClienteRecord, SetCLICGCByLength) {
  struct Case {
    std::string value, fisJur, cnpj, cpf;
  };
  // A 14-character value sets FisJur to "J" and fills CNPJ. An 11-character one sets "F" and fills
  // CPF. Any other length leaves "@" and clears both.
  const Case cases[] = {
      {"12345678000199", "J", "12345678000199", ""},
      {"12345678901", "F", "", "12345678901"},
      {"123", "@", "", ""},
      {"12.345.678/0001-99", "@", "", ""},  // no digit filtering: 18 characters
      {"", "@", "", ""},
  };
  for (const Case& k : cases) {
    TCliente c;
    // CPF and CNPJ are preset so each case also shows which of them the setter clears.
    c.SetCPF("99999999999");
    c.SetCNPJ("99999999999999");
    c.SetCLICGC(k.value);
    EXPECT_EQ(c.CLICGC, k.value);
    EXPECT_EQ(c.FisJur, k.fisJur) << k.value;
    EXPECT_EQ(c.CNPJ, k.cnpj) << k.value;
    EXPECT_EQ(c.CPF, k.cpf) << k.value;
  }
}

TEST(ClienteRecord, DigitOnlySetters) {
  using Setter = void (TCliente::*)(const std::string&);
  struct Case {
    Setter set;
    std::string TCliente::*field;
    std::string value, stored;
  };
  const Case cases[] = {
      {&TCliente::SetCep, &TCliente::Cep, "01310-100", "01310100"},
      {&TCliente::SetEntCep, &TCliente::EntCep, "01.310 100", "01310100"},
      {&TCliente::SetCNPJ, &TCliente::CNPJ, "12.345.678/0001-99", "12345678000199"},
      {&TCliente::SetCPF, &TCliente::CPF, "123.456.789-01", "12345678901"},
      {&TCliente::SetCepCob, &TCliente::Cep, "ção 9-8", "98"},
  };
  for (const Case& k : cases) {
    TCliente c;
    (c.*k.set)(k.value);
    EXPECT_EQ(c.*k.field, k.stored) << k.value;
  }
}

TEST(ClienteRecord, UpperCasingSetters) {
  using Setter = void (TCliente::*)(const std::string&);
  struct Case {
    Setter set;
    std::string TCliente::*field;
  };
  const Case cases[] = {
      {&TCliente::SetNome, &TCliente::Nome},
      {&TCliente::SetNomeFantasia, &TCliente::NomeFantasia},
      {&TCliente::SetEntEndereco, &TCliente::EntEndereco},
      {&TCliente::SetEntComplemento, &TCliente::EntComplemento},
  };
  for (const Case& k : cases) {
    TCliente c;
    (c.*k.set)("joão às ç ü ñ 12 Ÿ ÿ");
    // Upper-casing covers accented Latin letters, including ÿ to Ÿ, and leaves digits and spaces
    // unchanged.
    EXPECT_EQ(c.*k.field, "JOÃO ÀS Ç Ü Ñ 12 Ÿ Ÿ");
  }
  TCliente c;
  c.SetEndereco("rua são joão");  // not an upper-casing setter
  EXPECT_EQ(c.Endereco, "rua são joão");
}

TEST(ClienteRecord, BillingAddressIsTheMainAddress) {
  // The billing setters and getters read and write the main address fields, in both directions.
  TCliente c;
  c.SetCepCob("12345-678");
  EXPECT_EQ(c.Cep, "12345678");
  c.SetCep("87654321");
  EXPECT_EQ(c.CepCob(), "87654321");
  c.SetEnderecoCob("Rua A");
  EXPECT_EQ(c.Endereco, "Rua A");
  c.SetNrEnd("10");
  EXPECT_EQ(c.NrEndCob(), "10");
  c.SetBairroCob("Centro");
  EXPECT_EQ(c.Bairro, "Centro");
  c.SetCidadeCob("Campinas");
  EXPECT_EQ(c.Cidade, "Campinas");
  c.SetCidCodCob(3509502);
  EXPECT_EQ(c.CidCod, 3509502);
  c.SetUF("SP");
  EXPECT_EQ(c.UFCOB(), "SP");
  c.SetComplementoCob("ap 1");
  EXPECT_EQ(c.Complemento, "ap 1");
  EXPECT_EQ(c.ComplementoCob(), "ap 1");
}

}  // namespace
