// The Magento SOAP connectors of stores 4 and 7: products (operation 9) and stock (operation
// 1) sent by real task runs against the stand-in of each store's edition, on the real
// Firebird test server; the URL key of a product name.
#include <algorithm>
#include <atomic>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "connectors/magento/uMagentoSoap.h"
#include "support/uCatalogoSimulado.h"
#include "uMagentoFixture.h"

namespace {

// A text part of a call, or a member of its productData / data struct.
std::string Parte(const TChamadaSoap& pChamada, const char* pParte) {
  return pChamada.Argumentos.Campo(pParte)->AsString();
}
const TSoapValor& Struct(const TChamadaSoap& pChamada, const char* pParte) {
  return *pChamada.Argumentos.Campo(pParte);
}
// The members of a struct as "name=value" (nested structs and lists in braces), in order.
std::string Membros(const TSoapValor& pValor) {
  std::string r;
  for (const auto& [nome, v] : pValor.Filhos()) {
    if (!r.empty()) r += " ";
    r += (pValor.Tipo() == TSoapValor::TTipo::Lista ? "" : nome + "=");
    r += v.Tipo() == TSoapValor::TTipo::Texto || v.EhNulo() ? v.AsString() : "{" + Membros(v) + "}";
  }
  return r;
}

TRespostaSoap Inteiro(int pValor) { return TRespostaSoap::Retorno(TSoapValor::Inteiro(pValor)); }

class MagentoProdutos47 : public TMagentoFixture {
protected:
  static constexpr int TAREFA_PRODUTOS = 90;
  static constexpr int TAREFA_ESTOQUE = 10;

  void SetUp() override {
    TMagentoFixture::SetUp();
    Tarefa(TAREFA_PRODUTOS, 9);
    Tarefa(TAREFA_ESTOQUE, 1);
    EmpresaERP(false);
    Grupo(1, "Papelaria", 40);
    SubGrupo(1, 1, "Canetas", 41);
  }

  // A product of group 1 / subgroup 1 unless told, with its PRODUTO_LOJA row of this store.
  void Produto(TProdutoERP p, std::optional<int> pCodigo, std::optional<std::string> pTexto = {}) {
    ProdutoERP(p);
    ProdutoNaLoja(p.ProCod, Loja, pCodigo, pTexto, "Detalhe " + p.Ref, "Rápida " + p.Ref);
  }

