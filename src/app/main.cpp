#include "app/uLinhaDeComando.h"

int main(int argc, char** argv) { return ExecutarLinhaDeComando(argc, argv); }
