// What each per-item step of a catalogue send costs on the test Firebird server: the log
// entry, the acknowledgement, and a bare statement, each repeated N times.
//   bench_passos_envio [N [--reuso|-] [step name part]]
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "data/uDBCommand.h"
#include "model/uFuncoesERP.h"
#include "model/uGravacaoEmParalelo.h"
#include "support/uTestDatabase.h"

namespace {

// A part of a step's name from the third argument; while it is empty every step runs, otherwise
// only the steps whose name contains it.
std::string Filtro;

// Runs pPasso for i = 1..pN, passing i so steps can write distinct keys, and prints the wall time
// per call; for example 300 calls in 0.9 s print 3.000 ms.
void Medir(const char* pNome, int pN, const std::function<void(int)>& pPasso) {
  if (!Filtro.empty() && std::string(pNome).find(Filtro) == std::string::npos) return;
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 1; i <= pN; ++i) pPasso(i);
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf("%-40s %8.3f ms\n", pNome, 1000.0 * s / pN);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::stoi(argv[1]) : 300;
  TTestDatabase erp{TTestSchema::Erp}, loja{TTestSchema::Integration};
  loja.Exec("insert into TAREFA (IDTAREFA, IDOPERACAO, IDLOJA, ATIVA, TIPOLOG) values (1, 9, 10, "
            "'S', 2)");
  erp.Exec("insert into CADPRO (PROCOD, PRONOME) select first " + std::to_string(n) +
           " rdb$relation_id, 'x' from rdb$relations");
  auto cErp = erp.Connect();
  auto cLoja = loja.Connect();
  // Only an exact second argument "--reuso" turns reuse on; any other, such as "-", leaves it off
  // while still letting a third argument set the filter.
  const bool reuso = argc > 2 && std::string(argv[2]) == "--reuso";
  if (argc > 3) Filtro = argv[3];
  // Held until main returns, so when --reuso is given every step below runs while it exists.
  std::unique_ptr<TStatementReuse> manter;
  if (reuso)
    manter = std::make_unique<TStatementReuse>(
        std::initializer_list<TDBConnection*>{cErp.get(), cLoja.get()});
  Medir("select 1 (own transaction)", n, [&](int) {
    TDBCommand cmd(cErp.get());
    cmd.SetCommandText("select 1 from rdb$database");
    cmd.ExecuteReader();
  });
  Medir("empty transaction", n, [&](int) { cErp->Commit(cErp->StarTransaction()); });
  Medir("insert (own transaction)", n, [&](int i) {
    TDBCommand cmd(cErp.get());
    cmd.SetCommandText("insert into UP_LOJA_VIRTUAL (ID, TABELA, ACAO, VALOR_CHAVE, AN_AK_ID) "
                       "values (:ID, 'X', 'A', :ID, 99)");
    cmd.SetParam("ID", 1000000 + i);
    cErp->ExecuteOwnTransaction(cmd.BuildStatement());
  });
  Medir("GravaLog ok", n, [&](int i) {
    GravaLog(*cLoja, *cErp, true, 1, "Produto " + std::to_string(i), nullptr, i);
  });
  Medir("CadastroEnviado", n,
        [&](int i) { CadastroEnviado(i, *cErp, "P-" + std::to_string(i), 10, i); });
  // An item's pair, in place and through a send's writer (its end waits for the last).
  const auto par = [&](int i) {
    // Keys from n + i keep this pair's rows apart from the single GravaLog and CadastroEnviado
    // steps, which used 1..n; the writer step passes n + i in turn, giving keys 2n + i.
    GravaLog(*cLoja, *cErp, true, 1, "Produto " + std::to_string(i), nullptr, n + i);
    CadastroEnviado(n + i, *cErp, "P-" + std::to_string(i), 10, n + i);
  };
  Medir("GravaLog + CadastroEnviado", n, par);
  std::unique_ptr<TGravacaoEmParalelo> escritor;
  Medir("the same through the send's writer", n, [&](int i) {
    // The writer is made on the first call and destroyed on the last, both inside the timed loop,
    // so the average includes its setup and its final wait.
    if (i == 1) escritor = std::make_unique<TGravacaoEmParalelo>(*cLoja, cErp.get(), 1);
    par(n + i);
    if (i == n) escritor.reset();
  });
  return 0;
}
