/*
 * Serves document/literal SOAP 1.1 services over a TPlataformaSimulada. The constructor parses
 * each WSDL once into a TContratoLiteral, which holds its schema types, its global elements and
 * its operations' message elements, header element and SOAPAction. It then routes POST and GET on
 * the service's path to Atender. Atender answers GET with the WSDL. For POST it runs
 * TVerificacaoLiteral, which walks the envelope and the operation element against the declarations
 * and collects problem texts. Any problem becomes a recorded violation and a Client Fault.
 * Otherwise the call is recorded, the header members are compared with Cabecalho's, and the answer
 * comes from the operation's script, then its generator, else a Server Fault. FMutex guards the
 * state that the test thread and the server thread share.
 */
#include "uPlataformaSoapLiteralSimulada.h"

#include "uTextoTeste.h"

#include <algorithm>
#include <optional>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include <pugixml.hpp>

namespace {

// Namespaces are always compared by URI, resolved through the xmlns declarations in scope, so a
// client may bind any prefix it likes.
constexpr const char* NS_ENVELOPE = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr const char* NS_XSD = "http://www.w3.org/2001/XMLSchema";
constexpr const char* NS_XSI = "http://www.w3.org/2001/XMLSchema-instance";
constexpr const char* NS_WSDL_SOAP = "http://schemas.xmlsoap.org/wsdl/soap/";
constexpr const char* TIPO_XML = "text/xml; charset=utf-8";

// A qualified name resolved to its namespace URI and local part; an unprefixed name takes the
// default namespace in scope, or "" when there is none.
struct TNome {
  std::string Ns, Local;
};

// "soap:Body" gives "soap" and "Body" gives an empty view; the result points into pNome and lives
// only as long as it does.
std::string_view PrefixoDe(std::string_view pNome) {
  const size_t p = pNome.find(':');
  return p == std::string_view::npos ? std::string_view{} : pNome.substr(0, p);
}

// A copy of the part after the first colon: "xsd:int" gives "int", and a name without a colon is
// returned whole.
std::string LocalDe(std::string_view pNome) {
  const size_t p = pNome.find(':');
  return std::string(p == std::string_view::npos ? pNome : pNome.substr(p + 1));
}

// Walks from pNo up through its element ancestors, so the nearest declaration wins as XML scoping
// requires, and stops at the document node; an unbound prefix yields "".
std::string NamespaceDe(pugi::xml_node pNo, std::string_view pPrefixo) {
  const std::string atributo = pPrefixo.empty() ? "xmlns" : "xmlns:" + std::string(pPrefixo);
  for (pugi::xml_node n = pNo; n && n.type() == pugi::node_element; n = n.parent())
    if (const pugi::xml_attribute a = n.attribute(atributo.c_str())) return a.value();
  return {};
}

// The namespace of an element's own name, taken from the prefix of its tag.
std::string NamespaceDoElemento(pugi::xml_node pNo) {
  return NamespaceDe(pNo, PrefixoDe(pNo.name()));
}

// Resolves a QName written in an attribute value, such as type="s:string", with the declarations
// in scope at pNo; when an ancestor binds xmlns:s to NS_XSD this gives {NS_XSD, "string"}.
TNome NomeQ(pugi::xml_node pNo, std::string_view pValor) {
  return {NamespaceDe(pNo, PrefixoDe(pValor)), LocalDe(pValor)};
}

// Only element children, in document order; whitespace, comments and instructions between tags
// never count as members.
std::vector<pugi::xml_node> Elementos(pugi::xml_node pNo) {
  std::vector<pugi::xml_node> lista;
  for (pugi::xml_node n : pNo.children())
    if (n.type() == pugi::node_element) lista.push_back(n);
  return lista;
}

// The first child element of that local name (any prefix).
pugi::xml_node Filho(pugi::xml_node pNo, std::string_view pLocal) {
  // A null node comes back when nothing matches, and pugixml calls on a null node return null or
  // empty values, so Filho(Filho(...)) chains need no checks.
  for (pugi::xml_node n : Elementos(pNo))
    if (LocalDe(n.name()) == pLocal) return n;
  return {};
}

// Unprefixed attributes have no namespace and xmlns:* attributes are declarations, so both are
// skipped; xsi:nil is found under any prefix bound to NS_XSI, "i:nil" included.
pugi::xml_attribute AtributoNs(pugi::xml_node pNo, const char* pNs, std::string_view pLocal) {
  for (pugi::xml_attribute a : pNo.attributes()) {
    const std::string_view nome = a.name();
    const std::string_view prefixo = PrefixoDe(nome);
    if (prefixo.empty() || prefixo == "xmlns" || LocalDe(nome) != pLocal) continue;
    if (NamespaceDe(pNo, prefixo) == pNs) return a;
  }
  return {};
}

// Strips space, tab, CR and LF at both ends, so "  12\n" becomes "12"; empty or all-blank input
// gives "".
std::string Aparado(std::string_view pTexto) {
  const size_t i = pTexto.find_first_not_of(" \t\r\n");
  if (i == std::string_view::npos) return {};
  return std::string(pTexto.substr(i, pTexto.find_last_not_of(" \t\r\n") - i + 1));
}

// The lexical forms .NET's reader takes for the built-in types the services use: a
// locale's decimal comma or an empty number is the fault this catches.
bool TextoValido(const std::string& pTipo, const std::string& pTexto) {
  static const std::regex inteiro(R"([+-]?\d+)");
  static const std::regex decimal(R"([+-]?(\d+(\.\d*)?|\.\d+))");
  // An exponent is allowed only here: "1e5" passes as a double but not as a decimal, and "1,5"
  // fails both.
  static const std::regex duplo(R"([+-]?(\d+(\.\d*)?|\.\d+)([eE][+-]?\d+)?|INF|-INF|NaN)");
  static const std::regex logico(R"(true|false|1|0)");
  // Seconds are required; a fraction and a Z or ±hh:mm zone are optional.
  static const std::regex dataHora(
      R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d+)?(Z|[+-]\d{2}:\d{2})?)");
  // Trimming first means whitespace around a value passes, while an empty value fails every type
  // listed below.
  const std::string t = Aparado(pTexto);
  if (pTipo == "int" || pTipo == "long" || pTipo == "short") return std::regex_match(t, inteiro);
  if (pTipo == "decimal") return std::regex_match(t, decimal);
  if (pTipo == "double" || pTipo == "float") return std::regex_match(t, duplo);
  if (pTipo == "boolean") return std::regex_match(t, logico);
  if (pTipo == "dateTime") return std::regex_match(t, dataHora);
  // Any other base, such as string, is not checked; only the local name is looked at, whatever its
  // namespace.
  return true;
}

