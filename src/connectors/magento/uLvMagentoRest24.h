#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "connectors/uCriacaoDoItem.h"
#include "connectors/uLvAbstrata.h"

class TDBCommand;
class TDBConnection;
class THttpClient;

// Store 14: a Magento 2 shop over its REST API with JSON bodies. The constructor reads the
// store's parameters and gets an administrator token, and raises when the shop refuses it;
// the token serves every request of the run. The password and the token are secrets: never
// in the trace, the task log or an error text.
class TLvMagentoRest24 : public TLvAbstrata {
public:
  using TJSON = nlohmann::ordered_json;

  // The documented search for pending orders (a plain "searchCriteria=..." text is read by
  // the shop as no criteria at all, and every order would come back).
  static constexpr const char* CAMINHO_PEDIDOS =
      "/V1/orders?searchCriteria%5Bfilter_groups%5D%5B0%5D%5Bfilters%5D%5B0%5D%5Bfield%5D=status"
      "&searchCriteria%5Bfilter_groups%5D%5B0%5D%5Bfilters%5D%5B0%5D%5Bvalue%5D=pending"
      "&searchCriteria%5Bfilter_groups%5D%5B0%5D%5Bfilters%5D%5B0%5D%5Bcondition_type%5D=eq";

  TLvMagentoRest24(TDBConnection& pConnectionLojaVirutal, TDBConnection& pConnectionVORN);
  ~TLvMagentoRest24() override;
  TLvMagentoRest24(const TLvMagentoRest24&) = delete;
  TLvMagentoRest24& operator=(const TLvMagentoRest24&) = delete;

  // POST or PUT per item, in list order. A refused item is logged and the next follows; an
  // answer of 200 without a usable "id" ends a group or subgroup send. A category without the
  // ERP's id is created under the hub's record (FCategorias): the shop has no lookup of a
  // category by a key of its own, so one asked and never answered is not asked again, and one
  // answered whose id the ERP did not take is updated with the recorded id.
  void AtualizarGrupos(TList<TGrupo>& pListaGrupos, int pIDTarefa) override;
  void AtualizarSubGrupos(TList<TSubGrupo>& pListaSubGrupos, int pIDTarefa) override;
  void AtualizarProdutos(TList<TProduto>& pListaProdutos, int pIDTarefa) override;
  void AtualizarEstoque(TList<TProduto>& pListaProdutos, int pIDTarefa) override;
  // The pending orders, in one request. An order one of whose SKUs is no ERP product is
  // logged and left out; any other failure ends the download.
  std::unique_ptr<TList<TPedido>> getPedidos(int pIDTarefa) override;

  // The administrator token; a refusal or a failed request raises.
  void Autenticar();

  // The request bodies.
  static TJSON CorpoGrupo(const TGrupo& pGrupo);
  static TJSON CorpoSubGrupo(const TSubGrupo& pSubGrupo);
  // Raise when CodigoLojaVirtualString is set but is no number.
  static TJSON CorpoProduto(const TProduto& pProduto);
  static TJSON CorpoEstoque(const TProduto& pProduto);

  // URL + "rest/" + SCOPE + pCaminho, with no doubled slash (an empty scope included).
  std::string Endereco(const std::string& pCaminho) const;

private:
  struct TResposta {
    long Status = 0;
    std::string Texto;
  };
  // A failed request raises; any answer from the shop is returned with its status.
  TResposta Enviar(const std::string& pMetodo, const std::string& pCaminho,
                   const std::string& pCorpo);
  // The store's id of the product of that SKU; "" when the shop has none (404).
  std::string ProcurarProduto(const std::string& pSku);
  // The "id" of a 200 answer; raises when there is none or it is no whole number.
  int64_t IdDaResposta(const std::string& pTexto) const;
  // The same for a category, whose id the ERP keeps as an integer: raises when it is not one
  // the ERP can keep (none, zero or out of range).
  int32_t IdDaCategoria(const std::string& pTexto) const;
  std::unique_ptr<TPedido> ConverteParaPedido(const TJSON& pElemento, TDBCommand& pProduto,
                                              std::string& pFaltando) const;
  std::string Mascarar(const std::string& pTexto) const;
  void Log(int pIDTarefa, bool pOK, const std::string& pMensagem);

  int CodigoLoja = 14;
  TDBConnection& FConnectionLojaVirtual;
  TDBConnection& FConnectionVORN;
  TCategoriasNaLoja FCategorias{FConnectionLojaVirtual, CodigoLoja};
  std::string FURL;
  std::string FUSUARIO;
  std::string FSENHA;
  std::string FScope;
  std::string FToken;
  bool FDebug = false;  // Debug.txt was there when the run set up its client
  std::unique_ptr<THttpClient> FHttp;
};
