// Store 13's new products by real task runs against a Tray REST stand-in that keeps what it
// made: whatever answer is lost or run killed, each product is made once on the store and its
// id reaches the ERP.
#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "support/uCatalogoSimulado.h"
#include "uTrayRestFixture.h"

namespace {

class TrayCriacao : public TTrayRestFixture {
protected:
  static constexpr int TAREFA = 120;

  void SetUp() override {
    TTrayRestFixture::SetUp();
    EmpresaERP();
    Grupo(7, "Escolar", 57);
    SubGrupo(7, 1, "Cadernos", 900);
    // The store: a creation makes the product (its answer lost on demand), an update of a
    // product it made is taken, and the listing filtered by reference answers from them.
    plataforma.Rota("POST", "/products/", [this](const TRequisicaoRecebida& r) {
      const TJSONValue corpo = TJSONValue::parse(r.Corpo, nullptr, false);
      const std::string ref = corpo["Product"].value("reference", "");
      const int64_t id = catalogo.Criar(ref);
      if (catalogo.PerderEsta()) return TRespostaPlataforma::ConexaoFechada();
      auto resposta =
          TRespostaPlataforma::Json(RespostaTray(201, {{"id", std::to_string(id)}}), 201);
      catalogo.Respondeu();
      return resposta;
    });
    for (int id = 5001; id < 5030; ++id)
      plataforma.Rota("PUT", "/products/" + std::to_string(id), [id](const TRequisicaoRecebida&) {
        return TRespostaPlataforma::Json(RespostaTray(200, {{"id", std::to_string(id)}}));
      });
    plataforma.Rota("GET", "/products/", [this](const TRequisicaoRecebida& r) {
      const auto it = r.Parametros.find("reference");
      TJSONValue lista = TJSONValue::array();
      if (it != r.Parametros.end())
        for (const int64_t id : catalogo.Ids(it->second))
          lista.push_back({{"Product", {{"id", std::to_string(id)}, {"reference", it->second}}}});
      return TRespostaPlataforma::Json(TJsonUtil::ToText(
          TJSONValue{{"paging", {{"total", lista.size()}}}, {"Products", lista}}));
    });
    Tarefa(TAREFA, 9);
  }

  void Novo(int pProCod, const std::string& pRef) {
    ProdutoERP({pProCod, "Caderno " + pRef, pRef, "", 5, 10, 0.3, 7, 1});
  }
  std::vector<std::string> IdsNoErp() {
    return Linhas("select AQ_PROCOD || ':' || coalesce(AQ_LOJAVIRTUAL_CODIGO_STRING, '-') from "
                  "PRODUTO_LOJA where AQ_AK_ID = 13 order by AQ_PROCOD");
  }
  int64_t Registros() {
    return ScalarOf(*lojaConn, "select count(*) from CRIACAO_NA_LOJA").AsInt64();
  }
  std::vector<std::string> Pedidos() {
    std::vector<std::string> r;
    for (const auto& q : Envios()) r.push_back(q.Metodo + " " + q.Caminho);
    return r;
  }