// Declared ahead because TDeclaracao holds a pointer to one, and TTipoLiteral holds TDeclaracao
// values in its sequence.
struct TTipoLiteral;

// An element declaration of the schema: its type by name, or an anonymous one.
struct TDeclaracao {
  std::string Nome;
  TNome Tipo;  // empty Local: the anonymous type, or anyType when there is none
  std::shared_ptr<TTipoLiteral> Anonimo;
  // The defaults of 1 match XSD's minOccurs and maxOccurs when the attributes are absent.
  int Minimo = 1;
  int Maximo = 1;  // -1: unbounded
  // Only the exact text "true" makes the element nillable.
  bool Nulavel = false;
};

// Either a simple type (Simples, with Base and Enumeracao) or a complex one read from its direct
// xs:sequence; other content models leave Sequencia empty.
struct TTipoLiteral {
  bool Simples = false;
  TNome Base;                           // a simple type's restriction base
  std::vector<std::string> Enumeracao;  // a simple type's values, when listed
  std::vector<TDeclaracao> Sequencia;   // a complex type's elements, in order
};

// pugixml returns "" for a missing attribute, which yields pPadrao; "unbounded" gives -1; other
// text goes through std::stoi, which throws on non-numeric input.
int Ocorrencias(const char* pValor, int pPadrao) {
  const std::string_view v = pValor;
  if (v.empty()) return pPadrao;
  if (v == "unbounded") return -1;
  return std::stoi(std::string(v));
}

// Declared ahead for the mutual recursion between LerDeclaracao and LerTipo.
std::shared_ptr<TTipoLiteral> LerTipo(pugi::xml_node pNo);

