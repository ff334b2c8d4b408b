/*
 * Builds the cached CliFab descriptor with FABCOD and CLICOD as required integer columns. Neither
 * passes the key flag, so LigacaoCampo leaves KeyField false for both.
 */
#include "model/uVORNClienteFabricante.h"

#include "model/uVORNClienteLigacao.h"

const TClassInfo& TVORNClienteFabricante::ClassInfo() {
  static const TClassInfo info = LigacaoClasse<TVORNClienteFabricante>(
      "TVORNClienteFabricante", "CliFab",
      {LigacaoCampo("FABCOD", &TVORNClienteFabricante::FABCOD, TFieldType::ftInteger, true),
       LigacaoCampo("CLICOD", &TVORNClienteFabricante::CLICOD, TFieldType::ftInteger, true)});
  return info;
}
