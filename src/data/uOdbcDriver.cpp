/*
 * Runs SQL statements through the wide-character ODBC API. It converts between the program's UTF-8
 * strings and the driver's UTF-16, or narrow UTF-8 when the MariaDB driver is detected, binds
 * parameters from Variants and reads result columns in chunks into Variants. TOdbcConnection
 * shares one TState with the transactions it hands out. Every public call locks TState::Mutex,
 * checks the connection and the transaction in Admit, then prepares, binds, executes and fetches
 * in TState::Run. A transaction turns autocommit off and gets a serial number, and EndTransaction
 * restores autocommit; every error text joins all diagnostic records with the password masked.
 */
#include "data/uOdbcDriver.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>

#include "common/uCharset.h"
#include "common/uException.h"
#include "common/uTextoAscii.h"
#include "data/uDatabaseError.h"

// ToUtf16, ToUtf8 and W treat SQLWCHAR buffers as char16_t, which requires the two types to have
// the same size.
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "unixODBC built with 2-byte SQLWCHAR");

namespace {

// Chunk sizes for SQLGetData on long values: text in UTF-16 units, binary in bytes.
constexpr SQLLEN TextChunkUnits = 8192;
constexpr SQLLEN BinaryChunkBytes = 65536;
// Above these, values bind as long data: SQL Server refuses longer nvarchar/varbinary.
constexpr size_t LongTextUnits = 4000;
constexpr size_t LongBinaryBytes = 8000;
// SQL Server reports TIME columns with this driver-specific type.
constexpr SQLSMALLINT SqlSsTime2 = -154;

[[noreturn]] void BadUtf8() { throw Exception("Texto que não é UTF-8 válido"); }

// Strict UTF-8 decoder. BadUtf8 is called for bad lead or continuation bytes, truncated sequences,
// overlong forms, surrogates and values above U+10FFFF. Example: U+1F600 (F0 9F 98 80) becomes the
// pair D83D DE00.
std::u16string ToUtf16(const std::string& s) {
  // The smallest code point each sequence length may encode. For example, C0 80 decodes to 0,
  // which is below 0x80, and is rejected.
  static constexpr char32_t MinOfLength[] = {0, 0, 0x80, 0x800, 0x10000};
  std::u16string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    char32_t cp;
    size_t len;
    if (c < 0x80) {
      cp = c;
      len = 1;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F;
      len = 2;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F;
      len = 3;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07;
      len = 4;
    } else {
      BadUtf8();
    }
    if (i + len > s.size()) BadUtf8();
    for (size_t k = 1; k < len; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) BadUtf8();
      cp = (cp << 6) | (cc & 0x3F);
    }
    if (cp < MinOfLength[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) BadUtf8();
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += len;
  }
  return out;
}

