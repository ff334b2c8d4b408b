// The Magento 1 SOAP stand-in itself: the merged WSDL of each edition, the contract checks,
// the session, scripted answers and their envelopes. Requests are raw envelopes over
// THttpClient, so these tests do not lean on the SOAP layer they later check.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "common/uHttpClient.h"
#include "uPlataformaSoapSimulada.h"

namespace {

// The SOAP 1.1 envelope namespace. Conteudo requires every answer to declare it under the SOAP-ENV
// prefix, and the "envelope namespace (SOAP 1.2)" case sends a different one to be refused.
constexpr const char* NS_ENV = "http://schemas.xmlsoap.org/soap/envelope/";
// The SOAPAction that the two standard editions bind every operation to ("urn:" + handler +
// "Action"). On Magento19Br the handler name is empty, so that edition expects "urn:Action" and
// refuses this value.
constexpr const char* ACAO = "urn:Mage_Api_Model_Server_V2_HandlerAction";

// Replaces every occurrence, left to right. After each replacement the search resumes past the
// inserted text, so a replacement that contains pDe is not scanned again. For example,
// Trocar("a{S}b{S}", "{S}", "xy") gives "axybxy".
std::string Trocar(std::string pTexto, const std::string& pDe, const std::string& pPara) {
  for (size_t at = 0; (at = pTexto.find(pDe, at)) != std::string::npos; at += pPara.size())
    pTexto.replace(at, pDe.size(), pPara);
  return pTexto;
}

// An rpc/encoded request as PHP's SoapClient writes it.
std::string Envelope(const std::string& pOperacao, const std::string& pPartes,
                     const std::string& pNsEnvelope = NS_ENV,
                     const std::string& pNsServico = "urn:Magento") {
  // pPartes is spliced in as raw markup between the operation's tags. The two namespace parameters
  // can be overridden, so a case can send a SOAP 1.2 envelope or put the operation in a namespace
  // other than urn:Magento while the rest of the request stays valid.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"" +
         pNsEnvelope + "\" xmlns:ns1=\"" + pNsServico +
         "\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\""
         " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
         " xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\""
         " SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">"
         "<SOAP-ENV:Body><ns1:" +
         pOperacao + ">" + pPartes + "</ns1:" + pOperacao + "></SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

// pValor goes in unescaped. Callers must pass well-formed content, and an entity reference such as
// "&x;" reaches the server exactly as written.
std::string Parte(const std::string& pNome, const std::string& pTipo, const std::string& pValor) {
  return "<" + pNome + " xsi:type=\"" + pTipo + "\">" + pValor + "</" + pNome + ">";
}

// A SOAP-encoded string array whose arrayType count, 2, matches its two typed items. The contract
// cases break that agreement by editing this text with Trocar.
const std::string SORT_BY =
    "<available_sort_by SOAP-ENC:arrayType=\"xsd:string[2]\" xsi:type=\"ns1:ArrayOfString\">"
    "<item xsi:type=\"xsd:string\">position</item><item xsi:type=\"xsd:string\">name</item>"
    "</available_sort_by>";
// include_in_menu is a member sent without xsi:type. The valid cases pass with it, so untyped
// members inside a struct are accepted, while an untyped top-level part is refused.
const std::string DADOS = Parte("name", "xsd:string", "Ferramentas") +
                          Parte("is_active", "xsd:int", "1") + SORT_BY +
                          "<include_in_menu>1</include_in_menu>";

// catalogCategoryUpdate's parts, "{S}" standing for the session.
std::string AtualizaCategoria(const std::string& pDados = DADOS,
                              const std::string& pCategoria = Parte("categoryId", "xsd:int",
                                                                    "12")) {
  // The parts follow the order the WSDL declares: sessionId, categoryId, categoryData, then a nil
  // storeView. The defaults give a request that passes every check, and each contract case changes
  // only one piece of it.
  return Parte("sessionId", "xsd:string", "{S}") + pCategoria +
         Parte("categoryData", "ns1:catalogCategoryEntityCreate", pDados) +
         "<storeView xsi:nil=\"true\"/>";
}

// Posts with that SOAPAction (none when empty) and returns the answer whatever its status.
THttpResponse Enviar(const TPlataformaSoapSimulada& pLoja, const std::string& pCorpo,
                     const std::optional<std::string>& pAcao) {
  // Each call gets a new client, so no header or connection carries over from one case to the
  // next.
  THttpClient http;
  // Passing std::nullopt leaves the header out entirely, which is what the "no SOAPAction" case
  // relies on.
  if (pAcao) http.SetRequestHeader("SOAPAction", *pAcao);
  // Post throws EHttpError for a non-success status. A SOAP Fault arrives with status 500, so it
  // has to be caught here for the test to read its body.
  try {
    return http.Post(pLoja.Endereco(), pCorpo, "text/xml; charset=utf-8");
  } catch (const EHttpError& e) {
    // Only Status errors carry a response. Closed connections and timeouts are rethrown, which is
    // what FaultsAndTransportFailuresGoOutAsScripted expects from EXPECT_THROW.
    if (e.Kind() != THttpErrorKind::Status) throw;
    return e.Response();
  }
}

// The Body's first element of an answer, by local name below Envelope/Body.
pugi::xml_node Conteudo(pugi::xml_document& pDoc, const std::string& pXml) {
  // EXPECT rather than ASSERT is used because the function returns a value. When parsing fails,
  // the failure is recorded and the pugixml null nodes that follow give empty names and values
  // instead of crashing.
  const pugi::xml_parse_result r = pDoc.load_string(pXml.c_str());
  EXPECT_TRUE(r) << r.description() << "\n" << pXml;
  const pugi::xml_node envelope = pDoc.document_element();
  // The prefixes are compared literally: answers must use SOAP-ENV and must bind it to NS_ENV.
  // Requests, by contrast, may use any prefixes.
  EXPECT_STREQ(envelope.name(), "SOAP-ENV:Envelope");
  EXPECT_STREQ(envelope.attribute("xmlns:SOAP-ENV").value(), NS_ENV);
  // Returns either the Fault element or the operation's response element. It is a null node when
  // the Body is empty or missing.
  return envelope.child("SOAP-ENV:Body").first_child();
}

// The faultcode and faultstring texts of a SOAP Fault, as written.
struct TFault {
  std::string Codigo, Mensagem;
};

// Fails the test if the Body's element is not a Fault. child_value gives "" for a missing
// faultcode or faultstring.
TFault LerFault(const std::string& pXml) {
  pugi::xml_document doc;
  const pugi::xml_node fault = Conteudo(doc, pXml);
  EXPECT_STREQ(fault.name(), "SOAP-ENV:Fault") << pXml;
  return {fault.child_value("faultcode"), fault.child_value("faultstring")};
}

// Returns the first pTag child whose name attribute equals pNome, or a null node. Calls chained on
// a null node stay null, so a missing definition makes the callers give empty results.
pugi::xml_node PorNome(pugi::xml_node pPai, const char* pTag, const std::string& pNome) {
  return pPai.find_child_by_attribute(pTag, "name", pNome.c_str());
}

// Goes from the portType operation to its input message name, drops the namespace prefix, and then
// lists that message's parts in document order.
std::vector<std::string> PartesDeEntrada(pugi::xml_node pDefinicoes, const std::string& pOp) {
  std::string mensagem = PorNome(pDefinicoes.child("portType"), "operation", pOp)
                             .child("input")
                             .attribute("message")
                             .value();
  // When there is no ':', find returns npos and npos + 1 wraps to 0, so the whole name is kept.
  // For "typens:X" the result is "X".
  mensagem = mensagem.substr(mensagem.find(':') + 1);
  std::vector<std::string> nomes;
  for (pugi::xml_node p : PorNome(pDefinicoes, "message", mensagem).children("part"))
    nomes.push_back(p.attribute("name").value());
  return nomes;
}

// Looks for pMembro among the <all> elements of the named complexType in types/schema. It is false
// when either the type or the member is absent.
bool TemMembro(pugi::xml_node pDefinicoes, const std::string& pTipo, const std::string& pMembro) {
  const pugi::xml_node tipo =
      PorNome(pDefinicoes.child("types").child("schema"), "complexType", pTipo);
  return bool(PorNome(tipo.child("all"), "element", pMembro));
}

// The WSDL is fetched over HTTP, just as a client would fetch it, and is then checked structurally
// for each of the three editions.
TEST(PlataformaSoapSimulada, ServesEachEditionsWsdlMergedFromItsModules) {
  // Handler builds the port, binding and portType names and the SOAPAction. MultiUpdate and
  // CamposBr say whether catalogProductMultiUpdate and the Brazilian order fields must be present.
  struct TCaso {
    TEdicaoMagento Edicao;
    const char* Handler;
    const char* Identificador;  // catalogProductInfo's last part
    bool MultiUpdate, CamposBr;
  };
  // With Magento19Br's empty Handler, the expected names come out as "Port", "typens:Binding",
  // "PortType" and the action "urn:Action".
  const TCaso casos[] = {
      {TEdicaoMagento::Magento17, "Mage_Api_Model_Server_V2_Handler", "productIdentifierType",
       false, false},
      {TEdicaoMagento::Magento19, "Mage_Api_Model_Server_V2_Handler", "identifierType", true,
       false},
      {TEdicaoMagento::Magento19Br, "", "identifierType", true, true},
  };
  for (const TCaso& caso : casos) {
    TPlataformaSoapSimulada loja(caso.Edicao);
    SCOPED_TRACE(caso.Identificador + std::string(" ") + caso.Handler);
    THttpClient http;
    // A plain GET of the ?wsdl address. It must be served as text/xml, with the same text Wsdl()
    // returns and with no "{{var" text left in it.
    const THttpResponse resposta = http.Get(loja.EnderecoWsdl());
    EXPECT_NE(resposta.Header("Content-Type").find("text/xml"), std::string::npos);
    EXPECT_EQ(resposta.Body, loja.Wsdl());
    EXPECT_EQ(resposta.Body.find("{{var"), std::string::npos);

    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(resposta.Body.c_str()));
    const pugi::xml_node definicoes = doc.document_element();
    EXPECT_STREQ(definicoes.attribute("targetNamespace").value(), "urn:Magento");
    EXPECT_STREQ(definicoes.attribute("name").value(), "Magento");
    const std::string handler = caso.Handler;
    // Merging several modules must still produce exactly one service, one portType and one
    // binding. These are gathered so that duplicates would show up in the counts.
    std::vector<pugi::xml_node> servicos, portTypes, bindings;
    for (pugi::xml_node n : definicoes.children("service")) servicos.push_back(n);
    for (pugi::xml_node n : definicoes.children("portType")) portTypes.push_back(n);
    for (pugi::xml_node n : definicoes.children("binding")) bindings.push_back(n);
    ASSERT_EQ(servicos.size(), 1u);
    ASSERT_EQ(portTypes.size(), 1u);
    ASSERT_EQ(bindings.size(), 1u);
    EXPECT_STREQ(servicos[0].attribute("name").value(), "MagentoService");
    const pugi::xml_node porta = servicos[0].child("port");
    EXPECT_EQ(porta.attribute("name").value(), handler + "Port");
    EXPECT_EQ(porta.attribute("binding").value(), "typens:" + handler + "Binding");
    EXPECT_EQ(porta.child("soap:address").attribute("location").value(), loja.Endereco());
    EXPECT_EQ(portTypes[0].attribute("name").value(), handler + "PortType");
    EXPECT_EQ(bindings[0].attribute("type").value(), "typens:" + handler + "PortType");

    // Every module is in, each name once, and every operation is bound with the action.
    std::set<std::string> operacoes;
    // insert().second is false for a name already seen, so an operation declared by two modules
    // fails here and is named in the message.
    for (pugi::xml_node o : portTypes[0].children("operation"))
      EXPECT_TRUE(operacoes.insert(o.attribute("name").value()).second)
          << o.attribute("name").value();
    // A sample of operations taken from different modules. Each one must appear exactly once.
    for (const char* op : {"login", "endSession", "catalogCategoryCreate", "catalogCategoryUpdate",
                           "catalogProductUpdate", "catalogInventoryStockItemUpdate",
                           "salesOrderList", "salesOrderInfo", "customerCustomerInfo"})
      EXPECT_EQ(operacoes.count(op), 1u) << op;
    // Every binding operation must carry the edition's action. Equal counts show the binding has
    // as many operations as there are distinct portType operations.
    size_t vinculadas = 0;
    for (pugi::xml_node o : bindings[0].children("operation")) {
      ++vinculadas;
      EXPECT_EQ(o.child("soap:operation").attribute("soapAction").value(),
                "urn:" + handler + "Action")
          << o.attribute("name").value();
    }
    EXPECT_EQ(vinculadas, operacoes.size());
    // Complex types and messages that several modules contribute must also stay unique by name
    // once merged.
    std::set<std::string> tipos;
    for (pugi::xml_node t : definicoes.child("types").child("schema").children("complexType"))
      EXPECT_TRUE(tipos.insert(t.attribute("name").value()).second) << t.attribute("name").value();
    std::set<std::string> mensagens;
    for (pugi::xml_node m : definicoes.children("message"))
      EXPECT_TRUE(mensagens.insert(m.attribute("name").value()).second)
          << m.attribute("name").value();

    // What tells the editions apart.
    EXPECT_EQ(PartesDeEntrada(definicoes, "catalogProductInfo").back(), caso.Identificador);
    // Only the 1.9 editions declare catalogProductMultiUpdate.
    EXPECT_EQ(operacoes.count("catalogProductMultiUpdate"), caso.MultiUpdate ? 1u : 0u);
    // The CPF, CNPJ and installment members exist only in the Brazilian edition. increment_id is
    // present in every edition.
    EXPECT_EQ(TemMembro(definicoes, "salesOrderEntity", "customer_cpf"), caso.CamposBr);
    EXPECT_EQ(TemMembro(definicoes, "salesOrderEntity", "customer_cnpj"), caso.CamposBr);
    EXPECT_EQ(TemMembro(definicoes, "salesOrderPaymentEntity", "cc_installments"), caso.CamposBr);
    // increment_id is checked as a member that every edition's salesOrderEntity has, whatever its
    // CamposBr.
    EXPECT_TRUE(TemMembro(definicoes, "salesOrderEntity", "increment_id"));
    // A module adds members to another module's struct: the stock module's stock_data
    // joins the catalogue's product entity, which keeps its own members.
    EXPECT_TRUE(TemMembro(definicoes, "catalogProductCreateEntity", "stock_data"));
    // Merging keeps the catalogue's own members alongside the one the stock module adds, so
    // neither module's members are lost.
    EXPECT_TRUE(TemMembro(definicoes, "catalogProductCreateEntity", "name"));
    // category_ids is checked as a further member the catalogue module itself declares.
    EXPECT_TRUE(TemMembro(definicoes, "catalogProductCreateEntity", "category_ids"));
  }
}

// Each case breaks exactly one rule. It must produce a single recorded violation, a 500 Client
// fault that quotes that violation, and no recorded call.
TEST(PlataformaSoapSimulada, RecordsAndRefusesEachBreachOfTheContract) {
  struct TCaso {
    const char* Nome;
    TEdicaoMagento Edicao;
    std::string Corpo;  // "{S}": the session
    std::optional<std::string> Acao;
    const char* Linha;  // the violation starts with it
  };
  // Strips the xsi:type from the second array item only, so the violation points at index [1].
  // Indexes are zero-based.
  const std::string dadosSemTipo =
      Trocar(DADOS, "<item xsi:type=\"xsd:string\">name</item>", "<item>name</item>");
  // Every case except the ones named for SOAPAction sends ACAO. Store 7's edition is used only
  // where the action itself is the breach.
  const TCaso casos[] = {
      {"part order", TEdicaoMagento::Magento19,
       Envelope("catalogCategoryUpdate",
                Parte("categoryId", "xsd:int", "12") + Parte("sessionId", "xsd:string", "{S}") +
                    Parte("categoryData", "ns1:catalogCategoryEntityCreate", DADOS) +
                    "<storeView xsi:nil=\"true\"/>"),
       ACAO, "catalogCategoryUpdate: parte 1 é 'categoryId', esperada 'sessionId'"},
      {"missing part", TEdicaoMagento::Magento19,
       Envelope("catalogCategoryUpdate",
                Trocar(AtualizaCategoria(), "<storeView xsi:nil=\"true\"/>", "")),
       ACAO, "catalogCategoryUpdate: falta a parte 'storeView'"},
      {"part xsi:type", TEdicaoMagento::Magento19,
       Envelope("catalogCategoryUpdate",
                AtualizaCategoria(DADOS, Parte("categoryId", "xsd:string", "12"))),
       ACAO, "catalogCategoryUpdate: categoryId: xsi:type 'xsd:string', declarado xsd:int"},
      {"part without xsi:type", TEdicaoMagento::Magento19,
       Envelope("catalogCategoryUpdate", AtualizaCategoria(DADOS, "<categoryId>12</categoryId>")),
       ACAO, "catalogCategoryUpdate: categoryId: sem xsi:type"},
      {"grouped number for an int", TEdicaoMagento::Magento19,
       Envelope("catalogCategoryUpdate",
                AtualizaCategoria(DADOS, Parte("categoryId", "xsd:int", "1.234"))),
       ACAO, "catalogCategoryUpdate: categoryId: '1.234' não é um xsd:int"},
      {"unknown member", TEdicaoMagento::Magento19,
       Envelope("catalogCategoryUpdate",
                AtualizaCategoria(DADOS + Parte("nome", "xsd:string", "x"))),
       ACAO,
       "catalogCategoryUpdate: categoryData: membro 'nome' não existe em "
       "typens:catalogCategoryEntityCreate"},
      {"member xsi:type", TEdicaoMagento::Magento19,
       Envelope("catalogCategoryUpdate",
                AtualizaCategoria(Trocar(DADOS, Parte("is_active", "xsd:int", "1"),
                                         Parte("is_active", "xsd:string", "1")))),
       ACAO,
       "catalogCategoryUpdate: categoryData.is_active: xsi:type 'xsd:string', declarado xsd:int"},
      {"array without arrayType", TEdicaoMagento::Magento19,
       Envelope("catalogCategoryUpdate",
                AtualizaCategoria(Trocar(DADOS, " SOAP-ENC:arrayType=\"xsd:string[2]\"", ""))),
       ACAO,
       "catalogCategoryUpdate: categoryData.available_sort_by: lista typens:ArrayOfString sem "
       "SOAP-ENC:arrayType"},
      {"arrayType count", TEdicaoMagento::Magento19,
       Envelope("catalogCategoryUpdate",
                AtualizaCategoria(Trocar(DADOS, "xsd:string[2]", "xsd:string[3]"))),
       ACAO,
       "catalogCategoryUpdate: categoryData.available_sort_by: arrayType 'xsd:string[3]' com 2 "
       "itens"},
      {"arrayType item type", TEdicaoMagento::Magento19,
       Envelope("catalogCategoryUpdate",
                AtualizaCategoria(Trocar(DADOS, "xsd:string[2]", "xsd:int[2]"))),
       ACAO,
       "catalogCategoryUpdate: categoryData.available_sort_by: arrayType 'xsd:int[2]', itens "
       "declarados xsd:string"},
      {"untyped array item", TEdicaoMagento::Magento19,
       Envelope("catalogCategoryUpdate", AtualizaCategoria(dadosSemTipo)), ACAO,
       "catalogCategoryUpdate: categoryData.available_sort_by[1]: sem xsi:type"},
      {"unknown operation", TEdicaoMagento::Magento19,
       Envelope("catalogCategoryCriar", AtualizaCategoria()), ACAO,
       "catalogCategoryCriar: operação desconhecida"},
      {"body namespace", TEdicaoMagento::Magento19,
       Envelope("catalogCategoryUpdate", AtualizaCategoria(), NS_ENV, "urn:Magento2"), ACAO,
       "catalogCategoryUpdate: operação no namespace 'urn:Magento2'"},
      {"envelope namespace (SOAP 1.2)", TEdicaoMagento::Magento19,
       Envelope("catalogCategoryUpdate", AtualizaCategoria(),
                "http://www.w3.org/2003/05/soap-envelope"),
       ACAO,
       "catalogCategoryUpdate: Envelope no namespace 'http://www.w3.org/2003/05/soap-envelope'"},
      {"SOAPAction of the standard shop on store 7", TEdicaoMagento::Magento19Br,
       Envelope("catalogCategoryUpdate", AtualizaCategoria()), ACAO,
       "catalogCategoryUpdate: SOAPAction 'urn:Mage_Api_Model_Server_V2_HandlerAction', "
       "esperado 'urn:Action'"},
      {"no SOAPAction", TEdicaoMagento::Magento19,
       Envelope("catalogCategoryUpdate", AtualizaCategoria()), std::nullopt,
       "catalogCategoryUpdate: SOAPAction ''"},
      {"1.9 argument names on 1.7", TEdicaoMagento::Magento17,
       Envelope("catalogProductInfo",
                Parte("sessionId", "xsd:string", "{S}") + Parte("productId", "xsd:string", "7") +
                    "<storeView xsi:nil=\"true\"/><attributes xsi:nil=\"true\"/>" +
                    Parte("identifierType", "xsd:string", "sku")),
       ACAO,
       "catalogProductInfo: parte 2 é 'productId', esperada 'product'; parte 5 é "
       "'identifierType', esperada 'productIdentifierType'"},
      {"document type declaration", TEdicaoMagento::Magento19,
       Trocar(Envelope("login",
                       Parte("username", "xsd:string", "&x;") + Parte("apiKey", "xsd:string", "k")),
              "<SOAP-ENV:Envelope",
              "<!DOCTYPE e [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><SOAP-ENV:Envelope"),
       ACAO, "(sem operação): o envelope traz uma declaração de tipo de documento"},
      {"not XML", TEdicaoMagento::Magento19, "login=u&apiKey=k", ACAO,
       "(sem operação): o corpo não é XML"},
  };
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    TPlataformaSoapSimulada loja(caso.Edicao);
    // A generator is registered, so a compliant request would succeed. The refusal therefore comes
    // from the contract check and not from the "no answer configured" fault.
    loja.Gerador("catalogCategoryUpdate", [](const TChamadaSoap&) {
      return TRespostaSoap::Retorno(TSoapValor::Booleano(true));
    });
    // Puts the issued session in place of "{S}", so that the session check is not what refuses the
    // request.
    const THttpResponse resposta =
        Enviar(loja, Trocar(caso.Corpo, "{S}", loja.Sessao()), caso.Acao);

    EXPECT_EQ(resposta.StatusCode, 500);
    EXPECT_NE(resposta.Header("Content-Type").find("text/xml"), std::string::npos);
    const std::vector<std::string> violacoes = loja.Violacoes();
    ASSERT_EQ(violacoes.size(), 1u);
    // Only the start of the violation is compared. The 1.7 case shows that several breaches of one
    // request are joined into a single line with "; ".
    EXPECT_EQ(violacoes[0].substr(0, std::string(caso.Linha).size()), caso.Linha) << violacoes[0];
    const TFault fault = LerFault(resposta.Body);
    EXPECT_EQ(fault.Codigo, "SOAP-ENV:Client");
    // The faultstring is the recorded violation with "Contrato violado: " in front of it.
    EXPECT_EQ(fault.Mensagem, "Contrato violado: " + violacoes[0]);
    // A refused request is recorded neither as a call nor as an operation.
    // LoginIssuesTheSessionThatEveryOtherCallMustCarry shows that calls refused by a business
    // fault are still counted.
    EXPECT_TRUE(loja.Chamadas().empty());
    EXPECT_TRUE(loja.Operacoes().empty());
  }
}

