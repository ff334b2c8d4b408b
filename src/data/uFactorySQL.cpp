/*
 * Maps model records, described by TClassInfo and TPropertyInfo metadata, to database rows and
 * back. Load reads a row by key into a new record, recurses into record properties and fills
 * relations from child or link tables. Save writes the row, then its relations, saving unsaved
 * children along the way. The row either gets a new key (drawn or given by the caller) or is
 * edited in place. Keys come from the CONTROLE table, where GetID and SetID read the per-table
 * counter and store it with compare-and-set updates. These are retried in CounterLoop, and
 * CONTROLE is created the first time it is needed. Insert, Delete, GetAll and the statement
 * builders are direct SQL paths beside the dataset-based Save.
 */
#include "data/uFactorySQL.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <set>
#include <thread>

#include "common/uException.h"
#include "common/uTextoAscii.h"
#include "data/uClientDataSet.h"
#include "data/uDBCommand.h"
#include "data/uDBConnection.h"
#include "data/uDatabaseError.h"

namespace {

// Attempts count from 0, so TryStore raises on the 10,001st try, after 10,000 pauses of
// AttemptPause: about 100 seconds of waiting.
constexpr int MaxAttempts = 10'000;
constexpr auto AttemptPause = std::chrono::milliseconds(10);
constexpr size_t DeleteChunk = 500;  // well under Firebird's 1,500 values in one IN list

bool IsTextType(TFieldType t) {
  return t == TFieldType::ftString || t == TFieldType::ftFixedChar ||
         t == TFieldType::ftWideString || t == TFieldType::ftMemo || t == TFieldType::ftWideMemo;
}

bool IsDateType(TFieldType t) {
  return t == TFieldType::ftDate || t == TFieldType::ftTime || t == TFieldType::ftDateTime ||
         t == TFieldType::ftTimeStamp;
}

// What a column gives its property, by the declared type; none for types not mapped.
std::optional<Variant> ColumnValue(const TField& pField, TFieldType pDeclared, bool pWithBlob) {
  // These two checks come before the switch: every text type is read as a string and every date or
  // time type as a TDateTime, whatever the property's kind. SetProperty then decides whether the
  // property takes the value.
  if (IsTextType(pDeclared)) return Variant(pField.AsString());
  if (IsDateType(pDeclared)) return Variant(pField.AsDateTime());
  switch (pDeclared) {
    case TFieldType::ftInteger: return Variant(pField.AsInteger());
    case TFieldType::ftLargeint: return Variant(pField.AsLargeInt());
    // Only the text "S" reads as true; any other text, including empty, reads as false. This
    // matches the "S"/"N" that FillOrdinal and GetValueSQL write.
    case TFieldType::ftBoolean: return Variant(pField.AsString() == "S");
    case TFieldType::ftFloat:
    case TFieldType::ftFMTBcd: return Variant(pField.AsFloat());
    // Blob bytes are read only when asked for. Load passes true and CDSToProperty passes false, so
    // records filled from lists and relations leave their blob properties untouched.
    case TFieldType::ftBlob:
      if (pWithBlob) return Variant(pField.AsBytes());
      return std::nullopt;
    case TFieldType::ftTypedBinary: return Variant(pField.AsBytes());
    // Any other declared type gives no value, and the property keeps what it had.
    default: return std::nullopt;
  }
}

void SetProperty(const TPropertyInfo& p, TBaseData& r, const Variant& v) {
  // Read-only properties are skipped without a word. Text for an enumeration, or any value for a
  // record or list property, raises with the property's name.
  if (!p.Writable()) return;
  const bool text = v.Kind() == Variant::TKind::String;
  if ((p.Kind == TPropKind::Enumeration && text) || p.Kind == TPropKind::Record ||
      p.Kind == TPropKind::List)
    throw Exception("Conversão de tipo inválida na propriedade " + p.Name);
  p.Set(r, v);
}

std::unique_ptr<TClientDataSet> OpenQuery(TDBConnection& pConn, const std::string& pSQL,
                                          const std::string& pParam, const Variant& pValue) {
  auto cds = TFactorySQL::getClientDataSet(pConn);
  cds->SetCommandText(pSQL);
  // An empty parameter name means the SQL has no parameter to bind.
  if (!pParam.empty()) cds->SetParam(pParam, pValue);
  cds->Open();
  return cds;
}

int64_t Execute(TDBConnection& pConn, const std::string& pSQL,
                const std::vector<std::pair<std::string, Variant>>& pParams) {
  ICommandPtr cmd = pConn.CreateCommand();
  cmd->SetCommandText(pSQL);
  for (const auto& [name, value] : pParams) cmd->SetParam(name, value);
  // Returns the affected-row count; the compare-and-set stores on CONTROLE test it against 1.
  return cmd->ExecuteCommand();
}

TDataPacket Query(TDBConnection& pConn, const std::string& pSQL,
                  const std::vector<std::pair<std::string, Variant>>& pParams) {
  ICommandPtr cmd = pConn.CreateCommand();
  cmd->SetCommandText(pSQL);
  for (const auto& [name, value] : pParams) cmd->SetParam(name, value);
  return cmd->ExecuteReader();
}

// The database says the table or the column is not there.
bool IsAbsent(const EDatabaseError& e) { return e.UnknownTable() || e.UnknownColumn(); }

// Starts from the dataset's first row, whatever the cursor held before. Each row becomes a new
// object from CreateObj, is filled without blobs and is handed to the list.
void FillList(IRecordList& pList, const TClassInfo& pClass, TClientDataSet& pCDS) {
  for (pCDS.First(); !pCDS.Eof(); pCDS.Next()) {
    std::unique_ptr<TBaseData> item = TFactorySQL::CreateObj(pClass);
    CDSToProperty(pCDS, *item);
    pList.Add(std::move(item));
  }
}

// Creates CONTROLE on first use.
void EnsureControle(TDBConnection& pConn) {
  // Checks for the table first and creates it only when it is absent. A run that loses the race to
  // create it finds the table on the second check inside CreateTableIfAbsent.
  TFactorySQL::CreateTableIfAbsent(pConn, "CONTROLE",
                                   "create table CONTROLE (CONTABELA varchar(50) not null, "
                                   "CONCAMPO varchar(50) not null, CONVALOR bigint not null, "
                                   "CONMAXVALOR bigint not null, "
                                   "constraint PK_CONTROLE primary key (CONTABELA, CONCAMPO))",
                                   "Erro ao criar tabela de controle de códigos: ");
}

// One CONTROLE row: Value is the last key handed out and Max is the ceiling; the draw statements
// treat a Max of 0 or less as no ceiling.
struct TCounter {
  int64_t Value;
  int64_t Max;
};

std::optional<TCounter> ReadCounter(TDBConnection& pConn, const std::string& pTable,
                                    const std::string& pColumn) {
  // Table and column are upper-cased, so callers share one counter whatever case they use.
  const auto read = [&] {
    return Query(pConn,
                 "select CONVALOR, CONMAXVALOR from CONTROLE "
                 "where CONTABELA = :T and CONCAMPO = :C",
                 {{"T", UpperAscii(pTable)}, {"C", UpperAscii(pColumn)}});
  };
  TDataPacket p;
  try {
    p = read();
  } catch (const EDatabaseError& e) {
    if (!IsAbsent(e)) throw;
    // Most likely a database without CONTROLE yet; a column it lacks fails again below.
    EnsureControle(pConn);
    p = read();
  }
  // No row means this table and column have no counter yet; the callers then seed one.
  if (p.Rows.empty()) return std::nullopt;
  return TCounter{p.Rows[0][0].AsInt64(), p.Rows[0][1].AsInt64()};
}

std::string MaxMessage(const std::string& pTable, const std::string& pColumn) {
  return "O valor da chave excede o maximo estipulado para tabela " + pTable + " no campo " +
         pColumn;
}

// Runs pAttempt until it succeeds, in one transaction of its own, committed before
// returning (or, with pInCallerTransaction, in the caller's). pAttempt returns true when
// its store went through; a store refused by the database (another run holding or
// having just changed the row) is tried again.
template <class F>
void CounterLoop(TDBConnection& pConn, F&& pAttempt, bool pInCallerTransaction = false) {
  auto loop = [&] {
    // The loop has no bound of its own: it ends when pAttempt returns true or throws, and the
    // limit comes from TryStore raising at MaxAttempts.
    for (int attempt = 0;; ++attempt) {
      // The pause comes before each retry, never before the first try.
      if (attempt > 0) std::this_thread::sleep_for(AttemptPause);
      if (pAttempt(attempt)) break;
    }
  };
  // The flag alone does not keep the loop out of a transaction of its own; the caller must also
  // have one open.
  if (pInCallerTransaction && pConn.InTransaction())
    loop();
  else
    RunInTransaction(pConn, loop);
}

// One store of the counter: true when it went through; on the last attempt a failure
// raises pFailure + the database's message.
template <class F>
bool TryStore(int pAttempt, const std::string& pFailure, F&& pStore) {
  std::string error;
  try {
    // A false result means the conditional update touched no row, because another draw changed
    // CONVALOR between the read and the store.
    if (pStore()) return true;
    error = "o registro foi alterado por outra execução";
  } catch (const std::exception& e) {
    error = e.what();
  }
  // Attempt 10,000 is the last one, and its failure raises with the last error text. Earlier
  // failures return false so the loop tries again.
  if (pAttempt >= MaxAttempts) throw Exception(pFailure + " com a menssagem: " + CR + error);
  return false;
}

void InsertCounter(TDBConnection& pConn, const std::string& pTable, const std::string& pColumn,
                   int64_t pValue) {
  // The seeded row has CONMAXVALOR 0, so the counter has no ceiling. If a concurrent run seeds the
  // same row first, this insert fails on CONTROLE's primary key; TryStore retries, and the next
  // round reads that row.
  Execute(pConn,
          "insert into CONTROLE (CONTABELA, CONCAMPO, CONVALOR, CONMAXVALOR) "
          "values (:T, :C, :V, 0)",
          {{"T", UpperAscii(pTable)}, {"C", UpperAscii(pColumn)}, {"V", pValue}});
}

std::string InsertFailure(const std::string& pTable) {
  return "Erro ao inserir o primeiro valor da chave na tabela de controle referente a tabela " +
         pTable;
}

}  // namespace

