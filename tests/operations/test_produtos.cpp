/*
 * Tests for the product-send and stock-send operations. The fixture fills a small ERP with groups,
 * a subgroup, a manufacturer, six products, queue rows in UP_LOJA_VIRTUAL and operation-9
 * parameters. Most tests build TOpEnviaProdutos or TOpEnviaEstoque for a store and inspect the
 * list returned by GetProdutosAlterados or GetEstoqueMovimentado. One test checks the
 * purchase-forecast calculation on its own, and another runs whole tasks against a recording store
 * connector to see what reaches the store.
 */
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "common/uException.h"
#include "operations/uLeituraProdutos.h"
#include "operations/uOpEnviaEstoque.h"
#include "operations/uOpEnviaProduto.h"
#include "support/uLvGravador.h"
#include "tasks/uTarefa.h"
#include "uOperacaoFixture.h"

namespace {

// A small ERP: groups 1 (web) and 2 (not web), manufacturer 1, products queued for store 5.
class Produtos : public TOperacaoFixture {
protected:
  // Product 1 is active and queued twice for store 5 (rows 11 and 12). Products 2 and 3 are marked
  // inactive with 'S' and null respectively. Product 4 sits in the non-web group, product 5 is
  // queued only for store 6, and product 6 has only a delete row and a stock row.
  void SetUp() override {
    TOperacaoFixture::SetUp();
    erp.Exec("insert into CADEMP (EMPNOME, CONTR_LOTE) values ('Empresa', 'N')");
    erp.Exec("insert into CADFAB (FABCOD, FABNOME, C1_LOJA_ID) values (1, 'ACME', 'F-1')");
    erp.Exec("insert into CADGRU (GRUCOD, GRUNOME, B9_LOJA_ID, B9_LOJA_ID_STRING, NOTVENDA, "
             "B9_GRUWEB) values (1, 'Papelaria', 71, 'G-71', 'N', 1)");
    erp.Exec("insert into CADGRU (GRUCOD, GRUNOME, B9_GRUWEB) values (2, 'Interno', 0)");
    erp.Exec("insert into CADSUB (GRUCOD, SUBCOD, SUBNOME, F1_LOJA_ID, F1_SUBWEB) values "
             "(1, 3, 'Canetas', 81, 1)");
    Produto(1, "'N'", 1, "Caneta", " azul ");
    Produto(2, "'S'", 1, "Lápis", "");
    Produto(3, "null", 1, "Borracha", "");
    Produto(4, "'N'", 2, "Clipe", "");
    Produto(5, "'N'", 1, "Régua", "");
    Produto(6, "'N'", 1, "Cola", "");
    Fila(11, "CADPRO", "I", "1", 5);
    Fila(12, "CADPRO", "A", "1", 5);
    Fila(13, "CADPRO", "A", "2", 5);
    Fila(14, "CADPRO", "A", "3", 5);
    Fila(15, "CADPRO", "A", "4", 5);
    Fila(16, "CADPRO", "A", "5", 6);
    Fila(17, "CADPRO", "D", "6", 5);
    Fila(18, "ESTOQUE", "A", "6", 5);
    // Only product 1 has a store-code row for store 5, with codes 901 and SITE-1.
    erp.Exec("insert into PRODUTO_LOJA (AQ_PROCOD, AQ_AK_ID, AQ_LOJAVIRTUAL_CODIGO, "
             "AQ_LOJAVIRTUAL_CODIGO_STRING, AQ_GARANTIA, AQ_PRODUTO_VARIACAO) values "
             "(1, 5, 901, 'SITE-1', '1 ano', 'S')");
    // Table 2 selects PROTAB2, so every price below is 2.5.
    Parametro(9, "TABELA", "2");
  }