// A request that passes every check is answered and recorded as a parsed argument tree.
TEST(PlataformaSoapSimulada, RecordsAValidCallWithItsArgumentTree) {
  TPlataformaSoapSimulada loja(TEdicaoMagento::Magento19);
  loja.Gerador("catalogCategoryUpdate", [](const TChamadaSoap&) {
    return TRespostaSoap::Retorno(TSoapValor::Booleano(true));
  });
  // Other prefixes than the stand-in's own: types are compared by namespace, not by prefix.
  const std::string corpo =
      "<e:Envelope xmlns:e=\"http://schemas.xmlsoap.org/soap/envelope/\" "
      "xmlns:i=\"http://www.w3.org/2001/XMLSchema-instance\" "
      "xmlns:s=\"http://www.w3.org/2001/XMLSchema\" "
      "xmlns:enc=\"http://schemas.xmlsoap.org/soap/encoding/\"><e:Body>"
      "<m:catalogCategoryUpdate xmlns:m=\"urn:Magento\">"
      "<sessionId i:type=\"s:string\">" +
      loja.Sessao() +
      "</sessionId><categoryId i:type=\"s:int\"> 12 </categoryId>"
      "<categoryData i:type=\"m:catalogCategoryEntityCreate\">"
      "<name i:type=\"s:string\">Ferramentas &amp; Cia</name><is_active>1</is_active>"
      "<available_sort_by enc:arrayType=\"s:string[2]\" i:type=\"m:ArrayOfString\">"
      "<item i:type=\"s:string\">position</item><item i:type=\"s:string\">name</item>"
      "</available_sort_by></categoryData><storeView i:nil=\"true\"/>"
      "</m:catalogCategoryUpdate></e:Body></e:Envelope>";
  // The SOAPAction is sent in quotes, the form HTTP clients usually use. It is accepted and then
  // recorded exactly as sent.
  const std::string acao = std::string("\"") + ACAO + "\"";
  const THttpResponse resposta = Enviar(loja, corpo, acao);

  // The answer follows the WSDL: a catalogCategoryUpdateResponse in urn:Magento whose return part
  // is typed xsd:boolean.
  EXPECT_EQ(resposta.StatusCode, 200);
  EXPECT_TRUE(loja.Violacoes().empty()) << loja.Violacoes().front();
  pugi::xml_document doc;
  const pugi::xml_node retorno = Conteudo(doc, resposta.Body);
  EXPECT_STREQ(retorno.name(), "ns1:catalogCategoryUpdateResponse");
  EXPECT_STREQ(doc.document_element().attribute("xmlns:ns1").value(), "urn:Magento");
  EXPECT_STREQ(retorno.child("id").attribute("xsi:type").value(), "xsd:boolean");
  EXPECT_STREQ(retorno.child_value("id"), "true");

  // One call and one operation are recorded for the single request.
  const auto chamadas = loja.Chamadas();
  ASSERT_EQ(chamadas.size(), 1u);
  EXPECT_EQ(loja.Operacoes(), std::vector<std::string>{"catalogCategoryUpdate"});
  const TChamadaSoap& c = chamadas[0];
  EXPECT_EQ(c.Operacao, "catalogCategoryUpdate");
  EXPECT_EQ(c.SoapAction, acao);
  // The envelope is kept byte for byte, so tests can search it for text that should not be there.
  EXPECT_EQ(c.Envelope, corpo);
  std::vector<std::string> partes;
  // Filhos keeps the parts in the order they were sent.
  for (const auto& [nome, valor] : c.Argumentos.Filhos()) partes.push_back(nome);
  EXPECT_EQ(partes,
            (std::vector<std::string>{"sessionId", "categoryId", "categoryData", "storeView"}));
  EXPECT_EQ(c.Argumentos.Campo("sessionId")->AsString(), loja.Sessao());
  // The padded " 12 " is read as the integer 12, and the declared type is reported with the xsd
  // prefix.
  const TSoapValor& categoria = *c.Argumentos.Campo("categoryId");
  EXPECT_EQ(categoria.TipoXsd(), "xsd:int");
  EXPECT_EQ(categoria.AsInteger(), 12);
  const TSoapValor& dados = *c.Argumentos.Campo("categoryData");
  EXPECT_EQ(dados.Tipo(), TSoapValor::TTipo::Estrutura);
  EXPECT_EQ(dados.TipoXsd(), "typens:catalogCategoryEntityCreate");
  // The &amp; entity is decoded in the recorded value.
  EXPECT_EQ(dados.Campo("name")->AsString(), "Ferramentas & Cia");
  EXPECT_EQ(dados.Campo("is_active")->TipoXsd(), "xsd:int");  // as declared, though untyped
  // The encoded array is recorded as a list with its declared type and item type, and its items
  // stay in their sent order.
  const TSoapValor& ordem = *dados.Campo("available_sort_by");
  EXPECT_EQ(ordem.Tipo(), TSoapValor::TTipo::Lista);
  EXPECT_EQ(ordem.TipoXsd(), "typens:ArrayOfString");
  EXPECT_EQ(ordem.TipoItem(), "xsd:string");
  ASSERT_EQ(ordem.Filhos().size(), 2u);
  EXPECT_EQ(ordem.Filhos()[1].second.AsString(), "name");
  // The nil storeView is recorded as a null value, not as an empty string.
  EXPECT_TRUE(c.Argumentos.Campo("storeView")->EhNulo());
}

