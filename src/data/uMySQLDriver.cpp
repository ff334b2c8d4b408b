/*
 * Runs SQL statements on a MySQL or MariaDB server through the libmariadb client API. Each
 * statement is prepared, its parameters are bound from Variants, and every result row is turned
 * into Variants under field definitions taken from the column metadata. Each public call of
 * TMySQLConnection takes the TSession mutex and goes through TSession::Live, which reconnects a
 * dropped handle, and then TSession::Run, which prepares, executes and reads every result of the
 * statement. A lost server closes the handle and bumps Generation. A TMySQLTransaction keeps the
 * Generation it began under, so it can tell its own handle from a fresh one and refuse to commit
 * work the server has already undone. Open must come before StartTransaction, Execute or Query,
 * because Live throws while the session is not open.
 */
#include "data/uMySQLDriver.h"

#include <errmsg.h>
#include <mysql.h>
#include <mysqld_error.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>
#include <utility>
#include <vector>

#include "common/uException.h"
#include "data/uDatabaseError.h"

namespace {

// Compared with a field's charsetnr to tell binary columns from text columns that share the same
// wire type.
constexpr unsigned BinaryCharSet = 63;
constexpr unsigned long InlineBytes = 256;  // longer values are read in a second call
// Milliseconds in a day, used to split a TIME duration into whole days and a remainder for
// TimeStampToDateTime.
constexpr int64_t MsPerDay = 86'400'000;

// Messages shared by Live and the transaction checks.
constexpr const char* ClosedText = "Conexão fechada";
constexpr const char* LostText =
    "A conexão com o MySQL foi perdida e a transação foi desfeita pelo servidor";
constexpr const char* EndedText = "Transação já finalizada";

// Connect calls this before each mysql_init. The function-local once_flag makes sure that first
// connects from several connections at the same moment still run mysql_library_init only once.
void InitLibrary() {
  // Not thread-safe in the library: once, before any handle exists.
  static std::once_flag once;
  std::call_once(once, [] { mysql_library_init(0, nullptr, nullptr); });
}

// Errors after which the handle is of no further use: the client lost the server, or the server
// killed the connection. Fail, Command, Run and End check this to drop the handle, so the next
// Live connects afresh.
bool IsLost(unsigned pErrno) {
  return pErrno == CR_SERVER_GONE_ERROR || pErrno == CR_SERVER_LOST ||
         pErrno == ER_CONNECTION_KILLED;
}

// The server's message with its number, as a failure of this driver reports it.
struct TError {
  unsigned No = 0;
  std::string Text;
};

// The message is copied into a std::string here, before Connect's mysql_close or any later call on
// the handle can replace or free it.
TError ErrorOf(MYSQL* h) { return {mysql_errno(h), mysql_error(h)}; }
TError ErrorOf(MYSQL_STMT* s) { return {mysql_stmt_errno(s), mysql_stmt_error(s)}; }

// Maps the server's error number onto the few kinds that callers tell apart. Lock wait timeouts
// and deadlocks both become LockConflict, and every other number becomes Other.
TDatabaseErrorKind KindOf(unsigned pErrno) {
  switch (pErrno) {
    case ER_NO_SUCH_TABLE: return TDatabaseErrorKind::UnknownTable;
    case ER_BAD_FIELD_ERROR: return TDatabaseErrorKind::UnknownColumn;
    case ER_LOCK_WAIT_TIMEOUT:
    case ER_LOCK_DEADLOCK: return TDatabaseErrorKind::LockConflict;
    default: return TDatabaseErrorKind::Other;
  }
}

// Keeps the server's number as the native code next to the kind. For example, a deadlock yields
// kind LockConflict with the single native code ER_LOCK_DEADLOCK.
EDatabaseError DatabaseError(const TError& pError) {
  return EDatabaseError(pError.Text, KindOf(pError.No), {static_cast<int64_t>(pError.No)});
}

// Owns a prepared-statement handle and closes it on scope exit. reset closes it at once, so Run
// can drop the statement before Disconnect closes the connection it was made on.
class TStmt {
public:
  explicit TStmt(MYSQL_STMT* p) : FPtr(p) {}
  ~TStmt() { reset(); }
  TStmt(const TStmt&) = delete;
  TStmt& operator=(const TStmt&) = delete;
  MYSQL_STMT* get() const { return FPtr; }
  void reset() {
    if (FPtr) mysql_stmt_close(FPtr);
    FPtr = nullptr;
  }

private:
  MYSQL_STMT* FPtr;
};

// Owns result metadata from mysql_stmt_result_metadata. A null pointer, which means a statement
// without a result set, is allowed and nothing is freed for it.
class TResultMeta {
public:
  explicit TResultMeta(MYSQL_RES* p) : FPtr(p) {}
  ~TResultMeta() {
    if (FPtr) mysql_free_result(FPtr);
  }
  TResultMeta(const TResultMeta&) = delete;
  TResultMeta& operator=(const TResultMeta&) = delete;
  MYSQL_RES* get() const { return FPtr; }

private:
  MYSQL_RES* FPtr;
};

// Maximum bytes per character of a character set number, used to turn a column's byte length into
// a character count. An unknown set or a zero width counts as 1. For example, byte length 40 in a
// set of at most 4 bytes per character gives 10 characters.
unsigned CharMaxLen(unsigned pCharSet) {
  const MARIADB_CHARSET_INFO* cs = mariadb_get_charset_by_nr(pCharSet);
  return cs && cs->char_maxlen > 0 ? cs->char_maxlen : 1;
}

// How a column's value is fetched and turned into a Variant.
enum class TRead { Null, Int, Double, Decimal, Temporal, Bit, Text, Bytes };

// What Describe decides for one result column: how Fetch converts it, the field type reported to
// callers, the buffer type bound for fetching, and whether an integer is unsigned.
struct TColumn {
  TRead Read = TRead::Null;
  TFieldType Type = TFieldType::ftUnknown;
  enum_field_types FetchType = MYSQL_TYPE_NULL;
  bool Unsigned = false;
};

// Fills pDef from the column metadata and chooses how the column is fetched. Integers of every
// width are fetched into one 64-bit buffer, decimals as text to keep their digits, and BIT and
// binary columns as raw bytes. A wire type not listed throws, naming the column.
TColumn Describe(const MYSQL_FIELD& pField, TFieldDef& pDef) {
  pDef.Name = pField.name ? pField.name : "";
  pDef.TableName = pField.org_table ? pField.org_table : "";
  pDef.ColumnName = pField.org_name ? pField.org_name : "";
  pDef.Required = (pField.flags & NOT_NULL_FLAG) != 0;
  const bool isUnsigned = (pField.flags & UNSIGNED_FLAG) != 0;
  const bool binary = pField.charsetnr == BinaryCharSet;
  // Character count used as Size for text columns. Binary columns below use the byte length
  // instead.
  const int chars = static_cast<int>(pField.length / CharMaxLen(pField.charsetnr));
  TColumn c;
  c.Unsigned = isUnsigned;
  auto as = [&](TFieldType pType, TRead pRead, enum_field_types pFetch) {
    c.Type = pType;
    c.Read = pRead;
    c.FetchType = pFetch;
  };
  switch (pField.type) {
    // All three land in the int64 cell. Fetch narrows every type other than ftLargeint to int32
    // when it builds the row.
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_YEAR: as(TFieldType::ftSmallint, TRead::Int, MYSQL_TYPE_LONGLONG); break;
    case MYSQL_TYPE_INT24: as(TFieldType::ftInteger, TRead::Int, MYSQL_TYPE_LONGLONG); break;
    case MYSQL_TYPE_LONG:
      // An unsigned INT does not fit 32 bits.
      as(isUnsigned ? TFieldType::ftLargeint : TFieldType::ftInteger, TRead::Int,
         MYSQL_TYPE_LONGLONG);
      break;
    case MYSQL_TYPE_LONGLONG: as(TFieldType::ftLargeint, TRead::Int, MYSQL_TYPE_LONGLONG); break;
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL: {
      as(TFieldType::ftFMTBcd, TRead::Decimal, MYSQL_TYPE_STRING);
      // The length counts the sign and the point besides the digits.
      const int digits =
          static_cast<int>(pField.length) - (pField.decimals > 0 ? 1 : 0) - (isUnsigned ? 0 : 1);
      // Example: a signed DECIMAL(10,2) reports length 12 and 2 decimals, so digits = 12 - 1 - 1 =
      // 10, giving Scale 2 and Precision 10.
      pDef.Scale = static_cast<int>(pField.decimals);
      // Precision is never below the scale, and never below 1 when the scale is 0.
      pDef.Precision = std::max(digits, pDef.Scale > 0 ? pDef.Scale : 1);
      break;
    }
    case MYSQL_TYPE_FLOAT:
    case MYSQL_TYPE_DOUBLE: as(TFieldType::ftFloat, TRead::Double, MYSQL_TYPE_DOUBLE); break;
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_NEWDATE: as(TFieldType::ftDate, TRead::Temporal, MYSQL_TYPE_DATE); break;
    case MYSQL_TYPE_TIME: as(TFieldType::ftTime, TRead::Temporal, MYSQL_TYPE_TIME); break;
    case MYSQL_TYPE_DATETIME:
      as(TFieldType::ftDateTime, TRead::Temporal, MYSQL_TYPE_DATETIME);
      break;
    case MYSQL_TYPE_TIMESTAMP:
      as(TFieldType::ftTimeStamp, TRead::Temporal, MYSQL_TYPE_TIMESTAMP);
      break;
    case MYSQL_TYPE_BIT:
      // BIT(1) is reported as Boolean and a wider BIT as an integer. Both are fetched as raw bytes
      // and assembled big-endian in Fetch.
      as(pField.length == 1 ? TFieldType::ftBoolean : TFieldType::ftLargeint, TRead::Bit,
         MYSQL_TYPE_BLOB);
      break;
    case MYSQL_TYPE_VARCHAR:
    case MYSQL_TYPE_VAR_STRING:
      // A binary VARBINARY gets its Size in bytes, and a text VARCHAR gets its Size in characters.
      if (binary) {
        as(TFieldType::ftVarBytes, TRead::Bytes, MYSQL_TYPE_BLOB);
        pDef.Size = static_cast<int>(pField.length);
      } else {
        as(TFieldType::ftString, TRead::Text, MYSQL_TYPE_STRING);
        pDef.Size = chars;
      }
      break;
    case MYSQL_TYPE_STRING:
      // A column with the ENUM or SET flag is text even under the STRING wire type. It is tested
      // before the binary check, so it never becomes bytes.
      if (pField.flags & (ENUM_FLAG | SET_FLAG)) {
        as(TFieldType::ftString, TRead::Text, MYSQL_TYPE_STRING);
        pDef.Size = chars;
      } else if (binary) {
        as(TFieldType::ftBytes, TRead::Bytes, MYSQL_TYPE_BLOB);
        pDef.Size = static_cast<int>(pField.length);
      } else {
        as(TFieldType::ftFixedChar, TRead::Text, MYSQL_TYPE_STRING);
        pDef.Size = chars;
      }
      break;
    case MYSQL_TYPE_ENUM:
    case MYSQL_TYPE_SET:
      as(TFieldType::ftString, TRead::Text, MYSQL_TYPE_STRING);
      pDef.Size = chars;
      break;
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
    case MYSQL_TYPE_BLOB:
      // BLOB and TEXT share these wire types, and only the character set tells them apart.
      if (binary)
        as(TFieldType::ftBlob, TRead::Bytes, MYSQL_TYPE_BLOB);
      else
        as(TFieldType::ftMemo, TRead::Text, MYSQL_TYPE_STRING);
      break;
    case MYSQL_TYPE_JSON: as(TFieldType::ftMemo, TRead::Text, MYSQL_TYPE_STRING); break;
    case MYSQL_TYPE_GEOMETRY: as(TFieldType::ftBlob, TRead::Bytes, MYSQL_TYPE_BLOB); break;
    // A column that is always NULL gets no buffer and always reads as an empty Variant.
    case MYSQL_TYPE_NULL: as(TFieldType::ftUnknown, TRead::Null, MYSQL_TYPE_NULL); break;
    default:
      throw Exception("Tipo de coluna não suportado (" + std::to_string(pField.type) + ") em " +
                      pDef.Name);
  }
  pDef.DataType = c.Type;
  return c;
}

// Example: 1499 µs rounds to 1 ms. 999600 µs rounds to 1000 ms and is capped at 999, so the value
// stays inside its second.
int MilliSeconds(unsigned long pMicro) {
  // Rounded, but never into the next second.
  return static_cast<int>(std::min<unsigned long>((pMicro + 500) / 1000, 999));
}

// Builds a Variant from a fetched MYSQL_TIME according to the column's fetch type. A TIME becomes
// a signed duration, a DATE column an encoded date, and anything else a date and time with
// milliseconds. Dates that are not valid give NULL.
Variant FromMySQLTime(const MYSQL_TIME& t, enum_field_types pType) {
  if (pType == MYSQL_TYPE_TIME) {
    // A duration: it may pass 24 hours or be negative.
    const int64_t hours = static_cast<int64_t>(t.day) * 24 + t.hour;
    const int64_t ms =
        ((hours * 60 + t.minute) * 60 + t.second) * 1000 + MilliSeconds(t.second_part);
    // Example: 25:30:00 gives 91,800,000 ms, split into 1 day and 5,400,000 ms. neg then flips the
    // sign of the whole value, not of each part.
    const TDateTime v = TimeStampToDateTime({ms / MsPerDay, static_cast<int32_t>(ms % MsPerDay)});
    return Variant(t.neg ? TDateTime(-v.Value) : v);
  }
  const int y = static_cast<int>(t.year), m = static_cast<int>(t.month),
            d = static_cast<int>(t.day);
  // '0000-00-00' and dates with zero parts name no day.
  if (!IsValidDate(y, m, d)) return Variant();
  if (pType == MYSQL_TYPE_DATE) return Variant(EncodeDate(y, m, d));
  return Variant(EncodeDateTime({y, m, d, static_cast<int>(t.hour), static_cast<int>(t.minute),
                                 static_cast<int>(t.second), MilliSeconds(t.second_part)}));
}

// Turns a TDateTime parameter into a DATETIME struct. Milliseconds become microseconds (250 ms
// gives 250000), and zero-initialisation leaves neg and the other members clear.
MYSQL_TIME ToMySQLTime(TDateTime pValue) {
  const TDateTimeParts p = DecodeDateTime(pValue);
  MYSQL_TIME t{};
  t.year = static_cast<unsigned>(p.Year);
  t.month = static_cast<unsigned>(p.Month);
  t.day = static_cast<unsigned>(p.Day);
  t.hour = static_cast<unsigned>(p.Hour);
  t.minute = static_cast<unsigned>(p.Minute);
  t.second = static_cast<unsigned>(p.Second);
  t.second_part = static_cast<unsigned long>(p.MilliSecond) * 1000;
  t.time_type = MYSQL_TIMESTAMP_DATETIME;
  return t;
}

// Storage behind the MYSQL_BIND of the parameters; the binds point into it.
struct TParamBinds {
  // One bind per parameter, in order. Numbers, Times, Lengths and Tiny are sized up front and
  // never resized, because each bind keeps raw pointers into them. String and Bytes binds point
  // straight into the caller's Variants, so pParams must outlive the execute in RunOnce.
  explicit TParamBinds(const std::vector<Variant>& pParams)
      : Binds(pParams.size()),
        Numbers(pParams.size()),
        Times(pParams.size()),
        Lengths(pParams.size()),
        Tiny(pParams.size()) {
    // A one-byte target for an empty byte array, whose data() may be null, so that the bind always
    // has a buffer.
    static char empty = 0;
    for (size_t i = 0; i < pParams.size(); ++i) {
      const Variant& v = pParams[i];
      MYSQL_BIND& b = Binds[i];
      // Zeroing clears is_null, length and is_unsigned, so any field left unset means not null, no
      // length pointer and signed.
      std::memset(&b, 0, sizeof b);
      switch (v.Kind()) {
        // No buffer is needed, because the NULL buffer type alone sends NULL.
        case Variant::TKind::Null: b.buffer_type = MYSQL_TYPE_NULL; break;
        case Variant::TKind::Integer:
          Numbers[i].I32 = v.Get<int32_t>();
          b.buffer_type = MYSQL_TYPE_LONG;
          b.buffer = &Numbers[i].I32;
          break;
        case Variant::TKind::Int64:
          Numbers[i].I64 = v.Get<int64_t>();
          b.buffer_type = MYSQL_TYPE_LONGLONG;
          b.buffer = &Numbers[i].I64;
          break;
        case Variant::TKind::Double:
          Numbers[i].F = v.Get<double>();
          b.buffer_type = MYSQL_TYPE_DOUBLE;
          b.buffer = &Numbers[i].F;
          break;
        case Variant::TKind::Boolean:
          Tiny[i] = v.Get<bool>() ? 1 : 0;
          b.buffer_type = MYSQL_TYPE_TINY;
          b.buffer = &Tiny[i];
          break;
        case Variant::TKind::DateTime:
          Times[i] = ToMySQLTime(v.Get<TDateTime>());
          b.buffer_type = MYSQL_TYPE_DATETIME;
          b.buffer = &Times[i];
          break;
        case Variant::TKind::String: {
          const std::string& s = v.Get<std::string>();
          b.buffer_type = MYSQL_TYPE_STRING;  // in the connection's character set
          b.buffer = const_cast<char*>(s.data());
          // The length lives in Lengths so that b.length can point at it for as long as the binds
          // live.
          Lengths[i] = s.size();
          b.buffer_length = Lengths[i];
          b.length = &Lengths[i];
          break;
        }
        case Variant::TKind::Bytes: {
          const TBytes& bytes = v.Get<TBytes>();
          b.buffer_type = MYSQL_TYPE_BLOB;  // binary: no character set conversion
          b.buffer =
              bytes.empty() ? static_cast<void*>(&empty) : const_cast<uint8_t*>(bytes.data());
          Lengths[i] = bytes.size();
          b.buffer_length = Lengths[i];
          b.length = &Lengths[i];
          break;
        }
      }
    }
  }

