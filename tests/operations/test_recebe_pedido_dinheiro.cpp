// The money of an order import, as a property of every download: random platform orders in
// the shapes the connectors make, through the importer into the ERP, every row written
// checked against what the store sent. The seed and count come from RC_PARAMS (CTest sets
// a fixed pair); rapidcheck prints the seed and, for a failure, the smallest download that
// still fails, to keep as a fixed case below.
#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <rapidcheck.h>

#include "support/uDinheiroPedidos.h"

namespace {

std::string Juntar(const std::vector<std::string>& pLinhas) {
  std::string r;
  for (const std::string& l : pLinhas) r += l + "\n";
  return r;
}

TEST(OrderMoney, RandomDownloadsKeepTheStoresMoney) {
  TBancadaDinheiro bancada;
  TResultadoDinheiro total;
  int importacoes = 0;
  const auto inicio = std::chrono::steady_clock::now();
  const bool ok = rc::check("the money of a random download", [&] {
    const TDownloadGerado download = *GerarDownload();
    const TResultadoDinheiro r = bancada.Importar(download);
    ++importacoes;
    total.PedidosNaLoja += r.PedidosNaLoja;
    total.PedidosERP += r.PedidosERP;
    total.Recusados += r.Recusados;
    total.LinhasRetiradas += r.LinhasRetiradas;
    if (!r.Violacoes.empty()) RC_FAIL(Juntar(r.Violacoes));
  });
  const auto segundos =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
  std::cout << importacoes << " downloads, " << total.PedidosNaLoja << " platform orders, "
            << total.PedidosERP << " ERP orders, " << total.Recusados << " refused, "
            << total.LinhasRetiradas << " lines dropped for stock, " << segundos << " s"
            << std::endl;
  EXPECT_TRUE(ok);
}

}  // namespace
