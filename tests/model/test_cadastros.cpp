/*
 * Checks the persistence mapping and in-memory behaviour of the salesperson, manufacturer,
 * salesperson–manufacturer link, portfolio, payment condition, instalment and order status
 * records. The first group of tests reads only class metadata (TClassInfo) and fresh instances, so
 * it needs no database. The Cadastros fixture then opens a new ERP test database for each test.
 * Those tests drive TFactorySQL::Save, Load and LoadList against it and check the results with
 * direct SQL through Scalar. Expected column lists are compared by ExpectMapping, and sample
 * values come from FillSamples and SampleValue.
 */
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/uException.h"
#include "data/uCustomAttributes.h"
#include "data/uDBCommand.h"
#include "data/uDBConnection.h"
#include "data/uFactorySQL.h"
#include "model/uVORNCarteira.h"
#include "model/uVORNCondicaoPgto.h"
#include "model/uVORNFabricante.h"
#include "model/uVORNSituacao.h"
#include "model/uVORNVendedor.h"
#include "model/uVORNVendedorFabricante.h"
#include "support/uTestDatabase.h"
#include "support/uTestMapping.h"
#include "support/uTestSamples.h"

namespace {

// A distinct value per property that fits its column, so a mistyped or swapped column
// shows up in a round trip. Booleans alternate so that swapped flags show too.

// The mapping as declared for each table, in declaration order: a swapped or mistyped
// column would still round-trip, so it is checked against this list.
const MappedColumn CadvenColumns[] = {
    {"VENCOD", "VENCOD", TFieldType::ftInteger, 0, true, true, false, false},
    {"VENNOME", "VENNOME", TFieldType::ftString, 50, true, false, false, false},
    {"VENAPELIDO", "VENAPELIDO", TFieldType::ftString, 40, false, false, false, false},
    {"VENTIPO", "VENTIPO", TFieldType::ftString, 20, false, false, false, false},
    {"VENCEP", "VENCEP", TFieldType::ftString, 8, false, false, false, false},
    {"VENEND", "VENEND", TFieldType::ftString, 50, false, false, false, false},
    {"VENBAI", "VENBAI", TFieldType::ftString, 20, false, false, false, false},
    {"CIDCOD", "CIDCOD", TFieldType::ftInteger, 0, false, false, true, false},
    {"VENUF", "VENUF", TFieldType::ftString, 2, false, false, false, false},
    {"VENTEL1", "VENTEL1", TFieldType::ftString, 15, false, false, false, false},
    {"VENTEL2", "VENTEL2", TFieldType::ftString, 15, false, false, false, false},
    {"VENFAX", "VENFAX", TFieldType::ftString, 15, false, false, false, false},
    {"VENEMAIL", "VENEMAIL", TFieldType::ftString, 60, false, false, false, false},
    {"VENCEL", "VENCEL", TFieldType::ftString, 15, false, false, false, false},
    {"VENINS", "VENINS", TFieldType::ftString, 20, false, false, false, false},
    {"VENCPF", "VENCPF", TFieldType::ftString, 20, false, false, false, false},
    {"BANCOD", "BANCOD", TFieldType::ftString, 3, false, false, true, false},
    {"VENTITULAR", "VENTITULAR", TFieldType::ftString, 50, false, false, false, false},
    {"VENAGE", "VENAGE", TFieldType::ftString, 10, false, false, false, false},
    {"VENCCO", "VENCCO", TFieldType::ftString, 17, false, false, false, false},
    {"VENNASCIMENTO", "VENNASCIMENTO", TFieldType::ftDate, 0, false, false, false, false},
    {"VENATIVO", "VENATIVO", TFieldType::ftBoolean, 1, false, false, false, false},
    {"B7_SUPERVISOR", "B7_SUPERVISOR", TFieldType::ftBoolean, 1, false, false, false, false},
    {"B7_REDAD2I", "B7_REDAD2I", TFieldType::ftBoolean, 1, false, false, false, false},
    {"PERCDESCT", "PERCDESCT", TFieldType::ftFloat, 0, false, false, false, false},
    {"FXCOD", "FXCOD", TFieldType::ftInteger, 0, false, false, false, false},
    {"VENPERCOM", "VENPERCOM", TFieldType::ftFloat, 0, false, false, false, false},
    {"COMI_TAB1", "COMI_TAB1", TFieldType::ftFloat, 0, false, false, false, false},
    {"COMI_TAB2", "COMI_TAB2", TFieldType::ftFloat, 0, false, false, false, false},
    {"COMI_TAB3", "COMI_TAB3", TFieldType::ftFloat, 0, false, false, false, false},
    {"COMI_TAB4", "COMI_TAB4", TFieldType::ftFloat, 0, false, false, false, false},
    {"COMI_TAB5", "COMI_TAB5", TFieldType::ftFloat, 0, false, false, false, false},
    {"COMI_TAB6", "COMI_TAB6", TFieldType::ftFloat, 0, false, false, false, false},
    {"COMI_TAB7", "COMI_TAB7", TFieldType::ftFloat, 0, false, false, false, false},
    {"COMI_TAB8", "COMI_TAB8", TFieldType::ftFloat, 0, false, false, false, false},
    {"COMI_TAB9", "COMI_TAB9", TFieldType::ftFloat, 0, false, false, false, false},
    {"COMI_TAB10", "COMI_TAB10", TFieldType::ftFloat, 0, false, false, false, false},
    {"COMI_TAB11", "COMI_TAB11", TFieldType::ftFloat, 0, false, false, false, false},
    {"COMI_TAB12", "COMI_TAB12", TFieldType::ftFloat, 0, false, false, false, false},
    {"VENCONFID", "VENCONFID", TFieldType::ftBoolean, 1, false, false, false, false},
    {"EMPRAZAO", "EMPRAZAO", TFieldType::ftString, 40, false, false, false, false},
    {"EMPCEP", "EMPCEP", TFieldType::ftString, 8, false, false, false, false},
    {"EMPEND", "EMPEND", TFieldType::ftString, 50, false, false, false, false},
    {"EMPBAI", "EMPBAI", TFieldType::ftString, 25, false, false, false, false},
    {"CIDCODEMP", "CIDCODEMP", TFieldType::ftInteger, 0, false, false, true, false},
    {"EMPUF", "EMPUF", TFieldType::ftString, 2, false, false, false, false},
    {"EMPIE", "EMPIE", TFieldType::ftString, 20, false, false, false, false},
    {"EMPCNPJ", "EMPCNPJ", TFieldType::ftString, 14, false, false, false, false},
    {"EMPTEL", "EMPTEL", TFieldType::ftString, 15, false, false, false, false},
    {"VENOBS", "VENOBS", TFieldType::ftString, 50, false, false, false, false},
    {"ATUALIZA", "ATUALIZA", TFieldType::ftDate, 0, false, false, false, false},
    {"B7_NUMERO", "B7_NUMERO", TFieldType::ftString, 15, false, false, false, false},
    {"B7_COMPLEMENTO", "B7_COMPLEMENTO", TFieldType::ftString, 20, false, false, false, false},
    {"B7_USUARIO", "B7_USUARIO", TFieldType::ftString, 10, true, false, true, false},
    {"B7_DATA_INCLUSAO", "B7_DATA_INCLUSAO", TFieldType::ftDateTime, 0, true, false, false, true},
    {"B7_DATA_ALTERACAO", "B7_DATA_ALTERACAO", TFieldType::ftDateTime, 0, true, false, false,
     false},
    {"B7_CENTCOD", "B7_CENTCOD", TFieldType::ftString, 10, false, false, true, false},
    {"B7_TABELAS_PRECO", "B7_TABELAS_PRECO", TFieldType::ftString, 50, false, false, false, false},
    {"B7_TRABALHA_SABADO", "B7_TRABALHA_SABADO", TFieldType::ftBoolean, 0, false, false, false,
     false},
    {"B7_TRABALHA_DOMINGO", "B7_TRABALHA_DOMINGO", TFieldType::ftBoolean, 0, false, false, false,
     false},
    {"B7_VALOR_MINIMO_PEDIDO", "B7_VALOR_MINIMO_PEDIDO", TFieldType::ftFloat, 0, false, false,
     false, false},
};

// After name, field, type and size, the flags match the tests below: the second is set only on the
// column KeyProperty reports. The third is set on the CADVEN columns later expected to save as
// NULL when empty, and the fourth only on B7_DATA_INCLUSAO, which Save never writes. VENFAB has
// neither column flagged as key, which fits its expected absence of a key.
const MappedColumn VenfabColumns[] = {
    {"FABCOD", "FABCOD", TFieldType::ftInteger, 0, true, false, false, false},
    {"VENCOD", "VENCOD", TFieldType::ftInteger, 0, true, false, false, false},
};

const MappedColumn CadfabColumns[] = {
    {"FABCOD", "FABCOD", TFieldType::ftInteger, 0, true, true, false, false},
    {"FABNOME", "FABNOME", TFieldType::ftString, 20, false, false, false, false},
    {"C1_LOJA_ID", "C1_LOJA_ID", TFieldType::ftString, 20, false, false, false, false},
    {"BLOQVEN", "BLOQVEN", TFieldType::ftBoolean, 0, true, false, false, false},
    {"C1_ENVIAR_WEB", "C1_ENVIAR_WEB", TFieldType::ftBoolean, 0, true, false, false, false},
};

const MappedColumn CadcarColumns[] = {
    {"CARCOD", "CARCOD", TFieldType::ftInteger, 0, true, true, false, false},
    {"CARTIPO", "CARTIPO", TFieldType::ftString, 30, true, false, false, false},
    {"D6_ENVIA_WEB", "D6_ENVIA_WEB", TFieldType::ftBoolean, 0, false, false, false, false},
};

const MappedColumn CadcndColumns[] = {
    {"CNDCOD", "CNDCOD", TFieldType::ftInteger, 0, true, true, false, false},
    {"CNDDESC", "CNDDESC", TFieldType::ftString, 100, true, false, false, false},
    {"CNDVALMIN", "CNDVALMIN", TFieldType::ftFloat, 0, false, false, false, false},
    {"CNDINATIVO", "CNDINATIVO", TFieldType::ftBoolean, 0, false, false, false, false},
    {"D5_ENVIAR_WEB", "D5_ENVIAR_WEB", TFieldType::ftBoolean, 0, false, false, false, false},
    {"UpLoja_Id", "UpLoja_Id", TFieldType::ftInteger, 0, false, false, false, false},
    {"D5_PORCENT_DESCONTO_EMPRESA", "D5_PORCENT_DESCONTO_EMPRESA", TFieldType::ftFloat, 0, false,
     false, false, false},
};

const MappedColumn CadsitColumns[] = {
    {"SITCOD", "SITCOD", TFieldType::ftInteger, 0, true, true, false, false},
    {"SITNOME", "SITNOME", TFieldType::ftString, 30, true, false, false, false},
    {"SITABREV", "SITABREV", TFieldType::ftString, 2, false, false, false, false},
    {"SIT_AGUARDANDO_ESTOQUE", "SIT_AGUARDANDO_ESTOQUE", TFieldType::ftBoolean, 1, false, false,
     false, false},
    {"K8_ENVIAR_WEB", "K8_ENVIAR_WEB", TFieldType::ftBoolean, 1, false, false, false, false},
    {"K8_EMAIL_CLIENTE", "K8_EMAIL_CLIENTE", TFieldType::ftBoolean, 1, false, false, false, false},
    {"K8_EMAIL_VENDEDOR", "K8_EMAIL_VENDEDOR", TFieldType::ftBoolean, 1, false, false, false,
     false},
    {"K8_EMAIL_EMPRESA", "K8_EMAIL_EMPRESA", TFieldType::ftBoolean, 1, false, false, false, false},
    {"UpLoja_Id", "UpLoja_Id", TFieldType::ftInteger, 0, false, false, false, false},
    {"K8_COR", "K8_COR", TFieldType::ftString, 10, false, false, false, false},
};

// The properties of a class's own, in declaration order (TBaseData's come after them).
std::vector<std::string> OwnProperties(const TClassInfo& pInfo) {
  // Relies on the inherited properties being listed after the class's own ones, so the own ones
  // are a prefix of Properties. For example, a class with 10 properties over a base with 3 yields
  // its first 7 names.
  std::vector<std::string> names;
  // The subtraction counts only the base class's properties. The result is correct only if every
  // derived class lists all of them.
  const size_t own = pInfo.Properties.size() - TBaseData::ClassInfo().Properties.size();
  for (size_t i = 0; i < own; ++i) names.push_back(pInfo.Properties[i].Name);
  return names;
}

// TCondicaoParcelamento is included although it maps to no table, so the metadata, default and
// setter tests also cover it. Adding a record class here adds it to every loop over AllClasses.
const TClassInfo* const AllClasses[] = {
    &TVendedores::ClassInfo(),       &TVORNVendedorFabricante::ClassInfo(),
    &TVORNFabricante::ClassInfo(),   &TCarteira::ClassInfo(),
    &TVORNCondicaoPgto::ClassInfo(), &TCondicaoParcelamento::ClassInfo(),
    &TVORNSituacao::ClassInfo(),
};

// Each expected list is compared against the class's declared mapping. The lists cannot simply be
// derived from a round trip, because a swapped column would still read back its own value.
TEST(CadastrosRecord, ColumnsAsDeclared) {
  ExpectMapping(TVendedores::ClassInfo(), CadvenColumns);
  ExpectMapping(TVORNVendedorFabricante::ClassInfo(), VenfabColumns);
  ExpectMapping(TVORNFabricante::ClassInfo(), CadfabColumns);
  ExpectMapping(TCarteira::ClassInfo(), CadcarColumns);
  ExpectMapping(TVORNCondicaoPgto::ClassInfo(), CadcndColumns);
  ExpectMapping(TVORNSituacao::ClassInfo(), CadsitColumns);
}

// For each class, checks the table name, the key property's first field, and which of its own
// properties have no column at all.
TEST(CadastrosRecord, TablesKeysAndUnmappedProperties) {
  struct Case {
    const TClassInfo* info;
    const char* table;
    // A case needs a key exactly when its key string has any characters. The loop tests this
    // through its first character.
    const char* key;  // empty: no key property
    std::vector<std::string> unmapped;
  };
  const Case cases[] = {
      {&TVendedores::ClassInfo(), "CADVEN", "VENCOD", {"ListaDeFabricantes", "UpLoja_Id"}},
      {&TVORNVendedorFabricante::ClassInfo(), "VENFAB", "", {}},
      {&TVORNFabricante::ClassInfo(), "CADFAB", "FABCOD", {"UpLoja_Id", "C1_TABELAS_PRECO"}},
      {&TCarteira::ClassInfo(), "CADCAR", "CARCOD", {"UpLoja_Id"}},
      {&TVORNCondicaoPgto::ClassInfo(), "CADCND", "CNDCOD", {}},
      {&TCondicaoParcelamento::ClassInfo(), "", "", {"Parcela", "NumeroDiasVcto", "Porcentagem"}},
      {&TVORNSituacao::ClassInfo(), "CADSIT", "SITCOD", {}},
  };
  // The unmapped names are collected in declaration order, and the vectors are compared element by
  // element. A reordered declaration therefore fails this test even if the set of names is
  // unchanged.
  for (const Case& c : cases) {
    EXPECT_EQ(c.info->TableName, c.table) << c.info->ClassName;
    const TPropertyInfo* key = c.info->KeyProperty();
    if (*c.key) {
      ASSERT_NE(key, nullptr) << c.info->ClassName;
      EXPECT_EQ(key->Fields[0].Name, c.key);
    } else {
      EXPECT_EQ(key, nullptr) << c.info->ClassName;
    }
    std::vector<std::string> unmapped;
    for (const std::string& name : OwnProperties(*c.info))
      if (c.info->FindProperty(name)->Fields.empty()) unmapped.push_back(name);
    EXPECT_EQ(unmapped, c.unmapped) << c.info->ClassName;
  }
}

TEST(CadastrosRecord, SalespersonManufacturersAreAOneToManyOnVenfab) {
  // Position is checked from the end of the own-property list, so the offsets stay valid when
  // properties are added before B7_TRABALHA_DOMINGO.
  const std::vector<std::string> own = OwnProperties(TVendedores::ClassInfo());
  // Declared between B7_TRABALHA_DOMINGO and B7_VALOR_MINIMO_PEDIDO.
  ASSERT_GE(own.size(), 4u);
  EXPECT_EQ(own[own.size() - 3], "ListaDeFabricantes");
  EXPECT_EQ(own[own.size() - 4], "B7_TRABALHA_DOMINGO");
  // The link list is a List-kind property whose relation points at VENFAB through VENCOD,
  // one-to-many.
  const TPropertyInfo* p = TVendedores::ClassInfo().FindProperty("ListaDeFabricantes");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->Kind, TPropKind::List);
  ASSERT_TRUE(p->Relation.has_value());
  EXPECT_EQ(p->Relation->RelationType, TRelationships::tr1N);
  EXPECT_EQ(p->Relation->RelationTableName, "VENFAB");
  EXPECT_EQ(p->Relation->RelationFieldName, "VENCOD");
  // T() returns the related class's metadata, which is compared by address because the class info
  // is a single shared object.
  EXPECT_EQ(&p->Relation->T(), &TVORNVendedorFabricante::ClassInfo());
}