// The same login and endSession rules are checked on all three editions, each with its own
// SOAPAction.
TEST(PlataformaSoapSimulada, LoginIssuesTheSessionThatEveryOtherCallMustCarry) {
  const std::pair<TEdicaoMagento, const char*> edicoes[] = {
      {TEdicaoMagento::Magento17, "1.7"},
      {TEdicaoMagento::Magento19, "1.9"},
      {TEdicaoMagento::Magento19Br, "1.9 Br"}};
  for (const auto& [edicao, nomeEdicao] : edicoes) {
    SCOPED_TRACE(nomeEdicao);
    TPlataformaSoapSimulada loja(edicao);
    // Magento19Br binds its operations to "urn:Action" and refuses ACAO, as
    // ServesEachEditionsWsdlMergedFromItsModules and the contract cases show.
    const std::string acao =
        edicao == TEdicaoMagento::Magento19Br ? std::string("urn:Action") : std::string(ACAO);
    // Once credentials are set, login succeeds only with this user and key.
    loja.Credenciais("integracao", "chave-api-1");
    auto login = [&](const std::string& pChave) {
      return Enviar(loja,
                    Envelope("login", Parte("username", "xsd:string", "integracao") +
                                          Parte("apiKey", "xsd:string", pChave)),
                    acao);
    };
    auto encerrar = [&](const std::string& pSessao) {
      return Enviar(loja, Envelope("endSession", Parte("sessionId", "xsd:string", pSessao)), acao);
    };

    // A wrong key gets fault code "2" with status 500, and the session stays the same.
    const THttpResponse negado = login("chave-api-2");
    EXPECT_EQ(negado.StatusCode, 500);
    const TFault acesso = LerFault(negado.Body);
    EXPECT_EQ(acesso.Codigo, "2");
    EXPECT_EQ(acesso.Mensagem, "Access denied.");

    const THttpResponse aceito = login("chave-api-1");
    EXPECT_EQ(aceito.StatusCode, 200);
    pugi::xml_document doc;
    const pugi::xml_node retorno = Conteudo(doc, aceito.Body);
    EXPECT_STREQ(retorno.name(), "ns1:loginResponse");
    EXPECT_STREQ(retorno.child("loginReturn").attribute("xsi:type").value(), "xsd:string");
    EXPECT_EQ(retorno.child_value("loginReturn"), loja.Sessao());
    EXPECT_EQ(loja.Sessao().size(), 32u);
    EXPECT_EQ(loja.Sessao().find_first_not_of("0123456789abcdef"), std::string::npos);

    const TFault expirada = LerFault(encerrar(loja.Sessao() + "0").Body);
    EXPECT_EQ(expirada.Codigo, "5");
    EXPECT_EQ(expirada.Mensagem, "Session expired. Try to relogin.");
    // endSession leaves the session valid, so it can be sent twice and both times return true.
    for (int i = 0; i < 2; ++i) {  // endSession leaves the session valid
      const THttpResponse fim = encerrar(loja.Sessao());
      EXPECT_EQ(fim.StatusCode, 200);
      pugi::xml_document d;
      EXPECT_STREQ(Conteudo(d, fim.Body).child_value("endSessionReturn"), "true");
    }
    EXPECT_TRUE(loja.Violacoes().empty());
    // The refused login and the unknown-session endSession both count as operations, which makes
    // five in total.
    EXPECT_EQ(loja.Operacoes(), (std::vector<std::string>{"login", "login", "endSession",
                                                          "endSession", "endSession"}));
    // Index 1 is the second login, the one with the accepted key.
    EXPECT_EQ(loja.Chamadas("login")[1].Argumentos.Campo("apiKey")->AsString(), "chave-api-1");
  }

  // Without Credenciais any login is accepted, even one with a nil apiKey.
  TPlataformaSoapSimulada aberta(TEdicaoMagento::Magento19);  // no credentials: any
  const THttpResponse r = Enviar(
      aberta,
      Envelope("login", Parte("username", "xsd:string", "x") + "<apiKey xsi:nil=\"true\"/>"), ACAO);
  pugi::xml_document doc;
  EXPECT_EQ(Conteudo(doc, r.Body).child_value("loginReturn"), aberta.Sessao());
}

