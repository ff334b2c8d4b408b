// The program's main sequence with every store served by the file-fed connector on the
// program folder: "pedido_worker TAREFA <id>" is a real task run in a process of its own,
// whose store orders, inventories and feedback live in files the test reads.
// With VARNHOLT_DRAVENT set, store 12 is its own folder connector instead, and the process
// is killed (SIGKILL) in its first MudarSituacaoPedido while "encerrar_em.txt" of the
// program folder names that method (the file is removed first).
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/uLinhaDeComando.h"
#include "common/uIniFile.h"
#include "common/uParada.h"
#include "connectors/other/uLvDravent.h"
#include "model/uPedido.h"
#include "support/uLvArquivoPedidos.h"

namespace {

class TDraventComQueda final : public TLvAbstrata {
public:
  TDraventComQueda(TDBConnection& pLoja, TDBConnection& pVORN) : FDravent(pLoja, pVORN) {}
  std::unique_ptr<TList<TPedido>> getPedidos(int pIDTarefa) override {
    return FDravent.getPedidos(pIDTarefa);
  }
  void MudarSituacaoPedido(int64_t pNumSite, const std::string& NovaSituacao,
                           const std::string& Comentario) override {
    const std::filesystem::path encerrar =
        std::filesystem::path(ProgramFolder()) / TLvArquivoPedidos::ArquivoEncerrar;
    std::string metodo;
    std::ifstream entrada(encerrar);
    entrada >> metodo;
    if (metodo == "MudarSituacaoPedido") {
      std::filesystem::remove(encerrar);
      ::raise(SIGKILL);
    }
    FDravent.MudarSituacaoPedido(pNumSite, NovaSituacao, Comentario);
  }

private:
  TLvDravent FDravent;
};

}  // namespace

int main(int argc, char** argv) {
  // As the program does, before any thread starts, so stop signals end a run the same way.
  ReceberSinaisDeParada();
  std::vector<TRegistroLojasVirtuais::TSubstituicao> guardas;
  guardas.reserve(19);
  for (int loja = 1; loja <= 18; ++loja)
    guardas.push_back(RegistroLojasVirtuais().Substituir(
        loja, "TLvArquivoPedidos", CriaArquivoPedidos(loja, ProgramFolder())));
  if (std::getenv("VARNHOLT_DRAVENT"))
    guardas.push_back(RegistroLojasVirtuais().Substituir(
        12, "TLvDravent", [](TDBConnection& pLoja, TDBConnection& pVORN) -> ILojaVirtualPtr {
          return std::make_shared<TDraventComQueda>(pLoja, pVORN);
        }));
  return ExecutarLinhaDeComando(argc, argv);
}
