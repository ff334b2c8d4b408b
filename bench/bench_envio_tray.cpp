// What sending products to the Tray REST store (store 13) costs: N products queued in a
// Firebird ERP (N = 300 unless given), one headless run of a product-send task (`varnholt
// TAREFA id`, operation 9, full records) against the REST stand-in, once answering at
// once and once holding the store's limit of 180 requests a minute (a 429 with Retry-After
// beyond it). Prints products per minute over the whole run and the 429s the run met.
//
// With --async the two databases run without forced writes.
//   bench_envio_tray [--async] [N ...]
#include <chrono>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "data/uJsonUtil.h"
#include "support/uTestDatabase.h"
#include "uBenchTarefa.h"
#include "uPlataformaSimulada.h"

namespace {

constexpr int LIMITE_POR_MINUTO = 180;

// The store's limit over the last minute, the token request included.
class TLimite {
public:
  explicit TLimite(bool pAtivo) : FAtivo(pAtivo) {}

  // Seconds to wait, or 0 when the request is taken.
  int Esperar() {
    std::lock_guard lock(FMutex);
    const auto agora = std::chrono::steady_clock::now();
    while (!FVistos.empty() && agora - FVistos.front() >= std::chrono::minutes(1))
      FVistos.pop_front();
    if (FAtivo && FVistos.size() >= static_cast<size_t>(LIMITE_POR_MINUTO)) {
      ++FRecusas;
      const auto falta = FVistos.front() + std::chrono::minutes(1) - agora;
      return static_cast<int>(std::chrono::ceil<std::chrono::seconds>(falta).count());
    }
    FVistos.push_back(agora);
    return 0;
  }
  int Recusas() const {
    std::lock_guard lock(FMutex);
    return FRecusas;
  }

private:
  bool FAtivo;
  mutable std::mutex FMutex;
  std::deque<std::chrono::steady_clock::time_point> FVistos;
  int FRecusas = 0;
};

TRespostaPlataforma Limitada(TLimite& pLimite, std::string pCorpo, int pStatus) {
  if (const int espera = pLimite.Esperar(); espera > 0) {
    auto r = TRespostaPlataforma::Json(R"({"message":"Too Many Requests","code":429})", 429);
    r.Cabecalhos.emplace_back("Retry-After", std::to_string(espera));
    return r;
  }
  return TRespostaPlataforma::Json(std::move(pCorpo), pStatus);
}

}  // namespace

int main(int argc, char** argv) {
  bool assincrona = false;
  const std::vector<int> tamanhos = Tamanhos(argc, argv, assincrona, {300});
  std::printf("%8s %8s %10s %14s %8s\n", "N", "limite", "s", "produtos/min", "429s");
  for (int n : tamanhos)
    for (bool comLimite : {false, true}) {
      TPlataformaSimulada plataforma;
      plataforma.SetCompressao(false);
      TLimite limite(comLimite);
      plataforma.Rota("POST", "/auth", [&](const TRequisicaoRecebida&) {
        return Limitada(limite, R"({"code":200,"access_token":"bench-token"})", 200);
      });
      int proximo = 1000;
      plataforma.Rota("POST", "/products/", [&](const TRequisicaoRecebida&) {
        return Limitada(limite, "{\"code\":201,\"id\":\"" + std::to_string(++proximo) + "\"}", 201);
      });
      TTestDatabase erp{TTestSchema::Erp}, loja{TTestSchema::Integration};
      PrepararProdutos(erp, n, 13);
      PrepararLojaTray(loja, plataforma.Endereco());
      if (assincrona && !(EscritaAssincrona(erp) && EscritaAssincrona(loja))) {
        std::fprintf(stderr, "gfix -write async failed\n");
        return 1;
      }
      const TMedida m = RodarTarefa(VARNHOLT_EXE, erp, loja, 1);
      const int restantes =
          ScalarOf(*erp.Connect(), "select count(*) from UP_LOJA_VIRTUAL").AsInteger();
      if (m.Codigo != 0 || restantes != 0) {
        std::fprintf(stderr, "run failed: exit %d, %d queue rows left\n", m.Codigo, restantes);
        return 1;
      }
      std::printf("%8d %8s %10.2f %14.0f %8d\n", n, comLimite ? "180/min" : "-", m.Segundos,
                  n / m.Segundos * 60, limite.Recusas());
      std::fflush(stdout);
    }
  return 0;
}
