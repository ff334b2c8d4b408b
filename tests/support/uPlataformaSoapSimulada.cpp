/*
 * Simulates an RPC/encoded SOAP API at one path. One constructor builds the WSDL by merging a base
 * file with each module file of an edition's folder, plus extra struct fields for one edition; the
 * other loads a single WSDL file. Either way the document is served indented at ?wsdl and reduced
 * to a TContratoSoap of operation parts, struct and array types and SOAPActions. Each POST goes
 * through TVerificacao, which checks the envelope, the parts in order, each value's xsi:type,
 * struct members, array types and counts, and simple lexical forms, then builds a TSoapValor tree.
 * Problems become a recorded violation and a Client Fault. Otherwise, under FMutex, the call is
 * recorded and answered by the session and credential checks, the operation's script, its
 * generator, or built-in answers for login and endSession.
 */
#include "uPlataformaSoapSimulada.h"

#include "uTextoTeste.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <utility>

#include <pugixml.hpp>

namespace {

constexpr const char* NS_ENVELOPE = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr const char* NS_ENCODING = "http://schemas.xmlsoap.org/soap/encoding/";
constexpr const char* NS_XSD = "http://www.w3.org/2001/XMLSchema";
constexpr const char* NS_XSI = "http://www.w3.org/2001/XMLSchema-instance";
constexpr const char* NS_WSDL = "http://schemas.xmlsoap.org/wsdl/";
constexpr const char* NS_MAGENTO = "urn:Magento";
// The default service path for the edition constructor; Endereco appends it after the port.
constexpr const char* CAMINHO = "/api/v2_soap/index/";
// Substituted for the handler placeholder in every edition but one, which gets an empty string.
constexpr const char* HANDLER = "Mage_Api_Model_Server_V2_Handler";
constexpr const char* TIPO_XML = "text/xml; charset=utf-8";

// A qualified name: namespace URI and local name.
struct TNomeQ {
  std::string Ns, Local;
  // Compares both namespace and local name, so an xsi:type matches its declaration whatever
  // prefixes the two use.
  bool operator==(const TNomeQ&) const = default;
};

std::string_view PrefixoDe(std::string_view pNome) {
  const size_t p = pNome.find(':');
  return p == std::string_view::npos ? std::string_view{} : pNome.substr(0, p);
}

// Returns a view into pNome; callers wrap it in std::string wherever it must outlive the argument
// or serve as a map key.
std::string_view LocalDe(std::string_view pNome) {
  const size_t p = pNome.find(':');
  return p == std::string_view::npos ? pNome : pNome.substr(p + 1);
}

// The namespace bound to pPrefixo where pNo sits ("" the default one); "" when unbound.
std::string NamespaceDe(pugi::xml_node pNo, std::string_view pPrefixo) {
  const std::string atributo = pPrefixo.empty() ? "xmlns" : "xmlns:" + std::string(pPrefixo);
  for (pugi::xml_node n = pNo; n && n.type() == pugi::node_element; n = n.parent())
    if (const pugi::xml_attribute a = n.attribute(atributo.c_str())) return a.value();
  return {};
}

std::string NamespaceDoElemento(pugi::xml_node pNo) {
  return NamespaceDe(pNo, PrefixoDe(pNo.name()));
}

// A QName written in an attribute value of pNo (xsi:type, arrayType, a WSDL reference).
TNomeQ NomeQ(pugi::xml_node pNo, std::string_view pValor) {
  // The local part is copied because the TNomeQ outlives the attribute text it came from.
  return {NamespaceDe(pNo, PrefixoDe(pValor)), std::string(LocalDe(pValor))};
}

// With the prefixes TSoapValor uses ("xsd:", "SOAP-ENC:", "typens:" for pNs, the service's).
std::string EscritoEm(const TNomeQ& pNome, const std::string& pNs) {
  if (pNome.Ns == NS_XSD) return "xsd:" + pNome.Local;
  if (pNome.Ns == NS_ENCODING) return "SOAP-ENC:" + pNome.Local;
  if (pNome.Ns == pNs) return "typens:" + pNome.Local;
  if (pNome.Ns.empty()) return pNome.Local;
  // With pNs "urn:x", {"urn:x","Foo"} is written "typens:Foo", while a namespace without a known
  // prefix is written "{uri}Foo".
  return "{" + pNome.Ns + "}" + pNome.Local;
}

// The attribute of that namespace and local name; unprefixed attributes have none.
pugi::xml_attribute AtributoNs(pugi::xml_node pNo, const char* pNs, std::string_view pLocal) {
  for (pugi::xml_attribute a : pNo.attributes()) {
    const std::string_view nome = a.name();
    const std::string_view prefixo = PrefixoDe(nome);
    // Unprefixed attributes and xmlns declarations carry no namespace to match.
    if (prefixo.empty() || prefixo == "xmlns" || LocalDe(nome) != pLocal) continue;
    if (NamespaceDe(pNo, prefixo) == pNs) return a;
  }
  return {};
}

std::vector<pugi::xml_node> Elementos(pugi::xml_node pNo) {
  std::vector<pugi::xml_node> lista;
  for (pugi::xml_node n : pNo.children())
    if (n.type() == pugi::node_element) lista.push_back(n);
  return lista;
}

std::string Aparado(std::string_view pTexto) {
  const size_t i = pTexto.find_first_not_of(" \t\r\n");
  if (i == std::string_view::npos) return {};
  return std::string(pTexto.substr(i, pTexto.find_last_not_of(" \t\r\n") - i + 1));
}

// Empty text is false, so an empty number never passes; only ASCII 0 to 9 count as digits.
bool Digitos(std::string_view pTexto) {
  if (pTexto.empty()) return false;
  for (char c : pTexto)
    if (c < '0' || c > '9') return false;
  return true;
}

// The lexical forms PHP's decoder takes for the simple types the API uses; a locale's
// decimal comma or an empty number is the fault this catches.
bool TextoValido(const TNomeQ& pTipo, const std::string& pTexto) {
  // Types outside XSD, such as the service's own, pass here.
  if (pTipo.Ns != NS_XSD) return true;
  std::string t = Aparado(pTexto);
  const std::string& tipo = pTipo.Local;
  if (tipo == "int" || tipo == "long" || tipo == "integer" || tipo == "short") {
    // One leading sign is allowed: "+12" passes; "1 2" fails, since only the ends were trimmed.
    if (!t.empty() && (t[0] == '-' || t[0] == '+')) t.erase(0, 1);
    return Digitos(t);
  }
  if (tipo == "boolean") return t == "true" || t == "false" || t == "1" || t == "0";
  if (tipo == "double" || tipo == "float" || tipo == "decimal") {
    // The special values pass for double and float but never for decimal.
    if (t == "INF" || t == "-INF" || t == "NaN") return tipo != "decimal";
    if (!t.empty() && (t[0] == '-' || t[0] == '+')) t.erase(0, 1);
    std::string_view mantissa = t;
    // Only double and float take an exponent: "1.5e-3" splits into mantissa "1.5" and exponent
    // "3". For decimal the e stays in the mantissa and fails the digit check.
    if (const size_t e = t.find_first_of("eE"); e != std::string::npos && tipo != "decimal") {
      std::string_view expoente = std::string_view(t).substr(e + 1);
      if (!expoente.empty() && (expoente[0] == '-' || expoente[0] == '+'))
        expoente.remove_prefix(1);
      if (!Digitos(expoente)) return false;
      mantissa = mantissa.substr(0, e);
    }
    const size_t ponto = mantissa.find('.');
    if (ponto == std::string_view::npos) return Digitos(mantissa);
    const std::string_view inteira = mantissa.substr(0, ponto);
    const std::string_view fracao = mantissa.substr(ponto + 1);
    // One side of the point may be empty, so ".5" and "5." pass while "." fails; "1,5" has no
    // point and fails on the comma.
    return (inteira.empty() || Digitos(inteira)) && (fracao.empty() || Digitos(fracao)) &&
           !(inteira.empty() && fracao.empty());
  }
  // Other XSD types, string and dateTime among them, are not checked.
  return true;
}

void Carregar(pugi::xml_document& pDoc, const std::string& pTexto,
              const std::filesystem::path& pArquivo) {
  // load_string replaces whatever pDoc held; a parse error throws, naming the file.
  if (const pugi::xml_parse_result r = pDoc.load_string(pTexto.c_str()); !r)
    throw std::runtime_error("SOAP stand-in: " + pArquivo.string() + ": " + r.description());
}

// The shop's merge, child by child: an element matches one of the same tag and name
// attribute (or of the same tag, when neither has a name). A match that has elements below
// it takes the new one's attributes and merges its children (so a module can add members
// to another module's struct); a leaf match is replaced in place; anything else is
// appended.
bool TemElementos(pugi::xml_node pNo) {
  for (pugi::xml_node n : pNo.children())
    if (n.type() == pugi::node_element) return true;
  return false;
}

// Merges each element child of pFonte into pAlvo in source order; text and comments in the source
// are dropped.
void Fundir(pugi::xml_node pAlvo, pugi::xml_node pFonte) {
  for (pugi::xml_node novo : pFonte.children()) {
    if (novo.type() != pugi::node_element) continue;
    // A missing name attribute reads as "", so two unnamed elements with the same tag match.
    const std::string_view nome = novo.attribute("name").value();
    pugi::xml_node igual;
    // Only the first element with the same tag and name is taken as the match.
    for (pugi::xml_node n : pAlvo.children(novo.name()))
      if (nome == n.attribute("name").value()) {
        igual = n;
        break;
      }
    if (igual && TemElementos(novo)) {
      // Attributes are overwritten or added, never removed, before the children are merged.
      for (pugi::xml_attribute a : novo.attributes()) {
        pugi::xml_attribute existente = igual.attribute(a.name());
        if (!existente) existente = igual.append_attribute(a.name());
        existente.set_value(a.value());
      }
      Fundir(igual, novo);
    } else if (igual) {
      // A leaf such as a part with a new type is copied in after the old one, which is then
      // removed, so it keeps its position.
      pAlvo.insert_copy_after(novo, igual);
      pAlvo.remove_child(igual);
    } else {
      pAlvo.append_copy(novo);
    }
  }
}

// The first schema under types, or a null node when there is none, which makes later child lookups
// empty.
pugi::xml_node Esquema(pugi::xml_node pDefinicoes) {
  return pDefinicoes.child("types").child("schema");
}

// The Brazilian fixture adds members to structs that must already exist.
void AcrescentarCampos(pugi::xml_node pBase, pugi::xml_node pCampos) {
  const pugi::xml_node esquema = Esquema(pBase);
  // Every struct in the extra file is checked before anything is merged, so a missing struct
  // throws with the base schema still unchanged.
  for (pugi::xml_node t : Esquema(pCampos).children("complexType"))
    if (!esquema.find_child_by_attribute("complexType", "name", t.attribute("name").value()))
      throw std::runtime_error(std::string("SOAP stand-in: no struct ") +
                               t.attribute("name").value() + " to extend");
  Fundir(esquema, Esquema(pCampos));
}

// The merged document of an edition, placeholders replaced.
void MontarWsdl(pugi::xml_document& pDoc, TEdicaoMagento pEdicao, const std::string& pUrl) {
  // One edition reads the versioned subfolder; the others read the root folder.
  const std::filesystem::path raiz = VARNHOLT_MAGENTO1_DIR;
  const std::filesystem::path pasta =
      pEdicao == TEdicaoMagento::Magento17 ? raiz / "1.7.0.2" : raiz;
  const std::string handler = pEdicao == TEdicaoMagento::Magento19Br ? "" : HANDLER;
  // Placeholders are replaced in the text before parsing, so they may sit in any attribute or text
  // node.
  auto texto = [&](const std::filesystem::path& pArquivo) {
    std::string s = LerArquivoTeste(pArquivo);
    s = Trocar(std::move(s), "{{var wsdl.name}}", "Magento");
    s = Trocar(std::move(s), "{{var wsdl.handler}}", handler);
    return Trocar(std::move(s), "{{var wsdl.url}}", pUrl);
  };

  // The base file is loaded first and every module merges into it.
  Carregar(pDoc, texto(pasta / "Api-wsdl2.xml"), pasta / "Api-wsdl2.xml");
  std::vector<std::filesystem::path> modulos;
  for (const auto& entrada : std::filesystem::directory_iterator(pasta)) {
    const std::string nome = entrada.path().filename().string();
    // Api-wsdl.xml is the v1 API, served at another address.
    if (nome.ends_with("-wsdl.xml") && nome != "Api-wsdl.xml") modulos.push_back(entrada.path());
  }
  // directory_iterator gives no fixed order, so the sort makes the merge order, and with it which
  // module's leaf wins, the same on every run.
  std::sort(modulos.begin(), modulos.end());
  for (const auto& arquivo : modulos) {
    pugi::xml_document modulo;
    Carregar(modulo, texto(arquivo), arquivo);
    Fundir(pDoc.document_element(), modulo.document_element());
  }
  if (pEdicao == TEdicaoMagento::Magento19Br) {
    pugi::xml_document campos;
    // The extra fields are read without placeholder replacement and merged after all the modules.
    Carregar(campos, LerArquivoTeste(raiz / "br-fields.xml"), raiz / "br-fields.xml");
    AcrescentarCampos(pDoc.document_element(), campos.document_element());
  }
}

// The hand-written declaration carries the UTF-8 label and a newline; pRecuo is the indent used
// with format_indent.
std::string Salvar(const pugi::xml_document& pDoc, unsigned pFormato, const char* pRecuo = "") {
  std::ostringstream s;
  pDoc.save(s, pRecuo, pFormato | pugi::format_no_declaration);
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + s.str();
}

// A message part or struct member: its name and its resolved type.
struct TParte {
  std::string Nome;
  TNomeQ Tipo;
};

// Either an array (Lista set, items of TipoItem) or a struct (Membros).
struct TTipoComplexo {
  bool Lista = false;
  TNomeQ TipoItem;              // a typed array's wsdl:arrayType without "[]"
  std::vector<TParte> Membros;  // a struct's elements (all or sequence)