// The type QName is resolved at the element itself; a nested complexType or simpleType becomes
// Anonimo (the last one wins if there are several), and Tipo() prefers Anonimo when both are
// present.
TDeclaracao LerDeclaracao(pugi::xml_node pElemento) {
  TDeclaracao d;
  d.Nome = pElemento.attribute("name").value();
  d.Minimo = Ocorrencias(pElemento.attribute("minOccurs").value(), 1);
  d.Maximo = Ocorrencias(pElemento.attribute("maxOccurs").value(), 1);
  d.Nulavel = std::string_view(pElemento.attribute("nillable").value()) == "true";
  if (const char* tipo = pElemento.attribute("type").value(); *tipo)
    d.Tipo = NomeQ(pElemento, tipo);
  for (pugi::xml_node n : Elementos(pElemento)) {
    const std::string local = LocalDe(n.name());
    if (local == "complexType" || local == "simpleType") d.Anonimo = LerTipo(n);
  }
  return d;
}

// For a simpleType a missing restriction makes Filho return a null node, which leaves Base empty
// and the enumeration empty; anything else is read as a complex type.
std::shared_ptr<TTipoLiteral> LerTipo(pugi::xml_node pNo) {
  auto t = std::make_shared<TTipoLiteral>();
  if (LocalDe(pNo.name()) == "simpleType") {
    t->Simples = true;
    const pugi::xml_node restricao = Filho(pNo, "restriction");
    t->Base = NomeQ(restricao, restricao.attribute("base").value());
    for (pugi::xml_node e : Elementos(restricao))
      if (LocalDe(e.name()) == "enumeration") t->Enumeracao.push_back(e.attribute("value").value());
    return t;
  }
  if (const pugi::xml_node sequencia = Filho(pNo, "sequence"))
    for (pugi::xml_node e : Elementos(sequencia))
      if (LocalDe(e.name()) == "element") t->Sequencia.push_back(LerDeclaracao(e));
  return t;
}

struct TOperacaoLiteral {
  std::string Entrada;    // the global element of the input message's part
  std::string Saida;      // of the output's
  std::string Cabecalho;  // the global element of the input's soap:header, "" for none
  std::string SoapAction;
};

// What the checks and the answers need of one service's WSDL.
struct TContratoLiteral {
  // Tipos and Globais are keyed by local name alone; Tipo() checks the namespace against Ns on its
  // own.
  std::string Ns;
  std::map<std::string, std::shared_ptr<TTipoLiteral>> Tipos;
  std::map<std::string, TDeclaracao> Globais;
  std::map<std::string, TOperacaoLiteral> Operacoes;

  explicit TContratoLiteral(pugi::xml_node pDefinicoes);

  // The type of a declaration; null for anyType and the built-in simple types.
  const TTipoLiteral* Tipo(const TDeclaracao& pDeclaracao) const {
    if (pDeclaracao.Anonimo) return pDeclaracao.Anonimo.get();
    // The XSD built-ins come back null so that Valor handles them as text checked by TextoValido.
    if (pDeclaracao.Tipo.Local.empty() || pDeclaracao.Tipo.Ns == NS_XSD) return nullptr;
    const auto it = Tipos.find(pDeclaracao.Tipo.Local);
    // A name missing from Tipos, or one from another namespace, throws instead of adding a
    // problem.
    if (it == Tipos.end() || pDeclaracao.Tipo.Ns != Ns)
      throw std::runtime_error("SOAP stand-in: type " + pDeclaracao.Tipo.Local + " not in WSDL");
    return it->second.get();
  }
};

