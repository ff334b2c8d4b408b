// What the ERP tells VORNSmart it received (an order, a customer's ERP code, an inventory)
// and the inventory download, on the real Firebird test server and the platform stand-in.
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "common/uDateTime.h"
#include "common/uException.h"
#include "connectors/own/uLvVORNSmart.h"
#include "model/uInventario.h"
#include "tasks/uTarefa.h"
#include "uVORNSmartFixture.h"

namespace {

// GET path the inventory download is scripted on, and read by both inventory tests.
constexpr const char* INVENTARIOS = "/api/v2/inventario/naointegrado";

// One feedback call: a name for traces, the path it posts to, and how to invoke it.
struct TChamadaRetorno {
  const char* Nome;
  const char* Caminho;
  std::function<void(TLvVORNSmart&)> Chamar;
};

// The three calls, with values that are numbers in the ERP and texts the platform chose.
const std::vector<TChamadaRetorno>& Chamadas() {
  // Built once. The order id holds a quote and a backslash to check JSON escaping; pednum "123",
  // code 27 and 5 are ERP values.
  static const std::vector<TChamadaRetorno> chamadas = {
      {"MudarSituacaoPedido", "/api/v2/pedido/recebido",
       [](TLvVORNSmart& lv) { lv.MudarSituacaoPedido(501, "123", "V-\"1\\"); }},
      {"DeParaCliente", "/api/v2/cliente/associaerpcodigo",
       [](TLvVORNSmart& lv) { lv.DeParaCliente(27, "CLI-9"); }},
      {"ConfirmarRecebimento_do_Inventario", "/api/v2/inventario/recebido",
       [](TLvVORNSmart& lv) { lv.ConfirmarRecebimento_do_Inventario("INV-7", 5); }},
  };
  return chamadas;
}

using VORNSmartRetornos = TVORNSmartFixture;

TEST_F(VORNSmartRetornos, EachFeedbackPostsItsValuesAsStringsAndOnlyTracesTheAnswer) {
  std::ofstream(home / "Debug.txt").close();  // traces on
  // A refusal is not an error of the call: nothing is read from these answers.
  for (const auto& c : Chamadas())
    plataforma.Roteiro("POST", c.Caminho,
                       {TRespostaPlataforma::Json(Envelope(false, "Já recebido"))});
  TLvVORNSmart lv(*lojaConn, *erpConn);
  for (const auto& c : Chamadas()) c.Chamar(lv);

  // ERP numbers must arrive as JSON strings, so 27 becomes "27" and 5 becomes "5". The code key is
  // erpcodigo for customers and erpCodigo for inventories.
  const std::vector<std::pair<std::string, std::string>> esperados = {
      {"/api/v2/pedido/recebido", R"({"id":"V-\"1\\","pednum":"123"})"},
      {"/api/v2/cliente/associaerpcodigo", R"({"id":"CLI-9","erpcodigo":"27"})"},
      {"/api/v2/inventario/recebido", R"({"id":"INV-7","erpCodigo":"5"})"},
  };
  const auto requisicoes = plataforma.Requisicoes();
  // Exactly one request per call: a refusal is neither retried nor followed by another request.
  ASSERT_EQ(requisicoes.size(), esperados.size());
  for (size_t i = 0; i < esperados.size(); ++i) {
    SCOPED_TRACE(esperados[i].first);
    EXPECT_EQ(requisicoes[i].Metodo, "POST");
    EXPECT_EQ(requisicoes[i].Caminho, esperados[i].first);
    EXPECT_EQ(requisicoes[i].Corpo, esperados[i].second);
    EXPECT_EQ(requisicoes[i].Cabecalho("apiKey"), CHAVE_API);
  }
  // Parsing the body back proves the escaped quote and backslash round-trip to the original id.
  EXPECT_EQ(Json(requisicoes[0].Corpo)["id"], "V-\"1\\") << "the platform's id arrives intact";

  const std::string trace = Trace();
  const std::string resposta = Envelope(false, "Já recebido");
  // DeParaCliente traces in its own form, address plus path, then the body. No answer line is
  // checked for it.
  for (const std::string& linha :
       {"Inicio -> POST EM api/v2/pedido/recebido: " + esperados[0].second,
        "Fim -> POST EM api/v2/pedido/recebido: Resposta: " + resposta,
        plataforma.Endereco() + "api/v2/cliente/associaerpcodigo -> " + esperados[1].second,
        "Inicio -> POST EM api/v2/inventario/recebido: " + esperados[2].second,
        "Fim -> POST EM api/v2/inventario/recebido: Resposta: " + resposta})
    EXPECT_NE(trace.find(linha), std::string::npos) << linha;
  // Neither the log of task 50 nor the trace may contain the API key.
  EXPECT_EQ(SegredosNoLogENoTrace(50), "");
}