  // Searches linearly and returns the first member of that name, or null when none has it.
  const TParte* Membro(std::string_view pNome) const {
    for (const TParte& m : Membros)
      if (m.Nome == pNome) return &m;
    return nullptr;
  }
};

struct TOperacaoSoap {
  std::vector<TParte> Entrada;
  TParte Retorno;             // the output message's part; no name when it has none
  std::vector<TParte> Saida;  // every part of the output message, in order
  std::string SoapAction;
};

// The decimal text of a count, used in problem texts and in arrayType counts.
std::string Numero(size_t pNumero) { return std::to_string(pNumero); }

// What the checks and the answers need of the merged WSDL.
struct TContratoSoap {
  std::string Ns;  // the service's namespace: the definitions' targetNamespace
  std::map<std::string, TOperacaoSoap> Operacoes;
  std::map<std::string, TTipoComplexo> Tipos;  // by local name in Ns

  explicit TContratoSoap(pugi::xml_node pDefinicoes);

  // Uses the prefixes of EscritoEm, with Ns as the service namespace.
  std::string Escrito(const TNomeQ& pNome) const { return EscritoEm(pNome, Ns); }

  const TTipoComplexo* Tipo(const TNomeQ& pNome) const {
    // XSD, SOAP-ENC and unknown names all come back null, and callers then treat the value as
    // simple text.
    if (pNome.Ns != Ns) return nullptr;
    const auto it = Tipos.find(pNome.Local);
    return it == Tipos.end() ? nullptr : &it->second;
  }
};

// Only elements whose tags are exactly the unprefixed WSDL names are read, and only the first
// schema, portType and binding.
TContratoSoap::TContratoSoap(pugi::xml_node pDefinicoes)
    : Ns(pDefinicoes.attribute("targetNamespace").value()) {
  std::map<std::string, std::vector<TParte>> mensagens;
  for (pugi::xml_node m : pDefinicoes.children("message")) {
    auto& partes = mensagens[m.attribute("name").value()];
    for (pugi::xml_node p : m.children("part"))
      partes.push_back({p.attribute("name").value(), NomeQ(p, p.attribute("type").value())});
  }
  for (pugi::xml_node t : Esquema(pDefinicoes).children("complexType")) {
    TTipoComplexo tipo;
    // A complexContent restriction is read as an array: "typens:fooEntity[]" on its attribute
    // becomes {Ns,"fooEntity"}, resolved at that attribute.
    if (const pugi::xml_node r = t.child("complexContent").child("restriction")) {
      const pugi::xml_node atributo = r.child("attribute");
      std::string item = AtributoNs(atributo, NS_WSDL, "arrayType").value();
      if (item.ends_with("[]")) item.resize(item.size() - 2);
      tipo.Lista = true;
      tipo.TipoItem = NomeQ(atributo, item);
    } else {
      // all is read when present, else sequence; member order is kept as written.
      const pugi::xml_node membros = t.child("all") ? t.child("all") : t.child("sequence");
      for (pugi::xml_node e : membros.children("element"))
        tipo.Membros.push_back(
            {e.attribute("name").value(), NomeQ(e, e.attribute("type").value())});
    }
    Tipos[t.attribute("name").value()] = std::move(tipo);
  }
  for (pugi::xml_node o : pDefinicoes.child("portType").children("operation")) {
    TOperacaoSoap& op = Operacoes[o.attribute("name").value()];
    // operator[] inserts an empty list for an unknown message, so such an operation takes no
    // parts.
    op.Entrada = mensagens[std::string(LocalDe(o.child("input").attribute("message").value()))];
    const auto& saida =
        mensagens[std::string(LocalDe(o.child("output").attribute("message").value()))];
    // Retorno stays nameless when the output message has no parts, and EnvelopeResposta then
    // writes an empty response.
    if (!saida.empty()) op.Retorno = saida.front();
    op.Saida = saida;
  }
  for (pugi::xml_node o : pDefinicoes.child("binding").children("operation")) {
    const auto it = Operacoes.find(o.attribute("name").value());
    if (it != Operacoes.end())
      it->second.SoapAction = o.child("soap:operation").attribute("soapAction").value();
  }
}

// Checks one request against the contract and reads its parts into a value tree.
class TVerificacao {
public:
  explicit TVerificacao(const TContratoSoap& pContrato) : FContrato(pContrato) {}

