#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/uProcessoTeste.h"
#include "uTrayRestFixture.h"

// Store 13's product task (full bodies, which carry stock) and stock task (price and stock)
// write the same fields: a product run made long by a slow store must never leave on the
// store an older stock than one the stock task already put there.
class TrayRestEmCurso : public TTrayRestFixture {
protected:
  static constexpr int TAREFA_PRODUTOS = 91;
  static constexpr int TAREFA_ESTOQUE = 92;
  // More than a send holds ahead (TEnvioEmCurso::PossesAdiante).
  static constexpr int PRODUTOS = 12;

  void SetUp() override {
    TTrayRestFixture::SetUp();
    Parametro(9102, 1, "CONTEUDO_ENVIADO", "2");
    EmpresaERP();
    Grupo(1, "Papelaria", 501);
    SubGrupo(1, 1, "Canetas", 601);
    for (int i = 1; i <= PRODUTOS; ++i) {
      TProdutoERP p;
      p.ProCod = i;
      p.Nome = "Caneta " + std::to_string(i);
      p.Ref = "R" + std::to_string(i);
      p.Disp = 10;
      p.Preco = 5;
      ProdutoERP(p);
      ProdutoNaLoja(i, std::nullopt, std::to_string(7000 + i));
      Fila(100 + i, "CADPRO", std::to_string(i));
    }
    Tarefa(TAREFA_PRODUTOS, 9);
    Tarefa(TAREFA_ESTOQUE, 1);
  }

  // The store: each product's stock as the last request it finished left it. A full body
  // (the product task's) takes pLento; pDurante runs once, inside the request of product
  // pDuranteDe, before that request is answered.
  void Loja(std::chrono::milliseconds pLento, int pDuranteDe, std::function<void()> pDurante) {
    auto feito = std::make_shared<std::atomic<bool>>(false);
    for (int i = 1; i <= PRODUTOS; ++i)
      plataforma.Rota("PUT", "/products/" + std::to_string(7000 + i),
                      [this, i, pLento, pDuranteDe, pDurante, feito](const TRequisicaoRecebida& r) {
                        const TJSONValue c = TJSONValue::parse(r.Corpo)["Product"];
                        const bool completo = c.contains("name") || c.contains("ean");
                        if (completo) std::this_thread::sleep_for(pLento);
                        if (i == pDuranteDe && completo && !feito->exchange(true)) pDurante();
                        {
                          std::lock_guard lock(FMutexLoja);
                          FEstoqueNaLoja[i] = c["stock"].get<double>();
                        }
                        return TRespostaPlataforma::Json(RespostaTray(200, {{"id", 7000 + i}}));
                      });
  }

  // A sale the ERP commits: the product's stock falls and its stock row is queued.
  void Venda(int pProCod, double pEstoque, int pIdFila) {
    erp.Exec("update CADPRO set PRODISP = " + std::to_string(pEstoque) + ", PROATU = " +
             std::to_string(pEstoque) + " where PROCOD = " + std::to_string(pProCod));
    Fila(pIdFila, "ESTOQUE", std::to_string(pProCod));
  }

  double EstoqueNaLoja(int pProCod) {
    std::lock_guard lock(FMutexLoja);
    return FEstoqueNaLoja.count(pProCod) ? FEstoqueNaLoja[pProCod] : -1;
  }

  std::mutex FMutexLoja;
  std::map<int, double> FEstoqueNaLoja;
};