  // The store-side code texts the acknowledgements left, "procod|text" ("-" for null).
  std::vector<std::string> CodigosNaLoja() {
    return Linhas("select AQ_PROCOD, coalesce(AQ_LOJAVIRTUAL_CODIGO_STRING, '-') from "
                  "PRODUTO_LOJA order by AQ_PROCOD");
  }
};

// The product table of both stores: a new product is created, a known one updated, one the
// shop does not know is logged and skipped while the next is still sent; categories go out
// only when the shop lacks them.
TEST_P(MagentoProdutos47, EachProductIsCreatedOrUpdatedByItsStoreIdWithItsCategories) {
  Grupo(2, "brinquedos", 0);
  SubGrupo(2, 1, "Bonecas", 0);
  Produto(
      {.ProCod = 1, .Nome = "caneta AZUL", .Ref = "R1", .Disp = 10.5, .Preco = 2.5, .Peso = 0.25},
      std::nullopt);
  Produto({.ProCod = 2, .Nome = "Ação Rápida", .Ref = "R2", .Disp = 0, .Preco = 19.9, .Gru = 2},
          501);
  Produto({.ProCod = 3, .Nome = "Lápis", .Ref = "R3", .Disp = 3, .Peso = 1.5, .Gru = 2}, 502);
  // No integer code, the acknowledged text one: still the shop's product 503.
  Produto({.ProCod = 4, .Nome = "Borracha", .Ref = "R4", .Disp = 1, .Peso = 2}, 0, "503");
  for (int p = 1; p <= 4; ++p) Fila(10 + p, "CADPRO", std::to_string(p));
  Fila(21, "CADGRU", "1");  // known to the shop: not sent, stays
  Fila(22, "CADGRU", "2");
  Fila(23, "CADSUB", "2_1");
  plataforma.Gerador("catalogCategoryUpdate", [](const TChamadaSoap&) {
    return TRespostaSoap::Fault("102", "Category not exists.");
  });
  plataforma.Roteiro("catalogCategoryCreate", {NovoId(57), NovoId(81)});
  plataforma.Roteiro("catalogProductCreate", {NovoId(900)});
  plataforma.Gerador("catalogProductUpdate", [](const TChamadaSoap& c) {
    return Parte(c, "product") == "502" ? ProdutoNaoExiste() : Verdadeiro();
  });

  const auto [codigo, saida] = Rodar(TAREFA_PRODUTOS);
  EXPECT_EQ(codigo, 0) << saida;
  EXPECT_EQ(Passos(TAREFA_PRODUTOS), (std::vector<std::string>{
                                         "S|0|R1 Atualizado com sucesso!",
                                         "S|0|Grupo brinquedos Criado com sucesso!",
                                         "S|0|Sub Grupo Bonecas Criado com sucesso!",
                                         "S|0|R2 Atualizado com sucesso!",
                                         "N|0|Product not exists.",
                                         "S|0|R4 Atualizado com sucesso!",
                                     }));
  // Product 3 shares the new categories of product 2: they are not made again for it.
  EXPECT_EQ(plataforma.Operacoes(),
            (std::vector<std::string>{
                "login", "catalogProductCreate", "catalogCategoryUpdate", "catalogCategoryCreate",
                "catalogCategoryUpdate", "catalogCategoryCreate", "catalogProductUpdate",
                "catalogProductUpdate", "catalogProductUpdate", "endSession"}));

  const auto criacoes = plataforma.Chamadas("catalogProductCreate");
  ASSERT_EQ(criacoes.size(), 1u);
  EXPECT_EQ(Parte(criacoes[0], "type") + "|" + Parte(criacoes[0], "set") + "|" +
                Parte(criacoes[0], "sku") + "|" + Parte(criacoes[0], "storeView"),
            "simple|4|R1|");
  EXPECT_EQ(Membros(Struct(criacoes[0], "productData")),
            "name=Caneta Azul weight=0.2500 description=Detalhe R1 short_description=Rápida R1 "
            "status=1 stock_data={qty=10.5 is_in_stock=1} options_container=Rápida R1 "
            "visibility=4 price=2.50 meta_title=caneta AZUL meta_keyword=caneta AZUL "
            "meta_description=caneta AZUL url_key=caneta-azul url_path=caneta-azul "
            "tax_class_id=0 category_ids={40 41} websites={1}");

  const auto atualizacoes = plataforma.Chamadas("catalogProductUpdate");
  ASSERT_EQ(atualizacoes.size(), 3u);
  std::vector<std::string> enviados;
  for (const auto& c : atualizacoes) {
    const TSoapValor& d = Struct(c, "productData");
    enviados.push_back(Parte(c, "product") + "|" + Parte(c, "identifierType") + "|" +
                       d.Campo("weight")->AsString() + "|" + d.Campo("url_key")->AsString() + "|" +
                       d.Campo("url_path")->AsString() + "|" + Membros(*d.Campo("category_ids")) +
                       "|" + Membros(*d.Campo("stock_data")));
  }
  EXPECT_EQ(enviados, (std::vector<std::string>{
                          "501|SKY|1.0000|acao-rapida|acao-rapida|57 81|qty=0 is_in_stock=0",
                          "502|SKY|1.5000|lapis|lapis|57 81|qty=3 is_in_stock=1",
                          "503|SKY|2.0000|borracha|borracha|40 41|qty=1 is_in_stock=1",
                      }));
  const auto categorias = plataforma.Chamadas("catalogCategoryCreate");
  ASSERT_EQ(categorias.size(), 2u);
  EXPECT_EQ(Struct(categorias[0], "parentId").AsInteger(), 2);
  EXPECT_EQ(Struct(categorias[1], "parentId").AsInteger(), 57);

  EXPECT_EQ(CodigosNaLoja(), (std::vector<std::string>{"1|900", "2|501", "3|-", "4|503"}));
  EXPECT_EQ(Linhas("select GRUCOD, B9_LOJA_ID from CADGRU order by GRUCOD"),
            (std::vector<std::string>{"1|40", "2|57"}));
  EXPECT_EQ(Linhas("select F1_LOJA_ID from CADSUB where GRUCOD = 2"),
            (std::vector<std::string>{"81"}));
  // The categories made on the way keep their own rows, which the product send did not
  // read: the group and subgroup sends take them.
  EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"13:-", "21:-", "22:-", "23:-"}));
  EXPECT_EQ(Expostos(TAREFA_PRODUTOS, saida), "");
}

