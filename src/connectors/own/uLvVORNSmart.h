#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "connectors/own/uVORNSmartRespPadrao.h"
#include "connectors/own/uVORNSmartUnidade.h"
#include "connectors/uLvAbstrata.h"
#include "model/uLinhasDaFila.h"

class TDBConnection;
class THttpClient;
class TCliente;
class TItemPedido;
class TVORNSmartTitulo;
struct THttpResponse;
struct TStringStream;

// Store 10, the VORNSmart sales-force platform over REST/JSON. One connector serves one
// task run; it keeps a single HTTP client, so the run reuses one connection.
class TLvVORNSmart : public TLvAbstrata {
public:
  TLvVORNSmart(TDBConnection& pConnectionLojaVirutal, TDBConnection& pConnectionVORN);
  ~TLvVORNSmart() override;

  void AtualizarProdutos(TList<TProduto>& pListaProdutos, int pIDTarefa) override;
  void AtualizarEstoque(TList<TProduto>& pListaProdutos, int pIDTarefa) override;
  void AtualizarGrupos(TList<TGrupo>& pListaGrupos, int pIDTarefa) override;
  // One request with the list: each manufacturer once (the list holds one record per queue
  // row), acknowledged with every row read for it, with one line.
  void AtualizarFabricantes(TList<TVORNFabricante>& pListaFabricantes, int pIDTarefa) override;
  // The orders not yet integrated, each platform order as up to six ERP orders; an order
  // that cannot be converted is logged and left out. A failed download raises.
  std::unique_ptr<TList<TPedido>> getPedidos(int pIDTarefa) override;
  // The inventories not yet integrated; one that cannot be converted is logged and left
  // out. A failed download raises.
  std::unique_ptr<TList<TInventario>> getInventarios(int pIDTarefa) override;
  // What the ERP received: an order (pNumSite unused), a customer's ERP code, an
  // inventory. A failed request raises with the masked message; the answer is only traced.
  void MudarSituacaoPedido(int64_t pNumSite, const std::string& NovaSituacao,
                           const std::string& Comentario) override;
  void DeParaCliente(int pCliCod, const std::string& pCodigoNaLoja) override;
  void ConfirmarRecebimento_do_Inventario(const std::string& DT_LOJA_ID, int DT_ID) override;

  // The sales master data, each list in one request; a failed request is logged per item
  // and then ends the send (portfolios) or fails it (the others). Portfolios, terms and
  // salespeople go once per code with every queue row read for it. The salespeople then
  // get their manufacturers, one request each.
  void AtualizarCarteiras(TList<TCarteira>& pLIstaCarteiras, int pIDTarefa) override;
  void AtualizarCondicaoPgto(TList<TVORNCondicaoPgto>& pListaCondicoesPgto, int pIDTarefa) override;
  void AutalizarVendedores(TList<TVendedores>& pListaVendedores, int pIDTarefa) override;
  void AtualizarSituacoes(TList<TVORNSituacao>& pListaSituacoes, int pIDTarefa) override;
  // The order status history, one request per row; every failure stays with its row.
  void AtualizarLogsPedido(TList<TPEDSTLOG>& pListaLogs, int pIDTarefa) override;

  // Each customer as one complete document, one request each; every failure stays with
  // its customer.
  void AtualizarClientes(TList<TVORNCliente>& pListaClientes, int pIDTarefa) override;
  void AtualizarClientes_um_a_um_versao_2(TList<TVORNCliente>& pListaClientes, int pIDTarefa);
  // The customer document, with the customer's links, contacts and open receivables read
  // from the ERP.
  std::string ClienteToJson(const TVORNCliente& pCliente);

  // Single receivables by their queue action: sent or replaced ("U", "I"), or deleted
  // ("D" of one the platform knows); a failed send request ends the send.
  void AtualizarContasAReceber(TList<TDupRec>& pDupRecs, int pIDTarefa) override;
  // Each customer's whole set of open receivables, one request each.
  void AtualizarContrasARceber_Por_Cliente(TList<TVORNCliente>& pClientes, int pIDTarefa) override;

  // Each queued invoice sent, replaced or deleted; every failure stays with its invoice.
  void AtualizarNotas(TList<TNotaFi>& pNotas, int pIDTarefa) override;
  // The ERP's invoices of the period against the platform's: what either side lacks is
  // queued for the invoice send.
  void ConferirNotasFiscais(TList<TNotaFi>& pNotas, int pIDTarefa) override;

  // The installment number of a receivable's one-character installment code; 1 for any
  // code not in the table.
  int ConverteParcela(const std::string& pParcela) const;
  // The text with every double quote deleted.
  static std::string RemoveSujeiraJSON(const std::string& pTexto);

  // How long one request may take before its item fails; the HTTP client's default
  // unless set.
  void SetTempoLimite(std::chrono::milliseconds pTempo);

  const std::string& URL() const { return FURL; }

private:
  // The platform's order id of an ERP order's store number: without the prefix that the
  // order download gives the copies of a platform order.
  static std::string PedidoNaPlataforma(const std::string& pNumero);
  // The document, the installment and the company of a receivable number.
  void PreencherTitulo(TVORNSmartTitulo& pTitulo, const std::string& pNumero) const;
  // The receivable object of a receivable, as the platform takes it.
  std::string TituloDe(const TDupRec& pDupRec) const;

  struct TConsultasPedido;
  struct TConsultasCliente;

  // The lookups of a customer send, with the operation parameters it reads once.
  TConsultasCliente ConsultasCliente();
  std::string ClienteToJson(const TVORNCliente& pCliente, TConsultasCliente& pConsultas);
  using TJSON = nlohmann::ordered_json;