  TCatalogoSimulado catalogo{5001};
};

// The store makes the product and its answer never arrives: lost on the way, or the run
// killed as it came. The next clean run finds the product by its reference, adopts its id
// and updates it: one product on the store, its id in PRODUTO_LOJA, no record left.
TEST_F(TrayCriacao, ALostAnswerOrAKilledRunStillGivesOneProductWithItsIdInTheERP) {
  int procod = 10;
  for (const TPerdaDaResposta& c : PERDAS_DA_RESPOSTA) {
    SCOPED_TRACE(c.Caso);
    const std::string ref = "CAD-" + std::to_string(procod);
    Novo(procod, ref);
    Fila(procod, "CADPRO", std::to_string(procod));
    plataforma.LimparRequisicoes();
    const TProcessoTeste::TFim primeira =
        RodarSemResposta(catalogo, c, [&] { return Iniciar(TAREFA); });
    EXPECT_EQ(primeira.PorSinal, c.Matar) << primeira.Saida;
    ASSERT_EQ(catalogo.Ids(ref).size(), 1u);
    const auto [codigo, saida] = Rodar(TAREFA);
    EXPECT_EQ(codigo, 0) << saida;
    const int64_t id = catalogo.Id(ref);
    EXPECT_EQ(catalogo.Ids(ref).size(), 1u) << ::testing::PrintToString(Pedidos());
    const std::vector<std::string> ids = IdsNoErp();
    EXPECT_NE(std::find(ids.begin(), ids.end(), std::to_string(procod) + ":" + std::to_string(id)),
              ids.end())
        << ::testing::PrintToString(ids);
    EXPECT_EQ(FilaRestante(), std::vector<std::string>{}) << ::testing::PrintToString(Log(TAREFA));
    EXPECT_EQ(Registros(), 0);
    ++procod;
  }
  EXPECT_EQ(catalogo.Duplicados(), 0);
}

// The product's PRODUTO_LOJA row exists without an id and an ERP session holds it updated for
// longer than the run: the run creates the product once and keeps its id in the hub; once the
// session ended, the next run writes it to the ERP, updating the product, creating nothing.
TEST_F(TrayCriacao, AStoreRowHeldByTheERPPastTheRunGetsTheIdOnceTheSessionEnded) {
  Novo(10, "CAD-10");
  ProdutoNaLoja(10, std::nullopt, std::nullopt);
  Fila(301, "CADPRO", "10");
  {
    auto sessao = erp.Connect();
    const int t = sessao->StarTransaction();
    ICommandPtr cmd = sessao->CreateCommand();
    cmd->SetCommandText("update PRODUTO_LOJA set AQ_PRODETALHE = 'texto da loja' where AQ_PROCOD "
                        "= 10 and AQ_AK_ID = 13");
    cmd->ExecuteCommand();
    const auto [codigo, saida] = Rodar(TAREFA);
    EXPECT_EQ(codigo, 0) << saida;
    EXPECT_EQ(IdsNoErp(), std::vector<std::string>{"10:-"});
    EXPECT_EQ(Registros(), 1);
    sessao->Commit(t);
  }
  plataforma.LimparRequisicoes();
  const auto [codigo, saida] = Rodar(TAREFA);
  EXPECT_EQ(codigo, 0) << saida;
  EXPECT_EQ(Pedidos(), std::vector<std::string>{"PUT /products/5001"});
  EXPECT_EQ(IdsNoErp(), std::vector<std::string>{"10:5001"});
  EXPECT_EQ(Linhas("select AQ_PRODETALHE from PRODUTO_LOJA"),
            std::vector<std::string>{"texto da loja"});
  EXPECT_EQ(FilaRestante(), std::vector<std::string>{});
  EXPECT_EQ(Registros(), 0);
  EXPECT_EQ(catalogo.Criacoes(), 1);
}

// The run's integration attachment is ended while the store makes the first of two products
// (an idle-attachment cleanup, a dropped network): after a clean run each is on the store once
// with its id in the ERP.
TEST_F(TrayCriacao, TheIntegrationConnectionEndedMidRunCreatesNothingTwice) {
  Novo(10, "CAD-10");
  Novo(11, "CAD-11");
  Fila(301, "CADPRO", "10");
  Fila(302, "CADPRO", "11");
  std::once_flag uma;
  catalogo.AoResponder([&] {
    std::call_once(uma, [&] {
      auto c = loja.Connect();
      ICommandPtr cmd = c->CreateCommand();
      cmd->SetCommandText("delete from MON$ATTACHMENTS where MON$ATTACHMENT_ID <> "
                          "current_connection and MON$SYSTEM_FLAG = 0");
      cmd->ExecuteCommand();
    });
  });
  Rodar(TAREFA);
  catalogo.AoResponder(nullptr);
  lojaConn = loja.Connect();
  const auto [codigo, saida] = Rodar(TAREFA);
  EXPECT_EQ(codigo, 0) << saida;
  EXPECT_EQ(catalogo.Ids("CAD-10").size(), 1u);
  EXPECT_EQ(catalogo.Ids("CAD-11").size(), 1u);
  EXPECT_EQ(IdsNoErp(), (std::vector<std::string>{"10:" + std::to_string(catalogo.Id("CAD-10")),
                                                  "11:" + std::to_string(catalogo.Id("CAD-11"))}));
  EXPECT_EQ(FilaRestante(), std::vector<std::string>{});
  EXPECT_EQ(Registros(), 0);
}

// A category the store made and whose answer was lost: the store offers no lookup of
// categories, so no later run creates it again; each fails it with the way out, and an id
// entered in the ERP is then adopted and the record cleared. One whose answer came is
// recorded at once, so an ERP that could not take its id gets it next run, without a second
// creation.
TEST_F(TrayCriacao, ACategoryIsNeverCreatedTwice) {
  Grupo(8, "Perdido", 0);
  Grupo(9, "Guardado", 0);
  Fila(401, "CADGRU", "8");
  Fila(402, "CADGRU", "9");
  Tarefa(121, 5);
  std::atomic<int> criadas{0};
  plataforma.Rota("POST", "/categories/", [&criadas](const TRequisicaoRecebida& r) {
    const int id = 70 + criadas++;
    if (r.Corpo.find("Perdido") != std::string::npos) return TRespostaPlataforma::ConexaoFechada();
    return TRespostaPlataforma::Json(RespostaTray(201, {{"id", std::to_string(id)}}), 201);
  });
  for (const char* id : {"/categories/70", "/categories/71"})
    plataforma.Rota("PUT", id, [](const TRequisicaoRecebida&) {
      return TRespostaPlataforma::Json(RespostaTray(200, {{"id", "0"}}));
    });
  // The ERP refuses the id of group 9 in the first run.
  erp.Exec("create exception E_GRUPO 'id recusado'");
  erp.Exec("create trigger TR_GRUPO for CADGRU before update as begin if (new.GRUCOD = 9) then "
           "exception E_GRUPO; end");
  EXPECT_EQ(Rodar(121).first, 0);
  erp.Exec("drop trigger TR_GRUPO");
  EXPECT_EQ(criadas, 2);
  EXPECT_EQ(Criacoes(), (std::vector<std::string>{"2:8:-", "2:9:71"}));
  loja.Exec("delete from LOGTAREFA");
  EXPECT_EQ(Rodar(121).first, 0);
  EXPECT_EQ(criadas, 2) << ::testing::PrintToString(Log(121));
  EXPECT_EQ(Linhas("select GRUCOD || ':' || coalesce(B9_LOJA_ID, 0) from CADGRU where GRUCOD > 7 "
                   "order by GRUCOD"),
            (std::vector<std::string>{"8:0", "9:71"}));
  const std::vector<std::string> log = Log(121);
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string& l) {
                            return l.rfind("N|", 0) == 0 &&
                                   l.find("[Perdido]") != std::string::npos &&
                                   l.find("não é criado outra vez") != std::string::npos;
                          }),
            1)
      << ::testing::PrintToString(log);
  EXPECT_EQ(Criacoes(), (std::vector<std::string>{"2:8:-"}));
  EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"401:-"}));

  // The way out: the store's id entered in the ERP; the next run updates with it.
  erp.Exec("update CADGRU set B9_LOJA_ID = 70 where GRUCOD = 8");
  EXPECT_EQ(Rodar(121).first, 0);
  EXPECT_EQ(criadas, 2);
  EXPECT_EQ(plataforma.Requisicoes("PUT", "/categories/70").size(), 1u);
  EXPECT_EQ(Criacoes(), std::vector<std::string>{});
  EXPECT_EQ(FilaRestante(), std::vector<std::string>{});
}

