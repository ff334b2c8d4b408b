#pragma once

#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/uProcessoTeste.h"

// What a stand-in store made: each creation gets the next id and is kept with its reference,
// so that the stand-in answers a lookup by reference from what it made, as the store does.
// Faults on demand: the next creations lose their answer after the item was made.
class TCatalogoSimulado {
public:
  explicit TCatalogoSimulado(int64_t pPrimeiroId) : FProximo(pPrimeiroId) {}

  // Makes one item of that reference; its id.
  int64_t Criar(const std::string& pReferencia) {
    std::lock_guard l(FMutex);
    const int64_t id = FProximo++;
    FItens[pReferencia].push_back(id);
    return id;
  }
  // The ids made for that reference, in order.
  std::vector<int64_t> Ids(const std::string& pReferencia) const {
    std::lock_guard l(FMutex);
    const auto it = FItens.find(pReferencia);
    return it == FItens.end() ? std::vector<int64_t>{} : it->second;
  }
  // The first id of that reference, 0 when none.
  int64_t Id(const std::string& pReferencia) const {
    const std::vector<int64_t> ids = Ids(pReferencia);
    return ids.empty() ? 0 : ids.front();
  }
  // How many references were made more than once, and how many extra items that made.
  int64_t Duplicados() const {
    std::lock_guard l(FMutex);
    int64_t n = 0;
    for (const auto& [ref, ids] : FItens) n += static_cast<int64_t>(ids.size()) - 1;
    return n;
  }
  int64_t Criacoes() const {
    std::lock_guard l(FMutex);
    int64_t n = 0;
    for (const auto& [ref, ids] : FItens) n += static_cast<int64_t>(ids.size());
    return n;
  }

  // The next pQuantas creations make the item and lose the answer.
  void PerderRespostas(int pQuantas) { FPerder = pQuantas; }
  // Whether this creation's answer is to be lost (consumes one).
  bool PerderEsta() { return FPerder.fetch_sub(1) > 0; }

  // Called after each creation's answer was built, just before it goes.
  void AoResponder(std::function<void()> pDepois) {
    std::lock_guard l(FMutex);
    FAoResponder = std::move(pDepois);
  }
  void Respondeu() {
    std::function<void()> f;
    {
      std::lock_guard l(FMutex);
      f = FAoResponder;
    }
    if (f) f();
  }

private:
  mutable std::mutex FMutex;
  int64_t FProximo;
  std::map<std::string, std::vector<int64_t>> FItens;
  std::atomic<int> FPerder{0};
  std::function<void()> FAoResponder;
};

// Kills pProcesso with SIGKILL once pQuando holds (looked at every millisecond), unless it
// ended first; then waits for it.
inline TProcessoTeste::TFim MatarQuando(TProcessoTeste& pProcesso,
                                        const std::function<bool()>& pQuando) {
  while (pProcesso.Vivo() && !pQuando()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  kill(pProcesso.Pid(), SIGKILL);
  return pProcesso.Aguardar();
}