// --- attribute readers -----------------------------------------------------------------

std::string TFactorySQL::KeyFieldName(const TClassInfo& pClass) {
  // Only the first field of the key property names the key column. A class with no key property,
  // or one whose key property has no fields, gives an empty name.
  const TPropertyInfo* key = pClass.KeyProperty();
  if (!key || key->Fields.empty()) return {};
  return key->Fields.front().Name;
}

std::string TFactorySQL::getTableName(const TBaseData& pRecord) {
  // Upper-cased so that the SQL and the CONTROLE rows use one spelling.
  return UpperAscii(pRecord.GetClassInfo().TableName);
}

std::string TFactorySQL::getKeyFieldName(const TBaseData& pRecord) {
  return KeyFieldName(pRecord.GetClassInfo());
}

int64_t TFactorySQL::getKeyValue(const TBaseData& pRecord) {
  const TPropertyInfo* key = pRecord.GetClassInfo().KeyProperty();
  if (!key) throw Exception("Não foi localizado o Custom Atribute KeyField na Classe Modelo!");
  // Read as a 64-bit integer whatever the property's own width.
  return key->Get(pRecord).AsInt64();
}

void TFactorySQL::setKeyValue(TBaseData& pRecord, int64_t pKey) {
  const TPropertyInfo* key = pRecord.GetClassInfo().KeyProperty();
  if (!key) throw Exception("Não foi localizado o Custom Atribute KeyField na Classe Modelo!");
  // A 32-bit key property refuses a key it cannot hold rather than truncating it.
  key->Set(pRecord, Variant(pKey));
}

