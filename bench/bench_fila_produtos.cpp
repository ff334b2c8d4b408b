// How reading the product and stock queues grows with the queue: N products queued for one
// store (N = 10,000 to 100,000), with batches, promotional prices and purchase deliveries,
// read by the product and the stock send into entities. Prints the time per run and per
// thousand rows; each read runs a fixed number of statements whatever N is.
//
// Needs the test Firebird server: bash scripts/start-services.sh; source <state>/env.sh.
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "operations/uOpEnviaEstoque.h"
#include "operations/uOpEnviaProduto.h"
#include "support/uTestDatabase.h"

namespace {

double Segundos(const std::function<void()>& pFn) {
  const auto t0 = std::chrono::steady_clock::now();
  pFn();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Rows 1..N from five cross-joined digit tables, without one statement per row.
std::string Numeros(int pN) {
  return "(select a.n * 10000 + b.n * 1000 + c.n * 100 + d.n * 10 + e.n + 1 as n from DIGITOS a, "
         "DIGITOS b, DIGITOS c, DIGITOS d, DIGITOS e) s where s.n <= " +
         std::to_string(pN);
}

void Preparar(TTestDatabase& pDb, int pN) {
  pDb.Exec("create table DIGITOS (N integer)");
  for (int i = 0; i < 10; ++i) pDb.Exec("insert into DIGITOS values (" + std::to_string(i) + ")");
  pDb.Exec("insert into CADEMP (EMPNOME, CONTR_LOTE) values ('Bench', 'S')");
  pDb.Exec("insert into CADFAB (FABCOD, FABNOME) values (1, 'ACME')");
  pDb.Exec("insert into CADGRU (GRUCOD, GRUNOME, NOTVENDA, B9_GRUWEB) values (1, 'G', 'N', 1)");
  pDb.Exec("insert into CADSUB (GRUCOD, SUBCOD, SUBNOME, F1_SUBWEB) values (1, 1, 'S', 1)");
  pDb.Exec("insert into CADPRO (PROCOD, PRONOME, INATIVO, B8_PROWEB, PROREF, PRODISP, PROATU, "
           "PROTAB1, PROFAB, PROGRU, PROSUB, B8_QTD_AGUARDA) select n, 'Produto ' || n, 'N', 1, "
           "'R' || n, 10, 10, 1.5, 1, 1, 1, mod(n, 3) from " +
           Numeros(pN));
  for (const char* tabela : {"CADPRO", "ESTOQUE"})
    pDb.Exec(std::string("insert into UP_LOJA_VIRTUAL (ID, TABELA, ACAO, VALOR_CHAVE, AN_AK_ID) "
                         "select n + ") +
             (tabela[0] == 'C' ? "0" : "1000000") + ", '" + tabela + "', 'A', n, 10 from " +
             Numeros(pN));
  pDb.Exec("insert into PRODUTO_LOJA (AQ_PROCOD, AQ_AK_ID, AQ_LOJAVIRTUAL_CODIGO) select n, 10, n "
           "from " +
           Numeros(pN));
  pDb.Exec("insert into PROLOTE (PROCOD, LOTE, QTDE) select n, 'L' || n, 2 from " + Numeros(pN) +
           " and mod(s.n, 2) = 0");
  pDb.Exec("insert into PRECO_PROMOCIONAL select n, 1.25, 10 from " + Numeros(pN) +
           " and mod(s.n, 4) = 0");
  pDb.Exec("insert into ESTRES select n, 'L', 'S', current_date + mod(n, 30), 'obs' from " +
           Numeros(pN / 10));
  pDb.Exec("insert into ESTPRO select n, n * 10, 5 from " + Numeros(pN / 10));
  pDb.Exec("create index UP_LOJA_TABELA on UP_LOJA_VIRTUAL (TABELA, AN_AK_ID)");
  pDb.Exec("create index PRODUTO_LOJA_PRO on PRODUTO_LOJA (AQ_PROCOD, AQ_AK_ID)");
  pDb.Exec("create index ESTPRO_CPRO on ESTPRO (CPRO)");
  pDb.Exec("create index PRECO_PROMO_PRO on PRECO_PROMOCIONAL (CJ_PROCOD)");
}

}  // namespace

int main() {
  std::printf("%8s %10s %12s %10s %12s\n", "N", "products s", "s/1000 rows", "stock s",
              "s/1000 rows");
  for (int n : {10000, 25000, 50000, 100000}) {
    TTestDatabase erp{TTestSchema::Erp}, loja{TTestSchema::Integration};
    Preparar(erp, n);
    auto erpConn = erp.Connect();
    auto lojaConn = loja.Connect();
    loja.Exec("insert into PARAMETROS_OPERACAO (PARID, PARNAME, PARVALUE, IDOPERACAO) values "
              "(1, 'TABELA', '1', 9)");
    size_t produtos = 0, estoque = 0;
    TOpEnviaProdutos opProdutos(*erpConn, *lojaConn);
    opProdutos.SetIdLoja(10);
    const double tp = Segundos([&] { produtos = opProdutos.GetProdutosAlterados().size(); });
    TOpEnviaEstoque opEstoque(*erpConn, *lojaConn);
    opEstoque.SetIdLoja(10);
    const double te = Segundos([&] { estoque = opEstoque.GetEstoqueMovimentado().size(); });
    if (produtos != static_cast<size_t>(n) || estoque != static_cast<size_t>(n)) {
      std::fprintf(stderr, "unexpected counts: %zu products, %zu stock for %d\n", produtos, estoque,
                   n);
      return 1;
    }
    std::printf("%8d %10.2f %12.3f %10.2f %12.3f\n", n, tp, tp * 1000 / n, te, te * 1000 / n);
    std::fflush(stdout);
  }
  return 0;
}