// Every readable property of a new salesperson must hold its type's empty value. VENATIVO is the
// one exception and starts true.
TEST(CadastrosRecord, NewSalespersonIsActiveAndOtherwiseEmpty) {
  TVendedores v;
  EXPECT_TRUE(v.VENATIVO);
  EXPECT_EQ(v.ListaDeFabricantes, nullptr);
  for (const TPropertyInfo& p : TVendedores::ClassInfo().Properties) {
    // Properties without a getter are skipped. VENATIVO is skipped because it is checked above as
    // the one non-empty default.
    if (!p.Get || p.Name == "VENATIVO") continue;
    const Variant value = p.Get(v);
    switch (p.Kind) {
      case TPropKind::Boolean: EXPECT_FALSE(value.AsBoolean()) << p.Name; break;
      case TPropKind::String: EXPECT_EQ(value.AsString(), "") << p.Name; break;
      case TPropKind::DateTime: EXPECT_TRUE(value.AsDateTime().IsEmpty()) << p.Name; break;
      // Integers, floats and any other kind fall here and are compared through AsFloat against 0.
      default: EXPECT_EQ(value.AsFloat(), 0) << p.Name; break;
    }
  }
}

// Repeats the empty-default check on a fresh instance of every other class. NewInstance builds
// each one from its class info alone.
TEST(CadastrosRecord, OtherRecordsStartEmpty) {
  TVORNCondicaoPgto c;
  EXPECT_EQ(c.Parcelamento, nullptr);
  for (const TClassInfo* info : AllClasses) {
    // The salesperson is skipped because its VENATIVO default is true, which the previous test
    // covers.
    if (info == &TVendedores::ClassInfo()) continue;
    std::unique_ptr<TBaseData> rec = TBaseData::NewInstance(*info);
    for (const TPropertyInfo& p : info->Properties) {
      if (!p.Get) continue;
      const Variant value = p.Get(*rec);
      switch (p.Kind) {
        case TPropKind::Boolean: EXPECT_FALSE(value.AsBoolean()) << p.Name; break;
        case TPropKind::String: EXPECT_EQ(value.AsString(), "") << p.Name; break;
        default: EXPECT_EQ(value.AsFloat(), 0) << info->ClassName << "." << p.Name; break;
      }
    }
  }
}

