/*
 * Builds SOAP 1.1 request envelopes from TSoapValor trees, posts them through THttpClient and
 * turns the XML answers back into TSoapValor trees, or into ESoapFault when the body holds a SOAP
 * fault. Envelopes are written either rpc/encoded (every element typed with xsi:type) or
 * document/literal (every element qualified, untyped), chosen by FEstilo. The endpoint, target
 * namespace and SOAPAction values come from FWsdl, set by CarregarWsdl (which reads a WSDL 1.1
 * with TWsdl::Ler) or by SetWsdl, and must be in place before Chamar. Answers are parsed with
 * pugixml; documents with a DOCTYPE, nesting deeper than 64 levels or href references that expand
 * too far are refused. Every error text and trace line passes through the client's secret masking.
 * Two helpers format numbers with decimal rounding done on the number's shortest decimal text.
 */
#include "common/uSoapClient.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>
#include <unordered_map>

#include <pugixml.hpp>

#include "common/uMascaraSegredos.h"

namespace {

// Namespaces for the envelope and its xsi/xsd/SOAP-ENC declarations, plus the two WSDL namespaces
// ElementoSoap uses to tell SOAP 1.1 binding elements from WSDL's own.
constexpr const char* NS_ENVELOPE = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr const char* NS_ENCODING = "http://schemas.xmlsoap.org/soap/encoding/";
constexpr const char* NS_XSD = "http://www.w3.org/2001/XMLSchema";
constexpr const char* NS_XSI = "http://www.w3.org/2001/XMLSchema-instance";
constexpr const char* NS_WSDL_SOAP11 = "http://schemas.xmlsoap.org/wsdl/soap/";
constexpr const char* NS_WSDL = "http://schemas.xmlsoap.org/wsdl/";

// Sent as the content type of every POST made by Chamar.
constexpr const char* TIPO_CONTEUDO = "text/xml; charset=utf-8";
// How much of an answer an error text quotes.
constexpr size_t INICIO_CORPO = 200;
// Deeper answers are refused, as are href references that expand to more values than a few
// times the document's elements: a hostile answer could otherwise exhaust the stack or, with
// references that fan out, the memory.
constexpr int PROFUNDIDADE_MAXIMA = 64;
// Indexar turns this into a cap of 4 values per element plus 1000: a document of 500 elements may
// expand into at most 3000 values.
constexpr size_t EXPANSAO_MAXIMA = 4;

// ---------------------------------------------------------------------------------------
// Texts

std::string_view SemBrancosVista(std::string_view pTexto) {
  // Returns a view into pTexto itself, so it lives only as long as that text; an all-blank text
  // gives an empty view. Example: "  ab \n" gives "ab".
  const size_t b = pTexto.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return {};
  return pTexto.substr(b, pTexto.find_last_not_of(" \t\r\n") - b + 1);
}

// The first pMaximo code points of UTF-8 text, never cutting one in two.
std::string Inicio(std::string_view pTexto, size_t pMaximo = INICIO_CORPO) {
  // Only lead bytes are counted (continuation bytes have the form 10xxxxxx), and the loop stops at
  // the lead byte after the last allowed one, so that point's continuation bytes stay in. Example:
  // pMaximo 2 on "aé b" counts 'a' and the first byte of 'é', keeps its second byte and stops at
  // the blank, giving "aé".
  size_t contados = 0, fim = 0;
  while (fim < pTexto.size()) {
    if ((static_cast<unsigned char>(pTexto[fim]) & 0xC0) != 0x80) {
      if (contados == pMaximo) break;
      ++contados;
    }
    ++fim;
  }
  return std::string(pTexto.substr(0, fim));
}

// XML 1.0 cannot carry control characters other than tab, LF and CR, not even escaped.
std::string SemControles(const std::string& pTexto) {
  // Bytes of 0x80 and above pass unchanged, so UTF-8 sequences are kept whole.
  std::string s;
  s.reserve(pTexto.size());
  for (char c : pTexto)
    if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n' || c == '\r') s += c;
  return s;
}

// A pugixml writer that appends everything saved into one string.
struct TEscritorTexto : pugi::xml_writer {
  std::string Texto;
  void write(const void* pDados, size_t pTamanho) override {
    Texto.append(static_cast<const char*>(pDados), pTamanho);
  }
};

std::string Serializar(const pugi::xml_document& pDoc) {
  TEscritorTexto escritor;
  escritor.Texto.reserve(2048);
  pDoc.save(escritor, "", pugi::format_raw, pugi::encoding_utf8);
  // pugixml writes a CR of element text as such, and a parser turns it into LF; written as a
  // reference it survives. Attribute values come escaped already, and format_raw adds no
  // line ends, so every CR left belongs to a text.
  std::string& s = escritor.Texto;
  // With no CR the saved text is returned as it is, without a second copy.
  if (s.find('\r') == std::string::npos) return std::move(s);
  std::string r;
  r.reserve(s.size() + 32);
  for (char c : s) {
    if (c == '\r')
      r += "&#13;";
    else
      r += c;
  }
  return r;
}

// ---------------------------------------------------------------------------------------
// Reading XML by local names

std::string_view NomeLocal(std::string_view pNome) {
  // Splits at the first colon: "soap:Body" gives "Body", a name without a colon is returned whole.
  const size_t p = pNome.find(':');
  return p == std::string_view::npos ? pNome : pNome.substr(p + 1);
}

std::string_view Prefixo(std::string_view pNome) {
  const size_t p = pNome.find(':');
  return p == std::string_view::npos ? std::string_view{} : pNome.substr(0, p);
}

// The namespace a prefix (empty: the default one) is bound to at pNo.
std::string_view NamespaceDoPrefixo(pugi::xml_node pNo, std::string_view pPrefixo) {
  // The nearest declaring ancestor wins, as XML scoping requires; an unbound prefix gives an empty
  // view. The view points into the document's attribute memory and lives as long as the document.
  const std::string atributo = pPrefixo.empty() ? "xmlns" : "xmlns:" + std::string(pPrefixo);
  for (pugi::xml_node n = pNo; n && n.type() == pugi::node_element; n = n.parent())
    if (const pugi::xml_attribute a = n.attribute(atributo.c_str())) return a.value();
  return {};
}

std::string_view NamespaceDe(pugi::xml_node pNo) {
  return NamespaceDoPrefixo(pNo, Prefixo(pNo.name()));
}

pugi::xml_node PrimeiroElemento(pugi::xml_node pPai) {
  for (pugi::xml_node n = pPai.first_child(); n; n = n.next_sibling())
    if (n.type() == pugi::node_element) return n;
  return {};
}

// Matches by local name only, so "soap:Body", "env:Body" and "Body" are all found for "Body",
// whatever their namespace.
pugi::xml_node Filho(pugi::xml_node pPai, std::string_view pLocal) {
  for (pugi::xml_node n = pPai.first_child(); n; n = n.next_sibling())
    if (n.type() == pugi::node_element && NomeLocal(n.name()) == pLocal) return n;
  return {};
}

// The text of an element: its character data and CDATA sections, joined.
std::string TextoDe(pugi::xml_node pNo) {
  std::string s;
  for (pugi::xml_node n = pNo.first_child(); n; n = n.next_sibling())
    if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) s += n.value();
  return s;
}