// The id of a product created by one send is known to the next, which updates it.
TEST_P(MagentoProdutos47, AProductCreatedByOneSendIsUpdatedByTheNext) {
  Produto({.ProCod = 1, .Nome = "Caneta", .Ref = "R1", .Disp = 2}, std::nullopt);
  Fila(11, "CADPRO", "1");
  plataforma.Roteiro("catalogProductCreate", {NovoId(900)});
  plataforma.Roteiro("catalogProductUpdate", {Verdadeiro()});

  auto [codigo, saida] = Rodar(TAREFA_PRODUTOS);
  EXPECT_EQ(codigo, 0) << saida;
  Fila(12, "CADPRO", "1");
  std::tie(codigo, saida) = Rodar(TAREFA_PRODUTOS);
  EXPECT_EQ(codigo, 0) << saida;

  EXPECT_EQ(plataforma.Operacoes(),
            (std::vector<std::string>{"login", "catalogProductCreate", "endSession", "login",
                                      "catalogProductUpdate", "endSession"}));
  EXPECT_EQ(Parte(plataforma.Chamadas("catalogProductUpdate").at(0), "product"), "900");
  EXPECT_EQ(Passos(TAREFA_PRODUTOS), (std::vector<std::string>{"S|0|R1 Atualizado com sucesso!",
                                                               "S|0|R1 Atualizado com sucesso!"}));
  EXPECT_EQ(CodigosNaLoja(), (std::vector<std::string>{"1|900"}));
  EXPECT_EQ(FilaRestante(), (std::vector<std::string>{}));
}

