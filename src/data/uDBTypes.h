#pragma once

// Database kind, in the order the stored settings number them.
enum class TTypeBase {
  tbNull,
  tbFirebird,
  tbMySQL,
  tbOracle,
  tbMSSQL,
  tbODBC,
  tbMySQLDevartDirect,
  tbFirebirdDevart
};

// Data-access driver. Only DbExpress (this build's native drivers) works.
enum class TDriver { DbExpress, FireDacDriver, InterBase };

// How a dataset's changes locate their rows when applied.
enum class TUpdateMode { upWhereAll, upWhereChanged, upWhereKeyOnly };

enum class TFieldType {
  ftUnknown,
  ftString,
  ftFixedChar,
  ftWideString,
  ftSmallint,
  ftInteger,
  ftWord,
  ftByte,
  ftLargeint,
  ftBoolean,
  ftFloat,
  ftCurrency,
  ftBCD,
  ftFMTBcd,
  ftDate,
  ftTime,
  ftDateTime,
  ftTimeStamp,
  ftBlob,
  ftMemo,
  ftWideMemo,
  ftTypedBinary,
  ftBytes,
  ftVarBytes
};

const char* FieldTypeName(TFieldType pType);
