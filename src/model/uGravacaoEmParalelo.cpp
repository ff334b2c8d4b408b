/*
 * Runs a send's log entries and ERP writes on two writer threads, fed through one deque per way
 * under a single mutex and condition variable. Each step gets a rising order number, and Pode lets
 * an ERP step start only once no log step with a lower number is queued or running. FPendentes
 * bounds the queues, and lets Aguardar, the statement barrier and the destructor wait for every
 * step asked. The first error a step raises is kept in FErro, raised by the next Agendar and taken
 * by Concluir.
 */
#include "model/uGravacaoEmParalelo.h"

#include <optional>
#include <utility>

#include "common/uException.h"
#include "model/uFuncoesERP.h"
#include "model/uLogTarefa.h"

namespace {

// Each thread has its own copy, so writer threads and unrelated threads see no scope.
thread_local TGravacaoEmParalelo* Escopo = nullptr;

constexpr size_t Indice(TGravacaoEmParalelo::TVia pVia) { return static_cast<size_t>(pVia); }

}  // namespace

std::function<void(TGravacaoEmParalelo::TVia)> TGravacaoEmParalelo::AntesDeIniciarEscritor;

TGravacaoEmParalelo::TGravacaoEmParalelo(TDBConnection& pLoja, TDBConnection* pVORN, int pIDTarefa)
    : FLoja(pLoja), FVORN(pVORN), FIDTarefa(pIDTarefa) {
  // Read once here and copied into each writer, which sets the level up again on its own thread;
  // an empty optional means no level is set there.
  const std::optional<int> nivel = NivelLogDaExecucao(pIDTarefa);
  try {
    for (const TVia via : {TVia::Log, TVia::ERP}) {
      if (AntesDeIniciarEscritor) AntesDeIniciarEscritor(via);
      // The Log writer starts first, so a failed ERP start leaves only the Log thread to stop in
      // the catch below.
      FEscritores[Indice(via)].Thread = std::thread(
          [this, via, n = nivel.value_or(0), com = nivel.has_value()] { Escrever(via, n, com); });
    }
  } catch (const std::exception& e) {
    // A writer already started ends before the run fails with the reason.
    {
      std::lock_guard lock(FMutex);
      FFim = true;
    }
    FMudou.notify_all();
    for (TEscritor& w : FEscritores)
      if (w.Thread.joinable()) w.Thread.join();
    throw Exception(std::string("Não foi possível iniciar a gravação do envio: ") + e.what());
  }
  // The barrier and the scope are set only after both writers started, so a failed start leaves
  // this thread's settings as they were; the previous ones are kept so scopes nest.
  FAnterior = DefinirAntesDaInstrucao(&FBarreira);
  FEscopoAnterior = std::exchange(Escopo, this);
}

TGravacaoEmParalelo::~TGravacaoEmParalelo() {
  // The barrier is removed before the wait, and FFim is set only once FPendentes is 0, so every
  // step asked still runs, even while the sending thread unwinds an exception.
  Escopo = FEscopoAnterior;
  DefinirAntesDaInstrucao(FAnterior);
  {
    std::unique_lock lock(FMutex);
    FMudou.wait(lock, [&] { return FPendentes == 0; });
    FFim = true;
  }
  FMudou.notify_all();
  for (TEscritor& e : FEscritores) e.Thread.join();
}

TGravacaoEmParalelo* TGravacaoEmParalelo::DestaThread() { return Escopo; }

void TGravacaoEmParalelo::RaiseErroDoPasso() const {
  if (FErro) std::rethrow_exception(FErro);
}

// Waits for every pending step, then hides the scope so DestaThread returns null on this thread
// until the destructor puts it back.
TGravacaoEmParalelo::TImediata::TImediata() : FEscopo(Escopo) {
  if (!FEscopo) return;
  FEscopo->Aguardar();
  Escopo = nullptr;
}

TGravacaoEmParalelo::TImediata::~TImediata() { Escopo = FEscopo; }

void TGravacaoEmParalelo::Agendar(TVia pVia, std::function<void()> pPasso) {
  {
    std::unique_lock lock(FMutex);
    // The ERP gone mid-run stops the send here, with at most the items in flight posted.
    RaiseErroDoPasso();
    // With 6 (PassosEmEspera) steps pending, the seventh waits until a writer ends one; a step's
    // error also wakes the wait, and is raised instead of queuing.
    FMudou.wait(lock, [&] { return FPendentes < PassosEmEspera || FErro; });
    RaiseErroDoPasso();
    // Orders start at 1, so 0 can mean no step is running in Executando.
    FEscritores[Indice(pVia)].Fila.push_back({++FUltimaOrdem, std::move(pPasso)});
    ++FPendentes;
  }
  FMudou.notify_all();
}