// Without a PRODUTO_LOJA row of the store the product is still sent; the shop's id is kept
// in a new row, so the next send, and the next entry of the same send (a product changed
// twice before its first send), update it instead of creating it again.
TEST_P(MagentoProdutos47, AProductWithoutAStoreRowIsCreatedOnceAndUpdatedByTheNextEntry) {
  ProdutoERP({.ProCod = 1, .Nome = "Caneta", .Ref = "R1", .Disp = 2});
  // Each creation gets the next id: a second one would show as 901.
  std::atomic<int> criados{0};
  plataforma.Gerador("catalogProductCreate",
                     [&criados](const TChamadaSoap&) { return NovoId(900 + criados++); });
  plataforma.Gerador("catalogProductUpdate", [](const TChamadaSoap&) { return Verdadeiro(); });
  const struct {
    const char* Caso;
    std::vector<std::vector<int>> Execucoes;  // the queue rows added before each run
    std::vector<std::string> Operacoes;
  } casos[] = {
      {"queued again after the first send",
       {{11}, {12}},
       {"login", "catalogProductCreate", "endSession", "login", "catalogProductUpdate",
        "endSession"}},
      {"queued twice before its first send",
       {{11, 12}},
       {"login", "catalogProductCreate", "catalogProductUpdate", "endSession"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Caso);
    erp.Exec("delete from PRODUTO_LOJA");
    loja.Exec("delete from LOGTAREFA");
    EXPECT_EQ(plataforma.Violacoes(), std::vector<std::string>{});
    plataforma.Limpar();
    criados = 0;
    for (const auto& linhas : c.Execucoes) {
      for (int id : linhas) Fila(id, "CADPRO", "1");
      const auto [codigo, saida] = Rodar(TAREFA_PRODUTOS);
      EXPECT_EQ(codigo, 0) << saida;
      EXPECT_EQ(FilaRestante(), (std::vector<std::string>{}));
      EXPECT_EQ(
          Linhas("select AQ_PROCOD, AQ_AK_ID, AQ_LOJAVIRTUAL_CODIGO_STRING from PRODUTO_LOJA"),
          (std::vector<std::string>{"1|" + std::to_string(Loja) + "|900"}));
    }
    EXPECT_EQ(plataforma.Operacoes(), c.Operacoes);
    EXPECT_EQ(Parte(plataforma.Chamadas("catalogProductUpdate").at(0), "product"), "900");
    EXPECT_EQ(Passos(TAREFA_PRODUTOS),
              (std::vector<std::string>{"S|0|R1 Atualizado com sucesso!",
                                        "S|0|R1 Atualizado com sucesso!"}));
  }
}

// A new product that the ERP's own programs hold while a run creates it on the shop: an
// update left open longer than the run, or a snapshot that read it before and saves it after.
// The run creates it once and keeps its id; the ERP's save commits; the next run updates it.
TEST_P(MagentoProdutos47, ANewProductTheERPHoldsIsCreatedOnceAndTheERPsSaveCommits) {
  ProdutoERP({.ProCod = 1, .Nome = "Caneta", .Ref = "R1", .Disp = 2});
  std::atomic<int> criados{0};
  plataforma.Gerador("catalogProductCreate",
                     [&criados](const TChamadaSoap&) { return NovoId(900 + criados++); });
  plataforma.Gerador("catalogProductUpdate", [](const TChamadaSoap&) { return Verdadeiro(); });
  for (const TIsolation sessao : {TIsolation::ReadCommitted, TIsolation::Snapshot}) {
    SCOPED_TRACE(sessao == TIsolation::Snapshot ? "snapshot" : "update left open");
    erp.Exec("delete from PRODUTO_LOJA");
    EXPECT_EQ(plataforma.Violacoes(), std::vector<std::string>{});
    plataforma.Limpar();
    criados = 0;
    Fila(11, "CADPRO", "1");
    EXPECT_EQ(RodarComSessaoERP(TAREFA_PRODUTOS, 1, sessao), "");
    EXPECT_EQ(Linhas("select AQ_PROCOD, AQ_AK_ID, AQ_LOJAVIRTUAL_CODIGO_STRING from PRODUTO_LOJA"),
              (std::vector<std::string>{"1|" + std::to_string(Loja) + "|900"}));
    EXPECT_EQ(FilaRestante(), (std::vector<std::string>{}));
    Fila(12, "CADPRO", "1");
    const auto [codigo, saida] = Rodar(TAREFA_PRODUTOS);
    EXPECT_EQ(codigo, 0) << saida;
    EXPECT_EQ(plataforma.Operacoes(),
              (std::vector<std::string>{"login", "catalogProductCreate", "endSession", "login",
                                        "catalogProductUpdate", "endSession"}));
    EXPECT_EQ(Parte(plataforma.Chamadas("catalogProductUpdate").at(0), "product"), "900");
    EXPECT_EQ(FilaRestante(), (std::vector<std::string>{}));
  }
}

// A subgroup whose group the shop could not make ends the send: the products before it stay
// sent and acknowledged, the rest queued.
TEST_P(MagentoProdutos47, ASubgroupWhoseGroupHasNoStoreIdEndsTheSend) {
  Grupo(2, "Brinquedos", 0);
  SubGrupo(2, 1, "Bonecas", 0);
  Produto({.ProCod = 1, .Nome = "Caneta", .Ref = "R1", .Disp = 1}, 501);
  Produto({.ProCod = 2, .Nome = "Boneca", .Ref = "R2", .Disp = 1, .Gru = 2}, 502);
  Produto({.ProCod = 3, .Nome = "Lápis", .Ref = "R3", .Disp = 1}, 503);
  for (int p = 1; p <= 3; ++p) Fila(10 + p, "CADPRO", std::to_string(p));
  plataforma.Roteiro("catalogCategoryUpdate",
                     {TRespostaSoap::Fault("102", "Category not exists.")});
  plataforma.Roteiro("catalogCategoryCreate",
                     {TRespostaSoap::Fault("1", "Internal Error. Please see log for details.")});
  plataforma.Gerador("catalogProductUpdate", [](const TChamadaSoap&) { return Verdadeiro(); });

  const auto [codigo, saida] = Rodar(TAREFA_PRODUTOS);
  EXPECT_EQ(codigo, 0) << saida;
  EXPECT_EQ(Passos(TAREFA_PRODUTOS),
            (std::vector<std::string>{"S|0|R1 Atualizado com sucesso!",
                                      "N|0|Não foi possível Criar o Grupo Brinquedos \r"
                                      "Internal Error. Please see log for details.",
                                      "N|0|Erro ao executar operação: \r\r"
                                      "O grupo Brinquedos não está com o ID Da Loja preenchido"}));
  EXPECT_EQ(plataforma.Chamadas("catalogProductUpdate").size(), 1u);
  EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"12:-", "13:-"}));
}

