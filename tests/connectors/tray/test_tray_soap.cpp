// The Tray SOAP connector of store 5: groups, subgroups, products and stock sent by real task
// runs (operations 5, 6, 9 and 1) against the SOAP stand-in on our Tray contract, on the real
// Firebird test server; its construction, the status change and its number helpers.
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "common/uDateTime.h"
#include "common/uException.h"
#include "common/uMascaraSegredos.h"
#include "connectors/tray/uLvTrayWebService.h"
#include "model/uFuncoesConsultas.h"
#include "model/uPedido.h"
#include "model/uProduto.h"
#include "model/uUsuario.h"
#include "model/uVORNCliente.h"
#include "model/uVORNFabricante.h"
#include "uTraySoapFixture.h"

namespace {

// A trigger that refuses every update of pTabela's store-id column.
void RecusarGravacao(TTestDatabase& pBanco, const std::string& pTabela,
                     const std::string& pColuna) {
  pBanco.Exec("create exception E_" + pTabela + " 'gravação recusada em " + pTabela + "'");
  pBanco.Exec("create trigger T_" + pTabela + " for " + pTabela +
              " before update as begin if (new." + pColuna + " is distinct from old." + pColuna +
              ") then exception E_" + pTabela + "; end");
}

using TraySoapCategorias = TTraySoapFixture;

TEST_F(TraySoapCategorias, AGroupIsSentAsACategoryAndANewOneKeepsTheIdTheStoreGave) {
  Grupo(5, "Papelaria escolar", 40);
  Grupo(6, "Brinquedos", 0, false);
  Fila(101, "CADGRU", "5");
  Fila(102, "CADGRU", "6");
  Fila(103, "CADGRU", "6", 10);  // another store's row
  Fila(104, "CADGRU", "6");      // a second change: the category made by the first is updated
  plataforma.Roteiro("fWSCadastraCategoria", {Categoria(40), Categoria(57, "ok"), Categoria(57)});

  const auto [codigo, saida] = Rodar(TAREFA_GRUPOS);
  EXPECT_EQ(codigo, 0) << saida;
  EXPECT_EQ(Passos(TAREFA_GRUPOS),
            (std::vector<std::string>{"S|0|Grupo Papelaria escolar atualizado com sucesso!",
                                      "S|0|Grupo Brinquedos atualizado com sucesso!",
                                      "S|0|Grupo Brinquedos atualizado com sucesso!"}));
  const auto chamadas = plataforma.Chamadas("fWSCadastraCategoria");
  ASSERT_EQ(chamadas.size(), 3u);
  EXPECT_EQ(Parte(chamadas[0], "plogin"), USUARIO_TRAY);
  EXPECT_EQ(Parte(chamadas[0], "psenha"), SENHA_TRAY);
  EXPECT_EQ(chamadas[0].SoapAction, "\"urn:TrayWebServicewsdl#fWSCadastraCategoria\"");
  EXPECT_EQ(Argumentos(chamadas[0]),
            "id_categoria=40 id_categoriapai=0 descricao=Papelaria escolar ativo=S");
  // An inactive group goes out active all the same.
  EXPECT_EQ(Argumentos(chamadas[1]),
            "id_categoria=0 id_categoriapai=0 descricao=Brinquedos ativo=S");
  EXPECT_EQ(Parte(chamadas[2], "id_categoria"), "57");
  // No store-side text is stored.
  EXPECT_EQ(Linhas("select GRUCOD, B9_LOJA_ID, coalesce(B9_LOJA_ID_STRING, '-') from CADGRU "
                   "order by GRUCOD"),
            (std::vector<std::string>{"5|40|-", "6|57|-"}));
  EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"103:-"}));
  EXPECT_EQ(Expostos(TAREFA_GRUPOS, saida), "");
  EXPECT_NE(Trace().find("fWSCadastraCategoria"), std::string::npos) << "the trace is on";
}

// A group whose acknowledgement fails (the ERP refuses the queue row's delete) has that
// failure as its one line.
TEST_F(TraySoapCategorias, AGroupWhoseAcknowledgementFailsHasItsFailureLineOnly) {
  Grupo(5, "Papelaria escolar", 40);
  Fila(101, "CADGRU", "5");
  plataforma.Roteiro("fWSCadastraCategoria", {Categoria(40)});
  RecusarExclusaoDaFila();

  const auto [codigo, saida] = Rodar(TAREFA_GRUPOS);
  EXPECT_EQ(codigo, 0) << saida;
  EXPECT_EQ(SoFalhasDeConfirmacao(Passos(TAREFA_GRUPOS), {"N|101|CADGRU 5"}), "");
  EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"101:S"}));
}