// For each writable property, sets a sample value on a fresh record and reads it back. Using a
// fresh record keeps an earlier setter from masking a later one.
TEST(CadastrosRecord, SettersStoreTheValueUnchanged) {
  for (const TClassInfo* info : AllClasses) {
    for (size_t i = 0; i < info->Properties.size(); ++i) {
      const TPropertyInfo& p = info->Properties[i];
      if (!p.Writable()) continue;
      std::unique_ptr<TBaseData> rec = TBaseData::NewInstance(*info);
      // The seed i + 3 differs for every property index, so neighbouring properties of the same
      // type receive different samples.
      const Variant v = SampleValue(p, static_cast<int>(i) + 3);
      p.Set(*rec, v);
      // Both sides are compared as strings, so numeric, date and text properties all use one
      // comparison.
      EXPECT_EQ(p.Get(*rec).AsString(), v.AsString()) << info->ClassName << "." << p.Name;
    }
  }
}

// Each value must come back byte for byte. The cases cover surrounding spaces, a lone symbol,
// digits mixed with punctuation, an empty string, and accented mixed-case text.
TEST(CadastrosRecord, TextSettersNeitherTrimNorCaseNorFilter) {
  struct Case {
    std::string value;
  };
  // The same list is fed to fields with different column sizes. No case exceeds those sizes, so
  // truncation is not being tested here.
  const Case cases[] = {{" joão "}, {"@"}, {"12.345-678"}, {""}, {"ÇÃO ção"}};
  for (const Case& c : cases) {
    TVendedores v;
    v.SetVENNOME(c.value);
    v.SetVENCEP(c.value);
    v.SetEMPCNPJ(c.value);
    v.SetB7_USUARIO(c.value);
    EXPECT_EQ(v.VENNOME, c.value);
    EXPECT_EQ(v.VENCEP, c.value);
    EXPECT_EQ(v.EMPCNPJ, c.value);
    EXPECT_EQ(v.B7_USUARIO, c.value);
    TVORNFabricante f;
    f.SetFABNOME(c.value);
    f.SetC1_TABELAS_PRECO(c.value);
    EXPECT_EQ(f.FABNOME, c.value);
    EXPECT_EQ(f.C1_TABELAS_PRECO, c.value);
    TCarteira k;
    k.SetCARTIPO(c.value);
    EXPECT_EQ(k.CARTIPO, c.value);
    TVORNCondicaoPgto p;
    p.SetCNDDESC(c.value);
    EXPECT_EQ(p.CNDDESC, c.value);
  }
}