// The shop makes a new product and its answer never arrives: lost on the way, or the run
// killed as it came. The next clean run finds it by its SKU (catalogProductInfo by "sku"),
// adopts its id and updates it: one product on the shop, its id in PRODUTO_LOJA, no record
// left in the hub.
TEST_P(MagentoProdutos47, ALostAnswerOrAKilledRunStillGivesOneProductWithItsIdInTheERP) {
  TCatalogoSimulado catalogo{900};
  plataforma.Gerador("catalogProductCreate", [&catalogo](const TChamadaSoap& c) {
    const int64_t id = catalogo.Criar(Parte(c, "sku"));
    if (catalogo.PerderEsta()) return TRespostaSoap::Http(TRespostaPlataforma::ConexaoFechada());
    TRespostaSoap r = NovoId(static_cast<int>(id));
    catalogo.Respondeu();
    return r;
  });
  plataforma.Gerador("catalogProductInfo", [&catalogo](const TChamadaSoap& c) {
    const std::string sku = Parte(c, "productId");
    if (Parte(c, "identifierType") == "sku")
      if (const int64_t id = catalogo.Id(sku)) return ProdutoExiste(static_cast<int>(id), sku);
    return ProdutoNaoExiste();
  });
  plataforma.Gerador("catalogProductUpdate", [](const TChamadaSoap&) { return Verdadeiro(); });
  int procod = 1;
  for (const TPerdaDaResposta& c : PERDAS_DA_RESPOSTA) {
    SCOPED_TRACE(c.Caso);
    const std::string ref = "R" + std::to_string(procod);
    Produto({.ProCod = procod, .Nome = "Caneta " + ref, .Ref = ref, .Disp = 1, .Preco = 2},
            std::nullopt);
    Fila(10 + procod, "CADPRO", std::to_string(procod));
    const TProcessoTeste::TFim primeira =
        RodarSemResposta(catalogo, c, [&] { return Iniciar(TAREFA_PRODUTOS); });
    EXPECT_EQ(primeira.PorSinal, c.Matar) << primeira.Saida;
    ASSERT_EQ(catalogo.Ids(ref).size(), 1u);
    const auto [codigo, saida] = Rodar(TAREFA_PRODUTOS);
    EXPECT_EQ(codigo, 0) << saida;
    EXPECT_EQ(catalogo.Ids(ref).size(), 1u) << ::testing::PrintToString(Log(TAREFA_PRODUTOS));
    const std::vector<std::string> codigos = CodigosNaLoja();
    EXPECT_NE(std::find(codigos.begin(), codigos.end(),
                        std::to_string(procod) + "|" + std::to_string(catalogo.Id(ref))),
              codigos.end())
        << ::testing::PrintToString(codigos);
    EXPECT_EQ(FilaRestante(), std::vector<std::string>{});
    EXPECT_EQ(ScalarOf(*lojaConn, "select count(*) from CRIACAO_NA_LOJA").AsInt64(), 0);
    ++procod;
  }
  EXPECT_EQ(catalogo.Duplicados(), 0);
}

