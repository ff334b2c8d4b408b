// Operation 2's ERP order rows: header, instalments, items with commission and stock
// counters, status history and queue row, and what stops an order or a run.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "common/uDateTime.h"
#include "common/uVariant.h"
#include "model/uVORNClienteContato.h"
#include "support/uLvArquivoPedidos.h"
#include "support/uProcessoTeste.h"
#include "uRecebePedidoFixture.h"

namespace {

// Summing the date's and the time's Value gives the instant, so Quando(10, 14, 30) is 10/12/2026
// 14:30:00, which the header stores as PEDDATA 10/12/2026 and PEDHORA 1430; seconds are always
// zero.
TDateTime Quando(int pDia, int pHora, int pMinuto) {
  return TDateTime(EncodeDate(2026, 12, pDia).Value + EncodeTime(pHora, pMinuto, 0).Value);
}

// Adds query helpers over the ERP connection and a standard order to RecebePedidoTest; every test
// builds orders, runs Receber and then reads back the rows.
class GravacaoPedidoTest : public RecebePedidoTest {
protected:
  // Returns the first column of the query's scalar as text; a null reads as the empty string,
  // which is why expectations write "" for a column left unset, such as PEDDTEXP.
  std::string Valor(const std::string& pSQL) {
    const Variant v = ScalarOf(*erpConn, pSQL);
    return v.IsNull() ? std::string() : v.AsString();
  }
  // Counts a table's rows; the name is concatenated into the SQL, so callers pass only the fixed
  // table names the tests use.
  int Conta(const std::string& pTabela) {
    return ScalarOf(*erpConn, "select count(*) from " + pTabela).AsInteger();
  }
  // An order of two units of CAN-10 at 10.00, dated 10/12/2026 14:30.
  static std::unique_ptr<TPedido> PedidoComItem(int64_t pNumSite = 1001) {
    auto p = Pedido(pNumSite);
    p->Data = Quando(10, 14, 30);
    // The send date becomes the status history text "11/12/2026 AS 09:05:00" and, for company 415,
    // PEDDTEXP 11/12/2026.
    p->DataEnvio = Quando(11, 9, 5);
    // Quantity 2 at 10.00 of the default product; the reference ComItem returns is dropped here.
    ComItem(*p, 2, 10);
    return p;
  }
};

// --- One order, every row ------------------------------------------------------------------

TEST_F(GravacaoPedidoTest, AnOrderIsWrittenIntoEveryTable) {
  // Batch control on, so the pen's batches reach PEDPROLOTE and take their quantities out of
  // PROLOTE.
  erp.Exec("update CADEMP set CONTR_LOTE = 'S'");
  // Operation 5102 points at text 3, whose two texts land in TXT3 and TXT4, after the coupon in
  // TXT1 and the shipping code in TXT2.
  erp.Exec("update NATOPE set TXTCOD = 3 where NATCOD = '5102'");
  erp.Exec(
      "insert into CADTXT (TXTCOD, TXT1, TXT2) values (3, 'Texto padrão 1', 'Texto padrão 2')");
  // Two batches of 10; the pen's batch quantities 2 and 1 leave L1 at 8 and L2 at 9, with
  // H7_QLOCALSITE kept at 4.
  erp.Exec("insert into PROLOTE (PROCOD, LOTE, QTDE, H7_QLOCALSITE) values (10, 'L1', 10, 4)");
  erp.Exec("insert into PROLOTE (PROCOD, LOTE, QTDE, H7_QLOCALSITE) values (10, 'L2', 10, 4)");
  // The generator sits at 700, so this order takes PEDNUM 701, the number the log and every child
  // row carry.
  erp.Exec("set generator GEN_PEDRESNUM to 700");
  // Setting 25 at "S" turns commission on: with "N" the commission cases below store PCOMI 0.
  Setting(25, "S");
  Setting(253, "2,5");
  Setting(316, "2");
  // SITCOD 4 reaches both the header and a status history row; the header-rules test never sets
  // it, and there PEDSTLOG stays empty.
  Parametro(2, "SITCOD", "4");
  // Becomes USUOPID of the status history row.
  Parametro(2, "USUARIO_VORN", "WEB");
  ValorPadrao("PEDRES", "PEDTAB", "9", false);    // overwritten by the importer's fixed value
  ValorPadrao("PEDRES", "PEDOBS", "LOJA", true);  // forced: wins over it
  ValorPadrao("PEDPRO", "PVALBONI", "1", true);

  auto p = Pedido(1001);
  p->Data = Quando(10, 14, 30);
  p->DataEnvio = Quando(11, 9, 5);
  p->B5_AK_ID = kLoja;
  // Feeds VENCOD 7 and the "Vendedor: 7" suffix of PEDPROCESSO.
  p->VendedorID = "7";
  p->FormaPagamento = "parcelado";
  p->Carteira = "Loja virtual";
  p->Transportadora = "Transportes Sul";
  p->PedCli = "OC-55/1";
  p->ValorFrete = 15;
  // The header discount goes only to VALDESCONT: PEDTOT 59.9 is 5 x 11.46 - 1 + 3 x 1.2 with no
  // 1.5 taken off.
  p->ValorDesconto = 1.5;
  p->CupomDesconto = "NATAL10";
  p->CodigoEnvio = "BR123";
  p->PEDTXT0 = "Entregar à tarde";
  p->Cliente->ContatoEntrega = "@";
  // Two half instalments at 30 and 60 days; each CND90 row also carries PEDNUM 701 and the order's
  // portfolio code 8.
  for (auto [parcela, dias] : {std::pair{1, 30}, {2, 60}}) {
    auto c = std::make_unique<TCnd90>();
    c->PARCELA = parcela;
    c->DIAS = dias;
    c->PERCENT = 50;
    p->Parcelas->Add(std::move(c));
  }
  // A store instalment becomes a CNDLOJA row keyed by FU_ID 1, its value and due date kept as
  // sent.
  auto naLoja = std::make_unique<TCNDLOJA>();
  naLoja->FU_VALOR_PARCELA = 35.76;
  naLoja->FU_DT_VCTO = EncodeDate(2027, 1, 10);
  p->ParcelasNaLoja->Add(std::move(naLoja));
  // 11.456 is stored as PUNIBRUTO 11.46 at the price places; the item discount of 1 spread over 5
  // units gives PUNI 11.46 - 0.20 = 11.26.
  TItemPedido& caneta = ComItem(*p, 5, 11.456);
  caneta.ValorDesconto = 1;
  // The batches cover 3 of the 5 pens: those 3 count in PROSAI and the other 2 in PROPEND.
  for (auto [lote, qtde] : {std::pair{"L1", 2.0}, {"L2", 1.0}}) {
    TLote l;
    l.ProCod = 10;
    l.Lote = lote;
    l.QTDE = qtde;
    l.Validade = EncodeDate(2027, 6, 30);
    caneta.Lotes->push_back(l);
  }
  // Three pencils of product 20 at 1.20 with no batches, so all 3 end up in PROPEND.
  ComItem(*p, 3, 1.2, 20);
  Receber(std::move(p));

  // ASSERT rather than EXPECT, so a failed import stops the test before dozens of column checks
  // fail with it.
  ASSERT_EQ(LogPedidos(),
            std::vector<std::string>{
                "S:Pedido numero 1001 recebido com sucesso, gerado o pedido VORN 701"});
  // The customer code is assigned during the import, so the expected header value is read back
  // from CADCLI.
  const std::string clicod = Valor("select CLICOD from CADCLI");
  const std::vector<std::pair<std::string, std::string>> cabecalho = {
      {"PEDNUM", "701"},
      {"CLICOD", clicod},
      {"B5_AK_ID", "5"},
      {"B5_LOJAVIRTUAL_NUMERO", "LJ1001"},
      {"B5_LOJAVIRTUAL_ENVIADO", "N"},
      {"VENCOD", "7"},
      {"TRACOD", "2"},
      {"BANCOD", "001"},
      {"CNDCOD", "999"},
      {"CARCOD", "8"},
      {"NATCOD", "5102"},
      {"BAIXAEST", "S"},
      {"GERACOMISS", "S"},
      {"GERAIPI", "N"},
      {"GERAFINANC", "S"},
      {"PEDDATA", "10/12/2026"},
      {"PEDHORA", "1430"},
      {"PEDDTEXP", ""},  // only for company 415
      {"PEDPESLIQ", "0.8"},
      {"VALFRETE", "15"},
      {"ENTRASAI", "S"},
      {"ICMSCOMIPI", "S"},  // CLIINS "ISENTO"
      {"B5_INDPRES", "2"},
      {"PEDOBS", "LOJA"},
      {"PEDTAB", "1"},
      {"SITUACAO", "P"},
      {"COBR_BANC", "N"},
      {"PEDTPEXP", "E"},
      {"B5_CONTATO_ENTREGA", ""},  // "@": not sent
      {"VALDESCONT", "1.5"},
      {"PEDTOT", "59.9"},  // 5 x 11.46 (at the price places) - 1 + 3 x 1.2
      {"PEDPROCESSO", "LJ1001 Vendedor: 7"},
      {"PEDCLI", "OC-55/1"},
      {"SITCOD", "4"},
      {"PEDTXT0", "Entregar à tarde"},
      {"TXT1", "Cupom de Desconto: NATAL10"},
      {"TXT2", "Codigo Envio: BR123"},
      {"TXT3", "Texto padrão 1"},
      {"TXT4", "Texto padrão 2"},
      {"TXT5", ""},
      {"ENDENT", "Av. Beira-Mar"},
      {"CIDCODENT", "2"},
      {"UFENT", "SC"},
      {"CEPENT", "88010000"},
      {"B5_CLIUF", "SC"},
      {"B5_CLIINS", ""},
      {"B5_INDIEDEST", "9"},
  };
  // The column name is streamed into the failure message, so a mismatch names its column.
  for (const auto& [coluna, valor] : cabecalho)
    EXPECT_EQ(Valor("select " + coluna + " from PEDRES"), valor) << coluna;

  EXPECT_EQ(Linhas("select PEDNUM, PARCELA, DIAS, PERCENT, CARCOD from CND90 order by PARCELA"),
            (std::vector<std::string>{"701|1|30|50|8", "701|2|60|50|8"}));
  EXPECT_EQ(Linhas("select FU_PEDNUM, FU_VALOR_PARCELA, FU_DT_VCTO, FU_ID from CNDLOJA"),
            (std::vector<std::string>{"701|35.76|10/01/2027|1"}));
  // PUNI: the line discount spread over the quantity; commission of the nearest table.
  EXPECT_EQ(Linhas("select PNUM, PPRO, PREF, PQTD, PUNI, PUNIBRUTO, PDESC, PPEDCLI, PVALBONI, "
                   "PFALTA, DIVERGE, PCOMI, PCUSTO from PEDPRO order by PSEQ"),
            (std::vector<std::string>{
                "701|10|CAN-10|5|11.26|11.46|Caneta azul|551|1|S|0|3|2.5",
                "701|20|LAP-20|3|1.2|1.2|Lápis|551|1|S|0|2.5|0.8",
            }));
  // One PEDPROLOTE row per batch, with its quantity and validity; the manufacturing date was never
  // set and reads empty.
  EXPECT_EQ(Linhas("select PNUM, PPRO, LOTE, QTD, DTVALID, DTFAB, QTDVOL from PEDPROLOTE order by "
                   "LOTE"),
            (std::vector<std::string>{"701|10|L1|2|30/06/2027||1", "701|10|L2|1|30/06/2027||1"}));
  EXPECT_EQ(Linhas("select LOTE, QTDE, H7_QLOCALSITE from PROLOTE order by LOTE"),
            (std::vector<std::string>{"L1|8|4", "L2|9|4"}));
  // Two of the five pens left without a batch, and the pencils (no batches) all pending.
  EXPECT_EQ(Linhas("select PROCOD, PROSAI, PROPEND from CADPRO order by PROCOD"),
            (std::vector<std::string>{"10|3|2", "20|0|3"}));
  const std::vector<std::string> historico =
      Linhas("select PEDNUM, SITCOD, USUOPID, OBSERVACAO from PEDSTLOG");
  // The observation is built from DataEnvio, not from the order date.
  EXPECT_EQ(historico, std::vector<std::string>{
                           "701|4|WEB|11/12/2026 AS 09:05:00 -> TRANSMITIDO PELO VENDEDOR"});
  // DATAHORA is written at import time, so only its presence is checked.
  EXPECT_FALSE(Valor("select DATAHORA from PEDSTLOG").empty());
  EXPECT_EQ(Linhas("select Y6_PEDNUM from PEDRES_FILA"), std::vector<std::string>{"701"});
  // Today's date is formatted through Variant so both sides use the same text form.
  EXPECT_EQ(Valor("select Y6_DATA from PEDRES_FILA"), Variant(Date()).AsString());
}

// --- Header rules ---------------------------------------------------------------------------

TEST_F(GravacaoPedidoTest, HeaderRulesByOrderKindCompanyAndStore) {
  // Preparar changes the databases before the order, Mudar changes the order, Loja is the store
  // passed to Receber, and Esperado lists only the columns the case is about; either function may
  // be empty.
  struct TCaso {
    const char* Nome;
    std::function<void()> Preparar;
    std::function<void(TPedido&)> Mudar;
    int Loja;
    std::vector<std::pair<std::string, std::string>> Esperado;  // PEDRES column -> value
  } casos[] = {
      {"normal sale in state", {}, {}, kLoja, {{"NATCOD", "5102"}}},
      {"normal sale out of state",
       {},
       [](TPedido& p) { p.Cliente->UF = "PR"; },
       kLoja,
       {{"NATCOD", "6102"}}},
      {"sample in state",
       {},
       [](TPedido& p) { p.PedidoDeAmostra = true; },
       kLoja,
       {{"NATCOD", "5911"}}},
      {"sample out of state",
       {},
       [](TPedido& p) {
         p.PedidoDeAmostra = true;
         p.Cliente->UF = "RS";
       },
       kLoja,
       {{"NATCOD", "6911"}, {"BAIXAEST", ""}}},  // no NATOPE row: flags left empty
      {"gift before sample",
       {},
       [](TPedido& p) {
         // With sample and gift both set the result is 5910, the gift's operation, so gift is
         // tested before sample.
         p.PedidoDeAmostra = true;
         p.PedidoDeBrinde = true;
       },
       kLoja,
       {{"NATCOD", "5910"}}},
      {"company 442, simple shipment, TXT2 SIMPLES REMESSA",
       [this] { erp.Exec("update CADEMP set EMPCOD = 442"); },
       [](TPedido& p) {
         p.PedidoDeSimplesRemessa = true;
         // Exactly "SIMPLES REMESSA" gives 5949.03; the next case's "Simples remessa" gives 5949,
         // so the text must match in case too.
         p.TXT2 = "SIMPLES REMESSA";
       },
       kLoja,
       {{"NATCOD", "5949.03"}, {"TXT2", "SIMPLES REMESSA"}}},
      {"company 442, other TXT2",
       [this] { erp.Exec("update CADEMP set EMPCOD = 442"); },
       [](TPedido& p) {
         p.PedidoDeSimplesRemessa = true;
         p.TXT2 = "Simples remessa";
       },
       kLoja,
       {{"NATCOD", "5949"}}},
      {"company 415 dispatch date",
       [this] { erp.Exec("update CADEMP set EMPCOD = 415"); },
       {},
       kLoja,
       {{"PEDDTEXP", "11/12/2026"}}},
      {"future sale, delivery",
       {},
       [](TPedido& p) { p.PedidoDeVendaFutura = true; },
       kLoja,
       {{"NATCOD", "5922"}}},
      {"gift out of state",
       {},
       [](TPedido& p) {
         p.PedidoDeBrinde = true;
         p.Cliente->UF = "PR";
       },
       kLoja,
       {{"NATCOD", "6910"}}},
      {"future sale out of state",
       {},
       [](TPedido& p) {
         p.PedidoDeVendaFutura = true;
         p.Cliente->UF = "PR";
       },
       kLoja,
       {{"NATCOD", "6922"}}},
      {"future delivery in state",
       {},
       [](TPedido& p) { p.PedidoDeEntregaFutura = true; },
       kLoja,
       {{"NATCOD", "5117"}}},
      {"future delivery out of state",
       {},
       [](TPedido& p) {
         p.PedidoDeEntregaFutura = true;
         p.Cliente->UF = "PR";
       },
       kLoja,
       {{"NATCOD", "6117"}}},
      {"company 442, simple shipment out of state, TXT2 SIMPLES REMESSA",
       [this] { erp.Exec("update CADEMP set EMPCOD = 442"); },
       [](TPedido& p) {
         p.PedidoDeSimplesRemessa = true;
         p.TXT2 = "SIMPLES REMESSA";
         p.Cliente->UF = "PR";
       },
       kLoja,
       {{"NATCOD", "6949.03"}}},
      {"company 442, simple shipment out of state, other TXT2",
       [this] { erp.Exec("update CADEMP set EMPCOD = 442"); },
       [](TPedido& p) {
         p.PedidoDeSimplesRemessa = true;
         p.Cliente->UF = "PR";
       },
       kLoja,
       {{"NATCOD", "6949"}}},
      {"bonus simple shipment out of state",
       {},
       [](TPedido& p) {
         p.PedidoDeSimplesRemessaBonificada = true;
         p.Cliente->UF = "PR";
       },
       kLoja,
       {{"NATCOD", "6949"}}},
      {"coupon and shipping code after TXT1 and TXT2",
       {},
       [](TPedido& p) {
         p.TXT1 = "um";
         p.TXT2 = "dois";
         p.CupomDesconto = "C1";
         p.CodigoEnvio = "E1";
       },
       kLoja,
       {{"TXT3", "Cupom de Desconto: C1"}, {"TXT4", "Codigo Envio: E1"}}},
      {"all eight slots taken",
       {},
       [](TPedido& p) {
         // All eight text slots are taken, so the coupon finds no free one and TXT8 keeps its "x".
         for (std::string* t :
              {&p.TXT1, &p.TXT2, &p.TXT3, &p.TXT4, &p.TXT5, &p.TXT6, &p.TXT7, &p.TXT8})
           *t = "x";
         p.CupomDesconto = "C1";
       },
       kLoja,
       {{"TXT8", "x"}}},
      {"store 18 process text",
       {},
       [](TPedido& p) { p.NumeroDoPedidoNaLoja = "PG-9"; },
       18,
       {{"PEDPROCESSO", "PG-9"}, {"B5_LOJAVIRTUAL_NUMERO", "PG-9"}}},
      {"store 12 process text", {}, {}, 12, {{"PEDPROCESSO", "LJLJ1001"}}},
      {"payment term through the store's wording",
       [this] { loja.Exec("insert into DEPARA_CND values (1, 'Boleto 30 dias', 'Parcelado')"); },
       [](TPedido& p) { p.FormaPagamento = "BOLETO 30 DIAS"; },
       kLoja,
       {{"CNDCOD", "999"}}},
      {"gift with its own payment term and portfolio",
       [this] {
         Parametro(2, "CNDPGTO_BONIFICADO", "1");
         Parametro(2, "CARTEIRA_BONIFICADO", "8");
       },
       [](TPedido& p) {
         p.PedidoDeBrinde = true;
         p.FormaPagamento = "Parcelado";
         p.Carteira = "Padrao";
       },
       kLoja,
       {{"CNDCOD", "1"}, {"CARCOD", "8"}, {"NATCOD", "5910"}}},
      {"999 without instalment plan",
       {},
       [](TPedido& p) { p.FormaPagamento = "Parcelado"; },
       kLoja,
       {{"CNDCOD", "999"}}},
      {"no SITCOD", {}, {}, kLoja, {{"SITCOD", ""}}},
  };
  // Each case gets its own site number, starting at 5001.
  int64_t numero = 5000;
  for (const TCaso& c : casos) {
    SCOPED_TRACE(c.Nome);
    // Clearing per case leaves one PEDRES row, so the column reads need no key.
    for (const char* tabela : {"PEDRES", "PEDPRO", "CND90", "CADCLI", "PEDSTLOG", "PEDRES_FILA"})
      erp.Exec(std::string("delete from ") + tabela);
    // Company back to 1, since some cases' Preparar switches it to 442 or 415 and the next case
    // must not inherit that.
    erp.Exec("update CADEMP set EMPCOD = 1");
    loja.Exec("delete from DEPARA_CND");
    loja.Exec("delete from PARAMETROS_OPERACAO");
    loja.Exec("delete from LOGTAREFA");
    if (c.Preparar) c.Preparar();
    auto p = PedidoComItem(++numero);
    // Set before Mudar, so the store 18 case can override it, while store 12 shows it prefixed
    // again as "LJLJ1001".
    p->NumeroDoPedidoNaLoja = "LJ1001";
    if (c.Mudar) c.Mudar(*p);
    Receber(std::move(p), c.Loja);
    const std::vector<std::string> log = LogPedidos();
    ASSERT_EQ(log.size(), 1u);
    // rfind at position 0 returns 0 only when the log entry starts with the text, which makes this
    // a prefix test.
    EXPECT_EQ(log[0].rfind("S:Pedido numero ", 0), 0u) << log[0];
    for (const auto& [coluna, valor] : c.Esperado)
      EXPECT_EQ(Valor("select " + coluna + " from PEDRES"), valor) << coluna;
    // No case adds instalments, and SITCOD is never set in this test, so both tables must stay
    // empty.
    EXPECT_EQ(Conta("CND90"), 0);
    EXPECT_EQ(Conta("PEDSTLOG"), 0);
  }
}

// An order time of exactly 00:00 is taken as no time at all, and the clock at import replaces it
// while the date stays.
TEST_F(GravacaoPedidoTest, AMidnightOrderTimeBecomesTheCurrentTime) {
  auto p = PedidoComItem();
  p->Data = Quando(10, 0, 0);
  // Reading the clock before and after the import brackets it, so the test still passes when the
  // minute turns during the run.
  const std::string antes = FormatDateTime("hhnn", Now());
  Receber(std::move(p));
  const std::string depois = FormatDateTime("hhnn", Now());
  const std::string hora = Valor("select PEDHORA from PEDRES");
  EXPECT_TRUE(hora == antes || hora == depois) << hora;
  EXPECT_EQ(Valor("select PEDDATA from PEDRES"), "10/12/2026");
}

TEST_F(GravacaoPedidoTest, AnOrderNumberAlreadyQueuedGetsNoSecondQueueRow) {
  // Queue row 90 already holds 41, the number the generator gives next, so the import must not add
  // a second row for it.
  erp.Exec("set generator GEN_PEDRESNUM to 40");
  erp.Exec("insert into PEDRES_FILA (Y6_ID, Y6_PEDNUM, Y6_DATA) values (90, 41, '2026-01-01')");
  // SITCOD "0" writes no status history row.
  Parametro(2, "SITCOD", "0");
  Receber(PedidoComItem());
  EXPECT_EQ(Valor("select PEDNUM from PEDRES"), "41");
  EXPECT_EQ(Linhas("select Y6_ID, Y6_PEDNUM from PEDRES_FILA"), std::vector<std::string>{"90|41"});
  EXPECT_EQ(Conta("PEDSTLOG"), 0);
}

// The header takes the customer's columns as the ERP's table keeps them, what its triggers
// set on the insert of a new customer and on the update of a known one included.
// What BEFORE and AFTER triggers of the customer table write reaches the header, for a new
// customer (first order) and for the same one, now known and updated (second order).
TEST_F(GravacaoPedidoTest, TheHeaderTakesTheCustomerAsTheTableKeepsIt) {
  const struct {
    const char* Nome;
    std::vector<std::string> Gatilhos;
    std::vector<std::string> Pedidos;  // B5_INDPRES|B5_ISUF_SUFRAMA, by order
  } casos[] = {
      {"before insert and before update",
       {"create trigger CADCLI_T1 for CADCLI before insert as begin new.A5_MODELO = '65'; "
        "new.SUFRAMA = 'SF-NOVO'; end",
        "create trigger CADCLI_T2 for CADCLI before update as begin new.SUFRAMA = "
        "'SF-ALTERADO'; end"},
       {"4|SF-NOVO", "4|SF-ALTERADO"}},
      {"after insert",
       {"create trigger CADCLI_T1 for CADCLI after insert as begin update CADCLI set "
        "A5_MODELO = '65', SUFRAMA = 'SF-DEPOIS' where CLICOD = new.CLICOD; end"},
       {"4|SF-DEPOIS", "4|SF-DEPOIS"}},
      {"after update",
       {"create trigger CADCLI_T1 for CADCLI after update as begin if (new.SUFRAMA is distinct "
        "from 'SF-DEPOIS') then update CADCLI set A5_MODELO = '65', SUFRAMA = 'SF-DEPOIS' where "
        "CLICOD = new.CLICOD; end"},
       {"2|", "4|SF-DEPOIS"}},
  };
  // In the after-update case the first order only inserts, so nothing fires and it keeps "2|"; the
  // second order's update fires the trigger, and its "is distinct from" test stops the trigger's
  // own update from firing it again.
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Nome);
    for (const char* tabela : {"PEDRES", "PEDPRO", "CADCLI", "PEDRES_FILA"})
      erp.Exec(std::string("delete from ") + tabela);
    // Triggers of the previous case are looked up in RDB$TRIGGERS first, so only ones that exist
    // are dropped.
    for (const char* gatilho : {"CADCLI_T1", "CADCLI_T2"})
      if (Valor(std::string("select count(*) from RDB$TRIGGERS where RDB$TRIGGER_NAME = '") +
                gatilho + "'") == "1")
        erp.Exec(std::string("drop trigger ") + gatilho);
    for (const std::string& gatilho : c.Gatilhos) erp.Exec(gatilho);
    // Both orders go in one run, so the second finds the customer the first created and updates
    // it.
    TList<TPedido> lista;
    lista.push_back(PedidoComItem(1001));  // a new customer
    lista.push_back(PedidoComItem(1002));  // the same one, now known, with a new phone
    lista.back()->Cliente->Telefone = "4899990000";
    Receber(std::move(lista));
    // Triggers that set A5_MODELO to '65' turn B5_INDPRES from 2 to 4; the header must show what
    // the table holds after them, not what the importer sent.
    EXPECT_EQ(Linhas("select B5_INDPRES, B5_ISUF_SUFRAMA from PEDRES order by PEDNUM"), c.Pedidos)
        << ::testing::PrintToString(LogPedidos());
  }
}