// Scripted answers are used first, in order. After them the generator answers, and an operation
// with neither gets a fault.
TEST(PlataformaSoapSimulada, AnswersTheScriptInOrderThenTheGeneratorElseAFault) {
  TPlataformaSoapSimulada loja(TEdicaoMagento::Magento19);
  // The script holds two answers: the first request returns 41 and the second raises fault 102.
  loja.Roteiro("catalogCategoryCreate",
               {TRespostaSoap::Retorno(TSoapValor::Inteiro(41)),
                TRespostaSoap::Fault("102", "Invalid data given. Details in error message.")});
  // Runs once the script is used up. With parentId 2 it returns 2 + 100 = 102, as a string typed
  // xsd:string.
  loja.Gerador("catalogCategoryCreate", [](const TChamadaSoap& c) {
    return TRespostaSoap::Retorno(TSoapValor::Texto(
        std::to_string(c.Argumentos.Campo("parentId")->AsInteger() + 100), "xsd:string"));
  });
  const std::string cria =
      Envelope("catalogCategoryCreate",
               Parte("sessionId", "xsd:string", loja.Sessao()) + Parte("parentId", "xsd:int", "2") +
                   Parte("categoryData", "ns1:catalogCategoryEntityCreate", DADOS) +
                   Parte("storeView", "xsd:string", ""));
  // Reads the response's attribute_id element as "<xsi:type> <text>".
  auto retorno = [](const THttpResponse& r) {
    pugi::xml_document doc;
    const pugi::xml_node n = Conteudo(doc, r.Body).child("attribute_id");
    return std::string(n.attribute("xsi:type").value()) + " " + n.child_value();
  };

  // The first request gets the first scripted answer, 41, typed xsd:int.
  EXPECT_EQ(retorno(Enviar(loja, cria, ACAO)), "xsd:int 41");
  // The second request gets the scripted fault, sent with status 500.
  const THttpResponse falha = Enviar(loja, cria, ACAO);
  EXPECT_EQ(falha.StatusCode, 500);
  EXPECT_EQ(LerFault(falha.Body).Codigo, "102");
  // Typed as the WSDL declares the return part, whatever the generator's value says.
  EXPECT_EQ(retorno(Enviar(loja, cria, ACAO)), "xsd:int 102");
  // The generator is called again for every later request, so the same parentId gives 102 each
  // time.
  EXPECT_EQ(retorno(Enviar(loja, cria, ACAO)), "xsd:int 102");

  // catalogCategoryDelete has no script and no generator, so it gets a fault that names the
  // operation.
  const THttpResponse semResposta =
      Enviar(loja,
             Envelope("catalogCategoryDelete", Parte("sessionId", "xsd:string", loja.Sessao()) +
                                                   Parte("categoryId", "xsd:int", "9")),
             ACAO);
  EXPECT_EQ(semResposta.StatusCode, 500);
  EXPECT_EQ(LerFault(semResposta.Body).Mensagem,
            "Sem resposta configurada para catalogCategoryDelete");
  EXPECT_TRUE(loja.Violacoes().empty());
  // Four calls were recorded: two answered from the script and two from the generator.
  EXPECT_EQ(loja.Chamadas("catalogCategoryCreate").size(), 4u);
  // The unanswered catalogCategoryDelete is still recorded as the last operation.
  EXPECT_EQ(loja.Operacoes().back(), "catalogCategoryDelete");

  // Limpar empties both the SOAP calls and the requests the transport recorded.
  loja.Limpar();
  EXPECT_TRUE(loja.Chamadas().empty());
  EXPECT_TRUE(loja.Http().Requisicoes().empty());
}

