// The Webstore connector (store 15) on the real Firebird test server and the REST stand-in:
// its settings, the request routine, the product body, the product batches, prices and
// stock in process, and the stock send through real task runs.
#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/uException.h"
#include "model/uProduto.h"
#include "uWebstoreFixture.h"

namespace {

constexpr const char* LOTE = "/stores/product/";
// The success body that the default routes return. Its `erro` is null, so neither a get nor a post
// treats it as a failure.
constexpr const char* OK = R"({"erro":null,"mensagem":"ok"})";

// Shorthand for turning an int into text, used for references, queue keys and batch counts.
std::string N(int n) { return std::to_string(n); }

// Product n: reference "R" + n, price n + 0.125, stock n / 2, read from queue row
// pFila + n (the rows FilaProdutos queues).
std::unique_ptr<TProduto> Produto(int n, int pFila = 1000) {
  auto p = std::make_unique<TProduto>();
  p->ProCod = n;
  // Ties the product to the queue row it was read from. With the default base, product 2 points at
  // row 1002, which the tests expect as "1002:-" when it stays queued. With a base of 2000,
  // product 1 points at 2001, the ESTOQUE row that FilaProdutos(1, 1, "ESTOQUE") queues.
  p->Setuploja_id(pFila + n);
  p->ProRef = "R" + N(n);
  p->ProNome = "Produto " + N(n);
  // The price post rounds to two decimals, so product 1 posts 1.125 as 1.13. The product body
  // sends the price unrounded.
  p->Preco = n + 0.125;
  // A half-unit stock, so product 1 posts {"stock":0.5}.
  p->ProDisp = n / 2.0;
  return p;
}

// Builds products pDe through pAte inclusive, in order, all linked to the same queue base. For
// example, Produtos(1, 3) gives R1..R3 on rows 1001..1003. When pDe is greater than pAte the list
// is empty.
TList<TProduto> Produtos(int pDe, int pAte, int pFila = 1000) {
  TList<TProduto> l;
  for (int n = pDe; n <= pAte; ++n) l.push_back(Produto(n, pFila));
  return l;
}

class Webstore : public TWebstoreFixture {
protected:
  // The lookup of each product answers "new" unless it is in pExistentes; every post of a
  // product and of a batch succeeds.
  void Catalogo(const TList<TProduto>& pProdutos, const std::set<std::string>& pExistentes = {}) {
    // Each product gets its own lookup route and its own post route, keyed by its reference. The
    // single batch route is registered after the loop.
    for (const auto& p : pProdutos) {
      const bool existe = pExistentes.count(p->ProRef) > 0;
      // A known product answers a numeric quantity of 1 with a products array. A new one answers
      // the quantity as the string "0". The connector must tell the two apart to choose between
      // new_product and update_product.
      plataforma.Rota("GET", "/stores/products/" + p->ProRef, [existe](const TRequisicaoRecebida&) {
        return TRespostaPlataforma::Json(existe ? R"({"quantity":1,"products":[{}]})"
                                                : R"({"quantity":"0"})");
      });
      plataforma.Rota("POST", "/stores/products/" + p->ProRef,
                      [](const TRequisicaoRecebida&) { return TRespostaPlataforma::Json(OK); });
    }
    plataforma.Rota("POST", LOTE,
                    [](const TRequisicaoRecebida&) { return TRespostaPlataforma::Json(OK); });
  }
  // Queues product n under id 1000 + n for CADPRO and 2000 + n for any other table, with the key n
  // as text. These ids match Produto's pFila bases, so FilaProdutos(1, 3, "ESTOQUE") queues rows
  // 2001..2003 for products made with base 2000.
  void FilaProdutos(int pDe, int pAte, const std::string& pTabela = "CADPRO") {
    for (int n = pDe; n <= pAte; ++n) Fila((pTabela == "CADPRO" ? 1000 : 2000) + n, pTabela, N(n));
  }
  // Each batch posted as "action:count".
  std::vector<std::string> Lotes(std::vector<std::string>* pSkus = nullptr) {
    std::vector<std::string> lotes;
    // Goes through the batch posts in the order they were sent. When pSkus is given, it appends
    // every sku of every batch, so the caller can check that each product appears exactly once
    // across all batches.
    for (const auto& r : plataforma.Requisicoes("POST", LOTE)) {
      const TJSONValue corpo = TJSONValue::parse(r.Corpo);
      // For example, a batch of 100 products posted with the action header new_product is recorded
      // as "new_product:100".
      lotes.push_back(r.Cabecalho("action") + ":" + N(int(corpo["products"].size())));
      if (pSkus)
        for (const auto& p : corpo["products"]) pSkus->push_back(p["sku"].get<std::string>());
    }
    return lotes;
  }
};

// --- settings and the request ---------------------------------------------------------------

TEST_F(Webstore, SettingsComeFromTheStoreThenOperationsOneAndTwoFirstRowOfANameCounting) {
  // Operation 2's row has the lower PARID, but operation 1's rows come first.
  Parametro(5, 2, "conteudo_enviado", "2");
  // Names compare case-insensitively: "conteudo_enviado", "CONTEUDO_ENVIADO" and
  // "Conteudo_Enviado" all count as one setting.
  Parametro(9, 1, "CONTEUDO_ENVIADO", "1");
  Parametro(6, 2, "Status_Download", "novo");
  Parametro(7, 9, "STATUS_UPDATE", "4");  // another operation's row: not read
  auto c = Conector();
  EXPECT_EQ(c->URL(), plataforma.Endereco());
  // Operation 1's "1" wins over operation 2's "2", even though operation 2's row has the lower id
  // (5 against 9).
  EXPECT_EQ(c->ConteudoEnviado(), "1");

  // A store row beats the operations' rows.
  ParametroLoja("Conteudo_Enviado", "x");
  EXPECT_EQ(Conector()->ConteudoEnviado(), "x");
}

TEST_F(Webstore, EachRequestCarriesTheCredentialsAndFailsWithAClearReason) {
  // The scripted answers are used one per call, in order. The first succeeds. The others cover, in
  // turn, a 404 status with a text body, a non-200 status (201), a numeric `erro` with a message,
  // a string `erro` with a message, an `erro` with no message, a JSON array, and a body that does
  // not parse.
  plataforma.Roteiro("GET", "/stores/p",
                     {TRespostaPlataforma::Json(R"({"quantity":"0","erro":null})"),
                      TRespostaPlataforma::Json("Produto inexistente", 404),
                      TRespostaPlataforma::Json("Manutenção", 201),
                      TRespostaPlataforma::Json(R"({"erro":404,"mensagem":"Loja não encontrada"})"),
                      TRespostaPlataforma::Json(R"({"erro":"500","mensagem":"Falha interna"})"),
                      TRespostaPlataforma::Json(R"({"erro":"500"})"),
                      TRespostaPlataforma::Json("[1,2]"), TRespostaPlataforma::CorpoMalformado()});
  // The two posts show that a post accepts `erro` "404" but fails on `erro` 500.
  plataforma.Roteiro("POST", "/stores/p",
                     {TRespostaPlataforma::Json(R"({"erro":"404","mensagem":"ignorado"})"),
                      TRespostaPlataforma::Json(R"({"erro":500,"mensagem":"Recusado"})")});
  auto c = Conector();
  // Turns a call into its exception text, or "sem falha" when it throws nothing, so the reasons
  // can be compared as strings.
  const auto falha = [&](auto&& pChamada) {
    try {
      pChamada();
    } catch (const std::exception& e) {
      return std::string(e.what());
    }
    return std::string("sem falha");
  };
  // A successful get returns the parsed body unchanged, including its null `erro`.
  EXPECT_EQ(Json(c->Get("stores/p")), R"({"quantity":"0","erro":null})");
  const std::string naoObjeto = "A resposta da plataforma Webstore não é um objeto JSON: ";
  for (const std::string& esperada :
       {std::string("Produto inexistente"), std::string("Manutenção"),
        std::string("Loja não encontrada"), std::string("Falha interna"),
        std::string("Erro 500 da plataforma Webstore"), naoObjeto + "[1,2]"}) {
    // The failure texts are, in order: the body text when the status is not 200 (for 404 and also
    // for 201), the `mensagem` for any non-null `erro` (numeric or string), a generic "Erro 500"
    // text when no message is given, and the array quoted after the not-an-object prefix.
    EXPECT_EQ(falha([&] { c->Get("stores/p"); }), esperada);
  }
  // For a body that does not parse, only the prefix is checked, since the rest depends on the
  // malformed text.
  EXPECT_EQ(falha([&] { c->Get("stores/p"); }).rfind(naoObjeto, 0), 0u);
  // A post fails for an `erro` of 500 only.
  EXPECT_EQ(Json(c->Post("stores/p", TJSONValue{{"a", 1}}, "acao_x")),
            R"({"erro":"404","mensagem":"ignorado"})");
  EXPECT_EQ(falha([&] { c->Post("stores/p", TJSONValue::object(), "acao_y"); }), "Recusado");

  const auto pedidos = plataforma.Requisicoes();
  // Ten requests: the eight scripted gets and the two posts.
  ASSERT_EQ(pedidos.size(), 10u);
  for (const auto& r : pedidos) ConfereCabecalhos(r);
  EXPECT_EQ(pedidos[0].Metodo, "GET");
  // The stand-in reads no body of a GET: its length says "{}" went.
  EXPECT_EQ(pedidos[0].Cabecalho("Content-Length"), "2");
  EXPECT_EQ(pedidos[0].Cabecalho("action"), "");
  // Index 8 is the first post, right after the eight gets. It carries its action as a header and
  // its object as the body.
  EXPECT_EQ(pedidos[8].Cabecalho("action"), "acao_x");
  EXPECT_EQ(pedidos[8].Corpo, R"({"a":1})");

  // No server at the address: the client's reason.
  loja.Exec("update PARAMETROS_LOJAS set PARVALUE = 'http://127.0.0.1:1' where PARNAME = 'url'");
  EXPECT_NE(falha([&] { Conector()->Get("stores/p"); }), "sem falha");

  const std::string trace = Trace();
  // The trace records each request as the method followed by the full URL, and each answer after
  // "Result ->".
  EXPECT_NE(trace.find("GET:" + plataforma.Endereco() + "stores/p"), std::string::npos);
  EXPECT_NE(trace.find("Result -> {\"quantity\":\"0\",\"erro\":null}"), std::string::npos);
  // The fixture's secret check for task 50 must find nothing in either the log or the trace.
  EXPECT_EQ(SegredosNoLogENoTrace(50), "");
}

TEST_F(Webstore, ReferencesAndStatusesAreEncodedIntoTheirPathOrQuery) {
  auto p = Produto(1);
  // A reference containing characters that are reserved in a URL path or query, plus the percent
  // sign itself.
  p->ProRef = "A/B?C D#%";
  TList<TProduto> l;
  l.push_back(std::move(p));
  // A value of "x" means the stock alone, so exactly one post is expected.
  Parametro(9, 1, "CONTEUDO_ENVIADO", "x");
  plataforma.Rota("POST", "/stores/products/A/B?C D#%",
                  [](const TRequisicaoRecebida&) { return TRespostaPlataforma::Json(OK); });
  Conector()->AtualizarEstoque(l, 50);
  // Each reserved character is percent-encoded in the path: "/" as %2F, "?" as %3F, space as %20,
  // "#" as %23 and "%" as %25.
  EXPECT_EQ(Sequencia(),
            (std::vector<std::string>{"POST /stores/products/A%2FB%3FC%20D%23%25 update_stock"}));
}

// --- the product body -------------------------------------------------------------------------

TEST_F(Webstore, AProductBodyHasItsMembersInOrderWithTheirJsonTypes) {
  auto p = Produto(7);
  p->Disponivel = true;
  p->ProNome = "Caneta \"azul\"";
  p->Preco = 10.5;
  p->ProDisp = 3;
  p->ProDetalhe = "a\r\nb";
  p->DescricaoRapida = "x\ry\nz";
  p->ncm = "96081000";
  p->ProOri = "7891234567895";
  p->ProCusto = 4.25;
  p->PesoBruto = 0.2;
  p->Grupo->GruNome = "Papelaria";
  auto c = Conector();
  // Members appear in a fixed order. The stock is always a double (3 becomes 3.0), and the b2b
  // prices are 0. A CR LF pair or a lone CR becomes <br>, while a lone LF is dropped, so "x\ry\nz"
  // becomes "x<br>yz". The brand repeats the product name, and the categories come from the
  // group's name.
  EXPECT_EQ(Json(c->produto_to_json(*p)),
            R"({"available":true,"sku":"R7","title":"Caneta \"azul\"",)"
            R"("prices":{"price":10.5,"b2b_price":0,"b2b_promotional_price":0},"stock":3.0,)"
            R"("description":"a<br>b","description_short":"x<br>yz","ncm":"96081000",)"
            R"("gtin":"7891234567895","brand":"Caneta \"azul\"","cost_price":4.25,)"
            R"("variations":[],"dimensions":{"weight":0.2},"categories":["Papelaria"]})");
  const auto l = Produtos(1, 2);
  // A list is wrapped with an empty webhook and a products array in the given order. Product 1,
  // left at its default availability, is sent as unavailable.
  EXPECT_EQ(Json(c->produtos_to_json({l[0].get(), l[1].get()}))
                .rfind(R"({"webhook":"","products":[{"available":false,"sku":"R1",)", 0),
            0u);
  EXPECT_EQ(c->produtos_to_json({l[0].get(), l[1].get()})["products"][1]["sku"], "R2");
}

