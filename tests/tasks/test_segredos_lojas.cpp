// The secret table: for every store whose connector holds credentials, each credential it
// reads (store and operation parameters, Connection.INI) or receives (tokens of its token
// call, the refresh token included), built as a run builds it, never reaches the task log
// (message or attachment), the debug trace or erroLog.txt in any spelling a platform may echo
// it in (FormasDoSegredo). The connector paths all log through GravaLog and trace through
// DebugTXT; what this checks is that each credential is known to them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "common/uCharset.h"
#include "common/uFuncoesUteis.h"
#include "common/uMascaraSegredos.h"
#include "connectors/uILojaVirtual.h"
#include "data/uBaseData.h"
#include "data/uJsonUtil.h"
#include "model/uFuncoesERP.h"
#include "model/uProduto.h"
#include "support/uTarefaLojaFixture.h"
#include "tasks/uRegistrosTarefa.h"
#include "uPlataformaSimulada.h"

namespace {

// Each value unique to its store, with the characters that tell the spellings apart.
std::string Segredo(const std::string& pLoja, const std::string& pNome) {
  return pLoja + "-" + pNome + "&<>\"'/+ Ç9";
}

struct TLojaComSegredos {
  const char* Nome;
  int Loja;
  std::vector<std::pair<std::string, std::string>> Parametros;  // "{url}": the stand-in
  std::vector<std::string> Segredos;  // of the parameters above, then received ones
  std::string Ini;                    // more Connection.INI sections
};

const std::string TOKEN_TRAY = Segredo("tray", "access_token");
const std::string REFRESH_TRAY = Segredo("tray", "refresh_token");
// The store answers its token as a JSON string, which the connector takes without decoding:
// a real token has no character JSON escapes.
const std::string TOKEN_MAGENTO = "magento2-token&<>'/+ Ç9";
const std::string TOKEN_PLUGGTO = Segredo("pluggto", "access_token");
const std::string REFRESH_PLUGGTO = Segredo("pluggto", "refresh_token");

const std::vector<TLojaComSegredos>& Lojas() {
  static const std::vector<TLojaComSegredos> lojas = {
      {"Selvane",
       6,
       {{"URL", "{url}"}, {"USER", "loja6"}, {"PASSWORD", Segredo("selvane", "senha")}},
       {Segredo("selvane", "senha")},
       ""},
      {"VORNSmart",
       10,
       {{"URL", "{url}"}, {"APIKEY", Segredo("vorn", "apikey")}, {"ID_EMPRESA", "7"}},
       {Segredo("vorn", "apikey")},
       ""},
      {"TrayREST",
       13,
       {{"url", "{url}"},
        {"consumer_key", Segredo("tray", "consumer_key")},
        {"consumer_secret", Segredo("tray", "consumer_secret")},
        {"code", Segredo("tray", "code")}},
       {Segredo("tray", "consumer_key"), Segredo("tray", "consumer_secret"),
        Segredo("tray", "code"), TOKEN_TRAY, REFRESH_TRAY},
       ""},
      {"MagentoREST",
       14,
       {{"URL", "{url}"}, {"USUARIO", "admin"}, {"SENHA", Segredo("magento2", "senha")}},
       {Segredo("magento2", "senha"), TOKEN_MAGENTO},
       ""},
      {"Webstore",
       15,
       {{"url", "{url}"},
        {"AccessKey", Segredo("webstore", "key")},
        {"AccessSecret", Segredo("webstore", "secret")},
        {"StoreToken", Segredo("webstore", "token")}},
       {Segredo("webstore", "key"), Segredo("webstore", "secret"), Segredo("webstore", "token")},
       ""},
      {"Marvek",
       16,
       {{"url", "{url}"}, {"API_KEY", Segredo("marvek", "apikey")}},
       {Segredo("marvek", "apikey")},
       ""},
      {"REDAD2I",
       17,
       {{"url", "{url}"}, {"apikey", Segredo("redad2i", "apikey")}, {"identificador", "I-9"}},
       {Segredo("redad2i", "apikey"), Segredo("redad2i", "secret")},
       "[REDAD2I]\nSECRET_KEY=" + Segredo("redad2i", "secret") + "\n"},
      {"PluggTo",
       18,
       {{"client_id", "cliente-18"},
        {"client_secret", Segredo("pluggto", "client_secret")},
        {"username", "usuario-18"},
        {"password", Segredo("pluggto", "senha")}},
       {Segredo("pluggto", "client_secret"), Segredo("pluggto", "senha"), TOKEN_PLUGGTO,
        REFRESH_PLUGGTO},
       "[PluggTo]\nURL={url}\n"},
  };
  return lojas;
}

void PrintTo(const TLojaComSegredos& pLoja, std::ostream* pSaida) { *pSaida << pLoja.Nome; }

std::string Trocar(std::string pTexto, const std::string& pDe, const std::string& pPara) {
  for (size_t at = 0; (at = pTexto.find(pDe, at)) != std::string::npos; at += pPara.size())
    pTexto.replace(at, pDe.size(), pPara);
  return pTexto;
}

class SegredosDasLojas : public TTarefaLojaFixture,
                         public ::testing::WithParamInterface<TLojaComSegredos> {
protected:
  SegredosDasLojas() : TTarefaLojaFixture(GetParam().Loja, "varnholt-segredos-") {}

  void SetUp() override {
    TTarefaLojaFixture::SetUp();
    const TLojaComSegredos& l = GetParam();
    const std::string url = plataforma.Endereco();
    int parId = 80;  // Plugg.To reads its credentials from rows 80 to 83
    for (const auto& [nome, valor] : l.Parametros) {
      ICommandPtr cmd = lojaConn->CreateCommand();
      cmd->SetCommandText("insert into PARAMETROS_LOJAS (PARID, IDLOJA, PARNAME, PARVALUE) "
                          "values (:ID, :L, :N, :V)");
      cmd->SetParam("ID", parId++);
      cmd->SetParam("L", l.Loja);
      cmd->SetParam("N", nome);
      cmd->SetParam("V", Trocar(valor, "{url}", url));
      cmd->ExecuteCommand();
    }
    Parametro(9101, 9, "CONTEUDO_ENVIADO_PRODUTO", "1");
    Parametro(9102, 1, "CONTEUDO_ENVIADO", "1");
    std::ofstream(home / "Connection.INI") << Trocar(l.Ini, "{url}", url);
    std::ofstream(home / "Debug.txt").close();
    for (const auto& s : l.Segredos) plataforma.Segredo(s);
    // The token calls answer with an access and a refresh token.
    plataforma.Rota("POST", "/auth", [](const TRequisicaoRecebida&) {
      return TRespostaPlataforma::Json(TJsonUtil::ToText(
          {{"code", 200}, {"access_token", TOKEN_TRAY}, {"refresh_token", REFRESH_TRAY}}));
    });
    plataforma.Rota("POST", "/rest/V1/integration/admin/token", [](const TRequisicaoRecebida&) {
      return TRespostaPlataforma::Json(TJsonUtil::ToText(TOKEN_MAGENTO));
    });
    plataforma.Rota("POST", "/oauth/token", [](const TRequisicaoRecebida&) {
      return TRespostaPlataforma::Json(TJsonUtil::ToText({{"access_token", TOKEN_PLUGGTO},
                                                          {"refresh_token", REFRESH_PLUGGTO},
                                                          {"expires_in", 3600}}));
    });
    erp.Exec("insert into CADEMP (EMPNOME, EMPCGC, EMPCOD) values ('Empresa', '1', 415)");
    Tarefa(TAREFA, 9);
  }

  static constexpr int TAREFA = 50;
  TPlataformaSimulada plataforma;
};

TEST_P(SegredosDasLojas, NoCredentialShowsInAnySpelling) {
  const TLojaComSegredos& l = GetParam();
  ILojaVirtualPtr conector = RegistroLojasVirtuais().Buscar(l.Loja)->Cria(*lojaConn, *erpConn);
  ASSERT_TRUE(conector);

  const size_t linhas = EcoarSegredos(TAREFA, l.Segredos);
  ASSERT_EQ(LogCompleto(TAREFA).size(), linhas);
  for (const auto& l2 : LogCompleto(TAREFA))
    EXPECT_NE(l2[2].find("Recusado: [***] credencial inválida"), std::string::npos) << l2[2];
  EXPECT_EQ(SegredosNoLogENoTrace(TAREFA,
                                  [this](const std::string& pOnde, const std::string& pTexto) {
                                    return plataforma.SegredosExpostos(pOnde, pTexto);
                                  }),
            "");
}

// A refusal of one product carrying a 30 MiB answer, through each connector's own log,
// failure and trace paths: what the task log, the trace and the failure keep is bounded, and
// the connector's secret shows neither where it stands in the kept part nor where a copy of it
// crosses the cut (copies back to back around TEXTO_LIMITE_BYTES, so one crosses whatever
// the prefix before the answer).
class RespostaGrandeDasLojas : public SegredosDasLojas {};

TEST_P(RespostaGrandeDasLojas, AHugeAnswerIsCutBeforeItIsMasked) {
  const TLojaComSegredos& l = GetParam();
  const std::string& segredo = l.Segredos.front();
  // Plugg.To's refusals carry no answer; it traces the one it takes as an update that
  // changes nothing (a 400 saying so).
  const int status = std::string(l.Nome) == "PluggTo" ? 400 : 500;
  std::string corpo = "{\"erro\":\"No changes found: recusado " + segredo + " ";
  corpo.resize(TEXTO_LIMITE_BYTES - 8 * 1024, 'x');
  while (corpo.size() < TEXTO_LIMITE_BYTES + 8 * 1024) corpo += segredo + "|";
  corpo.resize(30 * 1024 * 1024, 'y');
  corpo += "\"}";
  plataforma.SetCompressao(false);
  for (const auto& [metodo, caminho] :
       std::vector<std::pair<std::string, std::string>>{{"POST", "/Produto"},
                                                        {"GET", "/stores/products/R1"},
                                                        {"POST", "/stores/product/"},
                                                        {"POST", "/integracao/produto"},
                                                        {"POST", "/products/"},
                                                        {"POST", "/rest/V1/products"},
                                                        {"PUT", "/rest/V1/products/R1"},
                                                        {"PUT", "/skus/R1"},
                                                        {"POST", "/"}})
    plataforma.Rota(metodo, caminho, [&corpo, status](const TRequisicaoRecebida&) {
      return TRespostaPlataforma::Json(corpo, status);
    });
  ILojaVirtualPtr conector = RegistroLojasVirtuais().Buscar(l.Loja)->Cria(*lojaConn, *erpConn);
  ASSERT_TRUE(conector);
  TList<TProduto> lista;
  auto p = std::make_unique<TProduto>();
  p->ProCod = 1;
  p->ProRef = "R1";
  p->ProNome = "Caneta";
  p->Preco = 2.5;
  lista.push_back(std::move(p));
  std::string falha;
  try {
    conector->AtualizarProdutos(lista, TAREFA);
  } catch (const std::exception& e) {
    falha = e.what();
  }
  const size_t pedidos = plataforma.Requisicoes().size();
  ASSERT_GT(pedidos, 0u);
  const std::vector<std::vector<std::string>> log = LogCompleto(TAREFA);
  ASSERT_FALSE(log.empty() && falha.empty()) << "the refusal shows nowhere";
  for (const auto& linha : log) {
    EXPECT_LE(linha[2].size(), 4000u * 4);
    EXPECT_LE(linha[3].size(), TEXTO_LIMITE_BYTES);
  }
  EXPECT_LE(falha.size(), TEXTO_LIMITE_BYTES + 1024);
  EXPECT_LE(Trace().size(), 8 * TEXTO_LIMITE_BYTES * pedidos);
  const auto expostos = [this](const std::string& pOnde, const std::string& pTexto) {
    return plataforma.SegredosExpostos(pOnde, pTexto);
  };
  EXPECT_EQ(SegredosNoLogENoTrace(TAREFA, expostos) + expostos("falha", falha), "");
  // The kept part is there, masked: the answer's start.
  std::string mostrado = falha;
  for (const auto& linha : log) mostrado += linha[2] + linha[3];
  EXPECT_NE((mostrado + Trace()).find("recusado *** xxx"), std::string::npos)
      << mostrado.substr(0, 300) << "\n"
      << Trace().substr(0, 600);
}

// One product of three answered in another encoding (a Latin-1 error page, 500 or 503, or
// bytes that are not UTF-8 at all): that product's failure line is in the task log, readable
// as UTF-8, and the other two are sent. Stores that send one request per product get the
// page as the status of that product's request; Marvek and REDAD2I, which send the three in
// one request, get it as that product's error inside their answer. Plugg.To's line names the
// product and the status only, as it always does.
struct TEnvioCodificado {
  const char* Nome;
  std::string Resposta;  // the failing product's text as the store sends it
  int Status;
  std::string Legivel;  // how its line reads it
};

class CodificacaoDasLojas : public SegredosDasLojas {};

TEST_P(CodificacaoDasLojas, AProductAnsweredInAnotherEncodingHasItsLineAndTheOthersGo) {
  const TLojaComSegredos& l = GetParam();
  const std::string nome = l.Nome;
  const TEnvioCodificado casos[] = {
      {"Latin-1 page", "Servi\xe7o indispon\xedvel", 503, "Serviço indisponível"},
      {"Latin-1 page, 500", "Erro na aplica\xe7\xe3o", 500, "Erro na aplicação"},
      {"not UTF-8", "falhou \xff\xfe\xc3( fim", 500, "falhou ÿþÃ( fim"},
  };
  plataforma.SetCompressao(false);
  const std::vector<std::string> refs = {"REF-A", "REF-B", "REF-C"};
  int tarefa = TAREFA;
  for (const TEnvioCodificado& c : casos) {
    SCOPED_TRACE(c.Nome);
    ++tarefa;
    Tarefa(tarefa, 9);
    plataforma.LimparRequisicoes();
    const auto falha = [](const TRequisicaoRecebida& r) {
      return r.Corpo.find("REF-B") != std::string::npos ||
             r.Caminho.find("REF-B") != std::string::npos;
    };
    const auto pagina = [&c] {
      TRespostaPlataforma r;
      r.Status = c.Status;
      r.Corpo = "<html><body><h1>" + c.Resposta + "</h1></body></html>";
      r.TipoConteudo = "text/html; charset=iso-8859-1";
      return r;
    };
    // The stores that send three in one request: code 2 refused with the text.
    const auto lote = [&c](const TRequisicaoRecebida&) {
      return TRespostaPlataforma::Json(
          "{\"success\":true,\"message\":\"ok\",\"data\":null,\"successes\":[1,3],\"errors\":"
          "[{\"erpCodigo\":2,\"message\":\"" +
          c.Resposta + "\"}]}");
    };
    const auto porProduto = [&](TGeradorResposta pSucesso) {
      return [=](const TRequisicaoRecebida& r) { return falha(r) ? pagina() : pSucesso(r); };
    };
    const auto json = [](std::string pCorpo, int pStatus = 200) {
      return [=](const TRequisicaoRecebida&) { return TRespostaPlataforma::Json(pCorpo, pStatus); };
    };
    if (nome == "TrayREST") {
      plataforma.Rota("POST", "/products/",
                      porProduto(json(R"({"code":201,"message":"Created","id":"5001"})", 201)));
      // A creation whose answer was an error page is looked up: the store has none.
      plataforma.Rota("GET", "/products/", json(R"({"paging":{"total":0},"Products":[]})"));
    } else if (nome == "MagentoREST") {
      plataforma.Rota("POST", "/rest/V1/products", porProduto(json(R"({"id":501})")));
      for (const auto& r : refs)
        plataforma.Rota("PUT", "/rest/V1/products/" + r, porProduto(json(R"({"id":501})")));
    } else if (nome == "Webstore") {
      for (const auto& r : refs) {
        plataforma.Rota("GET", "/stores/products/" + r, json(R"({"quantity":1,"products":[{}]})"));
        plataforma.Rota("POST", "/stores/products/" + r,
                        porProduto(json(R"({"erro":null,"mensagem":"ok"})")));
      }
      // The products' data go in one batch, which the store takes.
      plataforma.Rota("POST", "/stores/product/", json(R"({"erro":null,"mensagem":"ok"})"));
    } else if (nome == "PluggTo") {
      for (const auto& r : refs) plataforma.Rota("PUT", "/skus/" + r, porProduto(json("{}")));
    } else if (nome == "Marvek") {
      plataforma.Rota("POST", "/Produto", lote);
    } else if (nome == "REDAD2I") {
      plataforma.Rota("POST", "/integracao/produto", lote);
    }
    ILojaVirtualPtr conector = RegistroLojasVirtuais().Buscar(l.Loja)->Cria(*lojaConn, *erpConn);
    ASSERT_TRUE(conector);
    TList<TProduto> lista;
    for (int i = 0; i < 3; ++i) {
      auto p = std::make_unique<TProduto>();
      p->ProCod = i + 1;
      p->ProRef = refs[i];
      p->ProNome = "Caneta " + std::to_string(i + 1);
      p->Preco = 2.5;
      lista.push_back(std::move(p));
    }
    std::string erro;
    try {
      conector->AtualizarProdutos(lista, tarefa);
    } catch (const std::exception& e) {
      erro = e.what();
    }
    EXPECT_EQ(erro, "");
    const std::vector<std::vector<std::string>> log = LogCompleto(tarefa);
    std::string linhas;
    int falhas = 0;
    for (const auto& linha : log) {
      linhas += "\n  " + linha[0] + "|" + linha[2];
      EXPECT_EQ(TextoUtf8(linha[2]), linha[2]);
      EXPECT_EQ(TextoUtf8(linha[3]), linha[3]);
      if (linha[0] == "N") {
        ++falhas;
        // Plugg.To's failure line names the product and the status, never the answer.
        if (nome == "PluggTo")
          EXPECT_NE(linha[2].find("[REF-B]"), std::string::npos) << linha[2];
        else
          EXPECT_NE((linha[2] + linha[3]).find(c.Legivel), std::string::npos) << linha[2];
      }
    }
    EXPECT_EQ(falhas, 1) << linhas;
    EXPECT_FALSE(std::filesystem::exists(home / "erroLog.txt")) << Arquivo("erroLog.txt");
    // The other two went and were taken: a request of their own that the store answered
    // well, or their codes among the successes of the one request.
    std::set<std::string> enviados;
    for (const auto& r : plataforma.Requisicoes())
      for (const auto& ref : refs)
        if ((r.Corpo.find(ref) != std::string::npos || r.Caminho.find(ref) != std::string::npos) &&
            !falha(r) && r.Caminho != "/stores/product/")
          enviados.insert(ref);
    if (nome == "Marvek" || nome == "REDAD2I") {
      EXPECT_NE(linhas.find("S|Código [1] -> Atualizado com sucesso"), std::string::npos) << linhas;
      EXPECT_NE(linhas.find("S|Código [3] -> Atualizado com sucesso"), std::string::npos) << linhas;
    } else {
      EXPECT_EQ(enviados, (std::set<std::string>{"REF-A", "REF-C"})) << linhas;
    }
  }
}

std::vector<TLojaComSegredos> LojasDaCodificacao() {
  std::vector<TLojaComSegredos> r;
  for (const auto& l : Lojas())
    for (const char* n : {"TrayREST", "MagentoREST", "Webstore", "Marvek", "REDAD2I", "PluggTo"})
      if (std::string(l.Nome) == n) r.push_back(l);
  return r;
}

INSTANTIATE_TEST_SUITE_P(Lojas, CodificacaoDasLojas, ::testing::ValuesIn(LojasDaCodificacao()),
                         [](const auto& pInfo) { return std::string(pInfo.param.Nome); });

INSTANTIATE_TEST_SUITE_P(Lojas, SegredosDasLojas, ::testing::ValuesIn(Lojas()),
                         [](const auto& pInfo) { return std::string(pInfo.param.Nome); });

std::vector<TLojaComSegredos> LojasRest() {
  std::vector<TLojaComSegredos> r;
  for (const auto& l : Lojas())
    if (std::string(l.Nome) != "Selvane" && std::string(l.Nome) != "VORNSmart") r.push_back(l);
  return r;
}

INSTANTIATE_TEST_SUITE_P(Lojas, RespostaGrandeDasLojas, ::testing::ValuesIn(LojasRest()),
                         [](const auto& pInfo) { return std::string(pInfo.param.Nome); });

}  // namespace
