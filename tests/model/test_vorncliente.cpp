/*
 * Tests for the customer record and its linked records, plus the user record's setters, against a
 * test database with the Erp schema. The tests without a fixture check class metadata only: each
 * class's table, key and declared column mapping, how the linked lists are declared, and the
 * setters. The fixture tests save through TFactorySQL::Save, then read back with TFactorySQL::Load
 * or with direct SQL. They cover the round trip of a customer and its links, link lists that were
 * never loaded, how the professional flag is read, which empty values are written as NULL, and
 * classes without a key.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "data/uCustomAttributes.h"
#include "data/uDBCommand.h"
#include "data/uDBConnection.h"
#include "data/uFactorySQL.h"
#include "model/uUsuario.h"
#include "model/uVORNCliente.h"
#include "support/uTestDatabase.h"
#include "support/uTestMapping.h"
#include "support/uTestSamples.h"

namespace {

// A distinct value per property that fits its column, so a mistyped or swapped column
// shows up in a round trip.

// The mapping as declared for each table, in declaration order: a swapped or mistyped
// column would still round-trip, so it is checked against this list.
const MappedColumn ClienteColumns[] = {
    {"CliCod", "CliCod", TFieldType::ftInteger, 0, true, true, true},
    {"CliNome", "CLINOME", TFieldType::ftString, 120, true, false, true},
    {"CliMarca", "CliMarca", TFieldType::ftString, 35, false, false, true},
    {"CliCGC", "CliCGC", TFieldType::ftString, 14, false, false, true},
    {"CLITAB", "CLITAB", TFieldType::ftString, 2, false, false, true},
    {"CLIINS", "CLIINS", TFieldType::ftString, 15, false, false, true},
    {"A5_RG", "A5_RG", TFieldType::ftString, 30, false, false, true},
    {"CLISIT", "CLISIT", TFieldType::ftString, 1, false, false, true},
    {"CLICEP", "CLICEP", TFieldType::ftString, 8, false, false, true},
    {"CLIEND", "CLIEND", TFieldType::ftString, 120, false, false, true},
    {"CLINR", "CLINR", TFieldType::ftString, 15, false, false, true},
    {"CLICOMPL", "CLICOMPL", TFieldType::ftString, 60, false, false, true},
    {"CLIBAIRRO", "CLIBAIRRO", TFieldType::ftString, 30, false, false, true},
    {"CIDCOD", "CIDCOD", TFieldType::ftInteger, 0, false, false, true},
    {"CLIUF", "CLIUF", TFieldType::ftString, 2, false, false, true},
    {"CLIEMAIL", "CLIEMAIL", TFieldType::ftString, 41, false, false, true},
    {"CLIFONE1", "CLIFONE1", TFieldType::ftString, 16, false, false, true},
    {"CLIFONE2", "CLIFONE2", TFieldType::ftString, 16, false, false, true},
    {"CLIFAX", "CLIFAX", TFieldType::ftString, 16, false, false, true},
    {"A5_INDIEDEST", "A5_INDIEDEST", TFieldType::ftInteger, 0, false, false, true},
    {"CLIRAM", "CLIRAM", TFieldType::ftInteger, 0, false, false, true},
    {"VenCod", "VenCod", TFieldType::ftInteger, 0, false, false, true},
    {"RegCod", "RegCod", TFieldType::ftInteger, 0, false, false, true},
    {"CliCont1", "CLICONT1", TFieldType::ftString, 35, false, false, true},
    {"CliCont2", "CLICONT2", TFieldType::ftString, 35, false, false, true},
    {"CliCont3", "CLICONT3", TFieldType::ftString, 35, false, false, true},
    {"CLICONT1EMAIL", "CLICONT1EMAIL", TFieldType::ftString, 40, false, false, true},
    {"CLICONT2EMAIL", "CLICONT2EMAIL", TFieldType::ftString, 40, false, false, true},
    {"CLICONT3EMAIL", "CLICONT3EMAIL", TFieldType::ftString, 40, false, false, true},
    {"CLICONT1FONE", "CLICONT1FONE", TFieldType::ftString, 11, false, false, true},
    {"CLICONT2FONE", "CLICONT2FONE", TFieldType::ftString, 11, false, false, true},
    {"CLICONT3FONE", "CLICONT3FONE", TFieldType::ftString, 11, false, false, true},
    {"A5_PROFISSIONAL", "A5_PROFISSIONAL", TFieldType::ftBoolean, 0, false, false, false},
    {"A5_CLIWEB", "A5_CLIWEB", TFieldType::ftInteger, 0, true, false, false},
    {"A5_OBSERVACAO", "A5_OBSERVACAO", TFieldType::ftMemo, 0, false, false, false},
    {"CNDCOD", "CNDCOD", TFieldType::ftInteger, 0, false, false, true},
    {"CARCOD", "CARCOD", TFieldType::ftInteger, 0, false, false, true},
    {"CLIDESCONT", "CLIDESCONT", TFieldType::ftFloat, 0, false, false, false},
    {"CLICRE", "CLICRE", TFieldType::ftFloat, 0, false, false, false},
    {"CLICREDITO", "CLICREDITO", TFieldType::ftFloat, 0, false, false, false},
    {"CLIOBSCRED", "CLIOBSCRED", TFieldType::ftMemo, 80, false, false, false},
    {"A5_LOJA_ID", "A5_LOJA_ID", TFieldType::ftString, 200, false, false, true},
    {"UpLoja_Id", "UpLoja_Id", TFieldType::ftInteger, 0, false, false, false},
    {"PAG_ESPECIAL", "PAG_ESPECIAL", TFieldType::ftString, 1, false, false, false},
    {"CON_ESPECIAL", "CON_ESPECIAL", TFieldType::ftMemo, 80, false, false, true},
    {"A5_TABELAS_PRECO", "A5_TABELAS_PRECO", TFieldType::ftString, 50, false, false, false},
    {"CLIENDENT", "CLIENDENT", TFieldType::ftString, 120, false, false, false},
    {"CLINRENT", "CLINRENT", TFieldType::ftString, 15, false, false, false},
    {"CLICOMPLENT", "CLICOMPLENT", TFieldType::ftString, 60, false, false, false},
    {"CLIBAIENT", "CLIBAIENT", TFieldType::ftString, 30, false, false, false},
    {"CIDCODENT", "CIDCODENT", TFieldType::ftInteger, 0, false, false, true},
    {"CLIUFENT", "CLIUFENT", TFieldType::ftString, 2, false, false, false},
    {"CLICEPENT", "CLICEPENT", TFieldType::ftString, 8, false, false, false},
    {"A5_CNPJ_ENCERRADO", "A5_CNPJ_ENCERRADO", TFieldType::ftString, 1, false, false, false},
};

// Each entry gives the property name, the column name, the field type and size, then three flags,
// compared in declaration order by ExpectMapping. The second flag is set exactly on the columns
// that TablesAndKeys expects as keys. In the cases EmptyValuesAreWrittenAsNullWhereMarked checks,
// the columns with the last flag set read back as NULL after a near-empty save, and those with it
// clear do not.
const MappedColumn ContatoColumns[] = {
    {"X5_ID", "X5_ID", TFieldType::ftInteger, 0, true, true, false},
    {"X5_CLICOD", "X5_CLICOD", TFieldType::ftInteger, 0, true, false, true},
    {"X5_CONTATO", "X5_CONTATO", TFieldType::ftString, 35, true, false, true},
    {"X5_TELEFONE", "X5_TELEFONE", TFieldType::ftString, 20, false, false, true},
    {"X5_CELULAR", "X5_CELULAR", TFieldType::ftString, 20, false, false, true},
    {"X5_EMAIL", "X5_EMAIL", TFieldType::ftString, 100, false, false, true},
};

const MappedColumn CarteiraColumns[] = {
    {"R2_ID", "R2_ID", TFieldType::ftInteger, 0, true, true, false},
    {"R2_CARCOD", "R2_CARCOD", TFieldType::ftInteger, 0, true, false, false},
    {"R2_CLICOD", "R2_CLICOD", TFieldType::ftInteger, 0, true, false, false},
};

const MappedColumn CondicaoColumns[] = {
    {"DW_ID", "DW_ID", TFieldType::ftInteger, 0, true, true, false},
    {"DW_CNDCOD", "DW_CNDCOD", TFieldType::ftInteger, 0, true, false, false},
    {"DW_CLICOD", "DW_CLICOD", TFieldType::ftInteger, 0, true, false, false},
};

const MappedColumn GrupoColumns[] = {
    {"R1_ID", "R1_ID", TFieldType::ftInteger, 0, true, true, false},
    {"R1_GRUCOD", "R1_GRUCOD", TFieldType::ftInteger, 0, true, false, false},
    {"R1_CLICOD", "R1_CLICOD", TFieldType::ftInteger, 0, true, false, false},
};

// No column here has the second flag set, which matches TablesAndKeys expecting no key property
// for CLIFAB.
const MappedColumn FabricanteColumns[] = {
    {"FABCOD", "FABCOD", TFieldType::ftInteger, 0, true, false, false},
    {"CLICOD", "CLICOD", TFieldType::ftInteger, 0, true, false, false},
};

// As in each table above, the second flag is set only on the Q5_ID row, and TablesAndKeys expects
// that column as the key.
const MappedColumn VendedorColumns[] = {
    {"Q5_ID", "Q5_ID", TFieldType::ftInteger, 0, true, true, false},
    {"VENCOD", "VENCOD", TFieldType::ftInteger, 0, true, false, false},
    {"CLICOD", "CLICOD", TFieldType::ftInteger, 0, true, false, false},
    {"b7_redad2i", "b7_redad2i", TFieldType::ftBoolean, 0, false, false, false},
};
// Returns the names of the properties a class declares itself. It takes the leading entries of
// Properties and drops as many trailing entries as TBaseData declares, so it relies on inherited
// properties being listed last. For example, with 60 properties and 2 inherited, it returns the
// first 58 names.
std::vector<std::string> OwnPropertyNames(const TClassInfo& pInfo) {
  const size_t inherited = TBaseData::ClassInfo().Properties.size();
  std::vector<std::string> names;
  // The test is written as i + inherited < size rather than i < size - inherited, so a list
  // shorter than the inherited count gives an empty result instead of wrapping around as unsigned.
  for (size_t i = 0; i + inherited < pInfo.Properties.size(); ++i)
    names.push_back(pInfo.Properties[i].Name);
  return names;
}

// Each TEST_F builds a new fixture, so the database member is created and connected again before
// each of these tests.
class VORNCliente : public ::testing::Test {
protected:
  void SetUp() override { conn = db.Connect(); }

  // Runs a one-value query on the fixture's connection. Tests use it to look at what Save actually
  // wrote.
  Variant Scalar(const std::string& pSQL) { return ScalarOf(*conn, pSQL); }

  TTestDatabase db{TTestSchema::Erp};
  std::unique_ptr<TDBConnection> conn;
};

// A new customer allocates only the contact and receivable lists. The other five link lists stay
// null until a setter or Load fills them, so code that uses them must check for null first.
TEST(VORNClienteRecord, ConstructorCreatesOnlyTheContactAndReceivableLists) {
  TVORNCliente c;
  ASSERT_NE(c.ListaDeContatos, nullptr);
  ASSERT_NE(c.DupRecs, nullptr);
  EXPECT_EQ(c.ListaDeContatos->Count(), 0u);
  EXPECT_EQ(c.DupRecs->Count(), 0u);
  EXPECT_EQ(c.ListaDeCarteiras, nullptr);
  EXPECT_EQ(c.ListaDeCondicaoDePagamentos, nullptr);
  EXPECT_EQ(c.ListaDeVendedores, nullptr);
  EXPECT_EQ(c.ListaDeGrupos, nullptr);
  EXPECT_EQ(c.ListaDeFabricantes, nullptr);
  EXPECT_EQ(c.CliCod, 0);
  EXPECT_EQ(c.CliNome, "");
  EXPECT_FALSE(c.A5_PROFISSIONAL);
  EXPECT_FALSE(c.inadimplente);
  EXPECT_EQ(c.DataUltimaCompra, TDateTime());
}

// A swapped column name, type, size or flag fails here even when a round trip would still pass.
TEST(VORNClienteRecord, MappedColumnsAsDeclared) {
  ExpectMapping(TVORNCliente::ClassInfo(), ClienteColumns);
  ExpectMapping(TVORNClienteContato::ClassInfo(), ContatoColumns);
  ExpectMapping(TVORNClienteCarteira::ClassInfo(), CarteiraColumns);
  ExpectMapping(TVORNClienteCondicaoDePagamento::ClassInfo(), CondicaoColumns);
  ExpectMapping(TVORNClienteGrupo::ClassInfo(), GrupoColumns);
  ExpectMapping(TVORNClienteFabricante::ClassInfo(), FabricanteColumns);
  ExpectMapping(TVORNClienteVendedor::ClassInfo(), VendedorColumns);
}

// The expected key is written as an empty string for a class with no key. The test *c.key checks
// its first character, and that choice decides whether KeyProperty must return a property or null.
TEST(VORNClienteRecord, TablesAndKeys) {
  struct Case {
    const TClassInfo& info;
    const char* table;
    const char* key;  // empty when the class has none
  };
  const Case cases[] = {
      {TVORNCliente::ClassInfo(), "CADCLI", "CliCod"},
      {TVORNClienteContato::ClassInfo(), "CADCLICONTATO", "X5_ID"},
      {TVORNClienteCarteira::ClassInfo(), "CARCLI", "R2_ID"},
      {TVORNClienteCondicaoDePagamento::ClassInfo(), "CNDCLI", "DW_ID"},
      {TVORNClienteGrupo::ClassInfo(), "GRUCLI", "R1_ID"},
      {TVORNClienteFabricante::ClassInfo(), "CLIFAB", ""},
      {TVORNClienteVendedor::ClassInfo(), "VENCLI", "Q5_ID"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.info.TableName, c.table) << c.info.ClassName;
    const TPropertyInfo* key = c.info.KeyProperty();
    if (*c.key) {
      ASSERT_NE(key, nullptr) << c.info.ClassName;
      EXPECT_EQ(key->Name, c.key);
    } else {
      EXPECT_EQ(key, nullptr) << c.info.ClassName;
    }
  }
}

// Every link list is a one-to-many relation. The check covers the child class, the child table and
// the field that holds the customer code, and each string must match exactly.
TEST(VORNClienteRecord, ListsAndTheirRelations) {
  struct Case {
    const char* property;
    const char* childClass;
    const char* table;
    const char* field;
  };
  const Case cases[] = {
      {"ListaDeContatos", "TVORNClienteContato", "CADCLICONTATO", "X5_CLICOD"},
      {"ListaDeCarteiras", "TVORNClienteCarteira", "CARCLI", "R2_CLICOD"},
      {"ListaDeCondicaoDePagamentos", "TVORNClienteCondicaoDePagamento", "CNDCLI", "DW_CLICOD"},
      {"ListaDeVendedores", "TVORNClienteVendedor", "VENCLI", "CLICOD"},
      {"ListaDeGrupos", "TVORNClienteGrupo", "GRUCLI", "r1_CLICOD"},
      {"ListaDeFabricantes", "TVORNClienteFabricante", "CLIFAB", "CLICOD"},
  };
  for (const Case& c : cases) {
    const TPropertyInfo* p = TVORNCliente::ClassInfo().FindProperty(c.property);
    ASSERT_NE(p, nullptr) << c.property;
    EXPECT_EQ(p->Kind, TPropKind::List) << c.property;
    ASSERT_TRUE(p->Relation.has_value()) << c.property;
    EXPECT_EQ(p->Relation->RelationType, TRelationships::tr1N) << c.property;
    EXPECT_EQ(p->Relation->T().ClassName, c.childClass) << c.property;
    EXPECT_EQ(p->Relation->RelationTableName, c.table) << c.property;
    EXPECT_EQ(p->Relation->RelationFieldName, c.field) << c.property;
  }
  // The receivables are filled by the building operation: no relation, so never loaded.
  const TPropertyInfo* dup = TVORNCliente::ClassInfo().FindProperty("DupRecs");
  ASSERT_NE(dup, nullptr);
  EXPECT_EQ(dup->Kind, TPropKind::List);
  EXPECT_FALSE(dup->Relation.has_value());
  EXPECT_TRUE(dup->Fields.empty());
}

// The unmapped properties must be the last fourteen the class declares itself, in this exact
// order, and none of them may have mapped fields.
TEST(VORNClienteRecord, UnmappedPropertiesFollowInDeclarationOrder) {
  const std::vector<std::string> names = OwnPropertyNames(TVORNCliente::ClassInfo());
  const std::vector<std::string> tail = {"CIDNOME",
                                         "CIDIBGE",
                                         "RegDescricao",
                                         "RAMDESC",
                                         "CNDDESC",
                                         "D5_LOJAVIRUTAL_ID",
                                         "CARTIPO",
                                         "CARTEIRA_ID_LOJA",
                                         "DataUltimaCompra",
                                         "ValorUltimaCompra",
                                         "inadimplente",
                                         "DupRecs",
                                         "Ficha",
                                         "CIDNOMEENT"};
  // Checked first because the iterator arithmetic below would step before begin() if the class
  // declared fewer names than the tail.
  ASSERT_GE(names.size(), tail.size());
  EXPECT_EQ(
      std::vector<std::string>(names.end() - static_cast<std::ptrdiff_t>(tail.size()), names.end()),
      tail);
  for (const std::string& n : tail) {
    const TPropertyInfo* p = TVORNCliente::ClassInfo().FindProperty(n);
    ASSERT_NE(p, nullptr) << n;
    EXPECT_TRUE(p->Fields.empty()) << n;
  }
}

// For each writable property of the two classes, a new instance gets one sample value and must
// give it back unchanged. The values are compared as strings.
TEST(VORNClienteRecord, SettersStoreTheValueUnchanged) {
  for (const TClassInfo* info : {&TVORNCliente::ClassInfo(), &TVORNClienteContato::ClassInfo()}) {
    for (size_t i = 0; i < info->Properties.size(); ++i) {
      const TPropertyInfo& p = info->Properties[i];
      if (!p.Writable()) continue;
      std::unique_ptr<TBaseData> rec = TBaseData::NewInstance(*info);
      // The seed i + 3 differs for each property, so a setter that writes into a neighbouring
      // field shows up as a mismatch.
      const Variant v = SampleValue(p, static_cast<int>(i) + 3, TSampleBooleans::AllTrue);
      p.Set(*rec, v);
      EXPECT_EQ(p.Get(*rec).AsString(), v.AsString()) << info->ClassName << "." << p.Name;
    }
  }
  // Texts with blanks, accents and digits stay as given: no trimming or filtering.
  for (const char* text : {"", " a ", "Ção 12-3", "@", "000.111.222-33"}) {
    TVORNCliente c;
    c.SetCliCGC(text);
    c.SetCLICEP(text);
    c.SetCLIUF(text);
    EXPECT_EQ(c.CliCGC, text);
    EXPECT_EQ(c.CLICEP, text);
    EXPECT_EQ(c.CLIUF, text);
  }
  // The setter must adopt the list that was passed in. Checking pointer identity shows it keeps
  // that object rather than a copy.
  TVORNCliente c;
  auto carteiras = std::make_unique<TObjectList<TVORNClienteCarteira>>();
  auto* list = carteiras.get();
  c.SetListaDeCarteiras(std::move(carteiras));
  EXPECT_EQ(c.ListaDeCarteiras.get(), list);
}

TEST(UsuarioRecord, SettersStoreTheValueUnchanged) {
  struct Case {
    int32_t id, idSite;
    const char *nome, *email, *senha, *login, *uf;
    bool ativo;
  };
  // The cases cover ordinary values, zero, a negative site, empty strings, padded text and
  // lowercase UF. Each must be stored exactly as given.
  const Case cases[] = {
      {1, 2, "Ana", "ana@x.com", "s3nha", "ana", "SP", true},
      {0, -1, "", "", "", "", "", false},
      {7, 0, " João ", "A@B", " x ", "Login", "rj", true},
  };
  for (const Case& c : cases) {
    TUsuario u;
    u.SetID(c.id);
    u.SetIDSite(c.idSite);
    u.SetNome(c.nome);
    u.SetEmail(c.email);
    u.SetSenha(c.senha);
    u.SetLogin(c.login);
    u.SetUF(c.uf);
    u.SetAtivo(c.ativo);
    EXPECT_EQ(u.ID, c.id);
    EXPECT_EQ(u.IDSite, c.idSite);
    EXPECT_EQ(u.Nome, c.nome);
    EXPECT_EQ(u.Email, c.email);
    EXPECT_EQ(u.Senha, c.senha);
    EXPECT_EQ(u.Login, c.login);
    EXPECT_EQ(u.UF, c.uf);
    EXPECT_EQ(u.Ativo, c.ativo);
  }
}

// Fills the customer and one child of each savable link type with samples, saves the whole graph,
// and checks that Load returns the same mapped values. The child customer codes are set to
// c.CliCod so that the relation fields find the children again.
TEST_F(VORNCliente, CustomerAndLinksRoundTrip) {
  TVORNCliente c;
  FillSamples(c, 0, TSampleBooleans::AllTrue);
  auto contato = std::make_unique<TVORNClienteContato>();
  FillSamples(*contato, 0, TSampleBooleans::AllTrue);
  contato->SetX5_CLICOD(c.CliCod);
  // The references are taken before the move into the list. They stay valid because only the
  // owning pointer moves, and the list keeps the object alive for the comparison after the load.
  const TVORNClienteContato& savedContato = *contato;
  c.ListaDeContatos->Add(std::move(contato));

  auto carteira = std::make_unique<TVORNClienteCarteira>();
  FillSamples(*carteira, 0, TSampleBooleans::AllTrue);
  carteira->R2_CLICOD = c.CliCod;
  const TVORNClienteCarteira& savedCarteira = *carteira;
  // The list must be set before Add, because the constructor leaves this list null. The same holds
  // for the three link types that follow.
  c.SetListaDeCarteiras(std::make_unique<TObjectList<TVORNClienteCarteira>>());
  c.ListaDeCarteiras->Add(std::move(carteira));

  auto cnd = std::make_unique<TVORNClienteCondicaoDePagamento>();
  FillSamples(*cnd, 0, TSampleBooleans::AllTrue);
  cnd->DW_CLICOD = c.CliCod;
  const TVORNClienteCondicaoDePagamento& savedCnd = *cnd;
  c.SetListaDeCondicaoDePagamentos(
      std::make_unique<TObjectList<TVORNClienteCondicaoDePagamento>>());
  c.ListaDeCondicaoDePagamentos->Add(std::move(cnd));

  auto grupo = std::make_unique<TVORNClienteGrupo>();
  FillSamples(*grupo, 0, TSampleBooleans::AllTrue);
  grupo->R1_CLICOD = c.CliCod;
  const TVORNClienteGrupo& savedGrupo = *grupo;
  c.SetListaDeGrupos(std::make_unique<TObjectList<TVORNClienteGrupo>>());
  c.ListaDeGrupos->Add(std::move(grupo));

  auto vendedor = std::make_unique<TVORNClienteVendedor>();
  FillSamples(*vendedor, 0, TSampleBooleans::AllTrue);
  vendedor->CLICOD = c.CliCod;
  const TVORNClienteVendedor& savedVendedor = *vendedor;
  c.SetListaDeVendedores(std::make_unique<TObjectList<TVORNClienteVendedor>>());
  c.ListaDeVendedores->Add(std::move(vendedor));

  ASSERT_TRUE(TFactorySQL::Save(&c, *conn));
  // With every boolean sampled as true, both boolean columns are expected to be stored as the text
  // S.
  EXPECT_EQ(Scalar("select A5_PROFISSIONAL from CADCLI").AsString(), "S");
  EXPECT_EQ(Scalar("select b7_redad2i from VENCLI").AsString(), "S");
  // CLIFAB rows are inserted with SQL because a record without a key cannot be saved. The second
  // row belongs to customer 1, and since exactly one fabricante is expected afterwards, that row
  // must not be loaded.
  db.Exec("insert into CLIFAB (FABCOD, CLICOD) values (9, " + std::to_string(c.CliCod) + ")");
  db.Exec("insert into CLIFAB (FABCOD, CLICOD) values (8, 1)");

  auto loaded = TFactorySQL::Load<TVORNCliente>(c.CliCod, *conn);
  ASSERT_NE(loaded, nullptr);
  ExpectSameMappedValues(c, *loaded);
  ASSERT_EQ(loaded->ListaDeContatos->Count(), 1u);
  ExpectSameMappedValues(savedContato, *(*loaded->ListaDeContatos)[0]);
  ASSERT_NE(loaded->ListaDeCarteiras, nullptr);
  ASSERT_EQ(loaded->ListaDeCarteiras->Count(), 1u);
  ExpectSameMappedValues(savedCarteira, *(*loaded->ListaDeCarteiras)[0]);
  ASSERT_NE(loaded->ListaDeCondicaoDePagamentos, nullptr);
  ASSERT_EQ(loaded->ListaDeCondicaoDePagamentos->Count(), 1u);
  ExpectSameMappedValues(savedCnd, *(*loaded->ListaDeCondicaoDePagamentos)[0]);
  ASSERT_NE(loaded->ListaDeGrupos, nullptr);
  ASSERT_EQ(loaded->ListaDeGrupos->Count(), 1u);
  ExpectSameMappedValues(savedGrupo, *(*loaded->ListaDeGrupos)[0]);
  ASSERT_NE(loaded->ListaDeVendedores, nullptr);
  ASSERT_EQ(loaded->ListaDeVendedores->Count(), 1u);
  ExpectSameMappedValues(savedVendedor, *(*loaded->ListaDeVendedores)[0]);
  ASSERT_NE(loaded->ListaDeFabricantes, nullptr);
  ASSERT_EQ(loaded->ListaDeFabricantes->Count(), 1u);
  EXPECT_EQ((*loaded->ListaDeFabricantes)[0]->FABCOD, 9);
  EXPECT_EQ((*loaded->ListaDeFabricantes)[0]->CLICOD, c.CliCod);
  // No receivables are expected, since DupRecs has no relation for Load to follow.
  EXPECT_EQ(loaded->DupRecs->Count(), 0u);
}

// The carteira list is left null and never set, and saving must not delete the existing CARCLI row
// for customer 5. A maintainer must keep a null list from being treated like an empty one that
// clears the table.
TEST_F(VORNCliente, UnloadedLinkListsLeaveTheirRowsAlone) {
  db.Exec("insert into CARCLI (R2_ID, R2_CARCOD, R2_CLICOD) values (1, 4, 5)");
  TVORNCliente c;
  c.SetCliCod(5);
  c.SetCliNome("Loja");
  ASSERT_TRUE(TFactorySQL::Save(&c, *conn));
  EXPECT_EQ(Scalar("select count(*) from CARCLI where R2_CLICOD = 5").AsInteger(), 1);
}

// Only an uppercase S reads as true. Lowercase s, N, 1 and NULL all read as false.
TEST_F(VORNCliente, ProfessionalFlagIsTrueOnlyForS) {
  struct Case {
    int id;
    const char* stored;  // null for NULL
    bool expected;
  };
  const Case cases[] = {
      {1, "S", true}, {2, "N", false}, {3, "s", false}, {4, nullptr, false}, {5, "1", false},
  };
  for (const Case& c : cases) {
    // The stored value is quoted as an SQL literal, or written as a bare NULL when the case has no
    // value.
    const std::string value = c.stored ? std::string("'") + c.stored + "'" : "NULL";
    db.Exec("insert into CADCLI (CLICOD, CLINOME, A5_CLIWEB, A5_PROFISSIONAL) values (" +
            std::to_string(c.id) + ", 'x', 0, " + value + ")");
    auto loaded = TFactorySQL::Load<TVORNCliente>(c.id, *conn);
    ASSERT_NE(loaded, nullptr) << c.id;
    EXPECT_EQ(loaded->A5_PROFISSIONAL, c.expected) << (c.stored ? c.stored : "NULL");
  }
}

// Only the key and the name are set before saving. The cases then show which empty values reach
// the table as NULL and which are written as a value.
TEST_F(VORNCliente, EmptyValuesAreWrittenAsNullWhereMarked) {
  TVORNCliente c;
  c.SetCliCod(3);
  c.SetCliNome("Nome");
  ASSERT_TRUE(TFactorySQL::Save(&c, *conn));
  struct Case {
    const char* column;
    bool isNull;
  };
  const Case cases[] = {
      {"CLIEND", true},        {"CIDCOD", true},       {"VENCOD", true},     {"CNDCOD", true},
      {"A5_LOJA_ID", true},    {"CON_ESPECIAL", true}, {"A5_CLIWEB", false}, {"CLIDESCONT", false},
      {"PAG_ESPECIAL", false}, {"CLIENDENT", false},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(Scalar(std::string("select count(*) from CADCLI where ") + k.column + " is null")
                  .AsInteger(),
              k.isNull ? 1 : 0)
        << k.column;
  }
}

// Save must throw for a class without a key and leave CLIFAB with no rows.
TEST_F(VORNCliente, RecordsWithoutKeyCannotBeSaved) {
  TVORNClienteFabricante f;
  f.FABCOD = 1;
  f.CLICOD = 2;
  EXPECT_ANY_THROW(TFactorySQL::Save(&f, *conn));
  EXPECT_EQ(Scalar("select count(*) from CLIFAB").AsInteger(), 0);
}

}  // namespace
