// The program's main sequence with every store served by the file-fed connector on the
// program folder: "pedido_worker TAREFA <id>" is a real task run in a process of its own,
// whose store orders, inventories and feedback live in files the test reads.
// "pedido_worker BLOQUEIO <database file> <store>" takes that store's import lock on an
// embedded database, writing each step's name to <database file>.etapas as it starts.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "app/uLinhaDeComando.h"
#include "common/uIniFile.h"
#include "common/uParada.h"
#include "data/uDBConnection.h"
#include "data/uDBConnectionParameter.h"
#include "operations/uOpRecebePedido.h"
#include "support/uLvArquivoPedidos.h"

namespace {

int Bloqueio(const std::string& pBanco, int pLoja) {
  const std::string etapas = pBanco + ".etapas";
  GanchoBloqueioImportacao = [etapas](const char* pEtapa) {
    std::ofstream(etapas, std::ios::app) << pEtapa << "\n";
  };
  try {
    TDBConnection conexao(TDriver::DbExpress,
                          MakeConnectionParameter(TTypeBase::tbFirebird, "", pBanco, "", "", ""));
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
  // As the program does, before any thread starts, so stop signals end a run the same way.
  ReceberSinaisDeParada();
  std::vector<TRegistroLojasVirtuais::TSubstituicao> guardas;
  guardas.reserve(18);
  for (int loja = 1; loja <= 18; ++loja)
    guardas.push_back(RegistroLojasVirtuais().Substituir(
        loja, "TLvArquivoPedidos", CriaArquivoPedidos(loja, ProgramFolder())));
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