// The group's ERP row held by an ERP session (updated, uncommitted) for longer than the run:
// the store's answer is recorded, so once the session ends the next run writes that id instead
// of creating the category again.
TEST_F(TrayCriacao, AGroupRowHeldByTheERPPastTheRunGetsTheIdOnceTheSessionEnded) {
  Grupo(8, "Segurado", 0);
  Fila(401, "CADGRU", "8");
  Tarefa(121, 5);
  std::atomic<int> criadas{0};
  plataforma.Rota("POST", "/categories/", [&criadas](const TRequisicaoRecebida&) {
    ++criadas;
    return TRespostaPlataforma::Json(RespostaTray(201, {{"id", "70"}}), 201);
  });
  plataforma.Rota("PUT", "/categories/70", [](const TRequisicaoRecebida&) {
    return TRespostaPlataforma::Json(RespostaTray(200, {{"id", "70"}}));
  });
  {
    auto sessao = erp.Connect();
    const int t = sessao->StarTransaction();
    ICommandPtr cmd = sessao->CreateCommand();
    cmd->SetCommandText("update CADGRU set GRUNOME = 'Segurado' where GRUCOD = 8");
    cmd->ExecuteCommand();
    EXPECT_EQ(Rodar(121).first, 0);
    EXPECT_EQ(Criacoes(), std::vector<std::string>{"2:8:70"});
    sessao->Commit(t);
  }
  EXPECT_EQ(Rodar(121).first, 0);
  EXPECT_EQ(criadas, 1);
  EXPECT_EQ(plataforma.Requisicoes("PUT", "/categories/70").size(), 1u);
  EXPECT_EQ(Linhas("select B9_LOJA_ID from CADGRU where GRUCOD = 8"),
            std::vector<std::string>{"70"});
  EXPECT_EQ(Criacoes(), std::vector<std::string>{});
  EXPECT_EQ(FilaRestante(), std::vector<std::string>{});
}

}  // namespace
