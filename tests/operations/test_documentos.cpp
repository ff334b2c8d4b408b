/*
 * Checks the operations that read the ERP's orders, status history, invoices, access keys and
 * receivables and hand them to a store. SetUp fills the ERP with rows of store 3 and store 10, and
 * with queue rows in UP_LOJA_VIRTUAL that each name a table, an action and a key. Each test then
 * either calls an operation's getter directly or runs a task through a recording store connector
 * and compares the entries handed over. Many rows exist only to be left out: they belong to the
 * other store, are orphaned, already sent, paid or without customer, or carry stale ids. Two tests
 * also build a separate fiscal-document database to show where invoice XML comes from.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "data/uDMConexao.h"
#include "model/uFuncoesERP.h"
#include "operations/uOpConfereNotas.h"
#include "operations/uOpContaReceberPorCliente.h"
#include "operations/uOpEnviaChaveNFe.h"
#include "operations/uOpEnviaDupRec.h"
#include "operations/uOpEnviaNotas.h"
#include "operations/uOpEnviaPedSTLog.h"
#include "operations/uOpEnviaPedido.h"
#include "support/uLvGravador.h"
#include "tasks/uTarefa.h"
#include "uOperacaoFixture.h"

namespace {

// Store whose tasks run throughout; order 100, its invoices and most queue rows belong to it.
constexpr int Loja = 3;
constexpr int OutraLoja = 10;  // also the store whose orphaned history rows every run purges

// One queue row. ChaveNaLoja fills VALOR_CHAVE_NA_LOJA and stays null when omitted; deletions use
// it to carry the store's own id, such as N-999 or R-302.
struct TFila {
  int Id;
  const char* Tabela;
  const char* Acao;
  const char* Chave;
  int Loja;
  const char* ChaveNaLoja = nullptr;
};

// A small ERP with orders, status history, invoices and receivables of the store and of
// another store, queued together with deletions and entities queued twice. Tables whose
// records carry queue and store ids hold stale copies ('X', 999) of their own: the values
// must come from the queue row and from the customer and salesperson tables.
class Documentos : public TOperacaoFixture {
protected:
  void SetUp() override {
    TOperacaoFixture::SetUp();
    // Salesperson 1 is flagged for the web and salesperson 2 is not, which keeps invoice 000204
    // (of order 106, salesperson 2) out of the invoice check.
    erp.Exec("insert into CADVEN (VENCOD, VENNOME, B7_LOJAVIRTUAL_ID, B7_ENVIA_WEB) values "
             "(1, 'Ana', 'V-1', 'S')");
    erp.Exec("insert into CADVEN (VENCOD, VENNOME, B7_LOJAVIRTUAL_ID, B7_ENVIA_WEB) values "
             "(2, 'Bruno', 'V-2', 'N')");
    // Customers 20 to 22 get store ids C-20 to C-22 and a stale UPLOJA_ID of 999 that no result
    // may show.
    for (int cli : {20, 21, 22})
      erp.Exec("insert into CADCLI (CLICOD, CLINOME, A5_LOJA_ID, UPLOJA_ID) values (" +
               std::to_string(cli) + ", 'Cliente " + std::to_string(cli) + "', 'C-" +
               std::to_string(cli) + "', 999)");
    // Status names are looked up by SITCOD, both for live history rows and for deletions.
    erp.Exec("insert into CADSIT (SITCOD, SITNOME) values (5, 'Faturado')");
    erp.Exec("insert into CADSIT (SITCOD, SITNOME) values (6, 'Enviado')");

    // Orders: only 100 is an invoiced, unreported order of store 3.
    Pedido(100, Loja, "'#100'", "current_date", "'F'", "'N'", 1);
    // Each other order misses one condition: 101 is store 10's, 102 and 106 are already reported
    // ('S'), 103 has no invoice date, 104 has status 'A' and 105 has no store order number.
    Pedido(101, OutraLoja, "'#101'", "current_date", "'F'", "'N'", 1);
    Pedido(102, Loja, "'#102'", "current_date", "'F'", "'S'", 1);
    Pedido(103, Loja, "'#103'", "null", "'F'", "'N'", 1);
    Pedido(104, Loja, "'#104'", "current_date", "'A'", "'N'", 1);
    Pedido(105, Loja, "null", "current_date", "'F'", "'N'", 1);
    Pedido(106, Loja, "'#106'", "current_date", "'F'", "'S'", 2);
    // Two items and one installment for order 100 and one item for order 101, so the whole-order
    // test tells the two stores' orders apart by these counts.
    erp.Exec("insert into PEDPRO (PSEQ, PREF, PQTD, PNUM) values (1, 'R1', 2, 100)");
    erp.Exec("insert into PEDPRO (PSEQ, PREF, PQTD, PNUM) values (2, 'R2', 3, 100)");
    erp.Exec("insert into PEDPRO (PSEQ, PREF, PQTD, PNUM) values (3, 'R3', 1, 101)");
    erp.Exec("insert into CND90 (PEDNUM, PARCELA, DIAS, PERCENT) values (100, 1, 30, 100)");

    // History rows 11 and 12 belong to order 100 of store 3, and row 13 to order 101 of store 10.
    // The queue keys 98 and 99 match none of them.
    erp.Exec("insert into PEDSTLOG (IDSTLOG, PEDNUM, SITCOD, USUOPID, DATAHORA) values "
             "(11, 100, 5, 'ANA', '2026-12-01 10:00:00')");
    erp.Exec("insert into PEDSTLOG (IDSTLOG, PEDNUM, SITCOD, USUOPID, DATAHORA) values "
             "(12, 100, 6, 'ANA', '2026-12-02 10:00:00')");
    erp.Exec("insert into PEDSTLOG (IDSTLOG, PEDNUM, SITCOD, USUOPID, DATAHORA) values "
             "(13, 101, 5, 'BIA', '2026-12-03 10:00:00')");
    // A deleted order. A queue key of the form SITCOD:PEDNUM, such as 5:1234, is completed with
    // this row's user, time and store order number.
    erp.Exec("insert into PEDEXC (PEDNUM, PEDUSU, PEDDTEXC, G4_LOJAVIRTUAL_NUMERO) values "
             "(1234, 'CAIO', '2026-12-04 09:30:00', '#1234')");
    // The next value drawn is 501, which the first queued deletion read for store 3 receives;
    // store 10's later run then draws 502.
    erp.Exec("set generator GEN_PEDSTLOG_ID to 500");

    // 000202 has no access key, 000203 belongs to store 10's order, and 000205 is dated 40 days
    // back, outside the default check window.
    Nota("000201", "001234567", 100, "current_date", "'K201'");
    Nota("000202", "001234568", 100, "current_date", "null");
    Nota("000203", "001234569", 101, "current_date", "'K203'");
    Nota("000204", "001234570", 106, "current_date", "'K204'");  // salesperson not web
    Nota("000205", "001234571", 100, "current_date - 40", "'K205'");
    // Only invoice 000201 has items, so it comes with two and 000202 with none.
    erp.Exec("insert into NOTAPRO (NOTANUM, NOTASEQ, PROCOD, PROQTD, NATOPE) values "
             "('000201', 1, 7, 2, '5102')");
    erp.Exec("insert into NOTAPRO (NOTANUM, NOTASEQ, PROCOD, PROQTD, NATOPE) values "
             "('000201', 2, 8, 1, '5102')");

    // 301 and 302 are customer 20's unpaid receivables, with salespeople 1 and 2.
    DupRec(301, 20, "1", "null");
    DupRec(302, 20, "2", "null");
    DupRec(303, 21, "1", "'2026-11-30'");  // paid
    DupRec(304, 21, "null", "null");       // no salesperson
    DupRec(305, 99, "1", "null");          // no customer row

    // Store 3's rows mix inserts, updates and deletions, repeat an entity (invoice 001234567,
    // receivable 301, customer 20) and point at missing rows. Store 10's rows reuse the same keys,
    // so any lack of store filtering shows up in the results.
    const TFila fila[] = {
        {101, "PEDSTLOG", "I", "11", Loja},
        {102, "PEDSTLOG", "A", "12", Loja},
        {103, "PEDSTLOG", "I", "99", Loja},  // orphaned, but not store 10's
        {104, "PEDSTLOG", "D", "5:1234", Loja},
        {105, "PEDSTLOG", "D", "6:4321", Loja},  // the deleted order is unknown
        {106, "PEDSTLOG", "I", "13", OutraLoja},
        {107, "PEDSTLOG", "I", "98", OutraLoja},  // orphaned
        {108, "PEDSTLOG", "D", "5:1234", OutraLoja},
        {111, "NOTAFI", "I", "001234567", Loja},
        {112, "NOTAFI", "A", "001234567", Loja},
        {113, "NOTAFI", "I", "001234568", Loja},
        {114, "NOTAFI", "D", "001234999", Loja, "N-999"},
        {115, "NOTAFI", "I", "001234569", OutraLoja},
        {121, "CHNFE", "I", "001234567", Loja},
        {122, "CHNFE", "D", "001234568", Loja},
        {123, "CHNFE", "I", "001234569", OutraLoja},
        {131, "DUPREC_ID", "I", "301", Loja},
        {132, "DUPREC_ID", "A", "301", Loja},
        {133, "DUPREC_ID", "I", "304", Loja},
        {134, "DUPREC_ID", "I", "305", Loja},
        {135, "DUPREC_ID", "D", "302", Loja, "R-302"},
        {136, "DUPREC_ID", "I", "302", OutraLoja},
        {141, "DUPREC_CLICOD", "I", "21", Loja},
        {142, "DUPREC_CLICOD", "A", "20", Loja},
        {143, "DUPREC_CLICOD", "I", "22", Loja},
        {144, "DUPREC_CLICOD", "D", "21", Loja},
        {145, "DUPREC_CLICOD", "I", "20", OutraLoja},
    };
    // Inserted in array order, so queue IDs ascend as listed.
    for (const TFila& f : fila) Fila(f);
  }

  // The string arguments are SQL literals pasted as they are, so callers supply quotes, null or
  // current_date themselves. Every order is customer 20's, with a total of 150.5.
  void Pedido(int pNum, int pLoja, const std::string& pNumeroNaLoja, const std::string& pNotaDat,
              const std::string& pSituacao, const std::string& pEnviado, int pVendedor) {
    erp.Exec("insert into PEDRES (PEDNUM, PEDDATA, PEDNOTADAT, CLICOD, PEDTOTIPI, "
             "B5_LOJAVIRTUAL_NUMERO, B5_AK_ID, SITUACAO, B5_LOJAVIRTUAL_ENVIADO, VENCOD) values (" +
             std::to_string(pNum) + ", '2026-12-01', " + pNotaDat + ", 20, 150.5, " +
             pNumeroNaLoja + ", " + std::to_string(pLoja) + ", " + pSituacao + ", " + pEnviado +
             ", " + std::to_string(pVendedor) + ")");
  }
  // pChave and pData are SQL literals as well. A3_LOJA_ID becomes N- followed by the NOTANUM, and
  // UPLOJA_ID gets the stale 999.
  void Nota(const std::string& pNum, const std::string& pDisplay, int pPedido,
            const std::string& pData, const std::string& pChave) {
    erp.Exec("insert into NOTAFI (NOTANUM, NOTANUM_DISPLAY, PEDNUM, B_MOD, B_SERIE, NOTADATA, "
             "NOTATOT, A3_LOJA_ID, UPLOJA_ID, CHNFE) values ('" +
             pNum + "', '" + pDisplay + "', " + std::to_string(pPedido) + ", '55', '1', " + pData +
             ", 10, 'N-" + pNum + "', 999, " + pChave + ")");
  }
  // ACAO, UPLOJA_ID, A5_LOJA_ID and B7_LOJAVIRTUAL_ID get the stale values 'X' and 999, so these
  // must come from the queue, the customer and the salesperson. pVendedor and pPago are SQL
  // literals: null means no salesperson, or unpaid.
  void DupRec(int pId, int pCliente, const std::string& pVendedor, const std::string& pPago) {
    erp.Exec("insert into DUPREC (DUPRID, DUPRNUM, CLICOD, VENCOD, DUPRVAL, DUPRPAG, ACAO, "
             "UPLOJA_ID, A5_LOJA_ID, B7_LOJAVIRTUAL_ID) values (" +
             std::to_string(pId) + ", '" + std::to_string(pId) + "', " + std::to_string(pCliente) +
             ", " + pVendedor + ", 12.5, " + pPago + ", 'X', 999, 'X', 'X')");
  }
  // Uses a parameterised command so that an absent ChaveNaLoja becomes a real SQL null through the
  // empty Variant.
  void Fila(const TFila& f) {
    ICommandPtr cmd = erpConn->CreateCommand();
    cmd->SetCommandText(
        "insert into UP_LOJA_VIRTUAL (ID, TABELA, ACAO, VALOR_CHAVE, VALOR_CHAVE_NA_LOJA, "
        "AN_AK_ID) values (:ID, :T, :A, :C, :NL, :L)");
    cmd->SetParam("ID", f.Id);
    cmd->SetParam("T", f.Tabela);
    cmd->SetParam("A", f.Acao);
    cmd->SetParam("C", f.Chave);
    cmd->SetParam("NL", f.ChaveNaLoja ? Variant(f.ChaveNaLoja) : Variant());
    cmd->SetParam("L", f.Loja);
    cmd->ExecuteCommand();
  }

  // Queue IDs still present for one table, in ascending order. Comparing them before and after
  // shows what a purge or an acknowledgement removed.
  std::vector<int> IdsNaFila(const std::string& pTabela) {
    ICommandPtr cmd = erpConn->CreateCommand();
    cmd->SetCommandText("select ID from UP_LOJA_VIRTUAL where TABELA = :T order by ID");
    cmd->SetParam("T", pTabela);
    std::vector<int> ids;
    for (const auto& row : cmd->ExecuteReader().Rows) ids.push_back(row[0].AsInteger());
    return ids;
  }

  // Log lines starting with N: are the task's failures. rfind from position 0 tests only the
  // prefix.
  std::vector<std::string> Falhas(int pTarefa) {
    std::vector<std::string> falhas;
    for (const std::string& l : Log(pTarefa))
      if (l.rfind("N:", 0) == 0) falhas.push_back(l);
    return falhas;
  }

  // Runs task pId (operation pOperacao, the store) against the recording connector.
  // The fiscal-document database with invoice 001234567 authorised, and rows that must not
  // match for 001234568: not authorised, test environment, received rather than issued.
  std::unique_ptr<TDBConnection> AbrirTarvo() {
    // The database object is kept in the member tarvo so it outlives the returned connection and
    // its path can be written into the store's parameters.
    tarvo = std::make_unique<TTestDatabase>();
    tarvo->Exec(
        "create table NOTA (NUMERO varchar(8), SERIE varchar(3), MODELO varchar(2), "
        "ENV_REC varchar(1), TPAMB integer, NPROT varchar(20), FILE_XML blob sub_type text)");
    // The numbers here have eight digits against the nine of NOTANUM_DISPLAY, yet invoice
    // 001234567 still gets this row's XML.
    tarvo->Exec("insert into NOTA values ('01234567', '1', '55', 'E', 1, 'P1', '<nfe>201</nfe>')");
    // Each 01234568 row differs from a match in one column: null protocol, empty protocol, TPAMB
    // 2, received ('R'), series 2. Invoice 000202 therefore gets no XML.
    tarvo->Exec("insert into NOTA values ('01234568', '1', '55', 'E', 1, null, '<nfe>sem</nfe>')");
    tarvo->Exec("insert into NOTA values ('01234568', '1', '55', 'E', 1, '', '<nfe>vazio</nfe>')");
    tarvo->Exec("insert into NOTA values ('01234568', '1', '55', 'E', 2, 'P2', '<nfe>hom</nfe>')");
    tarvo->Exec("insert into NOTA values ('01234568', '1', '55', 'R', 1, 'P3', '<nfe>rec</nfe>')");
    tarvo->Exec("insert into NOTA values ('01234568', '2', '55', 'E', 1, 'P4', '<nfe>s2</nfe>')");
    return tarvo->Connect();
  }

  std::unique_ptr<TTestDatabase> tarvo;  // the fiscal-document database, when a test needs it
};

// "key@queue row" of each entry, in the order delivered.
std::vector<std::string> Entradas(const TChamadaLoja& pChamada) {
  // Chaves and UpLojaIds are paired by index. An entry without a queue row shows @0, and a
  // deletion without a NOTANUM shows an empty key.
  std::vector<std::string> entradas;
  for (size_t i = 0; i < pChamada.Chaves.size(); ++i)
    entradas.push_back(pChamada.Chaves[i] + "@" + std::to_string(pChamada.UpLojaIds[i]));
  return entradas;
}

// Takes its argument by value and sorts the copy, for comparisons where delivery order is not part
// of the result.
std::vector<std::string> Ordenadas(std::vector<std::string> pEntradas) {
  std::sort(pEntradas.begin(), pEntradas.end());
  return pEntradas;
}

// Runs every operation in turn for store 3 against the recording connector. Each run must make
// exactly one call, and the keys and queue rows of that call are compared.
TEST_F(Documentos, EachTaskHandsItsStoreTheExpectedList) {
  struct TCaso {
    int Operacao;
    const char* Metodo;
    const char* Mostra;
    bool NaOrdem;  // the order belongs to the result
    std::vector<std::string> Entradas;
  };
  // In case 16, 103's history row is missing and 105's order is unknown. In case 18, 134 drops
  // because customer 99 has no row. Case 19 orders customers by their first queue row (21, 20, 22
  // at 141, 142, 143) but shows the last one (144 for 21). Case 20 keeps only 000201 and 000203.
  // The rows for store 10 appear in no case.
  const TCaso casos[] = {
      {11,
       "AtualizarPedidos",
       "invoiced, status F, not reported, from this store only",
       false,
       {"100@0"}},
      {16,
       "AtualizarLogsPedido",
       "history of live orders and the deletion of order 1234 (new id 501), by queue row",
       true,
       {"11@101", "12@102", "501@104"}},
      {17,
       "AtualizarNotas",
       "the invoice queued twice goes twice; the deletion carries no NOTANUM",
       false,
       {"000201@111", "000201@112", "000202@113", "@114"}},
      {18,
       "AtualizarContasAReceber",
       "queue ids from the queue, not DupRec.UPLOJA_ID; 305 has no customer; deletion 302",
       false,
       {"301@131", "301@132", "302@135", "304@133"}},
      {19,
       "AtualizarContrasARceber_Por_Cliente",
       "each customer once, by its last queue row",
       true,
       {"21@144", "20@142", "22@143"}},
      {20,
       "ConferirNotasFiscais",
       "no queue: every store's keyed invoices of today",
       false,
       {"@0", "@0"}},
      {21,
       "AtualizarChaveAcesso",
       "any action of the store's CHNFE rows",
       false,
       {"000201@121", "000202@122"}},
  };
  // roteiro records each call the store receives and can be told to make a method fail. guarda
  // keeps the recording connector registered for store 3 while it lives.
  auto roteiro = std::make_shared<TRoteiroLoja>();
  auto guarda =
      RegistroLojasVirtuais().Substituir(Loja, "TLvGravador", CriaGravador(roteiro, Loja));
  // Task ids start at 1 and rise with each case, so the failure log and IDTarefa are checked
  // against the run that just happened.
  int idTarefa = 0;
  for (const TCaso& c : casos) {
    SCOPED_TRACE("operation " + std::to_string(c.Operacao) + ": " + c.Mostra);
    const auto chamadas = Executar(++idTarefa, c.Operacao, Loja, roteiro);
    EXPECT_EQ(Falhas(idTarefa), std::vector<std::string>{});
    ASSERT_EQ(chamadas.size(), 1u);
    EXPECT_EQ(chamadas[0].Metodo, c.Metodo);
    EXPECT_EQ(chamadas[0].IDTarefa, idTarefa);
    // Only cases 16 and 19 compare in delivery order; the rest compare sorted lists.
    if (c.NaOrdem)
      EXPECT_EQ(Entradas(chamadas[0]), c.Entradas);
    else
      EXPECT_EQ(Ordenadas(Entradas(chamadas[0])), Ordenadas(c.Entradas));
  }
  // Every run must remove its in-progress marker rows; after seven runs none may remain.
  EXPECT_EQ(ScalarOf(*erpConn, "select count(*) from UP_LOJA_VIRTUAL_PROCESSO").AsInteger(), 0);
}

// The order comes whole, as the ERP holds it; an order of another store, even invoiced and
// unreported, is not this store's to report.
TEST_F(Documentos, InvoicedOrdersAreLoadedWholeForTheirOwnStoreOnly) {
  // The same getter is run for each store. Store 3 gets only order 100 (two items, one
  // installment) and store 10 only order 101 (one item, no installment).
  for (int idLoja : {Loja, OutraLoja}) {
    SCOPED_TRACE(idLoja);
    TOpEnviaPedido op(*erpConn, *lojaConn);
    op.SetIdLoja(idLoja);
    const TList<TPedido> pedidos = op.GetPedidos();
    ASSERT_EQ(pedidos.size(), 1u);
    const TPedido& p = *pedidos[0];
    EXPECT_EQ(p.PedNum, idLoja == Loja ? 100 : 101);
    EXPECT_EQ(p.B5_AK_ID, idLoja);
    EXPECT_EQ(p.NumeroDoPedidoNaLoja, idLoja == Loja ? "#100" : "#101");
    EXPECT_EQ(p.ValorTotal, 150.5);
    EXPECT_EQ(p.Itens->Count(), idLoja == Loja ? 2u : 1u);
    EXPECT_EQ(p.Parcelas->Count(), idLoja == Loja ? 1u : 0u);
  }
}

// The purge concerns store 10's pending rows whose history row is gone, whichever store the
// task serves; nothing another store could still receive is removed.
TEST_F(Documentos, StatusHistoryPurgesOnlyOrphansAndListsTheStoresEntries) {
  // GetLogs purges before listing. Queue row 107 (store 10's, history 98 missing) is removed
  // although the operation serves store 3, while 103 (store 3's, history 99 missing) stays and is
  // only left out of the list.
  TOpEnviaPedSTLog op(*erpConn);
  op.SetIdLoja(Loja);
  const TList<TPEDSTLOG> logs = op.GetLogs();
  EXPECT_EQ(IdsNaFila("PEDSTLOG"), (std::vector<int>{101, 102, 103, 104, 105, 106, 108}));
  // Three entries: history rows 11 and 12 and the deletion queued at row 104. Row 105 drops
  // because PEDEXC has no order 4321.
  ASSERT_EQ(logs.size(), 3u);
  EXPECT_EQ(logs[0]->IDSTLOG, 11);
  EXPECT_EQ(logs[0]->B5_LOJAVIRTUAL_NUMERO, "#100");
  EXPECT_EQ(logs[0]->SITNOME, "Faturado");
  EXPECT_EQ(logs[1]->SITCOD, 6);
  // The user, time and store number of a deletion come from PEDEXC's order 1234. SITCOD comes from
  // the key 5:1234, its name from CADSIT, and UpLoja_Id is the deletion's queue row.
  const TPEDSTLOG& exclusao = *logs[2];
  EXPECT_EQ(exclusao.IDSTLOG, 501);
  EXPECT_EQ(exclusao.PEDNUM, 1234);
  EXPECT_EQ(exclusao.SITCOD, 5);
  EXPECT_EQ(exclusao.SITNOME, "Faturado");
  EXPECT_EQ(exclusao.USUOPID, "CAIO");
  EXPECT_EQ(exclusao.B5_LOJAVIRTUAL_NUMERO, "#1234");
  EXPECT_EQ(exclusao.DATAHORA, EncodeDateTime({2026, 12, 4, 9, 30, 0, 0}));
  EXPECT_EQ(exclusao.UpLoja_Id, 104);

  // Store 10 gets its own entries, and each queued deletion draws a new id every run.
  TOpEnviaPedSTLog outra(*erpConn);
  outra.SetIdLoja(OutraLoja);
  const TList<TPEDSTLOG> daOutra = outra.GetLogs();
  // Row 108 repeats the deletion of order 1234 and gets 502 rather than 501, because store 3's run
  // has already drawn from the generator.
  ASSERT_EQ(daOutra.size(), 2u);
  EXPECT_EQ(daOutra[0]->IDSTLOG, 13);
  EXPECT_EQ(daOutra[0]->UpLoja_Id, 106);
  EXPECT_EQ(daOutra[1]->IDSTLOG, 502);
  EXPECT_EQ(daOutra[1]->UpLoja_Id, 108);
}

// Items for every pending invoice; the XML only from the fiscal-document database, only
// an authorised issued row of the same number, series and model, and nothing without it.
TEST_F(Documentos, InvoicesCarryItemsAndTheXmlOnlyWithTheFiscalDatabase) {
  // Run once without a fiscal connection (a null pointer) and once with AbrirTarvo's. Everything
  // except XML_NFE must be the same in both runs.
  const std::unique_ptr<TDBConnection> conexaoTarvo = AbrirTarvo();
  for (TDBConnection* fiscal : {static_cast<TDBConnection*>(nullptr), conexaoTarvo.get()}) {
    SCOPED_TRACE(fiscal ? "with the fiscal database" : "without it");
    TOpEnviaNotas op(*erpConn, *lojaConn, fiscal);
    op.SetIdLoja(Loja);
    TList<TNotaFi> notas = op.GetNotas();
    // Four entries: 000201 twice (queue rows 111 and 112), 000202 (row 113) and the deletion at
    // row 114. Row 115 is store 10's.
    ASSERT_EQ(notas.size(), 4u);
    // Only the first three are sorted by queue row, so the deletion is expected to be delivered
    // last.
    std::sort(notas.begin(), notas.begin() + 3,
              [](const auto& a, const auto& b) { return a->UpLoja_Id < b->UpLoja_Id; });
    for (size_t i = 0; i < 2; ++i) {
      const TNotaFi& n = *notas[i];
      EXPECT_EQ(n.NOTANUM, "000201");
      EXPECT_EQ(n.notanum_display, "001234567");
      // The customer, salesperson and order supply these ids; the invoice row's own stale 999 is
      // not used.
      EXPECT_EQ(n.A5_loja_id, "C-20");
      EXPECT_EQ(n.b7_lojavirtual_id, "V-1");
      EXPECT_EQ(n.b5_lojavirtual_numero, "#100");
      ASSERT_EQ(n.Itens->Count(), 2u);
      EXPECT_EQ(n.XML_NFE, fiscal ? "<nfe>201</nfe>" : "");
    }
    EXPECT_EQ(notas[2]->NOTANUM, "000202");
    EXPECT_EQ(notas[2]->Itens->Count(), 0u);
    EXPECT_EQ(notas[2]->XML_NFE, "");
    // The deleted invoice 001234999 has no NOTAFI row. It keeps the display number and the store
    // id N-999 from its queue row, and its NOTANUM stays empty.
    const TNotaFi& exclusao = *notas[3];
    EXPECT_EQ(exclusao.notanum_display, "001234999");
    EXPECT_EQ(exclusao.ACAO, "D");
    EXPECT_EQ(exclusao.A3_LOJA_ID, "N-999");
    EXPECT_EQ(exclusao.UpLoja_Id, 114);
    EXPECT_EQ(exclusao.NOTANUM, "");
  }
}

// The task's builder takes the data module's fiscal-document connection.
TEST_F(Documentos, TheInvoiceTaskUsesTheDataModulesFiscalDatabase) {
  const std::unique_ptr<TDBConnection> conexaoTarvo = AbrirTarvo();
  const TTestServer& s = TTestServer::Get();
  // Connection.INI in the home folder names the ERP and store databases for TDMConexao, which is
  // built from the same folder. The fiscal database is then found through TARVO_HOST and
  // TARVO_PATH in the store's PARAMETROS_OPERACAO.
  std::ofstream(home / "Connection.INI")
      << "[VORNCorp]\r\nHOST=" << s.Host << "\r\nUSER=" << s.User << "\r\nPASSWORD=" << s.Password
      << "\r\nDATABASE=" << erp.Path() << "\r\n\r\n[LojaVirtual]\r\nhost=" << s.Host
      << "\r\nuser=" << s.User << "\r\npassword=" << s.Password << "\r\ndatabase=" << loja.Path()
      << "\r\n";
  loja.Exec("insert into PARAMETROS_OPERACAO (PARID, PARNAME, PARVALUE) values "
            "(51, 'TARVO_HOST', '" +
            s.Host + "')");
  loja.Exec("insert into PARAMETROS_OPERACAO (PARID, PARNAME, PARVALUE) values "
            "(52, 'TARVO_PATH', '" +
            tarvo->Path() + "')");
  TDMConexao dm(home.string());
  // The data module must have opened the fiscal database; TarvoError is printed when it has not.
  ASSERT_NE(dm.ConnectionTarvo(), nullptr) << dm.TarvoError();

  struct TCaso {
    TDMConexao* Modulo;
    std::string Xml;
  };
  const TCaso casos[] = {{nullptr, ""}, {&dm, "<nfe>201</nfe>"}};
  for (const TCaso& c : casos) {
    SCOPED_TRACE(c.Modulo ? "data module with the fiscal database" : "no data module");
    // DMConexao is set only while the registry's builder for operation 17 runs, and it is cleared
    // right after. XML that appears later therefore shows that the builder took the fiscal
    // connection when the operation was built.
    DMConexao = c.Modulo;
    const auto entrada = RegistroOperacoes().Buscar(17);
    ASSERT_TRUE(entrada && entrada->Cria);
    const IOperacaoPtr op = entrada->Cria(*erpConn, *lojaConn);
    DMConexao = nullptr;
    auto* notas = dynamic_cast<TOpEnviaNotas*>(op.get());
    ASSERT_NE(notas, nullptr);
    notas->SetIdLoja(Loja);
    const TList<TNotaFi> lista = notas->GetNotas();
    ASSERT_FALSE(lista.empty());
    // Only 000201 has an authorised row, so every other invoice, and every invoice built without
    // the module, has an empty XML.
    for (const auto& n : lista)
      EXPECT_EQ(n->XML_NFE, n->NOTANUM == "000201" ? c.Xml : "") << n->notanum_display;
  }
}

// Every field of a pending receivable, with the queue's, customer's and salesperson's ids;
// a deletion carries only its id, store id, action and queue row.
TEST_F(Documentos, ReceivablesTakeTheirIdsFromQueueCustomerAndSalesperson) {
  TOpEnviaDupRec op(*erpConn, *lojaConn);
  op.SetIdLoja(Loja);
  const TList<TDupRec> lista = op.GetDupRec();
  // Four entries: 301 (rows 131 and 132), 304 (row 133) and the deletion of 302 (row 135).
  // Receivable 305 is absent because its customer 99 has no row.
  ASSERT_EQ(lista.size(), 4u);
  for (size_t i = 0; i < 3; ++i) {
    const TDupRec& d = *lista[i];
    SCOPED_TRACE(d.DUPRID);
    // The action follows the queue row, not DUPREC.ACAO, which holds 'X'.
    EXPECT_EQ(d.ACAO, d.UpLoja_Id == 132 ? "A" : "I");
    EXPECT_EQ(d.a5_loja_id, d.DUPRID == 304 ? "C-21" : "C-20");
    // Receivable 304 has no salesperson, so its salesperson id is empty rather than the stale 'X'.
    EXPECT_EQ(d.B7_LOJAVIRTUAL_ID, d.DUPRID == 304 ? "" : "V-1");
    EXPECT_EQ(d.DUPRNUM, std::to_string(d.DUPRID));
    EXPECT_EQ(d.DUPRVAL, 12.5);
  }
  // The deletion is expected last. It carries R-302 from its queue row and defaults elsewhere
  // (empty DUPRNUM, CLICOD 0).
  const TDupRec& exclusao = *lista[3];
  EXPECT_EQ(exclusao.DUPRID, 302);
  EXPECT_EQ(exclusao.E9_LOJA_ID, "R-302");
  EXPECT_EQ(exclusao.ACAO, "D");
  EXPECT_EQ(exclusao.UpLoja_Id, 135);
  EXPECT_EQ(exclusao.DUPRNUM, "");
  EXPECT_EQ(exclusao.CLICOD, 0);
}

// Acknowledging what the task delivered clears exactly the rows it read: a row queued
// after the read, another store's rows and a receivable without customer stay.
TEST_F(Documentos, TheReceivablesAcknowledgementRemovesTheRowsTheTaskRead) {
  auto roteiro = std::make_shared<TRoteiroLoja>();
  auto guarda =
      RegistroLojasVirtuais().Substituir(Loja, "TLvGravador", CriaGravador(roteiro, Loja));
  const auto chamadas = Executar(1, 18, Loja, roteiro);
  ASSERT_EQ(chamadas.size(), 1u);
  // Queued after the read and never delivered, so it must survive the acknowledgement even though
  // it names receivable 301.
  Fila({137, "DUPREC_ID", "A", "301", Loja});
  const std::vector<int> outras = IdsNaFila("PEDSTLOG");
  // Each delivered key is acknowledged together with its own queue row, so receivable 301 is
  // acknowledged twice, for rows 131 and 132.
  for (size_t i = 0; i < chamadas[0].Chaves.size(); ++i)
    DupRecEnviado(std::stoll(chamadas[0].Chaves[i]), *erpConn, "", Loja, chamadas[0].UpLojaIds[i]);
  // Left: 134 (receivable 305, never delivered), 136 (store 10's) and 137.
  EXPECT_EQ(IdsNaFila("DUPREC_ID"), (std::vector<int>{134, 136, 137}));
  EXPECT_EQ(IdsNaFila("PEDSTLOG"), outras);
}

// Grouping by customer in queue order; unpaid receivables only, each once even when its
// customer is queued twice (the platform would keep a repeated one twice); a customer
// without any keeps an empty list. A customer queued twice carries both queue rows, and its
// acknowledgement takes both.
TEST_F(Documentos, ReceivablesByCustomerGroupInQueueOrder) {
  TOpContaReceberPorCliente op(*erpConn, *lojaConn);
  op.SetIdLoja(Loja);
  const TList<TVORNCliente> clientes = op.GetClientes();
  struct TEsperado {
    int CliCod, UpLoja;
    const char* LojaId;
    std::vector<std::string> DupRecs;  // "DUPRID@queue row/salesperson id"
  };
  // Customer 21's receivable 303 is paid, so only 304 comes; it has no salesperson and carries row
  // 141 while the customer carries 144. Customer 22 has no receivable and gets an empty list.
  const TEsperado esperados[] = {
      {21, 144, "C-21", {"304@141/"}},
      {20, 142, "C-20", {"301@142/V-1", "302@142/V-2"}},
      {22, 143, "C-22", {}},
  };
  ASSERT_EQ(clientes.size(), std::size(esperados));
  for (size_t i = 0; i < clientes.size(); ++i) {
    const TVORNCliente& c = *clientes[i];
    const TEsperado& e = esperados[i];
    SCOPED_TRACE(e.CliCod);
    EXPECT_EQ(c.CliCod, e.CliCod);
    EXPECT_EQ(c.UpLoja_Id, e.UpLoja);
    EXPECT_EQ(c.A5_LOJA_ID, e.LojaId);
    std::vector<std::string> dupRecs;
    for (const auto& d : *c.DupRecs) {
      dupRecs.push_back(std::to_string(d->DUPRID) + "@" + std::to_string(d->UpLoja_Id) + "/" +
                        d->B7_LOJAVIRTUAL_ID);
      EXPECT_EQ(d->CLICOD, e.CliCod);
      EXPECT_EQ(d->a5_loja_id, e.LojaId);
    }
    // Receivables within a customer are compared sorted; only the order of the customers is
    // checked.
    std::sort(dupRecs.begin(), dupRecs.end());
    EXPECT_EQ(dupRecs, e.DupRecs);
  }
  // LinhasDaFila holds every queue row of a customer, so customer 21's acknowledgement removes
  // both 141 and 144. Only store 10's row 145 remains.
  for (const auto& c : clientes)
    ClienteEnviado(c->CliCod, *erpConn, "", Loja, "DUPREC_CLICOD", c->LinhasDaFila);
  EXPECT_EQ(IdsNaFila("DUPREC_CLICOD"), std::vector<int>{145});
}

// The list is built while the ERP is told that a receivables send is under way; a failing
// send still clears that marker.
TEST_F(Documentos, ReceivablesByCustomerAreReadInsideTheMarkerClearedAfterAFailure) {
  // Wraps the operation so that, when the task asks for the list, it records how many
  // DUPREC_CLICOD marker rows exist at that moment.
  class TComMarcador final : public TOpContaReceberPorCliente {
  public:
    TComMarcador(TDBConnection& pVORN, TDBConnection& pLoja, std::vector<int>& pMarcadores)
        : TOpContaReceberPorCliente(pVORN, pLoja, TSemParametros{}),
          FVORN(pVORN),
          FMarcadores(pMarcadores) {}
    TList<TVORNCliente> GetClientes() override {
      FMarcadores.push_back(ScalarOf(FVORN, "select count(*) from UP_LOJA_VIRTUAL_PROCESSO "
                                            "where TABELA = 'DUPREC_CLICOD'")
                                .AsInteger());
      return TOpContaReceberPorCliente::GetClientes();
    }

  private:
    TDBConnection& FVORN;
    std::vector<int>& FMarcadores;
  };
  std::vector<int> marcadores;
  // Replaces the registry entry for operation 19 while operacao lives. The lambda captures
  // marcadores by reference, and marcadores outlives every call.
  auto operacao = RegistroOperacoes().Substituir(
      19, "TOpContaReceberPorCliente", [&](TDBConnection& pVORN, TDBConnection& pLoja) {
        return std::make_shared<TComMarcador>(pVORN, pLoja, marcadores);
      });
  auto roteiro = std::make_shared<TRoteiroLoja>();
  // The store call for this method fails with this message after the list has been built.
  roteiro->Falhas["AtualizarContrasARceber_Por_Cliente"] = "loja fora do ar";
  auto guarda =
      RegistroLojasVirtuais().Substituir(Loja, "TLvGravador", CriaGravador(roteiro, Loja));

  const auto chamadas = Executar(1, 19, Loja, roteiro);
  // Exactly one marker row existed while the list was read.
  EXPECT_EQ(marcadores, std::vector<int>{1});
  ASSERT_EQ(chamadas.size(), 1u);
  EXPECT_EQ(Entradas(chamadas[0]), (std::vector<std::string>{"21@144", "20@142", "22@143"}));
  const std::vector<std::string> falhas = Falhas(1);
  ASSERT_EQ(falhas.size(), 1u);
  EXPECT_NE(falhas[0].find("loja fora do ar"), std::string::npos) << falhas[0];
  // The failure left no marker and acknowledged no queue row, so all five DUPREC_CLICOD rows
  // remain.
  EXPECT_EQ(ScalarOf(*erpConn, "select count(*) from UP_LOJA_VIRTUAL_PROCESSO").AsInteger(), 0);
  EXPECT_EQ(IdsNaFila("DUPREC_CLICOD"), (std::vector<int>{141, 142, 143, 144, 145}));
}

// Counted back from the ERP server's date; a DIAS that is not a whole number counts as 0.
TEST_F(Documentos, InvoiceCheckCoversTheLastDiasDaysOfWebSalespeople) {
  struct TCaso {
    const char* Dias;  // null: no parameter row
    std::vector<std::string> Displays;
  };
  // With no DIAS row, "x" or 30, the window ends before 000205, which is dated 40 days back; DIAS
  // 40 reaches it. 000202 (no key) and 000204 (salesperson not web) never appear, while 000203 of
  // store 10 does.
  const TCaso casos[] = {
      {nullptr, {"001234567", "001234569"}},
      {"x", {"001234567", "001234569"}},
      {"30", {"001234567", "001234569"}},
      {"40", {"001234567", "001234569", "001234571"}},
  };
  for (const TCaso& c : casos) {
    SCOPED_TRACE(c.Dias ? c.Dias : "-");
    // Parameters are cleared in each case so a previous DIAS does not carry over.
    loja.Exec("delete from PARAMETROS_OPERACAO");
    if (c.Dias) Parametro(20, "DIAS", c.Dias);
    TOpConfereNotas op(*erpConn, *lojaConn);
    op.SetIdLoja(Loja);
    std::vector<std::string> displays;
    for (const auto& n : op.GetNotas()) {
      displays.push_back(n->notanum_display);
      EXPECT_EQ(n->b_mod, "55");
      EXPECT_EQ(n->b_serie, "1");
    }
    EXPECT_EQ(displays, c.Displays);
  }
}

TEST_F(Documentos, AccessKeysComeWithoutItemsOrXml) {
  TOpEnviaChaveNFe op(*erpConn, *lojaConn);
  op.SetIdLoja(Loja);
  // Only store 3's CHNFE rows 121 and 122 are read. The deletion at row 122 comes with an empty
  // access key.
  TList<TNotaFi> notas = op.GetChaves();
  std::sort(notas.begin(), notas.end(),
            [](const auto& a, const auto& b) { return a->UpLoja_Id < b->UpLoja_Id; });
  ASSERT_EQ(notas.size(), 2u);
  EXPECT_EQ(notas[0]->CHNFE, "K201");
  EXPECT_EQ(notas[0]->ACAO, "I");
  EXPECT_EQ(notas[1]->ACAO, "D");
  EXPECT_EQ(notas[1]->CHNFE, "");
  for (const auto& n : notas) {
    EXPECT_EQ(n->Itens->Count(), 0u);
    EXPECT_EQ(n->XML_NFE, "");
  }
}

}  // namespace
