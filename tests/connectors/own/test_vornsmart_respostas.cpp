// Hostile platform answers through the stand-in: each fails only its own item (logged with
// its queue row, which is flagged and kept), the answer as received is attached in a
// bounded part, and the send goes on to the next item.
#include <zlib.h>

#include <functional>

#include "common/uException.h"
#include "connectors/own/uLvVORNSmart.h"
#include "model/uProduto.h"
#include "model/uVORNFabricante.h"
#include "uTestCompressao.h"
#include "uTestHttpServer.h"
#include "uVORNSmartFixture.h"

namespace {

// Byte count used to size the oversized bodies: 64 * MEGA bytes of 'b' before gzip, and 40 * MEGA
// spaces in the plain body.
constexpr size_t MEGA = 1024 * 1024;
// What a log attachment holds at most: the bounded part and the note after it.
constexpr size_t ANEXO_LIMITE = 64 * 1024 + 200;
// Start of the note that follows a bounded part. A truncated case is recognized by finding this
// note anywhere in the attachment, not by an exact length.
constexpr const char* TRUNCADA = "[texto truncado: ";

// One scripted hostile answer and what the log must show for it. ConfereEnvio pairs the Nth kept
// case with the item whose queue row is 100 + N.
struct THostil {
  const char* Nome;
  TRespostaPlataforma Resposta;
  std::string Motivo;          // in the item's log line
  std::string MotivoEstoque;   // the same for the stock send, when it differs
  std::string Anexo;           // how the attachment starts; "" for no attachment
  bool Truncado = false;       // the attachment is a bounded part of a larger answer
  bool EstoqueAceita = false;  // the stock send reads no Retorno
};

// Builds a well-formed accepted envelope whose Retorno nests pNiveis empty arrays, so only a depth
// limit can reject it. For example, pNiveis = 2 gives "Retorno":[[]].
std::string Aninhado(size_t pNiveis) {
  return R"({"isValid":true,"Mensagem":"","Retorno":)" + std::string(pNiveis, '[') +
         std::string(pNiveis, ']') + "}";
}

// Lists the cases in the order the platform plays them: 3 oversized, 5 odd Retorno values, then 3
// transport cases, for 11 in all. Only the five Retorno cases set EstoqueAceita.
std::vector<THostil> Hostis() {
  const std::string html = "<html><head><title>502 Bad Gateway</title></head></html>";
  // Shared by the gzip case and the 40 MB case. An inflated size over the limit and a plain size
  // over it must end in the same message.
  const std::string acimaDoLimite = "Resposta acima do limite de 33554432 bytes";
  const std::string retorno = "Retorno da resposta não é o cadastro esperado";
  // Wraps a Retorno text in an accepted envelope. valido("123") gives
  // {"isValid":true,"Mensagem":"ok","Retorno":123}.
  auto valido = [](const std::string& pRetorno) {
    return R"({"isValid":true,"Mensagem":"ok","Retorno":)" + pRetorno + "}";
  };
  // The body is compressed and declared gzip through Content-Encoding. The expected attachment
  // starts with "bbbbbbbb", so it holds inflated text, not the compressed bytes.
  TRespostaPlataforma bomba;
  bomba.Corpo = Compress(std::string(64 * MEGA, 'b'), 31, Z_BEST_COMPRESSION);
  bomba.TipoConteudo = "application/octet-stream";
  bomba.Cabecalhos = {{"Content-Encoding", "gzip"}};
  // The same page is served with status 200 and with 502. This lets the log tell a body that is
  // not JSON apart from an HTTP error.
  TRespostaPlataforma paginaOk = TRespostaPlataforma::Json(html);
  paginaOk.TipoConteudo = "text/html";
  TRespostaPlataforma pagina502 = TRespostaPlataforma::Json(html, 502);
  pagina502.TipoConteudo = "text/html";

  std::vector<THostil> h;
  // Roughly 200000 brackets exceed ANEXO_LIMITE. The attachment must therefore be cut after the
  // envelope's first brackets.
  h.push_back({"100000 levels deep", TRespostaPlataforma::Json(Aninhado(100000)),
               "A resposta da plataforma não pôde ser lida: JSON com mais de 512 níveis", "",
               R"({"isValid":true,"Mensagem":"","Retorno":[[[[)", true});
  h.push_back({"gzip inflating to 64 MB", bomba, acimaDoLimite, "", "bbbbbbbb", true});
  h.push_back({"40 MB plain body", TRespostaPlataforma::Json(std::string(40 * MEGA, ' ') + "{}"),
               acimaDoLimite, "", "        ", true});
  // Each Retorno here is accepted but is no cadastro: a number, a string, null, a list and an
  // object without Id. The short body must be attached whole.
  for (const char* r : {"123", R"("P-1")", "null", R"([{"Id":"P-1"}])", R"({"Descricao":"x"})"})
    h.push_back({r, TRespostaPlataforma::Json(valido(r)), retorno, "", valido(r), false, true});
  h.push_back({"HTML page with 200", paginaOk,
               "A resposta da plataforma não pôde ser lida: não é JSON", "", html});
  // Only this case sets MotivoEstoque: for the stock send the log line must hold the page itself,
  // for the other sends "Erro HTTP 502".
  h.push_back({"HTML page with 502", pagina502, "Erro HTTP 502", html, html});
  // No body arrives, so Anexo is empty. Because the case is not truncated, the equality check then
  // requires an empty attachment.
  h.push_back({"connection closed mid-answer", TRespostaPlataforma::ConexaoFechada(),
               "Falha na requisição POST", "", ""});
  return h;
}

class VORNSmartRespostas : public TVORNSmartFixture {
protected:
  void SetUp() override {
    TVORNSmartFixture::SetUp();
    plataforma.SetCompressao(false);  // the answers go out exactly as scripted
  }