// Recursive with a depth counter: elements past PROFUNDIDADE_MAXIMA levels are skipped, so their
// text is dropped rather than exhausting the stack.
void JuntarTexto(pugi::xml_node pNo, int pProfundidade, std::string& pTexto) {
  for (pugi::xml_node n = pNo.first_child(); n; n = n.next_sibling()) {
    if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata)
      pTexto += n.value();
    else if (n.type() == pugi::node_element && pProfundidade < PROFUNDIDADE_MAXIMA)
      JuntarTexto(n, pProfundidade + 1, pTexto);
  }
}

// Every text below an element, for a fault's detail.
std::string TodoTexto(pugi::xml_node pNo) {
  std::string s;
  JuntarTexto(pNo, 0, s);
  return std::string(SemBrancosVista(s));
}

// A document type declaration can only be a child of the document node, so only the top level is
// scanned.
bool TemDoctype(const pugi::xml_document& pDoc) {
  for (pugi::xml_node n = pDoc.first_child(); n; n = n.next_sibling())
    if (n.type() == pugi::node_doctype) return true;
  return false;
}

// Whether the text ends with the end tag of its first element (after any prolog).
bool FechaARaiz(std::string_view pTexto) {
  // Steps past every '<?' and '<!' (declaration, comments, DOCTYPE) to the first start tag.
  // Example: "<?xml version=\"1.0\"?><a><b/></a>" finds "<a", takes "a" as the root name and then
  // checks that the text ends with "</a>".
  size_t at = 0;
  while ((at = pTexto.find('<', at)) != std::string_view::npos && at + 1 < pTexto.size() &&
         (pTexto[at + 1] == '?' || pTexto[at + 1] == '!'))
    ++at;
  if (at == std::string_view::npos || at + 1 >= pTexto.size()) return false;
  // A tag name ends at a blank, '/' or '>'; a text with none of these after the first '<' cannot
  // hold a closed root.
  const size_t fimNome = pTexto.find_first_of(" \t\r\n/>", at + 1);
  if (fimNome == std::string_view::npos) return false;
  const std::string_view nome = pTexto.substr(at + 1, fimNome - at - 1);
  std::string_view fim = pTexto;
  // The end needs at least "</", the name and ">". Blanks before that final '>' are allowed ("</a
  // >"), but anything after it fails the check; Analisar passes trimmed text.
  if (fim.size() < nome.size() + 3 || fim.back() != '>') return false;
  fim.remove_suffix(1);
  while (!fim.empty() &&
         (fim.back() == ' ' || fim.back() == '\t' || fim.back() == '\r' || fim.back() == '\n'))
    fim.remove_suffix(1);
  if (fim.size() < nome.size() + 2 || fim.substr(fim.size() - nome.size()) != nome) return false;
  return fim.substr(fim.size() - nome.size() - 2, 2) == "</";
}

// Ok: parsed, no DOCTYPE. Vazio: blank text. NaoXml: not XML at all. Truncado: a start that is cut
// short. Doctype: a DOCTYPE was seen.
enum class TLeitura { Ok, Vazio, NaoXml, Truncado, Doctype };

// An answer with a document type declaration, whatever its status. Its text is not quoted:
// it may be built to show what an entity would have read.
Exception RecusaDoctype(const std::string& pOperacao, long pStatus) {
  return Exception(pOperacao +
                   ": a resposta contém uma declaração de tipo de documento (DOCTYPE), recusada "
                   "(HTTP " +
                   std::to_string(pStatus) + ")");
}

// Parses without processing any DTD: pugixml never fetches an entity, and a document type
// declaration is kept as a node only so that it can be refused.
TLeitura Analisar(pugi::xml_document& pDoc, const std::string& pXml) {
  // The trimmed view serves only the checks below; the parser gets the full text.
  const std::string_view conteudo = SemBrancosVista(pXml);
  if (conteudo.empty()) return TLeitura::Vazio;
  const pugi::xml_parse_result r = pDoc.load_buffer(
      pXml.data(), pXml.size(), pugi::parse_default | pugi::parse_doctype, pugi::encoding_auto);
  if (r) return TemDoctype(pDoc) ? TLeitura::Doctype : TLeitura::Ok;
  // Even when parsing fails, any "<!DOCTYPE" in the text classes it as Doctype, so a broken
  // document carrying one is still refused as such.
  if (conteudo.find("<!DOCTYPE") != std::string_view::npos) return TLeitura::Doctype;
  // A document cut short lacks its root's end tag; one that is no XML fails elsewhere.
  if (conteudo.front() == '<' && r.status != pugi::status_no_document_element &&
      !FechaARaiz(conteudo))
    return TLeitura::Truncado;
  return TLeitura::NaoXml;
}

// ---------------------------------------------------------------------------------------
// Writing the envelope

void DefinirTipo(pugi::xml_node pNo, const std::string& pTipo) {
  // An empty xsd type writes no attribute at all.
  if (!pTipo.empty()) pNo.append_attribute("xsi:type").set_value(pTipo.c_str());
}