TEST(PlataformaSoapSimulada, WritesAnswersAsTheShopTypesThem) {
  TPlataformaSoapSimulada loja(TEdicaoMagento::Magento19Br);
  loja.Gerador("salesOrderList", [](const TChamadaSoap&) {
    // A list with no declared types. The array type and the item count, [2], are filled in from
    // the WSDL and from the items.
    TSoapValor lista = TSoapValor::Lista({}, {});
    for (const char* numero : {"100000001", "100000002"})
      lista.Item(TSoapValor::Estrutura({})
                     .Membro("increment_id", TSoapValor::Texto(numero))
                     .Membro("customer_id", TSoapValor::Nulo()));
    return TRespostaSoap::Retorno(lista);
  });
  // A struct with a nested payment struct. Both are written with their declared entity types.
  loja.Gerador("salesOrderInfo", [](const TChamadaSoap&) {
    return TRespostaSoap::Retorno(
        TSoapValor::Estrutura({})
            .Membro("customer_cpf", TSoapValor::Texto("12345678909"))
            .Membro("payment",
                    TSoapValor::Estrutura({}).Membro("cc_installments", TSoapValor::Texto("3"))));
  });
  // Each request sends the issued session as its first part.
  const std::string sessao = Parte("sessionId", "xsd:string", loja.Sessao());

  // The answer holds two list items. The second one is checked for its item type, its typed member
  // and a null member written as xsi:nil.
  pugi::xml_document lista;
  const pugi::xml_node resultado =
      Conteudo(lista,
               Enviar(loja, Envelope("salesOrderList", sessao + "<filters xsi:nil=\"true\"/>"),
                      "urn:Action")
                   .Body)
          .child("result");
  EXPECT_STREQ(resultado.attribute("xsi:type").value(), "ns1:salesOrderListEntityArray");
  EXPECT_STREQ(resultado.attribute("SOAP-ENC:arrayType").value(), "ns1:salesOrderListEntity[2]");
  const pugi::xml_node segundo = resultado.first_child().next_sibling();
  EXPECT_STREQ(segundo.name(), "item");
  EXPECT_STREQ(segundo.attribute("xsi:type").value(), "ns1:salesOrderListEntity");
  EXPECT_STREQ(segundo.child("increment_id").attribute("xsi:type").value(), "xsd:string");
  EXPECT_STREQ(segundo.child_value("increment_id"), "100000002");
  EXPECT_STREQ(segundo.child("customer_id").attribute("xsi:nil").value(), "true");

  // The nested payment member is typed salesOrderPaymentEntity, and cc_installments comes from the
  // Brazilian edition's fields.
  pugi::xml_document info;
  const pugi::xml_node pedido =
      Conteudo(info, Enviar(loja,
                            Envelope("salesOrderInfo",
                                     sessao + Parte("orderIncrementId", "xsd:string", "100000001")),
                            "urn:Action")
                         .Body)
          .child("result");
  EXPECT_STREQ(pedido.attribute("xsi:type").value(), "ns1:salesOrderEntity");
  EXPECT_STREQ(pedido.child("customer_cpf").attribute("xsi:type").value(), "xsd:string");
  EXPECT_STREQ(pedido.child("payment").attribute("xsi:type").value(),
               "ns1:salesOrderPaymentEntity");
  EXPECT_STREQ(pedido.child("payment").child_value("cc_installments"), "3");
  // Both requests used "urn:Action" and met the contract, so no violation was recorded.
  EXPECT_TRUE(loja.Violacoes().empty());
}

