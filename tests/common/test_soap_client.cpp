#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "common/uMascaraSegredos.h"
#include "common/uSoapClient.h"
#include "uPlataformaSimulada.h"
#include "uTextoTeste.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The target namespace and the SOAPAction that the fixture's hand-built WSDL gives to every
// operation except "semAcao". The tests compare sent envelopes and headers against these.
constexpr const char* NS = "urn:Magento";
constexpr const char* ACAO = "urn:Mage_Api_Model_Server_V2_HandlerAction";
// The standard SOAP 1.1 and XML Schema namespace URIs. RpcEnvelopeTypesEveryPartMemberAndItem
// expects the client's root element to declare all four.
constexpr const char* NS_ENVELOPE = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr const char* NS_ENCODING = "http://schemas.xmlsoap.org/soap/encoding/";
constexpr const char* NS_XSD = "http://www.w3.org/2001/XMLSchema";
constexpr const char* NS_XSI = "http://www.w3.org/2001/XMLSchema-instance";

// An answer envelope as a SOAP server of the shop writes it, around pConteudo (the body's
// elements).
std::string EnvelopeResposta(const std::string& pConteudo) {
  // Declares the ns1, xsd, xsi and SOAP-ENC prefixes that the answer fragments in the tests use.
  // Without them the client could not resolve types such as "ns1:salesOrderEntity" or
  // "SOAP-ENC:Array".
  return std::string(R"(<?xml version="1.0" encoding="UTF-8"?>)") +
         R"(<SOAP-ENV:Envelope xmlns:SOAP-ENV="http://schemas.xmlsoap.org/soap/envelope/" )"
         R"(xmlns:ns1="urn:Magento" xmlns:xsd="http://www.w3.org/2001/XMLSchema" )"
         R"(xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" )"
         R"(xmlns:SOAP-ENC="http://schemas.xmlsoap.org/soap/encoding/" )"
         R"(SOAP-ENV:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/">)"
         "<SOAP-ENV:Body>" +
         pConteudo + "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

// Wraps the parts in the response element named after the operation: Resposta("login", X) gives
// "<ns1:loginResponse>X</ns1:loginResponse>". The "no response element" case relies on the client
// looking for exactly this name.
std::string Resposta(const std::string& pOperacao, const std::string& pPartes) {
  return EnvelopeResposta("<ns1:" + pOperacao + "Response>" + pPartes + "</ns1:" + pOperacao +
                          "Response>");
}

// The session travels as an xsd:string loginReturn, which Chamar(...).Retorno().AsString() returns
// to the caller.
std::string RespostaLogin(const std::string& pSessao) {
  return Resposta("login", R"(<loginReturn xsi:type="xsd:string">)" + pSessao + "</loginReturn>");
}

// pDetalhe is inserted raw after faultstring, so callers pass the whole "<detail>…</detail>"
// element. The empty default gives a fault with no detail at all.
std::string Fault(const std::string& pCodigo, const std::string& pTexto,
                  const std::string& pDetalhe = {}) {
  return EnvelopeResposta("<SOAP-ENV:Fault><faultcode>" + pCodigo + "</faultcode><faultstring>" +
                          pTexto + "</faultstring>" + pDetalhe + "</SOAP-ENV:Fault>");
}

// Every scripted answer is XML with the given status. The HTML cases overwrite TipoConteudo
// afterwards.
TRespostaPlataforma Xml(std::string pCorpo, int pStatus = 200) {
  TRespostaPlataforma r;
  r.Status = pStatus;
  r.Corpo = std::move(pCorpo);
  r.TipoConteudo = "text/xml; charset=utf-8";
  return r;
}

// Api-wsdl2.xml with its placeholders filled as the shop fills them.
std::string WsdlDaLoja(const std::string& pEndereco) {
  // The WSDL template is read from the directory that the build passes in, and its three
  // placeholders are replaced by plain text substitution.
  std::string xml = LerArquivoTeste(fs::path(VARNHOLT_MAGENTO1_DIR) / "Api-wsdl2.xml");
  xml = Trocar(xml, "{{var wsdl.name}}", "Magento");
  xml = Trocar(xml, "{{var wsdl.handler}}", "Mage_Api_Model_Server_V2_Handler");
  // pEndereco becomes the soap:address location, which TWsdl::Ler returns as Endereco. Refusal
  // tests pass "&xxe;" here so that the address itself references the declared entity.
  return Trocar(xml, "{{var wsdl.url}}", pEndereco);
}

// A file an external entity would read: its text must never show anywhere.
class TArquivoSecreto {
public:
  // The marker text that every error check searches for. If it appears in a message, the
  // referenced file was read.
  static constexpr const char* CONTEUDO = "conteudo-local-que-nao-pode-vazar";
  // The test's random seed and the object's address give each live instance its own temporary
  // path, so two instances alive at once never share a file.
  TArquivoSecreto()
      : FCaminho(fs::temp_directory_path() /
                 ("soap_entidade_" +
                  std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                  std::to_string(reinterpret_cast<uintptr_t>(this)) + ".txt")) {
    std::ofstream(FCaminho) << CONTEUDO;
  }
  ~TArquivoSecreto() { fs::remove(FCaminho); }
  std::string Url() const { return "file://" + FCaminho.string(); }
  std::string Doctype(const std::string& pRaiz) const {
    return "<!DOCTYPE " + pRaiz + " [<!ENTITY xxe SYSTEM \"" + Url() + "\">]>";
  }

private:
  fs::path FCaminho;
};

// Runs the body under Brazilian number conventions, in C and C++ alike, and restores both.
class TLocaleBrasil {
public:
  TLocaleBrasil() : FAnteriorGlobal(std::locale()) {
    // setlocale with nullptr only queries the current C locale. A null answer falls back to "C" so
    // that the destructor always has a string to restore.
    const char* anterior = std::setlocale(LC_ALL, nullptr);
    FAnteriorC = anterior ? anterior : "C";
    // When pt_BR.UTF-8 is missing, nothing is changed and Ok() is false. Tests assert on it
    // instead of running under the wrong conventions.
    FOk = std::setlocale(LC_ALL, "pt_BR.UTF-8") != nullptr;
    // The C++ global locale is switched only after the C switch succeeded, so the two never
    // disagree.
    if (FOk) std::locale::global(std::locale("pt_BR.UTF-8"));
  }
  ~TLocaleBrasil() {
    // std::locale::global can also reset the C locale when the saved locale has a name. The C
    // string is therefore restored last, so it wins.
    std::locale::global(FAnteriorGlobal);
    std::setlocale(LC_ALL, FAnteriorC.c_str());
  }
  bool Ok() const { return FOk; }

private:
  std::locale FAnteriorGlobal;
  std::string FAnteriorC;
  bool FOk = false;
};

// ---- reading what was sent ----

std::string_view Local(std::string_view pNome) {
  // Strips one prefix: "typens:ObterPedidos" becomes "ObterPedidos", and a name with no colon
  // comes back unchanged.
  const size_t p = pNome.find(':');
  return p == std::string_view::npos ? pNome : pNome.substr(p + 1);
}

// pugixml does not resolve namespaces, so this does it by hand. A prefixed name looks for
// "xmlns:<prefix>" and a bare name looks for "xmlns", on the node and then on each element
// ancestor. The nearest declaration wins, and "" means unqualified.
std::string NamespaceDe(pugi::xml_node pNo) {
  const std::string_view nome = pNo.name();
  const size_t p = nome.find(':');
  const std::string atributo =
      p == std::string_view::npos ? "xmlns" : "xmlns:" + std::string(nome.substr(0, p));
  // The loop stops at the document node because of the type check, so it reads only element
  // attributes.
  for (pugi::xml_node n = pNo; n && n.type() == pugi::node_element; n = n.parent())
    if (const pugi::xml_attribute a = n.attribute(atributo.c_str())) return a.value();
  return {};
}

