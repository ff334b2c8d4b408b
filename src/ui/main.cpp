#include "app/uLinhaDeComando.h"
#include "common/uParada.h"
#include "ui/uAplicacao.h"

// The window program, which varnholt starts for every command line but a headless run. Given
// "TAREFA <id>" it runs the task headless too, like varnholt.
int main(int argc, char** argv) {
  // Before anything starts a thread, so that every thread inherits the blocked signals.
  ReceberSinaisDeParada();
  TAplicacaoQt qt(argc, argv);
  return ExecutarLinhaDeComando(argc, argv, qt.Janela());
}