const TPropertyInfo& TFactorySQL::getPropertyKey(const TBaseData& pRecord) {
  const TPropertyInfo* key = pRecord.GetClassInfo().KeyProperty();
  if (!key) throw Exception("Informe o parametro keyField na Classe");
  return *key;
}

std::unique_ptr<TBaseData> TFactorySQL::CreateObj(const TClassInfo& pClass) {
  // A class with no factory gives null; Load turns that into an exception.
  if (!pClass.Create) return nullptr;
  return pClass.Create();
}

std::unique_ptr<TClientDataSet> TFactorySQL::getClientDataSet(TDBConnection& pConn) {
  return pConn.CreateCommand()->GetClientDataSet(TUpdateMode::upWhereKeyOnly);
}

// Changes no table and reports false.
bool TFactorySQL::SynchronizeTable(TBaseData&, TDBConnection&) { return false; }

bool TFactorySQL::TableExists(const std::string& pTable, TDBConnection& pConn) {
  try {
    // A query that can return no rows checks the table without reading any data. Only an
    // unknown-table error counts as absent.
    Query(pConn, "Select 1 from " + pTable + " where 1=2", {});
    return true;
  } catch (const EDatabaseError& e) {
    if (e.UnknownTable()) return false;
    throw;  // no answer: the server gone, no permission...
  }
}

void TFactorySQL::CreateTableIfAbsent(TDBConnection& pConn, const std::string& pTable,
                                      const std::string& pCreate, const std::string& pFailure) {
  if (TableExists(pTable, pConn)) return;
  std::string message;
  {
    TTransacao transacao(pConn);
    try {
      Execute(pConn, pCreate, {});
      transacao.Commit();
      return;
    } catch (const std::exception& e) {
      // The message is kept because the transaction must end before the table is checked again; it
      // is reported only if the table is still absent then.
      message = e.what();
    }
  }
  // Looked for again once the failed creation is rolled back.
  if (TableExists(pTable, pConn)) return;
  throw Exception(pFailure + CR + message);
}

bool TFactorySQL::FieldExists(const std::string& pTable, const std::string& pColumn,
                              TDBConnection& pConn) {
  try {
    // The same check as TableExists, with the column selected. An unknown table also reads as a
    // missing column.
    Query(pConn, "Select " + pColumn + " from " + pTable + " where 1=2", {});
    return true;
  } catch (const EDatabaseError& e) {
    if (IsAbsent(e)) return false;
    throw;
  }
}

// --- Load ------------------------------------------------------------------------------

std::unique_ptr<TBaseData> TFactorySQL::Load(int64_t pKey, TDBConnection& pConn,
                                             const TClassInfo& pClass) {
  // No row has a key of 0 or less. The check also stops the recursion below when a record column
  // holds 0.
  if (pKey <= 0)
    throw Exception("Código não pode ser menor ou igual a zero -> " + pClass.ClassName);
  std::unique_ptr<TBaseData> record = CreateObj(pClass);
  if (!record) throw Exception("A classe " + pClass.ClassName + " não pode ser criada");
  const std::string table = UpperAscii(pClass.TableName);
  const std::string keyColumn = KeyFieldName(pClass);
  auto cds = OpenQuery(pConn, "Select * From " + table + " where " + keyColumn + " = :KEYVALUE",
                       "KEYVALUE", pKey);
  // When no row has that key, the result is null, not an empty record.
  if (cds->IsEmpty()) return nullptr;

  for (const TPropertyInfo& p : pClass.Properties) {
    for (const DBFieldInfo& f : p.Fields) {
      // Uses FieldByName here; CDSToProperty uses FindField instead and skips columns it does not
      // find.
      TField& column = cds->FieldByName(f.Name);
      if (p.Kind == TPropKind::Record) {
        const TClassInfo& childClass = p.ObjectClass();
        // The column holds the child's key. A recursive Load reads the child whole, with its own
        // relations, and a missing child row gives null.
        p.SetRecord(*record, Load(column.AsLargeInt(), pConn, childClass));
      } else if (auto v = ColumnValue(column, f.FieldType, /*pWithBlob=*/true)) {
        SetProperty(p, *record, *v);
      }
    }
  }

  // Relations are read after the record's own columns, and each one is queried by the record's key
  // pKey.
  for (const TPropertyInfo& p : pClass.Properties) {
    if (!p.Relation) continue;
    const DBRelationInfo& rel = *p.Relation;
    const TClassInfo& childClass = rel.T();
    const std::string childTable = UpperAscii(childClass.TableName);
    std::unique_ptr<TClientDataSet> rows;
    // Many-to-many: the link table pairs the parent's key column with the child's key column, both
    // by name. Example: parent key A_ID and child key B_ID give join on L.B_ID = T.B_ID where
    // L.A_ID = :KEYVALUE.
    if (rel.RelationType == TRelationships::trNN) {
      const std::string childKey = KeyFieldName(childClass);
      rows = OpenQuery(pConn,
                       "Select T.* From " + childTable + " T join " + rel.RelationTableName +
                           " L on L." + childKey + " = T." + childKey + " where L." + keyColumn +
                           " = :KEYVALUE",
                       "KEYVALUE", pKey);
    } else {
      // One-to-one and one-to-many: the child rows carry the parent's key in RelationFieldName.
      rows = OpenQuery(
          pConn, "Select * From " + childTable + " where " + rel.RelationFieldName + " = :KEYVALUE",
          "KEYVALUE", pKey);
    }
    if (rel.RelationType == TRelationships::tr11) {
      // A one-to-one relation uses only the first row and ignores any others; with no rows or no
      // SetRecord, the property is left as it is.
      if (rows->IsEmpty() || !p.SetRecord) continue;
      rows->First();
      std::unique_ptr<TBaseData> child = CreateObj(childClass);
      CDSToProperty(*rows, *child);
      p.SetRecord(*record, std::move(child));
    } else if (p.EnsureList) {
      FillList(p.EnsureList(*record), childClass, *rows);
    }
  }
  return record;
}

