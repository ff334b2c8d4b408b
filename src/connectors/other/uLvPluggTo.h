#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "common/uDateTime.h"
#include "connectors/uLvAbstrata.h"

class TDBCommand;
class TDBConnection;
class THttpClient;
class TNotasDaFila;

// What the platform knows of an order whose invoice data is to be sent.
enum class TResultConsultaPedido {
  PedidoNaoEncontrado,
  PedidoEncontradoSemNota,
  PedidoEncontradoComNota,
  Erro,  // the platform could not be asked
};

// The value's name, as log and trace lines show it.
const char* NomeResultConsultaPedido(TResultConsultaPedido pResultado);

// "yyyy-mm-ddThh:nn:ss[.zzz][Z]" read as the time written, with no time-zone conversion:
// every "Z" removed, every "T" a blank, the text cut before the first "."; raises for any
// text that then does not read as "yyyy-mm-dd hh:nn:ss".
TDateTime ISO8601ToDate_XE2(const std::string& pTexto);

// Store 18, the Plugg.To marketplace hub over REST/JSON with an OAuth 2 password-grant token.
// The token is kept in "token_PluggTo.txt" in the program folder, shared by every run of the
// store's tasks until it expires. One connector serves one task run with one HTTP client.
class TLvPluggTo final : public TLvAbstrata {
public:
  using TJSON = nlohmann::ordered_json;

  // Reads the parameters and obtains the token: raises on a database error, a refused
  // token request or a token file that cannot be written.
  TLvPluggTo(TDBConnection& pConnectionLojaVirtual, TDBConnection& pConnectionVORN);
  ~TLvPluggTo() override;

  // Price, stock and cost by SKU, one request per product; a failing product is logged and
  // keeps its queue rows.
  void AtualizarProdutos(TList<TProduto>& pListaProdutos, int pIDTarefa) override;
  void AtualizarEstoque(TList<TProduto>& pListaProdutos, int pIDTarefa) override;
  // Invoice data of orders the platform holds without one. A missing STATUS parameter or a
  // refused update ends the send; the invoices before it stay acknowledged. One update per
  // invoice; a queue row goes once every invoice read with it was done.
  void AtualizarChaveAcesso(TList<TNotaFi>& pListaNotas, int pIDTarefa) override;
  // The orders of each status of STATUS_DOWNLOAD; a failed status request or an order that
  // cannot be converted is logged and left out, the rest are returned.
  std::unique_ptr<TList<TPedido>> getPedidos(int pIDTarefa) override;
  // Sets the status of order Comentario (its Plugg.To id) with pNumSite, the ERP's order
  // number, as its external reference; a failure raises with its message.
  void MudarSituacaoPedido(int64_t pNumSite, const std::string& NovaSituacao,
                           const std::string& Comentario) override;

  void PostTokenPluggTo();
  // One product; raises for a failed request other than the "No changes found" refusal.
  void EnviarProdutos(TList<TProduto>& pListaProdutos, TEnvioDeProduto pEnvio, int pIDTarefa);
  void AtualizarProdutoPluggTo(const TProduto& pProduto, TEnvioDeProduto pEnvio, int pIDTarefa);
  TResultConsultaPedido consultaPedido(const std::string& pIdPedido);
  // A state's name (accents as written, any case) as its code, any other text as it stands;
  // raises "UF não cadastrada: " when the result is no CADUF code of the ERP.
  std::string GetUF(const std::string& pNomeEstado);
  // One platform order (the `Order` member of a download's element); raises with the reason
  // it cannot be taken.
  std::unique_ptr<TPedido> ConverteParaPedido(const TJSON& pOrder);

  const std::string& URL() const { return FURL; }
  // The token file's path in the program folder.
  static std::string ArquivoToken();

private:
  // The header list of every request but the token's, set again before each request as
  // the client is shared.
  void CabecalhosJson(bool pComContentType);
  void Trace(const std::string& pTexto) const;
  std::string Mascarar(const std::string& pTexto) const;
  void Log(int pIDTarefa, bool pOK, const std::string& pMensagem);
  // The token of the file when it is still valid at pAgora; "" otherwise.
  std::string TokenDoArquivo(TDateTime pAgora) const;
  void GravarToken(TDateTime pValidade) const;
  void EnviarNota(const TNotaFi& pNota, TNotasDaFila& pFila, int pIDTarefa);

  TDBConnection& FConnectionLojaVirtual;
  TDBConnection& FConnectionVORN;
  int FCodigoLoja = 18;
  std::string FURL;
  std::string FToken;
  std::string FClientId, FClientSecret, FUsername, FPassword;
  std::string Fstatus_Download;
  std::string FStatus_EnvioChave;
  std::unique_ptr<THttpClient> FHttp;
};