// Reads in a fixed order: schema, then messages, then portTypes, then bindings, because operations
// need the message map and bindings need the Operacoes entries.
TContratoLiteral::TContratoLiteral(pugi::xml_node pDefinicoes)
    : Ns(pDefinicoes.attribute("targetNamespace").value()) {
  // Each child of types is taken as a schema; a later declaration with the same name overwrites an
  // earlier one.
  for (pugi::xml_node esquema : Elementos(Filho(pDefinicoes, "types"))) {
    for (pugi::xml_node n : Elementos(esquema)) {
      const std::string local = LocalDe(n.name());
      if (local == "element")
        Globais[n.attribute("name").value()] = LerDeclaracao(n);
      else if (local == "complexType" || local == "simpleType")
        Tipos[n.attribute("name").value()] = LerTipo(n);
    }
  }
  // The element's prefix is dropped, so message parts are matched by local element name only.
  std::map<std::string, std::map<std::string, std::string>> mensagens;  // part -> element
  for (pugi::xml_node m : Elementos(pDefinicoes)) {
    if (LocalDe(m.name()) != "message") continue;
    for (pugi::xml_node p : Elementos(m))
      mensagens[m.attribute("name").value()][p.attribute("name").value()] =
          LocalDe(p.attribute("element").value());
  }
  // Takes the first part in std::map order, which is the smallest part name rather than document
  // order; operator[] inserts an empty entry for an unknown message, which gives "".
  const auto primeira = [&](const char* pMensagem) {
    const auto& partes = mensagens[LocalDe(pMensagem)];
    return partes.empty() ? std::string() : partes.begin()->second;
  };
  for (pugi::xml_node t : Elementos(pDefinicoes)) {
    if (LocalDe(t.name()) != "portType") continue;
    for (pugi::xml_node o : Elementos(t)) {
      TOperacaoLiteral& op = Operacoes[o.attribute("name").value()];
      // An operation without an input or output gets "" here, because the null node's attribute
      // reads as empty.
      op.Entrada = primeira(Filho(o, "input").attribute("message").value());
      op.Saida = primeira(Filho(o, "output").attribute("message").value());
    }
  }
  // Only the SOAP 1.1 binding: that is the one the clients speak.
  for (pugi::xml_node b : Elementos(pDefinicoes)) {
    if (LocalDe(b.name()) != "binding") continue;
    const pugi::xml_node soap = Filho(b, "binding");
    // A SOAP 1.2 binding also has a local name of binding, but its namespace differs, so it is
    // skipped.
    if (!soap || NamespaceDoElemento(soap) != NS_WSDL_SOAP) continue;
    for (pugi::xml_node o : Elementos(b)) {
      if (LocalDe(o.name()) != "operation") continue;
      const auto it = Operacoes.find(o.attribute("name").value());
      // Binding operations absent from every portType are ignored.
      if (it == Operacoes.end()) continue;
      it->second.SoapAction = Filho(o, "operation").attribute("soapAction").value();
      // Only the first header of the input is read; Cabecalho becomes the element of the named
      // part of the named message.
      if (const pugi::xml_node h = Filho(Filho(o, "input"), "header"))
        it->second.Cabecalho =
            mensagens[LocalDe(h.attribute("message").value())][h.attribute("part").value()];
    }
  }
}

// Checks one request against the contract and reads what it carries into value trees.
class TVerificacaoLiteral {
public:
  explicit TVerificacaoLiteral(const TContratoLiteral& pContrato) : FContrato(pContrato) {}

  // Set from the operation element's local name before the later checks; it stays empty when
  // parsing or the envelope check fails, and Atender then writes "(sem operação)".
  std::string Operacao;
  std::string SoapAction;
  TSoapValor Argumentos = TSoapValor::Estrutura({});
  // Filled only when the binding names a header and the block is present.
  std::optional<TSoapValor> Cabecalho;
  // Checks append and carry on where they can, so one violation line lists every problem found;
  // structural failures return early instead.
  std::vector<std::string> Problemas;

  void Verificar(const TRequisicaoRecebida& pRequisicao);

private:
  void Problema(std::string pTexto) { Problemas.push_back(std::move(pTexto)); }
  TSoapValor Valor(pugi::xml_node pNo, const TDeclaracao& pDeclaracao, const std::string& pOnde);

  // A reference: Atender builds each checker on the stack for one request, so the contract always
  // outlives it.
  const TContratoLiteral& FContrato;
};

