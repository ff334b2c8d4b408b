#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "common/uDateTime.h"
#include "common/uException.h"
#include "data/uDBConnectionParameter.h"
#include "data/uDBTypes.h"
#include "data/uSQLDriver.h"

class ICommand;
using ICommandPtr = std::shared_ptr<ICommand>;
class TClientDataSet;
class TSQLDataSet;

// One open database connection. It runs several transactions at once, each under an id
// from 1 to 9999; id 0 names none. A command runs in the innermost transaction that the
// calling thread opened on this connection and has not ended, or, with none, in one of
// its own that is committed at once. Safe to use from several threads.
class IConnection {
public:
  virtual ~IConnection() = default;

  virtual IConnectionParameterPtr GetParameter() const = 0;
  virtual void SetParameter(IConnectionParameterPtr pValue) = 0;
  virtual TDriver GetDriver() const = 0;
  virtual bool GetInUse() const = 0;
  virtual void SetInUse(bool pValue) = 0;
  virtual void Close() = 0;
  virtual void Open() = 0;
  virtual int StarTransaction() = 0;
  virtual void Commit(int pID) = 0;
  virtual void Rollback(int pID) = 0;
  virtual ICommandPtr CreateCommand() = 0;
  virtual TSQLConnection* getConnection() = 0;
  virtual TDateTime LastUsed() const = 0;
  // An editable dataset over this connection (changes located by every column); the
  // caller sets its text, opens it and owns it.
  virtual std::unique_ptr<TClientDataSet> CreateQuery() = 0;
};

class TDBConnection final : public IConnection {
public:
  TDBConnection(TDriver ADriver, IConnectionParameterPtr AParameters);
  // Rolls back what is still open, then detaches; never commits.
  ~TDBConnection() override;

  TDBConnection(const TDBConnection&) = delete;
  TDBConnection& operator=(const TDBConnection&) = delete;

  IConnectionParameterPtr GetParameter() const override;
  void SetParameter(IConnectionParameterPtr pValue) override;
  TDriver GetDriver() const override;
  bool GetInUse() const override;
  void SetInUse(bool pValue) override;
  // Commits every open transaction, each by its id, then closes.
  void Close() override;
  void Open() override;
  // A read-committed transaction.
  int StarTransaction() override;
  // One of the given isolation; on a kind that holds one transaction at a time, a start
  // while one is open joins it as it is (id 0).
  int StarTransaction(TIsolation pIsolation);
  void Commit(int pID) override;
  void Rollback(int pID) override;
  ICommandPtr CreateCommand() override;
  TSQLConnection* getConnection() override;
  TDateTime LastUsed() const override;
  std::unique_ptr<TClientDataSet> CreateQuery() override;

  // A query on this connection, the source of a provider.
  std::unique_ptr<TSQLDataSet> CreateDataSet();

  // See TStatementReuse; nothing when the connection is not open.
  void KeepStatements(bool pKeep);

  // Whether the calling thread has a transaction open on this connection.
  bool InTransaction() const;

  // The database's clock: the server's for Firebird, the local one for the other kinds.
  TDate getCurrentDate();
  TTime GetCurrentTime();
  // The server's date plus its time, read together.
  TDateTime GetCurrentDateTime();

  // What commands call to run their statements in the current transaction.
  int64_t ExecuteStatement(const TSQLStatement& pStatement);
  // Runs a statement in a transaction of its own, committed at once, whatever the calling
  // thread has open (on a kind with one transaction at a time, in the open one).
  int64_t ExecuteOwnTransaction(const TSQLStatement& pStatement);
  // The same, with the statement's result (the row an EXECUTE BLOCK returns, say).
  TDataPacket QueryOwnTransaction(const TSQLStatement& pStatement);
  TDataPacket QueryStatement(const TSQLStatement& pStatement);
  // The same, each row handed to pRow as it is fetched.
  void QueryEachStatement(const TSQLStatement& pStatement, const TRowHandler& pRow);

  struct TState;

private:
  std::shared_ptr<TState> FState;
};

// What runs on the calling thread before each statement or transaction start that the
// thread sends on any connection, while set (see DefinirAntesDaInstrucao): writes handed to
// another thread land before a read of this one could miss them.
class IAntesDaInstrucao {
public:
  virtual void AntesDaInstrucao() = 0;

protected:
  ~IAntesDaInstrucao() = default;
};
// Sets it for the calling thread (null: none) and returns the one it replaces.
IAntesDaInstrucao* DefinirAntesDaInstrucao(IAntesDaInstrucao* pAntes);

// Keeps the statements the calling thread prepares on the given connections for reuse
// while it lives (a run repeats a few statements for every item); freed when it ends, so
// the tables are not held in use beyond the work. Connections that are not open are
// left alone.
class TStatementReuse {
public:
  explicit TStatementReuse(std::initializer_list<TDBConnection*> pConnections);
  ~TStatementReuse();
  TStatementReuse(const TStatementReuse&) = delete;
  TStatementReuse& operator=(const TStatementReuse&) = delete;

private:
  std::vector<TDBConnection*> FConnections;
};

// A transaction of its own on a connection for one block of work. Commit() ends it; a
// scope left without it rolls back, never commits, and swallows what that rollback
// raises, so that the error that ended the work is the one the caller sees. Move-only:
// a moved-from scope does nothing.
class TTransacao {
public:
  explicit TTransacao(TDBConnection& pConn, TIsolation pIsolation = TIsolation::ReadCommitted);
  ~TTransacao();
  TTransacao(TTransacao&& pOther) noexcept;
  TTransacao& operator=(TTransacao&& pOther) noexcept;
  TTransacao(const TTransacao&) = delete;
  TTransacao& operator=(const TTransacao&) = delete;

  // A failed commit leaves the transaction to the destructor's rollback.
  void Commit();

private:
  void Desfazer() noexcept;

  TDBConnection* FConn;  // null once committed or moved from
  int FID;
};

// Whether pConn reaches a Firebird database through the native client.
bool IsFirebird(const TDBConnection& pConn);

// Runs pWork in a transaction of its own on pConn: committed when pWork returns, rolled
// back when it raises, and the error raised again as it came.
template <class F>
void RunInTransaction(TDBConnection& pConn, F&& pWork) {
  TTransacao transacao(pConn);
  pWork();
  transacao.Commit();
}
// The same in a transaction of the given isolation.
template <class F>
void RunInTransaction(TDBConnection& pConn, TIsolation pIsolation, F&& pWork) {
  TTransacao transacao(pConn, pIsolation);
  pWork();
  transacao.Commit();
}
