#pragma once

#include <initializer_list>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

// A table from ids to builders. Filled at start-up with what this build offers; tests
// replace an entry for their lifetime through Substituir.
template <class TBuilder>
class TRegistro {
public:
  struct TEntrada {
    std::string Classe;  // the class the entry builds, for messages and screens
    TBuilder Cria;       // empty: the class is not available in this build
  };

  // Puts the previous entry (or none) back when it goes out of scope.
  class TSubstituicao {
  public:
    TSubstituicao(TRegistro& pRegistro, int pId, std::optional<TEntrada> pAnterior)
        : FRegistro(&pRegistro), FId(pId), FAnterior(std::move(pAnterior)) {}
    TSubstituicao(TSubstituicao&& pOther) noexcept
        : FRegistro(std::exchange(pOther.FRegistro, nullptr)),
          FId(pOther.FId),
          FAnterior(std::move(pOther.FAnterior)) {}
    TSubstituicao(const TSubstituicao&) = delete;
    TSubstituicao& operator=(const TSubstituicao&) = delete;
    TSubstituicao& operator=(TSubstituicao&&) = delete;
    ~TSubstituicao() {
      if (!FRegistro) return;
      if (FAnterior)
        FRegistro->Registrar(FId, std::move(FAnterior->Classe), std::move(FAnterior->Cria));
      else
        FRegistro->Remover(FId);
    }

  private:
    TRegistro* FRegistro;
    int FId;
    std::optional<TEntrada> FAnterior;
  };

  TRegistro() = default;
  TRegistro(std::initializer_list<std::pair<const int, TEntrada>> pItens) : FItens(pItens) {}

  void Registrar(int pId, std::string pClasse, TBuilder pCria) {
    std::lock_guard lock(FMutex);
    FItens[pId] = TEntrada{std::move(pClasse), std::move(pCria)};
  }

  void Remover(int pId) {
    std::lock_guard lock(FMutex);
    FItens.erase(pId);
  }

  std::optional<TEntrada> Buscar(int pId) const {
    std::lock_guard lock(FMutex);
    const auto it = FItens.find(pId);
    if (it == FItens.end()) return std::nullopt;
    return it->second;
  }

  [[nodiscard]] TSubstituicao Substituir(int pId, std::string pClasse, TBuilder pCria) {
    std::optional<TEntrada> anterior = Buscar(pId);
    Registrar(pId, std::move(pClasse), std::move(pCria));
    return TSubstituicao(*this, pId, std::move(anterior));
  }

private:
  mutable std::mutex FMutex;
  std::map<int, TEntrada> FItens;
};