TEST_F(VORNSmartRetornos, AFailedFeedbackRequestRaisesWithoutTheKey) {
  const struct {
    const char* Caso;
    TRespostaPlataforma Resposta;
    const char* Inicio;
  } falhas[] = {
      {"500", TRespostaPlataforma::Erro500(std::string("chave ") + CHAVE_API + " recusada"),
       "Erro HTTP 500"},
      {"connection closed", TRespostaPlataforma::ConexaoFechada(), ""},
  };
  for (const auto& f : falhas) {
    for (const auto& c : Chamadas()) {
      SCOPED_TRACE(std::string(f.Caso) + " " + c.Nome);
      // Each call gets its own single scripted answer.
      plataforma.Roteiro("POST", c.Caminho, {f.Resposta});
      TLvVORNSmart lv(*lojaConn, *erpConn);
      try {
        c.Chamar(lv);
        ADD_FAILURE() << "did not raise";
      } catch (const std::exception& e) {
        const std::string mensagem = e.what();
        EXPECT_EQ(mensagem.rfind(f.Inicio, 0), 0u) << mensagem;
        EXPECT_FALSE(mensagem.empty());
        EXPECT_EQ(plataforma.SegredosExpostos("mensagem", mensagem), "");
      }
    }
  }
}

// --- the inventory download ----------------------------------------------------------------

TJSONValue Sugestao(int pSeq) {
  // Mixes JSON types: produtoERPCodigo is a number while giro is the text "1.25". Both must
  // convert, as DX_PROCOD 10 * n and DX_GIRO 1.25.
  return {{"produtoERPCodigo", 10 * pSeq},
          {"produtoReferencia", "REF" + std::to_string(pSeq)},
          {"produtoDescricao", "Caneta " + std::to_string(pSeq)},
          {"quantidade", 4.5},
          {"sequencia", pSeq},
          {"origem", 2},
          {"giro", "1.25"},
          {"comprado", 12},
          {"ultimoInventario", 3},
          {"inventarioAtual", 1.5},
          {"diasGiro", 30},
          {"diasProximaVisita", 15},
          {"produtoUnidade", "UN"},
          {"id", "S-" + std::to_string(pSeq)}};
}

TJSONValue ItemInventario(int pSeq) {
  // produtoERPCodigo is a numeric string here, "21" for seq 1, which must become DU_PROCOD 21.
  return {{"produtoERPCodigo", std::to_string(20 + pSeq)},
          {"produtoReferencia", "IT" + std::to_string(pSeq)},
          {"produtoDescricao", "Lápis " + std::to_string(pSeq)},
          {"quantidade", pSeq * 0.5},
          {"sequencia", pSeq}};
}

TJSONValue Inventario(const std::string& pId) {
  TJSONValue sugestoes = TJSONValue::array(), itens = TJSONValue::array();
  for (int s = 1; s <= 2; ++s) sugestoes.push_back(Sugestao(s));
  for (int i = 1; i <= 3; ++i) itens.push_back(ItemInventario(i));
  // The two timestamps differ in form: one has fractional seconds and Z, the other has neither.
  return {{"id", pId},
          {"clienteERPCodigo", 31},
          {"numeroNoSmart", "905"},
          {"dataHoraFechamento", "2026-11-20T16:45:10.500Z"},
          {"dataHoraSmartEnviou", "2026-11-21T08:00:59"},
          {"qtdDiferenteItens", 3},
          {"qtdSomaTotal", 3.5},
          {"observacao", "Gôndola cheia"},
          {"vendedorERPCodigo", 7},
          {"sugestoes", std::move(sugestoes)},
          {"itens", std::move(itens)}};
}

TJSONValue Com(TJSONValue pInventario, const std::string& pChave, TJSONValue pValor) {
  // A null pValor erases the key instead of storing null, so the cases built with it test a
  // missing field.
  if (pValor.is_null())
    pInventario.erase(pChave);
  else
    pInventario[pChave] = std::move(pValor);
  return pInventario;
}

std::string Quando(TDateTime pValor) { return FormatDateTime("dd/mm/yyyy hh:nn:ss", pValor); }