// A subgroup the shop may have made (its creation's answer lost, recorded under key "2_1")
// is asked once: the products of the send go out without it, with one line for it in each
// run, not one per product. The id entered in the ERP then serves and clears the record.
TEST_P(MagentoProdutos47, ASubgroupWhoseCreationWasNeverAnsweredIsNotAskedAgain) {
  Grupo(2, "Brinquedos", 57);
  SubGrupo(2, 1, "Bonecas", 0);
  Produto({.ProCod = 2, .Nome = "Boneca", .Ref = "R2", .Disp = 1, .Gru = 2}, 501);
  Produto({.ProCod = 3, .Nome = "Ursinho", .Ref = "R3", .Disp = 1, .Gru = 2}, 502);
  plataforma.Gerador("catalogCategoryUpdate", [](const TChamadaSoap& c) {
    return Struct(c, "categoryId").AsInteger() == 0
               ? TRespostaSoap::Fault("102", "Category not exists.")
               : Verdadeiro();
  });
  plataforma.Roteiro("catalogCategoryCreate",
                     {TRespostaSoap::Http(TRespostaPlataforma::ConexaoFechada())});
  plataforma.Gerador("catalogProductUpdate", [](const TChamadaSoap&) { return Verdadeiro(); });
  const auto categorias = [&] {
    std::vector<std::string> r;
    for (const auto& c : plataforma.Chamadas("catalogProductUpdate"))
      r.push_back(Membros(*Struct(c, "productData").Campo("category_ids")));
    return r;
  };

  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    for (int p : {2, 3}) Fila(10 + p, "CADPRO", std::to_string(p));
    loja.Exec("delete from LOGTAREFA");
    plataforma.Limpar();
    const auto [codigo, saida] = Rodar(TAREFA_PRODUTOS);
    EXPECT_EQ(codigo, 0) << saida;
    EXPECT_EQ(plataforma.Chamadas("catalogCategoryCreate").size(), run == 1 ? 1u : 0u);
    EXPECT_EQ(plataforma.Chamadas("catalogCategoryUpdate").size(), 1u);
    const auto passos = Passos(TAREFA_PRODUTOS);
    ASSERT_EQ(passos.size(), 3u) << ::testing::PrintToString(passos);
    EXPECT_EQ(passos[0].rfind("N|0|Não foi possível Criar o Grupo Bonecas \r", 0), 0u) << passos[0];
    if (run == 2) {
      EXPECT_NE(passos[0].find("[Bonecas]"), std::string::npos) << passos[0];
      EXPECT_NE(passos[0].find("não é criado outra vez"), std::string::npos) << passos[0];
    }
    EXPECT_EQ(std::vector<std::string>(passos.begin() + 1, passos.end()),
              (std::vector<std::string>{"S|0|R2 Atualizado com sucesso!",
                                        "S|0|R3 Atualizado com sucesso!"}));
    EXPECT_EQ(categorias(), (std::vector<std::string>{"57 0", "57 0"}));
    EXPECT_EQ(Criacoes(), std::vector<std::string>{"3:2_1:-"});
  }

  // The way out: the id entered in the ERP, then the subgroup's own send.
  erp.Exec("update CADSUB set F1_LOJA_ID = 81 where GRUCOD = 2 and SUBCOD = 1");
  Fila(31, "CADSUB", "2_1");
  plataforma.Limpar();
  const auto [codigo, saida] = Rodar(TAREFA_SUBGRUPOS);
  EXPECT_EQ(codigo, 0) << saida;
  EXPECT_TRUE(plataforma.Chamadas("catalogCategoryCreate").empty());
  std::vector<int64_t> ids;
  for (const auto& c : plataforma.Chamadas("catalogCategoryUpdate"))
    ids.push_back(Struct(c, "categoryId").AsInteger());
  EXPECT_EQ(ids, (std::vector<int64_t>{57, 81}));
  EXPECT_EQ(Criacoes(), std::vector<std::string>{});
  EXPECT_EQ(FilaRestante(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Lojas, MagentoProdutos47,
                         ::testing::Values(LOJAS_MAGENTO[1], LOJAS_MAGENTO[2]), NomeLojaMagento);

// --- stock of store 4 ------------------------------------------------------------------------

using MagentoEstoque4 = MagentoProdutos47;

// Status and stock by store id for each product, then the full product send of the list.
TEST_P(MagentoEstoque4, StockGoesByStoreIdAndEndsWithAFullProductSend) {
  Produto({.ProCod = 1, .Nome = "Caneta", .Ref = "R1", .Disp = 10.5, .Preco = 2}, 501);
  Produto({.ProCod = 2, .Nome = "Lápis", .Ref = "R2", .Disp = -2, .Preco = 1}, 0, "502");
  Fila(11, "ESTOQUE", "1");
  Fila(12, "ESTOQUE", "2");
  plataforma.Gerador("catalogProductUpdate", [](const TChamadaSoap&) { return Verdadeiro(); });

  const auto [codigo, saida] = Rodar(TAREFA_ESTOQUE);
  EXPECT_EQ(codigo, 0) << saida;
  EXPECT_EQ(Passos(TAREFA_ESTOQUE), (std::vector<std::string>{
                                        "S|0|R1 Atualizado com sucesso!",
                                        "S|0|R2 Atualizado com sucesso!",
                                        "S|0|R1 Atualizado com sucesso!",
                                        "S|0|R2 Atualizado com sucesso!",
                                    }));
  const auto chamadas = plataforma.Chamadas("catalogProductUpdate");
  ASSERT_EQ(chamadas.size(), 4u);
  std::vector<std::string> enviados;
  for (const auto& c : chamadas) {
    // The stock's whole data; of the product send, enough to tell it is one.
    const TSoapValor& d = Struct(c, "productData");
    enviados.push_back(Parte(c, "product") + "|" + Parte(c, "identifierType") + "|" +
                       (d.Campo("name") ? "name=" + d.Campo("name")->AsString() +
                                              " price=" + d.Campo("price")->AsString()
                                        : Membros(d)));
  }
  EXPECT_EQ(enviados, (std::vector<std::string>{
                          "501|SKY|status=1 stock_data={qty=10.5 is_in_stock=1}",
                          "502|SKY|status=1 stock_data={qty=-2 is_in_stock=0}",
                          "501|SKY|name=Caneta price=2.00",
                          "502|SKY|name=Lápis price=1.00",
                      }));
  EXPECT_EQ(FilaRestante(), (std::vector<std::string>{}));
}

// Nothing is caught: the first refusal ends the send; the products before it stay updated
// and acknowledged, and no product send follows.
TEST_P(MagentoEstoque4, TheFirstStockFailureEndsTheRun) {
  for (int p = 1; p <= 3; ++p)
    Produto({.ProCod = p, .Nome = "Item", .Ref = "R" + std::to_string(p), .Disp = 1}, 500 + p);
  for (int p = 1; p <= 3; ++p) Fila(10 + p, "ESTOQUE", std::to_string(p));
  plataforma.Gerador("catalogProductUpdate", [](const TChamadaSoap& c) {
    return Parte(c, "product") == "502" ? ProdutoNaoExiste() : Verdadeiro();
  });

  const auto [codigo, saida] = Rodar(TAREFA_ESTOQUE);
  EXPECT_EQ(codigo, 0) << saida;
  EXPECT_EQ(Passos(TAREFA_ESTOQUE),
            (std::vector<std::string>{"S|0|R1 Atualizado com sucesso!",
                                      "N|0|Erro ao executar operação: \r\rProduct not exists."}));
  EXPECT_EQ(plataforma.Operacoes(),
            (std::vector<std::string>{"login", "catalogProductUpdate", "catalogProductUpdate",
                                      "endSession"}));
  EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"12:-", "13:-"}));
}

