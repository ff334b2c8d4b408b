#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "common/uDateTime.h"
#include "common/uSoapClient.h"
#include "connectors/uCriacaoDoItem.h"
#include "connectors/uLvAbstrata.h"

class TDBConnection;

// Store 5: a Tray store over the Tray SOAP web service (rpc/encoded). It sends groups and
// subgroups as categories, products with their category links and stock, downloads the orders
// waiting to be sent with their customer and items, and sets order statuses.
//
// Store parameters: USER and PASSWORD (plogin and psenha of every call), NUMERO (the store's
// number at Tray, pid_loja; a whole number, else the construction fails), WSDL (the endpoint
// itself, no WSDL is read; empty takes Connection.INI [WSDL] 5) and PREFIXO (copied into each
// order). Connection.INI [TRAY] NAMESPACE and SOAPACTION hold the service's namespace and the
// SOAPAction prefix, the operation's name appended (defaults "urn:TrayWebServicewsdl" and
// the namespace + "#"). The password is masked in the trace, the task log and error texts.
class TLvTrayWebService : public TLvAbstrata {
public:
  static constexpr int CodigoLoja = 5;

  TLvTrayWebService(TDBConnection& pConnectionLojaVirutal, TDBConnection& pConnectionVORN);
  ~TLvTrayWebService() override;
  TLvTrayWebService(const TLvTrayWebService&) = delete;
  TLvTrayWebService& operator=(const TLvTrayWebService&) = delete;

  // One category each: the service's and the id write's failures are logged, never raised;
  // only the acknowledgement's failures and a stop leave them. One the ERP has no id for is
  // created under the hub's record of creations: the store offers no lookup of a category, so
  // one asked and never answered is not asked again until its id is entered in the ERP, and
  // one answered whose id the ERP did not take is updated with its recorded id.
  void AtualizaUmGrupo(TGrupo& pGrupo, int pIDTarefa);
  void AtualizaUmSubGrupo(TSubGrupo& pSubGrupo, int pIDTarefa);

  void AtualizarGrupos(TList<TGrupo>& pListaGrupos, int pIDTarefa) override;
  // A subgroup whose group has no store id sends that group first, unless this run failed to
  // create it already.
  void AtualizarSubGrupos(TList<TSubGrupo>& pListaSubGrupos, int pIDTarefa) override;
  // Per product its missing categories (each asked once a run: one whose creation failed is
  // not asked again for the next product), the product, then its category links; each
  // product's failure is logged and the next follows.
  void AtualizarProdutos(TList<TProduto>& pListaProdutos, int pIDTarefa) override;
  // Only the products the store knows (store id 1 or more); the others are skipped silently.
  void AtualizarEstoque(TList<TProduto>& pListaProdutos, int pIDTarefa) override;
  // The orders "A ENVIAR"; each order's failure is logged and drops that order alone. A
  // failure of the order list fails the download.
  std::unique_ptr<TList<TPedido>> getPedidos(int pIDTarefa) override;
  // NovaSituacao is the Tray status id; any other text raises before a call is made.
  void MudarSituacaoPedido(int64_t pNumSite, const std::string& NovaSituacao,
                           const std::string& Comentario) override;

  void AtualizarFabricantes(TList<TVORNFabricante>& pListaFabricantes, int pIDTarefa) override;
  void AtualizarClientes(TList<TVORNCliente>& pListaClientes, int pIDTarefa) override;
  void AtualizarUsuario(TList<TUsuario>& pListaUsuario, int pIDTarefa) override;
  void AtualziarImagens(TList<TProduto>& pListaProdutos, int pIDTarefa) override;
  void AtualizarPedidos(TList<TPedido>& pPedidos, int pIDTarefa) override;

  // One service Pedido as a store order, customer and items included; raises with the step
  // that failed.
  std::unique_ptr<TPedido> TrayPedido_To_VornPedido(const TSoapValor& pPedido);

  // "yyyy-mm-dd..." read by position (characters 1-4, 6-7, 9-10); 0 when no valid date.
  static TDate StrJapanToDateBrazil(const std::string& pTexto);
  // The value with no decimals, rounded half away from zero.
  static int64_t FloatTo64(double pValor);
  static int64_t IntTo64(int32_t pValor) { return pValor; }
  // The service sends its texts UTF-8-encoded twice: read as Latin-1 characters, their bytes
  // are decoded as UTF-8 when every character is below U+0100 and the bytes are valid UTF-8;
  // otherwise the text stays as received.
  static std::string RepararTexto(const std::string& pTexto);
  // The product's id at the store: CodigoLojaVirtual, or, while that is 0, the stored text
  // code when it is a whole number above 0 (the acknowledgement keeps only the text).
  static int64_t IdNaLoja(const TProduto& pProduto);

private:
  // One call, pid_loja, plogin and psenha first.
  TSoapValor Chamar(const std::string& pOperacao, TSoapPartes pPartes);
  void Log(int pIDTarefa, bool pOK, const std::string& pMensagem);
  std::string Mascarar(const std::string& pTexto) const;
  // The store id of a product whose send did not finish, without acknowledging it.
  void GuardarIdDoProduto(int32_t pProCod, int64_t pId);
  // The ids this run learnt, so later entries of the same category see them.
  void IdsConhecidos(TGrupo& pGrupo) const;
  void IdsConhecidos(TSubGrupo& pSubGrupo) const;
  // One category's fWSCadastraCategoria; pIdLoja < 1 creates it under FCategorias. True when
  // the store took it and the ERP holds its id (pGravar writes pIdLoja there when pNovo);
  // else its line was logged.
  bool CadastrarCategoria(TTipoCriacao pTipo, const std::string& pChave, const std::string& pNome,
                          int32_t pPai, bool pNovo, int32_t& pIdLoja,
                          const std::function<void()>& pGravar, int pIDTarefa);
  // The text of a failed call that names its arguments, the password masked.
  std::string FalhaDaChamada(const std::string& pOperacao, const std::string& pArgumento,
                             const std::string& pErro) const;

  TDBConnection& FConnectionLojaVirtual;
  TDBConnection& FConnectionVORN;
  TCategoriasNaLoja FCategorias{FConnectionLojaVirtual, CodigoLoja};
  std::unique_ptr<TSoapCliente> FWebService;
  std::string FLogin;
  std::string FSenha;
  int32_t FNumeroLoja = 0;
  std::string FPrefixo;
  std::map<int32_t, int32_t> FGruposCriados;                         // GruCod -> id
  std::map<std::pair<int32_t, int32_t>, int32_t> FSubGruposCriados;  // (GruCod, SubCod) -> id
  std::map<int32_t, int32_t> FProdutosCriados;                       // ProCod -> id
};
