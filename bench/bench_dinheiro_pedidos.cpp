// The money property of the order import (tests/operations/test_recebe_pedido_dinheiro.cpp)
// over any seed and count: random downloads of platform orders in the connectors' shapes,
// imported into a Firebird ERP and checked row by row. Prints the seed, the counts of
// downloads, platform orders, ERP orders, refused orders and dropped lines, the time, and
// for a failure the smallest download that still fails (rapidcheck's shrinking), to keep as
// a fixed case.
//
// Needs the test Firebird server: bash scripts/start-services.sh; source <state>/env.sh.
//   bench_dinheiro_pedidos [seed] [downloads]     (default: seed 96, 1,000 downloads)
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/uDinheiroPedidos.h"

int main(int argc, char** argv) {
  const std::string semente = argc > 1 ? argv[1] : "96";
  const std::string casos = argc > 2 ? argv[2] : "1000";
  // Read by rapidcheck when it first checks.
  setenv("RC_PARAMS", ("seed=" + semente + " max_success=" + casos).c_str(), 1);

  TBancadaDinheiro bancada;
  TTotaisDinheiro totais;
  const bool ok = VerificarDinheiro(bancada, totais);
  std::printf("seed %s: %s, %s\n", semente.c_str(), totais.Resumo().c_str(),
              ok ? "no counterexample" : "COUNTEREXAMPLE");
  return ok ? 0 : 1;
}