void TFactorySQL::LoadListInto(IRecordList& pList, const TClassInfo& pClass,
                               const std::vector<int64_t>& pKeys, TDBConnection& pConn,
                               TClientDataSet* pDataSet, const std::string& pSQL) {
  const std::string table = UpperAscii(pClass.TableName);
  const std::string keyColumn = KeyFieldName(pClass);
  std::unique_ptr<TClientDataSet> own;
  // A dataset from the caller is used as it stands. If it is already open, its rows are copied and
  // both pSQL and pKeys are ignored.
  TClientDataSet* cds = pDataSet;
  if (!cds) {
    own = getClientDataSet(pConn);
    cds = own.get();
  }
  if (!cds->Active()) {
    // pSQL comes first, then the key list, then a query that matches nothing. Example: keys {7, 9}
    // give "in (:K0, :K1)" with K0 = 7 and K1 = 9.
    if (!pSQL.empty()) {
      cds->SetCommandText(pSQL);
    } else if (!pKeys.empty()) {
      std::string in;
      for (size_t i = 0; i < pKeys.size(); ++i) {
        const std::string name = "K" + std::to_string(i);
        in += (i ? ", :" : ":") + name;
        cds->SetParam(name, pKeys[i]);
      }
      cds->SetCommandText("Select * From " + table + " where " + keyColumn + " in (" + in + ")");
    } else {
      // With no SQL and no keys the query matches no row, so no items are added.
      cds->SetCommandText("Select * From " + table + " where 1=2");
    }
    cds->Open();
  }
  FillList(pList, pClass, *cds);
}

// Fills only plain properties: record and list properties are skipped, as are columns the dataset
// lacks, and blobs are not read.
void CDSToProperty(TClientDataSet& pCDS, TBaseData& pObj) {
  for (const TPropertyInfo& p : pObj.GetClassInfo().Properties) {
    if (p.Kind == TPropKind::Record || p.Kind == TPropKind::List) continue;
    for (const DBFieldInfo& f : p.Fields) {
      TField* column = pCDS.FindField(f.Name);
      if (!column) continue;
      if (auto v = ColumnValue(*column, f.FieldType, /*pWithBlob=*/false)) SetProperty(p, pObj, *v);
    }
  }
}

// --- Save ------------------------------------------------------------------------------

