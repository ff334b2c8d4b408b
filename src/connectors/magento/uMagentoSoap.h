#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>

#include "common/uDateTime.h"
#include "common/uSoapClient.h"
#include "connectors/uCriacaoDoItem.h"
#include "connectors/uLvAbstrata.h"

class TDBConnection;
class TProduto;

// What sets the Magento 1 SOAP shops of stores 3, 4 and 7 apart within the frame they share.
struct TPerfilMagentoSoap {
  int CodigoLoja = 0;
  std::string Porta;                   // the port of service MagentoService in the shop's WSDL
  std::string ArgumentoIdentificador;  // the catalogProduct* argument naming the id's kind
  bool IdNoGrupoEnviado = false;       // GrupoEnviado gets the category id in decimal
  std::string NaoImplementadoClientes;
  std::string NaoImplementadoFabricantes;
  std::string ParteProdutoInfo;  // catalogProductInfo's part naming the product
};

// The frame of the Magento 1 SOAP API v2 connectors (rpc/encoded, urn:Magento): the store
// parameters, the SOAP session, and the categories made from ERP groups and subgroups. The
// constructor reads the parameters, loads the WSDL and logs in, and raises when any of it
// fails; the destructor ends the session. The API key and the session id are secrets: masked
// in the trace, in the task log and in every error text. One object serves one task run.
class TMagentoSoap : public TLvAbstrata {
public:
  ~TMagentoSoap() override;
  TMagentoSoap(const TMagentoSoap&) = delete;
  TMagentoSoap& operator=(const TMagentoSoap&) = delete;

  // One category each. The shop's and the ERP's failures are logged, never raised; only the
  // subgroup guard (its group without a store id) and a stop request leave them. A category
  // the ERP has no id of is created under the hub's record (FCategorias): one asked and never
  // answered is not asked again, one answered and not yet in the ERP is updated with its
  // recorded id.
  void AtualizaGrupo(TGrupo& pGrupo, int pIDTarefa);
  void AtualizaSubGrupo(TSubGrupo& pSubGrupo, int pIDTarefa);

  // A failure that leaves a group ends the loop with its log line; a stop fails the send.
  void AtualizarGrupos(TList<TGrupo>& pListaGrupos, int pIDTarefa) override;
  // Each subgroup after its group; the first failure that leaves them ends the send.
  void AtualizarSubGrupos(TList<TSubGrupo>& pListaSubGrupos, int pIDTarefa) override;

  // The sends these shops do not take: each raises its fixed text.
  void AtualizarClientes(TList<TVORNCliente>& pListaClientes, int pIDTarefa) override;
  void AtualizarFabricantes(TList<TVORNFabricante>& pListaFabricantes, int pIDTarefa) override;
  void AtualizarUsuario(TList<TUsuario>& pListaUsuario, int pIDTarefa) override;
  void AtualziarImagens(TList<TProduto>& pListaProdutos, int pIDTarefa) override;

  // Not in this version yet: each raises "A operação ... ainda não está disponível ...".
  void AtualizarProdutos(TList<TProduto>& pListaProdutos, int pIDTarefa) override;
  void AtualizarEstoque(TList<TProduto>& pListaProdutos, int pIDTarefa) override;
  // The orders with an invoiced item (uMagentoPedidos): of status "processing" in stores 3
  // and 4, of operation 2's STATUS_DOWNLOAD in store 7; each order's failure is logged and
  // drops that order alone. Nothing is written to the ERP.
  std::unique_ptr<TList<TPedido>> getPedidos(int pIDTarefa) override;
  // salesOrderAddComment with the customer notified; a false answer raises.
  void MudarSituacaoPedido(int64_t pNumSite, const std::string& NovaSituacao,
                           const std::string& Comentario) override;
  // The shop's "yyyy-mm-dd hh:nn[:ss]" (seconds dropped); an empty text is now, a text that
  // gives no valid date and time raises.
  static TDateTime CapturaDataHora(const std::string& pTexto);
  // A Brazilian state's name (any case, blanks around, accents as written) as its two-letter
  // code; any other text gives "".
  static std::string GetUF(const std::string& pNomeEstado);
  // Store 7 only (uMagentoChaveAcesso); stores 3 and 4 take no access keys. Each invoice's
  // failure is logged and the next follows; a fault of the comment call ends the send.
  void AtualizarChaveAcesso(TList<TNotaFi>& pNotas, int pIDTarefa) override;

  // Unlinks a batch piece from its grouped product (catalogProductLinkRemove by id).
  void catalogProductLinkRemove(int ProductID, int LinkedProductID);