// --- products, prices and stock in process -------------------------------------------------

TEST_F(Webstore, NewAndExistingProductsArePostedInBatchesOfAHundredEachOnce) {
  const struct {
    const char* Caso;
    int Quantos;
    std::set<std::string> Existentes;
    std::vector<std::string> Lotes;
  } casos[] = {
      {"250 new", 250, {}, {"new_product:100", "new_product:100", "new_product:50"}},
      {"exactly 100", 100, {}, {"new_product:100"}},
      {"101", 101, {}, {"new_product:100", "new_product:1"}},
      {"new first, then existing", 3, {"R1", "R3"}, {"new_product:1", "update_product:2"}},
      {"only existing", 2, {"R1", "R2"}, {"update_product:2"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Caso);
    plataforma.LimparRequisicoes();
    loja.Exec("delete from LOGTAREFA");
    erp.Exec("delete from UP_LOJA_VIRTUAL");
    TList<TProduto> l = Produtos(1, c.Quantos);
    Catalogo(l, c.Existentes);
    FilaProdutos(1, c.Quantos);
    // Row 999 names no product in the list, so it must survive every case unflagged.
    Fila(999, "CADPRO", "999");  // a product not sent
    Conector()->AtualizarProdutos(l, 50);

    std::vector<std::string> skus;
    EXPECT_EQ(Lotes(&skus), c.Lotes);
    std::vector<std::string> todos;
    for (const auto& p : l) todos.push_back(p->ProRef);
    std::vector<std::string> esperados = todos;
    std::sort(skus.begin(), skus.end());
    std::sort(esperados.begin(), esperados.end());
    EXPECT_EQ(skus, esperados) << "each product exactly once";

    // A lookup per product first, then the batches, then a price per product.
    const auto seq = Sequencia();
    // One lookup and one price post per product, plus the batches. For 250 products that is 500 +
    // 3 = 503 requests.
    ASSERT_EQ(seq.size(), size_t(2 * c.Quantos) + c.Lotes.size());
    for (int n = 0; n < c.Quantos; ++n) {
      // Lookups come first, in list order, and the price posts follow the batches in the same
      // order.
      EXPECT_EQ(seq[n], "GET /stores/products/" + todos[n]);
      EXPECT_EQ(seq[c.Quantos + c.Lotes.size() + n],
                "POST /stores/products/" + todos[n] + " update_price");
    }
    // One success line per product, when it leaves the queue.
    const auto log = Log(50);
    EXPECT_EQ(log.size(), size_t(c.Quantos));
    EXPECT_EQ(std::count(log.begin(), log.end(), "S|0|R1 Atualizado com sucesso!"), 1);
    // Every sent product's CADPRO row is gone, and only the unrelated row 999 remains.
    EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"999:-"}));
  }
}

