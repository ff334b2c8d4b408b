// Store 8 (Rakuten): groups, subgroups and manufacturers as form posts, by real task runs
// (operations 5, 6 and 8) against the stand-in, on the real Firebird test server.
#include <string>
#include <vector>

#include "model/uPedido.h"
#include "model/uUsuario.h"
#include "model/uVORNCliente.h"
#include "uRakutenFixture.h"

namespace {

// Gives the task numbers the tests run; SetUp registers them with operations 5, 6 and 8 through
// Tarefa.
constexpr int TAREFA_GRUPOS = 50;
constexpr int TAREFA_SUBGRUPOS = 60;
constexpr int TAREFA_FABRICANTES = 80;

class RakutenCadastros : public TRakutenFixture {
protected:
  void SetUp() override {
    TRakutenFixture::SetUp();
    Tarefa(TAREFA_GRUPOS, 5);
    Tarefa(TAREFA_SUBGRUPOS, 6);
    Tarefa(TAREFA_FABRICANTES, 8);
    // Uses names with "&", "+" and accents to exercise the form encoding; UNQ_GRUCOD_SUBCOD joins
    // group and subgroup codes with "_", and that string is the queue key for CADSUB.
    erp.Exec("insert into CADGRU (GRUCOD, GRUNOME, NOTVENDA, B9_GRUWEB) values (1, 'PAPELARIA & "
             "CIA', 'N', 1)");
    erp.Exec("insert into CADGRU (GRUCOD, GRUNOME, NOTVENDA, B9_GRUWEB) values (2, 'LIMPEZA', "
             "'N', 1)");
    erp.Exec("insert into CADGRU (GRUCOD, GRUNOME, NOTVENDA, B9_GRUWEB) values (3, 'BAZAR', 'N', "
             "1)");
    erp.Exec("insert into CADSUB (GRUCOD, SUBCOD, SUBNOME, F1_SUBWEB, UNQ_GRUCOD_SUBCOD) values "
             "(1, 11, 'Cadernos+Blocos', 1, '1_11')");
    erp.Exec("insert into CADSUB (GRUCOD, SUBCOD, SUBNOME, F1_SUBWEB, UNQ_GRUCOD_SUBCOD) values "
             "(2, 21, 'Sabão', 1, '2_21')");
    erp.Exec("insert into CADSUB (GRUCOD, SUBCOD, SUBNOME, F1_SUBWEB, UNQ_GRUCOD_SUBCOD) values "
             "(3, 31, 'Vasos', 1, '3_31')");
    erp.Exec("insert into CADFAB (FABCOD, FABNOME, C1_ENVIAR_WEB, BLOQVEN) values (5, 'Fábrica "
             "A', 'S', 'N')");
    erp.Exec("insert into CADFAB (FABCOD, FABNOME, C1_ENVIAR_WEB, BLOQVEN) values (6, 'Recusada', "
             "'S', 'N')");
    erp.Exec("insert into CADFAB (FABCOD, FABNOME, C1_ENVIAR_WEB, BLOQVEN) values (7, 'Terceira', "
             "'S', 'N')");
  }
  // Answers of one endpoint: the first refused, the others accepted (the second without
  // Acao).
  void RespostasComRecusa(const std::string& pCaminho) {
    // Supplies answers in order, one per post, so in every run the second item is the refused one;
    // the third, sent with false, must still count as saved.
    plataforma.Http().Roteiro("POST", "/" + pCaminho,
                              {Formulario(1, "Salvo com sucesso"), Formulario(0, "Nome inválido"),
                               Formulario(1, "Salvo com sucesso", false)});
  }
};

TEST_F(RakutenCadastros, GroupsAreSavedWithTheirOwnCodeAndARefusalLetsTheNextGo) {
  // Queues groups 1 to 3 under ids 101 to 103, keyed by their group codes.
  for (int g = 1; g <= 3; ++g) Fila(100 + g, "CADGRU", std::to_string(g));
  RespostasComRecusa("categoria.asmx/Salvar");
  Rodou(TAREFA_GRUPOS);
  // Logs a saved item as "S|0|" with its name and the platform message, and a refused one as
  // "N|0|" with the message alone.
  EXPECT_EQ(Passos(TAREFA_GRUPOS),
            (std::vector<std::string>{"S|0|PAPELARIA & CIA Salvo com sucesso", "N|0|Nome inválido",
                                      "S|0|BAZAR Salvo com sucesso"}));
  // Sends each group with "G" plus its code as the internal code, and an empty CategoriaPai.
  EXPECT_EQ(Posts("categoria.asmx/Salvar"),
            (std::vector<std::vector<std::string>>{
                {"LojaCodigo=4321", "CodigoInternoCategoria=G1", "NomeCategoria=PAPELARIA & CIA",
                 "CategoriaStatus=1", "CategoriaPai="},
                {"LojaCodigo=4321", "CodigoInternoCategoria=G2", "NomeCategoria=LIMPEZA",
                 "CategoriaStatus=1", "CategoriaPai="},
                {"LojaCodigo=4321", "CodigoInternoCategoria=G3", "NomeCategoria=BAZAR",
                 "CategoriaStatus=1", "CategoriaPai="}}));
  // Saves the group code as B9_LOJA_ID on acceptance; the refused group 2 stays null, shown as -1
  // through coalesce.
  EXPECT_EQ(Linhas("select GRUCOD, coalesce(B9_LOJA_ID, -1) from CADGRU order by GRUCOD"),
            (std::vector<std::string>{"1|1", "2|-1", "3|3"}));
  // Not acknowledged by this store: they go again next time.
  EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"101:-", "102:-", "103:-"}));
  // Shows the raw body percent-encoding space as %20 and "&" as %26, so the name cannot split into
  // another field; Posts gives the decoded pairs.
  EXPECT_EQ(plataforma.Http().Requisicoes("POST", "/categoria.asmx/Salvar")[0].Corpo,
            "LojaCodigo=4321&CodigoInternoCategoria=G1&NomeCategoria=PAPELARIA%20%26%20CIA&"
            "CategoriaStatus=1&CategoriaPai=");
}