  std::string Operacao;
  std::string SoapAction;
  // Gets one member per part that is present under its expected name.
  TSoapValor Argumentos = TSoapValor::Estrutura({});
  // Problems accumulate so that one violation line names all of them; only structural failures
  // return early.
  std::vector<std::string> Problemas;

  void Verificar(const TRequisicaoRecebida& pRequisicao);

private:
  void Problema(std::string pTexto) { Problemas.push_back(std::move(pTexto)); }
  std::string Escrito(const TNomeQ& pNome) const { return FContrato.Escrito(pNome); }
  TSoapValor Valor(pugi::xml_node pNo, const TNomeQ& pDeclarado, const std::string& pOnde,
                   bool pTipoObrigatorio);
  TSoapValor Lista(pugi::xml_node pNo, const TNomeQ& pDeclarado, const TTipoComplexo& pTipo,
                   const std::string& pOnde);

  const TContratoSoap& FContrato;
};

void TVerificacao::Verificar(const TRequisicaoRecebida& pRequisicao) {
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
  if (LocalDe(envelope.name()) != "Envelope")
    return Problema(std::string("a raiz é <") + envelope.name() + ">, não Envelope");
  // A wrong envelope namespace is recorded but the check continues.
  if (const std::string ns = NamespaceDoElemento(envelope); ns != NS_ENVELOPE)
    Problema("Envelope no namespace '" + ns + "', esperado " + NS_ENVELOPE);
  pugi::xml_node corpo;
  // Body must share the envelope's namespace; the loop does not break, so the last matching Body
  // wins.
  for (pugi::xml_node n : Elementos(envelope))
    if (LocalDe(n.name()) == "Body" && NamespaceDoElemento(n) == NamespaceDoElemento(envelope))
      corpo = n;
  if (!corpo) return Problema("o Envelope não tem Body");
  const std::vector<pugi::xml_node> noBody = Elementos(corpo);
  if (noBody.empty()) return Problema("o Body está vazio");
  // Only the first element of Body is the call.
  const pugi::xml_node chamada = noBody.front();
  Operacao = LocalDe(chamada.name());
  if (const std::string ns = NamespaceDoElemento(chamada); ns != FContrato.Ns)
    Problema("operação no namespace '" + ns + "', esperado " + FContrato.Ns);
  const auto op = FContrato.Operacoes.find(Operacao);
  if (op == FContrato.Operacoes.end()) return Problema("operação desconhecida");

  // Surrounding quotes are optional: "\"urn:Action\"" and urn:Action compare the same.
  std::string acao = SoapAction;
  if (acao.size() >= 2 && acao.front() == '"' && acao.back() == '"')
    acao = acao.substr(1, acao.size() - 2);
  if (acao != op->second.SoapAction)
    Problema("SOAPAction '" + SoapAction + "', esperado '" + op->second.SoapAction + "'");

  const std::vector<TParte>& partes = op->second.Entrada;
  const std::vector<pugi::xml_node> enviadas = Elementos(chamada);
  // Parts are matched by position up to the longer list, one problem per index: with parts
  // (sessionId, filters) and only sessionId sent, this gives "falta a parte 'filters'".
  for (size_t i = 0; i < std::max(partes.size(), enviadas.size()); ++i) {
    if (i >= partes.size()) {
      Problema("parte a mais '" + std::string(enviadas[i].name()) + "'");
    } else if (i >= enviadas.size()) {
      Problema("falta a parte '" + partes[i].Nome + "'");
    } else if (LocalDe(enviadas[i].name()) != partes[i].Nome) {
      Problema("parte " + Numero(i + 1) + " é '" + enviadas[i].name() + "', esperada '" +
               partes[i].Nome + "'");
    } else {
      // Top-level parts must carry xsi:type.
      Argumentos.Membro(partes[i].Nome, Valor(enviadas[i], partes[i].Tipo, partes[i].Nome, true));
    }
  }
}

TSoapValor TVerificacao::Valor(pugi::xml_node pNo, const TNomeQ& pDeclarado,
                               const std::string& pOnde, bool pTipoObrigatorio) {
  const pugi::xml_attribute nulo = AtributoNs(pNo, NS_XSI, "nil");
  // Both "true" and "1" mean nil.
  const bool ehNulo =
      nulo && (std::string_view(nulo.value()) == "true" || std::string_view(nulo.value()) == "1");
  if (const pugi::xml_attribute tipo = AtributoNs(pNo, NS_XSI, "type")) {
    // The type is resolved at the element and compared as a QName, so xsi:type="xsd:string" on a
    // part declared xsd:int is a problem while the prefixes may differ.
    if (NomeQ(pNo, tipo.value()) != pDeclarado)
      Problema(pOnde + ": xsi:type '" + tipo.value() + "', declarado " + Escrito(pDeclarado));
  } else if (pTipoObrigatorio && !ehNulo) {
    Problema(pOnde + ": sem xsi:type (declarado " + Escrito(pDeclarado) + ")");
  }
  // Nil is accepted on any declared type and returned typed, before any member or lexical check.
  if (ehNulo) return TSoapValor::Nulo(Escrito(pDeclarado));

  const TTipoComplexo* complexo = FContrato.Tipo(pDeclarado);
  if (complexo && complexo->Lista) return Lista(pNo, pDeclarado, *complexo, pOnde);
  if (complexo) {
    TSoapValor estrutura = TSoapValor::Estrutura(Escrito(pDeclarado));
    // Members may come in any order and are looked up by local name; unknown ones are reported and
    // skipped, and missing ones are not checked.
    for (pugi::xml_node filho : Elementos(pNo)) {
      const std::string nome(LocalDe(filho.name()));
      const TParte* membro = complexo->Membro(nome);
      if (!membro) {
        Problema(pOnde + ": membro '" + nome + "' não existe em " + Escrito(pDeclarado));
        continue;
      }
      // Struct members pass false, so they need no xsi:type of their own.
      estrutura.Membro(nome, Valor(filho, membro->Tipo, pOnde + "." + nome, false));
    }
    return estrutura;
  }
  // A name in the service namespace that reaches here is absent from Tipos.
  if (pDeclarado.Ns == FContrato.Ns)
    Problema(pOnde + ": o tipo " + Escrito(pDeclarado) + " não está no WSDL");
  if (!Elementos(pNo).empty())
    Problema(pOnde + ": esperado um texto " + Escrito(pDeclarado) + ", veio uma estrutura");
  const std::string texto = pNo.text().get();
  if (!TextoValido(pDeclarado, texto))
    Problema(pOnde + ": '" + texto + "' não é um " + Escrito(pDeclarado));
  // The text keeps its declared type name, as written by Escrito.
  return TSoapValor::Texto(texto, Escrito(pDeclarado));
}

TSoapValor TVerificacao::Lista(pugi::xml_node pNo, const TNomeQ& pDeclarado,
                               const TTipoComplexo& pTipo, const std::string& pOnde) {
  const std::vector<pugi::xml_node> itens = Elementos(pNo);
  // The value looks like "xsd:int[3]": rfind splits it into the item type and "3]".
  if (const pugi::xml_attribute tipoLista = AtributoNs(pNo, NS_ENCODING, "arrayType")) {
    const std::string_view valor = tipoLista.value();
    const size_t abre = valor.rfind('[');
    const std::string_view tipoItem = valor.substr(0, abre);
    // Without a '[' the whole value is taken as the item type and the count is empty, which fails
    // the check below.
    const std::string_view contagem =
        abre == std::string_view::npos ? std::string_view{} : valor.substr(abre + 1);
    if (NomeQ(pNo, tipoItem) != pTipo.TipoItem)
      Problema(pOnde + ": arrayType '" + std::string(valor) + "', itens declarados " +
               Escrito(pTipo.TipoItem));
    // The count must equal the number of item elements: "xsd:int[3]" with two items is a problem,
    // and so is "[]", whose empty count never equals "0".
    if (!contagem.ends_with(']') || contagem.substr(0, contagem.size() - 1) != Numero(itens.size()))
      Problema(pOnde + ": arrayType '" + std::string(valor) + "' com " + Numero(itens.size()) +
               " itens");
  } else {
    Problema(pOnde + ": lista " + Escrito(pDeclarado) + " sem SOAP-ENC:arrayType");
  }
  TSoapValor lista = TSoapValor::Lista(Escrito(pDeclarado), Escrito(pTipo.TipoItem));
  for (size_t i = 0; i < itens.size(); ++i)
    lista.Item(Valor(itens[i], pTipo.TipoItem, pOnde + "[" + Numero(i) + "]", true));
  return lista;
}

// Answers are written as PHP's SoapServer writes them: the service's namespace as ns1.
std::string PrefixoResposta(const TNomeQ& pNome, const std::string& pNs) {
  // {Ns,"fooEntity"} becomes "ns1:fooEntity"; other namespaces fall back to EscritoEm.
  if (pNome.Ns == pNs) return "ns1:" + pNome.Local;
  return EscritoEm(pNome, pNs);
}

std::string PrefixoResposta(const std::string& pTipoValor) {
  // A type name the value carries with the typens prefix is rewritten with ns1: "typens:x" becomes
  // "ns1:x", and 7 is the length of "typens:".
  if (pTipoValor.starts_with("typens:")) return "ns1:" + pTipoValor.substr(7);
  return pTipoValor;
}

void EscreverValor(const TContratoSoap& pContrato, pugi::xml_node pNo, const TSoapValor& pValor,
                   const TNomeQ& pDeclarado) {
  // A type from the contract takes precedence over the names the value carries; undeclared
  // children arrive with an empty TNomeQ and use the value's own.
  const TTipoComplexo* complexo = pContrato.Tipo(pDeclarado);
  const auto prefixo = [&](const TNomeQ& pNome) { return PrefixoResposta(pNome, pContrato.Ns); };
  switch (pValor.Tipo()) {
    case TSoapValor::TTipo::Nulo: pNo.append_attribute("xsi:nil") = "true"; return;
    case TSoapValor::TTipo::Texto:
      // A declared non-complex type names the text's xsi:type; otherwise the value's TipoXsd is
      // used, rewritten for ns1.
      pNo.append_attribute("xsi:type") =
          (!pDeclarado.Local.empty() && !complexo ? prefixo(pDeclarado)
                                                  : PrefixoResposta(pValor.TipoXsd()))
              .c_str();
      pNo.text().set(pValor.AsString().c_str());
      return;
    case TSoapValor::TTipo::Estrutura: {
      // A declared struct names itself and types its members; otherwise the value's type is used,
      // or SOAP-ENC:Struct when it has none.
      const TTipoComplexo* estrutura = complexo && !complexo->Lista ? complexo : nullptr;
      const std::string tipo = estrutura                  ? prefixo(pDeclarado)
                               : pValor.TipoXsd().empty() ? "SOAP-ENC:Struct"
                                                          : PrefixoResposta(pValor.TipoXsd());
      pNo.append_attribute("xsi:type") = tipo.c_str();
      for (const auto& [nome, filho] : pValor.Filhos()) {
        const TParte* membro = estrutura ? estrutura->Membro(nome) : nullptr;
        EscreverValor(pContrato, pNo.append_child(nome.c_str()), filho,
                      membro ? membro->Tipo : TNomeQ{});
      }
      return;
    }
    case TSoapValor::TTipo::Lista: {
      const TTipoComplexo* lista = complexo && complexo->Lista ? complexo : nullptr;
      const std::string tipo = lista                      ? prefixo(pDeclarado)
                               : pValor.TipoXsd().empty() ? "SOAP-ENC:Array"
                                                          : PrefixoResposta(pValor.TipoXsd());
      // Three items of a declared item type {Ns,"x"} give arrayType "ns1:x[3]"; with no declared
      // or carried item type, "xsd:anyType" is used.
      const std::string tipoItem = lista                       ? prefixo(lista->TipoItem)
                                   : pValor.TipoItem().empty() ? "xsd:anyType"
                                                               : PrefixoResposta(pValor.TipoItem());
      pNo.append_attribute("SOAP-ENC:arrayType") =
          (tipoItem + "[" + Numero(pValor.Filhos().size()) + "]").c_str();
      pNo.append_attribute("xsi:type") = tipo.c_str();
      for (const auto& [nome, item] : pValor.Filhos())
        EscreverValor(pContrato, pNo.append_child("item"), item,
                      lista ? lista->TipoItem : TNomeQ{});
      return;
    }
  }
}

// pPartes: pValor is a struct whose members are the output parts, by name (in/out parts
// next to the return); otherwise pValor is the one return part.
std::string EnvelopeResposta(const TContratoSoap& pContrato, const std::string& pOperacao,
                             const TSoapValor& pValor, bool pPartes = false) {
  pugi::xml_document doc;
  // Binds every prefix that EscreverValor and PrefixoResposta write and declares the encoding
  // style.
  pugi::xml_node envelope = doc.append_child("SOAP-ENV:Envelope");
  envelope.append_attribute("xmlns:SOAP-ENV") = NS_ENVELOPE;
  envelope.append_attribute("xmlns:ns1") = pContrato.Ns.c_str();
  envelope.append_attribute("xmlns:xsd") = NS_XSD;
  envelope.append_attribute("xmlns:xsi") = NS_XSI;
  envelope.append_attribute("xmlns:SOAP-ENC") = NS_ENCODING;
  envelope.append_attribute("SOAP-ENV:encodingStyle") = NS_ENCODING;
  pugi::xml_node resposta = envelope.append_child("SOAP-ENV:Body")
                                .append_child(("ns1:" + pOperacao + "Response").c_str());
  // at() throws for an operation not in the contract.
  const TOperacaoSoap& operacao = pContrato.Operacoes.at(pOperacao);
  if (pPartes) {
    for (const auto& [nome, valor] : pValor.Filhos()) {
      TNomeQ tipo;
      // Each part's type is found by name in Saida, the last match winning; a name not in Saida is
      // written with the value's own types.
      for (const TParte& p : operacao.Saida)
        if (p.Nome == nome) tipo = p.Tipo;
      EscreverValor(pContrato, resposta.append_child(nome.c_str()), valor, tipo);
    }
    return Salvar(doc, pugi::format_raw) + "\n";
  }
  const TParte& retorno = operacao.Retorno;
  // An output message without parts leaves the response element empty.
  if (!retorno.Nome.empty())
    EscreverValor(pContrato, resposta.append_child(retorno.Nome.c_str()), pValor, retorno.Tipo);
  return Salvar(doc, pugi::format_raw) + "\n";
}

std::string EnvelopeFault(const std::string& pCodigo, const std::string& pMensagem) {
  pugi::xml_document doc;
  pugi::xml_node envelope = doc.append_child("SOAP-ENV:Envelope");
  envelope.append_attribute("xmlns:SOAP-ENV") = NS_ENVELOPE;
  pugi::xml_node fault = envelope.append_child("SOAP-ENV:Body").append_child("SOAP-ENV:Fault");
  // PHP qualifies the standard codes with the envelope's prefix and leaves Magento's own.
  const bool padrao = pCodigo == "Client" || pCodigo == "Server" || pCodigo == "VersionMismatch" ||
                      pCodigo == "MustUnderstand";
  // "Client" becomes "SOAP-ENV:Client", while "5" stays "5"; no detail element is written.
  fault.append_child("faultcode").text().set((padrao ? "SOAP-ENV:" + pCodigo : pCodigo).c_str());
  fault.append_child("faultstring").text().set(pMensagem.c_str());
  return Salvar(doc, pugi::format_raw) + "\n";
}

// 32 lowercase hex digits from an mt19937_64 seeded once from random_device, so each instance gets
// its own session.
std::string SessaoAleatoria() {
  std::random_device semente;
  std::mt19937_64 gerador(semente());
  std::uniform_int_distribution<int> digito(0, 15);
  std::string s;
  for (int i = 0; i < 32; ++i) s += "0123456789abcdef"[digito(gerador)];
  return s;
}

}  // namespace