// Only element children are kept, so text nodes cannot shift the counts and indexes that the tests
// compare.
std::vector<pugi::xml_node> Elementos(pugi::xml_node pPai) {
  std::vector<pugi::xml_node> lista;
  for (pugi::xml_node n : pPai.children())
    if (n.type() == pugi::node_element) lista.push_back(n);
  return lista;
}

// A sent envelope, parsed by another reader than the client's.
struct TEnvelopeLido {
  // Raiz, Cabecalho and Operacao are handles into Doc, so they are only valid while this object
  // lives.
  pugi::xml_document Doc;
  pugi::xml_node Raiz, Cabecalho, Operacao;

  explicit TEnvelopeLido(const std::string& pXml) {
    const pugi::xml_parse_result r = Doc.load_string(pXml.c_str());
    // A parse failure is recorded without stopping. The nodes below then stay null, their queries
    // return empty values, and the later checks fail.
    EXPECT_TRUE(r) << r.description() << "\n" << pXml;
    Raiz = Doc.document_element();
    // This is a null node when no header was sent, which the rpc test checks with EXPECT_FALSE.
    Cabecalho = Raiz.child("SOAP-ENV:Header");
    Operacao = Raiz.child("SOAP-ENV:Body").first_child();
  }
};

// Gives "" when there is no xsi:type. The untyped null part is expected to have exactly that.
std::string Tipo(pugi::xml_node pNo) { return pNo.attribute("xsi:type").value(); }

// ---- the fixture: the client against a platform stand-in ----

class SoapClienteTest : public ::testing::Test {
protected:
  // Plataforma is declared first, so it is built before the constructor reads its Endereco.
  TPlataformaSimulada Plataforma;
  TSoapCliente Soap;

  SoapClienteTest() {
    Plataforma.SetCompressao(false);
    TWsdl w;
    w.NamespaceAlvo = NS;
    w.Endereco = Plataforma.Endereco() + "soap";
    w.Estilo = "rpc";
    w.SoapActions = {{"login", ACAO}, {"catalogProductUpdate", ACAO}, {"semAcao", ""}};
    Soap.SetWsdl(w);
  }

  // Replaces the queue for POST /soap. The calls consume the answers in order, as the three-call
  // transport test shows. Loops call this once per case.
  void Responder(std::vector<TRespostaPlataforma> pRespostas) {
    Plataforma.Roteiro("POST", "/soap", std::move(pRespostas));
  }

  // The message of what pChamada raises, "" when it raises nothing of ours.
  static std::string Erro(const std::function<void()>& pChamada) {
    // A fault gets the "ESoapFault: " prefix so that a test can tell it from other errors; for
    // example, SecretsNeverShowInTheTraceOrInErrors expects "ESoapFault: Sessão *** expirou".
    // Exceptions of other kinds are not caught here, so they fail the test.
    try {
      pChamada();
    } catch (const ESoapFault& e) {
      return "ESoapFault: " + std::string(e.what());
    } catch (const Exception& e) {
      return e.what();
    }
    return {};
  }
};

// The secret tests pass their API key as pChave, so it travels in the apiKey part.
TSoapPartes PartesLogin(const std::string& pChave = "k") {
  return {{"username", TSoapValor::Texto("u")}, {"apiKey", TSoapValor::Texto(pChave)}};
}

// ---- envelope ----

TEST_F(SoapClienteTest, RpcEnvelopeTypesEveryPartMemberAndItem) {
  // The value covers each case the encoder must type: a nested struct, a typed array, an empty
  // array, an item whose type differs from the array's, a typed null and a boolean.
  TSoapValor dados = TSoapValor::Estrutura("typens:catalogProductCreateEntity");
  dados.Membro("name", TSoapValor::Texto("Camisa"))
      .Membro("stock_data", TSoapValor::Estrutura("typens:catalogInventoryStockItemUpdateEntity")
                                .Membro("qty", TSoapValor::Texto("5"))
                                .Membro("is_in_stock", TSoapValor::Inteiro(1)))
      .Membro("websites", TSoapValor::Lista("typens:ArrayOfString", "xsd:string")
                              .Item(TSoapValor::Texto("1"))
                              .Item(TSoapValor::Texto("2")))
      .Membro("category_ids", TSoapValor::Lista("typens:ArrayOfString", "xsd:string"))
      // An item made with another type goes with the array's.
      .Membro("ids", TSoapValor::Lista("typens:ArrayOfInt", "xsd:int").Item(TSoapValor::Texto("7")))
      .Membro("special_price", TSoapValor::Nulo("xsd:string"))
      .Membro("ativo", TSoapValor::Booleano(true));
  // Envelope only builds the text, so the checks below need no server.
  const std::string xml =
      Soap.Envelope("catalogProductUpdate", {{"sessionId", TSoapValor::Texto("s1")},
                                             {"product", TSoapValor::Texto("SKU-1")},
                                             {"productData", dados},
                                             {"storeView", TSoapValor::Nulo()},
                                             {"identifierType", TSoapValor::Texto("sku")}});

  // rfind with position 0 tests for a prefix: the XML declaration must be the very first bytes.
  EXPECT_EQ(xml.rfind(R"(<?xml version="1.0" encoding="UTF-8"?>)", 0), 0u) << xml;
  TEnvelopeLido e(xml);
  EXPECT_EQ(std::string(e.Raiz.name()), "SOAP-ENV:Envelope");
  EXPECT_EQ(NamespaceDe(e.Raiz), NS_ENVELOPE);
  EXPECT_STREQ(e.Raiz.attribute("xmlns:xsd").value(), NS_XSD);
  EXPECT_STREQ(e.Raiz.attribute("xmlns:xsi").value(), NS_XSI);
  EXPECT_STREQ(e.Raiz.attribute("xmlns:SOAP-ENC").value(), NS_ENCODING);
  EXPECT_STREQ(e.Raiz.attribute("SOAP-ENV:encodingStyle").value(), NS_ENCODING);
  // The rpc fixture sets no header block, so no Header element may appear.
  EXPECT_FALSE(e.Raiz.child("SOAP-ENV:Header"));
  EXPECT_EQ(std::string(e.Operacao.name()), "typens:catalogProductUpdate");
  EXPECT_EQ(NamespaceDe(e.Operacao), NS);

  // Parts in order, unqualified (no default namespace is declared either).
  const auto partes = Elementos(e.Operacao);
  // storeView is an untyped Nulo, so its xsi:type is expected to be absent (""), while it still
  // carries xsi:nil.
  const std::vector<std::pair<std::string, std::string>> esperadas = {
      {"sessionId", "xsd:string"},
      {"product", "xsd:string"},
      {"productData", "typens:catalogProductCreateEntity"},
      {"storeView", ""},
      {"identifierType", "xsd:string"}};
  ASSERT_EQ(partes.size(), esperadas.size()) << xml;
  for (size_t i = 0; i < partes.size(); ++i) {
    EXPECT_EQ(std::string(partes[i].name()), esperadas[i].first);
    EXPECT_EQ(NamespaceDe(partes[i]), "");
    EXPECT_EQ(Tipo(partes[i]), esperadas[i].second) << esperadas[i].first;
  }
  EXPECT_STREQ(partes[1].text().get(), "SKU-1");
  EXPECT_STREQ(partes[3].attribute("xsi:nil").value(), "true");
  EXPECT_TRUE(partes[3].text().empty());

  const pugi::xml_node d = partes[2];
  EXPECT_STREQ(d.child("name").text().get(), "Camisa");
  EXPECT_EQ(Tipo(d.child("name")), "xsd:string");
  EXPECT_EQ(Tipo(d.child("stock_data")), "typens:catalogInventoryStockItemUpdateEntity");
  EXPECT_STREQ(d.child("stock_data").child("qty").text().get(), "5");
  EXPECT_EQ(Tipo(d.child("stock_data").child("is_in_stock")), "xsd:int");
  EXPECT_STREQ(d.child("stock_data").child("is_in_stock").text().get(), "1");
  EXPECT_STREQ(d.child("ativo").text().get(), "true");
  EXPECT_EQ(Tipo(d.child("ativo")), "xsd:boolean");

  const pugi::xml_node sites = d.child("websites");
  EXPECT_EQ(Tipo(sites), "typens:ArrayOfString");
  // arrayType is "<item type>[<count>]": two items give "xsd:string[2]", and the empty
  // category_ids list gives "[0]".
  EXPECT_STREQ(sites.attribute("SOAP-ENC:arrayType").value(), "xsd:string[2]");
  const auto itens = Elementos(sites);
  ASSERT_EQ(itens.size(), 2u);
  for (size_t i = 0; i < itens.size(); ++i) {
    EXPECT_EQ(std::string(itens[i].name()), "item");
    EXPECT_EQ(Tipo(itens[i]), "xsd:string");
    EXPECT_EQ(std::string(itens[i].text().get()), std::to_string(i + 1));
  }
  EXPECT_STREQ(d.child("category_ids").attribute("SOAP-ENC:arrayType").value(), "xsd:string[0]");
  EXPECT_TRUE(Elementos(d.child("category_ids")).empty());
  // The item was built with Texto but takes the array's item type, so the count is 1 and the type
  // is xsd:int.
  EXPECT_STREQ(d.child("ids").attribute("SOAP-ENC:arrayType").value(), "xsd:int[1]");
  EXPECT_EQ(Tipo(d.child("ids").child("item")), "xsd:int");
  EXPECT_EQ(Tipo(d.child("special_price")), "xsd:string");
  EXPECT_STREQ(d.child("special_price").attribute("xsi:nil").value(), "true");
}