TEST_F(RakutenCadastros, SubgroupsNameTheirGroupAsParent) {
  Fila(101, "CADSUB", "1_11");
  Fila(102, "CADSUB", "2_21");
  Fila(103, "CADSUB", "3_31");
  RespostasComRecusa("categoria.asmx/Salvar");
  Rodou(TAREFA_SUBGRUPOS);
  // Names a subgroup step by group, " -> " and subgroup, with "\r" before the platform message.
  EXPECT_EQ(
      Passos(TAREFA_SUBGRUPOS),
      (std::vector<std::string>{"S|0|PAPELARIA & CIA -> Cadernos+Blocos\rSalvo com sucesso",
                                "N|0|Nome inválido", "S|0|BAZAR -> Vasos\rSalvo com sucesso"}));
  const auto posts = Posts("categoria.asmx/Salvar");
  ASSERT_EQ(posts.size(), 3u);
  // Codes subgroups as "S" plus SUBCOD with parent "G" plus GRUCOD; the next check shows the
  // refused subgroup also carried its parent, G2.
  EXPECT_EQ(posts[0], (std::vector<std::string>{"LojaCodigo=4321", "CodigoInternoCategoria=S11",
                                                "NomeCategoria=Cadernos+Blocos",
                                                "CategoriaStatus=1", "CategoriaPai=G1"}));
  EXPECT_EQ(posts[1][1] + " " + posts[1][4], "CodigoInternoCategoria=S21 CategoriaPai=G2");
  // Saves SUBCOD as F1_LOJA_ID (11 and 31) and leaves the refused row null.
  EXPECT_EQ(Linhas("select GRUCOD, SUBCOD, coalesce(F1_LOJA_ID, -1) from CADSUB order by GRUCOD"),
            (std::vector<std::string>{"1|11|11", "2|21|-1", "3|31|31"}));
  EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"101:-", "102:-", "103:-"}));
}

