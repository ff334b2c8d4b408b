/*
 * Tests the parser that turns movement-type rule text into rules, and the TDMNotaFi module's
 * invoice, access-key and item queries against an ERP and an integration database.
 * LerRegrasTipoMovimento reads 'When … Then n' lines into code, range or return rules, and raises
 * an exception naming TIPO_MOVIMENTO for any other text. The fixture fills the ERP schema with
 * salespeople, customers, orders, invoices, store queue rows, operation natures and items, then
 * opens one connection per schema. The module needs the ERP connection before any dataset accessor
 * is used. Item types also depend on a parameter row read through the integration connection.
 */
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/uException.h"
#include "data/uClientDataSet.h"
#include "data/uDBCommand.h"
#include "data/uDBConnection.h"
#include "data/uFactorySQL.h"
#include "model/uVORNNotaFi.h"
#include "model/uVORNNotaPro.h"
#include "operations/uDMNotaFi.h"
#include "support/uTestDatabase.h"

namespace {

using TForma = TRegraTipoMovimento::TForma;

// The rule set the module was designed with.
const char* const RegrasProjetadas =
    "When Substring(a.NATOPE From 2 For 3) = '910' Then 3\r\n"
    "When d.DEVOLUCAO = 'S' Then 2\r\n"
    "When Substring(a.NATOPE From 2 For 3) BetWeen '101' And '116' Then 1\r\n"
    "When Substring(a.NATOPE From 2 For 3) BetWeen '118' And '125' Then 1\r\n"
    "When Substring(a.NATOPE From 2 For 3) BetWeen '401' And '415' Then 1\r\n"
    "When Substring(a.NATOPE From 2 For 3) = '922' Then 1\r\n"
    "When Substring(a.NATOPE From 2 For 3) = '117' Then 4";

// Texts that are not a list of rules, most of them carrying SQL of their own.
const char* const TextosRecusados[] = {
    "When Substring(a.NATOPE From 2 For 3) = '910' Then 3; delete from NOTAPRO",
    "When 1=1 Then 5",
    "When (select count(*) from NOTAPRO) > 0 Then 5",
    "When Substring(a.NATOPE From 2 For 3) = '910' Then 3 Else 1 End",
    "When Substring(a.NATOPE From 2 For 3) = '9'' or ''1''=''1' Then 3",
    "When d.DEVOLUCAO = 'S' Then 2 -- resto",
    "When d.DEVOLUCAO = 'S' or 1=1 Then 2",
    "When Substring(a.NATOPE From 2 For 3) = (select first 1 NATCOD from NATOPE) Then 3",
    "When Substring(a.NATOPE From 2 For 3) = '91' Then 3",
    "When Substring(a.NATOPE From 1 For 3) = '910' Then 3",
    "When Substring(a.NATOPE From 2 For 3) = '910' Then 99999999999",
    "When Substring(a.NATOPE From 2 For 3) = '910'",
    "Then 3",
    "When d.DEVOLUCAO = 'S Then 2",
};

// Empty or blank text yields no rules. Keywords may be in any case, spaces around parentheses and
// quotes may be missing, an unquoted 922 is read as code '922', and a negative type such as -1 is
// kept. A range holds both bounds, a code leaves the second bound empty, and the return form
// leaves both empty.
TEST(LerRegrasTipoMovimento, ReadsTheThreeFormsInAnyCaseAndSpacing) {
  const struct {
    const char* texto;
    std::vector<TRegraTipoMovimento> regras;
  } casos[] = {
      {"", {}},
      {" \r\n\t ", {}},
      {"when substring ( a.natope from 2 for 3 ) = '910' then 3", {{TForma::Codigo, "910", "", 3}}},
      {"WHEN SUBSTRING(A.NATOPE FROM 2 FOR 3)BETWEEN'101'AND'116'THEN 1",
       {{TForma::Faixa, "101", "116", 1}}},
      {"When d.DEVOLUCAO='S' Then 2", {{TForma::Devolucao, "", "", 2}}},
      {"When Substring(a.NATOPE From 2 For 3) = 922 Then -1", {{TForma::Codigo, "922", "", -1}}},
      {RegrasProjetadas,
       {{TForma::Codigo, "910", "", 3},
        {TForma::Devolucao, "", "", 2},
        {TForma::Faixa, "101", "116", 1},
        {TForma::Faixa, "118", "125", 1},
        {TForma::Faixa, "401", "415", 1},
        {TForma::Codigo, "922", "", 1},
        {TForma::Codigo, "117", "", 4}}},
  };
  // Whole-list equality also checks order, so the designed text must yield its seven rules in the
  // order written.
  for (const auto& c : casos) EXPECT_EQ(LerRegrasTipoMovimento(c.texto), c.regras) << c.texto;
}

// Each refused text breaks the grammar in one way: trailing SQL, a foreign condition, a subquery,
// Else/End, doubled quotes, a trailing comment, an extra or, a two-digit code, a substring
// starting at 1, a type beyond int range, a missing Then or When, or an unclosed quote.
TEST(LerRegrasTipoMovimento, RefusesAnythingElseNamingTheParameter) {
  for (const char* texto : TextosRecusados) {
    try {
      LerRegrasTipoMovimento(texto);
      ADD_FAILURE() << "accepted: " << texto;
    } catch (const Exception& e) {
      EXPECT_NE(std::string(e.what()).find("TIPO_MOVIMENTO"), std::string::npos) << e.what();
    }
  }
}

// Stored on invoice 000001 and expected back unchanged in its row's CHNFE field.
const char* const ChaveNFe = "35261200000000000000550010000000011000000011";

class DMNotaFi : public ::testing::Test {
protected:
  void SetUp() override {
    // Salesperson 1 is on order 100. Salesperson 2 is only the invoice's own VENCOD and the
    // supervisor of first items, so 'SUP-2' may appear only through that supervisor link.
    erp.Exec("insert into CADVEN (VENCOD, B7_LOJAVIRTUAL_ID) values (1, 'V-1')");
    erp.Exec("insert into CADVEN (VENCOD, B7_LOJAVIRTUAL_ID) values (2, 'SUP-2')");
    erp.Exec("insert into CADCLI (CLICOD, A5_LOJA_ID) values (10, 'C-10')");
    erp.Exec("insert into PEDRES (PEDNUM, CLICOD, VENCOD, B5_LOJAVIRTUAL_NUMERO) "
             "values (100, 10, 1, '#100')");
    // Salesperson 99 and customer 77 do not exist, so invoices 000003 and 000004 on these orders
    // drop out of the queue queries.
    erp.Exec("insert into PEDRES (PEDNUM, CLICOD, VENCOD) values (101, 10, 99)");  // no salesperson
    erp.Exec("insert into PEDRES (PEDNUM, CLICOD, VENCOD) values (102, 77, 1)");   // no customer

    // The invoice's own copies of the order's columns differ, so a wrong source shows.
    erp.Exec(std::string("insert into NOTAFI (NOTANUM, B5_LOJAVIRTUAL_NUMERO, PEDNUM, "
                         "NOTANUM_DISPLAY, B_MOD, B_SERIE, NOTADATA, NOTATOT, PEDVALMER, VENCOD, "
                         "B7_LOJAVIRTUAL_ID, A5_LOJA_ID, ACAO, A3_LOJA_ID, UPLOJA_ID, CHNFE) "
                         "values ('000001', 'NF', 100, '1', '55', '1', '2026-12-01', 150.25, "
                         "140.5, 2, 'X', 'X', 'X', 'N-1', 55, '") +
             ChaveNFe + "')");
    // Each display number equals the VALOR_CHAVE the queue rows use for that invoice. 000005, also
    // on order 100, is queued only for deletion.
    Nota("000002", 100, "2");  // a return
    Nota("000003", 101, "3");
    Nota("000004", 102, "4");
    Nota("000005", 100, "5");

    // Store 7 has inserts, an update and a deletion for invoices 1 to 5, and store 8 has one
    // insert for invoice 2. The CHNFE rows queue access-key work for invoices 5, 1 and 3.
    const struct {
      int id;
      const char* tabela;
      const char* acao;
      const char* chave;
      int loja;
    } fila[] = {
        {1, "NOTAFI", "I", "1", 7}, {2, "NOTAFI", "A", "1", 7}, {3, "NOTAFI", "I", "2", 7},
        {4, "NOTAFI", "I", "3", 7}, {5, "NOTAFI", "I", "4", 7}, {6, "NOTAFI", "D", "5", 7},
        {7, "NOTAFI", "I", "2", 8}, {8, "CHNFE", "D", "5", 7},  {9, "CHNFE", "I", "1", 7},
        {10, "CHNFE", "I", "3", 7},
    };
    for (const auto& f : fila)
      erp.Exec("insert into UP_LOJA_VIRTUAL (ID, TABELA, ACAO, VALOR_CHAVE, AN_AK_ID) values (" +
               std::to_string(f.id) + ", '" + f.tabela + "', '" + f.acao + "', '" + f.chave +
               "', " + std::to_string(f.loja) + ")");

    // 5405 and 5922, used by items, have no nature row here, yet they still expect type 1 from
    // their codes alone.
    const struct {
      const char* natcod;
      const char* devolucao;
    } naturezas[] = {{"5910", "N"}, {"1202", "S"}, {"2910", "S"}, {"2411", "S"},
                     {"5102", "N"}, {"6117", "N"}, {"5949", "N"}};
    for (const auto& n : naturezas)
      erp.Exec(std::string("insert into NATOPE (NATCOD, DEVOLUCAO) values ('") + n.natcod + "', '" +
               n.devolucao + "')");

    // PROCOD is ten times the sequence, and only sequence 1 gets supervising salesperson 2. Every
    // item's own B7_LOJAVIRTUAL_ID is 'X', which must never surface.
    for (const auto& i : Itens)
      erp.Exec("insert into NOTAPRO (NOTANUM, NOTASEQ, PROCOD, PROQTD, NATOPE, A4_B7_VENCOD_SUP, "
               "B7_LOJAVIRTUAL_ID) values ('" +
               std::string(i.nota) + "', " + std::to_string(i.seq) + ", " +
               std::to_string(i.seq * 10) + ", 1, '" + i.natope + "', " +
               (i.seq == 1 ? "2" : "null") + ", 'X')");

    erpConn = erp.Connect();
    integracaoConn = integracao.Connect();
  }

