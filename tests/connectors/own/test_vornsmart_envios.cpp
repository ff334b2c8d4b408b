// The VORNSmart connector in process, on the real Firebird test server and the platform
// stand-in: construction, the sends with their bodies, acknowledgements and failures.
#include <chrono>
#include <fstream>
#include <functional>
#include <set>

#include "common/uException.h"
#include "connectors/own/uLvVORNSmart.h"
#include "model/uInventario.h"
#include "model/uPedido.h"
#include "model/uProduto.h"
#include "model/uVORNCliente.h"
#include "model/uVORNFabricante.h"
#include "model/uVORNNotaFi.h"
#include "uTestHttpServer.h"
#include "uVORNSmartFixture.h"

namespace {

using namespace std::chrono_literals;

class VORNSmart : public TVORNSmartFixture {
protected:
  // Makes a new connector each call; construction reads the store parameters, so a test changes a
  // parameter and then builds.
  std::unique_ptr<TLvVORNSmart> Conector() {
    return std::make_unique<TLvVORNSmart>(*lojaConn, *erpConn);
  }
  // The message of the exception thrown while building, or an empty string when construction
  // succeeds.
  std::string FalhaAoCriar() {
    try {
      Conector();
    } catch (const Exception& e) {
      return e.Message();
    }
    return "";
  }

  // The reference is R<code>, the name is "Produto <code>", and the product is available. Its
  // uploja_id, 100 plus the code, matches the queue row that Produtos inserts.
  static std::unique_ptr<TProduto> Produto(int pCod, const std::string& pUni = "UN",
                                           const std::string& pUnd2 = "") {
    auto p = std::make_unique<TProduto>();
    p->SetProCod(pCod);
    p->SetProRef("R" + std::to_string(pCod));
    p->SetProNome("Produto " + std::to_string(pCod));
    p->SetProUni(pUni);
    p->SetPROUND2(pUnd2);
    p->SetDisponivel(true);
    p->Setuploja_id(100 + pCod);
    return p;
  }
  // Products 1..pN queued (rows 101..) in pTabela.
  TList<TProduto> Produtos(int pN, const std::string& pTabela = "CADPRO") {
    TList<TProduto> lista;
    for (int i = 1; i <= pN; ++i) {
      lista.push_back(Produto(i));
      Fila(100 + i, pTabela, std::to_string(i));
    }
    return lista;
  }
  std::vector<std::string> Corpos(const std::string& pCaminho) {
    std::vector<std::string> corpos;
    for (const auto& r : plataforma.Requisicoes("POST", pCaminho)) corpos.push_back(r.Corpo);
    return corpos;
  }
};

// --- construction -------------------------------------------------------------------------

TEST_F(VORNSmart, TheOrderPriceRuleOutsideZeroToTwelveRefusesTheConnector) {
  // The message every refused value must give.
  const std::string erro =
      "Favor configurar o parametro IGNORAR_PRECO_PEDIDO_USAR_PRECO_DEFAULT da Operação Receber "
      "Pedido";
  const struct {
    const char* Valor;
    bool Falha;
  } casos[] = {{"0", false}, {"12", false}, {"x", false},  {"", false},  {"13", true},
               {"-1", true}, {"99", true},  {" 13", true}, {"-1 ", true}};
  EXPECT_EQ(FalhaAoCriar(), "") << "no PARID 64 row counts as 0";
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.Valor);
    // Rewrites PARID 64 before each build, so every case sees only its own value.
    Parametro(64, 2, "IGNORAR_PRECO_PEDIDO_USAR_PRECO_DEFAULT", caso.Valor);
    EXPECT_EQ(FalhaAoCriar(), caso.Falha ? erro : "");
  }
}

TEST_F(VORNSmart, TheBaseAddressGetsOneFinalSlashAndEveryPathGoesUnderIt) {
  // The test platform's address already ends in a slash, so using it as the URL parameter leaves
  // it the same.
  EXPECT_EQ(Conector()->URL(), plataforma.Endereco());
  loja.Exec("update PARAMETROS_LOJAS set PARVALUE = '" + plataforma.Endereco() +
            "' where PARNAME = 'URL'");
  EXPECT_EQ(Conector()->URL(), plataforma.Endereco());
  loja.Exec("delete from PARAMETROS_LOJAS where PARNAME = 'URL'");
  // Without a URL row the base is only the final slash.
  EXPECT_EQ(Conector()->URL(), "/");
}

