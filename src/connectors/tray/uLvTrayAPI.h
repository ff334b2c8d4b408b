#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "connectors/uCriacaoDoItem.h"
#include "connectors/uLvAbstrata.h"

class TCriacoesNaLoja;
class TDBConnection;
class THttpClient;

// Store 13, a Tray store over the Tray REST API with JSON bodies: groups and subgroups as
// categories, products (full or price and stock), stock, the invoices of store orders, the
// order download by status and the order status written back. The constructor reads the
// parameters and asks for the access token, and raises when any of it fails. The consumer
// secret, the code and the token are secrets: masked in the trace, the task log and every
// error text. One object serves one task run over one HTTP connection, its requests strictly
// one after another.
class TLvTrayAPI : public TLvAbstrata {
public:
  using TJSON = nlohmann::ordered_json;

  TLvTrayAPI(TDBConnection& pConnectionLojaVirutal, TDBConnection& pConnectionVORN);
  ~TLvTrayAPI() override;

  // Per item a creation (no store id yet) or an update; an item's failure is logged, its
  // queue rows stay, and the next item follows.
  void AtualizarGrupos(TList<TGrupo>& pListaGrupos, int pIDTarefa) override;
  void AtualizarSubGrupos(TList<TSubGrupo>& pListaSubGrupos, int pIDTarefa) override;
  // Per product the full record (CONTEUDO_ENVIADO_PRODUTO 1) or price and stock (2).
  void AtualizarProdutos(TList<TProduto>& pListaProdutos, int pIDTarefa) override;
  // The same choice by CONTEUDO_ENVIADO.
  void AtualizarEstoque(TList<TProduto>& pListaProdutos, int pIDTarefa) override;

  // The orders of each status of status_download, first page only; an order that cannot
  // be read is logged and left out, and so is a status whose request fails. An answer with
  // a status other than 200, or that is not JSON, ends the download. Nothing is written to
  // the ERP.
  std::unique_ptr<TList<TPedido>> getPedidos(int pIDTarefa) override;
  // The store's status of that name set on the order; Comentario is not used. A status the
  // store lacks raises; the answer of the change is not examined.
  void MudarSituacaoPedido(int64_t pNumSite, const std::string& NovaSituacao,
                           const std::string& Comentario) override;
  // Per invoice of a store order, attached to its order, then the order's status set to
  // status_faturamento. Each invoice's outcome is logged with its queue row; a failed
  // request without an answer ends the send.
  void AtualizarNotas(TList<TNotaFi>& pNotas, int pIDTarefa) override;

  // One order in full; raises with the reason when it cannot be read.
  std::unique_ptr<TPedido> GetOrder(const std::string& pId);
  std::string GetStatusID(const std::string& pStatus);
  // Raises when the invoice's number or series is not a whole number.
  static std::string GetNotaToPayLoad(const TNotaFi& pNota);

  // The request bodies, as sent.
  static std::string GetGrupoToPayLoad(const std::string& pDescricao, int pCodigo, int pIdPai);
  std::string ProdutoToPayLoad(const TProduto& pProduto) const;
  static std::string ProdutoToPayLoad_Preco_Estoque(const TProduto& pProduto);
  // 32 upper-case hexadecimal digits, new at every call.
  static std::string GuidCreate();

  const std::string& URL() const { return url; }

  // One answer under the request rule: a status outside 200 to 299 with a body is an answer
  // like any other.
  struct TResposta {
    long Status = 0;
    std::string Texto;
    std::string ErroHttp;         // the client's message for a status outside 200 to 299
    std::unique_ptr<TJSON> Json;  // always an object
    std::string Codigo;           // its "code" member as text
    bool Sucesso() const { return Codigo == "200" || Codigo == "201"; }
  };

private:
  enum class TTipoCategoria { Grupo, SubGrupo };
  using TCabecalhos = std::vector<std::pair<std::string, std::string>>;

  // What came back: the status and the body; ErroHttp as in TResposta.
  struct TTransmissao {
    long Status = 0;
    std::string Texto;
    std::string ErroHttp;
  };

