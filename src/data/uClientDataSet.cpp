/*
 * Holds an in-memory dataset over a SQL query. TClientDataSet opens through a TDataSetProvider,
 * whose TSQLDataSet runs the command text and parameters on a TDBConnection and returns one packet
 * of field definitions and rows. Each row is a shared TRecord with its current values, its values
 * as loaded, a per-field assigned flag, a status and a change-order number. Edit, Append and
 * Insert work on a buffer record that Post moves into the rows, and Delete moves rows that are
 * already stored to a deleted list. ApplyUpdates replays all the changes in change order as SQL
 * statements, then makes the current values the new originals.
 */
#include "data/uClientDataSet.h"

#include <algorithm>
#include <optional>

#include "common/uException.h"
#include "common/uTextoAscii.h"
#include "data/uDBCommand.h"
#include "data/uDBConnection.h"

namespace {

constexpr const char* NotEditing = "O conjunto de dados não está em modo de edição ou inserção";
constexpr const char* Inactive = "O conjunto de dados está fechado";
// This is the savepoint name ApplyUpdates uses when it runs inside a caller's transaction.
constexpr const char* SavepointName = "VH_APPLY_UPDATES";

// These are the types that Locate may compare without regard to case.
bool IsText(TFieldType t) {
  switch (t) {
    case TFieldType::ftString:
    case TFieldType::ftFixedChar:
    case TFieldType::ftWideString:
    case TFieldType::ftMemo:
    case TFieldType::ftWideMemo: return true;
    default: return false;
  }
}

// Long values are not compared in WHERE clauses (most databases cannot compare them).
bool IsLong(TFieldType t) {
  return t == TFieldType::ftMemo || t == TFieldType::ftWideMemo || t == TFieldType::ftBlob ||
         t == TFieldType::ftTypedBinary;
}

// Splits a semicolon list and trims only spaces; empty pieces are dropped. For example "A; ;B;"
// gives {"A","B"}, and "" gives an empty list.
std::vector<std::string> SplitFields(const std::string& pFields) {
  std::vector<std::string> out;
  size_t start = 0;
  // The test uses <= so that a piece after a final ';' is still looked at; it is empty and gets
  // dropped.
  while (start <= pFields.size()) {
    const size_t end = pFields.find(';', start);
    std::string f =
        pFields.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const auto b = f.find_first_not_of(' ');
    const auto e = f.find_last_not_of(' ');
    if (b != std::string::npos) out.push_back(f.substr(b, e - b + 1));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

}  // namespace

// Converts a value to the stored form of a field type. Currency and both BCD types pass through
// AsFloat, so they are kept as floating-point numbers.
Variant ConvertToFieldType(const Variant& pValue, TFieldType pType) {
  // A null keeps its null whatever the type, and ftUnknown falls through to return the value
  // unchanged.
  if (pValue.IsNull()) return pValue;
  switch (pType) {
    case TFieldType::ftString:
    case TFieldType::ftFixedChar:
    case TFieldType::ftWideString:
    case TFieldType::ftMemo:
    case TFieldType::ftWideMemo: return Variant(pValue.AsString());
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftByte: return Variant(pValue.AsInteger());
    case TFieldType::ftLargeint: return Variant(pValue.AsInt64());
    case TFieldType::ftBoolean: return Variant(pValue.AsBoolean());
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD:
    case TFieldType::ftFMTBcd: return Variant(pValue.AsFloat());
    // A date keeps only its date part and a time only its time part.
    case TFieldType::ftDate: return Variant(DateOf(pValue.AsDateTime()));
    case TFieldType::ftTime: return Variant(TimeOf(pValue.AsDateTime()));
    case TFieldType::ftDateTime:
    case TFieldType::ftTimeStamp: return Variant(pValue.AsDateTime());
    case TFieldType::ftBlob:
    case TFieldType::ftTypedBinary:
    case TFieldType::ftBytes:
    case TFieldType::ftVarBytes: return Variant(pValue.AsBytes());
    case TFieldType::ftUnknown: break;
  }
  return pValue;
}

// --- TSQLDataSet -----------------------------------------------------------------------

TSQLDataSet::TSQLDataSet(TDBConnection* pConn)
    : FConn(pConn), FCommand(std::make_unique<TDBCommand>(pConn)) {}

TSQLDataSet::~TSQLDataSet() = default;

void TSQLDataSet::SetCommandText(const std::string& pValue) { FCommand->SetCommandText(pValue); }

std::string TSQLDataSet::CommandText() const { return FCommand->GetCommandText(); }

void TSQLDataSet::SetParam(const std::string& pName, const Variant& pValue) {
  FCommand->SetParam(pName, pValue);
}

void TSQLDataSet::ClearParams() { FCommand->ClearParams(); }

// The built statement runs on the connection, and the whole result comes back as one packet.
TDataPacket TSQLDataSet::Open() { return FConn->QueryStatement(FCommand->BuildStatement()); }

TDataSetProvider::TDataSetProvider(std::unique_ptr<TSQLDataSet> pDataSet, TUpdateMode pUpdateMode)
    : FDataSet(std::move(pDataSet)), FUpdateMode(pUpdateMode) {}

// --- TField ----------------------------------------------------------------------------

TField::TField(TClientDataSet* pDataSet, size_t pIndex, TFieldDef pDef)
    : FDataSet(pDataSet), FIndex(pIndex), FDef(std::move(pDef)) {}

// During an edit or insert this reads the buffer. Otherwise it reads the row under the cursor, or
// null when there are no rows.
Variant TField::Value() const { return FDataSet->CurrentValue(FIndex); }

// This gives null while inserting or when there are no rows. Otherwise it gives the row's loaded
// (or last applied) value, even during an edit, because the buffer is never read here.
Variant TField::OldValue() const {
  const TClientDataSet& ds = *FDataSet;
  if (ds.FState == TDataSetState::dsInsert || ds.FRows.empty()) return Variant();
  return ds.FRows[ds.FCursor]->Original[FIndex];
}

// The value is converted to the field's type before it is stored. Outside an edit or insert,
// WriteCurrent throws.
void TField::SetValue(const Variant& pValue) {
  FDataSet->WriteCurrent(FIndex, ConvertToFieldType(pValue, FDef.DataType));
}

// --- TClientDataSet --------------------------------------------------------------------

TClientDataSet::TClientDataSet() = default;

TClientDataSet::TClientDataSet(std::shared_ptr<TDataSetProvider> pProvider)
    : FProvider(std::move(pProvider)) {}

TClientDataSet::~TClientDataSet() = default;

void TClientDataSet::SetCommandText(const std::string& pValue) { FCommandText = pValue; }

void TClientDataSet::SetParam(const std::string& pName, const Variant& pValue) {
  // Names are matched ignoring ASCII case. Setting a parameter again replaces its value and keeps
  // its first position.
  for (auto& [name, value] : FParams)
    if (SameTextAscii(name, pName)) {
      value = pValue;
      return;
    }
  FParams.emplace_back(pName, pValue);
}

void TClientDataSet::ClearParams() { FParams.clear(); }

void TClientDataSet::SetKeyFields(const std::string& pFields) { FKeyFields = SplitFields(pFields); }

void TClientDataSet::SetRefreshFields(const std::string& pFields) {
  FRefreshFields = SplitFields(pFields);
}

void TClientDataSet::Open() {
  // An open dataset is left alone, so new command text or parameters only take effect after Close.
  if (Active()) return;
  if (!FProvider) throw Exception("O conjunto de dados não tem provedor de dados");
  TSQLDataSet& source = FProvider->DataSet();
  source.SetCommandText(FCommandText);
  // The provider's dataset may be shared, so its old parameters are cleared before this dataset's
  // own are copied onto it.
  source.ClearParams();
  for (const auto& [name, value] : FParams) source.SetParam(name, value);
  SetData(source.Open());
}

void TClientDataSet::Close() {
  if (Active()) EmptyDataSet();  // a closed one holds no rows
  FFields.clear();
  FFieldIndex.clear();
  FState = TDataSetState::dsInactive;
}

void TClientDataSet::BuildFields(const std::vector<TFieldDef>& pDefs) {
  FFields.clear();
  FFieldIndex.clear();
  FFieldIndex.reserve(pDefs.size());
  bool anyOrigin = false;
  // The no-origin rule applies only when some field has a table name. A packet with none at all,
  // like the one from CreateDataSet, leaves every field writable.
  for (const TFieldDef& d : pDefs) anyOrigin = anyOrigin || !d.TableName.empty();
  for (size_t i = 0; i < pDefs.size(); ++i) {
    auto f = std::make_unique<TField>(this, i, pDefs[i]);
    // A computed column of a query has no origin: it is never written back.
    if (anyOrigin && pDefs[i].TableName.empty()) f->InUpdate = f->InWhere = false;
    FFields.push_back(std::move(f));
    // The index is keyed by the upper-case name, which makes lookups ignore case. emplace leaves
    // an existing key alone, so for a repeated name a lookup finds the first column with that
    // name.
    FFieldIndex.emplace(UpperAscii(pDefs[i].Name), i);
  }
}

// Close first drops the old fields, rows, buffer and queued deletions.
void TClientDataSet::SetData(TDataPacket pPacket) {
  Close();
  BuildFields(pPacket.Fields);
  FRows.reserve(pPacket.Rows.size());
  for (auto& row : pPacket.Rows) {
    auto r = std::make_shared<TRecord>();
    // Original is copied before Values takes the row by move; in the other order Original would
    // receive an emptied row.
    r->Original = row;
    r->Values = std::move(row);
    // No field of a loaded row counts as assigned; only writes through a field set these flags.
    r->Assigned.assign(FFields.size(), false);
    FRows.push_back(std::move(r));
  }
  FState = TDataSetState::dsBrowse;
  First();
}

void TClientDataSet::CreateDataSet(std::vector<TFieldDef> pFields) {
  TDataPacket p;
  p.Fields = std::move(pFields);
  SetData(std::move(p));
}

// This also drops pending inserts, edits and deletions, so a later ApplyUpdates has nothing to
// send for them.
void TClientDataSet::EmptyDataSet() {
  RequireActive();
  FRows.clear();
  FDeleted.clear();
  FBuffer.reset();
  FCursor = 0;
  FEof = FBof = true;
  FState = TDataSetState::dsBrowse;
}

TDataPacket TClientDataSet::Data() const {
  TDataPacket p;
  for (const auto& f : FFields) p.Fields.push_back(f->Def());
  for (const auto& r : FRows) p.Rows.push_back(r->Values);
  return p;
}

// Without an explicit table, the first field that has a table name decides, so in a join the first
// table's columns win.
std::string TClientDataSet::UpdateTable() const {
  if (!FUpdateTable.empty()) return FUpdateTable;
  for (const auto& f : FFields)
    if (!f->Def().TableName.empty()) return f->Def().TableName;
  throw Exception("Tabela para gravação das alterações não informada");
}

void TClientDataSet::RequireActive() const {
  if (!Active()) throw Exception(Inactive);
}

// Moving or reloading the cursor first posts an edit in progress, as a grid would.
void TClientDataSet::RequireBrowse(const char* pWhat) const {
  (void)pWhat;
  RequireActive();
  // Any pending edit is posted first; pWhat is not used.
  if (FState == TDataSetState::dsEdit || FState == TDataSetState::dsInsert)
    const_cast<TClientDataSet*>(this)->Post();
}

// The cursor is clamped to the last row: with 3 rows SetCursor(5) gives 2, and with none it gives
// 0.
void TClientDataSet::SetCursor(size_t pIndex) {
  FCursor = FRows.empty() ? 0 : std::min(pIndex, FRows.size() - 1);
}

void TClientDataSet::First() {
  RequireBrowse("First");
  SetCursor(0);
  FBof = true;
  // On a non-empty dataset First leaves Eof false.
  FEof = FRows.empty();
}

void TClientDataSet::Next() {
  RequireBrowse("Next");
  // At the last row Next does not move; it only sets Eof. Bof is cleared only on a real move.
  if (FCursor + 1 < FRows.size()) {
    ++FCursor;
    FBof = false;
  } else {
    // The cursor stays on the last row, so the current values are still that row's.
    FEof = true;
  }
}

void TClientDataSet::Prior() {
  RequireBrowse("Prior");
  if (FCursor > 0 && !FRows.empty()) {
    --FCursor;
    FEof = false;
  } else {
    FBof = true;
  }
}

void TClientDataSet::Last() {
  RequireBrowse("Last");
  SetCursor(FRows.empty() ? 0 : FRows.size() - 1);
  // Last sets Eof even when there are rows, so a "while not Eof" loop after Last does not run.
  FEof = true;
  FBof = FRows.empty();
}

// Locate searches from the first row and puts the cursor on the first full match. When nothing
// matches, the cursor and the Eof and Bof flags stay as they were.
bool TClientDataSet::Locate(const std::string& pFields, const std::vector<Variant>& pValues,
                            bool pCaseInsensitive) {
  RequireBrowse("Locate");
  const std::vector<std::string> names = SplitFields(pFields);
  if (names.size() != pValues.size())
    throw Exception("Locate: " + std::to_string(names.size()) + " campos e " +
                    std::to_string(pValues.size()) + " valores");
  std::vector<TField*> fields;
  std::vector<Variant> targets;
  for (size_t i = 0; i < names.size(); ++i) {
    TField& f = FieldByName(names[i]);
    fields.push_back(&f);
    // Each sought value is converted to its field's type first, so a value given as text can match
    // an integer column.
    targets.push_back(ConvertToFieldType(pValues[i], f.DataType()));
  }
  for (size_t r = 0; r < FRows.size(); ++r) {
    bool match = true;
    for (size_t k = 0; k < fields.size() && match; ++k) {
      const Variant& v = FRows[r]->Values[fields[k]->Index()];
      // A null matches only a null. Text is compared ignoring case only when pCaseInsensitive is
      // set; everything else uses Variant equality.
      if (v.IsNull() || targets[k].IsNull())
        match = v.IsNull() && targets[k].IsNull();
      else if (IsText(fields[k]->DataType()) && pCaseInsensitive)
        match = SameTextAscii(v.AsString(), targets[k].AsString());
      else
        match = v == targets[k];
    }
    if (match) {
      SetCursor(r);
      FEof = FBof = false;
      return true;
    }
  }
  return false;
}

TField* TClientDataSet::FindField(const std::string& pName) {
  const auto it = FFieldIndex.find(UpperAscii(pName));
  return it == FFieldIndex.end() ? nullptr : FFields[it->second].get();
}

TField& TClientDataSet::FieldByName(const std::string& pName) {
  TField* f = FindField(pName);
  if (!f) throw Exception("Campo '" + pName + "' não encontrado");
  return *f;
}

// With no rows, this returns a static null by reference so that it can never point at a missing
// row.
const Variant& TClientDataSet::CurrentValue(size_t pField) const {
  static const Variant Null;
  if (FBuffer) return FBuffer->Values[pField];
  if (FRows.empty()) return Null;
  return FRows[FCursor]->Values[pField];
}

void TClientDataSet::WriteCurrent(size_t pField, const Variant& pValue) {
  if (!FBuffer) throw Exception(NotEditing);
  FBuffer->Values[pField] = pValue;
  // Writing marks the field as assigned even when the value is null or unchanged, so an insert
  // lists that column.
  FBuffer->Assigned[pField] = true;
}

void TClientDataSet::Edit() {
  RequireActive();
  // A second Edit during an edit or insert does nothing, so the buffer keeps the changes already
  // made.
  if (FState == TDataSetState::dsEdit || FState == TDataSetState::dsInsert) return;
  if (FRows.empty()) throw Exception("Não há registro para editar");
  // The buffer is a separate copy of the current record, so Cancel only has to drop it.
  FBuffer = std::make_shared<TRecord>(*FRows[FCursor]);
  FState = TDataSetState::dsEdit;
}

void TClientDataSet::Append() {
  RequireBrowse("Append");
  // The new record starts all null, with Original equal to Values and nothing assigned. Its insert
  // therefore names only the fields written before Post.
  FBuffer = std::make_shared<TRecord>();
  FBuffer->Values.assign(FFields.size(), Variant());
  FBuffer->Original = FBuffer->Values;
  FBuffer->Assigned.assign(FFields.size(), false);
  FBuffer->Status = TStatus::Inserted;
  FState = TDataSetState::dsInsert;
  // The cursor points one past the last row while inserting; Cancel clamps it back.
  FCursor = FRows.size();  // Post adds it at the end
}

void TClientDataSet::Insert() {
  RequireBrowse("Insert");
  // The position is taken before Append moves the cursor, so Insert places the new row before the
  // current one, or at 0 when the dataset is empty.
  const size_t at = FRows.empty() ? 0 : FCursor;
  Append();
  FCursor = at;
}

void TClientDataSet::Post() {
  if (FState == TDataSetState::dsInsert) {
    // Each change gets the next number, and ApplyUpdates later sorts on it.
    FBuffer->ChangeOrder = ++FNextChange;
    const size_t at = std::min(FCursor, FRows.size());
    FRows.insert(FRows.begin() + static_cast<std::ptrdiff_t>(at), FBuffer);
    FCursor = at;
  } else if (FState == TDataSetState::dsEdit) {
    TRecord& r = *FRows[FCursor];
    r.Values = FBuffer->Values;
    // Assigned flags are OR-ed together, so fields written in earlier edits stay marked.
    for (size_t i = 0; i < r.Assigned.size(); ++i)
      r.Assigned[i] = r.Assigned[i] || FBuffer->Assigned[i];
    // Only an unmodified row becomes Modified, and only when its values really differ. An inserted
    // row edited later stays Inserted, and a Modified row keeps its first change number. For
    // example, editing 10 to 12 and back to 10 leaves the row Unmodified.
    if (r.Status == TStatus::Unmodified && r.Values != r.Original) {
      r.Status = TStatus::Modified;
      r.ChangeOrder = ++FNextChange;
    }
  } else {
    // In browse state Post does nothing, and the Eof and Bof flags are kept.
    return;
  }
  FBuffer.reset();
  FState = TDataSetState::dsBrowse;
  FEof = FBof = false;
}

void TClientDataSet::Cancel() {
  if (FState != TDataSetState::dsEdit && FState != TDataSetState::dsInsert) return;
  FBuffer.reset();
  FState = TDataSetState::dsBrowse;
  // After a cancelled Append the cursor was one past the end, and this brings it back to the last
  // row.
  SetCursor(FCursor);
}

void TClientDataSet::Delete() {
  RequireBrowse("Delete");
  if (FRows.empty()) throw Exception("Não há registro para excluir");
  std::shared_ptr<TRecord> r = FRows[FCursor];
  FRows.erase(FRows.begin() + static_cast<std::ptrdiff_t>(FCursor));
  // An inserted row that was never applied just disappears. Any other row is queued for a delete
  // with a new change number, even one that was modified before.
  if (r->Status != TStatus::Inserted) {
    r->ChangeOrder = ++FNextChange;
    FDeleted.push_back(std::move(r));
  }
  // The cursor keeps its index, which now falls on the next row, or on the new last row when the
  // deleted row was the last.
  SetCursor(FCursor);
  FEof = FRows.empty() || FCursor >= FRows.size();
}

int TClientDataSet::ChangeCount() const {
  // The count is queued deletions plus rows that are not unmodified; an inserted row later deleted
  // counts for nothing.
  int n = static_cast<int>(FDeleted.size());
  for (const auto& r : FRows)
    if (r->Status != TStatus::Unmodified) ++n;
  return n;
}

void TClientDataSet::CancelUpdates() {
  Cancel();
  std::vector<std::shared_ptr<TRecord>> kept;
  for (auto& r : FRows) {
    // Inserted rows are dropped and edited rows get their loaded values back.
    if (r->Status == TStatus::Inserted) continue;
    r->Values = r->Original;
    r->Status = TStatus::Unmodified;
    kept.push_back(r);
  }
  // Restored deleted rows are added at the end, not at their old positions.
  for (auto& r : FDeleted) {
    r->Values = r->Original;
    r->Status = TStatus::Unmodified;
    kept.push_back(r);
  }
  FDeleted.clear();
  FRows = std::move(kept);
  SetCursor(FCursor);
}

// Indexes come in field order, whatever order the key list has. A field counts when its InKey flag
// is set or when the key list names it.
std::vector<size_t> TClientDataSet::KeyIndexes() const {
  std::vector<size_t> keys;
  for (const auto& f : FFields) {
    bool inKey = f->InKey;
    for (const auto& k : FKeyFields) inKey = inKey || SameTextAscii(k, f->FieldName());
    if (inKey) keys.push_back(f->Index());
  }
  // A name in the key list that matches no field throws, rather than quietly narrowing the key.
  for (const auto& k : FKeyFields) {
    bool found = false;
    for (const auto& f : FFields) found = found || SameTextAscii(k, f->FieldName());
    if (!found) throw Exception("Campo chave '" + k + "' não encontrado");
  }
  return keys;
}

std::vector<size_t> TClientDataSet::RefreshIndexes() const {
  std::vector<size_t> out;
  // Indexes follow the order of the refresh list. A name with no field is skipped.
  for (const auto& name : FRefreshFields)
    for (const auto& f : FFields)
      if (SameTextAscii(name, f->FieldName())) {
        out.push_back(f->Index());
        break;
      }
  return out;
}

void TClientDataSet::ReadBack(TDBConnection& pConn, TRecord& pRecord,
                              const std::vector<size_t>& pKeys) {
  const TSQLConnection& sql = *pConn.getConnection();
  const std::vector<size_t> refresh = RefreshIndexes();
  // With nothing to refresh, or no key to find the row, no query is run.
  if (refresh.empty() || pKeys.empty()) return;
  TSQLStatement st;
  std::string cols, where;
  for (size_t i : refresh)
    cols += (cols.empty() ? "" : ", ") + sql.QuoteIdentifier(FFields[i]->FieldName());
  for (size_t k : pKeys) {
    const Variant& v = pRecord.Values[k];
    where += (where.empty() ? "" : " and ") + sql.QuoteIdentifier(FFields[k]->FieldName()) +
             (v.IsNull() ? " is null" : " = ?");
    // A null key value becomes "is null" and adds no parameter, so the ? marks and the parameters
    // stay aligned.
    if (!v.IsNull()) st.Params.push_back(v);
  }
  st.Text = "select " + cols + " from " + sql.QuoteIdentifier(UpdateTable()) + " where " + where;
  st.OriginalText = st.Text;
  const TDataPacket r = pConn.QueryStatement(st);
  // When the row is not found, the record keeps its values; when several rows match, only the
  // first is read.
  if (r.Rows.empty()) return;
  for (size_t j = 0; j < refresh.size(); ++j) pRecord.Values[refresh[j]] = r.Rows[0][j];
}

void TClientDataSet::ApplyOne(TDBConnection& pConn, TRecord& pRecord, bool pDelete) {
  const TSQLConnection& sql = *pConn.getConnection();
  const std::string table = UpdateTable();
  // A field's column name in the table, when given, wins over its field name.
  auto column = [&](const TField& f) {
    return sql.QuoteIdentifier(f.Def().ColumnName.empty() ? f.FieldName() : f.Def().ColumnName);
  };
  // A field is written only when it is marked for update and belongs to the update table or has no
  // table, so the columns of a joined table are left out.
  auto writable = [&](const TField& f) {
    return f.InUpdate && (f.Def().TableName.empty() || SameTextAscii(f.Def().TableName, table));
  };
  TSQLStatement st;
  const std::string quotedTable = sql.QuoteIdentifier(table);
  // The refresh columns come back with the statement where the database allows it: no
  // read of the row after it.
  const std::vector<size_t> refresh = pDelete ? std::vector<size_t>() : RefreshIndexes();
  std::string returning;
  if (!refresh.empty() && sql.SupportsReturning())
    for (size_t i : refresh)
      returning += (returning.empty() ? " returning " : ", ") + column(*FFields[i]);
  // The refresh values sit in the returned row starting at pFirst, in refresh-list order.
  auto returned = [&](const TDataPacket& pRow, size_t pFirst) {
    for (size_t j = 0; j < refresh.size(); ++j)
      pRecord.Values[refresh[j]] = pRow.Rows[0][pFirst + j];
  };

  if (!pDelete && pRecord.Status == TStatus::Inserted) {
    std::string cols, marks;
    for (const auto& f : FFields) {
      // Only writable fields that were assigned are inserted. With fields A and B and only B set,
      // the statement is "insert into T (B) values (?)"; with none set it uses default values.
      if (!writable(*f) || !pRecord.Assigned[f->Index()]) continue;
      cols += (cols.empty() ? "" : ", ") + column(*f);
      marks += marks.empty() ? "?" : ", ?";
      st.Params.push_back(pRecord.Values[f->Index()]);
    }
    st.Text = cols.empty()
                  ? "insert into " + quotedTable + " default values"
                  : "insert into " + quotedTable + " (" + cols + ") values (" + marks + ")";
    st.OriginalText = st.Text;
    if (!returning.empty()) {
      st.Text += returning;
      const TDataPacket r = pConn.QueryStatement(st);
      if (!r.Rows.empty()) returned(r, 0);
      return;
    }
    pConn.ExecuteStatement(st);
    // Without RETURNING, the refresh columns are read back by the record's key values after the
    // insert.
    if (!refresh.empty()) ReadBack(pConn, pRecord, KeyIndexes());
    return;
  }

  std::string set;
  if (!pDelete) {
    for (const auto& f : FFields) {
      const size_t i = f->Index();
      // Only writable columns whose value differs from the loaded one go into SET. Their
      // parameters come before the WHERE parameters, which matches their order in the text.
      if (!writable(*f) || pRecord.Values[i] == pRecord.Original[i]) continue;
      set += (set.empty() ? "" : ", ") + column(*f) + " = ?";
      st.Params.push_back(pRecord.Values[i]);
    }
    if (set.empty()) return;  // edited back to what it was
  }

  const TUpdateMode mode = FProvider->UpdateMode();
  const std::vector<size_t> keys = KeyIndexes();
  // Only where-all mode can find a row without a key.
  if (mode != TUpdateMode::upWhereAll && keys.empty())
    throw Exception("Chave da tabela " + table + " não informada para gravar as alterações");
  std::string where;
  // Conditions use the loaded values, so a row someone else has changed since loading no longer
  // matches and is reported below.
  auto condition = [&](const TField& f) {
    const Variant& old = pRecord.Original[f.Index()];
    where += (where.empty() ? "" : " and ") + column(f) + (old.IsNull() ? " is null" : " = ?");
    if (!old.IsNull()) st.Params.push_back(old);
  };
  for (const auto& f : FFields) {
    const size_t i = f->Index();
    const bool isKey = std::find(keys.begin(), keys.end(), i) != keys.end();
    bool use = false;
    // The modes differ as follows. Where-all uses every writable, comparable, non-long column.
    // Where-changed uses the key plus those of them that changed. Key-only uses just the key. For
    // example, when C is edited on a row with key ID, where-changed gives "where ID = ? and C =
    // ?".
    switch (mode) {
      case TUpdateMode::upWhereAll:
        use = writable(*f) && f->InWhere && !IsLong(f->DataType());
        break;
      case TUpdateMode::upWhereChanged:
        use = isKey || (writable(*f) && f->InWhere && !IsLong(f->DataType()) &&
                        pRecord.Values[i] != pRecord.Original[i]);
        break;
      case TUpdateMode::upWhereKeyOnly: use = isKey; break;
    }
    if (use) condition(*f);
  }
  // A statement with no condition would reach every row, so it is refused.
  if (where.empty()) throw Exception("Não há colunas para localizar o registro na tabela " + table);

  st.Text = pDelete ? "delete from " + quotedTable + " where " + where
                    : "update " + quotedTable + " set " + set + " where " + where;
  st.OriginalText = st.Text;
  int64_t affected = 0;
  if (!returning.empty() && !keys.empty()) {
    // A row that is not there returns nulls, its key too; one row at most, by the key.
    std::string keyColumns;
    // The key columns follow the refresh columns. With refresh {C} and key {ID} the clause is
    // "returning C, ID", and index 1 shows whether a row was hit.
    for (size_t k : keys) keyColumns += ", " + column(*FFields[k]);
    st.Text += returning + keyColumns;
    const TDataPacket r = pConn.QueryStatement(st);
    // The test reads the first key column, which sits at index refresh.size() of the returned row.
    affected = !r.Rows.empty() && !r.Rows[0][refresh.size()].IsNull() ? 1 : 0;
    if (affected == 1) returned(r, 0);
  } else {
    affected = pConn.ExecuteStatement(st);
    if (affected == 1 && !refresh.empty()) ReadBack(pConn, pRecord, keys);
  }
  // These checks run after the statement has run, so its effect is undone only by the rollback
  // that the exception triggers.
  if (affected == 0)
    throw Exception("Registro não localizado ou alterado por outro usuário (tabela " + table + ")");
  if (affected > 1)
    throw Exception("A alteração atingiria " + std::to_string(affected) + " registros da tabela " +
                    table + "; informe a chave");
}

int TClientDataSet::ApplyUpdates(int pMaxErrors) {
  (void)pMaxErrors;  // the first error always stops the apply
  RequireActive();
  // A pending edit is posted first so that it is included. Nothing sets the return value other
  // than 0.
  Post();
  if (!FProvider) throw Exception("O conjunto de dados não tem provedor de dados");
  struct TChange {
    TRecord* Record;
    bool IsDelete;
  };
  std::vector<TChange> changes;
  // Every change number is distinct, so the sort gives a single order. The statements then follow
  // the order of the edits: deleting key 5 and then inserting a new key 5 runs the delete first.
  for (const auto& r : FDeleted) changes.push_back({r.get(), true});
  for (const auto& r : FRows)
    if (r->Status != TStatus::Unmodified) changes.push_back({r.get(), false});
  if (changes.empty()) return 0;
  std::sort(changes.begin(), changes.end(), [](const TChange& a, const TChange& b) {
    return a.Record->ChangeOrder < b.Record->ChangeOrder;
  });

  TDBConnection& conn = *FProvider->DataSet().Connection();
  // A transaction of its own only when the caller has none open; inside the caller's, a
  // savepoint undoes just the apply's statements where the database has them. One statement
  // is undone by the database itself when it fails, so it needs none.
  std::optional<TTransacao> transacao;
  // The dataset opens its own transaction only when the connection has none open.
  if (!conn.InTransaction()) transacao.emplace(conn);
  // A savepoint is used only inside the caller's transaction, only when there is more than one
  // statement, and only where the database supports savepoints.
  const bool savepoint =
      !transacao && changes.size() > 1 && conn.getConnection()->SupportsSavepoints();
  auto run = [&](const std::string& pText) {
    conn.ExecuteStatement(TSQLStatement{pText, {}, pText});
  };
  try {
    if (savepoint) run(std::string("savepoint ") + SavepointName);
    for (const TChange& c : changes) ApplyOne(conn, *c.Record, c.IsDelete);
    if (savepoint) run(std::string("release savepoint ") + SavepointName);
  } catch (const std::exception&) {
    if (savepoint) {
      // A failed rollback is ignored so that the first error is the one rethrown.
      try {
        run(std::string("rollback to savepoint ") + SavepointName);
      } catch (const std::exception&) {
      }
    }
    // An own transaction is left uncommitted, and the rows keep their pending status because the
    // reset below is skipped.
    throw;
  }
  // The changes are only made final here, after every statement has succeeded.
  if (transacao) transacao->Commit();
  FDeleted.clear();
  for (auto& r : FRows) {
    r->Original = r->Values;
    r->Status = TStatus::Unmodified;
    // After a successful apply every row is Unmodified with no assigned fields, so the next apply
    // sends only new changes.
    r->Assigned.assign(FFields.size(), false);
  }
  return 0;
}
