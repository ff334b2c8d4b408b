// The Magento SOAP connectors of stores 3, 4 and 7: ERP groups and subgroups sent as shop
// categories by real task runs (operations 5 and 6) against the stand-in of each store's
// edition, on the real Firebird test server.
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "uMagentoFixture.h"

namespace {

TRespostaSoap Atualizada() { return TRespostaSoap::Retorno(TSoapValor::Booleano(true)); }
TRespostaSoap Inexistente() { return TRespostaSoap::Fault("102", "Category not exists."); }
TRespostaSoap Criada(int pId) { return TRespostaSoap::Retorno(TSoapValor::Inteiro(pId)); }

// The category data members as "name|is_active|sort list|default sort|in menu".
std::string Dados(const TChamadaSoap& pChamada) {
  const TSoapValor& d = *pChamada.Argumentos.Campo("categoryData");
  std::string ordens;
  for (const auto& [nome, item] : d.Campo("available_sort_by")->Filhos()) ordens += item.AsString();
  return d.Campo("name")->AsString() + "|" + d.Campo("is_active")->AsString() + "|" + ordens + "|" +
         d.Campo("default_sort_by")->AsString() + "|" + d.Campo("include_in_menu")->AsString();
}
int64_t Inteiro(const TChamadaSoap& pChamada, const char* pParte) {
  return pChamada.Argumentos.Campo(pParte)->AsInteger();
}

// The id the shop gets for a category; the queue row of an ERP entity.
class MagentoCategorias : public TMagentoFixture {
protected:
  // The store-side id that GrupoEnviado stores: store 7 keeps the category id, the others
  // none ("-").
  std::string IdTexto(int pId) const { return Loja == 7 ? std::to_string(pId) : "-"; }

  // A trigger that refuses every update of pTabela's store-id column.
  void RecusarGravacao(const std::string& pTabela, const std::string& pColuna) {
    erp.Exec("create exception E_" + pTabela + " 'gravação recusada em " + pTabela + "'");
    erp.Exec("create trigger T_" + pTabela + " for " + pTabela +
             " before update as begin if (new." + pColuna + " is distinct from old." + pColuna +
             ") then exception E_" + pTabela + "; end");
  }
};

TEST_P(MagentoCategorias, AGroupIsUpdatedOrCreatedUnderTheRootAndAcknowledged) {
  Grupo(5, "PAPELARIA escolar", 40);
  Grupo(6, "brinquedos", 0, false);
  Fila(101, "CADGRU", "5");
  Fila(102, "CADGRU", "6");
  Fila(103, "CADGRU", "5", 10);  // another store's row
  plataforma.Roteiro("catalogCategoryUpdate", {Atualizada(), Inexistente()});
  plataforma.Roteiro("catalogCategoryCreate", {Criada(57)});

  const auto [codigo, saida] = Rodar(TAREFA_GRUPOS);
  EXPECT_EQ(codigo, 0) << saida;
  EXPECT_EQ(Passos(TAREFA_GRUPOS),
            (std::vector<std::string>{"S|0|Grupo PAPELARIA escolar atualizado com sucesso!",
                                      "S|0|Grupo brinquedos Criado com sucesso!"}));
  // One session for the run, ended once and last.
  EXPECT_EQ(plataforma.Operacoes(),
            (std::vector<std::string>{"login", "catalogCategoryUpdate", "catalogCategoryUpdate",
                                      "catalogCategoryCreate", "endSession"}));
  const auto atualizacoes = plataforma.Chamadas("catalogCategoryUpdate");
  ASSERT_EQ(atualizacoes.size(), 2u);
  EXPECT_EQ(Inteiro(atualizacoes[0], "categoryId"), 40);
  EXPECT_EQ(Dados(atualizacoes[0]), "Papelaria Escolar|1|Posição|Posição|1");
  EXPECT_EQ(atualizacoes[0].Argumentos.Campo("storeView")->AsString(), "");
  EXPECT_EQ(Inteiro(atualizacoes[1], "categoryId"), 0);
  const auto criacoes = plataforma.Chamadas("catalogCategoryCreate");
  ASSERT_EQ(criacoes.size(), 1u);
  EXPECT_EQ(Inteiro(criacoes[0], "parentId"), 2);
  EXPECT_EQ(Dados(criacoes[0]), "Brinquedos|0|Posição|Posição|1");
  EXPECT_EQ(Linhas("select GRUCOD, B9_LOJA_ID, coalesce(B9_LOJA_ID_STRING, '-') from CADGRU "
                   "order by GRUCOD"),
            (std::vector<std::string>{"5|40|" + IdTexto(40), "6|57|" + IdTexto(57)}));
  EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"103:-"}));
  EXPECT_EQ(Expostos(TAREFA_GRUPOS, saida), "");
  EXPECT_NE(Trace().find("catalogCategoryCreate"), std::string::npos) << "the trace is on";
}