INSTANTIATE_TEST_SUITE_P(Loja4, MagentoEstoque4, ::testing::Values(LOJAS_MAGENTO[1]),
                         NomeLojaMagento);

// --- stock of store 7 ------------------------------------------------------------------------

using MagentoEstoque7 = MagentoProdutos47;

// PESQUISAR_POR of operation 1 chooses how the shop's product is named: "PROREF" in any case
// by SKU, anything else or no row by store id.
TEST_P(MagentoEstoque7, PesquisarPorChoosesSkuOrStoreId) {
  Produto({.ProCod = 1, .Nome = "Caneta", .Ref = "R1", .Disp = 4}, 501);
  plataforma.Gerador("catalogInventoryStockItemUpdate",
                     [](const TChamadaSoap&) { return Inteiro(1); });
  const struct {
    std::optional<std::string> Valor;
    std::string Produto;
  } casos[] = {
      {"proref", "R1"},      {"PROREF", "R1"},  {"ProRef", "R1"},
      {std::nullopt, "501"}, {"CODIGO", "501"},
  };
  int fila = 10;
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.Valor.value_or("(no row)"));
    loja.Exec("delete from PARAMETROS_OPERACAO where PARNAME = 'PESQUISAR_POR'");
    if (caso.Valor) Parametro(7001, 1, "PESQUISAR_POR", *caso.Valor);
    Fila(++fila, "ESTOQUE", "1");
    const size_t antes = plataforma.Chamadas("catalogInventoryStockItemUpdate").size();

    const auto [codigo, saida] = Rodar(TAREFA_ESTOQUE);
    EXPECT_EQ(codigo, 0) << saida;
    const auto chamadas = plataforma.Chamadas("catalogInventoryStockItemUpdate");
    ASSERT_EQ(chamadas.size(), antes + 1);
    EXPECT_EQ(Parte(chamadas.back(), "product"), caso.Produto);
    EXPECT_EQ(FilaRestante(), (std::vector<std::string>{}));
  }
}