// Data must arrive intact (pStrict raises on a lone surrogate); a driver's message is
// shown as well as it can be.
std::string ToUtf8(const char16_t* p, size_t n, bool pStrict) {
  std::string out;
  out.reserve(n);
  // Encodes one code point in one to four bytes. For example, U+00E7 gives C3 A7.
  auto put = [&out](char32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  };
  for (size_t i = 0; i < n; ++i) {
    const char16_t u = p[i];
    // A high surrogate directly followed by a low one forms a pair, and any other surrogate is
    // lone.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n && p[i + 1] >= 0xDC00 && p[i + 1] <= 0xDFFF) {
      put(0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (p[i + 1] - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      if (pStrict) throw Exception("Texto UTF-16 inválido recebido do driver ODBC");
      // When not strict, a lone surrogate becomes U+FFFD.
      put(0xFFFD);
    } else {
      put(u);
    }
  }
  return out;
}

std::string ToUtf8(const std::u16string& s, bool pStrict) {
  return ToUtf8(s.data(), s.size(), pStrict);
}

// Raw pointer into s for ODBC's wide arguments. s must stay alive and unresized for as long as the
// driver may use the pointer.
SQLWCHAR* W(std::u16string& s) { return reinterpret_cast<SQLWCHAR*>(s.data()); }

// A name or message the driver wrote into pBuf. Its terminator counts, not the length it
// reports: MariaDB's driver (3.1) reports fewer characters than it wrote for some text.
std::string Terminated(const std::u16string& pBuf) {
  // With no NUL anywhere, the whole buffer is taken.
  const size_t end = pBuf.find(u'\0');
  return ToUtf8(pBuf.data(), end == std::u16string::npos ? pBuf.size() : end, false);
}

// Replaces each occurrence of pSecret with ****, searching on after the inserted mask so the mask
// itself is never matched again. An empty secret would match everywhere and is skipped.
void Mask(std::string& pText, const std::string& pSecret) {
  if (pSecret.empty()) return;
  for (size_t at = pText.find(pSecret); at != std::string::npos; at = pText.find(pSecret, at + 4))
    pText.replace(at, pSecret.size(), "****");
}

// A driver that echoes its connection string shows the password as written there too.
std::string Scrub(std::string pText, const std::string& pSecret) {
  // Builds the secret with each '}' doubled, as OdbcQuote writes it, so both spellings are masked.
  std::string doubled;
  for (char c : pSecret) {
    doubled += c;
    if (c == '}') doubled += '}';
  }
  Mask(pText, doubled);
  Mask(pText, pSecret);
  return pText;
}

// Maps three SQLSTATEs onto the same kinds the MySQL driver reports; every other state is Other.
TDatabaseErrorKind KindOfState(const std::string& pSqlState) {
  if (pSqlState == "42S02") return TDatabaseErrorKind::UnknownTable;
  if (pSqlState == "42S22") return TDatabaseErrorKind::UnknownColumn;
  if (pSqlState == "40001") return TDatabaseErrorKind::LockConflict;
  return TDatabaseErrorKind::Other;
}

// Every diagnostic record of the handle, "[state] (native) message", one a line; the
// kind comes from the first state that tells one.
EDatabaseError Diagnostics(SQLSMALLINT pType, SQLHANDLE pHandle, const std::string& pSecret) {
  std::string text;
  std::vector<int64_t> natives;
  TDatabaseErrorKind kind = TDatabaseErrorKind::Other;
  // Record numbers start at 1. The loop stops at the first record that cannot be read, normally
  // the one past the last.
  for (SQLSMALLINT i = 1;; ++i) {
    std::u16string state(6, u'\0');
    std::u16string message(4096, u'\0');
    SQLINTEGER native = 0;
    SQLSMALLINT len = 0;
    SQLRETURN r = SQLGetDiagRecW(pType, pHandle, i, W(state), &native, W(message),
                                 static_cast<SQLSMALLINT>(message.size()), &len);
    // A message longer than the buffer comes back truncated with its full length in len, and the
    // record is read again into a buffer of len + 1 units.
    if (r == SQL_SUCCESS_WITH_INFO && len >= static_cast<SQLSMALLINT>(message.size())) {
      message.assign(static_cast<size_t>(len) + 1, u'\0');
      r = SQLGetDiagRecW(pType, pHandle, i, W(state), &native, W(message),
                         static_cast<SQLSMALLINT>(message.size()), &len);
    }
    if (!SQL_SUCCEEDED(r)) break;
    std::string line = Terminated(message);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    const std::string sqlState = Terminated(state);
    // Only the first state that maps to a kind counts, and later records cannot change it.
    if (kind == TDatabaseErrorKind::Other) kind = KindOfState(sqlState);
    natives.push_back(native);
    if (!text.empty()) text += CR;
    text += "[" + sqlState + "] (" + std::to_string(native) + ") " + line;
  }
  // Some text is always returned, even when no record could be read.
  if (text.empty()) text = "O driver ODBC falhou sem informar o motivo";
  // The password is masked after the records are joined, so it cannot show in any of them.
  return EDatabaseError(Scrub(std::move(text), pSecret), kind, std::move(natives));
}

// One statement handle, freed on every path.
class TStmt {
public:
  TStmt() = default;
  ~TStmt() {
    if (FHandle != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, FHandle);
  }
  TStmt(const TStmt&) = delete;
  TStmt& operator=(const TStmt&) = delete;
  // operator& gives the handle's address so SQLAllocHandle can fill it in, and the conversion lets
  // the wrapper be passed where an SQLHSTMT is expected.
  SQLHSTMT* operator&() { return &FHandle; }
  operator SQLHSTMT() const { return FHandle; }

private:
  SQLHSTMT FHandle = SQL_NULL_HSTMT;
};

// The buffers one bound parameter reads from; they live until the statement has run.
struct TParamBuffer {
  // Byte length or SQL_NULL_DATA for the parameter. The driver reads it at execute time, so it
  // lives here with the data.
  SQLLEN Indicator = 0;
  SQLINTEGER Int32 = 0;
  SQLBIGINT Int64 = 0;
  SQLDOUBLE Double = 0;
  SQLCHAR Bit = 0;
  SQL_TIMESTAMP_STRUCT Stamp{};
  // UTF-16 copy of a string parameter, and the bound data itself.
  std::u16string Text;
};

// How Read fetches a column with SQLGetData. Describe chooses it from the SQL type.
enum class TReader { Text, Binary, Int32, Int64, Double, Bool, Date, Time, Stamp };

struct TColumn {
  TFieldDef Def;
  TReader Reader = TReader::Text;
};

}  // namespace