// Declared ahead because lists and structures write their members through it.
void EscreverCodificado(pugi::xml_node pNo, const TSoapValor& pValor);

void EscreverFilhosCodificados(pugi::xml_node pNo, const TSoapValor& pValor) {
  // Members are written in insertion order, each as an unqualified element named after its member
  // name.
  for (const auto& [nome, filho] : pValor.Filhos())
    EscreverCodificado(pNo.append_child(nome.c_str()), filho);
}

// rpc/encoded: every element carries its xsi:type.
void EscreverCodificado(pugi::xml_node pNo, const TSoapValor& pValor) {
  switch (pValor.Tipo()) {
    case TSoapValor::TTipo::Nulo:
      DefinirTipo(pNo, pValor.TipoXsd());
      pNo.append_attribute("xsi:nil").set_value("true");
      break;
    case TSoapValor::TTipo::Texto:
      DefinirTipo(pNo, pValor.TipoXsd());
      if (!pValor.AsString().empty()) pNo.text().set(SemControles(pValor.AsString()).c_str());
      break;
    case TSoapValor::TTipo::Estrutura:
      DefinirTipo(pNo, pValor.TipoXsd());
      EscreverFilhosCodificados(pNo, pValor);
      break;
    case TSoapValor::TTipo::Lista: {
      // Without a type of its own a list is written as SOAP-ENC:Array. With three items and item
      // type "xsd:string" arrayType reads "xsd:string[3]"; with no item type, "xsd:anyType[3]".
      DefinirTipo(pNo, pValor.TipoXsd().empty() ? "SOAP-ENC:Array" : pValor.TipoXsd());
      const std::string tipoItem = pValor.TipoItem().empty() ? "xsd:anyType" : pValor.TipoItem();
      pNo.append_attribute("SOAP-ENC:arrayType")
          .set_value((tipoItem + "[" + std::to_string(pValor.Filhos().size()) + "]").c_str());
      for (const auto& [nome, item] : pValor.Filhos()) {
        // Every item element is named "item", whatever member name it was stored under.
        pugi::xml_node filho = pNo.append_child("item");
        EscreverCodificado(filho, item);
        // The items go with the array's item type, whatever type they were made with.
        if (item.Tipo() != TSoapValor::TTipo::Lista && !pValor.TipoItem().empty()) {
          pugi::xml_attribute a = filho.attribute("xsi:type");
          if (!a) a = filho.prepend_attribute("xsi:type");
          a.set_value(tipoItem.c_str());
        }
      }
      break;
    }
  }
}

// document/literal: every element qualified by pPrefixo, no xsi:type.
void EscreverLiteral(pugi::xml_node pNo, const TSoapValor& pValor, const std::string& pPrefixo) {
  // Lists are written like structures: each item under its member name with the prefix, so items
  // added with Item become "<prefix>:item". xsi:nil relies on the xsi declaration Envelope puts on
  // the root.
  switch (pValor.Tipo()) {
    case TSoapValor::TTipo::Nulo: pNo.append_attribute("xsi:nil").set_value("true"); break;
    case TSoapValor::TTipo::Texto:
      if (!pValor.AsString().empty()) pNo.text().set(SemControles(pValor.AsString()).c_str());
      break;
    case TSoapValor::TTipo::Estrutura:
    case TSoapValor::TTipo::Lista:
      for (const auto& [nome, filho] : pValor.Filhos())
        EscreverLiteral(pNo.append_child((pPrefixo + ":" + nome).c_str()), filho, pPrefixo);
      break;
  }
}

// ---------------------------------------------------------------------------------------
// Reading an answer into values

class TLeitorResposta {
public:
  // Holds a reference to the document, which must outlive the reader; the value count and the
  // index persist across calls to Ler on one reader.
  TLeitorResposta(const pugi::xml_document& pDoc, std::string pOperacao)
      : FDoc(pDoc), FOperacao(std::move(pOperacao)) {}

  TSoapValor Ler(pugi::xml_node pNo) { return Valor(pNo, 0); }

private:
  [[noreturn]] void Falhar(const std::string& pMotivo) const {
    throw Exception(FOperacao + ": " + pMotivo);
  }

  // The index is built on the first href only, so answers without references never pay for the
  // full pass. Its keys are views into the document's attribute values.
  pugi::xml_node Referido(std::string_view pId) {
    if (!FIndexado) {
      // multiRef values may sit anywhere in the document, usually after the body's first
      // element; one pass finds them all.
      FIndexado = true;
      Indexar(FDoc.document_element());
    }
    const auto it = FIds.find(pId);
    return it == FIds.end() ? pugi::xml_node{} : it->second;
  }

  // A pre-order walk: down to the first child, otherwise up through parents until one has a next
  // sibling, stopping on return to pNo. With duplicate ids emplace keeps the first element. Until
  // this runs FValoresMaximos stays SIZE_MAX, so the value cap only applies to answers with an
  // href.
  void Indexar(pugi::xml_node pNo) {
    // Iterative: the depth of the document is not checked yet.
    size_t elementos = 0;
    for (pugi::xml_node n = pNo; n;) {
      if (n.type() == pugi::node_element) {
        ++elementos;
        if (const pugi::xml_attribute id = n.attribute("id")) FIds.emplace(id.value(), n);
      }
      if (n.first_child()) {
        n = n.first_child();
        continue;
      }
      while (n && n != pNo && !n.next_sibling()) n = n.parent();
      if (!n || n == pNo) break;
      n = n.next_sibling();
    }
    // Without references there are never more values than elements.
    FValoresMaximos = EXPANSAO_MAXIMA * elementos + 1000;
  }

  struct TAtributos {
    pugi::xml_attribute Tipo, Nulo, TipoArray, Href;
  };