// Each failure is logged with a line that says why; the group's queue row stays and the next
// group follows. Only a refusal the store stated leaves no record of the creation: after any
// other failure the store may have made the group, so no later run asks for it again.
TEST_F(TraySoapCategorias, EachFailedGroupKeepsItsQueueRowWithALineThatSaysWhy) {
  const std::vector<std::pair<TRespostaSoap, std::string>> casos = {
      {TRespostaSoap::Fault("Server", "Categoria bloqueada"), "N|0|Categoria bloqueada - "},
      {Status("ERRO: nome duplicado"),
       "N|0|Webservice não retornou ok para o grupo G2 voltou o seguinte: ERRO: nome duplicado"},
      {TRespostaSoap::Partes(TSoapValor::Estrutura({}).Membro("id_categoria", Longo(9))),
       "N|0|fWSCadastraCategoria: a resposta do webservice não traz o status - "},
      {TRespostaSoap::Bruta("<html>Manutenção</html>", 200, "text/html"),
       "N|0|fWSCadastraCategoria: a resposta não é um documento SOAP (HTTP 200): "
       "<html>Manutenção</html> - "},
      {Status("OK"),
       "N|0|Webservice retornou ok para o grupo G5 mas não devolveu o id da categoria"},
      {Categoria(70), "S|0|Grupo G6 atualizado com sucesso!"},
  };
  std::vector<TRespostaSoap> respostas;
  std::vector<std::string> esperado;
  for (size_t i = 0; i < casos.size(); ++i) {
    const int g = static_cast<int>(i) + 1;
    Grupo(g, "G" + std::to_string(g), 0);
    Fila(100 + g, "CADGRU", std::to_string(g));
    respostas.push_back(casos[i].first);
    esperado.push_back(casos[i].second);
  }
  plataforma.Roteiro("fWSCadastraCategoria", std::move(respostas));

  const auto [codigo, saida] = Rodar(TAREFA_GRUPOS);
  EXPECT_EQ(codigo, 0) << saida;
  EXPECT_EQ(Passos(TAREFA_GRUPOS), esperado);
  EXPECT_EQ(FilaRestante(),
            (std::vector<std::string>{"101:-", "102:-", "103:-", "104:-", "105:-"}));
  EXPECT_EQ(Linhas("select B9_LOJA_ID from CADGRU order by GRUCOD"),
            (std::vector<std::string>{"0", "0", "0", "0", "0", "70"}));
  const std::vector<std::string> sobRegistro = {"2:1:-", "2:3:-", "2:4:-", "2:5:-"};
  EXPECT_EQ(Criacoes(), sobRegistro);

  // The next run creates the refused one alone; each other fails with the way out.
  loja.Exec("delete from LOGTAREFA");
  plataforma.Limpar();
  plataforma.Roteiro("fWSCadastraCategoria", {Categoria(71)});
  const auto [depois, texto] = Rodar(TAREFA_GRUPOS);
  EXPECT_EQ(depois, 0) << texto;
  const auto chamadas = plataforma.Chamadas("fWSCadastraCategoria");
  ASSERT_EQ(chamadas.size(), 1u);
  EXPECT_EQ(Argumentos(chamadas[0]), "id_categoria=0 id_categoriapai=0 descricao=G2 ativo=S");
  const auto passos = Passos(TAREFA_GRUPOS);
  ASSERT_EQ(passos.size(), 5u) << ::testing::PrintToString(passos);
  for (const int g : {1, 3, 4, 5}) {
    const std::string& l = passos[g < 2 ? 0 : g - 1];
    EXPECT_EQ(l.rfind("N|0|", 0), 0u) << l;
    EXPECT_NE(l.find("[G" + std::to_string(g) + "]"), std::string::npos) << l;
    EXPECT_NE(l.find("não é criado outra vez"), std::string::npos) << l;
  }
  EXPECT_EQ(passos[1], "S|0|Grupo G2 atualizado com sucesso!");
  EXPECT_EQ(Criacoes(), sobRegistro);
  EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"101:-", "103:-", "104:-", "105:-"}));
}

// A group or subgroup the store made and whose answer was lost: the store offers no lookup
// of a category, so no later run asks for its creation again; each fails it with one line
// naming it and the way out, until the store's id is entered in the ERP. The next run then
// updates it with that id and clears the hub's record.
TEST_F(TraySoapCategorias, ALostCreationIsNeverAskedAgainUntilTheERPHoldsTheStoresId) {
  Grupo(5, "Papelaria", 0);
  Grupo(6, "Jardim", 41);
  SubGrupo(6, 1, "Vasos", 0);
  std::atomic<int> criacoes{0};
  plataforma.Gerador("fWSCadastraCategoria", [&criacoes](const TChamadaSoap& c) {
    const std::string id = Parte(c, "id_categoria");
    if (id != "0") return Categoria(std::stoll(id));
    ++criacoes;  // made, and the answer lost
    return TRespostaSoap::Http(TRespostaPlataforma::ConexaoFechada());
  });
  const struct {
    const char* Caso;
    int Tarefa;
    const char* Tabela;
    const char* Chave;
    std::string Registro;
    const char* Nome;
    const char* Informar;
    std::string Chamada;
    std::vector<std::string> Passos;
    const char* Ids;
  } casos[] = {
      {"a group",
       TAREFA_GRUPOS,
       "CADGRU",
       "5",
       "2:5:-",
       "Papelaria",
       "update CADGRU set B9_LOJA_ID = 70 where GRUCOD = 5",
       "id_categoria=70 id_categoriapai=0 descricao=Papelaria ativo=S",
       {"S|0|Grupo Papelaria atualizado com sucesso!"},
       "select GRUCOD || ':' || B9_LOJA_ID from CADGRU order by GRUCOD"},
      {"a subgroup",
       TAREFA_SUBGRUPOS,
       "CADSUB",
       "6_1",
       "3:6_1:-",
       "Vasos",
       "update CADSUB set F1_LOJA_ID = 80 where GRUCOD = 6 and SUBCOD = 1",
       "id_categoria=80 id_categoriapai=41 descricao=Vasos ativo=S",
       {},
       "select GRUCOD || '_' || SUBCOD || ':' || F1_LOJA_ID from CADSUB"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Caso);
    loja.Exec("delete from LOGTAREFA");
    plataforma.Limpar();
    criacoes = 0;
    Fila(101, c.Tabela, c.Chave);
    const std::vector<std::string> antes = Linhas(c.Ids);

    auto [codigo, saida] = Rodar(c.Tarefa);
    EXPECT_EQ(codigo, 0) << saida;
    EXPECT_EQ(criacoes, 1);
    EXPECT_EQ(Criacoes(), std::vector<std::string>{c.Registro});
    EXPECT_EQ(FilaRestante(), std::vector<std::string>{"101:-"});

    loja.Exec("delete from LOGTAREFA");
    std::tie(codigo, saida) = Rodar(c.Tarefa);
    EXPECT_EQ(codigo, 0) << saida;
    EXPECT_EQ(plataforma.Chamadas("fWSCadastraCategoria").size(), 1u) << "no call again";
    const auto passos = Passos(c.Tarefa);
    ASSERT_EQ(passos.size(), 1u) << ::testing::PrintToString(passos);
    EXPECT_EQ(passos[0].rfind("N|0|", 0), 0u) << passos[0];
    EXPECT_NE(passos[0].find(std::string("[") + c.Nome + "]"), std::string::npos) << passos[0];
    EXPECT_NE(passos[0].find("não é criado outra vez"), std::string::npos) << passos[0];
    EXPECT_NE(passos[0].find("Informe no ERP o id que a loja deu a ele"), std::string::npos)
        << passos[0];
    EXPECT_EQ(Criacoes(), std::vector<std::string>{c.Registro});
    EXPECT_EQ(FilaRestante(), std::vector<std::string>{"101:-"});
    EXPECT_EQ(Linhas(c.Ids), antes);

    // The way out: the store's id entered in the ERP.
    erp.Exec(c.Informar);
    loja.Exec("delete from LOGTAREFA");
    plataforma.Limpar();
    std::tie(codigo, saida) = Rodar(c.Tarefa);
    EXPECT_EQ(codigo, 0) << saida;
    const auto chamadas = plataforma.Chamadas("fWSCadastraCategoria");
    ASSERT_EQ(chamadas.size(), 1u);
    EXPECT_EQ(Argumentos(chamadas[0]), c.Chamada);
    EXPECT_EQ(criacoes, 1);
    EXPECT_EQ(Passos(c.Tarefa), c.Passos);
    EXPECT_EQ(Criacoes(), std::vector<std::string>{});
    EXPECT_EQ(FilaRestante(), std::vector<std::string>{});
  }
  EXPECT_EQ(Linhas("select B9_LOJA_ID from CADGRU order by GRUCOD"),
            (std::vector<std::string>{"70", "41"}));
  EXPECT_EQ(Linhas("select F1_LOJA_ID from CADSUB"), std::vector<std::string>{"80"});
}

