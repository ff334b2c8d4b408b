// What converting a VORNSmart order download costs: N platform orders of 10 items each
// (default N = 1,000), answered by the platform stand-in in one GET, turned into ERP orders
// by the store-10 connector in process against a Firebird ERP, with the price rule
// (PARID 64) at table 3. Each order has a customer the ERP knows (its city and portfolio
// looked up too), a payment term, a portfolio and one item whose bonus goes to a gift
// order, so every platform order becomes a main and a gift order.
//
// Prints orders per second of getPedidos alone (the download included), the process's CPU
// time per order, its peak resident memory and what that grew by during the download, the
// ERP transactions the download started, and the ERP rows its lookups read per order,
// through an index and sequentially (the connection's record statistics).
//
// Needs the test Firebird server: bash scripts/start-services.sh; source <state>/env.sh.
//   bench_pedidos_vornsmart [N]
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "connectors/own/uLvVORNSmart.h"
#include "data/uDBCommand.h"
#include "data/uDBConnection.h"
#include "data/uJsonUtil.h"
#include "model/uPedido.h"
#include "support/uTestDatabase.h"
#include "uBenchTarefa.h"
#include "uPlataformaSimulada.h"

namespace {

namespace fs = std::filesystem;

constexpr int kProdutos = 100;
constexpr int kClientes = 200;
constexpr int kItens = 10;

constexpr const char* VENDA = "0B1B3878-1A5A-4853-BD07-5098DC8213C4";
constexpr const char* VENDA_COM_BRINDE = "95A975B9-FB35-4DD6-B8DB-F7A8D942FDB5";

// 1 to 10,000 from four cross-joined digit tables, as the derived table pAlias.
std::string Serie(const std::string& pAlias) {
  return "(select a.n * 1000 + b.n * 100 + c.n * 10 + d.n + 1 as n from DIGITOS a, DIGITOS b, "
         "DIGITOS c, DIGITOS d) " +
         pAlias;
}

// Rows 1..N, without one statement per row.
std::string Numeros(int pN) { return Serie("s") + " where s.n <= " + std::to_string(pN); }

std::string Cgc(int pCliente) { return std::to_string(10000000000000LL + pCliente); }

void PrepararErp(TTestDatabase& pErp) {
  pErp.Exec("create table DIGITOS (N integer)");
  for (int i = 0; i < 10; ++i) pErp.Exec("insert into DIGITOS values (" + std::to_string(i) + ")");
  pErp.Exec("insert into CADEMP (EMPNOME, CONTR_LOTE, EMPCGC, EMPCOD) values ('Bench', 'N', "
            "'12.345.678/0001-90', 1)");
  pErp.Exec("insert into CADPRO (PROCOD, PRONOME, PROREF, PROUNI, INATIVO, PROCUSTO, PROTAB1, "
            "PROTAB3) select n, 'Produto ' || n, 'R' || n, 'UN', 'N', n * 0.5, n, n * 1.5 from " +
            Numeros(kProdutos));
  pErp.Exec("insert into CADCID values (1, 'SÃO JOSÉ', 4216602, 'SC', null, null)");
  pErp.Exec("insert into CADCID values (2, 'FLORIANÓPOLIS', 4205407, 'SC', null, null)");
  pErp.Exec("insert into CADCND (CNDCOD, CNDDESC) values (4, '30/60 DIAS')");
  pErp.Exec("insert into CADCAR (CARCOD, CARTIPO, D6_LOJA_ID) values (3, 'BOLETO', 'CAR-3')");
  pErp.Exec("insert into CADCLI (CLICOD, CLINOME, CLICGC, CLIENDENT, CLINRENT, CLIBAIENT, "
            "CLICEPENT, CIDCODENT) select n, 'Cliente ' || n, 10000000000000 + n, 'Rua ' || n, "
            "n, 'Centro', '88000000', 2 from " +
            Numeros(kClientes));
  // A last price for a third of the pairs.
  pErp.Exec("insert into CADCLI_ULTIMOS_PRECOS select cli.n, pro.n, pro.n * 1.25 from " +
            Serie("cli") + ", " + Serie("pro") + " where cli.n <= " + std::to_string(kClientes) +
            " and pro.n <= " + std::to_string(kProdutos) + " and mod(cli.n + pro.n, 3) = 0");
  // As the ERP has them: the keys the lookups go by are indexed.
  pErp.Exec("create index BENCH_CIDIBGE on CADCID (CIDIBGE)");
  pErp.Exec("create index BENCH_D6_LOJA_ID on CADCAR (D6_LOJA_ID)");
  pErp.Exec("create index BENCH_ULTIMOS on CADCLI_ULTIMOS_PRECOS (AT_CLICOD, AT_PROCOD)");
}

void PrepararLoja(TTestDatabase& pLoja, const std::string& pUrl) {
  pLoja.Exec("insert into PARAMETROS_LOJAS (PARID, IDLOJA, PARNAME, PARVALUE) values "
             "(1, 10, 'URL', '" +
             pUrl + "')");
  pLoja.Exec("insert into PARAMETROS_LOJAS (PARID, IDLOJA, PARNAME, PARVALUE) values "
             "(2, 10, 'APIKEY', 'bench-key')");
  pLoja.Exec("insert into PARAMETROS_LOJAS (PARID, IDLOJA, PARNAME, PARVALUE) values "
             "(3, 10, 'ID_EMPRESA', '1')");
  pLoja.Exec("insert into PARAMETROS_OPERACAO (PARID, PARNAME, PARVALUE, IDOPERACAO) values "
             "(64, 'IGNORAR_PRECO_PEDIDO_USAR_PRECO_DEFAULT', '3', 2)");
}

std::string Download(int pN) {
  TJSONValue pedidos = TJSONValue::array();
  for (int o = 0; o < pN; ++o) {
    const int cliente = o % kClientes + 1;
    TJSONValue itens = TJSONValue::array();
    for (int i = 0; i < kItens; ++i) {
      const int produto = (o * kItens + i) % kProdutos + 1;
      const bool brinde = i == kItens - 1;
      itens.push_back({{"sequencia", i + 1},
                       {"quantidade", 2 + i % 3},
                       {"qtdBonificada", brinde ? 1 : 0},
                       {"precoUnitario", 9.9},
                       {"valorDesconto", 0},
                       {"valorContabil", 19.8},
                       {"produto",
                        {{"referencia", "R" + std::to_string(produto)},
                         {"descricao", "Produto " + std::to_string(produto)},
                         {"erpCodigo", std::to_string(produto)}}},
                       {"codigoBarra", "789"},
                       {"unidadeSigla", "UN"},
                       {"tipoLancamentoId", brinde ? VENDA_COM_BRINDE : VENDA}});
    }
    pedidos.push_back(
        {{"id", "B-" + std::to_string(o + 1)},
         {"numeroSequencialPedido", o + 1},
         {"observacoes", "Pedido de teste de desempenho"},
         {"valorDescontoTotal", 1.5},
         {"valorContabil", 198},
         {"data", "2026-03-10T00:00:00"},
         {"criadoEm", "2026-03-10T14:25:36.120Z"},
         {"numeroPedidoCliente", "OC-" + std::to_string(o + 1)},
         {"cliente",
          {{"razaoSocial", "Cliente " + std::to_string(cliente)},
           {"nomeFantasia", "Cliente"},
           {"cnpJ_CPF", Cgc(cliente)},
           {"cep", "88101000"},
           {"endereco", "Rua das Flores"},
           {"numero", "10"},
           {"bairro", "Centro"},
           {"id", "CLI-" + std::to_string(cliente)},
           {"carteiraId", "CAR-3"},
           {"cidade", {{"codigoIBGE", "4216602"}}},
           {"regiao", {{"erpCodigo", "1"}}},
           {"contatos",
            TJSONValue::array({TJSONValue{
                {"nome", "Compras"}, {"eMail", "c@x.com"}, {"telefone", "4833334444"}}})}}},
         {"vendedor", {{"erpCodigo", "7"}}},
         {"condicaoPgto", {{"erpCodigo", "4"}}},
         {"carteira", {{"erpCodigo", "3"}}},
         {"itens", std::move(itens)}});
  }
  return TJsonUtil::ToText(pedidos);
}

struct TLeituras {
  int64_t Indice = 0, Sequencial = 0;
};

// The rows the connection's own attachment has read so far.
TLeituras Leituras(TDBConnection& pConn) {
  ICommandPtr cmd = pConn.CreateCommand();
  cmd->SetCommandText(
      "select r.MON$RECORD_IDX_READS, r.MON$RECORD_SEQ_READS from MON$ATTACHMENTS a join "
      "MON$RECORD_STATS r on r.MON$STAT_ID = a.MON$STAT_ID where a.MON$ATTACHMENT_ID = "
      "current_connection");
  const TDataPacket p = cmd->ExecuteReader();
  return {p.Rows.at(0).at(0).AsInt64(), p.Rows.at(0).at(1).AsInt64()};
}

rusage Uso() {
  rusage uso{};
  getrusage(RUSAGE_SELF, &uso);
  return uso;
}

double CpuSegundos(const rusage& pUso) {
  return pUso.ru_utime.tv_sec + pUso.ru_stime.tv_sec +
         (pUso.ru_utime.tv_usec + pUso.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 1000;
  if (n < 1) {
    std::fprintf(stderr, "N must be at least 1\n");
    return 1;
  }
  const fs::path home =
      fs::temp_directory_path() / ("varnholt-bench-vorn-pedidos-" + std::to_string(getpid()));
  fs::remove_all(home);
  fs::create_directories(home);
  setenv("VARNHOLT_HOME", home.c_str(), 1);  // no Debug.txt there: no traces

  TPlataformaSimulada plataforma;
  plataforma.SetCompressao(false);
  TTestDatabase erp{TTestSchema::Erp}, loja{TTestSchema::Integration};
  PrepararErp(erp);
  PrepararLoja(loja, plataforma.Endereco());
  plataforma.Roteiro("GET", "/api/v2/pedido/naointegrado",
                     {TRespostaPlataforma::Json(Download(n))});

  auto erpConn = erp.Connect();
  auto lojaConn = loja.Connect();
  TLvVORNSmart lv(*lojaConn, *erpConn);
  ScalarOf(*erpConn, "select 1 from rdb$database");  // attached before the clock starts

  const TLeituras l0 = Leituras(*erpConn);
  const int64_t tx0 = ProximaTransacao(erp), tx1 = ProximaTransacao(erp);
  const rusage antes = Uso();
  const auto t0 = std::chrono::steady_clock::now();
  std::unique_ptr<TList<TPedido>> pedidos = lv.getPedidos(1);
  const double segundos =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const rusage depois = Uso();
  const int64_t tx2 = ProximaTransacao(erp);
  const TLeituras l1 = Leituras(*erpConn);
  const int64_t transacoes = (tx2 - tx1) - (tx1 - tx0);

  size_t itens = 0;
  for (const auto& p : *pedidos) itens += p->Itens->Count();
  fs::remove_all(home);
  if (pedidos->size() != static_cast<size_t>(2 * n) ||
      itens != static_cast<size_t>(n * (kItens + 1))) {
    std::fprintf(stderr, "conversion failed: %zu orders, %zu items\n", pedidos->size(), itens);
    return 1;
  }
  std::printf("%6s %8s %10s %11s %8s %11s %7s %14s %14s\n", "N", "s", "pedidos/s", "cpu ms/ped",
              "pico MB", "cresceu MB", "tx ERP", "idx lidas/ped", "seq lidas/ped");
  std::printf("%6d %8.3f %10.1f %11.2f %8.1f %11.1f %7lld %14.2f %14.2f\n", n, segundos,
              n / segundos, 1000 * (CpuSegundos(depois) - CpuSegundos(antes)) / n,
              depois.ru_maxrss / 1024.0, (depois.ru_maxrss - antes.ru_maxrss) / 1024.0,
              static_cast<long long>(transacoes), double(l1.Indice - l0.Indice) / n,
              double(l1.Sequencial - l0.Sequencial) / n);
  return 0;
}
