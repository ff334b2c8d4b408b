// What sending customers to VORNSmart costs end to end: N customers queued for store 10
// (default 1,000), each with three links of every kind (manufacturers, product groups,
// salespeople, portfolios, payment terms), three open receivables, a credit limit and a
// rich-text payment note; one headless run of a customer-send task (`varnholt TAREFA id`,
// operation 10) against the platform stand-in answering at once. Prints customers per
// second, the run's peak memory and the ERP transactions it started per customer.
//
// With --async the two databases run without forced writes.
//   bench_envio_clientes_vornsmart [--async] [N]
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "data/uJsonUtil.h"
#include "support/uTestDatabase.h"
#include "uBenchTarefa.h"
#include "uPlataformaSimulada.h"

namespace {

namespace fs = std::filesystem;

// Fills the ERP with pN customers that all point at code 1 of city, branch, region, salesperson,
// payment term and portfolio. Each customer is linked to three of every kind and queued once for
// store 10, and the indexes are built last, after the bulk inserts.
void PrepararErp(TTestDatabase& pErp, int pN) {
  CriarDigitos(pErp);
  pErp.Exec("insert into CADEMP (EMPNOME, CONTR_LOTE, EMPCGC, EMPCOD) values ('Bench', 'N', "
            "'12.345.678/0001-90', 1)");
  pErp.Exec("insert into CADCID values (1, 'SÃO JOSÉ', 4216602, 'SC', null, null)");
  pErp.Exec("insert into CADRAM values (1, 'Papelarias')");
  pErp.Exec("insert into CADREG values (1, 'Sul')");
  // Codes 1 to 3 of each linked kind, with the send and status columns set as shown and store ids
  // such as 'V-2' or 'CAR-3'.
  for (int i = 1; i <= 3; ++i) {
    const std::string n = std::to_string(i);
    pErp.Exec("insert into CADFAB (FABCOD, FABNOME, C1_ENVIAR_WEB, BLOQVEN) values (" + n +
              ", 'Fab " + n + "', 'S', 'N')");
    pErp.Exec("insert into CADGRU (GRUCOD, GRUNOME, B9_GRUWEB, NOTVENDA) values (" + n +
              ", 'Grupo " + n + "', 1, 'N')");
    pErp.Exec("insert into CADVEN (VENCOD, VENNOME, B7_LOJAVIRTUAL_ID) values (" + n +
              ", 'Vendedor " + n + "', 'V-" + n + "')");
    pErp.Exec("insert into CADCAR (CARCOD, CARTIPO, D6_LOJA_ID, D6_ENVIA_WEB, D6_ATIVO) values (" +
              n + ", 'Carteira " + n + "', 'CAR-" + n + "', 'S', 'S')");
    pErp.Exec("insert into CADCND (CNDCOD, CNDDESC, D5_LOJAVIRUTAL_ID, D5_ENVIAR_WEB, CNDINATIVO) "
              "values (" +
              n + ", 'Condição " + n + "', 'CND-" + n + "', 'S', 'N')");
  }
  pErp.Exec(
      "insert into CADCLI (CLICOD, CLINOME, CLIMARCA, CLICGC, CLITAB, CLISIT, CLICEP, CLIEND, "
      "CLINR, CLIBAIRRO, CIDCOD, CLIEMAIL, CLIFONE1, A5_INDIEDEST, CLIRAM, VENCOD, REGCOD, CNDCOD, "
      "CARCOD, CLICONT1, CLICONT1EMAIL, A5_CLIWEB, CLIDESCONT, CLICRE, CLICREDITO, PAG_ESPECIAL, "
      "CON_ESPECIAL) select n, 'Cliente ' || n, 'Marca ' || n, lpad(n, 14, '0'), '1', 'A', "
      "'88101000', 'Rua ' || n, '10', 'Centro', 1, 'c' || n || '@x.com.br', '4833334444', 1, 1, "
      "1, 1, 1, 1, 'Ana', 'ana@x.com.br', 1, 2.5, 5000, 100, 'S', '{\\rtf1\\ansi Pagamento em "
      "30 dias\\par Condi\\''e7\\''e3o especial\\par}' from " +
      Numeros(pN));
  // One financial-analysis row of 4200.75 per customer.
  pErp.Exec("insert into ANALISE_FINANCEIRA select n, 4200.75 from " + Numeros(pN));
  for (int i = 1; i <= 3; ++i) {
    const std::string k = std::to_string(i);
    // Keeps row ids unique across the three passes: customer 5 gets 15, 16 and 17.
    const std::string id = "n * 3 + " + std::to_string(i - 1);
    // CLIFAB takes no id column, only manufacturer k and customer n.
    pErp.Exec("insert into CLIFAB select " + k + ", n from " + Numeros(pN));
    pErp.Exec("insert into GRUCLI select " + id + ", " + k + ", n from " + Numeros(pN));
    pErp.Exec("insert into VENCLI (Q5_ID, VENCOD, CLICOD) select " + id + ", " + k + ", n from " +
              Numeros(pN));
    pErp.Exec("insert into CARCLI select " + id + ", " + k + ", n from " + Numeros(pN));
    pErp.Exec("insert into CNDCLI select " + id + ", " + k + ", n from " + Numeros(pN));
    // Three receivables of 150.5 per customer, numbered by customer and pass: customer 42 in pass
    // 3 gets '0000000423'.
    pErp.Exec("insert into DUPREC (DUPRID, DUPRNUM_DISPLAY, DUPREMI, DUPRVENC, DUPRVAL, VENCOD, "
              "CLICOD) select " +
              id + ", lpad(n, 9, '0') || '" + k +
              "', '2026-11-02', '2026-12-02', 150.5, 1, n from " + Numeros(pN));
    // The appended condition is false in pass 3, so each customer gets two contacts.
    pErp.Exec("insert into CADCLICONTATO (X5_ID, X5_CLICOD, X5_CONTATO, X5_EMAIL) select " + id +
              ", n, 'Contato " + k + "', 'k@x.com.br' from " + Numeros(pN) + " and " + k + " <= 2");
  }
  // One queue row per customer, with id and key both n and action 'A' on CADCLI for store 10. The
  // run must empty all of them for the bench to pass.
  pErp.Exec("insert into UP_LOJA_VIRTUAL (ID, TABELA, ACAO, VALOR_CHAVE, AN_AK_ID) select n, "
            "'CADCLI', 'A', n, 10 from " +
            Numeros(pN));
  // Built after the rows are in, on the queue's table/store and key columns and on the customer
  // column of each linked table.
  for (const char* indice : {"create index UP_LOJA_TABELA on UP_LOJA_VIRTUAL (TABELA, AN_AK_ID)",
                             "create index UP_LOJA_CHAVE on UP_LOJA_VIRTUAL (VALOR_CHAVE)",
                             "create index CLIFAB_CLI on CLIFAB (CLICOD)",
                             "create index GRUCLI_CLI on GRUCLI (R1_CLICOD)",
                             "create index VENCLI_CLI on VENCLI (CLICOD)",
                             "create index CARCLI_CLI on CARCLI (R2_CLICOD)",
                             "create index CNDCLI_CLI on CNDCLI (DW_CLICOD)",
                             "create index DUPREC_CLI on DUPREC (CLICOD)",
                             "create index CONTATO_CLI on CADCLICONTATO (X5_CLICOD)",
                             "create index ANALISE_CLI on ANALISE_FINANCEIRA (CODIGO_CLIENTE)"})
    pErp.Exec(indice);
}

void PrepararLoja(TTestDatabase& pLoja, const std::string& pUrl) {
  pLoja.Exec("insert into TAREFA (IDTAREFA, IDOPERACAO, IDLOJA, ATIVA, TIPOLOG) values "
             "(1, 10, 10, 'S', 2)");
  int id = 0;
  for (const auto& [nome, valor] : {std::pair<const char*, std::string>{"URL", pUrl},
                                    {"APIKEY", "bench-key"},
                                    {"ID_EMPRESA", "1"},
                                    {"ENVIAR_CONTAS_RECEBER", "S"}})
    pLoja.Exec("insert into PARAMETROS_LOJAS (PARID, IDLOJA, PARNAME, PARVALUE) values (" +
               std::to_string(++id) + ", 10, '" + nome + "', '" + valor + "')");
}

std::string Envelope(const TJSONValue& pRetorno) {
  return TJsonUtil::ToText(
      TJSONValue{{"isValid", true}, {"Mensagem", "ok"}, {"Retorno", pRetorno}});
}

}  // namespace