// A category made at the store whose id the ERP refuses keeps its queue row and names the id;
// the next run updates it with that id instead of making it again.
TEST_F(TraySoapCategorias, ACreatedCategoryWhoseIdTheERPRefusesIsNotAcknowledged) {
  Grupo(5, "Papelaria", 0);
  Grupo(6, "Jardim", 41);
  SubGrupo(6, 1, "Vasos", 0);
  Fila(105, "CADGRU", "5");
  Fila(201, "CADSUB", "6_1");
  RecusarGravacao(erp, "CADGRU", "B9_LOJA_ID");
  RecusarGravacao(erp, "CADSUB", "F1_LOJA_ID");
  plataforma.Roteiro("fWSCadastraCategoria", {Categoria(57), Categoria(81)});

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
  ASSERT_EQ(subPassos.size(), 1u) << ::testing::PrintToString(subPassos);
  falhaDeGravacao(subPassos[0], "subgrupo Vasos", "CADSUB", 81);
  EXPECT_EQ(Parte(plataforma.Chamadas("fWSCadastraCategoria").at(1), "id_categoriapai"), "41");

  EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"105:-", "201:-"}));
  EXPECT_EQ(Linhas("select B9_LOJA_ID from CADGRU order by GRUCOD"),
            (std::vector<std::string>{"0", "41"}));
  EXPECT_EQ(Linhas("select F1_LOJA_ID from CADSUB"), (std::vector<std::string>{"0"}));
  // The hub recorded each id as it was answered.
  EXPECT_EQ(Criacoes(), (std::vector<std::string>{"2:5:57", "3:6_1:81"}));

  // The ERP takes ids again: the next runs make neither a second time, they update each with
  // its recorded id, store it in the ERP and clear its record.
  erp.Exec("drop trigger T_CADGRU");
  erp.Exec("drop trigger T_CADSUB");
  plataforma.Limpar();
  plataforma.Roteiro("fWSCadastraCategoria", {Categoria(57), Categoria(81)});
  std::tie(codigo, saida) = Rodar(TAREFA_GRUPOS);
  EXPECT_EQ(codigo, 0) << saida;
  EXPECT_EQ(Passos(TAREFA_GRUPOS).back(), "S|0|Grupo Papelaria atualizado com sucesso!");
  std::tie(codigo, saida) = Rodar(TAREFA_SUBGRUPOS);
  EXPECT_EQ(codigo, 0) << saida;
  std::vector<std::string> enviados;
  for (const auto& c : plataforma.Chamadas("fWSCadastraCategoria"))
    enviados.push_back(Argumentos(c));
  EXPECT_EQ(enviados, (std::vector<std::string>{
                          "id_categoria=57 id_categoriapai=0 descricao=Papelaria ativo=S",
                          "id_categoria=81 id_categoriapai=41 descricao=Vasos ativo=S"}));
  EXPECT_EQ(Linhas("select B9_LOJA_ID from CADGRU order by GRUCOD"),
            (std::vector<std::string>{"57", "41"}));
  EXPECT_EQ(Linhas("select F1_LOJA_ID from CADSUB"), (std::vector<std::string>{"81"}));
  EXPECT_EQ(Criacoes(), std::vector<std::string>{});
  EXPECT_EQ(FilaRestante(), std::vector<std::string>{});
}

// A subgroup whose group the store lacks sends the group first, once for all its subgroups;
// subgroups log no success line, and one the store refuses says so.
TEST_F(TraySoapCategorias, ASubgroupSendsItsMissingGroupFirstAndARefusalIsLogged) {
  Grupo(5, "Papelaria", 0);
  Grupo(6, "Jardim", 41);
  SubGrupo(5, 1, "Cadernos", 0);
  SubGrupo(5, 2, "Lápis", 90);
  SubGrupo(6, 3, "Vasos", 0);
  Fila(105, "CADGRU", "5");
  Fila(201, "CADSUB", "5_1");
  Fila(202, "CADSUB", "5_2");
  Fila(203, "CADSUB", "6_3");
  plataforma.Gerador("fWSCadastraCategoria", [](const TChamadaSoap& c) {
    const std::string nome = Parte(c, "descricao");
    if (nome == "Papelaria") return Categoria(57);
    if (nome == "Cadernos") return Categoria(81);
    if (nome == "Vasos") return Categoria(0, "Categoria pai inexistente");
    return Categoria(std::stoll(Parte(c, "id_categoria")));
  });

  const auto [codigo, saida] = Rodar(TAREFA_SUBGRUPOS);
  EXPECT_EQ(codigo, 0) << saida;
  EXPECT_EQ(Passos(TAREFA_SUBGRUPOS),
            (std::vector<std::string>{"S|0|Grupo Papelaria atualizado com sucesso!",
                                      "N|0|Webservice não retornou ok para o subgrupo Vasos "
                                      "voltou o seguinte: Categoria pai inexistente"}));
  std::vector<std::string> enviados;
  for (const auto& c : plataforma.Chamadas("fWSCadastraCategoria"))
    enviados.push_back(Parte(c, "descricao") + ":" + Parte(c, "id_categoria") + "<" +
                       Parte(c, "id_categoriapai"));
  EXPECT_EQ(enviados, (std::vector<std::string>{"Papelaria:0<0", "Cadernos:0<57", "Lápis:90<57",
                                                "Vasos:0<41"}));
  EXPECT_EQ(Linhas("select GRUCOD, B9_LOJA_ID from CADGRU order by GRUCOD"),
            (std::vector<std::string>{"5|57", "6|41"}));
  EXPECT_EQ(Linhas("select SUBCOD, F1_LOJA_ID from CADSUB order by SUBCOD"),
            (std::vector<std::string>{"1|81", "2|90", "3|0"}));
  // The group's own row was not read by the subgroup send: it stays for the group send.
  EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"105:-", "203:-"}));
  EXPECT_EQ(Expostos(TAREFA_SUBGRUPOS, saida), "");
}