namespace {

// Where a record's row lives.
struct TRowKey {
  std::string Table;
  std::string KeyColumn;
  int64_t Key;
};

// The record's row, located by its key (none for key 0).
std::unique_ptr<TClientDataSet> OpenRow(TDBConnection& pConn, const TRowKey& pRow) {
  // The update table and key fields are set so that ApplyUpdates can write the row back by its key
  // column.
  auto cds = TFactorySQL::getClientDataSet(pConn);
  cds->SetUpdateTable(pRow.Table);
  cds->SetKeyFields(pRow.KeyColumn);
  cds->SetCommandText("Select * From " + pRow.Table + " where " + pRow.KeyColumn + " = :KEYVALUE");
  cds->SetParam("KEYVALUE", pRow.Key);
  cds->Open();
  return cds;
}

// A new row takes the record's own key, with the counter raised to it, or a drawn one;
// the record gets back the key its row took.
void AppendWithKey(TClientDataSet& pCDS, TBaseData& pRecord, const TRowKey& pRow,
                   TDBConnection& pConn) {
  pCDS.Append();
  TField& keyField = pCDS.FieldByName(pRow.KeyColumn);
  // Example: a record with key 55 over a counter at 40 writes 55 and raises the counter to 55, so
  // the next draw gives 56. A record with key 0 takes the next drawn key.
  if (pRow.Key > 0) {
    keyField.SetValue(pRow.Key);
    TFactorySQL::SetID(pRow.Table, pRow.KeyColumn, pConn, pRow.Key);
  } else {
    keyField.SetValue(TFactorySQL::GetID(pRow.Table, pRow.KeyColumn, pConn));
  }
  // The key is read back from the field, so the record holds exactly the key its row takes.
  TFactorySQL::setKeyValue(pRecord, keyField.AsLargeInt());
}

// A record property's column holds its record's key; a record without one is saved first.
void FillChildKey(TField& pColumn, const TPropertyInfo& p, const DBFieldInfo& f, TBaseData& pRecord,
                  TDBConnection& pConn) {
  // A blob-typed field of a record property is left as it is.
  if (f.FieldType == TFieldType::ftBlob) return;
  TBaseData* child = p.GetRecord(pRecord);
  if (!child) return;
  // An unsaved child (key 0 or less) is saved on its own first, with no foreign key, so its new
  // key can be written here.
  if (TFactorySQL::getKeyValue(*child) <= 0) TFactorySQL::Save(child, pConn);
  pColumn.SetValue(TFactorySQL::getKeyValue(*child));
}

// A Boolean or an enumeration: "S"/"N" in a Boolean column; in a text column "True"/
// "False", or the value's name.
void FillOrdinal(TField& pColumn, const TPropertyInfo& p, const DBFieldInfo& f, int32_t pOrdinal) {
  if (f.FieldType == TFieldType::ftBoolean) {
    // Any nonzero ordinal counts as true.
    pColumn.SetValue(pOrdinal != 0 ? "S" : "N");
  } else if (f.FieldType == TFieldType::ftFixedChar || f.FieldType == TFieldType::ftWideString) {
    if (p.Kind == TPropKind::Boolean)
      pColumn.SetValue(pOrdinal != 0 ? "True" : "False");
    else if (pOrdinal >= 0 && static_cast<size_t>(pOrdinal) < p.EnumNames.size())
      pColumn.SetValue(p.EnumNames[static_cast<size_t>(pOrdinal)]);
  }
}

// What a NullIfZero property writes as NULL, by the declared type: no value, zero, empty
// text or an empty date; a column of any other type keeps what it got.
bool EmptyForNullIfZero(const Variant& pValue, TFieldType pType) {
  switch (pType) {
    case TFieldType::ftInteger:
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftByte:
      if (pValue.IsNull()) return true;
      try {
        // A value that cannot be converted to a number does not count as empty, so it is kept.
        return pValue.AsFloat() == 0;
      } catch (const Exception&) {
        return false;
      }
    case TFieldType::ftString:
    case TFieldType::ftMemo:
    case TFieldType::ftWideString: return pValue.IsNull() || pValue.AsString().empty();
    case TFieldType::ftDate:
    case TFieldType::ftDateTime:
    case TFieldType::ftTimeStamp:
      // Only a DateTime value with an empty date counts; a date held as text is kept.
      return pValue.IsNull() ||
             (pValue.Kind() == Variant::TKind::DateTime && pValue.Get<TDateTime>().IsEmpty());
    default: return false;
  }
}

// One field of a property, as the property's kind and the field's declared type write it.
void FillField(TField& pColumn, const TPropertyInfo& p, const DBFieldInfo& f, TBaseData& pRecord,
               TDBConnection& pConn) {
  switch (p.Kind) {
    case TPropKind::Record: FillChildKey(pColumn, p, f, pRecord, pConn); break;
    case TPropKind::MemoryStream:
      // A memory stream is written only to a blob column; a column of any other type is left
      // untouched.
      if (f.FieldType == TFieldType::ftBlob) pColumn.SetValue(p.Get(pRecord));
      break;
    case TPropKind::StringStream: pColumn.SetValue(p.Get(pRecord).AsBytes()); break;
    case TPropKind::List: break;
    case TPropKind::Boolean:
    case TPropKind::Enumeration: FillOrdinal(pColumn, p, f, p.Get(pRecord).AsInteger()); break;
    default:
      pColumn.SetValue(p.Get(pRecord));
      // The test uses the value as the column holds it after SetValue; for example, 0 in an
      // ftInteger column becomes NULL.
      if (p.NullIfZero && EmptyForNullIfZero(pColumn.Value(), f.FieldType)) pColumn.Clear();
  }
}

// Every field of the writable properties but the key, which the row already has.
void FillFields(TClientDataSet& pCDS, TBaseData& pRecord, const std::string& pKeyColumn,
                TDBConnection& pConn) {
  for (const TPropertyInfo& p : pRecord.GetClassInfo().Properties) {
    if (p.ReadOnly) continue;
    for (const DBFieldInfo& f : p.Fields) {
      // The name comparison ignores case. The key column was set on append and must not change on
      // edit.
      if (SameTextAscii(f.Name, pKeyColumn)) continue;
      FillField(pCDS.FieldByName(f.Name), p, f, pRecord, pConn);
    }
  }
}

// Writes the row; a child's row gets its parent's key first.
void ApplyRow(TClientDataSet& pCDS, const std::string& pForeignKey, int64_t pForeignValue) {
  // Set before Post, so the foreign key goes into the same write. A parent key of 0 or less leaves
  // the column as FillFields set it.
  if (!pForeignKey.empty() && pForeignValue > 0)
    pCDS.FieldByName(pForeignKey).SetValue(pForeignValue);
  pCDS.Post();
  pCDS.ApplyUpdates(0);
}

std::string NoRelationField(const TPropertyInfo& p) {
  return "Informe o valor para RelationFieldName para o Custom atributo DBRelationInfo da "
         "Propriedade " +
         p.Name;
}

// Deletes the parent's children whose keys were not kept, a bounded number at a time.
void DeleteOtherChildren(TDBConnection& pConn, const DBRelationInfo& pRel, int64_t pParentKey,
                         const std::set<int64_t>& pKept) {
  const std::string childTable = UpperAscii(pRel.T().TableName);
  const std::string childKey = TFactorySQL::KeyFieldName(pRel.T());
  const TDataPacket existing = Query(pConn,
                                     "select " + childKey + " from " + childTable + " where " +
                                         pRel.RelationFieldName + " = :K",
                                     {{"K", pParentKey}});
  std::vector<int64_t> gone;
  for (const auto& row : existing.Rows)
    if (!pKept.count(row[0].AsInt64())) gone.push_back(row[0].AsInt64());
  // Example: 1,200 keys to delete give three statements, with 500, 500 and 200 keys.
  for (size_t start = 0; start < gone.size(); start += DeleteChunk) {
    std::vector<std::pair<std::string, Variant>> params{{"K", pParentKey}};
    std::string in;
    for (size_t i = start; i < std::min(gone.size(), start + DeleteChunk); ++i) {
      const std::string name = "D" + std::to_string(i - start);
      in += (in.empty() ? ":" : ", :") + name;
      params.emplace_back(name, gone[i]);
    }
    Execute(pConn,
            "delete from " + childTable + " where " + pRel.RelationFieldName + " = :K and " +
                childKey + " in (" + in + ")",
            params);
  }
}

// The listed children are saved under the parent, and its other children deleted.
void SaveOneToMany(const TPropertyInfo& p, TBaseData& pRecord, int64_t pParentKey,
                   TDBConnection& pConn) {
  const DBRelationInfo& rel = *p.Relation;
  if (rel.RelationFieldName.empty()) throw Exception(NoRelationField(p));
  IRecordList* list = p.GetList ? p.GetList(pRecord) : nullptr;
  // A list the record never held was not loaded: its rows are left alone.
  if (!list) return;
  // When the record holds an empty list, every child row of the parent is deleted in one
  // statement.
  if (list->Count() == 0) {
    Execute(pConn,
            "delete from " + UpperAscii(rel.T().TableName) + " where " + rel.RelationFieldName +
                " = :K",
            {{"K", pParentKey}});
    return;
  }
  // Seeded with 0, so a child row keyed 0 is never deleted.
  std::set<int64_t> kept{0};
  for (size_t i = 0; i < list->Count(); ++i) {
    TBaseData* item = list->Item(i);
    if (!item) continue;
    // Each item is saved with the parent's key in RelationFieldName. A new item gets its key
    // during Save, which is why the key is read afterwards.
    TFactorySQL::Save(item, pConn, rel.RelationFieldName, pParentKey);
    kept.insert(TFactorySQL::getKeyValue(*item));
  }
  // Runs after the saves, so newly created children are among the kept keys.
  DeleteOtherChildren(pConn, rel, pParentKey, kept);
}

// The link table is written again with the listed items; the items are not saved.
void SaveManyToMany(const TPropertyInfo& p, TBaseData& pRecord, const std::string& pKeyColumn,
                    int64_t pParentKey, TDBConnection& pConn) {
  const DBRelationInfo& rel = *p.Relation;
  if (rel.RelationTableName.empty())
    throw Exception(
        "Informe o valor para RelationTableName para o Custom atributo DBRelationInfo da "
        "Propriedade " +
        p.Name);
  if (rel.RelationFieldName.empty()) throw Exception(NoRelationField(p));
  IRecordList* list = p.GetList ? p.GetList(pRecord) : nullptr;
  if (!list) return;
  try {
    const std::string itemKey = TFactorySQL::KeyFieldName(rel.T());
    // Every link row of the parent is deleted, then one row is inserted per non-null item with the
    // item's current key. The item's own row is not written.
    Execute(pConn,
            "delete from " + rel.RelationTableName + " where " + rel.RelationFieldName + " = :K",
            {{"K", pParentKey}});
    for (size_t i = 0; i < list->Count(); ++i) {
      TBaseData* item = list->Item(i);
      if (!item) continue;
      Execute(pConn,
              "insert into " + rel.RelationTableName + " (" + pKeyColumn + ", " + itemKey +
                  ") values (:P, :I)",
              {{"P", pParentKey}, {"I", TFactorySQL::getKeyValue(*item)}});
    }
  } catch (const std::exception& e) {
    // Failures of the delete or the inserts are reported with the property's name; the two checks
    // above raise without it.
    throw Exception("Erro Fatal ao manipular a propriedade [" + p.Name + "] --> " + e.what());
  }
}

// The child is saved under the parent; with none, the child's row is deleted.
void SaveOneToOne(const TPropertyInfo& p, TBaseData& pRecord, int64_t pParentKey,
                  TDBConnection& pConn) {
  const DBRelationInfo& rel = *p.Relation;
  if (rel.RelationFieldName.empty()) throw Exception(NoRelationField(p));
  // With no GetRecord, the property counts as having no child, and the delete runs.
  if (TBaseData* child = p.GetRecord ? p.GetRecord(pRecord) : nullptr)
    TFactorySQL::Save(child, pConn, rel.RelationFieldName, pParentKey);
  else
    Execute(pConn,
            "delete from " + rel.RelationTableName + " where " + rel.RelationFieldName + " = :K",
            {{"K", pParentKey}});
}

// What the record's relations hold, under the record's key.
void SaveRelations(TBaseData& pRecord, const std::string& pKeyColumn, TDBConnection& pConn) {
  // Read after the row has been applied, so a key drawn just now is the parent key for every
  // relation.
  const int64_t parentKey = TFactorySQL::getKeyValue(pRecord);
  for (const TPropertyInfo& p : pRecord.GetClassInfo().Properties) {
    if (!p.Relation) continue;
    switch (p.Relation->RelationType) {
      case TRelationships::tr1N: SaveOneToMany(p, pRecord, parentKey, pConn); break;
      case TRelationships::trNN: SaveManyToMany(p, pRecord, pKeyColumn, parentKey, pConn); break;
      case TRelationships::tr11: SaveOneToOne(p, pRecord, parentKey, pConn); break;
    }
  }
}

}  // namespace