TEST_F(Webstore, TheStockSettingChoosesWhatIsSentBeforeTheStock) {
  const struct {
    const char* Valor;
    std::vector<std::string> Sequencia;
  } casos[] = {
      {"1",
       {"GET /stores/products/R1", "POST /stores/product/ update_product",
        "POST /stores/products/R1 update_price", "POST /stores/products/R1 update_stock"}},
      {"2", {"POST /stores/products/R1 update_price", "POST /stores/products/R1 update_stock"}},
      {"x", {"POST /stores/products/R1 update_stock"}},
      {"", {"POST /stores/products/R1 update_stock"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Valor);
    plataforma.LimparRequisicoes();
    erp.Exec("delete from UP_LOJA_VIRTUAL");
    Parametro(9, 1, "CONTEUDO_ENVIADO", c.Valor);
    loja.Exec("delete from LOGTAREFA");
    // Base 2000 links the product to ESTOQUE row 2001, the row this stock run reads.
    TList<TProduto> l = Produtos(1, 1, 2000);
    Catalogo(l, {"R1"});
    FilaProdutos(1, 1);
    // Product 1 is queued in both tables, so the test can show which of the two rows the stock run
    // consumes.
    FilaProdutos(1, 1, "ESTOQUE");
    Conector()->AtualizarEstoque(l, 50);
    EXPECT_EQ(Sequencia(), c.Sequencia);
    const auto posts = plataforma.Requisicoes("POST", "/stores/products/R1");
    ASSERT_FALSE(posts.empty());
    // The stock post always comes last and carries only the stock, 0.5 for product 1.
    EXPECT_EQ(posts.back().Corpo, R"({"stock":0.5})");
    if (posts.size() > 1) {
      // The price post rounds 1.125 to 1.13 and repeats it as the b2b price.
      EXPECT_EQ(posts[0].Corpo, R"({"price":1.13,"b2b_price":1.13})");
    }
    // The stock row read goes; the product row was not read, whatever went before the
    // stock, and the product has one line, for its stock.
    EXPECT_EQ(FilaRestante(), std::vector<std::string>{"1001:-"});
    EXPECT_EQ(Log(50), std::vector<std::string>{"S|0|R1 Atualizado com sucesso!"});
  }
}

// A product leaves the queue, with its one success line, only when its batch went through
// and its price was taken; a failed lookup costs that product only (its price still goes).
TEST_F(Webstore, OnlyProductsWhoseDataAndPriceWereTakenLeaveTheQueue) {
  using R = TRespostaPlataforma;
  const std::string recusado = R"({"erro":"500","mensagem":"Recusado"})";
  const std::string naoAceito =
      ": preço enviado, mas os dados do produto não foram aceitos; fica na fila";
  const struct {
    const char* Caso;
    std::set<std::string> Existentes;
    std::map<std::string, R> Respostas;  // "GET R1", "POST R2", "new_product"...
    std::vector<std::string> Log;
    std::vector<std::string> Fila;
  } casos[] = {
      {"all taken",
       {},
       {},
       {"S|0|R1 Atualizado com sucesso!", "S|0|R2 Atualizado com sucesso!",
        "S|0|R3 Atualizado com sucesso!"},
       {"999:-"}},
      {"batch refused",
       {},
       {{"new_product", R::Json(recusado)}},
       {"N|0|Erro ao atualizar produtos \rRecusado",
        "N|0|Erro ao atualizar produtos \rR1" + naoAceito,
        "N|0|Erro ao atualizar produtos \rR2" + naoAceito,
        "N|0|Erro ao atualizar produtos \rR3" + naoAceito},
       {"999:-", "1001:-", "1002:-", "1003:-"}},
      {"the update batch refused after the new one went",
       {"R2", "R3"},
       {{"update_product", R::Json("Sem serviço", 500)}},
       {"N|0|Erro ao atualizar produtos \rSem serviço", "S|0|R1 Atualizado com sucesso!",
        "N|0|Erro ao atualizar produtos \rR2" + naoAceito,
        "N|0|Erro ao atualizar produtos \rR3" + naoAceito},
       {"999:-", "1002:-", "1003:-"}},
      {"lookup status 404",
       {},
       {{"GET R2", R::Json("Not Found", 404)}},
       {"N|0|Erro ao atualizar produtos \rR2: Not Found", "S|0|R1 Atualizado com sucesso!",
        "N|0|Erro ao atualizar produtos \rR2" + naoAceito, "S|0|R3 Atualizado com sucesso!"},
       {"999:-", "1002:-"}},
      {"lookup erro 404 as a number",
       {},
       {{"GET R1", R::Json(R"({"erro":404,"mensagem":"Sem loja"})")}},
       {"N|0|Erro ao atualizar produtos \rR1: Sem loja",
        "N|0|Erro ao atualizar produtos \rR1" + naoAceito, "S|0|R2 Atualizado com sucesso!",
        "S|0|R3 Atualizado com sucesso!"},
       {"999:-", "1001:-"}},
      {"price answers erro 404 and erro 500",
       {},
       {{"POST R1", R::Json(R"({"erro":"404","mensagem":"Produto não encontrado"})")},
        {"POST R3", R::Json(R"({"erro":500,"mensagem":"Preço recusado"})")}},
       {"N|0|Erro ao atualizar produtos \rR1 (preço): Produto não encontrado",
        "S|0|R2 Atualizado com sucesso!",
        "N|0|Erro ao atualizar produtos \rR3 (preço): Preço recusado"},
       {"999:-", "1001:-", "1003:-"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Caso);
    plataforma.LimparRequisicoes();
    loja.Exec("delete from LOGTAREFA");
    erp.Exec("delete from UP_LOJA_VIRTUAL");
    TList<TProduto> l = Produtos(1, 3);
    Catalogo(l, c.Existentes);
    FilaProdutos(1, 3);
    Fila(999, "CADPRO", "999");  // a product not sent
    // A key of "GET Rn" scripts that product's lookup. A key of "POST Rn" scripts that product's
    // first post, which is its price, since product data travels in batches. Any other key is a
    // batch action.
    for (const auto& [alvo, resposta] : c.Respostas) {
      if (alvo.rfind("GET ", 0) == 0)
        plataforma.Roteiro("GET", "/stores/products/" + alvo.substr(4), {resposta});
      else if (alvo.rfind("POST ", 0) == 0)
        plataforma.Roteiro("POST", "/stores/products/" + alvo.substr(5), {resposta});
      else
        plataforma.Rota("POST", LOTE, [alvo, resposta](const TRequisicaoRecebida& r) {
          // The batch route gives the scripted answer only to the batch whose action header
          // matches, and OK to every other batch.
          return r.Cabecalho("action") == alvo ? resposta : TRespostaPlataforma::Json(OK);
        });
    }
    Conector()->AtualizarProdutos(l, 50);
    // Every price is posted, whatever became of the product step.
    EXPECT_EQ(plataforma.Requisicoes("POST", "/stores/products/R1").size() +
                  plataforma.Requisicoes("POST", "/stores/products/R2").size() +
                  plataforma.Requisicoes("POST", "/stores/products/R3").size(),
              3u);
    EXPECT_EQ(Log(50), c.Log);
    EXPECT_EQ(FilaRestante(), c.Fila);
  }
}

// A product queued twice is one product to the platform: one lookup, one place in a batch,
// one price and one line; both its rows go.
TEST_F(Webstore, AProductQueuedTwiceIsSentOnceAndBothRowsGo) {
  TList<TProduto> l = Produtos(1, 2);
  // A second product with reference R1, read from row 1011, so that R1 is queued twice.
  l.push_back(Produto(1, 1010));
  Catalogo(l);
  FilaProdutos(1, 2);
  Fila(1011, "CADPRO", "1");
  Conector()->AtualizarProdutos(l, 50);
  EXPECT_EQ(Sequencia(),
            (std::vector<std::string>{"GET /stores/products/R1", "GET /stores/products/R2",
                                      "POST /stores/product/ new_product",
                                      "POST /stores/products/R1 update_price",
                                      "POST /stores/products/R2 update_price"}));
  // Both copies of R1 collapse into one entry, so the single new_product batch holds two products,
  // R1 and R2.
  EXPECT_EQ(Lotes(), (std::vector<std::string>{"new_product:2"}));
  EXPECT_EQ(Log(50), (std::vector<std::string>{"S|0|R1 Atualizado com sucesso!",
                                               "S|0|R2 Atualizado com sucesso!"}));
  // Rows 1001, 1002 and 1011 are all acknowledged, including both of R1's rows.
  EXPECT_EQ(FilaRestante(), (std::vector<std::string>{}));
}

TEST_F(Webstore, AFailedStockPostIsLoggedAndTheNextProductFollows) {
  TList<TProduto> l = Produtos(1, 3, 2000);
  Catalogo(l);
  FilaProdutos(1, 3, "ESTOQUE");
  // Only R2's stock post is scripted to fail. R1 and R3 still use the Catalogo route that answers
  // OK.
  plataforma.Roteiro("POST", "/stores/products/R2",
                     {TRespostaPlataforma::Json("Estoque bloqueado", 500)});
  Conector()->AtualizarEstoque(l, 50);
  // The failed post is logged with the product reference and the body text, and the run carries on
  // to R3.
  EXPECT_EQ(Log(50), (std::vector<std::string>{"S|0|R1 Atualizado com sucesso!",
                                               "N|0|R2 -> Estoque bloqueado",
                                               "S|0|R3 Atualizado com sucesso!"}));
  // Only the failed product's ESTOQUE row, 2002, stays queued.
  EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"2002:-"}));
}

