#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/uVariant.h"
#include "data/uDBTypes.h"
#include "data/uDataPacket.h"

class TDBConnection;
class TDBCommand;
class TClientDataSet;

// A query on a connection, run when a provider asks for its rows.
class TSQLDataSet {
public:
  explicit TSQLDataSet(TDBConnection* pConn);
  ~TSQLDataSet();

  TDBConnection* Connection() const { return FConn; }
  void SetCommandText(const std::string& pValue);
  std::string CommandText() const;
  void SetParam(const std::string& pName, const Variant& pValue);
  void ClearParams();
  // Runs the query in the calling thread's current transaction.
  TDataPacket Open();

private:
  TDBConnection* FConn;  // not owned
  std::unique_ptr<TDBCommand> FCommand;
};

// Feeds a client dataset from its SQL dataset and writes the dataset's changes back:
// INSERT, UPDATE and DELETE located as the update mode says.
class TDataSetProvider {
public:
  TDataSetProvider(std::unique_ptr<TSQLDataSet> pDataSet, TUpdateMode pUpdateMode);

  TSQLDataSet& DataSet() const { return *FDataSet; }
  TUpdateMode UpdateMode() const { return FUpdateMode; }
  void SetUpdateMode(TUpdateMode pValue) { FUpdateMode = pValue; }

private:
  std::unique_ptr<TSQLDataSet> FDataSet;
  TUpdateMode FUpdateMode;
};

enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

// One column of a client dataset; reads and writes the current record.
class TField {
public:
  TField(TClientDataSet* pDataSet, size_t pIndex, TFieldDef pDef);

  const std::string& FieldName() const { return FDef.Name; }
  TFieldType DataType() const { return FDef.DataType; }
  int Size() const { return FDef.Size; }
  const TFieldDef& Def() const { return FDef; }
  size_t Index() const { return FIndex; }

  // Whether the column takes part in generated statements (false for computed columns
  // or columns of other tables), and in the key.
  bool InUpdate = true;
  bool InWhere = true;
  bool InKey = false;

  Variant Value() const;
  bool IsNull() const { return Value().IsNull(); }
  std::string AsString() const { return Value().AsString(); }
  int32_t AsInteger() const { return Value().AsInteger(); }
  int64_t AsLargeInt() const { return Value().AsInt64(); }
  double AsFloat() const { return Value().AsFloat(); }
  TDateTime AsDateTime() const { return Value().AsDateTime(); }
  bool AsBoolean() const { return Value().AsBoolean(); }
  TBytes AsBytes() const { return Value().AsBytes(); }
  // The value as it was loaded (or last applied).
  Variant OldValue() const;

  // Converted to the column's type; the dataset must be in edit or insert state.
  void SetValue(const Variant& pValue);
  void Clear() { SetValue(Variant()); }

private:
  TClientDataSet* FDataSet;
  size_t FIndex;
  TFieldDef FDef;
};

// An in-memory table with a cursor, loaded from a data packet or through a provider,
// whose edits are kept as a change log until ApplyUpdates writes them back.
class TClientDataSet {
public:
  TClientDataSet();
  explicit TClientDataSet(std::shared_ptr<TDataSetProvider> pProvider);
  ~TClientDataSet();

  TClientDataSet(const TClientDataSet&) = delete;
  TClientDataSet& operator=(const TClientDataSet&) = delete;

  // The query that Open runs through the provider; ":NAME" parameters are bound.
  void SetCommandText(const std::string& pValue);
  std::string CommandText() const { return FCommandText; }
  void SetParam(const std::string& pName, const Variant& pValue);
  void ClearParams();

  void Open();
  void Close();
  bool Active() const { return FState != TDataSetState::dsInactive; }
  TDataSetState State() const { return FState; }

  // Loads a packet (such as ExecuteReader's), replacing what was there.
  void SetData(TDataPacket pPacket);
  // The current rows, edits included.
  TDataPacket Data() const;
  // An empty table with the given columns, ready for Append.
  void CreateDataSet(std::vector<TFieldDef> pFields);
  // No rows and no changes left, the columns kept: ready for Append again.
  void EmptyDataSet();