  // For each parameter, only the member that matches its bind's buffer type is written and pointed
  // to.
  union TNumber {
    int32_t I32;
    int64_t I64;
    double F;
  };
  std::vector<MYSQL_BIND> Binds;
  std::vector<TNumber> Numbers;
  std::vector<MYSQL_TIME> Times;
  std::vector<unsigned long> Lengths;
  // Booleans go to the server as TINY 1 or 0.
  std::vector<signed char> Tiny;
};

// Storage behind the MYSQL_BIND of one result row.
struct TCell {
  int64_t Int = 0;
  double Float = 0;
  MYSQL_TIME Time{};
  // Variable-length values land here up to InlineBytes. Length receives the full size even when
  // that is larger, and bytesOf in Fetch then reads the value again.
  char Inline[InlineBytes];
  unsigned long Length = 0;
  // Filled by the library on every row fetch through the pointers bound in Fetch.
  my_bool IsNull = 0;
  my_bool Error = 0;
};

}  // namespace

// The session and what it knows of its state; every member is used under Mutex.
class TMySQLConnection::TSession {
public:
  explicit TSession(TMySQLSettings pSettings) : Settings(std::move(pSettings)) {}
  ~TSession() { Disconnect(); }

  TSession(const TSession&) = delete;
  TSession& operator=(const TSession&) = delete;