  void AtualizarUnidades(TObjectList<TVORNSmartUnidade>& pListaUnidades, int pIDTarefa);

  // One platform order: the orders of the kinds its items carry, in kind order.
  TList<TPedido> ConverteParaPedido(const TJSON& pPedido, TConsultasPedido& pConsultas);
  std::unique_ptr<TPedido> GerarCabecalhoPedido(const TJSON& pPedido, TConsultasPedido& pConsultas);
  void GerarClientePedido(TCliente& pCliente, const TJSON& pJsonCliente,
                          TConsultasPedido& pConsultas);
  // pCliCod is the ERP customer of the order, 0 when no single one matched.
  std::unique_ptr<TItemPedido> GerarItemPedido(int32_t pCliCod, const TJSON& pItem,
                                               TConsultasPedido& pConsultas);
  // The header's order and customer fields, no items.
  static std::unique_ptr<TPedido> CopiarPedido(const TPedido& pPedido);
  std::unique_ptr<TInventario> ConverteParaInventario(const TJSON& pInventario);

  // GETs the bare array of pOQue under FURL + pCaminho, its text in pCorpo; a failed
  // request or an answer that is not an array raises.
  TJSON BaixarLista(const std::string& pCaminho, const std::string& pOQue, std::string& pCorpo);
  // POSTs a feedback body; a failed request raises with the masked message. The answer text.
  std::string PostRetorno(const std::string& pCaminho, const std::string& pCorpo);

  // One input item of a list send: its failure line's start for a failed request and for
  // an invalid answer, its ERP code and its queue row.
  struct TItemLista {
    std::string Falha, Invalido;
    int32_t ERPCodigo = 0;
    int32_t UpLoja_Id = 0;  // the row a failure's line is about
    TLinhasDaFila Linhas;   // every row read for the code: what its acknowledgement deletes
                            // and what a failure flags
  };
  // The list sends' frame: POSTs pCorpo, and on a valid answer hands it to pConfirmar,
  // which records what it acknowledged. An invalid answer logs each item. A failure from
  // the request up to the last acknowledgement logs each item not acknowledged and is
  // returned (masked), for the caller's ending; nullopt otherwise.
  std::optional<std::string> EnviarLista(
      const std::string& pCaminho, bool pTraceAntes, const std::string& pCorpo,
      const std::vector<TItemLista>& pItens, int pIDTarefa,
      const std::function<void(const TVORNSmartRespPadrao&, std::set<int32_t>&)>& pConfirmar);
  // Acknowledges each returned item of a list whose code was sent, with every queue row
  // read for that code, and logs its success line; a code returned twice, once.
  template <class T>
  void ConfirmarDevolvidos(const TVORNSmartRespPadrao& pResp, const std::vector<TItemLista>& pItens,
                           int pIDTarefa, std::set<int32_t>& pConfirmados,
                           const std::function<void(int32_t pCodigo, const T& pDevolvido,
                                                    const TLinhasDaFila& pLinhasLidas)>& pAck,
                           const std::function<std::string(const T&)>& pSucesso, bool pLinhaDaFila);
  void AssociarFabricantes(const TVendedores& pVendedor, int pIDTarefa);

  // The answer body a failure came with: the error's for a failed request, else the last
  // one received; nullptr for none.
  static const std::string* Recebida(const std::exception& pErro, const std::string& pUltima);

  // POSTs the body to FURL + pCaminho; raises EHttpError for a failed request.
  THttpResponse Post(const std::string& pCaminho, const std::string& pCorpo);
  // The same, keeping the parsed envelope in xResp.
  TVORNSmartRespPadrao& Enviar(const std::string& pCaminho, const std::string& pCorpo);
  // DELETE of FURL + pCaminho (traced); raises for a failed request, or for an answer that
  // is the envelope with isValid false.
  void Apagar(const std::string& pCaminho);
  // The attachment, when given, is bounded to a part of it (AnexoLimitado) and masked; the
  // message is masked by the log (TMascaraMensagem::ConectorELog).
  void Log(int pIDTarefa, bool pOK, const std::string& pMensagem, const std::string* pAnexo,
           int64_t pUpLojaId);
  // The same for an item of several queue rows: a failure flags every one.
  void Log(int pIDTarefa, bool pOK, const std::string& pMensagem, const std::string* pAnexo,
           const TLinhasDaFila& pLinhas);
  std::string AnexoLimitado(const std::string& pTexto) const;
  // pSeguidos counts the items in a row whose request found no connection (pErro), and is
  // reset by any other outcome; at the limit this raises to end the send.
  void ContarSemConexao(const std::exception* pErro, int& pSeguidos) const;
  void Trace(const std::string& pTexto) const;
  std::string Mascarar(const std::string& pTexto) const;
  // A platform answer as a failure message quotes it: its first 4,000 bytes, masked, cut
  // before the mask with a margin so a key across the cut is never shown in part.
  std::string Trecho(const std::string& pResposta) const;

  std::map<std::string, int> GambiParcela;
  TDBConnection& FConnectionLojaVirutal;
  TDBConnection& FConnectionVORN;
  std::string cnpjEmitente;
  std::string RazaoSocialEmitente;
  std::string ERPCodigoEmitente;
  bool ENVIAR_CONTAS_RECEBER = false;
  int FIGNORAR_PRECO_PEDIDO_USAR_PRECO_DEFAULT = 0;
  std::string FID_Empresa;
  std::string FURL;
  std::string FApiKey;
  int CodigoLoja = 10;
  std::unique_ptr<TVORNSmartRespPadrao> xResp;
  std::string FResposta;  // the last answer body, as received
  std::unique_ptr<THttpClient> FHttp;
  bool FDebug = false;  // "Debug.txt" was there when the run set up its client
};
