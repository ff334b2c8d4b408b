#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "data/uSQLDriver.h"

struct TFirebirdSettings {
  std::string Database;  // "host:path" for a server, a bare path for the embedded engine
  std::string User;
  std::string Password;
  std::string Role;
  std::string CharSet = "UTF8";  // the connection character set declared to the server
  int LockTimeout = 4;           // seconds a statement waits on a locked row
};

// Firebird through its OO API. One logical connection holds one attachment per thread
// that uses it, so that a thread waiting on a row lock never blocks the thread that holds
// the lock; each attachment carries any number of transactions at once. Text reaches the
// caller as UTF-8 whatever the connection character set.
class TFirebirdConnection final : public TSQLConnection {
public:
  explicit TFirebirdConnection(TFirebirdSettings pSettings);
  ~TFirebirdConnection() override;

  TFirebirdConnection(const TFirebirdConnection&) = delete;
  TFirebirdConnection& operator=(const TFirebirdConnection&) = delete;

  // Attaches the calling thread, so that a bad setting fails here.
  void Open() override;
  void Close() override;
  bool Connected() const override;
  bool MultipleTransactions() const override { return true; }
  std::unique_ptr<TSQLTransaction> StartTransaction(TIsolation pIsolation) override;
  int64_t Execute(const TSQLStatement& pStatement, TSQLTransaction* pTransaction) override;
  TDataPacket Query(const TSQLStatement& pStatement, TSQLTransaction* pTransaction) override;
  void QueryEach(const TSQLStatement& pStatement, TSQLTransaction* pTransaction,
                 const TRowHandler& pRow) override;
  // In the attachment's autocommit transaction: the server commits each statement as it
  // ends, so a statement kept prepared costs one round trip.
  int64_t ExecuteCommitted(const TSQLStatement& pStatement) override;
  TDataPacket QueryCommitted(const TSQLStatement& pStatement) override;
  void ReleaseThread(std::thread::id pThread) override;
  void KeepStatements(bool pKeep) override;
  bool SupportsSavepoints() const override { return true; }
  bool SupportsReturning() const override { return true; }

  // Creates an empty database (dialect 3) with the given default character set.
  static void CreateDatabase(const TFirebirdSettings& pSettings,
                             const std::string& pDefaultCharSet = "UTF8");
  static void DropDatabase(const TFirebirdSettings& pSettings);

  class TAttachment;

private:
  std::shared_ptr<TAttachment> AttachmentOfThisThread();

  const TFirebirdSettings FSettings;
  mutable std::mutex FMutex;
  bool FOpen = false;
  std::map<std::thread::id, std::shared_ptr<TAttachment>> FAttachments;
};
