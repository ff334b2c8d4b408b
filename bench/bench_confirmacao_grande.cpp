// What acknowledging one entry that carries many queue rows costs on the test Firebird
// server (changes of one item piled up, N = 10,000 by default): the time of one
// acknowledgement of N rows, per kind, over R rounds (the queue refilled between them):
// a stock entry (deletion only), a manufacturer (its id, then the deletion) and a new
// product for store 5 (its store row made under the hub's hold, then the deletion).
//   bench_confirmacao_grande [N [R]]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/uFuncoesERP.h"
#include "support/uTestDatabase.h"

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::stoi(argv[1]) : 10000;
  const int rodadas = argc > 2 ? std::stoi(argv[2]) : 5;
  TTestDatabase erp{TTestSchema::Erp}, loja{TTestSchema::Integration};
  auto cErp = erp.Connect();
  auto cLoja = loja.Connect();
  const TConexoesDaExecucao conexoes{cErp.get(), cLoja.get()};
  erp.Exec("insert into CADFAB (FABCOD, C1_LOJA_ID) values (6, 'old')");
  erp.Exec("insert into CADPRO (PROCOD) values (6)");
  TLinhasDaFila linhas;
  for (int i = 1; i <= n; ++i) linhas.Adicionar(i);
  const struct {
    const char* Nome;
    const char* Tabela;
    std::function<void()> Confirmar;
  } tipos[] = {
      {"EstoqueEnviado", "ESTOQUE", [&] { EstoqueEnviado(6, *cErp, 5, linhas); }},
      {"FabricanteEnviado", "CADFAB", [&] { FabricanteEnviado(6, *cErp, "F-6", 5, linhas); }},
      {"CadastroEnviado (new store row)", "CADPRO",
       [&] {
         erp.Exec("delete from PRODUTO_LOJA");
         CadastroEnviado(6, *cErp, "P-6", 5, linhas);
       }},
  };
  std::printf("one entry of %d queue rows, %d rounds\n", n, rodadas);
  for (const auto& t : tipos) {
    std::vector<double> ms;
    for (int r = 0; r < rodadas; ++r) {
      erp.Exec("delete from UP_LOJA_VIRTUAL");
      erp.Exec("alter sequence GEN_UP_LOJA_VIRTUAL_ID restart with 0");
      erp.Exec("execute block as declare i integer = 0; begin while (i < " + std::to_string(n) +
               ") do begin insert into UP_LOJA_VIRTUAL (TABELA, ACAO, VALOR_CHAVE, AN_AK_ID) "
               "values ('" +
               t.Tabela + "', 'A', '6', 5); i = i + 1; end end");
      const auto t0 = std::chrono::steady_clock::now();
      t.Confirmar();
      ms.push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
      if (ScalarOf(*cErp, "select count(*) from UP_LOJA_VIRTUAL").AsInteger() != 0) {
        std::printf("%s left rows behind\n", t.Nome);
        return 1;
      }
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%-34s min %8.1f ms  median %8.1f ms  max %8.1f ms\n", t.Nome, ms.front(),
                ms[ms.size() / 2], ms.back());
  }
  return 0;
}
