/*
 * Turns SIGTERM, SIGINT and SIGHUP into a stop request that code polls for. ReceberSinaisDeParada
 * blocks these signals and waits for them on a detached thread, which records the first one and
 * runs the action set by AoSolicitarParada. PararSeSolicitado throws once a signal has arrived.
 */
#include "common/uParada.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "common/uException.h"

namespace {

// Number of the first stop signal received; zero until one arrives.
std::atomic<int> Sinal{0};

// Never destroyed: the signal thread may still run while the process exits.
struct TAcao {
  std::mutex Mutex;
  std::function<void()> Acao;
};
TAcao& Acao() {
  static TAcao* acao = new TAcao;
  return *acao;
}

sigset_t SinaisDeParada() {
  sigset_t sinais;
  sigemptyset(&sinais);
  sigaddset(&sinais, SIGTERM);
  sigaddset(&sinais, SIGINT);
  sigaddset(&sinais, SIGHUP);
  return sinais;
}

}  // namespace

void ReceberSinaisDeParada() {
  static std::once_flag uma;
  std::call_once(uma, [] {
    const sigset_t sinais = SinaisDeParada();
    // Threads started after this inherit the blocked mask, so the signals reach sigwait instead of
    // ending the process.
    pthread_sigmask(SIG_BLOCK, &sinais, nullptr);
    std::thread([sinais] {
      for (;;) {
        int recebido = 0;
        if (sigwait(&sinais, &recebido) != 0) continue;
        int nenhum = 0;
        // Succeeds only while no signal is recorded, so a later signal never replaces the first.
        Sinal.compare_exchange_strong(nenhum, recebido);
        TAcao& acao = Acao();
        std::lock_guard lock(acao.Mutex);
        // Runs on every signal, under the mutex, so AoSolicitarParada cannot swap the action
        // mid-call.
        if (acao.Acao) acao.Acao();
      }
    }).detach();
  });
}

bool StopRequested() { return Sinal.load(std::memory_order_relaxed) != 0; }

int SinalDeParada() { return Sinal.load(); }

std::string NomeDoSinal(int pSinal) {
  switch (pSinal) {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    case SIGHUP: return "SIGHUP";
    default: return "sinal " + std::to_string(pSinal);
  }
}

std::string MensagemDeParada() {
  return "Execução interrompida pelo sinal " + NomeDoSinal(SinalDeParada());
}

void PararSeSolicitado() {
  if (StopRequested()) throw Exception(MensagemDeParada());
}

void AoSolicitarParada(std::function<void()> pAcao) {
  TAcao& acao = Acao();
  std::lock_guard lock(acao.Mutex);
  acao.Acao = std::move(pAcao);
}
