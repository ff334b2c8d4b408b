/*
 * Tests the master-data send operations against an ERP database holding groups, subgroups,
 * manufacturers, portfolios, payment terms, salespeople, statuses and customers, plus the
 * UP_LOJA_VIRTUAL change queue. The fixture fills both, then either runs tasks through Executar
 * with a recording connector registered for store 12 and checks the single store call each task
 * makes, or builds an operation with Operacao or Operacao2 and calls its list method directly,
 * logging under task 90. Falhas picks the failure lines from a task's log, and Fila snapshots the
 * queue so tests can check the operations leave it as it was.
 */
#include <algorithm>
#include <functional>

#include "operations/uOpEnviaCarteira.h"
#include "operations/uOpEnviaClientes.h"
#include "operations/uOpEnviaCondicaoPgto.h"
#include "operations/uOpEnviaFabricantes.h"
#include "operations/uOpEnviaGrupos.h"
#include "operations/uOpEnviaSituacao.h"
#include "operations/uOpEnviaSubGrupos.h"
#include "operations/uOpEnviaUsuario.h"
#include "operations/uOpEnviaVendedor.h"
#include "support/uLvGravador.h"
#include "tasks/uTarefa.h"
#include "uOperacaoFixture.h"

namespace {

// Queue rows for OutraLoja test that each store gets only its own rows.
constexpr int Loja = 12;
constexpr int OutraLoja = 7;
constexpr int TarefaDireta = 90;  // the task id the list methods log under when called directly

// A small ERP with master data of every kind and a change queue that mixes the kinds, the
// store and another store, deletions and entities queued twice. The entity tables' own
// UPLOJA_ID columns hold a stale 999: the queue id must come from the queue row.
class Cadastros : public TOperacaoFixture {
protected:
  void SetUp() override {
    TOperacaoFixture::SetUp();
    // Group 1 is sellable and a web group; group 2 has NOTVENDA 'S' and is expected inactive;
    // group 3 is not a web group and is not queued.
    Sql("insert into CADGRU (GRUCOD, GRUNOME, B9_LOJA_ID, B9_LOJA_ID_STRING, NOTVENDA, "
        "B9_GRUWEB, B9_TABELAS_PRECO) values (1, 'Papelaria', 71, 'G-71', 'N', 1, '1;2')");
    Sql("insert into CADGRU (GRUCOD, GRUNOME, B9_LOJA_ID, NOTVENDA, B9_GRUWEB) values "
        "(2, 'Limpeza', 72, 'S', 1)");
    Sql("insert into CADGRU (GRUCOD, GRUNOME, NOTVENDA, B9_GRUWEB) values "
        "(3, 'Interno', 'N', 0)");
    // UNQ_GRUCOD_SUBCOD holds the 'group_sub' key the queue uses; subgroup 1_2 has F1_SUBWEB 0 and
    // is expected inactive.
    Sql("insert into CADSUB (GRUCOD, SUBCOD, SUBNOME, F1_LOJA_ID, F1_SUBWEB, "
        "UNQ_GRUCOD_SUBCOD) values (1, 1, 'Canetas', 81, 1, '1_1')");
    Sql("insert into CADSUB (GRUCOD, SUBCOD, SUBNOME, F1_LOJA_ID, F1_SUBWEB, "
        "UNQ_GRUCOD_SUBCOD) values (1, 2, 'Lapis', 0, 0, '1_2')");
    Sql("insert into CADSUB (GRUCOD, SUBCOD, SUBNOME, F1_SUBWEB, UNQ_GRUCOD_SUBCOD) values "
        "(2, 1, 'Sabao', 1, '2_1')");
    Sql("insert into CADFAB (FABCOD, FABNOME, C1_LOJA_ID, BLOQVEN, C1_ENVIAR_WEB, "
        "C1_TABELAS_PRECO) values (1, 'ACME', 'F-1', 'N', 'S', '1;3')");
    Sql("insert into CADFAB (FABCOD, FABNOME, BLOQVEN, C1_ENVIAR_WEB) values "
        "(2, 'Zeta', 'S', 'N')");
    Sql("insert into CADCAR (CARCOD, CARTIPO, D6_ENVIA_WEB, D6_LOJA_ID) values "
        "(1, 'Varejo', 'S', 'C-1')");
    Sql("insert into CADCAR (CARCOD, CARTIPO, D6_ENVIA_WEB) values (2, 'Atacado', 'N')");
    // Term 1 fills instalments 1, 2, 3 and 36; instalment 2 has 0 days and is expected dropped,
    // and UPLOJA_ID 999 is the stale value the queue id must not come from.
    Sql("insert into CADCND (CNDCOD, CNDDESC, UPLOJA_ID, D5_LOJAVIRUTAL_ID, CNDVCT1, CNDDUP1, "
        "CNDVCT2, CNDDUP2, CNDVCT3, CNDDUP3, CNDVCT36, CNDDUP36) values "
        "(1, '30/60', 999, 'P-1', 30, 50, 0, 10, 60, 33.3333, 90, 16.6667)");
    Sql("insert into CADCND (CNDCOD, CNDDESC, CNDVCT1, CNDDUP1) values (2, 'A vista', 0, 100)");
    Sql("insert into CADVEN (VENCOD, VENNOME) values (1, 'Ana')");
    Sql("insert into CADVEN (VENCOD, VENNOME, B7_REDAD2I) values (2, 'Bruno', 'S')");
    // Salesperson 1 is linked to manufacturers 1 and 2; salesperson 2 to none.
    Sql("insert into VENFAB (FABCOD, VENCOD) values (1, 1)");
    Sql("insert into VENFAB (FABCOD, VENCOD) values (2, 1)");
    Sql("insert into CADSIT (SITCOD, SITNOME, K8_ENVIAR_WEB, UPLOJA_ID) values "
        "(1, 'Aberto', 'S', 999)");
    Sql("insert into CADSIT (SITCOD, SITNOME, UPLOJA_ID) values (2, 'Faturado', 999)");
    Sql("insert into CADCID (CIDCOD, CIDNOME, CIDIBGE) values (1, 'Blumenau', 4202404)");
    Sql("insert into CADCID (CIDCOD, CIDNOME, CIDIBGE) values (2, 'Joinville', 4209102)");
    Sql("insert into CADRAM (RAMCOD, RAMDESC) values (1, 'Comercio')");
    Sql("insert into CADREG (REGCOD, REGDESC) values (1, 'Sul')");
    // Customer 10 is active ('A') and 11 inactive ('I'); both get the default price table '3'.
    Cliente(10, "'12345678000190'", 1, "A");
    Cliente(11, "'98765432000110'", 1, "I");

    // Every table gets the same six rows at Base(tabela)+1 to +6, so expected queue ids follow
    // from Base: for CADGRU (100) the store's non-deletion rows are 101, 102 and 103, 104 belongs
    // to the other store, and 105 and 106 are deletions.
    for (const char* tabela : {"CADGRU", "CADFAB", "CADCAR", "CADCND", "CADVEN", "CADSIT"}) {
      const int base = Base(tabela);
      Fila(base + 1, tabela, "I", "1", Loja);
      Fila(base + 2, tabela, "A", "2", Loja);
      Fila(base + 3, tabela, "A", "1", Loja);  // the same entity queued again
      Fila(base + 4, tabela, "A", "2", OutraLoja);
      Fila(base + 5, tabela, "D", "1", Loja);  // a deletion of a code that still exists
      Fila(base + 6, tabela, "D", "9", Loja);  // and of one that is gone
    }
    // Row 203 deletes 2_1 and 204 belongs to the other store, so only 201, 202 and 205 are
    // expected for the store.
    Fila(201, "CADSUB", "A", "1_1", Loja);
    Fila(202, "CADSUB", "A", "1_2", Loja);
    Fila(203, "CADSUB", "D", "2_1", Loja);
    Fila(204, "CADSUB", "A", "2_1", OutraLoja);
    Fila(205, "CADSUB", "A", "1_1", Loja);
    // Customer 10 is queued twice (401, 402), deleted in 404, and queued for the other store in
    // 405.
    Fila(401, "CADCLI", "A", "10", Loja);
    Fila(402, "CADCLI", "A", "10", Loja);
    Fila(403, "CADCLI", "A", "11", Loja);  // inactive: left out by default
    Fila(404, "CADCLI", "D", "10", Loja);
    Fila(405, "CADCLI", "A", "10", OutraLoja);
    // A row for a table none of these operations read; it must be ignored by all of them.
    Fila(901, "CADPRO", "A", "1", Loja);
    // Task 90 is the one the direct list methods log under, so Falhas(TarefaDireta) reads their
    // failures.
    Tarefa(TarefaDireta, 0, Loja);
  }