class TraySoapProdutos : public TTraySoapFixture {
protected:
  void SetUp() override {
    TTraySoapFixture::SetUp();
    EmpresaERP(false);
  }
  // A product with its PRODUTO_LOJA row of store 5, its detail texts and cost.
  void Produto(TProdutoERP p, std::optional<int> pCodigo, std::optional<std::string> pTexto = {},
               double pCusto = 0) {
    ProdutoERP(p);
    ProdutoNaLoja(p.ProCod, Loja, pCodigo, pTexto, "Detalhe " + p.Ref, "Rápida " + p.Ref);
    erp.Exec("update PRODUTO_LOJA set AQ_ITENS_INCLUSOS = 'Manual " + p.Ref +
             "', AQ_GARANTIA = '1 ano', AQ_DISPONIBILIDADE = 'Imediata' where AQ_PROCOD = " +
             std::to_string(p.ProCod));
    erp.Exec("update CADPRO set PROCUSTO = " + FormatarNumeroSoap(pCusto, "0.###") +
             " where PROCOD = " + std::to_string(p.ProCod));
  }
  std::vector<std::string> CodigosNaLoja() {
    return Linhas("select AQ_PROCOD, coalesce(AQ_LOJAVIRTUAL_CODIGO_STRING, '-') from "
                  "PRODUTO_LOJA order by AQ_PROCOD");
  }
};

// A new product whose group and subgroup the store lacks: the categories first, their ids in
// the ERP, then the product (numbers with '.' under pt_BR, stock rounded) and its links to both
// categories. A later product of the same categories makes them no more; "ok" is OK.
TEST_F(TraySoapProdutos, ANewProductCreatesItsCategoriesFirstAndIsLinkedToBoth) {
  Grupo(1, "Papelaria", 0);
  SubGrupo(1, 1, "Canetas", 0);
  Produto(
      {.ProCod = 1, .Nome = "Caneta azul", .Ref = "R1", .Disp = 2.6, .Preco = 10, .Peso = 0.255},
      std::nullopt, std::nullopt, 4.5);
  // Known to the store by its acknowledged text code only.
  Produto({.ProCod = 2, .Nome = "Caneta preta", .Ref = "R2", .Disp = -0.4, .Preco = 1234.5}, 0,
          "700");
  Fila(11, "CADPRO", "1");
  Fila(12, "CADPRO", "2");
  Fila(13, "CADPRO", "1");  // a second change: the product made by the first is updated
  Parametro(9002, 9, "ENVIAR_PRECO_DE_CUSTO", "S");
  plataforma.Roteiro("fWSCadastraCategoria", {Categoria(57), Categoria(81)});
  plataforma.Gerador("fWSCadastraProduto", [](const TChamadaSoap& c) {
    const std::string id = Parte(c, "id_produto");
    return id == "0" ? RespostaProduto(900) : RespostaProduto(std::stoll(id), "ok");
  });
  plataforma.Gerador("fWSRelacionaCategProduto",
                     [](const TChamadaSoap&) { return Status("Erro ignorado"); });
  for (const char* v : {"LANG", "LC_ALL", "LC_NUMERIC"}) setenv(v, "pt_BR.UTF-8", 1);

  const auto [codigo, saida] = Rodar(TAREFA_PRODUTOS);
  for (const char* v : {"LANG", "LC_ALL", "LC_NUMERIC"}) unsetenv(v);
  EXPECT_EQ(codigo, 0) << saida;
  EXPECT_EQ(Passos(TAREFA_PRODUTOS),
            (std::vector<std::string>{"S|0|Grupo Papelaria atualizado com sucesso!",
                                      "S|0|Produto R1 atualizado com sucesso",
                                      "S|0|Produto R1 atualizado com sucesso",
                                      "S|0|Produto R2 atualizado com sucesso"}));
  EXPECT_EQ(plataforma.Operacoes(),
            (std::vector<std::string>{"fWSCadastraCategoria", "fWSCadastraCategoria",
                                      "fWSCadastraProduto", "fWSRelacionaCategProduto",
                                      "fWSCadastraProduto", "fWSRelacionaCategProduto",
                                      "fWSCadastraProduto", "fWSRelacionaCategProduto"}));
  const auto categorias = plataforma.Chamadas("fWSCadastraCategoria");
  EXPECT_EQ(Argumentos(categorias[1]),
            "id_categoria=0 id_categoriapai=57 descricao=Canetas ativo=S");
  EXPECT_EQ(Linhas("select B9_LOJA_ID from CADGRU"), std::vector<std::string>{"57"});
  EXPECT_EQ(Linhas("select F1_LOJA_ID from CADSUB"), std::vector<std::string>{"81"});

  const std::string hoje = FormatDateTime("yyyymmdd", dbDate(*lojaConn));
  const auto produtos = plataforma.Chamadas("fWSCadastraProduto");
  ASSERT_EQ(produtos.size(), 3u);
  EXPECT_EQ(Argumentos(produtos[0]),
            "id_produto=0 id_marca=0 id_fornecedor=0 cod_referencia=R1 descricao=Caneta azul "
            "descricao_curta=Rápida R1 custo=4.50 moeda_custo_aux=R$ custo_auxiliar= preco=10.00 "
            "peso_cubico=0.26 peso=0.26 disponivel=S informacao={{TipoNome=Detalhe "
            "Texto=Detalhe R1} {TipoNome=ITENS INCLUSOS Texto=Manual R1}} garantia=1 ano "
            "disponibilidade=Imediata estoque=3 estoque_minimo=0 prazo_entrega=0 "
            "frete_desconto= destaque=S data_cadastro=" +
                hoje + " info_preco= ativo=S");
  // The product's second queue row updates what the first made.
  EXPECT_EQ(Parte(produtos[1], "id_produto"), "900");
  EXPECT_EQ(Parte(produtos[2], "id_produto"), "700");
  EXPECT_EQ(Parte(produtos[2], "preco"), "1234.50");
  EXPECT_EQ(Parte(produtos[2], "estoque"), "0");

  std::vector<std::string> ligacoes;
  for (const auto& c : plataforma.Chamadas("fWSRelacionaCategProduto"))
    ligacoes.push_back(Argumentos(c));
  EXPECT_EQ(ligacoes, (std::vector<std::string>{
                          "id_categoria=57 id_produto=900 ids_categoria={{id_categoria=57} "
                          "{id_categoria=81}}",
                          "id_categoria=57 id_produto=900 ids_categoria={{id_categoria=57} "
                          "{id_categoria=81}}",
                          "id_categoria=57 id_produto=700 ids_categoria={{id_categoria=57} "
                          "{id_categoria=81}}"}));
  EXPECT_EQ(CodigosNaLoja(), (std::vector<std::string>{"1|900", "2|700"}));
  EXPECT_EQ(FilaRestante(), std::vector<std::string>{});
  EXPECT_EQ(Expostos(TAREFA_PRODUTOS, saida), "");
}

