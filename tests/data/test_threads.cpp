/*
 * Tests of one TDBConnection shared by several threads, each opening its own transaction ids with
 * StarTransaction. Exec and Nome are helpers that run a statement, or read T.NOME for an id, on
 * the given connection. The tests check these cases: a thread blocked on another's row lock lets
 * the holder roll back on the same connection; a waiter sees the holder's commit; a transaction
 * left open by an ended thread cannot be committed; and concurrent transactions commit and roll
 * back apart.
 */
#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "common/uException.h"
#include "data/uDBCommand.h"
#include "data/uDBConnection.h"
#include "support/uTestDatabase.h"

namespace {

void Exec(TDBConnection& pConn, const std::string& pSQL) {
  ICommandPtr cmd = pConn.CreateCommand();
  cmd->SetCommandText(pSQL);
  cmd->ExecuteCommand();
}

std::string Nome(TDBConnection& pConn, int pId) {
  ICommandPtr cmd = pConn.CreateCommand();
  cmd->SetCommandText("select NOME from T where ID = :ID");
  cmd->SetParam("ID", pId);
  // Reads NOME from row 0 of the whole result.
  return cmd->ExecuteReader().Value(0, "NOME").AsString();
}

class SharedConnection : public ::testing::Test {
protected:
  void SetUp() override {
    db.Exec("create table T (ID integer not null primary key, NOME varchar(20))");
    db.Exec("insert into T values (1, 'inicio')");
    conn = db.Connect();
  }
  TTestDatabase db;
  std::unique_ptr<TDBConnection> conn;
};

// The window thread holds a row lock in an open transaction; a background run on the same
// connection waits for it, and goes on once the lock is released.
TEST_F(SharedConnection, AThreadWaitsOnAnotherThreadsRowLockWithoutDeadlock) {
  // Transaction a updates row 1 and holds its lock until it is rolled back.
  const int a = conn->StarTransaction();
  Exec(*conn, "update T set NOME = 'A' where ID = 1");

  std::atomic<bool> done{false};
  std::string error;
  std::thread b([&] {
    try {
      const int id = conn->StarTransaction();
      Exec(*conn, "insert into T (ID, NOME) values (2, 'B')");
      // Waits on A's lock on row 1.
      ICommandPtr cmd = conn->CreateCommand();
      // "with lock" makes b take a write lock on row 1, which a holds, so b blocks here.
      cmd->SetCommandText("select NOME from T where ID = 1 with lock");
      cmd->ExecuteReader();
      conn->Commit(id);
    } catch (const std::exception& e) {
      error = e.what();
    }
    done = true;
  });
  // Gives b time to reach the lock; done still false shows that it is waiting.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(done) << "B did not wait on the row lock: " << error;
  // A's commit goes through while B waits on the same connection.
  conn->Rollback(a);
  b.join();
  EXPECT_EQ(error, "");
  // b committed its insert; row 1 keeps "inicio" because a rolled back.
  EXPECT_EQ(Nome(*conn, 2), "B");
  EXPECT_EQ(Nome(*conn, 1), "inicio");
}

TEST_F(SharedConnection, CommittingTheHolderReleasesTheWaiter) {
  const int a = conn->StarTransaction();
  Exec(*conn, "update T set NOME = 'A' where ID = 1");
  std::atomic<bool> done{false};
  std::string error;
  std::thread b([&] {
    try {
      // b inserts the key that a has just updated, so it waits on a's uncommitted row.
      Exec(*conn, "insert into T (ID, NOME) values (1, 'dup')");
    } catch (const std::exception& e) {
      error = e.what();
    }
    done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(done);
  conn->Commit(a);
  b.join();
  // The waiter saw the committed row: a key violation, not a lock time-out.
  EXPECT_NE(error.find("PRIMARY or UNIQUE KEY"), std::string::npos) << error;
  // a's update was committed.
  EXPECT_EQ(Nome(*conn, 1), "A");
}

TEST_F(SharedConnection, ATransactionLeftOpenByAnEndedThreadIsRolledBack) {
  int id = 0;
  // The thread ends with its transaction still open.
  std::thread t([&] {
    id = conn->StarTransaction();
    Exec(*conn, "update T set NOME = 'esquecido' where ID = 1");
  });
  t.join();
  // The id no longer names an open transaction, so committing it throws.
  EXPECT_THROW(conn->Commit(id), Exception);
  // The lock is gone: this thread updates the row at once, and sees no trace of it.
  EXPECT_EQ(Nome(*conn, 1), "inicio");
  Exec(*conn, "update T set NOME = 'depois' where ID = 1");
  EXPECT_EQ(Nome(*conn, 1), "depois");
}

TEST_F(SharedConnection, ConcurrentTransactionsKeepTheirIdsApart) {
  // Six threads each make 40 inserts, with IDs 100 + w * 40 + i, so no two threads' keys collide.
  constexpr int Threads = 6, PerThread = 40;
  std::vector<std::thread> workers;
  // Each thread writes only its own slot, and the slots are read only after every join.
  std::vector<std::string> errors(Threads);
  for (int w = 0; w < Threads; ++w) {
    workers.emplace_back([&, w] {
      try {
        for (int i = 0; i < PerThread; ++i) {
          const int id = conn->StarTransaction();
          ICommandPtr cmd = conn->CreateCommand();
          cmd->SetCommandText("insert into T (ID, NOME) values (:ID, :N)");
          cmd->SetParam("ID", 100 + w * PerThread + i);
          cmd->SetParam("N", "w" + std::to_string(w));
          cmd->ExecuteCommand();
          // Every fourth transaction (i = 3, 7, …) rolls back, so 30 of each thread's 40 rows
          // remain.
          if (i % 4 == 3)
            conn->Rollback(id);
          else
            conn->Commit(id);
        }
      } catch (const std::exception& e) {
        errors[w] = e.what();
      }
    });
  }
  for (auto& t : workers) t.join();
  for (const auto& e : errors) EXPECT_EQ(e, "");
  ICommandPtr cmd = conn->CreateCommand();
  cmd->SetCommandText("select count(*) from T where ID >= 100");
  // 6 × 40 × 3 / 4 = 180 rows. A commit or rollback applied to another thread's transaction would
  // change this count.
  EXPECT_EQ(cmd->ExecuteReader().Rows[0][0].AsInt64(), Threads * PerThread * 3 / 4);
}

}  // namespace