  // A statement on the ERP database, where all of this master data lives.
  void Sql(const std::string& pSQL) {
    ICommandPtr cmd = erpConn->CreateCommand();
    cmd->SetCommandText(pSQL);
    cmd->ExecuteCommand();
  }

  // Queue id bases per table; any other name, here CADSIT, falls to 800.
  static int Base(const std::string& pTabela) {
    if (pTabela == "CADGRU") return 100;
    if (pTabela == "CADFAB") return 300;
    if (pTabela == "CADCAR") return 500;
    if (pTabela == "CADCND") return 600;
    if (pTabela == "CADVEN") return 700;
    return 800;
  }

  // pLoja goes into AN_AK_ID, the column whose value decides which store a row is for in the
  // expected results.
  void Fila(int pId, const std::string& pTabela, const char* pAcao, const std::string& pChave,
            int pLoja) {
    Sql("insert into UP_LOJA_VIRTUAL (ID, TABELA, ACAO, VALOR_CHAVE, AN_AK_ID) values (" +
        std::to_string(pId) + ", '" + pTabela + "', '" + pAcao + "', '" + pChave + "', " +
        std::to_string(pLoja) + ")");
  }

  // A customer of city 1 (delivery city 2), line of business 1, payment term 1, portfolio 1.
  void Cliente(int pCod, const std::string& pCGC, int pRegiao, const std::string& pSituacao,
               const std::string& pTabela = "3") {
    // pCGC is written into the statement as given, so callers pass a quoted number, an empty
    // string or null; UPLOJA_ID is always the stale 999.
    Sql("insert into CADCLI (CLICOD, CLINOME, CLICGC, REGCOD, CLISIT, CLITAB, CIDCOD, "
        "CIDCODENT, CLIRAM, CNDCOD, CARCOD, UPLOJA_ID) values (" +
        std::to_string(pCod) + ", 'Cliente " + std::to_string(pCod) + "', " + pCGC + ", " +
        std::to_string(pRegiao) + ", '" + pSituacao + "', '" + pTabela + "', 1, 2, 1, 1, 1, 999)");
  }

  // Each queue row becomes its values joined by '|', in ID order; COM_ERRO is included, so the
  // before and after comparison also catches rows flagged with an error.
  std::vector<std::string> Fila() {
    ICommandPtr cmd = erpConn->CreateCommand();
    cmd->SetCommandText("select ID, TABELA, ACAO, VALOR_CHAVE, AN_AK_ID, COM_ERRO from "
                        "UP_LOJA_VIRTUAL order by ID");
    std::vector<std::string> linhas;
    for (const auto& row : cmd->ExecuteReader().Rows) {
      std::string linha;
      for (const Variant& v : row) linha += v.AsString() + "|";
      linhas.push_back(linha);
    }
    return linhas;
  }