// Guards against a setter writing into a neighbouring field with a similar name.
TEST(CadastrosRecord, SalespersonSettersReachTheirOwnField) {
  TVendedores v;
  v.SetVENATIVO(false);
  EXPECT_FALSE(v.VENATIVO);
  // COMI_TAB12 is set before COMI_TAB1, so a COMI_TAB1 setter that also wrote the other field
  // would show up as a changed 12.5.
  v.SetCOMI_TAB12(12.5);
  v.SetCOMI_TAB1(1.5);
  EXPECT_DOUBLE_EQ(v.COMI_TAB12, 12.5);
  EXPECT_DOUBLE_EQ(v.COMI_TAB1, 1.5);
  v.SetUpLoja_Id(9);
  EXPECT_EQ(v.UpLoja_Id, 9);
  // The raw pointer is taken before the move, because the unique_ptr is empty afterwards. Equal
  // addresses show that the record took ownership of that same list rather than a copy.
  auto list = std::make_unique<TObjectList<TVORNVendedorFabricante>>();
  auto* raw = list.get();
  v.SetListaDeFabricantes(std::move(list));
  EXPECT_EQ(v.ListaDeFabricantes.get(), raw);
}

// Each test gets a fresh ERP-schema database and a connection to it, so rows inserted by one test
// never reach another.
class Cadastros : public ::testing::Test {
protected:
  // The database member is constructed before SetUp runs, so Connect always has a schema to open.
  void SetUp() override { conn = db.Connect(); }

