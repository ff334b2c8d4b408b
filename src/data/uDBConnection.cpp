/*
 * Wraps one database connection built for the configured kind and tracks the transactions open on
 * it. Several can be open at once, each stored under a random id together with the thread that
 * opened it and its start order. TState holds all of this behind one mutex. Statement methods ask
 * it which transaction the calling thread is in, and run the statement there or on its own. A
 * thread-local hook records every connection a thread used, so that when the thread ends its open
 * transactions are rolled back and the connection releases it. TTransacao and TStatementReuse tie
 * a start to its end by scope.
 */
#include "data/uDBConnection.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "common/uException.h"
#include "data/uClientDataSet.h"
#include "data/uDBCommand.h"
#include "data/uDBXFirebird.h"
#include "data/uDBXMSSQL.h"
#include "data/uDBXMySQL.h"
#include "data/uDBXMySQLDevartDirect.h"
#include "data/uDBXODBC.h"
#include "data/uDBXOracle.h"
#include "data/uDatabaseError.h"

namespace {

// Ids are drawn from 1 to this value, and it also caps the number of open transactions; 0 stays
// free to mean "joined, none of its own".
constexpr int MaxTransactionId = 9999;
constexpr const char* NoTypeBase = "Configure o parametro tipo de base de dados";

// Only DbExpress goes on to choose by database kind. FireDac throws, and InterBase gives a null
// connection, which the statement methods later answer with 0 or an empty packet.
std::unique_ptr<TSQLConnection> CreatePlatformConnection(TDriver pDriver,
                                                         const IConnectionParameter& pParams) {
  switch (pDriver) {
    case TDriver::DbExpress: break;
    case TDriver::FireDacDriver:
      throw Exception("O driver FireDac não está disponível nesta versão");
    case TDriver::InterBase: return nullptr;  // this driver builds no connection
  }
  switch (pParams.GetTypeBase()) {
    case TTypeBase::tbNull: throw Exception(NoTypeBase);
    case TTypeBase::tbFirebird: return TDBXFirebird::CreateConnection(pParams);
    case TTypeBase::tbMySQL: return TDBXMySQL::CreateConnection(pParams);
    case TTypeBase::tbOracle: return TDBXOracle::CreateConnection(pParams);
    case TTypeBase::tbMSSQL: return TDBXMSSQL::CreateConnection(pParams);
    case TTypeBase::tbODBC: return TDBXOdbc::CreateConnection(pParams);
    case TTypeBase::tbMySQLDevartDirect: return TDBXMySQLDevartDirect::CreateConnection(pParams);
    case TTypeBase::tbFirebirdDevart:
      throw Exception("O tipo de base de dados FirebirdDevart não é suportado");
  }
  // Reached only by a kind value outside the listed ones.
  throw Exception(NoTypeBase);
}

}  // namespace

// Shared by shared_ptr so that thread-exit hooks can reach it through a weak_ptr and skip it once
// it is gone. Every field but Driver is read and written under Mutex.
struct TDBConnection::TState : std::enable_shared_from_this<TState> {
  struct TEntry {
    std::shared_ptr<TSQLTransaction> Transaction;
    std::thread::id Owner;
    // Taken from NextSequence when the transaction starts; a larger value means a later start,
    // which is how Current finds the innermost one.
    uint64_t Sequence = 0;
  };

  mutable std::mutex Mutex;
  TDriver Driver = TDriver::DbExpress;
  // Null when the driver builds none. The destructor moves it out, so a later ThreadEnded finds
  // nothing to release.
  std::unique_ptr<TSQLConnection> Conn;
  IConnectionParameterPtr Parameter;
  TDateTime LastUsed;
  bool InUse = false;
  // An entry leaves the map only after its commit or rollback succeeded, or when the destructor or
  // the thread's end takes it over.
  std::map<int, TEntry> Transactions;
  uint64_t NextSequence = 0;
  // Seeded once per connection and used only to draw transaction ids.
  std::mt19937 Random{std::random_device{}()};

  void Touch() { LastUsed = Now(); }  // under Mutex

  // The innermost open transaction of the calling thread; on a kind that holds one
  // transaction at a time, the open one whoever started it.
  std::shared_ptr<TSQLTransaction> Current() const {
    const std::thread::id self = std::this_thread::get_id();
    const TEntry* best = nullptr;
    for (const auto& [id, e] : Transactions)
      if (e.Owner == self && (!best || e.Sequence > best->Sequence)) best = &e;
    if (!best && Conn && !Conn->MultipleTransactions() && !Transactions.empty())
      best = &Transactions.begin()->second;
    return best ? best->Transaction : nullptr;
  }