TEST_P(MagentoCategorias, EachGroupFailureIsLoggedAndTheNextGroupFollows) {
  Grupo(5, "Papelaria", 40);
  Grupo(6, "Brinquedos", 0);
  Grupo(7, "Jardim", 41);
  for (int g : {5, 6, 7}) Fila(100 + g, "CADGRU", std::to_string(g));
  plataforma.Roteiro("catalogCategoryUpdate",
                     {TRespostaSoap::Fault("1", "Internal Error. Please see log for details."),
                      Inexistente(), Atualizada()});
  plataforma.Roteiro("catalogCategoryCreate",
                     {TRespostaSoap::Fault("102", "Parent category not exists.")});

  const auto [codigo, saida] = Rodar(TAREFA_GRUPOS);
  EXPECT_EQ(codigo, 0) << saida;
  EXPECT_EQ(Passos(TAREFA_GRUPOS),
            (std::vector<std::string>{
                "N|0|Não foi possível Atualizar o Grupo Papelaria\r"
                "Internal Error. Please see log for details.",
                "N|0|Não foi possível Criar o Grupo Brinquedos \rParent category not exists.",
                "S|0|Grupo Jardim atualizado com sucesso!"}));
  EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"105:-", "106:-"}));
  EXPECT_EQ(Linhas("select B9_LOJA_ID from CADGRU order by GRUCOD"),
            (std::vector<std::string>{"40", "0", "41"}));
  EXPECT_EQ(Criacoes(), std::vector<std::string>{}) << "a Fault: the shop made nothing";
  EXPECT_EQ(plataforma.Operacoes().back(), "endSession");
}

