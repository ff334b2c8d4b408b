#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

#include "data/uDBConnection.h"

// While it lives on the thread that made it (a send), that thread's task log entries
// (GravaLog) and change-queue acknowledgements are written by a thread of its own, one
// after the other in the order they were asked, each committed on that thread's own
// attachments: the send posts the next item while the last one's entry and
// acknowledgement commit. Bounded: asking blocks while PassosEmEspera steps wait.
// Any other statement or transaction the sending thread starts first waits for every
// step asked, so nothing it reads misses what it wrote before; a step whose connection
// has a transaction open on the sending thread runs there, in order, as before.
// The scope's end waits for every step: a send, its failure or a stop ends only once
// every answered item's entry and acknowledgement are committed.
class TGravacaoEmParalelo {
public:
  static constexpr size_t PassosEmEspera = 6;

  // pLoja and pVORN are the run's connections (the writer keeps its statements on them);
  // pIDTarefa the task whose entries it writes, at the level the run read.
  TGravacaoEmParalelo(TDBConnection& pLoja, TDBConnection* pVORN, int pIDTarefa);
  ~TGravacaoEmParalelo();
  TGravacaoEmParalelo(const TGravacaoEmParalelo&) = delete;
  TGravacaoEmParalelo& operator=(const TGravacaoEmParalelo&) = delete;

  // Waits for every step, then raises the first error a step raised that its caller
  // would have seen (a queue row that could not be flagged).
  void Concluir();

  // The scope of the calling thread, if any.
  static TGravacaoEmParalelo* DestaThread();

  // Hands pPasso to the writer; blocks while it is full. A step that raises keeps its
  // error for Concluir.
  void Agendar(std::function<void()> pPasso);
  // The task whose acknowledgement failures are logged.
  int IDTarefa() const { return FIDTarefa; }
  TDBConnection& Loja() const { return FLoja; }

private:
  // Waits for the steps before a statement of the sending thread.
  struct TBarreira final : IAntesDaInstrucao {
    explicit TBarreira(TGravacaoEmParalelo& pDono) : Dono(pDono) {}
    void AntesDaInstrucao() override { Dono.Aguardar(); }
    TGravacaoEmParalelo& Dono;
  };

  void Aguardar();
  void Escritor(int pNivel, bool pComNivel);

  TDBConnection& FLoja;
  TDBConnection* FVORN;
  int FIDTarefa;
  TBarreira FBarreira{*this};
  IAntesDaInstrucao* FAnterior;
  TGravacaoEmParalelo* FEscopoAnterior;

  std::mutex FMutex;
  std::condition_variable FMudou;
  std::deque<std::function<void()>> FPassos;
  bool FOcupado = false;  // a step is running
  bool FFim = false;
  std::exception_ptr FErro;
  std::thread FThread;
};