TEST_F(SoapClienteTest, EnvelopeTextsSurviveAnotherParser) {
  struct TCaso {
    std::string Nome, Texto, Lido;
  };
  // Each case pairs an input with the text that pugixml reads back. Bytes below 0x20 other than
  // tab, LF and CR are dropped, 0x7F is kept, and CR survives only because the client escapes it.
  const std::vector<TCaso> casos = {
      {"markup", R"(a & b < c > d "e" 'f' ]]> <![CDATA[x]]> &amp;)",
       R"(a & b < c > d "e" 'f' ]]> <![CDATA[x]]> &amp;)"},
      {"accents", "ação São Paulo ü € 日本", "ação São Paulo ü € 日本"},
      {"CR kept", "linha 1\r\nlinha 2\rfim\r", "linha 1\r\nlinha 2\rfim\r"},
      {"controls dropped", std::string("a\x01") + "b\x08" + "c\x0b\x0c" + "d\x1f\te\n\x7f",
       "abcd\te\n\x7f"},
      {"only a control", "\x02", ""},
      {"blanks", "  dois  espaços  ", "  dois  espaços  "},
  };
  for (const auto& c : casos) {
    // The same text goes in as a plain part, as a struct member and as an array item, so each of
    // the three encoding paths is checked.
    const std::string xml = Soap.Envelope(
        "login",
        {{"texto", TSoapValor::Texto(c.Texto)},
         {"dados", TSoapValor::Estrutura("typens:x").Membro("m", TSoapValor::Texto(c.Texto))},
         {"lista", TSoapValor::Lista("typens:ArrayOfString", "xsd:string")
                       .Item(TSoapValor::Texto(c.Texto))}});
    // A raw CR would come back as LF from any parser.
    EXPECT_EQ(xml.find('\r'), std::string::npos) << c.Nome;
    TEnvelopeLido e(xml);
    EXPECT_EQ(std::string(e.Operacao.child("texto").text().get()), c.Lido) << c.Nome;
    EXPECT_EQ(std::string(e.Operacao.child("dados").child("m").text().get()), c.Lido) << c.Nome;
    EXPECT_EQ(std::string(e.Operacao.child("lista").child("item").text().get()), c.Lido) << c.Nome;
  }
}

TEST_F(SoapClienteTest, DocumentLiteralQualifiesEveryElementAndSendsTheHeaderBlock) {
  // The style given here overrides the rpc style of the fixture's WSDL.
  Soap.SetEstilo(TSoapEstilo::DocumentLiteral);
  // The header block gets its own namespace. The test below expects its members to be in that
  // namespace too.
  Soap.SetCabecalho("Autenticacao",
                    TSoapValor::Estrutura("")
                        .Membro("Usuario", TSoapValor::Texto("u"))
                        .Membro("Senha", TSoapValor::Texto("p")),
                    "urn:autenticacao");
  // Here the list items are added with Membro, so they are named "id" instead of "item". A typed
  // null closes the struct.
  const std::string xml =
      Soap.Envelope("ObterPedidos",
                    {{"filtro", TSoapValor::Estrutura("typens:Filtro")
                                    .Membro("status", TSoapValor::Texto("novo", "xsd:string"))
                                    .Membro("ids", TSoapValor::Lista("typens:ArrayOfInt", "xsd:int")
                                                       .Membro("id", TSoapValor::Inteiro(1))
                                                       .Membro("id", TSoapValor::Inteiro(2)))
                                    .Membro("loja", TSoapValor::Nulo("xsd:int"))}});
  TEnvelopeLido e(xml);
  EXPECT_EQ(Local(e.Operacao.name()), "ObterPedidos");
  EXPECT_EQ(NamespaceDe(e.Operacao), NS);
  int elementos = 0;
  // Every element from the operation down is counted: ObterPedidos, filtro, status, ids, two id
  // and loja make 7. Each must be in the target namespace and carry no encoding attributes.
  for (pugi::xpath_node x : e.Operacao.select_nodes("descendant-or-self::*")) {
    ++elementos;
    EXPECT_EQ(NamespaceDe(x.node()), NS) << x.node().name();
    EXPECT_FALSE(x.node().attribute("xsi:type")) << x.node().name();
    EXPECT_FALSE(x.node().attribute("SOAP-ENC:arrayType")) << x.node().name();
  }
  EXPECT_EQ(elementos, 7);
  // The element is matched by its local name only, because the prefix the client uses is not
  // fixed.
  const pugi::xml_node ids = e.Operacao.first_child().find_child(
      [](pugi::xml_node n) { return Local(n.name()) == "ids"; });
  const auto itens = Elementos(ids);
  ASSERT_EQ(itens.size(), 2u);
  EXPECT_EQ(Local(itens[0].name()), "id");
  EXPECT_STREQ(itens[1].text().get(), "2");
  // loja is the last member of filtro. In literal style, a typed null still carries xsi:nil and no
  // xsi:type.
  EXPECT_STREQ(e.Operacao.first_child().last_child().attribute("xsi:nil").value(), "true");

  const pugi::xml_node bloco = e.Cabecalho.first_child();
  EXPECT_EQ(Local(bloco.name()), "Autenticacao");
  EXPECT_EQ(NamespaceDe(bloco), "urn:autenticacao");
  const auto membros = Elementos(bloco);
  ASSERT_EQ(membros.size(), 2u);
  EXPECT_EQ(Local(membros[1].name()), "Senha");
  EXPECT_EQ(NamespaceDe(membros[1]), "urn:autenticacao");
  EXPECT_STREQ(membros[1].text().get(), "p");

  // The answer is the body's first element, whatever its name.
  const TSoapValor r = Soap.LerResposta(
      "ObterPedidos", EnvelopeResposta(R"(<r:Pedidos xmlns:r="urn:Magento"><r:Pedido>)"
                                       "<r:Numero>12</r:Numero></r:Pedido></r:Pedidos>"));
  ASSERT_NE(r.Campo("Pedido"), nullptr);
  EXPECT_EQ(r.Campo("Pedido")->Campo("Numero")->AsInteger(), 12);
}