TEST_F(VORNSmart, InstallmentCodesAndQuoteRemoval) {
  const auto lv = Conector();
  // Digits give their own value, letters from A to Z give 10 to 35 without regard to case, and
  // "0", an empty code, "*" and two characters all give 1.
  const std::pair<const char*, int> casos[] = {{"1", 1},  {"9", 9},  {"A", 10}, {"a", 10},
                                               {"Z", 35}, {"$", 36}, {"]", 52}, {"0", 1},
                                               {"", 1},   {"*", 1},  {"AB", 1}};
  for (const auto& [codigo, numero] : casos)
    EXPECT_EQ(lv->ConverteParcela(codigo), numero) << codigo;
  // Every double quote is removed, whether alone or doubled.
  EXPECT_EQ(TLvVORNSmart::RemoveSujeiraJSON("a\"b\"\"c"), "abc");
}

// --- products -----------------------------------------------------------------------------

TEST_F(VORNSmart, AnEmptyProductListSendsAndLogsNothing) {
  TList<TProduto> vazia;
  // An empty list sends nothing and writes no log line, not even the count line.
  Conector()->AtualizarProdutos(vazia, 50);
  EXPECT_TRUE(plataforma.Requisicoes().empty());
  EXPECT_TRUE(Log(50).empty());
}

TEST_F(VORNSmart, UnitsAreGatheredOnceSentFirstAndTheirIdsFeedTheProducts) {
  TList<TProduto> lista;
  lista.push_back(Produto(1, "UN", "CX"));
  lista.back()->SetQTDE_EMB(12);
  lista.push_back(Produto(2, "UN"));
  // XX has no CADUND row, and ZZ on product 4 has none either.
  lista.push_back(Produto(3, "XX"));        // not in CADUND
  lista.push_back(Produto(4, "un", "ZZ"));  // located without regard to case
  Conector()->AtualizarProdutos(lista, 50);

  const auto pedidos = plataforma.Requisicoes();
  // One unit list first, then one request per product.
  ASSERT_EQ(pedidos.size(), 5u);
  EXPECT_EQ(pedidos[0].Caminho, "/api/v2/unidade/createorupdatelist");
  // Only the units that products use and that CADUND knows are sent, once each, even though UN is
  // used three times.
  EXPECT_EQ(
      Json(pedidos[0].Corpo),
      Json(
          R"([{"Id":"","ERPCodigo":"1","Descricao":"Unidade","Sigla":"UN","QuantidadeDecimais":"0","UpLoja_Id":"0"},)"
          R"({"Id":"","ERPCodigo":"2","Descricao":"Caixa","Sigla":"CX","QuantidadeDecimais":"2","UpLoja_Id":"0"}])"));
  // The returned ids are stored on the units. KG is used by no product, so it is not sent and
  // keeps a null id.
  EXPECT_EQ(ScalarOf(*erpConn, "select list(UNDCOD || '=' || coalesce(D1_LOJA_ID, '-'), ',') "
                               "from (select * from CADUND order by UNDCOD)")
                .AsString(),
            "CX=U-2,KG=-,UN=U-1");

  // Product 1 has its second unit and 12 per package. Product 2 has no second unit, so the package
  // unit falls back to the main unit with 0. Product 3's unknown unit leaves both ids empty.
  // Product 4 finds "un" as UN, and its unknown second unit falls back to UN as well.
  const struct {
    const char* Unidade;
    const char* Embalagem;
    const char* PorEmbalagem;
  } esperado[] = {{"U-1", "U-2", "12.000"},
                  {"U-1", "U-1", "0.000"},
                  {"", "", "0.000"},
                  {"U-1", "U-1", "0.000"}};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i + 1);
    const TJSONValue corpo = Json(pedidos[i + 1].Corpo);
    EXPECT_EQ(pedidos[i + 1].Caminho, "/api/v2/produto/createorupdate");
    EXPECT_EQ(corpo["unidadeId"], esperado[i].Unidade);
    EXPECT_EQ(corpo["unidadeEmbalagemId"], esperado[i].Embalagem);
    EXPECT_EQ(corpo["quantidadePorEmbalagem"], esperado[i].PorEmbalagem);
  }
  const auto log = Log(50);
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[0], "S|0|Lista com [4] produtos para enviar");
  EXPECT_EQ(log[1], "S|0|Unidades atualizadas");
  // Row 1 of the full log carries the unit list body in its fourth column.
  EXPECT_EQ(LogCompleto(50)[1][3], pedidos[0].Corpo) << "the unit body is attached";
}

