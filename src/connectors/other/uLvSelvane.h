#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "connectors/uLvAbstrata.h"

namespace pugi {
class xml_document;
class xml_node;
}  // namespace pugi

class TDBCommand;
class TDBConnection;

// Store 6, the Selvane firm's system: XML over HTTP with basic authentication. Prices and
// stock go as one document per send, paid orders come back as one document, and an order's
// status goes as a document of its own. Each request is made with a client of its own.
class TLvSelvane final : public TLvAbstrata {
public:
  // Reads USER, PASSWORD, URL and PREFIXO from the store's parameters.
  TLvSelvane(TDBConnection& pConnectionLojaVirutal, TDBConnection& pConnectionVORN);
  ~TLvSelvane() override;

  // One request with every product; each answer item that reports success acknowledges its
  // product, when that product was sent. A failed request raises.
  void AtualizarProdutos(TList<TProduto>& pListaProdutos, int pIDTarefa) override;
  void AtualizarEstoque(TList<TProduto>& pListaProdutos, int pIDTarefa) override;
  // Every paid order of the service; one that cannot be read is logged and left out. A
  // failed request or an unreadable document raises.
  std::unique_ptr<TList<TPedido>> getPedidos(int pIDTarefa) override;
  // Posts NovaSituacao as the status of order pNumSite; the answer is not read.
  void MudarSituacaoPedido(int64_t pNumSite, const std::string& NovaSituacao,
                           const std::string& Comentario) override;
  void AtualizarClientes(TList<TVORNCliente>& pListaClientes, int pIDTarefa) override;
  void AtualizarFabricantes(TList<TVORNFabricante>& pListaFabricantes, int pIDTarefa) override;

  // The answer from its first "<?xml" on, as a document; raises when there is none, when it
  // does not parse, or when it declares a DOCTYPE or uses an entity of its own.
  static void PegaXMLResposta(const std::string& pResposta, pugi::xml_document& pDocumento);
  // The document pTexto holds, refused as PegaXMLResposta says.
  static void CarregarXML(const std::string& pTexto, pugi::xml_document& pDocumento);
  // The product document of a send.
  static std::string DocumentoProdutos(const TList<TProduto>& pListaProdutos);
  // Both sends post the same document; each acknowledges the rows it read (its own table)
  // for each product the service took.
  void EnviarProdutos(TList<TProduto>& pListaProdutos, int pIDTarefa, TEnvioDeProduto pEnvio);

  const std::string& URL() const { return FURL; }
  const std::string& Prefixo() const { return FPrefixo; }

private:
  std::string Enviar(const std::string& pMetodo, const std::string& pEndereco,
                     const std::string& pCorpo);
  std::unique_ptr<TPedido> ConverteParaPedido(const pugi::xml_node& pPedido, TDBCommand& pProduto);
  std::string Mascarar(const std::string& pTexto) const;
  void Log(int pIDTarefa, bool pOK, const std::string& pMensagem);

  TDBConnection& FConnectionLojaVirtual;
  TDBConnection& FConnectionVORN;
  std::string FLogin;
  std::string FSenha;
  std::string FURL;
  std::string FPrefixo;
};