// The sale of product 12 committed while the product run sends product 1 (the stock task
// then sends 3 at once), or while it sends product 12 itself (the stock task finds it held,
// leaves its row and says so). Either way, after one clean run of each task the store holds
// the ERP's stock, and the queue is empty.
TEST_F(TrayRestEmCurso, AfterOneCleanRunOfEachTaskTheStoreHoldsTheERPsStock) {
  struct TCaso {
    const char* Nome;
    int DuranteDe;               // the product whose request the sale and the stock run come in
    bool EstoqueFicaParaDepois;  // the stock run finds product 4 held
  };
  for (const TCaso& c : {TCaso{"while product 1 is sent", 1, false},
                         TCaso{"while product 12 is sent", PRODUTOS, true}}) {
    SCOPED_TRACE(c.Nome);
    std::vector<std::string> logEstoque;
    Loja(std::chrono::milliseconds(200), c.DuranteDe, [&] {
      Venda(PRODUTOS, 3, 200);
      logEstoque = RodarComSucesso(TAREFA_ESTOQUE);
    });
    RodarComSucesso(TAREFA_PRODUTOS);

    const std::string retida =
        "N|0|Produto [R12] [Caneta 12] fica para a próxima execução: a tarefa 91 está "
        "enviando este produto à loja 13";
    const bool disse = std::find(logEstoque.begin(), logEstoque.end(), retida) != logEstoque.end();
    EXPECT_EQ(disse, c.EstoqueFicaParaDepois);
    EXPECT_EQ(FilaRestante(), c.EstoqueFicaParaDepois ? std::vector<std::string>{"200:-"}
                                                      : std::vector<std::string>{});
    if (!c.EstoqueFicaParaDepois) {
      EXPECT_EQ(EstoqueNaLoja(PRODUTOS), 3) << "the product run read it afresh";
    }

    RodarComSucesso(TAREFA_PRODUTOS);
    RodarComSucesso(TAREFA_ESTOQUE);
    EXPECT_EQ(EstoqueNaLoja(PRODUTOS), 3);
    for (int i = 1; i < PRODUTOS; ++i) EXPECT_EQ(EstoqueNaLoja(i), 10) << i;
    EXPECT_EQ(FilaRestante(), std::vector<std::string>{});
    EXPECT_EQ(Linhas("select count(*) from UP_LOJA_VIRTUAL"), std::vector<std::string>{"0"});
    EXPECT_EQ(ScalarOf(*loja.Connect(), "select count(*) from ENVIO_EM_CURSO").AsInteger(), 0)
        << "every hold went with its run";

    // The next case starts over.
    erp.Exec("update CADPRO set PRODISP = 10, PROATU = 10");
    for (int i = 1; i <= PRODUTOS; ++i) Fila(400 + i, "CADPRO", std::to_string(i));
    std::lock_guard lock(FMutexLoja);
    FEstoqueNaLoja.clear();
  }
}

// A run killed while it sends a product leaves its hold row behind: its attachment is gone
// with it, so the stock task takes the product over at once and sends it.
TEST_F(TrayRestEmCurso, AHoldOfAKilledRunDoesNotKeepTheProductFromTheStockTask) {
  auto noPedido = std::make_shared<std::atomic<bool>>(false);
  auto solto = std::make_shared<std::atomic<bool>>(false);
  Loja(std::chrono::milliseconds(0), 1, [noPedido, solto] {
    *noPedido = true;
    while (!*solto) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  });
  {
    std::ofstream ini(home / "Connection.INI");
    WriteConnectionSections(ini, erp, loja);
    ini << IniExtra;
  }
  TProcessoTeste produtos(VARNHOLT_EXE, {"TAREFA", std::to_string(TAREFA_PRODUTOS)},
                          {"VARNHOLT_HOME=" + home.string()});
  while (!*noPedido && produtos.Vivo()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(*noPedido) << produtos.Aguardar().Saida;
  kill(produtos.Pid(), SIGKILL);
  EXPECT_TRUE(produtos.Aguardar().PorSinal);
  *solto = true;
  {
    auto c = loja.Connect();
    EXPECT_EQ(ScalarOf(*c, "select IDTAREFA from ENVIO_EM_CURSO where IDLOJA = 13 and CODIGO = 1")
                  .AsInteger(),
              TAREFA_PRODUTOS)
        << "the killed run's hold is still there";
  }

  Venda(1, 3, 200);
  const std::vector<std::string> log = RodarComSucesso(TAREFA_ESTOQUE);
  EXPECT_EQ(EstoqueNaLoja(1), 3);
  for (const std::string& l : log)
    EXPECT_EQ(l.find("fica para a próxima execução"), std::string::npos) << l;
  EXPECT_EQ(Linhas("select ID from UP_LOJA_VIRTUAL where TABELA = 'ESTOQUE'"),
            std::vector<std::string>{});
}

// The read afresh is a plain read of the last committed values: an ERP session that holds
// the product (a bulk price update, uncommitted) or read it before the run and saves it
// after neither holds the send back nor fails because of it.
TEST_F(TrayRestEmCurso, AnERPSessionOnTheProductNeitherHoldsTheSendBackNorFails) {
  Loja(std::chrono::milliseconds(0), 0, [] {});
  for (const TIsolation isolamento : {TIsolation::ReadCommitted, TIsolation::Snapshot}) {
    SCOPED_TRACE(isolamento == TIsolation::Snapshot ? "snapshot" : "read committed");
    Fila(300, "ESTOQUE", "1");
    EXPECT_EQ(RodarComSessaoERP(TAREFA_ESTOQUE, 1, isolamento), "");
    EXPECT_EQ(EstoqueNaLoja(1), 10);
    EXPECT_EQ(Linhas("select ID from UP_LOJA_VIRTUAL where TABELA = 'ESTOQUE'"),
              std::vector<std::string>{});
    const std::vector<std::string> log = LogSemInicioEFim(TAREFA_ESTOQUE);
    for (const std::string& l : log) EXPECT_EQ(l.rfind("N|", 0), std::string::npos) << l;
  }
}
