#pragma once

#include <map>
#include <memory>
#include <string>

#include "connectors/uLvAbstrata.h"

class TDBConnection;

// Store 2: product collections and products written straight into the Quillon app's
// database (tables colecao and produto), a second connection of the kind its store
// parameters name. Only what committed is acknowledged; a failed write keeps its queue
// rows. Product images go to the app's FTP server and users to its web site by a form post,
// with the endpoints in Connection.INI, section Quillon: FTP_HOST, FTP_PORT (21 when
// missing), FTP_USER, FTP_PASSWORD, URL and TOKEN. A missing one fails only the operation
// that needs it.
class TLvQuillon : public TLvAbstrata {
public:
  // Opens the app's database; raises when its parameters do not describe one.
  TLvQuillon(TDBConnection& pConnectionLojaVirutal, TDBConnection& pConnectionVORN);
  ~TLvQuillon() override;

  void AtualizarGrupos(TList<TGrupo>& pListaGrupos, int pIDTarefa) override;
  // Each product's collection, then its row, in one transaction per product.
  void AtualizarProdutos(TList<TProduto>& pListaProdutos, int pIDTarefa) override;
  // The same as AtualizarProdutos: the app keeps the stock in the product's row.
  void AtualizarEstoque(TList<TProduto>& pListaProdutos, int pIDTarefa) override;
  // Every image of each product, in order, as ProRef + ".jpg" in the image folder: the last
  // one stays. Nothing is logged or acknowledged; an error passes to the caller.
  void AtualziarImagens(TList<TProduto>& pListaProdutos, int pIDTarefa) override;
  // One form post per user; a failed one is logged and keeps its queue rows.
  void AtualizarUsuario(TList<TUsuario>& pListaUsuario, int pIDTarefa) override;

  std::unique_ptr<TList<TPedido>> getPedidos(int pIDTarefa) override;
  void MudarSituacaoPedido(int64_t pNumSite, const std::string& NovaSituacao,
                           const std::string& Comentario) override;
  void AtualizarPedidos(TList<TPedido>& pPedidos, int pIDTarefa) override;
  void AtualizarClientes(TList<TVORNCliente>& pListaClientes, int pIDTarefa) override;
  void AtualizarFabricantes(TList<TVORNFabricante>& pListaFabricantes, int pIDTarefa) override;
  void AtualizarSubGrupos(TList<TSubGrupo>& pListaSubGrupos, int pIDTarefa) override;

  TDBConnection& ConnectionQuillon() { return *FConnectionQuillon; }

protected:
  void Log(int pIDTarefa, bool pOK, const std::string& pMensagem);

  TDBConnection& FConnectionLojaVirtual;
  TDBConnection& FConnectionVORN;
  int CodigoLoja = 2;

private:
  void EnviarProdutos(TList<TProduto>& pListaProdutos, TEnvioDeProduto pEnvio, int pIDTarefa);
  void GravarColecao(const TGrupo& pGrupo);
  // The Connection.INI setting, or a raise naming it when it is missing or empty.
  const std::string& Configuracao(const char* pChave) const;

  std::map<std::string, std::string> FConfiguracoes;  // the section Quillon, upper-cased keys

  std::unique_ptr<TDBConnection> FConnectionQuillon;
};
