// Store 3 (Magento 1.7): products, the grouped-product batch pieces and stock sent by real
// task runs (operations 9 and 1) against the 1.7.0.2 stand-in, on the real Firebird test
// server.
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "connectors/magento/uMagentoSoap.h"
#include "uMagentoFixture.h"

namespace {

// Task ids used both to register the tasks in SetUp and to run them and read their logged lines
// through Rodou and Passos.
constexpr int TAREFA_PRODUTOS = 90;  // operation 9
constexpr int TAREFA_ESTOQUE = 10;   // operation 1

// A value as one line: texts bare, structs as {member=value,...} in the order sent, lists
// as [item,...], null as nil.
std::string Plano(const TSoapValor& pValor) {
  std::string s;
  // Turns a value into one line by recursion. A structure keeps its member names and a list drops
  // its item names, so a stock part prints as {qty=10.5,is_in_stock=1} and the category list as
  // [40,41].
  switch (pValor.Tipo()) {
    case TSoapValor::TTipo::Nulo: return "nil";
    case TSoapValor::TTipo::Texto: return pValor.AsString();
    case TSoapValor::TTipo::Estrutura:
      for (const auto& [nome, filho] : pValor.Filhos())
        s += (s.empty() ? "" : ",") + nome + "=" + Plano(filho);
      return "{" + s + "}";
    case TSoapValor::TTipo::Lista:
      for (const auto& [nome, item] : pValor.Filhos()) s += (s.empty() ? "" : ",") + Plano(item);
      return "[" + s + "]";
  }
  // Reached only for a type outside the four cases, and then the result is the empty string.
  return s;
}
std::string Parte(const TChamadaSoap& pChamada, const char* pParte) {
  // "(ausente)" separates a part that was never sent from one sent as empty text, which prints
  // bare, as in "storeView=".
  const TSoapValor* v = pChamada.Argumentos.Campo(pParte);
  return v ? Plano(*v) : "(ausente)";
}
// Every part but the session id, "name=value" joined by "; ".
std::string Partes(const TChamadaSoap& pChamada) {
  std::string s;
  // Parts come in the order they were sent. sessionId is left out so the expected strings do not
  // depend on the session a login hands out.
  for (const auto& [nome, valor] : pChamada.Argumentos.Filhos())
    if (nome != "sessionId") s += (s.empty() ? "" : "; ") + nome + "=" + Plano(valor);
  return s;
}

// What one product's lines look like when its group 1 and subgroup 1 are updated.
std::vector<std::string> Categorias() {
  // The two lines use the names that SetUp gives group 1 and subgroup 1. The product tests expect
  // them before each product's own line, group first.
  return {"S|0|Grupo PAPELARIA atualizado com sucesso!",
          "S|0|Sub Grupo Cadernos atualizado com sucesso!"};
}

// SetUp registers both tasks, group 1 with store id 40 and subgroup 1 with store id 41 (the
// category_ids=[40,41] sent), and a default answer for every SOAP operation the sends use. A test
// replaces one answer with Gerador or queues answers with Roteiro. SkusNovos and pecas drive the
// answers to product creation.
class MagentoProdutos : public TMagentoFixture {
protected:
  void SetUp() override {
    TMagentoFixture::SetUp();
    // Task 90 runs operation 9 (products) and task 10 runs operation 1 (stock).
    Tarefa(TAREFA_PRODUTOS, 9);
    Tarefa(TAREFA_ESTOQUE, 1);
    Grupo(1, "PAPELARIA", 40);
    SubGrupo(1, 1, "Cadernos", 41);
    plataforma.Gerador("catalogCategoryUpdate", [](const TChamadaSoap&) { return Verdadeiro(); });
    plataforma.Gerador("catalogProductAttributeSetList", [](const TChamadaSoap&) {
      // Attribute sets 4 and 9 are offered. Every creation expected in this file uses set 4, the
      // first one.
      return ConjuntosDeAtributos({4, 9});
    });
    plataforma.Gerador("catalogProductUpdate", [](const TChamadaSoap&) { return Verdadeiro(); });
    plataforma.Gerador("catalogProductLinkAssign",
                       [](const TChamadaSoap&) { return Verdadeiro(); });
    // By default a grouped product has no linked pieces, so up to five of its batches may become
    // pieces.
    plataforma.Gerador("catalogProductLinkList", [](const TChamadaSoap&) { return Links({}); });
    // Pieces get 801 on, in creation order; the others the id of SKUS_NOVOS.
    plataforma.Gerador("catalogProductCreate", [this](const TChamadaSoap& c) {
      const std::string sku = c.Argumentos.Campo("sku")->AsString();
      // A '|' marks a piece SKU such as "3|L1". The post-increment numbers the pieces 801, 802 and
      // so on in the order they are created, and the tests reset the counter to 0 between runs.
      if (sku.find('|') != std::string::npos) return NovoId(801 + pecas++);
      const auto it = SkusNovos.find(sku);
      // An SKU missing from SkusNovos gets a fault, so an unplanned creation shows up in the
      // logged lines.
      return it == SkusNovos.end() ? TRespostaSoap::Fault("1", "SKU inesperado " + sku)
                                   : NovoId(it->second);
    });
  }

  // catalogProductInfo finds exactly these store ids.
  void NaLoja(std::vector<std::string> pIds) {
    // Replaces the existence check. Ids are compared as text, so the "0" asked for a product with
    // no numeric code is found only if a test lists it. std::stoi runs only on an id that matched.
    plataforma.Gerador("catalogProductInfo", [pIds](const TChamadaSoap& c) {
      const std::string id = c.Argumentos.Campo("product")->AsString();
      for (const auto& i : pIds)
        if (i == id) return ProdutoExiste(std::stoi(id));
      return ProdutoNaoExiste();
    });
  }