// The store made a new product and its answer was lost. The store offers no lookup by
// reference, so no later run asks for a creation again: each fails the product with one line
// naming its reference and the way out, until the store's id is entered in the ERP row; the
// next run adopts it, updates the product and clears the hub's record.
TEST_F(TraySoapProdutos, ALostCreationIsNeverAskedAgainUntilTheERPHoldsTheStoresId) {
  Grupo(1, "Papelaria", 57);
  SubGrupo(1, 1, "Canetas", 81);
  Produto({.ProCod = 1, .Nome = "Caneta azul", .Ref = "R1", .Disp = 2, .Preco = 10}, std::nullopt);
  Fila(11, "CADPRO", "1");
  std::atomic<int> criacoes{0};
  plataforma.Gerador("fWSCadastraProduto", [&criacoes](const TChamadaSoap& c) {
    const std::string id = Parte(c, "id_produto");
    if (id != "0") return RespostaProduto(std::stoll(id));
    ++criacoes;  // made, and the answer lost
    return TRespostaSoap::Http(TRespostaPlataforma::ConexaoFechada());
  });
  plataforma.Gerador("fWSRelacionaCategProduto", [](const TChamadaSoap&) { return Status("OK"); });
  const auto registros = [this] {
    return ScalarOf(*lojaConn, "select count(*) from CRIACAO_NA_LOJA").AsInt64();
  };

  for (int run = 1; run <= 3; ++run) {
    const auto [codigo, saida] = Rodar(TAREFA_PRODUTOS);
    EXPECT_EQ(codigo, 0) << saida;
  }
  EXPECT_EQ(criacoes, 1);
  std::vector<std::string> saida;
  for (const std::string& l : Log(TAREFA_PRODUTOS))
    if (l.find("não é criado outra vez") != std::string::npos) saida.push_back(l);
  ASSERT_EQ(saida.size(), 2u) << ::testing::PrintToString(Log(TAREFA_PRODUTOS));
  for (const std::string& l : saida) {
    EXPECT_EQ(l.rfind("N|", 0), 0u) << l;
    EXPECT_NE(l.find("[R1]"), std::string::npos) << l;
    EXPECT_NE(l.find("Informe no ERP o id que a loja deu a ele"), std::string::npos) << l;
  }
  EXPECT_EQ(FilaRestante(), std::vector<std::string>{"11:-"});  // its line names no queue row
  EXPECT_EQ(registros(), 1);

  erp.Exec("update PRODUTO_LOJA set AQ_LOJAVIRTUAL_CODIGO_STRING = '900' where AQ_PROCOD = 1");
  plataforma.Limpar();
  const auto [codigo, texto] = Rodar(TAREFA_PRODUTOS);
  EXPECT_EQ(codigo, 0) << texto;
  const auto produtos = plataforma.Chamadas("fWSCadastraProduto");
  ASSERT_EQ(produtos.size(), 1u);
  EXPECT_EQ(Parte(produtos[0], "id_produto"), "900");
  EXPECT_EQ(criacoes, 1);
  EXPECT_EQ(CodigosNaLoja(), std::vector<std::string>{"1|900"});
  EXPECT_EQ(FilaRestante(), std::vector<std::string>{});
  EXPECT_EQ(registros(), 0);
}

// Products of a group or subgroup whose creation is under way: the category is asked once a
// run, its answer lost in the first, not at all in the next, with one line each run; the
// products still go out.
TEST_F(TraySoapProdutos, ACategoryWhoseCreationIsUnderWayIsAskedForOnceARunAtMost) {
  Grupo(1, "Papelaria", 0);
  SubGrupo(1, 1, "Canetas", 81);
  Grupo(2, "Jardim", 57);
  SubGrupo(2, 1, "Vasos", 0);
  for (int p = 1; p <= 6; ++p)
    Produto({.ProCod = p, .Nome = "Produto", .Ref = "R" + std::to_string(p), .Gru = p <= 3 ? 1 : 2},
            500 + p);
  plataforma.Gerador("fWSCadastraCategoria", [](const TChamadaSoap&) {
    return TRespostaSoap::Http(TRespostaPlataforma::ConexaoFechada());
  });
  plataforma.Gerador("fWSCadastraProduto", [](const TChamadaSoap& c) {
    return RespostaProduto(std::stoll(Parte(c, "id_produto")));
  });
  plataforma.Gerador("fWSRelacionaCategProduto", [](const TChamadaSoap&) { return Status("OK"); });
  const auto falhas = [this] {
    std::vector<std::string> r;
    for (const std::string& l : Passos(TAREFA_PRODUTOS))
      if (l.rfind("S|0|Produto R", 0) != 0) r.push_back(l);
    return r;
  };

  for (int p = 1; p <= 6; ++p) Fila(10 + p, "CADPRO", std::to_string(p));
  auto [codigo, saida] = Rodar(TAREFA_PRODUTOS);
  EXPECT_EQ(codigo, 0) << saida;
  std::vector<std::string> enviados;
  for (const auto& c : plataforma.Chamadas("fWSCadastraCategoria"))
    enviados.push_back(Parte(c, "descricao") + ":" + Parte(c, "id_categoria") + "<" +
                       Parte(c, "id_categoriapai"));
  EXPECT_EQ(enviados, (std::vector<std::string>{"Papelaria:0<0", "Vasos:0<57"}));
  EXPECT_EQ(falhas().size(), 2u) << ::testing::PrintToString(Passos(TAREFA_PRODUTOS));
  EXPECT_EQ(Criacoes(), (std::vector<std::string>{"2:1:-", "3:2_1:-"}));
  EXPECT_EQ(plataforma.Chamadas("fWSCadastraProduto").size(), 6u);

  loja.Exec("delete from LOGTAREFA");
  plataforma.Limpar();
  for (int p = 1; p <= 6; ++p) Fila(20 + p, "CADPRO", std::to_string(p));
  std::tie(codigo, saida) = Rodar(TAREFA_PRODUTOS);
  EXPECT_EQ(codigo, 0) << saida;
  EXPECT_EQ(plataforma.Chamadas("fWSCadastraCategoria").size(), 0u);
  const auto linhas = falhas();
  ASSERT_EQ(linhas.size(), 2u) << ::testing::PrintToString(Passos(TAREFA_PRODUTOS));
  EXPECT_NE(linhas[0].find("[Papelaria]"), std::string::npos) << linhas[0];
  EXPECT_NE(linhas[1].find("[Vasos]"), std::string::npos) << linhas[1];
  for (const std::string& l : linhas)
    EXPECT_NE(l.find("não é criado outra vez"), std::string::npos) << l;
  EXPECT_EQ(plataforma.Chamadas("fWSCadastraProduto").size(), 6u);
  EXPECT_EQ(Criacoes(), (std::vector<std::string>{"2:1:-", "3:2_1:-"}));
  EXPECT_EQ(Linhas("select B9_LOJA_ID from CADGRU order by GRUCOD"),
            (std::vector<std::string>{"0", "57"}));
  EXPECT_EQ(Linhas("select F1_LOJA_ID from CADSUB order by GRUCOD"),
            (std::vector<std::string>{"81", "0"}));
}

