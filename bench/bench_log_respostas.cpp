// What one failed item's log write costs in CPU time when the platform's answer is 1 KB and
// when it is 30 MiB: the connector's bounded mask (MascararLimitado, which every connector's
// log, failure and trace text goes through) with the task log entry on the test Firebird
// server, and with the debug trace line; beside them, the whole answer masked first, as the
// connectors did before. The answer holds a secret in its kept part and one across the cut.
// Prints the median CPU milliseconds of N writes each.
//   bench_log_respostas [N]
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "common/uFuncoesUteis.h"
#include "common/uMascaraSegredos.h"
#include "model/uFuncoesERP.h"
#include "support/uTestDatabase.h"

namespace {

double CpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double Mediana(int pN, const std::function<void()>& pEscrever) {
  std::vector<double> ms;
  for (int i = 0; i < pN; ++i) {
    const double t0 = CpuMs();
    pEscrever();
    ms.push_back(CpuMs() - t0);
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

// A JSON refusal of pBytes with the key near its start and copies across the 64 KiB cut.
std::string Resposta(size_t pBytes, const std::string& pChave) {
  std::string r = "{\"erro\":\"recusado " + pChave + " ";
  if (pBytes > TEXTO_LIMITE_BYTES) {
    r.resize(TEXTO_LIMITE_BYTES - 512, 'x');
    while (r.size() < TEXTO_LIMITE_BYTES + 512) r += pChave + "|";
  }
  r.resize(pBytes - 2, 'y');
  return r + "\"}";
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::stoi(argv[1]) : 9;
  const std::filesystem::path home =
      std::filesystem::temp_directory_path() / ("bench-log-respostas-" + std::to_string(getpid()));
  std::filesystem::create_directories(home);
  setenv("VARNHOLT_HOME", home.c_str(), 1);
  std::ofstream(home / "Debug.txt").close();
  TTestDatabase loja{TTestSchema::Integration};
  loja.Exec("insert into TAREFA (IDTAREFA, IDOPERACAO, IDLOJA, ATIVA, TIPOLOG) values (1, 9, 16, "
            "'S', 2)");
  auto conn = loja.Connect();
  const std::string chave = "chave-da-loja-0123456789";
  RegistrarSegredo(chave);
  const std::vector<std::string> segredos{chave};

  std::printf("%-44s %12s %12s\n", "write", "1 KB (ms)", "30 MiB (ms)");
  const std::vector<std::pair<const char*, std::function<void(const std::string&)>>> escritas = {
      {"task log, bounded mask (now)",
       [&](const std::string& r) {
         GravaLog(*conn, false, 1, "Erro ao enviar: " + MascararLimitado(r, segredos));
       }},
      {"debug trace, bounded mask (now)",
       [&](const std::string& r) {
         DebugTXT(MascararLimitado("LResultString -> " + r, segredos));
       }},
      {"task log, whole answer masked (before)",
       [&](const std::string& r) {
         GravaLog(*conn, false, 1, "Erro ao enviar: " + MascararSegredos(r, segredos));
       }},
      {"debug trace, whole answer masked (before)",
       [&](const std::string& r) {
         DebugTXT(MascararSegredos("LResultString -> " + r, segredos));
       }},
  };
  const std::string pequena = Resposta(1024, chave), grande = Resposta(30 * 1024 * 1024, chave);
  for (const auto& [nome, escrever] : escritas) {
    const double a = Mediana(n, [&] { escrever(pequena); });
    const double b = Mediana(n, [&] { escrever(grande); });
    std::printf("%-44s %12.2f %12.2f\n", nome, a, b);
    std::fflush(stdout);
  }
  // What was written holds no key.
  std::ifstream in(home / "Debug.txt", std::ios::binary);
  const std::string trace((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const bool exposto = trace.find(chave) != std::string::npos;
  std::filesystem::remove_all(home);
  if (exposto) {
    std::fprintf(stderr, "the key shows in the trace\n");
    return 1;
  }
  return 0;
}