// Owns the environment and connection handles and what is known about the connection. The
// constructor allocates both handles and frees them if a step fails. Connect and Disconnect may
// alternate many times on the same connection handle, and the destructor disconnects and frees
// everything.
class TOdbcConnection::TState {
public:
  explicit TState(TOdbcSettings pSettings) : Settings(std::move(pSettings)) {
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &Env)))
      throw Exception("Não foi possível iniciar o gerenciador de drivers ODBC");
    try {
      // ODBC 3 behaviour must be set on the environment before a connection handle can be
      // allocated from it.
      Check(
          SQLSetEnvAttr(Env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
          SQL_HANDLE_ENV, Env);
      Check(SQLAllocHandle(SQL_HANDLE_DBC, Env, &Dbc), SQL_HANDLE_ENV, Env);
      // A timeout is set only when positive; otherwise the driver's default stands.
      if (Settings.LoginTimeout > 0)
        Check(SQLSetConnectAttrW(
                  Dbc, SQL_ATTR_LOGIN_TIMEOUT,
                  reinterpret_cast<SQLPOINTER>(static_cast<intptr_t>(Settings.LoginTimeout)), 0),
              SQL_HANDLE_DBC, Dbc);
    } catch (...) {
      Free();
      throw;
    }
  }

  ~TState() {
    if (Connected) Disconnect();
    Free();
  }

  TState(const TState&) = delete;
  TState& operator=(const TState&) = delete;

  // Everything below runs under Mutex.

  void Check(SQLRETURN r, SQLSMALLINT pType, SQLHANDLE pHandle) const {
    // Every failure throws the handle's full diagnostics with the password masked.
    if (!SQL_SUCCEEDED(r)) throw Diagnostics(pType, pHandle, Settings.Password);
  }

  // Connects with the connection string and no prompt, then learns what it needs from the driver.
  // That means whether text values should travel narrow, the DBMS name and the quote character,
  // and it sets read committed where offered. Anything failing after the connect disconnects
  // before rethrowing.
  void Connect() {
    std::u16string cs = ToUtf16(Settings.ConnectionString);
    // SQLDriverConnectW takes the length as a SQLSMALLINT, so a longer string cannot be passed.
    if (cs.size() > static_cast<size_t>(SHRT_MAX))
      throw Exception("Texto de conexão ODBC longo demais");
    SQLSMALLINT outLen = 0;
    Check(SQLDriverConnectW(Dbc, nullptr, W(cs), static_cast<SQLSMALLINT>(cs.size()), nullptr, 0,
                            &outLen, SQL_DRIVER_NOPROMPT),
          SQL_HANDLE_DBC, Dbc);
    Connected = true;
    // Reset for the new session, since nothing of an earlier one carries over.
    Autocommit = true;
    // Stays false until the probe below, so the probe itself reads its text as UTF-16.
    Utf8Values = false;
    try {
      // MariaDB's driver (3.1) miscounts values it converts from or to UTF-16: it drops
      // characters or appends a NUL. Narrow values it passes byte for byte in the
      // connection character set, so with a UTF-8 connection they travel as UTF-8.
      if (LowerAscii(InfoText(SQL_DRIVER_NAME)).find("maodbc") != std::string::npos) {
        TDataPacket p;
        // Both the client set and the result set must be UTF-8 for narrow values to be UTF-8; an
        // empty answer leaves values wide.
        Run({"select @@character_set_client, @@character_set_results", {}, {}}, &p);
        Utf8Values = !p.Rows.empty() && LowerAscii(p.Rows[0][0].AsString()).starts_with("utf8") &&
                     LowerAscii(p.Rows[0][1].AsString()).starts_with("utf8");
      }
      DbmsName = InfoText(SQL_DBMS_NAME);
      QuoteChar = InfoText(SQL_IDENTIFIER_QUOTE_CHAR);
      SQLUINTEGER levels = 0;
      // Read committed is requested only when the driver lists it. If asking for the options
      // fails, the driver's default level stays.
      if (SQL_SUCCEEDED(
              SQLGetInfoW(Dbc, SQL_TXN_ISOLATION_OPTION, &levels, sizeof levels, nullptr)) &&
          (levels & SQL_TXN_READ_COMMITTED))
        Check(SQLSetConnectAttrW(
                  Dbc, SQL_ATTR_TXN_ISOLATION,
                  reinterpret_cast<SQLPOINTER>(static_cast<uintptr_t>(SQL_TXN_READ_COMMITTED)), 0),
              SQL_HANDLE_DBC, Dbc);
    } catch (...) {
      Disconnect();
      throw;
    }
  }

  // Rolls back an open transaction first, ignoring the result. SQLDisconnect's result is ignored
  // too, and Connected is cleared either way.
  void Disconnect() {
    if (InTransaction) {
      SQLEndTran(SQL_HANDLE_DBC, Dbc, SQL_ROLLBACK);
      InTransaction = false;
    }
    SQLDisconnect(Dbc);
    Connected = false;
  }

  void EnsureConnected() const {
    if (!Connected) throw Exception("Conexão fechada");
  }

  // Autocommit mirrors the attribute and changes only after the driver accepts the new value.
  // Admit uses it to spot a restore that failed.
  void SetAutocommit(bool pOn) {
    Check(SQLSetConnectAttrW(Dbc, SQL_ATTR_AUTOCOMMIT,
                             reinterpret_cast<SQLPOINTER>(static_cast<uintptr_t>(
                                 pOn ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF)),
                             0),
          SQL_HANDLE_DBC, Dbc);
    Autocommit = pOn;
  }

  // A transaction is current only while the connection is up and its serial is the latest one.
  // Disconnect clears InTransaction, so transactions from before a reconnect fail this.
  bool IsOpenTransaction(uint64_t pSerial) const {
    return Connected && InTransaction && Serial == pSerial;
  }

  // Ends the open transaction. A failed commit leaves it open, so that it can still be
  // rolled back; a rollback ends it whatever happens.
  void EndTransaction(uint64_t pSerial, bool pCommit) {
    if (!IsOpenTransaction(pSerial)) throw Exception("Transação já finalizada");
    const SQLRETURN r = SQLEndTran(SQL_HANDLE_DBC, Dbc, pCommit ? SQL_COMMIT : SQL_ROLLBACK);
    // A failed commit throws here, before anything changes, so InTransaction stays true and a
    // rollback is still possible.
    if (pCommit) Check(r, SQL_HANDLE_DBC, Dbc);
    std::optional<EDatabaseError> failure;
    // A failed rollback is kept and thrown only after the state is reset and autocommit restored.
    if (!SQL_SUCCEEDED(r)) failure = Diagnostics(SQL_HANDLE_DBC, Dbc, Settings.Password);
    InTransaction = false;
    // May throw itself. InTransaction is already false, and Autocommit stays false until Admit
    // restores it.
    SetAutocommit(true);
    if (failure) throw *failure;
  }

  int64_t Run(const TSQLStatement& pStatement, TDataPacket* pOut);

  std::mutex Mutex;
  const TOdbcSettings Settings;
  SQLHENV Env = SQL_NULL_HENV;
  SQLHDBC Dbc = SQL_NULL_HDBC;
  bool Connected = false;
  bool Autocommit = true;
  bool InTransaction = false;
  bool Utf8Values = false;  // text values travel narrow, as UTF-8, rather than as UTF-16
  uint64_t Serial = 0;      // of the open (or the latest) transaction
  // Filled by Connect from SQLGetInfo, and empty when the driver gives no answer.
  std::string DbmsName;
  std::string QuoteChar;

private:
  // Frees the connection handle before the environment it was allocated from.
  void Free() {
    if (Dbc != SQL_NULL_HDBC) SQLFreeHandle(SQL_HANDLE_DBC, Dbc);
    if (Env != SQL_NULL_HENV) SQLFreeHandle(SQL_HANDLE_ENV, Env);
    Dbc = SQL_NULL_HDBC;
    Env = SQL_NULL_HENV;
  }

  // A string answer of SQLGetInfoW, whose buffer length is given in bytes. A failure gives an
  // empty string.
  std::string InfoText(SQLUSMALLINT pInfo) {
    std::u16string buf(1024, u'\0');
    SQLSMALLINT bytes = 0;
    if (!SQL_SUCCEEDED(SQLGetInfoW(
            Dbc, pInfo, W(buf), static_cast<SQLSMALLINT>(buf.size() * sizeof(char16_t)), &bytes)))
      return {};
    return Terminated(buf);
  }

  void Bind(SQLHSTMT h, SQLUSMALLINT n, const Variant& v, TParamBuffer& b);
  TColumn Describe(SQLHSTMT h, SQLUSMALLINT n);
  Variant Read(SQLHSTMT h, SQLUSMALLINT n, TReader pReader);
  Variant ReadNarrowText(SQLHSTMT h, SQLUSMALLINT n);
  std::string ColumnText(SQLHSTMT h, SQLUSMALLINT n, SQLUSMALLINT pField);
};