// --- through real task runs ------------------------------------------------------------------

class WebstoreTarefa : public Webstore {
protected:
  // Products 1 (new on the platform) and 2 (known there), both queued for products and
  // stock; product 3 is queued for another store.
  void SetUp() override {
    Webstore::SetUp();
    // A setting for operation 9, the operation that the product task runs under in these tests.
    Parametro(20, 9, "TABELA", "1");
    erp.Exec("insert into CADFAB (FABCOD, FABNOME) values (4, 'ACME')");
    erp.Exec("insert into CADGRU (GRUCOD, GRUNOME, NOTVENDA, B9_GRUWEB) values (6, "
             "'Papelaria', 'N', 1)");
    // Product 1 has an NCM in PROCLASS, a price of 10.5 in PROTAB1, a stock of 12 and a weight of
    // 0.25.
    erp.Exec("insert into CADPRO (PROCOD, PRONOME, INATIVO, B8_PROWEB, PROREF, PROORI, PROCLASS, "
             "PROUNI, PRODISP, PROCUSTO, PROTAB1, PROPESOBRU, PROFAB, PROGRU) values (1, "
             "'Caneta ação', 'N', 1, 'R1', '7891', '96081000', 'UN', 12, 4.25, 10.5, 0.25, 4, 6)");
    // Product 2 has an empty NCM, zero weight, a cost of 1 (sent as 1.0) and a price of 3.456. The
    // body sends that price unrounded, and the price post sends it as 3.46.
    erp.Exec("insert into CADPRO (PROCOD, PRONOME, INATIVO, B8_PROWEB, PROREF, PROORI, PROCLASS, "
             "PROUNI, PRODISP, PROCUSTO, PROTAB1, PROPESOBRU, PROFAB, PROGRU) values (2, "
             "'Lápis', 'N', 1, 'R2', '7892', '', 'UN', 2.5, 1, 3.456, 0, 4, 6)");
    // The store-side detail holds a CR LF pair, which the body turns into <br>.
    erp.Exec("insert into PRODUTO_LOJA (AQ_PROCOD, AQ_AK_ID, AQ_LOJAVIRTUAL_CODIGO_STRING, "
             "AQ_PRODETALHE, AQ_PRODESC_RAP) values (1, 15, 'R1', 'Tinta azul' || ascii_char(13) "
             "|| ascii_char(10) || 'ponta fina', 'Curta')");
    erp.Exec("insert into PRODUTO_LOJA (AQ_PROCOD, AQ_AK_ID, AQ_LOJAVIRTUAL_CODIGO_STRING) values "
             "(2, 15, 'R2')");
    for (int n : {1, 2}) {
      Fila(100 + n, "CADPRO", N(n));
      Fila(200 + n, "ESTOQUE", N(n));
    }
    // A row queued for another store. No run of this store may take it, so "300:-" is expected in
    // every result.
    Fila(300, "ESTOQUE", "2", 10);
    TList<TProduto> l = Produtos(1, 2);
    // R1 answers as new on the platform and R2 as known, which gives one new_product batch and one
    // update_product batch.
    Catalogo(l, {"R2"});
  }
};

