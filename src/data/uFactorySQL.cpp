#include "data/uFactorySQL.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <set>
#include <strings.h>
#include <thread>

#include "common/uException.h"
#include "data/uClientDataSet.h"
#include "data/uDBCommand.h"
#include "data/uDBConnection.h"

namespace {

constexpr int MaxAttempts = 10'000;
constexpr auto AttemptPause = std::chrono::milliseconds(10);
constexpr size_t DeleteChunk = 500;  // well under Firebird's 1,500 values in one IN list

bool SameName(const std::string& a, const std::string& b) {
  return strcasecmp(a.c_str(), b.c_str()) == 0;
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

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
  if (IsTextType(pDeclared)) return Variant(pField.AsString());
  if (IsDateType(pDeclared)) return Variant(pField.AsDateTime());
  switch (pDeclared) {
    case TFieldType::ftInteger: return Variant(pField.AsInteger());
    case TFieldType::ftLargeint: return Variant(pField.AsLargeInt());
    case TFieldType::ftBoolean: return Variant(pField.AsString() == "S");
    case TFieldType::ftFloat:
    case TFieldType::ftFMTBcd: return Variant(pField.AsFloat());
    case TFieldType::ftBlob:
      if (pWithBlob) return Variant(pField.AsBytes());
      return std::nullopt;
    case TFieldType::ftTypedBinary: return Variant(pField.AsBytes());
    default: return std::nullopt;
  }
}

void SetProperty(const TPropertyInfo& p, TBaseData& r, const Variant& v) {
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
  if (!pParam.empty()) cds->SetParam(pParam, pValue);
  cds->Open();
  return cds;
}

int64_t Execute(TDBConnection& pConn, const std::string& pSQL,
                const std::vector<std::pair<std::string, Variant>>& pParams) {
  ICommandPtr cmd = pConn.CreateCommand();
  cmd->SetCommandText(pSQL);
  for (const auto& [name, value] : pParams) cmd->SetParam(name, value);
  return cmd->ExecuteCommand();
}

TDataPacket Query(TDBConnection& pConn, const std::string& pSQL,
                  const std::vector<std::pair<std::string, Variant>>& pParams) {
  ICommandPtr cmd = pConn.CreateCommand();
  cmd->SetCommandText(pSQL);
  for (const auto& [name, value] : pParams) cmd->SetParam(name, value);
  return cmd->ExecuteReader();
}

void FillList(IRecordList& pList, const TClassInfo& pClass, TClientDataSet& pCDS) {
  for (pCDS.First(); !pCDS.Eof(); pCDS.Next()) {
    std::unique_ptr<TBaseData> item = TFactorySQL::CreateObj(pClass);
    CDSToProperty(pCDS, *item);
    pList.Add(std::move(item));
  }
}

// Creates CONTROLE on first use. A concurrent first use may create it first: that is
// not an error.
void EnsureControle(TDBConnection& pConn) {
  if (TFactorySQL::TableExists("CONTROLE", pConn)) return;
  const int id = pConn.StarTransaction();
  try {
    Execute(pConn,
            "create table CONTROLE (CONTABELA varchar(50) not null, CONCAMPO varchar(50) not null, "
            "CONVALOR bigint not null, CONMAXVALOR bigint not null, "
            "constraint PK_CONTROLE primary key (CONTABELA, CONCAMPO))",
            {});
    pConn.Commit(id);
  } catch (const std::exception& e) {
    const std::string message = e.what();
    try {
      pConn.Rollback(id);
    } catch (const std::exception&) {
    }
    if (TFactorySQL::TableExists("CONTROLE", pConn)) return;
    throw Exception(std::string("Erro ao criar tabela de controle de códigos: ") + CR + message);
  }
}

struct TCounter {
  int64_t Value;
  int64_t Max;
};

std::optional<TCounter> ReadCounter(TDBConnection& pConn, const std::string& pTable,
                                    const std::string& pColumn) {
  const auto read = [&] {
    return Query(pConn,
                 "select CONVALOR, CONMAXVALOR from CONTROLE "
                 "where CONTABELA = :T and CONCAMPO = :C",
                 {{"T", Upper(pTable)}, {"C", Upper(pColumn)}});
  };
  TDataPacket p;
  try {
    p = read();
  } catch (const std::exception&) {
    // Most likely a database without CONTROLE yet; anything else fails again below.
    EnsureControle(pConn);
    p = read();
  }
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
    for (int attempt = 0;; ++attempt) {
      if (attempt > 0) std::this_thread::sleep_for(AttemptPause);
      if (pAttempt(attempt)) break;
    }
  };
  if (pInCallerTransaction && pConn.InTransaction()) {
    loop();
    return;
  }
  const int id = pConn.StarTransaction();
  try {
    loop();
    pConn.Commit(id);
  } catch (const std::exception& e) {
    const std::string message = e.what();
    try {
      pConn.Rollback(id);
    } catch (const std::exception&) {
    }
    throw Exception(message);
  }
}

