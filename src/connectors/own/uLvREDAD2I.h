#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "connectors/uLvAbstrata.h"
#include "model/uLinhasDaFila.h"

class TDBCommand;
class TDBConnection;
class THttpClient;

// The kind of answer TrataResposta evaluates: it says how the codes taken are acknowledged.
enum class TTrataRepostaTipo {
  rtError,
  rtProduto,
  rtCliente,
  rtFormaDePagamento,
  rtCondicaoDePagamento,
  rtGrupo,
  rtFabricante,
  rtEstoque,
  rtNotaFiscal,
  rtPedido,
  rtMudarStatusPedido,
  rtVendedor,
};

// Store 17, the REDAD2I B2B store over REST/JSON. One connector serves one task run; it
// keeps a single HTTP client, so the run reuses one connection.
class TLvREDAD2I : public TLvAbstrata {
public:
  using TJSON = nlohmann::ordered_json;
  // Per code sent, every queue row read for it: all an acknowledgement of that code may
  // delete.
  using TEnviados = std::map<std::string, TLinhasDaFila>;

  // Raises when the access secret is not configured.
  TLvREDAD2I(TDBConnection& pConnectionLojaVirutal, TDBConnection& pConnectionVORN);
  ~TLvREDAD2I() override;

  // The lists hold one record per queue row: every send posts each code once, as first read,
  // acknowledges it with every row read for it and logs it once.
  void AtualizarCarteiras(TList<TCarteira>& pLIstaCarteiras, int pIDTarefa) override;
  void AtualizarCondicaoPgto(TList<TVORNCondicaoPgto>& pListaCondicoesPgto, int pIDTarefa) override;
  void AtualizarGrupos(TList<TGrupo>& pListaGrupos, int pIDTarefa) override;
  void AtualizarFabricantes(TList<TVORNFabricante>& pListaFabricantes, int pIDTarefa) override;
  void AutalizarVendedores(TList<TVendedores>& pListaVendedores, int pIDTarefa) override;

  // Ten items per request, in list order; a failed request ends the send, the batches
  // answered before it stay acknowledged.
  void AtualizarProdutos(TList<TProduto>& pListaProdutos, int pIDTarefa) override;
  void AtualizarEstoque(TList<TProduto>& pListaProdutos, int pIDTarefa) override;
  // Raises before any request when the login e-mail setting names no e-mail column.
  void AtualizarClientes(TList<TVORNCliente>& pListaClientes, int pIDTarefa) override;
  // One element per invoice, never two of one displayed number in a request (the answer
  // names that number); a queue row goes once every invoice read with it was taken.
  void AtualizarChaveAcesso(TList<TNotaFi>& pNotas, int pIDTarefa) override;

  // The request items. The stock item asks the ERP for its date once per product; an
  // invoice whose number, model or series is not a whole number raises.
  TJSON produto_to_json(const TProduto& pProduto) const;
  TJSON estoque_to_json(const TProduto& pProduto);
  TJSON cliente_to_json(const TVORNCliente& pCliente) const;
  TJSON nota_to_json(const TNotaFi& pNota) const;
  TJSON Produtos_to_jsonArray(const TList<TProduto>& pLista) const;
  TJSON estoques_to_jsonArray(const TList<TProduto>& pLista);
  TJSON clientes_to_jsonArray(const TList<TVORNCliente>& pLista) const;
  TJSON notas_to_jsonArray(const TList<TNotaFi>& pLista) const;

  // The orders of each status of STATUS_DOWNLOAD; one that cannot be read is logged and
  // left out. A failed request ends the download, with nothing handed over.
  std::unique_ptr<TList<TPedido>> getPedidos(int pIDTarefa) override;
  // Reports an order's new status; any refusal raises with the platform's message.
  void MudarSituacaoPedido(int64_t pNumSite, const std::string& NovaSituacao,
                           const std::string& Comentario) override;

  // One request: the parsed answer, or a raise for any transport or HTTP failure.
  TJSON Post(const std::string& pCaminho, const TJSON& pCorpo);
  // Acknowledges what the platform took (only codes of pEnviados, when given; each one
  // acknowledged goes to pTomados) and logs, or with pIDTarefa below 1 raises, what it
  // refused; false for a refusal of the request or for no orders to download.
  bool TrataResposta(const TJSON& pResposta, int pIDTarefa, TTrataRepostaTipo pTipo,
                     const TEnviados* pEnviados = nullptr,
                     std::set<std::string>* pTomados = nullptr);
  // The access secret, from Connection.INI (section REDAD2I, key SECRET_KEY).
  static std::string SecretKey();

  const std::string& URL() const { return FURL; }

private:
  // The whole list in one request: {identificador, pChave: pItens}.
  void EnviarLista(const std::string& pCaminho, const std::string& pChave, TJSON pItens,
                   const TEnviados& pEnviados, int pIDTarefa, TTrataRepostaTipo pTipo,
                   std::set<std::string>* pTomados = nullptr);
  // pLista ten items per request, each code once (the list holds one record per queue row)
  // with every row read for it; pCodigo and pLinhas give a record's code and queue rows,
  // pItem its element.
  template <class T, class FChave, class FLinhas, class F>
  void EnviarEmLotes(TList<T>& pLista, const std::string& pCaminho, const std::string& pChave,
                     int pIDTarefa, TTrataRepostaTipo pTipo, FChave&& pCodigo, FLinhas&& pLinhas,
                     F&& pItem);
  std::unique_ptr<TPedido> ConverteParaPedido(const TJSON& pElemento, TDBCommand& pVendedor,
                                              TDBCommand& pProduto);
  void Reconhecer(TTrataRepostaTipo pTipo, const std::string& pCodigo,
                  const TLinhasDaFila& pUpLojaId);
  void Trace(const std::string& pTexto) const;
  std::string Mascarar(const std::string& pTexto) const;
  void Log(int pIDTarefa, bool pOK, const std::string& pMensagem);

  TDBConnection& FConnectionLojaVirutal;
  TDBConnection& FConnectionVORN;
  int CodigoLoja = 17;
  std::string FIdentificador;
  std::string FCampoEmailLogin;
  std::string FURL;
  std::string FApiKey;
  std::string FSecretKey;
  std::string FSTATUS_DOWNLOAD;
  std::string FSTATUS_UPDATE;
  std::string FSTATUS_NFE;
  bool Fcliente_enviar_carteira = false;
  bool Fcliente_enviar_condpgto = false;
  bool Fcliente_enviar_grupo = false;
  bool Fcliente_enviar_fabricante = false;
  bool Fenviar_valores_promocionais = false;
  bool Fenviar_tabela_de_preco = false;
  std::unique_ptr<THttpClient> FHttp;
  bool FDebug = false;  // "Debug.txt" was there when the run set up its client
  std::optional<std::chrono::steady_clock::time_point> FUltimaResposta;  // of the last request
};
