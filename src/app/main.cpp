#include "app/uLinhaDeComando.h"
#include "ui/uAplicacao.h"

int main(int argc, char** argv) {
  TAplicacaoQt qt(argc, argv);
  return ExecutarLinhaDeComando(argc, argv, qt.Janela());
}