// Lets the header own the contract through a unique_ptr to a nested type while the real type stays
// in this file.
struct TPlataformaSoapSimulada::TContrato : TContratoSoap {
  using TContratoSoap::TContratoSoap;
};

// Only the value and the content type are set; escrever writes the envelope body when the answer
// is sent.
TRespostaSoap TRespostaSoap::Retorno(TSoapValor pValor) {
  TRespostaSoap r;
  r.Tipo = TTipo::Retorno;
  r.Valor = std::move(pValor);
  r.Resposta.TipoConteudo = TIPO_XML;
  return r;
}

// VariasPartes makes EnvelopeResposta write each struct member as its own output part.
TRespostaSoap TRespostaSoap::Partes(TSoapValor pPartes) {
  TRespostaSoap r = Retorno(std::move(pPartes));
  r.VariasPartes = true;
  return r;
}

// The status is taken as given; the Fault envelope is written later from the code and text.
TRespostaSoap TRespostaSoap::Fault(std::string pCodigo, std::string pMensagem, int pStatus) {
  TRespostaSoap r;
  r.Tipo = TTipo::Fault;
  r.FaultCode = std::move(pCodigo);
  r.FaultString = std::move(pMensagem);
  r.Resposta.Status = pStatus;
  r.Resposta.TipoConteudo = TIPO_XML;
  return r;
}