  void Nota(const char* pNotaNum, int pPedNum, const char* pDisplay) {
    erp.Exec(std::string("insert into NOTAFI (NOTANUM, PEDNUM, NOTANUM_DISPLAY, NOTADATA) "
                         "values ('") +
             pNotaNum + "', " + std::to_string(pPedNum) + ", '" + pDisplay + "', '2026-12-02')");
  }

  // Uses bound parameters, so rule texts containing quotes or SQL are stored verbatim.
  void GravarParametro(int pId, int pOperacao, const std::string& pNome,
                       const std::string& pValor) {
    ICommandPtr cmd = integracaoConn->CreateCommand();
    cmd->SetCommandText("insert into PARAMETROS_OPERACAO (PARID, IDOPERACAO, PARNAME, PARVALUE) "
                        "values (:ID, :OP, :NOME, :VALOR)");
    cmd->SetParam("ID", pId);
    cmd->SetParam("OP", pOperacao);
    cmd->SetParam("NOME", pNome);
    cmd->SetParam("VALOR", pValor);
    cmd->ExecuteCommand();
  }

  // The invoice send's calling order: the invoices of the store, then each one's items.
  std::unique_ptr<TObjectList<TNotaFi>> LerNotas(TDMNotaFi& pDM, int pLoja) {
    // Both connections are set before the invoice dataset opens. Without the integration one, no
    // rule row can be read.
    pDM.setConnectionLoja(*integracaoConn);
    pDM.setConection(*erpConn);
    pDM.cdsNotaFi().SetParam("AN_AK_ID", pLoja);
    pDM.cdsNotaFi().Open();
    auto notas = TFactorySQL::LoadList<TNotaFi>({}, *erpConn, &pDM.cdsNotaFi());
    for (const auto& nota : *notas) {
      // The invoice dataset is positioned on this invoice before its items are loaded.
      EXPECT_TRUE(pDM.cdsNotaFi().Locate("NOTANUM", {nota->NOTANUM}));
      nota->SetItens(TFactorySQL::LoadList<TNotaPro>({}, *erpConn, &pDM.cdsNotaPro()));
    }
    return notas;
  }