// Five scripted answers are used up one per request: a normal fault, a fault sent with status 200,
// a raw HTML 502, a closed connection and an answer that never comes.
TEST(PlataformaSoapSimulada, FaultsAndTransportFailuresGoOutAsScripted) {
  TPlataformaSoapSimulada loja(TEdicaoMagento::Magento17);
  // This is set well above the 300 ms client timeout used below.
  loja.Http().SetRetencao(std::chrono::seconds(5));
  loja.Roteiro("catalogCategoryInfo",
               {TRespostaSoap::Fault("101", "Category not exists."),
                TRespostaSoap::Fault("Server", "Internal Error. Please see log for details.", 200),
                TRespostaSoap::Bruta("<html><body>502 Bad Gateway</body></html>", 502, "text/html"),
                TRespostaSoap::Http(TRespostaPlataforma::ConexaoFechada()),
                TRespostaSoap::Http(TRespostaPlataforma::SemResposta())});
  const std::string info = Envelope(
      "catalogCategoryInfo", Parte("sessionId", "xsd:string", loja.Sessao()) +
                                 Parte("categoryId", "xsd:int", "5") +
                                 "<storeView xsi:nil=\"true\"/><attributes xsi:nil=\"true\"/>");

  // A scripted fault goes out as text/xml with status 500.
  const THttpResponse naoExiste = Enviar(loja, info, ACAO);
  EXPECT_EQ(naoExiste.StatusCode, 500);
  EXPECT_NE(naoExiste.Header("Content-Type").find("text/xml"), std::string::npos);
  const TFault fault = LerFault(naoExiste.Body);
  EXPECT_EQ(fault.Codigo, "101");
  EXPECT_EQ(fault.Mensagem, "Category not exists.");

  // The Server code comes back qualified as "SOAP-ENV:Server", even though it is sent with status
  // 200.
  const THttpResponse em200 = Enviar(loja, info, ACAO);
  EXPECT_EQ(em200.StatusCode, 200);
  EXPECT_EQ(LerFault(em200.Body).Codigo, "SOAP-ENV:Server");

  // A raw answer keeps its own status, body and content type.
  const THttpResponse html = Enviar(loja, info, ACAO);
  EXPECT_EQ(html.StatusCode, 502);
  EXPECT_EQ(html.Body, "<html><body>502 Bad Gateway</body></html>");
  EXPECT_NE(html.Header("Content-Type").find("text/html"), std::string::npos);

  // The closed connection is not a Status error, so Enviar rethrows it.
  EXPECT_THROW(Enviar(loja, info, ACAO), EHttpError);
  // A client of its own, because Enviar sets no timeout and would wait on the unanswered request.
  THttpClient http;
  http.SetTimeout(std::chrono::milliseconds(300));
  http.SetRequestHeader("SOAPAction", ACAO);
  try {
    http.Post(loja.Endereco(), info, "text/xml");
    ADD_FAILURE() << "an answer that never comes times out";
  } catch (const EHttpError& e) {
    EXPECT_EQ(e.Kind(), THttpErrorKind::TimeOut);
  }
  // All five requests were recorded as calls, transport failures included.
  EXPECT_EQ(loja.Chamadas("catalogCategoryInfo").size(), 5u);
  EXPECT_TRUE(loja.Violacoes().empty());
}

