#pragma once

#include <cstdint>
#include <string>

#include "connectors/uILojaVirtual.h"
#include "model/uLinhasDaFila.h"

class TDBConnection;

// The base of every store connector: each operation does nothing until a connector
// overrides it, so a send its platform lacks is a silent no-op (the queue rows stay).
// getPedidos returns no list; getInventarios refuses.
class TLvAbstrata : public ILojaVirtual {
public:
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
};

// The reference, SKU or code by which a connector looks an order's item up in the ERP: an
// empty one (after the connector's own cleaning) would match whatever product has none, so
// it fails the order, naming the item (its number, and pItem when not empty); pPrefixo
// begins the message.
const std::string& ChaveDoItem(const std::string& pChave, int pNumero,
                               const std::string& pItem = {}, const std::string& pPrefixo = {});

// A product queued twice is listed twice: once the first entry has created it on the store
// (pCriado holds the id it got), the list's other entries of that product take the id, so
// that they update it instead of creating another one.
void LevarIdNaLojaAsOutrasEntradas(TList<TProduto>& pLista, const TProduto& pCriado);

// A product send and a stock send that share one step: the entries carry the rows of the
// send's own table (CADPRO or ESTOQUE), so only its own acknowledgement can delete any;
// the product's is asked in a stock send only to store a store id (pIdNaLoja). A success
// line the caller asks under TSucessoConfirmado thus waits for nothing that has no row.
enum class TEnvioDeProduto { Cadastro, Estoque };
void ProdutoEnviado(TEnvioDeProduto pEnvio, int64_t pProCod, TDBConnection& pConn,
                    const std::string& pIdNaLoja, int pCodigoLoja, const TLinhasDaFila& pLinhas);