  // A thread that ends leaves no transaction behind: what it left open is rolled back.
  void ThreadEnded(std::thread::id pThread) {
    // Entries are taken out under the lock, so no other thread can commit them meanwhile.
    // Rollbacks then run without it, so other threads are not held while the server answers.
    std::vector<std::shared_ptr<TSQLTransaction>> orphans;
    {
      std::lock_guard lock(Mutex);
      for (auto it = Transactions.begin(); it != Transactions.end();) {
        if (it->second.Owner == pThread) {
          orphans.push_back(std::move(it->second.Transaction));
          it = Transactions.erase(it);
        } else {
          ++it;
        }
      }
    }
    for (auto& t : orphans) {
      try {
        // Errors are dropped because this runs from the thread's exit, where there is no caller to
        // receive them.
        t->Rollback();
      } catch (const std::exception&) {
      }
    }
    // The transactions are released before the connection lets go of the thread.
    orphans.clear();
    std::lock_guard lock(Mutex);
    // After the destructor has moved Conn out, nothing is released here.
    if (Conn) Conn->ReleaseThread(pThread);
  }

  void RegisterThread();

  // The transaction a statement of the calling thread runs in, null for one of its own;
  // the use is noted. With pOwn only a kind holding one transaction at a time joins the open
  // one.
  std::shared_ptr<TSQLTransaction> ForStatement(TSQLConnection& pConn, bool pOwn) {
    std::shared_ptr<TSQLTransaction> t;
    {
      std::lock_guard lock(Mutex);
      Touch();
      // With pOwn on a multi-transaction kind, t stays null and the caller runs the statement
      // committed on its own. A single-transaction kind always joins whatever is open.
      if (!pOwn || !pConn.MultipleTransactions()) t = Current();
    }
    // Called outside the mutex; it touches only the calling thread's hook.
    RegisterThread();
    return t;
  }
};

namespace {

// Tells each connection that a thread used when that thread ends.
struct TThreadExitHook {
  // Weak, so the hook neither keeps a connection alive nor calls one that is gone.
  std::vector<std::weak_ptr<TDBConnection::TState>> States;

  // Runs as the thread owning this thread_local ends.
  ~TThreadExitHook() {
    const std::thread::id self = std::this_thread::get_id();
    for (auto& w : States)
      if (auto s = w.lock()) s->ThreadEnded(self);
  }

  void Add(const std::shared_ptr<TDBConnection::TState>& pState) {
    for (const auto& w : States)
      if (!w.owner_before(pState) && !pState.owner_before(w)) return;
    // Pruning here keeps the list to connections still alive.
    std::erase_if(States, [](const auto& w) { return w.expired(); });
    States.push_back(pState);
  }
};

// One per thread, built on its first use by RegisterThread.
thread_local TThreadExitHook ThreadExitHook;

// Thread-local, so setting it on one thread affects no other.
thread_local IAntesDaInstrucao* AntesDaInstrucao = nullptr;

void Antes() {
  if (AntesDaInstrucao) AntesDaInstrucao->AntesDaInstrucao();
}

}  // namespace

// Returning the previous hook lets a caller restore it when its scope ends.
IAntesDaInstrucao* DefinirAntesDaInstrucao(IAntesDaInstrucao* pAntes) {
  return std::exchange(AntesDaInstrucao, pAntes);
}

void TDBConnection::TState::RegisterThread() { ThreadExitHook.Add(shared_from_this()); }

TDBConnection::TDBConnection(TDriver ADriver, IConnectionParameterPtr AParameters)
    : FState(std::make_shared<TState>()) {
  FState->Driver = ADriver;
  FState->InUse = false;
  FState->Parameter = std::move(AParameters);
  // A missing parameter and any builder error come out under one prefix. The thread is registered
  // only once a connection was built.
  try {
    if (!FState->Parameter) throw Exception(NoTypeBase);
    FState->Conn = CreatePlatformConnection(ADriver, *FState->Parameter);
  } catch (const std::exception& e) {
    throw Exception(std::string("Erro ao criar Conexao com banco de dados: ") + CR + e.what());
  }
  FState->RegisterThread();
}

