#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/uVariant.h"
#include "data/uDataPacket.h"

// The platform connection: what a database kind's driver offers the connection layer.
// SQL reaches it with positional markers and the values to bind, never spliced in.

struct TSQLStatement {
  std::string Text;             // SQL with "?" markers
  std::vector<Variant> Params;  // one value per marker, in order
  std::string OriginalText;     // as the caller wrote it, for messages
  // False when the caller ignores the number of rows affected: some drivers pay a round
  // trip for it, and report 0 then.
  bool CountRows = true;
  // A query known to give exactly one row (an EXECUTE BLOCK that suspends once): a driver
  // may read it with the execution itself, without a cursor.
  bool OneRow = false;
};

// One row of a result as the driver fetched it, read in place: valid only during the call
// that receives it, so a long result is never held whole.
class TSQLRow {
public:
  virtual ~TSQLRow() = default;
  // The result's columns, repeated names with a suffix as in TDataPacket.
  virtual const std::vector<TFieldDef>& Fields() const = 0;
  virtual Variant Value(size_t pIndex) const = 0;
  // As Value(pIndex).AsX(); a driver may read them without building the value.
  virtual bool IsNull(size_t pIndex) const { return Value(pIndex).IsNull(); }
  virtual int32_t AsInteger(size_t pIndex) const { return Value(pIndex).AsInteger(); }
  virtual double AsFloat(size_t pIndex) const { return Value(pIndex).AsFloat(); }
  virtual std::string AsString(size_t pIndex) const { return Value(pIndex).AsString(); }
};
using TRowHandler = std::function<void(const TSQLRow&)>;

// How much of other transactions' work a transaction sees. ReadCommitted: each statement
// sees what was committed when it ran. Snapshot: every statement sees the database as it
// was when the transaction started, so several reads make one consistent picture.
enum class TIsolation { ReadCommitted, Snapshot };

class TSQLTransaction {
public:
  virtual ~TSQLTransaction() = default;
  virtual void Commit() = 0;
  virtual void Rollback() = 0;
};

class TSQLConnection {
public:
  virtual ~TSQLConnection() = default;

  virtual void Open() = 0;
  // Detaches; transactions still open on it are rolled back by the driver.
  virtual void Close() = 0;
  virtual bool Connected() const = 0;

  // False for a kind whose connection holds one transaction at a time.
  virtual bool MultipleTransactions() const = 0;

  // A transaction of the given isolation that waits on locks; a kind that cannot give a
  // snapshot refuses it rather than give less.
  virtual std::unique_ptr<TSQLTransaction> StartTransaction(TIsolation pIsolation) = 0;

  // With no transaction the statement runs in one of its own, committed at once.
  virtual int64_t Execute(const TSQLStatement& pStatement, TSQLTransaction* pTransaction) = 0;
  virtual TDataPacket Query(const TSQLStatement& pStatement, TSQLTransaction* pTransaction) = 0;
  // One statement committed on its own as soon as it returns, whatever the thread has open,
  // in the fewest round trips the kind allows (a kind that can do no better starts and
  // commits a transaction around it).
  virtual int64_t ExecuteCommitted(const TSQLStatement& pStatement) {
    return Execute(pStatement, nullptr);
  }
  virtual TDataPacket QueryCommitted(const TSQLStatement& pStatement) {
    return Query(pStatement, nullptr);
  }

  // As Query, handing each row to pRow as it is fetched instead of keeping them all. A
  // kind that cannot stream reads the whole result first.
  virtual void QueryEach(const TSQLStatement& pStatement, TSQLTransaction* pTransaction,
                         const TRowHandler& pRow);

  // Between a true and its false the calling thread's prepared statements may be kept
  // for reuse; the last false frees them. Calls nest.
  virtual void KeepStatements(bool pKeep) { (void)pKeep; }

  // The thread has ended: drop what the driver kept for it.
  virtual void ReleaseThread(std::thread::id pThread) { (void)pThread; }

  // A table or column name as the statements that datasets generate write it: a plain
  // identifier as it stands, anything else quoted.
  virtual std::string QuoteIdentifier(const std::string& pName) const;

  // Whether "SAVEPOINT name", "ROLLBACK TO SAVEPOINT name" and "RELEASE SAVEPOINT name"
  // work inside a transaction.
  virtual bool SupportsSavepoints() const { return false; }

  // Whether a single-row INSERT or UPDATE takes "returning <columns>" and gives that row.
  virtual bool SupportsReturning() const { return false; }
};