void TVerificacaoLiteral::Verificar(const TRequisicaoRecebida& pRequisicao) {
  // Kept raw for the call record; the comparison below strips the optional quotes.
  SoapAction = pRequisicao.Cabecalho("SOAPAction");
  pugi::xml_document doc;
  const pugi::xml_parse_result lido =
      doc.load_buffer(pRequisicao.Corpo.data(), pRequisicao.Corpo.size(),
                      pugi::parse_default | pugi::parse_doctype);
  if (!lido) return Problema(std::string("o corpo não é XML (") + lido.description() + ")");
  for (pugi::xml_node n : doc.children())
    if (n.type() == pugi::node_doctype)
      return Problema("o envelope traz uma declaração de tipo de documento");
  const pugi::xml_node envelope = doc.document_element();
  // Both the local name and the namespace URI must match; the prefix is free.
  if (LocalDe(envelope.name()) != "Envelope" || NamespaceDoElemento(envelope) != NS_ENVELOPE)
    return Problema(std::string("a raiz <") + envelope.name() + "> não é o Envelope SOAP 1.1");
  const pugi::xml_node corpo = Filho(envelope, "Body");
  if (!corpo || Elementos(corpo).empty()) return Problema("o Envelope não tem Body com operação");
  // Only the first element in Body is taken as the call; any later ones are not read.
  const pugi::xml_node chamada = Elementos(corpo).front();
  Operacao = LocalDe(chamada.name());
  // A wrong namespace is recorded but the check goes on, so later problems are reported too.
  if (const std::string ns = NamespaceDoElemento(chamada); ns != FContrato.Ns)
    Problema("operação no namespace '" + ns + "', esperado " + FContrato.Ns);
  const auto op = FContrato.Operacoes.find(Operacao);
  if (op == FContrato.Operacoes.end()) return Problema("operação desconhecida");

  // "\"urn:x\"" becomes "urn:x" before comparing; an unquoted value is compared as it is.
  std::string acao = SoapAction;
  if (acao.size() >= 2 && acao.front() == '"' && acao.back() == '"')
    acao = acao.substr(1, acao.size() - 2);
  if (acao != op->second.SoapAction)
    Problema("SOAPAction '" + SoapAction + "', esperado '" + op->second.SoapAction + "'");

  // Globais.at throws if the input element is not declared in the schema.
  Argumentos = Valor(chamada, FContrato.Globais.at(op->second.Entrada), Operacao);

  if (const std::string& nome = op->second.Cabecalho; !nome.empty()) {
    pugi::xml_node bloco;
    // The header block is found by local name among Header's children; its absence ends the check.
    if (const pugi::xml_node cabecalho = Filho(envelope, "Header")) bloco = Filho(cabecalho, nome);
    if (!bloco) return Problema("sem o cabeçalho " + nome);
    if (NamespaceDoElemento(bloco) != FContrato.Ns)
      Problema("cabeçalho " + nome + " no namespace '" + NamespaceDoElemento(bloco) + "'");
    Cabecalho = Valor(bloco, FContrato.Globais.at(nome), nome);
  }
}

// Reads one element by its declaration and recurses into sequences; pOnde is a path such as
// "Op.Item.Nome" that prefixes each problem.
TSoapValor TVerificacaoLiteral::Valor(pugi::xml_node pNo, const TDeclaracao& pDeclaracao,
                                      const std::string& pOnde) {
  // Only "true" counts as nil; the value returns before any type check, so a nil element's content
  // is never examined.
  if (const pugi::xml_attribute nulo = AtributoNs(pNo, NS_XSI, "nil");
      nulo && std::string_view(nulo.value()) == "true") {
    if (!pDeclaracao.Nulavel) Problema(pOnde + ": xsi:nil num elemento que não o aceita");
    return TSoapValor::Nulo();
  }
  // Any xsi:type is reported, but the value is still read.
  if (AtributoNs(pNo, NS_XSI, "type")) Problema(pOnde + ": xsi:type num serviço document/literal");
  const TTipoLiteral* tipo = FContrato.Tipo(pDeclaracao);
  const std::string texto = pNo.text().get();
  // No type and no anonymous type means anyType: the text comes back unchecked.
  if (pDeclaracao.Tipo.Local.empty() && !tipo) return TSoapValor::Texto(texto);  // anyType

  if (!tipo || tipo->Simples) {
    if (!Elementos(pNo).empty()) Problema(pOnde + ": esperado um texto, veio uma estrutura");
    // A named simple type is checked by its restriction base; a built-in type is checked by its
    // own local name.
    const std::string base = tipo ? tipo->Base.Local : pDeclaracao.Tipo.Local;
    if (!TextoValido(base, texto)) Problema(pOnde + ": '" + texto + "' não é um " + base);
    // The enumeration match is exact and untrimmed: with values {"A","B"}, the text " A" passes a
    // string base but fails here.
    if (tipo && !tipo->Enumeracao.empty() &&
        std::find(tipo->Enumeracao.begin(), tipo->Enumeracao.end(), texto) ==
            tipo->Enumeracao.end())
      Problema(pOnde + ": '" + texto + "' não é um valor de " + pDeclaracao.Tipo.Local);
    return TSoapValor::Texto(texto);
  }

  // The struct is named after the declared type's local name, which is "" for an anonymous type.
  TSoapValor estrutura = TSoapValor::Estrutura(pDeclaracao.Tipo.Local);
  const std::vector<pugi::xml_node> filhos = Elementos(pNo);
  size_t i = 0;
  // A greedy walk: each member takes the run of consecutive children with its name. For a sequence
  // of a then b, the children b,a give "falta a", because b takes the first child, and then leave
  // 'a' to be reported as out of order.
  for (const TDeclaracao& membro : tipo->Sequencia) {
    int vezes = 0;
    for (; i < filhos.size() && LocalDe(filhos[i].name()) == membro.Nome; ++i, ++vezes) {
      const std::string onde = pOnde + "." + membro.Nome;
      // Member elements must resolve to the contract's namespace, whatever prefix they use.
      if (NamespaceDoElemento(filhos[i]) != FContrato.Ns)
        Problema(onde + ": fora do namespace " + FContrato.Ns);
      estrutura.Membro(membro.Nome, Valor(filhos[i], membro, onde));
    }
    if (vezes < membro.Minimo) Problema(pOnde + ": falta " + membro.Nome);
    if (membro.Maximo >= 0 && vezes > membro.Maximo)
      Problema(pOnde + ": " + membro.Nome + " repetido");
  }
  // Only the first leftover child is named.
  if (i < filhos.size())
    Problema(pOnde + ": elemento '" + LocalDe(filhos[i].name()) +
             "' fora de ordem ou desconhecido");
  return estrutura;
}