  // Checked in this order: depth, value count, href, nil, array, structure, text. An element with
  // an href is replaced by its target; its other attributes are ignored.
  TSoapValor Valor(pugi::xml_node pNo, int pProfundidade) {
    if (pProfundidade > PROFUNDIDADE_MAXIMA)
      Falhar("a resposta tem mais de " + std::to_string(PROFUNDIDADE_MAXIMA) +
             " níveis de elementos");
    // Every call counts, including those made before the first href built the index and set the
    // cap.
    if (++FValores > FValoresMaximos)
      Falhar("as referências href da resposta se expandem em valores demais");

    // One pass over the attributes: an answer holds thousands of elements.
    TAtributos a;
    // Unprefixed attributes matter only as href. A prefixed one with local name type, nil or
    // arrayType is taken whatever its prefix is bound to, except xmlns declarations; a repeated
    // one keeps the last.
    for (pugi::xml_attribute at = pNo.first_attribute(); at; at = at.next_attribute()) {
      const std::string_view nome = at.name();
      const size_t doisPontos = nome.find(':');
      if (doisPontos == std::string_view::npos) {
        if (nome == "href") a.Href = at;
      } else if (nome.substr(0, doisPontos) != "xmlns") {
        // Qualified only: an unqualified "type" may be data of the service's own.
        const std::string_view local = nome.substr(doisPontos + 1);
        if (local == "type")
          a.Tipo = at;
        else if (local == "nil")
          a.Nulo = at;
        else if (local == "arrayType")
          a.TipoArray = at;
      }
    }

    // Only local "#id" references are followed. The target is read one level deeper, so a chain of
    // references also runs into the depth limit; FAbertos holds the ids under expansion to catch A
    // referring back to A through B.
    if (const pugi::xml_attribute href = a.Href) {
      const std::string_view alvo = href.value();
      if (alvo.empty() || alvo.front() != '#')
        Falhar("referência externa não suportada: href=\"" + Inicio(alvo, 100) + "\"");
      const std::string id(alvo.substr(1));
      const pugi::xml_node referido = Referido(id);
      if (!referido)
        Falhar("referência href=\"#" + Inicio(id, 100) + "\" sem elemento com esse id");
      // A linear scan is enough: the stack is never deeper than the depth limit allows.
      for (const std::string& aberto : FAbertos)
        if (aberto == id) Falhar("referência circular em href=\"#" + Inicio(id, 100) + "\"");
      FAbertos.push_back(id);
      TSoapValor v = Valor(referido, pProfundidade + 1);
      FAbertos.pop_back();
      return v;
    }

    const pugi::xml_attribute tipo = a.Tipo;
    const pugi::xml_attribute nulo = a.Nulo;
    // Only "true" or "1" mark a nil value, which keeps the element's xsi:type.
    if (nulo && (std::string_view(nulo.value()) == "true" || std::string_view(nulo.value()) == "1"))
      return TSoapValor::Nulo(tipo.value());

    const pugi::xml_attribute tipoArray = a.TipoArray;
    // An arrayType such as "xsd:string[3]" gives item type "xsd:string"; an element typed
    // "...:Array" with no arrayType gets an empty item type.
    if (tipoArray || NomeLocal(tipo.value()) == "Array") {
      std::string tipoItem = tipoArray.value();
      if (const size_t colchete = tipoItem.find('['); colchete != std::string::npos)
        tipoItem.resize(colchete);
      TSoapValor lista = TSoapValor::Lista(tipo.value(), std::move(tipoItem));
      AdicionarFilhos(lista, pNo, pProfundidade);
      return lista;
    }
    // Any child element makes a structure, and text mixed between children is then dropped; an
    // element with no children gives an empty text value.
    if (PrimeiroElemento(pNo)) {
      TSoapValor estrutura = TSoapValor::Estrutura(tipo.value());
      AdicionarFilhos(estrutura, pNo, pProfundidade);
      return estrutura;
    }
    return TSoapValor::Texto(TextoDe(pNo), tipo.value());
  }

  // Members are stored under local names, prefixes dropped, in document order; repeated names all
  // stay, since Membro appends.
  void AdicionarFilhos(TSoapValor& pPai, pugi::xml_node pNo, int pProfundidade) {
    for (pugi::xml_node n = pNo.first_child(); n; n = n.next_sibling())
      if (n.type() == pugi::node_element)
        pPai.Membro(std::string(NomeLocal(n.name())), Valor(n, pProfundidade + 1));
  }

  const pugi::xml_document& FDoc;
  std::string FOperacao;
  bool FIndexado = false;
  std::unordered_map<std::string_view, pugi::xml_node> FIds;
  std::vector<std::string> FAbertos;  // the ids being expanded, outermost first
  size_t FValores = 0;
  // No cap until Indexar runs.
  size_t FValoresMaximos = SIZE_MAX;
};

// ---------------------------------------------------------------------------------------
// Numbers

// |pValor| rounded half away from zero to pCasas decimals on its shortest decimal text:
// the whole part's digits and exactly pCasas decimals.
void Arredondar(double pValor, int pCasas, std::string& pInteiro, std::string& pFracao) {
  // to_chars gives the shortest text that reads back as the same double, in d.ddde±x form.
  // Example: 2.675 gives "2.675e+00", digits "2675", exponent 0, point after 1 digit: whole part
  // "2", fraction "675". With 2 places the third digit '5' rounds up to "68", giving 2.68 even
  // though the binary value lies just below 2.675.
  char buf[64];
  const auto r =
      std::to_chars(buf, buf + sizeof buf, std::fabs(pValor), std::chars_format::scientific);
  const std::string_view texto(buf, static_cast<size_t>(r.ptr - buf));
  const size_t e = texto.find('e');
  std::string digitos;
  for (char c : texto.substr(0, e))
    if (c != '.') digitos += c;
  int expoente = 0;
  std::string_view textoExpoente = texto.substr(e + 1);
  if (!textoExpoente.empty() && textoExpoente.front() == '+') textoExpoente.remove_prefix(1);
  // from_chars takes no leading '+', so it is removed; "-03" is read as it is.
  std::from_chars(textoExpoente.data(), textoExpoente.data() + textoExpoente.size(), expoente);

  // d.ddd x 10^e: the point sits after e + 1 digits.
  const int ponto = expoente + 1;
  const int n = static_cast<int>(digitos.size());
  // Example: 0.00123 is "1.23e-03", exponent -3, point at -2: whole part "0" and fraction "00123".
  if (ponto <= 0) {
    pInteiro = "0";
    pFracao = std::string(static_cast<size_t>(-ponto), '0') + digitos;
  } else if (ponto >= n) {
    pInteiro = digitos + std::string(static_cast<size_t>(ponto - n), '0');
    pFracao.clear();
  } else {
    pInteiro = digitos.substr(0, static_cast<size_t>(ponto));
    pFracao = digitos.substr(static_cast<size_t>(ponto));
  }

  bool subir = false;
  if (pFracao.size() > static_cast<size_t>(pCasas)) {
    // Only the first dropped digit decides, half away from zero on the magnitude: 0.125 to 2
    // places gives 0.13.
    subir = pFracao[static_cast<size_t>(pCasas)] >= '5';
    pFracao.resize(static_cast<size_t>(pCasas));
  }
  // After the cut the fraction is never longer than pCasas, so this only pads with zeros.
  pFracao.append(static_cast<size_t>(pCasas) - pFracao.size(), '0');
  if (subir) {
    // The carry runs across whole part and fraction together. Example: 9.995 to 2 places gives "9"
    // and "99" before rounding; "999" becomes "1000", split back into "10" and "00".
    std::string todos = pInteiro + pFracao;
    int i = static_cast<int>(todos.size()) - 1;
    for (; i >= 0 && todos[static_cast<size_t>(i)] == '9'; --i) todos[static_cast<size_t>(i)] = '0';
    if (i >= 0)
      ++todos[static_cast<size_t>(i)];
    else
      todos.insert(todos.begin(), '1');
    pInteiro = todos.substr(0, todos.size() - pFracao.size());
    pFracao = todos.substr(todos.size() - pFracao.size());
  }
  // Leading zeros are removed, so a value below 1 comes back with an empty whole part; callers put
  // back the "0" they need.
  const size_t primeiro = pInteiro.find_first_not_of('0');
  pInteiro = primeiro == std::string::npos ? std::string() : pInteiro.substr(primeiro);
}