  // Reference R<pCod> and name Produto <pCod> reappear in the expected success text of the last
  // item. uploja_id 100 + pCod matches the queue row Produtos adds.
  static std::unique_ptr<TProduto> Produto(int pCod) {
    auto p = std::make_unique<TProduto>();
    p->SetProCod(pCod);
    p->SetProRef("R" + std::to_string(pCod));
    p->SetProNome("Produto " + std::to_string(pCod));
    p->SetProUni("UN");
    p->SetDisponivel(true);
    p->Setuploja_id(100 + pCod);
    return p;
  }
  // Adds one queue row per product in pTabela, with ids 101 to 100 + pN. Item N is then row 100 +
  // N both in the log and in FilaRestante.
  TList<TProduto> Produtos(int pN, const std::string& pTabela) {
    TList<TProduto> lista;
    for (int i = 1; i <= pN; ++i) {
      lista.push_back(Produto(i));
      Fila(100 + i, pTabela, std::to_string(i));
    }
    return lista;
  }
  // Group code i and name Grupo i reappear in the success text "Grupo i/i [Grupo i]". Queue ids
  // follow the same 100 + i rule as products.
  TList<TGrupo> Grupos(int pN) {
    TList<TGrupo> lista;
    for (int i = 1; i <= pN; ++i) {
      auto g = std::make_unique<TGrupo>();
      g->SetGruCod(i);
      g->SetGruNome("Grupo " + std::to_string(i));
      g->SetUpLoja_Id(100 + i);
      lista.push_back(std::move(g));
      Fila(100 + i, "CADGRU", std::to_string(i));
    }
    return lista;
  }