// A category made in the shop whose id the ERP refuses keeps its queue row and names the id,
// so that it can be stored by hand instead of made again.
TEST_P(MagentoCategorias, ACreatedCategoryWhoseIdTheERPRefusesIsNotAcknowledged) {
  Grupo(5, "Papelaria", 0);
  Grupo(6, "Jardim", 41);
  SubGrupo(6, 1, "Vasos", 0);
  Fila(105, "CADGRU", "5");
  Fila(201, "CADSUB", "6_1");
  RecusarGravacao("CADGRU", "B9_LOJA_ID");
  RecusarGravacao("CADSUB", "F1_LOJA_ID");
  plataforma.Gerador("catalogCategoryUpdate", [](const TChamadaSoap& c) {
    return c.Argumentos.Campo("categoryId")->AsInteger() == 0 ? Inexistente() : Atualizada();
  });
  plataforma.Roteiro("catalogCategoryCreate", {Criada(57), Criada(81)});

  // The id-write failure of pRotulo + pNome: the refusal, then the id made in the shop.
  const auto falhaDeGravacao = [](const std::string& pLinha, const std::string& pRotuloNome,
                                  const std::string& pTabela, int pId) {
    EXPECT_EQ(pLinha.rfind("N|0|Criou na loja o " + pRotuloNome +
                               " mas não conseguiu gravar o ID da Loja no banco: \r",
                           0),
              0u)
        << pLinha;
    EXPECT_NE(pLinha.find("gravação recusada em " + pTabela), std::string::npos) << pLinha;
    EXPECT_TRUE(pLinha.ends_with(" (ID na loja: " + std::to_string(pId) + ")")) << pLinha;
  };
  auto [codigo, saida] = Rodar(TAREFA_GRUPOS);
  EXPECT_EQ(codigo, 0) << saida;
  const auto passos = Passos(TAREFA_GRUPOS);
  ASSERT_EQ(passos.size(), 1u) << ::testing::PrintToString(passos);
  falhaDeGravacao(passos[0], "grupo Papelaria", "CADGRU", 57);

  std::tie(codigo, saida) = Rodar(TAREFA_SUBGRUPOS);
  EXPECT_EQ(codigo, 0) << saida;
  const auto subPassos = Passos(TAREFA_SUBGRUPOS);
  ASSERT_EQ(subPassos.size(), 2u) << ::testing::PrintToString(subPassos);
  EXPECT_EQ(subPassos[0], "S|0|Grupo Jardim atualizado com sucesso!");
  falhaDeGravacao(subPassos[1], "Sub Grupo Vasos", "CADSUB", 81);
  EXPECT_EQ(Inteiro(plataforma.Chamadas("catalogCategoryCreate").at(1), "parentId"), 41);

  EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"105:-", "201:-"}));
  EXPECT_EQ(Linhas("select B9_LOJA_ID from CADGRU order by GRUCOD"),
            (std::vector<std::string>{"0", "41"}));
  EXPECT_EQ(Linhas("select F1_LOJA_ID from CADSUB"), (std::vector<std::string>{"0"}));
  // The hub recorded both answers: the next runs update with them, no second creation.
  EXPECT_EQ(Criacoes(), (std::vector<std::string>{"2:5:57", "3:6_1:81"}));

  erp.Exec("drop trigger T_CADGRU");
  erp.Exec("drop trigger T_CADSUB");
  plataforma.Limpar();
  std::tie(codigo, saida) = Rodar(TAREFA_GRUPOS);
  EXPECT_EQ(codigo, 0) << saida;
  std::tie(codigo, saida) = Rodar(TAREFA_SUBGRUPOS);
  EXPECT_EQ(codigo, 0) << saida;
  EXPECT_TRUE(plataforma.Chamadas("catalogCategoryCreate").empty());
  std::vector<int64_t> ids;
  for (const auto& c : plataforma.Chamadas("catalogCategoryUpdate"))
    ids.push_back(Inteiro(c, "categoryId"));
  EXPECT_EQ(ids, (std::vector<int64_t>{0, 57, 41, 0, 81}));
  EXPECT_EQ(Passos(TAREFA_GRUPOS).back(), "S|0|Grupo Papelaria atualizado com sucesso!");
  EXPECT_EQ(Passos(TAREFA_SUBGRUPOS).back(), "S|0|Sub Grupo Vasos atualizado com sucesso!");
  EXPECT_EQ(Linhas("select B9_LOJA_ID from CADGRU order by GRUCOD"),
            (std::vector<std::string>{"57", "41"}));
  EXPECT_EQ(Linhas("select F1_LOJA_ID from CADSUB"), (std::vector<std::string>{"81"}));
  EXPECT_EQ(Criacoes(), std::vector<std::string>{});
  EXPECT_EQ(FilaRestante(), std::vector<std::string>{});
}