TDBConnection::~TDBConnection() {
  // Transactions and the connection are taken out under the lock, then rolled back and closed
  // without it. Errors are dropped because a destructor must not throw. A thread hook that still
  // holds the state finds neither left.
  std::map<int, TState::TEntry> open;
  std::unique_ptr<TSQLConnection> conn;
  {
    std::lock_guard lock(FState->Mutex);
    open.swap(FState->Transactions);
    conn = std::move(FState->Conn);
  }
  for (auto& [id, e] : open) {
    try {
      e.Transaction->Rollback();
    } catch (const std::exception&) {
    }
  }
  open.clear();
  if (conn) {
    try {
      conn->Close();
    } catch (const std::exception&) {
    }
  }
}

IConnectionParameterPtr TDBConnection::GetParameter() const {
  std::lock_guard lock(FState->Mutex);
  return FState->Parameter;
}

void TDBConnection::SetParameter(IConnectionParameterPtr pValue) {
  std::lock_guard lock(FState->Mutex);
  FState->Parameter = std::move(pValue);
}

TDriver TDBConnection::GetDriver() const { return FState->Driver; }

bool TDBConnection::GetInUse() const {
  std::lock_guard lock(FState->Mutex);
  return FState->InUse;
}

void TDBConnection::SetInUse(bool pValue) {
  std::lock_guard lock(FState->Mutex);
  FState->InUse = pValue;
}

TDateTime TDBConnection::LastUsed() const {
  std::lock_guard lock(FState->Mutex);
  return FState->LastUsed;
}

void TDBConnection::Open() {
  // Opens only when not yet connected; a null Conn stays null.
  if (FState->Conn && !FState->Conn->Connected()) FState->Conn->Open();
}

void TDBConnection::KeepStatements(bool pKeep) {
  if (!FState->Conn || !FState->Conn->Connected()) return;
  // A keep may attach the thread: its end must release that attachment.
  if (pKeep) FState->RegisterThread();
  FState->Conn->KeepStatements(pKeep);
}

// Null pointers are skipped and never recorded, so the destructor calls only real connections.
TStatementReuse::TStatementReuse(std::initializer_list<TDBConnection*> pConnections) {
  for (TDBConnection* c : pConnections) {
    if (!c) continue;
    c->KeepStatements(true);
    FConnections.push_back(c);
  }
}

TStatementReuse::~TStatementReuse() {
  for (TDBConnection* c : FConnections) c->KeepStatements(false);
}

TTransacao::TTransacao(TDBConnection& pConn, TIsolation pIsolation)
    : FConn(&pConn), FID(pConn.StarTransaction(pIsolation)) {}

TTransacao::~TTransacao() { Desfazer(); }

// The source is left with a null FConn, so its destructor does nothing.
TTransacao::TTransacao(TTransacao&& pOther) noexcept
    : FConn(std::exchange(pOther.FConn, nullptr)), FID(std::exchange(pOther.FID, 0)) {}

TTransacao& TTransacao::operator=(TTransacao&& pOther) noexcept {
  if (this != &pOther) {
    // The transaction this object held is rolled back before it takes over the other's.
    Desfazer();
    FConn = std::exchange(pOther.FConn, nullptr);
    FID = std::exchange(pOther.FID, 0);
  }
  return *this;
}

void TTransacao::Commit() {
  if (!FConn) throw Exception("Transação já finalizada");
  FConn->Commit(FID);
  // Cleared only after a successful commit; a throw leaves FConn set, so the destructor rolls
  // back.
  FConn = nullptr;
}

void TTransacao::Desfazer() noexcept {
  if (!FConn) return;
  try {
    FConn->Rollback(FID);
  } catch (...) {
    // The error that ended the work matters more than this one.
  }
  FConn = nullptr;
}

TSQLConnection* TDBConnection::getConnection() {
  // Connects on demand, so callers get a connected object or null.
  Open();
  return FState->Conn.get();
}

void TDBConnection::Close() {
  if (!FState->Conn || !FState->Conn->Connected()) return;
  // Only DbExpress keeps transactions in the map; other drivers just close.
  if (FState->Driver == TDriver::DbExpress) {
    std::vector<int> ids;
    {
      std::lock_guard lock(FState->Mutex);
      for (const auto& [id, e] : FState->Transactions) ids.push_back(id);
    }
    for (int id : ids) {
      try {
        Commit(id);
      } catch (const std::exception& e) {
        // The failing id and the driver's message are joined into one error.
        RaiseWithPrefix("Erro ao finalizar a trasação número: " + std::to_string(id) +
                            " Com a menssagem: " + CR + CR,
                        e);
      }
    }
  }
  FState->Conn->Close();
}

int TDBConnection::StarTransaction() { return StarTransaction(TIsolation::ReadCommitted); }

