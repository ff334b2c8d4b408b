#pragma once

#include <memory>
#include <string>

#include "connectors/uLvAbstrata.h"

class TDBConnection;

// Store 1: product names and stock written straight into the CADPRO table of the Tessaro
// firm's database, a second connection of the kind its store parameters name. Only a
// product whose write committed is acknowledged; a failed one keeps its queue rows.
class TLvTessaro final : public TLvAbstrata {
public:
  // Opens the firm's database; raises when its parameters do not describe one.
  TLvTessaro(TDBConnection& pConnectionLojaVirutal, TDBConnection& pConnectionVORN);
  ~TLvTessaro() override;

  // Appends or updates each product's row (PROCOD, PRONOME, PRODISP).
  void AtualizarProdutos(TList<TProduto>& pListaProdutos, int pIDTarefa) override;
  // Sets PRODISP of the rows that exist; a missing row is left alone and acknowledged.
  void AtualizarEstoque(TList<TProduto>& pListaProdutos, int pIDTarefa) override;

  std::unique_ptr<TList<TPedido>> getPedidos(int pIDTarefa) override;
  void MudarSituacaoPedido(int64_t pNumSite, const std::string& NovaSituacao,
                           const std::string& Comentario) override;
  void AtualizarPedidos(TList<TPedido>& pPedidos, int pIDTarefa) override;
  void AtualizarClientes(TList<TVORNCliente>& pListaClientes, int pIDTarefa) override;
  void AtualizarFabricantes(TList<TVORNFabricante>& pListaFabricantes, int pIDTarefa) override;
  void AtualizarGrupos(TList<TGrupo>& pListaGrupos, int pIDTarefa) override;
  void AtualizarSubGrupos(TList<TSubGrupo>& pListaSubGrupos, int pIDTarefa) override;
  void AtualizarUsuario(TList<TUsuario>& pListaUsuario, int pIDTarefa) override;
  void AtualziarImagens(TList<TProduto>& pListaProdutos, int pIDTarefa) override;

  TDBConnection& ConnectionTessaro() { return *FConnectionTessaro; }

private:
  void Log(int pIDTarefa, bool pOK, const std::string& pMensagem);

  TDBConnection& FConnectionLojaVirtual;
  TDBConnection& FConnectionVORN;
  std::unique_ptr<TDBConnection> FConnectionTessaro;
  int CodigoLoja = 1;
};