// Each product alone: an answer other than 1 and a fault are logged and keep the queue row,
// the next product still goes; no product send follows. An empty reference by SKU gets the
// shop's own fault.
TEST_P(MagentoEstoque7, EachStockAnswerIsLoggedPerProductAndNoProductSendFollows) {
  Parametro(7001, 1, "PESQUISAR_POR", "PROREF");
  Produto({.ProCod = 1, .Nome = "Caneta", .Ref = "R1", .Disp = 4}, 501);
  Produto({.ProCod = 2, .Nome = "Lápis", .Ref = "", .Disp = 1}, 502);
  Produto({.ProCod = 3, .Nome = "Borracha", .Ref = "R3", .Disp = 7.25}, 503);
  Produto({.ProCod = 4, .Nome = "Cola", .Ref = "R4", .Disp = -1.5}, 504);
  for (int p = 1; p <= 4; ++p) Fila(10 + p, "ESTOQUE", std::to_string(p));
  plataforma.Gerador("catalogInventoryStockItemUpdate", [](const TChamadaSoap& c) {
    const std::string sku = Parte(c, "product");
    if (sku == "R1") return Inteiro(0);
    if (sku.empty()) return ProdutoNaoExiste();
    return Inteiro(1);
  });

  const auto [codigo, saida] = Rodar(TAREFA_ESTOQUE);
  EXPECT_EQ(codigo, 0) << saida;
  EXPECT_EQ(Passos(TAREFA_ESTOQUE), (std::vector<std::string>{
                                        "N|0|[R1] Não pode ser atualizado!",
                                        "N|0|[]: Product not exists.",
                                        "S|0|Referência [R3] Quantidade atualizada para 7.25",
                                        "S|0|Referência [R4] Quantidade atualizada para -1.5",
                                    }));
  EXPECT_EQ(plataforma.Operacoes(),
            (std::vector<std::string>{"login", "catalogInventoryStockItemUpdate",
                                      "catalogInventoryStockItemUpdate",
                                      "catalogInventoryStockItemUpdate",
                                      "catalogInventoryStockItemUpdate", "endSession"}));
  std::vector<std::string> dados;
  for (const auto& c : plataforma.Chamadas("catalogInventoryStockItemUpdate"))
    dados.push_back(Struct(c, "data").TipoXsd() + " " + Membros(Struct(c, "data")));
  EXPECT_EQ(dados, (std::vector<std::string>{
                       "typens:catalogInventoryStockItemUpdateEntity qty=4 is_in_stock=1",
                       "typens:catalogInventoryStockItemUpdateEntity qty=1 is_in_stock=1",
                       "typens:catalogInventoryStockItemUpdateEntity qty=7.25 is_in_stock=1",
                       "typens:catalogInventoryStockItemUpdateEntity qty=-1.5 is_in_stock=0",
                   }));
  EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"11:-", "12:-"}));
  EXPECT_EQ(CodigosNaLoja(), (std::vector<std::string>{"1|-", "2|-", "3|-", "4|-"}));
  EXPECT_EQ(Expostos(TAREFA_ESTOQUE, saida), "");
}

INSTANTIATE_TEST_SUITE_P(Loja7, MagentoEstoque7, ::testing::Values(LOJAS_MAGENTO[2]),
                         NomeLojaMagento);

// --- URL keys --------------------------------------------------------------------------------

TEST(MagentoUrl, ConverteParaURLLowersJoinsAndStripsTheMarksOfItsTable) {
  const struct {
    const char* Texto;
    const char* Url;
  } casos[] = {
      {"Ação Rápida", "acao-rapida"},
      {"CAMISA PÓLO  Ü", "camisa-polo--u"},  // each blank a "-"
      {"Crème brûlée", "crème-brulee"},      // è is not in the table
      {"ÑANDU Straße", "ñandu-straße"},      // Latin-1 lowered, kept when outside the table
      {"ŒUVRE ΩΣ", "Œuvre-ΩΣ"},              // beyond Latin-1: the case stays
      {"a\tb-c", "a\tb-c"},                  // only blanks become "-"
      {"\xC3(X", "\xC3(x"},                  // a stray byte is carried, not dropped
      {"", ""},
  };
  for (const auto& c : casos) EXPECT_EQ(TMagentoSoap::ConverteParaURL(c.Texto), c.Url) << c.Texto;
}

TEST(MagentoUrl, RemoveAcentoKeepsTheCase) {
  EXPECT_EQ(TMagentoSoap::RemoveAcento("àâêôûãõáéíóúçüÀÂÊÔÛÃÕÁÉÍÓÚÇÜ"),
            "aaeouaoaeioucuAAEOUAOAEIOUCU");
  EXPECT_EQ(TMagentoSoap::RemoveAcento("ÁGUA Fria ñ"), "AGUA Fria ñ");
}

}  // namespace