TEST_F(WebstoreTarefa, AStockTaskSendsTheProductsPricesAndStockInOrder) {
  Parametro(9, 1, "CONTEUDO_ENVIADO", "1");
  // Task 61 runs operation 1, the stock send. With the setting at "1", it sends the products, the
  // prices and then the stock.
  Tarefa(61, 1);
  const auto [codigo, saida] = Rodar(61);
  EXPECT_EQ(codigo, 0) << saida;
  EXPECT_EQ(Sequencia(),
            (std::vector<std::string>{
                "GET /stores/products/R1", "GET /stores/products/R2",
                "POST /stores/product/ new_product", "POST /stores/product/ update_product",
                "POST /stores/products/R1 update_price", "POST /stores/products/R2 update_price",
                "POST /stores/products/R1 update_stock", "POST /stores/products/R2 update_stock"}))
      << ::testing::PrintToString(Log(61));
  std::vector<std::string> corpos;
  for (const auto& r : plataforma.Requisicoes())
    corpos.push_back(r.Metodo == "GET" ? r.Cabecalho("Content-Length") : r.Corpo);
  // The stock send reads no NCM: the product send's query does.
  EXPECT_EQ(corpos, (std::vector<std::string>{
                        "2", "2",
                        R"({"webhook":"","products":[{"available":true,"sku":"R1",)"
                        R"("title":"Caneta ação","prices":{"price":10.5,"b2b_price":0,)"
                        R"("b2b_promotional_price":0},"stock":12.0,)"
                        R"("description":"Tinta azul<br>ponta fina","description_short":"Curta",)"
                        R"("ncm":"","gtin":"7891","brand":"Caneta ação","cost_price":4.25,)"
                        R"("variations":[],"dimensions":{"weight":0.25},)"
                        R"("categories":["Papelaria"]}]})",
                        R"({"webhook":"","products":[{"available":true,"sku":"R2",)"
                        R"("title":"Lápis","prices":{"price":3.456,"b2b_price":0,)"
                        R"("b2b_promotional_price":0},"stock":2.5,)"
                        R"("description":"","description_short":"",)"
                        R"("ncm":"","gtin":"7892","brand":"Lápis","cost_price":1.0,)"
                        R"("variations":[],"dimensions":{"weight":0.0},)"
                        R"("categories":["Papelaria"]}]})",
                        R"({"price":10.5,"b2b_price":10.5})", R"({"price":3.46,"b2b_price":3.46})",
                        R"({"stock":12.0})", R"({"stock":2.5})"}));
  std::vector<std::string> log = Log(61);
  // Drops the task's start and end lines, so that only the per-product lines are compared.
  std::erase_if(log, [](const std::string& l) {
    return l == "S|0|Inicio" || l.rfind("S|0|Fim, Duração de ", 0) == 0;
  });
  // Each product's one line, when its stock row goes; the product rows were not read by
  // the stock send and stay for the product send.
  EXPECT_EQ(log, (std::vector<std::string>{"S|0|R1 Atualizado com sucesso!",
                                           "S|0|R2 Atualizado com sucesso!"}));
  // The stock run leaves the CADPRO rows 101 and 102 for the product task, and the other store's
  // row 300 untouched.
  EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"101:-", "102:-", "300:-"}));
  // Sending does not rewrite the store's references in PRODUTO_LOJA.
  EXPECT_EQ(Linhas("select AQ_PROCOD, AQ_LOJAVIRTUAL_CODIGO_STRING from PRODUTO_LOJA order by 1"),
            (std::vector<std::string>{"1|R1", "2|R2"}));
  EXPECT_EQ(SegredosNoLogENoTrace(61) + plataforma.SegredosExpostos("saída", saida), "");
}