void ExigirFinito(double pValor, std::string_view pOnde) {
  if (!std::isfinite(pValor))
    throw Exception(std::string(pOnde) + ": o valor não é um número finito");
}

bool Zeros(const std::string& pDigitos) {
  return pDigitos.find_first_not_of('0') == std::string::npos;
}

}  // namespace

// -----------------------------------------------------------------------------------------
// TSoapValor

TSoapValor TSoapValor::Nulo(std::string pTipo) {
  // Only the xsd type is set; the kind is whatever a default-constructed value holds.
  TSoapValor v;
  v.FTipoXsd = std::move(pTipo);
  return v;
}

TSoapValor TSoapValor::Texto(std::string pTexto, std::string pTipo) {
  TSoapValor v;
  v.FTipo = TTipo::Texto;
  v.FTexto = std::move(pTexto);
  v.FTipoXsd = std::move(pTipo);
  return v;
}

// Written in decimal and tagged xsd:int.
TSoapValor TSoapValor::Inteiro(int64_t pValor) { return Texto(std::to_string(pValor), "xsd:int"); }

TSoapValor TSoapValor::Booleano(bool pValor) {
  return Texto(pValor ? "true" : "false", "xsd:boolean");
}

TSoapValor TSoapValor::Estrutura(std::string pTipo) {
  TSoapValor v;
  v.FTipo = TTipo::Estrutura;
  v.FTipoXsd = std::move(pTipo);
  return v;
}

TSoapValor TSoapValor::Lista(std::string pTipo, std::string pTipoItem) {
  TSoapValor v;
  v.FTipo = TTipo::Lista;
  v.FTipoXsd = std::move(pTipo);
  v.FTipoItem = std::move(pTipoItem);
  return v;
}

// Appends without looking for an existing member of that name, whatever the value's kind; returns
// the value itself so calls can be chained.
TSoapValor& TSoapValor::Membro(std::string pNome, TSoapValor pValor) {
  FFilhos.emplace_back(std::move(pNome), std::move(pValor));
  return *this;
}

// In an encoded list the name is not used, since every item is written as "item"; in literal
// writing it becomes "<prefix>:item".
TSoapValor& TSoapValor::Item(TSoapValor pValor) { return Membro("item", std::move(pValor)); }

// Nulo and Texto values both return their text; a nil value built by Nulo has empty text.
const std::string& TSoapValor::AsString() const {
  if (FTipo == TTipo::Estrutura || FTipo == TTipo::Lista)
    throw Exception(std::string("O valor SOAP é ") +
                    (FTipo == TTipo::Lista ? "uma lista" : "uma estrutura") + ", não um texto");
  return FTexto;
}

// Surrounding blanks and one leading '+' are allowed; the rest must be all digits of a value that
// fits in 64 bits. " +42 " gives 42; "4.2", "" and "99999999999999999999" raise Exception.
int64_t TSoapValor::AsInteger() const {
  const std::string& texto = AsString();
  std::string_view t = SemBrancosVista(texto);
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  int64_t valor = 0;
  const auto r = std::from_chars(t.data(), t.data() + t.size(), valor);
  if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size())
    throw Exception("'" + texto + "' não é um valor inteiro válido");
  return valor;
}

// Exponents are accepted ("1e3" is 1000); "inf" and "nan" parse but are refused by the finiteness
// check, and "1,5" stops at the comma and is refused.
double TSoapValor::AsFloat() const {
  const std::string& texto = AsString();
  std::string_view t = SemBrancosVista(texto);
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  double valor = 0;
  // from_chars reads the C locale's form whatever the process locale is.
  const auto r = std::from_chars(t.data(), t.data() + t.size(), valor);
  if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size() || !std::isfinite(valor))
    throw Exception("'" + texto + "' não é um valor numérico válido");
  return valor;
}

// An empty text, as a nil value has, counts as false; the error quotes the untrimmed text.
bool TSoapValor::AsBoolean() const {
  const std::string_view t = SemBrancosVista(AsString());
  if (t == "true" || t == "1") return true;
  if (t == "false" || t == "0" || t.empty()) return false;
  throw Exception("'" + FTexto + "' não é um valor booleano válido");
}

// Only structures are searched, and the first member of that name is returned; a list or text
// gives null.
const TSoapValor* TSoapValor::Campo(std::string_view pNome) const {
  if (FTipo != TTipo::Estrutura) return nullptr;
  for (const auto& [nome, valor] : FFilhos)
    if (nome == pNome) return &valor;
  return nullptr;
}

