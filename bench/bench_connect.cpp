// The floor under a headless task run: opening both databases of a program folder (as its
// Connection.INI names them) and running one query on each, N times in this process.
// Prints the mean and median in milliseconds. bench/task_run.sh compares it with the runs.
//   bench_connect <program folder> [N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include "common/uIniFile.h"
#include "data/uDBCommand.h"
#include "data/uDBConnection.h"
#include "data/uDMConexao.h"

namespace {

void Query(TDBConnection& pConn, const std::string& pSQL) {
  ICommandPtr cmd = pConn.CreateCommand();
  cmd->SetCommandText(pSQL);
  cmd->ExecuteReader();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <program folder> [N]\n", argv[0]);
    return 2;
  }
  const int n = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
  const TIniFile ini((std::filesystem::path(argv[1]) / "Connection.INI").string());
  if (!ini.Exists()) {
    std::fprintf(stderr, "no Connection.INI in %s\n", argv[1]);
    return 2;
  }
  const IConnectionParameterPtr erp = ConnectionSection(ini, "VORNCorp");
  const IConnectionParameterPtr loja = ConnectionSection(ini, "LojaVirtual");

  std::vector<double> ms;
  try {
    for (int i = 0; i < n; ++i) {
      const auto t0 = std::chrono::steady_clock::now();
      {
        TDBConnection vorn(TDriver::DbExpress, erp);
        TDBConnection lojaVirtual(TDriver::DbExpress, loja);
        Query(vorn, "select EMPNOME from CADEMP");
        Query(lojaVirtual, "select count(*) from TAREFA");
      }
      ms.push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  const double mean = std::accumulate(ms.begin(), ms.end(), 0.0) / n;
  std::sort(ms.begin(), ms.end());
  const double median = n % 2 ? ms[n / 2] : (ms[n / 2 - 1] + ms[n / 2]) / 2;
  std::printf("connect both + one query each, in one process: N=%d mean %.1f ms, median %.1f ms\n",
              n, mean, median);
  return 0;
}
