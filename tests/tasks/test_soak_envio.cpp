// The product and stock sends of stores 13 (Tray REST) and 14 (Magento REST) as a shop runs
// them, for a short while with a fixed seed: ERP work, overlapping and killed runs, stores
// that are slow, fail and lose answers; then one clean run per task and the invariants.
// VARNHOLT_SEMENTE_SOAK=<seed> and VARNHOLT_SOAK_SEGUNDOS=<s> repeat another run; the long
// runs are bench_soak_envio's.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "support/uSoakEnvio.h"

namespace {

constexpr uint64_t SEMENTE = 20261217;
constexpr int SEGUNDOS = 45;

TEST(SoakEnvio, ProdutosEEstoqueDeDuasLojasComoUmaLojaRoda) {
  TConfiguracaoSoak c;
  c.Programa = VARNHOLT_EXE;
  const char* semente = std::getenv("VARNHOLT_SEMENTE_SOAK");
  const char* segundos = std::getenv("VARNHOLT_SOAK_SEGUNDOS");
  c.Semente = semente ? std::stoull(semente) : SEMENTE;
  c.Segundos = segundos ? std::stoi(segundos) : SEGUNDOS;
  std::printf("semente %llu, %d s (VARNHOLT_SEMENTE_SOAK=%llu repete)\n",
              static_cast<unsigned long long>(c.Semente), c.Segundos,
              static_cast<unsigned long long>(c.Semente));
  std::fflush(stdout);
  const TResultadoSoak r = RodarSoakEnvio(c);
  std::printf("%s", r.Relatorio().c_str());
  EXPECT_EQ(r.ForaDeUmaVez, 0);
  EXPECT_EQ(r.ValoresDiferentes, 0);
  EXPECT_EQ(r.FilaRestante, 0);
  EXPECT_EQ(r.SucessosAlemDasRespostas, 0);
  EXPECT_EQ(r.FalhasERPPeloHub, 0);
  EXPECT_EQ(r.Quedas, 0);
  EXPECT_EQ(r.LimpasComFalha, 0);
  EXPECT_EQ(r.ForaDoContrato, 0);
  EXPECT_EQ(r.RegistrosRestantes, 0);
  // Runs were killed (each kill falls 30 ms into a run at the earliest, so it always lands).
  EXPECT_GT(r.Mortes, 0);
}

}  // namespace
