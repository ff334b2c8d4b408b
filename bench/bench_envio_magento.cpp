// What sending products to the Magento 1.7 shop of store 3 costs end to end: N products
// queued in a Firebird ERP (N = 1,000 and 10,000), one headless run of a product-send task
// (`varnholt TAREFA id`, operation 9) against the SOAP stand-in, which checks every call
// against the 1.7.0.2 WSDL and answers at once or after 2 ms more. Two catalogues: every
// product already in the shop (group, subgroup, check, update: 4 calls), and every product
// new with one 'N' batch (group, subgroup, check, attribute sets, create: 5 calls).
//
// Prints products per second over the whole run, SOAP calls per product, the program's own
// CPU time and its share of the run, and the run's peak resident memory.
//
// Needs the test Firebird server: bash scripts/start-services.sh; source <state>/env.sh.
//   bench_envio_magento [--async] [N ...]
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "support/uTestDatabase.h"
#include "uBenchTarefa.h"
#include "uPlataformaSoapSimulada.h"

namespace {

constexpr int LOJA = 3;

void PrepararLoja(TTestDatabase& pLoja, const std::string& pWsdl) {
  pLoja.Exec("insert into TAREFA (IDTAREFA, IDOPERACAO, IDLOJA, ATIVA, TIPOLOG) values "
             "(1, 9, 3, 'S', 2)");
  int id = 0;
  for (const auto& [nome, valor] : {std::pair<const char*, std::string>{"USER", "bench"},
                                    {"PASSWORD", "bench-key"},
                                    {"WSDL", pWsdl}})
    pLoja.Exec("insert into PARAMETROS_LOJAS (PARID, IDLOJA, PARNAME, PARVALUE) values (" +
               std::to_string(++id) + ", 3, '" + nome + "', '" + valor + "')");
  pLoja.Exec("insert into PARAMETROS_OPERACAO (PARID, PARNAME, PARVALUE, IDOPERACAO) values "
             "(1, 'TABELA', '1', 9)");
}

// The products of PrepararProdutos in categories the shop has; in the shop already (store
// ids 100001 on) or new, with one 'N' batch each so that they are created "simple".
void PrepararCatalogo(TTestDatabase& pErp, int pN, bool pNovos) {
  PrepararProdutos(pErp, pN, LOJA);
  pErp.Exec("update CADGRU set B9_LOJA_ID = 40");
  pErp.Exec("update CADSUB set F1_LOJA_ID = 41");
  if (pNovos) {
    pErp.Exec("update CADEMP set CONTR_LOTE = 'S'");
    pErp.Exec("insert into PROLOTE (PROCOD, LOTE, QTDE, DTVALID) select n, 'N', 10, "
              "current_date + 100 from " +
              Numeros(pN));
    pErp.Exec("insert into PRODUTO_LOJA (AQ_PROCOD, AQ_AK_ID) select n, 3 from " + Numeros(pN));
  } else {
    pErp.Exec("insert into PRODUTO_LOJA (AQ_PROCOD, AQ_AK_ID, AQ_LOJAVIRTUAL_CODIGO, "
              "AQ_LOJAVIRTUAL_CODIGO_STRING) select n, 3, 100000 + n, 100000 + n from " +
              Numeros(pN));
  }
  pErp.Exec("create index PRODUTO_LOJA_PRO on PRODUTO_LOJA (AQ_PROCOD, AQ_AK_ID)");
}

// The stand-in's answers, each counting its call.
void Responder(TPlataformaSoapSimulada& pPlataforma, bool pNovos, std::atomic<long>& pChamadas) {
  const auto verdadeiro = [&pChamadas](const TChamadaSoap&) {
    ++pChamadas;
    return TRespostaSoap::Retorno(TSoapValor::Booleano(true));
  };
  pPlataforma.Gerador("catalogCategoryUpdate", verdadeiro);
  pPlataforma.Gerador("catalogProductUpdate", verdadeiro);
  pPlataforma.Gerador("catalogProductInfo", [&pChamadas, pNovos](const TChamadaSoap& c) {
    ++pChamadas;
    if (pNovos) return TRespostaSoap::Fault("101", "Product not exists.");
    TSoapValor info = TSoapValor::Estrutura("typens:catalogProductReturnEntity");
    info.Membro("product_id", TSoapValor::Texto(c.Argumentos.Campo("product")->AsString()));
    return TRespostaSoap::Retorno(std::move(info));
  });
  pPlataforma.Gerador("catalogProductAttributeSetList", [&pChamadas](const TChamadaSoap&) {
    ++pChamadas;
    TSoapValor set = TSoapValor::Estrutura("typens:catalogProductAttributeSetEntity");
    set.Membro("set_id", TSoapValor::Inteiro(4)).Membro("name", TSoapValor::Texto("Default"));
    TSoapValor lista = TSoapValor::Lista("typens:catalogProductAttributeSetEntityArray",
                                         "typens:catalogProductAttributeSetEntity");
    lista.Item(std::move(set));
    return TRespostaSoap::Retorno(std::move(lista));
  });
  pPlataforma.Gerador("catalogProductCreate", [&pChamadas](const TChamadaSoap&) {
    const long n = ++pChamadas;
    return TRespostaSoap::Retorno(TSoapValor::Inteiro(200000 + n));
  });
}

}  // namespace