// A product the store does not take keeps its queue rows; the next product still goes out.
TEST_F(TraySoapProdutos, AProductTheStoreDoesNotTakeKeepsItsQueueRows) {
  Grupo(1, "Papelaria", 40);
  SubGrupo(1, 1, "Canetas", 41);
  Produto({.ProCod = 1, .Nome = "Caneta", .Ref = "R1"}, 501);
  Produto({.ProCod = 2, .Nome = "Lápis", .Ref = "R2"}, 502);
  Produto({.ProCod = 3, .Nome = "Borracha", .Ref = "R3"}, 503);
  Produto({.ProCod = 4, .Nome = "Régua", .Ref = "R4"}, 504);
  Produto({.ProCod = 5, .Nome = "Cola", .Ref = "R5"}, std::nullopt);  // new at the store
  for (int p = 1; p <= 5; ++p) Fila(10 + p, "CADPRO", std::to_string(p));
  plataforma.Roteiro("fWSCadastraProduto",
                     {RespostaProduto(501, "ERRO"),
                      TRespostaSoap::Fault("Server", "Produto travado"), Status("OK"),
                      RespostaProduto(504), RespostaProduto(605)});
  plataforma.Gerador("fWSRelacionaCategProduto", [](const TChamadaSoap& c) {
    // A link that fails after the product was taken: not acknowledged either.
    return Parte(c, "id_produto") == "504" || Parte(c, "id_produto") == "605"
               ? TRespostaSoap::Fault("Server", "Categoria travada")
               : Status("OK");
  });

  const auto [codigo, saida] = Rodar(TAREFA_PRODUTOS);
  EXPECT_EQ(codigo, 0) << saida;
  EXPECT_EQ(
      Passos(TAREFA_PRODUTOS),
      (std::vector<std::string>{"N|0|Produto R1 não atualizaou status = ERRO",
                                "N|0|Produto travado", "S|0|Produto R3 atualizado com sucesso",
                                "N|0|Categoria travada", "N|0|Categoria travada"}));
  // No category is sent: the store knows both; an answer without id keeps the one sent.
  EXPECT_EQ(plataforma.Chamadas("fWSCadastraCategoria").size(), 0u);
  EXPECT_EQ(plataforma.Chamadas("fWSRelacionaCategProduto").size(), 3u);
  // The new product the store took keeps its id, so the next send updates it instead of
  // creating it again; its queue row stays for the links.
  EXPECT_EQ(CodigosNaLoja(), (std::vector<std::string>{"1|-", "2|-", "3|503", "4|-", "5|605"}));
  EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"11:-", "12:-", "14:-", "15:-"}));
  plataforma.Roteiro("fWSCadastraProduto",
                     {RespostaProduto(501, "ERRO"), RespostaProduto(502, "ERRO"),
                      RespostaProduto(504), RespostaProduto(605)});
  plataforma.Gerador("fWSRelacionaCategProduto", [](const TChamadaSoap&) { return Status("OK"); });
  const auto segunda = Rodar(TAREFA_PRODUTOS);
  EXPECT_EQ(segunda.first, 0) << segunda.second;
  const auto chamadas = plataforma.Chamadas("fWSCadastraProduto");
  ASSERT_EQ(chamadas.size(), 9u);
  EXPECT_EQ(Parte(chamadas.back(), "id_produto"), "605");
  EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"11:-", "12:-"}));
}

// A new product that the ERP's own programs hold while a run creates it on the store: an
// update left open longer than the run, or a snapshot that read it before and saves it after.
// The run creates it once and keeps its id; the ERP's save commits; the next run updates it.
TEST_F(TraySoapProdutos, ANewProductTheERPHoldsIsCreatedOnceAndTheERPsSaveCommits) {
  Grupo(1, "Papelaria", 40);
  SubGrupo(1, 1, "Canetas", 41);
  ProdutoERP({.ProCod = 1, .Nome = "Caneta", .Ref = "R1"});
  std::atomic<int> criados{0};
  plataforma.Gerador("fWSCadastraProduto", [&criados](const TChamadaSoap& c) {
    const std::string id = Parte(c, "id_produto");
    return id == "0" ? RespostaProduto(900 + criados++) : RespostaProduto(std::stoll(id));
  });
  plataforma.Gerador("fWSRelacionaCategProduto", [](const TChamadaSoap&) { return Status("OK"); });
  for (const TIsolation sessao : {TIsolation::ReadCommitted, TIsolation::Snapshot}) {
    SCOPED_TRACE(sessao == TIsolation::Snapshot ? "snapshot" : "update left open");
    erp.Exec("delete from PRODUTO_LOJA");
    plataforma.Limpar();
    criados = 0;
    Fila(11, "CADPRO", "1");
    EXPECT_EQ(RodarComSessaoERP(TAREFA_PRODUTOS, 1, sessao), "");
    EXPECT_EQ(CodigosNaLoja(), std::vector<std::string>{"1|900"});
    EXPECT_EQ(FilaRestante(), std::vector<std::string>{});
    Fila(12, "CADPRO", "1");
    const auto [codigo, saida] = Rodar(TAREFA_PRODUTOS);
    EXPECT_EQ(codigo, 0) << saida;
    std::vector<std::string> ids;
    for (const auto& c : plataforma.Chamadas("fWSCadastraProduto"))
      ids.push_back(Parte(c, "id_produto"));
    EXPECT_EQ(ids, (std::vector<std::string>{"0", "900"}));
    EXPECT_EQ(CodigosNaLoja(), std::vector<std::string>{"1|900"});
    EXPECT_EQ(FilaRestante(), std::vector<std::string>{});
  }
}