  void ObeterToken();
  // One exchange with the 429 rule; a failure of the transport, or an HTTP error without a
  // body, raises.
  TTransmissao Transmitir(const std::string& pMetodo, const std::string& pEndereco,
                          const std::string* pCorpo, const TCabecalhos& pCabecalhos);
  // pCaminho is appended to url; the token goes first in the query, pConsulta (encoded
  // already) after it. A failure of the transport, or an HTTP error without a body, raises;
  // so does an answer that is not a JSON object. A 429 is sent again, at most three times.
  TResposta Requisitar(const std::string& pMetodo, const std::string& pCaminho,
                       const std::string& pConsulta, const std::string* pCorpo, bool pPausa,
                       bool pTraceCorpo, const TCabecalhos& pCabecalhos = {});
  std::string Endereco(const std::string& pCaminho, const std::string& pConsulta) const;
  std::chrono::milliseconds EsperaLimite(const std::string& pRetryAfter) const;

  // Under the hub's record of creations (FCategorias): a category asked and never answered is
  // not asked again, and one answered and not yet in the ERP is updated with its recorded id.
  void CriarCategoria(TTipoCategoria pTipo, const std::string& pDescricao, int pCodigo,
                      int pIDTarefa, int pIdPai, int64_t pUpLojaId);
  void AtualizarCategoria(TTipoCategoria pTipo, const std::string& pDescricao, int pCodigo,
                          int pIdLoja, int pIDTarefa, int pIdPai, int64_t pUpLojaId);
  void GravarIdDaCategoria(TTipoCategoria pTipo, int pCodigo, int pGruCod, int64_t pId);
  void ReconhecerCategoria(TTipoCategoria pTipo, int pCodigo, int pGruCod, int64_t pUpLojaId);
  int getGruCodByLoja_ID(int pIdLoja);

  void EnviarProdutos(TList<TProduto>& pLista, int pConteudo, TEnvioDeProduto pEnvio,
                      int pIDTarefa);
  // A product is created only as the hub's record of creations allows (TCriacaoDoItem).
  void IncluirProduto(TList<TProduto>& pLista, TProduto& pProduto, TEnvioDeProduto pEnvio,
                      TCriacoesNaLoja& pCriacoes, int pIDTarefa);
  void AtualizarPreco_Estoque(TProduto& pProduto, TEnvioDeProduto pEnvio,
                              TCriacoesNaLoja& pCriacoes, int pIDTarefa);
  // The store's id of the product of that reference (the listing filtered by it); "" when
  // the store has none.
  std::string ProcurarProduto(const std::string& pReferencia);
  void ProdutoEnviado(const TProduto& pProduto, TEnvioDeProduto pEnvio,
                      const std::string& pIdNaLoja, int pIDTarefa);

  std::string Mascarar(const std::string& pTexto) const;
  void Log(int pIDTarefa, bool pOK, const std::string& pMensagem, int64_t pUpLojaId = 0,
           const std::string* pAnexo = nullptr);

  const int CodigoLoja = 13;
  TDBConnection& FConnectionLojaVirtual;
  TDBConnection& FConnectionVORN;
  TCategoriasNaLoja FCategorias{FConnectionLojaVirtual, CodigoLoja};
  std::string consumer_key;
  std::string consumer_secret;
  std::string code;
  std::string url;
  std::string access_token;
  std::string status;
  std::string status_faturamento;
  int FConteudo_Enviado = 0;
  int FConteudo_Enviado_Produto = 0;
  // Products this run created with an answer that had no id: another entry of one of them
  // would create it a second time.
  std::set<int64_t> FCriadosSemId;
  bool FAtualizar_Categoria = true;
  bool FAtualizar_Descricao_Produto = true;
  int FCarteiraForce = 0;
  std::string FCarteiraNomeForce;
  std::chrono::milliseconds FEsperaLimite;
  std::unique_ptr<THttpClient> FHttp;
};