int main(int argc, char** argv) {
  bool assincrona = false;
  const std::vector<int> tamanhos = Tamanhos(argc, argv, assincrona, {1000, 10000});
  std::printf("%8s %10s %6s %9s %11s %10s %10s %9s %9s\n", "N", "catálogo", "+ms", "s",
              "produtos/s", "chamadas/p", "CPU s", "CPU %", "pico MB");
  for (int n : tamanhos) {
    for (bool novos : {false, true}) {
      for (int atraso : {0, 2}) {
        TPlataformaSoapSimulada plataforma(TEdicaoMagento::Magento17);
        plataforma.Credenciais("bench", "bench-key");
        plataforma.Http().SetAtraso(std::chrono::milliseconds(atraso));
        std::atomic<long> chamadas{0};
        Responder(plataforma, novos, chamadas);
        TTestDatabase erp{TTestSchema::Erp}, loja{TTestSchema::Integration};
        PrepararCatalogo(erp, n, novos);
        PrepararLoja(loja, plataforma.EnderecoWsdl());
        if (assincrona && !(EscritaAssincrona(erp) && EscritaAssincrona(loja))) {
          std::fprintf(stderr, "gfix -write async failed\n");
          return 1;
        }
        const TMedida m = RodarTarefa(VARNHOLT_EXE, erp, loja, 1);
        const int restantes =
            ScalarOf(*erp.Connect(), "select count(*) from UP_LOJA_VIRTUAL").AsInteger();
        const long porProduto = novos ? 5 : 4;
        const std::vector<std::string> violacoes = plataforma.Violacoes();
        if (m.Codigo != 0 || restantes != 0 || chamadas != porProduto * n || !violacoes.empty()) {
          std::fprintf(stderr, "run failed: exit %d, %ld calls, %d queue rows left, %s\n", m.Codigo,
                       static_cast<long>(chamadas), restantes,
                       violacoes.empty() ? "no violation" : violacoes[0].c_str());
          return 1;
        }
        // login and endSession besides the catalogue calls.
        const double porItem = static_cast<double>(chamadas + 2) / n;
        std::printf("%8d %10s %6d %9.2f %11.0f %10.2f %10.2f %9.1f %9.1f\n", n,
                    novos ? "novos" : "na loja", atraso, m.Segundos, n / m.Segundos, porItem,
                    m.CpuSegundos, 100 * m.CpuSegundos / m.Segundos, m.PicoKB / 1024.0);
        std::fflush(stdout);
      }
    }
  }
  return 0;
}