// ---- transport ----

TEST_F(SoapClienteTest, CallsPostTheEnvelopeWithItsActionOverOneConnection) {
  // Three answers for three calls, consumed in this order.
  Responder({Xml(RespostaLogin("sessao-1")),
             Xml(Resposta("catalogProductUpdate", R"(<result xsi:type="xsd:boolean">)"
                                                  "true</result>")),
             Xml(Resposta("semAcao", ""))});

  EXPECT_EQ(Soap.Chamar("login", PartesLogin()).Retorno().AsString(), "sessao-1");
  const TSoapPartes atualizacao = {{"sessionId", TSoapValor::Texto("sessao-1")},
                                   {"product", TSoapValor::Texto("SKU")}};
  EXPECT_TRUE(Soap.Chamar("catalogProductUpdate", atualizacao).Retorno().AsBoolean());
  // The empty response element gives a value with no children, whose Retorno() is null instead of
  // raising.
  const TSoapValor vazio = Soap.Chamar("semAcao", {});
  EXPECT_TRUE(vazio.Filhos().empty());
  EXPECT_TRUE(vazio.Retorno().EhNulo());

  const auto vistas = Plataforma.Requisicoes("POST", "/soap");
  ASSERT_EQ(vistas.size(), 3u);
  // The action is sent in double quotes. The empty action of "semAcao" is sent as a pair of
  // quotes, not left out.
  const std::vector<std::string> acoes = {std::string("\"") + ACAO + "\"",
                                          std::string("\"") + ACAO + "\"", "\"\""};
  // The expected bodies come from Envelope itself, so Chamar must send exactly the text that
  // Envelope builds.
  const std::vector<std::string> corpos = {Soap.Envelope("login", PartesLogin()),
                                           Soap.Envelope("catalogProductUpdate", atualizacao),
                                           Soap.Envelope("semAcao", {})};
  for (size_t i = 0; i < vistas.size(); ++i) {
    EXPECT_EQ(vistas[i].Cabecalho("SOAPAction"), acoes[i]) << i;
    EXPECT_EQ(vistas[i].Cabecalho("Content-Type"), "text/xml; charset=utf-8") << i;
    EXPECT_EQ(vistas[i].Corpo, corpos[i]) << i;
    // The same remote port on every request shows that the three calls reused one kept-alive
    // connection.
    EXPECT_EQ(vistas[i].PortaRemota, vistas[0].PortaRemota) << "a new connection for call " << i;
  }
}

// ---- answers ----

TEST_F(SoapClienteTest, AnswerTreeReadsStructsArraysReferencesAndNulls) {
  // The answer mixes typed, untyped, nil, empty, CDATA, href and SOAP-ENC:Array elements, and ends
  // with a sibling "outro" after the result.
  const std::string xml = Resposta(
      "salesOrderInfo",
      R"(<result xsi:type="ns1:salesOrderEntity">)"
      R"(<increment_id xsi:type="xsd:string">100000001</increment_id>)"
      R"(<grand_total xsi:type="xsd:string">199.9000</grand_total>)"
      R"(<customer_note xsi:nil="true" xsi:type="xsd:string"/>)"
      R"(<shipping_address xsi:type="ns1:salesOrderAddressEntity">)"
      R"(<city xsi:type="xsd:string">São José</city><region>SC</region></shipping_address>)"
      R"(<items SOAP-ENC:arrayType="ns1:salesOrderItemEntity[2]" )"
      R"(xsi:type="ns1:salesOrderItemEntityArray">)"
      R"(<item xsi:type="ns1:salesOrderItemEntity"><sku>A</sku><qty>2.0000</qty></item>)"
      R"(<item href="#r1"/></items>)"
      R"(<status_history xsi:type="SOAP-ENC:Array"/>)"
      R"(<payment href="#r2"/>)"
      R"(<gift_message xsi:type="xsd:string"></gift_message>)"
      R"(<note><![CDATA[a < b]]> &amp; c&#13;</note>)"
      R"(<plain><item>x</item><item>y</item></plain>)"
      R"(</result>)"
      R"(<outro>ignorado</outro>)");
  // multiRef values after the response element, one referring to another.
  const std::string refs =
      R"(<multiRef id="r1" xsi:type="ns1:salesOrderItemEntity"><sku>B</sku><qty>1</qty></multiRef>)"
      R"(<multiRef id="r2"><method>boleto</method><cc_last4 href="#r3"/></multiRef>)"
      R"(<multiRef id="r3" xsi:type="xsd:string">1234</multiRef>)";
  // The multiRef elements go after the response element, inside Body, by replacing its closing
  // tag.
  const std::string comRefs = Trocar(xml, "</SOAP-ENV:Body>", refs + "</SOAP-ENV:Body>");

  const TSoapValor resposta = Soap.LerResposta("salesOrderInfo", comRefs);
  // The response element's children are result and outro. Retorno() is the first of them.
  ASSERT_EQ(resposta.Filhos().size(), 2u);
  const TSoapValor& r = resposta.Retorno();
  ASSERT_EQ(r.Tipo(), TSoapValor::TTipo::Estrutura);
  EXPECT_EQ(r.TipoXsd(), "ns1:salesOrderEntity");
  EXPECT_EQ(r.Campo("increment_id")->AsString(), "100000001");
  EXPECT_EQ(r.Campo("increment_id")->TipoXsd(), "xsd:string");
  // "199.9000" reads as 199.9. The test below checks that this holds under a comma-decimal locale
  // as well.
  EXPECT_DOUBLE_EQ(r.Campo("grand_total")->AsFloat(), 199.9);
  // A nil element counts as null, and its text reads as "".
  EXPECT_TRUE(r.Campo("customer_note")->EhNulo());
  EXPECT_EQ(r.Campo("customer_note")->AsString(), "");
  EXPECT_EQ(r.Campo("shipping_address")->Campo("city")->AsString(), "São José");
  EXPECT_EQ(r.Campo("shipping_address")->Campo("region")->TipoXsd(), "");
  EXPECT_EQ(r.Campo("nada"), nullptr);

  const TSoapValor& itens = *r.Campo("items");
  ASSERT_EQ(itens.Tipo(), TSoapValor::TTipo::Lista);
  EXPECT_EQ(itens.TipoXsd(), "ns1:salesOrderItemEntityArray");
  EXPECT_EQ(itens.TipoItem(), "ns1:salesOrderItemEntity");
  // The items of a list are reached only through Filhos. Campo("item") finds nothing.
  EXPECT_EQ(itens.Campo("item"), nullptr);  // items are read through Filhos
  ASSERT_EQ(itens.Filhos().size(), 2u);
  EXPECT_EQ(itens.Filhos()[0].first, "item");
  EXPECT_EQ(itens.Filhos()[0].second.Campo("sku")->AsString(), "A");
  // The second item is an href to r1 and is replaced by that multiRef, which brings its own sku
  // and xsi:type.
  EXPECT_EQ(itens.Filhos()[1].second.Campo("sku")->AsString(), "B");
  EXPECT_EQ(itens.Filhos()[1].second.TipoXsd(), "ns1:salesOrderItemEntity");
  EXPECT_EQ(itens.Filhos()[1].second.Campo("qty")->AsInteger(), 1);

  // A SOAP-ENC:Array type with no children gives an empty list, not a struct or text.
  EXPECT_EQ(r.Campo("status_history")->Tipo(), TSoapValor::TTipo::Lista);
  EXPECT_TRUE(r.Campo("status_history")->Filhos().empty());
  EXPECT_EQ(r.Campo("payment")->Campo("method")->AsString(), "boleto");
  // r2 itself refers to r3, so the references are resolved through two levels.
  EXPECT_EQ(r.Campo("payment")->Campo("cc_last4")->AsString(), "1234");
  EXPECT_EQ(r.Campo("gift_message")->Tipo(), TSoapValor::TTipo::Texto);
  EXPECT_EQ(r.Campo("gift_message")->AsString(), "");
  // CDATA keeps its "<" as written, "&amp;" becomes "&", and "&#13;" becomes a CR.
  EXPECT_EQ(r.Campo("note")->AsString(), "a < b & c\r");

  // Children all named "item" without arrayType stay a struct; Filhos serves both.
  const TSoapValor& plain = *r.Campo("plain");
  EXPECT_EQ(plain.Tipo(), TSoapValor::TTipo::Estrutura);
  ASSERT_EQ(plain.Filhos().size(), 2u);
  EXPECT_EQ(plain.Filhos()[1].second.AsString(), "y");
}

