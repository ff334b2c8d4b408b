#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/uBaseData.h"
#include "data/uCustomAttributes.h"
#include "data/uDataPacket.h"

class TDBConnection;
class TClientDataSet;
class TField;
class ICommand;

// Loads and saves records by their descriptors, and draws keys from the counter table
// CONTROLE of whichever database the record lives in. Keys are 64-bit throughout.
class TFactorySQL {
public:
  // None when no row has the key.
  static std::unique_ptr<TBaseData> Load(int64_t pKey, TDBConnection& pConn,
                                         const TClassInfo& pClass);
  template <class T>
  static std::unique_ptr<T> Load(int64_t pKey, TDBConnection& pConn) {
    return std::unique_ptr<T>(static_cast<T*>(Load(pKey, pConn, T::ClassInfo()).release()));
  }

  // Writes the record and its children; starts no transaction of its own.
  static bool Save(TBaseData* pRecord, TDBConnection& pConn, const std::string& pForeignKey = {},
                   int64_t pForeignValue = 0);

  // The records with the given keys, or those of pDataSet, or of pSQL; with none of
  // them, an empty list.
  template <class T>
  static std::unique_ptr<TObjectList<T>> LoadList(const std::vector<int64_t>& pKeys,
                                                  TDBConnection& pConn,
                                                  TClientDataSet* pDataSet = nullptr,
                                                  const std::string& pSQL = {}) {
    auto list = std::make_unique<TObjectList<T>>();
    LoadListInto(*list, T::ClassInfo(), pKeys, pConn, pDataSet, pSQL);
    return list;
  }
  static void LoadListInto(IRecordList& pList, const TClassInfo& pClass,
                           const std::vector<int64_t>& pKeys, TDBConnection& pConn,
                           TClientDataSet* pDataSet, const std::string& pSQL);

  // The key is committed in a transaction of its own, so it stays drawn whatever the
  // caller's work does. With pInCallerTransaction it is drawn in the calling thread's open
  // transaction instead: one commit less, for a caller whose transaction is short and
  // writes nothing but the row that takes the key (the counter row stays locked until
  // that transaction ends).
  static int64_t GetID(const std::string& pTable, const std::string& pColumn, TDBConnection& pConn,
                       bool pInCallerTransaction = false);
  static void SetID(const std::string& pTable, const std::string& pColumn, TDBConnection& pConn,
                    int64_t pKey);

  // False only when the database reports the table (or column) unknown; any other failure
  // is raised with the database's message.
  static bool TableExists(const std::string& pTable, TDBConnection& pConn);
  static bool FieldExists(const std::string& pTable, const std::string& pColumn,
                          TDBConnection& pConn);
  // Makes pTable with the statement pCreate when the database lacks it (on first use); a
  // concurrent first use that makes it first is no error. Any other failure raises pFailure
  // followed by a line break and the database's message.
  static void CreateTableIfAbsent(TDBConnection& pConn, const std::string& pTable,
                                  const std::string& pCreate, const std::string& pFailure);

  static bool Insert(TBaseData& pRecord, TDBConnection& pConn);
  static bool Delete(const TClassInfo& pClass, int64_t pKey, TDBConnection& pConn);
  // The statements behind Insert and Delete. Every value is a bound parameter; only table
  // and column names, which come from the descriptors, are part of the text.
  // Insert of every mapped column of the record, as it stands (the key included).
  static std::shared_ptr<ICommand> GetInsertCommand(TBaseData& pRecord, TDBConnection& pConn);
  // Delete of the rows of pTable whose pColumn holds pKey.
  static std::shared_ptr<ICommand> GetDeleteCommand(const std::string& pTable,
                                                    const std::string& pColumn, int64_t pKey,
                                                    TDBConnection& pConn);
  // The value the insert binds for one column of a property; a record-valued property
  // whose record has no key yet saves that record first.
  static Variant GetValueSQL(const TPropertyInfo& pProp, const DBFieldInfo& pField,
                             TBaseData& pRecord, TDBConnection& pConn);
  static TDataPacket GetAll(const TClassInfo& pClass, TDBConnection& pConn);
  static bool SynchronizeTable(TBaseData& pRecord, TDBConnection& pConn);

  static std::string getTableName(const TBaseData& pRecord);
  static std::string getKeyFieldName(const TBaseData& pRecord);
  static int64_t getKeyValue(const TBaseData& pRecord);
  static void setKeyValue(TBaseData& pRecord, int64_t pKey);
  static const TPropertyInfo& getPropertyKey(const TBaseData& pRecord);
  static std::unique_ptr<TBaseData> CreateObj(const TClassInfo& pClass);
  // Editable, changes located by the key column only (the caller names it).
  static std::unique_ptr<TClientDataSet> getClientDataSet(TDBConnection& pConn);

  static std::string KeyFieldName(const TClassInfo& pClass);

  // Column setters for a row being edited: NULL for text that is blank after trimming,
  // for 0 and for 0.0; otherwise the value as given.
  static void SetFieldString(TField& pField, const std::string& pValue);
  static void SetFieldInteger(TField& pField, int64_t pValue);
  static void SetFieldDouble(TField& pField, double pValue);
};

// Copies the current row of a dataset into a record, property by property, by the
// column and declared type of each property's field info; columns the dataset lacks are
// skipped.
void CDSToProperty(TClientDataSet& pCDS, TBaseData& pObj);