// A script on the transport's GET route answers ahead of the generated WSDL and is used up once.
TEST(PlataformaSoapSimulada, AScriptOnTheTransportAnswersBeforeTheWsdl) {
  TPlataformaSoapSimulada loja(TEdicaoMagento::Magento19);
  loja.Http().Roteiro("GET", "/api/v2_soap/index/",
                      {TRespostaPlataforma::Erro500("Service temporarily unavailable")});
  THttpClient http;
  try {
    http.Get(loja.EnderecoWsdl());
    ADD_FAILURE() << "the scripted 500 comes first";
  } catch (const EHttpError& e) {
    // The scripted 500 reaches the client as an EHttpError that carries the status.
    EXPECT_EQ(e.StatusCode(), 500);
  }
  // With the script used up, the normal WSDL is served. Both GETs were recorded by the transport.
  EXPECT_EQ(http.Get(loja.EnderecoWsdl()).Body, loja.Wsdl());
  EXPECT_EQ(loja.Http().Requisicoes("GET", "/api/v2_soap/index/").size(), 2u);

  // The endpoint without ?wsdl is a client's mistake.
  EXPECT_THROW(http.Get(loja.Endereco()), EHttpError);
  ASSERT_EQ(loja.Violacoes().size(), 1u);
  EXPECT_EQ(loja.Violacoes()[0], "GET: sem ?wsdl");
}