bool TFactorySQL::Save(TBaseData* pRecord, TDBConnection& pConn, const std::string& pForeignKey,
                       int64_t pForeignValue) {
  if (!pRecord) throw Exception("objeto não instanciado!");
  TBaseData& record = *pRecord;
  const int64_t key = getKeyValue(record);
  const TRowKey row{getTableName(record), getKeyFieldName(record), key};

  auto cds = OpenRow(pConn, row);
  // Appends when no row has the key, and always for key 0, even if a row keyed 0 exists; otherwise
  // the row found is edited.
  if (cds->IsEmpty() || row.Key == 0)
    AppendWithKey(*cds, record, row, pConn);
  else
    cds->Edit();
  // Record properties can save their children inside FillFields, before this row is written.
  FillFields(*cds, record, row.KeyColumn, pConn);
  ApplyRow(*cds, pForeignKey, pForeignValue);
  // Relations are saved after the row is written, because the children need the parent's key.
  SaveRelations(record, row.KeyColumn, pConn);
  // Every return reports true; failures raise instead.
  return true;
}

// --- counters --------------------------------------------------------------------------

namespace {

// The draw of a key that commits on its own while the caller's transaction stays open: one
// statement whose update runs in an autonomous transaction, so the counter row is held only
// while it runs and the key stays drawn whatever the caller's work does.
constexpr const char* AutonomousDraw =
    "execute block (T varchar(50) = ?, C varchar(50) = ?) returns (V bigint) as begin "
    "in autonomous transaction do "
    "update CONTROLE set CONVALOR = CONVALOR + 1 where CONTABELA = :T and CONCAMPO = :C and "
    "(CONMAXVALOR <= 0 or CONVALOR < CONMAXVALOR) returning CONVALOR into :V; "
    "suspend; end";

// No key when the counter cannot give one here (no table or row, its maximum, held by
// another draw): the general path deals with those.
std::optional<int64_t> DrawAutonomous(TDBConnection& pConn, const std::string& pTable,
                                      const std::string& pColumn) {
  TSQLStatement s;
  s.Text = AutonomousDraw;
  s.OriginalText = s.Text;
  s.OneRow = true;
  // The block's two ? parameters take the upper-cased table and column, in that order; OneRow
  // because the block suspends once.
  s.Params = {Variant(UpperAscii(pTable)), Variant(UpperAscii(pColumn))};
  try {
    const TDataPacket r = pConn.QueryStatement(s);
    // A null V means the update matched no row: either there is no counter row, or the counter is
    // at its ceiling.
    if (!r.Rows.empty() && !r.Rows[0].empty() && !r.Rows[0][0].IsNull())
      return r.Rows[0][0].AsInt64();
  } catch (const EDatabaseError& e) {
    if (!IsAbsent(e) && e.Kind() != TDatabaseErrorKind::LockConflict) throw;
  }
  return std::nullopt;
}

}  // namespace