TEST_F(VORNSmart, ANonEmptyListSendsAnEmptyUnitListWhenNoUnitIsKnown) {
  TList<TProduto> lista;
  lista.push_back(Produto(1, "XX"));
  Conector()->AtualizarProdutos(lista, 50);
  ASSERT_FALSE(plataforma.Requisicoes().empty());
  // Even when no unit is known, a non-empty product list first posts an empty unit list.
  EXPECT_EQ(plataforma.Requisicoes()[0].Corpo, "[]");
}

TEST_F(VORNSmart, AFailedUnitSendEndsTheWholeProductSend) {
  // Only the unit list request is scripted to fail.
  plataforma.Roteiro("POST", "/api/v2/unidade/createorupdatelist",
                     {TRespostaPlataforma::Erro500()});
  TList<TProduto> lista = Produtos(2);
  try {
    Conector()->AtualizarProdutos(lista, 50);
    FAIL() << "the send should have ended";
  } catch (const Exception& e) {
    EXPECT_NE(e.Message().find("Erro HTTP 500"), std::string::npos) << e.Message();
  }
  // A failed unit send throws before any product is posted, and the product queue rows stay
  // untouched.
  EXPECT_TRUE(plataforma.Requisicoes("POST", "/api/v2/produto/createorupdate").empty());
  EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"101:-", "102:-"}));
}

TEST_F(VORNSmart, TheProductBodyCarriesEveryKeyInOrderWithItsTreatment) {
  auto p = Produto(7, "UN");
  p->SetProRef("AB\"12\"");
  p->SetProNome("Caneta \"Azul\" ação");
  p->SetProOri("7891234567895");
  p->SetB8_MSG_ALERTA("Frágil");
  p->Setb8_i5_cod_cst_icms("060");
  p->SetProDisp(1234.5);
  p->SetPROMIN(2.0005);
  p->SetFabricante(std::make_unique<TFabricante>());
  p->Fabricante->SetC1_Loja_Id("F-9");
  p->SetGrupo(std::make_unique<TGrupo>());
  p->Grupo->SetB9_LOJA_ID_STRING("G-3");
  // The rounding cases are 1.005 expected as 1.01 and 0.125 expected as 0.13.
  const double tabelas[] = {1.005, 2.5, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0.125};
  double* campos[] = {&p->PROTAB1, &p->PROTAB2,  &p->PROTAB3,  &p->PROTAB4,
                      &p->PROTAB5, &p->PROTAB6,  &p->PROTAB7,  &p->PROTAB8,
                      &p->PROTAB9, &p->PROTAB10, &p->PROTAB11, &p->PROTAB12};
  for (int i = 0; i < 12; ++i) *campos[i] = tabelas[i];
  p->SetPrecosPromocionais({{9.9, 10}, {8.755, 100.5}});
  p->SetMensagem("Leve 10");
  p->SetB8_USO_PROFISSIONAL(true);
  TList<TProduto> lista;
  lista.push_back(std::move(p));
  Conector()->AtualizarProdutos(lista, 50);

  const auto pedidos = plataforma.Requisicoes("POST", "/api/v2/produto/createorupdate");
  ASSERT_EQ(pedidos.size(), 1u);
  // Double quotes in the name become two single quotes, while the reference keeps them behind a
  // backslash. Stock has six decimals, minimum stock three (2.0005 gives 2.001), prices two, and
  // promotional quantities four. venderApenasNoMultiploDaEmbalagem is a JSON boolean, but
  // usoProfissional and ativo are strings.
  const std::string esperado =
      R"({"erpCodigo":"7","descricao":"Caneta ''Azul'' ação","referencia":"AB\\\"12\\\"",)"
      R"("codigoBarra":"7891234567895","venderApenasNoMultiploDaEmbalagem":false,)"
      R"("mensagemAlerta":"Frágil","CST_ICMS":"060","saldoEmEstoque":"1234.500000",)"
      R"("fabricanteId":"F-9","grupoProdutoId":"G-3","estoqueMinimo":"2.001",)"
      R"("proTab1":"1.01","proTab2":"2.50","proTab3":"3.00","proTab4":"4.00","proTab5":"5.00",)"
      R"("proTab6":"6.00","proTab7":"7.00","proTab8":"8.00","proTab9":"9.00","proTab10":"10.00",)"
      R"("proTab11":"11.00","proTab12":"0.13",)"
      R"("precosPromocionais":[{"preco":"9.90","quantidade":"10.0000"},{"preco":"8.76","quantidade":"100.5000"}],)"
      R"("mensagemPromocional":"Leve 10","unidadeEmbalagemId":"U-1","quantidadePorEmbalagem":"0.000",)"
      R"("unidadeId":"U-1","usoProfissional":"true","ativo":"true"})";
  EXPECT_EQ(pedidos[0].Corpo, esperado);
  EXPECT_EQ(Log(50).back(),
            "S|107|Produto [AB\\\"12\\\"] [Caneta ''Azul'' ação] Atualizado com sucesso");
  const auto& r = pedidos[0];
  // Each product request carries the API key and the company id as headers.
  EXPECT_EQ(r.Cabecalho("apiKey"), CHAVE_API);
  EXPECT_EQ(r.Cabecalho("empresaId"), ID_EMPRESA);
  EXPECT_EQ(r.Cabecalho("Content-Type"), "application/json");
}