  // pInativo is spliced in as raw SQL, so a test can pass null. Every product gets the same
  // figures: PRODISP 10, PROATU 9, cost 4.5, IPI 12.5, tables 1.25 and 2.5, manufacturer 1,
  // subgroup 3 and class 4820.
  void Produto(int pCod, const std::string& pInativo, int pGrupo, const std::string& pNome,
               const std::string& pComplemento) {
    erp.Exec("insert into CADPRO (PROCOD, PRONOME, PROCOMP, INATIVO, B8_PROWEB, PROREF, PROUNI, "
             "PRODISP, PROATU, PROCUSTO, PROIPI, PROTAB1, PROTAB2, PROFAB, PROGRU, PROSUB, "
             "BLOQVEN, PROCLASS, B8_QTD_AGUARDA) values (" +
             std::to_string(pCod) + ", '" + pNome + "', '" + pComplemento + "', " + pInativo +
             ", 1, 'R" + std::to_string(pCod) + "', 'UN', 10, 9, 4.5, 12.5, 1.25, 2.5, 1, " +
             std::to_string(pGrupo) + ", 3, 'N', '4820', 0)");
  }
  void Fila(int pId, const char* pTabela, const char* pAcao, const char* pChave, int pLoja) {
    erp.Exec(std::string("insert into UP_LOJA_VIRTUAL (ID, TABELA, ACAO, VALOR_CHAVE, AN_AK_ID) "
                         "values (") +
             std::to_string(pId) + ", '" + pTabela + "', '" + pAcao + "', '" + pChave + "', " +
             std::to_string(pLoja) + ")");
  }