  // Runs a query against the fixture connection and returns the single value it selects.
  Variant Scalar(const std::string& pSQL) { return ScalarOf(*conn, pSQL); }

  TTestDatabase db{TTestSchema::Erp};
  std::unique_ptr<TDBConnection> conn;
};

// Saves a fully populated salesperson, then loads it back both by key and through a raw select.
// Both paths must reproduce every mapped value.
TEST_F(Cadastros, SalespersonRoundTrip) {
  TVendedores v;
  FillSamples(v);
  ASSERT_TRUE(TFactorySQL::Save(&v, *conn));
  auto loaded = TFactorySQL::Load<TVendedores>(v.VENCOD, *conn);
  ASSERT_NE(loaded, nullptr);
  ExpectSameMappedValues(v, *loaded, true);
  // Load creates the list even without VENFAB rows.
  ASSERT_NE(loaded->ListaDeFabricantes, nullptr);
  // A new database has no link rows, so the list must exist and be empty.
  EXPECT_EQ(loaded->ListaDeFabricantes->Count(), 0u);

  // The only CADVEN row is the one just saved, so the list must hold exactly that record.
  auto list = TFactorySQL::LoadList<TVendedores>({}, *conn, nullptr, "select * from CADVEN");
  ASSERT_EQ(list->Count(), 1u);
  ExpectSameMappedValues(v, *(*list)[0], true);
}