// A service that refuses every product with a huge fault, echoing the password XML-escaped:
// each refusal is one bounded log line, and the trace keeps a bounded part of each exchange.
TEST_F(TraySoapProdutos, HugeFaultsKeepTheLogAndTheTraceSmallPerItem) {
  Grupo(1, "Papelaria", 40);
  SubGrupo(1, 1, "Canetas", 41);
  constexpr int PRODUTOS = 3;
  std::vector<TRespostaSoap> faltas;
  for (int p = 1; p <= PRODUTOS; ++p) {
    Produto({.ProCod = p, .Nome = "Produto", .Ref = "R" + std::to_string(p)}, 500 + p);
    Fila(10 + p, "CADPRO", std::to_string(p));
    faltas.push_back(TRespostaSoap::Fault(
        "Server", std::string("senha ") + SENHA_TRAY + " recusada: " +
                      std::string(6 * 1024 * 1024, static_cast<char>('a' + p)) + SENHA_TRAY));
  }
  plataforma.Roteiro("fWSCadastraProduto", std::move(faltas));

  const auto [codigo, saida] = Rodar(TAREFA_PRODUTOS);
  EXPECT_EQ(codigo, 0) << saida;
  int recusas = 0;
  for (const auto& [mensagem, anexo] : TamanhosNoLog(TAREFA_PRODUTOS)) {
    EXPECT_LE(mensagem, 4000);
    EXPECT_LE(anexo, static_cast<int64_t>(TEXTO_LIMITE_BYTES));
    recusas += mensagem == 4000;
  }
  EXPECT_EQ(recusas, PRODUTOS);
  EXPECT_LT(std::filesystem::file_size(home / "Debug.txt"), PRODUTOS * 4 * TEXTO_LIMITE_BYTES);
  EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"11:-", "12:-", "13:-"}));
  EXPECT_EQ(Expostos(TAREFA_PRODUTOS, saida), "");
}

// Stock goes only to products the store knows (a text code that is no id is none); the stock
// is rounded; a refusal or a failure keeps the queue row and says so.
TEST_F(TraySoapProdutos, StockGoesOnlyToProductsTheStoreKnows) {
  Grupo(1, "Papelaria", 40);
  SubGrupo(1, 1, "Canetas", 41);
  Produto({.ProCod = 1, .Nome = "Sem código", .Ref = "R1", .Disp = 5}, 0, "pendente");
  Produto({.ProCod = 2, .Nome = "Caneta", .Ref = "R2", .Disp = 2.6}, 0, "700");
  Produto({.ProCod = 3, .Nome = "Lápis", .Ref = "R3", .Disp = -0.4}, 701);
  Produto({.ProCod = 4, .Nome = "Borracha", .Ref = "R4", .Disp = 1}, 702);
  for (int p = 1; p <= 4; ++p) Fila(10 + p, "ESTOQUE", std::to_string(p));
  plataforma.Roteiro("fWSAtualizaEstoqueProduto",
                     {RespostaProduto(700, "ok"), RespostaProduto(701, "ERRO"),
                      TRespostaSoap::Fault("Server", "Estoque travado")});

  const auto [codigo, saida] = Rodar(TAREFA_ESTOQUE);
  EXPECT_EQ(codigo, 0) << saida;
  EXPECT_EQ(
      Passos(TAREFA_ESTOQUE),
      (std::vector<std::string>{"S|0|Produto código R2 atualizado com sucesso!",
                                "N|0|Produto R3 não atualizaou status = ERRO",
                                "N|0|Estoque travado", "N|0|Produto R4 não atualizaou status = "}));
  std::vector<std::string> enviados;
  for (const auto& c : plataforma.Chamadas("fWSAtualizaEstoqueProduto"))
    enviados.push_back(Argumentos(c));
  EXPECT_EQ(enviados,
            (std::vector<std::string>{"is_grade=N id_produto=700 estoque=3 estoque_minimo=0",
                                      "is_grade=N id_produto=701 estoque=0 estoque_minimo=0",
                                      "is_grade=N id_produto=702 estoque=1 estoque_minimo=0"}));
  EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"11:-", "13:-", "14:-"}));
  EXPECT_EQ(Expostos(TAREFA_ESTOQUE, saida), "");
}

// --- construction, the fixed answers and the status change ---------------------------------

using TraySoapConector = TTraySoapFixture;

// The secret table's row of the Tray SOAP store (tests/tasks/test_segredos_lojas.cpp).
TEST_F(TraySoapConector, NoCredentialShowsInAnySpelling) {
  ILojaVirtualPtr conector = Conector();
  const size_t linhas = EcoarSegredos(TAREFA_PRODUTOS, {SENHA_TRAY});
  const auto log = Log(TAREFA_PRODUTOS);
  ASSERT_EQ(log.size(), linhas);
  for (const auto& l : log) EXPECT_EQ(l, "N|0|Recusado: [***] credencial inválida");
  EXPECT_EQ(Expostos(TAREFA_PRODUTOS), "");
}

TEST_F(TraySoapConector, AStoreNumberThatIsNoWholeNumberFailsTheConstruction) {
  for (const char* numero : {"12a", "", "1.5"}) {
    MudarParametro("Numero", numero);
    try {
      Conector();
      ADD_FAILURE() << "built with NUMERO '" << numero << "'";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(),
                std::string("O parâmetro NUMERO da loja 5 não é um número inteiro: '") + numero +
                    "'");
    }
  }
}

TEST_F(TraySoapConector, AnEmptyAddressTakesTheSettingAndWithNeitherTheConstructionFails) {
  MudarParametro("wsdl", "");
  try {
    Conector();
    ADD_FAILURE() << "built without an address";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Parâmetro WSDL da loja 5 não informado");
  }
  std::ofstream(home / "Connection.INI") << "[WSDL]\n5=" << plataforma.Endereco() << "\n";
  plataforma.Roteiro("fWSAtualizaStatusPedidos", {Status("OK")});
  Conector()->MudarSituacaoPedido(123, "7", "não usado");
  EXPECT_EQ(plataforma.Operacoes(), std::vector<std::string>{"fWSAtualizaStatusPedidos"});
}

// The namespace and the SOAPAction are settings: a store on another service name is reached.
TEST_F(TraySoapConector, TheNamespaceAndSoapActionAreSettings) {
  std::ofstream(home / "Connection.INI")
      << "[TRAY]\nNAMESPACE=urn:OutroServico\nSOAPACTION=urn:Outro/\n";
  const ILojaVirtualPtr lv = Conector();
  EXPECT_THROW(lv->MudarSituacaoPedido(123, "7", ""), Exception);
  const auto violacoes = plataforma.Violacoes();
  ASSERT_EQ(violacoes.size(), 1u);
  EXPECT_NE(violacoes[0].find("SOAPAction '\"urn:Outro/fWSAtualizaStatusPedidos\"'"),
            std::string::npos)
      << violacoes[0];
  EXPECT_NE(violacoes[0].find("namespace 'urn:OutroServico'"), std::string::npos) << violacoes[0];
  plataforma.Limpar();
}

