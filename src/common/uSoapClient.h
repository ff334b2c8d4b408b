#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/uException.h"
#include "common/uHttpClient.h"

// One value of a SOAP message. Request values carry the xsi:type they are sent with
// (rpc/encoded); answer values are read by local name, with href/id references resolved
// and xsi:nil read as null. A struct's members and an array's items are its children, in
// document order (an array's children are all named "item").
class TSoapValor {
public:
  enum class TTipo { Nulo, Texto, Estrutura, Lista };

  TSoapValor() = default;  // null

  // pTipo as written in xsi:type, with the prefixes of the envelope: "xsd:" for XML
  // Schema, "SOAP-ENC:" for the encoding, "typens:" for the service's namespace.
  static TSoapValor Nulo(std::string pTipo = {});
  static TSoapValor Texto(std::string pTexto, std::string pTipo = "xsd:string");
  static TSoapValor Inteiro(int64_t pValor);  // xsd:int
  static TSoapValor Booleano(bool pValor);    // xsd:boolean, "true" or "false"
  static TSoapValor Estrutura(std::string pTipo);
  // An encoded array: pTipo its own type ("typens:ArrayOfString"), pTipoItem the type of
  // its items ("xsd:string"), written as SOAP-ENC:arrayType="xsd:string[n]".
  static TSoapValor Lista(std::string pTipo, std::string pTipoItem);

  // Appends a struct member; returns *this so that members chain.
  TSoapValor& Membro(std::string pNome, TSoapValor pValor);
  // Appends an array item.
  TSoapValor& Item(TSoapValor pValor);

  TTipo Tipo() const { return FTipo; }
  bool EhNulo() const { return FTipo == TTipo::Nulo; }
  const std::string& TipoXsd() const { return FTipoXsd; }
  const std::string& TipoItem() const { return FTipoItem; }

  // A text's content; "" for null. A struct or array raises.
  const std::string& AsString() const;
  // A whole number's text (blanks around it ignored); anything else raises
  // "'x' não é um valor inteiro válido".
  int64_t AsInteger() const;
  // A number with '.' as decimal separator, whatever the locale; anything else raises.
  double AsFloat() const;
  // "true" or "1" is true; "false", "0", "" and null are false; anything else raises.
  bool AsBoolean() const;

  // The first child of that local name, nullptr when there is none (or this is no
  // struct).
  const TSoapValor* Campo(std::string_view pNome) const;
  const std::vector<std::pair<std::string, TSoapValor>>& Filhos() const { return FFilhos; }
  // The first child (an answer's return part); a null value when there is none.
  const TSoapValor& Retorno() const;

private:
  TTipo FTipo = TTipo::Nulo;
  std::string FTipoXsd;
  std::string FTipoItem;
  std::string FTexto;
  std::vector<std::pair<std::string, TSoapValor>> FFilhos;
};

// The parts of one call, in the order of the operation's input message.
using TSoapPartes = std::vector<std::pair<std::string, TSoapValor>>;

// A SOAP Fault answer; what() is the faultstring.
class ESoapFault : public Exception {
public:
  ESoapFault(std::string pCodigo, const std::string& pMensagem, std::string pDetalhe = {});
  const std::string& FaultCode() const { return FCodigo; }
  const std::string& Detalhe() const { return FDetalhe; }

private:
  std::string FCodigo;
  std::string FDetalhe;
};

// What a WSDL document says of one service port.
struct TWsdl {
  std::string NamespaceAlvo;                       // definitions' targetNamespace
  std::string Servico;                             // the service's name
  std::string Porta;                               // the port's name
  std::string Endereco;                            // the port's soap:address location
  std::string Estilo;                              // the binding's style: "rpc" or "document"
  std::map<std::string, std::string> SoapActions;  // per operation of the port's binding

  // Reads a WSDL 1.1 document. pServico and pPorta choose the port; empty takes the first.
  // A document type declaration is refused (no DTD is processed, no entity fetched), as is
  // a document that is not XML or names no such port.
  static TWsdl Ler(const std::string& pXml, const std::string& pServico = {},
                   const std::string& pPorta = {});
};