// Carries the body, status and content type exactly as given.
TRespostaSoap TRespostaSoap::Bruta(std::string pCorpo, int pStatus, std::string pTipoConteudo) {
  TRespostaSoap r;
  r.Resposta.Status = pStatus;
  r.Resposta.Corpo = std::move(pCorpo);
  r.Resposta.TipoConteudo = std::move(pTipoConteudo);
  return r;
}

// The whole transport response as given.
TRespostaSoap TRespostaSoap::Http(TRespostaPlataforma pResposta) {
  TRespostaSoap r;
  r.Resposta = std::move(pResposta);
  return r;
}

TPlataformaSoapSimulada::TPlataformaSoapSimulada(TEdicaoMagento pEdicao)
    : FEdicao(pEdicao), FHttp(std::make_unique<TPlataformaSimulada>()), FCaminho(CAMINHO) {
  pugi::xml_document wsdl;
  // Endereco() needs the port of FHttp and FCaminho, both set in the initializer list, because the
  // URL placeholder is filled from it.
  MontarWsdl(wsdl, pEdicao, Endereco());
  // The served WSDL is the merged tree re-serialized with two-space indent, not any one source
  // file.
  FWsdl = Salvar(wsdl, pugi::format_indent, "  ");
  FContrato = std::make_unique<TContrato>(wsdl.document_element());
  // The session is registered as a secret so the transport can report it if it is exposed.
  FSessao = SessaoAleatoria();
  FHttp->Segredo(FSessao);
  // Generators, so that a script on Http() still answers first.
  auto atender = [this](const TRequisicaoRecebida& r) { return Atender(r); };
  FHttp->Rota("POST", FCaminho, atender);
  FHttp->Rota("GET", FCaminho, atender);
}