TEST_F(VORNSmartRetornos, EachInventoryIsConvertedOnItsOwnAndABadOneIsLogged) {
  TJSONValue giroRuim = Inventario("I-giro");
  // A bad giro, a null quantidade and an item without quantidade must each read as 0. The
  // inventory is still kept.
  giroRuim["sugestoes"][0]["giro"] = "abc";
  giroRuim["sugestoes"][0]["quantidade"] = nullptr;
  giroRuim["itens"][1].erase("quantidade");
  TJSONValue itensObjeto = Inventario("I-itens");
  // itens given as an object rather than a list rejects the inventory.
  itensObjeto["itens"] = {{"produtoERPCodigo", 1}};
  TJSONValue sugestaoTexto = Inventario("I-sug");
  // A sugestão that is a text, not an object, rejects the inventory.
  sugestaoTexto["sugestoes"][1] = "REF2";
  TJSONValue lista = TJSONValue::array();
  for (TJSONValue e : {
           Inventario("I-1"),
           Com(Inventario("I-2"), "vendedorERPCodigo", nullptr),
           Com(Inventario("I-3"), "clienteERPCodigo", nullptr),
           Com(Inventario("I-4"), "numeroNoSmart", "x"),
           Com(Inventario("I-5"), "qtdSomaTotal", nullptr),
           Com(Inventario("I-6"), "dataHoraFechamento", "2024-13-01T10:00:00"),
           Com(Inventario("I-7"), "dataHoraSmartEnviou", "2024-05-01"),
           giroRuim,
           TJSONValue(42),
           itensObjeto,
           sugestaoTexto,
           Com(Com(Inventario("I-vazio"), "sugestoes", TJSONValue()), "itens", nullptr),
       })
    lista.push_back(std::move(e));
  plataforma.Roteiro("GET", INVENTARIOS, {TRespostaPlataforma::Json(TJsonUtil::ToText(lista))});
  TLvVORNSmart lv(*lojaConn, *erpConn);
  const auto inventarios = lv.getInventarios(50);

  std::vector<std::string> ids;
  for (const auto& i : *inventarios) ids.push_back(i->DT_LOJA_ID);
  // Four of twelve are kept: I-1, I-2 (vendedorERPCodigo is optional), I-giro and I-vazio.
  EXPECT_EQ(ids, (std::vector<std::string>{"I-1", "I-2", "I-giro", "I-vazio"}));
  // One line per rejected entry, in list order: eight for I-3 to I-7, 42, I-itens and I-sug. The
  // plain number 42 fails as a whole conversion.
  EXPECT_EQ(
      Log(50),
      (std::vector<std::string>{
          "N|0|Campo clienteERPCodigo do inventário não informado",
          "N|0|Campo numeroNoSmart do inventário [x] não é um número inteiro",
          "N|0|Campo qtdSomaTotal do inventário não informado",
          "N|0|Campo dataHoraFechamento [2024-13-01T10:00:00] não é uma data e hora "
          "(AAAA-MM-DDThh:mm:ss)",
          "N|0|Campo dataHoraSmartEnviou [2024-05-01] não é uma data e hora (AAAA-MM-DDThh:mm:ss)",
          "N|0|Erro ao converter JSON \"42\"",
          "N|0|Campo itens do inventário não é uma lista",
          "N|0|Elemento de sugestoes do inventário não é um objeto: \"REF2\"",
      }));
  ASSERT_EQ(inventarios->size(), 4u);

  const TInventario& i = *(*inventarios)[0];
  // DT_ID stays 0 after download.
  EXPECT_EQ(i.DT_ID, 0);
  EXPECT_EQ(i.DT_CLICOD, 31);
  EXPECT_EQ(i.DT_NUMERO_NO_SMART, 905);
  // Each timestamp is split into a date at midnight and a date with the time. The fractional .500
  // and the Z are dropped.
  EXPECT_EQ(Quando(i.DT_DATA_FECHAMENTO), "20/11/2026 00:00:00");
  EXPECT_EQ(Quando(i.DT_HORA_FECHAMENTO), "20/11/2026 16:45:10");
  EXPECT_EQ(Quando(i.DT_DATA_SMART_ENVIOU), "21/11/2026 00:00:00");
  EXPECT_EQ(Quando(i.DT_HORA_SMART_ENVIOU), "21/11/2026 08:00:59");
  EXPECT_EQ(i.DT_QTDDIFERENTEITENS, 3);
  EXPECT_DOUBLE_EQ(i.DT_QTDSOMATOTAL, 3.5);
  EXPECT_EQ(i.DT_OBSERVACAO, "Gôndola cheia");
  EXPECT_EQ(i.DT_VENCOD, 7);
  ASSERT_EQ(i.Sugestoes->Count(), 2u);
  for (int n = 1; n <= 2; ++n) {
    SCOPED_TRACE("sugestão " + std::to_string(n));
    const TInventarioSugestao& s = *i.Sugestoes->Items[static_cast<size_t>(n - 1)];
    EXPECT_EQ(s.DX_PROCOD, 10 * n);
    EXPECT_EQ(s.DX_PROREF, "REF" + std::to_string(n));
    EXPECT_EQ(s.DX_PRONOME, "Caneta " + std::to_string(n));
    EXPECT_DOUBLE_EQ(s.DX_QUANTIDADE, 4.5);
    EXPECT_EQ(s.DX_SEQUENCIA, n);
    EXPECT_EQ(s.DX_ORIGEM, 2);
    EXPECT_DOUBLE_EQ(s.DX_GIRO, 1.25);
    EXPECT_DOUBLE_EQ(s.DX_COMPRADO, 12);
    EXPECT_DOUBLE_EQ(s.DX_ULTIMA_INVENTARIO, 3);
    EXPECT_DOUBLE_EQ(s.DX_INVENTARIO_ATUAL, 1.5);
    EXPECT_EQ(s.DX_DIAS_GIRO, 30);
    EXPECT_EQ(s.DX_DIAS_PROXIMA_VISITA, 15);
    EXPECT_EQ(s.DX_PROUND, "UN");
    EXPECT_EQ(s.DX_LOJA_ID, "S-" + std::to_string(n));
  }
  ASSERT_EQ(i.Itens->Count(), 3u);
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE("item " + std::to_string(n));
    const TInventarioItem& item = *i.Itens->Items[static_cast<size_t>(n - 1)];
    EXPECT_EQ(item.DU_PROCOD, 20 + n);
    EXPECT_EQ(item.DU_PROREF, "IT" + std::to_string(n));
    EXPECT_EQ(item.DU_PRONOME, "Lápis " + std::to_string(n));
    EXPECT_DOUBLE_EQ(item.DU_QUANTIDADE, n * 0.5);
    EXPECT_EQ(item.DU_SEQUENCIA, n);
  }

  // The missing vendedorERPCodigo gives DT_VENCOD 0.
  EXPECT_EQ((*inventarios)[1]->DT_VENCOD, 0);
  const TInventario& giro = *(*inventarios)[2];
  EXPECT_DOUBLE_EQ(giro.Sugestoes->Items[0]->DX_GIRO, 0);
  EXPECT_DOUBLE_EQ(giro.Sugestoes->Items[0]->DX_QUANTIDADE, 0);
  EXPECT_DOUBLE_EQ(giro.Sugestoes->Items[1]->DX_GIRO, 1.25);
  EXPECT_DOUBLE_EQ(giro.Itens->Items[1]->DU_QUANTIDADE, 0);
  const TInventario& vazio = *(*inventarios)[3];
  ASSERT_TRUE(vazio.Sugestoes && vazio.Itens) << "both lists exist, so a save writes them";
  EXPECT_EQ(vazio.Sugestoes->Count(), 0u);
  EXPECT_EQ(vazio.Itens->Count(), 0u);
}