// A group made for the first of its subgroups whose id the ERP refused: the later subgroups
// carry the id and update the group with it, and its record still stays, since the ERP has
// not got the id; the next run writes it there without making the group again.
TEST_P(MagentoCategorias, AnIdTheERPRefusedKeepsItsRecordThroughTheRun) {
  Grupo(2, "Brinquedos", 0);
  SubGrupo(2, 1, "Bonecas", 0);
  SubGrupo(2, 2, "Carrinhos", 0);
  Fila(201, "CADSUB", "2_1");
  Fila(202, "CADSUB", "2_2");
  Fila(102, "CADGRU", "2");
  RecusarGravacao("CADGRU", "B9_LOJA_ID");
  plataforma.Gerador("catalogCategoryUpdate", [](const TChamadaSoap& c) {
    return c.Argumentos.Campo("categoryId")->AsInteger() == 0 ? Inexistente() : Atualizada();
  });
  plataforma.Roteiro("catalogCategoryCreate", {Criada(57), Criada(81), Criada(82)});

  auto [codigo, saida] = Rodar(TAREFA_SUBGRUPOS);
  EXPECT_EQ(codigo, 0) << saida;
  EXPECT_EQ(plataforma.Chamadas("catalogCategoryCreate").size(), 3u);
  EXPECT_EQ(Criacoes(), std::vector<std::string>{"2:2:57"});
  EXPECT_EQ(Linhas("select SUBCOD, F1_LOJA_ID from CADSUB order by SUBCOD"),
            (std::vector<std::string>{"1|81", "2|82"}));

  erp.Exec("drop trigger T_CADGRU");
  plataforma.Limpar();
  std::tie(codigo, saida) = Rodar(TAREFA_GRUPOS);
  EXPECT_EQ(codigo, 0) << saida;
  EXPECT_TRUE(plataforma.Chamadas("catalogCategoryCreate").empty());
  EXPECT_EQ(Passos(TAREFA_GRUPOS),
            std::vector<std::string>{"S|0|Grupo Brinquedos atualizado com sucesso!"});
  EXPECT_EQ(Linhas("select B9_LOJA_ID from CADGRU"), std::vector<std::string>{"57"});
  EXPECT_EQ(Criacoes(), std::vector<std::string>{});
  EXPECT_EQ(FilaRestante(), std::vector<std::string>{});
}