  // The catalogProductUpdate calls as "product: productData".
  std::vector<std::string> Atualizacoes() {
    std::vector<std::string> r;
    // Kept in call order, so product, stock and piece updates interleave as sent, e.g. "901:
    // {price=10.00,name=Caixa Peça 2,500 Un}".
    for (const auto& c : plataforma.Chamadas("catalogProductUpdate"))
      r.push_back(Parte(c, "product") + ": " + Parte(c, "productData"));
    return r;
  }
  // Each entry is "type set sku", e.g. "simple 4 3|L2". It hides the base fixture's Criacoes,
  // which is why a test that wants the base one qualifies the call.
  std::vector<std::string> Criacoes() {
    std::vector<std::string> r;
    for (const auto& c : plataforma.Chamadas("catalogProductCreate"))
      r.push_back(Parte(c, "type") + " " + Parte(c, "set") + " " + Parte(c, "sku"));
    return r;
  }
  std::vector<std::string> Codigos() {
    // One row per product of store 3 as "code|numeric store id|text store id", with -1 and '-' for
    // null. For example, "4|-1|-" is a product that never got a store code.
    return Linhas("select AQ_PROCOD, coalesce(AQ_LOJAVIRTUAL_CODIGO, -1), "
                  "coalesce(AQ_LOJAVIRTUAL_CODIGO_STRING, '-') from PRODUTO_LOJA where AQ_AK_ID "
                  "= 3 order by AQ_PROCOD");
  }
  std::vector<std::string> Lotes(int pProCod) {
    // Each row is "batch|store id", with -1 for a batch never published. Rows are ordered by batch
    // name, not by when their pieces were made.
    return Linhas("select LOTE, coalesce(H7_LOJA_ID, -1) from PROLOTE where PROCOD = " +
                  std::to_string(pProCod) + " order by LOTE");
  }
  // Products 5 and 6 of the new group 2 and its subgroup 1, on the shop already; the shop
  // has no category of id 0.
  void DoisProdutosDeUmGrupoNovo() {
    // Group 2 and its subgroup carry store id 0. The category update faults for id 0, so the send
    // has to create both categories. The queue rows are 105 and 106, and the products are found in
    // the shop as 505 and 506.
    EmpresaERP(true);
    Grupo(2, "NOVOS", 0);
    SubGrupo(2, 1, "Lançamentos", 0);
    for (int p : {5, 6}) {
      ProdutoERP({p, "Item " + std::to_string(p), "R" + std::to_string(p), "UN", 1, 1, 0, 2, 1});
      ProdutoNaLoja(p, 3, 500 + p, std::to_string(500 + p));
      LoteERP(p, "N", 1, 100);
      Fila(100 + p, "CADPRO", std::to_string(p));
    }
    NaLoja({"505", "506"});
    // Overrides SetUp's always-true answer, only for this helper's tests.
    plataforma.Gerador("catalogCategoryUpdate", [](const TChamadaSoap& c) {
      return c.Argumentos.Campo("categoryId")->AsString() == "0"
                 ? TRespostaSoap::Fault("102", "Category not exists.")
                 : Verdadeiro();
    });
  }

  void Rodou(int pTarefa) {
    // A run must exit with 0, Expostos must find nothing, and the last operation must be
    // endSession. This holds even for the tests whose send ends on an error.
    const auto [codigo, saida] = Rodar(pTarefa);
    EXPECT_EQ(codigo, 0) << saida;
    EXPECT_EQ(Expostos(pTarefa, saida), "");
    EXPECT_EQ(plataforma.Operacoes().back(), "endSession");
  }

