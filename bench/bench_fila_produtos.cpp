// How reading the product and stock queues grows with the queue: N products queued for one
// store (N = 10,000 to 100,000), with batches, promotional prices and purchase deliveries,
// read by the product and the stock send into entities. Prints the time per run and per
// thousand rows (each read runs a fixed number of statements whatever N is) and the memory
// of each read beside the raw size of the rows it reads:
//   raw    the values of every row the read fetches (its main query and the delivery, batch
//          and promotion queries): text by its bytes, numbers and dates by their width,
//          NULL nothing;
//   peak   the most heap the read had in use at once, over what was in use before it;
//   held   the heap the entities it returns still hold.
// Heap is counted by this program's operator new (the database client's own buffers are
// fixed and not counted).
//
// With --embedded the reads open copies of the databases through the embedded engine (no
// server), as a single-machine installation does; they are prepared on the server.
//
// Needs the test Firebird server: bash scripts/start-services.sh; source <state>/env.sh.
//   bench_fila_produtos [--embedded] [N ...]
#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "data/uDBCommand.h"
#include "data/uDBConnection.h"
#include "operations/uLeituraProdutos.h"
#include "operations/uOpEnviaEstoque.h"
#include "operations/uOpEnviaProduto.h"
#include "support/uTestDatabase.h"
#include "uBenchTarefa.h"

namespace {

std::atomic<size_t> gEmUso{0}, gPico{0};

void Contar(void* p) {
  if (!p) return;
  const size_t agora = gEmUso += malloc_usable_size(p);
  size_t pico = gPico.load(std::memory_order_relaxed);
  while (agora > pico && !gPico.compare_exchange_weak(pico, agora)) {
  }
}

}  // namespace

void* operator new(size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  Contar(p);
  return p;
}
void* operator new[](size_t n) { return operator new(n); }
void operator delete(void* p) noexcept {
  if (p) gEmUso -= malloc_usable_size(p);
  std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, size_t) noexcept { operator delete(p); }
void operator delete[](void* p, size_t) noexcept { operator delete(p); }

namespace {

struct TMemoria {
  size_t Pico = 0, Retida = 0;
};

// Heap of pFn: its peak over what was in use before it, and what it left in use.
template <class F>
TMemoria Medir(F&& pFn) {
  const size_t antes = gEmUso.load();
  gPico = antes;
  pFn();
  return {gPico.load() - antes, gEmUso.load() - antes};
}

// Bytes of the values of every row of pSQL (the store id bound to :AN_AK_ID).
size_t Bruto(TDBConnection& pConn, const std::string& pSQL, int pIDLoja) {
  ICommandPtr cmd = pConn.CreateCommand();
  cmd->SetCommandText(pSQL);
  cmd->SetParam("AN_AK_ID", pIDLoja);
  size_t bytes = 0;
  cmd->ExecuteEach([&](const TSQLRow& pRow) {
    for (size_t i = 0; i < pRow.Fields().size(); ++i) {
      const Variant v = pRow.Value(i);
      switch (v.Kind()) {
        case Variant::TKind::Null: break;
        case Variant::TKind::Integer: bytes += 4; break;
        case Variant::TKind::Boolean: bytes += 1; break;
        case Variant::TKind::String: bytes += v.Get<std::string>().size(); break;
        case Variant::TKind::Bytes: bytes += v.Get<TBytes>().size(); break;
        default: bytes += 8; break;
      }
    }
  });
  return bytes;
}

// What the two reads fetch, as the sends write it (price table 1, batches from PROLOTE).
size_t BrutoDaLeitura(TDBConnection& pErp, const char* pFila, int pIDLoja) {
  const std::string fila =
      std::string("(Select Distinct Cast(Q.VALOR_CHAVE as Integer) as PROCOD From "
                  "UP_LOJA_VIRTUAL Q Where Q.TABELA = '") +
      pFila + "' and Q.ACAO <> 'D' and Q.AN_AK_ID = :AN_AK_ID) F";
  const bool produtos = pFila[0] == 'C';
  std::string principal =
      "Select a.PROCOD, a.PRONOME, a.PROCOMP, a.inativo, a.B8_PROWEB, a.PROORI, " +
      std::string(produtos ? "a.ProClass, " : "") +
      "a.PROREF, a.ProAbrev, a.ProUni, a.ProDisp, a.ProAtu, a.ProPend, " +
      (produtos ? "Cast(0 as Double Precision) as ProCusto, Cast(0 as Double Precision) as ProIpi"
                : "a.ProCusto, a.ProIpi") +
      ", a.ProTab1 as Preco, " + ColunasDoProduto(produtos) + OrigemDoProduto(pFila) +
      "and U.AN_AK_ID = :AN_AK_ID ";
  if (produtos)
    principal += "and Coalesce(INATIVO, 'N') = 'N'";
  else
    principal += "and e.aq_ak_id = :AN_AK_ID";
  return Bruto(pErp, principal, pIDLoja) +
         Bruto(pErp,
               "Select P.CPRO, R.dtentreg, P.CQTD, R.OBSERV From ESTRES R Join ESTPRO P On "
               "R.comnum = P.cnum Join " +
                   fila +
                   " On F.PROCOD = P.CPRO Where R.situacao = 'L' and "
                   "R.A6_DISP_MSG_PREVISAO_SITE = 'S'",
               pIDLoja) +
         Bruto(pErp,
               std::string(produtos ? "Select L.PROCOD, L.LOTE, L.QTDE" : "Select L.*") +
                   " From PROLOTE L Join " + fila + " On F.PROCOD = L.PROCOD Where L.QTDE > 0",
               pIDLoja) +
         (produtos ? Bruto(pErp,
                           "Select P.* From PRECO_PROMOCIONAL P Join " + fila +
                               " On F.PROCOD = P.CJ_PROCOD",
                           pIDLoja)
                   : 0);
}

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

double MB(size_t pBytes) { return static_cast<double>(pBytes) / (1024.0 * 1024.0); }

}  // namespace