  std::mutex Mutex;
  const TMySQLSettings Settings;
  // Set by Open and cleared by Close. Live refuses every statement while it is false.
  bool Open = false;
  MYSQL* Handle = nullptr;  // null while open after the server was lost: reconnects on use
  // True from StartTransaction until the transaction ends or the handle is closed. It blocks a
  // second StartTransaction and turns off retries in Run.
  bool InTransaction = false;
  uint64_t Generation = 0;  // counts the handles, so that a transaction knows its own

  void Connect();
  // Does nothing when there is no handle. Bumping Generation makes every TMySQLTransaction begun
  // on the old handle see itself as lost.
  void Disconnect() {
    if (!Handle) return;
    mysql_close(Handle);  // the server rolls back what was open
    Handle = nullptr;
    InTransaction = false;
    ++Generation;
  }

  // Returns a usable handle or throws. A closed session throws ClosedText, and a handle dropped
  // after a lost server is replaced by a new Connect, which can itself throw.
  MYSQL* Live() {
    if (!Open) throw Exception(ClosedText);
    if (!Handle) Connect();
    return Handle;
  }

  // Drops the handle first when the error means the server is gone, so the next Live reconnects,
  // and then throws the mapped EDatabaseError.
  [[noreturn]] void Fail(const TError& pError) {
    if (IsLost(pError.No)) Disconnect();
    throw DatabaseError(pError);
  }

