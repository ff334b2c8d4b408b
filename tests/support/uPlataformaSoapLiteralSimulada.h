#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "uPlataformaSimulada.h"
#include "uPlataformaSoapSimulada.h"

// One service of a document/literal platform: its path under the server's root
// ("produto.asmx") and the WSDL file that is its contract, in which "{{url}}" stands for the
// service's address.
struct TServicoSoapLiteral {
  std::string Caminho;
  std::filesystem::path Wsdl;
};

// SOAP 1.1 document/literal services in the ASP.NET style, one ".asmx" path each with its
// WSDL served at path + "?WSDL", played by the REST stand-in on 127.0.0.1 (whose other routes
// stay free for the platform's form posts). Every call is checked against its service's
// WSDL: SOAPAction, envelope, the operation element in the target namespace, its elements by
// name, order and occurrence, each simple value's lexical form (int, decimal, dateTime,
// boolean, enumerations) and the header block the binding names. A call that breaks it gets a
// Fault and is recorded as a violation; the tests fail on any.
//
// With Cabecalho set, a header whose members hold other values gets the Fault
// "Acesso negado" (not a violation: a wrong key is the platform's business). Each operation
// answers from its script in order, then from its generator, else a Fault. Answers are
// written as ASP.NET does: <OpResponse><OpResult> holding the value's members by name.
class TPlataformaSoapLiteralSimulada {
public:
  explicit TPlataformaSoapLiteralSimulada(std::vector<TServicoSoapLiteral> pServicos);
  ~TPlataformaSoapLiteralSimulada();
  TPlataformaSoapLiteralSimulada(const TPlataformaSoapLiteralSimulada&) = delete;
  TPlataformaSoapLiteralSimulada& operator=(const TPlataformaSoapLiteralSimulada&) = delete;

  // "http://127.0.0.1:port/".
  std::string Endereco() const;
  // The members the header block must hold, in order (their values are secrets).
  void Cabecalho(std::vector<std::pair<std::string, std::string>> pMembros);

  void Roteiro(const std::string& pOperacao, std::vector<TRespostaSoap> pRespostas);
  void Gerador(const std::string& pOperacao, TGeradorSoap pGerador);
  // The transport underneath: the form posts' routes, delays, failures.
  TPlataformaSimulada& Http() { return *FHttp; }

  std::vector<TChamadaSoap> Chamadas(const std::string& pOperacao) const;
  std::vector<std::string> Operacoes() const;
  std::vector<std::string> Violacoes() const;

  void Segredo(const std::string& pValor) { FHttp->Segredo(pValor); }
  std::string SegredosExpostos(const std::string& pOnde, const std::string& pTexto) const {
    return FHttp->SegredosExpostos(pOnde, pTexto);
  }

private:
  struct TServico;
  TRespostaPlataforma Atender(const TServico& pServico, const TRequisicaoRecebida& pRequisicao);

  std::unique_ptr<TPlataformaSimulada> FHttp;
  std::vector<std::unique_ptr<TServico>> FServicos;
  mutable std::mutex FMutex;
  std::vector<std::pair<std::string, std::string>> FCabecalho;
  std::map<std::string, std::vector<TRespostaSoap>> FRoteiros;
  std::map<std::string, TGeradorSoap> FGeradores;
  std::vector<TChamadaSoap> FChamadas;
  std::vector<std::string> FViolacoes;
};