// Nil relies on the xsi prefix bound by NovoEnvelope. Structs and lists both become unprefixed
// children named by Filhos, so they fall in the default namespace set on the response element.
void EscreverValor(pugi::xml_node pNo, const TSoapValor& pValor) {
  switch (pValor.Tipo()) {
    case TSoapValor::TTipo::Nulo: pNo.append_attribute("xsi:nil") = "true"; return;
    case TSoapValor::TTipo::Texto: pNo.text().set(pValor.AsString().c_str()); return;
    case TSoapValor::TTipo::Estrutura:
    case TSoapValor::TTipo::Lista:
      for (const auto& [nome, filho] : pValor.Filhos())
        EscreverValor(pNo.append_child(nome.c_str()), filho);
      return;
  }
}

// Written raw with a hand-made declaration carrying the utf-8 label, and no trailing newline.
std::string Documento(const pugi::xml_document& pDoc) {
  std::ostringstream s;
  pDoc.save(s, "", pugi::format_raw | pugi::format_no_declaration);
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>" + s.str();
}

// Binds soap, xsi and xsd on the envelope and returns the Body, so that callers append straight
// into it.
pugi::xml_node NovoEnvelope(pugi::xml_document& pDoc) {
  pugi::xml_node envelope = pDoc.append_child("soap:Envelope");
  envelope.append_attribute("xmlns:soap") = NS_ENVELOPE;
  envelope.append_attribute("xmlns:xsi") = NS_XSI;
  envelope.append_attribute("xmlns:xsd") = NS_XSD;
  return envelope.append_child("soap:Body");
}

// The output element gets xmlns set to the contract namespace, so its unprefixed descendants fall
// in it. The value goes into the first member of that element's sequence; a type with no sequence,
// or a built-in type, leaves the element empty. The at() lookups throw for an unknown operation or
// element.
std::string EnvelopeResposta(const TContratoLiteral& pContrato, const std::string& pOperacao,
                             const TSoapValor& pValor) {
  const TOperacaoLiteral& op = pContrato.Operacoes.at(pOperacao);
  pugi::xml_document doc;
  pugi::xml_node resposta = NovoEnvelope(doc).append_child(op.Saida.c_str());
  resposta.append_attribute("xmlns") = pContrato.Ns.c_str();
  const TTipoLiteral* tipo = pContrato.Tipo(pContrato.Globais.at(op.Saida));
  if (tipo && !tipo->Sequencia.empty())
    EscreverValor(resposta.append_child(tipo->Sequencia.front().Nome.c_str()), pValor);
  return Documento(doc);
}

