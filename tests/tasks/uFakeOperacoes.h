/*
 * Scripted versions of the dispatched operations for task tests. Each class overrides one hook of
 * its real operation, and instead of reading or sending anything it appends a line to one
 * process-wide journal. The list getters made by the macro record their own name and return two
 * new entries keyed 1 and 2. The two receivers record how many items they got and the task id, and
 * the file send records its task id. Tests read the journal with Copia, and the Cria* builders fit
 * each class's constructor to the registry's two-connection factory signature.
 */
#pragma once

// Operations of every dispatched class whose work is scripted: each getter records its
// name and returns two entries; the receivers and the file send record their arguments.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "model/uInventario.h"
#include "model/uPedido.h"
#include "model/uProduto.h"
#include "model/uUsuario.h"
#include "model/uVORNCarteira.h"
#include "model/uVORNCliente.h"
#include "model/uVORNCondicaoPgto.h"
#include "model/uVORNDupRec.h"
#include "model/uVORNFabricante.h"
#include "model/uVORNNotaFi.h"
#include "model/uVORNSituacao.h"
#include "model/uVORNVendedor.h"
#include "model/uVORN_PEDSTLOG.h"
#include "operations/uOpConfereNotas.h"
#include "operations/uOpContaReceberPorCliente.h"
#include "operations/uOpEnviaArquivoFTP.h"
#include "operations/uOpEnviaCarteira.h"
#include "operations/uOpEnviaChaveNFe.h"
#include "operations/uOpEnviaClientes.h"
#include "operations/uOpEnviaCondicaoPgto.h"
#include "operations/uOpEnviaDupRec.h"
#include "operations/uOpEnviaEstoque.h"
#include "operations/uOpEnviaFabricantes.h"
#include "operations/uOpEnviaGrupos.h"
#include "operations/uOpEnviaImagens.h"
#include "operations/uOpEnviaNotas.h"
#include "operations/uOpEnviaPedSTLog.h"
#include "operations/uOpEnviaPedido.h"
#include "operations/uOpEnviaProduto.h"
#include "operations/uOpEnviaSituacao.h"
#include "operations/uOpEnviaSubGrupos.h"
#include "operations/uOpEnviaUsuario.h"
#include "operations/uOpEnviaVendedor.h"
#include "operations/uOpRecebeInventario.h"
#include "operations/uOpRecebePedido.h"
#include "tasks/uTarefa.h"

// What the scripted operations did, in order; and what runs inside their getters.
struct TDiarioOperacoes {
  // Names of the calls in the order Gravar received them. They are read and written only under
  // Mutex, so recording and copying can happen on different threads.
  std::vector<std::string> Chamadas;
  // It runs after Gravar has released the lock, so it may call Copia without deadlocking. An empty
  // function is skipped.
  std::function<void()> DuranteGetter;  // e.g. a look at the process markers
  std::mutex Mutex;

  // The inner scope releases Mutex before the hook runs. Without it, a hook that calls Copia would
  // try to lock Mutex a second time.
  void Gravar(const std::string& pChamada) {
    {
      std::lock_guard lock(Mutex);
      Chamadas.push_back(pChamada);
    }
    if (DuranteGetter) DuranteGetter();
  }
  // Returns a copy taken under the lock, so the caller can inspect it while operations keep
  // appending.
  std::vector<std::string> Copia() {
    std::lock_guard lock(Mutex);
    return Chamadas;
  }
};

// One journal per process, built on first use as a function-local static. Nothing in this header
// clears Chamadas, so entries pile up across calls until a caller empties it.
inline TDiarioOperacoes& DiarioOperacoes() {
  static TDiarioOperacoes diario;
  return diario;
}

// Builds one default entry. Only for TProduto, ProCod takes the key and uploja_id takes 100 plus
// the key, so key 2 gives ProCod 2 and uploja_id 102. Other types stay default-constructed.
template <class T>
std::unique_ptr<T> NovaEntrada(int pChave) {
  auto item = std::make_unique<T>();
  if constexpr (std::is_same_v<T, TProduto>) {
    item->ProCod = pChave;
    item->uploja_id = 100 + pChave;
  }
  return item;
}
// TSubGrupo is built from nullptr rather than default-constructed, so it needs this full
// specialization. SubCod takes the key.
template <>
inline std::unique_ptr<TSubGrupo> NovaEntrada<TSubGrupo>(int pChave) {
  auto item = std::make_unique<TSubGrupo>(nullptr);
  item->SubCod = pChave;
  return item;
}

// Exactly two entries, keys 1 then 2, in that order. Every list hook made by the macro below
// returns this list.
template <class T>
TList<T> DuasEntradas() {
  TList<T> lista;
  lista.push_back(NovaEntrada<T>(1));
  lista.push_back(NovaEntrada<T>(2));
  return lista;
}

