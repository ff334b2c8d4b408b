#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/uVariant.h"
#include "data/uDBTypes.h"

struct TFieldDef {
  std::string Name;  // the column's name in the result (its alias)
  TFieldType DataType = TFieldType::ftUnknown;
  int Size = 0;       // characters for text, bytes for binary
  int Precision = 0;  // digits of a scaled number
  int Scale = 0;      // decimals of a scaled number
  bool Required = false;
  std::string TableName;   // origin table, when the column comes from one
  std::string ColumnName;  // origin column
};

// Case-insensitive lookup of a column by name; -1 when absent.
int IndexOfField(const std::vector<TFieldDef>& pFields, std::string_view pName);

// The whole result of a query, held in memory: the column descriptions and every row.
// A dataset loads it; ExecuteReader returns it.
struct TDataPacket {
  std::vector<TFieldDef> Fields;
  std::vector<std::vector<Variant>> Rows;

  // Case-insensitive lookup by column name; -1 when absent.
  int IndexOf(const std::string& pName) const;
  // Raises Exception naming the column when absent.
  const Variant& Value(size_t pRow, const std::string& pName) const;
  size_t RecordCount() const { return Rows.size(); }
};
