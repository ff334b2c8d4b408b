// What sending products to VORNSmart costs end to end: N products queued for store 10 in a
// Firebird ERP (N = 1,000 and 10,000), one headless run of a product-send task (`varnholt
// TAREFA id`, operation 9, every step logged) against the platform stand-in, which answers
// at once or after a fixed 2 ms. Prints products per second over the whole run (start-up,
// queue read, one request, log line and acknowledgement per product) and the run's peak
// resident memory.
//
// With --async the two databases run without forced writes (gfix -write async), which
// shows what the per-item commits of the log and the acknowledgement cost. With --embedded
// the run opens copies of the two databases through the embedded engine (no server), as a
// single-machine installation does; they are prepared on the server and copied once it has
// let go of them.
//
// With BENCH_GC=1 in the environment the run is watched for what its per-item commits do to
// garbage collection: the widest gap between the next transaction and the oldest snapshot
// seen on either database while it ran, then fbstat's header and record-version figures
// of the tables it writes.
//
// BENCH_ATRASO=<ms> runs that answer delay only.
// BENCH_PROGRAMA=<path> runs another build of the program (an earlier one, to compare).
//
// Needs the test Firebird server: bash scripts/start-services.sh; source <state>/env.sh.
//   bench_envio_vornsmart [--async] [--embedded] [N ...]
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "data/uDBConnection.h"
#include "data/uDBConnectionParameter.h"
#include "data/uJsonUtil.h"
#include "support/uTestDatabase.h"
#include "uBenchTarefa.h"
#include "uPlataformaSimulada.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

void PrepararLoja(TTestDatabase& pLoja, const std::string& pUrl) {
  pLoja.Exec("insert into TAREFA (IDTAREFA, IDOPERACAO, IDLOJA, ATIVA, TIPOLOG) values "
             "(1, 9, 10, 'S', 2)");
  pLoja.Exec("insert into PARAMETROS_LOJAS (PARID, IDLOJA, PARNAME, PARVALUE) values "
             "(1, 10, 'URL', '" +
             pUrl + "')");
  pLoja.Exec("insert into PARAMETROS_LOJAS (PARID, IDLOJA, PARNAME, PARVALUE) values "
             "(2, 10, 'APIKEY', 'bench-key')");
  pLoja.Exec("insert into PARAMETROS_LOJAS (PARID, IDLOJA, PARNAME, PARVALUE) values "
             "(3, 10, 'ID_EMPRESA', '1')");
  pLoja.Exec("insert into PARAMETROS_OPERACAO (PARID, PARNAME, PARVALUE, IDOPERACAO) values "
             "(1, 'TABELA', '1', 9)");
}

std::string Envelope(const TJSONValue& pRetorno) {
  return TJsonUtil::ToText(
      TJSONValue{{"isValid", true}, {"Mensagem", "ok"}, {"Retorno", pRetorno}});
}

void Responder(TPlataformaSimulada& pPlataforma) {
  pPlataforma.Rota("POST", "/api/v2/unidade/createorupdatelist", [](const TRequisicaoRecebida& r) {
    TJSONValue retorno = TJSONValue::array();
    for (const auto& u : TJSONValue::parse(r.Corpo))
      retorno.push_back(
          {{"Id", "U-" + u["ERPCodigo"].get<std::string>()}, {"ERPCodigo", u["ERPCodigo"]}});
    return TRespostaPlataforma::Json(Envelope(retorno));
  });
  pPlataforma.Rota("POST", "/api/v2/produto/createorupdate", [](const TRequisicaoRecebida& r) {
    const TJSONValue p = TJSONValue::parse(r.Corpo);
    return TRespostaPlataforma::Json(Envelope({{"Id", "P-" + p["erpCodigo"].get<std::string>()},
                                               {"Referencia", p["referencia"]},
                                               {"Descricao", p["descricao"]}}));
  });
}

// The gap between the next transaction and the oldest snapshot, and the oldest active.
struct TIntervalo {
  int64_t Snapshot = 0, Ativa = 0;
};

TIntervalo Intervalo(TDBConnection& pConn) {
  const TDataPacket p = pConn.QueryStatement(
      {"select MON$NEXT_TRANSACTION - MON$OLDEST_SNAPSHOT, MON$NEXT_TRANSACTION - "
       "MON$OLDEST_ACTIVE from MON$DATABASE",
       {},
       {}});
  return {p.Rows[0][0].AsInt64(), p.Rows[0][1].AsInt64()};
}