// One store of the counter: true when it went through; on the last attempt a failure
// raises pFailure + the database's message.
template <class F>
bool TryStore(int pAttempt, const std::string& pFailure, F&& pStore) {
  std::string error;
  try {
    if (pStore()) return true;
    error = "o registro foi alterado por outra execução";
  } catch (const std::exception& e) {
    error = e.what();
  }
  if (pAttempt >= MaxAttempts) throw Exception(pFailure + " com a menssagem: " + CR + error);
  return false;
}

void InsertCounter(TDBConnection& pConn, const std::string& pTable, const std::string& pColumn,
                   int64_t pValue) {
  Execute(pConn,
          "insert into CONTROLE (CONTABELA, CONCAMPO, CONVALOR, CONMAXVALOR) "
          "values (:T, :C, :V, 0)",
          {{"T", Upper(pTable)}, {"C", Upper(pColumn)}, {"V", pValue}});
}

std::string InsertFailure(const std::string& pTable) {
  return "Erro ao inserir o primeiro valor da chave na tabela de controle referente a tabela " +
         pTable;
}

}  // namespace

// --- attribute readers -----------------------------------------------------------------

std::string TFactorySQL::KeyFieldName(const TClassInfo& pClass) {
  const TPropertyInfo* key = pClass.KeyProperty();
  if (!key || key->Fields.empty()) return {};
  return key->Fields.front().Name;
}

std::string TFactorySQL::getTableName(const TBaseData& pRecord) {
  return Upper(pRecord.GetClassInfo().TableName);
}

std::string TFactorySQL::getKeyFieldName(const TBaseData& pRecord) {
  return KeyFieldName(pRecord.GetClassInfo());
}

int64_t TFactorySQL::getKeyValue(const TBaseData& pRecord) {
  const TPropertyInfo* key = pRecord.GetClassInfo().KeyProperty();
  if (!key) throw Exception("Não foi localizado o Custom Atribute KeyField na Classe Modelo!");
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
  if (!pClass.Create) return nullptr;
  return pClass.Create();
}

std::unique_ptr<TClientDataSet> TFactorySQL::getClientDataSet(TDBConnection& pConn) {
  return pConn.CreateCommand()->GetClientDataSet(TUpdateMode::upWhereKeyOnly);
}

bool TFactorySQL::SynchronizeTable(TBaseData&, TDBConnection&) { return false; }