int64_t TFactorySQL::GetID(const std::string& pTable, const std::string& pColumn,
                           TDBConnection& pConn, bool pInCallerTransaction) {
  // Firebird only, and only when the connection already has a transaction that the caller did not
  // hand over. When the draw gives no key, the general path below runs.
  if (!pInCallerTransaction && IsFirebird(pConn) && pConn.InTransaction())
    if (const std::optional<int64_t> key = DrawAutonomous(pConn, pTable, pColumn)) return *key;
  int64_t newKey = 0;
  // In the caller's transaction on Firebird the usual draw is one statement; a missing
  // counter row or table, the maximum or a refused store take the general path.
  const bool oneStatement = pInCallerTransaction && pConn.InTransaction() && pConn.GetParameter() &&
                            pConn.GetParameter()->GetTypeBase() == TTypeBase::tbFirebird;
  CounterLoop(
      pConn,
      [&](int attempt) {
        // Only the first attempt uses the single statement; a retry goes straight to reading and
        // storing.
        if (oneStatement && attempt == 0) {
          try {
            const TDataPacket r =
                Query(pConn,
                      "update CONTROLE set CONVALOR = CONVALOR + 1 where CONTABELA = :T and "
                      "CONCAMPO = :C and (CONMAXVALOR <= 0 or CONVALOR < CONMAXVALOR) "
                      "returning CONVALOR",
                      {{"T", UpperAscii(pTable)}, {"C", UpperAscii(pColumn)}});
            if (!r.Rows.empty() && !r.Rows[0].empty() && !r.Rows[0][0].IsNull()) {
              newKey = r.Rows[0][0].AsInt64();
              return true;
            }
          } catch (const EDatabaseError& e) {
            // No CONTROLE yet, or the row held or just changed by another draw: the general
            // path deals with both. Anything else is no reason to go on.
            if (!IsAbsent(e) && e.Kind() != TDatabaseErrorKind::LockConflict) throw;
          }
        }
        // The general path reads the counter, checks the ceiling, then stores with a
        // compare-and-set.
        if (auto counter = ReadCounter(pConn, pTable, pColumn)) {
          // Example: CONVALOR 99 with CONMAXVALOR 100 gives key 100. At 100, the next draw would
          // give 101, above the ceiling, and raises without a retry.
          newKey = counter->Value + 1;
          if (counter->Max > 0 && counter->Max < newKey)
            throw Exception(MaxMessage(pTable, pColumn));
          // Stores only while CONVALOR still holds the value read: two draws never share a key.
          return TryStore(attempt, "Erro ao somar mais 1, no valor chave da tabela " + pTable, [&] {
            return Execute(pConn,
                           "update CONTROLE set CONVALOR = :NOVO where CONTABELA = :T and "
                           "CONCAMPO = :C and CONVALOR = :ATUAL",
                           {{"NOVO", newKey},
                            {"T", UpperAscii(pTable)},
                            {"C", UpperAscii(pColumn)},
                            {"ATUAL", counter->Value}}) == 1;
          });
        }
        // With no counter row yet, the next key follows the table's current highest key and seeds
        // the counter with it.
        const TDataPacket max = Query(pConn, "select max(" + pColumn + ") from " + pTable, {});
        // A result with no row gives 1. For example, a highest key of 41 gives 42, stored as
        // CONVALOR, so the following draw gives 43.
        newKey = max.Rows.empty() ? 1 : max.Rows[0][0].AsInt64() + 1;
        // If this seed insert fails, the next attempt reads the row that the other run seeded.
        return TryStore(attempt, InsertFailure(pTable), [&] {
          InsertCounter(pConn, pTable, pColumn, newKey);
          return true;
        });
      },
      pInCallerTransaction);
  return newKey;
}

void TFactorySQL::SetID(const std::string& pTable, const std::string& pColumn, TDBConnection& pConn,
                        int64_t pKey) {
  // Makes sure CONTROLE exists before the loop, although ReadCounter would also create it.
  EnsureControle(pConn);
  CounterLoop(pConn, [&](int attempt) {
    if (auto counter = ReadCounter(pConn, pTable, pColumn)) {
      // The ceiling is checked even when the counter is already past pKey.
      if (counter->Max > 0 && counter->Max < pKey) throw Exception(MaxMessage(pTable, pColumn));
      // The counter never goes down: a key at or below CONVALOR leaves it as it is.
      if (counter->Value >= pKey) return true;
      return TryStore(
          attempt, "Erro ao atualizar a tabela controle, no valor chave da tabela " + pTable, [&] {
            return Execute(pConn,
                           "update CONTROLE set CONVALOR = :NOVO where CONTABELA = :T "
                           "and CONCAMPO = :C and CONVALOR = :ATUAL",
                           {{"NOVO", pKey},
                            {"T", UpperAscii(pTable)},
                            {"C", UpperAscii(pColumn)},
                            {"ATUAL", counter->Value}}) == 1;
          });
    }
    // With no counter row, one is seeded at pKey.
    return TryStore(attempt, InsertFailure(pTable), [&] {
      InsertCounter(pConn, pTable, pColumn, pKey);
      return true;
    });
  });
}

// --- Insert, Delete, GetAll ------------------------------------------------------------