// Binds parameter n (1-based) of h to v. Everything the driver reads at execute time is stored in
// b or in the Variant itself, so both must stay in place until SQLExecute; that is why Run sizes
// the buffers before binding.
void TOdbcConnection::TState::Bind(SQLHSTMT h, SQLUSMALLINT n, const Variant& v, TParamBuffer& b) {
  // A valid pointer for empty byte arrays.
  static SQLCHAR noBytes = 0;
  SQLRETURN r = SQL_ERROR;
  switch (v.Kind()) {
    case Variant::TKind::Null: {
      // The type the statement expects where the driver can tell: some servers refuse a
      // NULL of the wrong type (varchar into varbinary).
      SQLSMALLINT type = SQL_VARCHAR, digits = 0, nullable = 0;
      SQLULEN size = 1;
      // A driver that cannot describe the parameter falls back to a one-character VARCHAR NULL.
      if (!SQL_SUCCEEDED(SQLDescribeParam(h, n, &type, &size, &digits, &nullable))) {
        type = SQL_VARCHAR;
        size = 1;
        digits = 0;
      }
      b.Indicator = SQL_NULL_DATA;
      // No data buffer is given, because the indicator alone says NULL. The column size is never
      // below 1.
      r = SQLBindParameter(h, n, SQL_PARAM_INPUT, SQL_C_CHAR, type, std::max<SQLULEN>(size, 1),
                           digits, nullptr, 0, &b.Indicator);
      break;
    }
    case Variant::TKind::Integer:
      b.Int32 = v.Get<int32_t>();
      r = SQLBindParameter(h, n, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 10, 0, &b.Int32, 0,
                           &b.Indicator);
      break;
    case Variant::TKind::Int64:
      b.Int64 = v.Get<int64_t>();
      r = SQLBindParameter(h, n, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 19, 0, &b.Int64, 0,
                           &b.Indicator);
      break;
    case Variant::TKind::Double:
      b.Double = v.Get<double>();
      r = SQLBindParameter(h, n, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 15, 0, &b.Double, 0,
                           &b.Indicator);
      break;
    case Variant::TKind::Boolean:
      b.Bit = v.Get<bool>() ? 1 : 0;
      r = SQLBindParameter(h, n, SQL_PARAM_INPUT, SQL_C_BIT, SQL_BIT, 1, 0, &b.Bit, 0,
                           &b.Indicator);
      break;
    case Variant::TKind::DateTime: {
      const TDateTimeParts p = DecodeDateTime(v.Get<TDateTime>());
      b.Stamp.year = static_cast<SQLSMALLINT>(p.Year);
      b.Stamp.month = static_cast<SQLUSMALLINT>(p.Month);
      b.Stamp.day = static_cast<SQLUSMALLINT>(p.Day);
      b.Stamp.hour = static_cast<SQLUSMALLINT>(p.Hour);
      b.Stamp.minute = static_cast<SQLUSMALLINT>(p.Minute);
      b.Stamp.second = static_cast<SQLUSMALLINT>(p.Second);
      // ODBC's fraction counts nanoseconds, so 250 ms becomes 250,000,000.
      b.Stamp.fraction = static_cast<SQLUINTEGER>(p.MilliSecond) * 1'000'000u;
      r = SQLBindParameter(h, n, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 23, 3,
                           &b.Stamp, sizeof b.Stamp, &b.Indicator);
      break;
    }
    case Variant::TKind::String: {
      // With narrow values the UTF-8 bytes are validated and bound as SQL_C_CHAR, pointing into
      // the Variant itself. The indicator counts bytes.
      if (Utf8Values) {
        const std::string& text = v.Get<std::string>();
        if (!IsValidUtf8(text)) throw Exception("Texto que não é UTF-8 válido");
        b.Indicator = static_cast<SQLLEN>(text.size());
        // Above LongTextUnits the value is declared as long text.
        r = SQLBindParameter(h, n, SQL_PARAM_INPUT, SQL_C_CHAR,
                             text.size() > LongTextUnits ? SQL_LONGVARCHAR : SQL_VARCHAR,
                             std::max<SQLULEN>(text.size(), 1), 0, const_cast<char*>(text.data()),
                             b.Indicator, &b.Indicator);
        break;
      }
      // Otherwise a UTF-16 copy is kept in b, with the size in units and the indicator in bytes.
      // Example: 'ação' is 4 units, so the indicator is 8.
      b.Text = ToUtf16(v.Get<std::string>());
      const size_t units = b.Text.size();
      b.Indicator = static_cast<SQLLEN>(units * sizeof(char16_t));
      r = SQLBindParameter(h, n, SQL_PARAM_INPUT, SQL_C_WCHAR,
                           units > LongTextUnits ? SQL_WLONGVARCHAR : SQL_WVARCHAR,
                           std::max<SQLULEN>(units, 1), 0, W(b.Text), b.Indicator, &b.Indicator);
      break;
    }
    case Variant::TKind::Bytes: {
      const TBytes& bytes = v.Get<TBytes>();
      b.Indicator = static_cast<SQLLEN>(bytes.size());
      auto* data = bytes.empty() ? &noBytes : const_cast<SQLCHAR*>(bytes.data());
      r = SQLBindParameter(h, n, SQL_PARAM_INPUT, SQL_C_BINARY,
                           bytes.size() > LongBinaryBytes ? SQL_LONGVARBINARY : SQL_VARBINARY,
                           std::max<SQLULEN>(bytes.size(), 1), 0, data, b.Indicator, &b.Indicator);
      break;
    }
  }
  // Every case sets r, and a failed bind throws with the statement's diagnostics.
  Check(r, SQL_HANDLE_STMT, h);
}

