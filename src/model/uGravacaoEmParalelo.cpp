#include "model/uGravacaoEmParalelo.h"

#include <optional>
#include <utility>

#include "model/uFuncoesERP.h"
#include "model/uLogTarefa.h"

namespace {
thread_local TGravacaoEmParalelo* Escopo = nullptr;
}  // namespace

TGravacaoEmParalelo::TGravacaoEmParalelo(TDBConnection& pLoja, TDBConnection* pVORN,
                                         int pIDTarefa)
    : FLoja(pLoja), FVORN(pVORN), FIDTarefa(pIDTarefa) {
  const std::optional<int> nivel = NivelLogDaExecucao(pIDTarefa);
  FThread = std::thread([this, n = nivel.value_or(0), com = nivel.has_value()] { Escritor(n, com); });
  FAnterior = DefinirAntesDaInstrucao(&FBarreira);
  FEscopoAnterior = std::exchange(Escopo, this);
}

TGravacaoEmParalelo::~TGravacaoEmParalelo() {
  Escopo = FEscopoAnterior;
  DefinirAntesDaInstrucao(FAnterior);
  {
    std::unique_lock lock(FMutex);
    FMudou.wait(lock, [&] { return FPassos.empty() && !FOcupado; });
    FFim = true;
  }
  FMudou.notify_all();
  FThread.join();
}

TGravacaoEmParalelo* TGravacaoEmParalelo::DestaThread() { return Escopo; }

void TGravacaoEmParalelo::Agendar(std::function<void()> pPasso) {
  {
    std::unique_lock lock(FMutex);
    FMudou.wait(lock, [&] { return FPassos.size() < PassosEmEspera; });
    FPassos.push_back(std::move(pPasso));
  }
  FMudou.notify_all();
}

void TGravacaoEmParalelo::Aguardar() {
  std::unique_lock lock(FMutex);
  FMudou.wait(lock, [&] { return FPassos.empty() && !FOcupado; });
}

void TGravacaoEmParalelo::Concluir() {
  Aguardar();
  std::exception_ptr erro;
  {
    std::lock_guard lock(FMutex);
    erro = std::exchange(FErro, nullptr);
  }
  if (erro) std::rethrow_exception(erro);
}

void TGravacaoEmParalelo::Escritor(int pNivel, bool pComNivel) {
  // The run's settings, on this thread: its log level, its ERP connection for the queue
  // flags, its statements kept.
  std::optional<TNivelLogDaExecucao> nivel;
  if (pComNivel) nivel.emplace(FIDTarefa, pNivel);
  const TConexoesDaExecucao conexoes{FVORN};
  std::optional<TStatementReuse> reuso;
  try {
    reuso.emplace(std::initializer_list<TDBConnection*>{&FLoja, FVORN});
  } catch (const std::exception&) {
    // The statements are then prepared for each step.
  }
  std::unique_lock lock(FMutex);
  for (;;) {
    FMudou.wait(lock, [&] { return FFim || !FPassos.empty(); });
    if (FPassos.empty()) return;
    std::function<void()> passo = std::move(FPassos.front());
    FPassos.pop_front();
    FOcupado = true;
    lock.unlock();
    std::exception_ptr erro;
    try {
      passo();
    } catch (...) {
      erro = std::current_exception();
    }
    passo = nullptr;
    lock.lock();
    if (erro && !FErro) FErro = erro;
    FOcupado = false;
    FMudou.notify_all();
  }
}
