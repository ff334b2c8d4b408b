#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "connectors/uLvAbstrata.h"
#include "tasks/uTarefa.h"

// One call that reached the recording connector.
struct TChamadaLoja {
  std::string Metodo;
  int IDTarefa = 0;                     // 0 for the calls that carry no task id
  std::vector<std::string> Argumentos;  // the other scalar arguments, as text
  std::vector<std::string> Chaves;      // the key of each list entry
  std::vector<int64_t> UpLojaIds;       // the change-queue row of each list entry
};

enum class TResultadoLista { Nenhuma, Vazia, Lista };

// What the test scripts and what the connector records; shared by the test and every
// connector built from it (a run frees its connector before the test looks).
struct TRoteiroLoja {
  std::string FalhaAoCriar;                   // the constructor throws this when not empty
  std::map<std::string, std::string> Falhas;  // method -> message it throws
  TResultadoLista Pedidos = TResultadoLista::Nenhuma;
  std::function<TList<TPedido>()> ListaPedidos;
  TResultadoLista Inventarios = TResultadoLista::Nenhuma;
  std::function<TList<TInventario>()> ListaInventarios;

  std::vector<int> LojasCriadas;  // the store id of each connector built
  std::vector<TChamadaLoja> Chamadas;

  std::vector<TChamadaLoja> Copia() const;
  std::vector<std::string> Metodos() const;
  void Gravar(TChamadaLoja pChamada);
  mutable std::mutex Mutex;
};

// A store connector for tests: any store id; records every call and answers as scripted.
class TLvGravador final : public TLvAbstrata {
public:
  TLvGravador(std::shared_ptr<TRoteiroLoja> pRoteiro, int pIDLoja);

  void AtualizarEstoque(TList<TProduto>& pListaProdutos, int pIDTarefa) override;
  std::unique_ptr<TList<TPedido>> getPedidos(int pIDTarefa) override;
  void AtualizarUsuario(TList<TUsuario>& pListaUsuario, int pIDTarefa) override;
  void AtualziarImagens(TList<TProduto>& pListaProdutos, int pIDTarefa) override;
  void AtualizarGrupos(TList<TGrupo>& pListaGrupos, int pIDTarefa) override;
  void AtualizarSubGrupos(TList<TSubGrupo>& pListaSubGrupos, int pIDTarefa) override;
  void AtualizarFabricantes(TList<TVORNFabricante>& pListaFabricantes, int pIDTarefa) override;
  void AtualizarProdutos(TList<TProduto>& pListaProdutos, int pIDTarefa) override;
  void AtualizarClientes(TList<TVORNCliente>& pListaClientes, int pIDTarefa) override;
  void AtualizarPedidos(TList<TPedido>& pPedidos, int pIDTarefa) override;
  void AtualizarCarteiras(TList<TCarteira>& pLIstaCarteiras, int pIDTarefa) override;
  void AtualizarCondicaoPgto(TList<TVORNCondicaoPgto>& pListaCondicoesPgto, int pIDTarefa) override;
  void AutalizarVendedores(TList<TVendedores>& pListaVendedores, int pIDTarefa) override;
  void AtualizarSituacoes(TList<TVORNSituacao>& pListaSituacoes, int pIDTarefa) override;
  void MudarSituacaoPedido(int64_t pNumSite, const std::string& NovaSituacao,
                           const std::string& Comentario) override;
  void AtualizarLogsPedido(TList<TPEDSTLOG>& pListaLogs, int pIDTarefa) override;
  void DeParaCliente(int pCliCod, const std::string& pCodigoNaLoja) override;
  void AtualizarNotas(TList<TNotaFi>& pNotas, int pIDTarefa) override;
  void AtualizarContasAReceber(TList<TDupRec>& pDupRecs, int pIDTarefa) override;
  void AtualizarContrasARceber_Por_Cliente(TList<TVORNCliente>& pClientes, int pIDTarefa) override;
  void ConferirNotasFiscais(TList<TNotaFi>& pNotas, int pIDTarefa) override;
  void AtualizarChaveAcesso(TList<TNotaFi>& pNotas, int pIDTarefa) override;
  std::unique_ptr<TList<TInventario>> getInventarios(int pIDTarefa) override;
  void ConfirmarRecebimento_do_Inventario(const std::string& DT_LOJA_ID, int DT_ID) override;

private:
  template <class T>
  void GravarLista(const char* pMetodo, const TList<T>& pLista, int pIDTarefa);
  void GravarEscalares(const char* pMetodo, std::vector<std::string> pArgumentos);
  void FalharSePedido(const std::string& pMetodo) const;

  std::shared_ptr<TRoteiroLoja> FRoteiro;
};

// A builder for the connector registry that makes recording connectors on pRoteiro.
TCriaLojaVirtual CriaGravador(std::shared_ptr<TRoteiroLoja> pRoteiro, int pIDLoja);