TEST_F(TraySoapConector, TheStatusChangeSendsOneStatusAndFailsUnlessOK) {
  const ILojaVirtualPtr lv = Conector();
  try {
    lv->MudarSituacaoPedido(123, "abc", "");
    ADD_FAILURE() << "took a status name";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "status só do tipo inteiro");
  }
  EXPECT_EQ(plataforma.Chamadas().size(), 0u) << "no call for a status name";

  plataforma.Roteiro("fWSAtualizaStatusPedidos", {Status("ok"), Status("PEDIDO INEXISTENTE")});
  lv->MudarSituacaoPedido(1001, "7", "Pedido Número 1001 Encaminhado para o Distribuidor");
  try {
    lv->MudarSituacaoPedido(1002, "8", "");
    ADD_FAILURE() << "a refusal passed";
  } catch (const Exception& e) {
    EXPECT_EQ(
        e.Message(),
        "a função fWSAtualizaStatusPedidos do webservice retorno o status PEDIDO INEXISTENTE");
  }
  std::vector<std::string> enviados;
  for (const auto& c : plataforma.Chamadas("fWSAtualizaStatusPedidos"))
    enviados.push_back(Argumentos(c));
  EXPECT_EQ(enviados, (std::vector<std::string>{"lista_status={{pedido=1001 id_status=7}}",
                                                "lista_status={{pedido=1002 id_status=8}}"}));
}

TEST_F(TraySoapConector, TheSendsThisStoreDoesNotTakeAnswerAsTheyAlwaysDid) {
  const ILojaVirtualPtr lv = Conector();
  TList<TVORNCliente> clientes;
  TList<TVORNFabricante> fabricantes;
  TList<TUsuario> usuarios;
  TList<TProduto> produtos;
  TList<TPedido> pedidos;
  try {
    lv->AtualizarClientes(clientes, TAREFA_PRODUTOS);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Não implementado");
  }
  try {
    lv->AtualizarFabricantes(fabricantes, TAREFA_PRODUTOS);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Função não implementada para esta loja");
  }
  lv->AtualizarUsuario(usuarios, TAREFA_PRODUTOS);
  lv->AtualziarImagens(produtos, TAREFA_PRODUTOS);
  lv->AtualizarPedidos(pedidos, TAREFA_PRODUTOS);
  EXPECT_EQ(plataforma.Chamadas().size(), 0u);
}

// The stand-in holds every call to our contract: part order and types, SOAPAction, the
// login; its answers carry the in/out parts next to the status.
TEST(TraySoapContrato, TheStandInHoldsEveryCallToTheContract) {
  TPlataformaSoapSimulada plataforma(VARNHOLT_TRAY_WSDL, "/ws");
  plataforma.Credenciais(USUARIO_TRAY, SENHA_TRAY);
  plataforma.Gerador("fWSCadastraCategoria",
                     [](const TChamadaSoap&) { return TTraySoapFixture::Categoria(57); });
  TSoapCliente cliente;
  TWsdl servico;
  servico.Endereco = plataforma.Endereco();
  servico.NamespaceAlvo = "urn:TrayWebServicewsdl";
  servico.SoapActions["fWSCadastraCategoria"] = "urn:TrayWebServicewsdl#fWSCadastraCategoria";
  cliente.SetWsdl(servico);
  const auto longo = [](int64_t v) { return TSoapValor::Texto(std::to_string(v), "xsd:long"); };
  const auto partes = [&](TSoapValor pLoja, const std::string& pSenha) {
    return TSoapPartes{
        {"pid_loja", std::move(pLoja)},        {"plogin", TSoapValor::Texto(USUARIO_TRAY)},
        {"psenha", TSoapValor::Texto(pSenha)}, {"id_categoria", longo(0)},
        {"id_categoriapai", longo(0)},         {"descricao", TSoapValor::Texto("Papelaria")},
        {"ativo", TSoapValor::Texto("S")}};
  };

  const TSoapValor r = cliente.Chamar("fWSCadastraCategoria", partes(longo(1), SENHA_TRAY));
  EXPECT_EQ(r.Campo("id_categoria")->AsInteger(), 57);
  EXPECT_EQ(r.Campo("status")->AsString(), "OK");
  EXPECT_EQ(plataforma.Violacoes(), std::vector<std::string>{});
  try {
    cliente.Chamar("fWSCadastraCategoria", partes(longo(1), "outra"));
    ADD_FAILURE() << "a wrong password passed";
  } catch (const ESoapFault& e) {
    EXPECT_EQ(e.Message(), "Login ou senha inválidos");
  }
  EXPECT_EQ(plataforma.Violacoes(), std::vector<std::string>{});

  EXPECT_THROW(cliente.Chamar("fWSCadastraCategoria", partes(TSoapValor::Inteiro(1), SENHA_TRAY)),
               ESoapFault);
  TSoapPartes trocadas = partes(longo(1), SENHA_TRAY);
  std::swap(trocadas[3], trocadas[4]);
  trocadas[3].second = longo(0);
  EXPECT_THROW(cliente.Chamar("fWSCadastraCategoria", trocadas), ESoapFault);
  servico.SoapActions["fWSCadastraCategoria"] = "urn:TrayWebServicewsdl";
  cliente.SetWsdl(servico);
  EXPECT_THROW(cliente.Chamar("fWSCadastraCategoria", partes(longo(1), SENHA_TRAY)), ESoapFault);
  const auto violacoes = plataforma.Violacoes();
  ASSERT_EQ(violacoes.size(), 3u);
  EXPECT_NE(violacoes[0].find("pid_loja: xsi:type 'xsd:int', declarado xsd:long"),
            std::string::npos)
      << violacoes[0];
  EXPECT_NE(violacoes[1].find("parte 4 é 'id_categoriapai', esperada 'id_categoria'"),
            std::string::npos)
      << violacoes[1];
  EXPECT_NE(violacoes[2].find("esperado 'urn:TrayWebServicewsdl#fWSCadastraCategoria'"),
            std::string::npos)
      << violacoes[2];
}

TEST(TraySoapNumeros, FloatTo64RoundsHalfAwayFromZero) {
  const std::vector<std::pair<double, int64_t>> casos = {
      {2.6, 3}, {-0.4, 0}, {2.5, 3}, {-2.5, -3}, {2.4999, 2}, {0, 0}, {1e10, 10000000000}};
  for (const auto& [valor, esperado] : casos)
    EXPECT_EQ(TLvTrayWebService::FloatTo64(valor), esperado) << valor;
}

}  // namespace