TEST(SoapValorTest, ConversionsAcceptTheirFormAndRejectTheRest) {
  // AsFloat is read under a comma-decimal locale, where strtod would read "199.9" as 199.
  TLocaleBrasil locale;
  // Without the locale, this test would not exercise the comma-decimal case, so it fails here
  // instead of passing vacuously.
  ASSERT_TRUE(locale.Ok()) << "pt_BR.UTF-8 is not installed";

  struct TInteiro {
    std::string Texto;
    bool Ok;
    int64_t Valor;
  };
  // Surrounding blanks and a leading '+' are accepted, and INT64_MAX is read exactly. A fraction,
  // trailing letters, empty text, a double sign and the 20-digit value that overflows are refused.
  for (const auto& c : std::vector<TInteiro>{{"42", true, 42},
                                             {" -7 ", true, -7},
                                             {"+3", true, 3},
                                             {"9223372036854775807", true, INT64_MAX},
                                             {"4.5", false, 0},
                                             {"12a", false, 0},
                                             {"", false, 0},
                                             {"--1", false, 0},
                                             {"99999999999999999999", false, 0}}) {
    const TSoapValor v = TSoapValor::Texto(c.Texto);
    if (c.Ok) {
      EXPECT_EQ(v.AsInteger(), c.Valor) << c.Texto;
    } else {
      try {
        v.AsInteger();
        ADD_FAILURE() << c.Texto << " was read";
      } catch (const Exception& e) {
        // The message quotes the original text, blanks included, between single quotes.
        EXPECT_EQ(std::string(e.what()), "'" + c.Texto + "' não é um valor inteiro válido");
      }
    }
  }

  struct TReal {
    std::string Texto;
    bool Ok;
    double Valor;
  };
  // An exponent and integral text are accepted. A comma decimal, nan, inf, letters, empty text and
  // trailing characters are refused, even though the active locale uses a comma.
  for (const auto& c : std::vector<TReal>{{"199.9", true, 199.9},
                                          {" -0.5 ", true, -0.5},
                                          {"1e3", true, 1000},
                                          {"2.0000", true, 2},
                                          {"7", true, 7},
                                          {"1,5", false, 0},
                                          {"abc", false, 0},
                                          {"", false, 0},
                                          {"nan", false, 0},
                                          {"inf", false, 0},
                                          {"1.5x", false, 0}}) {
    const TSoapValor v = TSoapValor::Texto(c.Texto);
    if (c.Ok) {
      EXPECT_DOUBLE_EQ(v.AsFloat(), c.Valor) << c.Texto;
    } else {
      EXPECT_THROW(v.AsFloat(), Exception) << c.Texto;
    }
  }

  struct TBooleano {
    TSoapValor Valor;
    int Esperado;  // -1: raises
  };
  // Only "true", "1", "false" and "0" are read as booleans. Empty text and null give false, and
  // anything else raises; Esperado -1 marks the cases that raise.
  for (const auto& c : std::vector<TBooleano>{{TSoapValor::Texto("true"), 1},
                                              {TSoapValor::Texto("1"), 1},
                                              {TSoapValor::Texto("false"), 0},
                                              {TSoapValor::Texto("0"), 0},
                                              {TSoapValor::Texto(""), 0},
                                              {TSoapValor::Nulo(), 0},
                                              {TSoapValor::Texto("sim"), -1},
                                              {TSoapValor::Texto("2"), -1}}) {
    if (c.Esperado < 0) {
      EXPECT_THROW(c.Valor.AsBoolean(), Exception) << c.Valor.AsString();
    } else {
      EXPECT_EQ(c.Valor.AsBoolean(), c.Esperado == 1) << c.Valor.AsString();
    }
  }

  // A conversion that does not fit the kind of value raises: null to integer, struct to text, list
  // to integer.
  EXPECT_THROW(TSoapValor::Nulo().AsInteger(), Exception);
  EXPECT_THROW(TSoapValor::Estrutura("x").AsString(), Exception);
  EXPECT_THROW(TSoapValor::Lista("x", "y").AsInteger(), Exception);
}

TEST_F(SoapClienteTest, FaultRaisesItsFaultstringWhateverTheStatus) {
  // The same fault is served first with 500 and then with 200. It must raise ESoapFault both
  // times.
  for (int status : {500, 200}) {
    Responder({Xml(
        Fault("SOAP-ENV:Server", "Category not exists.", "<detail><codigo>102</codigo></detail>"),
        status)});
    try {
      Soap.Chamar("login", PartesLogin());
      ADD_FAILURE() << "no fault for " << status;
    } catch (const ESoapFault& e) {
      EXPECT_EQ(std::string(e.what()), "Category not exists.") << status;
      EXPECT_EQ(e.FaultCode(), "SOAP-ENV:Server") << status;
      // Detalhe is the text inside detail: "<codigo>102</codigo>" gives "102".
      EXPECT_EQ(e.Detalhe(), "102") << status;
    }
  }
}