  // SKU to the id returned when that product is created. Tests fill it before running.
  std::map<std::string, int> SkusNovos;
  // Next piece number minus 801. A stock test's link-list answer also reads it to learn whether a
  // piece was created.
  std::atomic<int> pecas{0};
};

// Four products cover the four outcomes: update an existing product, create a simple one, create a
// grouped one with pieces, or only acknowledge a product without batches. A fifth queue row
// belongs to another store and must stay.
TEST_P(MagentoProdutos, EachKindOfProductIsUpdatedCreatedOrOnlyAcknowledged) {
  EmpresaERP(true);
  // 1: in the shop, one 'N' batch (clFixo). 2: new clFixo. 3: new clVariavel with six
  // batches. 4: new without batches (clNenhum).
  ProdutoERP({1, "CANETA azul", "R1", "UN", 10.5, 19.9, 1.5});
  ProdutoNaLoja(1, 3, 501, "501", "Detalhe da caneta", "Caneta rápida");
  LoteERP(1, "N", 10.5, 100);
  ProdutoERP({2, "LÁPIS preto", "R2", "CX", 0, 2.345, 0.25});
  ProdutoNaLoja(2, 3, std::nullopt, std::nullopt);
  LoteERP(2, "N", 3, 100);
  ProdutoERP({3, "CAIXA", "R3", "UN", 12, 4, 2});
  ProdutoNaLoja(3, 3, std::nullopt, std::nullopt);
  LoteERP(3, "L1", 2.5, 10);
  LoteERP(3, "L2", 1234.5, 5);
  LoteERP(3, "L3", 1, 20);
  LoteERP(3, "L4", 3, 30);
  LoteERP(3, "L5", 4, 40);
  LoteERP(3, "L6", 5, 50);
  ProdutoERP({4, "Borracha", "R4", "UN", 1, 1, 0});
  ProdutoNaLoja(4, 3, std::nullopt, std::nullopt);
  // Queue rows 101 to 104 carry products 1 to 4.
  for (int p = 1; p <= 4; ++p) Fila(100 + p, "CADPRO", std::to_string(p));
  Fila(105, "CADPRO", "1", 4);  // another store's row
  SkusNovos = {{"R2", 601}, {"R3", 701}};
  // Only 501 exists. Products without a numeric code are asked for as "0", are not found and are
  // created.
  NaLoja({"501"});

  Rodou(TAREFA_PRODUTOS);

  std::vector<std::string> passos;
  // Every product logs the two category lines and then a success line, even R4, which is only
  // acknowledged.
  for (const char* ref : {"R1", "R2", "R3", "R4"}) {
    for (const auto& l : Categorias()) passos.push_back(l);
    passos.push_back(std::string("S|0|") + ref + " Atualizado com sucesso!");
  }
  EXPECT_EQ(Passos(TAREFA_PRODUTOS), passos);

  // Each product starts with two category updates and an existence check.
  const std::vector<std::string> categorias{"catalogCategoryUpdate", "catalogCategoryUpdate",
                                            "catalogProductInfo"};
  std::vector<std::string> ops{"login"};
  const auto mais = [&](std::vector<std::string> pOps) {
    ops.insert(ops.end(), pOps.begin(), pOps.end());
  };
  mais(categorias);
  mais({"catalogProductUpdate"});
  mais(categorias);
  mais({"catalogProductAttributeSetList", "catalogProductCreate"});
  mais(categorias);
  // For R3 the grouped product is created and its empty link list read. Then each piece reads the
  // attribute sets, is created and is linked.
  mais({"catalogProductAttributeSetList", "catalogProductCreate", "catalogProductLinkList"});
  // Five pieces, not six: L6 is left out, as at most five are linked.
  for (int i = 0; i < 5; ++i)
    mais({"catalogProductAttributeSetList", "catalogProductCreate", "catalogProductLinkAssign"});
  mais(categorias);  // the clNenhum product: nothing after the check
  mais({"endSession"});
  EXPECT_EQ(plataforma.Operacoes(), ops);

  const auto info = plataforma.Chamadas("catalogProductInfo");
  ASSERT_EQ(info.size(), 4u);
  EXPECT_EQ(Partes(info[0]), "product=501; storeView=; attributes=nil; productIdentifierType=ID");
  EXPECT_EQ(Parte(info[1], "product"), "0");

  const auto atualizacao = plataforma.Chamadas("catalogProductUpdate").at(0);
  // The name goes out title-cased ("CANETA azul" becomes "Caneta Azul") while the meta fields keep
  // it raw. Price 19.9 is sent as "19.90" and weight 1.5 as "1.5000". options_container repeats
  // the short description.
  EXPECT_EQ(Partes(atualizacao),
            "product=501; productData={name=Caneta Azul,weight=1.5000,description=Detalhe da "
            "caneta,short_description=Caneta rápida,status=1,stock_data={qty=10.5,is_in_stock=1},"
            "options_container=Caneta rápida,visibility=4,price=19.90,meta_title=CANETA azul,"
            "meta_keyword=CANETA azul,meta_description=CANETA azul,url_key=R1,url_path=R1,"
            "tax_class_id=0,category_ids=[40,41],websites=[1]}; storeView=; "
            "productIdentifierType=SKY");

  const auto criacoes = plataforma.Chamadas("catalogProductCreate");
  ASSERT_EQ(criacoes.size(), 7u);
  // Stock 0 gives is_in_stock=0, price 2.345 is sent as "2.35", and an absent shop text goes out
  // empty.
  EXPECT_EQ(Partes(criacoes[0]),
            "type=simple; set=4; sku=R2; productData={name=Lápis Preto,weight=0.2500,"
            "description=,short_description=,status=1,stock_data={qty=0,is_in_stock=0},"
            "options_container=,visibility=4,price=2.35,meta_title=LÁPIS preto,meta_keyword=LÁPIS "
            "preto,meta_description=LÁPIS preto,url_key=R2,url_path=R2,tax_class_id=0,"
            "category_ids=[40,41],websites=[1]}; storeView=");
  EXPECT_EQ(Parte(criacoes[1], "type") + " " + Parte(criacoes[1], "sku"), "grouped R3");
  // The pieces: the five earliest expiries, each in the first set.
  EXPECT_EQ(Criacoes(), (std::vector<std::string>{"simple 4 R2", "grouped 4 R3", "simple 4 3|L2",
                                                  "simple 4 3|L1", "simple 4 3|L3", "simple 4 3|L4",
                                                  "simple 4 3|L5"}));
  // L1 has quantity 2.5, so its name shows "2,500 Un" in Brazilian form. Its price is the product
  // price 4 × 2.5 = 10.00, its weight is the quantity, and the piece is sold one unit at a time
  // (qty=1).
  EXPECT_EQ(Parte(criacoes[3], "productData"),
            "{name=Caixa Peça 2,500 Un,description=Caixa Peça 2,500 Un,short_description=Caixa "
            "Peça 2,500 Un,price=10.00,url_key=3|L1,url_path=3|L1,weight=2.5000,visibility=1,"
            "status=1,stock_data={qty=1,is_in_stock=1},websites=[1]}");
  // L2: 1234.5 is shown as "1.234,500" and priced 4 × 1234.5 = 4938.00.
  EXPECT_EQ(Parte(criacoes[2], "productData")
                .rfind("{name=Caixa Peça 1.234,500 Un,description=Caixa Peça 1.234,500 Un,", 0),
            0u);
  EXPECT_NE(Parte(criacoes[2], "productData").find("price=4938.00,"), std::string::npos);
  EXPECT_EQ(Partes(plataforma.Chamadas("catalogProductLinkList").at(0)),
            "type=grouped; product=701; productIdentifierType=ID");
  const auto ligacoes = plataforma.Chamadas("catalogProductLinkAssign");
  ASSERT_EQ(ligacoes.size(), 5u);
  // The first link is L2's piece 801 at position 0, and the fifth is 805.
  EXPECT_EQ(Partes(ligacoes[0]),
            "type=grouped; product=701; linkedProduct=801; data={product_id=801,type=grouped,"
            "sku=3|L2,qty=1,position=0}; productIdentifierType=ID");
  EXPECT_EQ(Parte(ligacoes[4], "linkedProduct"), "805");

  // L1 got 802 because L2's piece was created first. L6 stays unpublished.
  EXPECT_EQ(Lotes(3),
            (std::vector<std::string>{"L1|802", "L2|801", "L3|803", "L4|804", "L5|805", "L6|-1"}));
  // R1 keeps both codes. Created products get only the text code, and R4 gets none.
  EXPECT_EQ(Codigos(), (std::vector<std::string>{"1|501|501", "2|-1|601", "3|-1|701", "4|-1|-"}));
  EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"105:-"}));
}