// Each table of the order refusing its row (a trigger raising) fails the order with the
// message of its step and leaves nothing of it: no order rows, no customer, no contact.
TEST_F(GravacaoPedidoTest, ATableRefusingItsRowFailsTheOrderWithItsStepsMessage) {
  const struct {
    const char* Tabela;
    std::string Inicio;  // the log line's text up to the database's message; P the PEDNUM
  } casos[] = {
      {"CADCLI", "ResolveCliente -> Não foi possível incluir/alterar o cliente: \r"},
      {"CADCLICONTATO", "ResolveCliente -> Não foi incluir a lista de contatos do cliente: \r"},
      {"PEDRES",
       "Erro ao salvar Tabela PedPro para pedido N: P\r\rErro ao salvar Tabela PedRes para "
       "pedido N: P\r\r"},
      {"CND90", "Erro ao salvar Tabela PedPro para pedido N: P\r\rErro ao salvar Tabela CND90 para "
                "pedido N: P\r\r"},
      {"CNDLOJA",
       "Erro ao salvar Tabela PedPro para pedido N: P\r\rErro ao salvar Tabela CNDLoja para "
       "pedido N: P\r\r"},
      {"PEDPRO",
       "Erro ao salvar Tabela PedPro para pedido N: P\r\rErro ao salvar Item CAN-10 - Produto "
       "10\r\r"},
      {"PEDSTLOG", ""},
      {"PEDRES_FILA", ""},
  };
  // SITCOD set so a status history row is attempted and its refusing trigger is reached.
  Parametro(2, "SITCOD", "4");
  erp.Exec("create exception RECUSADA 'linha recusada'");
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Tabela);
    loja.Exec("delete from LOGTAREFA");
    // The trigger refuses every insert into the case's table with the RECUSADA message, and is
    // dropped again right after this order.
    erp.Exec(std::string("create trigger RECUSA for ") + c.Tabela +
             " before insert as begin exception RECUSADA; end");
    auto p = PedidoComItem(1001);
    p->FormaPagamento = "Parcelado";  // term 999: the instalment plan goes to CND90
    auto parcela = std::make_unique<TCnd90>();
    parcela->PARCELA = 1;
    parcela->DIAS = 30;
    parcela->PERCENT = 100;
    p->Parcelas->Add(std::move(parcela));
    auto naLoja = std::make_unique<TCNDLOJA>();
    naLoja->FU_VALOR_PARCELA = 20;
    naLoja->FU_DT_VCTO = Quando(20, 0, 0);
    p->ParcelasNaLoja->Add(std::move(naLoja));
    // A contact, so the import also inserts into CADCLICONTATO and that table's case has a row to
    // refuse.
    auto contato = std::make_unique<TVORNClienteContato>();
    contato->X5_CONTATO = "Rita";
    p->Cliente->ListaDeContatos->Add(std::move(contato));
    Receber(std::move(p));
    erp.Exec("drop trigger RECUSA");

    // gen_id with step 0 reads the generator without moving it, giving the number the failed order
    // took.
    const std::string pedNum = Valor("select gen_id(GEN_PEDRESNUM, 0) from RDB$DATABASE");
    std::string inicio = "N:ERRO NO PEDIDO 1001: " + c.Inicio;
    // Each "N: P" has its P, three characters in, replaced by the order number, so with the
    // generator at 1 it reads "N: 1"; the search resumes at the replacement.
    for (size_t n = inicio.find("N: P"); n != std::string::npos; n = inicio.find("N: P", n))
      inicio.replace(n + 3, 1, pedNum);
    const std::vector<std::string> log = LogPedidos();
    ASSERT_EQ(log.size(), 1u) << ::testing::PrintToString(log);
    EXPECT_EQ(log[0].rfind(inicio, 0), 0u) << log[0];
    // The database's message must come after the expected start; for PEDSTLOG and PEDRES_FILA only
    // the general prefix and this message are required.
    EXPECT_NE(log[0].find("linha recusada", inicio.size()), std::string::npos) << log[0];
    // Every table, customer and contact included, must be empty: the whole order is undone, not
    // just the refused step.
    for (const char* tabela : {"PEDRES", "PEDPRO", "CND90", "CNDLOJA", "PEDSTLOG", "PEDRES_FILA",
                               "CADCLI", "CADCLICONTATO"})
      EXPECT_EQ(Conta(tabela), 0) << tabela;
    // The stock counters must be back at zero as well.
    EXPECT_EQ(Valor("select PROSAI + PROPEND from CADPRO where PROCOD = 10"), "0");
  }
}