  // The hostile answers for one send, one item each, then one item the platform accepts.
  void ConfereEnvio(const std::string& pCaminho, bool pEstoque,
                    const std::function<void(int)>& pEnviar,
                    const std::function<std::string(int)>& pSucesso) {
    // For the stock send the five EstoqueAceita cases are dropped, since that send reads no
    // Retorno.
    std::vector<THostil> casos;
    for (auto& h : Hostis())
      if (!(pEstoque && h.EstoqueAceita)) casos.push_back(std::move(h));
    std::vector<TRespostaPlataforma> roteiro;
    for (const auto& c : casos) roteiro.push_back(c.Resposta);
    plataforma.Roteiro("POST", pCaminho, std::move(roteiro));
    // Products and groups: 11 cases + 1 = 12 items. Stock: 6 cases + 1 = 7 items.
    const int n = static_cast<int>(casos.size()) + 1;
    pEnviar(n);

    std::map<std::string, std::vector<std::string>> porFila;  // UPLOJA_ID -> last line
    // Each log row is read as [0] status, [1] queue id, [2] message, [3] attachment. A later row
    // for the same id overwrites an earlier one, so each id keeps its last line.
    for (const auto& l : LogCompleto(50)) porFila[l[1]] = l;
    std::vector<std::string> filaEsperada;
    for (int i = 1; i < n; ++i) {
      const THostil& c = casos[static_cast<size_t>(i - 1)];
      SCOPED_TRACE(c.Nome);
      const std::string id = std::to_string(100 + i);
      // Every failed item's row must stay queued with flag S, in case order.
      filaEsperada.push_back(id + ":S");
      ASSERT_TRUE(porFila.count(id));
      const auto& l = porFila[id];
      EXPECT_EQ(l[0], "N");
      const std::string& motivo = pEstoque && !c.MotivoEstoque.empty() ? c.MotivoEstoque : c.Motivo;
      EXPECT_NE(l[2].find(motivo), std::string::npos) << l[2];
      // The message stays bounded even when the body was a 40 MB or deeply nested answer.
      EXPECT_LE(l[2].size(), 4000u);
      const std::string& anexo = l[3];
      EXPECT_LE(anexo.size(), ANEXO_LIMITE);
      // rfind(x, 0) == 0 is a starts-with test. An empty Anexo always passes it, so the
      // connection-closed case relies on the equality below.
      EXPECT_EQ(anexo.rfind(c.Anexo, 0), 0u) << anexo.substr(0, 80);
      if (c.Truncado) {
        EXPECT_NE(anexo.find(TRUNCADA), std::string::npos);
      } else {
        EXPECT_EQ(anexo, c.Anexo);
      }
    }
    // If the last item was never logged, operator[] yields an empty row. The size check then
    // reports that the send stopped early.
    const auto ultima = porFila[std::to_string(100 + n)];
    ASSERT_EQ(ultima.size(), 4u) << "the send went on to the last item";
    // Status and message are joined so one mismatch shows both.
    EXPECT_EQ(ultima[0] + "|" + ultima[2], "S|" + pSucesso(n));
    // Only the failed rows remain; the last item's row is gone after its success.
    EXPECT_EQ(FilaRestante(), filaEsperada);
  }
};

TEST_F(VORNSmartRespostas, EachHostileProductAnswerFailsOnlyItsProduct) {
  ConfereEnvio(
      "/api/v2/produto/createorupdate", false,
      [&](int pN) {
        TList<TProduto> lista = Produtos(pN, "CADPRO");
        TLvVORNSmart(*lojaConn, *erpConn).AtualizarProdutos(lista, 50);
      },
      [](int n) {
        return "Produto [R" + std::to_string(n) + "] [Produto " + std::to_string(n) +
               "] Atualizado com sucesso";
      });
}

// Runs the same hostile list minus the five Retorno cases, so the stock send has 7 items.
TEST_F(VORNSmartRespostas, EachHostileStockAnswerFailsOnlyItsProduct) {
  ConfereEnvio(
      "/api/v2/produto/atualizarestoque2", true,
      [&](int pN) {
        TList<TProduto> lista = Produtos(pN, "ESTOQUE");
        TLvVORNSmart(*lojaConn, *erpConn).AtualizarEstoque(lista, 50);
      },
      [](int n) {
        return "Produto referência [R" + std::to_string(n) + "], estoque atualizado com sucesso";
      });
}

TEST_F(VORNSmartRespostas, EachHostileGroupAnswerFailsOnlyItsGroup) {
  ConfereEnvio(
      "/api/v2/grupoproduto/createorupdate", false,
      [&](int pN) {
        TList<TGrupo> lista = Grupos(pN);
        TLvVORNSmart(*lojaConn, *erpConn).AtualizarGrupos(lista, 50);
      },
      [](int n) {
        const std::string t = std::to_string(n);
        return "Grupo " + t + "/" + t + " [Grupo " + t + "] atualizado com sucesso";
      });
}

// Lost connections fail their items and the send goes on; only items in a row that find no
// platform at all end it, the last of them logged and flagged.
TEST_F(VORNSmartRespostas, OnlyThreeItemsInARowWithNoConnectionEndTheSend) {
  // An address on a local port nothing listens on, so every request fails to connect.
  const std::string semPlataforma = "http://127.0.0.1:" + std::to_string(UnusedLocalPort());
  const struct {
    const char* Nome;
    bool SemPlataforma;
    std::function<void(TLvVORNSmart&)> Enviar;
  } casos[] = {
      {"stock, no platform", true,
       [&](TLvVORNSmart& lv) {
         TList<TProduto> lista = Produtos(5, "ESTOQUE");
         lv.AtualizarEstoque(lista, 50);
       }},
      {"groups, no platform", true,
       [&](TLvVORNSmart& lv) {
         TList<TGrupo> lista = Grupos(5);
         lv.AtualizarGrupos(lista, 50);
       }},
      {"stock, every answer cut", false,
       [&](TLvVORNSmart& lv) {
         // Four closed connections in a row, then item 5 is answered normally. Losing the
         // connection mid-answer must not count toward the three-in-a-row stop.
         plataforma.Roteiro(
             "POST", "/api/v2/produto/atualizarestoque2",
             std::vector<TRespostaPlataforma>(4, TRespostaPlataforma::ConexaoFechada()));
         TList<TProduto> lista = Produtos(5, "ESTOQUE");
         lv.AtualizarEstoque(lista, 50);
       }},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Nome);
    // Each case starts from an empty queue and log, so the counts below hold per case. The URL
    // parameter then points at this case's address.
    erp.Exec("delete from UP_LOJA_VIRTUAL");
    loja.Exec("delete from LOGTAREFA");
    loja.Exec("update PARAMETROS_LOJAS set PARVALUE = '" +
              (c.SemPlataforma ? semPlataforma : plataforma.Endereco()) +
              "' where PARNAME = 'URL'");
    TLvVORNSmart lv(*lojaConn, *erpConn);
    std::string erro;
    // Only the interrupted sends raise; for the cut-answer case erro stays empty.
    try {
      c.Enviar(lv);
    } catch (const Exception& e) {
      erro = e.Message();
    }
    const auto log = Log(50);
    if (c.SemPlataforma) {
      // A starts-with check. The message must name the unreachable address after the fixed text.
      EXPECT_EQ(erro.rfind("Envio interrompido: 3 itens seguidos sem conexão com a plataforma. "
                           "Não foi possível conectar a " +
                               semPlataforma,
                           0),
                0u)
          << erro;
      // Only items 1 to 3 were tried and logged. Rows 104 and 105 stay unflagged, shown as "-".
      EXPECT_EQ(log.size(), 3u);
      EXPECT_EQ(FilaRestante(),
                (std::vector<std::string>{"101:S", "102:S", "103:S", "104:-", "105:-"}));
    } else {
      EXPECT_EQ(erro, "");
      // All five items are logged: four failures, then the success of item 5.
      ASSERT_EQ(log.size(), 5u);
      EXPECT_EQ(log[4], "S|105|Produto referência [R5], estoque atualizado com sucesso");
      // Rows 101 to 104 stay flagged; row 105 is removed after its success.
      EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"101:S", "102:S", "103:S", "104:S"}));
    }
  }
}