std::string EnvelopeFault(const std::string& pCodigo, const std::string& pMensagem) {
  pugi::xml_document doc;
  pugi::xml_node fault = NovoEnvelope(doc).append_child("soap:Fault");
  // The code is always qualified with the envelope prefix, so "Client" becomes "soap:Client";
  // detail is written empty.
  fault.append_child("faultcode").text().set(("soap:" + pCodigo).c_str());
  fault.append_child("faultstring").text().set(pMensagem.c_str());
  fault.append_child("detail");
  return Documento(doc);
}

}  // namespace

// The Contrato pointer and the pointer to each TServico stay fixed even when FServicos grows,
// because the vector holds unique_ptrs.
struct TPlataformaSoapLiteralSimulada::TServico {
  std::string Caminho;  // "/produto.asmx"
  std::string Wsdl;     // as served
  std::unique_ptr<TContratoLiteral> Contrato;
};

TPlataformaSoapLiteralSimulada::TPlataformaSoapLiteralSimulada(
    std::vector<TServicoSoapLiteral> pServicos)
    : FHttp(std::make_unique<TPlataformaSimulada>()) {
  for (const TServicoSoapLiteral& s : pServicos) {
    auto servico = std::make_unique<TServico>();
    servico->Caminho = "/" + s.Caminho;
    // Endereco() already works here because FHttp is built in the initializer list; "{{url}}"
    // becomes that address followed by the path, such as "produto.asmx".
    servico->Wsdl = Trocar(LerArquivoTeste(s.Wsdl), "{{url}}", Endereco() + s.Caminho);
    pugi::xml_document doc;
    // A malformed WSDL throws at construction, naming the file.
    if (const pugi::xml_parse_result r = doc.load_string(servico->Wsdl.c_str()); !r)
      throw std::runtime_error("SOAP stand-in: " + s.Wsdl.string() + ": " + r.description());
    servico->Contrato = std::make_unique<TContratoLiteral>(doc.document_element());
    const TServico* atual = servico.get();
    // The raw pointer captured here stays valid because moving the unique_ptr into FServicos does
    // not move the TServico it owns.
    auto atender = [this, atual](const TRequisicaoRecebida& r) { return Atender(*atual, r); };
    FHttp->Rota("POST", servico->Caminho, atender);
    // Both verbs share one handler; Atender tells GET apart from POST itself.
    FHttp->Rota("GET", servico->Caminho, atender);
    FServicos.push_back(std::move(servico));
  }
}

// FHttp is declared first, so by default it would be destroyed last, after the services and maps
// that a running handler may still be reading.
TPlataformaSoapLiteralSimulada::~TPlataformaSoapLiteralSimulada() {
  // The server thread calls Atender, which uses every other member.
  FHttp.reset();
}

std::string TPlataformaSoapLiteralSimulada::Endereco() const { return FHttp->Endereco(); }

void TPlataformaSoapLiteralSimulada::Cabecalho(
    std::vector<std::pair<std::string, std::string>> pMembros) {
  // Each value is registered as a secret before it is stored; the whole list replaces the previous
  // one.
  for (const auto& [nome, valor] : pMembros) FHttp->Segredo(valor);
  std::lock_guard lock(FMutex);
  FCabecalho = std::move(pMembros);
}

void TPlataformaSoapLiteralSimulada::Roteiro(const std::string& pOperacao,
                                             std::vector<TRespostaSoap> pRespostas) {
  std::lock_guard lock(FMutex);
  // Appends to the operation's queue and keeps what is already there; Atender takes the entries
  // from the front.
  auto& roteiro = FRoteiros[pOperacao];
  for (auto& r : pRespostas) roteiro.push_back(std::move(r));
}

void TPlataformaSoapLiteralSimulada::Gerador(const std::string& pOperacao, TGeradorSoap pGerador) {
  std::lock_guard lock(FMutex);
  // Replaces any generator already set for the operation.
  FGeradores[pOperacao] = std::move(pGerador);
}