  // Where changes go: the table (defaults to the columns' origin table) and the key
  // columns ("A;B"), needed by the key and changed-columns modes.
  void SetUpdateTable(const std::string& pTable) { FUpdateTable = pTable; }
  void SetKeyFields(const std::string& pFields);
  std::string UpdateTable() const;
  // Columns ("A;B") read back from the database with each insert or update that
  // ApplyUpdates writes, so the record holds what the table's defaults and triggers made
  // of them; columns the dataset lacks are left out. Where the database cannot return them
  // with the statement, they are read by the key after it.
  void SetRefreshFields(const std::string& pFields);

  void First();
  void Next();
  void Prior();
  void Last();
  bool Eof() const { return FEof; }
  bool Bof() const { return FBof; }
  int RecordCount() const { return static_cast<int>(FRows.size()); }
  int RecNo() const { return FRows.empty() ? 0 : static_cast<int>(FCursor) + 1; }
  bool IsEmpty() const { return FRows.empty(); }
  // Fields separated by ';', one value each; text compares case-insensitively on request.
  bool Locate(const std::string& pFields, const std::vector<Variant>& pValues,
              bool pCaseInsensitive = false);

  size_t FieldCount() const { return FFields.size(); }
  TField& Fields(size_t pIndex) { return *FFields.at(pIndex); }
  TField* FindField(const std::string& pName);
  // Raises when the dataset has no such column.
  TField& FieldByName(const std::string& pName);

  void Edit();
  void Append();
  void Insert();
  void Post();
  void Cancel();
  void Delete();

  // Records changed, added or deleted since the last load or apply.
  int ChangeCount() const;
  // Writes the change log in the caller's transaction (or one of its own when the
  // thread has none). Stops at the first error and raises it; the writes of this call
  // are then undone and the change log is kept. Returns the number of errors (0).
  int ApplyUpdates(int pMaxErrors);
  void CancelUpdates();

private:
  friend class TField;
  enum class TStatus { Unmodified, Modified, Inserted };
  struct TRecord {
    std::vector<Variant> Values;
    std::vector<Variant> Original;
    std::vector<bool> Assigned;
    TStatus Status = TStatus::Unmodified;
    uint64_t ChangeOrder = 0;
  };

  void RequireActive() const;
  void RequireBrowse(const char* pWhat) const;
  void BuildFields(const std::vector<TFieldDef>& pDefs);
  void SetCursor(size_t pIndex);
  const Variant& CurrentValue(size_t pField) const;
  void WriteCurrent(size_t pField, const Variant& pValue);
  void ApplyOne(TDBConnection& pConn, TRecord& pRecord, bool pDelete);
  // pRecord's refresh columns as the database holds them after its statement ran.
  void ReadBack(TDBConnection& pConn, TRecord& pRecord, const std::vector<size_t>& pKeys);
  std::vector<size_t> KeyIndexes() const;
  std::vector<size_t> RefreshIndexes() const;

  std::shared_ptr<TDataSetProvider> FProvider;
  std::string FCommandText;
  std::vector<std::pair<std::string, Variant>> FParams;
  std::vector<std::unique_ptr<TField>> FFields;
  std::unordered_map<std::string, size_t> FFieldIndex;  // upper-cased name: first such field
  std::vector<std::shared_ptr<TRecord>> FRows;
  std::vector<std::shared_ptr<TRecord>> FDeleted;
  std::shared_ptr<TRecord> FBuffer;  // the record being edited or inserted
  size_t FCursor = 0;
  bool FEof = true, FBof = true;
  TDataSetState FState = TDataSetState::dsInactive;
  std::string FUpdateTable;
  std::vector<std::string> FKeyFields;
  std::vector<std::string> FRefreshFields;
  uint64_t FNextChange = 0;
};

// A value converted to what a column of the given type holds.
Variant ConvertToFieldType(const Variant& pValue, TFieldType pType);