  // Movement type by invoice and item.
  std::map<std::pair<std::string, int>, int> Tipos(const TObjectList<TNotaFi>& pNotas) {
    // The map is keyed by invoice and sequence. 000001 loads twice, once per queue row, but
    // collapses into one entry per item, giving nine entries.
    std::map<std::pair<std::string, int>, int> tipos;
    for (const auto& nota : pNotas)
      for (const auto& item : *nota->Itens)
        tipos[{nota->NOTANUM, item->notaseq}] = item->TipoMovimento;
    return tipos;
  }

  struct TItem {
    const char* nota;
    int seq;
    const char* natope;
    int tipo;  // with the designed rules
  };
  // Each expected type comes from walking the rules in order. 5910 gives '910', so 3. 2910 also
  // gives 3 even though its nature is a return. 2411 gives 2, since the return rule precedes the
  // 401–415 range. 5949 matches nothing and takes 99. 6117 misses both ranges and reaches the last
  // rule, giving 4.
  static constexpr TItem Itens[] = {
      {"000001", 1, "5910", 3},  {"000001", 2, "5102", 1}, {"000001", 3, "6117", 4},
      {"000001", 4, "5949", 99}, {"000001", 5, "5405", 1}, {"000001", 6, "5922", 1},
      {"000002", 1, "1202", 2},  {"000002", 2, "2910", 3}, {"000002", 3, "2411", 2},
  };