// Which batches become pieces and what the published ones are told, one send each.
TEST_P(MagentoProdutos, PiecesArePublishedOnlyWhileFewerThanFiveAreLinked) {
  // Dias is days to expiry (negative means already expired, 0 means today). LojaId is set when the
  // batch is already published under that store id.
  struct TLote {
    const char* Lote;
    double Qtde;
    int Dias;
    std::optional<int> LojaId;
  };
  // Links is the scripted answer of the one link-list call. PecasAtualizadas and PecasCriadas are
  // what a case expects after the product's own update.
  struct TCaso {
    const char* Nome;
    bool ControlaLote;
    std::vector<std::string> Links;
    std::vector<TLote> Lotes;
    std::vector<std::string> PecasAtualizadas;  // "id: productData"
    std::vector<std::string> PecasCriadas;      // SKUs, in order
  };
  // Published batches whose id is in the link list get a price and name update, in link order. New
  // pieces fill up to five links, earliest expiry first. Case three has four links, so it allows
  // one new piece: Y (5 days) beats X (10 days). Batch "N", stock of zero or below, and expired
  // batches are skipped, while a batch expiring today counts. PUBLICADO, whose 950 is not linked,
  // is neither updated nor created again. Without batch control no list is read.
  const std::vector<TCaso> casos = {
      {"five links, none with a batch row",
       true,
       {"901", "902", "903", "904", "905"},
       {{"A", 1, 10, {}}},
       {},
       {}},
      {"six links, one published batch",
       true,
       {"901", "902", "903", "904", "905", "906"},
       {{"A", 2.5, 10, 901}, {"B", 1, 10, {}}},
       {"901: {price=10.00,name=Caixa Peça 2,500 Un}"},
       {}},
      {"four links, two published: one new piece, the earliest",
       true,
       {"902", "901", "903", "904"},
       {{"P1", 2.5, 3, 901}, {"P2", 1234.5, 1, 902}, {"X", 1, 10, {}}, {"Y", 2, 5, {}}},
       {"902: {price=4938.00,name=Caixa Peça 1.234,500 Un}",
        "901: {price=10.00,name=Caixa Peça 2,500 Un}"},
       {"7|Y"}},
      {"batch N, nothing in stock and expired are never published",
       true,
       {},
       {{"N", 3, 10, {}},
        {"ZERO", 0, 10, {}},
        {"NEG", -1, 10, {}},
        {"VENCIDO", 1, -1, {}},
        {"HOJE", 1, 0, {}},
        {"L30", 1, 30, {}},
        {"L10", 1, 10, {}},
        {"PUBLICADO", 1, 2, 950}},
       {},
       {"7|HOJE", "7|L10", "7|L30"}},
      {"earliest expiry first, five at most",
       true,
       {},
       {{"E1", 1, 7, {}},
        {"E2", 1, 6, {}},
        {"E3", 1, 5, {}},
        {"E4", 1, 4, {}},
        {"E5", 1, 3, {}},
        {"E6", 1, 2, {}},
        {"E7", 1, 1, {}}},
       {},
       {"7|E7", "7|E6", "7|E5", "7|E4", "7|E3"}},
      {"a company without batch control",
       false,
       {"901"},
       {{"A", 2.5, 10, 901}, {"B", 1, 10, {}}},
       {},
       {}},
  };
  EmpresaERP(true);
  Parametro(9002, 1, "ORIGEM_LOTE", "1");  // batches read whatever CONTR_LOTE says
  ProdutoERP({7, "CAIXA", "R7", "UN", 5, 4, 1});
  // The grouped product already exists in the shop as 700.
  ProdutoNaLoja(7, 3, 700, "700");
  NaLoja({"700"});
  int fila = 100;
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    // Each case starts with no batches and its own batch-control flag and queue row. Clearing the
    // recorded calls and resetting pecas makes each case's new pieces number from 801 again.
    erp.Exec("delete from PROLOTE");
    erp.Exec(std::string("update CADEMP set CONTR_LOTE = '") + (caso.ControlaLote ? "S" : "N") +
             "'");
    for (const TLote& l : caso.Lotes) LoteERP(7, l.Lote, l.Qtde, l.Dias, l.LojaId);
    Fila(++fila, "CADPRO", "7");
    plataforma.Limpar();
    // One scripted answer: the list is read at most once per run.
    plataforma.Roteiro("catalogProductLinkList", {Links(caso.Links)});
    pecas = 0;

    Rodou(TAREFA_PRODUTOS);

    std::vector<std::string> pecasAtualizadas = Atualizacoes();
    ASSERT_FALSE(pecasAtualizadas.empty());
    // The product's own update always comes first and is dropped before comparing the pieces.
    EXPECT_EQ(pecasAtualizadas.front().substr(0, 5), "700: ");
    pecasAtualizadas.erase(pecasAtualizadas.begin());
    EXPECT_EQ(pecasAtualizadas, caso.PecasAtualizadas);
    std::vector<std::string> criadas;
    for (const auto& c : plataforma.Chamadas("catalogProductCreate"))
      criadas.push_back(Parte(c, "sku"));
    EXPECT_EQ(criadas, caso.PecasCriadas);
    EXPECT_EQ(plataforma.Chamadas("catalogProductLinkAssign").size(), caso.PecasCriadas.size());
    // With batch control off, the links are never read.
    EXPECT_EQ(plataforma.Chamadas("catalogProductLinkList").size(), caso.ControlaLote ? 1u : 0u);
    // Each new piece's store id is in its batch row.
    for (size_t i = 0; i < caso.PecasCriadas.size(); ++i) {
      // substr(2) strips "7|" from the piece SKU, leaving the batch name.
      const std::string lote = caso.PecasCriadas[i].substr(2);
      EXPECT_EQ(Linhas("select H7_LOJA_ID from PROLOTE where LOTE = '" + lote + "'"),
                std::vector<std::string>{std::to_string(801 + i)});
    }
    EXPECT_EQ(FilaRestante(), std::vector<std::string>{});
  }
}

