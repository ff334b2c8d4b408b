// The send's soak for any length and seed: ERP work, product and stock runs of stores 13
// (Tray REST) and 14 (Magento REST) overlapping and killed with SIGKILL, stores that are slow,
// fail and lose answers; then one clean run per task and the invariants, each printed.
// Exits 1 when any invariant is not 0.
//   bench_soak_envio <seconds> <seed> [ERP threads] [bulk hold up to, s]
#include <cstdio>
#include <string>

#include "support/uSoakEnvio.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "uso: %s <segundos> <semente> [threads do ERP] [lote segurado até, s]\n",
                 argv[0]);
    return 2;
  }
  TConfiguracaoSoak c;
  c.Programa = VARNHOLT_EXE;
  c.Segundos = std::stoi(argv[1]);
  c.Semente = std::stoull(argv[2]);
  if (argc > 3) c.ThreadsERP = std::stoi(argv[3]);
  c.SegurarLoteAteSegundos = argc > 4 ? std::stoi(argv[4]) : c.Segundos >= 600 ? 30 : 6;
  std::printf("semente %llu, %d s, %d threads do ERP, lotes segurados até %d s\n",
              static_cast<unsigned long long>(c.Semente), c.Segundos, c.ThreadsERP,
              c.SegurarLoteAteSegundos);
  std::fflush(stdout);
  const TResultadoSoak r = RodarSoakEnvio(c);
  std::printf("%s", r.Relatorio().c_str());
  return r.Limpo() ? 0 : 1;
}