// Samples both databases every 100 ms while it lives, keeping the widest gaps.
class TVigia {
public:
  TVigia(const TTestDatabase& pErp, const TTestDatabase& pLoja)
      : FErp(pErp.Connect()), FLoja(pLoja.Connect()), FThread([this] { Rodar(); }) {}
  ~TVigia() {
    FFim = true;
    FThread.join();
  }
  TIntervalo Erp, Loja;

private:
  void Rodar() {
    while (!FFim) {
      // Each sample in a transaction of its own, which ends at once.
      const TIntervalo e = Intervalo(*FErp), l = Intervalo(*FLoja);
      Erp = {std::max(Erp.Snapshot, e.Snapshot), std::max(Erp.Ativa, e.Ativa)};
      Loja = {std::max(Loja.Snapshot, l.Snapshot), std::max(Loja.Ativa, l.Ativa)};
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  std::unique_ptr<TDBConnection> FErp, FLoja;
  std::atomic<bool> FFim{false};
  std::thread FThread;
};

// fbstat's header page and the record versions of pTabelas (login from the environment).
void Estatisticas(const TTestDatabase& pDb, const std::vector<std::string>& pTabelas) {
  const TTestServer& s = TTestServer::Get();
  setenv("ISC_USER", s.User.c_str(), 1);
  setenv("ISC_PASSWORD", s.Password.c_str(), 1);
  const std::string banco = "'" + s.Host + ":" + pDb.Path() + "'";
  std::string comando = "fbstat -h " + banco + " | grep -E 'Oldest|Next transaction'";
  // fbstat takes one table after -t.
  for (const std::string& t : pTabelas)
    comando += "; fbstat -r -t " + t + " " + banco + " | grep -E '^[A-Z_]+ \\(|versions|records'";
  std::fflush(stdout);
  if (std::system(comando.c_str()) != 0) std::fprintf(stderr, "fbstat failed\n");
  unsetenv("ISC_USER");
  unsetenv("ISC_PASSWORD");
}

const char* Programa() {
  const char* outro = std::getenv("BENCH_PROGRAMA");
  return outro && *outro ? outro : VARNHOLT_EXE;
}

// The run on the local copies: a Connection.INI that names them with no host.
TMedida RodarEmbarcada(const TCopiaLocal& pErp, const TCopiaLocal& pLoja) {
  const TTestServer& s = TTestServer::Get();
  std::ostringstream ini;
  for (const auto& [secao, copia] :
       {std::pair{"VORNCorp", &pErp}, std::pair{"LojaVirtual", &pLoja}})
    ini << "[" << secao << "]\nHOST=\nUSER=" << s.User << "\nPASSWORD=" << s.Password
        << "\nDATABASE=" << copia->Path().string() << "\n";
  return RodarTarefaComIni(Programa(), ini.str(), 1);
}

}  // namespace

// Optional arguments replace the list of N.
int main(int argc, char** argv) {
  bool assincrona = false, embarcada = false;
  const std::vector<int> tamanhos = Tamanhos(argc, argv, assincrona, embarcada, {1000, 10000});
  std::printf("%8s %10s %10s %12s %12s\n", "N", "atraso ms", "s", "produtos/s", "pico MB");
  for (int n : tamanhos)
    for (int atraso : {0, 2}) {
      if (atraso != 0 && std::getenv("BENCH_GC")) continue;  // the statistics need one run
      if (const char* so = std::getenv("BENCH_ATRASO"); so && std::atoi(so) != atraso) continue;
      TPlataformaSimulada plataforma;
      plataforma.SetAtraso(std::chrono::milliseconds(atraso));
      plataforma.SetCompressao(false);
      Responder(plataforma);
      TTestDatabase erp{TTestSchema::Erp}, loja{TTestSchema::Integration};
      PrepararProdutos(erp, n, 10);
      PrepararLoja(loja, plataforma.Endereco());
      if (assincrona && !(EscritaAssincrona(erp) && EscritaAssincrona(loja))) {
        std::fprintf(stderr, "gfix -write async failed\n");
        return 1;
      }
      const bool gc = std::getenv("BENCH_GC") != nullptr && !embarcada;
      std::optional<TCopiaLocal> erpLocal, lojaLocal;
      if (embarcada) {
        erpLocal.emplace(erp, "erp");
        lojaLocal.emplace(loja, "loja");
      }
      std::optional<TVigia> vigia;
      if (gc) vigia.emplace(erp, loja);
      const TMedida m =
          embarcada ? RodarEmbarcada(*erpLocal, *lojaLocal) : RodarTarefa(Programa(), erp, loja, 1);
      if (vigia) {
        std::printf("widest gap next - oldest snapshot / active: ERP %lld / %lld, integration "
                    "%lld / %lld transactions\n",
                    static_cast<long long>(vigia->Erp.Snapshot),
                    static_cast<long long>(vigia->Erp.Ativa),
                    static_cast<long long>(vigia->Loja.Snapshot),
                    static_cast<long long>(vigia->Loja.Ativa));
        vigia.reset();
        std::printf("ERP after the run:\n");
        Estatisticas(erp, {"UP_LOJA_VIRTUAL"});
        std::printf("integration after the run:\n");
        Estatisticas(loja, {"CONTROLE", "LOGTAREFA"});
      }
      const size_t pedidos =
          plataforma.Requisicoes("POST", "/api/v2/produto/createorupdate").size();
      const int restantes = ScalarOf(embarcada ? *erpLocal->Connect() : *erp.Connect(),
                                     "select count(*) from UP_LOJA_VIRTUAL")
                                .AsInteger();
      if (m.Codigo != 0 || pedidos != static_cast<size_t>(n) || restantes != 0) {
        std::fprintf(stderr, "run failed: exit %d, %zu products sent, %d queue rows left\n",
                     m.Codigo, pedidos, restantes);
        return 1;
      }
      std::printf("%8d %10d %10.2f %12.0f %12.1f\n", n, atraso, m.Segundos, n / m.Segundos,
                  m.PicoKB / 1024.0);
      std::fflush(stdout);
    }
  return 0;
}