// Control characters are escaped by the JSON rules; a field that is not UTF-8 fails its
// product alone, with the JSON writer's message, and the next product is still sent.
TEST_F(VORNSmart, AProductFieldIsEscapedAndOneThatIsNotUtf8FailsItsProductAlone) {
  TList<TProduto> lista = Produtos(2);
  // A truncated UTF-8 sequence. Product 1 must fail alone while product 2 is still sent.
  lista[0]->SetB8_MSG_ALERTA("Fr\xC3");
  lista[1]->SetB8_MSG_ALERTA("a\tb\\c\x01"
                             "d\x7F/");
  Conector()->AtualizarProdutos(lista, 50);

  const auto pedidos = plataforma.Requisicoes("POST", "/api/v2/produto/createorupdate");
  ASSERT_EQ(pedidos.size(), 1u);
  EXPECT_NE(pedidos[0].Corpo.find(R"("mensagemAlerta":"a\tb\\c\u0001d)"
                                  "\x7F"
                                  R"(/","CST_ICMS")"),
            std::string::npos)
      << pedidos[0].Corpo;
  const auto log = Log(50);
  // The count line, the units line, product 1's failure and product 2's success.
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[2], "N|101|Erro no produto [R1] [Produto 1] -> Texto inválido para JSON: "
                    "[json.exception.type_error.316] incomplete UTF-8 string; last byte: 0xC3");
  EXPECT_EQ(log[3], "S|102|Produto [R2] [Produto 2] Atualizado com sucesso");
}

TEST_F(VORNSmart, OnlyAnAvailableUnblockedProductIsSentActive) {
  const struct {
    bool Disponivel, Bloqueado;
    const char* Ativo;
  } casos[] = {{true, false, "true"},
               {false, false, "false"},
               {true, true, "false"},
               {false, true, "false"}};
  TList<TProduto> lista;
  for (const auto& c : casos) {
    lista.push_back(Produto(static_cast<int>(lista.size()) + 1));
    lista.back()->SetDisponivel(c.Disponivel);
    lista.back()->SetBloqueado(c.Bloqueado);
  }
  Conector()->AtualizarProdutos(lista, 50);
  const auto corpos = Corpos("/api/v2/produto/createorupdate");
  ASSERT_EQ(corpos.size(), 4u);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(Json(corpos[i])["ativo"], casos[i].Ativo) << i;
}

