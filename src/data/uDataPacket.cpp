/*
 * Looks up values in a query result by column name, ignoring case, and gives the text name of each
 * field type.
 */
#include "data/uDataPacket.h"

#include "common/uException.h"
#include "common/uTextoAscii.h"

const char* FieldTypeName(TFieldType pType) {
  static constexpr const char* Names[] = {
      "ftUnknown", "ftString", "ftFixedChar", "ftWideString",  "ftSmallint", "ftInteger",
      "ftWord",    "ftByte",   "ftLargeint",  "ftBoolean",     "ftFloat",    "ftCurrency",
      "ftBCD",     "ftFMTBcd", "ftDate",      "ftTime",        "ftDateTime", "ftTimeStamp",
      "ftBlob",    "ftMemo",   "ftWideMemo",  "ftTypedBinary", "ftBytes",    "ftVarBytes"};
  // Names must stay in TFieldType's enumerator order, because the enum's integer value is the
  // index into it.
  return Names[static_cast<int>(pType)];
}

int IndexOfField(const std::vector<TFieldDef>& pFields, std::string_view pName) {
  for (size_t i = 0; i < pFields.size(); ++i)
    if (SameTextAscii(pFields[i].Name, pName)) return static_cast<int>(i);
  return -1;
}

int TDataPacket::IndexOf(const std::string& pName) const { return IndexOfField(Fields, pName); }

const Variant& TDataPacket::Value(size_t pRow, const std::string& pName) const {
  const int i = IndexOf(pName);
  // The column is checked before the row, so an unknown column raises even on an empty packet.
  if (i < 0) throw Exception("Campo '" + pName + "' não encontrado");
  if (pRow >= Rows.size()) throw Exception("Registro " + std::to_string(pRow) + " não existe");
  return Rows[pRow][static_cast<size_t>(i)];
}
