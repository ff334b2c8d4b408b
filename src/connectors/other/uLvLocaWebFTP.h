#pragma once

#include <memory>
#include <string>

#include "common/uDateTime.h"
#include "connectors/uLvAbstrata.h"

class TDBConnection;
class TFtpClient;

// Store 11: a LocaWeb shop that trades text files by FTP. The stock goes as one file a day
// into imp_estoque, each product as a file of its own into imp_produtos, and the shop
// leaves one file per order in exp_pedidos. Every folder lies under the store's PATH; the
// connection stays open there from construction to destruction.
class TLvLocaWebFTP final : public TLvAbstrata {
public:
  // Reads the store's parameters (PARAMETROS_LOJAS of store 11), connects and enters PATH.
  TLvLocaWebFTP(TDBConnection& pConnectionLojaVirutal, TDBConnection& pConnectionVORN);
  ~TLvLocaWebFTP() override;

  void AtualizarEstoque(TList<TProduto>& pListaProdutos, int pIDTarefa) override;
  void AtualizarProdutos(TList<TProduto>& pListaProdutos, int pIDTarefa) override;
  void AtualizarUsuario(TList<TUsuario>& pListaUsuario, int pIDTarefa) override;
  void AtualziarImagens(TList<TProduto>& pListaProdutos, int pIDTarefa) override;
  void AtualizarGrupos(TList<TGrupo>& pListaGrupos, int pIDTarefa) override;
  void AtualizarSubGrupos(TList<TSubGrupo>& pListaSubGrupos, int pIDTarefa) override;
  void AtualizarFabricantes(TList<TVORNFabricante>& pListaFabricantes, int pIDTarefa) override;
  void AtualizarClientes(TList<TVORNCliente>& pListaClientes, int pIDTarefa) override;
  void AtualizarPedidos(TList<TPedido>& pPedidos, int pIDTarefa) override;
  // Every order file of exp_pedidos, read where it stands (the files stay on the server).
  std::unique_ptr<TList<TPedido>> getPedidos(int pIDTarefa) override;
  // The shop has no status channel: the outcome of an imported order goes nowhere.
  void MudarSituacaoPedido(int64_t pNumSite, const std::string& NovaSituacao,
                           const std::string& Comentario) override;

  // One order file (Windows-1252 bytes) as an order; raises with the reason when the file
  // does not follow the layout.
  std::unique_ptr<TPedido> LerArquivoPedido(const TStringStream& Arquivo);

  // The stock file's name for a run on pData: "DD-MM-YYYY.txt".
  static std::string NomeArquivoEstoque(TDateTime pData);
  // The lines of the stock file and of a product file, as they are written (no BOM).
  static std::string LinhaEstoque(const TProduto& pProduto);
  static std::string ArquivoProduto(const TProduto& pProduto);
  // ProCod as "000000".
  static std::string CodigoArquivo(const TProduto& pProduto);

private:
  // The stock file of this run: today's file still on the server keeps its lines for the
  // products this run does not carry, in their order, before the new lines.
  std::string ArquivoEstoque(const TList<TProduto>& pListaProdutos, const std::string& pNome);

  TDBConnection* FConnectionLojaVirtual;
  TDBConnection* FConnectionVORN;
  std::unique_ptr<TFtpClient> FTP;
};