int main(int argc, char** argv) {
  int n = 1000;
  bool assincrona = false;
  // --async may appear anywhere. Any other argument is read as N, the last one wins, and std::stoi
  // throws on one that is not a number.
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--async")
      assincrona = true;
    else
      n = std::stoi(argv[i]);
  }
  TPlataformaSimulada plataforma;
  plataforma.SetCompressao(false);
  // Answers each customer at once with id 'C-' plus its erpCodigo, echoing back code, name and
  // CNPJ/CPF. erpCodigo must be a JSON string, or get<std::string> throws.
  plataforma.Rota(
      "POST", "/api/v2/cliente/CreateOrUpdateCompleto", [](const TRequisicaoRecebida& r) {
        const TJSONValue c = TJSONValue::parse(r.Corpo)["cliente"];
        return TRespostaPlataforma::Json(Envelope({{"Id", "C-" + c["erpCodigo"].get<std::string>()},
                                                   {"ERPCodigo", c["erpCodigo"]},
                                                   {"RazaoSocial", c["razaoSocial"]},
                                                   {"CNPJ_CPF", c["cnpJ_CPF"]}}));
      });
  TTestDatabase erp{TTestSchema::Erp}, loja{TTestSchema::Integration};
  PrepararErp(erp, n);
  PrepararLoja(loja, plataforma.Endereco());
  // Both databases are switched before the run, and the bench stops if either switch fails.
  if (assincrona && !(EscritaAssincrona(erp) && EscritaAssincrona(loja))) {
    std::fprintf(stderr, "gfix -write async failed\n");
    return 1;
  }
  // The counter is read twice back to back, so tx1 - tx0 is what one reading costs. For example,
  // 100, 101 and then 2101 after 1,000 customers give (2000 - 1) / 1000, about 2.00 per customer.
  const int64_t tx0 = ProximaTransacao(erp), tx1 = ProximaTransacao(erp);
  const TMedida m = RodarTarefa(VARNHOLT_EXE, erp, loja, 1);
  const int64_t tx2 = ProximaTransacao(erp);
  const size_t enviados =
      plataforma.Requisicoes("POST", "/api/v2/cliente/CreateOrUpdateCompleto").size();
  const int restantes =
      ScalarOf(*erp.Connect(), "select count(*) from UP_LOJA_VIRTUAL").AsInteger();
  // A non-zero exit, a send count other than n, or rows left in the queue each fail the bench
  // before any result is printed.
  if (m.Codigo != 0 || enviados != static_cast<size_t>(n) || restantes != 0) {
    std::fprintf(stderr, "run failed: exit %d, %zu customers sent, %d queue rows left\n", m.Codigo,
                 enviados, restantes);
    return 1;
  }
  // The reading of the counter itself is one transaction.
  const double transacoes = static_cast<double>(tx2 - tx1 - (tx1 - tx0)) / n;
  // Rates come from the run's wall time: 1,000 customers in 4 s print 250 customers/s. Peak KB
  // over 1024 gives MB, and CPU seconds times 1000 over n gives ms per customer.
  std::printf("%d customers%s: %.2f s, %.0f customers/s, peak %.1f MB, %.2f ERP transactions "
              "per customer, CPU %.2f ms per customer\n",
              n, assincrona ? " (async)" : "", m.Segundos, n / m.Segundos, m.PicoKB / 1024.0,
              transacoes, 1000.0 * m.CpuSegundos / n);
  return 0;
}
