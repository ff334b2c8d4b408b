#include "app/uLinhaDeComando.h"
#include "common/uParada.h"
#include "ui/uAplicacao.h"

int main(int argc, char** argv) {
  // Before anything starts a thread, so that every thread inherits the blocked signals.
  ReceberSinaisDeParada();
  TAplicacaoQt qt(argc, argv);
  return ExecutarLinhaDeComando(argc, argv, qt.Janela());
}