  // The product's id in the shop: CodigoLojaVirtual, or, while that is 0, the stored text
  // code when it holds a whole number above 0 (the acknowledgement keeps only the text).
  static int64_t IdNaLoja(const TProduto& pProduto);
  // catalogProductCreateEntity of a product, members in the order the shops take them:
  // pUrl is the url_key and url_path, pPeso the weight.
  static TSoapValor DadosProduto(const TProduto& pProduto, const std::string& pUrl, double pPeso);
  // An ArrayOfString of pItens, in order.
  static TSoapValor ListaDeTextos(std::initializer_list<std::string> pItens);
  // stock_data: qty as "##0.###", is_in_stock 1 when above 0, else 0.
  static TSoapValor DadosEstoque(double pProDisp);
  // The stock send's catalogProductCreateEntity: status "1" and the stock_data.
  static TSoapValor DadosStatusEstoque(double pProDisp);

  // The URL key of stores 4 and 7: the text in lower case (the letters of ASCII and
  // Latin-1), every blank a "-", then RemoveAcento. Both work on UTF-8 characters.
  static std::string ConverteParaURL(const std::string& pTexto);
  // Each of "àâêôûãõáéíóúçüÀÂÊÔÛÃÕÁÉÍÓÚÇÜ" as the letter without its mark; the rest stays.
  static std::string RemoveAcento(const std::string& Str);

  // The profile of store 3, 4 or 7; another store raises.
  static const TPerfilMagentoSoap& PerfilDaLoja(int pCodigoLoja);
  const TPerfilMagentoSoap& Perfil() const { return FPerfil; }

protected:
  TMagentoSoap(TDBConnection& pConnectionLojaVirutal, TDBConnection& pConnectionVORN,
               int pCodigoLoja);

  // One operation of the session: sessionId first, then pPartes in the WSDL's order.
  TSoapValor ChamarNaSessao(const std::string& pOperacao, TSoapPartes pPartes);
  // catalogProductUpdate of the shop's product pProduto (a decimal id or a SKU), with "SKY"
  // in the edition's identifier argument: the shop reads any value but "sku" as by id.
  void AtualizaProdutoNaLoja(const std::string& pProduto, const TSoapValor& pDados);
  // catalogProductCreate; the new product's id.
  int64_t CriaProdutoNaLoja(const std::string& pTipo, const std::string& pSet,
                            const std::string& pSku, const TSoapValor& pDados);
  // The same for a creation the hub recorded: the answered id committed to the record at
  // once, a Fault (the shop made nothing) removing it.
  int64_t CriarProduto(TCriacaoDoItem& pCriacao, const std::string& pTipo, const std::string& pSet,
                       const TProduto& pProduto, const TSoapValor& pDados);
  // The shop's id of the product of that SKU (catalogProductInfo by "sku"); "" when the shop
  // answers that it has none.
  std::string ProcurarProdutoPorSku(const std::string& pSku);
  // The shop's Fault text for a product it does not have.
  static constexpr const char* PRODUTO_INEXISTENTE = "Product not exists";
  // The product send of stores 4 and 7, in list order: the categories the shop lacks, then
  // an update by store id, or a "simple" product of set "4" created by SKU. A refused send
  // is logged with the shop's message and the product skipped; a failure of the category
  // steps (the subgroup guard) or of the acknowledgement ends the send.
  void AtualizarProdutosPorId(TList<TProduto>& pListaProdutos, int pIDTarefa);
  // Each product of a send holds its own copy of its group and subgroup: the store ids the
  // send learnt for product pDe pass to the later products of the same categories, so a
  // category is made once, not once per product.
  static void LevarIdsAdiante(TList<TProduto>& pLista, size_t pDe);
  void Log(int pIDTarefa, bool pOK, const std::string& pMensagem);
  std::string Mascarar(const std::string& pTexto) const;

  const int CodigoLoja;
  TDBConnection& FConnectionLojaVirtual;
  TDBConnection& FConnectionVORN;
  std::unique_ptr<TSoapCliente> FWebService;
  std::string FToken;

private:
  struct TCategoria;
  struct TBaixaPedidos;  // one order download

  void Login(const std::string& pUsuario);
  void AtualizaCategoria(const TCategoria& pCategoria, int pIDTarefa);
  // The new or recorded id into the ERP, then the record cleared and the queue row
  // acknowledged; an ERP that refuses the id keeps the record and the row.
  void GravarCategoria(const TCategoria& pCategoria, int pIDTarefa, const std::string& pSucesso);
  void Trace(const std::string& pLinha) const;

  const TPerfilMagentoSoap& FPerfil;
  std::string FSenha;
  bool FDebug = false;  // Debug.txt was there when the run set up its client
  // A category this run left under way or could not ask for (under way before, held by
  // another run) is put off (Adiar): the product sends call it once per product, and its line
  // comes once.
  TCategoriasNaLoja FCategorias{FConnectionLojaVirtual, CodigoLoja};
};