// Makes a final subclass of Base whose constructor passes on any number of connection references
// followed by an empty TSemParametros. Getter is overridden to record its own name, turned into a
// string by #Getter, and to return DuasEntradas<Item>().
#define VARNHOLT_FAKE_LISTA(Fake, Base, Getter, Item)                                \
  class Fake final : public Base {                                                   \
  public:                                                                            \
    template <class... TConexoes>                                                    \
    explicit Fake(TConexoes&... pConexoes) : Base(pConexoes..., TSemParametros{}) {} \
    TList<Item> Getter() override {                                                  \
      DiarioOperacoes().Gravar(#Getter);                                             \
      return DuasEntradas<Item>();                                                   \
    }                                                                                \
  };

// Several classes share a getter name (GetClientes, GetNotas, GetNotas again), so a journal line
// names the hook, not which class recorded it.
VARNHOLT_FAKE_LISTA(FakeEnviaProdutos, TOpEnviaProdutos, GetProdutosAlterados, TProduto)
VARNHOLT_FAKE_LISTA(FakeEnviaEstoque, TOpEnviaEstoque, GetEstoqueMovimentado, TProduto)
VARNHOLT_FAKE_LISTA(FakeEnviaUsuario, TOpEnviaUsuario, getUsuarios, TUsuario)
VARNHOLT_FAKE_LISTA(FakeEnviaImagens, TOPEnviaImagens, GetImagensProduto, TProduto)
VARNHOLT_FAKE_LISTA(FakeEnviaGrupos, TOPEnviaGrupos, getGrupos, TGrupo)
VARNHOLT_FAKE_LISTA(FakeEnviaSubGrupos, TOPEnviaSubGrupos, GetSubGrups, TSubGrupo)
VARNHOLT_FAKE_LISTA(FakeEnviaFabricantes, TOpEnviaFabricnates, GetFabricantes, TVORNFabricante)
VARNHOLT_FAKE_LISTA(FakeEnviaClientes, TOpEnivaClientes, GetClientes, TVORNCliente)
VARNHOLT_FAKE_LISTA(FakeEnviaPedido, TOpEnviaPedido, GetPedidos, TPedido)
VARNHOLT_FAKE_LISTA(FakeEnviaCarteira, TOpEnviaCarteira, GetCarteiras, TCarteira)
VARNHOLT_FAKE_LISTA(FakeEnviaCondicaoPgto, TOpEnviaCondicaoPgto, GetCondicoesPgto,
                    TVORNCondicaoPgto)
VARNHOLT_FAKE_LISTA(FakeEnviaVendedor, TOpEnviaVendedor, GetVendedores, TVendedores)
VARNHOLT_FAKE_LISTA(FakeEnviaSituacao, TOpEnviaSituacao, GetSituacoes, TVORNSituacao)
VARNHOLT_FAKE_LISTA(FakeEnviaPedSTLog, TOpEnviaPedSTLog, GetLogs, TPEDSTLOG)
VARNHOLT_FAKE_LISTA(FakeEnviaNotas, TOpEnviaNotas, GetNotas, TNotaFi)
VARNHOLT_FAKE_LISTA(FakeEnviaDupRec, TOpEnviaDupRec, GetDupRec, TDupRec)
VARNHOLT_FAKE_LISTA(FakeContaReceberPorCliente, TOpContaReceberPorCliente, GetClientes,
                    TVORNCliente)
VARNHOLT_FAKE_LISTA(FakeConfereNotas, TOpConfereNotas, GetNotas, TNotaFi)
VARNHOLT_FAKE_LISTA(FakeEnviaChaveNFe, TOpEnviaChaveNFe, GetChaves, TNotaFi)

#undef VARNHOLT_FAKE_LISTA

class FakeRecebePedido final : public TOpRecebePedido {
public:
  // Same construction as the macro classes: the connections it is given, then an empty
  // TSemParametros.
  template <class... TConexoes>
  explicit FakeRecebePedido(TConexoes&... pConexoes)
      : TOpRecebePedido(pConexoes..., TSemParametros{}) {}
  // Records the order count and the task id. For example, two orders from task 7 give "Receber 2
  // 7". The store interface is never touched.
  void Receber(TList<TPedido>& pPedidos, int pIDTarefa, ILojaVirtual&) override {
    DiarioOperacoes().Gravar("Receber " + std::to_string(pPedidos.size()) + " " +
                             std::to_string(pIDTarefa));
  }
};

class FakeRecebeInventario final : public TOpRecebeInventario {
public:
  template <class... TConexoes>
  explicit FakeRecebeInventario(TConexoes&... pConexoes)
      : TOpRecebeInventario(pConexoes..., TSemParametros{}) {}
  // Same record as the order receiver, so journal lines from the two receivers look alike. For
  // example, two inventories from task 3 give "Receber 2 3".
  void Receber(TList<TInventario>& pInventarios, int pIDTarefa, ILojaVirtual&) override {
    DiarioOperacoes().Gravar("Receber " + std::to_string(pInventarios.size()) + " " +
                             std::to_string(pIDTarefa));
  }
};

class FakeEnviaArquivoFTP final : public TOpEnviaArquivoFTP {
public:
  template <class... TConexoes>
  explicit FakeEnviaArquivoFTP(TConexoes&... pConexoes)
      : TOpEnviaArquivoFTP(pConexoes..., TSemParametros{}) {}
  // Only records the task id, for example "Executar 7"; no file is sent.
  void Executar(int pIDTarefa) override {
    DiarioOperacoes().Gravar("Executar " + std::to_string(pIDTarefa));
  }
};

// Builders for the operation registry, with the constructor each class takes.
template <class T>
TCriaOperacao CriaComDuas() {
  // For operations built from both connections: pVORN first, then pLoja, in the order the factory
  // receives them.
  return [](TDBConnection& pVORN, TDBConnection& pLoja) -> IOperacaoPtr {
    return std::make_shared<T>(pVORN, pLoja);
  };
}
template <class T>
TCriaOperacao CriaComERP() {
  // For operations built from pVORN alone; pLoja is ignored.
  return [](TDBConnection& pVORN, TDBConnection&) -> IOperacaoPtr {
    return std::make_shared<T>(pVORN);
  };
}
template <class T>
TCriaOperacao CriaComIntegracao() {
  // For operations built from pLoja alone; pVORN is ignored.
  return [](TDBConnection&, TDBConnection& pLoja) -> IOperacaoPtr {
    return std::make_shared<T>(pLoja);
  };
}
