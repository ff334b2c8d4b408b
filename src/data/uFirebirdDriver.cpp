#include "data/uFirebirdDriver.h"

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <list>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <firebird/Interface.h>

#include "common/uCharset.h"
#include "common/uException.h"
#include "common/uTextoAscii.h"
#include "data/uDatabaseError.h"

using namespace Firebird;

namespace {

// Days between 1858-11-17 (Firebird's day zero) and 1899-12-30.
constexpr int FirebirdDateOffset = 15'018;
constexpr unsigned MaxVaryingBytes = 32'765;
constexpr unsigned BlobSegment = 32'768;
constexpr unsigned CharSetOctets = 1;
// Prepared statements kept per attachment: a run repeats a few statements per item, and
// each prepare is a round trip and a compile on the server.
constexpr size_t StatementCacheSize = 64;

// The server carries the first snapshot of an autocommit transaction over from one commit
// to the next, which holds back garbage collection: the transaction is ended and started
// anew after this many statements.
constexpr unsigned AutocommitRenewal = 200;

// The embedded engine's default mode (Super) opens a database file for one process only,
// so a scheduler's second run, the window and isql-fb would each lock the others out.
// The settings that share the file through the lock manager (in FIREBIRD_LOCK), followed
// by the installation's own; the first value of a key wins.
constexpr const char* SharedEmbeddedConfig =
    "# Written by varnholt: embedded database files are shared by several processes.\n"
    "ServerMode = SuperClassic\n"
    "include $(install)/firebird.conf*\n";

// A folder of this user's that nobody else can write, or empty.
std::filesystem::path PrivateFolder(const std::filesystem::path& pWanted) {
  if (mkdir(pWanted.c_str(), 0700) == 0) return pWanted;
  struct stat st {};
  if (lstat(pWanted.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
      (st.st_mode & (S_IWGRP | S_IWOTH)) == 0)
    return pWanted;
  return {};
}

// Points the Firebird library at the shared-mode settings before its first use, unless
// the user chose a configuration of his own with FIREBIRD. Written when missing or out of
// date and swapped in whole, so a process starting at the same time never reads half of it.
void ShareEmbeddedDatabases() {
  if (const char* own = std::getenv("FIREBIRD"); own && *own) return;
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path temp = fs::temp_directory_path(ec);
  if (ec) return;
  const fs::path dir = PrivateFolder(temp / ("varnholt-firebird-" + std::to_string(geteuid())));
  if (dir.empty()) return;
  const fs::path file = dir / "firebird.conf";
  if (std::ifstream in(file, std::ios::binary); in) {
    const std::string held((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (held == SharedEmbeddedConfig) {
      setenv("FIREBIRD", dir.c_str(), 1);
      return;
    }
  }
  const fs::path part = dir / ("firebird.conf." + std::to_string(getpid()));
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out << SharedEmbeddedConfig;
    if (!out.flush()) return;
  }
  fs::rename(part, file, ec);
  if (ec) {
    fs::remove(part, ec);
    return;
  }
  setenv("FIREBIRD", dir.c_str(), 1);
}

// The client converts a database path between UTF-8 and the locale's character set, also
// when the path is declared UTF-8; under the C locale (a scheduler's usual environment) a
// folder with accents cannot be converted. The program's text is UTF-8 throughout.
void UseUtf8FileNames() {
  const char* codeset = nl_langinfo(CODESET);
  if (codeset && std::strcmp(codeset, "UTF-8") == 0) return;
  std::setlocale(LC_CTYPE, "C.UTF-8");
}

IMaster* Master() {
  static IMaster* master = [] {
    UseUtf8FileNames();
    ShareEmbeddedDatabases();
    return fb_get_master_interface();
  }();
  return master;
}

// A status vector whose failures throw FbException.
class TStatus {
public:
  TStatus() : FWrapper(Master()->getStatus()) {}
  ~TStatus() { FWrapper.dispose(); }
  TStatus(const TStatus&) = delete;
  TStatus& operator=(const TStatus&) = delete;
  ThrowStatusWrapper* operator&() { return &FWrapper; }

private:
  ThrowStatusWrapper FWrapper;
};

// Releases a reference-counted interface that was not closed the regular way.
template <class T>
class TRef {
public:
  explicit TRef(T* p = nullptr) : FPtr(p) {}
  ~TRef() { reset(); }
  TRef(const TRef&) = delete;
  TRef& operator=(const TRef&) = delete;
  TRef(TRef&& o) noexcept : FPtr(o.release()) {}
  TRef& operator=(TRef&& o) noexcept {
    reset(o.release());
    return *this;
  }
  T* get() const { return FPtr; }
  T* operator->() const { return FPtr; }
  T* release() { return std::exchange(FPtr, nullptr); }
  void reset(T* p = nullptr) {
    if (FPtr) {
      if constexpr (std::is_base_of_v<IReferenceCounted, T>)
        FPtr->release();
      else
        FPtr->dispose();
    }
    FPtr = p;
  }

private:
  T* FPtr;
};

std::string StatusText(const IStatus* pStatus, const std::string& pIconvName) {
  char buf[4096];
  Master()->getUtilInterface()->formatStatus(buf, sizeof buf, const_cast<IStatus*>(pStatus));
  std::string text(buf);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  if (!pIconvName.empty() && !IsValidUtf8(text)) {
    try {
      text = ConvertCharset(text, pIconvName, "UTF-8");
    } catch (const Exception&) {
    }
  }
  return text;
}

// Every gds code of the status vector, in order.
std::vector<int64_t> GdsCodes(const IStatus* pStatus) {
  std::vector<int64_t> codes;
  const intptr_t* v = pStatus->getErrors();
  while (v && *v != isc_arg_end) {
    const intptr_t tag = *v++;
    if (tag == isc_arg_gds) codes.push_back(*v);
    v += tag == isc_arg_cstring ? 2 : 1;  // a counted string is a length and a pointer
  }
  return codes;
}

TDatabaseErrorKind KindOf(const std::vector<int64_t>& pCodes) {
  const auto has = [&](ISC_STATUS pCode) {
    return std::find(pCodes.begin(), pCodes.end(), pCode) != pCodes.end();
  };
  if (has(isc_dsql_relation_err)) return TDatabaseErrorKind::UnknownTable;
  if (has(isc_dsql_field_err)) return TDatabaseErrorKind::UnknownColumn;
  if (has(isc_update_conflict) || has(isc_deadlock) || has(isc_lock_conflict) ||
      has(isc_lock_timeout))
    return TDatabaseErrorKind::LockConflict;
  return TDatabaseErrorKind::Other;
}

// What the driver raises for a failure of the server: the server's text with its codes.
EDatabaseError ErrorOf(const IStatus* pStatus, const std::string& pIconvName) {
  std::vector<int64_t> codes = GdsCodes(pStatus);
  const TDatabaseErrorKind kind = KindOf(codes);
  return EDatabaseError(StatusText(pStatus, pIconvName), kind, std::move(codes));
}

std::vector<unsigned char> BuildDpb(const TFirebirdSettings& s, bool pCreate,
                                    const std::string& pDefaultCharSet) {
  TStatus st;
  TRef<IXpbBuilder> dpb(
      Master()->getUtilInterface()->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0));
  // The path is UTF-8 like every text of the program; undeclared, the engine reads it in
  // the process locale and cannot take a folder with accents.
  dpb->insertTag(&st, isc_dpb_utf8_filename);
  if (!s.User.empty()) dpb->insertString(&st, isc_dpb_user_name, s.User.c_str());
  if (!s.Password.empty()) dpb->insertString(&st, isc_dpb_password, s.Password.c_str());
  if (!s.Role.empty()) dpb->insertString(&st, isc_dpb_sql_role_name, s.Role.c_str());
  dpb->insertString(&st, isc_dpb_lc_ctype, s.CharSet.empty() ? "UTF8" : s.CharSet.c_str());
  if (pCreate) {
    dpb->insertInt(&st, isc_dpb_sql_dialect, 3);
    dpb->insertString(&st, isc_dpb_set_db_charset, pDefaultCharSet.c_str());
  }
  const unsigned char* b = dpb->getBuffer(&st);
  return std::vector<unsigned char>(b, b + dpb->getBufferLength(&st));
}

int BytesPerChar(unsigned pCharSet) {
  switch (pCharSet) {
    case 3: return 3;  // UNICODE_FSS
    case 4: return 4;  // UTF8
    case 5:            // SJIS_0208
    case 6:            // EUCJ_0208
    case 44:           // KSC_5601
    case 56:           // BIG_5
    case 57:           // GB_2312
    case 67:           // GBK
    case 68:           // CP943C
      return 2;
    default: return 1;
  }
}

size_t Utf8Length(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// An exact number stored as an integer with a negative scale (NUMERIC, DECIMAL).
double Scaled(int64_t pRaw, int pScale) {
  return static_cast<double>(pRaw) / std::pow(10.0, -pScale);
}

// A bare path, without "host:" before it, opens the file through the embedded engine.
bool Embarcado(const std::string& pDatabase) {
  const size_t doisPontos = pDatabase.find(':');
  return doisPontos == std::string::npos || pDatabase.find('/') < doisPontos;
}

}  // namespace

// One attachment, used by one thread (and by the transactions it started).
class TFirebirdConnection::TAttachment {
public:
  TAttachment(const TFirebirdSettings& pSettings)
      : FIconvName(IconvNameOfFirebirdCharset(pSettings.CharSet)),
        FEmbarcado(Embarcado(pSettings.Database)) {
    TStatus st;
    try {
      const std::vector<unsigned char> dpb = BuildDpb(pSettings, false, {});
      TRef<IProvider> provider(Master()->getDispatcher());
      FAttachment = provider->attachDatabase(&st, pSettings.Database.c_str(),
                                             static_cast<unsigned>(dpb.size()), dpb.data());
      TRef<IXpbBuilder> tpb(
          Master()->getUtilInterface()->getXpbBuilder(&st, IXpbBuilder::TPB, nullptr, 0));
      tpb->insertTag(&st, isc_tpb_read_committed);
      tpb->insertTag(&st, isc_tpb_rec_version);
      tpb->insertTag(&st, isc_tpb_write);
      tpb->insertTag(&st, isc_tpb_wait);
      tpb->insertInt(&st, isc_tpb_lock_timeout, pSettings.LockTimeout);
      const unsigned char* b = tpb->getBuffer(&st);
      FTpb.assign(b, b + tpb->getBufferLength(&st));
      tpb->insertTag(&st, isc_tpb_autocommit);
      b = tpb->getBuffer(&st);
      FTpbAutocommit.assign(b, b + tpb->getBufferLength(&st));
      TRef<IXpbBuilder> snapshot(
          Master()->getUtilInterface()->getXpbBuilder(&st, IXpbBuilder::TPB, nullptr, 0));
      snapshot->insertTag(&st, isc_tpb_concurrency);
      snapshot->insertTag(&st, isc_tpb_write);
      snapshot->insertTag(&st, isc_tpb_wait);
      snapshot->insertInt(&st, isc_tpb_lock_timeout, pSettings.LockTimeout);
      b = snapshot->getBuffer(&st);
      FTpbSnapshot.assign(b, b + snapshot->getBufferLength(&st));
    } catch (const FbException& e) {
      if (FAttachment) FAttachment->release();
      throw ErrorOf(e.getStatus(), FIconvName);
    }
    try {
      FCharSetId = LookUpCharSetId(pSettings.CharSet.empty() ? "UTF8" : pSettings.CharSet);
    } catch (...) {
      Detach();
      throw;
    }
  }

  ~TAttachment() { Detach(); }

  TAttachment(const TAttachment&) = delete;
  TAttachment& operator=(const TAttachment&) = delete;

  ITransaction* Start(TIsolation pIsolation = TIsolation::ReadCommitted) {
    const std::vector<unsigned char>& tpb =
        pIsolation == TIsolation::Snapshot ? FTpbSnapshot : FTpb;
    TStatus st;
    try {
      return FAttachment->startTransaction(&st, static_cast<unsigned>(tpb.size()), tpb.data());
    } catch (const FbException& e) {
      throw ErrorOf(e.getStatus(), FIconvName);
    }
  }

  const std::string& IconvName() const { return FIconvName; }

  // Runs one statement in the autocommit transaction. It lives while statements are kept
  // (a run), so that an idle connection holds no transaction open, and is ended after
  // AutocommitRenewal statements or a failure (a failed statement is undone by the server,
  // and nothing else is ever pending in it).
  int64_t RunCommitted(const TSQLStatement& pStatement, TDataPacket* pOut) {
    TStatus st;
    try {
      if (FAutocommit && FAutocommitRuns >= AutocommitRenewal) EndAutocommit();
      if (!FAutocommit) {
        FAutocommit = FAttachment->startTransaction(
            &st, static_cast<unsigned>(FTpbAutocommit.size()), FTpbAutocommit.data());
        FAutocommitRuns = 0;
      }
    } catch (const FbException& e) {
      throw ErrorOf(e.getStatus(), FIconvName);
    }
    ++FAutocommitRuns;
    int64_t affected = 0;
    try {
      affected = Run(FAutocommit, pStatement, pOut);
    } catch (...) {
      DropAutocommit();
      throw;
    }
    if (FKeepDepth == 0) {
      try {
        EndAutocommit();
      } catch (const FbException& e) {
        DropAutocommit();
        throw ErrorOf(e.getStatus(), FIconvName);
      }
    }
    return affected;
  }

  // Nested: statements are kept while at least one keep is on, and freed when the last
  // ends, so that nobody else's DDL finds the tables in use once the work is done.
  void Keep(bool pOn) {
    if (pOn) {
      ++FKeepDepth;
      return;
    }
    if (FKeepDepth > 0 && --FKeepDepth == 0) {
      try {
        EndAutocommit();
      } catch (const FbException&) {
        DropAutocommit();
      }
      FreeAll();
    }
  }

  // Runs one statement in the given transaction. Fills pOut with the result, or hands
  // pEach each row as it is fetched, when given; returns the number of rows affected.
  int64_t Run(ITransaction* pTra, const TSQLStatement& pStatement, TDataPacket* pOut,
              const TRowHandler* pEach = nullptr);

private:
  // The type of one value of a message.
  struct TType {
    unsigned Type = 0;  // with the nullable bit
    unsigned SubType = 0;
    unsigned Length = 0;
    unsigned CharSet = 0;
    int Scale = 0;
    bool operator==(const TType&) const = default;
  };
  // What a run needs of one column of a message, read from its metadata once.
  struct TColumn : TType {
    unsigned Offset = 0;
    unsigned NullOffset = 0;
  };

  // A statement prepared once with what its runs need of it.
  struct TPrepared {
    TRef<IStatement> Stmt;
    TRef<IMessageMetadata> In, Out;
    bool Cursor = false;
    bool Keep = false;  // DDL and transaction control are prepared for each run
    // A plain INSERT ... VALUES writes exactly one row when it succeeds, so its count
    // needs no extra round trip to the server.
    bool OneRow = false;
    std::vector<TFieldDef> Fields;  // repeated names with a suffix
    std::vector<TColumn> InColumns, OutColumns;
    std::vector<unsigned char> OutBuffer;
    // The message the values of the last run were bound in: the next run with values of
    // the same types and sizes reuses it, without describing it again.
    std::vector<TColumn> InMessage;
    TRef<IMessageMetadata> InMeta;
    std::vector<unsigned char> InBuffer;
  };
  using TCache = std::list<std::pair<std::string, std::unique_ptr<TPrepared>>>;

  std::unique_ptr<TPrepared> Prepare(ThrowStatusWrapper* st, ITransaction* pTra,
                                     const std::string& pText);
  // Takes the cached statement of pText out of the cache, or prepares it.
  std::unique_ptr<TPrepared> Acquire(ThrowStatusWrapper* st, ITransaction* pTra,
                                     const std::string& pText);
  // Puts a statement that ran without error back, most recent first.
  void Give(const std::string& pText, std::unique_ptr<TPrepared> pPrepared);
  static void Free(TPrepared& pPrepared);
  void FreeAll() {
    for (auto& entry : FCache) Free(*entry.second);
    FCache.clear();
    FCacheIndex.clear();
  }

  // Everything it ran is committed already: the commit only ends it.
  void EndAutocommit() {
    if (!FAutocommit) return;
    TStatus st;
    FAutocommit->commit(&st);
    FAutocommit = nullptr;
  }

  void DropAutocommit() noexcept {
    if (!FAutocommit) return;
    TStatus st;
    try {
      FAutocommit->rollback(&st);
    } catch (const FbException&) {
      FAutocommit->release();
    }
    FAutocommit = nullptr;
  }

  void Detach() {
    if (!FAttachment) return;
    try {
      EndAutocommit();
    } catch (const FbException&) {
      DropAutocommit();
    }
    FreeAll();
    TStatus st;
    try {
      FAttachment->detach(&st);
    } catch (const FbException&) {
      FAttachment->release();
    }
    FAttachment = nullptr;
  }

  unsigned LookUpCharSetId(const std::string& pName) {
    TDataPacket p;
    TSQLStatement s{"select rdb$character_set_id from rdb$character_sets "
                    "where rdb$character_set_name = ?",
                    {Variant(UpperAscii(pName))},
                    {}};
    ITransaction* tra = Start();
    try {
      Run(tra, s, &p);
      TStatus st;
      tra->commit(&st);
    } catch (const FbException& e) {
      tra->release();
      throw ErrorOf(e.getStatus(), FIconvName);
    } catch (...) {
      tra->release();
      throw;
    }
    if (p.Rows.empty()) throw Exception("Conjunto de caracteres desconhecido: " + pName);
    return static_cast<unsigned>(p.Rows[0][0].AsInteger());
  }

  std::string ToConnection(const std::string& pUtf8) const {
    return FIconvName.empty() ? pUtf8 : ConvertCharset(pUtf8, "UTF-8", FIconvName);
  }

  std::string FromConnection(const std::string& pText) const {
    return FIconvName.empty() ? pText : ConvertCharset(pText, FIconvName, "UTF-8");
  }

  ISC_QUAD WriteBlob(ThrowStatusWrapper* st, ITransaction* pTra, const void* pData, size_t pSize) {
    ISC_QUAD id{};
    TRef<IBlob> blob(FAttachment->createBlob(st, pTra, &id, 0, nullptr));
    const auto* p = static_cast<const unsigned char*>(pData);
    for (size_t done = 0; done < pSize;) {
      const unsigned n = static_cast<unsigned>(std::min<size_t>(BlobSegment, pSize - done));
      blob->putSegment(st, n, p + done);
      done += n;
    }
    blob->close(st);
    blob.release();
    return id;
  }

  std::string ReadBlob(ThrowStatusWrapper* st, ITransaction* pTra, ISC_QUAD pId) {
    std::string data;
    TRef<IBlob> blob(FAttachment->openBlob(st, pTra, &pId, 0, nullptr));
    char buf[BlobSegment];
    for (;;) {
      unsigned got = 0;
      const int r = blob->getSegment(st, sizeof buf, buf, &got);
      if (r == IStatus::RESULT_NO_DATA) break;
      data.append(buf, got);
    }
    blob->close(st);
    blob.release();
    return data;
  }

  // Binds pParams into p's input message; null when the statement takes none.
  IMessageMetadata* BuildInput(ThrowStatusWrapper* st, ITransaction* pTra, TPrepared& p,
                               const std::vector<Variant>& pParams);
  static TFieldDef Describe(ThrowStatusWrapper* st, IMessageMetadata* pMeta, unsigned i);
  static std::vector<TColumn> ColumnsOf(ThrowStatusWrapper* st, IMessageMetadata* pMeta);
  Variant ReadValue(ThrowStatusWrapper* st, ITransaction* pTra, const TColumn& pColumn,
                    const unsigned char* pBuf);

  class TRow;

  IAttachment* FAttachment = nullptr;
  int FKeepDepth = 0;
  TCache FCache;
  std::unordered_map<std::string, TCache::iterator> FCacheIndex;
  std::vector<unsigned char> FTpb;
  std::vector<unsigned char> FTpbAutocommit;
  std::vector<unsigned char> FTpbSnapshot;
  ITransaction* FAutocommit = nullptr;
  unsigned FAutocommitRuns = 0;
  std::string FIconvName;
  // The engine runs in this process: no round trip to save.
  bool FEmbarcado;
  unsigned FCharSetId = 0;
};

IMessageMetadata* TFirebirdConnection::TAttachment::BuildInput(
    ThrowStatusWrapper* st, ITransaction* pTra, TPrepared& p, const std::vector<Variant>& pParams) {
  const unsigned count = static_cast<unsigned>(pParams.size());
  if (count == 0) return nullptr;
  // Text converted once, for both the description and the buffer; none to convert for a
  // UTF-8 connection.
  std::vector<std::string> texts(FIconvName.empty() ? 0 : count);
  const auto text = [&](unsigned i) -> const std::string& {
    return FIconvName.empty() ? pParams[i].Get<std::string>() : texts[i];
  };
  // A text or bytes value as VARYING, with room for its column's own width, so that values
  // of other lengths keep the message.
  const auto varying = [](TType& pType, const TColumn& pTarget, size_t pSize) {
    const unsigned target = pTarget.Type & ~1u;
    const bool comLargura = target == SQL_VARYING || target == SQL_TEXT;
    pType.Type = SQL_VARYING + 1;
    pType.Length =
        std::max<unsigned>({1u, static_cast<unsigned>(pSize),
                            comLargura ? std::min(pTarget.Length, MaxVaryingBytes) : 0u});
  };
  std::vector<TType> shape(count);
  for (unsigned i = 0; i < count; ++i) {
    const Variant& v = pParams[i];
    const TColumn& target = p.InColumns[i];
    const bool blob = (target.Type & ~1u) == SQL_BLOB;
    TType& c = shape[i];
    switch (v.Kind()) {
      case Variant::TKind::Null:
        c = target;
        c.Type |= 1;
        break;
      case Variant::TKind::Integer:
        c.Type = SQL_LONG + 1;
        c.Length = sizeof(ISC_LONG);
        break;
      case Variant::TKind::Int64:
        c.Type = SQL_INT64 + 1;
        c.Length = sizeof(ISC_INT64);
        break;
      case Variant::TKind::Double:
        c.Type = SQL_DOUBLE + 1;
        c.Length = sizeof(double);
        break;
      case Variant::TKind::Boolean:
        c.Type = SQL_BOOLEAN + 1;
        c.Length = sizeof(FB_BOOLEAN);
        break;
      case Variant::TKind::DateTime:
        c.Type = SQL_TIMESTAMP + 1;
        c.Length = sizeof(ISC_TIMESTAMP);
        break;
      case Variant::TKind::String: {
        if (!FIconvName.empty()) texts[i] = ToConnection(v.Get<std::string>());
        const size_t size = text(i).size();
        if (size <= MaxVaryingBytes && !blob) {
          varying(c, target, size);
        } else {
          c.Type = SQL_BLOB + 1;
          c.SubType = 1;
          c.Length = sizeof(ISC_QUAD);
        }
        c.CharSet = FCharSetId;
        break;
      }
      case Variant::TKind::Bytes: {
        const size_t size = v.Get<TBytes>().size();
        if (size <= MaxVaryingBytes && !blob) {
          varying(c, target, size);
          c.CharSet = CharSetOctets;
        } else {
          c.Type = SQL_BLOB + 1;
          c.Length = sizeof(ISC_QUAD);
        }
        break;
      }
    }
  }
  const bool sameShape =
      p.InMeta.get() && std::equal(shape.begin(), shape.end(), p.InMessage.begin(),
                                   p.InMessage.end(), [](const TType& a, const TColumn& b) {
                                     return a == static_cast<const TType&>(b);
                                   });
  if (!sameShape) {
    p.InMeta.reset();
    TRef<IMetadataBuilder> b(Master()->getMetadataBuilder(st, count));
    for (unsigned i = 0; i < count; ++i) {
      b->setType(st, i, shape[i].Type);
      b->setSubType(st, i, static_cast<int>(shape[i].SubType));
      b->setLength(st, i, shape[i].Length);
      b->setScale(st, i, shape[i].Scale);
      b->setCharSet(st, i, shape[i].CharSet);
    }
    p.InMeta.reset(b->getMetadata(st));
    p.InMessage.assign(count, {});
    for (unsigned i = 0; i < count; ++i) {
      static_cast<TType&>(p.InMessage[i]) = shape[i];
      p.InMessage[i].Offset = p.InMeta->getOffset(st, i);
      p.InMessage[i].NullOffset = p.InMeta->getNullOffset(st, i);
    }
    p.InBuffer.assign(p.InMeta->getMessageLength(st), 0);
  }
  unsigned char* buf = p.InBuffer.data();
  for (unsigned i = 0; i < count; ++i) {
    const Variant& v = pParams[i];
    const TColumn& c = p.InMessage[i];
    unsigned char* d = buf + c.Offset;
    const short nullFlag = v.IsNull() ? -1 : 0;
    std::memcpy(buf + c.NullOffset, &nullFlag, sizeof nullFlag);
    switch (v.Kind()) {
      case Variant::TKind::Null: break;
      case Variant::TKind::Integer: {
        const ISC_LONG x = v.Get<int32_t>();
        std::memcpy(d, &x, sizeof x);
        break;
      }
      case Variant::TKind::Int64: {
        const ISC_INT64 x = v.Get<int64_t>();
        std::memcpy(d, &x, sizeof x);
        break;
      }
      case Variant::TKind::Double: {
        const double x = v.Get<double>();
        std::memcpy(d, &x, sizeof x);
        break;
      }
      case Variant::TKind::Boolean: *d = v.Get<bool>() ? FB_TRUE : FB_FALSE; break;
      case Variant::TKind::DateTime: {
        const TTimeStamp ts = DateTimeToTimeStamp(v.Get<TDateTime>());
        ISC_TIMESTAMP x;
        x.timestamp_date = static_cast<ISC_DATE>(ts.Days + FirebirdDateOffset);
        x.timestamp_time = static_cast<ISC_TIME>(ts.MilliSeconds) * 10;
        std::memcpy(d, &x, sizeof x);
        break;
      }
      case Variant::TKind::String:
      case Variant::TKind::Bytes: {
        const void* data;
        size_t size;
        if (v.Kind() == Variant::TKind::String) {
          data = text(i).data();
          size = text(i).size();
        } else {
          data = v.Get<TBytes>().data();
          size = v.Get<TBytes>().size();
        }
        if ((c.Type & ~1u) == SQL_VARYING) {
          const auto len = static_cast<unsigned short>(size);
          std::memcpy(d, &len, sizeof len);
          if (size) std::memcpy(d + sizeof len, data, size);
        } else {
          const ISC_QUAD id = WriteBlob(st, pTra, data, size);
          std::memcpy(d, &id, sizeof id);
        }
        break;
      }
    }
  }
  return p.InMeta.get();
}

std::vector<TFirebirdConnection::TAttachment::TColumn> TFirebirdConnection::TAttachment::ColumnsOf(
    ThrowStatusWrapper* st, IMessageMetadata* pMeta) {
  const unsigned count = pMeta->getCount(st);
  std::vector<TColumn> columns(count);
  for (unsigned i = 0; i < count; ++i) {
    TColumn& c = columns[i];
    c.Type = pMeta->getType(st, i);
    c.SubType = static_cast<unsigned>(pMeta->getSubType(st, i));
    c.Length = pMeta->getLength(st, i);
    c.CharSet = pMeta->getCharSet(st, i);
    c.Scale = pMeta->getScale(st, i);
    c.Offset = pMeta->getOffset(st, i);
    c.NullOffset = pMeta->getNullOffset(st, i);
  }
  return columns;
}

TFieldDef TFirebirdConnection::TAttachment::Describe(ThrowStatusWrapper* st,
                                                     IMessageMetadata* pMeta, unsigned i) {
  TFieldDef f;
  f.Name = pMeta->getAlias(st, i);
  f.TableName = pMeta->getRelation(st, i);
  f.ColumnName = pMeta->getField(st, i);
  f.Required = !pMeta->isNullable(st, i);
  const unsigned type = pMeta->getType(st, i) & ~1u;
  const int scale = pMeta->getScale(st, i);
  const unsigned length = pMeta->getLength(st, i);
  const unsigned charSet = pMeta->getCharSet(st, i);
  auto scaled = [&](TFieldType plain, TFieldType decimal, int precision) {
    if (scale < 0) {
      f.DataType = decimal;
      f.Precision = precision;
      f.Scale = -scale;
    } else {
      f.DataType = plain;
    }
  };
  switch (type) {
    case SQL_TEXT:
      f.DataType = charSet == CharSetOctets ? TFieldType::ftBytes : TFieldType::ftFixedChar;
      f.Size = static_cast<int>(length) / BytesPerChar(charSet);
      break;
    case SQL_VARYING:
      f.DataType = charSet == CharSetOctets ? TFieldType::ftVarBytes : TFieldType::ftString;
      f.Size = static_cast<int>(length) / BytesPerChar(charSet);
      break;
    case SQL_SHORT: scaled(TFieldType::ftSmallint, TFieldType::ftBCD, 4); break;
    case SQL_LONG: scaled(TFieldType::ftInteger, TFieldType::ftBCD, 9); break;
    case SQL_INT64: scaled(TFieldType::ftLargeint, TFieldType::ftFMTBcd, 18); break;
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT: f.DataType = TFieldType::ftFloat; break;
    case SQL_TYPE_DATE: f.DataType = TFieldType::ftDate; break;
    case SQL_TYPE_TIME: f.DataType = TFieldType::ftTime; break;
    case SQL_TIMESTAMP: f.DataType = TFieldType::ftTimeStamp; break;
    case SQL_BLOB:
      f.DataType = pMeta->getSubType(st, i) == 1 ? TFieldType::ftMemo : TFieldType::ftBlob;
      break;
    case SQL_BOOLEAN: f.DataType = TFieldType::ftBoolean; break;
    case SQL_NULL: f.DataType = TFieldType::ftUnknown; break;
    default:
      throw Exception("Tipo de coluna não suportado (" + std::to_string(type) + ") em " + f.Name);
  }
  return f;
}

Variant TFirebirdConnection::TAttachment::ReadValue(ThrowStatusWrapper* st, ITransaction* pTra,
                                                    const TColumn& pColumn,
                                                    const unsigned char* pBuf) {
  if (*reinterpret_cast<const short*>(pBuf + pColumn.NullOffset)) return Variant();
  const unsigned char* p = pBuf + pColumn.Offset;
  const unsigned type = pColumn.Type & ~1u;
  const int scale = pColumn.Scale;
  auto read = [p](auto x) {
    std::memcpy(&x, p, sizeof x);
    return x;
  };
  auto number = [scale](int64_t raw) -> Variant {
    if (scale < 0) return Variant(Scaled(raw, scale));
    return Variant(raw);
  };
  switch (type) {
    case SQL_TEXT: {
      const unsigned length = pColumn.Length;
      const unsigned charSet = pColumn.CharSet;
      if (charSet == CharSetOctets) return Variant(TBytes(p, p + length));
      std::string s = FromConnection(std::string(reinterpret_cast<const char*>(p), length));
      // A multi-byte character set pads to the byte length: keep the declared characters.
      const int bpc = BytesPerChar(charSet);
      if (bpc > 1) {
        const size_t chars = length / static_cast<unsigned>(bpc);
        size_t have = Utf8Length(s);
        while (have > chars && !s.empty() && s.back() == ' ') {
          s.pop_back();
          --have;
        }
      }
      return Variant(std::move(s));
    }
    case SQL_VARYING: {
      const auto len = read(static_cast<unsigned short>(0));
      const unsigned char* d = p + sizeof(unsigned short);
      if (pColumn.CharSet == CharSetOctets) return Variant(TBytes(d, d + len));
      return Variant(FromConnection(std::string(reinterpret_cast<const char*>(d), len)));
    }
    case SQL_SHORT: {
      const auto x = read(static_cast<int16_t>(0));
      return scale < 0 ? number(x) : Variant(static_cast<int32_t>(x));
    }
    case SQL_LONG: {
      const auto x = read(static_cast<ISC_LONG>(0));
      return scale < 0 ? number(x) : Variant(static_cast<int32_t>(x));
    }
    case SQL_INT64: return number(read(static_cast<ISC_INT64>(0)));
    case SQL_FLOAT: return Variant(static_cast<double>(read(0.0f)));
    case SQL_DOUBLE:
    case SQL_D_FLOAT: return Variant(read(0.0));
    case SQL_TYPE_DATE:
      return Variant(
          TDateTime(static_cast<double>(read(static_cast<ISC_DATE>(0)) - FirebirdDateOffset)));
    case SQL_TYPE_TIME: {
      const auto t = read(static_cast<ISC_TIME>(0));
      const int32_t ms = std::min<int32_t>(static_cast<int32_t>((t + 5) / 10), 86'399'999);
      return Variant(TimeStampToDateTime({0, ms}));
    }
    case SQL_TIMESTAMP: {
      const auto ts = read(ISC_TIMESTAMP{});
      const int32_t ms =
          std::min<int32_t>(static_cast<int32_t>((ts.timestamp_time + 5) / 10), 86'399'999);
      return Variant(TimeStampToDateTime({ts.timestamp_date - FirebirdDateOffset, ms}));
    }
    case SQL_BOOLEAN: return Variant(read(static_cast<FB_BOOLEAN>(0)) != FB_FALSE);
    case SQL_BLOB: {
      std::string data = ReadBlob(st, pTra, read(ISC_QUAD{}));
      if (pColumn.SubType == 1) return Variant(FromConnection(data));
      return Variant(TBytes(data.begin(), data.end()));
    }
    default: return Variant();
  }
}

// A fetched row of a prepared statement, read from its output buffer.
class TFirebirdConnection::TAttachment::TRow final : public TSQLRow {
public:
  TRow(TAttachment& pAttachment, ThrowStatusWrapper* pStatus, ITransaction* pTra,
       const TPrepared& pPrepared)
      : FAttachment(pAttachment), FStatus(pStatus), FTra(pTra), FPrepared(pPrepared) {}

  const std::vector<TFieldDef>& Fields() const override { return FPrepared.Fields; }
  Variant Value(size_t pIndex) const override {
    return FAttachment.ReadValue(FStatus, FTra, Column(pIndex), Buffer());
  }
  bool IsNull(size_t pIndex) const override { return Null(Column(pIndex)); }
  int32_t AsInteger(size_t pIndex) const override {
    const TColumn& c = Column(pIndex);
    if (Null(c)) return 0;
    if (c.Scale == 0) {
      switch (c.Type & ~1u) {
        case SQL_LONG: return Read<ISC_LONG>(c);
        case SQL_SHORT: return Read<int16_t>(c);
        default: break;
      }
    }
    return Value(pIndex).AsInteger();
  }
  double AsFloat(size_t pIndex) const override {
    const TColumn& c = Column(pIndex);
    if (Null(c)) return 0;
    const auto exact = [&](int64_t pRaw) {
      return c.Scale < 0 ? Scaled(pRaw, c.Scale) : static_cast<double>(pRaw);
    };
    switch (c.Type & ~1u) {
      case SQL_DOUBLE:
      case SQL_D_FLOAT: return Read<double>(c);
      case SQL_FLOAT: return Read<float>(c);
      case SQL_LONG:
        if (c.Scale <= 0) return exact(Read<ISC_LONG>(c));
        break;
      case SQL_SHORT:
        if (c.Scale <= 0) return exact(Read<int16_t>(c));
        break;
      case SQL_INT64:
        if (c.Scale <= 0) return exact(Read<ISC_INT64>(c));
        break;
      default: break;
    }
    return Value(pIndex).AsFloat();
  }
  std::string AsString(size_t pIndex) const override {
    const TColumn& c = Column(pIndex);
    if (Null(c)) return {};
    if ((c.Type & ~1u) == SQL_VARYING && c.CharSet != CharSetOctets) {
      const auto len = Read<unsigned short>(c);
      const char* d = reinterpret_cast<const char*>(Buffer() + c.Offset + sizeof len);
      std::string text(d, len);
      return FAttachment.FIconvName.empty() ? text : FAttachment.FromConnection(text);
    }
    return Value(pIndex).AsString();
  }

private:
  const TColumn& Column(size_t pIndex) const { return FPrepared.OutColumns.at(pIndex); }
  const unsigned char* Buffer() const { return FPrepared.OutBuffer.data(); }
  bool Null(const TColumn& c) const {
    short flag;
    std::memcpy(&flag, Buffer() + c.NullOffset, sizeof flag);
    return flag != 0;
  }
  template <class T>
  T Read(const TColumn& c) const {
    T x;
    std::memcpy(&x, Buffer() + c.Offset, sizeof x);
    return x;
  }

  TAttachment& FAttachment;
  ThrowStatusWrapper* FStatus;
  ITransaction* FTra;
  const TPrepared& FPrepared;
};

std::unique_ptr<TFirebirdConnection::TAttachment::TPrepared>
TFirebirdConnection::TAttachment::Prepare(ThrowStatusWrapper* st, ITransaction* pTra,
                                          const std::string& pText) {
  auto p = std::make_unique<TPrepared>();
  p->Stmt.reset(FAttachment->prepare(st, pTra, 0, pText.c_str(), SQL_DIALECT_V6,
                                     IStatement::PREPARE_PREFETCH_METADATA));
  const unsigned type = p->Stmt->getType(st);
  switch (type) {
    case isc_info_sql_stmt_select:
    case isc_info_sql_stmt_insert:
    case isc_info_sql_stmt_update:
    case isc_info_sql_stmt_delete:
    case isc_info_sql_stmt_exec_procedure:
    case isc_info_sql_stmt_select_for_upd:
    case isc_info_sql_stmt_savepoint: p->Keep = true; break;
    default: break;
  }
  if (type == isc_info_sql_stmt_insert) {
    p->OneRow = LowerAscii(pText).find("select") == std::string::npos;
  }
  p->In.reset(p->Stmt->getInputMetadata(st));
  p->Out.reset(p->Stmt->getOutputMetadata(st));
  p->Cursor = (p->Stmt->getFlags(st) & IStatement::FLAG_HAS_CURSOR) != 0;
  p->InColumns = ColumnsOf(st, p->In.get());
  p->OutColumns = ColumnsOf(st, p->Out.get());
  p->OutBuffer.assign(p->OutColumns.empty() ? 0 : p->Out->getMessageLength(st), 0);
  for (unsigned i = 0; i < p->OutColumns.size(); ++i) {
    TFieldDef f = Describe(st, p->Out.get(), i);
    // Repeated names get a suffix, so that every column can be found by name.
    const std::string base = f.Name;
    for (int n = 1; IndexOfField(p->Fields, f.Name) >= 0; ++n)
      f.Name = base + "_" + std::to_string(n);
    p->Fields.push_back(std::move(f));
  }
  return p;
}

std::unique_ptr<TFirebirdConnection::TAttachment::TPrepared>
TFirebirdConnection::TAttachment::Acquire(ThrowStatusWrapper* st, ITransaction* pTra,
                                          const std::string& pText) {
  // Taken out while it runs: a failed run never leaves it behind, and a statement is
  // never run twice at once.
  const auto it = FCacheIndex.find(pText);
  if (it == FCacheIndex.end()) return Prepare(st, pTra, pText);
  std::unique_ptr<TPrepared> p = std::move(it->second->second);
  FCache.erase(it->second);
  FCacheIndex.erase(it);
  return p;
}

void TFirebirdConnection::TAttachment::Give(const std::string& pText,
                                            std::unique_ptr<TPrepared> pPrepared) {
  if (FKeepDepth == 0 || !pPrepared->Keep || FCacheIndex.count(pText)) {
    Free(*pPrepared);
    return;
  }
  FCache.emplace_front(pText, std::move(pPrepared));
  FCacheIndex[pText] = FCache.begin();
  if (FCache.size() > StatementCacheSize) {
    Free(*FCache.back().second);
    FCacheIndex.erase(FCache.back().first);
    FCache.pop_back();
  }
}

void TFirebirdConnection::TAttachment::Free(TPrepared& pPrepared) {
  if (!pPrepared.Stmt.get()) return;
  TStatus st;
  try {
    pPrepared.Stmt->free(&st);
    pPrepared.Stmt.release();
  } catch (const FbException&) {
    // the reference is dropped below
  }
}

int64_t TFirebirdConnection::TAttachment::Run(ITransaction* pTra, const TSQLStatement& pStatement,
                                              TDataPacket* pOut, const TRowHandler* pEach) {
  TStatus st;
  std::unique_ptr<TPrepared> prepared;
  try {
    prepared = Acquire(&st, pTra, pStatement.Text);
    TPrepared& p = *prepared;
    if (p.InColumns.size() != pStatement.Params.size())
      throw Exception("A instrução tem " + std::to_string(p.InColumns.size()) +
                      " parâmetros e recebeu " + std::to_string(pStatement.Params.size()));
    IMessageMetadata* inMeta = BuildInput(&st, pTra, p, pStatement.Params);
    unsigned char* inBuf = inMeta ? p.InBuffer.data() : nullptr;
    if (pOut) {
      pOut->Fields = p.Fields;
      pOut->Rows.clear();
    }
    const TRow row(*this, &st, pTra, p);
    const bool wantsRows = pOut || pEach;
    auto takeRow = [&] {
      if (pEach) {
        (*pEach)(row);
        return;
      }
      std::vector<Variant> values;
      values.reserve(p.OutColumns.size());
      for (size_t i = 0; i < p.OutColumns.size(); ++i) values.push_back(row.Value(i));
      pOut->Rows.push_back(std::move(values));
    };
    int64_t affected = 0;
    if (p.Cursor && pStatement.OneRow && FEmbarcado) {
      // Run as a statement without a cursor, the engine checks for a second row by fetching
      // past the end, which the embedded engine does with an exception in this process: the
      // cursor is read to its end instead, which costs no round trip here.
      TRef<IResultSet> rs(p.Stmt->openCursor(&st, pTra, inMeta, inBuf, p.Out.get(), 0));
      bool primeira = true;
      while (rs->fetchNext(&st, p.OutBuffer.data()) == IStatus::RESULT_OK)
        if (std::exchange(primeira, false) && wantsRows) takeRow();
      rs->close(&st);
      rs.release();
    } else if (p.Cursor && !pStatement.OneRow) {
      TRef<IResultSet> rs(p.Stmt->openCursor(&st, pTra, inMeta, inBuf, p.Out.get(), 0));
      if (wantsRows)
        while (rs->fetchNext(&st, p.OutBuffer.data()) == IStatus::RESULT_OK) takeRow();
      rs->close(&st);
      rs.release();
    } else {
      const bool saida = !p.OutColumns.empty();
      p.Stmt->execute(&st, pTra, inMeta, inBuf, saida ? p.Out.get() : nullptr,
                      saida ? p.OutBuffer.data() : nullptr);
      if (wantsRows && saida) takeRow();
      // Asking the count is a round trip: only where the caller gets it.
      if (!wantsRows && pStatement.CountRows)
        affected = p.OneRow ? 1 : static_cast<int64_t>(p.Stmt->getAffectedRecords(&st));
    }
    Give(pStatement.Text, std::move(prepared));
    return affected;
  } catch (const FbException& e) {
    EDatabaseError error = ErrorOf(e.getStatus(), FIconvName);
    if (prepared) Free(*prepared);
    throw error;
  } catch (...) {
    if (prepared) Free(*prepared);
    throw;
  }
}

namespace {

class TFirebirdTransaction final : public TSQLTransaction {
public:
  TFirebirdTransaction(std::shared_ptr<TFirebirdConnection::TAttachment> pAttachment,
                       ITransaction* pTra)
      : FAttachment(std::move(pAttachment)), FTra(pTra) {}

  ~TFirebirdTransaction() override {
    if (!FTra) return;
    TStatus st;
    try {
      FTra->rollback(&st);
    } catch (const FbException&) {
      FTra->release();
    }
  }

  void Commit() override { End(true); }
  void Rollback() override { End(false); }

  TFirebirdConnection::TAttachment& Attachment() const { return *FAttachment; }
  ITransaction* Handle() const {
    if (!FTra) throw Exception("Transação já finalizada");
    return FTra;
  }

private:
  void End(bool pCommit) {
    ITransaction* tra = Handle();
    TStatus st;
    try {
      if (pCommit)
        tra->commit(&st);
      else
        tra->rollback(&st);
      FTra = nullptr;  // the call released the interface
    } catch (const FbException& e) {
      throw ErrorOf(e.getStatus(), FAttachment->IconvName());
    }
  }

  std::shared_ptr<TFirebirdConnection::TAttachment> FAttachment;
  ITransaction* FTra;
};

// Runs pWork in a transaction of its own, committed at once, rolled back on failure.
template <class F>
auto InOwnTransaction(TFirebirdConnection::TAttachment& pAttachment, F&& pWork) {
  ITransaction* tra = pAttachment.Start();
  try {
    auto result = pWork(tra);
    TStatus st;
    tra->commit(&st);
    return result;
  } catch (const FbException& e) {
    TStatus st;
    try {
      tra->rollback(&st);
    } catch (const FbException&) {
      tra->release();
    }
    throw ErrorOf(e.getStatus(), pAttachment.IconvName());
  } catch (...) {
    TStatus st;
    try {
      tra->rollback(&st);
    } catch (const FbException&) {
      tra->release();
    }
    throw;
  }
}

}  // namespace

TFirebirdConnection::TFirebirdConnection(TFirebirdSettings pSettings)
    : FSettings(std::move(pSettings)) {}

TFirebirdConnection::~TFirebirdConnection() = default;

void TFirebirdConnection::Open() {
  {
    std::lock_guard lock(FMutex);
    FOpen = true;
  }
  try {
    AttachmentOfThisThread();
  } catch (...) {
    std::lock_guard lock(FMutex);
    FOpen = false;
    throw;
  }
}

void TFirebirdConnection::Close() {
  std::map<std::thread::id, std::shared_ptr<TAttachment>> attachments;
  {
    std::lock_guard lock(FMutex);
    FOpen = false;
    attachments.swap(FAttachments);
  }
  // Each attachment detaches once the transactions still using it are gone.
}

bool TFirebirdConnection::Connected() const {
  std::lock_guard lock(FMutex);
  return FOpen;
}

std::shared_ptr<TFirebirdConnection::TAttachment> TFirebirdConnection::AttachmentOfThisThread() {
  const std::thread::id self = std::this_thread::get_id();
  {
    std::lock_guard lock(FMutex);
    if (!FOpen) throw Exception("Conexão fechada");
    auto it = FAttachments.find(self);
    if (it != FAttachments.end()) return it->second;
  }
  // Attaching takes a round trip: not under the lock.
  auto attachment = std::make_shared<TAttachment>(FSettings);
  std::lock_guard lock(FMutex);
  if (!FOpen) throw Exception("Conexão fechada");
  FAttachments[self] = attachment;
  return attachment;
}

void TFirebirdConnection::ReleaseThread(std::thread::id pThread) {
  std::shared_ptr<TAttachment> gone;
  std::lock_guard lock(FMutex);
  auto it = FAttachments.find(pThread);
  if (it != FAttachments.end()) {
    gone = std::move(it->second);
    FAttachments.erase(it);
  }
}

void TFirebirdConnection::KeepStatements(bool pKeep) {
  if (pKeep) {
    // A thread that has not used the connection yet attaches now; when that fails, its
    // first statement reports it.
    try {
      AttachmentOfThisThread()->Keep(true);
    } catch (const std::exception&) {
    }
    return;
  }
  // Only the thread's own attachment, never a new one: the end of a keep must not fail.
  std::shared_ptr<TAttachment> attachment;
  {
    std::lock_guard lock(FMutex);
    if (!FOpen) return;
    const auto it = FAttachments.find(std::this_thread::get_id());
    if (it == FAttachments.end()) return;
    attachment = it->second;
  }
  attachment->Keep(pKeep);
}

std::unique_ptr<TSQLTransaction> TFirebirdConnection::StartTransaction(TIsolation pIsolation) {
  auto attachment = AttachmentOfThisThread();
  ITransaction* tra = attachment->Start(pIsolation);
  return std::make_unique<TFirebirdTransaction>(std::move(attachment), tra);
}

int64_t TFirebirdConnection::Execute(const TSQLStatement& pStatement,
                                     TSQLTransaction* pTransaction) {
  if (pTransaction) {
    auto& t = static_cast<TFirebirdTransaction&>(*pTransaction);
    return t.Attachment().Run(t.Handle(), pStatement, nullptr);
  }
  auto attachment = AttachmentOfThisThread();
  return InOwnTransaction(
      *attachment, [&](ITransaction* tra) { return attachment->Run(tra, pStatement, nullptr); });
}

TDataPacket TFirebirdConnection::Query(const TSQLStatement& pStatement,
                                       TSQLTransaction* pTransaction) {
  TDataPacket packet;
  if (pTransaction) {
    auto& t = static_cast<TFirebirdTransaction&>(*pTransaction);
    t.Attachment().Run(t.Handle(), pStatement, &packet);
    return packet;
  }
  auto attachment = AttachmentOfThisThread();
  InOwnTransaction(*attachment,
                   [&](ITransaction* tra) { return attachment->Run(tra, pStatement, &packet); });
  return packet;
}

void TFirebirdConnection::QueryEach(const TSQLStatement& pStatement, TSQLTransaction* pTransaction,
                                    const TRowHandler& pRow) {
  if (pTransaction) {
    auto& t = static_cast<TFirebirdTransaction&>(*pTransaction);
    t.Attachment().Run(t.Handle(), pStatement, nullptr, &pRow);
    return;
  }
  auto attachment = AttachmentOfThisThread();
  InOwnTransaction(*attachment, [&](ITransaction* tra) {
    return attachment->Run(tra, pStatement, nullptr, &pRow);
  });
}

int64_t TFirebirdConnection::ExecuteCommitted(const TSQLStatement& pStatement) {
  return AttachmentOfThisThread()->RunCommitted(pStatement, nullptr);
}

TDataPacket TFirebirdConnection::QueryCommitted(const TSQLStatement& pStatement) {
  TDataPacket packet;
  AttachmentOfThisThread()->RunCommitted(pStatement, &packet);
  return packet;
}

void TFirebirdConnection::CreateDatabase(const TFirebirdSettings& pSettings,
                                         const std::string& pDefaultCharSet) {
  TStatus st;
  try {
    const std::vector<unsigned char> dpb = BuildDpb(pSettings, true, pDefaultCharSet);
    TRef<IProvider> provider(Master()->getDispatcher());
    IAttachment* att = provider->createDatabase(&st, pSettings.Database.c_str(),
                                                static_cast<unsigned>(dpb.size()), dpb.data());
    TRef<IAttachment> guard(att);
    att->detach(&st);
    guard.release();
  } catch (const FbException& e) {
    throw ErrorOf(e.getStatus(), {});
  }
}

void TFirebirdConnection::DropDatabase(const TFirebirdSettings& pSettings) {
  TStatus st;
  try {
    const std::vector<unsigned char> dpb = BuildDpb(pSettings, false, {});
    TRef<IProvider> provider(Master()->getDispatcher());
    IAttachment* att = provider->attachDatabase(&st, pSettings.Database.c_str(),
                                                static_cast<unsigned>(dpb.size()), dpb.data());
    TRef<IAttachment> guard(att);
    att->dropDatabase(&st);
    guard.release();
  } catch (const FbException& e) {
    throw ErrorOf(e.getStatus(), {});
  }
}