bool TFactorySQL::Insert(TBaseData& pRecord, TDBConnection& pConn) {
  // The key comes from a fresh draw that replaces any key the record had; the insert then uses it.
  setKeyValue(pRecord, GetID(getTableName(pRecord), getKeyFieldName(pRecord), pConn));
  // True when the insert touched a row.
  return GetInsertCommand(pRecord, pConn)->ExecuteCommand() > 0;
}

bool TFactorySQL::Delete(const TClassInfo& pClass, int64_t pKey, TDBConnection& pConn) {
  const std::string keyColumn = KeyFieldName(pClass);
  // Link rows and children go first, by the parent's key. Link rows are matched by the class's key
  // column in RelationTableName, children by RelationFieldName in the child table.
  for (const TPropertyInfo& p : pClass.Properties) {
    if (!p.Relation) continue;
    const DBRelationInfo& rel = *p.Relation;
    if (rel.RelationType == TRelationships::trNN)
      GetDeleteCommand(rel.RelationTableName, keyColumn, pKey, pConn)->ExecuteCommand();
    else
      GetDeleteCommand(UpperAscii(rel.T().TableName), rel.RelationFieldName, pKey, pConn)
          ->ExecuteCommand();
  }
  // True only when the parent row itself was deleted.
  return GetDeleteCommand(UpperAscii(pClass.TableName), keyColumn, pKey, pConn)->ExecuteCommand() >
         0;
}

TDataPacket TFactorySQL::GetAll(const TClassInfo& pClass, TDBConnection& pConn) {
  // Every row and column of the class's table, returned as a TDataPacket without building records.
  return Query(pConn, "select * from " + UpperAscii(pClass.TableName), {});
}

// --- statement builders ----------------------------------------------------------------

ICommandPtr TFactorySQL::GetInsertCommand(TBaseData& pRecord, TDBConnection& pConn) {
  ICommandPtr cmd = pConn.CreateCommand();
  std::string cols, marks;
  int count = 0;
  for (const TPropertyInfo& p : pRecord.GetClassInfo().Properties) {
    // Columns and parameters P0, P1 and so on follow property and field order, e.g. "(A, B) values
    // (:P0, :P1)". Unlike FillFields, the key column is included and read-only properties are not
    // skipped; only list properties are left out.
    if (p.Kind == TPropKind::List) continue;
    for (const DBFieldInfo& f : p.Fields) {
      const std::string name = "P" + std::to_string(count++);
      cols += (cols.empty() ? "" : ", ") + f.Name;
      marks += (marks.empty() ? ":" : ", :") + name;
      cmd->SetParam(name, GetValueSQL(p, f, pRecord, pConn));
    }
  }
  cmd->SetCommandText("insert into " + getTableName(pRecord) + " (" + cols + ") values (" + marks +
                      ")");
  return cmd;
}

ICommandPtr TFactorySQL::GetDeleteCommand(const std::string& pTable, const std::string& pColumn,
                                          int64_t pKey, TDBConnection& pConn) {
  ICommandPtr cmd = pConn.CreateCommand();
  cmd->SetCommandText("delete from " + pTable + " where " + pColumn + " = :K");
  cmd->SetParam("K", pKey);
  return cmd;
}

Variant TFactorySQL::GetValueSQL(const TPropertyInfo& p, const DBFieldInfo& f, TBaseData& pRecord,
                                 TDBConnection& pConn) {
  // A record property gives the child's key, saving an unsaved child first; no child gives NULL.
  if (p.Kind == TPropKind::Record) {
    TBaseData* child = p.GetRecord(pRecord);
    if (!child) return Variant();
    if (getKeyValue(*child) <= 0) Save(child, pConn);
    return getKeyValue(*child);
  }
  // A Boolean column gets "S" only when the value reads as "true" in any case; any other value
  // gives "N".
  if (f.FieldType == TFieldType::ftBoolean)
    return UpperAscii(p.Get(pRecord).AsString()) == "TRUE" ? "S" : "N";
  if (p.Kind == TPropKind::Enumeration) {
    const int32_t ordinal = p.Get(pRecord).AsInteger();
    // Enumeration names are upper-cased for the column; an ordinal outside EnumNames gives NULL.
    if (ordinal >= 0 && static_cast<size_t>(ordinal) < p.EnumNames.size())
      return UpperAscii(p.EnumNames[static_cast<size_t>(ordinal)]);
    return Variant();
  }
  // A typed-binary column is inserted as NULL.
  if (f.FieldType == TFieldType::ftTypedBinary) return Variant();
  Variant v = ConvertToFieldType(p.Get(pRecord), f.FieldType);
  if (f.FieldType == TFieldType::ftFMTBcd && !v.IsNull()) {
    // Example: DecimalPlaces 2 makes the scale 100, so 3.14159 becomes round(314.159) / 100 =
    // 3.14.
    const double scale = std::pow(10.0, f.DecimalPlaces);
    v = std::round(v.AsFloat() * scale) / scale;
  }
  // Empty text is written as NULL.
  if (v.Kind() == Variant::TKind::String && v.AsString().empty()) return Variant();
  return v;
}

// --- column setters --------------------------------------------------------------------

void TFactorySQL::SetFieldString(TField& pField, const std::string& pValue) {
  // Blank as Trim sees it: nothing above the space character.
  const bool blank = std::all_of(pValue.begin(), pValue.end(),
                                 [](char c) { return static_cast<unsigned char>(c) <= ' '; });
  // Empty text also counts as blank and clears the field.
  if (blank)
    pField.Clear();
  else
    pField.SetValue(pValue);
}

void TFactorySQL::SetFieldInteger(TField& pField, int64_t pValue) {
  // Zero is written as NULL, not as 0.
  if (pValue == 0)
    pField.Clear();
  else
    pField.SetValue(pValue);
}

void TFactorySQL::SetFieldDouble(TField& pField, double pValue) {
  // Both 0.0 and -0.0 compare equal to 0, so both are written as NULL.
  if (pValue == 0)
    pField.Clear();
  else
    pField.SetValue(pValue);
}