TEST_F(Cadastros, SalespersonLoadsItsManufacturers) {
  // Rows are inserted directly with SQL so that Load is tested apart from Save. The link to seller
  // 5 must not appear on seller 4.
  db.Exec("insert into CADVEN (VENCOD, VENNOME) values (4, 'Ana')");
  db.Exec("insert into VENFAB (FABCOD, VENCOD) values (11, 4)");
  db.Exec("insert into VENFAB (FABCOD, VENCOD) values (12, 4)");
  db.Exec("insert into VENFAB (FABCOD, VENCOD) values (13, 5)");
  auto v = TFactorySQL::Load<TVendedores>(4, *conn);
  ASSERT_NE(v, nullptr);
  ASSERT_NE(v->ListaDeFabricantes, nullptr);
  std::vector<int32_t> fabs;
  for (const auto& f : *v->ListaDeFabricantes) {
    EXPECT_EQ(f->VENCOD, 4);
    fabs.push_back(f->FABCOD);
  }
  // Sorted because the load order of the link rows is not fixed by the query.
  std::sort(fabs.begin(), fabs.end());
  EXPECT_EQ(fabs, (std::vector<int32_t>{11, 12}));

  // Loading the link class through an explicit query works even though the class has no key.
  auto links = TFactorySQL::LoadList<TVORNVendedorFabricante>(
      {}, *conn, nullptr, "select * from VENFAB where VENCOD = 5");
  ASSERT_EQ(links->Count(), 1u);
  EXPECT_EQ((*links)[0]->FABCOD, 13);
  EXPECT_EQ((*links)[0]->VENCOD, 5);
}

// B7_DATA_INCLUSAO is excluded from saves, both on insert and on update, while B7_DATA_ALTERACAO
// is written.
TEST_F(Cadastros, SaveNeverWritesTheInclusionDate) {
  TVendedores v;
  v.SetVENCOD(3);
  v.SetVENNOME("Bia");
  v.SetB7_DATA_INCLUSAO(EncodeDate(2026, 2, 3));
  v.SetB7_DATA_ALTERACAO(EncodeDate(2026, 2, 4));
  TFactorySQL::Save(&v, *conn);
  // On the first save the row is inserted, and the inclusion date stays NULL despite the value set
  // on the record.
  EXPECT_TRUE(Scalar("select B7_DATA_INCLUSAO from CADVEN where VENCOD = 3").IsNull());
  EXPECT_FALSE(Scalar("select B7_DATA_ALTERACAO from CADVEN where VENCOD = 3").IsNull());

  // The inclusion date is set behind the record's back. The second save updates the row, which
  // must keep this value while VENNOME changes.
  db.Exec("update CADVEN set B7_DATA_INCLUSAO = '2020-05-06 07:08:09' where VENCOD = 3");
  v.SetB7_DATA_INCLUSAO(EncodeDate(2026, 2, 5));
  v.SetVENNOME("Bea");
  TFactorySQL::Save(&v, *conn);
  EXPECT_EQ(Scalar("select VENNOME from CADVEN where VENCOD = 3").AsString(), "Bea");
  // Only the date part is compared, so the time of day written by the update plays no role.
  EXPECT_EQ(DateOf(Scalar("select B7_DATA_INCLUSAO from CADVEN where VENCOD = 3").AsDateTime()),
            EncodeDate(2020, 5, 6));
}