// --- Items ----------------------------------------------------------------------------------

// The product rows are read a batch at a time: each item must still get its own product's
// columns, in item order, with a product repeated and more products than one batch holds.
TEST_F(GravacaoPedidoTest, EveryItemGetsItsOwnProductsColumnsAndKey) {
  // 22 products with cost c / 10, then 101 again and the fixture's 10, for 24 items.
  std::vector<int> produtos;
  for (int c = 101; c <= 122; ++c) {
    Produto(c, "REF" + std::to_string(c), "Nome " + std::to_string(c), c / 10.0, 0, 0);
    produtos.push_back(c);
  }
  produtos.push_back(101);
  produtos.push_back(10);
  auto p = Pedido(1001);
  for (int c : produtos) ComItem(*p, 1, 5, c);
  Receber(std::move(p));

  std::vector<std::string> esperado;
  for (int c : produtos) {
    const std::string n = std::to_string(c);
    // Product 10 is the fixture's pen, cost 2.5; the others expect their own cost, such as 10.1
    // for 101.
    esperado.push_back(c == 10 ? "10|CAN-10|Caneta azul|2.5"
                               : n + "|REF" + n + "|Nome " + n + "|" + FloatToStrDot(c / 10.0));
  }
  EXPECT_EQ(Linhas("select PPRO, PREF, PDESC, PCUSTO from PEDPRO order by PSEQ"), esperado);
  // The item keys are one block of consecutive values.
  EXPECT_EQ(Valor("select max(PSEQ) - min(PSEQ) + 1 from PEDPRO"), std::to_string(produtos.size()));
  // An equal distinct count means no key repeats, so the block holds exactly one key per item.
  EXPECT_EQ(Valor("select count(distinct PSEQ) from PEDPRO"), std::to_string(produtos.size()));
}