// The first member of any kind, typically the single return part of an answer; with no members a
// shared static nil value is returned, so the reference stays valid.
const TSoapValor& TSoapValor::Retorno() const {
  static const TSoapValor nulo;
  return FFilhos.empty() ? nulo : FFilhos.front().second;
}

ESoapFault::ESoapFault(std::string pCodigo, const std::string& pMensagem, std::string pDetalhe)
    : Exception(pMensagem), FCodigo(std::move(pCodigo)), FDetalhe(std::move(pDetalhe)) {}

// -----------------------------------------------------------------------------------------
// TWsdl

namespace {

// The extensibility element of that local name, preferring SOAP 1.1's binding namespace
// over SOAP 1.2's and others; never one of WSDL's own elements.
pugi::xml_node ElementoSoap(pugi::xml_node pPai, std::string_view pLocal) {
  // Binding-namespace elements with the SOAP 1.1 namespace win; otherwise the first match outside
  // the WSDL namespace is kept, which also takes a matching element whose prefix resolves to no
  // namespace at all.
  pugi::xml_node outro;
  for (pugi::xml_node n = pPai.first_child(); n; n = n.next_sibling()) {
    if (n.type() != pugi::node_element || NomeLocal(n.name()) != pLocal) continue;
    const std::string_view ns = NamespaceDe(n);
    if (ns == NS_WSDL_SOAP11) return n;
    if (ns != NS_WSDL && !outro) outro = n;
  }
  return outro;
}

// An empty pNome accepts the first element of that local name.
pugi::xml_node ElementoNomeado(pugi::xml_node pPai, std::string_view pLocal,
                               std::string_view pNome) {
  for (pugi::xml_node n = pPai.first_child(); n; n = n.next_sibling())
    if (n.type() == pugi::node_element && NomeLocal(n.name()) == pLocal &&
        (pNome.empty() || pNome == n.attribute("name").value()))
      return n;
  return {};
}

}  // namespace

// Picks the service and port by name, or the first of each when the name is empty, then follows
// the port's binding to read the style and one SOAPAction per operation. Messages and port types
// are not read. Errors raise Exception.
TWsdl TWsdl::Ler(const std::string& pXml, const std::string& pServico, const std::string& pPorta) {
  pugi::xml_document doc;
  switch (Analisar(doc, pXml)) {
    case TLeitura::Ok: break;
    case TLeitura::Doctype:
      throw Exception("O WSDL contém uma declaração de tipo de documento (DOCTYPE), recusada");
    case TLeitura::Vazio: throw Exception("O WSDL está vazio");
    case TLeitura::NaoXml:
    case TLeitura::Truncado:
      throw Exception("O WSDL não é um documento XML válido: " + Inicio(pXml));
  }
  const pugi::xml_node definicoes = doc.document_element();
  // The root's local name is checked, not its namespace.
  if (NomeLocal(definicoes.name()) != "definitions")
    throw Exception("O documento não é um WSDL 1.1: elemento raiz " +
                    std::string(definicoes.name()));

  TWsdl w;
  w.NamespaceAlvo = definicoes.attribute("targetNamespace").value();

  const pugi::xml_node servico = ElementoNomeado(definicoes, "service", pServico);
  if (!servico)
    throw Exception(pServico.empty() ? std::string("O WSDL não define nenhum serviço")
                                     : "O WSDL não define o serviço " + pServico);
  w.Servico = servico.attribute("name").value();

  const pugi::xml_node porta = ElementoNomeado(servico, "port", pPorta);
  if (!porta)
    throw Exception(pPorta.empty()
                        ? "O serviço " + w.Servico + " do WSDL não tem porta"
                        : "O serviço " + w.Servico + " do WSDL não tem a porta " + pPorta);
  w.Porta = porta.attribute("name").value();

  const pugi::xml_node endereco = ElementoSoap(porta, "address");
  // An address without a non-empty location is refused, so a TWsdl from here always has an
  // endpoint.
  if (!endereco || std::string_view(endereco.attribute("location").value()).empty())
    throw Exception("A porta " + w.Porta + " do WSDL não tem endereço (soap:address)");
  w.Endereco = endereco.attribute("location").value();

  // The binding QName's prefix is dropped: "tns:ServiceBinding" is searched as "ServiceBinding".
  const std::string nomeBinding(NomeLocal(porta.attribute("binding").value()));
  const pugi::xml_node binding =
      nomeBinding.empty() ? pugi::xml_node{} : ElementoNomeado(definicoes, "binding", nomeBinding);
  if (!binding)
    throw Exception("O WSDL não define o binding '" + nomeBinding + "' da porta " + w.Porta);
  const pugi::xml_node soapBinding = ElementoSoap(binding, "binding");
  w.Estilo = soapBinding && std::string_view(soapBinding.attribute("style").value()) == "rpc"
                 ? "rpc"
                 : "document";  // WSDL 1.1's default

  for (pugi::xml_node op = binding.first_child(); op; op = op.next_sibling()) {
    if (op.type() != pugi::node_element || NomeLocal(op.name()) != "operation") continue;
    const pugi::xml_node soapOp = ElementoSoap(op, "operation");
    // An operation without a soap:operation gets an empty action; operations of the same name
    // share one entry, the last one winning.
    w.SoapActions[op.attribute("name").value()] =
        soapOp ? soapOp.attribute("soapAction").value() : "";
  }
  return w;
}

// -----------------------------------------------------------------------------------------
// TSoapCliente

TSoapCliente::TSoapCliente() : FHttp(std::make_unique<THttpClient>()) {}
TSoapCliente::~TSoapCliente() = default;

// FWsdl is replaced only after the WSDL was fetched and read, so a failure keeps the previous one.
void TSoapCliente::CarregarWsdl(const std::string& pUrl, const std::string& pServico,
                                const std::string& pPorta) {
  try {
    // A SOAPAction left by an earlier Chamar would otherwise go out with the GET.
    FHttp->RemoveRequestHeader("SOAPAction");
    const THttpResponse r = FHttp->Get(pUrl);
    FWsdl = TWsdl::Ler(r.Body, pServico, pPorta);
  } catch (const Exception& e) {
    // Masked apart: a secret's mask takes what follows it up to a blank.
    throw Exception("Não foi possível ler o WSDL em " + Mascarar(pUrl) + ": " +
                    Mascarar(e.Message()));
  }
}