class VORNSmartFabricantes : public VORNSmartRespostas {
protected:
  // Adds two manufacturers with queue rows 301 and 302, plus their CADFAB rows. An acknowledgement
  // writes to those rows, as the C1_LOJA_ID check in the last test reads.
  TList<TVORNFabricante> Fabricantes() {
    TList<TVORNFabricante> lista;
    for (int i = 1; i <= 2; ++i) {
      auto f = std::make_unique<TVORNFabricante>();
      f->SetFABCOD(i);
      f->SetFABNOME("Fab " + std::to_string(i));
      f->SetUpLoja_Id(300 + i);
      lista.push_back(std::move(f));
      erp.Exec("insert into CADFAB (FABCOD, FABNOME) values (" + std::to_string(i) + ", 'F')");
      Fila(300 + i, "CADFAB", std::to_string(i));
    }
    return lista;
  }
};

// A valid answer that cannot be read whole fails only what was not acknowledged yet.
TEST_F(VORNSmartFabricantes, AFailureReadingAValidAnswerFailsOnlyWhatWasNotAcknowledged) {
  // The second element's ERPCodigo "dois" is not an integer, so reading the list fails partway.
  const std::string corpo = Envelope(
      true, "ok",
      TJSONValue::array({{{"Id", "F-1"}, {"ERPCodigo", "1"}, {"NomeFantasia", "Fab 1"}},
                         {{"Id", "F-2"}, {"ERPCodigo", "dois"}, {"NomeFantasia", "Fab 2"}}}));
  plataforma.Roteiro("POST", "/api/v2/fabricante/createorupdatelist",
                     {TRespostaPlataforma::Json(corpo)});
  auto lista = Fabricantes();
  TLvVORNSmart(*lojaConn, *erpConn).AtualizarFabricantes(lista, 50);
  // The batch line "S|0|ok" and Fab 1's acknowledgement come before the failure. Only Fab 2, not
  // yet acknowledged, fails with the parse error.
  EXPECT_EQ(Log(50), (std::vector<std::string>{
                         "S|0|ok", "S|0|Fabricante [Fab 1] atualizado com sucesso",
                         "N|302|Erro no fabricante Fab 2\r'dois' não é um valor inteiro válido"}));
  // The failed line carries the whole answer as its attachment.
  EXPECT_EQ(LogCompleto(50)[2][3], corpo);
  EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"302:S"}));
}