// With 3 units at 10 and a discount of 3, spreading gives PUNI 10 - 3 / 3 = 9 and keeps PUNIBRUTO
// 10, while folding into the price sets both to 9.
TEST_F(GravacaoPedidoTest, ItemPricesAndCommission) {
  struct TCaso {
    const char* Nome;
    std::vector<std::pair<std::string, std::string>> Parametros;
    std::string Comissao25;  // ERP setting 25
    double Qtd, Preco, Desconto;
    std::string Esperado;  // PUNI|PUNIBRUTO|PCOMI
  } casos[] = {
      {"discount folded into the price", {{"INCLUIR_DESCONTO_PRECO", "S"}}, "N", 3, 10, 3, "9|9|0"},
      {"discount spread over the quantity", {}, "N", 3, 10, 3, "9|10|0"},
      {"nearest table", {}, "S", 1, 11.5, 0, "11.5|11.5|3"},
      {"above every table: the nearest", {}, "S", 1, 13, 0, "13|13|3"},
      {"tie keeps the lower table", {}, "S", 1, 11, 0, "11|11|5"},
      {"below the lowest table: the default", {}, "S", 1, 9.99, 0, "9.99|9.99|2.5"},
      {"commission off", {}, "N", 1, 11.5, 0, "11.5|11.5|0"},
  };
  Setting(253, "2,5");
  Setting(316, "2");
  int64_t numero = 6000;
  for (const TCaso& c : casos) {
    SCOPED_TRACE(c.Nome);
    erp.Exec("delete from PEDPRO");
    // Parameters cleared per case so INCLUIR_DESCONTO_PRECO reaches only its own case.
    loja.Exec("delete from PARAMETROS_OPERACAO");
    loja.Exec("delete from LOGTAREFA");
    for (const auto& [nome, valor] : c.Parametros) Parametro(2, nome, valor);
    Setting(25, c.Comissao25);
    auto p = Pedido(++numero);
    // ComItem returns the item, so its discount is set in place.
    ComItem(*p, c.Qtd, c.Preco).ValorDesconto = c.Desconto;
    Receber(std::move(p));
    EXPECT_EQ(Linhas("select PUNI, PUNIBRUTO, PCOMI from PEDPRO"),
              std::vector<std::string>{c.Esperado})
        << ::testing::PrintToString(LogPedidos());
  }
}