  // A new operation is built on every call, so parameters written since the last call are read.
  TList<TProduto> Lista() {
    TOpEnviaProdutos op(*erpConn, *lojaConn);
    op.SetIdLoja(5);
    return op.GetProdutosAlterados();
  }
  // Sorted, so comparisons ignore the order in which entries come.
  static std::vector<std::pair<int, int>> Chaves(const TList<TProduto>& pLista) {
    std::vector<std::pair<int, int>> chaves;
    for (const auto& p : pLista) chaves.emplace_back(p->ProCod, p->uploja_id);
    std::sort(chaves.begin(), chaves.end());
    return chaves;
  }
  // Only constructs the operation, returning the message it raises or "" when construction
  // succeeds.
  std::string Falha() {
    try {
      TOpEnviaProdutos op(*erpConn, *lojaConn);
    } catch (const Exception& e) {
      return e.Message();
    }
    return "";
  }
};

// The table is required and ORIGEM_LOTE may be absent. Values -1 and 3 fall outside 0 to 2 and are
// rejected. "abc" is not rejected at construction.
TEST_F(Produtos, ParametersAreCheckedWhenBuilt) {
  const std::string lote =
      "Preencha o parametro Origem do lote na operação Enviar Estoque com os valores (0, 1 ou 2)";
  struct TCaso {
    const char* Tabela;
    const char* OrigemLote;  // null: no row
    std::string Mensagem;
  };
  const TCaso casos[] = {
      {"2", nullptr, ""}, {"", nullptr, "Preencha o parametro tabela da operação Enviar produto"},
      {"2", "-1", lote},  {"2", "3", lote},
      {"2", "abc", ""},   {"2", "2", ""},
  };
  for (const TCaso& c : casos) {
    // Every parameter row is cleared, so each case sees only its own.
    loja.Exec("delete from PARAMETROS_OPERACAO");
    Parametro(9, "TABELA", c.Tabela);
    if (c.OrigemLote) Parametro(1, "ORIGEM_LOTE", c.OrigemLote);
    EXPECT_EQ(Falha(), c.Mensagem) << c.Tabela << " " << (c.OrigemLote ? c.OrigemLote : "-");
  }
}

// The price table is a whole number whatever blanks surround it, for products and stock.
TEST_F(Produtos, ThePriceTableIgnoresSurroundingBlanks) {
  // This queues product 1 for stock, so the stock list is never empty when the table is valid.
  Fila(19, "ESTOQUE", "A", "1", 5);
  struct TCaso {
    const char* Tabela;
    std::string Falha;  // of construction or of the list; "" when both work
  };
  // Blanks, tabs, CR/LF, a leading zero and a plus sign all read as 2. All-blank counts as unset,
  // and trailing text raises the integer-conversion message.
  const TCaso casos[] = {
      {"2", ""},
      {" 2", ""},
      {"2 ", ""},
      {"\t02\r\n", ""},
      {"+2", ""},
      {"  ", "Preencha o parametro tabela da operação Enviar produto"},
      {"2 x", "'2 x' is not a valid integer value"},
  };
  for (const TCaso& c : casos) {
    SCOPED_TRACE(std::string("[") + c.Tabela + "]");
    loja.Exec("delete from PARAMETROS_OPERACAO where IDOPERACAO = 9");
    Parametro(9, "TABELA", c.Tabela);
    for (const bool estoque : {false, true}) {
      SCOPED_TRACE(estoque ? "stock" : "products");
      std::string falha;
      TList<TProduto> lista;
      try {
        if (estoque) {
          TOpEnviaEstoque op(*erpConn, *lojaConn);
          op.SetIdLoja(5);
          lista = op.GetEstoqueMovimentado();
        } else {
          lista = Lista();
        }
      } catch (const Exception& e) {
        falha = e.Message();
      }
      EXPECT_EQ(falha, c.Falha);
      // Both the product path and the stock path must fail the same way and with the same message.
      if (!falha.empty()) continue;
      ASSERT_FALSE(lista.empty());
      for (const auto& p : lista) {
        EXPECT_EQ(p->TabelaDePreco, 2);
        EXPECT_EQ(p->Preco, 2.5);
      }
    }
  }
}

TEST_F(Produtos, OneEntryPerQueueRowOfTheStoreForWebGroupsOnly) {
  // Product 1 appears once per queue row (11 'I' and 12 'A'), and product 3 with null INATIVO is
  // included. Inactive 2, non-web-group 4, store-6 product 5 and product 6, which has only delete
  // and stock rows, are absent.
  EXPECT_EQ(Chaves(Lista()), (std::vector<std::pair<int, int>>{{1, 11}, {1, 12}, {3, 14}}));
  // With ENVIAR_SO_ATIVOS set to N, inactive product 2 joins the list.
  Parametro(9, "ENVIAR_SO_ATIVOS", "N");
  EXPECT_EQ(Chaves(Lista()),
            (std::vector<std::pair<int, int>>{{1, 11}, {1, 12}, {2, 13}, {3, 14}}));
  // Building the list consumes nothing: all 8 queue rows remain.
  EXPECT_EQ(ScalarOf(*erpConn, "select count(*) from UP_LOJA_VIRTUAL").AsInteger(), 8);
}

// In product order, each product's queue rows in theirs; a store-code row present twice
// repeats a queue row only where the two rows differ.
TEST_F(Produtos, EntriesComeInProductOrderOncePerQueueRowAndStoreRow) {
  const auto ordem = [&] {
    std::vector<std::pair<int, int>> chaves;
    for (const auto& p : Lista()) chaves.emplace_back(p->ProCod, p->uploja_id);
    return chaves;
  };
  const std::vector<std::pair<int, int>> umaVez{{1, 11}, {1, 12}, {3, 14}};
  EXPECT_EQ(ordem(), umaVez);
  // An identical second store-code row must not duplicate any entry.
  erp.Exec("insert into PRODUTO_LOJA (AQ_PROCOD, AQ_AK_ID, AQ_LOJAVIRTUAL_CODIGO, "
           "AQ_LOJAVIRTUAL_CODIGO_STRING, AQ_GARANTIA, AQ_PRODUTO_VARIACAO) values "
           "(1, 5, 901, 'SITE-1', '1 ano', 'S')");
  EXPECT_EQ(ordem(), umaVez);
  // "rows 1" changes only one of the two identical rows, so they now differ. Each of product 1's
  // queue rows 11 and 12 then appears once per distinct store row, giving 4 entries.
  erp.Exec("update PRODUTO_LOJA set AQ_GARANTIA = '2 anos' where AQ_PROCOD = 1 and "
           "AQ_ID is null and AQ_GARANTIA = '1 ano' rows 1");
  const auto lista = Lista();
  std::vector<std::string> garantias;
  for (const auto& p : lista)
    if (p->ProCod == 1) garantias.push_back(std::to_string(p->uploja_id) + ":" + p->Garantia);
  std::sort(garantias.begin(), garantias.end());
  EXPECT_EQ(garantias,
            (std::vector<std::string>{"11:1 ano", "11:2 anos", "12:1 ano", "12:2 anos"}));
}

// Products of one group, subgroup or manufacturer get the same objects; a subgroup code
// that another group uses too, and a subgroup the ERP lacks, stay apart.
TEST_F(Produtos, ProductsShareTheirGroupSubgroupAndManufacturerOnlyWithTheirOwn) {
  // Group 3 has NOTVENDA 'S', and the cases below expect it inactive. Its subgroup reuses code 3
  // with F1_SUBWEB 0.
  erp.Exec("insert into CADGRU (GRUCOD, GRUNOME, B9_LOJA_ID, NOTVENDA, B9_GRUWEB) values "
           "(3, 'Escritório', 73, 'S', 1)");
  erp.Exec("insert into CADSUB (GRUCOD, SUBCOD, SUBNOME, F1_LOJA_ID, F1_SUBWEB) values "
           "(3, 3, 'Pastas', 83, 0)");
  erp.Exec("insert into CADFAB (FABCOD, FABNOME, C1_LOJA_ID) values (2, 'Outra', 'F-2')");
  Produto(7, "'N'", 3, "Pasta", "");
  Produto(8, "'N'", 1, "Estojo", "");
  erp.Exec("update CADPRO set PROFAB = 2 where PROCOD = 7");
  // Subgroup 9 does not exist in group 1. Product 8 gets an empty subgroup with code 0 that is not
  // shared with Canetas.
  erp.Exec("update CADPRO set PROSUB = 9 where PROCOD = 8");
  Fila(19, "CADPRO", "A", "7", 5);
  Fila(20, "CADPRO", "A", "8", 5);
  std::map<int, const TProduto*> por;
  const TList<TProduto> lista = Lista();
  // Product 1 has two entries, and the later one overwrites the earlier in the map. Four distinct
  // products remain: 1, 3, 7 and 8.
  for (const auto& p : lista) por[p->ProCod] = p.get();
  ASSERT_EQ(por.size(), 4u);

  struct TCaso {
    int ProCod;
    const char* Fabricante;
    const char* Grupo;
    int GrupoLoja;
    bool GrupoAtivo;
    const char* SubGrupo;
    int SubCod, SubLoja;
    bool SubAtivo;
  };
  const TCaso casos[] = {
      {1, "ACME", "Papelaria", 71, true, "Canetas", 3, 81, true},
      {3, "ACME", "Papelaria", 71, true, "Canetas", 3, 81, true},
      {7, "Outra", "Escritório", 73, false, "Pastas", 3, 83, false},
      {8, "ACME", "Papelaria", 71, true, "", 0, 0, false},
  };
  for (const TCaso& c : casos) {
    SCOPED_TRACE(c.ProCod);
    const TProduto& p = *por[c.ProCod];
    EXPECT_EQ(p.Fabricante->FabNome, c.Fabricante);
    EXPECT_EQ(p.Grupo->GruNome, c.Grupo);
    EXPECT_EQ(p.Grupo->ID_Loja, c.GrupoLoja);
    EXPECT_EQ(p.Grupo->Ativo, c.GrupoAtivo);
    EXPECT_EQ(p.SubGrupo->SubNome, c.SubGrupo);
    EXPECT_EQ(p.SubGrupo->SubCod, c.SubCod);
    EXPECT_EQ(p.SubGrupo->ID_Loja, c.SubLoja);
    EXPECT_EQ(p.SubGrupo->Ativo, c.SubAtivo);
    // The subgroup refers back to the very group object its product holds.
    EXPECT_EQ(p.SubGrupo->Grupo, p.Grupo.get());
  }
  EXPECT_EQ(por[1]->Grupo, por[3]->Grupo);
  EXPECT_EQ(por[1]->SubGrupo, por[3]->SubGrupo);
  EXPECT_EQ(por[1]->Fabricante, por[8]->Fabricante);
  EXPECT_NE(por[1]->SubGrupo, por[8]->SubGrupo);
}

TEST_F(Produtos, RowsBecomeProducts) {
  // With CONCATENAR_COMPLEMENTO_PRODUTO on, the complement " azul " is trimmed and joined with " -
  // ".
  Parametro(9, "CONCATENAR_COMPLEMENTO_PRODUTO", "S");
  const TList<TProduto> lista = Lista();
  const auto it =
      std::find_if(lista.begin(), lista.end(), [](const auto& p) { return p->ProCod == 1; });
  ASSERT_NE(it, lista.end());
  const TProduto& p = **it;
  EXPECT_EQ(p.ProNome, "Caneta - azul");
  EXPECT_EQ(p.Preco, 2.5);
  EXPECT_EQ(p.TabelaDePreco, 2);
  EXPECT_EQ(p.ProCusto, 0);  // cost and IPI only when asked for
  EXPECT_EQ(p.ProIpi, 0);
  EXPECT_TRUE(p.Ativo);
  EXPECT_TRUE(p.Disponivel);
  EXPECT_EQ(p.ncm, "4820");
  EXPECT_EQ(p.CodigoLojaVirtual, 901);
  EXPECT_EQ(p.CodigoLojaVirtualString, "SITE-1");
  EXPECT_EQ(p.Garantia, "1 ano");
  EXPECT_TRUE(p.ProdutoVariacao);
  EXPECT_EQ(p.Fabricante->FabNome, "ACME");
  EXPECT_EQ(p.Fabricante->C1_Loja_Id, "F-1");
  EXPECT_EQ(p.Grupo->GruNome, "Papelaria");
  EXPECT_EQ(p.Grupo->ID_Loja, 71);
  EXPECT_TRUE(p.Grupo->Ativo);
  EXPECT_EQ(p.SubGrupo->SubNome, "Canetas");
  EXPECT_EQ(p.SubGrupo->Grupo, p.Grupo.get());
  EXPECT_EQ(p.TipoControleLote, TControleLote::clNenhum);
  // Null INATIVO still lists the product, but as inactive. Without a store-code row, the store
  // code is 0.
  const auto semInativo =
      std::find_if(lista.begin(), lista.end(), [](const auto& q) { return q->ProCod == 3; });
  ASSERT_NE(semInativo, lista.end());
  EXPECT_FALSE((*semInativo)->Ativo);
  EXPECT_EQ((*semInativo)->CodigoLojaVirtual, 0);

  Parametro(9, "ENVIAR_PRECO_DE_CUSTO", "S");
  Parametro(9, "ENVIAR_ALIQ_IPI", "S");
  const TList<TProduto> comCusto = Lista();
  // Index 0 is product 1, which comes first in product order.
  EXPECT_EQ(comCusto[0]->ProCusto, 4.5);
  EXPECT_EQ(comCusto[0]->ProIpi, 12.5);
}

// Product 1 has PROLOTE batch 'n', branch batches totalling 1.5+2=3.5, two promotional prices and
// 5 units awaited. Its deliveries are 3 on Jan 10 and 4 on Jan 20. Product 3 has branch-less
// batches A1 and A2 and one undated delivery of 6.
TEST_F(Produtos, BatchesForecastsAndPromotionalPrices) {
  erp.Exec("insert into PROLOTE (PROCOD, LOTE, QTDE) values (1, 'n', 4)");
  erp.Exec("insert into PROLOTE (PROCOD, LOTE, QTDE) values (3, 'A1', 2)");
  erp.Exec("insert into PROLOTE (PROCOD, LOTE, QTDE) values (3, 'A2', 0)");
  erp.Exec("insert into VW_PROLOTE_FILIAL (PROCOD, LOTE, QTDE) values (1, 'L1', 1.5)");
  erp.Exec("insert into VW_PROLOTE_FILIAL (PROCOD, LOTE, QTDE) values (1, 'L2', 2)");
  erp.Exec("insert into PRECO_PROMOCIONAL values (1, 2.25, 10)");
  erp.Exec("insert into PRECO_PROMOCIONAL values (1, 2.0, 50)");
  erp.Exec("update CADPRO set B8_QTD_AGUARDA = 5 where PROCOD = 1");
  erp.Exec("insert into ESTRES values (1, 'L', 'S', '2027-01-10', 'primeira')");
  erp.Exec("insert into ESTRES values (2, 'L', 'S', '2027-01-20', 'segunda')");
  erp.Exec("insert into ESTRES values (3, 'L', 'S', null, 'sem data')");
  erp.Exec("insert into ESTPRO values (1, 1, 3)");
  erp.Exec("insert into ESTPRO values (2, 1, 4)");
  erp.Exec("insert into ESTPRO values (3, 3, 6)");

  struct TCaso {
    const char* Origem;
    TControleLote Controle1, Controle3;
    double Disp1, Disp3;
  };
  // Source 0 gives no batch control. Source 1 reads PROLOTE, and availability stays 10. Source 2
  // reads the branch view, so availability becomes the batch sum (3.5 for product 1, and 0 for
  // product 3, which has no branch batches). Blanks around the value are ignored.
  const TCaso casos[] = {
      {"0", TControleLote::clNenhum, TControleLote::clNenhum, 10, 10},
      {"1", TControleLote::clFixo, TControleLote::clVariavel, 10, 10},
      {"2", TControleLote::clVariavel, TControleLote::clNenhum, 3.5, 0},
      {" 1", TControleLote::clFixo, TControleLote::clVariavel, 10, 10},
      {"2 ", TControleLote::clVariavel, TControleLote::clNenhum, 3.5, 0},
  };
  for (const TCaso& c : casos) {
    SCOPED_TRACE(c.Origem);
    loja.Exec("delete from PARAMETROS_OPERACAO where IDOPERACAO = 1");
    Parametro(1, "ORIGEM_LOTE", c.Origem);
    const TList<TProduto> lista = Lista();
    for (const auto& p : lista) {
      if (p->ProCod == 1) {
        EXPECT_EQ(p->TipoControleLote, c.Controle1);
        EXPECT_EQ(p->ProDisp, c.Disp1);
        // PROATU follows the batch sum only under source 2; otherwise it stays at the row's 9.
        EXPECT_EQ(p->ProAtu, c.Origem[0] == '2' ? c.Disp1 : 9);
        // 5 units awaited: Jan 10 brings 3, leaving 2 still owed, and Jan 20's 4 covers them, so
        // the forecast date is Jan 20.
        EXPECT_EQ(p->PrevisaoDeEntrega, "Previsao 20/01/2027");
        ASSERT_EQ(p->PrecosPromocionais.size(), 2u);
        // The two promotional quantities 10 and 50 must both be present, whatever their order.
        EXPECT_EQ(p->PrecosPromocionais[0].Quantidade + p->PrecosPromocionais[1].Quantidade, 60);
      } else {
        EXPECT_EQ(p->TipoControleLote, c.Controle3);
        EXPECT_EQ(p->ProDisp, c.Disp3);
        EXPECT_EQ(p->PrevisaoDeEntrega,
                  "SEM DATA");  // nobody waits: the undated delivery, by its note
        EXPECT_TRUE(p->PrecosPromocionais.empty());
      }
    }
  }
}

// ORIGEM_LOTE is left unset. With the company's CONTR_LOTE 'S', product 1, which has a PROLOTE
// batch, gets fixed control. Product 3, with no batch, stays without control.
TEST_F(Produtos, TheCompanysBatchControlTurnsSourceZeroIntoOne) {
  erp.Exec("update CADEMP set CONTR_LOTE = 'S'");
  erp.Exec("insert into PROLOTE (PROCOD, LOTE, QTDE) values (1, 'N', 4)");
  const TList<TProduto> lista = Lista();
  for (const auto& p : lista)
    EXPECT_EQ(p->TipoControleLote,
              p->ProCod == 1 ? TControleLote::clFixo : TControleLote::clNenhum);
}

struct TCasoPrevisao {
  double Aguarda;
  // Dia is the expected forecast day; -1 means no forecast, which gives an empty date, quantity 0
  // and empty text.
  std::vector<std::pair<int, double>> Entregas;  // day of January 2027 (0: none), quantity
  int Dia;
  double Qtd;
};

TEST(PrevisaoCompra, WalksTheDeliveriesPastWhatCustomersWaitFor) {
  // Deliveries are walked in order, subtracting what is awaited. The first one that leaves a
  // surplus gives the date and the surplus. For 5 awaited with 3 then 4, the result is Jan 20 and
  // 2. Totals that never exceed the awaited amount, such as 7 of 10 or exactly 5 of 5, give no
  // forecast. An undated delivery of 6 against 2 yields 4 with its note upper-cased as the text.
  const TCasoPrevisao casos[] = {
      {5, {{10, 3}, {20, 4}}, 20, 2},  {5, {{10, 5}, {20, 4}}, 20, 4}, {0, {{10, 6}}, 10, 6},
      {10, {{10, 3}, {20, 4}}, -1, 0}, {5, {{10, 5}}, -1, 0},          {2, {{0, 6}}, 0, 4},
  };
  for (const TCasoPrevisao& c : casos) {
    std::vector<TEntregaCompra> entregas;
    for (const auto& [dia, qtd] : c.Entregas)
      entregas.push_back({dia ? EncodeDate(2027, 1, dia) : TDate{}, qtd, "obs"});
    const TPrevisaoCompra p = CalcularPrevisaoCompra(c.Aguarda, entregas);
    SCOPED_TRACE(c.Aguarda);
    EXPECT_EQ(p.Qtd, c.Qtd);
    EXPECT_EQ(p.Data, c.Dia > 0 ? EncodeDate(2027, 1, c.Dia) : TDate{});
    EXPECT_EQ(TextoDaPrevisao(p), c.Dia > 0 ? "Previsao " + std::to_string(c.Dia) + "/01/2027"
                                            : (c.Dia == 0 ? "OBS" : ""));
  }
}

// Both product operation ids build the same send, with the parameters of operation 9; the
// stock task sends what moved; the queue stays for the connector to acknowledge.
TEST_F(Produtos, ProductAndStockTasksDeliverTheirListsToTheStore) {
  // Product 6 gets a store code for store 5, so its stock row 18 qualifies for sending.
  erp.Exec(
      "insert into PRODUTO_LOJA (AQ_PROCOD, AQ_AK_ID, AQ_LOJAVIRTUAL_CODIGO) values (6, 5, 906)");
  auto roteiro = std::make_shared<TRoteiroLoja>();
  // The recording connector replaces store 5's entry for as long as the guard lives, and each call
  // it receives lands in roteiro.
  auto guarda = RegistroLojasVirtuais().Substituir(5, "TLvGravador", CriaGravador(roteiro, 5));
  for (int op : {0, 9, 1}) {
    SCOPED_TRACE(op);
    loja.Exec("delete from TAREFA");
    Tarefa(1, op, 5);
    TTarefa t(lojaConn.get(), erpConn.get());
    ASSERT_TRUE(t.Load(1));
    // Operation ids 0 and 9 both build the product send, which reports code 9; operation 1 builds
    // the stock send.
    EXPECT_EQ(t.CreateOperacao()->GetCodigo(), op == 1 ? 1 : 9);
    t.Executar();
    EXPECT_TRUE(t.ULtimaOK);
  }
  const auto chamadas = roteiro->Copia();
  ASSERT_EQ(chamadas.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(chamadas[i].Metodo, i < 2 ? "AtualizarProdutos" : "AtualizarEstoque");
    std::vector<int64_t> ids = chamadas[i].UpLojaIds;
    std::sort(ids.begin(), ids.end());
    // Each product send carries queue rows 11, 12 and 14 (product 1 twice and product 3), and the
    // stock send carries only row 18.
    EXPECT_EQ(ids, i < 2 ? (std::vector<int64_t>{11, 12, 14}) : std::vector<int64_t>{18});
  }
  // The queue still holds all 8 rows, and nothing is moved to the process table.
  EXPECT_EQ(ScalarOf(*erpConn, "select count(*) from UP_LOJA_VIRTUAL").AsInteger(), 8);
  EXPECT_EQ(ScalarOf(*erpConn, "select count(*) from UP_LOJA_VIRTUAL_PROCESSO").AsInteger(), 0);
}

// Stock: queue order; only products the store knows, except for the stores that take
// stock of new products too; batches listed, quantities as read.
TEST_F(Produtos, StockGoesToProductsTheStoreKnows) {
  // The queue is rebuilt here with only the rows this test needs.
  erp.Exec("delete from UP_LOJA_VIRTUAL");
  Fila(31, "ESTOQUE", "A", "3", 5);
  Fila(32, "ESTOQUE", "A", "1", 5);
  Fila(33, "ESTOQUE", "D", "1", 5);
  Fila(34, "ESTOQUE", "A", "4", 5);
  Fila(35, "ESTOQUE", "A", "3", 10);
  Fila(36, "ESTOQUE", "A", "1", 10);
  Fila(37, "CADPRO", "A", "1", 10);
  erp.Exec(
      "insert into PRODUTO_LOJA (AQ_PROCOD, AQ_AK_ID, AQ_LOJAVIRTUAL_CODIGO) values (3, 5, 0)");
  erp.Exec(
      "insert into PRODUTO_LOJA (AQ_PROCOD, AQ_AK_ID, AQ_LOJAVIRTUAL_CODIGO) values (3, 10, 0)");
  erp.Exec("insert into PRODUTO_LOJA (AQ_PROCOD, AQ_AK_ID, AQ_LOJAVIRTUAL_CODIGO_STRING) values "
           "(1, 10, 'X1')");
  // L1 is blocked, has quantity 4 and a site quantity of 2. L2 has quantity 0, and the assertions
  // below expect only one batch per product 1 entry.
  erp.Exec("insert into PROLOTE (PROCOD, LOTE, QTDE, LOTEBLOQ, H7_QLOCALSITE) values (1, 'L1', 4, "
           "'S', 2)");
  erp.Exec("insert into PROLOTE (PROCOD, LOTE, QTDE) values (1, 'L2', 0)");
  erp.Exec("insert into VW_PROLOTE_FILIAL (PROCOD, LOTE, QTDE) values (1, 'F1', 7)");

  struct TCaso {
    int Loja;
    const char* Origem;
    std::vector<std::pair<int, int>> Esperado;  // product, queue row, in order
  };
  // Store 5 gets only row 32: product 3's store code is 0, 33 is a delete and product 4 has no
  // store row. Store 10 also takes products 3 and 1, in queue order.
  const TCaso casos[] = {
      {5, "1", {{1, 32}}},
      {10, "1", {{3, 35}, {1, 36}}},
      {10, "2", {{3, 35}, {1, 36}}},
  };
  for (const TCaso& c : casos) {
    SCOPED_TRACE(std::to_string(c.Loja) + "/" + c.Origem);
    loja.Exec("delete from PARAMETROS_OPERACAO where IDOPERACAO = 1");
    Parametro(1, "ORIGEM_LOTE", c.Origem);
    TOpEnviaEstoque op(*erpConn, *lojaConn);
    op.SetIdLoja(c.Loja);
    const TList<TProduto> lista = op.GetEstoqueMovimentado();
    std::vector<std::pair<int, int>> chaves;
    for (const auto& p : lista) chaves.emplace_back(p->ProCod, p->uploja_id);
    EXPECT_EQ(chaves, c.Esperado);
    for (const auto& p : lista) {
      EXPECT_EQ(p->Preco, 2.5);
      EXPECT_EQ(p->ProDisp, 10);  // never replaced by the batches here
      if (p->ProCod != 1) continue;
      ASSERT_EQ(p->Lotes->Count(), 1u);
      const TProLote& lote = *(*p->Lotes)[0];
      // Source 1 lists PROLOTE's L1; source 2 lists the branch view's F1.
      EXPECT_EQ(lote.LOTE, c.Origem[0] == '1' ? "L1" : "F1");
      EXPECT_EQ(p->TipoControleLote, TControleLote::clVariavel);
      if (c.Origem[0] == '1') {
        EXPECT_TRUE(lote.LOTEBLOQ);
        EXPECT_EQ(lote.H7_QLOCALSITE, 2);
      }
    }
  }
}

// A product queued twice for stock carries its batches in each entry, each its own.
TEST_F(Produtos, EachStockEntryOfAProductHasItsOwnBatches) {
  // Product 1 is queued twice (rows 41 and 43) and product 3 once, all three for store 10.
  erp.Exec("delete from UP_LOJA_VIRTUAL");
  Fila(41, "ESTOQUE", "A", "1", 10);
  Fila(42, "ESTOQUE", "A", "3", 10);
  Fila(43, "ESTOQUE", "A", "1", 10);
  for (int p : {1, 3})
    erp.Exec("insert into PRODUTO_LOJA (AQ_PROCOD, AQ_AK_ID) values (" + std::to_string(p) +
             ", 10)");
  erp.Exec("insert into PROLOTE (PROCOD, LOTE, QTDE, DTVALID) values (1, 'L1', 4, '2027-02-01')");
  erp.Exec("insert into PROLOTE (PROCOD, LOTE, QTDE) values (1, 'L2', 3)");
  Parametro(1, "ORIGEM_LOTE", "1");
  TOpEnviaEstoque op(*erpConn, *lojaConn);
  op.SetIdLoja(10);
  const TList<TProduto> lista = op.GetEstoqueMovimentado();
  ASSERT_EQ(lista.size(), 3u);
  std::vector<const TProLote*> vistos;
  for (const auto& p : lista) {
    SCOPED_TRACE(p->uploja_id);
    if (p->ProCod != 1) {
      EXPECT_EQ(p->Lotes->Count(), 0u);
      EXPECT_EQ(p->TipoControleLote, TControleLote::clNenhum);
      continue;
    }
    EXPECT_EQ(p->TipoControleLote, TControleLote::clVariavel);
    std::vector<std::string> lotes;
    for (const auto& l : *p->Lotes) {
      lotes.push_back(l->LOTE + (l->DTVALID.IsEmpty() ? ":-" : ":validade"));
      vistos.push_back(l.get());
    }
    std::sort(lotes.begin(), lotes.end());
    EXPECT_EQ(lotes, (std::vector<std::string>{"L1:validade", "L2:-"}));
  }
  std::sort(vistos.begin(), vistos.end());
  // Two entries of product 1 with two batches each must yield four distinct batch objects, none
  // shared between entries.
  EXPECT_EQ(std::unique(vistos.begin(), vistos.end()), vistos.end());
  EXPECT_EQ(vistos.size(), 4u);
}

}  // namespace