  // A statement with no parameters and no result, through the text protocol. Outside a
  // transaction a lost server is reached again once: a fresh session is in the same state.
  void Command(const char* pSQL, bool pMayRetry);

  // Runs one statement; fills pOut with its first result when given.
  int64_t Run(const TSQLStatement& pStatement, TDataPacket* pOut, bool pInTransaction);

private:
  int64_t RunOnce(MYSQL_STMT* pStmt, const TSQLStatement& pStatement, TDataPacket* pOut);
  void Fetch(MYSQL_STMT* pStmt, MYSQL_RES* pMeta, TDataPacket& pOut);
};

// Opens a new handle with fixed options, then turns autocommit on and sets read committed for the
// session. On any failure the new handle is closed before throwing, and Handle is only assigned
// once everything has worked.
void TMySQLConnection::TSession::Connect() {
  InitLibrary();
  MYSQL* h = mysql_init(nullptr);
  if (!h) throw Exception("Memória insuficiente para abrir a conexão com o MySQL");
  const unsigned timeout = static_cast<unsigned>(Settings.ConnectTimeout);
  const unsigned noLocalFiles = 0;
  const my_bool noReconnect = 0;
  mysql_options(h, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
  // utf8mb4 lets all of Unicode, including four-byte characters, travel as UTF-8 in both
  // directions.
  mysql_options(h, MYSQL_SET_CHARSET_NAME, "utf8mb4");
  // Turns off LOAD DATA LOCAL, so no statement can make the client send its local files.
  mysql_options(h, MYSQL_OPT_LOCAL_INFILE, &noLocalFiles);
  // The library's own reconnect would drop the session settings and an open transaction.
  mysql_options(h, MYSQL_OPT_RECONNECT, &noReconnect);
  // An empty host or database becomes null, which the library takes as its default local
  // connection and as no default database.
  const char* host = Settings.HostName.empty() ? nullptr : Settings.HostName.c_str();
  const char* db = Settings.Database.empty() ? nullptr : Settings.Database.c_str();
  // Rows matched, not rows changed: an UPDATE that writes the same values still finds its row.
  const unsigned long flags = CLIENT_FOUND_ROWS | CLIENT_MULTI_RESULTS;
  // CLIENT_MULTI_RESULTS lets a CALL return several results, which RunOnce drains. A negative Port
  // is passed as 0, the library's default.
  if (!mysql_real_connect(h, host, Settings.User.c_str(), Settings.Password.c_str(), db,
                          static_cast<unsigned>(std::max(Settings.Port, 0)), nullptr, flags)) {
    const TError e = ErrorOf(h);
    mysql_close(h);
    throw DatabaseError(e);
  }
  // Autocommit is set explicitly so that each statement outside a transaction commits on its own.
  // Read committed is the session's level, which a Snapshot transaction overrides for itself only.
  if (mysql_autocommit(h, 1) != 0 ||
      mysql_query(h, "SET SESSION TRANSACTION ISOLATION LEVEL READ COMMITTED") != 0) {
    const TError e = ErrorOf(h);
    mysql_close(h);
    throw DatabaseError(e);
  }
  Handle = h;
  InTransaction = false;
}

void TMySQLConnection::TSession::Command(const char* pSQL, bool pMayRetry) {
  // At most two attempts. The second happens only when pMayRetry is set, on the first attempt, and
  // after an error that means the server is gone; Disconnect then makes Live connect afresh.
  for (int attempt = 0;; ++attempt) {
    MYSQL* h = Live();
    if (mysql_query(h, pSQL) == 0) return;
    const TError e = ErrorOf(h);
    if (IsLost(e.No) && pMayRetry && attempt == 0) {
      Disconnect();
      continue;
    }
    // Any other failure, or a second loss, throws, and Fail drops the handle again if the server
    // is gone.
    Fail(e);
  }
}

// Prepares the statement on a live handle and hands over to RunOnce. Only preparation is retried,
// once, and only outside a transaction, since a transaction's work is gone with its session. From
// RunOnce on, a lost server just throws, because executing may already have changed data.
int64_t TMySQLConnection::TSession::Run(const TSQLStatement& pStatement, TDataPacket* pOut,
                                        bool pInTransaction) {
  for (int attempt = 0;; ++attempt) {
    MYSQL* h = Live();
    // TStmt closes the statement on every exit, including the throws from Fail and RunOnce.
    TStmt stmt(mysql_stmt_init(h));
    if (!stmt.get()) Fail(ErrorOf(h));
    if (mysql_stmt_prepare(stmt.get(), pStatement.Text.data(), pStatement.Text.size()) != 0) {
      const TError e = ErrorOf(stmt.get());
      // Closed before Disconnect closes the connection the statement was created on.
      stmt.reset();
      // Preparing changes nothing: outside a transaction a fresh session may take it.
      if (IsLost(e.No) && !pInTransaction && attempt == 0) {
        Disconnect();
        continue;
      }
      Fail(e);
    }
    return RunOnce(stmt.get(), pStatement, pOut);
  }
}

// Checks the parameter count, binds and executes. It then reads the first result into pOut, or
// discards it when pOut is null, and drains any further results. Only a statement without a result
// set returns an affected-row count; one with a result set returns 0.
int64_t TMySQLConnection::TSession::RunOnce(MYSQL_STMT* pStmt, const TSQLStatement& pStatement,
                                            TDataPacket* pOut) {
  const unsigned long expected = mysql_stmt_param_count(pStmt);
  // A count mismatch is refused before binding, so the binds always match the markers one for one.
  if (expected != pStatement.Params.size())
    throw Exception("A instrução tem " + std::to_string(expected) + " parâmetros e recebeu " +
                    std::to_string(pStatement.Params.size()));
  TParamBinds params(pStatement.Params);
  // With no markers the bind call is skipped.
  if (expected && mysql_stmt_bind_param(pStmt, params.Binds.data())) Fail(ErrorOf(pStmt));
  if (mysql_stmt_execute(pStmt)) Fail(ErrorOf(pStmt));

  int64_t affected = 0;
  {
    // Null metadata means no result set, as with INSERT or UPDATE. meta frees the metadata at the
    // end of this block.
    TResultMeta meta(mysql_stmt_result_metadata(pStmt));
    if (meta.get()) {
      // Buffers the whole result on the client before Fetch reads it row by row.
      if (mysql_stmt_store_result(pStmt)) Fail(ErrorOf(pStmt));
      if (pOut) Fetch(pStmt, meta.get(), *pOut);
      // Freed even when pOut is null, so an Execute of a SELECT still leaves the statement ready
      // for any further results.
      mysql_stmt_free_result(pStmt);
    } else {
      // Null metadata can also come from an error, and the error number tells the two cases apart.
      if (mysql_stmt_errno(pStmt)) Fail(ErrorOf(pStmt));
      const my_ulonglong n = mysql_stmt_affected_rows(pStmt);
      // An all-ones count means the count is unknown, and affected then stays 0.
      if (n != static_cast<my_ulonglong>(-1)) affected = static_cast<int64_t>(n);
    }
  }
  // A procedure call ends with further results; the session stays in step only once they
  // are read.
  while (mysql_stmt_more_results(pStmt)) {
    // 0 means another result follows, -1 means there is none, and a positive value means an error.
    const int r = mysql_stmt_next_result(pStmt);
    if (r > 0) Fail(ErrorOf(pStmt));
    if (r < 0) break;
    // Later result sets are stored and freed without being read. Only results with columns need
    // storing.
    if (mysql_stmt_field_count(pStmt) > 0) {
      if (mysql_stmt_store_result(pStmt)) Fail(ErrorOf(pStmt));
      mysql_stmt_free_result(pStmt);
    }
  }
  return affected;
}

// Replaces pOut's fields and rows with the stored result. It binds one TCell per column, fetches
// row by row and converts each cell by its TRead. Values longer than InlineBytes are fetched again
// in full by column, so the inline buffer only limits the first read.
void TMySQLConnection::TSession::Fetch(MYSQL_STMT* pStmt, MYSQL_RES* pMeta, TDataPacket& pOut) {
  const unsigned count = mysql_num_fields(pMeta);
  const MYSQL_FIELD* fields = mysql_fetch_fields(pMeta);
  std::vector<TColumn> columns(count);
  pOut.Fields.clear();
  pOut.Rows.clear();
  for (unsigned i = 0; i < count; ++i) {
    TFieldDef f;
    columns[i] = Describe(fields[i], f);
    // Repeated names get a suffix, so that every column can be found by name.
    const std::string base = f.Name;
    // Example: two columns named id become id and id_1, and a third becomes id_2.
    for (int n = 1; pOut.IndexOf(f.Name) >= 0; ++n) f.Name = base + "_" + std::to_string(n);
    pOut.Fields.push_back(std::move(f));
  }

  // Both vectors are sized once before binding, since the binds hold pointers into cells for the
  // whole fetch loop.
  std::vector<TCell> cells(count);
  std::vector<MYSQL_BIND> binds(count);
  for (unsigned i = 0; i < count; ++i) {
    MYSQL_BIND& b = binds[i];
    TCell& cell = cells[i];
    std::memset(&b, 0, sizeof b);
    b.buffer_type = columns[i].FetchType;
    b.is_null = &cell.IsNull;
    b.error = &cell.Error;
    b.length = &cell.Length;
    switch (columns[i].Read) {
      // A NULL-type column gets no buffer, and its value is always NULL.
      case TRead::Null: break;
      case TRead::Int:
        b.buffer = &cell.Int;
        // The library stores an unsigned value in the int64 cell bit for bit, and the row loop
        // checks its range.
        b.is_unsigned = columns[i].Unsigned;
        break;
      case TRead::Double: b.buffer = &cell.Float; break;
      case TRead::Temporal: b.buffer = &cell.Time; break;
      case TRead::Decimal:
      case TRead::Bit:
      case TRead::Text:
      case TRead::Bytes:
        b.buffer = cell.Inline;
        b.buffer_length = InlineBytes;
        break;
    }
  }
  // With zero columns nothing is bound, and each row comes out empty.
  if (count && mysql_stmt_bind_result(pStmt, binds.data())) Fail(ErrorOf(pStmt));

  // Returns the full value of a variable-length column. Up to InlineBytes it comes from the cell.
  // A longer value, whose Length is the full size even after truncation, is fetched again from
  // offset 0 into a string of exactly that size.
  auto bytesOf = [&](unsigned i) {
    TCell& cell = cells[i];
    std::string s;
    if (cell.Length <= InlineBytes) {
      s.assign(cell.Inline, cell.Length);
      return s;
    }
    s.resize(cell.Length);
    MYSQL_BIND b;
    std::memset(&b, 0, sizeof b);
    b.buffer_type = columns[i].FetchType;
    b.buffer = s.data();
    b.buffer_length = cell.Length;
    unsigned long got = 0;
    b.length = &got;
    if (mysql_stmt_fetch_column(pStmt, &b, i, 0)) Fail(ErrorOf(pStmt));
    // Cut to what the library reported, but never grown past Length.
    s.resize(std::min<unsigned long>(got, cell.Length));
    return s;
  };

  for (;;) {
    // A row truncated only in its long values returns MYSQL_DATA_TRUNCATED, which is neither case
    // below, so it is kept and bytesOf reads those values again.
    const int r = mysql_stmt_fetch(pStmt);
    if (r == MYSQL_NO_DATA) break;
    if (r == 1) Fail(ErrorOf(pStmt));
    std::vector<Variant> row;
    row.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
      const TColumn& c = columns[i];
      const TCell& cell = cells[i];
      // A NULL cell wins over the column's read kind.
      if (cell.IsNull || c.Read == TRead::Null) {
        row.emplace_back();
        continue;
      }
      switch (c.Read) {
        case TRead::Null: row.emplace_back(); break;
        case TRead::Int:
          if (c.Type == TFieldType::ftLargeint) {
            // An unsigned BIGINT above the int64 maximum, such as 2^63, cannot be held and throws
            // instead of wrapping to a negative number.
            if (c.Unsigned && static_cast<uint64_t>(cell.Int) >
                                  static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
              throw Exception("Valor fora do intervalo de um inteiro de 64 bits em " +
                              pOut.Fields[i].Name);
            row.emplace_back(cell.Int);
          } else {
            // Smallint and Integer columns, unsigned SMALLINT and MEDIUMINT included, fit in 32
            // bits, so narrowing keeps the value.
            row.emplace_back(static_cast<int32_t>(cell.Int));
          }
          break;
        case TRead::Double: row.emplace_back(cell.Float); break;
        // Decimal text is parsed with a dot as the separator, and the Variant holds a double.
        case TRead::Decimal: row.emplace_back(StrToFloatDot(bytesOf(i))); break;
        case TRead::Temporal: row.push_back(FromMySQLTime(cell.Time, c.FetchType)); break;
        case TRead::Bit: {
          uint64_t bits = 0;  // big-endian
          // Example: a BIT(12) holding 0x0A5 arrives as bytes 00 A5 and gives 165.
          for (unsigned char byte : bytesOf(i)) bits = (bits << 8) | byte;
          if (c.Type == TFieldType::ftBoolean)
            row.emplace_back(bits != 0);
          else
            row.emplace_back(static_cast<int64_t>(bits));
          break;
        }
        // Text arrives already converted to the session's utf8mb4.
        case TRead::Text: row.emplace_back(bytesOf(i)); break;
        case TRead::Bytes: {
          const std::string s = bytesOf(i);
          row.emplace_back(TBytes(s.begin(), s.end()));
          break;
        }
      }
    }
    pOut.Rows.push_back(std::move(row));
  }
}

namespace {

// Handle for the session's single transaction. Holding the session keeps it valid after the
// connection object is gone, and comparing Generation tells it whether the handle that began it
// still exists. Destroying an unfinished one rolls it back and swallows any error.
class TMySQLTransaction final : public TSQLTransaction {
public:
  TMySQLTransaction(std::shared_ptr<TMySQLConnection::TSession> pSession, uint64_t pGeneration)
      : FSession(std::move(pSession)), FGeneration(pGeneration) {}

  ~TMySQLTransaction() override {
    // Takes the lock only while still open, so a finished transaction touches nothing.
    if (!FOpen) return;
    std::lock_guard lock(FSession->Mutex);
    try {
      End(false);
    } catch (const std::exception&) {
    }
  }

  void Commit() override {
    std::lock_guard lock(FSession->Mutex);
    End(true);
  }

  void Rollback() override {
    std::lock_guard lock(FSession->Mutex);
    End(false);
  }

  // Under the session's mutex: raises unless this is the session's open transaction.
  void Check() const {
    if (!FOpen) throw Exception(EndedText);
    if (!Alive()) throw Exception(LostText);
  }

private:
  // After a reconnect the new handle has a higher Generation, so even a live session is no longer
  // this transaction's.
  bool Alive() const { return FSession->Handle && FSession->Generation == FGeneration; }

  // Commits or rolls back with the lock held. If the session is lost, a rollback only marks the
  // transaction ended, while a commit throws LostText and stays open for the caller's rollback. A
  // loss during the call drops the handle and follows the same rule, and any other failure throws
  // and leaves the transaction open.
  void End(bool pCommit) {
    if (!FOpen) throw Exception(EndedText);
    TMySQLConnection::TSession& s = *FSession;
    if (!Alive()) {
      // The session that held it is gone, and the server undid its work with it.
      if (pCommit) throw Exception(LostText);
      FOpen = false;
      return;
    }
    if ((pCommit ? mysql_commit(s.Handle) : mysql_rollback(s.Handle)) != 0) {
      const TError e = ErrorOf(s.Handle);
      if (IsLost(e.No)) {
        // Disconnect also clears InTransaction and bumps Generation.
        s.Disconnect();
        if (!pCommit) {
          FOpen = false;
          return;
        }
      }
      // Still open: the caller rolls back.
      throw DatabaseError(e);
    }
    s.InTransaction = false;
    FOpen = false;
  }

  std::shared_ptr<TMySQLConnection::TSession> FSession;
  const uint64_t FGeneration;
  bool FOpen = true;
};

}  // namespace

TMySQLConnection::TMySQLConnection(TMySQLSettings pSettings)
    : FSession(std::make_shared<TSession>(std::move(pSettings))) {}

// Close drops the handle, and the server rolls back whatever was still open on it.
TMySQLConnection::~TMySQLConnection() { Close(); }

// Marks the session open and connects unless a handle already exists. A failed connect resets
// Open, so Connected stays false.
void TMySQLConnection::Open() {
  std::lock_guard lock(FSession->Mutex);
  TSession& s = *FSession;
  s.Open = true;
  if (s.Handle) return;
  try {
    s.Connect();
  } catch (...) {
    s.Open = false;
    throw;
  }
}

// Open is cleared before the handle goes, so later calls throw ClosedText instead of reconnecting.
void TMySQLConnection::Close() {
  std::lock_guard lock(FSession->Mutex);
  FSession->Open = false;
  FSession->Disconnect();
}

// Reports the requested state, not the handle. It is also true while a lost handle waits for its
// reconnect.
bool TMySQLConnection::Connected() const {
  std::lock_guard lock(FSession->Mutex);
  return FSession->Open;
}

// Begins the session's only transaction through the text protocol and records the Generation it
// started under.
std::unique_ptr<TSQLTransaction> TMySQLConnection::StartTransaction(TIsolation pIsolation) {
  std::lock_guard lock(FSession->Mutex);
  TSession& s = *FSession;
  if (s.InTransaction) throw Exception("Já existe uma transação aberta nesta conexão");
  if (pIsolation == TIsolation::Snapshot) {
    // For this transaction only; the session keeps read committed. A session lost in
    // between would start the wrong kind: no retry then.
    s.Command("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ", true);
    s.Command("START TRANSACTION WITH CONSISTENT SNAPSHOT", false);
  } else {
    // A plain START TRANSACTION keeps the session's read committed, so retrying it on a fresh
    // session gives the same kind.
    s.Command("START TRANSACTION", true);
  }
  // Set only after the commands succeed, so a failure leaves no transaction marked as begun.
  s.InTransaction = true;
  return std::make_unique<TMySQLTransaction>(FSession, s.Generation);
}

int64_t TMySQLConnection::Execute(const TSQLStatement& pStatement, TSQLTransaction* pTransaction) {
  std::lock_guard lock(FSession->Mutex);
  // pTransaction is taken as a TMySQLTransaction, and Check throws if it has ended or lost its
  // handle.
  if (pTransaction) static_cast<const TMySQLTransaction&>(*pTransaction).Check();
  // Retries are allowed only with neither a given transaction nor an open one on the session.
  return FSession->Run(pStatement, nullptr, pTransaction || FSession->InTransaction);
}

TDataPacket TMySQLConnection::Query(const TSQLStatement& pStatement,
                                    TSQLTransaction* pTransaction) {
  std::lock_guard lock(FSession->Mutex);
  if (pTransaction) static_cast<const TMySQLTransaction&>(*pTransaction).Check();
  TDataPacket packet;
  FSession->Run(pStatement, &packet, pTransaction || FSession->InTransaction);
  return packet;
}

// Example: a`b becomes `a``b`.
std::string TMySQLConnection::QuoteIdentifier(const std::string& pName) const {
  std::string q = "`";
  for (char c : pName) {
    q += c;
    if (c == '`') q += '`';
  }
  return q + "`";
}
