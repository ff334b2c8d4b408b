/*
 * Runs tests on the ERP model's database lookups and object-copy helpers, each against its own
 * ERP-schema database. The ConsultasERP fixture opens a connection in SetUp. Each test inserts
 * rows with db.Exec, calls the function under test through conn, and checks the result against a
 * table of cases. PreencheProdutoTeste adds fixed manufacturer, group, subgroup, product and store
 * rows, and builds the product query by filling the %C1% placeholder. The copy tests fill every
 * writable property through class metadata, copy the record, and compare each property with either
 * the original or a newly built record.
 */
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/uException.h"
#include "data/uClientDataSet.h"
#include "data/uCustomAttributes.h"
#include "data/uDBConnection.h"
#include "model/uCliente.h"
#include "model/uFuncoesConsultas.h"
#include "model/uPedido.h"
#include "model/uProduto.h"
#include "support/uTestDatabase.h"

namespace {

// Gives each test a fresh ERP-schema database. conn is opened only in SetUp, so it is valid inside
// test bodies, and any derived fixture must call ConsultasERP::SetUp before it uses conn.
class ConsultasERP : public ::testing::Test {
protected:
  void SetUp() override { conn = db.Connect(); }

  // Declared before conn, so the database is built before the connection and destroyed after it,
  // because members are destroyed in reverse order.
  TTestDatabase db{TTestSchema::Erp};
  std::unique_ptr<TDBConnection> conn;
};

// The expected value is the server's current_date read through the one-row rdb$database table and
// cut to a date with DateOf. So dbDate must match the server's clock, not the client's, and must
// never be an empty date.
TEST_F(ConsultasERP, DbDateIsTheServersDate) {
  const Variant servidor = ScalarOf(*conn, "select current_date from rdb$database");
  EXPECT_EQ(dbDate(*conn), DateOf(servidor.AsDateTime()));
  EXPECT_FALSE(dbDate(*conn).IsEmpty());
}

TEST_F(ConsultasERP, CityNameByCode) {
  db.Exec("insert into CADCID (CIDCOD, CIDNOME) values (3550308, 'SÃO PAULO')");
  db.Exec("insert into CADCID (CIDCOD, CIDNOME) values (4106902, 'CURITIBA')");
  db.Exec("insert into CADCID (CIDCOD, CIDNOME) values (1, null)");
  // Code 1 has a row with a null CIDNOME, and codes 999 and 0 have no row at all. All three must
  // give an empty string rather than throw.
  const struct {
    int64_t codigo;
    const char* nome;
  } casos[] = {{3550308, "SÃO PAULO"}, {4106902, "CURITIBA"}, {1, ""}, {999, ""}, {0, ""}};
  // The streamed code names the failing case in the test output.
  for (const auto& c : casos) EXPECT_EQ(GetCidNome(c.codigo, *conn), c.nome) << c.codigo;
}

// Product 1 has PRODISP 10 and four batches: A unblocked with 3, B with a null LOTEBLOQ and 4, C
// blocked ('S') with 50, and D unblocked with a null quantity. Product 2 has only blocked batches,
// and product 3 has none.
TEST_F(ConsultasERP, StockBalanceByBatchOption) {
  db.Exec("insert into CADPRO (PROCOD, PRODISP) values (1, 10)");
  db.Exec("insert into PROLOTE (PROCOD, LOTE, LOTEBLOQ, H7_QLOCALSITE) values (1, 'A', 'N', 3)");
  db.Exec("insert into PROLOTE (PROCOD, LOTE, LOTEBLOQ, H7_QLOCALSITE) values (1, 'B', null, 4)");
  db.Exec("insert into PROLOTE (PROCOD, LOTE, LOTEBLOQ, H7_QLOCALSITE) values (1, 'C', 'S', 50)");
  db.Exec("insert into PROLOTE (PROCOD, LOTE, LOTEBLOQ, H7_QLOCALSITE) values (1, 'D', 'N', null)");
  // Every batch blocked.
  db.Exec("insert into CADPRO (PROCOD, PRODISP) values (2, 7)");
  db.Exec("insert into PROLOTE (PROCOD, LOTE, LOTEBLOQ, H7_QLOCALSITE) values (2, 'E', 'S', 5)");
  db.Exec("insert into PROLOTE (PROCOD, LOTE, LOTEBLOQ, H7_QLOCALSITE) values (2, 'F', 'S', 6)");
  // No batches at all.
  db.Exec("insert into CADPRO (PROCOD, PRODISP) values (3, 8)");

  // Expected balance for each product, batch-control flag and option. Without batch control the
  // result is PRODISP (10, or 7). With batch control, option 3 on product 1 gives 7 = A 3 + B 4: C
  // is left out as blocked, and D's null quantity adds nothing. Option 2 gives PRODISP 10 for
  // product 1 but 0 for product 2, whose batches are all blocked. Product 99 has no row, and every
  // option gives 0 for it.
  const struct {
    int64_t produto;
    bool controlaLote;
    int opcao;
    double saldo;
  } casos[] = {
      {1, false, 0, 10}, {1, false, 3, 10}, {1, true, 3, 7},  {1, true, 2, 10}, {1, true, 1, 10},
      {2, false, 0, 7},  {2, true, 2, 0},   {2, true, 3, 0},  {3, true, 3, 0},  {3, true, 1, 8},
      {99, false, 0, 0}, {99, true, 3, 0},  {99, true, 2, 0},
  };
  // The streamed product, flag and option identify which of the thirteen cases failed.
  for (const auto& c : casos)
    EXPECT_DOUBLE_EQ(GetSaldoEstoque(c.produto, *conn, c.controlaLote, c.opcao), c.saldo)
        << "produto " << c.produto << " lote " << c.controlaLote << " opção " << c.opcao;
}

TEST_F(ConsultasERP, PurchaseForecast) {
  // One purchase delivery for a product. With the default situacao "L" and mostrar "S" a delivery
  // counts, and cases override these to test filtering. A null data means the delivery has no
  // date.
  struct Entrega {
    double qtd;
    const char* data;  // null: no date
    const char* situacao = "L";
    const char* mostrar = "S";
    const char* obs = "";
  };
  // One forecast case. If esperado is empty, the result must have an empty date, a zero quantity
  // and an empty Obs.
  struct Caso {
    const char* nome;
    double aguardando;
    std::vector<Entrega> entregas;
    std::optional<TPrevisaoCompra> esperado;
  };
  // The cases expect these dates as the forecast date when the delivery on that day is the one
  // that covers the waiting quantity.
  const TDate dia10 = EncodeDate(2027, 1, 10), dia20 = EncodeDate(2027, 1, 20),
              dia30 = EncodeDate(2027, 1, 30);
  // Waiting quantity uses up deliveries in date order, and the first delivery left with any
  // quantity is the forecast. In the first case, 5 waiting takes all 3 on dia10 and 2 of the 4 on
  // dia20, which leaves 2 on dia20 with the Obs in upper case. In the second case the first
  // delivery is used up exactly, so all 4 of the next remain, and "lote é" comes back as "LOTE E".
  // An undated delivery sorts last and gives an empty date. Status "A" and mostrar "N" deliveries
  // are skipped.
  const std::vector<Caso> casos = {
      {"parte da segunda entrega",
       5,
       {{3, "2027-01-10"}, {4, "2027-01-20", "L", "S", "parcial"}},
       TPrevisaoCompra{dia20, 2, "PARCIAL"}},
      {"primeira esgotada por inteiro",
       5,
       {{5, "2027-01-10"}, {4, "2027-01-20", "L", "S", "lote é"}},
       TPrevisaoCompra{dia20, 4, "LOTE E"}},
      {"ninguém aguardando",
       0,
       {{6, "2027-01-10", "L", "S", "chega cedo"}},
       TPrevisaoCompra{dia10, 6, "CHEGA CEDO"}},
      {"aguardando mais que tudo", 10, {{3, "2027-01-10"}, {4, "2027-01-20"}}, std::nullopt},
      {"sem entregas", 0, {}, std::nullopt},
      {"em ordem de data",
       4,
       {{2, "2027-01-20"}, {3, "2027-01-10"}},
       TPrevisaoCompra{dia20, 1, ""}},
      {"sem data vem por último e fica sem data",
       5,
       {{4, nullptr}, {5, "2027-01-10"}},
       TPrevisaoCompra{TDate(), 4, ""}},
      {"só pedidos liberados e marcados para o site",
       0,
       {{2, "2027-01-10", "A"}, {3, "2027-01-20", "L", "N"}, {7, "2027-01-30"}},
       TPrevisaoCompra{dia30, 7, ""}},
  };

  // Numbers purchase orders across all cases so that every delivery gets its own ESTRES row.
  int compra = 0;
  for (size_t i = 0; i < casos.size(); ++i) {
    const Caso& c = casos[i];
    // Each case uses product 100 + i, so cases never share rows; the second loop looks up products
    // by the same formula.
    const int produto = 100 + static_cast<int>(i);
    // B8_QTD_AGUARDA holds the waiting quantity. std::to_string of a double writes text such as
    // "5.000000", which the SQL reads as a number.
    db.Exec("insert into CADPRO (PROCOD, B8_QTD_AGUARDA) values (" + std::to_string(produto) +
            ", " + std::to_string(c.aguardando) + ")");
    for (const Entrega& e : c.entregas) {
      ++compra;
      // Inserted by position (order number, situacao, mostrar, date or null, obs), so the values
      // must follow ESTRES's column order in the schema. The date is quoted only when it is
      // present.
      db.Exec("insert into ESTRES values (" + std::to_string(compra) + ", '" + e.situacao + "', '" +
              e.mostrar + "', " + (e.data ? "'" + std::string(e.data) + "'" : "null") + ", '" +
              e.obs + "')");
      // ESTPRO ties the order to this case's product and the delivered quantity.
      db.Exec("insert into ESTPRO values (" + std::to_string(compra) + ", " +
              std::to_string(produto) + ", " + std::to_string(e.qtd) + ")");
    }
    // Another product's delivery on the same purchase order does not count.
    if (!c.entregas.empty())
      db.Exec("insert into ESTPRO values (" + std::to_string(compra) + ", 999, 1000)");
  }

  // Lookups run only after every case's rows exist, so each lookup must single out its own product
  // among all the others.
  for (size_t i = 0; i < casos.size(); ++i) {
    const Caso& c = casos[i];
    // Product 100 + i matches the product inserted for case i in the first loop.
    const TPrevisaoCompra r = getPrevisaoCompra(100 + static_cast<int64_t>(i), *conn);
    if (!c.esperado) {
      EXPECT_TRUE(r.Data.IsEmpty()) << c.nome;
      EXPECT_EQ(r.Qtd, 0) << c.nome;
      EXPECT_EQ(r.Obs, "") << c.nome;
      continue;
    }
    EXPECT_EQ(r.Data, c.esperado->Data) << c.nome;
    EXPECT_DOUBLE_EQ(r.Qtd, c.esperado->Qtd) << c.nome;
    EXPECT_EQ(r.Obs, c.esperado->Obs) << c.nome;
  }
}

// --- PreencheProduto ---------------------------------------------------------------------

const char* const ConsultaProduto =
    "select p.PROCOD, l.AQ_LOJAVIRTUAL_CODIGO, l.AQ_LOJAVIRTUAL_CODIGO_STRING, p.PROREF, "
    "p.PROORI, p.PRONOME, p.ProAbrev, p.ProUni, p.ProDisp, p.ProAtu, p.ProPend, p.ProCusto, "
    "p.PROTAB3 as Preco, p.INATIVO, p.PROUND2, p.QTDE_EMB, p.B8_MSG_ALERTA, g.B9_GRUWEB, "
    "p.BLOQVEN, p.ProPeso, p.PROPESOBRU, f.FABCOD, f.FABNOME, %C1% g.GRUCOD, g.GRUNOME, "
    "g.B9_LOJA_ID, g.B9_LOJA_ID_STRING, g.NOTVENDA, s.SUBNOME, s.SUBCOD, s.F1_LOJA_ID, "
    "s.F1_SUBWEB, l.AQ_PRODETALHE, l.AQ_PRODESC_RAP, p.promsgpromo, p.B8_USO_PROFISSIONAL, "
    "p.B8_ALTURA_PRODUTO, p.B8_COMPRIMENTO_PRODUTO, p.B8_LARGURA_PRODUTO, "
    "p.B8_ALTURA_EMBALAGEM, p.B8_COMPRIMENTO_EMBALAGEM, p.B8_LARGURA_EMBALAGEM, p.PROMIN, "
    "p.PROTAB1, p.PROTAB2, p.PROTAB3, p.PROTAB4, p.PROTAB5, p.PROTAB6, p.PROTAB7, p.PROTAB8, "
    "p.PROTAB9, p.PROTAB10, p.PROTAB11, p.PROTAB12, p.PROLIVRE, p.B8_PROLIVRE_QTD_MINIMO, "
    "p.ProIpi, l.AQ_DISPONIBILIDADE, l.AQ_ITENS_INCLUSOS, l.AQ_GARANTIA, l.AQ_PRODUTO_VARIACAO "
    "from CADPRO p join CADFAB f on f.FABCOD = p.PROFAB join CADGRU g on g.GRUCOD = p.PROGRU "
    "join CADSUB s on s.GRUCOD = p.PROGRU and s.SUBCOD = p.PROSUB "
    "join PRODUTO_LOJA l on l.AQ_PROCOD = p.PROCOD where p.PROCOD = ";

// Puts pC1 in place of %C1% and adds the product code after the query's trailing "where p.PROCOD =
// ". The default keeps the trailing comma so the column list stays valid, and passing "" removes
// the manufacturer's store-id column altogether.
std::string Consulta(int pProCod, const std::string& pC1 = "f.C1_LOJA_ID,") {
  std::string sql = ConsultaProduto;
  sql.replace(sql.find("%C1%"), 4, pC1);
  return sql + std::to_string(pProCod);
}

class PreencheProdutoTeste : public ConsultasERP {
protected:
  void SetUp() override {
    ConsultasERP::SetUp();
    // Two of each related row, with opposite flags: product 1 points to manufacturer 7, group 3
    // and subgroup 5, and product 2 points to 8, 4 and 6.
    db.Exec("insert into CADFAB (FABCOD, FABNOME, C1_LOJA_ID) values (7, 'FABRICA SETE', 'F-7')");
    db.Exec("insert into CADFAB (FABCOD, FABNOME, C1_LOJA_ID) values (8, 'FABRICA OITO', 'F-8')");
    db.Exec("insert into CADGRU (GRUCOD, B9_LOJA_ID_STRING, GRUNOME, B9_LOJA_ID, B9_GRUWEB, "
            "NOTVENDA) values (3, 'G-3', 'GRUPO TRES', 33, 1, 'N')");
    db.Exec("insert into CADGRU (GRUCOD, B9_LOJA_ID_STRING, GRUNOME, B9_LOJA_ID, B9_GRUWEB, "
            "NOTVENDA) values (4, 'G-4', 'GRUPO QUATRO', 44, 0, 'S')");
    db.Exec("insert into CADSUB (GRUCOD, SUBCOD, SUBNOME, F1_LOJA_ID, F1_SUBWEB) "
            "values (3, 5, 'SUB CINCO', 55, 1)");
    db.Exec("insert into CADSUB (GRUCOD, SUBCOD, SUBNOME, F1_LOJA_ID, F1_SUBWEB) "
            "values (4, 6, 'SUB SEIS', 66, 0)");
    // Shared column list. Each product's values below must follow this order.
    const std::string colunas =
        "insert into CADPRO (PROCOD, PROREF, PROORI, PRONOME, PROABREV, PROUNI, PRODISP, PROATU, "
        "PROPEND, PROCUSTO, INATIVO, PROUND2, QTDE_EMB, B8_MSG_ALERTA, PROPESO, PROPESOBRU, "
        "PROFAB, PROGRU, PROSUB, BLOQVEN, PROMSGPROMO, B8_USO_PROFISSIONAL, B8_ALTURA_PRODUTO, "
        "B8_COMPRIMENTO_PRODUTO, B8_LARGURA_PRODUTO, B8_ALTURA_EMBALAGEM, "
        "B8_COMPRIMENTO_EMBALAGEM, B8_LARGURA_EMBALAGEM, PROMIN, PROTAB1, PROTAB2, PROTAB3, "
        "PROTAB4, PROTAB5, PROTAB6, PROTAB7, PROTAB8, PROTAB9, PROTAB10, PROTAB11, PROTAB12, "
        "PROLIVRE, B8_PROLIVRE_QTD_MINIMO, PROIPI) values ";
    // Product 1's values are all distinct so each property can be matched to its column. The six
    // dimensions run from 1.1 to 1.6, PROTAB1 to PROTAB12 are 101 to 112, and the flags are
    // INATIVO 'N', BLOQVEN 'N' and B8_USO_PROFISSIONAL 'S'.
    db.Exec(colunas +
            "(1, 'REF-1', 'ORI-1', 'PRODUTO UM', 'PUM', 'UN', 11.5, 12.5, 13.5, 14.5, 'N', 'CX', "
            "6, 'ALERTA', 0.75, 0.9, 7, 3, 5, 'N', 'PROMO', 'S', 1.1, 1.2, 1.3, 1.4, 1.5, 1.6, 2, "
            "101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 15, 3, 5.5)");
    // Product 2 is all zeros and empty strings, with each flag set the other way from product 1.
    db.Exec(colunas +
            "(2, 'REF-2', 'ORI-2', 'PRODUTO DOIS', 'PDOIS', 'KG', 0, 0, 0, 0, 'S', 'PC', 1, '', "
            "0, 0, 8, 4, 6, 'S', '', 'N', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "
            "0, 0, 0, 0)");
    // The query reaches PRODUTO_LOJA by an inner join on AQ_PROCOD, so a product with no row here
    // would return no record.
    const std::string loja =
        "insert into PRODUTO_LOJA (AQ_PROCOD, AQ_AK_ID, AQ_LOJAVIRTUAL_CODIGO_STRING, "
        "AQ_LOJAVIRTUAL_CODIGO, AQ_PRODETALHE, AQ_PRODESC_RAP, AQ_DISPONIBILIDADE, "
        "AQ_ITENS_INCLUSOS, AQ_GARANTIA, AQ_PRODUTO_VARIACAO) values ";
    db.Exec(loja + "(1, 10, 'SITE-1', 901, 'DETALHE', 'RAPIDA', 'IMEDIATA', 'CABO', "
                   "'12 MESES', 'S')");
    db.Exec(loja + "(2, 10, '', 902, '', '', '', '', '', 'N')");
  }