// A refused update is logged bare and the product skipped; a failed existence check other
// than "Product not exists" ends the send, what came before staying acknowledged.
TEST_P(MagentoProdutos, ARefusalSkipsTheProductAndAFailedCheckEndsTheSend) {
  // No batches are registered here, so every product below is a plain update.
  EmpresaERP(false);
  for (int p = 1; p <= 4; ++p) {
    const std::string n = std::to_string(p);
    ProdutoERP({p, "Produto " + n, "R" + n, "UN", 1, 1, 0});
    ProdutoNaLoja(p, 3, 500 + p, std::to_string(500 + p));
    Fila(100 + p, "CADPRO", n);
  }
  NaLoja({"501", "502", "504"});
  // The refusal of 501 is logged as the bare fault text. The product is skipped and its row 101
  // stays queued, while 502 goes on.
  plataforma.Gerador("catalogProductUpdate", [](const TChamadaSoap& c) {
    return c.Argumentos.Campo("product")->AsString() == "501"
               ? TRespostaSoap::Fault("1", "Internal Error. Please see log for details.")
               : Verdadeiro();
  });
  // This answer replaces the one NaLoja set. A fault other than "Product not exists" on 503 ends
  // the send, so 504 is never asked and only three checks run.
  plataforma.Gerador("catalogProductInfo", [](const TChamadaSoap& c) {
    const std::string id = c.Argumentos.Campo("product")->AsString();
    if (id == "503") return TRespostaSoap::Fault("3", "Invalid api path.");
    return ProdutoExiste(std::stoi(id));
  });

  Rodou(TAREFA_PRODUTOS);

  std::vector<std::string> passos = Categorias();
  passos.push_back("N|0|Internal Error. Please see log for details.");
  for (const auto& l : Categorias()) passos.push_back(l);
  passos.push_back("S|0|R2 Atualizado com sucesso!");
  for (const auto& l : Categorias()) passos.push_back(l);
  // A send-ending error gets the "Erro ao executar operação" prefix, unlike the refusal above.
  passos.push_back("N|0|Erro ao executar operação: \r\rInvalid api path.");
  EXPECT_EQ(Passos(TAREFA_PRODUTOS), passos);
  EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"101:-", "103:-", "104:-"}));
  EXPECT_EQ(plataforma.Chamadas("catalogProductInfo").size(), 3u);
  EXPECT_TRUE(plataforma.Chamadas("catalogProductCreate").empty());
}

// The acknowledgement keeps only the text code: the next send finds the product by it and
// updates it, and a clNenhum product, acknowledged without a code, stays out of the stock
// send.
TEST_P(MagentoProdutos, ASecondSendUpdatesTheProductCreatedByTheFirst) {
  EmpresaERP(true);
  ProdutoERP({2, "Lápis", "R2", "UN", 3, 2, 0});
  ProdutoNaLoja(2, 3, std::nullopt, std::nullopt);
  LoteERP(2, "N", 3, 100);
  ProdutoERP({4, "Borracha", "R4", "UN", 1, 1, 0});
  ProdutoNaLoja(4, 3, std::nullopt, std::nullopt);
  Fila(101, "CADPRO", "2");
  Fila(102, "CADPRO", "4");
  SkusNovos = {{"R2", 601}};
  // After creation, R2 is found by 601, the text code the first send stored.
  NaLoja({"601"});

  Rodou(TAREFA_PRODUTOS);
  EXPECT_EQ(Criacoes(), std::vector<std::string>{"simple 4 R2"});
  EXPECT_EQ(Codigos(), (std::vector<std::string>{"2|-1|601", "4|-1|-"}));

  plataforma.Limpar();
  Fila(111, "CADPRO", "2");
  Fila(112, "CADPRO", "4");
  Rodou(TAREFA_PRODUTOS);
  EXPECT_EQ(Criacoes(), std::vector<std::string>{});
  const auto info = plataforma.Chamadas("catalogProductInfo");
  ASSERT_EQ(info.size(), 2u);
  // The second send asks by the stored text code, while R4, which has no code, is asked for as "0"
  // again.
  EXPECT_EQ(Parte(info[0], "product"), "601");
  EXPECT_EQ(Parte(info[1], "product"), "0");
  const auto atualizacoes = Atualizacoes();
  ASSERT_EQ(atualizacoes.size(), 1u);
  EXPECT_EQ(atualizacoes[0].substr(0, 5), "601: ");
  EXPECT_EQ(Codigos(), (std::vector<std::string>{"2|-1|601", "4|-1|-"}));
  EXPECT_EQ(FilaRestante(), std::vector<std::string>{});

  // The stock send reads only products with a store code.
  plataforma.Limpar();
  // Product 4 has no store code, so its stock row is not sent and stays queued.
  Fila(121, "ESTOQUE", "2");
  Fila(122, "ESTOQUE", "4");
  Rodou(TAREFA_ESTOQUE);
  const auto estoque = Atualizacoes();
  ASSERT_EQ(estoque.size(), 2u);  // the stock, then the product send
  // Stock 3 on product 2 gives is_in_stock=1.
  EXPECT_EQ(estoque[0], "601: {status=1,stock_data={qty=3,is_in_stock=1}}");
  EXPECT_EQ(FilaRestante(), std::vector<std::string>{"122:-"});
}

// Two changes of a new product before its first send are two entries of one send: the first
// creates it, the second finds it by the id the first got and updates it.
TEST_P(MagentoProdutos, ANewProductQueuedTwiceIsCreatedOnceAndTheLaterEntryUpdatesIt) {
  // Product 2 has no shop row yet. Its first queue row creates it, and the second finds it by the
  // new id 601.
  EmpresaERP(true);
  ProdutoERP({2, "Lápis", "R2", "UN", 3, 2, 0});
  LoteERP(2, "N", 3, 100);
  Fila(101, "CADPRO", "2");
  Fila(102, "CADPRO", "2");
  SkusNovos = {{"R2", 601}};
  NaLoja({"601"});

  Rodou(TAREFA_PRODUTOS);
  EXPECT_EQ(Criacoes(), std::vector<std::string>{"simple 4 R2"});
  const auto info = plataforma.Chamadas("catalogProductInfo");
  ASSERT_EQ(info.size(), 2u);
  EXPECT_EQ(Parte(info[0], "product"), "0");
  EXPECT_EQ(Parte(info[1], "product"), "601");
  const auto atualizacoes = Atualizacoes();
  ASSERT_EQ(atualizacoes.size(), 1u);
  EXPECT_EQ(atualizacoes[0].substr(0, 5), "601: ");
  EXPECT_EQ(Codigos(), std::vector<std::string>{"2|-1|601"});
  EXPECT_EQ(FilaRestante(), std::vector<std::string>{});
  std::vector<std::string> produtos = Passos(TAREFA_PRODUTOS);
  // Keeps only the lines that name R2, dropping the category lines.
  std::erase_if(produtos, [](const std::string& l) { return l.find("R2") == std::string::npos; });
  EXPECT_EQ(produtos, (std::vector<std::string>{"S|0|R2 Atualizado com sucesso!",
                                                "S|0|R2 Atualizado com sucesso!"}));
}

