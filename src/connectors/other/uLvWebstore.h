#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "connectors/uLvAbstrata.h"
#include "model/uLinhasDaFila.h"

class TDBCommand;
class TDBConnection;

// Store 15, a Webstore B2B shop over its REST API with JSON bodies: products in batches,
// prices and stock one product at a time, the orders of one status, and an order's status.
// Every request waits before it is sent (the platform paces its clients so) and is made
// with a client of its own.
class TLvWebstore : public TLvAbstrata {
public:
  using TJSON = nlohmann::ordered_json;
  // Products of a list, as the batches and the new/existing split hold them.
  using TProdutos = std::vector<const TProduto*>;

  TLvWebstore(TDBConnection& pConnectionLojaVirtual, TDBConnection& pConnectionVORN);
  ~TLvWebstore() override;

  // Looks every product up, posts the new and the existing ones in batches, then sends
  // every price; a failed lookup costs its product only, a failed batch ends the batches. A
  // product is acknowledged, and logged as sent, only when its batch went through and its
  // price was taken. A product queued twice is looked up, posted and priced once.
  void AtualizarProdutos(TList<TProduto>& pListaProdutos, int pIDTarefa) override;
  // CONTEUDO_ENVIADO "1" sends the products first, "2" the prices; then the stock of each.
  // Only the stock rows read are acknowledged, with one line per product when they go.
  void AtualizarEstoque(TList<TProduto>& pListaProdutos, int pIDTarefa) override;
  // The first page of orders of STATUS_DOWNLOAD; an order that cannot be read is logged
  // and left out. A failed request raises.
  std::unique_ptr<TList<TPedido>> getPedidos(int pIDTarefa) override;
  // Sets the order Comentario names (the store's id) to STATUS_UPDATE; raises when that
  // setting is not a whole number or the platform refuses.
  void MudarSituacaoPedido(int64_t pNumSite, const std::string& NovaSituacao,
                           const std::string& Comentario) override;

  // One request each: the answer object, or a raise with the reason (transport, status,
  // an answer that is no object, or the platform's `erro`).
  TJSON Get(const std::string& pCaminho);
  // pErro404: an `erro` of 404 fails the post too.
  TJSON Post(const std::string& pCaminho, const TJSON& pCorpo, const std::string& pAcao,
             bool pErro404 = false);

  // A product of the list, once, with every queue row its entries read.
  struct TItem {
    const TProduto* Produto;
    TLinhasDaFila Linhas;
  };
  using TItens = std::vector<TItem>;
  static TItens Agrupar(const TList<TProduto>& pListaProdutos);

  // Posts every price. With pAceitos, the products in it (whose data the platform took)
  // are acknowledged and logged as sent; the others keep their queue rows. Without it (a
  // stock send), a price acknowledges nothing and only a failure is logged.
  void Atualizar_so_precos(const TItens& pItens, int pIDTarefa,
                           const std::set<const TProduto*>* pAceitos = nullptr);
  // Posts pProdutos in batches of 100 and adds each product of a batch that went through
  // to pAceitos; raises at the first failed batch. Acknowledges nothing: the price does.
  void SplitProduto(const std::string& pAcao, const TProdutos& pProdutos, int pIDTarefa,
                    std::set<const TProduto*>& pAceitos);
  TJSON produtos_to_json(const TProdutos& pProdutos) const;
  // Lookups and batches; the products whose data the platform took go to pAceitos.
  void EnviarCadastros(const TItens& pItens, int pIDTarefa, std::set<const TProduto*>& pAceitos);
  TJSON produto_to_json(const TProduto& pProduto) const;

  const std::string& URL() const { return url; }
  const std::string& ConteudoEnviado() const { return FConteudoEnviado; }

  static constexpr size_t PRODUTOS_POR_LOTE = 100;

protected:
  // How long each request waits before it is sent.
  std::chrono::milliseconds FPausa = std::chrono::seconds(2);

private:
  TJSON Enviar(const std::string& pMetodo, const std::string& pCaminho, const std::string& pCorpo,
               const std::string& pAcao, bool pErro404);
  std::unique_ptr<TPedido> ConverteParaPedido(const TJSON& pElemento, TDBCommand& pCliente,
                                              TDBCommand& pProduto);
  std::string Mascarar(const std::string& pTexto) const;
  void Trace(const std::string& pTexto) const;
  void Log(int pIDTarefa, bool pOK, const std::string& pMensagem);

  int CodigoLoja = 15;
  TDBConnection& FConnectionLojaVirtual;
  TDBConnection& FConnectionVORN;
  std::string AccessKey;
  std::string AccessSecret;
  std::string StoreToken;
  std::string url;
  std::string STATUS_DOWNLOAD;
  std::string STATUS_UPDATE;
  std::string FConteudoEnviado;
};