TRespostaPlataforma TPlataformaSoapLiteralSimulada::Atender(
    const TServico& pServico, const TRequisicaoRecebida& pRequisicao) {
  // Starts from the given transport response; Fault and Retorno replace its body with an envelope,
  // and any other kind is sent exactly as built.
  const auto escrever = [&](const std::string& pOperacao, const TRespostaSoap& pResposta) {
    TRespostaPlataforma r = pResposta.Resposta;
    if (pResposta.Tipo == TRespostaSoap::TTipo::Fault)
      r.Corpo = EnvelopeFault(pResposta.FaultCode, pResposta.FaultString);
    else if (pResposta.Tipo == TRespostaSoap::TTipo::Retorno)
      r.Corpo = EnvelopeResposta(*pServico.Contrato, pOperacao, pResposta.Valor);
    return r;
  };
  // The violation is stored under the lock, which is released before the Fault is written.
  const auto violacao = [&](const std::string& pLinha) {
    {
      std::lock_guard lock(FMutex);
      FViolacoes.push_back(pLinha);
    }
    return escrever({}, TRespostaSoap::Fault("Client", "Contrato violado: " + pLinha));
  };

  if (pRequisicao.Metodo == "GET") {
    // Both ?WSDL and ?wsdl are accepted; any other GET is recorded as a violation.
    if (pRequisicao.Parametros.count("WSDL") == 0 && pRequisicao.Parametros.count("wsdl") == 0)
      return violacao("GET " + pServico.Caminho + ": sem ?WSDL");
    TRespostaPlataforma r;
    r.Corpo = pServico.Wsdl;
    r.TipoConteudo = TIPO_XML;
    return r;
  }

  TVerificacaoLiteral verificacao(*pServico.Contrato);
  verificacao.Verificar(pRequisicao);
  const std::string& operacao = verificacao.Operacao;
  if (!verificacao.Problemas.empty()) {
    std::string linha = operacao.empty() ? std::string("(sem operação)") : operacao;
    // The line joins the problems as "Op: first; second".
    for (size_t i = 0; i < verificacao.Problemas.size(); ++i)
      linha += (i == 0 ? ": " : "; ") + verificacao.Problemas[i];
    return violacao(linha);
  }
  // Built only after the checks pass, so FChamadas holds valid calls only.
  TChamadaSoap chamada{operacao, verificacao.SoapAction, verificacao.Argumentos, pRequisicao.Corpo};

  TGeradorSoap gerador;
  std::optional<TRespostaSoap> resposta;
  {
    std::lock_guard lock(FMutex);
    FChamadas.push_back(chamada);
    bool acesso = true;
    // Runs only when the binding's header was read. Each configured member must be present, not
    // nil and equal; an empty FCabecalho lets every call through.
    if (verificacao.Cabecalho)
      for (const auto& [nome, valor] : FCabecalho) {
        const TSoapValor* membro = verificacao.Cabecalho->Campo(nome);
        if (!membro || membro->EhNulo() || membro->AsString() != valor) acesso = false;
      }
    if (!acesso) {
      resposta = TRespostaSoap::Fault("Client", "Acesso negado");
    } else if (auto& roteiro = FRoteiros[operacao]; !roteiro.empty()) {
      resposta = std::move(roteiro.front());
      // Scripts are consumed in order, one entry per call.
      roteiro.erase(roteiro.begin());
    } else if (const auto it = FGeradores.find(operacao); it != FGeradores.end()) {
      // The generator is copied so that it runs below, outside the lock, and it can then call back
      // into this object without blocking on FMutex.
      gerador = it->second;
    } else {
      resposta = TRespostaSoap::Fault("Server", "Sem resposta configurada para " + operacao);
    }
  }
  if (!resposta) resposta = gerador(chamada);
  return escrever(operacao, *resposta);
}

// Copies the calls of one operation in arrival order.
std::vector<TChamadaSoap> TPlataformaSoapLiteralSimulada::Chamadas(
    const std::string& pOperacao) const {
  std::lock_guard lock(FMutex);
  std::vector<TChamadaSoap> lista;
  for (const auto& c : FChamadas)
    if (c.Operacao == pOperacao) lista.push_back(c);
  return lista;
}

std::vector<std::string> TPlataformaSoapLiteralSimulada::Operacoes() const {
  std::lock_guard lock(FMutex);
  std::vector<std::string> lista;
  // Every recorded call's operation in order, repeats kept.
  for (const auto& c : FChamadas) lista.push_back(c.Operacao);
  return lista;
}

std::vector<std::string> TPlataformaSoapLiteralSimulada::Violacoes() const {
  std::lock_guard lock(FMutex);
  // Returned as a copy taken under the lock.
  return FViolacoes;
}