// Each product carries its own copy of its categories: a category the send creates for one
// product must not be created again for the next product of the same category.
TEST_P(MagentoProdutos, ACategoryCreatedForOneProductServesTheNextOfTheSameCategory) {
  DoisProdutosDeUmGrupoNovo();
  // The first product creates the group (under parent 2) as 70 and the subgroup under 70 as 71.
  // The second product then updates 70 and 71 directly instead of creating them again.
  plataforma.Roteiro("catalogCategoryCreate", {NovoId(70), NovoId(71)});

  Rodou(TAREFA_PRODUTOS);
  std::vector<std::string> criadas, atualizadas;
  for (const auto& c : plataforma.Chamadas("catalogCategoryCreate"))
    criadas.push_back(Parte(c, "parentId"));
  for (const auto& c : plataforma.Chamadas("catalogCategoryUpdate"))
    atualizadas.push_back(Parte(c, "categoryId"));
  EXPECT_EQ(criadas, (std::vector<std::string>{"2", "70"}));
  EXPECT_EQ(atualizadas, (std::vector<std::string>{"0", "0", "70", "71"}));
  const auto produtos = Atualizacoes();
  ASSERT_EQ(produtos.size(), 2u);
  for (const auto& a : produtos) EXPECT_NE(a.find("category_ids=[70,71]"), std::string::npos) << a;
  // The created group's store id is written back into the ERP group.
  EXPECT_EQ(Linhas("select B9_LOJA_ID from CADGRU where GRUCOD = 2"),
            std::vector<std::string>{"70"});
  EXPECT_EQ(FilaRestante(), std::vector<std::string>{});
}

// A group the shop may have made (its creation's answer lost) is not asked again: each run
// gives one line for it, not one per product, and the subgroup guard ends the send. The id
// entered in the ERP then serves and clears the hub's record.
TEST_P(MagentoProdutos, AGroupWhoseCreationWasNeverAnsweredGivesOneLinePerRun) {
  DoisProdutosDeUmGrupoNovo();
  // The creation's answer is lost: the connection closes without a reply.
  plataforma.Roteiro("catalogCategoryCreate",
                     {TRespostaSoap::Http(TRespostaPlataforma::ConexaoFechada())});
  const std::string guarda =
      "N|0|Erro ao executar operação: \r\rO grupo NOVOS não está com o ID Da Loja preenchido";

  Rodou(TAREFA_PRODUTOS);
  auto passos = Passos(TAREFA_PRODUTOS);
  ASSERT_EQ(passos.size(), 2u) << ::testing::PrintToString(passos);
  // The first line reports the group that could not be created. Then the guard for the missing
  // store id ends the send, so 506 never adds a line of its own.
  EXPECT_EQ(passos[0].rfind("N|0|Não foi possível Criar o Grupo NOVOS \r", 0), 0u) << passos[0];
  EXPECT_EQ(passos[1], guarda);
  // The hub records the unanswered creation, "2:2:-".
  EXPECT_EQ(TTarefaLojaFixture::Criacoes(), std::vector<std::string>{"2:2:-"});

  // Clearing the logged lines makes the next Passos hold only the second run's lines.
  loja.Exec("delete from LOGTAREFA");
  plataforma.Limpar();
  Rodou(TAREFA_PRODUTOS);
  EXPECT_TRUE(plataforma.Chamadas("catalogCategoryCreate").empty());
  passos = Passos(TAREFA_PRODUTOS);
  ASSERT_EQ(passos.size(), 2u) << ::testing::PrintToString(passos);
  // The second run asks nothing and names the group once, saying it is not created again. Both
  // queue rows stay.
  EXPECT_NE(passos[0].find("[NOVOS]"), std::string::npos) << passos[0];
  EXPECT_NE(passos[0].find("não é criado outra vez"), std::string::npos) << passos[0];
  EXPECT_EQ(passos[1], guarda);
  EXPECT_TRUE(Atualizacoes().empty());
  EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"105:-", "106:-"}));

  // With the id entered in the ERP, only the subgroup is created (under 70), and the hub's record
  // is cleared.
  erp.Exec("update CADGRU set B9_LOJA_ID = 70 where GRUCOD = 2");
  plataforma.Limpar();
  plataforma.Roteiro("catalogCategoryCreate", {NovoId(71)});
  Rodou(TAREFA_PRODUTOS);
  std::vector<std::string> criadas;
  for (const auto& c : plataforma.Chamadas("catalogCategoryCreate"))
    criadas.push_back(Parte(c, "parentId"));
  EXPECT_EQ(criadas, std::vector<std::string>{"70"}) << "the subgroup only";
  EXPECT_EQ(TTarefaLojaFixture::Criacoes(), std::vector<std::string>{});
  for (const auto& a : Atualizacoes())
    EXPECT_NE(a.find("category_ids=[70,71]"), std::string::npos) << a;
  EXPECT_EQ(FilaRestante(), std::vector<std::string>{});
}