// The SOAP layer against the stand-in: what one meets, the other accepts.
TEST(PlataformaSoapSimulada, TheSoapClientMeetsItsContract) {
  // One edition with the standard handler and one with store 7's empty handler, so the client must
  // take the action and the part names from each WSDL it loads.
  for (const TEdicaoMagento edicao : {TEdicaoMagento::Magento17, TEdicaoMagento::Magento19Br}) {
    TPlataformaSoapSimulada loja(edicao);
    loja.Credenciais("integracao", "chave-api-1");
    loja.Roteiro("catalogCategoryCreate", {TRespostaSoap::Retorno(TSoapValor::Inteiro(57)),
                                           TRespostaSoap::Fault("102", "Invalid data given.")});
    TSoapCliente cliente;
    // The endpoint the client calls comes from the WSDL's soap:address.
    cliente.CarregarWsdl(loja.EnderecoWsdl());
    EXPECT_EQ(cliente.Wsdl().Endereco, loja.Endereco());

    const std::string sessao = cliente
                                   .Chamar("login", {{"username", TSoapValor::Texto("integracao")},
                                                     {"apiKey", TSoapValor::Texto("chave-api-1")}})
                                   .Retorno()
                                   .AsString();
    EXPECT_EQ(sessao, loja.Sessao());
    // The same category data ContractViolations builds by hand. Here the client builds it from
    // typed values and must produce an envelope that passes every check.
    const TSoapPartes cria = {
        {"sessionId", TSoapValor::Texto(sessao)},
        {"parentId", TSoapValor::Inteiro(2)},
        {"categoryData",
         TSoapValor::Estrutura("typens:catalogCategoryEntityCreate")
             .Membro("name", TSoapValor::Texto("Ferramentas & Cia"))
             .Membro("is_active", TSoapValor::Inteiro(1))
             .Membro("available_sort_by", TSoapValor::Lista("typens:ArrayOfString", "xsd:string")
                                              .Item(TSoapValor::Texto("position")))
             .Membro("include_in_menu", TSoapValor::Inteiro(1))},
        {"storeView", TSoapValor::Texto("")}};
    // The script answers 57 first. The second call raises its fault as an ESoapFault with the code
    // and message.
    EXPECT_EQ(cliente.Chamar("catalogCategoryCreate", cria).Retorno().AsInteger(), 57);
    try {
      cliente.Chamar("catalogCategoryCreate", cria);
      ADD_FAILURE() << "the scripted Fault raises";
    } catch (const ESoapFault& e) {
      EXPECT_EQ(e.FaultCode(), "102");
      EXPECT_STREQ(e.what(), "Invalid data given.");
    }
    // endSession with the issued session returns true.
    EXPECT_TRUE(cliente.Chamar("endSession", {{"sessionId", TSoapValor::Texto(sessao)}})
                    .Retorno()
                    .AsBoolean());

    // Nothing the client sent broke the contract.
    EXPECT_TRUE(loja.Violacoes().empty()) << loja.Violacoes().front();
    EXPECT_EQ(loja.Operacoes(), (std::vector<std::string>{"login", "catalogCategoryCreate",
                                                          "catalogCategoryCreate", "endSession"}));
    const auto criadas = loja.Chamadas("catalogCategoryCreate");
    ASSERT_EQ(criadas.size(), 2u);
    const TSoapValor* dados = criadas[0].Argumentos.Campo("categoryData");
    ASSERT_TRUE(dados && dados->Campo("name") && dados->Campo("available_sort_by"))
        << criadas[0].Envelope;
    EXPECT_EQ(dados->Campo("name")->AsString(), "Ferramentas & Cia");
    EXPECT_EQ(dados->Campo("available_sort_by")->Filhos().at(0).second.AsString(), "position");
    // One connection serves the client's WSDL and all its calls.
    std::set<int> portas;
    // All requests share a single remote port, so one connection carried the WSDL fetch and every
    // call.
    for (const auto& r : loja.Http().Requisicoes()) portas.insert(r.PortaRemota);
    EXPECT_EQ(portas.size(), 1u);
  }
}

// SegredosExpostos finds each secret in the text it is given, including encoded spellings, and
// gives "" when none appears.
TEST(PlataformaSoapSimulada, FindsTheApiKeyAndTheSessionIdWhereverTheyShow) {
  TPlataformaSoapSimulada loja(TEdicaoMagento::Magento19);
  // A key containing "/" and a space, so that its URL-encoded form "chave%2Fapi%201" is checked
  // too.
  loja.Credenciais("integracao", "chave/api 1");
  // An extra secret that is registered directly and is looked for in the same way.
  loja.Segredo("outro-segredo");
  EXPECT_NE(loja.SegredosExpostos("log", "sessionId=" + loja.Sessao()), "");
  EXPECT_NE(loja.SegredosExpostos("log", "apiKey=chave%2Fapi%201"), "");
  EXPECT_NE(loja.SegredosExpostos("log", "<x>outro-segredo</x>"), "");
  // Masked text holds no secret, so the result is empty.
  EXPECT_EQ(loja.SegredosExpostos("log", "login integracao *** sessão ***"), "");
}

}  // namespace