// A change queued while the send runs is newer than what the run read: it stays queued.
TEST_F(WebstoreTarefa, AChangeQueuedDuringTheSendStaysForTheNextRun) {
  Parametro(9, 1, "CONTEUDO_ENVIADO", "0");  // the stock alone
  // Queues row 901 while R1's stock post is being answered, which is after the run has read the
  // queue.
  plataforma.Rota("POST", "/stores/products/R1", [this](const TRequisicaoRecebida&) {
    erp.Exec("insert into UP_LOJA_VIRTUAL (ID, TABELA, ACAO, VALOR_CHAVE, AN_AK_ID) values "
             "(901, 'ESTOQUE', 'A', '1', 15)");
    return TRespostaPlataforma::Json(OK);
  });
  Tarefa(62, 1);
  const auto [codigo, saida] = Rodar(62);
  EXPECT_EQ(codigo, 0) << saida;
  EXPECT_EQ(Sequencia(), (std::vector<std::string>{"POST /stores/products/R1 update_stock",
                                                   "POST /stores/products/R2 update_stock"}))
      << ::testing::PrintToString(Log(62));
  // Rows 201 and 202 are acknowledged, but 901 is newer than what the run read and stays,
  // alongside the untouched rows.
  EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"101:-", "102:-", "300:-", "901:-"}));
}