// A creation the shop refused with a Fault leaves no record and is asked again next run. One
// the shop may have made (its answer lost, or without an id) stays under way: the shop offers
// no lookup of a category, so no later run asks for it again, each says why with the way
// out, and the id entered in the ERP then serves and clears the record.
TEST_P(MagentoCategorias, ACreationTheShopDidNotConfirmIsNeverAskedTwice) {
  Grupo(6, "Brinquedos", 0);
  // 40: an id the shop no longer has.
  plataforma.Gerador("catalogCategoryUpdate", [](const TChamadaSoap& c) {
    const int64_t id = c.Argumentos.Campo("categoryId")->AsInteger();
    return id == 0 || id == 40 ? Inexistente() : Atualizada();
  });
  TRespostaSoap resposta = Criada(57);
  plataforma.Gerador("catalogCategoryCreate",
                     [&resposta](const TChamadaSoap&) { return resposta; });
  const std::string falha = "N|0|Não foi possível Criar o Grupo Brinquedos \r";
  const struct {
    const char* Caso;
    TRespostaSoap Resposta;
    std::string Motivo;  // in the failure line
    std::vector<std::string> Registro;
  } casos[] = {
      {"a Fault",
       TRespostaSoap::Fault("102", "Parent category not exists."),
       "Parent category not exists.",
       {}},
      {"the connection closed",
       TRespostaSoap::Http(TRespostaPlataforma::ConexaoFechada()),
       "",
       {"2:6:-"}},
      {"an id of 0", Criada(0), "A loja não devolveu o id da categoria criada: 0", {"2:6:-"}},
      {"no SOAP answer", TRespostaSoap::Bruta("<html>Bad Gateway</html>", 502), "", {"2:6:-"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Caso);
    Fila(106, "CADGRU", "6");
    loja.Exec("delete from LOGTAREFA");
    plataforma.Limpar();
    resposta = c.Resposta;
    auto [codigo, saida] = Rodar(TAREFA_GRUPOS);
    EXPECT_EQ(codigo, 0) << saida;
    EXPECT_EQ(plataforma.Chamadas("catalogCategoryCreate").size(), 1u);
    auto passos = Passos(TAREFA_GRUPOS);
    ASSERT_EQ(passos.size(), 1u) << ::testing::PrintToString(passos);
    EXPECT_EQ(passos[0].rfind(falha, 0), 0u) << passos[0];
    EXPECT_NE(passos[0].find(c.Motivo), std::string::npos) << passos[0];
    EXPECT_EQ(Criacoes(), c.Registro);
    EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"106:-"}));

    loja.Exec("delete from LOGTAREFA");
    plataforma.Limpar();
    resposta = Criada(57);
    std::tie(codigo, saida) = Rodar(TAREFA_GRUPOS);
    EXPECT_EQ(codigo, 0) << saida;
    passos = Passos(TAREFA_GRUPOS);
    ASSERT_EQ(passos.size(), 1u) << ::testing::PrintToString(passos);
    if (c.Registro.empty()) {
      EXPECT_EQ(passos[0], "S|0|Grupo Brinquedos Criado com sucesso!");
      EXPECT_EQ(plataforma.Chamadas("catalogCategoryCreate").size(), 1u);
    } else {
      EXPECT_TRUE(plataforma.Chamadas("catalogCategoryCreate").empty());
      EXPECT_EQ(passos[0].rfind(falha, 0), 0u) << passos[0];
      for (const char* parte : {"[Brinquedos]", "não é criado outra vez", "Informe no ERP o id"})
        EXPECT_NE(passos[0].find(parte), std::string::npos) << passos[0];
      EXPECT_EQ(Criacoes(), c.Registro);
      EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"106:-"}));

      // A stale id in the ERP does not end the creation under way either.
      erp.Exec("update CADGRU set B9_LOJA_ID = 40 where GRUCOD = 6");
      plataforma.Limpar();
      std::tie(codigo, saida) = Rodar(TAREFA_GRUPOS);
      EXPECT_EQ(codigo, 0) << saida;
      EXPECT_TRUE(plataforma.Chamadas("catalogCategoryCreate").empty());
      EXPECT_EQ(Criacoes(), c.Registro);

      // The way out: the shop's id entered in the ERP.
      erp.Exec("update CADGRU set B9_LOJA_ID = 70 where GRUCOD = 6");
      loja.Exec("delete from LOGTAREFA");
      plataforma.Limpar();
      std::tie(codigo, saida) = Rodar(TAREFA_GRUPOS);
      EXPECT_EQ(codigo, 0) << saida;
      EXPECT_EQ(Passos(TAREFA_GRUPOS),
                std::vector<std::string>{"S|0|Grupo Brinquedos atualizado com sucesso!"});
      const auto atualizacoes = plataforma.Chamadas("catalogCategoryUpdate");
      ASSERT_EQ(atualizacoes.size(), 1u);
      EXPECT_EQ(Inteiro(atualizacoes[0], "categoryId"), 70);
      EXPECT_TRUE(plataforma.Chamadas("catalogCategoryCreate").empty());
    }
    EXPECT_EQ(Criacoes(), std::vector<std::string>{});
    EXPECT_EQ(FilaRestante(), std::vector<std::string>{});
    erp.Exec("update CADGRU set B9_LOJA_ID = 0 where GRUCOD = 6");
  }
}