void TSoapCliente::SetWsdl(const TWsdl& pWsdl) { FWsdl = pWsdl; }

// An empty name means no header block is written; an empty namespace falls back to the service's
// target namespace when each envelope is built.
void TSoapCliente::SetCabecalho(const std::string& pNome, TSoapValor pValor,
                                const std::string& pNamespace) {
  FCabecalhoNome = pNome;
  FCabecalho = std::move(pValor);
  FCabecalhoNamespace = pNamespace;
}

void TSoapCliente::SetSegredos(std::vector<std::string> pSegredos) {
  FSegredos = std::move(pSegredos);
}

// The callback given to the HTTP client captures this, so it must not be kept past this object's
// life; FHttp is owned here, which keeps the two together.
void TSoapCliente::SetTrace(THttpTrace pTrace) {
  FTrace = std::move(pTrace);
  // The HTTP layer masks what it knows of; the secrets of this client are masked here.
  if (FTrace)
    FHttp->SetTrace([this](const std::string& pLinha) { FTrace(Mascarar(pLinha)); });
  else
    FHttp->SetTrace(nullptr);
}

// Cut before it is masked: a fault's detail or a trace line of megabytes costs what the part
// kept does.
std::string TSoapCliente::Mascarar(const std::string& pTexto) const {
  return MascararLimitado(pTexto, FSegredos);
}

// Example in document/literal: <ns:Op xmlns:ns="target"><ns:part>…</ns:part></ns:Op>; in
// rpc/encoded: <typens:Op><part xsi:type="…">…</part></typens:Op>, with typens bound to the target
// namespace on the envelope.
std::string TSoapCliente::Envelope(const std::string& pOperacao, const TSoapPartes& pPartes) const {
  if (FWsdl.NamespaceAlvo.empty())
    throw Exception(pOperacao + ": o namespace do serviço não foi informado");
  const bool literal = FEstilo == TSoapEstilo::DocumentLiteral;

  pugi::xml_document doc;
  pugi::xml_node declaracao = doc.append_child(pugi::node_declaration);
  declaracao.append_attribute("version").set_value("1.0");
  declaracao.append_attribute("encoding").set_value("UTF-8");

  pugi::xml_node envelope = doc.append_child("SOAP-ENV:Envelope");
  envelope.append_attribute("xmlns:SOAP-ENV").set_value(NS_ENVELOPE);
  envelope.append_attribute("xmlns:xsd").set_value(NS_XSD);
  envelope.append_attribute("xmlns:xsi").set_value(NS_XSI);
  if (!literal) {
    envelope.append_attribute("xmlns:SOAP-ENC").set_value(NS_ENCODING);
    envelope.append_attribute("xmlns:typens").set_value(FWsdl.NamespaceAlvo.c_str());
    envelope.append_attribute("SOAP-ENV:encodingStyle").set_value(NS_ENCODING);
  }

  if (!FCabecalhoNome.empty()) {
    const std::string& ns = FCabecalhoNamespace.empty() ? FWsdl.NamespaceAlvo : FCabecalhoNamespace;
    pugi::xml_node bloco =
        envelope.append_child("SOAP-ENV:Header").append_child(("h:" + FCabecalhoNome).c_str());
    bloco.append_attribute("xmlns:h").set_value(ns.c_str());
    EscreverLiteral(bloco, FCabecalho, "h");
  }

  pugi::xml_node corpo = envelope.append_child("SOAP-ENV:Body");
  if (literal) {
    pugi::xml_node op = corpo.append_child(("ns:" + pOperacao).c_str());
    op.append_attribute("xmlns:ns").set_value(FWsdl.NamespaceAlvo.c_str());
    for (const auto& [nome, valor] : pPartes)
      EscreverLiteral(op.append_child(("ns:" + nome).c_str()), valor, "ns");
  } else {
    pugi::xml_node op = corpo.append_child(("typens:" + pOperacao).c_str());
    for (const auto& [nome, valor] : pPartes)
      EscreverCodificado(op.append_child(nome.c_str()), valor);
  }
  return Serializar(doc);
}

// Checks run in this order: parsing outcome, Envelope root with a Body, a fault as the Body's
// first element (raised whatever the HTTP status), then the answer element. Texts quoted in errors
// are masked.
TSoapValor TSoapCliente::LerResposta(const std::string& pOperacao, const std::string& pXml,
                                     long pStatus) const {
  const auto falha = [&](const std::string& pMotivo) {
    return Exception(Mascarar(pOperacao + ": " + pMotivo + " (HTTP " + std::to_string(pStatus) +
                              "): " + Inicio(pXml)));
  };

  pugi::xml_document doc;
  switch (Analisar(doc, pXml)) {
    case TLeitura::Ok: break;
    case TLeitura::Vazio:
      throw Exception(pOperacao + ": a resposta veio vazia (HTTP " + std::to_string(pStatus) + ")");
    case TLeitura::NaoXml: throw falha("a resposta não é um documento SOAP");
    case TLeitura::Truncado:
      throw falha("resposta truncada, " + std::to_string(pXml.size()) + " bytes");
    case TLeitura::Doctype: throw RecusaDoctype(pOperacao, pStatus);
  }

  const pugi::xml_node envelope = doc.document_element();
  const pugi::xml_node body = Filho(envelope, "Body");
  if (NomeLocal(envelope.name()) != "Envelope" || !body)
    throw falha("a resposta não é um documento SOAP");

  const pugi::xml_node primeiro = PrimeiroElemento(body);
  // A missing faultcode, faultstring or detail gives an empty text, since pugixml's null node has
  // no children.
  if (primeiro && NomeLocal(primeiro.name()) == "Fault") {
    throw ESoapFault(Mascarar(TodoTexto(Filho(primeiro, "faultcode"))),
                     Mascarar(TodoTexto(Filho(primeiro, "faultstring"))),
                     Mascarar(TodoTexto(Filho(primeiro, "detail"))));
  }

  pugi::xml_node resposta = primeiro;
  // rpc answers must hold "<operation>Response" among the Body's children, matched by local name
  // at any position; document answers take the Body's first element.
  if (FEstilo == TSoapEstilo::RpcEncoded) {
    const std::string esperado = pOperacao + "Response";
    resposta = Filho(body, esperado);
    if (!resposta) throw falha("a resposta está sem o elemento " + esperado);
  } else if (!resposta) {
    throw falha("a resposta está sem elemento no corpo");
  }

  // The reader's messages can quote names and ids from the answer, so they are masked again on the
  // way out.
  try {
    return TLeitorResposta(doc, pOperacao).Ler(resposta);
  } catch (const Exception& e) {
    throw Exception(Mascarar(e.Message()));
  }
}

