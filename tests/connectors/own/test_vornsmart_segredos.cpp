// The API key echoed back by the platform in other spellings never shows in the clear: not
// in the task log (messages and attachments) and not in the debug trace.
#include <fstream>
#include <sstream>

#include "connectors/own/uLvVORNSmart.h"
#include "model/uPedido.h"
#include "model/uProduto.h"
#include "uVORNSmartFixture.h"

namespace {

class VORNSmartSegredos : public TVORNSmartFixture {};

struct TEco {
  std::string nome;
  std::string forma;  // how the platform writes the key back
  bool json;          // quoted raw inside the JSON answer, or in a plain-text error
};

TEST_F(VORNSmartSegredos, AKeyEchoedInAnyEncodingIsMaskedEverywhere) {
  { std::ofstream(home / "Debug.txt") << ""; }  // switches the trace on
  const TEco ecos[] = {
      {"percent, upper-case hex", "chave-Secreta%2F9%2BZ", true},
      {"percent, lower-case hex", "chave-Secreta%2f9%2bZ", true},
      {"percent, every character", "%63%68%61%76%65%2D%53%65%63%72%65%74%61%2F%39%2B%5A", false},
      {"JSON, escaped slash", R"(chave-Secreta\/9+Z)", true},
      {"JSON, \\u escapes", R"(chave\u002DSecreta\u002f9\u002BZ)", true},
      {"percent in a plain-text error", "chave-Secreta%2F9%2bZ", false},
  };
  std::vector<TRespostaPlataforma> respostas;
  TList<TProduto> lista;
  int cod = 0;
  for (const TEco& e : ecos) {
    respostas.push_back(e.json
                            ? TRespostaPlataforma::Json(R"({"isValid":false,"Mensagem":")"
                                                        "apiKey " +
                                                        e.forma + R"( inválida","Retorno":null})")
                            : TRespostaPlataforma::Erro500("chave " + e.forma + " recusada"));
    auto p = std::make_unique<TProduto>();
    p->SetProCod(++cod);
    p->SetProRef("R" + std::to_string(cod));
    p->SetProNome("Produto " + std::to_string(cod));
    p->SetProUni("UN");
    p->SetDisponivel(true);
    p->Setuploja_id(100 + cod);
    Fila(100 + cod, "CADPRO", std::to_string(cod));
    lista.push_back(std::move(p));
  }
  plataforma.Roteiro("POST", "/api/v2/produto/createorupdate", respostas);
  TLvVORNSmart(*lojaConn, *erpConn).AtualizarProdutos(lista, 50);

  EXPECT_EQ(SegredosNoLogENoTrace(50), "");
  std::string tudo;
  for (const auto& l : LogCompleto(50)) tudo += l[2] + "\n" + l[3] + "\n";
  std::ifstream in(home / "Debug.txt", std::ios::binary);
  std::stringstream trace;
  trace << in.rdbuf();
  tudo += trace.str();
  for (const TEco& e : ecos) {
    SCOPED_TRACE(e.nome);
    EXPECT_EQ(tudo.find(e.forma), std::string::npos);
  }
  // Each refusal was logged against its own product, with the key masked where it stood:
  // in the message for an answer the platform sent back; in the trace for a plain-text
  // error, which the log names by its status only.
  EXPECT_NE(trace.str().find("chave *** recusada"), std::string::npos);
  const auto log = LogCompleto(50);
  for (int i = 1; i <= cod; ++i) {
    SCOPED_TRACE(ecos[i - 1].nome);
    bool achou = false;
    for (const auto& l : log)
      if (l[0] == "N" && l[1] == std::to_string(100 + i)) {
        achou = true;
        if (ecos[i - 1].json) {
          EXPECT_NE(l[2].find("apiKey *** inválida"), std::string::npos) << l[2];
        }
      }
    EXPECT_TRUE(achou);
  }
}

}  // namespace

namespace {

// A failed download quotes the first 4,000 bytes of the answer: a key the answer holds across
// that cut is masked whole, never shown in part, at every placement around it.
TEST_F(VORNSmartSegredos, AKeyAcrossTheCutOfAQuotedAnswerIsNeverShownInPart) {
  const std::string chave = CHAVE_API;
  constexpr size_t kCorte = 4000;
  for (size_t inicio = kCorte - chave.size() - 48; inicio <= kCorte + 8; ++inicio) {
    SCOPED_TRACE(inicio);
    const std::string corpo = std::string(inicio, 'x') + chave + std::string(6000, 'y');
    plataforma.Roteiro("GET", "/api/v2/pedido/naointegrado", {TRespostaPlataforma::Erro500(corpo)});
    std::string falha;
    try {
      TLvVORNSmart(*lojaConn, *erpConn).getPedidos(50);
    } catch (const std::exception& e) {
      falha = e.what();
    }
    ASSERT_FALSE(falha.empty());
    EXPECT_LE(falha.size(), kCorte + 200);
    EXPECT_NE(falha.find("xxxx"), std::string::npos);
    // No start of the key (its first 4 bytes already tell it) shows next to the filler.
    EXPECT_EQ(falha.find("x" + chave.substr(0, 4)), std::string::npos) << falha.substr(3900);
  }
}

}  // namespace