// Loads one WSDL file whose "{{url}}" becomes the full address, path included; no merging and no
// session is generated here.
TPlataformaSoapSimulada::TPlataformaSoapSimulada(const std::filesystem::path& pWsdl,
                                                 std::string pCaminho)
    : FEdicao(TEdicaoMagento::Magento19),
      FHttp(std::make_unique<TPlataformaSimulada>()),
      FCaminho(std::move(pCaminho)) {
  pugi::xml_document wsdl;
  Carregar(wsdl, Trocar(LerArquivoTeste(pWsdl), "{{url}}", Endereco()), pWsdl);
  FWsdl = Salvar(wsdl, pugi::format_indent, "  ");
  FContrato = std::make_unique<TContrato>(wsdl.document_element());
  auto atender = [this](const TRequisicaoRecebida& r) { return Atender(r); };
  FHttp->Rota("POST", FCaminho, atender);
  FHttp->Rota("GET", FCaminho, atender);
}

// Stopping the transport first keeps the server thread from running Atender while the contract,
// maps or mutex are being destroyed.
TPlataformaSoapSimulada::~TPlataformaSoapSimulada() {
  // The server thread calls Atender, which uses every other member.
  FHttp.reset();
}

std::string TPlataformaSoapSimulada::Endereco() const {
  // The port comes from the running transport, followed by the service path.
  return "http://127.0.0.1:" + std::to_string(FHttp->Porta()) + FCaminho;
}