TEST_F(VORNSmartFabricantes, AValidAnswerWithoutAListFailsEveryManufacturer) {
  // None of these Retorno values is a list: null, a number and a single object.
  for (const char* retorno : {"null", "7", R"({"Id":"F-1"})"}) {
    SCOPED_TRACE(retorno);
    // Fabricantes inserts the same CADFAB codes and queue rows on each pass, so those tables and
    // the log are cleared first.
    erp.Exec("delete from UP_LOJA_VIRTUAL");
    erp.Exec("delete from CADFAB");
    loja.Exec("delete from LOGTAREFA");
    const std::string corpo =
        R"({"isValid":true,"Mensagem":"ok","Retorno":)" + std::string(retorno) + "}";
    plataforma.Roteiro("POST", "/api/v2/fabricante/createorupdatelist",
                       {TRespostaPlataforma::Json(corpo)});
    auto lista = Fabricantes();
    TLvVORNSmart(*lojaConn, *erpConn).AtualizarFabricantes(lista, 50);
    const std::string motivo =
        "\rA plataforma aceitou, mas o Retorno da resposta não é o cadastro esperado";
    // No batch success line appears. Both manufacturers fail with the same reason.
    EXPECT_EQ(Log(50), (std::vector<std::string>{"N|301|Erro no fabricante Fab 1" + motivo,
                                                 "N|302|Erro no fabricante Fab 2" + motivo}));
    EXPECT_EQ(LogCompleto(50)[0][3], corpo);
    EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"301:S", "302:S"}));
  }
}

// A code the platform returns that this run did not send is not acknowledged: its rows
// belong to a later run.
TEST_F(VORNSmartFabricantes, AReturnedCodeThatWasNotSentIsNotAcknowledged) {
  // A third manufacturer is queued but not in the list sent.
  erp.Exec("insert into CADFAB (FABCOD, FABNOME) values (3, 'F')");
  Fila(303, "CADFAB", "3");
  // The answer includes F-3 between the two codes that were sent.
  plataforma.Roteiro(
      "POST", "/api/v2/fabricante/createorupdatelist",
      {TRespostaPlataforma::Json(Envelope(
          true, "ok",
          TJSONValue::array({{{"Id", "F-1"}, {"ERPCodigo", "1"}, {"NomeFantasia", "Fab 1"}},
                             {{"Id", "F-3"}, {"ERPCodigo", "3"}, {"NomeFantasia", "Fab 3"}},
                             {{"Id", "F-2"}, {"ERPCodigo", "2"}, {"NomeFantasia", "Fab 2"}}})))});
  auto lista = Fabricantes();
  TLvVORNSmart(*lojaConn, *erpConn).AtualizarFabricantes(lista, 50);
  // No line appears for Fab 3; the returned code for it is ignored.
  EXPECT_EQ(Log(50),
            (std::vector<std::string>{"S|0|ok", "S|0|Fabricante [Fab 1] atualizado com sucesso",
                                      "S|0|Fabricante [Fab 2] atualizado com sucesso"}));
  // Row 303 stays unflagged for a later run; rows 301 and 302 are removed.
  EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"303:-"}));
  // C1_LOJA_ID stays null for FABCOD 3, so its returned Id was never written.
  EXPECT_TRUE(ScalarOf(*erpConn, "select C1_LOJA_ID from CADFAB where FABCOD = 3").IsNull());
}

}  // namespace