// Stock goes first for products 1 to 4 and for 700's published piece. Then a product send runs for
// the same products, and the link list answers one more link once a piece has been created.
TEST_P(MagentoProdutos, AStockSendUpdatesEachProductAndItsPiecesThenSendsTheProducts) {
  EmpresaERP(true);
  ProdutoERP({1, "Caneta", "R1", "UN", 0, 1, 0});
  ProdutoNaLoja(1, 3, 501, "501");
  ProdutoERP({2, "Lápis", "R2", "UN", -1, 1, 0});
  ProdutoNaLoja(2, 3, 502, "502");
  // R3 has only the text code, and the stock send still finds it as 503.
  ProdutoERP({3, "Régua", "R3", "UN", 10.5, 1, 0});
  ProdutoNaLoja(3, 3, std::nullopt, "503");  // only the text code, as acknowledgements keep it
  ProdutoERP({4, "CAIXA", "R4", "UN", 12, 4, 0});
  ProdutoNaLoja(4, 3, 700, "700");
  LoteERP(4, "L1", 2.5, 10, 901);
  LoteERP(4, "L2", 1, 20);
  for (int p = 1; p <= 4; ++p) Fila(200 + p, "ESTOQUE", std::to_string(p));
  NaLoja({"501", "502", "503", "700"});
  plataforma.Gerador("catalogProductLinkList", [this](const TChamadaSoap&) {
    // Before any piece exists the list holds 901 alone, so the stock send publishes L2. Afterwards
    // the list also holds 801, so the product send sees five or fewer links plus no free batch.
    return Links(pecas ? std::vector<std::string>{"901", "801"} : std::vector<std::string>{"901"});
  });

  Rodou(TAREFA_ESTOQUE);

  // The first five lines are the stock send's: four products and 700's published piece L1. The
  // product send's lines follow.
  std::vector<std::string> passos{
      "S|0|R1 Atualizado com sucesso!", "S|0|R2 Atualizado com sucesso!",
      "S|0|R3 Atualizado com sucesso!", "S|0|R4 Atualizado com sucesso!",
      "S|0|Caixa Peça 2,500 Un Lote Atualizado"};
  for (const char* ref : {"R1", "R2", "R3", "R4"}) {
    for (const auto& l : Categorias()) passos.push_back(l);
    passos.push_back(std::string("S|0|") + ref + " Atualizado com sucesso!");
  }
  EXPECT_EQ(Passos(TAREFA_ESTOQUE), passos);

  const auto atualizacoes = Atualizacoes();
  // Five stock updates, then four products and 700's two pieces in the product send.
  ASSERT_EQ(atualizacoes.size(), 5u + 6u);
  // Stock 0 and -1 both give is_in_stock=0.
  EXPECT_EQ(std::vector<std::string>(atualizacoes.begin(), atualizacoes.begin() + 5),
            (std::vector<std::string>{"501: {status=1,stock_data={qty=0,is_in_stock=0}}",
                                      "502: {status=1,stock_data={qty=-1,is_in_stock=0}}",
                                      "503: {status=1,stock_data={qty=10.5,is_in_stock=1}}",
                                      "700: {status=1,stock_data={qty=12,is_in_stock=1}}",
                                      "901: {price=10.00,name=Caixa Peça 2,500 Un}"}));
  // The product send that follows: each product, then the pieces of 700 once more.
  EXPECT_EQ(atualizacoes[5].substr(0, 5), "501: ");
  EXPECT_EQ(atualizacoes[7].substr(0, 5), "503: ");
  EXPECT_EQ(atualizacoes[9], "901: {price=10.00,name=Caixa Peça 2,500 Un}");
  // L2's piece, created in the stock send, gets price 4 × 1 = 4.00 in the product send.
  EXPECT_EQ(atualizacoes[10], "801: {price=4.00,name=Caixa Peça 1,000 Un}");
  // The stock send published L2; the product send, seeing it linked, publishes nothing.
  EXPECT_EQ(Criacoes(), std::vector<std::string>{"simple 4 4|L2"});
  EXPECT_EQ(Lotes(4), (std::vector<std::string>{"L1|901", "L2|801"}));
  const auto ops = plataforma.Operacoes();
  const auto primeiraCategoria =
      std::find(ops.begin(), ops.end(), "catalogCategoryUpdate") - ops.begin();
  const auto ultimaLigacao =
      std::find(ops.begin(), ops.end(), "catalogProductLinkAssign") - ops.begin();
  EXPECT_LT(ultimaLigacao, primeiraCategoria) << "the product send comes after the stock";
  EXPECT_EQ(FilaRestante(), std::vector<std::string>{});
}

TEST_P(MagentoProdutos, AStockFailureEndsTheSendWithTheEarlierItemsAcknowledged) {
  EmpresaERP(true);
  for (int p = 1; p <= 3; ++p) {
    const std::string n = std::to_string(p);
    ProdutoERP({p, "Produto " + n, "R" + n, "UN", 1, 1, 0});
    ProdutoNaLoja(p, 3, 500 + p, std::to_string(500 + p));
    Fila(200 + p, "ESTOQUE", n);
  }
  // A fault on 502 ends the stock send: 202 and 203 stay queued, and no product send follows.
  plataforma.Gerador("catalogProductUpdate", [](const TChamadaSoap& c) {
    return c.Argumentos.Campo("product")->AsString() == "502"
               ? TRespostaSoap::Fault("101", "Product not exists.")
               : Verdadeiro();
  });

  Rodou(TAREFA_ESTOQUE);

  EXPECT_EQ(Passos(TAREFA_ESTOQUE),
            (std::vector<std::string>{"S|0|R1 Atualizado com sucesso!",
                                      "N|0|Erro ao executar operação: \r\rProduct not exists."}));
  EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"202:-", "203:-"}));
  EXPECT_TRUE(plataforma.Chamadas("catalogProductInfo").empty()) << "no product send";
}

