#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "data/uDBConnection.h"

// While it lives on the thread that made it (a send), that thread's task log entries
// (GravaLog) and change-queue acknowledgements are written by writer threads of its own,
// each committed on that thread's own attachments, while the send posts the next item:
// - entries one after the other in the order asked, on one thread;
// - ERP writes (acknowledgements, queue flags) one after the other on another, each only
//   once every entry asked before it is committed: an acknowledged item always has its
//   entry, and the next item's entry may commit while this one's acknowledgement does.
// Bounded: asking blocks while PassosEmEspera steps are pending.
// Any other statement or transaction the sending thread starts first waits for every
// step asked, so nothing it reads misses what it wrote before; a step whose connection
// has a transaction open on the sending thread runs there, after the others, as before.
// The scope's end waits for every step: a send, its failure or a stop ends only once
// every answered item's entry and acknowledgement are committed.
// A step that raises (an ERP that can no longer be reached: a failure's queue row could
// not be flagged) stops the send: the sending thread's next step (Agendar) raises it, and
// Concluir at the end; a plain statement of the sending thread only waits for it.
class TGravacaoEmParalelo {
public:
  static constexpr size_t PassosEmEspera = 6;

  enum class TVia { Log, ERP };

  // pLoja and pVORN are the run's connections (the writers keep their statements on
  // them); pIDTarefa the task whose entries they write, at the level the run read.
  TGravacaoEmParalelo(TDBConnection& pLoja, TDBConnection* pVORN, int pIDTarefa);
  ~TGravacaoEmParalelo();
  TGravacaoEmParalelo(const TGravacaoEmParalelo&) = delete;
  TGravacaoEmParalelo& operator=(const TGravacaoEmParalelo&) = delete;

  // The outcome of an ERP step that a success line waits for (TSucessoConfirmado).
  struct TDesfecho {
    bool Terminado = false, Falhou = false;
  };

  // Waits for every step, then raises the first error a step raised that its caller
  // would have seen (a queue row that could not be flagged).
  void Concluir();

  // Test seam: called before each writer thread is made; what it raises is what a failed
  // thread start raises.
  static std::function<void(TVia)> AntesDeIniciarEscritor;

  // The scope of the calling thread, if any.
  static TGravacaoEmParalelo* DestaThread();

  // Hands pPasso to the writer of pVia; blocks while the writers are full. A step that
  // raises keeps its error for Concluir, and the next Agendar raises it.
  void Agendar(TVia pVia, std::function<void()> pPasso);

  // The outcome of the ERP step about to be asked, when a success line will wait for it
  // (TSucessoConfirmado is open); null otherwise.
  std::shared_ptr<TDesfecho> NovoDesfecho();
  void Terminar(TDesfecho& pDesfecho, bool pFalhou);
  // The outcomes a success line asked now waits for: every acknowledgement asked so far in
  // the open TSucessoConfirmado scope.
  std::vector<std::shared_ptr<TDesfecho>> Desfechos();
  // Waits for pDesfechos; whether all of them succeeded.
  bool Confirmados(const std::vector<std::shared_ptr<TDesfecho>>& pDesfechos);
  // The task whose acknowledgement failures are logged, and where.
  int IDTarefa() const { return FIDTarefa; }
  TDBConnection& Loja() const { return FLoja; }

  // While it lives, the calling thread writes its entries and acknowledgements itself, once
  // every step asked before it is written: for a send that reports an acknowledgement's
  // failure in words of its own, which it can only do when the failure reaches it.
  class TImediata {
  public:
    TImediata();
    ~TImediata();
    TImediata(const TImediata&) = delete;
    TImediata& operator=(const TImediata&) = delete;

  private:
    TGravacaoEmParalelo* FEscopo;
  };

private:
  // Waits for the steps before a statement of the sending thread.
  struct TBarreira final : IAntesDaInstrucao {
    explicit TBarreira(TGravacaoEmParalelo& pDono) : Dono(pDono) {}
    void AntesDaInstrucao() override { Dono.Aguardar(); }
    TGravacaoEmParalelo& Dono;
  };
  struct TPasso {
    uint64_t Ordem;
    std::function<void()> Executar;
  };
  struct TEscritor {
    std::deque<TPasso> Fila;
    uint64_t Executando = 0;  // the order of the step running, 0 for none
    std::thread Thread;
  };

  void Aguardar();
  // The error a step raised, raised on the sending thread (under FMutex).
  void RaiseErroDoPasso() const;
  friend class TSucessoConfirmado;
  // Whether the first step of pVia may run (under FMutex).
  bool Pode(TVia pVia) const;
  void Escrever(TVia pVia, int pNivel, bool pComNivel);

  TDBConnection& FLoja;
  TDBConnection* FVORN;
  int FIDTarefa;
  TBarreira FBarreira{*this};
  IAntesDaInstrucao* FAnterior;
  TGravacaoEmParalelo* FEscopoAnterior;

  std::mutex FMutex;
  std::condition_variable FMudou;
  TEscritor FEscritores[2];
  uint64_t FUltimaOrdem = 0;
  size_t FPendentes = 0;  // asked and not yet ended, running ones included
  bool FFim = false;
  std::exception_ptr FErro;
  int FColetas = 0;  // open TSucessoConfirmado scopes
  std::vector<std::shared_ptr<TDesfecho>> FDesfechos;
};

// For a connector that acknowledges an item before it logs its success: while it lives,
// the acknowledgements asked on this thread are collected, and every success line asked
// in it waits for those asked before it and is written only when they all committed; a
// failed one has its own failure line instead. Without writers (no send scope) it does
// nothing: a failed acknowledgement raises before the line is asked.
class TSucessoConfirmado {
public:
  TSucessoConfirmado();
  ~TSucessoConfirmado();
  TSucessoConfirmado(const TSucessoConfirmado&) = delete;
  TSucessoConfirmado& operator=(const TSucessoConfirmado&) = delete;

private:
  TGravacaoEmParalelo* FEscopo;
};
