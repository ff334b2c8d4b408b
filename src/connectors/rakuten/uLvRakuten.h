#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/uSoapClient.h"
#include "connectors/uLvAbstrata.h"

class TDBConnection;
class TPedido;
class TProduto;

// Store 8, a Rakuten store. Products and orders go through the store's SOAP services
// (document/literal, each call with the header clsSoapHeader {A1, A2}); stock, groups,
// subgroups and manufacturers through form posts to the services' Salvar endpoints. A
// product flagged for professional use is also published under a "P" reference (its twin),
// which holds its stock; the twin's reference is kept in CADPRO_REF_LOJA. A1 and A2 are
// secrets: masked in the trace, the task log and every error text; the card data of the
// order answers never reach the log or an error text and are masked in the trace. One
// object per task run.
class TLvRakuten : public TLvAbstrata {
public:
  // Reads the store parameters; NUMERO_LOJA that is no whole number raises.
  TLvRakuten(TDBConnection& pConnectionLojaVirutal, TDBConnection& pConnectionVORN);

  // The twins, the SOAP save of the list and then of the twins, then the stock posts of
  // both. The first failure ends the send; what was sent before stays sent.
  void AtualizarProdutos(TList<TProduto>& pListaProdutos, int pIDTarefa) override;
  // The twins, then the stock posts of the list and of the twins.
  void AtualizarEstoque(TList<TProduto>& pListaProdutos, int pIDTarefa) override;
  // Each group, then each subgroup, as a category post: a refusal is logged and the next
  // follows, a failing post ends the send. The store's code of a category is the ERP's own
  // code, written back on success; the queue rows stay (the send repeats them).
  void AtualizarGrupos(TList<TGrupo>& pListaGrupos, int pIDTarefa) override;
  void AtualizarSubGrupos(TList<TSubGrupo>& pListaSubGrupos, int pIDTarefa) override;
  // Likewise, C1_LOJA_ID := FABCOD saved on success.
  void AtualizarFabricantes(TList<TVORNFabricante>& pListaFabricantes, int pIDTarefa) override;
  // Raises "Não implementado".
  void AtualizarClientes(TList<TVORNCliente>& pListaClientes, int pIDTarefa) override;
  // Nothing to do for this store.
  void AtualizarUsuario(TList<TUsuario>& pListaUsuario, int pIDTarefa) override;
  void AtualziarImagens(TList<TProduto>& pListaProdutos, int pIDTarefa) override;
  void AtualizarPedidos(TList<TPedido>& pPedidos, int pIDTarefa) override;

  // ListarNovos of operation 2's STATUS_DOWNLOAD, each order converted; a failed order is
  // logged and dropped alone. "Nenhum pedido foi encontrado" is an empty list; another
  // failure raises "Erro ao consutlar webservice: ...". Nothing is written to the ERP.
  std::unique_ptr<TList<TPedido>> getPedidos(int pIDTarefa) override;
  // Validar of the order pNumSite (the service's 32-bit code) with Comentario as its internal
  // code; NovaSituacao is not used. Codigo 0 raises.
  void MudarSituacaoPedido(int64_t pNumSite, const std::string& NovaSituacao,
                           const std::string& Comentario) override;
  // One service order (clsPedido) as an ERP order; items by PESQUISAR_POR. Raises on a bad
  // date, a missing item list or an item the ERP lacks.
  std::unique_ptr<TPedido> PedidoRakuten_To_PedidoVORN(const TSoapValor& pPedido);

  // One Salvar per product (a client of its own each). Codigo 1 acknowledges the product,
  // 0 is logged as a failure; any failure of a call ends the send.
  void AtualizarProdutosSOAP(TList<TProduto>& pListaProdutos, int pIDTarefa);
  // One stock post per product: a refusal is logged and the next follows; a post that
  // fails (no answer, no XML) ends the send.
  void AtualizarEstoquePost(TList<TProduto>& pListaProdutos, int pIDTarefa);

  // What a form answer says.
  struct TResposta {
    bool OK = false;
    std::string Mensagem;
  };
  // The answer's XML from its first "<?xml" on: Codigo "1" is success, Descricao the
  // message, both read by name (by position, 2 and 3, only when the names are absent). An
  // answer without "<?xml", or not XML, raises.
  static TResposta TrataResposta(const std::string& pResposta);
  // The service's decimal text: 2 places and '.'.
  static std::string DoubleToXS(double pValor);
  // pTexto with the content of every Cartao element (card number, security code) replaced
  // by the mask, an element cut short masked to the end.
  static std::string MascararCartao(const std::string& pTexto);
  // The digits of a delivery forecast as a whole number, 0 when it has none.
  static int32_t EntregaProduto(const std::string& pPrevisaoDeEntrega);

  const std::string& WSDL() const { return FWSDL; }
  int32_t NumeroLoja() const { return FNumeroLoja; }

private:
  // The professional-use twins of the list, in list order; each product's own stock
  // becomes 0. Raises "Erro ao atualizar tabela de referências no site, ..." on the first
  // failure.
  TList<TProduto> GemeosProfissionais(TList<TProduto>& pListaProdutos);
  void RegistrarReferencia(const TProduto& pProduto, const std::string& pReferencia);
  // A form post to FWSDL + pCaminho with the fields in order; the answer's text.
  std::string Postar(const std::string& pCaminho,
                     const std::vector<std::pair<std::string, std::string>>& pCampos);
  // A SOAP client of the service at FWSDL + pServico (its WSDL read there), with the header.
  std::unique_ptr<TSoapCliente> Cliente(const std::string& pServico, const std::string& pPorta);
  void Log(int pIDTarefa, bool pOK, const std::string& pMensagem,
           const std::string& pAnexo = std::string());
  std::string Mascarar(const std::string& pTexto) const;
  // The product of an order item: by reference or store id, else by the CADPRO_REF_LOJA row.
  std::shared_ptr<TProduto> ProdutoDoItem(const TSoapValor& pItem, int pNumero);

  TDBConnection& FConnectionLojaVirtual;
  TDBConnection& FConnectionVORN;
  std::string FWSDL;
  bool FDebug = false;  // Debug.txt was there when the connector was made
  int32_t FNumeroLoja = 0;
  std::string FA1, FA2;
  std::string FPrefixo;
  std::string FUsuario;
  std::string FPesquisarPor;
};