// Each fault fails its own product only: logged with its queue row, which is flagged and
// kept; the next product is still sent and acknowledged.
TEST_F(VORNSmart, AFailedProductIsFlaggedAndKeptAndTheNextIsStillSent) {
  // Products 1 to 5 meet, in order, a 500, a refusal, no answer, a closed connection and a body
  // that is not JSON. Product 6 gets the default route.
  plataforma.Roteiro("POST", "/api/v2/produto/createorupdate",
                     {TRespostaPlataforma::Erro500(),
                      TRespostaPlataforma::Json(Envelope(false, "Grupo inexistente")),
                      TRespostaPlataforma::SemResposta(), TRespostaPlataforma::ConexaoFechada(),
                      TRespostaPlataforma::CorpoMalformado()});
  TList<TProduto> lista = Produtos(6);
  // Queued after the list was read, so row 120 stays unflagged even though product 6 is
  // acknowledged.
  Fila(120, "CADPRO", "6");  // queued after the read: stays
  auto lv = Conector();
  // Bounds the wait for the product that gets no answer, which fails with the time limit message.
  lv->SetTempoLimite(300ms);
  lv->AtualizarProdutos(lista, 50);

  EXPECT_EQ(plataforma.Requisicoes("POST", "/api/v2/produto/createorupdate").size(), 6u);
  const auto log = Log(50);
  ASSERT_EQ(log.size(), 8u);
  // The address already ends in a slash, so the path is appended without its leading one.
  const std::string url = plataforma.Endereco() + "api/v2/produto/createorupdate";
  EXPECT_EQ(
      log[2],
      "N|101|Erro no produto [R1] [Produto 1] -> Erro HTTP 500 Internal Server Error em POST " +
          url);
  // A refusal from the platform is logged without the "Erro no produto ->" prefix that exceptions
  // get.
  EXPECT_EQ(log[3], "N|102|Produto [R2] [Produto 2] Grupo inexistente");
  EXPECT_EQ(
      log[4].rfind("N|103|Erro no produto [R3] [Produto 3] -> Tempo limite esgotado em POST " + url,
                   0),
      0u)
      << log[4];
  EXPECT_EQ(
      log[5].rfind("N|104|Erro no produto [R4] [Produto 4] -> Falha na requisição POST " + url, 0),
      0u)
      << log[5];
  EXPECT_EQ(
      log[6],
      "N|105|Produto [R5] [Produto 5] A resposta da plataforma não pôde ser lida: não é JSON");
  EXPECT_EQ(log[7], "S|106|Produto [R6] [Produto 6] Atualizado com sucesso");
  EXPECT_EQ(FilaRestante(),
            (std::vector<std::string>{"101:S", "102:S", "103:S", "104:S", "105:S", "120:-"}));
}

TEST_F(VORNSmart, ARunReusesOneConnectionAndNoSecretLeaks) {
  { std::ofstream(home / "Debug.txt") << ""; }  // switches the trace on
  // A platform that quotes the key back in its refusal.
  plataforma.Roteiro(
      "POST", "/api/v2/produto/createorupdate",
      {TRespostaPlataforma::Json(Envelope(false, std::string("apiKey ") + CHAVE_API + " inválida")),
       TRespostaPlataforma::Erro500(std::string("chave ") + CHAVE_API)});
  TList<TProduto> lista = Produtos(4);
  Conector()->AtualizarProdutos(lista, 50);

  // Five requests (the units and four products) from a single remote port show that one connection
  // was reused.
  std::set<int> portas;
  for (const auto& r : plataforma.Requisicoes()) {
    portas.insert(r.PortaRemota);
    EXPECT_EQ(r.Cabecalho("apiKey"), CHAVE_API);
  }
  EXPECT_EQ(plataforma.Requisicoes().size(), 5u);
  EXPECT_EQ(portas.size(), 1u);
  EXPECT_EQ(SegredosNoLogENoTrace(50), "");
  // The trace was on and was written, so the absence of secrets was checked on real content.
  EXPECT_GT(std::filesystem::file_size(home / "Debug.txt"), 0u);
}

