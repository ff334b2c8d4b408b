// The program's main sequence with every store served by the file-fed connector on the
// program folder: "pedido_worker TAREFA <id>" is a real task run in a process of its own,
// whose store orders, inventories and feedback live in files the test reads.
// With VARNHOLT_DRAVENT set, store 12 is its own folder connector instead, and the process
// is killed (SIGKILL) in its first MudarSituacaoPedido while "encerrar_em.txt" of the
// program folder names that method (the file is removed first).
// "pedido_worker BLOQUEIO <database file> <store>" takes that store's import lock on an
// embedded database, writing each step's name to <database file>.etapas as it starts; with
// "<host> <user> <password>" after them, on that server's database instead.
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "app/uLinhaDeComando.h"
#include "common/uIniFile.h"
#include "common/uParada.h"
#include "connectors/other/uLvDravent.h"
#include "data/uDBConnection.h"
#include "data/uDBConnectionParameter.h"
#include "model/uPedido.h"
#include "operations/uOpRecebePedido.h"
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
int Bloqueio(const std::string& pBanco, int pLoja, const std::string& pHost = "",
             const std::string& pUsuario = "", const std::string& pSenha = "") {
  const std::string etapas = pBanco + ".etapas";
  GanchoBloqueioImportacao = [etapas](const char* pEtapa) {
    std::ofstream(etapas, std::ios::app) << pEtapa << "\n";
  };
  try {
    TDBConnection conexao(
        TDriver::DbExpress,
        MakeConnectionParameter(TTypeBase::tbFirebird, pHost, pBanco, pUsuario, pSenha, ""));
    TBloqueioImportacao bloqueio(conexao, pLoja, 1);
  } catch (const std::exception& e) {
    std::cerr << e.what() << std::endl;
    return 1;
  }
  std::ofstream(etapas, std::ios::app) << "ok\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "BLOQUEIO") == 0)
    return Bloqueio(argv[2], std::atoi(argv[3]));
  if (argc == 7 && std::strcmp(argv[1], "BLOQUEIO") == 0)
    return Bloqueio(argv[2], std::atoi(argv[3]), argv[4], argv[5], argv[6]);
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
  // VARNHOLT_PAUSA_BLOQUEIO=<step>: the run stops for good at that step of taking the import
  // lock, once it has written the step's name to "pausa.txt", for the test to kill it there.
  if (const char* pausa = std::getenv("VARNHOLT_PAUSA_BLOQUEIO"); pausa && *pausa) {
    const std::string etapa = pausa;
    GanchoBloqueioImportacao = [etapa](const char* pEtapa) {
      if (etapa != pEtapa) return;
      std::ofstream(ProgramFolder() + "/pausa.txt") << pEtapa;
      for (;;) pause();
    };
  }
  return ExecutarLinhaDeComando(argc, argv);
}