// A string attribute of column n, empty when the driver cannot give it.
std::string TOdbcConnection::TState::ColumnText(SQLHSTMT h, SQLUSMALLINT n, SQLUSMALLINT pField) {
  std::u16string buf(1024, u'\0');
  SQLSMALLINT bytes = 0;
  if (!SQL_SUCCEEDED(SQLColAttributeW(h, n, pField, W(buf),
                                      static_cast<SQLSMALLINT>(buf.size() * sizeof(char16_t)),
                                      &bytes, nullptr)))
    return {};
  return Terminated(buf);
}

// Reads the name, type, size, digits and nullability of column n and picks the field type and
// reader. A name longer than the 1024-unit buffer is read again at its reported length.
TColumn TOdbcConnection::TState::Describe(SQLHSTMT h, SQLUSMALLINT n) {
  std::u16string name(1024, u'\0');
  SQLSMALLINT nameLen = 0, type = 0, digits = 0, nullable = SQL_NULLABLE_UNKNOWN;
  SQLULEN size = 0;
  Check(SQLDescribeColW(h, n, W(name), static_cast<SQLSMALLINT>(name.size()), &nameLen, &type,
                        &size, &digits, &nullable),
        SQL_HANDLE_STMT, h);
  if (nameLen >= static_cast<SQLSMALLINT>(name.size())) {
    name.assign(static_cast<size_t>(nameLen) + 1, u'\0');
    Check(SQLDescribeColW(h, n, W(name), static_cast<SQLSMALLINT>(name.size()), &nameLen, &type,
                          &size, &digits, &nullable),
          SQL_HANDLE_STMT, h);
  }
  // A driver that does not report signedness makes the column count as signed.
  SQLLEN isUnsigned = SQL_FALSE;
  if (!SQL_SUCCEEDED(SQLColAttributeW(h, n, SQL_DESC_UNSIGNED, nullptr, 0, nullptr, &isUnsigned)))
    isUnsigned = SQL_FALSE;

  TColumn c;
  TFieldDef& f = c.Def;
  f.Name = Terminated(name);
  f.TableName = ColumnText(h, n, SQL_DESC_BASE_TABLE_NAME);
  f.ColumnName = ColumnText(h, n, SQL_DESC_BASE_COLUMN_NAME);
  f.Required = nullable == SQL_NO_NULLS;
  // The size is capped at INT_MAX, so a huge size reported for a long type still fits Size.
  const int width = static_cast<int>(std::min<SQLULEN>(size, INT_MAX));
  auto set = [&](TFieldType pType, TReader pReader) {
    f.DataType = pType;
    c.Reader = pReader;
  };
  switch (type) {
    case SQL_CHAR:
    case SQL_WCHAR:
      set(TFieldType::ftFixedChar, TReader::Text);
      f.Size = width;
      break;
    case SQL_VARCHAR:
    case SQL_WVARCHAR:
      // A width of 0 is SQL Server's varchar(max).
      set(width == 0 ? TFieldType::ftMemo : TFieldType::ftString, TReader::Text);
      f.Size = width;
      break;
    case SQL_LONGVARCHAR:
    case SQL_WLONGVARCHAR: set(TFieldType::ftMemo, TReader::Text); break;
    // An unsigned SMALLINT may pass 32767, so it becomes ftInteger. A TINYINT fits a smallint
    // either way.
    case SQL_TINYINT:
    case SQL_SMALLINT:
      set(isUnsigned == SQL_TRUE && type == SQL_SMALLINT ? TFieldType::ftInteger
                                                         : TFieldType::ftSmallint,
          TReader::Int32);
      break;
    case SQL_INTEGER:
      // An unsigned INTEGER can exceed int32, so it is read as 64-bit.
      if (isUnsigned == SQL_TRUE)
        set(TFieldType::ftLargeint, TReader::Int64);
      else
        set(TFieldType::ftInteger, TReader::Int32);
      break;
    case SQL_BIGINT: set(TFieldType::ftLargeint, TReader::Int64); break;
    // Decimals are read as binary doubles, while Precision and Scale still report the column's own
    // values.
    case SQL_DECIMAL:
    case SQL_NUMERIC:
      set(TFieldType::ftFMTBcd, TReader::Double);
      f.Precision = width;
      f.Scale = digits;
      break;
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE: set(TFieldType::ftFloat, TReader::Double); break;
    case SQL_TYPE_DATE:
    case SQL_DATE: set(TFieldType::ftDate, TReader::Date); break;
    case SQL_TYPE_TIME:
    case SQL_TIME:
    case SqlSsTime2: set(TFieldType::ftTime, TReader::Time); break;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP: set(TFieldType::ftDateTime, TReader::Stamp); break;
    case SQL_BINARY:
      set(TFieldType::ftBytes, TReader::Binary);
      f.Size = width;
      break;
    // A width of 0 means no declared limit, and the column is treated as a blob.
    case SQL_VARBINARY:
      set(width == 0 ? TFieldType::ftBlob : TFieldType::ftVarBytes, TReader::Binary);
      f.Size = width;
      break;
    case SQL_LONGVARBINARY: set(TFieldType::ftBlob, TReader::Binary); break;
    case SQL_BIT: set(TFieldType::ftBoolean, TReader::Bool); break;
    default:
      // GUIDs, intervals and driver-specific types: the driver's text of the value.
      set(TFieldType::ftString, TReader::Text);
      f.Size = width;
      break;
  }
  return c;
}