// Only the key is set, so every other column is saved from its empty default.
TEST_F(Cadastros, SalespersonEmptyValuesAreWrittenAsNullWhereMarked) {
  TVendedores v;
  v.SetVENCOD(6);
  TFactorySQL::Save(&v, *conn);
  struct Case {
    const char* column;
    bool null;
  };
  // The null-marked columns become NULL. Unmarked columns such as VENAPELIDO, FXCOD and VENNOME
  // are written even when empty.
  const Case cases[] = {
      {"CIDCOD", true},     {"BANCOD", true},      {"CIDCODEMP", true}, {"B7_USUARIO", true},
      {"B7_CENTCOD", true}, {"VENAPELIDO", false}, {"FXCOD", false},    {"VENNOME", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Scalar(std::string("select ") + c.column + " from CADVEN where VENCOD = 6").IsNull(),
              c.null)
        << c.column;
  // Booleans are stored as S or N. VENATIVO defaults to true and so reads S, while B7_SUPERVISOR
  // defaults to false and reads N.
  EXPECT_EQ(Scalar("select VENATIVO from CADVEN where VENCOD = 6").AsString(), "S");
  EXPECT_EQ(Scalar("select B7_SUPERVISOR from CADVEN where VENCOD = 6").AsString(), "N");
}

TEST_F(Cadastros, SalespersonManufacturerLinksOnSave) {
  // A link row is inserted first, so each step below can show whether Save left it alone or
  // removed it.
  db.Exec("insert into VENFAB (FABCOD, VENCOD) values (11, 8)");
  TVendedores v;
  v.SetVENCOD(8);
  // A list the record never held leaves the links alone.
  TFactorySQL::Save(&v, *conn);
  EXPECT_EQ(Scalar("select count(*) from VENFAB where VENCOD = 8").AsInteger(), 1);
  // The links have no key, so a list with an item cannot be written.
  v.SetListaDeFabricantes(std::make_unique<TObjectList<TVORNVendedorFabricante>>());
  auto link = std::make_unique<TVORNVendedorFabricante>();
  link->FABCOD = 12;
  v.ListaDeFabricantes->Add(std::move(link));
  // The thrown save is followed by a save of the emptied list, which must then bring the count to
  // zero.
  EXPECT_THROW(TFactorySQL::Save(&v, *conn), Exception);
  // An emptied list removes them.
  v.ListaDeFabricantes->Clear();
  TFactorySQL::Save(&v, *conn);
  EXPECT_EQ(Scalar("select count(*) from VENFAB where VENCOD = 8").AsInteger(), 0);
}

// The link class has no key attribute, so saving it directly must throw before any row is written.
TEST_F(Cadastros, ManufacturerLinkCannotBeSaved) {
  TVORNVendedorFabricante link;
  link.FABCOD = 1;
  link.VENCOD = 2;
  try {
    TFactorySQL::Save(&link, *conn);
    FAIL() << "saved a record without a key";
  } catch (const Exception& e) {
    // The exact exception text is compared, so any change to the message breaks this test.
    EXPECT_EQ(e.Message(), "Não foi localizado o Custom Atribute KeyField na Classe Modelo!");
  }
  // A count of zero shows that the throw happened before any insert.
  EXPECT_EQ(Scalar("select count(*) from VENFAB").AsInteger(), 0);
}

TEST_F(Cadastros, ManufacturerRoundTrip) {
  TVORNFabricante f;
  FillSamples(f);
  // UpLoja_Id and C1_TABELAS_PRECO have no columns, so any values set here are not persisted.
  f.SetUpLoja_Id(77);
  f.SetC1_TABELAS_PRECO("1,2");
  ASSERT_TRUE(TFactorySQL::Save(&f, *conn));
  auto loaded = TFactorySQL::Load<TVORNFabricante>(f.FABCOD, *conn);
  ASSERT_NE(loaded, nullptr);
  ExpectSameMappedValues(f, *loaded, true);
  // No columns: these stay for the loading operation to fill.
  EXPECT_EQ(loaded->UpLoja_Id, 0);
  EXPECT_EQ(loaded->C1_TABELAS_PRECO, "");
}

// Covers all four combinations of the two flags, so a swap between BLOQVEN and C1_ENVIAR_WEB shows
// in at least one case. Each case also reads the stored text and loads the record back.
TEST_F(Cadastros, ManufacturerFlagsAreWrittenAsSOrN) {
  struct Case {
    bool bloqven, enviar;
    const char *bloqvenText, *enviarText;
  };
  const Case cases[] = {
      {true, false, "S", "N"},
      {false, true, "N", "S"},
      {false, false, "N", "N"},
      {true, true, "S", "S"},
  };
  // Pre-incremented in the loop, so the four cases use keys 21 to 24 and each gets its own row.
  int32_t key = 20;
  for (const Case& c : cases) {
    TVORNFabricante f;
    f.SetFABCOD(++key);
    f.SetBLOQVEN(c.bloqven);
    f.SetC1_ENVIAR_WEB(c.enviar);
    TFactorySQL::Save(&f, *conn);
    const std::string row = " from CADFAB where FABCOD = " + std::to_string(key);
    EXPECT_EQ(Scalar("select BLOQVEN" + row).AsString(), c.bloqvenText);
    EXPECT_EQ(Scalar("select C1_ENVIAR_WEB" + row).AsString(), c.enviarText);
    auto loaded = TFactorySQL::Load<TVORNFabricante>(key, *conn);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->BLOQVEN, c.bloqven);
    EXPECT_EQ(loaded->C1_ENVIAR_WEB, c.enviar);
  }
}