  // Opens pSQL on a new query from conn. The caller owns the open dataset, and it is freed when
  // the returned pointer goes out of scope.
  std::unique_ptr<TClientDataSet> Abrir(const std::string& pSQL) {
    auto cds = conn->CreateQuery();
    cds->SetCommandText(pSQL);
    cds->Open();
    return cds;
  }
};

// Product 1 must return exactly one joined row before its properties are read.
TEST_F(PreencheProdutoTeste, FillsEveryPropertyFromTheProductRow) {
  auto cds = Abrir(Consulta(1));
  ASSERT_EQ(cds->RecordCount(), 1);
  TProduto p;
  PreencheProduto(p, *cds);

  EXPECT_EQ(p.ProCod, 1);
  EXPECT_EQ(p.CodigoLojaVirtual, 901);
  EXPECT_EQ(p.CodigoLojaVirtualString, "SITE-1");
  EXPECT_EQ(p.ProRef, "REF-1");
  EXPECT_EQ(p.ProOri, "ORI-1");
  EXPECT_EQ(p.ProNome, "PRODUTO UM");
  EXPECT_EQ(p.ProAbrev, "PUM");
  EXPECT_EQ(p.ProUni, "UN");
  EXPECT_DOUBLE_EQ(p.ProDisp, 11.5);
  EXPECT_DOUBLE_EQ(p.ProAtu, 12.5);
  EXPECT_DOUBLE_EQ(p.ProPend, 13.5);
  EXPECT_DOUBLE_EQ(p.ProCusto, 14.5);
  // The query selects "p.PROTAB3 as Preco", so the price equals PROTAB3's 103.
  EXPECT_DOUBLE_EQ(p.Preco, 103);
  EXPECT_EQ(p.PROUND2, "CX");
  EXPECT_DOUBLE_EQ(p.QTDE_EMB, 6);
  EXPECT_EQ(p.B8_MSG_ALERTA, "ALERTA");
  EXPECT_DOUBLE_EQ(p.Peso, 0.75);
  EXPECT_DOUBLE_EQ(p.PesoBruto, 0.9);
  // Fabricante, Grupo and SubGrupo are read through pointers, so PreencheProduto fills objects
  // that TProduto already holds.
  EXPECT_EQ(p.Fabricante->FabCod, 7);
  EXPECT_EQ(p.Fabricante->FabNome, "FABRICA SETE");
  EXPECT_EQ(p.Fabricante->C1_Loja_Id, "F-7");
  EXPECT_EQ(p.Grupo->GruCod, 3);
  EXPECT_EQ(p.Grupo->GruNome, "GRUPO TRES");
  EXPECT_EQ(p.Grupo->ID_Loja, 33);
  EXPECT_EQ(p.Grupo->B9_LOJA_ID_STRING, "G-3");
  EXPECT_EQ(p.SubGrupo->SubCod, 5);
  EXPECT_EQ(p.SubGrupo->SubNome, "SUB CINCO");
  EXPECT_EQ(p.SubGrupo->ID_Loja, 55);
  // The subgroup must point to the product's own group object, not to a separate copy.
  EXPECT_EQ(p.SubGrupo->Grupo, p.Grupo.get());
  EXPECT_EQ(p.ProDetalhe, "DETALHE");
  EXPECT_EQ(p.DescricaoRapida, "RAPIDA");
  EXPECT_EQ(p.Mensagem, "PROMO");
  const double medidas[] = {p.B8_ALTURA_PRODUTO,        p.B8_COMPRIMENTO_PRODUTO,
                            p.B8_LARGURA_PRODUTO,       p.B8_ALTURA_EMBALAGEM,
                            p.B8_COMPRIMENTO_EMBALAGEM, p.B8_LARGURA_EMBALAGEM};
  // i = 0 expects 1.1 and i = 5 expects 1.6, in the inserted order: height, length and width of
  // the product, then of the package.
  for (int i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(medidas[i], 1.1 + 0.1 * i) << i;
  EXPECT_DOUBLE_EQ(p.PROMIN, 2);
  const double tabelas[] = {p.PROTAB1, p.PROTAB2, p.PROTAB3, p.PROTAB4,  p.PROTAB5,  p.PROTAB6,
                            p.PROTAB7, p.PROTAB8, p.PROTAB9, p.PROTAB10, p.PROTAB11, p.PROTAB12};
  // PROTABn is expected to be 100 + n; the message names the table as PROTAB1 to PROTAB12.
  for (int i = 0; i < 12; ++i) EXPECT_DOUBLE_EQ(tabelas[i], 101 + i) << "PROTAB" << i + 1;
  EXPECT_DOUBLE_EQ(p.PROLIVRE, 15);
  EXPECT_DOUBLE_EQ(p.B8_PROLIVRE_QTD_MINIMO, 3);
  EXPECT_DOUBLE_EQ(p.ProIpi, 5.5);
  EXPECT_EQ(p.Disponibilidade, "IMEDIATA");
  EXPECT_EQ(p.ItensInclusos, "CABO");
  EXPECT_EQ(p.Garantia, "12 MESES");
}

// Each flag is checked both ways. Product 1 has every flag set one way and product 2 every flag
// set the other, as the row comments list.
TEST_F(PreencheProdutoTeste, FlagsFollowTheirColumns) {
  const struct {
    int produto;
    bool ativo, disponivel, bloqueado, grupoAtivo, subAtivo, usoProfissional, variacao;
  } casos[] = {
      // INATIVO 'N', B9_GRUWEB 1, BLOQVEN 'N', NOTVENDA 'N', F1_SUBWEB 1, 'S', 'S'
      {1, true, true, false, true, true, true, true},
      // INATIVO 'S', B9_GRUWEB 0, BLOQVEN 'S', NOTVENDA 'S', F1_SUBWEB 0, 'N', 'N'
      {2, false, false, true, false, false, false, false},
  };
  // Both cases open their own dataset and fill a new TProduto, so nothing carries over from the
  // previous case.
  for (const auto& c : casos) {
    auto cds = Abrir(Consulta(c.produto));
    TProduto p;
    PreencheProduto(p, *cds);
    EXPECT_EQ(p.Ativo, c.ativo) << c.produto;
    EXPECT_EQ(p.Disponivel, c.disponivel) << c.produto;
    EXPECT_EQ(p.Bloqueado, c.bloqueado) << c.produto;
    EXPECT_EQ(p.Grupo->Ativo, c.grupoAtivo) << c.produto;
    EXPECT_EQ(p.SubGrupo->Ativo, c.subAtivo) << c.produto;
    EXPECT_EQ(p.B8_USO_PROFISSIONAL, c.usoProfissional) << c.produto;
    EXPECT_EQ(p.ProdutoVariacao, c.variacao) << c.produto;
  }

  // Active and in a web group only together make a product available.
  db.Exec("update CADGRU set B9_GRUWEB = 0, NOTVENDA = 'N' where GRUCOD = 3");
  // Group 3 is now off the web but still sellable, and product 1 is still INATIVO 'N'. So Ativo
  // stays true, while Disponivel and Grupo->Ativo become false.
  auto cds = Abrir(Consulta(1));
  TProduto p;
  PreencheProduto(p, *cds);
  EXPECT_TRUE(p.Ativo);
  EXPECT_FALSE(p.Disponivel);
  EXPECT_FALSE(p.Grupo->Ativo);
}

// With "" in place of %C1% the C1_LOJA_ID column is missing. PreencheProduto then keeps the value
// set before ("ANTES") and still fills the other fields. A missing PRONOME column makes it throw
// instead.
TEST_F(PreencheProdutoTeste, OnlyTheManufacturersStoreIdMayBeMissing) {
  auto semLojaId = Abrir(Consulta(1, ""));
  TProduto p;
  p.Fabricante->SetC1_Loja_Id("ANTES");
  PreencheProduto(p, *semLojaId);
  EXPECT_EQ(p.Fabricante->C1_Loja_Id, "ANTES");
  EXPECT_EQ(p.Fabricante->FabNome, "FABRICA SETE");

  std::string semNome = Consulta(1);
  // "p.PRONOME, " is 11 characters, so the column and its separator are removed and the SQL stays
  // valid.
  semNome.replace(semNome.find("p.PRONOME, "), 11, "");
  auto cds = Abrir(semNome);
  TProduto q;
  EXPECT_THROW(PreencheProduto(q, *cds), Exception);
}

// --- Order copies ------------------------------------------------------------------------

// A value unlike a new record's for each kind, distinct per property.
Variant Amostra(const TPropertyInfo& p, int pSeed) {
  // Values differ from a new record's defaults. Int64 starts above the 32-bit range, so a narrowed
  // copy would show. DateTime stays valid because the month is 1 to 12 and the day is 1 to 28.
  // String values hold a non-ASCII character. Every Boolean becomes true, and other kinds get an
  // empty Variant.
  switch (p.Kind) {
    case TPropKind::Integer: return Variant(int32_t(100 + pSeed));
    case TPropKind::Int64: return Variant(int64_t(5000000000) + pSeed);
    case TPropKind::Double: return Variant(0.25 + pSeed);
    case TPropKind::Boolean: return Variant(true);
    case TPropKind::DateTime: return Variant(EncodeDate(2026, 1 + pSeed % 12, 1 + pSeed % 28));
    case TPropKind::String: return Variant(std::to_string(11111111111LL + pSeed) + " ç");
    default: return Variant();
  }
}

// Uses the property's index as the seed, so properties of the same kind get different values.
// Read-only properties are skipped.
void Preencher(TBaseData& pRecord) {
  const TClassInfo& info = pRecord.GetClassInfo();
  for (size_t i = 0; i < info.Properties.size(); ++i) {
    const TPropertyInfo& p = info.Properties[i];
    if (p.Writable()) p.Set(pRecord, Amostra(p, static_cast<int>(i)));
  }
}

// Each listed property of the copy equals the original's; every other one keeps the value
// of a new record.
void ExpectCopiaExata(const TBaseData& pOriginal, const TBaseData& pCopia, const TBaseData& pNovo,
                      const std::set<std::string>& pCopiadas) {
  // Properties without a getter are skipped. Values are compared as strings, so all kinds go
  // through one comparison, and the message says whether the property was meant to be copied.
  for (const TPropertyInfo& p : pOriginal.GetClassInfo().Properties) {
    if (!p.Get) continue;
    const TBaseData& esperado = pCopiadas.count(p.Name) ? pOriginal : pNovo;
    EXPECT_EQ(p.Get(pCopia).AsString(), p.Get(esperado).AsString())
        << pOriginal.GetClassInfo().ClassName << "." << p.Name
        << (pCopiadas.count(p.Name) ? " (copied)" : " (not copied)");
  }
}

// Header properties that CopiarCabecalhoDoPedido must copy. Any property not listed must equal a
// new TPedido's value.
const std::set<std::string> CopiadasDoPedido = {"B5_AK_ID",
                                                "B5_OBSERVACAO",
                                                "Data",
                                                "DataFaturamento",
                                                "PedNum",
                                                "NumSite",
                                                "CliCod",
                                                "ValorFrete",
                                                "ValorImpostos",
                                                "ValorDesconto",
                                                "ValorTotal",
                                                "DataEnvio",
                                                "CodigoEnvio",
                                                "CupomDesconto",
                                                "FormaPagamento",
                                                "CNDCOD",
                                                "FreteEscolhido",
                                                "Email",
                                                "PrefixoLoja",
                                                "Carteira",
                                                "CarCod",
                                                "Transportadora",
                                                "VendedorID",
                                                "TabelaPreco",
                                                "PEDTXT0",
                                                "PEDTXT1",
                                                "PEDTXT2",
                                                "PEDTXT3",
                                                "PEDTXT4",
                                                "PEDTXT5",
                                                "PEDTXT6",
                                                "PEDTXT7",
                                                "TXT1",
                                                "TXT2",
                                                "TXT3",
                                                "TXT4",
                                                "TXT5",
                                                "TXT6",
                                                "TXT7",
                                                "TXT8",
                                                "PedCli",
                                                "NomeDoArquivoDeOrigem",
                                                "NumeroDoPedidoNaLoja",
                                                "NumeroPuroDaLoja",
                                                "PedidoDeBrinde",
                                                "PedidoDeSimplesRemessa",
                                                "PedidoDeSimplesRemessaBonificada",
                                                "PedidoDeAmostra",
                                                "PedidoDeVendaFutura",
                                                "PedidoDeEntregaFutura"};

// Client properties the header copy must carry over. Any property not listed must match a new
// client's value.
const std::set<std::string> CopiadasDoCliente = {
    "ID", "CPF", "RG", "FisJur", "Nome", "CNPJ", "CLICGC", "IE", "NomeFantasia", "Endereco",
    "NrEnd", "Bairro", "Cep", "Cidade", "CidCod", "UF", "Email", "Telefone", "Complemento",
    "EntEndereco", "EntBairro", "EntCep", "EntCidade", "EntUF", "EntNR", "EntComplemento",
    "CidCodEnt", "DataNascimento", "ContatoEntrega", "CLIREFENT", "A5_USUARIO", "A5_DATA_ALTERACAO",
    "CLICONT1", "CLICONT2", "CLICONT3", "CLICONT1EMAIL", "CLICONT2EMAIL", "CLICONT3EMAIL",
    "CLICONT1FONE", "CLICONT2FONE", "CLICONT3FONE", "REGCOD", "A5_LOJA_ID",
    // the billing address is the main one under other names
    "EnderecoCob", "NrEndCob", "BairroCob", "CepCob", "CidadeCob", "CidCodCob", "UFCOB",
    "ComplementoCob"};

// The original is fully filled, and then each of its child collections gets one entry, so the copy
// can be checked for both copied and left-out data.
TEST(CopiarCabecalhoDoPedido, CarriesTheListedHeaderAndCustomerOnly) {
  TPedido original;
  Preencher(original);
  Preencher(*original.Cliente);
  // The store gave the CPF only: the registration number stays "@".
  original.Cliente->SetCLICGC("@");
  // The CPF is given with punctuation, and the copy's CPF is expected to be the digits alone.
  original.Cliente->SetCPF("123.456.789-01");
  original.Cliente->SetCNPJ("12.345.678/0001-90");
  // One child in each collection, so the zero counts on the copy show that items, installments and
  // contacts are not carried over.
  original.Itens->Add(std::make_unique<TItemPedido>());
  original.Parcelas->Add(std::make_unique<TCnd90>());
  original.ParcelasNaLoja->Add(std::make_unique<TCNDLOJA>());
  original.Cliente->ListaDeContatos->Add(std::make_unique<TVORNClienteContato>());

  // The copy is a new TPedido owned by the caller.
  const std::unique_ptr<TPedido> copia = CopiarCabecalhoDoPedido(original);
  // A new TPedido supplies the default value expected for each property that is not copied, and
  // its Cliente does the same for the client.
  const TPedido novo;
  ExpectCopiaExata(original, *copia, novo, CopiadasDoPedido);
  // Preencher set every Boolean to true, so this listed flag must arrive as true.
  EXPECT_TRUE(copia->PedidoDeEntregaFutura);
  EXPECT_EQ(copia->Itens->Count(), 0u);
  EXPECT_EQ(copia->Parcelas->Count(), 0u);
  EXPECT_EQ(copia->ParcelasNaLoja->Count(), 0u);

  ASSERT_NE(copia->Cliente, nullptr);
  // The copy gets its own client object, not the original's pointer.
  EXPECT_NE(copia->Cliente.get(), original.Cliente.get());
  ExpectCopiaExata(*original.Cliente, *copia->Cliente, *novo.Cliente, CopiadasDoCliente);
  EXPECT_EQ(copia->Cliente->CPF, "12345678901");
  EXPECT_EQ(copia->Cliente->ListaDeContatos->Count(), 0u);
}

// Item properties that CopiarItemPedido must copy; every other property must match a new
// TItemPedido.
const std::set<std::string> CopiadasDoItem = {"PSEQ",
                                              "PREF",
                                              "QTD",
                                              "QTDBonificada",
                                              "B6_QTD_BONIFICADA",
                                              "ValorDesconto",
                                              "ValorDescontoBonificado",
                                              "ValorUnitario",
                                              "ValorAcrecimo",
                                              "pedtot",
                                              "pedtotipi",
                                              "Total",
                                              "TotalBrutoSemDesconto"};

// Pointer equality shows that the copy shares the original's product and batch list instead of
// duplicating them.
TEST(CopiarItemPedido, CarriesTheListedValuesAndSharesProductAndBatches) {
  TItemPedido original;
  Preencher(original);
  original.Produto->SetProNome("PRODUTO");
  original.Lotes->push_back(TLote{});

  const std::unique_ptr<TItemPedido> copia = CopiarItemPedido(original);
  ExpectCopiaExata(original, *copia, TItemPedido(), CopiadasDoItem);
  EXPECT_EQ(copia->Produto.get(), original.Produto.get());
  EXPECT_EQ(copia->Lotes.get(), original.Lotes.get());
}

// Runs once destroying the original first and once destroying the copy first. The weak_ptrs watch
// the shared objects without keeping them alive.
TEST(CopiarItemPedido, TheSharedProductAndBatchesOutliveEitherItemAndAreReleasedOnce) {
  for (const bool originalPrimeiro : {true, false}) {
    auto original = std::make_unique<TItemPedido>();
    original->Produto->SetProNome("PRODUTO");
    original->Lotes->push_back(TLote{});
    auto copia = CopiarItemPedido(*original);
    const std::weak_ptr<TProduto> produto = original->Produto;
    const std::weak_ptr<std::vector<TLote>> lotes = original->Lotes;

    // References to the owning pointers, so each reset destroys that item itself.
    std::unique_ptr<TItemPedido>& primeiro = originalPrimeiro ? original : copia;
    std::unique_ptr<TItemPedido>& restante = originalPrimeiro ? copia : original;
    primeiro.reset();
    // After one holder is gone, the shared product must still exist for the other.
    ASSERT_FALSE(produto.expired()) << originalPrimeiro;
    EXPECT_EQ(restante->Produto->ProNome, "PRODUTO");
    EXPECT_EQ(restante->Lotes->size(), 1u);
    restante.reset();
    // After both holders are gone, the product and the batch list must both have been freed.
    EXPECT_TRUE(produto.expired()) << originalPrimeiro;
    EXPECT_TRUE(lotes.expired()) << originalPrimeiro;
  }
}

}  // namespace
