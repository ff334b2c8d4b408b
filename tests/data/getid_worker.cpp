// Draws keys from a counter and prints them, one a line: a second process for the tests.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "data/uDBConnection.h"
#include "data/uFactorySQL.h"
#include "support/uTestDatabase.h"

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) return 2;
  // "transacao": each draw in a short transaction of the caller's, as the task log draws.
  // "pedido": each draw of its own made while a transaction of the caller's is open, as an
  // order draws its buyer's key; every other one of those transactions is rolled back.
  const std::string mode = argc == 5 ? argv[4] : "";
  const bool inTransaction = mode == "transacao";
  try {
    const TTestServer& server = TTestServer::Get();
    TDBConnection conn(TDriver::DbExpress,
                       MakeConnectionParameter(TTypeBase::tbFirebird, argv[1], argv[2], server.User,
                                               server.Password));
    const int draws = std::atoi(argv[3]);
    for (int i = 0; i < draws; ++i) {
      if (mode == "pedido") {
        const int id = conn.StarTransaction();
        const int64_t key = TFactorySQL::GetID("ITEM", "ID", conn);
        if (i % 2)
          conn.Rollback(id);
        else
          conn.Commit(id);
        std::printf("%lld\n", static_cast<long long>(key));
        continue;
      }
      if (!inTransaction) {
        std::printf("%lld\n", static_cast<long long>(TFactorySQL::GetID("ITEM", "ID", conn)));
        continue;
      }
      const int id = conn.StarTransaction();
      const int64_t key = TFactorySQL::GetID("ITEM", "ID", conn, true);
      conn.Commit(id);
      std::printf("%lld\n", static_cast<long long>(key));
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