TEST_F(GravacaoPedidoTest, AnInactiveProductIsRefusedOnlyWhenTheSettingSaysSo) {
  erp.Exec("update CADPRO set INATIVO = 'S' where PROCOD = 10");
  // By default an inactive product is still accepted.
  Receber(PedidoComItem(1001));
  EXPECT_EQ(Conta("PEDPRO"), 1);

  Parametro(2, "ACEITA_PRODUTO_INATIVO", "N");
  loja.Exec("delete from LOGTAREFA");
  // With ACEITA_PRODUTO_INATIVO at "N" the same product is refused and PEDPRO keeps the first
  // order's one row.
  Receber(PedidoComItem(1002));
  EXPECT_EQ(Conta("PEDPRO"), 1);
  const std::vector<std::string> log = LogPedidos();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("O produto [CAN-10] está inativo"), std::string::npos) << log[0];
}

// --- What fails an order, and what ends a run -------------------------------------------------

TEST_F(GravacaoPedidoTest, AFailingOrderLeavesNoRowAndNoCounterChanged) {
  struct TCaso {
    const char* Nome;
    std::function<void(TPedido&)> Mudar;
    std::string Mensagem;  // part of the log line
  } casos[] = {
      {"third item of a product the ERP lacks",
       [](TPedido& p) {
         // Product 99 is missing from the ERP, and it is the third item, so the items before it
         // were processed first.
         ComItem(p, 1, 5, 20);
         ComItem(p, 1, 5, 99);
       },
       "\r\rO produto [REF99] (código 99) não está cadastrado no VORNCorp"},
      {"item without product", [](TPedido& p) { ComItem(p, 1, 5, 20).Produto.reset(); },
       "O item 2 do pedido não tem produto"},
      {"zero quantity", [](TPedido& p) { ComItem(p, 0, 5, 20); },
       "O item LAP-20 tem quantidade 0; a quantidade deve ser maior que zero"},
      {"negative quantity", [](TPedido& p) { ComItem(p, -1, 5, 20); },
       "a quantidade deve ser maior que zero"},
      {"quantity not a number",
       [](TPedido& p) { ComItem(p, std::numeric_limits<double>::quiet_NaN(), 5, 20); },
       "a quantidade deve ser maior que zero"},
      {"unknown payment term", [](TPedido& p) { p.FormaPagamento = "Cheque"; },
       "Erro ao salvar Tabela PedPro para pedido N: "},
      {"unknown payment term on a gift with its own",
       [](TPedido& p) {
         p.PedidoDeBrinde = true;
         p.FormaPagamento = "Cheque";
       },
       "Condição de pagamento [CHEQUE] não localizada"},
      {"unknown portfolio", [](TPedido& p) { p.Carteira = "Atacado"; },
       "Carteira Atacado não localizada no VORN-Corp"},
      {"salesperson missing from CADVEN, commissions off", [](TPedido& p) { p.VendedorID = "77"; },
       "Codigo do venddedor não localizado"},
  };
  // A batch of 10 that each bad order draws 2 from; seeing 10 afterwards shows the draw was
  // undone.
  erp.Exec("update CADEMP set CONTR_LOTE = 'S'");
  erp.Exec("insert into PROLOTE (PROCOD, LOTE, QTDE) values (10, 'L1', 10)");
  // With a gift's own term configured, the gift case fails on its own lookup with "Condição de
  // pagamento [CHEQUE] não localizada" instead of the normal term's error.
  Parametro(2, "CNDPGTO_BONIFICADO", "1");
  int64_t numero = 7000;
  for (const TCaso& c : casos) {
    SCOPED_TRACE(c.Nome);
    loja.Exec("delete from LOGTAREFA");
    // Only the good order's customer remains after the run, which the CPF check relies on.
    erp.Exec("delete from CADCLI");
    auto ruim = PedidoComItem(++numero);
    TLote lote;
    lote.ProCod = 10;
    lote.Lote = "L1";
    lote.QTDE = 2;
    ruim->Itens->Items[0]->Lotes->push_back(lote);
    c.Mudar(*ruim);
    auto bom = PedidoComItem(++numero);
    // Its own CPF tells the good order's customer apart from the bad one's.
    bom->Cliente->CPF = "98765432100";
    TList<TPedido> lista;
    lista.push_back(std::move(ruim));
    lista.push_back(std::move(bom));
    // The bad order goes first, so the good one shows a failure does not end the run.
    Receber(std::move(lista));

    const std::vector<std::string> log = LogPedidos();
    ASSERT_EQ(log.size(), 2u);
    // The bad order took the earlier of the two numbers.
    EXPECT_EQ(log[0].rfind("N:ERRO NO PEDIDO " + std::to_string(numero - 1) + ": ", 0), 0u);
    EXPECT_NE(log[0].find(c.Mensagem), std::string::npos) << log[0];
    EXPECT_EQ(log[1].rfind("S:Pedido numero " + std::to_string(numero), 0), 0u) << log[1];
    // Only the good order's rows and counters.
    const std::string pedNum = Valor("select max(PEDNUM) from PEDRES");
    EXPECT_EQ(Conta("PEDRES"), 1);
    EXPECT_EQ(Valor("select count(*) from PEDPRO where PNUM <> " + pedNum), "0");
    EXPECT_EQ(Conta("PEDPROLOTE"), 0);
    EXPECT_EQ(Valor("select count(*) from PEDRES_FILA where Y6_PEDNUM <> " + pedNum), "0");
    EXPECT_EQ(Valor("select CLICGC from CADCLI"), "98765432100");
    EXPECT_EQ(Valor("select QTDE from PROLOTE"), "10");
    // Rows and counters of the good order are cleared so the next case counts only its own.
    erp.Exec("delete from PEDRES");
    erp.Exec("delete from PEDPRO");
    erp.Exec("delete from PEDRES_FILA");
    erp.Exec("update CADPRO set PROSAI = 0, PROPEND = 0");
  }
}

