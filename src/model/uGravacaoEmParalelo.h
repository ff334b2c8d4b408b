#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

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

  // Waits for every step, then raises the first error a step raised that its caller
  // would have seen (a queue row that could not be flagged).
  void Concluir();

  // The scope of the calling thread, if any.
  static TGravacaoEmParalelo* DestaThread();

  // Hands pPasso to the writer of pVia; blocks while the writers are full. A step that
  // raises keeps its error for Concluir.
  void Agendar(TVia pVia, std::function<void()> pPasso);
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
};
