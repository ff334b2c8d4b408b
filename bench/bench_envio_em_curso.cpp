// How much a long product run of store 13 (Tray REST) holds its stock task back, now that
// each product is held while it is sent: P products queued for the product task (full
// bodies, the store taking D ms for each, P = 200 and D = 500 unless given), and S of them
// (S = P unless given) queued for the stock task, whose requests the store answers at once.
// The stock task runs once alone, and once started while the product run is under way.
// Prints each stock run's time, the products it left for its next run (held by the product
// run) and the queue rows left; then the time a second stock run, after the product run,
// takes to send those.
//   bench_envio_em_curso [--async] [P [D [S]]]
// BENCH_PROGRAMA=<path> runs another build of the program.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "data/uJsonUtil.h"
#include "support/uTestDatabase.h"
#include "uBenchTarefa.h"
#include "uPlataformaSimulada.h"

namespace {

constexpr int TAREFA_PRODUTOS = 1;
constexpr int TAREFA_ESTOQUE = 2;

void PrepararLoja(TTestDatabase& pLoja, const std::string& pUrl) {
  PrepararLojaTray(pLoja, pUrl, "2");
  pLoja.Exec("insert into TAREFA (IDTAREFA, IDOPERACAO, IDLOJA, ATIVA, TIPOLOG) values "
             "(2, 1, 13, 'S', 2)");
}

std::filesystem::path Pasta(const std::string& pNome, const TTestDatabase& pErp,
                            const TTestDatabase& pLoja) {
  const std::filesystem::path home = std::filesystem::temp_directory_path() /
                                     ("varnholt-bench-" + std::to_string(getpid()) + "-" + pNome);
  std::filesystem::remove_all(home);
  std::filesystem::create_directories(home);
  std::ofstream ini(home / "Connection.INI");
  WriteConnectionSections(ini, pErp, pLoja);
  return home;
}

int Contar(const TTestDatabase& pDb, const std::string& pSQL) {
  return ScalarOf(*pDb.Connect(), pSQL).AsInteger();
}

}  // namespace

int main(int argc, char** argv) {
  bool assincrona = false;
  const std::vector<int> a = Tamanhos(argc, argv, assincrona, {200, 500});
  const int produtos = a.at(0);
  const int atrasoMs = a.size() > 1 ? a[1] : 500;
  const int estoques = a.size() > 2 ? a[2] : produtos;
  const char* programa =
      std::getenv("BENCH_PROGRAMA") ? std::getenv("BENCH_PROGRAMA") : VARNHOLT_EXE;

  TPlataformaSimulada plataforma;
  plataforma.SetCompressao(false);
  plataforma.Rota("POST", "/auth", [](const TRequisicaoRecebida&) {
    return TRespostaPlataforma::Json(R"({"code":200,"access_token":"bench-token"})");
  });
  for (int i = 1; i <= produtos; ++i)
    plataforma.Rota("PUT", "/products/" + std::to_string(7000 + i),
                    [atrasoMs](const TRequisicaoRecebida& r) {
                      if (r.Corpo.find("\"name\"") != std::string::npos)
                        std::this_thread::sleep_for(std::chrono::milliseconds(atrasoMs));
                      return TRespostaPlataforma::Json(R"({"code":200})");
                    });

  TTestDatabase erp{TTestSchema::Erp}, loja{TTestSchema::Integration};
  PrepararProdutos(erp, produtos, 13);
  erp.Exec("insert into PRODUTO_LOJA (AQ_PROCOD, AQ_AK_ID, AQ_LOJAVIRTUAL_CODIGO_STRING) select "
           "n, 13, 7000 + n from " +
           Numeros(produtos));
  PrepararLoja(loja, plataforma.Endereco());
  if (assincrona && !(EscritaAssincrona(erp) && EscritaAssincrona(loja))) {
    std::fprintf(stderr, "gfix -write async failed\n");
    return 1;
  }
  const std::filesystem::path homeProdutos = Pasta("produtos", erp, loja);
  const std::filesystem::path homeEstoque = Pasta("estoque", erp, loja);
  int rodada = 0;
  const auto filaEstoque = [&] {
    erp.Exec("insert into UP_LOJA_VIRTUAL (ID, TABELA, ACAO, VALOR_CHAVE, AN_AK_ID) select " +
             std::to_string(++rodada * 1000000) + " + n, 'ESTOQUE', 'A', n, 13 from " +
             Numeros(estoques));
  };
  const std::string retidas = "select count(*) from LOGTAREFA where IDTAREFA = 2 and MENSAGEM "
                              "containing 'fica para a próxima execução'";
  const std::string restantes =
      "select count(*) from UP_LOJA_VIRTUAL where TABELA = 'ESTOQUE' and AN_AK_ID = 13";

  std::printf("%d products at %d ms each, %d stock rows\n", produtos, atrasoMs, estoques);
  std::printf("%-34s %10s %10s %10s\n", "stock run", "s", "left", "rows left");
  filaEstoque();
  TMedida so = RodarTarefa(programa, homeEstoque, TAREFA_ESTOQUE);
  std::printf("%-34s %10.2f %10d %10d\n", "alone", so.Segundos, Contar(loja, retidas),
              Contar(erp, restantes));

  filaEstoque();
  TMedida medidaProdutos;
  const auto t0 = std::chrono::steady_clock::now();
  std::thread corrida(
      [&] { medidaProdutos = RodarTarefa(programa, homeProdutos, TAREFA_PRODUTOS); });
  // Well into the product run.
  std::this_thread::sleep_for(std::chrono::milliseconds(std::max(2000, 4 * atrasoMs)));
  const int antes = Contar(loja, retidas);
  const TMedida durante = RodarTarefa(programa, homeEstoque, TAREFA_ESTOQUE);
  std::printf("%-34s %10.2f %10d %10d\n", "during the product run", durante.Segundos,
              Contar(loja, retidas) - antes, Contar(erp, restantes));
  std::fflush(stdout);
  corrida.join();
  const double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const TMedida depois = RodarTarefa(programa, homeEstoque, TAREFA_ESTOQUE);
  std::printf("%-34s %10.2f %10s %10d\n", "the next one, after it", depois.Segundos, "-",
              Contar(erp, restantes));
  std::printf("product run: %.2f s (exit %d), %.2f s from its start to its end\n",
              medidaProdutos.Segundos, medidaProdutos.Codigo, total);
  std::filesystem::remove_all(homeProdutos);
  std::filesystem::remove_all(homeEstoque);
  return so.Codigo == 0 && durante.Codigo == 0 && depois.Codigo == 0 && medidaProdutos.Codigo == 0
             ? 0
             : 1;
}
