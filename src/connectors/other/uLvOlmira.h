#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/uTamanhoArquivo.h"
#include "connectors/uLvAbstrata.h"

class TDBConnection;

// Store 9, the Olmira B2B portal: pipe-separated CSV files exchanged with the portal's
// SFTP server. Products, price tables, manufacturers, customers and invoiced orders go
// out as files; the portal's order files come back. Each transfer is one SFTP session,
// signed in with the key file of ARQUIVO_PPK and the server's key checked against
// ARQUIVO_KNOWN_HOSTS (or ~/.ssh/known_hosts). The local files have fixed names in the
// program folder, so two runs of store 9 at once would overwrite each other's.
// No change-queue row is acknowledged: every run sends everything still queued.
class TLvOlmira final : public TLvAbstrata {
public:
  // Reads the store's parameters (PARAMETROS_LOJAS of store 9); connects nothing.
  TLvOlmira(TDBConnection& pConnectionLojaVirutal, TDBConnection& pConnectionVORN);

  void AtualizarProdutos(TList<TProduto>& pListaProdutos, int pIDTarefa) override;
  void AtualizarFabricantes(TList<TVORNFabricante>& pListaFabricantes, int pIDTarefa) override;
  // customers.csv (the customers, then the salespeople they name) and hive_of_activity.csv.
  void AtualizarClientes(TList<TVORNCliente>& pListaClientes, int pIDTarefa) override;
  // exportItemsByOrder.csv; once it arrived, each order is flagged as sent.
  void AtualizarPedidos(TList<TPedido>& pPedidos, int pIDTarefa) override;
  // Downloads the portal's order files into P + "PedidosBaixados" and converts each; a
  // file that fails is logged, set aside in P + "PedidosComErros" and moved on the server
  // to the failed orders.
  std::unique_ptr<TList<TPedido>> getPedidos(int pIDTarefa) override;
  // Moves the order's file (Comentario, a plain name) on the server by the outcome ("OK" in
  // any case: imported) and reports it to the portal's order-status service, whose base
  // address is Connection.INI [Olmira] URL_STATUS. When the report fails the file goes
  // back, so the next run reports it again.
  void MudarSituacaoPedido(int64_t pNumSite, const std::string& NovaSituacao,
                           const std::string& Comentario) override;
  // One downloaded order file, by its full path, as an order; raises with the reason when
  // it cannot be read. A converted file is copied into the subfolder ArquivosProcessados
  // of its folder and deleted; when that fails the order is still returned, the file is
  // renamed aside (".lido") so that it is not read again, and the reason goes into
  // pFalhaLocal (the trace when null).
  std::unique_ptr<TPedido> ConverteParaPedido(const std::string& pFileName,
                                              std::string* pFalhaLocal = nullptr);
  void AtualizarEstoque(TList<TProduto>&, int) override {}
  void AtualizarGrupos(TList<TGrupo>&, int) override {}
  void AtualizarSubGrupos(TList<TSubGrupo>&, int) override {}
  void AtualizarUsuario(TList<TUsuario>&, int) override {}
  void AtualziarImagens(TList<TProduto>&, int) override {}

  // Every remote file of the folder pFileSFTP whose name ends in ".csv" (any case) into
  // the folder of pFileLocal. A failed transfer is logged, not raised.
  void DownLoad(const std::string& pFileSFTP, const std::string& pFileLocal, int pIDTarefa);
  // The local file into the remote folder pFileSFTP under its own name; when all of it
  // arrived, the local file is deleted. A failed transfer is logged, not raised: the
  // result says whether the file arrived.
  bool UpLoad(const std::string& pFileLocal, const std::string& pFileSFTP, int pIDTarefa);
  // A remote rename; raises with the transport's message. When a file named pFileDestino
  // is already there it is kept, and the moved file takes a free time-stamped name beside
  // it (pFileDestino + ".yyyymmddhhnnsszzz"). Returns the name the file got.
  std::string MoveFileFTP(const std::string& pFileOrigem, const std::string& pFileDestino);

  // FRaiz_FTP + pCaminho, pCaminho beginning with '/'.
  std::string Remoto(const std::string& pCaminho) const;
  // P + pNome, P being the program folder.
  static std::string Local(const std::string& pNome);

  const std::string& ArquivoPPK() const { return FArquivoPPK; }
  const std::string& Host() const { return FHost; }
  const std::string& Usuario() const { return FUsuario; }
  const std::string& Raiz_FTP() const { return FRaiz_FTP; }
  const std::string& Vendedor_Secundario() const { return FVendedor_Secundario; }
  const std::string& PesquisarPor() const { return FPesquisarPor; }

private:
  struct TSessao;
  // Raises when the key file is missing, before anything else of a transfer.
  void ExigirChave() const;
  std::unique_ptr<TSessao> Conectar() const;
  std::string Endereco(const std::string& pCaminhoRemoto) const;
  void Log(bool pOK, int pIDTarefa, const std::string& pMensagem) const;

  TDBConnection* FConnectionLojaVirutal;
  TDBConnection* FConnectionVORN;
  std::string FArquivoPPK, FArquivoKnownHosts, FHost, FUsuario, FRaiz_FTP, FVendedor_Secundario;
  size_t FTamanhoMaximo = ARQUIVO_TAMANHO_MAXIMO_PADRAO;  // TAMANHO_MAXIMO_ARQUIVO
  std::string FPesquisarPor;
};