TEST_F(VORNSmartRetornos, AFailedInventoryDownloadFailsTheRun) {
  // Creates task 54, which is loaded below and whose log the checks read.
  Tarefa(54, 22);
  const struct {
    const char* Caso;
    TRespostaPlataforma Resposta;
    std::string Mensagem;
  } casos[] = {
      {"500", TRespostaPlataforma::Erro500(std::string("sem ") + CHAVE_API), "Erro HTTP 500"},
      {"an object", TRespostaPlataforma::Json(Envelope(true, "ok")),
       "A resposta de api/v2/inventario/naointegrado não é uma lista JSON de inventários: "
       "{\"isValid\""},
  };
  // The failed run's log line must start with this prefix followed by the case's message.
  const std::string prefixo = "N|0|Erro ao executar operação: \r\r";
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.Caso);
    loja.Exec("delete from LOGTAREFA");
    plataforma.Roteiro("GET", INVENTARIOS, {caso.Resposta});
    TTarefa tarefa(lojaConn.get(), erpConn.get());
    ASSERT_TRUE(tarefa.Load(54));
    tarefa.Executar();
    EXPECT_FALSE(tarefa.ULtimaOK);
    const auto log = Log(54);
    ASSERT_EQ(log.size(), 2u) << ::testing::PrintToString(log);
    // Only the first characters are compared, since the message may continue after its fixed part.
    EXPECT_EQ(log[1].substr(0, prefixo.size() + caso.Mensagem.size()), prefixo + caso.Mensagem);
  }
  // A failed download must never confirm receipt of any inventory.
  EXPECT_EQ(plataforma.Requisicoes("POST", "/api/v2/inventario/recebido").size(), 0u);
  // Even the 500 body holding the key must not leak into the log or the trace.
  EXPECT_EQ(SegredosNoLogENoTrace(54), "");
}

}  // namespace