// Queue ids are drawn when the ERP queues a change, not when it commits: a change of R1
// committed while its post is in flight, under a lower id than the row the run read, stays
// unflagged, and the next run sends R1 again and acknowledges it.
TEST_F(WebstoreTarefa, ALowerIdRowCommittedWhileTheProductIsSentStaysForTheNextRun) {
  const std::string novo = "POST /stores/product/ new_product";
  const std::string preco = "POST /stores/products/R1 update_price";
  const std::string estoque = "POST /stores/products/R1 update_stock";
  const struct {
    const char* Caso;
    int Operacao;
    std::string Conteudo;  // CONTEUDO_ENVIADO
    std::string Acao;      // the post of R1 during which the change commits
    std::string Tabela;
    std::vector<std::string> Sequencia;  // of the second run
  } casos[] = {
      {"products", 9, "0", "update_price", "CADPRO", {"GET /stores/products/R1", novo, preco}},
      {"stock alone", 1, "0", "update_stock", "ESTOQUE", {estoque}},
      {"products, prices and stock",
       1,
       "1",
       "update_stock",
       "ESTOQUE",
       {"GET /stores/products/R1", novo, preco, estoque}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Caso);
    // Keeps the other store's row 300, and queues the four product and stock rows again for each
    // case.
    erp.Exec("delete from UP_LOJA_VIRTUAL where ID <> 300");
    for (int n : {1, 2}) {
      Fila(100 + n, "CADPRO", N(n));
      Fila(200 + n, "ESTOQUE", N(n));
    }
    Parametro(9, 1, "CONTEUDO_ENVIADO", c.Conteudo);
    // Shared with the route. The test expects the first run to have set it, which shows that row
    // 50 was actually inserted during R1's post.
    auto feito = std::make_shared<std::atomic<bool>>(false);
    plataforma.Rota(
        "POST", "/stores/products/R1",
        EnfileirarDurante(
            {{50, c.Tabela, "1"}},
            [&c](const TRequisicaoRecebida& r) { return r.Cabecalho("action") == c.Acao; },
            [](const TRequisicaoRecebida&) { return TRespostaPlataforma::Json(OK); }, feito));
    // Gives each case its own task id, and so its own log: 250 for the products, 170 for the stock
    // alone and 171 for the full send.
    const int tarefa = 160 + c.Operacao * 10 + std::stoi(c.Conteudo);
    Tarefa(tarefa, c.Operacao);
    plataforma.LimparRequisicoes();
    const auto primeira = RodarComSucesso(tarefa);
    EXPECT_TRUE(*feito) << ::testing::PrintToString(primeira);
    // The rows of the other kind were not read.
    std::vector<std::string> fila = c.Tabela == "CADPRO"
                                        ? std::vector<std::string>{"201:-", "202:-", "300:-"}
                                        : std::vector<std::string>{"101:-", "102:-", "300:-"};
    // Row 50 has the lowest id, so it heads the remaining rows after the first run.
    fila.insert(fila.begin(), "50:-");
    EXPECT_EQ(FilaRestante(), fila) << ::testing::PrintToString(primeira);

    plataforma.LimparRequisicoes();
    std::vector<std::string> log = RodarComSucesso(tarefa);
    // The second run sends R1 again, with only the steps that its setting selects.
    EXPECT_EQ(Sequencia(), c.Sequencia);
    // After the second run row 50 is gone, and only the first run's leftovers remain.
    fila.erase(fila.begin());
    EXPECT_EQ(FilaRestante(), fila);
    std::erase_if(log, [](const std::string& l) {
      return l == "S|0|Inicio" || l.rfind("S|0|Fim, Duração de ", 0) == 0;
    });
    EXPECT_EQ(log, std::vector<std::string>{"S|0|R1 Atualizado com sucesso!"});
  }
}