// Each subgroup sends its group first; a subgroup whose group still has no store id ends
// the send.
TEST_P(MagentoCategorias, EachSubgroupFollowsItsGroupAndAGroupWithoutIdEndsTheSend) {
  Grupo(5, "Papelaria", 40);
  Grupo(6, "Brinquedos", 0);
  SubGrupo(5, 1, "cadernos", 0);
  SubGrupo(5, 2, "Lápis", 90);
  SubGrupo(6, 3, "Bonecas", 0);
  Fila(105, "CADGRU", "5");
  Fila(201, "CADSUB", "5_1");
  Fila(202, "CADSUB", "5_2");
  Fila(203, "CADSUB", "6_3");
  // By category id: the subgroups' order is the query's.
  plataforma.Gerador("catalogCategoryUpdate", [](const TChamadaSoap& c) {
    return c.Argumentos.Campo("categoryId")->AsInteger() == 0 ? Inexistente() : Atualizada();
  });
  plataforma.Gerador("catalogCategoryCreate", [](const TChamadaSoap& c) {
    return c.Argumentos.Campo("parentId")->AsInteger() == 2
               ? TRespostaSoap::Fault("1", "Internal Error. Please see log for details.")
               : Criada(81);
  });

  const auto [codigo, saida] = Rodar(TAREFA_SUBGRUPOS);
  EXPECT_EQ(codigo, 0) << saida;
  EXPECT_EQ(Passos(TAREFA_SUBGRUPOS),
            (std::vector<std::string>{"S|0|Grupo Papelaria atualizado com sucesso!",
                                      "S|0|Sub Grupo cadernos Criado com sucesso!",
                                      "S|0|Grupo Papelaria atualizado com sucesso!",
                                      "S|0|Sub Grupo Lápis atualizado com sucesso!",
                                      "N|0|Não foi possível Criar o Grupo Brinquedos \r"
                                      "Internal Error. Please see log for details.",
                                      "N|0|Erro ao executar operação: \r\r"
                                      "O grupo Brinquedos não está com o ID Da Loja preenchido"}));
  const auto atualizacoes = plataforma.Chamadas("catalogCategoryUpdate");
  std::vector<std::string> ids;
  for (const auto& c : atualizacoes)
    ids.push_back(Dados(c).substr(0, Dados(c).find('|')) + ":" +
                  std::to_string(Inteiro(c, "categoryId")));
  EXPECT_EQ(ids, (std::vector<std::string>{"Papelaria:40", "Cadernos:0", "Papelaria:40", "Lápis:90",
                                           "Brinquedos:0"}));
  const auto criacoes = plataforma.Chamadas("catalogCategoryCreate");
  ASSERT_EQ(criacoes.size(), 2u);
  EXPECT_EQ(Inteiro(criacoes[0], "parentId"), 40);
  EXPECT_EQ(plataforma.Operacoes().back(), "endSession");
  EXPECT_EQ(Linhas("select SUBCOD, F1_LOJA_ID from CADSUB order by SUBCOD"),
            (std::vector<std::string>{"1|81", "2|90", "3|0"}));
  // The group's own row was not read by the subgroup send: it stays for the group send.
  EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"105:-", "203:-"}));
  EXPECT_EQ(Expostos(TAREFA_SUBGRUPOS, saida), "");
}

