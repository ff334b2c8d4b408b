// The program's main sequence with every store served by the file-fed connector on the
// program folder: "pedido_worker TAREFA <id>" is a real task run in a process of its own,
// whose store orders, inventories and feedback live in files the test reads.
#include <vector>

#include "app/uLinhaDeComando.h"
#include "common/uIniFile.h"
#include "common/uParada.h"
#include "support/uLvArquivoPedidos.h"

int main(int argc, char** argv) {
  // As the program does, before any thread starts, so stop signals end a run the same way.
  ReceberSinaisDeParada();
  std::vector<TRegistroLojasVirtuais::TSubstituicao> guardas;
  guardas.reserve(18);
  for (int loja = 1; loja <= 18; ++loja)
    guardas.push_back(RegistroLojasVirtuais().Substituir(
        loja, "TLvArquivoPedidos", CriaArquivoPedidos(loja, ProgramFolder())));
  return ExecutarLinhaDeComando(argc, argv);
}
