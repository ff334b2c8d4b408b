// The secret table: for every store whose connector holds credentials, each credential it
// reads (store and operation parameters, Connection.INI) or receives (tokens of its token
// call, the refresh token included), built as a run builds it, never reaches the task log
// (message or attachment), the debug trace or erroLog.txt in any spelling a platform may echo
// it in (FormasDoSegredo). The connector paths all log through GravaLog and trace through
// DebugTXT; what this checks is that each credential is known to them.
#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <string>
#include <vector>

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