// Three subgroups of a group the shop does not know yet: the group is made once, for the
// first, and the others hang from it.
TEST_P(MagentoCategorias, ANewGroupIsMadeOnceForAllItsSubgroups) {
  Grupo(2, "Brinquedos", 0);
  SubGrupo(2, 1, "Bonecas", 0);
  SubGrupo(2, 2, "Carrinhos", 0);
  SubGrupo(2, 3, "Jogos", 0);
  Fila(201, "CADSUB", "2_1");
  Fila(202, "CADSUB", "2_2");
  Fila(203, "CADSUB", "2_3");
  plataforma.Gerador("catalogCategoryUpdate", [](const TChamadaSoap& c) {
    return c.Argumentos.Campo("categoryId")->AsInteger() == 0 ? Inexistente() : Atualizada();
  });
  plataforma.Roteiro("catalogCategoryCreate", {Criada(57), Criada(81), Criada(82), Criada(83)});

  const auto [codigo, saida] = Rodar(TAREFA_SUBGRUPOS);
  EXPECT_EQ(codigo, 0) << saida;
  std::vector<std::string> criadas;
  for (const auto& c : plataforma.Chamadas("catalogCategoryCreate"))
    criadas.push_back(Dados(c).substr(0, Dados(c).find('|')) + "@" +
                      std::to_string(Inteiro(c, "parentId")));
  EXPECT_EQ(criadas,
            (std::vector<std::string>{"Brinquedos@2", "Bonecas@57", "Carrinhos@57", "Jogos@57"}));
  const auto passos = Passos(TAREFA_SUBGRUPOS);
  EXPECT_EQ(std::count(passos.begin(), passos.end(), "S|0|Grupo Brinquedos Criado com sucesso!"), 1)
      << ::testing::PrintToString(passos);
  EXPECT_EQ(Linhas("select GRUCOD, B9_LOJA_ID from CADGRU"), (std::vector<std::string>{"2|57"}));
  EXPECT_EQ(Linhas("select SUBCOD, F1_LOJA_ID from CADSUB order by SUBCOD"),
            (std::vector<std::string>{"1|81", "2|82", "3|83"}));
  EXPECT_EQ(FilaRestante(), (std::vector<std::string>{}));
}

// What can leave a group step is a stop: the group in flight ends, the loop stops with its
// line and the run fails as every stopped run does, leaving the rest queued.
TEST_P(MagentoCategorias, AStopLeavingAGroupStepEndsTheLoopWithItsLine) {
  Grupo(5, "Papelaria", 40);
  Grupo(6, "Brinquedos", 41);
  Grupo(7, "Jardim", 42);
  for (int g : {5, 6, 7}) Fila(100 + g, "CADGRU", std::to_string(g));
  std::atomic<pid_t> pid{0};
  plataforma.Gerador("catalogCategoryUpdate", [&](const TChamadaSoap& c) {
    if (c.Argumentos.Campo("categoryId")->AsInteger() == 40 && pid > 0) {
      kill(pid, SIGTERM);
      // Answers once the program's signal thread took it (no longer pending).
      for (int i = 0; i < 1000; ++i) {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        std::string linha;
        bool pendente = false;
        while (std::getline(status, linha))
          if (linha.rfind("ShdPnd:", 0) == 0)
            pendente = std::stoull(linha.substr(7), nullptr, 16) & (1ULL << (SIGTERM - 1));
        if (!pendente) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
    return Atualizada();
  });
  {
    std::ofstream ini(home / "Connection.INI");
    WriteConnectionSections(ini, erp, loja);
  }
  TProcessoTeste processo(VARNHOLT_EXE, {"TAREFA", std::to_string(TAREFA_GRUPOS)},
                          {"VARNHOLT_HOME=" + home.string()});
  ASSERT_TRUE(processo.AguardarSinaisBloqueados());
  pid = processo.Pid();
  const TProcessoTeste::TFim fim = processo.Aguardar();
  EXPECT_EQ(fim.Codigo, 128 + SIGTERM) << fim.Saida;
  EXPECT_EQ(Passos(TAREFA_GRUPOS),
            (std::vector<std::string>{
                "S|0|Grupo Papelaria atualizado com sucesso!",
                "N|0|Erro ao atualizar grupo Brinquedos Execução interrompida pelo sinal SIGTERM",
                "N|0|Erro ao executar operação: \r\rExecução interrompida pelo sinal SIGTERM"}));
  EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"106:-", "107:-"}));
  EXPECT_EQ(plataforma.Operacoes(),
            (std::vector<std::string>{"login", "catalogCategoryUpdate", "endSession"}));
}

INSTANTIATE_TEST_SUITE_P(Lojas, MagentoCategorias, ::testing::ValuesIn(LOJAS_MAGENTO),
                         NomeLojaMagento);

}  // namespace