enum class TSoapEstilo { RpcEncoded, DocumentLiteral };

// A SOAP 1.1 client over THttpClient, standing in for the platform's SOAP runtime. One
// object keeps one HTTP connection for all its calls and serves one thread at a time.
//
// rpc/encoded (the default): the body holds the operation element in the service's
// namespace, each part an unqualified element with its xsi:type, structs and
// SOAP-ENC:Array values nested. document/literal: the operation element and every element
// below it are qualified by the service's namespace and carry no xsi:type; the header
// block, when set, goes into SOAP-ENV:Header.
//
// Every failure raises, naming the operation: a Fault (status 500 or 200) as ESoapFault
// with its faultstring; an answer that is not SOAP, is truncated, holds a document type
// declaration or lacks the response element as Exception with its HTTP status and the
// start of its body. The secrets set are masked in the trace and in every error text.
class TSoapCliente {
public:
  TSoapCliente();
  ~TSoapCliente();
  TSoapCliente(const TSoapCliente&) = delete;
  TSoapCliente& operator=(const TSoapCliente&) = delete;

  // GETs the WSDL at pUrl over this client's connection and takes its endpoint,
  // namespace, style and actions (TWsdl::Ler).
  void CarregarWsdl(const std::string& pUrl, const std::string& pServico = {},
                    const std::string& pPorta = {});
  void SetWsdl(const TWsdl& pWsdl);
  const TWsdl& Wsdl() const { return FWsdl; }
  void SetEndereco(const std::string& pEndereco) { FWsdl.Endereco = pEndereco; }
  void SetNamespace(const std::string& pNamespace) { FWsdl.NamespaceAlvo = pNamespace; }
  void SetEstilo(TSoapEstilo pEstilo) { FEstilo = pEstilo; }
  TSoapEstilo Estilo() const { return FEstilo; }
  // document/literal: a header block sent in every envelope, an element named pNome in
  // pNamespace (empty: the service's) holding pValor.
  void SetCabecalho(const std::string& pNome, TSoapValor pValor,
                    const std::string& pNamespace = {});
  // Texts never shown in the clear: masked in the trace and in every error text.
  void SetSegredos(std::vector<std::string> pSegredos);
  void SetTrace(THttpTrace pTrace);
  THttpClient& Http() { return *FHttp; }

  // One call: posts the envelope with the operation's SOAPAction and returns its response
  // element, whose children are the return parts.
  TSoapValor Chamar(const std::string& pOperacao, const TSoapPartes& pPartes);

  // The two halves of Chamar, without transport.
  std::string Envelope(const std::string& pOperacao, const TSoapPartes& pPartes) const;
  TSoapValor LerResposta(const std::string& pOperacao, const std::string& pXml,
                         long pStatus = 200) const;

private:
  std::string Mascarar(const std::string& pTexto) const;

  std::unique_ptr<THttpClient> FHttp;
  TWsdl FWsdl;
  TSoapEstilo FEstilo = TSoapEstilo::RpcEncoded;
  std::string FCabecalhoNome;
  std::string FCabecalhoNamespace;
  TSoapValor FCabecalho;  // null: no header block
  std::vector<std::string> FSegredos;
  THttpTrace FTrace;
};

// Numbers for SOAP texts: '.' as decimal separator and no grouping, whatever the locale.
// pMascara is one of "##0.###", "##0.00", "####0.0000" and "0.###" ('0' a digit always
// written, '#' one written only when needed); the value is rounded half away from zero on
// its shortest decimal text (2.345 gives "2.35" for "##0.00"). Another mask raises.
std::string FormatarNumeroSoap(double pValor, std::string_view pMascara);
// Three decimals always, Brazilian separators: 1234.5 gives "1.234,500".
std::string FormatarNumeroBR3Casas(double pValor);
