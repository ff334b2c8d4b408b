#pragma once

#include <algorithm>
#include <cstdint>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "common/uException.h"

// What a failure the database reported means to the layers above the driver; each
// driver tells it from its own codes.
enum class TDatabaseErrorKind {
  Other,
  UnknownTable,   // the statement names a table the database does not have
  UnknownColumn,  // the statement names a column its table does not have
  LockConflict,   // another transaction holds the row, or changed it first
};

// A failure the database reported: its message as the driver has always given it, with
// the codes it came with (Firebird: the gds codes of the status vector; MySQL: the error
// number; ODBC: the native code of each diagnostic record).
class EDatabaseError : public Exception {
public:
  EDatabaseError(const std::string& pMessage, TDatabaseErrorKind pKind, std::vector<int64_t> pCodes)
      : Exception(pMessage), FKind(pKind), FCodes(std::move(pCodes)) {}

  TDatabaseErrorKind Kind() const { return FKind; }
  const std::vector<int64_t>& Codes() const { return FCodes; }
  bool HasCode(int64_t pCode) const {
    return std::find(FCodes.begin(), FCodes.end(), pCode) != FCodes.end();
  }
  bool UnknownTable() const { return FKind == TDatabaseErrorKind::UnknownTable; }
  bool UnknownColumn() const { return FKind == TDatabaseErrorKind::UnknownColumn; }

private:
  TDatabaseErrorKind FKind;
  std::vector<int64_t> FCodes;
};

// Raises pPrefix followed by the message of pError. A database failure stays one, with
// its kind and codes, so that a layer's prefix does not hide what the database said.
[[noreturn]] inline void RaiseWithPrefix(const std::string& pPrefix, const std::exception& pError) {
  if (const auto* db = dynamic_cast<const EDatabaseError*>(&pError))
    throw EDatabaseError(pPrefix + db->what(), db->Kind(), db->Codes());
  throw Exception(pPrefix + pError.what());
}
