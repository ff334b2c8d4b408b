// What importing store orders costs end to end: N synthetic orders of 5 items (default
// N = 1,000; new and returning buyers, instalments, batches) for store 5, imported by one
// task run of operation 2 in a process of its own (`pedido_worker TAREFA 1`, the program
// with the file-fed store connector). Prints orders per second over the whole run, the
// run's peak resident memory, and the transactions the run started per order on each
// database (MON$NEXT_TRANSACTION before and after), which is what an order costs in
// commits. Afterwards it checks that the N orders and their items reached the ERP and
// prints the task log's failure lines, grouped by text, on stderr.
//
// With --async the two databases run without forced writes (gfix -write async), which
// shows what those commits cost the disk.
//
// Needs the test Firebird server: bash scripts/start-services.sh; source <state>/env.sh.
//   bench_importacao_pedidos [--async] [N]
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "data/uDBCommand.h"
#include "support/uPedidosSinteticos.h"
#include "support/uTestDatabase.h"
#include "uBenchTarefa.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kLoja = 5;
constexpr int kTarefa = 1;

}  // namespace

int main(int argc, char** argv) {
  int n = 1000;
  bool assincrona = false;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--async")
      assincrona = true;
    else
      n = std::stoi(argv[i]);
  }
  if (n < 1) {
    std::fprintf(stderr, "N must be at least 1\n");
    return 1;
  }

  TTestDatabase erp{TTestSchema::Erp}, loja{TTestSchema::Integration};
  const fs::path home =
      fs::temp_directory_path() / ("varnholt-bench-pedidos-" + std::to_string(getpid()));
  fs::remove_all(home);
  fs::create_directories(home);
  TOpcoesPedidosSinteticos opcoes;
  opcoes.IDLoja = kLoja;
  opcoes.IDTarefa = kTarefa;
  opcoes.Pedidos = n;
  const TPedidosSinteticos gerados = GerarPedidosSinteticos(erp, loja, home, opcoes);
  if (assincrona && !(EscritaAssincrona(erp) && EscritaAssincrona(loja))) {
    std::fprintf(stderr, "gfix -write async failed\n");
    return 1;
  }
  {
    // Every buyer's city is found by name; should one not be, the postal-code lookup
    // fails here instead of asking the public service.
    std::ofstream ini(home / "Connection.INI");
    ini << "[CEP]\nENDERECO_HTTP=http://127.0.0.1:9/\nENDERECO_HTTPS=http://127.0.0.1:9/\n";
    WriteConnectionSections(ini, erp, loja);
  }

  // Two readings in a row give what a reading itself costs, taken off the run's count.
  const int64_t erp0 = ProximaTransacao(erp), loja0 = ProximaTransacao(loja);
  const int64_t erp1 = ProximaTransacao(erp), loja1 = ProximaTransacao(loja);
  const TMedida m = RodarTarefa(VARNHOLT_PEDIDO_WORKER, home, kTarefa);
  const int64_t erp2 = ProximaTransacao(erp), loja2 = ProximaTransacao(loja);
  fs::remove_all(home);
  const int64_t txErp = (erp2 - erp1) - (erp1 - erp0);
  const int64_t txLoja = (loja2 - loja1) - (loja1 - loja0);

  auto erpConn = erp.Connect();
  auto lojaConn = loja.Connect();
  const int pedidos = ScalarOf(*erpConn, "select count(*) from PEDRES").AsInteger();
  const int itens = ScalarOf(*erpConn, "select count(*) from PEDPRO").AsInteger();
  if (m.Codigo != 0) std::fprintf(stderr, "warning: the worker exited with %d\n", m.Codigo);
  if (pedidos != n || itens != gerados.Itens())
    std::fprintf(stderr, "warning: %d of %d orders and %d of %d items in the ERP\n", pedidos, n,
                 itens, gerados.Itens());
  // The task log's failure lines, grouped by their text with the numbers left out.
  std::map<std::string, int> falhas;
  {
    ICommandPtr cmd = lojaConn->CreateCommand();
    cmd->SetCommandText("select MENSAGEM from LOGTAREFA where OK <> 'S'");
    for (const auto& row : cmd->ExecuteReader().Rows) {
      std::string texto = row[0].AsString();
      std::replace_if(
          texto.begin(), texto.end(), [](char c) { return c >= '0' && c <= '9'; }, '#');
      ++falhas[texto];
    }
  }
  for (const auto& [texto, vezes] : falhas)
    std::fprintf(stderr, "warning: %d task log failure lines: %s\n", vezes, texto.c_str());

  std::printf("%8s %8s %10s %12s %12s %10s %12s %14s\n", "N", "escrita", "s", "pedidos/s",
              "cpu ms/ped", "pico MB", "tx ERP/ped", "tx integr/ped");
  std::printf("%8d %8s %10.2f %12.1f %12.2f %10.1f %12.2f %14.2f\n", n,
              assincrona ? "async" : "sync", m.Segundos, n / m.Segundos, 1000 * m.CpuSegundos / n,
              m.PicoKB / 1024.0, double(txErp) / n, double(txLoja) / n);
  return 0;
}
