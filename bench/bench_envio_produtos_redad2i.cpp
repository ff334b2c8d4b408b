// What sending products to REDAD2I costs end to end: N products queued for store 17 in a
// Firebird ERP (N = 1,000 and 10,000), one headless run of a product-send task (`varnholt
// TAREFA id`, operation 9) against the platform stand-in, which answers at once and lists
// every code of each request as taken. Prints products per second over the whole run, the
// run's peak resident memory and the ERP transactions it started per product.
//
// With --async the two databases run without forced writes.
//   bench_envio_produtos_redad2i [--async] [N ...]
#include <cstdio>
#include <string>
#include <vector>

#include "data/uJsonUtil.h"
#include "support/uTestDatabase.h"
#include "uBenchTarefa.h"
#include "uPlataformaSimulada.h"

namespace {

void PrepararLoja(TTestDatabase& pLoja, const std::string& pUrl) {
  pLoja.Exec("insert into TAREFA (IDTAREFA, IDOPERACAO, IDLOJA, ATIVA, TIPOLOG) values "
             "(1, 9, 17, 'S', 2)");
  int id = 0;
  for (const auto& [nome, valor] : {std::pair<const char*, std::string>{"url", pUrl},
                                    {"apikey", "bench-key"},
                                    {"identificador", "BENCH"}})
    pLoja.Exec("insert into PARAMETROS_LOJAS (PARID, IDLOJA, PARNAME, PARVALUE) values (" +
               std::to_string(++id) + ", 17, '" + nome + "', '" + valor + "')");
  pLoja.Exec("insert into PARAMETROS_OPERACAO (PARID, PARNAME, PARVALUE, IDOPERACAO) values "
             "(1, 'TABELA', '1', 9)");
}

}  // namespace

int main(int argc, char** argv) {
  bool assincrona = false;
  const std::vector<int> tamanhos = Tamanhos(argc, argv, assincrona, {1000, 10000});
  std::printf("%8s %10s %12s %12s %14s\n", "N", "s", "produtos/s", "pico MB", "transações/p");
  for (int n : tamanhos) {
    TPlataformaSimulada plataforma;
    plataforma.SetCompressao(false);
    plataforma.Rota("POST", "/integracao/produto", [](const TRequisicaoRecebida& r) {
      TJSONValue codigos = TJSONValue::array();
      const TJSONValue corpo = TJSONValue::parse(r.Corpo);
      for (const auto& p : corpo["produtos"]) codigos.push_back(p["erpCodigo"]);
      return TRespostaPlataforma::Json(TJsonUtil::ToText(
          TJSONValue{{"success", true}, {"message", "ok"}, {"successes", codigos}}));
    });
    TTestDatabase erp{TTestSchema::Erp}, loja{TTestSchema::Integration};
    PrepararProdutos(erp, n, 17);
    PrepararLoja(loja, plataforma.Endereco());
    if (assincrona && !(EscritaAssincrona(erp) && EscritaAssincrona(loja))) {
      std::fprintf(stderr, "gfix -write async failed\n");
      return 1;
    }
    const int64_t tx0 = ProximaTransacao(erp), tx1 = ProximaTransacao(erp);
    const TMedida m = RodarTarefa(VARNHOLT_EXE, erp, loja, 1, "[REDAD2I]\nSECRET_KEY=1234\n");
    const int64_t tx2 = ProximaTransacao(erp);
    const size_t pedidos = plataforma.Requisicoes("POST", "/integracao/produto").size();
    const int restantes =
        ScalarOf(*erp.Connect(), "select count(*) from UP_LOJA_VIRTUAL").AsInteger();
    if (m.Codigo != 0 || pedidos != static_cast<size_t>((n + 9) / 10) || restantes != 0) {
      std::fprintf(stderr, "run failed: exit %d, %zu requests, %d queue rows left\n", m.Codigo,
                   pedidos, restantes);
      return 1;
    }
    // The reading of the counter itself is one transaction.
    const double transacoes = static_cast<double>(tx2 - tx1 - (tx1 - tx0)) / n;
    std::printf("%8d %10.2f %12.0f %12.1f %14.2f\n", n, m.Segundos, n / m.Segundos,
                m.PicoKB / 1024.0, transacoes);
    std::fflush(stdout);
  }
  return 0;
}