int TDBConnection::StarTransaction(TIsolation pIsolation) {
  // The per-thread hook runs first, before any check or lock.
  Antes();
  if (FState->Driver != TDriver::DbExpress) throw Exception("não implementado");
  TSQLConnection* conn = getConnection();
  TState& s = *FState;
  std::unique_lock lock(s.Mutex);
  s.Touch();
  const bool single = !conn->MultipleTransactions();
  // Id 0 tells the caller it joined the open transaction; its Commit or Rollback of 0 does
  // nothing.
  if (single && !s.Transactions.empty()) return 0;  // the caller joins the open one
  // Example: with 9999 entries open no id is free, so this refuses before asking the server.
  if (s.Transactions.size() >= MaxTransactionId)
    throw Exception("Não há número de transação livre: as " + std::to_string(MaxTransactionId) +
                    " transações desta conexão estão abertas");
  // A kind with one transaction keeps the lock while starting it, so that two threads
  // cannot both start one.
  if (!single) lock.unlock();
  // On multi-transaction kinds this runs unlocked, so a slow start on the server does not block
  // other threads.
  std::shared_ptr<TSQLTransaction> transaction = conn->StartTransaction(pIsolation);
  if (!single) lock.lock();
  // Checked again because other threads may have added entries while unlocked. The new server
  // transaction is then rolled back outside the lock.
  if (s.Transactions.size() >= MaxTransactionId) {
    lock.unlock();
    transaction->Rollback();
    throw Exception("Não há número de transação livre: as " + std::to_string(MaxTransactionId) +
                    " transações desta conexão estão abertas");
  }
  // Ids are random, not sequential. The loop ends because at least one id is free here; with 9998
  // open, draws repeat until they hit the single free id.
  std::uniform_int_distribution<int> draw(1, MaxTransactionId);
  int id = draw(s.Random);
  while (s.Transactions.count(id)) id = draw(s.Random);
  s.Transactions[id] = {std::move(transaction), std::this_thread::get_id(), ++s.NextSequence};
  s.Touch();
  lock.unlock();
  // Registers the thread so that its end rolls back what it left open.
  s.RegisterThread();
  return id;
}

void TDBConnection::Commit(int pID) {
  if (FState->Driver != TDriver::DbExpress) throw Exception("Falta implementar FireDac");
  // 0 is the joined case from StarTransaction.
  if (pID == 0) return;
  std::shared_ptr<TSQLTransaction> t;
  {
    std::lock_guard lock(FState->Mutex);
    auto it = FState->Transactions.find(pID);
    if (it == FState->Transactions.end())
      throw Exception("Transação número " + std::to_string(pID) +
                      " Não consta na lista de transações ativas");
    // The copied shared_ptr keeps the transaction alive while it commits outside the lock.
    t = it->second.Transaction;
  }
  t->Commit();
  std::lock_guard lock(FState->Mutex);
  // The entry is erased only after success, so after a failed commit the id is still there for
  // Rollback.
  FState->Transactions.erase(pID);
  FState->Touch();
}

void TDBConnection::Rollback(int pID) {
  if (FState->Driver != TDriver::DbExpress) throw Exception("Não implementado");
  if (pID == 0) return;
  std::shared_ptr<TSQLTransaction> t;
  {
    std::lock_guard lock(FState->Mutex);
    auto it = FState->Transactions.find(pID);
    if (it == FState->Transactions.end())
      throw Exception("Transação número " + std::to_string(pID) +
                      " não localizada na lista de transações ativas");
    t = it->second.Transaction;
  }
  // A throw here likewise leaves the entry in the map.
  t->Rollback();
  std::lock_guard lock(FState->Mutex);
  FState->Transactions.erase(pID);
  FState->Touch();
}

ICommandPtr TDBConnection::CreateCommand() {
  {
    std::lock_guard lock(FState->Mutex);
    // Creating a command counts as use for LastUsed.
    FState->Touch();
  }
  return std::make_shared<TDBCommand>(this);
}

int64_t TDBConnection::ExecuteStatement(const TSQLStatement& pStatement) {
  Antes();
  TSQLConnection* conn = getConnection();
  // A null connection runs nothing and reports 0 rows.
  if (!conn) return 0;
  // The statement joins the calling thread's innermost transaction; with none, the pointer is null
  // and the statement runs on its own.
  return conn->Execute(pStatement, FState->ForStatement(*conn, false).get());
}

TDataPacket TDBConnection::QueryOwnTransaction(const TSQLStatement& pStatement) {
  Antes();
  TSQLConnection* conn = getConnection();
  if (!conn) return {};
  const auto t = FState->ForStatement(*conn, true);
  // A null t means there is nothing to join, so the statement runs committed at once.
  return t ? conn->Query(pStatement, t.get()) : conn->QueryCommitted(pStatement);
}

