// The Magento SOAP connectors of stores 3, 4 and 7: their parameters, the SOAP session
// around a run, the construction failures and the fixed answers, against the stand-in of
// each store's edition on the real Firebird test server.
#include <functional>

#include "common/uException.h"
#include "connectors/magento/uMagentoSoap.h"
#include "model/uPedido.h"
#include "model/uProduto.h"
#include "model/uUsuario.h"
#include "model/uVORNCarteira.h"
#include "model/uVORNCliente.h"
#include "model/uVORNCondicaoPgto.h"
#include "model/uVORNFabricante.h"
#include "model/uVORNNotaFi.h"
#include "model/uVORNVendedor.h"
#include "uMagentoFixture.h"

namespace {

constexpr const char* MARCA = "conteudo-do-arquivo-externo-4711";

class MagentoSessao : public TMagentoFixture {
protected:
  void WsdlDaLoja(const std::string& pEndereco) {
    ICommandPtr cmd = lojaConn->CreateCommand();
    cmd->SetCommandText(
        "update PARAMETROS_LOJAS set PARVALUE = :V where IDLOJA = :L and upper(PARNAME) = 'WSDL'");
    cmd->SetParam("V", pEndereco);
    cmd->SetParam("L", Loja);
    cmd->ExecuteCommand();
  }
  // A WSDL whose DOCTYPE pulls a local file in as an external entity.
  std::string WsdlComEntidade() {
    const auto arquivo = home / "externo.txt";
    std::ofstream(arquivo) << MARCA;
    std::string wsdl = plataforma.Wsdl();
    const size_t raiz = wsdl.find('<', wsdl.find("?>"));  // the root element
    return wsdl.substr(0, raiz) + "<!DOCTYPE definitions [<!ENTITY externo SYSTEM \"file://" +
           arquivo.string() + "\">]>" + wsdl.substr(raiz, wsdl.find('>', raiz) + 1 - raiz) +
           "<documentation>&externo;</documentation>" + wsdl.substr(wsdl.find('>', raiz) + 1);
  }
};

// The secret table's rows of the SOAP stores (tests/tasks/test_segredos_lojas.cpp): the API
// key and the session id of the login the construction makes, echoed in every spelling.
TEST_P(MagentoSessao, NoCredentialShowsInAnySpelling) {
  ILojaVirtualPtr conector = Conector();
  ASSERT_FALSE(plataforma.Sessao().empty());
  const size_t linhas = EcoarSegredos(TAREFA_GRUPOS, {CHAVE_MAGENTO, plataforma.Sessao()});
  const auto log = Log(TAREFA_GRUPOS);
  ASSERT_EQ(log.size(), linhas);
  for (const auto& l : log) EXPECT_EQ(l, "N|0|Recusado: [***] credencial inválida");
  EXPECT_EQ(Expostos(TAREFA_GRUPOS), "");
}

// Every way the construction ends: the run logs a failure and sends nothing but what the
// row says; endSession follows only a session that was opened.
TEST_P(MagentoSessao, TheConstructionFailsForEachMissingPieceAndASessionEndsOnce) {
  const std::string idLoja = std::to_string(Loja);
  const struct {
    const char* Nome;
    std::function<void()> Preparar;
    std::string Falha;   // the start of the message after the task's prefix
    std::string Contem;  // and a text it holds
    std::vector<std::string> Operacoes;
  } casos[] = {
      {"unreachable WSDL",
       [&] { WsdlDaLoja("http://127.0.0.1:1/api/v2_soap/index/?wsdl=1"); },
       "",
       "127.0.0.1:1",
       {}},
      {"WSDL with an external entity",
       [&] {
         TRespostaPlataforma r = TRespostaPlataforma::Json(WsdlComEntidade());
         r.TipoConteudo = "text/xml; charset=UTF-8";
         plataforma.Http().Roteiro("GET", "/api/v2_soap/index/", {r});
       },
       "",
       "DOCTYPE",
       {}},
      {"login refused",
       [&] { plataforma.Credenciais(USUARIO_MAGENTO, "outra-chave-99"); },
       "Access denied.",
       "",
       {"login"}},
      {"no WSDL anywhere",
       [&] { WsdlDaLoja(""); },
       "Parâmetro WSDL da loja " + idLoja + " não informado",
       "",
       {}},
      {"the WSDL of Connection.INI",
       [&] {
         WsdlDaLoja("");
         IniExtra = "[WSDL]\n" + idLoja + "=" + plataforma.EnderecoWsdl() + "\n";
       },
       "",
       "",
       {"login", "endSession"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Nome);
    const bool sucesso = c.Operacoes.size() == 2;
    WsdlDaLoja(plataforma.EnderecoWsdl());
    plataforma.Credenciais(USUARIO_MAGENTO, CHAVE_MAGENTO);
    IniExtra.clear();
    loja.Exec("delete from LOGTAREFA");
    c.Preparar();
    plataforma.Limpar();

    const auto [codigo, saida] = Rodar(TAREFA_GRUPOS);
    EXPECT_EQ(codigo, 0) << saida;
    const auto passos = Passos(TAREFA_GRUPOS);
    if (sucesso) {
      EXPECT_EQ(passos, std::vector<std::string>{});
    } else {
      ASSERT_EQ(passos.size(), 1u) << ::testing::PrintToString(passos);
      const std::string prefixo = "N|0|Erro ao criar Loja virtual com a messagem: \r\r";
      EXPECT_EQ(passos[0].rfind(prefixo + c.Falha, 0), 0u) << passos[0];
      EXPECT_NE(passos[0].find(c.Contem), std::string::npos) << passos[0];
      EXPECT_GT(passos[0].size(), prefixo.size()) << "a message says why";
    }
    EXPECT_EQ(plataforma.Operacoes(), c.Operacoes);
    std::string tudo = saida + Trace() + Arquivo("erroLog.txt");
    for (const auto& l : Log(TAREFA_GRUPOS)) tudo += l;
    EXPECT_EQ(tudo.find(MARCA), std::string::npos) << "the external file was read";
    EXPECT_EQ(Expostos(TAREFA_GRUPOS, saida), "");
  }
}

TEST_P(MagentoSessao, TheFixedAnswersAndTheSendsOfLaterVersions) {
  const std::string clientes = Loja == 3 ? "Não Implementado" : "Não implementado";
  const std::string fabricantes = Loja == 4 ? "Função não Implementada para esta loja"
                                            : "Função não implementada para esta loja";
  const std::string ainda = "Função Ainda não implementada para esta loja";
  {
    ILojaVirtualPtr lv = Conector();
    TList<TVORNCliente> clientesL;
    TList<TVORNFabricante> fabricantesL;
    TList<TUsuario> usuarios;
    TList<TProduto> produtos;
    TList<TNotaFi> notas;
    TList<TPedido> pedidos;
    TList<TCarteira> carteiras;
    TList<TVORNCondicaoPgto> condicoes;
    TList<TVendedores> vendedores;
    const struct {
      const char* Nome;
      std::function<void()> Chamada;
      std::string Falha;
    } casos[] = {
        {"AtualizarClientes", [&] { lv->AtualizarClientes(clientesL, 1); }, clientes},
        {"AtualizarFabricantes", [&] { lv->AtualizarFabricantes(fabricantesL, 1); }, fabricantes},
        {"AtualizarUsuario", [&] { lv->AtualizarUsuario(usuarios, 1); }, ainda},
        {"AtualziarImagens", [&] { lv->AtualziarImagens(produtos, 1); }, ainda},
        {"AtualizarProdutos", [&] { lv->AtualizarProdutos(produtos, 1); }, ""},
        {"AtualizarEstoque", [&] { lv->AtualizarEstoque(produtos, 1); }, ""},
        // Store 7 logs that none were given; no call either way.
        {"AtualizarChaveAcesso", [&] { lv->AtualizarChaveAcesso(notas, 1); }, ""},
        {"AtualizarPedidos", [&] { lv->AtualizarPedidos(pedidos, 1); }, ""},
        {"AtualizarCarteiras", [&] { lv->AtualizarCarteiras(carteiras, 1); }, ""},
        {"AtualizarCondicaoPgto", [&] { lv->AtualizarCondicaoPgto(condicoes, 1); }, ""},
        {"AutalizarVendedores", [&] { lv->AutalizarVendedores(vendedores, 1); }, ""},
    };
    for (const auto& c : casos) {
      SCOPED_TRACE(c.Nome);
      try {
        c.Chamada();
        EXPECT_EQ(c.Falha, "") << "did not fail";
      } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), c.Falha);
      }
    }
    EXPECT_EQ(plataforma.Operacoes(), std::vector<std::string>{"login"});
  }
  EXPECT_EQ(plataforma.Operacoes(), (std::vector<std::string>{"login", "endSession"}));
  // The session id the shop issued, the key and the user of the parameters.
  const auto logins = plataforma.Chamadas("login");
  EXPECT_EQ(logins.at(0).Argumentos.Campo("username")->AsString(), USUARIO_MAGENTO);
  EXPECT_EQ(plataforma.Chamadas("endSession").at(0).Argumentos.Campo("sessionId")->AsString(),
            plataforma.Sessao());
  EXPECT_EQ(Expostos(1), "");
}