  TTestDatabase erp{TTestSchema::Erp};
  TTestDatabase integracao{TTestSchema::Integration};
  std::unique_ptr<TDBConnection> erpConn, integracaoConn;
};

// A multiset keeps duplicates, so a queue row returned twice fails the comparison.
std::multiset<int> IdsDaFila(TClientDataSet& pCDS) {
  std::multiset<int> ids;
  for (pCDS.First(); !pCDS.Eof(); pCDS.Next())
    ids.insert(pCDS.FieldByName("UPLOJA_ID").AsInteger());
  return ids;
}

TEST_F(DMNotaFi, InvoiceAndAccessKeyQueriesReturnTheQueuedRowsOfTheStore) {
  const struct {
    bool chave;
    int loja;
    std::multiset<int> filas;
  } casos[] = {
      // Queue row 6 is a deletion; rows 4 and 5 lack the order's salesperson or customer.
      {false, 7, {1, 2, 3}},
      {false, 8, {7}},
      {false, 9, {}},
      // Deletions count for access keys; row 10 lacks the order's salesperson.
      {true, 7, {8, 9}},
      {true, 8, {}},
  };
  for (const auto& c : casos) {
    TDMNotaFi dm;
    dm.setConection(*erpConn);
    TClientDataSet& cds = c.chave ? dm.cdsChaveNFe() : dm.cdsNotaFi();
    cds.SetParam("AN_AK_ID", c.loja);
    cds.Open();
    EXPECT_EQ(IdsDaFila(cds), c.filas) << (c.chave ? "CHNFE " : "NOTAFI ") << c.loja;
  }
}

TEST_F(DMNotaFi, AnInvoiceRowCarriesTheOrderSalespersonCustomerAndQueueValues) {
  TDMNotaFi dm;
  dm.setConection(*erpConn);
  dm.cdsNotaFi().SetParam("AN_AK_ID", 7);
  dm.cdsNotaFi().Open();
  // This positions the dataset on queue row 2, the update of 000001. All three store-7 rows still
  // load, so the row is picked by UpLoja_Id.
  ASSERT_TRUE(dm.cdsNotaFi().Locate("UPLOJA_ID", {2}));
  auto notas = TFactorySQL::LoadList<TNotaFi>({}, *erpConn, &dm.cdsNotaFi());
  ASSERT_EQ(notas->Count(), 3u);
  const TNotaFi* n = nullptr;
  for (const auto& nota : *notas)
    if (nota->UpLoja_Id == 2) n = nota.get();
  ASSERT_NE(n, nullptr);
  // Each value must come from the joined table, not the invoice's differing column. '#100', vencod
  // 1, 'V-1' and 'C-10' come from the order, salesperson and customer. ACAO 'A' comes from the
  // queue, not 'X'.
  EXPECT_EQ(n->NOTANUM, "000001");
  EXPECT_EQ(n->b5_lojavirtual_numero, "#100");
  EXPECT_EQ(n->pednum, 100);
  EXPECT_EQ(n->notanum_display, "1");
  EXPECT_EQ(n->b_mod, "55");
  EXPECT_EQ(n->b_serie, "1");
  EXPECT_EQ(n->notadata, EncodeDate(2026, 12, 1));
  EXPECT_DOUBLE_EQ(n->notatot, 150.25);
  EXPECT_DOUBLE_EQ(n->pedvalmer, 140.5);
  EXPECT_EQ(n->vencod, 1);
  EXPECT_EQ(n->b7_lojavirtual_id, "V-1");
  EXPECT_EQ(n->A5_loja_id, "C-10");
  EXPECT_EQ(n->ACAO, "A");
  EXPECT_EQ(n->A3_LOJA_ID, "N-1");
  EXPECT_EQ(n->CHNFE, ChaveNFe);
}

TEST_F(DMNotaFi, MovementTypesFollowTheDesignedRules) {
  // Operation 17 and the name TIPO_MOVIMENTO together select the rule row. A row differing in
  // either is ignored.
  GravarParametro(1, 17, "TIPO_MOVIMENTO", RegrasProjetadas);
  TDMNotaFi dm;
  const auto notas = LerNotas(dm, 7);
  std::map<std::pair<std::string, int>, int> esperado;
  for (const TItem& i : Itens) esperado[{i.nota, i.seq}] = i.tipo;
  EXPECT_EQ(Tipos(*notas), esperado);

  // The supervising salesperson's store id, not the item's own column.
  for (const auto& nota : *notas)
    for (const auto& item : *nota->Itens)
      EXPECT_EQ(item->b7_lojavirtual_id, item->notaseq == 1 ? "SUP-2" : "")
          << nota->NOTANUM << "/" << item->notaseq;
}

TEST_F(DMNotaFi, WithoutTheRuleRowEveryItemIs99) {
  const struct {
    const char* caso;
    int operacao;
    const char* nome;
  } casos[] = {{"no row", 0, nullptr},
               {"another operation's row", 21, "TIPO_MOVIMENTO"},
               {"another name", 17, "TIPO_MOVIMENTO_2"}};
  int id = 0;
  for (const auto& c : casos) {
    // Clearing the table each round keeps an earlier case's row from supplying the rule.
    integracao.Exec("delete from PARAMETROS_OPERACAO");
    if (c.nome) GravarParametro(++id, c.operacao, c.nome, RegrasProjetadas);
    TDMNotaFi dm;
    const auto tipos = Tipos(*LerNotas(dm, 7));
    // Nine entries show the items still load. A missing rule gives the default 99, not an error.
    EXPECT_EQ(tipos.size(), 9u) << c.caso;
    for (const auto& [item, tipo] : tipos) EXPECT_EQ(tipo, 99) << c.caso << " " << item.first;
  }
}

TEST_F(DMNotaFi, RuleTextCarryingSQLIsRefusedAndChangesNothing) {
  const auto contar = [&] {
    return ScalarOf(*erpConn, "select count(*) from NOTAPRO").AsInteger();
  };
  // A refused text whose SQL had run would show up as a changed count.
  const int itens = contar();
  for (const char* texto : TextosRecusados) {
    integracao.Exec("delete from PARAMETROS_OPERACAO");
    GravarParametro(1, 17, "TIPO_MOVIMENTO", texto);
    TDMNotaFi dm;
    dm.setConnectionLoja(*integracaoConn);
    dm.setConection(*erpConn);
    dm.cdsNotaFi().SetParam("AN_AK_ID", 7);
    dm.cdsNotaFi().Open();
    try {
      // The rule text is checked when the item dataset is first requested, after the invoices have
      // opened, so the refusal is raised here.
      dm.cdsNotaPro();
      ADD_FAILURE() << "opened with: " << texto;
    } catch (const Exception& e) {
      EXPECT_NE(std::string(e.what()).find("TIPO_MOVIMENTO"), std::string::npos) << e.what();
    }
    EXPECT_EQ(contar(), itens) << texto;
    // The refused text stays stored as written; it is neither cleared nor rewritten.
    EXPECT_EQ(ScalarOf(*integracaoConn, "select PARVALUE from PARAMETROS_OPERACAO").AsString(),
              texto);
  }
}

TEST_F(DMNotaFi, TheQueriesNeedTheERPConnection) {
  TDMNotaFi dm;
  // On a fresh module with no connection set, each of the three accessors throws.
  EXPECT_THROW(dm.cdsNotaFi(), Exception);
  EXPECT_THROW(dm.cdsChaveNFe(), Exception);
  EXPECT_THROW(dm.cdsNotaPro(), Exception);
}

}  // namespace