// The envelope is built first, so a missing target namespace is reported before a missing address.
// The SOAPAction is sent quoted, as "" when the WSDL gave none for this operation.
TSoapValor TSoapCliente::Chamar(const std::string& pOperacao, const TSoapPartes& pPartes) {
  const std::string envelope = Envelope(pOperacao, pPartes);
  if (FWsdl.Endereco.empty())
    throw Exception(pOperacao + ": o endereço do serviço não foi informado");
  const auto acao = FWsdl.SoapActions.find(pOperacao);
  FHttp->SetRequestHeader("SOAPAction",
                          "\"" + (acao == FWsdl.SoapActions.end() ? "" : acao->second) + "\"");

  THttpResponse resposta;
  try {
    resposta = FHttp->Post(FWsdl.Endereco, envelope, TIPO_CONTEUDO);
  } catch (const EHttpError& e) {
    // Errors other than an HTTP status (connection, timeout and the like) are passed on with their
    // masked message.
    if (e.Kind() != THttpErrorKind::Status)
      throw Exception(Mascarar(pOperacao + ": " + e.Message()));
    // A fault comes with 500 as a rule; any other answer outside 2xx is not SOAP's.
    try {
      // Only a SOAP fault in the error body comes out of this; any other reading failure is
      // swallowed and the error below is raised instead.
      LerResposta(pOperacao, e.Body(), e.StatusCode());
    } catch (const ESoapFault&) {
      throw;
    } catch (const Exception&) {
    }
    pugi::xml_document doc;
    // The DOCTYPE refusal from LerResposta was swallowed above, so it is checked again to keep the
    // body from being quoted.
    if (Analisar(doc, e.Body()) == TLeitura::Doctype)
      throw RecusaDoctype(pOperacao, e.StatusCode());
    std::string status = "HTTP " + std::to_string(e.StatusCode());
    if (!e.Response().StatusText.empty()) status += " " + e.Response().StatusText;
    throw Exception(Mascarar(pOperacao + ": " + status + ": " + Inicio(e.Body())));
  }
  // Reached only for answers the HTTP layer did not raise.
  return LerResposta(pOperacao, resposta.Body, resposta.StatusCode);
}

// -----------------------------------------------------------------------------------------
// Numbers

std::string FormatarNumeroSoap(double pValor, std::string_view pMascara) {
  // The mask allows only '#', '0' and one '.'; a second '.' lands in the fraction part and is
  // refused.
  ExigirFinito(pValor, "FormatarNumeroSoap");
  const size_t ponto = pMascara.find('.');
  const std::string_view mascaraInteira = pMascara.substr(0, ponto);
  const std::string_view mascaraFracao =
      ponto == std::string_view::npos ? std::string_view{} : pMascara.substr(ponto + 1);
  if (pMascara.empty() || mascaraInteira.find_first_not_of("#0") != std::string_view::npos ||
      mascaraFracao.find_first_not_of("#0") != std::string_view::npos)
    throw Exception("FormatarNumeroSoap: máscara não suportada: " + std::string(pMascara));

  // '0' places are always written; '#' places only when they hold something.
  const size_t minimoInteiro =
      static_cast<size_t>(std::count(mascaraInteira.begin(), mascaraInteira.end(), '0'));
  // Fraction places up to the last '0' are kept; the '#' places after it are dropped when they
  // hold a trailing zero. Example: mask "#0.0#" gives 3.14159 as "3.14" and 2.5 as "2.5", from the
  // rounded "50".
  const size_t ultimoZero = mascaraFracao.find_last_of('0');
  const size_t minimoFracao = ultimoZero == std::string_view::npos ? 0 : ultimoZero + 1;

  std::string inteiro, fracao;
  Arredondar(pValor, static_cast<int>(mascaraFracao.size()), inteiro, fracao);
  // A value that rounds to zero loses its sign: -0.001 with mask "#.##" rounds to an empty whole
  // part and "00", giving "0" rather than "-0".
  const bool negativo = std::signbit(pValor) && !(Zeros(inteiro) && Zeros(fracao));
  while (fracao.size() > minimoFracao && fracao.back() == '0') fracao.pop_back();
  // Mask "000" writes 7 as "007".
  if (inteiro.size() < minimoInteiro) inteiro.insert(0, minimoInteiro - inteiro.size(), '0');
  if (inteiro.empty() && fracao.empty()) inteiro = "0";

  std::string texto = negativo ? "-" : "";
  texto += inteiro;
  if (!fracao.empty()) texto += "." + fracao;
  return texto;
}

// Always three decimals after a comma, groups of three separated by dots: 1234567.8915 rounds to
// "1234567" and "892" and is written "1.234.567,892"; -0.0004 gives "0,000" without a sign.
std::string FormatarNumeroBR3Casas(double pValor) {
  ExigirFinito(pValor, "FormatarNumeroBR3Casas");
  std::string inteiro, fracao;
  Arredondar(pValor, 3, inteiro, fracao);
  if (inteiro.empty()) inteiro = "0";
  const bool negativo = std::signbit(pValor) && !(Zeros(inteiro) && Zeros(fracao));
  std::string texto = negativo ? "-" : "";
  for (size_t i = 0; i < inteiro.size(); ++i) {
    // A dot goes before each digit with a multiple of three digits after it; with seven digits
    // that is before the second and the fifth.
    if (i > 0 && (inteiro.size() - i) % 3 == 0) texto += '.';
    texto += inteiro[i];
  }
  return texto + "," + fracao;
}