TEST_F(VORNSmart, TheTraceIsDecidedOnceWhenTheRunSetsUpItsClient) {
  const auto trace = [&] {
    std::ifstream in(home / "Debug.txt", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  // Without the file when the connector is made, the run does no trace work at all: the
  // file made afterwards gets not one line of the requests.
  std::filesystem::remove(home / "Debug.txt");
  {
    // The connector exists before the trace file does; creating the file afterwards must not
    // switch the trace on for this run.
    auto conector = Conector();
    { std::ofstream(home / "Debug.txt") << ""; }
    TList<TProduto> lista = Produtos(2);
    conector->AtualizarProdutos(lista, 50);
    EXPECT_EQ(plataforma.Requisicoes("POST", "/api/v2/produto/createorupdate").size(), 2u);
    EXPECT_EQ(trace(), "");
  }
  // With it, every line is written and masked: the key header shows as "***".
  TList<TProduto> lista = Produtos(2);
  // Task 51 keeps this run's log apart from the first run.
  Conector()->AtualizarProdutos(lista, 51);
  const std::string texto = trace();
  EXPECT_NE(texto.find("apiKey: ***"), std::string::npos) << texto;
  EXPECT_NE(texto.find("POST " + plataforma.Endereco()), std::string::npos) << texto;
  EXPECT_EQ(texto.find(CHAVE_API), std::string::npos);
}

// --- stock --------------------------------------------------------------------------------

TEST_F(VORNSmart, TheStockBodyListsBatchesOnlyForVariableBatchControl) {
  // Variable batch control with two lots, so its body carries a lots list.
  auto comLotes = Produto(1);
  comLotes->SetProDisp(10.25);
  comLotes->SetProAtu(12);
  comLotes->SetProPend(1.5);
  comLotes->SetPROMIN(0.1234567);
  comLotes->SetTipoControleLote(TControleLote::clVariavel);
  comLotes->SetLotes(std::make_unique<TObjectList<TProLote>>());
  auto lote = std::make_unique<TProLote>();
  lote->SetLOTE("L1");
  lote->SetDTVALID(EncodeDate(2027, 3, 9));
  lote->SetDTFABRIC(EncodeDate(2026, 1, 2));
  lote->SetLOTEBLOQ(true);
  lote->SetMOTIVO_BLOQUEIO("Avaria");
  lote->SetQTDVOL(3);
  lote->SetENDERECO("A-1");
  lote->SetQTDE(2.5);
  comLotes->Lotes->Add(std::move(lote));
  // The second lot has no manufacture date, block flag, volumes or address. Its body omits
  // DataFabricacao, and the other fields fall back to false, 0 and an empty string.
  auto semData = std::make_unique<TProLote>();
  semData->SetLOTE("L2");
  semData->SetDTVALID(EncodeDate(2028, 12, 31));
  semData->SetQTDE(4);
  comLotes->Lotes->Add(std::move(semData));
  // Fixed batch control, so its body has no lots key at all.
  auto fixo = Produto(2);
  fixo->SetTipoControleLote(TControleLote::clFixo);
  fixo->SetProDisp(3);
  TList<TProduto> lista;
  lista.push_back(std::move(comLotes));
  lista.push_back(std::move(fixo));
  Fila(101, "ESTOQUE", "1");
  Fila(102, "ESTOQUE", "2");
  Conector()->AtualizarEstoque(lista, 50);

  const auto corpos = Corpos("/api/v2/produto/atualizarestoque2");
  ASSERT_EQ(corpos.size(), 2u);
  const std::string emitente =
      R"("Emitente":{"cnpj":"12345678000190","RazaoSocial":"Comércio Várnholt","ERPCodigo":"415"})";
  // The key order is ERPCodigo, Emitente, lotes, then the stock figures. Minimum stock takes six
  // decimals (0.1234567 becomes 0.123457), while the other quantities are written in their
  // shortest form.
  EXPECT_EQ(
      corpos[0],
      R"({"ERPCodigo":"1",)" + emitente +
          R"(,"lotes":[{"lote":"L1","validade":"2027-03-09","Bloqueado":"true","MensagemBloqueio":"Avaria",)"
          R"("DataFabricacao":"2026-01-02","Volumes":"3","Endereco":"A-1","Quantidade":"2.5"},)"
          R"({"lote":"L2","validade":"2028-12-31","Bloqueado":"false","MensagemBloqueio":"",)"
          R"("Volumes":"0","Endereco":"","Quantidade":"4"}],)"
          R"("estoqueMinimo":"0.123457","Propend":"1.5","Proatu":"12","SaldoEstoque":"10.25"})");
  EXPECT_EQ(corpos[1],
            R"({"ERPCodigo":"2",)" + emitente +
                R"(,"estoqueMinimo":"0","Propend":"0","Proatu":"0","SaldoEstoque":"3"})");
  EXPECT_EQ(Log(50), (std::vector<std::string>{
                         "S|101|Produto referência [R1], estoque atualizado com sucesso",
                         "S|102|Produto referência [R2], estoque atualizado com sucesso"}));
  EXPECT_TRUE(FilaRestante().empty());
}

TEST_F(VORNSmart, AFailedStockItemIsFlaggedAndTheNextIsStillSent) {
  // A 500 logs its body text, a refusal its message, and no answer the time limit message; product
  // 4 gets the default route.
  plataforma.Roteiro("POST", "/api/v2/produto/atualizarestoque2",
                     {TRespostaPlataforma::Erro500("estoque bloqueado"),
                      TRespostaPlataforma::Json(Envelope(false, "Produto inexistente")),
                      TRespostaPlataforma::SemResposta()});
  TList<TProduto> lista = Produtos(4, "ESTOQUE");
  auto lv = Conector();
  lv->SetTempoLimite(300ms);
  lv->AtualizarEstoque(lista, 50);
  const auto log = Log(50);
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0], "N|101|Produto: [R1] [Produto 1] -> estoque bloqueado");
  EXPECT_EQ(log[1], "N|102|Produto: [R2] [Produto 2] -> Produto inexistente");
  EXPECT_EQ(log[2].rfind("N|103|Produto: [R3] [Produto 3] -> Tempo limite esgotado", 0), 0u)
      << log[2];
  EXPECT_EQ(log[3], "S|104|Produto referência [R4], estoque atualizado com sucesso");
  EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"101:S", "102:S", "103:S"}));
}