TEST_F(GravacaoPedidoTest, ACarrierTheERPLacksFailsTheHeader) {
  // An existing customer that is not updated keeps the store's carrier text unchecked, so the
  // header's own lookup is the one that refuses it.
  erp.Exec("insert into CADCLI (CLICOD, CLICGC, CLINOME, TRACOD) values (40, '12345678909', "
           "'CLIENTE', 1)");
  // With customer updates off, the known customer keeps its data, so the header's carrier lookup
  // is what meets "Jato".
  Parametro(2, "ALTERAR_CLIENTE_VENDA", "N");
  auto p = PedidoComItem();
  p->Transportadora = "Jato";
  Receber(std::move(p));
  const std::vector<std::string> log = LogPedidos();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0],
            "N:ERRO NO PEDIDO 1001: Não foi localizada no vorn-corp a transportadora [Jato]");
  EXPECT_EQ(Conta("PEDRES"), 0);

  // Without a carrier, the customer's.
  loja.Exec("delete from LOGTAREFA");
  Receber(PedidoComItem(1002));
  // PedidoComItem sets no carrier, so the header takes the customer's carrier 1.
  EXPECT_EQ(Valor("select TRACOD from PEDRES"), "1");
}

// --- End to end -----------------------------------------------------------------------------

TEST_F(GravacaoPedidoTest, ATaskRunImportsOrdersOfEveryKind) {
  {
    // The worker reads this file, so the sections point it at the test's own databases.
    std::ofstream ini(home / "Connection.INI", std::ios::app);
    WriteConnectionSections(ini, erp, loja);
  }
  // An empty name is the plain sale; every other name goes into the JSON as a flag set to true.
  const char* tipos[] = {"",
                         "PedidoDeBrinde",
                         "PedidoDeAmostra",
                         "PedidoDeSimplesRemessa",
                         "PedidoDeSimplesRemessaBonificada",
                         "PedidoDeVendaFutura",
                         "PedidoDeEntregaFutura"};
  std::string json = "[";
  int64_t numero = 8000;
  for (const char* tipo : tipos) {
    // A comma before each object but the first keeps the array valid.
    if (numero > 8000) json += ",";
    ++numero;
    json += R"({"NumSite": )" + std::to_string(numero) + R"(, "NumeroDoPedidoNaLoja": "W)" +
            std::to_string(numero) +
            R"(", "FormaPagamento": "A vista", "Data": "2026-12-10 10:15:00",)" +
            (*tipo ? std::string("\"") + tipo + "\": true," : std::string()) +
            R"("Itens": [{"ProCod": 10, "ProRef": "CAN-10", "QTD": 2, "ValorUnitario": 10}],
               "Cliente": {"Nome": "Ana Souza", "CPF": "11122233344", "FisJur": "F",
                           "Cep": "88101000", "Cidade": "São José", "UF": "SC",
                           "EntCidade": "", "EntUF": ""}})";
  }
  json += "]";
  Gravar(home / TLvArquivoPedidos::ArquivoPedidos, json);
  // The worker runs as a separate process for task 1, with its home given through the environment.
  TProcessoTeste processo(VARNHOLT_PEDIDO_WORKER, {"TAREFA", "1"},
                          {"VARNHOLT_HOME=" + home.string()});
  const TProcessoTeste::TFim fim = processo.Aguardar();
  // A signal death leaves no meaningful exit code, so it is ruled out first.
  ASSERT_FALSE(fim.PorSinal) << fim.Saida;
  EXPECT_EQ(fim.Codigo, 0) << fim.Saida;

  // Both simple shipments get 5949, since the company is not 442, and every order keeps the 10:15
  // of its date.
  EXPECT_EQ(Linhas("select B5_LOJAVIRTUAL_NUMERO, NATCOD, PEDHORA from PEDRES order by PEDNUM"),
            (std::vector<std::string>{"W8001|5102|1015", "W8002|5910|1015", "W8003|5911|1015",
                                      "W8004|5949|1015", "W8005|5949|1015", "W8006|5922|1015",
                                      "W8007|5117|1015"}))
      << ::testing::PrintToString(LogPedidos());
  EXPECT_EQ(Conta("PEDPRO"), 7);
  EXPECT_EQ(Conta("PEDRES_FILA"), 7);
  // Seven orders with one CPF leave a single customer.
  EXPECT_EQ(Conta("CADCLI"), 1);
  // Only the normal sale's CFOP moves stock here.
  EXPECT_EQ(Valor("select PROPEND from CADPRO where PROCOD = 10"), "2");
}

}  // namespace