  // Failures are the log lines starting with 'N:'; status lines such as 'S:' are left out.
  std::vector<std::string> Falhas(int pTarefa) {
    std::vector<std::string> falhas;
    for (const std::string& l : Log(pTarefa))
      if (l.rfind("N:", 0) == 0) falhas.push_back(l);
    return falhas;
  }

  // An operation that reads the ERP connection only, set to the test store and task 90.
  template <class TOp>
  TOp Operacao() {
    TOp op(*erpConn);
    op.SetIdLoja(Loja);
    op.SetIdTarefa(TarefaDireta);
    return op;
  }
  // The same for operations built on both the ERP and the integration connection.
  template <class TOp>
  TOp Operacao2() {
    TOp op(*erpConn, *lojaConn);
    op.SetIdLoja(Loja);
    op.SetIdTarefa(TarefaDireta);
    return op;
  }
};

// The entries of a store call as "key@queue row", sorted (the statements have no order).
std::vector<std::string> Entradas(const TChamadaLoja& pChamada) {
  std::vector<std::string> entradas;
  // Chaves and UpLojaIds are parallel, one pair per entry: key '1' with queue row 101 becomes
  // '1@101'.
  for (size_t i = 0; i < pChamada.Chaves.size(); ++i)
    entradas.push_back(pChamada.Chaves[i] + "@" + std::to_string(pChamada.UpLojaIds[i]));
  std::sort(entradas.begin(), entradas.end());
  return entradas;
}

TEST_F(Cadastros, EachTaskHandsItsStoreTheQueuedEntities) {
  struct TCaso {
    int Operacao;
    const char* Metodo;
    const char* Mostra;
    std::vector<std::string> Entradas;
  };
  // Expected entries come from the setup queue: for groups, rows 101 and 103 (group 1 twice) and
  // 102, without deletions or row 104; subgroup keys come back as 'group:sub'; users have no
  // queue, so their queue id is 0.
  const TCaso casos[] = {
      {3,
       "AtualizarUsuario",
       "no queue: web customers with a company number not yet sent",
       {"10@0", "11@0"}},
      {5,
       "AtualizarGrupos",
       "one entry per queue row of the store; deletions left out",
       {"1@101", "1@103", "2@102"}},
      {6, "AtualizarSubGrupos", "queued by UNQ_GRUCOD_SUBCOD", {"1:1@201", "1:1@205", "1:2@202"}},
      {8, "AtualizarFabricantes", "", {"1@301", "1@303", "2@302"}},
      {10,
       "AtualizarClientes",
       "a customer queued twice goes twice; inactive left out",
       {"10@401", "10@402"}},
      {12, "AtualizarCarteiras", "", {"1@501", "1@503", "2@502"}},
      {13,
       "AtualizarCondicaoPgto",
       "queue id from the queue, not CADCND.UPLOJA_ID",
       {"1@601", "1@603", "2@602"}},
      {14,
       "AutalizarVendedores",
       "each entry its own queue row, not the first of its code",
       {"1@701", "1@703", "2@702"}},
      {15,
       "AtualizarSituacoes",
       "deletions kept while the status exists",
       {"1@801", "1@803", "1@805", "2@802"}},
  };
  // Marks both customers as web customers, which the users case depends on.
  Sql("update CADCLI set A5_CLIWEB = 1");
  // Taken before any run, so each case can check the queue is unchanged.
  const std::vector<std::string> fila = Fila();
  auto roteiro = std::make_shared<TRoteiroLoja>();
  // Every call the store connector receives is recorded in roteiro; guarda keeps the replacement
  // registered while the cases run.
  auto guarda =
      RegistroLojasVirtuais().Substituir(Loja, "TLvGravador", CriaGravador(roteiro, Loja));
  int idTarefa = 0;
  for (const TCaso& c : casos) {
    SCOPED_TRACE("operation " + std::to_string(c.Operacao) + " " + c.Mostra);
    bool ok = false;
    // Each case runs under a fresh task id, so Falhas sees only that run's log and IDTarefa can be
    // checked against it.
    const auto chamadas = Executar(++idTarefa, c.Operacao, Loja, roteiro, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(Falhas(idTarefa), std::vector<std::string>{});
    ASSERT_EQ(chamadas.size(), 1u);
    EXPECT_EQ(chamadas[0].Metodo, c.Metodo);
    EXPECT_EQ(chamadas[0].IDTarefa, idTarefa);
    EXPECT_EQ(Entradas(chamadas[0]), c.Entradas);
    EXPECT_EQ(Fila(), fila) << "the operations leave the queue to the connector";
  }
}

// The ERP and the integration database are apart here: an operation handed the integration
// connection where the ERP one belongs finds no ERP tables and fails the run, where a single
// database for both roles would have let it pass.
TEST_F(Cadastros, AnOperationReadingTheWrongDatabaseFailsTheRun) {
  struct TCaso {
    const char* Nome;
    TCriaOperacao Cria;
    bool Sucesso;
    std::vector<std::string> Entradas;
  };
  // The same group operation built twice: once on the ERP connection and once on the integration
  // connection in its place.
  const TCaso casos[] = {
      {"the ERP connection as the ERP",
       [](TDBConnection& pVORN, TDBConnection&) -> IOperacaoPtr {
         return std::make_shared<TOPEnviaGrupos>(pVORN);
       },
       true,
       {"1@101", "1@103", "2@102"}},
      {"the integration connection as the ERP",
       [](TDBConnection&, TDBConnection& pLoja) -> IOperacaoPtr {
         return std::make_shared<TOPEnviaGrupos>(pLoja);
       },
       false,
       {}},
  };
  const std::vector<std::string> fila = Fila();
  auto roteiro = std::make_shared<TRoteiroLoja>();
  auto guarda =
      RegistroLojasVirtuais().Substituir(Loja, "TLvGravador", CriaGravador(roteiro, Loja));
  int idTarefa = 0;
  for (const TCaso& c : casos) {
    SCOPED_TRACE(c.Nome);
    // Executar builds operation 5 from the case's factory while operacao keeps the replacement
    // registered.
    auto operacao = RegistroOperacoes().Substituir(5, "TOPEnviaGrupos", c.Cria);
    // ok starts opposite to the expected result, so a run that never sets it fails the check.
    bool ok = !c.Sucesso;
    const auto chamadas = Executar(++idTarefa, 5, Loja, roteiro, &ok);
    EXPECT_EQ(ok, c.Sucesso);
    const std::vector<std::string> falhas = Falhas(idTarefa);
    if (c.Sucesso) {
      EXPECT_EQ(falhas, std::vector<std::string>{});
      ASSERT_EQ(chamadas.size(), 1u);
      EXPECT_EQ(Entradas(chamadas[0]), c.Entradas);
    } else {
      // A failing operation makes no store call and logs one failure that names the missing ERP
      // table.
      EXPECT_TRUE(chamadas.empty());
      ASSERT_EQ(falhas.size(), 1u);
      EXPECT_EQ(falhas[0].rfind("N:Erro ao executar operação: ", 0), 0u) << falhas[0];
      EXPECT_NE(falhas[0].find("CADGRU"), std::string::npos) << falhas[0];
    }
    EXPECT_EQ(Fila(), fila);
  }
}

TEST_F(Cadastros, GroupsAndSubgroupsCarryTheirFlagsAndStoreIds) {
  auto grupos = Operacao<TOPEnviaGrupos>().getGrupos();
  // The query has no order, so entries are sorted by queue id: index 0 is row 101 (group 1), index
  // 1 row 102 (group 2).
  std::sort(grupos.begin(), grupos.end(),
            [](const auto& a, const auto& b) { return a->UpLoja_Id < b->UpLoja_Id; });
  ASSERT_EQ(grupos.size(), 3u);
  const TGrupo& papelaria = *grupos[0];
  EXPECT_EQ(papelaria.GruCod, 1);
  EXPECT_EQ(papelaria.GruNome, "Papelaria");
  EXPECT_EQ(papelaria.ID_Loja, 71);
  EXPECT_EQ(papelaria.B9_LOJA_ID_STRING, "G-71");
  EXPECT_EQ(papelaria.B9_TABELAS_PRECO, "1;2");
  EXPECT_TRUE(papelaria.Ativo);
  EXPECT_FALSE(grupos[1]->Ativo) << "NOTVENDA 'S'";

  // Each subgroup has a group of its own, held by the operation as long as it lives.
  TOPEnviaSubGrupos op = Operacao<TOPEnviaSubGrupos>();
  auto subGrupos = op.GetSubGrups();
  std::sort(subGrupos.begin(), subGrupos.end(),
            [](const auto& a, const auto& b) { return a->UpLoja_Id < b->UpLoja_Id; });
  ASSERT_EQ(subGrupos.size(), 3u);
  const TSubGrupo& canetas = *subGrupos[0];
  EXPECT_EQ(canetas.SubCod, 1);
  EXPECT_EQ(canetas.SubNome, "Canetas");
  EXPECT_EQ(canetas.ID_Loja, 81);
  EXPECT_TRUE(canetas.Ativo);
  ASSERT_NE(canetas.Grupo, nullptr);
  EXPECT_EQ(canetas.Grupo->GruCod, 1);
  EXPECT_EQ(canetas.Grupo->GruNome, "Papelaria");
  EXPECT_EQ(canetas.Grupo->ID_Loja, 71);
  EXPECT_TRUE(canetas.Grupo->Ativo);
  EXPECT_FALSE(subGrupos[1]->Ativo) << "f1_subweb 0";
  // Rows 201 and 205 both hold subgroup 1_1 of group 1, yet each gets its own group object.
  EXPECT_NE(subGrupos[0]->Grupo, subGrupos[2]->Grupo);
  // The first list is dropped before the second call, so the check below sees groups made for the
  // second list.
  subGrupos.clear();
  // A second list leaves the groups of the first in place.
  auto outra = op.GetSubGrups();
  ASSERT_FALSE(outra.empty());
  EXPECT_EQ(outra[0]->Grupo->GruCod, 1);
}

TEST_F(Cadastros, ManufacturersPortfoliosAndStatusesAreMapped) {
  // Sorted to rows 301, 302 and 303: index 0 is manufacturer 1, index 1 manufacturer 2.
  auto fabricantes = Operacao<TOpEnviaFabricnates>().GetFabricantes();
  std::sort(fabricantes.begin(), fabricantes.end(),
            [](const auto& a, const auto& b) { return a->UpLoja_Id < b->UpLoja_Id; });
  ASSERT_EQ(fabricantes.size(), 3u);
  EXPECT_EQ(fabricantes[0]->FABNOME, "ACME");
  EXPECT_EQ(fabricantes[0]->C1_LOJA_ID, "F-1");
  EXPECT_EQ(fabricantes[0]->C1_TABELAS_PRECO, "1;3");
  EXPECT_TRUE(fabricantes[0]->C1_ENVIAR_WEB);
  EXPECT_FALSE(fabricantes[0]->BLOQVEN);
  // Manufacturer 2 is blocked (BLOQVEN 'S') and not sent to the web (C1_ENVIAR_WEB 'N').
  EXPECT_TRUE(fabricantes[1]->BLOQVEN);
  EXPECT_FALSE(fabricantes[1]->C1_ENVIAR_WEB);

  auto carteiras = Operacao<TOpEnviaCarteira>().GetCarteiras();
  std::sort(carteiras.begin(), carteiras.end(),
            [](const auto& a, const auto& b) { return a->UpLoja_Id < b->UpLoja_Id; });
  // Portfolio 2 has D6_ENVIA_WEB 'N' and is still listed, with the flag false.
  ASSERT_EQ(carteiras.size(), 3u);
  EXPECT_EQ(carteiras[0]->CARTIPO, "Varejo");
  EXPECT_TRUE(carteiras[0]->D6_ENVIA_WEB);
  EXPECT_FALSE(carteiras[1]->D6_ENVIA_WEB);

  auto situacoes = Operacao<TOpEnviaSituacao>().GetSituacoes();
  std::sort(situacoes.begin(), situacoes.end(),
            [](const auto& a, const auto& b) { return a->UpLoja_Id < b->UpLoja_Id; });
  // Four entries, 801, 802, 803 and 805: the deletion 805 stays because status 1 still exists,
  // while 806 deletes code 9, which is gone.
  ASSERT_EQ(situacoes.size(), 4u);
  EXPECT_EQ(situacoes[0]->SITNOME, "Aberto");
  EXPECT_TRUE(situacoes[0]->K8_ENVIAR_WEB);
  EXPECT_EQ(situacoes[3]->SITCOD, 1);
  EXPECT_EQ(situacoes[3]->UpLoja_Id, 805) << "a deletion of a status that still exists";
}

TEST_F(Cadastros, PaymentTermsListEveryInstalmentWithDaysAndShare) {
  auto condicoes = Operacao2<TOpEnviaCondicaoPgto>().GetCondicoesPgto();
  std::sort(condicoes.begin(), condicoes.end(),
            [](const auto& a, const auto& b) { return a->UpLoja_Id < b->UpLoja_Id; });
  // Rows 601, 602 and 603; index 0 is term 1, whose queue id is 601 and not its stale 999.
  ASSERT_EQ(condicoes.size(), 3u);
  const TVORNCondicaoPgto& prazo = *condicoes[0];
  EXPECT_EQ(prazo.CNDDESC, "30/60");
  EXPECT_EQ(prazo.UpLoja_Id, 601);
  ASSERT_NE(prazo.Parcelamento, nullptr);
  struct TParcela {
    int Parcela, Dias;
    double Porcentagem;
  };
  // Instalment 2 has 0 days and is skipped, so the list goes from 1 to 3 and then 36.
  const TParcela esperadas[] = {{1, 30, 50}, {3, 60, 33.3333}, {36, 90, 16.6667}};
  ASSERT_EQ(prazo.Parcelamento->Count(), std::size(esperadas));
  for (size_t i = 0; i < std::size(esperadas); ++i) {
    const TCondicaoParcelamento& p = *(*prazo.Parcelamento)[i];
    EXPECT_EQ(p.Parcela, esperadas[i].Parcela);
    EXPECT_EQ(p.NumeroDiasVcto, esperadas[i].Dias);
    EXPECT_DOUBLE_EQ(p.Porcentagem, esperadas[i].Porcentagem);
  }
  // No days to the due date: no instalment, but a list all the same.
  ASSERT_NE(condicoes[1]->Parcelamento, nullptr);
  EXPECT_EQ(condicoes[1]->Parcelamento->Count(), 0u);
}

TEST_F(Cadastros, SalespeopleCarryTheirManufacturers) {
  auto vendedores = Operacao2<TOpEnviaVendedor>().GetVendedores();
  std::sort(vendedores.begin(), vendedores.end(),
            [](const auto& a, const auto& b) { return a->UpLoja_Id < b->UpLoja_Id; });
  // Rows 701, 702 and 703: index 0 is salesperson 1, linked to manufacturers 1 and 2 through
  // VENFAB; index 1 is salesperson 2, whose list is empty but not null.
  ASSERT_EQ(vendedores.size(), 3u);
  std::vector<int> fabricantes;
  ASSERT_NE(vendedores[0]->ListaDeFabricantes, nullptr);
  for (const auto& f : *vendedores[0]->ListaDeFabricantes) fabricantes.push_back(f->FABCOD);
  std::sort(fabricantes.begin(), fabricantes.end());
  EXPECT_EQ(fabricantes, (std::vector<int>{1, 2}));
  EXPECT_EQ(vendedores[1]->VENNOME, "Bruno");
  EXPECT_TRUE(vendedores[1]->B7_REDAD2I);
  ASSERT_NE(vendedores[1]->ListaDeFabricantes, nullptr);
  EXPECT_EQ(vendedores[1]->ListaDeFabricantes->Count(), 0u);
}

TEST_F(Cadastros, UsersAreTheWebCustomersNotYetSent) {
  // Customers 10 to 15 vary company number, web flag and sent flag: 13 has no company number, 14
  // is already sent ('S'), 15 is not a web customer and 12 is marked 'N', so 10, 11 and 12 are
  // expected as users.
  Sql("update CADCLI set A5_CLIWEB = 1, CLIEMAIL = 'c10@x.br', CLIUF = 'SC' where CLICOD = 10");
  Cliente(12, "'11122233344'", 1, "B");
  Cliente(13, "null", 1, "A");
  Cliente(14, "'55566677788'", 1, "A");
  Cliente(15, "'99988877766'", 1, "A");
  Sql("update CADCLI set A5_CLIWEB = 1 where CLICOD in (11, 12, 13, 14)");
  Sql("update CADCLI set A5_USUARIO_LOJA_ENVIADO = 'N' where CLICOD = 12");
  Sql("update CADCLI set A5_USUARIO_LOJA_ENVIADO = 'S' where CLICOD = 14");
  auto usuarios = Operacao<TOpEnviaUsuario>().getUsuarios();
  std::sort(usuarios.begin(), usuarios.end(),
            [](const auto& a, const auto& b) { return a->ID < b->ID; });
  struct TUsuarioEsperado {
    int ID;
    const char* Login;
    bool Ativo;
  };
  const TUsuarioEsperado esperados[] = {
      {10, "12345678000190", true}, {11, "98765432000110", false}, {12, "11122233344", true}};
  ASSERT_EQ(usuarios.size(), std::size(esperados));
  for (size_t i = 0; i < std::size(esperados); ++i) {
    EXPECT_EQ(usuarios[i]->ID, esperados[i].ID);
    EXPECT_EQ(usuarios[i]->Login, esperados[i].Login);
    // The password is the customer code as text, e.g. '10' for customer 10.
    EXPECT_EQ(usuarios[i]->Senha, std::to_string(esperados[i].ID));
    EXPECT_EQ(usuarios[i]->Ativo, esperados[i].Ativo);
    EXPECT_EQ(usuarios[i]->IDSite, 0);
  }
  EXPECT_EQ(usuarios[0]->Nome, "Cliente 10");
  EXPECT_EQ(usuarios[0]->Email, "c10@x.br");
  EXPECT_EQ(usuarios[0]->UF, "SC");
}

// --- customers ---------------------------------------------------------------------------

class Clientes : public Cadastros {
protected:
  void SetUp() override {
    Cadastros::SetUp();
    // Drops the base customer queue rows so each test queues exactly the customers it checks.
    Sql("delete from UP_LOJA_VIRTUAL where TABELA = 'CADCLI'");
  }

  // Lists customers for pLoja directly, logging under task 90; the default store is the fixture's.
  TList<TVORNCliente> Lista(int pLoja = Loja) {
    TOpEnivaClientes op(*erpConn, *lojaConn);
    op.SetIdLoja(pLoja);
    op.SetIdTarefa(TarefaDireta);
    return op.GetClientes();
  }
  // Each customer as 'code:price table', sorted, e.g. '10:3'; the table is shown as stored, blanks
  // and leading zeros included.
  static std::vector<std::string> Codigos(const TList<TVORNCliente>& pLista) {
    std::vector<std::string> codigos;
    for (const auto& c : pLista) codigos.push_back(std::to_string(c->CliCod) + ":" + c->CLITAB);
    std::sort(codigos.begin(), codigos.end());
    return codigos;
  }
};

TEST_F(Clientes, ParametersChooseAndRewriteTheCustomers) {
  struct TCaso {
    std::vector<std::tuple<int, const char*, const char*>> Parametros;
    int Loja;
    std::vector<std::string> Esperados;
  };
  // Parameters are stored under operation 10, 7 or 63, and those under 7 and 63 also take effect
  // here. By default inactive 11 is left out and SOATIVOS N keeps it; store 10 gets both without
  // parameters; a forced table 12 or 5 rewrites customer 10's table, while 13, -1 and x leave it;
  // a TABELA_PRECO filter keeps the matching table, and one with a quote matches no customer.
  const TCaso casos[] = {
      {{}, Loja, {"10:3"}},
      {{{10, "SOATIVOS", "N"}}, Loja, {"10:3", "11:4"}},
      {{}, 10, {"10:3", "11:4"}},
      {{{10, "TABELA_PRECO_FORCADA", "12"}}, Loja, {"10:12"}},
      {{{63, "TABELA_PRECO_FORCADA", "5"}}, Loja, {"10:5"}},
      {{{10, "TABELA_PRECO_FORCADA", "13"}}, Loja, {"10:3"}},
      {{{10, "TABELA_PRECO_FORCADA", "-1"}}, Loja, {"10:3"}},
      {{{10, "TABELA_PRECO_FORCADA", "x"}}, Loja, {"10:3"}},
      {{{7, "TABELA_PRECO", "4"}, {7, "SOATIVOS", "N"}}, Loja, {"11:4"}},
      {{{10, "TABELA_PRECO", "4'"}}, Loja, {}},
      // Whole numbers with blanks around them, and price tables compared as numbers.
      {{{10, "TABELA_PRECO_FORCADA", " 12 "}}, Loja, {"10:12"}},
      {{{10, "TABELA_PRECO", " 4"}, {10, "SOATIVOS", "N"}}, Loja, {"11:4"}},
      {{{10, "TABELA_PRECO", "04"}, {10, "SOATIVOS", "N"}}, Loja, {"11:4"}},
      {{{10, "TABELA_PRECO", "4\t"}, {10, "SOATIVOS", "N"}}, Loja, {"11:4"}},
      {{{10, "TABELA_PRECO", "  "}, {10, "SOATIVOS", "N"}}, Loja, {"10:3", "11:4"}},
  };
  // Customer 11 gets table 4 and 10 table 3, so a table filter can tell them apart.
  Sql("update CADCLI set CLITAB = '4' where CLICOD = 11");
  Sql("update CADCLI set CLITAB = '3' where CLICOD = 10");
  // Queue ids 422 and 442 for store 12, and 420 and 440 for store 10.
  for (int idLoja : {Loja, 10}) {
    Fila(410 + idLoja, "CADCLI", "A", "10", idLoja);
    Fila(430 + idLoja, "CADCLI", "A", "11", idLoja);
  }
  for (const TCaso& c : casos) {
    // Each case starts with no parameters, so earlier cases leave nothing behind.
    loja.Exec("delete from PARAMETROS_OPERACAO");
    std::string descricao = "store " + std::to_string(c.Loja);
    for (const auto& [op, nome, valor] : c.Parametros) {
      Parametro(op, nome, valor);
      descricao += std::string(" ") + nome + "=" + valor;
    }
    SCOPED_TRACE(descricao);
    EXPECT_EQ(Codigos(Lista(c.Loja)), c.Esperados);
    // Task 90's log is shared by all cases, so this stays empty only while no case so far has
    // logged a failure.
    EXPECT_EQ(Falhas(TarefaDireta), std::vector<std::string>{});
  }
}

// A price table stored " 3" or "03" is table 3; a stored table that is no number matches no
// numeric table and fails nothing.
TEST_F(Clientes, StoredPriceTablesCompareAsNumbers) {
  // Customers 20 to 25, queued as rows 460 to 465, with tables that differ as text but may be
  // equal as numbers.
  const std::pair<int, const char*> tabelas[] = {{20, "3"},  {21, " 3"}, {22, "03"},
                                                 {23, "30"}, {24, "A"},  {25, ""}};
  for (const auto& [codigo, tabela] : tabelas) {
    Cliente(codigo, "'12345678000190'", 1, "A", tabela);
    Fila(440 + codigo, "CADCLI", "A", std::to_string(codigo), Loja);
  }
  // A filter of '3' or ' 03 ' matches the stored '3', ' 3' and '03' but not '30'; the non-numeric
  // 'A' matches only the stored 'A', and the empty table of 25 matches none.
  const std::pair<const char*, std::vector<std::string>> casos[] = {
      {"3", {"20:3", "21: 3", "22:03"}},
      {" 03 ", {"20:3", "21: 3", "22:03"}},
      {"30", {"23:30"}},
      {"A", {"24:A"}},
  };
  for (const auto& [parametro, esperados] : casos) {
    SCOPED_TRACE(parametro);
    loja.Exec("delete from PARAMETROS_OPERACAO");
    Parametro(10, "TABELA_PRECO", parametro);
    std::vector<std::string> codigos;
    for (const std::string& c : Codigos(Lista()))
      if (c.rfind("2", 0) == 0) codigos.push_back(c);  // the customers of this test
    EXPECT_EQ(codigos, esperados);
    EXPECT_EQ(Falhas(TarefaDireta), std::vector<std::string>{});
  }
}

// Through a task run: the store gets only the customer with a company number and a region.
TEST_F(Clientes, CustomersWithoutCompanyNumberOrRegionAreLoggedAndLeftOut) {
  // Customer 20 has a null company number, 21 an empty one, 22 region 0, and 23 has both.
  Cliente(20, "null", 1, "A");
  Cliente(21, "''", 1, "A");
  Cliente(22, "'22222222000122'", 0, "A");
  Cliente(23, "'33333333000133'", 1, "A");
  Fila(420, "CADCLI", "A", "20", Loja);
  Fila(421, "CADCLI", "A", "21", Loja);
  Fila(422, "CADCLI", "A", "22", Loja);
  Fila(423, "CADCLI", "A", "23", Loja);
  auto roteiro = std::make_shared<TRoteiroLoja>();
  auto guarda =
      RegistroLojasVirtuais().Substituir(Loja, "TLvGravador", CriaGravador(roteiro, Loja));
  const auto chamadas = Executar(1, 10, Loja, roteiro);
  ASSERT_EQ(chamadas.size(), 1u);
  EXPECT_EQ(Entradas(chamadas[0]), std::vector<std::string>{"23@423"});
  std::vector<std::string> falhas = Falhas(1);
  std::sort(falhas.begin(), falhas.end());
  EXPECT_EQ(falhas, (std::vector<std::string>{"N:Cliente [20] favor informar o CNPJ",
                                              "N:Cliente [21] favor informar o CNPJ",
                                              "N:Cliente [22] favor informar a Região"}));
  // The direct list also returns only customer 23, which has no CADFICHA rows, so its sheet is
  // empty.
  EXPECT_EQ(Lista()[0]->Ficha, "") << "no sheet rows";
}

TEST_F(Clientes, ACustomerComesWithItsRowValuesLinksAndSheet) {
  // Customer 10 gets a row in each link table; customer 11 only a contact and a receivable that is
  // overdue but paid.
  Sql("insert into CADCLICONTATO (X5_ID, X5_CLICOD, X5_CONTATO) values (1, 10, 'Rita')");
  Sql("insert into CADCLICONTATO (X5_ID, X5_CLICOD, X5_CONTATO) values (2, 11, 'Outro')");
  Sql("insert into CARCLI (R2_ID, R2_CARCOD, R2_CLICOD) values (1, 2, 10)");
  Sql("insert into CNDCLI (DW_ID, DW_CNDCOD, DW_CLICOD) values (1, 2, 10)");
  Sql("insert into GRUCLI (R1_ID, R1_GRUCOD, R1_CLICOD) values (1, 1, 10)");
  Sql("insert into GRUCLI (R1_ID, R1_GRUCOD, R1_CLICOD) values (2, 2, 10)");
  Sql("insert into CLIFAB (FABCOD, CLICOD) values (1, 10)");
  Sql("insert into VENCLI (Q5_ID, VENCOD, CLICOD) values (5, 2, 10)");
  // An unpaid receivable due yesterday marks customer 10 as in default.
  Sql("insert into DUPREC (DUPRID, CLICOD, DUPRVENC) values (1, 10, current_date - 1)");
  Sql("insert into DUPREC (DUPRID, CLICOD, DUPRVENC, DUPRPAG) values "
      "(2, 11, current_date - 1, current_date)");
  // Two sheet rows for customer 10, stored out of order; the expected text lists contract 1 before
  // 2, each as a heading, a blank line, its non-empty lines and a blank line, so the empty
  // FICOCUR2 of contract 2 is left out.
  Sql("insert into CADFICHA (FICCOD, FICCONTR, FICOCUR1, FICOCUR3) values "
      "(10, 2, 'Pagou em dia', 'Sem protesto')");
  Sql("insert into CADFICHA (FICCOD, FICCONTR, FICOCUR2) values (10, 1, 'Cadastro novo')");
  // Lets inactive customer 11 be listed next to 10.
  Parametro(10, "SOATIVOS", "N");
  Fila(450, "CADCLI", "A", "10", Loja);
  Fila(451, "CADCLI", "A", "11", Loja);
  auto lista = Lista();
  std::sort(lista.begin(), lista.end(),
            [](const auto& a, const auto& b) { return a->CliCod < b->CliCod; });
  ASSERT_EQ(lista.size(), 2u);
  const TVORNCliente& c = *lista[0];
  EXPECT_EQ(c.UpLoja_Id, 450);
  EXPECT_EQ(c.CliNome, "Cliente 10");
  EXPECT_EQ(c.CIDNOME, "Blumenau");
  EXPECT_EQ(c.CIDIBGE, 4202404);
  EXPECT_EQ(c.CIDNOMEENT, "Joinville");
  EXPECT_EQ(c.RAMDESC, "Comercio");
  EXPECT_EQ(c.RegDescricao, "Sul");
  EXPECT_EQ(c.CNDDESC, "30/60");
  // Term and portfolio come from the customer's own CNDCOD 1 and CARCOD 1, not from its link rows,
  // which point to 2.
  EXPECT_EQ(c.D5_LOJAVIRUTAL_ID, "P-1");
  EXPECT_EQ(c.CARTIPO, "Varejo");
  EXPECT_EQ(c.CARTEIRA_ID_LOJA, "C-1");
  EXPECT_TRUE(c.inadimplente);
  EXPECT_FALSE(lista[1]->inadimplente) << "its overdue receivable is paid";
  EXPECT_EQ(c.Ficha, "Ficha 1\r\n\r\nCadastro novo\r\n\r\n"
                     "Ficha 2\r\n\r\nPagou em dia\r\nSem protesto\r\n\r\n");
  ASSERT_TRUE(c.ListaDeContatos && c.ListaDeCarteiras && c.ListaDeCondicaoDePagamentos &&
              c.ListaDeGrupos && c.ListaDeVendedores && c.ListaDeFabricantes);
  EXPECT_EQ(c.ListaDeContatos->Count(), 1u);
  EXPECT_EQ((*c.ListaDeContatos)[0]->X5_CONTATO, "Rita");
  EXPECT_EQ((*c.ListaDeCarteiras)[0]->R2_CARCOD, 2);
  EXPECT_EQ((*c.ListaDeCondicaoDePagamentos)[0]->DW_CNDCOD, 2);
  // Both of customer 10's GRUCLI rows are kept, for groups 1 and 2.
  EXPECT_EQ(c.ListaDeGrupos->Count(), 2u);
  ASSERT_EQ(c.ListaDeVendedores->Count(), 1u);
  EXPECT_EQ((*c.ListaDeVendedores)[0]->VENCOD, 2);
  EXPECT_TRUE((*c.ListaDeVendedores)[0]->b7_redad2i) << "from CADVEN";
  EXPECT_EQ((*c.ListaDeFabricantes)[0]->FABCOD, 1);
  EXPECT_EQ(lista[1]->ListaDeContatos->Count(), 1u);
  EXPECT_EQ(lista[1]->ListaDeGrupos->Count(), 0u);
}

// Through a task run: a customer queued twice is sent twice, each entry with its own queue
// row, next to the other customers; nothing is logged as failed.
TEST_F(Clientes, ACustomerQueuedTwiceDoesNotEmptyTheSend) {
  Cliente(23, "'33333333000133'", 1, "A");
  // Customer 10 is queued twice (460 'A' and 462 'I') around customer 23 (461); all three entries
  // are expected, each with its own row.
  Fila(460, "CADCLI", "A", "10", Loja);
  Fila(461, "CADCLI", "A", "23", Loja);
  Fila(462, "CADCLI", "I", "10", Loja);
  auto roteiro = std::make_shared<TRoteiroLoja>();
  auto guarda =
      RegistroLojasVirtuais().Substituir(Loja, "TLvGravador", CriaGravador(roteiro, Loja));
  bool ok = false;
  const auto chamadas = Executar(1, 10, Loja, roteiro, &ok);
  ASSERT_EQ(chamadas.size(), 1u);
  EXPECT_EQ(chamadas[0].Metodo, "AtualizarClientes");
  EXPECT_EQ(Entradas(chamadas[0]), (std::vector<std::string>{"10@460", "10@462", "23@461"}));
  EXPECT_EQ(Falhas(1), std::vector<std::string>{});
  EXPECT_TRUE(ok);
}

// A link table that cannot be read: the customer is logged and still listed.
TEST_F(Clientes, ALinkFailureIsLoggedAndTheCustomerStays) {
  Fila(470, "CADCLI", "A", "10", Loja);
  // Only the manufacturer links of a customer read CLIFAB, so only that step fails and the
  // customer is still listed.
  erp.Exec("drop table CLIFAB");
  EXPECT_EQ(Lista().size(), 1u);
  const std::vector<std::string> falhas = Falhas(TarefaDireta);
  ASSERT_EQ(falhas.size(), 1u);
  // The failure names the customer's code before the error text.
  EXPECT_EQ(falhas[0].rfind("N:CLICOD = [10] -> ", 0), 0u) << falhas[0];
}

// The main query failing: logged with the statement attached, and an empty list.
TEST_F(Clientes, AFailedMainQueryIsLoggedAndGivesAnEmptyList) {
  Fila(470, "CADCLI", "A", "10", Loja);
  // The main select reads CADREG for the region, so dropping it fails the whole list.
  erp.Exec("drop table CADREG");
  EXPECT_TRUE(Lista().empty());
  const std::vector<std::string> falhas = Falhas(TarefaDireta);
  ASSERT_EQ(falhas.size(), 1u);
  EXPECT_EQ(falhas[0].rfind("N:Erro ao selecionar dados -> ", 0), 0u) << falhas[0];
  // The failing statement is stored in LOGTAREFA.ARQUIVO and is read back here as bytes.
  const TBytes bytes = ScalarOf(*lojaConn, "select ARQUIVO from LOGTAREFA").AsBytes();
  const std::string anexo(bytes.begin(), bytes.end());
  // The attachment starts with the error and ends with the statement, which begins with the
  // distinct select.
  EXPECT_EQ(anexo.rfind("Erro (", 0), 0u) << anexo;
  EXPECT_NE(anexo.find(") ao executar o select -> select DISTINCT A.*"), std::string::npos)
      << anexo;
}

}  // namespace