TEST_F(VORNSmart, AStockSendWithNoPlatformEndsAndReachesTheRun) {
  // A port with nothing listening, so every connection fails.
  loja.Exec("update PARAMETROS_LOJAS set PARVALUE = 'http://127.0.0.1:" +
            std::to_string(UnusedLocalPort()) + "' where PARNAME = 'URL'");
  TList<TProduto> lista = Produtos(4, "ESTOQUE");
  // The exception reaches the caller after three items have been tried, logged and flagged; the
  // fourth queue row stays untouched.
  EXPECT_THROW(Conector()->AtualizarEstoque(lista, 50), Exception);
  EXPECT_EQ(Log(50).size(), 3u) << "the items tried are logged";
  EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"101:S", "102:S", "103:S", "104:-"}));
}

// --- groups and manufacturers -------------------------------------------------------------

TEST_F(VORNSmart, GroupsAreSentOneByOneAndEachFailureStaysOnItsRow) {
  // Group 1 is accepted, group 2 is refused and group 3 gets a 500.
  plataforma.Roteiro("POST", "/api/v2/grupoproduto/createorupdate",
                     {TRespostaPlataforma::Json(Envelope(true, "ok", {{"Id", "G-1"}})),
                      TRespostaPlataforma::Json(Envelope(false, "Nome repetido")),
                      TRespostaPlataforma::Erro500()});
  TList<TGrupo> grupos;
  for (int i = 1; i <= 3; ++i) {
    auto g = std::make_unique<TGrupo>();
    g->SetGruCod(i);
    g->SetGruNome("Grupo " + std::to_string(i));
    g->SetAtivo(i != 2);
    g->SetB9_TABELAS_PRECO("1,2");
    g->SetUpLoja_Id(200 + i);
    grupos.push_back(std::move(g));
    Fila(200 + i, "CADGRU", std::to_string(i));
  }
  Conector()->AtualizarGrupos(grupos, 50);

  const auto corpos = Corpos("/api/v2/grupoproduto/createorupdate");
  ASSERT_EQ(corpos.size(), 3u);
  // Group 2 is sent with ativo false because SetAtivo was false for it.
  EXPECT_EQ(corpos[1],
            R"({"ERPCodigo":"2","ativo":"false","tabelasPreco":"1,2","descricao":"Grupo 2"})");
  const auto log = Log(50);
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0], "S|201|Grupo 1/3 [Grupo 1] atualizado com sucesso");
  // A refusal and an exception produce different wording, and each puts the reason after a
  // carriage return. Success lines number the group against the total.
  EXPECT_EQ(log[1], "N|202|Erro ao grupo 2/3 [Grupo 2]\rNome repetido");
  EXPECT_EQ(log[2].rfind("N|203|Erro ao atualizar grupo Grupo 3\rErro HTTP 500", 0), 0u) << log[2];
  EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"202:S", "203:S"}));
}

