#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}

// Every spelling a platform may echo a secret in, as the stand-ins look for it: as such and
// upper-cased, percent-encoded (either case of hex, '+' or %20 for a blank), JSON-escaped
// (with or without "\/", or ASCII-only), XML-escaped (entities, decimal or hexadecimal
// references), percent-encoded twice, with HTML's Latin-1 names, split by CR LF or a
// quoted-printable soft break, and base64, alone or amid other bytes wrapped at 76 columns.
std::vector<std::string> FormasDoSegredo(const std::string& pSegredo);

// What the stand-in saw of one request.
struct TRequisicaoRecebida {
  std::string Metodo;
  std::string Caminho;   // without the query
  std::string Consulta;  // the raw query after "?", as sent (still percent-encoded)
  std::string Alvo;      // the request target as sent: path and query, still encoded
  std::multimap<std::string, std::string> Parametros;  // the query, decoded
  std::vector<std::pair<std::string, std::string>> Cabecalhos;
  std::string Corpo;
  int PortaRemota = -1;  // the client's side of the connection

  // The first header of that name, in any case; "" when absent.
  std::string Cabecalho(const std::string& pNome) const;
};

enum class TFalhaPlataforma {
  Nenhuma,
  ConexaoFechada,  // the status line and headers, then the connection closes
  SemResposta,     // nothing comes back until the client gives up
};

// One answer of a route.
struct TRespostaPlataforma {
  int Status = 200;
  std::string Corpo;
  std::string TipoConteudo = "application/json";
  std::vector<std::pair<std::string, std::string>> Cabecalhos;
  TFalhaPlataforma Falha = TFalhaPlataforma::Nenhuma;

  static TRespostaPlataforma Json(std::string pCorpo, int pStatus = 200);
  static TRespostaPlataforma Erro500(std::string pCorpo = "Internal Server Error");
  static TRespostaPlataforma ConexaoFechada();
  static TRespostaPlataforma SemResposta();
  // Status 200 with a body that is not JSON.
  static TRespostaPlataforma CorpoMalformado();
};

using TGeradorResposta = std::function<TRespostaPlataforma(const TRequisicaoRecebida&)>;

// A REST platform played by a cpp-httplib server on 127.0.0.1 at a free port, for the
// connectors' tests. Each "METHOD path" route answers first from its script, in order, then
// from its generator; a request with neither gets 404. Every request is recorded. The
// connection is kept alive for as many requests as the client sends.
class TPlataformaSimulada {
public:
  TPlataformaSimulada();
  ~TPlataformaSimulada();
  TPlataformaSimulada(const TPlataformaSimulada&) = delete;
  TPlataformaSimulada& operator=(const TPlataformaSimulada&) = delete;

  int Porta() const { return FPorta; }
  // "http://127.0.0.1:port/".
  std::string Endereco() const;

  // Appends answers to the route's script.
  void Roteiro(const std::string& pMetodo, const std::string& pCaminho,
               std::vector<TRespostaPlataforma> pRespostas);
  // What the route answers once its script is used up.
  void Rota(const std::string& pMetodo, const std::string& pCaminho, TGeradorResposta pGerador);
  // What answers a request that no route names (paths that carry an id, say).
  void RotaPadrao(TGeradorResposta pGerador);
  // Added before every answer (a platform's own work).
  void SetAtraso(std::chrono::milliseconds pAtraso);
  // False: answers go out uncompressed whatever the client accepts (brotli at the
  // library's level costs the stand-in most of a millisecond per answer).
  void SetCompressao(bool pCompressao);
  // How long a SemResposta answer holds the connection at most.
  void SetRetencao(std::chrono::milliseconds pRetencao);

  std::vector<TRequisicaoRecebida> Requisicoes() const;
  std::vector<TRequisicaoRecebida> Requisicoes(const std::string& pMetodo,
                                               const std::string& pCaminho) const;
  void LimparRequisicoes();

  // A configured secret that must never show in the clear.
  void Segredo(const std::string& pValor);
  // One line per configured secret that pTexto shows in any of its spellings
  // (FormasDoSegredo), naming pOnde; "" when none does.
  std::string SegredosExpostos(const std::string& pOnde, const std::string& pTexto) const;

private:
  struct TRota {
    std::vector<TRespostaPlataforma> Roteiro;
    TGeradorResposta Gerador;
  };
  void Atender(const TRequisicaoRecebida& pRequisicao, TRespostaPlataforma& pResposta);

  std::unique_ptr<httplib::Server> FServidor;
  std::thread FThread;
  int FPorta = 0;
  mutable std::mutex FMutex;
  std::condition_variable FLiberar;
  bool FEncerrando = false;
  std::chrono::milliseconds FAtraso{0};
  std::atomic<bool> FCompressao{true};
  std::chrono::milliseconds FRetencao = std::chrono::seconds(30);
  std::vector<TRequisicaoRecebida> FRequisicoes;
  std::map<std::string, TRota> FRotas;
  TGeradorResposta FPadrao;
  std::vector<std::string> FSegredos;
};