// The "wsdl" parameter is the one that Atender's GET branch requires.
std::string TPlataformaSoapSimulada::EnderecoWsdl() const { return Endereco() + "?wsdl=1"; }

void TPlataformaSoapSimulada::Credenciais(const std::string& pUsuario, const std::string& pChave) {
  {
    std::lock_guard lock(FMutex);
    // Setting both values empty turns off the credential checks in Atender; only the key is
    // registered as a secret.
    FUsuario = pUsuario;
    FChave = pChave;
  }
  FHttp->Segredo(pChave);
}

void TPlataformaSoapSimulada::Roteiro(const std::string& pOperacao,
                                      std::vector<TRespostaSoap> pRespostas) {
  std::lock_guard lock(FMutex);
  // Appends to the queue; Atender takes the entries from the front, one per call.
  auto& roteiro = FRoteiros[pOperacao];
  for (auto& r : pRespostas) roteiro.push_back(std::move(r));
}

void TPlataformaSoapSimulada::Gerador(const std::string& pOperacao, TGeradorSoap pGerador) {
  std::lock_guard lock(FMutex);
  // Replaces any earlier generator for the operation.
  FGeradores[pOperacao] = std::move(pGerador);
}

TRespostaPlataforma TPlataformaSoapSimulada::Atender(const TRequisicaoRecebida& pRequisicao) {
  auto escrever = [this](const std::string& pOperacao, const TRespostaSoap& pResposta) {
    TRespostaPlataforma r = pResposta.Resposta;
    if (pResposta.Tipo == TRespostaSoap::TTipo::Fault)
      r.Corpo = EnvelopeFault(pResposta.FaultCode, pResposta.FaultString);
    else if (pResposta.Tipo == TRespostaSoap::TTipo::Retorno)
      r.Corpo = EnvelopeResposta(*FContrato, pOperacao, pResposta.Valor, pResposta.VariasPartes);
    return r;
  };
  auto violacao = [&](const std::string& pLinha) {
    {
      std::lock_guard lock(FMutex);
      FViolacoes.push_back(pLinha);
    }
    return escrever({}, TRespostaSoap::Fault("Client", "Contrato violado: " + pLinha));
  };

  if (pRequisicao.Metodo == "GET") {
    // Only the lowercase wsdl parameter is accepted here.
    if (pRequisicao.Parametros.count("wsdl") == 0) return violacao("GET: sem ?wsdl");
    TRespostaPlataforma r;
    r.Corpo = FWsdl;
    r.TipoConteudo = "text/xml; charset=UTF-8";
    return r;
  }

  TVerificacao verificacao(*FContrato);
  verificacao.Verificar(pRequisicao);
  const std::string& operacao = verificacao.Operacao;
  if (!verificacao.Problemas.empty()) {
    std::string linha = operacao.empty() ? std::string("(sem operação)") : operacao;
    for (size_t i = 0; i < verificacao.Problemas.size(); ++i)
      linha += (i == 0 ? ": " : "; ") + verificacao.Problemas[i];
    return violacao(linha);
  }
  // Built only after every check passes, so FChamadas holds valid calls only.
  TChamadaSoap chamada{operacao, verificacao.SoapAction, verificacao.Argumentos, pRequisicao.Corpo};

  TGeradorSoap gerador;
  std::optional<TRespostaSoap> resposta;
  {
    std::lock_guard lock(FMutex);
    FChamadas.push_back(chamada);
    // These parts are looked up by fixed names in the checked arguments; each is null when the
    // operation has no such part.
    const TSoapValor* sessao = chamada.Argumentos.Campo("sessionId");
    const TSoapValor* usuario = chamada.Argumentos.Campo("username");
    const TSoapValor* chave = chamada.Argumentos.Campo("apiKey");
    const TSoapValor* login = chamada.Argumentos.Campo("plogin");
    const TSoapValor* senha = chamada.Argumentos.Campo("psenha");
    const bool credenciais = !FUsuario.empty() || !FChave.empty();
    // A call that carries sessionId must carry this instance's session and not nil; the check
    // comes before scripts, so no script answers a call with an expired session.
    if (sessao && (sessao->EhNulo() || sessao->AsString() != FSessao)) {
      resposta = TRespostaSoap::Fault("5", "Session expired. Try to relogin.");
    } else if (login && senha && credenciais &&
               (login->AsString() != FUsuario || senha->AsString() != FChave)) {
      resposta = TRespostaSoap::Fault("Client", "Login ou senha inválidos");
    } else if (operacao == "login" && credenciais &&
               (usuario->AsString() != FUsuario || chave->AsString() != FChave)) {
      resposta = TRespostaSoap::Fault("2", "Access denied.");
    } else if (auto& roteiro = FRoteiros[operacao]; !roteiro.empty()) {
      resposta = std::move(roteiro.front());
      roteiro.erase(roteiro.begin());
    } else if (const auto it = FGeradores.find(operacao); it != FGeradores.end()) {
      // Copied so that it runs after the lock is released.
      gerador = it->second;
    } else if (operacao == "login") {
      // By default login hands out the instance's session, which later calls must then send back.
      resposta = TRespostaSoap::Retorno(TSoapValor::Texto(FSessao));
    } else if (operacao == "endSession") {
      // The session stays valid: the tests check that endSession came once and last.
      resposta = TRespostaSoap::Retorno(TSoapValor::Booleano(true));
    } else {
      resposta = TRespostaSoap::Fault("Server", "Sem resposta configurada para " + operacao);
    }
  }
  // The generator runs outside the lock, so it may call Chamadas or Roteiro without blocking.
  if (!resposta) resposta = gerador(chamada);
  return escrever(operacao, *resposta);
}