TEST_F(VORNSmart, ManufacturersGoInOneRequestAndAFailureFlagsEveryRow) {
  erp.Exec("insert into CADFAB (FABCOD, FABNOME) values (1, 'ACME')");
  erp.Exec("insert into CADFAB (FABCOD, FABNOME) values (2, 'Zeta')");
  auto lista = [] {
    TList<TVORNFabricante> fabricantes;
    // ACME queued twice (rows 301 and 303): one item, both rows.
    for (int i = 1; i <= 3; ++i) {
      auto f = std::make_unique<TVORNFabricante>();
      // Item 3 repeats manufacturer 1 with its own queue row 303.
      f->SetFABCOD(i == 3 ? 1 : i);
      f->SetFABNOME(i == 2 ? "Zeta" : "ACME");
      f->SetC1_ENVIAR_WEB(true);
      f->SetBLOQVEN(i == 2);
      f->SetC1_TABELAS_PRECO("3");
      f->SetUpLoja_Id(300 + i);
      fabricantes.push_back(std::move(f));
    }
    return fabricantes;
  };
  Fila(301, "CADFAB", "1");
  Fila(302, "CADFAB", "2");
  Fila(303, "CADFAB", "1");

  // Only the first list request is refused.
  plataforma.Roteiro("POST", "/api/v2/fabricante/createorupdatelist",
                     {TRespostaPlataforma::Json(Envelope(false, "Sem permissão"))});
  auto primeira = lista();
  Conector()->AtualizarFabricantes(primeira, 50);
  // A refusal gives one line per distinct manufacturer, under its first queue row, while all three
  // rows, including 303, are flagged.
  EXPECT_EQ(Log(50), (std::vector<std::string>{"N|301|Erro no fabricante ACME\rSem permissão",
                                               "N|302|Erro no fabricante Zeta\rSem permissão"}));
  EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"301:S", "302:S", "303:S"}));

  // A new task for the second round, so Log(51) holds only that round.
  Tarefa(51, 8);
  auto segunda = lista();
  Conector()->AtualizarFabricantes(segunda, 51);
  const auto corpos = Corpos("/api/v2/fabricante/createorupdatelist");
  ASSERT_EQ(corpos.size(), 2u);
  // The duplicate is sent once. Zeta is blocked for sale, so it goes as Ativo false.
  EXPECT_EQ(
      corpos[1],
      R"([{"Id":"","ERPCodigo":"1","NomeFantasia":"ACME","Ativo":"true","UpLoja_Id":"0","TabelasPreco":"3"},)"
      R"({"Id":"","ERPCodigo":"2","NomeFantasia":"Zeta","Ativo":"false","UpLoja_Id":"0","TabelasPreco":"3"}])");
  EXPECT_EQ(Log(51), (std::vector<std::string>{"S|0|Fabricantes atualizados",
                                               "S|0|Fabricante [ACME] atualizado com sucesso",
                                               "S|0|Fabricante [Zeta] atualizado com sucesso"}));
  // Rows flagged in the first round are still acknowledged when the second round succeeds.
  EXPECT_TRUE(FilaRestante().empty());
  EXPECT_EQ(
      ScalarOf(*erpConn, "select list(C1_LOJA_ID, ',') from (select * from CADFAB order by FABCOD)")
          .AsString(),
      "F-1,F-2");
}

}  // namespace