TEST_F(RakutenCadastros, ManufacturersGetTheirCodeAsStoreIdSaved) {
  for (int f = 5; f <= 7; ++f) Fila(100 + f, "CADFAB", std::to_string(f));
  RespostasComRecusa("fabricante.asmx/Salvar");
  Rodou(TAREFA_FABRICANTES);
  EXPECT_EQ(Passos(TAREFA_FABRICANTES),
            (std::vector<std::string>{"S|0|Fábrica A Salvo com sucesso", "N|0|Nome inválido",
                                      "S|0|Terceira Salvo com sucesso"}));
  // Sends manufacturers with their bare code, no prefix, and no parent field.
  EXPECT_EQ(Posts("fabricante.asmx/Salvar")[0],
            (std::vector<std::string>{"LojaCodigo=4321", "CodigoInternoFabricante=5",
                                      "NomeFabricante=Fábrica A", "FabricanteStatus=1"}));
  // Stores the code itself as C1_LOJA_ID and leaves the name unchanged; manufacturer 6, refused,
  // keeps no id.
  EXPECT_EQ(Linhas("select FABCOD, coalesce(C1_LOJA_ID, '-'), FABNOME from CADFAB order by FABCOD"),
            (std::vector<std::string>{"5|5|Fábrica A", "6|-|Recusada", "7|7|Terceira"}));
  EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"105:-", "106:-", "107:-"}));
}

TEST_F(RakutenCadastros, AFailingPostEndsTheSendNamingTheItem) {
  struct TCaso {
    int Tarefa;
    const char* Caminho;
    const char* Tabela;
    const char* Chave;
    const char* Inicio;
  };
  const TCaso casos[] = {
      {TAREFA_GRUPOS, "categoria.asmx/Salvar", "CADGRU", "1",
       "Erro ao enviar o grupo [PAPELARIA & CIA] -> "},
      {TAREFA_SUBGRUPOS, "categoria.asmx/Salvar", "CADSUB", "1_11",
       "Erro ao enviar o sub grupo [PAPELARIA & CIA -> Cadernos+Blocos] -> "},
      {TAREFA_FABRICANTES, "fabricante.asmx/Salvar", "CADFAB", "5",
       "Erro ao enviar o fabricante [Fábrica A] -> "},
  };
  // Uses distinct queue ids from 500 up, since all three runs share one fixture.
  int id = 500;
  for (const TCaso& c : casos) {
    SCOPED_TRACE(c.Tabela);
    Fila(id, c.Tabela, c.Chave);
    // Answers with an HTML page in place of XML, so reading the answer fails for every kind of
    // item.
    TRespostaPlataforma html;
    html.Corpo = "<html>Manutenção</html>";
    html.TipoConteudo = "text/html";
    plataforma.Http().Roteiro("POST", std::string("/") + c.Caminho, {html});
    Rodar(c.Tarefa);
    const std::vector<std::string> log = Passos(c.Tarefa);
    ASSERT_FALSE(log.empty());
    // rfind at position 0 tests that the last step starts with "N|0|", FALHA_OPERACAO and the
    // item-specific text naming it.
    EXPECT_EQ(log.back().rfind(std::string("N|0|") + FALHA_OPERACAO + c.Inicio, 0), 0u)
        << log.back();
    EXPECT_NE(log.back().find("não contém um documento XML"), std::string::npos) << log.back();
    // Checks that the failure text, log and trace expose no secret.
    EXPECT_EQ(Expostos(c.Tarefa), "");
    ++id;
  }
  // No group may get a store id from a failed post.
  EXPECT_EQ(Linhas("select count(*) from CADGRU where B9_LOJA_ID is not null"),
            std::vector<std::string>{"0"});
}

TEST_F(RakutenCadastros, CustomersAreNotTakenAndTheOtherSendsDoNothing) {
  const auto c = Conector();
  TList<TVORNCliente> clientes;
  try {
    // Asks the connector to send customers, which it refuses with "Não implementado".
    c->AtualizarClientes(clientes, 1);
    FAIL() << "no failure";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Não implementado");
  }
  TList<TUsuario> usuarios;
  TList<TProduto> produtos;
  TList<TPedido> pedidos;
  // Shows these three return without error and, as the check below proves, without sending any
  // request.
  c->AtualizarUsuario(usuarios, 1);
  c->AtualziarImagens(produtos, 1);
  c->AtualizarPedidos(pedidos, 1);
  EXPECT_TRUE(plataforma.Http().Requisicoes().empty());
}

}  // namespace
