#pragma once

// Operation 2 for in-process task runs whose import is not the subject: it writes nothing
// and keeps, for each Receber, the orders it was handed as JSON.
#include <memory>
#include <mutex>
#include <vector>

#include <nlohmann/json.hpp>

#include "operations/uOpRecebePedido.h"
#include "tasks/uRegistrosTarefa.h"

// Each entry is the list of one Receber: per order its ToJSON, with the customer (and its
// further contacts) under "Cliente" and the items (each with its product) under "Itens",
// since a record's JSON holds only its own scalar properties.
struct TPedidosRecebidos {
  std::vector<nlohmann::ordered_json> Listas;
  std::mutex Mutex;

  std::vector<nlohmann::ordered_json> Copia() {
    std::lock_guard lock(Mutex);
    return Listas;
  }
};

inline nlohmann::ordered_json PedidoComoJson(const TPedido& pPedido) {
  nlohmann::ordered_json j = pPedido.ToJSON();
  nlohmann::ordered_json cliente = pPedido.Cliente ? pPedido.Cliente->ToJSON() : nullptr;
  if (pPedido.Cliente) {
    cliente["ListaDeContatos"] = nlohmann::ordered_json::array();
    for (const auto& c : *pPedido.Cliente->ListaDeContatos)
      cliente["ListaDeContatos"].push_back(c->ToJSON());
  }
  j["Cliente"] = std::move(cliente);
  j["Itens"] = nlohmann::ordered_json::array();
  for (const auto& item : *pPedido.Itens) {
    nlohmann::ordered_json i = item->ToJSON();
    i["Produto"] = item->Produto ? item->Produto->ToJSON() : nullptr;
    j["Itens"].push_back(std::move(i));
  }
  return j;
}

class TRecebedorGravador final : public TOpRecebePedido {
public:
  TRecebedorGravador(TDBConnection& pConnectionVORN, TDBConnection& pConnectionLoja,
                     std::shared_ptr<TPedidosRecebidos> pRecebidos)
      : TOpRecebePedido(pConnectionVORN, pConnectionLoja, TSemParametros{}),
        FRecebidos(std::move(pRecebidos)) {}

  void Receber(TList<TPedido>& pPedidos, int, ILojaVirtual&) override {
    nlohmann::ordered_json lista = nlohmann::ordered_json::array();
    for (const auto& p : pPedidos) lista.push_back(PedidoComoJson(*p));
    std::lock_guard lock(FRecebidos->Mutex);
    FRecebidos->Listas.push_back(std::move(lista));
  }

private:
  std::shared_ptr<TPedidosRecebidos> FRecebidos;
};

// Operation 2 is the recording receiver while the result lives.
[[nodiscard]] inline TRegistroOperacoes::TSubstituicao GravarPedidosRecebidos(
    std::shared_ptr<TPedidosRecebidos> pRecebidos) {
  return RegistroOperacoes().Substituir(
      2, "TRecebedorGravador",
      [pRecebidos](TDBConnection& pVORN, TDBConnection& pLoja) -> IOperacaoPtr {
        return std::make_shared<TRecebedorGravador>(pVORN, pLoja, pRecebidos);
      });
}