// Optional arguments replace the list of N.
int main(int argc, char** argv) {
  bool embarcada = false, assincrona = false;
  const std::vector<int> tamanhos =
      Tamanhos(argc, argv, assincrona, embarcada, {10000, 25000, 50000, 100000});
  std::printf("%8s %8s %9s | %8s %8s %8s %6s %6s | %8s %8s %8s %6s %6s\n", "N", "prod s", "stock s",
              "prod raw", "peak", "held", "peak/r", "held/r", "stk raw", "peak", "held", "peak/r",
              "held/r");
  for (int n : tamanhos) {
    TTestDatabase erp{TTestSchema::Erp}, loja{TTestSchema::Integration};
    Preparar(erp, n);
    loja.Exec("insert into PARAMETROS_OPERACAO (PARID, PARNAME, PARVALUE, IDOPERACAO) values "
              "(1, 'TABELA', '1', 9)");
    std::optional<TCopiaLocal> erpLocal, lojaLocal;
    if (embarcada) {
      erpLocal.emplace(erp, "erp");
      lojaLocal.emplace(loja, "loja");
    }
    auto erpConn = embarcada ? erpLocal->Connect() : erp.Connect();
    auto lojaConn = embarcada ? lojaLocal->Connect() : loja.Connect();
    size_t produtos = 0, estoque = 0;
    TOpEnviaProdutos opProdutos(*erpConn, *lojaConn);
    opProdutos.SetIdLoja(10);
    TList<TProduto> lista;
    double tp = 0;
    const TMemoria mp = Medir([&] {
      tp = Segundos([&] { lista = opProdutos.GetProdutosAlterados(); });
      produtos = lista.size();
    });
    lista.clear();
    TOpEnviaEstoque opEstoque(*erpConn, *lojaConn);
    opEstoque.SetIdLoja(10);
    double te = 0;
    const TMemoria me = Medir([&] {
      te = Segundos([&] { lista = opEstoque.GetEstoqueMovimentado(); });
      estoque = lista.size();
    });
    lista.clear();
    const size_t rp = BrutoDaLeitura(*erpConn, "CADPRO", 10);
    const size_t re = BrutoDaLeitura(*erpConn, "ESTOQUE", 10);
    if (produtos != static_cast<size_t>(n) || estoque != static_cast<size_t>(n)) {
      std::fprintf(stderr, "unexpected counts: %zu products, %zu stock for %d\n", produtos, estoque,
                   n);
      return 1;
    }
    const auto r = [](size_t a, size_t b) {
      return static_cast<double>(a) / static_cast<double>(b);
    };
    std::printf("%8d %8.2f %9.2f | %8.1f %8.1f %8.1f %6.2f %6.2f | %8.1f %8.1f %8.1f %6.2f %6.2f\n",
                n, tp, te, MB(rp), MB(mp.Pico), MB(mp.Retida), r(mp.Pico, rp), r(mp.Retida, rp),
                MB(re), MB(me.Pico), MB(me.Retida), r(me.Pico, re), r(me.Retida, re));
    std::fflush(stdout);
  }
  return 0;
}
