// The program's main sequence with the file-upload operation (id 7) replaced by one that
// holds its run until the file "go" appears in the program folder: lets a test start two
// runs of one task that truly overlap.
#include <chrono>
#include <filesystem>
#include <thread>

#include "app/uLinhaDeComando.h"
#include "common/uIniFile.h"
#include "operations/uOpEnviaArquivoFTP.h"
#include "tasks/uTarefa.h"

namespace {

class TEsperaSinal final : public TOpEnviaArquivoFTP {
public:
  explicit TEsperaSinal(TDBConnection& pLoja) : TOpEnviaArquivoFTP(pLoja, TSemParametros{}) {}
  void Executar(int) override {
    const auto sinal = std::filesystem::path(ProgramFolder()) / "go";
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!std::filesystem::exists(sinal) && std::chrono::steady_clock::now() < limite)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
};

}  // namespace

int main(int argc, char** argv) {
  auto guarda = RegistroOperacoes().Substituir(
      7, "TOpEnviaArquivoFTP", [](TDBConnection&, TDBConnection& pLoja) -> IOperacaoPtr {
        return std::make_shared<TEsperaSinal>(pLoja);
      });
  return ExecutarLinhaDeComando(argc, argv);
}
