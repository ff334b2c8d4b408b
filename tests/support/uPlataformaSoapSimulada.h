#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/uSoapClient.h"
#include "uPlataformaSimulada.h"

// The Magento 1 editions the SOAP stand-in can play, with the contract of each.
enum class TEdicaoMagento {
  Magento17,    // store 3: the 1.7.0.2 files
  Magento19,    // store 4: the 1.9 files
  Magento19Br,  // store 7: 1.9 with an empty handler name (PortType, Port) and the
                // Brazilian customer fields of the shop's customised WSDL
};

// What the stand-in saw of one call that met the contract.
struct TChamadaSoap {
  std::string Operacao;
  std::string SoapAction;
  TSoapValor Argumentos;  // a struct of the parts, in order, as sent
  std::string Envelope;   // the request body as sent
};

// One answer of an operation.
struct TRespostaSoap {
  // A normal answer whose one return part (named from the operation's output message)
  // holds pValor.
  static TRespostaSoap Retorno(TSoapValor pValor);
  // A normal answer of several parts: each member of the struct pPartes is one output part
  // of that name (an in/out part next to the status), typed by the output message.
  static TRespostaSoap Partes(TSoapValor pPartes);
  // A Fault with that faultcode and faultstring.
  static TRespostaSoap Fault(std::string pCodigo, std::string pMensagem, int pStatus = 500);
  // Exactly this body (any text), with status and content type.
  static TRespostaSoap Bruta(std::string pCorpo, int pStatus = 200,
                             std::string pTipoConteudo = "text/xml; charset=utf-8");
  // Whatever the REST stand-in can answer: HTML 502, closed connection, no answer.
  static TRespostaSoap Http(TRespostaPlataforma pResposta);

  enum class TTipo { Retorno, Fault, Http } Tipo = TTipo::Http;
  TSoapValor Valor;                    // Retorno
  bool VariasPartes = false;           // Partes: Valor's members are the parts
  std::string FaultCode, FaultString;  // Fault
  TRespostaPlataforma Resposta;        // Http, Bruta; the status of a Fault
};

using TGeradorSoap = std::function<TRespostaSoap(const TChamadaSoap&)>;

// A Magento 1 SOAP API v2 shop played by a cpp-httplib server on 127.0.0.1 at a free port.
// Its contract is the edition's WSDL, merged as the shop does it (Api-wsdl2.xml plus each
// module's wsdl.xml) and served by GET. Every request is checked against it: SOAPAction,
// envelope and service namespaces, operation, part names and order, each part's xsi:type,
// struct members against their complexType and typed arrays. A request that breaks it gets
// a Fault and is recorded as a violation; the tests fail on any.
//
// `login` answers a session id of its own (a secret), `endSession` true; every other
// operation answers from its script in order, then from its generator, else a Fault. A
// sessionId other than the one issued gets Magento's "Session expired. Try to relogin.".
//
// Built from one WSDL file instead, it plays that service: the file's "{{url}}" becomes the
// endpoint, the contract is checked the same way in the file's targetNamespace, and every
// operation answers from its script or generator.
class TPlataformaSoapSimulada {
public:
  explicit TPlataformaSoapSimulada(TEdicaoMagento pEdicao);
  // The service of the WSDL file pWsdl at the endpoint path pCaminho.
  TPlataformaSoapSimulada(const std::filesystem::path& pWsdl, std::string pCaminho);
  ~TPlataformaSoapSimulada();
  TPlataformaSoapSimulada(const TPlataformaSoapSimulada&) = delete;
  TPlataformaSoapSimulada& operator=(const TPlataformaSoapSimulada&) = delete;

  TEdicaoMagento Edicao() const { return FEdicao; }  // a Magento shop's only
  // The SOAP endpoint, "http://127.0.0.1:port/api/v2_soap/index/" (a WSDL file's service:
  // its path).
  std::string Endereco() const;
  // Where the merged WSDL is served: the endpoint + "?wsdl=1".
  std::string EnderecoWsdl() const;
  // The merged WSDL as served.
  const std::string& Wsdl() const { return FWsdl; }
  // The API user and key that `login` accepts (the key is registered as a secret);
  // anything else gets Magento's "Access denied." Fault. Empty: any. A service whose calls
  // carry `plogin` and `psenha` checks those on every call instead (Fault "Login ou senha
  // inválidos"), the password registered as a secret.
  void Credenciais(const std::string& pUsuario, const std::string& pChave);
  const std::string& Sessao() const { return FSessao; }

  void Roteiro(const std::string& pOperacao, std::vector<TRespostaSoap> pRespostas);
  void Gerador(const std::string& pOperacao, TGeradorSoap pGerador);
  // The transport of the REST stand-in underneath (delays, failures of the WSDL itself).
  TPlataformaSimulada& Http() { return *FHttp; }

  std::vector<TChamadaSoap> Chamadas() const;
  std::vector<TChamadaSoap> Chamadas(const std::string& pOperacao) const;
  // The operations called, in order.
  std::vector<std::string> Operacoes() const;
  // One line per request that broke the contract, in order.
  std::vector<std::string> Violacoes() const;
  void Limpar();

  // As the REST stand-in: secrets that must never show in the clear.
  void Segredo(const std::string& pValor);
  std::string SegredosExpostos(const std::string& pOnde, const std::string& pTexto) const;

private:
  struct TContrato;
  TRespostaPlataforma Atender(const TRequisicaoRecebida& pRequisicao);

  TEdicaoMagento FEdicao;
  std::unique_ptr<TPlataformaSimulada> FHttp;
  std::string FCaminho;
  std::unique_ptr<TContrato> FContrato;
  std::string FWsdl;
  std::string FSessao;
  std::string FUsuario, FChave;
  mutable std::mutex FMutex;
  std::map<std::string, std::vector<TRespostaSoap>> FRoteiros;
  std::map<std::string, TGeradorSoap> FGeradores;
  std::vector<TChamadaSoap> FChamadas;
  std::vector<std::string> FViolacoes;
};
