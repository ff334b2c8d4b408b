#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "data/uBaseData.h"

class TProduto;
class TUsuario;
class TGrupo;
class TSubGrupo;
class TVORNCliente;
class TPedido;
class TVORNFabricante;
class TCarteira;
class TVORNCondicaoPgto;
class TVendedores;
class TVORNSituacao;
class TPEDSTLOG;
class TNotaFi;
class TDupRec;
class TInventario;

// What a store connector offers the task engine. pIDTarefa is the running task, for the
// connector's log entries. The misspelt names are the contract's own.
class ILojaVirtual {
public:
  virtual ~ILojaVirtual() = default;

  virtual void AtualizarProdutos(TList<TProduto>& pListaProdutos, int pIDTarefa) = 0;
  virtual void AtualizarEstoque(TList<TProduto>& pListaProdutos, int pIDTarefa) = 0;
  virtual void AtualizarUsuario(TList<TUsuario>& pListaUsuario, int pIDTarefa) = 0;
  virtual void AtualziarImagens(TList<TProduto>& pListaProdutos, int pIDTarefa) = 0;
  virtual void AtualizarGrupos(TList<TGrupo>& pListaGrupos, int pIDTarefa) = 0;
  virtual void AtualizarSubGrupos(TList<TSubGrupo>& pListaSubGrupos, int pIDTarefa) = 0;
  virtual void AtualizarClientes(TList<TVORNCliente>& pListaClientes, int pIDTarefa) = 0;
  // The store orders to import; null ("no list") differs from an empty list.
  virtual std::unique_ptr<TList<TPedido>> getPedidos(int pIDTarefa) = 0;
  virtual void MudarSituacaoPedido(int64_t pNumSite, const std::string& NovaSituacao,
                                   const std::string& Comentario) = 0;
  virtual void AtualizarPedidos(TList<TPedido>& pPedidos, int pIDTarefa) = 0;
  virtual void AtualizarFabricantes(TList<TVORNFabricante>& pListaFabricantes, int pIDTarefa) = 0;
  virtual void AtualizarCarteiras(TList<TCarteira>& pLIstaCarteiras, int pIDTarefa) = 0;
  virtual void AtualizarCondicaoPgto(TList<TVORNCondicaoPgto>& pListaCondicoesPgto,
                                     int pIDTarefa) = 0;
  virtual void AutalizarVendedores(TList<TVendedores>& pListaVendedores, int pIDTarefa) = 0;
  virtual void DeParaCliente(int pCliCod, const std::string& pCodigoNaLoja) = 0;
  virtual void AtualizarSituacoes(TList<TVORNSituacao>& pListaSituacoes, int pIDTarefa) = 0;
  virtual void AtualizarLogsPedido(TList<TPEDSTLOG>& pListaLogs, int pIDTarefa) = 0;
  virtual void AtualizarNotas(TList<TNotaFi>& pNotas, int pIDTarefa) = 0;
  virtual void AtualizarContasAReceber(TList<TDupRec>& pDupRecs, int pIDTarefa) = 0;
  virtual void AtualizarContrasARceber_Por_Cliente(TList<TVORNCliente>& pClientes,
                                                   int pIDTarefa) = 0;
  virtual void ConferirNotasFiscais(TList<TNotaFi>& pNotas, int pIDTarefa) = 0;
  virtual void AtualizarChaveAcesso(TList<TNotaFi>& pNotas, int pIDTarefa) = 0;
  // The inventories to import; null ("no list") differs from an empty list.
  virtual std::unique_ptr<TList<TInventario>> getInventarios(int pIDTarefa) = 0;
  virtual void ConfirmarRecebimento_do_Inventario(const std::string& DT_LOJA_ID, int DT_ID) = 0;
};

// Connectors are shared: a run and the importers it calls hold the same one.
using ILojaVirtualPtr = std::shared_ptr<ILojaVirtual>;