// Order downloads unlink a sold piece from its grouped product, by id, through the
// edition's identifier argument.
TEST_P(MagentoSessao, APieceIsUnlinkedByIdThroughTheEditionsArgument) {
  plataforma.Roteiro("catalogProductLinkRemove",
                     {TRespostaSoap::Retorno(TSoapValor::Booleano(true))});
  {
    ILojaVirtualPtr conector = Conector();
    auto* magento = dynamic_cast<TMagentoSoap*>(conector.get());
    ASSERT_NE(magento, nullptr);
    magento->catalogProductLinkRemove(900, 901);
  }
  const auto chamadas = plataforma.Chamadas("catalogProductLinkRemove");
  ASSERT_EQ(chamadas.size(), 1u);
  std::string partes;
  for (const auto& [nome, valor] : chamadas[0].Argumentos.Filhos())
    partes += (partes.empty() ? "" : " ") + nome + "=" + valor.AsString();
  const std::string identificador = Loja == 3 ? "productIdentifierType" : "identifierType";
  EXPECT_EQ(partes, "sessionId=" + plataforma.Sessao() +
                        " type=grouped product=900 linkedProduct=901 " + identificador + "=ID");
  EXPECT_EQ(plataforma.Violacoes(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Lojas, MagentoSessao, ::testing::ValuesIn(LOJAS_MAGENTO), NomeLojaMagento);

}  // namespace