bool TFactorySQL::TableExists(const std::string& pTable, TDBConnection& pConn) {
  try {
    Query(pConn, "Select 1 from " + pTable + " where 1=2", {});
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TFactorySQL::FieldExists(const std::string& pTable, const std::string& pColumn,
                              TDBConnection& pConn) {
  try {
    Query(pConn, "Select " + pColumn + " from " + pTable + " where 1=2", {});
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// --- Load ------------------------------------------------------------------------------

std::unique_ptr<TBaseData> TFactorySQL::Load(int64_t pKey, TDBConnection& pConn,
                                             const TClassInfo& pClass) {
  if (pKey <= 0) throw Exception("Código não pode ser menor ou igual a zero -> " + pClass.ClassName);
  std::unique_ptr<TBaseData> record = CreateObj(pClass);
  if (!record) throw Exception("A classe " + pClass.ClassName + " não pode ser criada");
  const std::string table = Upper(pClass.TableName);
  const std::string keyColumn = KeyFieldName(pClass);
  auto cds = OpenQuery(pConn, "Select * From " + table + " where " + keyColumn + " = :KEYVALUE",
                       "KEYVALUE", pKey);
  if (cds->IsEmpty()) return nullptr;

  for (const TPropertyInfo& p : pClass.Properties) {
    for (const DBFieldInfo& f : p.Fields) {
      TField& column = cds->FieldByName(f.Name);
      if (p.Kind == TPropKind::Record) {
        const TClassInfo& childClass = p.ObjectClass();
        p.SetRecord(*record, Load(column.AsLargeInt(), pConn, childClass));
      } else if (auto v = ColumnValue(column, f.FieldType, /*pWithBlob=*/true)) {
        SetProperty(p, *record, *v);
      }
    }
  }

  for (const TPropertyInfo& p : pClass.Properties) {
    if (!p.Relation) continue;
    const DBRelationInfo& rel = *p.Relation;
    const TClassInfo& childClass = rel.T();
    const std::string childTable = Upper(childClass.TableName);
    std::unique_ptr<TClientDataSet> rows;
    if (rel.RelationType == TRelationships::trNN) {
      const std::string childKey = KeyFieldName(childClass);
      rows = OpenQuery(pConn,
                       "Select T.* From " + childTable + " T join " + rel.RelationTableName +
                           " L on L." + childKey + " = T." + childKey + " where L." + keyColumn +
                           " = :KEYVALUE",
                       "KEYVALUE", pKey);
    } else {
      rows = OpenQuery(pConn,
                       "Select * From " + childTable + " where " + rel.RelationFieldName +
                           " = :KEYVALUE",
                       "KEYVALUE", pKey);
    }
    if (rel.RelationType == TRelationships::tr11) {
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
  const std::string table = Upper(pClass.TableName);
  const std::string keyColumn = KeyFieldName(pClass);
  std::unique_ptr<TClientDataSet> own;
  TClientDataSet* cds = pDataSet;
  if (!cds) {
    own = getClientDataSet(pConn);
    cds = own.get();
  }
  if (!cds->Active()) {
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
      cds->SetCommandText("Select * From " + table + " where 1=2");
    }
    cds->Open();
  }
  FillList(pList, pClass, *cds);
}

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

bool TFactorySQL::Save(TBaseData* pRecord, TDBConnection& pConn, const std::string& pForeignKey,
                       int64_t pForeignValue) {
  if (!pRecord) throw Exception("objeto não instanciado!");
  TBaseData& record = *pRecord;
  const TClassInfo& info = record.GetClassInfo();
  const int64_t key = getKeyValue(record);
  const std::string keyColumn = getKeyFieldName(record);
  const std::string table = getTableName(record);

  auto cds = getClientDataSet(pConn);
  cds->SetUpdateTable(table);
  cds->SetKeyFields(keyColumn);
  cds->SetCommandText("Select * From " + table + " where " + keyColumn + " = :KEYVALUE");
  cds->SetParam("KEYVALUE", key);
  cds->Open();

  const bool isNew = cds->IsEmpty() || key == 0;
  if (isNew) {
    cds->Append();
    TField& keyField = cds->FieldByName(keyColumn);
    if (key > 0) {
      keyField.SetValue(key);
      SetID(table, keyColumn, pConn, key);
    } else {
      keyField.SetValue(GetID(table, keyColumn, pConn));
    }
    setKeyValue(record, keyField.AsLargeInt());
  } else {
    cds->Edit();
  }

  for (const TPropertyInfo& p : info.Properties) {
    if (p.ReadOnly) continue;
    for (const DBFieldInfo& f : p.Fields) {
      if (SameName(f.Name, keyColumn)) continue;
      TField& column = cds->FieldByName(f.Name);
      switch (p.Kind) {
        case TPropKind::Record:
          if (f.FieldType != TFieldType::ftBlob) {
            if (TBaseData* child = p.GetRecord(record)) {
              if (getKeyValue(*child) <= 0) Save(child, pConn);
              column.SetValue(getKeyValue(*child));
            }
          }
          break;
        case TPropKind::MemoryStream:
          if (f.FieldType == TFieldType::ftBlob) column.SetValue(p.Get(record));
          break;
        case TPropKind::StringStream: column.SetValue(p.Get(record).AsBytes()); break;
        case TPropKind::List: break;
        case TPropKind::Boolean:
        case TPropKind::Enumeration: {
          const int32_t ordinal = p.Get(record).AsInteger();
          if (f.FieldType == TFieldType::ftBoolean) {
            column.SetValue(ordinal != 0 ? "S" : "N");
          } else if (f.FieldType == TFieldType::ftFixedChar ||
                     f.FieldType == TFieldType::ftWideString) {
            if (p.Kind == TPropKind::Boolean)
              column.SetValue(ordinal != 0 ? "True" : "False");
            else if (ordinal >= 0 && static_cast<size_t>(ordinal) < p.EnumNames.size())
              column.SetValue(p.EnumNames[static_cast<size_t>(ordinal)]);
          }
          break;
        }
        default: {
          column.SetValue(p.Get(record));
          if (!p.NullIfZero) break;
          const Variant now = column.Value();
          bool empty = now.IsNull();
          switch (f.FieldType) {
            case TFieldType::ftInteger:
            case TFieldType::ftFloat:
            case TFieldType::ftCurrency:
            case TFieldType::ftByte:
              try {
                empty = empty || now.AsFloat() == 0;
              } catch (const Exception&) {
              }
              break;
            case TFieldType::ftString:
            case TFieldType::ftMemo:
            case TFieldType::ftWideString: empty = empty || now.AsString().empty(); break;
            case TFieldType::ftDate:
            case TFieldType::ftDateTime:
            case TFieldType::ftTimeStamp:
              empty = empty || (now.Kind() == Variant::TKind::DateTime &&
                                now.Get<TDateTime>().IsEmpty());
              break;
            default: empty = false; break;
          }
          if (empty) column.Clear();
        }
      }
    }
  }

  if (!pForeignKey.empty() && pForeignValue > 0) cds->FieldByName(pForeignKey).SetValue(pForeignValue);
  cds->Post();
  cds->ApplyUpdates(0);

  const int64_t parentKey = getKeyValue(record);
  for (const TPropertyInfo& p : info.Properties) {
    if (!p.Relation) continue;
    const DBRelationInfo& rel = *p.Relation;
    const std::string noField =
        "Informe o valor para RelationFieldName para o Custom atributo DBRelationInfo da "
        "Propriedade " + p.Name;
    switch (rel.RelationType) {
      case TRelationships::tr1N: {
        if (rel.RelationFieldName.empty()) throw Exception(noField);
        IRecordList* list = p.GetList ? p.GetList(record) : nullptr;
        // A list the record never held was not loaded: its rows are left alone.
        if (!list) break;
        const TClassInfo& childClass = rel.T();
        const std::string childTable = Upper(childClass.TableName);
        const std::string childKey = KeyFieldName(childClass);
        if (list->Count() == 0) {
          Execute(pConn, "delete from " + childTable + " where " + rel.RelationFieldName + " = :K",
                  {{"K", parentKey}});
          break;
        }
        std::set<int64_t> kept{0};
        for (size_t i = 0; i < list->Count(); ++i) {
          TBaseData* item = list->Item(i);
          if (!item) continue;
          Save(item, pConn, rel.RelationFieldName, parentKey);
          kept.insert(getKeyValue(*item));
        }
        // Delete the other children by key, a bounded number at a time.
        const TDataPacket existing =
            Query(pConn,
                  "select " + childKey + " from " + childTable + " where " +
                      rel.RelationFieldName + " = :K",
                  {{"K", parentKey}});
        std::vector<int64_t> gone;
        for (const auto& row : existing.Rows)
          if (!kept.count(row[0].AsInt64())) gone.push_back(row[0].AsInt64());
        for (size_t start = 0; start < gone.size(); start += DeleteChunk) {
          std::vector<std::pair<std::string, Variant>> params{{"K", parentKey}};
          std::string in;
          for (size_t i = start; i < std::min(gone.size(), start + DeleteChunk); ++i) {
            const std::string name = "D" + std::to_string(i - start);
            in += (in.empty() ? ":" : ", :") + name;
            params.emplace_back(name, gone[i]);
          }
          Execute(pConn,
                  "delete from " + childTable + " where " + rel.RelationFieldName + " = :K and " +
                      childKey + " in (" + in + ")",
                  params);
        }
        break;
      }
      case TRelationships::trNN: {
        if (rel.RelationTableName.empty())
          throw Exception(
              "Informe o valor para RelationTableName para o Custom atributo DBRelationInfo da "
              "Propriedade " + p.Name);
        if (rel.RelationFieldName.empty()) throw Exception(noField);
        IRecordList* list = p.GetList ? p.GetList(record) : nullptr;
        if (!list) break;
        try {
          const std::string itemKey = KeyFieldName(rel.T());
          Execute(pConn,
                  "delete from " + rel.RelationTableName + " where " + rel.RelationFieldName +
                      " = :K",
                  {{"K", parentKey}});
          for (size_t i = 0; i < list->Count(); ++i) {
            TBaseData* item = list->Item(i);
            if (!item) continue;
            Execute(pConn,
                    "insert into " + rel.RelationTableName + " (" + keyColumn + ", " + itemKey +
                        ") values (:P, :I)",
                    {{"P", parentKey}, {"I", getKeyValue(*item)}});
          }
        } catch (const std::exception& e) {
          throw Exception("Erro Fatal ao manipular a propriedade [" + p.Name + "] --> " + e.what());
        }
        break;
      }
      case TRelationships::tr11: {
        if (rel.RelationFieldName.empty()) throw Exception(noField);
        if (TBaseData* child = p.GetRecord ? p.GetRecord(record) : nullptr)
          Save(child, pConn, rel.RelationFieldName, parentKey);
        else
          Execute(pConn,
                  "delete from " + rel.RelationTableName + " where " + rel.RelationFieldName +
                      " = :K",
                  {{"K", parentKey}});
        break;
      }
    }
  }
  return true;
}

// --- counters --------------------------------------------------------------------------

int64_t TFactorySQL::GetID(const std::string& pTable, const std::string& pColumn,
                           TDBConnection& pConn, bool pInCallerTransaction) {
  int64_t newKey = 0;
  // In the caller's transaction on Firebird the usual draw is one statement; a missing
  // counter row or table, the maximum or a refused store take the general path.
  const bool oneStatement = pInCallerTransaction && pConn.InTransaction() &&
                            pConn.GetParameter() &&
                            pConn.GetParameter()->GetTypeBase() == TTypeBase::tbFirebird;
  CounterLoop(pConn, [&](int attempt) {
    if (oneStatement && attempt == 0) {
      try {
        const TDataPacket r =
            Query(pConn,
                  "update CONTROLE set CONVALOR = CONVALOR + 1 where CONTABELA = :T and "
                  "CONCAMPO = :C and (CONMAXVALOR <= 0 or CONVALOR < CONMAXVALOR) "
                  "returning CONVALOR",
                  {{"T", Upper(pTable)}, {"C", Upper(pColumn)}});
        if (!r.Rows.empty() && !r.Rows[0].empty() && !r.Rows[0][0].IsNull()) {
          newKey = r.Rows[0][0].AsInt64();
          return true;
        }
      } catch (const std::exception&) {
      }
    }
    if (auto counter = ReadCounter(pConn, pTable, pColumn)) {
      newKey = counter->Value + 1;
      if (counter->Max > 0 && counter->Max < newKey) throw Exception(MaxMessage(pTable, pColumn));
      // Stores only while CONVALOR still holds the value read: two draws never share a key.
      return TryStore(attempt, "Erro ao somar mais 1, no valor chave da tabela " + pTable, [&] {
        return Execute(pConn,
                       "update CONTROLE set CONVALOR = :NOVO where CONTABELA = :T and "
                       "CONCAMPO = :C and CONVALOR = :ATUAL",
                       {{"NOVO", newKey},
                        {"T", Upper(pTable)},
                        {"C", Upper(pColumn)},
                        {"ATUAL", counter->Value}}) == 1;
      });
    }
    const TDataPacket max =
        Query(pConn, "select max(" + pColumn + ") from " + pTable, {});
    newKey = max.Rows.empty() ? 1 : max.Rows[0][0].AsInt64() + 1;
    return TryStore(attempt, InsertFailure(pTable), [&] {
      InsertCounter(pConn, pTable, pColumn, newKey);
      return true;
    });
  }, pInCallerTransaction);
  return newKey;
}

void TFactorySQL::SetID(const std::string& pTable, const std::string& pColumn,
                        TDBConnection& pConn, int64_t pKey) {
  EnsureControle(pConn);
  CounterLoop(pConn, [&](int attempt) {
    if (auto counter = ReadCounter(pConn, pTable, pColumn)) {
      if (counter->Max > 0 && counter->Max < pKey) throw Exception(MaxMessage(pTable, pColumn));
      if (counter->Value >= pKey) return true;
      return TryStore(attempt,
                      "Erro ao atualizar a tabela controle, no valor chave da tabela " + pTable,
                      [&] {
                        return Execute(pConn,
                                       "update CONTROLE set CONVALOR = :NOVO where CONTABELA = :T "
                                       "and CONCAMPO = :C and CONVALOR = :ATUAL",
                                       {{"NOVO", pKey},
                                        {"T", Upper(pTable)},
                                        {"C", Upper(pColumn)},
                                        {"ATUAL", counter->Value}}) == 1;
                      });
    }
    return TryStore(attempt, InsertFailure(pTable), [&] {
      InsertCounter(pConn, pTable, pColumn, pKey);
      return true;
    });
  });
}

// --- Insert, Delete, GetAll ------------------------------------------------------------

bool TFactorySQL::Insert(TBaseData& pRecord, TDBConnection& pConn) {
  const TClassInfo& info = pRecord.GetClassInfo();
  const std::string table = getTableName(pRecord);
  const std::string keyColumn = getKeyFieldName(pRecord);
  setKeyValue(pRecord, GetID(table, keyColumn, pConn));
  std::string cols, marks;
  std::vector<std::pair<std::string, Variant>> params;
  for (const TPropertyInfo& p : info.Properties) {
    for (const DBFieldInfo& f : p.Fields) {
      Variant v;
      if (p.Kind == TPropKind::Record) {
        if (TBaseData* child = p.GetRecord(pRecord)) {
          if (getKeyValue(*child) <= 0) Save(child, pConn);
          v = getKeyValue(*child);
        }
      } else if (p.Kind == TPropKind::List) {
        continue;
      } else if (f.FieldType == TFieldType::ftBoolean) {
        v = Upper(p.Get(pRecord).AsString()) == "TRUE" ? "S" : "N";
      } else if (p.Kind == TPropKind::Enumeration) {
        const int32_t ordinal = p.Get(pRecord).AsInteger();
        if (ordinal >= 0 && static_cast<size_t>(ordinal) < p.EnumNames.size())
          v = Upper(p.EnumNames[static_cast<size_t>(ordinal)]);
      } else if (f.FieldType == TFieldType::ftTypedBinary) {
        v = Variant();
      } else {
        v = ConvertToFieldType(p.Get(pRecord), f.FieldType);
        if (f.FieldType == TFieldType::ftFMTBcd && !v.IsNull()) {
          const double scale = std::pow(10.0, f.DecimalPlaces);
          v = std::round(v.AsFloat() * scale) / scale;
        }
        if (v.Kind() == Variant::TKind::String && v.AsString().empty()) v = Variant();
      }
      const std::string name = "P" + std::to_string(params.size());
      cols += (cols.empty() ? "" : ", ") + f.Name;
      marks += (marks.empty() ? ":" : ", :") + name;
      params.emplace_back(name, v);
    }
  }
  return Execute(pConn, "insert into " + table + " (" + cols + ") values (" + marks + ")", params) > 0;
}

bool TFactorySQL::Delete(const TClassInfo& pClass, int64_t pKey, TDBConnection& pConn) {
  const std::string keyColumn = KeyFieldName(pClass);
  for (const TPropertyInfo& p : pClass.Properties) {
    if (!p.Relation) continue;
    const DBRelationInfo& rel = *p.Relation;
    if (rel.RelationType == TRelationships::trNN)
      Execute(pConn, "delete from " + rel.RelationTableName + " where " + keyColumn + " = :K",
              {{"K", pKey}});
    else
      Execute(pConn,
              "delete from " + Upper(rel.T().TableName) + " where " + rel.RelationFieldName + " = :K",
              {{"K", pKey}});
  }
  return Execute(pConn, "delete from " + Upper(pClass.TableName) + " where " + keyColumn + " = :K",
                 {{"K", pKey}}) > 0;
}

TDataPacket TFactorySQL::GetAll(const TClassInfo& pClass, TDBConnection& pConn) {
  return Query(pConn, "select * from " + Upper(pClass.TableName), {});
}