// A link whose product_id is no whole number ends the send; what came before stays
// acknowledged and no batch row is written.
TEST_P(MagentoProdutos, ALinkWithoutAWholeNumberIdEndsTheSend) {
  EmpresaERP(true);
  ProdutoERP({1, "Caneta", "R1", "UN", 1, 1, 0});
  ProdutoNaLoja(1, 3, 501, "501");
  ProdutoERP({2, "CAIXA", "R2", "UN", 1, 4, 0});
  ProdutoNaLoja(2, 3, 700, "700");
  // L1 is published as 901, and product 9 has a batch with the same store id that must stay
  // untouched.
  LoteERP(2, "L1", 2.5, 10, 901);
  LoteERP(2, "L2", 1, 10);
  ProdutoERP({3, "Régua", "R3", "UN", 1, 1, 0});
  ProdutoNaLoja(3, 3, 503, "503");
  ProdutoERP({9, "Outro", "R9", "UN", 1, 1, 0});  // not queued, a batch of the same store id
  LoteERP(9, "L9", 1, 10, 901);
  LoteERP(9, "L8", 1, 10);
  for (int p = 1; p <= 3; ++p) Fila(100 + p, "CADPRO", std::to_string(p));
  NaLoja({"501", "700", "503"});
  plataforma.Gerador("catalogProductLinkList", [](const TChamadaSoap&) {
    // "9x" cannot be read as a whole number, so the send ends after 901's update and before any
    // piece is created. R2's success line is logged once.
    return Links({"901", "9x"});
  });

  Rodou(TAREFA_PRODUTOS);

  const std::vector<std::string> passos = Passos(TAREFA_PRODUTOS);
  ASSERT_FALSE(passos.empty());
  EXPECT_EQ(passos.back(), "N|0|Erro ao executar operação: \r\r'9x' não é um valor inteiro válido");
  EXPECT_EQ(std::count(passos.begin(), passos.end(), "S|0|R2 Atualizado com sucesso!"), 1);
  EXPECT_EQ(FilaRestante(), std::vector<std::string>{"103:-"});
  EXPECT_EQ(Atualizacoes().back(), "901: {price=10.00,name=Caixa Peça 2,500 Un}");
  EXPECT_TRUE(plataforma.Chamadas("catalogProductCreate").empty());
  EXPECT_EQ(Lotes(2), (std::vector<std::string>{"L1|901", "L2|-1"}));
  EXPECT_EQ(Lotes(9), (std::vector<std::string>{"L8|-1", "L9|901"}));
}

// The program's locale never reaches a number sent: only the piece name is Brazilian.
TEST_P(MagentoProdutos, UnderABrazilianLocaleEveryNumberGoesOutWithAFullStop) {
  EmpresaERP(true);
  ProdutoERP({3, "CAIXA", "R3", "UN", 10.5, 4.5, 1.5});
  ProdutoNaLoja(3, 3, std::nullopt, std::nullopt);
  LoteERP(3, "L1", 2.5, 10);
  LoteERP(3, "L2", 1234.5, 20);
  Fila(101, "CADPRO", "3");
  SkusNovos = {{"R3", 701}};
  // Nothing exists in the shop, so R3 and both of its pieces are created.
  NaLoja({});
  // The locale is set only around this run of the program and is unset right after it.
  for (const char* v : {"LANG", "LC_ALL", "LC_NUMERIC"}) setenv(v, "pt_BR.UTF-8", 1);
  const auto [codigo, saida] = Rodar(TAREFA_PRODUTOS);
  for (const char* v : {"LANG", "LC_ALL", "LC_NUMERIC"}) unsetenv(v);
  EXPECT_EQ(codigo, 0) << saida;

  const auto criacoes = plataforma.Chamadas("catalogProductCreate");
  ASSERT_EQ(criacoes.size(), 3u);
  const std::string produto = Parte(criacoes[0], "productData");
  // Product numbers keep the full stop: weight 1.5, stock 10.5 and price 4.5.
  for (const char* campo : {"weight=1.5000,", "qty=10.5,", "price=4.50,"})
    EXPECT_NE(produto.find(campo), std::string::npos) << campo << " in " << produto;
  // L1: price 4.5 × 2.5 = 11.25, while the name still shows "2,500".
  EXPECT_EQ(Parte(criacoes[1], "productData"),
            "{name=Caixa Peça 2,500 Un,description=Caixa Peça 2,500 Un,short_description=Caixa "
            "Peça 2,500 Un,price=11.25,url_key=3|L1,url_path=3|L1,weight=2.5000,visibility=1,"
            "status=1,stock_data={qty=1,is_in_stock=1},websites=[1]}");
  const std::string peca = Parte(criacoes[2], "productData");
  // L2: price 4.5 × 1234.5 = 5555.25 and weight 1234.5000.
  for (const char* campo : {"price=5555.25,", "weight=1234.5000,"})
    EXPECT_NE(peca.find(campo), std::string::npos) << campo << " in " << peca;
  EXPECT_EQ(Passos(TAREFA_PRODUTOS).back(), "S|0|R3 Atualizado com sucesso!");
}

// A product or category whose acknowledgement fails (the ERP refuses the queue row's
// delete) has that failure as its one line; the product's categories, which read no queue
// row, keep theirs.
TEST_P(MagentoProdutos, AnItemWhoseAcknowledgementFailsHasItsFailureLineOnly) {
  EmpresaERP(true);
  ProdutoERP({1, "CANETA azul", "R1", "UN", 10.5, 19.9, 1.5});
  ProdutoNaLoja(1, 3, 501, "501", "Detalhe da caneta", "Caneta rápida");
  LoteERP(1, "N", 10.5, 100);
  NaLoja({"501"});
  // From here on, the ERP refuses to delete queue rows, so each acknowledgement fails.
  RecusarExclusaoDaFila();

  Fila(101, "CADPRO", "1");
  Rodou(TAREFA_PRODUTOS);
  std::vector<std::string> passos = Passos(TAREFA_PRODUTOS);
  ASSERT_GE(passos.size(), 2u);
  // The category lines come first and are unaffected, because they read no queue row.
  EXPECT_EQ(std::vector<std::string>(passos.begin(), passos.begin() + 2), Categorias());
  passos.erase(passos.begin(), passos.begin() + 2);
  // Only the acknowledgement failure for row 101 may remain.
  EXPECT_EQ(SoFalhasDeConfirmacao(passos, {"N|101|CADPRO 1"}), "");

  Fila(102, "CADGRU", "1");
  Rodou(TAREFA_GRUPOS);
  EXPECT_EQ(SoFalhasDeConfirmacao(Passos(TAREFA_GRUPOS), {"N|102|CADGRU 1"}), "");
  // Both rows stay queued, marked S.
  EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"101:S", "102:S"}));
}

// A single instantiation, for store 3.
INSTANTIATE_TEST_SUITE_P(Loja3, MagentoProdutos, ::testing::Values(LOJAS_MAGENTO[0]),
                         NomeLojaMagento);

}  // namespace