// A product whose acknowledgement fails (the ERP refuses the queue rows' delete) has that
// failure as its one line, in the stock and in the product send.
TEST_F(WebstoreTarefa, AProductWhoseAcknowledgementFailsHasItsFailureLineOnly) {
  Parametro(9, 1, "CONTEUDO_ENVIADO", "0");  // the stock alone
  // The fixture makes the ERP refuse to delete queue rows, so every acknowledgement fails.
  RecusarExclusaoDaFila();
  Tarefa(61, 1);
  Tarefa(62, 9);
  for (const auto& [tarefa, falhas] :
       {std::pair{61, std::vector<std::string>{"N|201|ESTOQUE 1", "N|202|ESTOQUE 2"}},
        std::pair{62, std::vector<std::string>{"N|101|CADPRO 1", "N|102|CADPRO 2"}}}) {
    SCOPED_TRACE(tarefa);
    const auto [codigo, saida] = Rodar(tarefa);
    EXPECT_EQ(codigo, 0) << saida;
    EXPECT_EQ(SoFalhasDeConfirmacao(LogSemInicioEFim(tarefa), falhas), "");
  }
  // Each refused row stays marked "S" instead of being deleted. The other store's row is not
  // touched.
  EXPECT_EQ(FilaRestante(),
            (std::vector<std::string>{"101:S", "102:S", "201:S", "202:S", "300:-"}));
}

TEST_F(WebstoreTarefa, AProductTaskSendsTheNcmAndAcknowledgesTheProductRows) {
  Tarefa(62, 9);
  const auto [codigo, saida] = Rodar(62);
  EXPECT_EQ(codigo, 0) << saida;
  const auto lotes = plataforma.Requisicoes("POST", LOTE);
  // Two batches: new_product for R1 and update_product for R2.
  ASSERT_EQ(lotes.size(), 2u) << ::testing::PrintToString(Log(62));
  // Unlike the stock send, the product send's body carries R1's NCM from PROCLASS.
  EXPECT_EQ(TJSONValue::parse(lotes[0].Corpo)["products"][0]["ncm"], "96081000");
  // Six requests in all: two lookups, two batches and two prices, with no stock posts.
  EXPECT_EQ(plataforma.Requisicoes().size(), 6u);
  // The product task acknowledges only the CADPRO rows.
  EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"201:-", "202:-", "300:-"}));
  EXPECT_EQ(SegredosNoLogENoTrace(62) + plataforma.SegredosExpostos("saída", saida), "");
}

// One entry can carry thousands of a product's queue rows (changes piled up through an outage,
// say): the product and stock sends acknowledge them all, with the product's one line.
TEST_F(WebstoreTarefa, AProductWithThousandsOfQueueRowsIsAcknowledgedWhole) {
  Parametro(9, 1, "CONTEUDO_ENVIADO", "0");  // the stock alone
  Tarefa(61, 1);
  Tarefa(62, 9);
  const struct {
    int Tarefa;
    const char* Tabela;
    std::vector<std::string> Restante;  // the other sends' rows, and another store's
  } envios[] = {{61, "ESTOQUE", {"101:-", "102:-", "300:-"}}, {62, "CADPRO", {"300:-"}}};
  for (const auto& e : envios)
    for (const int quantos : {1500, 1501, 10000}) {
      SCOPED_TRACE(std::string(e.Tabela) + ", " + std::to_string(quantos) + " rows");
      // Removes the previous case's bulk rows, leaving the fixture's own rows below id 1000.
      erp.Exec("delete from UP_LOJA_VIRTUAL where ID >= 1000");
      loja.Exec("delete from LOGTAREFA");
      // Queues the given number of rows for product 1, starting at id 1000, in the table that this
      // send reads.
      FilaEmLote(1000, quantos, e.Tabela, "1");
      const auto [codigo, saida] = Rodar(e.Tarefa);
      EXPECT_EQ(codigo, 0) << saida;
      std::vector<std::string> log = Log(e.Tarefa);
      // However many rows the product has, it gets exactly one success line and no failure line.
      EXPECT_EQ(std::count(log.begin(), log.end(), "S|0|R1 Atualizado com sucesso!"), 1)
          << ::testing::PrintToString(log);
      EXPECT_EQ(std::count_if(log.begin(), log.end(),
                              [](const std::string& l) { return l.rfind("N|", 0) == 0; }),
                0)
          << ::testing::PrintToString(log);
      EXPECT_EQ(FilaRestante(), e.Restante);
      // R1's PRODUTO_LOJA reference stays unchanged after each run.
      EXPECT_EQ(Linhas("select AQ_LOJAVIRTUAL_CODIGO_STRING from PRODUTO_LOJA where AQ_PROCOD = 1"),
                std::vector<std::string>{"R1"});
    }
}

}  // namespace