int64_t TDBConnection::ExecuteOwnTransaction(const TSQLStatement& pStatement) {
  Antes();
  TSQLConnection* conn = getConnection();
  if (!conn) return 0;
  const auto t = FState->ForStatement(*conn, true);
  return t ? conn->Execute(pStatement, t.get()) : conn->ExecuteCommitted(pStatement);
}

TDataPacket TDBConnection::QueryStatement(const TSQLStatement& pStatement) {
  Antes();
  TSQLConnection* conn = getConnection();
  if (!conn) return {};
  return conn->Query(pStatement, FState->ForStatement(*conn, false).get());
}

void TDBConnection::QueryEachStatement(const TSQLStatement& pStatement, const TRowHandler& pRow) {
  Antes();
  TSQLConnection* conn = getConnection();
  if (!conn) return;
  conn->QueryEach(pStatement, FState->ForStatement(*conn, false).get(), pRow);
}

TDate TDBConnection::getCurrentDate() {
  switch (GetParameter()->GetTypeBase()) {
    case TTypeBase::tbNull: throw Exception(NoTypeBase);
    case TTypeBase::tbFirebird: {
      ICommandPtr cmd = CreateCommand();
      cmd->SetCommandText("select current_date as Data from rdb$database");
      const TDataPacket p = cmd->ExecuteReader();
      // Firebird uppercases the unquoted alias Data, hence the lookup by DATA.
      return DateOf(p.Value(0, "DATA").AsDateTime());
    }
    // This kind yields a default-constructed date without asking the server.
    case TTypeBase::tbFirebirdDevart: return TDate();
    default: return Date();
  }
}

TTime TDBConnection::GetCurrentTime() {
  switch (GetParameter()->GetTypeBase()) {
    case TTypeBase::tbNull: throw Exception(NoTypeBase);
    case TTypeBase::tbFirebird: {
      ICommandPtr cmd = CreateCommand();
      cmd->SetCommandText("select current_time as Hora from rdb$database");
      const TDataPacket p = cmd->ExecuteReader();
      return TimeOf(p.Value(0, "Hora").AsDateTime());
    }
    case TTypeBase::tbFirebirdDevart: return TTime();
    default: return Time();
  }
}

TDateTime TDBConnection::GetCurrentDateTime() {
  switch (GetParameter()->GetTypeBase()) {
    case TTypeBase::tbNull: throw Exception(NoTypeBase);
    case TTypeBase::tbFirebird: {
      ICommandPtr cmd = CreateCommand();
      // Date and time come from one statement, so they belong to the same moment. Their date part
      // and time part are added into one value.
      cmd->SetCommandText("select current_date as Data, current_time as Hora from rdb$database");
      const TDataPacket p = cmd->ExecuteReader();
      return TDateTime(DateOf(p.Value(0, "DATA").AsDateTime()).Value +
                       TimeOf(p.Value(0, "HORA").AsDateTime()).Value);
    }
    case TTypeBase::tbFirebirdDevart: return TDateTime();
    default: return Now();
  }
}

bool TDBConnection::InTransaction() const {
  std::lock_guard lock(FState->Mutex);
  // Locked because Current reads the map. On a single-transaction kind this is also true when
  // another thread opened the transaction.
  return FState->Current() != nullptr;
}

std::unique_ptr<TSQLDataSet> TDBConnection::CreateDataSet() {
  switch (FState->Driver) {
    case TDriver::DbExpress: break;
    case TDriver::FireDacDriver: throw Exception("falta implementar FireDAC");
    case TDriver::InterBase: throw Exception("Falta implementar InterBase");
  }
  return std::make_unique<TSQLDataSet>(this);
}

std::unique_ptr<TClientDataSet> TDBConnection::CreateQuery() {
  if (FState->Driver != TDriver::DbExpress) throw Exception("não implementado");
  // upWhereAll makes applied changes locate their rows by every column.
  auto provider = std::make_shared<TDataSetProvider>(CreateDataSet(), TUpdateMode::upWhereAll);
  {
    std::lock_guard lock(FState->Mutex);
    FState->Touch();
  }
  return std::make_unique<TClientDataSet>(std::move(provider));
}

bool IsFirebird(const TDBConnection& pConn) {
  const IConnectionParameterPtr p = pConn.GetParameter();
  // A null parameter and the FirebirdDevart kind both count as not Firebird.
  return p && p->GetTypeBase() == TTypeBase::tbFirebird;
}