std::vector<TChamadaSoap> TPlataformaSoapSimulada::Chamadas() const {
  std::lock_guard lock(FMutex);
  // A copy of every call, in arrival order, taken under the lock.
  return FChamadas;
}

std::vector<TChamadaSoap> TPlataformaSoapSimulada::Chamadas(const std::string& pOperacao) const {
  std::lock_guard lock(FMutex);
  std::vector<TChamadaSoap> lista;
  for (const auto& c : FChamadas)
    if (c.Operacao == pOperacao) lista.push_back(c);
  return lista;
}

std::vector<std::string> TPlataformaSoapSimulada::Operacoes() const {
  std::lock_guard lock(FMutex);
  std::vector<std::string> lista;
  // The operation of every recorded call in order, repeats kept.
  for (const auto& c : FChamadas) lista.push_back(c.Operacao);
  return lista;
}

std::vector<std::string> TPlataformaSoapSimulada::Violacoes() const {
  std::lock_guard lock(FMutex);
  return FViolacoes;
}

// Clears the call and violation records and the transport's request log; scripts, generators,
// credentials and the session are kept.
void TPlataformaSoapSimulada::Limpar() {
  {
    std::lock_guard lock(FMutex);
    FChamadas.clear();
    FViolacoes.clear();
  }
  FHttp->LimparRequisicoes();
}

void TPlataformaSoapSimulada::Segredo(const std::string& pValor) { FHttp->Segredo(pValor); }

std::string TPlataformaSoapSimulada::SegredosExpostos(const std::string& pOnde,
                                                      const std::string& pTexto) const {
  return FHttp->SegredosExpostos(pOnde, pTexto);
}