// Reads column n of the current row with SQLGetData according to pReader. Text and binary are read
// in chunks until the driver returns SQL_SUCCESS or SQL_NO_DATA, while fixed-size kinds take one
// call. Dates that are not valid come back as NULL.
Variant TOdbcConnection::TState::Read(SQLHSTMT h, SQLUSMALLINT n, TReader pReader) {
  SQLLEN ind = 0;
  auto get = [&](SQLSMALLINT pCType, SQLPOINTER pTarget, SQLLEN pSize) {
    Check(SQLGetData(h, n, pCType, pTarget, pSize, &ind), SQL_HANDLE_STMT, h);
    // Check throws on failure, and a NULL value gives false.
    return ind != SQL_NULL_DATA;
  };
  switch (pReader) {
    case TReader::Text: {
      if (Utf8Values) return ReadNarrowText(h, n);
      // Long values come in chunks; each chunk but the last fills the buffer up to its
      // terminator.
      std::u16string text, buf(static_cast<size_t>(TextChunkUnits) + 1, u'\0');
      const auto bufBytes = static_cast<SQLLEN>(buf.size() * sizeof(char16_t));
      for (;;) {
        const SQLRETURN r = SQLGetData(h, n, SQL_C_WCHAR, W(buf), bufBytes, &ind);
        if (r == SQL_NO_DATA) break;
        Check(r, SQL_HANDLE_STMT, h);
        if (ind == SQL_NULL_DATA) return Variant();
        // ind is the length still to come, in bytes, or unknown. When that does not fit, the
        // buffer holds TextChunkUnits units plus a terminator. Example: 20,000 units pending gives
        // ind 40,000, which is at least bufBytes 16,386, so 8192 units are taken.
        const bool partial = ind == SQL_NO_TOTAL || ind >= bufBytes;
        text.append(buf.data(), partial ? static_cast<size_t>(TextChunkUnits)
                                        : static_cast<size_t>(ind) / sizeof(char16_t));
        // SQL_SUCCESS marks the last chunk, and SUCCESS_WITH_INFO means more remains.
        if (r == SQL_SUCCESS) break;
      }
      // Strict: a lone surrogate in data throws instead of being replaced.
      return Variant(ToUtf8(text, true));
    }
    case TReader::Binary: {
      TBytes data, buf(static_cast<size_t>(BinaryChunkBytes));
      for (;;) {
        const SQLRETURN r = SQLGetData(h, n, SQL_C_BINARY, buf.data(), BinaryChunkBytes, &ind);
        if (r == SQL_NO_DATA) break;
        Check(r, SQL_HANDLE_STMT, h);
        if (ind == SQL_NULL_DATA) return Variant();
        // Binary data has no terminator, so a partial chunk is exactly BinaryChunkBytes. An ind
        // equal to that size means the value ended here.
        const bool partial = ind == SQL_NO_TOTAL || ind > BinaryChunkBytes;
        const size_t got = partial ? buf.size() : static_cast<size_t>(ind);
        data.insert(data.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(got));
        if (r == SQL_SUCCESS) break;
      }
      return Variant(std::move(data));
    }
    case TReader::Int32: {
      SQLINTEGER x = 0;
      return get(SQL_C_SLONG, &x, 0) ? Variant(static_cast<int32_t>(x)) : Variant();
    }
    case TReader::Int64: {
      SQLBIGINT x = 0;
      return get(SQL_C_SBIGINT, &x, 0) ? Variant(static_cast<int64_t>(x)) : Variant();
    }
    case TReader::Double: {
      // Binary doubles: no decimal separator of the driver's locale gets in the way.
      SQLDOUBLE x = 0;
      return get(SQL_C_DOUBLE, &x, 0) ? Variant(static_cast<double>(x)) : Variant();
    }
    case TReader::Bool: {
      SQLCHAR x = 0;
      return get(SQL_C_BIT, &x, 0) ? Variant(x != 0) : Variant();
    }
    case TReader::Date: {
      SQL_DATE_STRUCT d{};
      if (!get(SQL_C_TYPE_DATE, &d, sizeof d)) return Variant();
      // MySQL's zero date stands for no date.
      if (!IsValidDate(d.year, d.month, d.day)) return Variant();
      return Variant(EncodeDate(d.year, d.month, d.day));
    }
    case TReader::Time: {
      // ODBC's time has no fraction. Hours past 23 (MySQL's durations) become days.
      SQL_TIME_STRUCT t{};
      if (!get(SQL_C_TYPE_TIME, &t, sizeof t)) return Variant();
      // Example: 25:30:00 gives 91,800 seconds, or 1.0625 days.
      const double seconds = t.hour * 3600.0 + t.minute * 60.0 + t.second;
      return Variant(TDateTime(seconds / 86'400.0));
    }
    case TReader::Stamp: {
      SQL_TIMESTAMP_STRUCT s{};
      if (!get(SQL_C_TYPE_TIMESTAMP, &s, sizeof s)) return Variant();
      if (!IsValidDate(s.year, s.month, s.day)) return Variant();
      // The nanosecond fraction is rounded to milliseconds and capped at 999 so it never spills
      // into the next second. For example, 999,600,000 ns gives 999.
      const int ms = std::min(static_cast<int>((s.fraction + 500'000u) / 1'000'000u), 999);
      return Variant(EncodeDateTime({s.year, s.month, s.day, s.hour, s.minute, s.second, ms}));
    }
  }
  // Reached only for a reader value outside the enum.
  return Variant();
}

// Same chunking as the wide reader, counted in bytes: each partial chunk gives the buffer minus
// its terminator. A chunk may split a UTF-8 sequence, so validity is checked only on the joined
// text.
Variant TOdbcConnection::TState::ReadNarrowText(SQLHSTMT h, SQLUSMALLINT n) {
  std::string text, buf(static_cast<size_t>(TextChunkUnits) + 1, '\0');
  const auto bufBytes = static_cast<SQLLEN>(buf.size());
  for (;;) {
    SQLLEN ind = 0;
    const SQLRETURN r = SQLGetData(h, n, SQL_C_CHAR, buf.data(), bufBytes, &ind);
    if (r == SQL_NO_DATA) break;
    Check(r, SQL_HANDLE_STMT, h);
    if (ind == SQL_NULL_DATA) return Variant();
    const bool partial = ind == SQL_NO_TOTAL || ind >= bufBytes;
    text.append(buf.data(), partial ? buf.size() - 1 : static_cast<size_t>(ind));
    if (r == SQL_SUCCESS) break;
  }
  if (!IsValidUtf8(text)) throw Exception("Texto que não é UTF-8 válido recebido do driver ODBC");
  return Variant(std::move(text));
}

// Prepares pStatement on a new statement handle, checks and binds its parameters and executes it.
// With pOut null it returns the row count; otherwise it replaces pOut's fields and rows with the
// first result set and returns 0. TStmt frees the handle on every path.
int64_t TOdbcConnection::TState::Run(const TSQLStatement& pStatement, TDataPacket* pOut) {
  TStmt h;
  Check(SQLAllocHandle(SQL_HANDLE_STMT, Dbc, &h), SQL_HANDLE_DBC, Dbc);
  std::u16string sql = ToUtf16(pStatement.Text);
  if (sql.size() > static_cast<size_t>(INT_MAX)) throw Exception("Instrução SQL longa demais");
  Check(SQLPrepareW(h, W(sql), static_cast<SQLINTEGER>(sql.size())), SQL_HANDLE_STMT, h);
  SQLSMALLINT expected = 0;
  Check(SQLNumParams(h, &expected), SQL_HANDLE_STMT, h);
  if (static_cast<size_t>(expected) != pStatement.Params.size())
    throw Exception("A instrução tem " + std::to_string(expected) + " parâmetros e recebeu " +
                    std::to_string(pStatement.Params.size()));
  // Buffers are created at full size before any bind, so the addresses given to the driver stay
  // valid through SQLExecute.
  std::vector<TParamBuffer> buffers(pStatement.Params.size());
  for (size_t i = 0; i < buffers.size(); ++i)
    Bind(h, static_cast<SQLUSMALLINT>(i + 1), pStatement.Params[i], buffers[i]);

  const SQLRETURN executed = SQLExecute(h);
  // A searched update or delete that touches no row answers "no data".
  if (executed != SQL_NO_DATA) Check(executed, SQL_HANDLE_STMT, h);

  if (!pOut) {
    SQLLEN rows = 0;
    // With no data, rows stays 0, and a negative count such as -1 for unknown is reported as 0.
    if (executed != SQL_NO_DATA) Check(SQLRowCount(h, &rows), SQL_HANDLE_STMT, h);
    return std::max<SQLLEN>(rows, 0);
  }

  pOut->Fields.clear();
  pOut->Rows.clear();
  SQLSMALLINT count = 0;
  Check(SQLNumResultCols(h, &count), SQL_HANDLE_STMT, h);
  std::vector<TReader> readers;
  for (SQLSMALLINT i = 1; i <= count; ++i) {
    TColumn c = Describe(h, static_cast<SQLUSMALLINT>(i));
    // Repeated names get a suffix, so that every column can be found by name.
    const std::string base = c.Def.Name;
    for (int k = 1; pOut->IndexOf(c.Def.Name) >= 0; ++k)
      c.Def.Name = base + "_" + std::to_string(k);
    pOut->Fields.push_back(std::move(c.Def));
    readers.push_back(c.Reader);
  }
  // A statement that returned no columns leaves pOut empty.
  if (count == 0) return 0;
  for (;;) {
    const SQLRETURN r = SQLFetch(h);
    if (r == SQL_NO_DATA) break;
    Check(r, SQL_HANDLE_STMT, h);
    std::vector<Variant> row;
    row.reserve(readers.size());
    // Columns are read in ascending order, one SQLGetData sequence each, before the next fetch.
    for (size_t i = 0; i < readers.size(); ++i)
      row.push_back(Read(h, static_cast<SQLUSMALLINT>(i + 1), readers[i]));
    pOut->Rows.push_back(std::move(row));
  }
  return 0;
}

namespace {

// Names the connection's current transaction by its serial. Holding the TState keeps it valid
// after the connection object is gone. Destruction rolls back only if it is still the open
// transaction, and swallows errors.
class TOdbcTransaction final : public TSQLTransaction {
public:
  TOdbcTransaction(std::shared_ptr<TOdbcConnection::TState> pState, uint64_t pSerial)
      : FState(std::move(pState)), FSerial(pSerial) {}

  ~TOdbcTransaction() override {
    std::lock_guard lock(FState->Mutex);
    if (!FState->IsOpenTransaction(FSerial)) return;
    try {
      FState->EndTransaction(FSerial, false);
    } catch (const std::exception&) {
    }
  }

  TOdbcTransaction(const TOdbcTransaction&) = delete;
  TOdbcTransaction& operator=(const TOdbcTransaction&) = delete;

  void Commit() override {
    std::lock_guard lock(FState->Mutex);
    FState->EndTransaction(FSerial, true);
  }

  void Rollback() override {
    std::lock_guard lock(FState->Mutex);
    FState->EndTransaction(FSerial, false);
  }

  // Admit uses these to check that the transaction belongs to this state and is still current.
  const TOdbcConnection::TState* State() const { return FState.get(); }
  uint64_t Serial() const { return FSerial; }

private:
  std::shared_ptr<TOdbcConnection::TState> FState;
  const uint64_t FSerial;
};

}  // namespace

// Wraps a connection-string value in braces and doubles each '}', so ';' and '=' inside it are
// read literally. Example: pa}ss becomes {pa}}ss}.
std::string OdbcQuote(const std::string& pValue) {
  std::string q = "{";
  for (char c : pValue) {
    q += c;
    if (c == '}') q += '}';
  }
  return q + "}";
}

// Braces a value unless it contains '}', in which case it is passed bare. A bare value with ';', a
// leading '{' or a space at either end would be misread, so it throws and names pWhat.
std::string FreeTdsQuote(const std::string& pValue, const std::string& pWhat) {
  // An empty value has no '}' and returns here, before front() and back() could touch it.
  if (pValue.find('}') == std::string::npos) return "{" + pValue + "}";
  const bool bareSafe = pValue.find(';') == std::string::npos && pValue.front() != '{' &&
                        pValue.front() != ' ' && pValue.back() != ' ';
  if (!bareSafe)
    throw Exception("O valor de " + pWhat +
                    " tem \"}\" junto com \";\", \"{\" inicial ou espaço nas pontas, o que o "
                    "driver FreeTDS não consegue receber");
  return pValue;
}

TOdbcConnection::TOdbcConnection(TOdbcSettings pSettings)
    : FState(std::make_shared<TState>(std::move(pSettings))) {}

TOdbcConnection::~TOdbcConnection() = default;

// Opening a connection that is already open does nothing.
void TOdbcConnection::Open() {
  std::lock_guard lock(FState->Mutex);
  if (!FState->Connected) FState->Connect();
}

// Disconnect rolls back any open transaction, and the handles stay allocated for a later Open.
void TOdbcConnection::Close() {
  std::lock_guard lock(FState->Mutex);
  if (FState->Connected) FState->Disconnect();
}

bool TOdbcConnection::Connected() const {
  std::lock_guard lock(FState->Mutex);
  return FState->Connected;
}

// Only read committed is offered. Autocommit is turned off before InTransaction is set, so a
// failure there leaves no transaction marked, and each transaction gets the next serial.
std::unique_ptr<TSQLTransaction> TOdbcConnection::StartTransaction(TIsolation pIsolation) {
  if (pIsolation != TIsolation::ReadCommitted)
    throw Exception("Transação com instantâneo não disponível para conexões ODBC");
  std::lock_guard lock(FState->Mutex);
  FState->EnsureConnected();
  if (FState->InTransaction) throw Exception("Esta conexão já tem uma transação aberta");
  FState->SetAutocommit(false);
  FState->InTransaction = true;
  return std::make_unique<TOdbcTransaction>(FState, ++FState->Serial);
}

namespace {

// Under the state's lock: checks that the statement may run in pTransaction.
void Admit(TOdbcConnection::TState& s, TSQLTransaction* pTransaction) {
  s.EnsureConnected();
  if (pTransaction) {
    const auto* t = dynamic_cast<const TOdbcTransaction*>(pTransaction);
    // dynamic_cast rejects a transaction from another driver, and the pointer check rejects one
    // from another connection.
    if (!t || t->State() != &s) throw Exception("A transação não pertence a esta conexão");
    if (!s.IsOpenTransaction(t->Serial())) throw Exception("Transação já finalizada");
  } else if (!s.InTransaction && !s.Autocommit) {
    s.SetAutocommit(true);  // a failed restore after the last transaction
  }
}

}  // namespace

int64_t TOdbcConnection::Execute(const TSQLStatement& pStatement, TSQLTransaction* pTransaction) {
  std::lock_guard lock(FState->Mutex);
  Admit(*FState, pTransaction);
  // A statement given no transaction while one is open runs inside it, since autocommit is off.
  return FState->Run(pStatement, nullptr);
}

TDataPacket TOdbcConnection::Query(const TSQLStatement& pStatement, TSQLTransaction* pTransaction) {
  std::lock_guard lock(FState->Mutex);
  Admit(*FState, pTransaction);
  TDataPacket packet;
  FState->Run(pStatement, &packet);
  return packet;
}

// Uses the driver's quote character, or a double quote if it gave none. Plain names, a letter
// followed by letters, digits or underscores, stay bare. Example: with quote " the name a"b
// becomes "a""b".
std::string TOdbcConnection::QuoteIdentifier(const std::string& pName) const {
  std::string quote;
  {
    // Copied under the lock, which is released before the result is built.
    std::lock_guard lock(FState->Mutex);
    quote = FState->QuoteChar;
  }
  if (quote.empty()) quote = "\"";
  if (quote == " ") return pName;  // the driver knows no quoting
  bool plain = !pName.empty() && std::isalpha(static_cast<unsigned char>(pName[0]));
  for (char c : pName) plain = plain && (std::isalnum(static_cast<unsigned char>(c)) || c == '_');
  if (plain) return pName;
  std::string q = quote;
  for (size_t i = 0; i < pName.size();) {
    if (pName.compare(i, quote.size(), quote) == 0) {
      q += quote + quote;
      i += quote.size();
    } else {
      q += pName[i++];
    }
  }
  return q + quote;
}

// Decides by the DBMS name read at Connect. An empty name, as before any connect, gives false.
bool TOdbcConnection::SupportsSavepoints() const {
  // SAVEPOINT, ROLLBACK TO SAVEPOINT and RELEASE SAVEPOINT as written: SQL Server spells
  // them otherwise and Oracle has no RELEASE.
  const std::string dbms = LowerAscii(DbmsName());
  return dbms.find("mysql") != std::string::npos || dbms.find("mariadb") != std::string::npos ||
         dbms.find("postgres") != std::string::npos;
}

std::string TOdbcConnection::DbmsName() const {
  std::lock_guard lock(FState->Mutex);
  return FState->DbmsName;
}

// Lists the driver names the driver manager knows, using an environment handle of its own so no
// connection is needed. If that handle cannot be allocated the list is empty.
std::vector<std::string> TOdbcConnection::InstalledDrivers() {
  std::vector<std::string> names;
  SQLHENV env = SQL_NULL_HENV;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) return names;
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  std::u16string name(512, u'\0'), attributes(2048, u'\0');
  SQLUSMALLINT direction = SQL_FETCH_FIRST;
  for (;;) {
    SQLSMALLINT nameLen = 0, attrLen = 0;
    const SQLRETURN r =
        SQLDriversW(env, direction, W(name), static_cast<SQLSMALLINT>(name.size()), &nameLen,
                    W(attributes), static_cast<SQLSMALLINT>(attributes.size()), &attrLen);
    if (!SQL_SUCCEEDED(r)) break;
    // A name longer than the buffer is cut to what the buffer holds, without its terminator.
    const size_t len =
        std::min(name.size() - 1, static_cast<size_t>(std::max<SQLSMALLINT>(nameLen, 0)));
    names.push_back(ToUtf8(name.data(), len, false));
    direction = SQL_FETCH_NEXT;
  }
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  return names;
}