// Round trip for the portfolio record using the sample values.
TEST_F(Cadastros, PortfolioRoundTrip) {
  TCarteira c;
  FillSamples(c);
  ASSERT_TRUE(TFactorySQL::Save(&c, *conn));
  auto loaded = TFactorySQL::Load<TCarteira>(c.CARCOD, *conn);
  ASSERT_NE(loaded, nullptr);
  ExpectSameMappedValues(c, *loaded, true);
}

// Round trip for the payment condition. The instalment list is not loaded, so it stays null.
TEST_F(Cadastros, PaymentConditionRoundTrip) {
  TVORNCondicaoPgto c;
  FillSamples(c);
  ASSERT_TRUE(TFactorySQL::Save(&c, *conn));
  auto loaded = TFactorySQL::Load<TVORNCondicaoPgto>(c.CNDCOD, *conn);
  ASSERT_NE(loaded, nullptr);
  ExpectSameMappedValues(c, *loaded, true);
  EXPECT_EQ(loaded->Parcelamento, nullptr);

  auto list = TFactorySQL::LoadList<TVORNCondicaoPgto>({}, *conn, nullptr, "select * from CADCND");
  ASSERT_EQ(list->Count(), 1u);
  ExpectSameMappedValues(c, *(*list)[0], true);
}

// Builds two instalments, for 30 and 60 days at 50 percent each. Save must not consume or alter
// the in-memory list, and the description column must still be written.
TEST_F(Cadastros, PaymentConditionKeepsItsInstalmentPlanThroughSave) {
  TVORNCondicaoPgto c;
  c.SetCNDCOD(2);
  c.SetCNDDESC("30/60");
  c.Parcelamento = std::make_unique<TObjectList<TCondicaoParcelamento>>();
  for (int i = 1; i <= 2; ++i) {
    auto parcela = std::make_unique<TCondicaoParcelamento>();
    parcela->Parcela = i;
    parcela->NumeroDiasVcto = 30 * i;
    parcela->Porcentagem = 50;
    c.Parcelamento->Add(std::move(parcela));
  }
  ASSERT_TRUE(TFactorySQL::Save(&c, *conn));
  ASSERT_EQ(c.Parcelamento->Count(), 2u);
  // Index 1 is the second instalment, 30 × 2 = 60 days. This shows the items kept their order and
  // values.
  EXPECT_EQ((*c.Parcelamento)[1]->NumeroDiasVcto, 60);
  EXPECT_EQ(Scalar("select CNDDESC from CADCND where CNDCOD = 2").AsString(), "30/60");
}

TEST_F(Cadastros, OrderStatusRoundTrip) {
  TVORNSituacao s;
  FillSamples(s);
  ASSERT_TRUE(TFactorySQL::Save(&s, *conn));
  auto loaded = TFactorySQL::Load<TVORNSituacao>(s.SITCOD, *conn);
  ASSERT_NE(loaded, nullptr);
  ExpectSameMappedValues(s, *loaded, true);

  auto list = TFactorySQL::LoadList<TVORNSituacao>({}, *conn, nullptr, "select * from CADSIT");
  ASSERT_EQ(list->Count(), 1u);
  ExpectSameMappedValues(s, *(*list)[0], true);
}

// Only an upper-case S loads as true. A lower-case s, N, an empty string and SQL NULL all load as
// false.
TEST_F(Cadastros, FlagsReadTrueOnlyForUpperCaseS) {
  struct Case {
    const char* text;  // null: NULL
    bool value;
  };
  const Case cases[] = {{"S", true}, {"s", false}, {"N", false}, {"", false}, {nullptr, false}};
  int key = 0;
  for (const Case& c : cases) {
    // A null text pointer becomes the SQL literal null. Any other text is wrapped in quotes.
    const std::string value = c.text ? std::string("'") + c.text + "'" : "null";
    db.Exec("insert into CADSIT (SITCOD, SITNOME, K8_ENVIAR_WEB) values (" + std::to_string(++key) +
            ", 'x', " + value + ")");
    // Keys run from 1 to 5, one row per case, because key is incremented inside the insert
    // statement.
    auto s = TFactorySQL::Load<TVORNSituacao>(key, *conn);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->K8_ENVIAR_WEB, c.value) << (c.text ? c.text : "NULL");
  }
}

}  // namespace