void TGravacaoEmParalelo::Aguardar() {
  std::unique_lock lock(FMutex);
  FMudou.wait(lock, [&] { return FPendentes == 0; });
}

std::shared_ptr<TGravacaoEmParalelo::TDesfecho> TGravacaoEmParalelo::NovoDesfecho() {
  std::lock_guard lock(FMutex);
  // Outcomes are collected only while a TSucessoConfirmado scope is open on some thread.
  if (FColetas == 0) return nullptr;
  return FDesfechos.emplace_back(std::make_shared<TDesfecho>());
}

void TGravacaoEmParalelo::Terminar(TDesfecho& pDesfecho, bool pFalhou) {
  {
    std::lock_guard lock(FMutex);
    pDesfecho.Terminado = true;
    pDesfecho.Falhou = pFalhou;
  }
  FMudou.notify_all();
}

std::vector<std::shared_ptr<TGravacaoEmParalelo::TDesfecho>> TGravacaoEmParalelo::Desfechos() {
  std::lock_guard lock(FMutex);
  return FDesfechos;
}

// An empty list returns true at once; otherwise waits for every outcome to end and returns false
// if any failed.
bool TGravacaoEmParalelo::Confirmados(const std::vector<std::shared_ptr<TDesfecho>>& pDesfechos) {
  std::unique_lock lock(FMutex);
  FMudou.wait(lock, [&] {
    for (const auto& d : pDesfechos)
      if (!d->Terminado) return false;
    return true;
  });
  for (const auto& d : pDesfechos)
    if (d->Falhou) return false;
  return true;
}

TSucessoConfirmado::TSucessoConfirmado() : FEscopo(TGravacaoEmParalelo::DestaThread()) {
  if (!FEscopo) return;
  std::lock_guard lock(FEscopo->FMutex);
  ++FEscopo->FColetas;
}

TSucessoConfirmado::~TSucessoConfirmado() {
  if (!FEscopo) return;
  std::lock_guard lock(FEscopo->FMutex);
  // Outcomes no line took are let go.
  if (--FEscopo->FColetas == 0) FEscopo->FDesfechos.clear();
}

void TGravacaoEmParalelo::Concluir() {
  Aguardar();
  std::exception_ptr erro;
  {
    std::lock_guard lock(FMutex);
    // The error is taken out, so a later Agendar no longer raises it.
    erro = std::exchange(FErro, nullptr);
  }
  if (erro) std::rethrow_exception(erro);
}

bool TGravacaoEmParalelo::Pode(TVia pVia) const {
  const TEscritor& e = FEscritores[Indice(pVia)];
  if (e.Fila.empty()) return false;
  if (pVia == TVia::Log) return true;
  // An ERP write waits for the entries asked before it.
  const uint64_t ordem = e.Fila.front().Ordem;
  const TEscritor& log = FEscritores[Indice(TVia::Log)];
  if (log.Executando != 0 && log.Executando < ordem) return false;
  return log.Fila.empty() || log.Fila.front().Ordem > ordem;
}

void TGravacaoEmParalelo::Escrever(TVia pVia, int pNivel, bool pComNivel) {
  // The run's settings, on this thread: its log level, its ERP connection for the queue
  // flags, its statements kept.
  std::optional<TNivelLogDaExecucao> nivel;
  if (pComNivel) nivel.emplace(FIDTarefa, pNivel);
  const TConexoesDaExecucao conexoes{FVORN, &FLoja};
  std::optional<TStatementReuse> reuso;
  try {
    // A failure here is not fatal.
    reuso.emplace(std::initializer_list<TDBConnection*>{&FLoja, FVORN});
  } catch (const std::exception&) {
    // The statements are then prepared for each step.
  }
  TEscritor& escritor = FEscritores[Indice(pVia)];
  std::unique_lock lock(FMutex);
  for (;;) {
    // A writer leaves only after FFim and once its own queue is empty.
    FMudou.wait(lock, [&] { return (FFim && escritor.Fila.empty()) || Pode(pVia); });
    if (escritor.Fila.empty()) return;
    TPasso passo = std::move(escritor.Fila.front());
    escritor.Fila.pop_front();
    // Set before unlocking so Pode on the ERP thread sees the running log step.
    escritor.Executando = passo.Ordem;
    lock.unlock();
    std::exception_ptr erro;
    try {
      passo.Executar();
    } catch (...) {
      erro = std::current_exception();
    }
    // The step's captured state is released before it counts as ended.
    passo.Executar = nullptr;
    lock.lock();
    // Only the first error is kept.
    if (erro && !FErro) FErro = erro;
    escritor.Executando = 0;
    --FPendentes;
    // Wakes Agendar, Aguardar, Confirmados and the other writer waiting on Pode.
    FMudou.notify_all();
  }
}
