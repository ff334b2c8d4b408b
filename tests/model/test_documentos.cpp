/*
 * Checks how the ERP document records map to their tables and how they persist on the ERP test
 * schema: receivables, the order status log, invoices with their items, inventories with items and
 * suggestions, and store references. The first tests look only at each class's TClassInfo: its
 * table, key, relations and exact column list, and that setters keep what they are given. The
 * fixture tests then save through TFactorySQL::Save or write raw rows with InsertRow, read back
 * through Load or LoadList, and compare the mapped values. The inventory tests also show that
 * saving a parent rewrites its child rows and leaves other inventories as they were.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/uCustomAttributes.h"
#include "data/uDBCommand.h"
#include "data/uDBConnection.h"
#include "data/uFactorySQL.h"
#include "model/uCADPRO_REF_LOJA.h"
#include "model/uInventario.h"
#include "model/uInventarioItem.h"
#include "model/uInventarioSugestao.h"
#include "model/uVORNDupRec.h"
#include "model/uVORNNotaFi.h"
#include "model/uVORNNotaPro.h"
#include "model/uVORN_PEDSTLOG.h"
#include "support/uTestDatabase.h"
#include "support/uTestMapping.h"
#include "support/uTestSamples.h"

namespace {

// A distinct value per property that fits its column, so a mistyped or swapped column
// shows up in a round trip.

const TClassInfo* const AllClasses[] = {
    &TDupRec::ClassInfo(),
    &TPEDSTLOG::ClassInfo(),
    &TNotaFi::ClassInfo(),
    &TNotaPro::ClassInfo(),
    &TInventario::ClassInfo(),
    &TInventarioItem::ClassInfo(),
    &TInventarioSugestao::ClassInfo(),
    &TCADPRO_REF_LOJA::ClassInfo(),
};

// Each test gets its own TTestDatabase and its own connection to it. Save, Load, LoadList, Scalar
// and InsertRow all go through that one connection.
class Documentos : public ::testing::Test {
protected:
  // SetUp runs after the members are built, so db already exists when it is asked for a
  // connection.
  void SetUp() override { conn = db.Connect(); }

  // Reads a single value through the test's connection, so a test can look at a column as stored
  // without going through the mapping.
  Variant Scalar(const std::string& pSQL) { return ScalarOf(*conn, pSQL); }

  // Writes the mapped columns of a record with a plain insert (for the text-keyed invoice
  // and the keyless invoice item, which Save does not take), plus any extra columns.
  void InsertRow(const TBaseData& pRecord,
                 const std::vector<std::pair<std::string, Variant>>& pExtra = {}) {
    // The descriptor comes from the record itself, so the table and columns belong to the record's
    // actual class rather than to TBaseData.
    const TClassInfo& info = pRecord.GetClassInfo();
    std::vector<std::pair<std::string, Variant>> values;
    // Only properties that have a column and a getter are written, and only their first field.
    // TNotaFi's B5_AK_ID has no fields, as TablesKeysAndRelations shows, so it is left out, as is
    // any property without a column.
    for (const TPropertyInfo& p : info.Properties)
      if (!p.Fields.empty() && p.Get) values.emplace_back(p.Fields[0].Name, p.Get(pRecord));
    // Extra columns go after the mapped ones. The invoice item uses this for NotaNum, which
    // NotaProColumns does not map, to link the item to its invoice.
    values.insert(values.end(), pExtra.begin(), pExtra.end());
    std::string cols, marks;
    // The column list and the markers are built together so index i matches. For three values
    // named A, B and C, cols becomes "A, B, C" and marks becomes ":P0, :P1, :P2".
    for (size_t i = 0; i < values.size(); ++i) {
      cols += (i ? ", " : "") + values[i].first;
      marks += (i ? ", :P" : ":P") + std::to_string(i);
    }
    ICommandPtr cmd = conn->CreateCommand();
    // Only the table and column names come from the descriptor and go into the text; every value
    // is bound as a parameter.
    cmd->SetCommandText("insert into " + info.TableName + " (" + cols + ") values (" + marks + ")");
    for (size_t i = 0; i < values.size(); ++i)
      cmd->SetParam("P" + std::to_string(i), values[i].second);
    cmd->ExecuteCommand();
  }

  // db is declared before conn, so it is built first and destroyed last, after the connection that
  // depends on it.
  TTestDatabase db{TTestSchema::Erp};
  std::unique_ptr<TDBConnection> conn;
};

// Builds an inventory item whose fields derive from the product code. Item(62) gives reference
// "R62", name "Produto 62", quantity 1.5 and sequence 62. DU_ID is not set here; callers set it
// when a key matters.
std::unique_ptr<TInventarioItem> Item(int32_t pProCod) {
  auto i = std::make_unique<TInventarioItem>();
  i->DU_PROCOD = pProCod;
  i->DU_PROREF = "R" + std::to_string(pProCod);
  i->DU_PRONOME = "Produto " + std::to_string(pProCod);
  i->DU_QUANTIDADE = 1.5;
  i->DU_SEQUENCIA = pProCod;
  return i;
}

// Builds a suggestion the same way. Sugestao(60) gives reference "R60", name "Produto 60", unit
// "UN" and store id "S60". DX_ID is left for the caller.
std::unique_ptr<TInventarioSugestao> Sugestao(int32_t pProCod) {
  auto s = std::make_unique<TInventarioSugestao>();
  s->DX_PROCOD = pProCod;
  s->DX_PROREF = "R" + std::to_string(pProCod);
  s->DX_PRONOME = "Produto " + std::to_string(pProCod);
  s->DX_PROUND = "UN";
  s->DX_LOJA_ID = "S" + std::to_string(pProCod);
  return s;
}

// The constructors allocate the child lists, so Itens and Sugestoes can be used straight away
// without a null check. Ids start at 0 and the XML text starts empty.
TEST(DocumentoRecord, ConstructorsCreateEmptyLists) {
  TNotaFi n;
  ASSERT_NE(n.Itens, nullptr);
  EXPECT_EQ(n.Itens->Count(), 0u);
  EXPECT_EQ(n.XML_NFE, "");
  EXPECT_EQ(n.B5_AK_ID, 0);
  TInventario i;
  ASSERT_NE(i.Itens, nullptr);
  ASSERT_NE(i.Sugestoes, nullptr);
  EXPECT_EQ(i.Itens->Count(), 0u);
  EXPECT_EQ(i.Sugestoes->Count(), 0u);
  EXPECT_EQ(i.DT_ID, 0);
}

// Every scalar property, through the descriptor (the setter where the class has them, the
// field itself for the inventory classes), keeps the value as given.
TEST(DocumentoRecord, SettersStoreTheValueUnchanged) {
  // Runs over each class listed in AllClasses and each of its properties.
  for (const TClassInfo* info : AllClasses) {
    for (size_t i = 0; i < info->Properties.size(); ++i) {
      const TPropertyInfo& p = info->Properties[i];
      // Properties the descriptor cannot write are skipped, since there is no setter to check.
      if (!p.Writable()) continue;
      // Each seed shifts the sample index, so each property is tried with three values. The
      // property at index 4 gets the samples for 4, 7 and 11.
      for (int seed : {0, 3, 7}) {
        // A new record is made for every value, so a value left by an earlier set cannot make a
        // broken setter look correct.
        std::unique_ptr<TBaseData> rec = TBaseData::NewInstance(*info);
        const Variant v = SampleValue(p, static_cast<int>(i) + seed);
        p.Set(*rec, v);
        // The values are compared as strings so one check covers every property type. The class
        // and property name say which one failed.
        EXPECT_EQ(p.Get(*rec).AsString(), v.AsString()) << info->ClassName << "." << p.Name;
      }
    }
  }
}

// The strings include empty, a single letter, text padded with spaces and non-ASCII text. ACAO is
// declared with size 1, yet " U " must come back with all three characters, so the setters neither
// trim nor cut to the column size.
TEST(DocumentoRecord, DirectSettersOfNamedProperties) {
  struct Case {
    const char* value;
  };
  for (const Case& c : {Case{""}, Case{"I"}, Case{" U "}, Case{"ção"}}) {
    TDupRec d;
    d.SetACAO(c.value);
    d.SetE9_LOJA_ID(c.value);
    EXPECT_EQ(d.ACAO, c.value);
    EXPECT_EQ(d.E9_LOJA_ID, c.value);
    TNotaFi n;
    n.SetCHNFE(c.value);
    n.SetXML_NFE(c.value);
    EXPECT_EQ(n.CHNFE, c.value);
    EXPECT_EQ(n.XML_NFE, c.value);
    TPEDSTLOG l;
    l.SetUSUOPID(c.value);
    EXPECT_EQ(l.USUOPID, c.value);
  }
  struct Num {
    int32_t value;
  };
  // The numbers 0, -1 and the largest int32_t must come back unchanged, so the setters do not
  // clamp or reject any of them.
  for (const Num& c : {Num{0}, Num{-1}, Num{2147483647}}) {
    TNotaFi n;
    n.SetB5_AK_ID(c.value);
    n.SetUpLoja_Id(c.value);
    EXPECT_EQ(n.B5_AK_ID, c.value);
    EXPECT_EQ(n.UpLoja_Id, c.value);
    TCADPRO_REF_LOJA r;
    r.SetP7_ID(c.value);
    EXPECT_EQ(r.P7_ID, c.value);
  }
}

// The mapping as declared for each table, in declaration order: a swapped or mistyped
// column would still round-trip, so it is checked against this list.
const MappedColumn DupRecColumns[] = {
    {"DUPRID", "DUPRID", TFieldType::ftInteger, 0, false, true, false},
    {"DUPRNUM", "DUPRNUM", TFieldType::ftString, 7, true, false, false},
    {"DUPREMI", "DUPREMI", TFieldType::ftDate, 0, false, false, false},
    {"DUPRVENC", "DUPRVENC", TFieldType::ftDate, 0, false, false, false},
    {"DUPRVCORI", "DUPRVCORI", TFieldType::ftDate, 0, false, false, false},
    {"VENCOD", "VENCOD", TFieldType::ftInteger, 0, false, false, false},
    {"CLICOD", "CLICOD", TFieldType::ftInteger, 0, false, false, false},
    {"CONTACOD", "CONTACOD", TFieldType::ftInteger, 0, false, false, false},
    {"BANCOD", "BANCOD", TFieldType::ftString, 3, false, false, false},
    {"CARCOD", "CARCOD", TFieldType::ftInteger, 0, false, false, false},
    {"DUPRVAL", "DUPRVAL", TFieldType::ftFloat, 0, false, false, false},
    {"DUPRPAG", "DUPRPAG", TFieldType::ftDate, 0, false, false, false},
    {"DUPRJUR", "DUPRJUR", TFieldType::ftFloat, 0, false, false, false},
    {"DUPRDES", "DUPRDES", TFieldType::ftFloat, 0, false, false, false},
    {"DUPRVALFI", "DUPRVALFI", TFieldType::ftFloat, 0, false, false, false},
    {"DUPRREF", "DUPRREF", TFieldType::ftString, 2, false, false, false},
    {"DUPRNRBOL", "DUPRNRBOL", TFieldType::ftString, 22, false, false, false},
    {"DUPROBS", "DUPROBS", TFieldType::ftString, 600, false, false, false},
    {"DUPRJURID", "DUPRJURID", TFieldType::ftDate, 0, false, false, false},
    {"ABATIMENTO", "ABATIMENTO", TFieldType::ftFloat, 0, false, false, false},
    {"VAL_BRUTO", "VAL_BRUTO", TFieldType::ftFloat, 0, false, false, false},
    {"DTPROTEST", "DTPROTEST", TFieldType::ftDate, 0, false, false, false},
    {"VLPROTEST", "VLPROTEST", TFieldType::ftFloat, 0, false, false, false},
    {"DUPRPREVI", "DUPRPREVI", TFieldType::ftDate, 0, false, false, false},
    {"PROTESTO", "PROTESTO", TFieldType::ftBoolean, 0, false, false, false},
    {"CONAPELIDO", "CONAPELIDO", TFieldType::ftString, 10, false, false, false},
    {"REMESSA", "REMESSA", TFieldType::ftBoolean, 0, false, false, false},
    {"DUPRDTDESCONTO", "DUPRDTDESCONTO", TFieldType::ftDate, 0, false, false, false},
    {"DUPRTAXABAN", "DUPRTAXABAN", TFieldType::ftFloat, 0, false, false, false},
    {"DUPRCOMI", "DUPRCOMI", TFieldType::ftFloat, 0, false, false, false},
    {"CONTACOD_POSTAGEM", "CONTACOD_POSTAGEM", TFieldType::ftInteger, 0, false, false, false},
    {"DTENVIOEMAIL", "DTENVIOEMAIL", TFieldType::ftDate, 0, false, false, false},
    {"DTESTORNO", "DTESTORNO", TFieldType::ftDate, 0, false, false, false},
    {"NVENDA", "NVENDA", TFieldType::ftInteger, 0, false, false, false},
    {"DUPRNUM_DISPLAY", "DUPRNUM_DISPLAY", TFieldType::ftString, 10, false, false, false},
    {"USUARIO_LIQUIDOU", "USUARIO_LIQUIDOU", TFieldType::ftString, 10, false, false, false},
    {"E9_P1_ID", "E9_P1_ID", TFieldType::ftInteger, 0, false, false, false},
    {"E9_INC_USUARIO", "E9_INC_USUARIO", TFieldType::ftString, 10, false, false, false},
    {"E9_INC_DATAHORA", "E9_INC_DATAHORA", TFieldType::ftDateTime, 0, false, false, false},
    {"E9_DTCOMPENSACAO", "E9_DTCOMPENSACAO", TFieldType::ftDate, 0, false, false, false},
    {"E9_LINHA_DIGITAVEL", "E9_LINHA_DIGITAVEL", TFieldType::ftString, 100, false, false, false},
    {"E9_NR_CAIXA", "E9_NR_CAIXA", TFieldType::ftInteger, 0, false, false, false},
    {"E9_NR_CUPOM", "E9_NR_CUPOM", TFieldType::ftInteger, 0, false, false, false},
    {"E9_DT_PREVISTA_COMPENSACAO", "E9_DT_PREVISTA_COMPENSACAO", TFieldType::ftDate, 0, false,
     false, false},
    {"E9_LOJA_ID", "E9_LOJA_ID", TFieldType::ftString, 200, false, false, false},
    {"ACAO", "ACAO", TFieldType::ftString, 1, true, false, false},
    {"UpLoja_Id", "UpLoja_Id", TFieldType::ftInteger, 0, false, false, false},
    {"a5_loja_id", "a5_loja_id", TFieldType::ftString, 200, true, false, false},
    {"B7_LOJAVIRTUAL_ID", "B7_LOJAVIRTUAL_ID", TFieldType::ftString, 200, true, false, false},
};

// Here the last flag is true for exactly the six columns that
// OrderStatusLogEmptyValuesAreWrittenAsNull expects to be NULL after saving a log entry that has
// only its key. UpLoja_Id has the flag false and must not be NULL.
const MappedColumn PEDSTLOGColumns[] = {
    {"IDSTLOG", "IDSTLOG", TFieldType::ftInteger, 0, true, true, false},
    {"PEDNUM", "PEDNUM", TFieldType::ftInteger, 0, true, false, true},
    {"SITCOD", "SITCOD", TFieldType::ftInteger, 0, true, false, true},
    {"USUOPID", "USUOPID", TFieldType::ftString, 10, true, false, true},
    {"DATAHORA", "DATAHORA", TFieldType::ftDateTime, 0, true, false, true},
    {"B5_LOJAVIRTUAL_NUMERO", "B5_LOJAVIRTUAL_NUMERO", TFieldType::ftString, 0, true, false, true},
    {"SITNOME", "SITNOME", TFieldType::ftString, 30, true, false, true},
    {"UpLoja_Id", "UpLoja_Id", TFieldType::ftInteger, 0, false, false, false},
};

// The invoice's key, NOTANUM, is text of size 6. For some entries the first two names differ, for
// example "pednum" beside "PEDNUM", so the list pins each pair exactly as declared.
const MappedColumn NotaFiColumns[] = {
    {"NOTANUM", "NOTANUM", TFieldType::ftString, 6, true, true, false},
    {"b5_lojavirtual_numero", "b5_lojavirtual_numero", TFieldType::ftString, 200, false, false,
     false},
    {"pednum", "PEDNUM", TFieldType::ftInteger, 0, false, false, false},
    {"notanum_display", "notanum_display", TFieldType::ftString, 9, true, false, false},
    {"b_mod", "b_mod", TFieldType::ftString, 2, true, false, false},
    {"b_serie", "b_serie", TFieldType::ftString, 3, true, false, false},
    {"notadata", "notadata", TFieldType::ftDate, 0, true, false, false},
    {"notatot", "NOTATOT", TFieldType::ftFloat, 0, true, false, false},
    {"pedvalmer", "pedvalmer", TFieldType::ftFloat, 0, true, false, false},
    {"vencod", "VENCOD", TFieldType::ftInteger, 0, false, false, false},
    {"b7_lojavirtual_id", "b7_lojavirtual_id", TFieldType::ftString, 200, false, false, false},
    {"A5_loja_id", "A5_loja_id", TFieldType::ftString, 200, true, false, false},
    {"ACAO", "ACAO", TFieldType::ftString, 1, true, false, false},
    {"A3_LOJA_ID", "A3_LOJA_ID", TFieldType::ftString, 200, false, false, false},
    {"UpLoja_Id", "UpLoja_Id", TFieldType::ftInteger, 0, false, false, false},
    {"CHNFE", "CHNFE", TFieldType::ftString, 44, false, false, false},
    {"XML_NFE", "XML_NFE", TFieldType::ftString, 5000, false, false, false},
};

// No entry here is marked as the key, which matches the empty key TablesKeysAndRelations expects
// for NOTAPRO. reserva_tecnica and natope are paired with other names, A4_VL_RT_ITEM and
// A4_CFOP_GOVERNO.
const MappedColumn NotaProColumns[] = {
    {"notaseq", "notaseq", TFieldType::ftInteger, 0, true, false, false},
    {"proref", "PROREF", TFieldType::ftString, 16, true, false, false},
    {"procod", "PROCOD", TFieldType::ftInteger, 0, true, false, false},
    {"proqtd", "PROQTD", TFieldType::ftFloat, 0, true, false, false},
    {"provalor", "PROVALOR", TFieldType::ftFloat, 0, true, false, false},
    {"protot", "PROTOT", TFieldType::ftFloat, 0, true, false, false},
    {"ipi_vipi", "ipi_vipi", TFieldType::ftFloat, 0, false, false, false},
    {"icms_subsvalor", "icms_subsvalor", TFieldType::ftFloat, 0, false, false, false},
    {"rateio_despesa", "rateio_despesa", TFieldType::ftFloat, 0, false, false, false},
    {"ipi_naotrib", "ipi_naotrib", TFieldType::ftFloat, 0, false, false, false},
    {"rateio_frete", "rateio_frete", TFieldType::ftFloat, 0, false, false, false},
    {"rateio_seguro", "rateio_seguro", TFieldType::ftFloat, 0, false, false, false},
    {"rateio_desconto", "rateio_desconto", TFieldType::ftFloat, 0, false, false, false},
    {"desconto_suframa", "desconto_suframa", TFieldType::ftFloat, 0, false, false, false},
    {"reserva_tecnica", "A4_VL_RT_ITEM", TFieldType::ftFloat, 0, false, false, false},
    {"vl_total_item", "vl_total_item", TFieldType::ftFloat, 0, false, false, false},
    {"TipoMovimento", "TipoMovimento", TFieldType::ftInteger, 0, false, false, false},
    {"natope", "A4_CFOP_GOVERNO", TFieldType::ftString, 4, true, false, false},
    {"b7_lojavirtual_id", "b7_lojavirtual_id", TFieldType::ftString, 500, false, false, false},
};

// DT_OBSERVACAO is this table's only ftBlob entry. The inventory round trip puts multi-line,
// non-ASCII text there.
const MappedColumn InventarioColumns[] = {
    {"DT_ID", "DT_ID", TFieldType::ftInteger, 0, true, true, false},
    {"DT_LOJA_ID", "DT_LOJA_ID", TFieldType::ftString, 200, true, false, false},
    {"DT_CLICOD", "DT_CLICOD", TFieldType::ftInteger, 0, true, false, false},
    {"DT_VENCOD", "DT_VENCOD", TFieldType::ftInteger, 0, true, false, false},
    {"DT_NUMERO_NO_SMART", "DT_NUMERO_NO_SMART", TFieldType::ftInteger, 0, true, false, false},
    {"DT_DATA_FECHAMENTO", "DT_DATA_FECHAMENTO", TFieldType::ftDate, 0, true, false, false},
    {"DT_HORA_FECHAMENTO", "DT_HORA_FECHAMENTO", TFieldType::ftDateTime, 0, true, false, false},
    {"DT_DATA_SMART_ENVIOU", "DT_DATA_SMART_ENVIOU", TFieldType::ftDate, 0, true, false, false},
    {"DT_HORA_SMART_ENVIOU", "DT_HORA_SMART_ENVIOU", TFieldType::ftDateTime, 0, true, false, false},
    {"DT_DATA_ERP_BAIXOU", "DT_DATA_ERP_BAIXOU", TFieldType::ftDate, 0, true, false, false},
    {"DT_HORA_ERP_BAIXOU", "DT_HORA_ERP_BAIXOU", TFieldType::ftDateTime, 0, true, false, false},
    {"DT_OBSERVACAO", "DT_OBSERVACAO", TFieldType::ftBlob, 0, false, false, false},
    {"DT_QTDDIFERENTEITENS", "DT_QTDDIFERENTEITENS", TFieldType::ftInteger, 0, true, false, false},
    {"DT_QTDSOMATOTAL", "DT_QTDSOMATOTAL", TFieldType::ftFloat, 0, true, false, false},
};

// DU_DT_ID is the column the inventory's Itens relation names, which is how items are linked to
// their inventory.
const MappedColumn InventarioItemColumns[] = {
    {"DU_ID", "DU_ID", TFieldType::ftInteger, 0, true, true, false},
    {"DU_DT_ID", "DU_DT_ID", TFieldType::ftInteger, 0, true, false, false},
    {"DU_PROCOD", "DU_PROCOD", TFieldType::ftInteger, 0, true, false, false},
    {"DU_PROREF", "DU_PROREF", TFieldType::ftString, 16, true, false, false},
    {"DU_PRONOME", "DU_PRONOME", TFieldType::ftString, 120, true, false, false},
    {"DU_QUANTIDADE", "DU_QUANTIDADE", TFieldType::ftFloat, 0, true, false, false},
    {"DU_SEQUENCIA", "DU_SEQUENCIA", TFieldType::ftInteger, 0, true, false, false},
};

// DX_DT_ID likewise links suggestions to their inventory through the Sugestoes relation.
const MappedColumn InventarioSugestaoColumns[] = {
    {"DX_ID", "DX_ID", TFieldType::ftInteger, 0, true, true, false},
    {"DX_DT_ID", "DX_DT_ID", TFieldType::ftInteger, 0, true, false, false},
    {"DX_PROCOD", "DX_PROCOD", TFieldType::ftInteger, 0, true, false, false},
    {"DX_PROREF", "DX_PROREF", TFieldType::ftString, 16, true, false, false},
    {"DX_PRONOME", "DX_PRONOME", TFieldType::ftString, 120, true, false, false},
    {"DX_QUANTIDADE", "DX_QUANTIDADE", TFieldType::ftFloat, 0, true, false, false},
    {"DX_SEQUENCIA", "DX_SEQUENCIA", TFieldType::ftInteger, 0, true, false, false},
    {"DX_ORIGEM", "DX_ORIGEM", TFieldType::ftInteger, 0, true, false, false},
    {"DX_GIRO", "DX_GIRO", TFieldType::ftFloat, 0, true, false, false},
    {"DX_COMPRADO", "DX_COMPRADO", TFieldType::ftFloat, 0, true, false, false},
    {"DX_ULTIMA_INVENTARIO", "DX_ULTIMA_INVENTARIO", TFieldType::ftFloat, 0, true, false, false},
    {"DX_INVENTARIO_ATUAL", "DX_INVENTARIO_ATUAL", TFieldType::ftFloat, 0, true, false, false},
    {"DX_DIAS_GIRO", "DX_DIAS_GIRO", TFieldType::ftInteger, 0, true, false, false},
    {"DX_DIAS_PROXIMA_VISITA", "DX_DIAS_PROXIMA_VISITA", TFieldType::ftInteger, 0, true, false,
     false},
    {"DX_PROUND", "DX_PROUND", TFieldType::ftString, 3, true, false, false},
    {"DX_LOJA_ID", "DX_LOJA_ID", TFieldType::ftString, 200, true, false, false},
};

// P7_ID is the key that StoreReferenceWithoutKeyDrawsOneWithNoCounterRow expects Save to draw when
// it is unset.
const MappedColumn CADPRO_REF_LOJAColumns[] = {
    {"P7_ID", "P7_ID", TFieldType::ftInteger, 0, true, true, false},
    {"P7_PROCOD", "P7_PROCOD", TFieldType::ftInteger, 0, true, false, false},
    {"P7_REF_LOJA_VIRTUAL", "P7_REF_LOJA_VIRTUAL", TFieldType::ftString, 100, true, false, false},
    {"P7_DATA_HORA", "P7_DATA_HORA", TFieldType::ftDateTime, 0, true, false, false},
    {"P7_USUARIO", "P7_USUARIO", TFieldType::ftString, 10, true, false, false},
    {"P7_AQ_ID", "P7_AQ_ID", TFieldType::ftInteger, 0, true, false, false},
};

// Compares each class's declared mapping with its list above. A swapped or mistyped column would
// still pass a round trip, so this check is needed to catch it.
TEST(DocumentoRecord, ColumnsAsDeclared) {
  ExpectMapping(TDupRec::ClassInfo(), DupRecColumns);
  ExpectMapping(TPEDSTLOG::ClassInfo(), PEDSTLOGColumns);
  ExpectMapping(TNotaFi::ClassInfo(), NotaFiColumns);
  ExpectMapping(TNotaPro::ClassInfo(), NotaProColumns);
  ExpectMapping(TInventario::ClassInfo(), InventarioColumns);
  ExpectMapping(TInventarioItem::ClassInfo(), InventarioItemColumns);
  ExpectMapping(TInventarioSugestao::ClassInfo(), InventarioSugestaoColumns);
  ExpectMapping(TCADPRO_REF_LOJA::ClassInfo(), CADPRO_REF_LOJAColumns);
}

// Checks each class's table and key, and the one-to-many relations that tie invoices and
// inventories to their children.
TEST(DocumentoRecord, TablesKeysAndRelations) {
  struct Case {
    const TClassInfo* info;
    const char* table;
    const char* key;  // empty: none
  };
  const Case cases[] = {
      {&TDupRec::ClassInfo(), "DUPREC", "DUPRID"},
      {&TPEDSTLOG::ClassInfo(), "PEDSTLOG", "IDSTLOG"},
      {&TNotaFi::ClassInfo(), "NOTAFI", "NOTANUM"},
      {&TNotaPro::ClassInfo(), "NOTAPRO", ""},
      {&TInventario::ClassInfo(), "INVENTARIO", "DT_ID"},
      {&TInventarioItem::ClassInfo(), "INVENTARIO_ITEM", "DU_ID"},
      {&TInventarioSugestao::ClassInfo(), "INVENTARIO_SUGESTAO", "DX_ID"},
      {&TCADPRO_REF_LOJA::ClassInfo(), "CADPRO_REF_LOJA", "P7_ID"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.info->TableName, c.table);
    const TPropertyInfo* key = c.info->KeyProperty();
    // An empty expected key means the class must report no key property. NOTAPRO is the only such
    // case here.
    if (std::string(c.key).empty()) {
      EXPECT_EQ(key, nullptr) << c.table;
    } else {
      ASSERT_NE(key, nullptr) << c.table;
      // Only the key's first field is compared with the expected column.
      EXPECT_EQ(key->Fields[0].Name, c.key);
    }
  }
  struct Rel {
    const TClassInfo* info;
    const char* prop;
    const char* table;
    const char* field;
  };
  // The invoice's item relation uses NotaNum, the same column InsertRow adds by hand when the
  // invoice-items test writes an item.
  for (const Rel& r :
       {Rel{&TNotaFi::ClassInfo(), "Itens", "NotaPro", "NotaNum"},
        Rel{&TInventario::ClassInfo(), "Itens", "INVENTARIO_ITEM", "DU_DT_ID"},
        Rel{&TInventario::ClassInfo(), "Sugestoes", "INVENTARIO_SUGESTAO", "DX_DT_ID"}}) {
    const TPropertyInfo* p = r.info->FindProperty(r.prop);
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(p->Relation.has_value());
    EXPECT_EQ(p->Kind, TPropKind::List);
    EXPECT_EQ(p->Relation->RelationType, TRelationships::tr1N);
    EXPECT_EQ(p->Relation->RelationTableName, r.table);
    EXPECT_EQ(p->Relation->RelationFieldName, r.field);
  }
  // B5_AK_ID is a property with no column, so InsertRow and the column lists both leave it out.
  const TPropertyInfo* akId = TNotaFi::ClassInfo().FindProperty("B5_AK_ID");
  ASSERT_NE(akId, nullptr);
  EXPECT_TRUE(akId->Fields.empty());
}

// Saves a receivable filled with samples, then loads it back by DUPRID and compares every mapped
// value.
TEST_F(Documentos, ReceivableRoundTrip) {
  TDupRec d;
  FillSamples(d);
  ASSERT_TRUE(TFactorySQL::Save(&d, *conn));
  auto loaded = TFactorySQL::Load<TDupRec>(d.DUPRID, *conn);
  ASSERT_NE(loaded, nullptr);
  ExpectSameMappedValues(d, *loaded);
  // The other Boolean value round-trips as well.
  d.SetPROTESTO(!d.PROTESTO);
  d.SetREMESSA(!d.REMESSA);
  ASSERT_TRUE(TFactorySQL::Save(&d, *conn));
  loaded = TFactorySQL::Load<TDupRec>(d.DUPRID, *conn);
  ASSERT_NE(loaded, nullptr);
  ExpectSameMappedValues(d, *loaded);
}

// Same round trip for the order status log, loaded back by IDSTLOG.
TEST_F(Documentos, OrderStatusLogRoundTrip) {
  TPEDSTLOG l;
  FillSamples(l);
  ASSERT_TRUE(TFactorySQL::Save(&l, *conn));
  auto loaded = TFactorySQL::Load<TPEDSTLOG>(l.IDSTLOG, *conn);
  ASSERT_NE(loaded, nullptr);
  ExpectSameMappedValues(l, *loaded);
}

// Only the key is set. The other columns must be stored as NULL rather than as empty strings or
// zeros, except UpLoja_Id. The unfiltered selects expect the table to hold just this one row.
TEST_F(Documentos, OrderStatusLogEmptyValuesAreWrittenAsNull) {
  TPEDSTLOG l;
  l.SetIDSTLOG(4);
  ASSERT_TRUE(TFactorySQL::Save(&l, *conn));
  for (const char* column :
       {"PEDNUM", "SITCOD", "USUOPID", "DATAHORA", "B5_LOJAVIRTUAL_NUMERO", "SITNOME"})
    EXPECT_TRUE(Scalar(std::string("select ") + column + " from PEDSTLOG").IsNull()) << column;
  EXPECT_FALSE(Scalar("select UpLoja_Id from PEDSTLOG").IsNull());
}

// Invoices and their items are written with InsertRow because Save does not take the text-keyed
// invoice or the keyless item. They are then read back through LoadList with explicit SQL.
TEST_F(Documentos, InvoicesAndItemsReadThroughLoadList) {
  TNotaFi n;
  FillSamples(n);
  n.SetNOTANUM("123456");
  // 5000 characters is the declared size of XML_NFE, so the column is filled completely.
  n.SetXML_NFE(std::string(5000, 'x'));
  InsertRow(n);
  TNotaPro i;
  FillSamples(i, 1);
  // The item is tied to the invoice through NotaNum, set to the invoice's key "123456".
  InsertRow(i, {{"NotaNum", Variant(std::string("123456"))}});

  auto notas = TFactorySQL::LoadList<TNotaFi>({}, *conn, nullptr, "select * from NOTAFI");
  ASSERT_EQ(notas->Count(), 1u);
  ExpectSameMappedValues(n, *(*notas)[0]);
  auto itens = TFactorySQL::LoadList<TNotaPro>({}, *conn, nullptr,
                                               "select * from NOTAPRO where NotaNum = '123456'");
  ASSERT_EQ(itens->Count(), 1u);
  ExpectSameMappedValues(i, *(*itens)[0]);
}

// The select names every mapped column except XML_NFE. The loaded invoice keeps the constructor's
// empty XML instead of failing, while the other columns are read as usual.
TEST_F(Documentos, InvoiceReadWithoutTheXmlColumnLeavesItEmpty) {
  TNotaFi n;
  FillSamples(n);
  n.SetNOTANUM("7");
  n.SetXML_NFE("<nfe/>");
  InsertRow(n);
  std::string cols;
  for (const TPropertyInfo& p : TNotaFi::ClassInfo().Properties)
    if (!p.Fields.empty() && p.Name != "XML_NFE")
      cols += (cols.empty() ? "" : ", ") + p.Fields[0].Name;
  auto notas =
      TFactorySQL::LoadList<TNotaFi>({}, *conn, nullptr, "select " + cols + " from NOTAFI");
  ASSERT_EQ(notas->Count(), 1u);
  const TNotaFi& loaded = *(*notas)[0];
  EXPECT_EQ(loaded.XML_NFE, "");
  EXPECT_EQ(loaded.NOTANUM, "7");
  EXPECT_EQ(loaded.CHNFE, n.CHNFE);
}

// Zero keys on the parent and on both children make Save assign new keys to all three.
TEST_F(Documentos, InventoryWithItemsAndSuggestionsRoundTrip) {
  TInventario inv;
  FillSamples(inv);
  inv.DT_ID = 0;
  inv.DT_OBSERVACAO = "Observação\nsegunda linha";
  auto item = std::make_unique<TInventarioItem>();
  FillSamples(*item, 2);
  item->DU_ID = 0;
  // A reference is taken before the item is moved into the list, so its assigned key and values
  // can be read after the save.
  const TInventarioItem& savedItem = *item;
  inv.Itens->Add(std::move(item));
  auto sug = std::make_unique<TInventarioSugestao>();
  FillSamples(*sug, 3);
  sug->DX_ID = 0;
  const TInventarioSugestao& savedSug = *sug;
  inv.Sugestoes->Add(std::move(sug));

  ASSERT_TRUE(TFactorySQL::Save(&inv, *conn));
  // Save writes the new keys back into the objects in memory: the parent and both children.
  EXPECT_GT(inv.DT_ID, 0);
  EXPECT_GT(savedItem.DU_ID, 0);
  EXPECT_GT(savedSug.DX_ID, 0);
  // The rows carry the inventory's key, whatever the children held.
  EXPECT_EQ(Scalar("select DU_DT_ID from INVENTARIO_ITEM").AsInteger(), inv.DT_ID);
  EXPECT_EQ(Scalar("select DX_DT_ID from INVENTARIO_SUGESTAO").AsInteger(), inv.DT_ID);

  auto loaded = TFactorySQL::Load<TInventario>(inv.DT_ID, *conn);
  ASSERT_NE(loaded, nullptr);
  ExpectSameMappedValues(inv, *loaded);
  ASSERT_EQ(loaded->Itens->Count(), 1u);
  (*inv.Itens)[0]->DU_DT_ID = inv.DT_ID;
  ExpectSameMappedValues(savedItem, *(*loaded->Itens)[0]);
  ASSERT_EQ(loaded->Sugestoes->Count(), 1u);
  (*inv.Sugestoes)[0]->DX_DT_ID = inv.DT_ID;
  ExpectSameMappedValues(savedSug, *(*loaded->Sugestoes)[0]);
}

// An item and a suggestion also save and load by their own keys without any parent.
TEST_F(Documentos, InventoryItemAndSuggestionRoundTripAlone) {
  TInventarioItem i;
  FillSamples(i);
  ASSERT_TRUE(TFactorySQL::Save(&i, *conn));
  auto li = TFactorySQL::Load<TInventarioItem>(i.DU_ID, *conn);
  ASSERT_NE(li, nullptr);
  ExpectSameMappedValues(i, *li);
  TInventarioSugestao s;
  FillSamples(s);
  ASSERT_TRUE(TFactorySQL::Save(&s, *conn));
  auto ls = TFactorySQL::Load<TInventarioSugestao>(s.DX_ID, *conn);
  ASSERT_NE(ls, nullptr);
  ExpectSameMappedValues(s, *ls);
}

// Keys are inv*10+k. Inventory 1 starts with items 11, 12, 13 and suggestions 11, 12; inventory 2
// has items 21, 22, 23 and suggestions 21, 22.
TEST_F(Documentos, InventorySaveLeavesExactlyTheListedChildrenAndNoOtherInventory) {
  // Inventory 1 starts with three items and two suggestions; inventory 2 is a bystander.
  for (int inv : {1, 2}) {
    db.Exec("insert into INVENTARIO (DT_ID, DT_LOJA_ID) values (" + std::to_string(inv) + ", 'L" +
            std::to_string(inv) + "')");
    for (int k = 1; k <= 3; ++k)
      db.Exec("insert into INVENTARIO_ITEM (DU_ID, DU_DT_ID, DU_PROCOD) values (" +
              std::to_string(inv * 10 + k) + ", " + std::to_string(inv) + ", " + std::to_string(k) +
              ")");
    for (int k = 1; k <= 2; ++k)
      db.Exec("insert into INVENTARIO_SUGESTAO (DX_ID, DX_DT_ID, DX_PROCOD) values (" +
              std::to_string(inv * 10 + k) + ", " + std::to_string(inv) + ", " + std::to_string(k) +
              ")");
  }

  struct Case {
    const char* what;
    // A non-zero key reuses an existing row; 0 asks Save for a new one.
    std::vector<int32_t> keptItemKeys;  // existing keys kept; 0 adds a new one
    std::vector<int32_t> suggestionKeys;
    bool again = false;  // the children the previous save left, under their keys
  };
  const Case cases[] = {
      {"one kept, one new, no suggestions", {12, 0}, {}},
      {"two new, one suggestion", {0, 0}, {0}},
      {"the same children again", {}, {}, true},
      {"nothing listed", {}, {}},
  };
  std::vector<int32_t> lastItems, lastSugs;
  for (const Case& c : cases) {
    TInventario inv;
    inv.DT_ID = 1;
    inv.DT_LOJA_ID = "L1";
    std::vector<int32_t> items = c.keptItemKeys, sugs = c.suggestionKeys;
    // The third case lists the children exactly as the previous save left them, including the keys
    // that save assigned.
    if (c.again) items = lastItems, sugs = lastSugs;
    for (int32_t k : items) {
      // Product codes are key+50, so kept item 12 gets product 62 and a new item gets 50.
      auto i = Item(k + 50);
      i->DU_ID = k;
      inv.Itens->Add(std::move(i));
    }
    for (int32_t k : sugs) {
      auto s = Sugestao(k + 60);
      s->DX_ID = k;
      inv.Sugestoes->Add(std::move(s));
    }
    ASSERT_TRUE(TFactorySQL::Save(&inv, *conn)) << c.what;

    // The keys are read after the save, so new children are recorded under the keys Save assigned.
    // The next case checks against these.
    lastItems.clear();
    lastSugs.clear();
    for (const auto& i : *inv.Itens) lastItems.push_back(i->DU_ID);
    for (const auto& s : *inv.Sugestoes) lastSugs.push_back(s->DX_ID);

    auto loaded = TFactorySQL::Load<TInventario>(1, *conn);
    ASSERT_NE(loaded, nullptr);
    std::vector<int32_t> gotItems, gotSugs;
    for (const auto& i : *loaded->Itens) gotItems.push_back(i->DU_ID);
    for (const auto& s : *loaded->Sugestoes) gotSugs.push_back(s->DX_ID);
    // Both sides are sorted, so the order Load returns children in does not matter.
    std::sort(gotItems.begin(), gotItems.end());
    std::sort(gotSugs.begin(), gotSugs.end());
    std::vector<int32_t> wantItems = lastItems, wantSugs = lastSugs;
    std::sort(wantItems.begin(), wantItems.end());
    std::sort(wantSugs.begin(), wantSugs.end());
    EXPECT_EQ(gotItems, wantItems) << c.what;
    EXPECT_EQ(gotSugs, wantSugs) << c.what;
    // After each save, inventory 1 has exactly the listed children. In the first case, items 11
    // and 13 and both suggestions are removed, and a new item is added beside 12.
    EXPECT_EQ(Scalar("select count(*) from INVENTARIO_ITEM where DU_DT_ID = 1").AsInteger(),
              static_cast<int32_t>(inv.Itens->Count()))
        << c.what;
    EXPECT_EQ(Scalar("select count(*) from INVENTARIO_SUGESTAO where DX_DT_ID = 1").AsInteger(),
              static_cast<int32_t>(inv.Sugestoes->Count()))
        << c.what;

    // The bystander keeps all its rows.
    EXPECT_EQ(Scalar("select count(*) from INVENTARIO_ITEM where DU_DT_ID = 2").AsInteger(), 3)
        << c.what;
    EXPECT_EQ(Scalar("select count(*) from INVENTARIO_SUGESTAO where DX_DT_ID = 2").AsInteger(), 2)
        << c.what;
    EXPECT_EQ(Scalar("select DT_LOJA_ID from INVENTARIO where DT_ID = 2").AsString(), "L2");
    // A kept child is rewritten under its own key.
    if (c.keptItemKeys == std::vector<int32_t>{12, 0}) {
      EXPECT_EQ(Scalar("select DU_PROCOD from INVENTARIO_ITEM where DU_ID = 12").AsInteger(), 62);
    }
  }
  // The last case listed nothing, so inventory 1 ends with no items and no suggestions.
  EXPECT_EQ(Scalar("select count(*) from INVENTARIO_ITEM where DU_DT_ID = 1").AsInteger(), 0);
  EXPECT_EQ(Scalar("select count(*) from INVENTARIO_SUGESTAO where DX_DT_ID = 1").AsInteger(), 0);
}

// Inventory 3 starts with item 31 and suggestions 31 and 32. Saving it with two new items and an
// empty suggestion list leaves just those two items and no suggestions.
TEST_F(Documentos, InventoryWithTwoItemsAndNoSuggestions) {
  db.Exec("insert into INVENTARIO (DT_ID) values (3)");
  db.Exec("insert into INVENTARIO_ITEM (DU_ID, DU_DT_ID) values (31, 3)");
  db.Exec("insert into INVENTARIO_SUGESTAO (DX_ID, DX_DT_ID) values (31, 3)");
  db.Exec("insert into INVENTARIO_SUGESTAO (DX_ID, DX_DT_ID) values (32, 3)");
  TInventario inv;
  inv.DT_ID = 3;
  inv.Itens->Add(Item(1));
  inv.Itens->Add(Item(2));
  ASSERT_TRUE(TFactorySQL::Save(&inv, *conn));
  EXPECT_EQ(Scalar("select count(*) from INVENTARIO_ITEM where DU_DT_ID = 3").AsInteger(), 2);
  EXPECT_EQ(Scalar("select count(*) from INVENTARIO_ITEM where DU_ID = 31").AsInteger(), 0);
  EXPECT_EQ(Scalar("select count(*) from INVENTARIO_SUGESTAO where DX_DT_ID = 3").AsInteger(), 0);
}

// Round trip for a store reference, loaded back by P7_ID.
TEST_F(Documentos, StoreReferenceRoundTrip) {
  TCADPRO_REF_LOJA r;
  FillSamples(r);
  ASSERT_TRUE(TFactorySQL::Save(&r, *conn));
  auto loaded = TFactorySQL::Load<TCADPRO_REF_LOJA>(r.P7_ID, *conn);
  ASSERT_NE(loaded, nullptr);
  ExpectSameMappedValues(r, *loaded);
}

// A reference saved with no key gets a positive key. The table then holds only that one row, and a
// second save draws a different key.
TEST_F(Documentos, StoreReferenceWithoutKeyDrawsOneWithNoCounterRow) {
  TCADPRO_REF_LOJA r;
  r.SetP7_PROCOD(9);
  r.SetP7_REF_LOJA_VIRTUAL("REF-9");
  r.SetP7_USUARIO("robo");
  r.SetP7_AQ_ID(2);
  ASSERT_NO_THROW(TFactorySQL::Save(&r, *conn));
  EXPECT_GT(r.P7_ID, 0);
  EXPECT_EQ(Scalar("select count(*) from CADPRO_REF_LOJA").AsInteger(), 1);
  EXPECT_EQ(Scalar("select P7_ID from CADPRO_REF_LOJA").AsInteger(), r.P7_ID);
  EXPECT_EQ(Scalar("select P7_REF_LOJA_VIRTUAL from CADPRO_REF_LOJA").AsString(), "REF-9");
  TCADPRO_REF_LOJA second;
  second.SetP7_PROCOD(10);
  ASSERT_NO_THROW(TFactorySQL::Save(&second, *conn));
  EXPECT_NE(second.P7_ID, r.P7_ID);
}

}  // namespace
