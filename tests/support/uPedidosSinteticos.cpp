/*
 * Builds a seeded set of synthetic store orders and checks an import of them.
 * GerarPedidosSinteticos writes the ERP master data and the import task into the two test
 * databases. It then draws each order from one TSorteio and writes the orders as a JSON array to
 * the folder's pedidos.json. At the same time it fills TPedidosSinteticos with what the import
 * should produce: counts per order, CPFs, product counters and batch usage. DiferencasDaImportacao
 * later reads the ERP tables and returns one line of text for each mismatch with that expectation,
 * or an empty vector when everything agrees. All draws come in a fixed order from one generator,
 * so the same seed and options give the same file.
 */
#include "support/uPedidosSinteticos.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <numeric>
#include <random>

#include <nlohmann/json.hpp>

#include "common/uException.h"
#include "common/uVariant.h"
#include "data/uDBCommand.h"
#include "data/uDBConnection.h"
#include "support/uLvArquivoPedidos.h"

namespace {

using ordered_json = nlohmann::ordered_json;

// The master data's fixed codes, as the orders and the checker name them.
constexpr int kVendedor = 7;
constexpr int kRamo = 5;
constexpr int kCarteira = 3;
constexpr int kTransportadora = 2;
constexpr const char* kBanco = "001";
// Each batch starts with this quantity; the checker expects it minus what the orders took from
// that batch.
constexpr int kQtdeInicialLote = 1000000;
// Order i gets this plus i, e.g. i = 2 gives NumSite 1000003 and store number "SIN-1000003".
constexpr int64_t kPrimeiroNumSite = 1000001;

// A CADCID row, plus the postal code range from which its buyers' CEPs are drawn.
struct TCidade {
  int CidCod;
  const char* Nome;
  int IBGE;
  int CepInicial, CepFinal;
};
// Names with accents, as buyers type them; the import finds them by name without case.
constexpr std::array<TCidade, 4> kCidades = {{
    {1, "SÃO JOSÉ", 4216602, 88100000, 88122999},
    {2, "FLORIANÓPOLIS", 4205407, 88000000, 88099999},
    {3, "BLUMENAU", 4202404, 89000000, 89099999},
    {4, "JOINVILLE", 4209102, 89200000, 89239999},
}};

// Product n (1..ProdutosSinteticos). The SQL below builds the same codes from n.
int32_t ProCod(int n) { return 100 + n; }
// ProRef(5) is "SKU-105", which matches the SQL's 'SKU-' || (100 + n).
std::string ProRef(int n) { return "SKU-" + std::to_string(ProCod(n)); }
// Lote(105, 2) is "L105-2", the same text the PROLOTE insert builds.
std::string Lote(int32_t pProCod, int pLote) {
  return "L" + std::to_string(pProCod) + "-" + std::to_string(pLote);
}

// Buyer k: "7" and k in ten digits, as the SQL of the existing customers writes it.
std::string CPF(int k) {
  std::string digitos = std::to_string(k);
  // Zero-pads to ten digits after the "7": k = 42 gives "7" + "00000000" + "42" = "70000000042",
  // the same value that lpad gives in the customers' SQL.
  return "7" + std::string(10 - std::min<size_t>(10, digitos.size()), '0') + digitos;
}

// Rows n = 1..pN (below 100,000) from cross-joined digit lists: a set of rows in one
// statement, without a table of numbers in the ERP.
std::string Numeros(int pN) {
  // A ten-row derived table holding the digits 0 to 9, built from the one-row system table.
  std::string digito = "(select 0 as d from rdb$database";
  for (int i = 1; i < 10; ++i)
    digito += " union all select " + std::to_string(i) + " from rdb$database";
  digito += ")";
  int casas = 1;
  // Counts the digits needed to reach pN, up to five: pN = 250 gives 10 < 250 and 100 < 250, so
  // casas = 3.
  for (int limite = 10; limite < pN && casas < 5; limite *= 10) ++casas;
  std::string soma, tabelas;
  // Digit table i gets weight 10^i, so the sum plus one spans 1..10^casas. For pN = 250, d0 +
  // d1*10 + d2*100 + 1 covers 1..1000, and the outer filter keeps 1..250.
  for (int i = 0, peso = 1; i < casas; ++i, peso *= 10) {
    const std::string alias = "d" + std::to_string(i);
    soma += alias + ".d * " + std::to_string(peso) + " + ";
    tabelas += (i ? ", " : "") + digito + " " + alias;
  }
  return "(select s.n from (select " + soma + "1 as n from " + tabelas +
         ") s where s.n <= " + std::to_string(pN) + ")";
}

// mt19937's output is fixed by the standard, unlike the library's distributions, so a
// seed gives the same orders with any standard library.
class TSorteio {
public:
  explicit TSorteio(uint32_t pSemente) : FGerador(pSemente) {}
  int Entre(int pDe, int pAte) {
    // Maps one generator draw onto pDe..pAte inclusive by remainder. Each call uses exactly one
    // draw, which keeps the sequence fixed for a seed; pAte must not be below pDe.
    return pDe + static_cast<int>(FGerador() % static_cast<uint32_t>(pAte - pDe + 1));
  }
  bool UmEm(int pN) { return Entre(1, pN) == 1; }
  // pQuantos distinct values of 1..pDe, in drawn order.
  std::vector<int> Distintos(int pQuantos, int pDe) {
    std::vector<int> v(static_cast<size_t>(pDe));
    std::iota(v.begin(), v.end(), 1);
    // A partial shuffle: position i swaps with a random position from i to pDe - 1, so after
    // pQuantos steps the prefix holds distinct values. pQuantos must not exceed pDe.
    for (int i = 0; i < pQuantos; ++i) std::swap(v[size_t(i)], v[size_t(Entre(i, pDe - 1))]);
    v.resize(static_cast<size_t>(pQuantos));
    return v;
  }

private:
  std::mt19937 FGerador;
};

void Executar(TDBConnection& pConn, const std::vector<std::string>& pComandos) {
  // Runs the statements in the given order inside RunInTransaction, reusing one command.
  RunInTransaction(pConn, [&] {
    ICommandPtr cmd = pConn.CreateCommand();
    for (const std::string& sql : pComandos) {
      cmd->SetCommandText(sql);
      cmd->ExecuteCommand();
    }
  });
}

// Writes everything in one batch: the master data, products 101..100 + ProdutosSinteticos with
// LotesPorProduto batches each (batch l expires l years after 2029-12-31), the cities and buyers
// 1..pJaCadastrados.
void GravarCadastros(TTestDatabase& pErp, int pJaCadastrados) {
  const std::string v = std::to_string(kVendedor), r = std::to_string(kRamo),
                    c = std::to_string(kCarteira), t = std::to_string(kTransportadora);
  std::vector<std::string> sql = {
      "insert into CADEMP (EMPNOME, CONTR_LOTE, EMPCOD, EMPUF) values ('Sintética', 'S', 1, "
      "'SC')",
      "insert into CADTRA values (1, 'CORREIOS')",
      "insert into CADTRA values (" + t + ", 'TRANSPORTES SUL')",
      "insert into CONFIG_FIELDS values ('CADCLI', 'CLIRAM', '" + r + "')",
      "insert into CONFIG_FIELDS values ('CADCLI', 'VENCOD', '" + v + "')",
      "insert into CONFIG_FIELDS values ('CADCLI', 'BANCOD', '" + std::string(kBanco) + "')",
      "insert into CONFIG_FIELDS values ('CADCLI', 'CARCOD', '" + c + "')",
      "insert into CONFIG_FIELDS values ('CADCLI', 'TRACOD', '" + t + "')",
      "insert into CADVEN (VENCOD, VENNOME, VENTIPO, COMI_TAB1, COMI_TAB2) values (" + v +
          ", 'Vendedor Web', 'I', 5, 3)",
      "insert into CADCND (CNDCOD, CNDDESC) values (1, 'A VISTA')",
      "insert into CADCND (CNDCOD, CNDDESC) values (999, 'PARCELADO')",
      "insert into CADCAR (CARCOD, CARTIPO) values (" + c + ", 'PADRAO')",
      "insert into NATOPE (NATCOD, DEVOLUCAO, ESTOQUE, COMISSAO, IPI, DUPLIC) values ('5102', "
      "'N', 'S', 'S', 'N', 'S')",
      // Product n: code 100 + n, its table prices around 10 + n.
      "insert into CADPRO (PROCOD, PROREF, PRONOME, INATIVO, PROUNI, PRODISP, PROATU, PROCUSTO, "
      "PROTAB1, PROTAB2, PROTAB3, PROPESO, PROSAI, PROPEND) select 100 + n, 'SKU-' || (100 + n), "
      "'Produto sintético ' || n, 'N', 'UN', 100000, 100000, 4 + n * 0.25, 10 + n, 12 + n, "
      "9 + n, 0.1, 0, 0 from " +
          Numeros(ProdutosSinteticos),
      "insert into PROLOTE (PROCOD, LOTE, QTDE, DTFABRIC, DTVALID, QTDVOL, LOTEBLOQ, "
      "H7_QLOCALSITE) select 100 + p.n, 'L' || (100 + p.n) || '-' || l.n, " +
          std::to_string(kQtdeInicialLote) +
          ", date '2026-01-01', dateadd(l.n year to date '2029-12-31'), 1, 'N', 0 from " +
          Numeros(ProdutosSinteticos) + " p, " + Numeros(LotesPorProduto) + " l",
  };
  // Adds one insert per city after the fixed statements, with its CEP bounds written as text.
  for (const TCidade& cidade : kCidades)
    sql.push_back("insert into CADCID values (" + std::to_string(cidade.CidCod) + ", '" +
                  cidade.Nome + "', " + std::to_string(cidade.IBGE) + ", 'SC', '" +
                  std::to_string(cidade.CepInicial) + "', '" + std::to_string(cidade.CepFinal) +
                  "')");
  // Buyers 1..pJaCadastrados, complete enough for the import to update them.
  if (pJaCadastrados > 0)
    sql.push_back(
        "insert into CADCLI (CLICOD, CLIFISJUR, CLINOME, CLICGC, CLISIT, CLIINS, CLICEP, CIDCOD, "
        "CLIUF, CLIRAM, VENCOD, BANCOD, CARCOD, TRACOD, A5_INDIEDEST, CLITAB) select n, 'F', "
        "'CLIENTE ANTIGO ' || n, '7' || lpad(cast(n as varchar(10)), 10, '0'), 'A', 'ISENTO', "
        "'88100000', 1, 'SC', " +
        r + ", " + v + ", '" + kBanco + "', " + c + ", " + t + ", 9, '1' from " +
        Numeros(pJaCadastrados));
  // All the master data goes in through a single Executar call.
  auto conn = pErp.Connect();
  Executar(*conn, sql);
}

void GravarTarefa(TTestDatabase& pLoja, const TOpcoesPedidosSinteticos& pOpcoes) {
  auto conn = pLoja.Connect();
  // Each PARID is computed inside its own insert as the current maximum plus one; on an empty
  // table coalesce gives 0, so the first PARID is 1.
  Executar(*conn,
           {
               "insert into TAREFA (IDTAREFA, IDOPERACAO, IDLOJA, ATIVA, TIPOLOG) values (" +
                   std::to_string(pOpcoes.IDTarefa) + ", 2, " + std::to_string(pOpcoes.IDLoja) +
                   ", 'S', 2)",
               "insert into PARAMETROS_OPERACAO (PARID, PARNAME, PARVALUE, IDOPERACAO) values "
               "((select coalesce(max(PARID), 0) + 1 from PARAMETROS_OPERACAO), 'SITCOD', '4', 2)",
               "insert into PARAMETROS_OPERACAO (PARID, PARNAME, PARVALUE, IDOPERACAO) values "
               "((select coalesce(max(PARID), 0) + 1 from PARAMETROS_OPERACAO), 'USUARIO_VORN', "
               "'WEB', 2)",
           });
}

// DoisDigitos(7) is "07"; from 10 up, the number is returned unchanged.
std::string DoisDigitos(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

std::string Cliente(TSorteio& pSorteio, int pComprador, ordered_json& pJson) {
  // A buyer always lives in the same city; the postal code varies inside its range.
  const TCidade& cidade = kCidades[size_t(pComprador) % kCidades.size()];
  const std::string cpf = CPF(pComprador);
  // Braced lists evaluate left to right, so the draws always come in this order: street, number,
  // CEP, phone. Reordering these fields changes every later order for a seed.
  pJson = {
      {"Nome", "Cliente Sintético " + std::to_string(pComprador)},
      {"CPF", cpf},
      {"FisJur", "F"},
      {"Endereco", "Rua " + std::to_string(pSorteio.Entre(1, 300))},
      {"NrEnd", std::to_string(pSorteio.Entre(1, 2000))},
      {"Bairro", "Centro"},
      {"Cep", std::to_string(pSorteio.Entre(cidade.CepInicial, cidade.CepFinal))},
      {"Cidade", cidade.Nome},
      {"UF", "SC"},
      {"EntCidade", ""},
      {"EntUF", ""},
      {"Telefone", "48" + std::to_string(pSorteio.Entre(30000000, 39999999))},
      {"Email", "cliente" + std::to_string(pComprador) + "@exemplo.com"},
  };
  // The CPF goes back to the caller, which uses it for the per-order check and the customer count.
  return cpf;
}

// Items of distinct products; about half of them name one or two batches covering part or
// all of the quantity.
double Itens(TSorteio& pSorteio, int pItens, TPedidoSintetico& pPedido, TPedidosSinteticos& pTudo,
             ordered_json& pJson) {
  double total = 0;
  // Returns the sum of qtd x price over the items, which Pagamento splits into the store's
  // instalments.
  pJson = ordered_json::array();
  for (int n : pSorteio.Distintos(pItens, ProdutosSinteticos)) {
    const int32_t proCod = ProCod(n);
    const int qtd = pSorteio.Entre(1, 6);
    // The price is 10 + n plus up to ±1.50 in whole cents: n = 5 with a draw of -37 gives (1500 -
    // 37) / 100 = 14.63.
    const double preco = ((10 + n) * 100 + pSorteio.Entre(-150, 150)) / 100.0;
    total += qtd * preco;
    ordered_json item = {
        {"ProCod", proCod},      {"ProRef", ProRef(n)}, {"ProNome", "Produto " + std::to_string(n)},
        {"Peso", 0.1},           {"PREF", ProRef(n)},   {"QTD", qtd},
        {"ValorUnitario", preco}};
    int tomado = 0;
    // About one item in two names batches.
    if (pSorteio.UmEm(2)) {
      // Never more batches than units; the taken quantity is at least the batch count, so every
      // named batch gets at least one unit.
      const int lotes = std::min(qtd, pSorteio.Entre(1, 2));
      tomado = pSorteio.Entre(lotes, qtd);
      ordered_json lista = ordered_json::array();
      const std::vector<int> escolhidos = pSorteio.Distintos(lotes, LotesPorProduto);
      for (int i = 0; i < lotes; ++i) {
        // Splits tomado evenly, with the first batches taking the remainder: 5 units over 2
        // batches gives 3 and 2.
        const int parte = tomado / lotes + (i < tomado % lotes ? 1 : 0);
        const std::string lote = Lote(proCod, escolhidos[size_t(i)]);
        lista.push_back(
            {{"ProCod", proCod}, {"Lote", lote}, {"QTDE", parte}, {"Validade", "2030-12-31"}});
        pPedido.Lotes.push_back({proCod, lote, double(parte)});
        pTudo.TomadoPorLote[{proCod, lote}] += parte;
      }
      item["Lotes"] = std::move(lista);
      pTudo.ProSai[proCod] += tomado;
    }
    // Units not taken from a batch are pending: with qtd 4 and tomado 3, ProSai grows by 3 and
    // ProPend by 1; with no batches, all 4 are pending.
    if (qtd > tomado) pTudo.ProPend[proCod] += qtd - tomado;
    pJson.push_back(std::move(item));
  }
  return total;
}

// A third of the orders in two to four instalments; the store's own instalment list is on
// those and on about half of the others.
void Pagamento(TSorteio& pSorteio, double pTotal, TPedidoSintetico& pPedido, ordered_json& pJson) {
  // Draws the instalment decision first, then the count for instalment orders, and otherwise the
  // 0-or-1 draw for the store list.
  const bool parcelado = pSorteio.UmEm(3);
  pJson["FormaPagamento"] = parcelado ? "Parcelado" : "A vista";
  const int parcelas = parcelado ? pSorteio.Entre(2, 4) : 0;
  pPedido.Parcelas = parcelas;
  pPedido.ParcelasNaLoja = parcelado ? parcelas : pSorteio.Entre(0, 1);
  ordered_json cnd90 = ordered_json::array(), naLoja = ordered_json::array();
  // The order total rounded to whole cents.
  const int centavos = static_cast<int>(pTotal * 100 + 0.5);
  for (int i = 1; i <= pPedido.ParcelasNaLoja; ++i) {
    // Shares are in hundredths of a percent, and the last share takes the rest so they add up to
    // 10000: three instalments give 3333, 3333 and 3334.
    const int base = 10000 / pPedido.ParcelasNaLoja;  // share in hundredths of a percent
    const int percentual = i == pPedido.ParcelasNaLoja ? 10000 - base * (i - 1) : base;
    if (parcelado)
      cnd90.push_back({{"PARCELA", i}, {"DIAS", 30 * i}, {"PERCENT", percentual / 100.0}});
    // Truncates each value to cents: 100.00 in three gives 33.33, 33.33 and 33.34. Cash orders
    // with one entry get the whole total.
    naLoja.push_back({{"FU_VALOR_PARCELA", (int64_t(centavos) * percentual / 10000) / 100.0},
                      {"FU_DT_VCTO", "2027-" + DoisDigitos(i) + "-10"}});
  }
  // Only instalment orders carry CND90 terms; the checker expects that many CND90 rows, or 0 for
  // cash orders.
  if (parcelado) pJson["Parcelas"] = std::move(cnd90);
  if (!naLoja.empty()) pJson["ParcelasNaLoja"] = std::move(naLoja);
}

}  // namespace

int TPedidosSinteticos::Itens() const {
  // The total item count over all orders.
  int n = 0;
  for (const TPedidoSintetico& p : Pedidos) n += p.Itens;
  return n;
}

TPedidosSinteticos GerarPedidosSinteticos(TTestDatabase& pErp, TTestDatabase& pLoja,
                                          const std::filesystem::path& pPasta,
                                          const TOpcoesPedidosSinteticos& pOpcoes) {
  const TOpcoesPedidosSinteticos& o = pOpcoes;
  // Keeps the order count, and so the buyer count passed to Numeros, below 100,000.
  if (o.Pedidos < 0 || o.Pedidos >= 100000)
    throw Exception("Pedidos sintéticos: de 0 a 99.999 pedidos");
  if (o.ItensMinimo < 1 || o.ItensMaximo < o.ItensMinimo || o.ItensMaximo > ProdutosSinteticos)
    throw Exception("Pedidos sintéticos: itens por pedido de 1 a " +
                    std::to_string(ProdutosSinteticos));

  // Fewer buyers than orders, so CPFs repeat; the first third of them are on file.
  const int compradores = std::max(1, (o.Pedidos * 3 + 4) / 5);
  const int jaCadastrados = compradores / 3;
  // The databases are written before any draw, so the master data does not depend on the seed.
  GravarCadastros(pErp, jaCadastrados);
  GravarTarefa(pLoja, o);

  TPedidosSinteticos tudo;
  tudo.IDTarefa = o.IDTarefa;
  tudo.ClientesAntes = jaCadastrados;
  tudo.QtdeInicialLote = kQtdeInicialLote;
  TSorteio sorteio(o.Semente);
  std::string texto = "[";
  for (int i = 0; i < o.Pedidos; ++i) {
    TPedidoSintetico pedido;
    pedido.NumSite = kPrimeiroNumSite + i;
    pedido.NumeroDoPedidoNaLoja = "SIN-" + std::to_string(pedido.NumSite);
    // Per order, the item count and the buyer come first, then the date and freight in the
    // initializer, then the customer, the items and the payment.
    pedido.Itens = sorteio.Entre(o.ItensMinimo, o.ItensMaximo);
    const int comprador = sorteio.Entre(1, compradores);

    ordered_json j = {
        {"NumSite", pedido.NumSite},
        {"NumeroDoPedidoNaLoja", pedido.NumeroDoPedidoNaLoja},
        {"NumeroPuroDaLoja", std::to_string(pedido.NumSite)},
        {"PrefixoLoja", "SIN"},
        {"NomeDoArquivoDeOrigem", "pedido" + std::to_string(pedido.NumSite) + ".json"},
        {"Data", "2026-12-" + DoisDigitos(sorteio.Entre(1, 28)) + " " +
                     DoisDigitos(sorteio.Entre(8, 20)) + ":" + DoisDigitos(sorteio.Entre(0, 59)) +
                     ":00"},
        {"DataEnvio", "2026-12-29 09:00:00"},
        {"ValorFrete", sorteio.Entre(0, 3000) / 100.0},
        {"Email", "nfe@exemplo.com"},
    };
    ordered_json cliente, itens;
    pedido.CPF = Cliente(sorteio, comprador, cliente);
    const double total = Itens(sorteio, pedido.Itens, pedido, tudo, itens);
    Pagamento(sorteio, total, pedido, j);
    j["Itens"] = std::move(itens);
    j["Cliente"] = std::move(cliente);

    tudo.CPFs.insert(pedido.CPF);
    // Only buyers numbered up to jaCadastrados were inserted, so only their CPFs count as already
    // registered.
    if (comprador <= jaCadastrados) tudo.CPFsJaCadastrados.insert(pedido.CPF);
    // One compact JSON object per line, separated by commas, so the file is a single JSON array.
    texto += (i ? ",\n" : "\n") + j.dump();
    tudo.Pedidos.push_back(std::move(pedido));
  }
  texto += "\n]\n";

  const std::filesystem::path arquivo = pPasta / TLvArquivoPedidos::ArquivoPedidos;
  std::ofstream saida(arquivo, std::ios::binary | std::ios::trunc);
  saida << texto;
  saida.close();
  // close flushes the stream, so the stream state after it also covers the final write.
  if (!saida) throw Exception("Não foi possível gravar " + arquivo.string());
  return tudo;
}

std::vector<std::string> DiferencasDaImportacao(TDBConnection& pErp,
                                                const TPedidosSinteticos& pEsperado) {
  std::vector<std::string> diferencas;
  auto consulta = [&](const std::string& pSQL) {
    ICommandPtr cmd = pErp.CreateCommand();
    cmd->SetCommandText(pSQL);
    return cmd->ExecuteReader();
  };
  // A null column counts as 0, as for a product no order touched.
  auto numero = [](const Variant& v) { return v.IsNull() ? 0.0 : v.AsFloat(); };
  // An absolute tolerance for quantities that come back as floating point.
  auto perto = [](double a, double b) { return std::fabs(a - b) < 1e-6; };

  // Per store identifier: rows, item, instalment, batch, history and queue counts.
  const TDataPacket pedidos = consulta(
      "select r.B5_LOJAVIRTUAL_NUMERO, count(*) over (partition by r.B5_LOJAVIRTUAL_NUMERO), "
      "c.CLICGC, (select count(*) from PEDPRO where PNUM = r.PEDNUM), "
      "(select count(*) from CND90 where PEDNUM = r.PEDNUM), "
      "(select count(*) from CNDLOJA where FU_PEDNUM = r.PEDNUM), "
      "(select count(*) from PEDPROLOTE where PNUM = r.PEDNUM), "
      "(select count(*) from PEDSTLOG where PEDNUM = r.PEDNUM), "
      "(select count(*) from PEDRES_FILA where Y6_PEDNUM = r.PEDNUM) "
      "from PEDRES r left join CADCLI c on c.CLICOD = r.CLICOD");
  // Expected orders keyed by store number, which the first column of each PEDRES row holds.
  std::map<std::string, const TPedidoSintetico*> esperados;
  for (const TPedidoSintetico& p : pEsperado.Pedidos) esperados[p.NumeroDoPedidoNaLoja] = &p;
  std::set<std::string> vistos;
  for (const auto& row : pedidos.Rows) {
    const std::string id = row[0].AsString();
    const auto it = esperados.find(id);
    if (it == esperados.end()) {
      diferencas.push_back("PEDRES tem o pedido " + id + ", que não está no arquivo");
      continue;
    }
    const TPedidoSintetico& e = *it->second;
    vistos.insert(id);
    // The window count is the number of PEDRES rows with this store number, so an order imported
    // twice shows 2 on each copy.
    const int64_t linhas = row[1].AsInt64();
    const std::string achado = std::to_string(linhas) + " " + row[2].AsString() + " " +
                               row[3].AsString() + "/" + row[4].AsString() + "/" +
                               row[5].AsString() + "/" + row[6].AsString() + "/" +
                               row[7].AsString() + "/" + row[8].AsString();
    // One row, the buyer's CPF, its item count, CND90 and CNDLOJA counts, one PEDPROLOTE row per
    // named batch, and one history and one queue row. E.g. "1 70000000042 3/0/1/2/1/1".
    const std::string certo = "1 " + e.CPF + " " + std::to_string(e.Itens) + "/" +
                              std::to_string(e.Parcelas) + "/" + std::to_string(e.ParcelasNaLoja) +
                              "/" + std::to_string(e.Lotes.size()) + "/1/1";
    if (achado != certo)
      diferencas.push_back("pedido " + id + ": " + achado + " em vez de " + certo +
                           " (linhas, CPF, itens/CND90/CNDLOJA/lotes/histórico/fila)");
  }
  // Expected orders that never appeared in PEDRES.
  for (const auto& [id, e] : esperados)
    if (!vistos.count(id)) diferencas.push_back("falta o pedido " + id + " em PEDRES");

  // Rows of an order that is not there.
  for (const char* orfaos :
       {"select count(*) from PEDPRO where PNUM not in (select PEDNUM from PEDRES)",
        "select count(*) from CND90 where PEDNUM not in (select PEDNUM from PEDRES)",
        "select count(*) from CNDLOJA where FU_PEDNUM not in (select PEDNUM from PEDRES)",
        "select count(*) from PEDPROLOTE where PNUM not in (select PEDNUM from PEDRES)",
        "select count(*) from PEDSTLOG where PEDNUM not in (select PEDNUM from PEDRES)",
        "select count(*) from PEDRES_FILA where Y6_PEDNUM not in (select PEDNUM from PEDRES)"})
    if (const int64_t n = consulta(orfaos).Rows[0][0].AsInt64(); n > 0)
      diferencas.push_back(std::to_string(n) + " linhas sem pedido: " + orfaos);

  // One customer per buyer.
  const TDataPacket clientes =
      consulta("select CLICGC, count(*) from CADCLI group by CLICGC having count(*) > 1");
  for (const auto& row : clientes.Rows)
    diferencas.push_back("CADCLI tem " + row[1].AsString() + " clientes com o CPF " +
                         row[0].AsString());
  // Expected customers are those on file before plus each distinct new CPF: 2 before, with 6 CPFs
  // of which 2 were on file, gives 6.
  const int64_t totalClientes = consulta("select count(*) from CADCLI").Rows[0][0].AsInt64();
  const int64_t esperadoClientes =
      pEsperado.ClientesAntes + int64_t(pEsperado.CPFs.size() - pEsperado.CPFsJaCadastrados.size());
  if (totalClientes != esperadoClientes)
    diferencas.push_back("CADCLI tem " + std::to_string(totalClientes) + " clientes em vez de " +
                         std::to_string(esperadoClientes));

  // Counters and batch balances moved once.
  for (const auto& row : consulta("select PROCOD, PROSAI, PROPEND from CADPRO").Rows) {
    // A product that no order touched expects 0 for both counters.
    const int32_t proCod = row[0].AsInteger();
    const auto sai = pEsperado.ProSai.find(proCod);
    const auto pend = pEsperado.ProPend.find(proCod);
    const double esperadoSai = sai == pEsperado.ProSai.end() ? 0 : sai->second;
    const double esperadoPend = pend == pEsperado.ProPend.end() ? 0 : pend->second;
    if (!perto(numero(row[1]), esperadoSai) || !perto(numero(row[2]), esperadoPend))
      diferencas.push_back("produto " + std::to_string(proCod) + ": PROSAI/PROPEND " +
                           row[1].AsString() + "/" + row[2].AsString() + " em vez de " +
                           Variant(esperadoSai).AsString() + "/" +
                           Variant(esperadoPend).AsString());
  }
  // Each batch expects its start minus what was taken: 1000000 - 3 = 999997.
  for (const auto& row : consulta("select PROCOD, LOTE, QTDE from PROLOTE").Rows) {
    const auto it = pEsperado.TomadoPorLote.find({row[0].AsInteger(), row[1].AsString()});
    const double esperado =
        pEsperado.QtdeInicialLote - (it == pEsperado.TomadoPorLote.end() ? 0 : it->second);
    if (!perto(numero(row[2]), esperado))
      diferencas.push_back("lote " + row[0].AsString() + "/" + row[1].AsString() + ": " +
                           row[2].AsString() + " em vez de " + Variant(esperado).AsString());
  }
  return diferencas;
}