// A fault of megabytes (a shop that dumps its stack in the detail) is cut before it is
// masked: its detail, its text and the trace keep a bounded first part, and the client's key,
// which the detail repeats across the cut, shows in none of them.
TEST_F(SoapClienteTest, AHugeFaultIsCutBeforeItIsMasked) {
  const std::string chave = "chave-api-secreta-1234";
  Plataforma.Segredo(chave);
  Soap.SetSegredos({chave});
  std::string trace;
  Soap.SetTrace([&](const std::string& pLinha) { trace += pLinha + "\n"; });
  // The detail opens with one copy of the key, padded with 'x' to 4096 bytes below
  // TEXTO_LIMITE_BYTES.
  std::string detalhe = "recusado " + chave + " ";
  detalhe.resize(TEXTO_LIMITE_BYTES - 4096, 'x');
  while (detalhe.size() < TEXTO_LIMITE_BYTES + 4096) detalhe += chave + "|";
  // 'y' padding brings the detail to 30 MiB.
  detalhe.resize(30 * 1024 * 1024, 'y');
  // The faultstring also starts with the key, followed by 200,000 'z'.
  Responder({Xml(Fault("Server", "Falhou " + chave + " " + std::string(200'000, 'z'),
                       "<detail>" + detalhe + "</detail>"),
                 500)});
  try {
    Soap.Chamar("login", PartesLogin());
    ADD_FAILURE() << "no fault";
  } catch (const ESoapFault& e) {
    EXPECT_LE(e.Detalhe().size(), TEXTO_LIMITE_BYTES);
    EXPECT_LE(std::string(e.what()).size(), TEXTO_LIMITE_BYTES);
    // The key's first copy is masked to "***", and the kept part still begins with the 'x'
    // padding.
    EXPECT_EQ(e.Detalhe().rfind("recusado *** xxx", 0), 0u) << e.Detalhe().substr(0, 100);
    EXPECT_NE(std::string(e.what()).find("Falhou *** zzz"), std::string::npos)
        << std::string(e.what()).substr(0, 100);
    EXPECT_EQ(Plataforma.SegredosExpostos("detail", e.Detalhe()), "");
    EXPECT_EQ(Plataforma.SegredosExpostos("faultstring", e.what()), "");
  }
  // The trace stays within four limits even though the answer is 30 MiB.
  EXPECT_LE(trace.size(), 4 * TEXTO_LIMITE_BYTES);
  EXPECT_EQ(Plataforma.SegredosExpostos("trace", trace), "");
}

TEST_F(SoapClienteTest, BadAnswersRaiseNamingTheOperation) {
  const TArquivoSecreto arquivo;
  const std::string completa = RespostaLogin("sessao-completa");
  // 200 nested <n> elements. The "too deep" case expects an error that names the levels.
  const std::string aninhada = [] {
    std::string a, f;
    for (int i = 0; i < 200; ++i) {
      a += "<n>";
      f += "</n>";
    }
    return Resposta("login", "<loginReturn>" + a + "x" + f + "</loginReturn>");
  }();
  // Each level refers twice to the next: 2^25 values from a few dozen elements.
  const std::string leque = [] {
    std::string refs;
    for (int i = 0; i < 25; ++i) {
      const std::string proximo = "#r" + std::to_string(i + 1);
      refs += "<multiRef id=\"r" + std::to_string(i) + "\"><a href=\"" + proximo +
              "\"/><b href=\"" + proximo + "\"/></multiRef>";
    }
    // r0 to r24 each hold two hrefs to the next level, and r25 holds the text that ends the chain.
    refs += "<multiRef id=\"r25\">x</multiRef>";
    return Trocar(Resposta("login", R"(<loginReturn href="#r0"/>)"), "</SOAP-ENV:Body>",
                  refs + "</SOAP-ENV:Body>");
  }();
  struct TCaso {
    std::string Nome;
    TRespostaPlataforma Resposta;
    std::string Esperado;  // a part of the message after "login: "
  };
  // An HTML error page. Its message must quote the status and the start of the body.
  TRespostaPlataforma html502 =
      Xml("<html><head><title>502 Bad Gateway</title></head><body>nginx</body></html>", 502);
  html502.TipoConteudo = "text/html";
  // Each expected fragment is searched for after the "login: " prefix that every message must
  // have.
  const std::vector<TCaso> casos = {
      {"HTML 502", html502, "HTTP 502 Bad Gateway: <html><head><title>502 Bad Gateway"},
      {"500 without a fault", TRespostaPlataforma::Erro500("Internal Server Error"),
       "HTTP 500 Internal Server Error: Internal Server Error"},
      {"not XML", Xml("Serviço indisponível"),
       "a resposta não é um documento SOAP (HTTP 200): Serviço indisponível"},
      {"XML but not SOAP", Xml("<html><body>ok</body></html>"),
       "a resposta não é um documento SOAP (HTTP 200): <html>"},
      {"empty", Xml(""), "a resposta veio vazia (HTTP 200)"},
      {"truncated", Xml(completa.substr(0, completa.size() - 40)), "resposta truncada"},
      {"DOCTYPE with an external entity",
       Xml(Trocar(RespostaLogin("&xxe;"), "?>", "?>" + arquivo.Doctype("SOAP-ENV:Envelope"))),
       "(DOCTYPE), recusada (HTTP 200)"},
      // Refused by name on an error status too, without quoting the answer.
      {"DOCTYPE with HTTP 500",
       Xml(Trocar(Fault("Server", "&xxe;"), "?>", "?>" + arquivo.Doctype("SOAP-ENV:Envelope")),
           500),
       "(DOCTYPE), recusada (HTTP 500)"},
      {"HTML with a DOCTYPE and HTTP 500",
       Xml("<!DOCTYPE html><html><body>Erro interno</body></html>", 500),
       "(DOCTYPE), recusada (HTTP 500)"},
      {"no response element", Xml(Resposta("logout", "<r>1</r>")),
       "a resposta está sem o elemento loginResponse (HTTP 200)"},
      {"href cycle",
       Xml(Trocar(Resposta("login", R"(<loginReturn href="#a"/>)"), "</SOAP-ENV:Body>",
                  R"(<multiRef id="a"><x href="#b"/></multiRef>)"
                  R"(<multiRef id="b"><y href="#a"/></multiRef></SOAP-ENV:Body>)")),
       "referência circular em href=\"#a\""},
      {"href without its id", Xml(Resposta("login", R"(<loginReturn href="#falta"/>)")),
       "href=\"#falta\" sem elemento com esse id"},
      {"too deep", Xml(aninhada), "níveis"},
      {"href fan-out", Xml(leque), "se expandem em valores demais"},
      {"closed connection", TRespostaPlataforma::ConexaoFechada(), "Falha na requisição POST"},
      {"no answer", TRespostaPlataforma::SemResposta(), "Tempo limite esgotado"},
  };
  Soap.Http().SetTimeout(500ms);
  Plataforma.SetRetencao(2s);
  for (const auto& c : casos) {
    Responder({c.Resposta});
    const std::string erro = Erro([&] { Soap.Chamar("login", PartesLogin()); });
    EXPECT_EQ(erro.rfind("login: ", 0), 0u) << c.Nome << ": " << erro;
    EXPECT_NE(erro.find(c.Esperado), std::string::npos) << c.Nome << ": " << erro;
    // Neither the referenced file's text nor the DOCTYPE itself may appear in any message.
    EXPECT_EQ(erro.find(TArquivoSecreto::CONTEUDO), std::string::npos) << c.Nome;
    EXPECT_EQ(erro.find("<!DOCTYPE"), std::string::npos) << c.Nome << ": " << erro;
  }
}

TEST_F(SoapClienteTest, SecretsNeverShowInTheTraceOrInErrors) {
  const std::string chave = "chave-api-secreta-1234";
  const std::string sessao = "sessao-secreta-5678";
  Plataforma.Segredo(chave);
  Plataforma.Segredo(sessao);
  Soap.SetSegredos({chave, sessao});
  std::string trace;
  Soap.SetTrace([&](const std::string& pLinha) { trace += pLinha + "\n"; });

  TRespostaPlataforma html502 = Xml("<html><body>chave " + chave + " recusada</body></html>", 502);
  html502.TipoConteudo = "text/html";
  // Five answers: a login that succeeds, then four that fail while carrying a secret: a fault with
  // the session, an HTML 502 with the key, a non-XML body with the session, and an href named
  // after the session with no matching id.
  Responder({Xml(RespostaLogin(sessao)), Xml(Fault("Client", "Sessão " + sessao + " expirou"), 500),
             html502, Xml("sessão " + sessao + " inválida"),
             Xml(Resposta("catalogProductUpdate", "<result href=\"#" + sessao + "\"/>"))});

  // The caller gets the real session; only what is shown is masked.
  EXPECT_EQ(Soap.Chamar("login", PartesLogin(chave)).Retorno().AsString(), sessao);
  std::vector<std::string> erros;
  const TSoapPartes comSessao = {{"sessionId", TSoapValor::Texto(sessao)}};
  // The four update calls consume the four failing answers in order.
  for (int i = 0; i < 4; ++i)
    erros.push_back(Erro([&] { Soap.Chamar("catalogProductUpdate", comSessao); }));

  // The key really travels in the request body. Masking applies only to what is shown.
  EXPECT_NE(Plataforma.Requisicoes()[0].Corpo.find(chave), std::string::npos);
  EXPECT_NE(trace.find("typens:login"), std::string::npos) << trace;   // the request
  EXPECT_NE(trace.find("loginResponse"), std::string::npos) << trace;  // the answer
  EXPECT_EQ(Plataforma.SegredosExpostos("trace", trace), "");
  for (size_t i = 0; i < erros.size(); ++i) {
    EXPECT_FALSE(erros[i].empty()) << i;
    // Each error must show "***", which proves the secret was in it and was masked, not dropped.
    EXPECT_NE(erros[i].find("***"), std::string::npos) << erros[i];
    EXPECT_EQ(Plataforma.SegredosExpostos("error " + std::to_string(i), erros[i]), "");
  }
  EXPECT_EQ(erros[0], "ESoapFault: Sessão *** expirou");
}

// ---- WSDL ----

TEST(WsdlTest, ReadsTheShopsWsdl) {
  // An address with a port and a path, filled into the template's address.
  const std::string endereco = "http://loja.exemplo:8080/index.php/api/v2_soap/index/";
  const TWsdl w = TWsdl::Ler(WsdlDaLoja(endereco));
  EXPECT_EQ(w.NamespaceAlvo, "urn:Magento");
  EXPECT_EQ(w.Servico, "MagentoService");
  EXPECT_EQ(w.Porta, "Mage_Api_Model_Server_V2_HandlerPort");
  EXPECT_EQ(w.Endereco, endereco);
  EXPECT_EQ(w.Estilo, "rpc");
  // The shop's WSDL gives every one of these operations the same action.
  for (const char* op : {"login", "endSession", "startSession", "resources", "globalFaults"}) {
    ASSERT_EQ(w.SoapActions.count(op), 1u) << op;
    EXPECT_EQ(w.SoapActions.at(op), ACAO) << op;
  }
  // Naming the service and port explicitly must give the same result as the defaults.
  const TWsdl porNome =
      TWsdl::Ler(WsdlDaLoja(endereco), "MagentoService", "Mage_Api_Model_Server_V2_HandlerPort");
  EXPECT_EQ(porNome.Endereco, endereco);
  EXPECT_EQ(porNome.SoapActions, w.SoapActions);
}

// Two services. The first, "Outro", uses the SOAP 1.1 binding. "Pedidos" lists a SOAP 1.2 port
// first and then a port with both a 1.2 and a 1.1 address.
constexpr const char* WSDL_DOIS_SERVICOS = R"(<?xml version="1.0"?>
<wsdl:definitions xmlns:wsdl="http://schemas.xmlsoap.org/wsdl/"
    xmlns:s11="http://schemas.xmlsoap.org/wsdl/soap/"
    xmlns:s12="http://schemas.xmlsoap.org/wsdl/soap12/"
    xmlns:tns="urn:Pedidos" targetNamespace="urn:Pedidos">
  <wsdl:binding name="B12" type="tns:P">
    <s12:binding style="rpc" transport="http://schemas.xmlsoap.org/soap/http"/>
    <wsdl:operation name="Ler"><s12:operation soapAction="urn:Ler12"/></wsdl:operation>
  </wsdl:binding>
  <wsdl:binding name="B11" type="tns:P">
    <s11:binding transport="http://schemas.xmlsoap.org/soap/http"/>
    <wsdl:operation name="Ler"><s11:operation soapAction="urn:Ler"/></wsdl:operation>
    <wsdl:operation name="Gravar"><s11:operation/></wsdl:operation>
  </wsdl:binding>
  <wsdl:service name="Outro">
    <wsdl:port name="X" binding="tns:B11"><s11:address location="http://outro/"/></wsdl:port>
  </wsdl:service>
  <wsdl:service name="Pedidos">
    <wsdl:port name="Soap12" binding="tns:B12">
      <s12:address location="http://pedidos/12"/>
    </wsdl:port>
    <wsdl:port name="Soap" binding="tns:B11">
      <s12:address location="http://pedidos/12"/>
      <s11:address location="http://pedidos/11"/>
    </wsdl:port>
  </wsdl:service>
</wsdl:definitions>)";

TEST(WsdlTest, ChoosesServiceAndPortAndPrefersSoap11) {
  // With no names given, the first service in document order and its port are chosen.
  const TWsdl primeiro = TWsdl::Ler(WSDL_DOIS_SERVICOS);
  EXPECT_EQ(primeiro.Servico, "Outro");
  EXPECT_EQ(primeiro.Endereco, "http://outro/");

  const TWsdl w = TWsdl::Ler(WSDL_DOIS_SERVICOS, "Pedidos", "Soap");
  EXPECT_EQ(w.NamespaceAlvo, "urn:Pedidos");
  EXPECT_EQ(w.Porta, "Soap");
  // A port with both kinds of address yields the SOAP 1.1 location.
  EXPECT_EQ(w.Endereco, "http://pedidos/11");
  EXPECT_EQ(w.Estilo, "document");  // no style given
  // An operation with no soapAction maps to "".
  const std::map<std::string, std::string> acoes = {{"Gravar", ""}, {"Ler", "urn:Ler"}};
  EXPECT_EQ(w.SoapActions, acoes);

  // A service named without a port takes its first port, here the SOAP 1.2 one, with the style and
  // actions of that port's binding.
  const TWsdl so12 = TWsdl::Ler(WSDL_DOIS_SERVICOS, "Pedidos");
  EXPECT_EQ(so12.Porta, "Soap12");
  EXPECT_EQ(so12.Endereco, "http://pedidos/12");
  EXPECT_EQ(so12.Estilo, "rpc");
  EXPECT_EQ(so12.SoapActions.at("Ler"), "urn:Ler12");
}

TEST(WsdlTest, RefusesWhatItCannotUse) {
  const TArquivoSecreto arquivo;
  const std::string loja = WsdlDaLoja("http://loja/");
  struct TCaso {
    std::string Nome, Xml, Servico, Porta, Esperado;
  };
  // The "no service", "no binding" and "no address" cases are made by renaming elements of the
  // shop's WSDL. Renaming the binding leaves the port pointing at a name that no binding has.
  const std::vector<TCaso> casos = {
      {"DOCTYPE with an external entity",
       Trocar(Trocar(loja, "?>", "?>" + arquivo.Doctype("definitions")), "http://loja/", "&xxe;"),
       "", "", "DOCTYPE"},
      {"not XML", "<html><body>Erro 500", "", "", "não é um documento XML válido"},
      {"empty", "  ", "", "", "está vazio"},
      {"not a WSDL", "<schema/>", "", "", "não é um WSDL 1.1"},
      {"no service", Trocar(Trocar(loja, "<service", "<x"), "</service>", "</x>"), "", "",
       "não define nenhum serviço"},
      {"unknown service", loja, "Nenhum", "", "não define o serviço Nenhum"},
      {"unknown port", loja, "", "Nenhuma", "não tem a porta Nenhuma"},
      {"no binding", Trocar(loja, "<binding name=\"Mage", "<binding name=\"Outro"), "", "",
       "não define o binding 'Mage_Api_Model_Server_V2_HandlerBinding'"},
      {"no address", Trocar(loja, "soap:address", "soap:endereco"), "", "", "não tem endereço"},
  };
  for (const auto& c : casos) {
    try {
      TWsdl::Ler(c.Xml, c.Servico, c.Porta);
      ADD_FAILURE() << c.Nome << " was read";
    } catch (const Exception& e) {
      const std::string erro = e.what();
      EXPECT_NE(erro.find(c.Esperado), std::string::npos) << c.Nome << ": " << erro;
      // Whatever the reason for a refusal, the referenced file's text never appears in the
      // message.
      EXPECT_EQ(erro.find(TArquivoSecreto::CONTEUDO), std::string::npos) << c.Nome;
    }
  }
}

TEST_F(SoapClienteTest, LoadsTheWsdlOverItsOwnConnection) {
  const std::string endereco = Plataforma.Endereco() + "soap";
  Plataforma.Rota("GET", "/wsdl", [&](const TRequisicaoRecebida&) {
    TRespostaPlataforma r = Xml(WsdlDaLoja(endereco));
    return r;
  });
  Responder({Xml(RespostaLogin("s"))});
  TSoapCliente cliente;
  // CarregarWsdl fetches and reads the WSDL with a GET. The login afterwards must reuse that
  // connection, as the port check below shows.
  cliente.CarregarWsdl(Plataforma.Endereco() + "wsdl");
  EXPECT_EQ(cliente.Wsdl().Endereco, endereco);
  EXPECT_EQ(cliente.Wsdl().NamespaceAlvo, NS);
  EXPECT_EQ(cliente.Wsdl().SoapActions.at("login"), ACAO);
  EXPECT_EQ(cliente.Chamar("login", PartesLogin()).Retorno().AsString(), "s");

  const auto vistas = Plataforma.Requisicoes();
  ASSERT_EQ(vistas.size(), 2u);
  EXPECT_EQ(vistas[0].Metodo, "GET");
  // The WSDL GET carries no SOAPAction; only the POST does.
  EXPECT_EQ(vistas[0].Cabecalho("SOAPAction"), "");
  EXPECT_EQ(vistas[1].Cabecalho("SOAPAction"), std::string("\"") + ACAO + "\"");
  EXPECT_EQ(vistas[1].PortaRemota, vistas[0].PortaRemota);
}

TEST_F(SoapClienteTest, WsdlLoadFailuresNameTheAddress) {
  const TArquivoSecreto arquivo;
  // The token sits in the query string. The messages must show it as "?token=***" in the URL they
  // name.
  const std::string segredo = "token-do-wsdl-9876";
  Plataforma.Segredo(segredo);
  Plataforma.Rota("GET", "/doctype", [&](const TRequisicaoRecebida&) {
    return Xml(Trocar(WsdlDaLoja("&xxe;"), "?>", "?>" + arquivo.Doctype("definitions")));
  });
  Plataforma.Rota("GET", "/html", [](const TRequisicaoRecebida&) {
    return Xml("<html><body>Manutenção</body></html>");
  });
  struct TCaso {
    std::string Caminho, Esperado;
  };
  // "nada" has no route and answers 404. "doctype" serves a WSDL with an entity, and "html" serves
  // XML that is not a WSDL.
  const std::vector<TCaso> casos = {
      {"nada", "Erro HTTP 404"}, {"doctype", "DOCTYPE"}, {"html", "não é um WSDL 1.1"}};
  for (const auto& c : casos) {
    TSoapCliente cliente;
    cliente.SetSegredos({segredo});
    const std::string url = Plataforma.Endereco() + c.Caminho + "?token=" + segredo;
    const std::string erro = Erro([&] { cliente.CarregarWsdl(url); });
    const std::string inicio =
        "Não foi possível ler o WSDL em " + Plataforma.Endereco() + c.Caminho + "?token=***: ";
    EXPECT_EQ(erro.rfind(inicio, 0), 0u) << erro;
    EXPECT_NE(erro.find(c.Esperado), std::string::npos) << erro;
    EXPECT_EQ(erro.find(TArquivoSecreto::CONTEUDO), std::string::npos) << erro;
    EXPECT_EQ(Plataforma.SegredosExpostos(c.Caminho, erro), "");
  }
  TSoapCliente semServidor;
  const std::string erro = Erro([&] { semServidor.CarregarWsdl("http://127.0.0.1:1/wsdl"); });
  EXPECT_EQ(erro.rfind("Não foi possível ler o WSDL em http://127.0.0.1:1/wsdl: ", 0), 0u) << erro;
}

// ---- numbers ----

TEST(SoapNumerosTest, TextsAreTheSameUnderABrazilianLocale) {
  TLocaleBrasil locale;
  ASSERT_TRUE(locale.Ok()) << "pt_BR.UTF-8 is not installed";
  struct TCaso {
    double Valor;
    std::string Mascara, Esperado;
  };
  // "0" marks a required digit and "#" an optional one. The text always uses '.', whatever the
  // locale, and never groups thousands.
  const std::vector<TCaso> casos = {
      {10, "##0.###", "10"},
      {10.5, "##0.###", "10.5"},
      {19.9, "##0.00", "19.90"},
      {1.5, "####0.0000", "1.5000"},
      {1234.5, "##0.###", "1234.5"},  // no grouping
      {0, "##0.00", "0.00"},
      {0, "0.###", "0"},
      {0.5, "0.###", "0.5"},
      // Half away from zero on the shortest text, not on the binary value.
      {2.345, "##0.00", "2.35"},
      {1.005, "##0.00", "1.01"},
      {-2.345, "##0.00", "-2.35"},
      {0.0005, "##0.###", "0.001"},
      {2.0004, "##0.###", "2"},
      {0.1 + 0.2, "##0.###", "0.3"},
      {9.9995, "##0.###", "10"},
      {99.995, "##0.00", "100.00"},
      {123.45675, "####0.0000", "123.4568"},
      // Never "-0".
      {-0.0004, "##0.###", "0"},
      {-0.0, "##0.00", "0.00"},
      {-0.004, "##0.00", "0.00"},
      {-1.5, "##0.00", "-1.50"},
      {1e15, "##0.00", "1000000000000000.00"},
      {1e15, "##0.###", "1000000000000000"},
      {1e21, "0.###", "1000000000000000000000"},
      {123456789.125, "0.###", "123456789.125"},
      {1e-7, "####0.0000", "0.0000"},
      {5e-324, "##0.###", "0"},
  };
  for (const auto& c : casos)
    EXPECT_EQ(FormatarNumeroSoap(c.Valor, c.Mascara), c.Esperado) << c.Valor << " " << c.Mascara;

  // Thousands are grouped with '.', the decimal separator is ',' and there are always three
  // places. For example, 1234567 gives "1.234.567,000", and 999.9995 rounds up into a new group as
  // "1.000,000".
  const std::vector<std::pair<double, std::string>> br = {
      {1234.5, "1.234,500"}, {-0.5, "-0,500"},   {1234567, "1.234.567,000"},
      {0, "0,000"},          {-0.0004, "0,000"}, {999.9995, "1.000,000"},
      {12.3456, "12,346"},   {100, "100,000"},   {-1234.5678, "-1.234,568"},
      {0.0005, "0,001"},     {2.0, "2,000"},
  };
  for (const auto& [valor, esperado] : br)
    EXPECT_EQ(FormatarNumeroBR3Casas(valor), esperado) << valor;

  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // NaN and both infinities raise in both formatters instead of producing text.
  for (double v : {nan, inf, -inf}) {
    EXPECT_THROW(FormatarNumeroSoap(v, "##0.00"), Exception) << v;
    EXPECT_THROW(FormatarNumeroBR3Casas(v), Exception) << v;
  }
  // Refused masks: grouping commas, empty text, letters, two dots and text before the digits.
  for (const char* m : {"#,##0.00", "", "0.0a", "0..0", "R$ 0.00"})
    EXPECT_THROW(FormatarNumeroSoap(1, m), Exception) << m;
}

}  // namespace
