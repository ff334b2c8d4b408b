/*
 * Builds the cached VenCli descriptor. Q5_ID is the key, VENCOD and CLICOD are required integers,
 * and b7_redad2i is the one optional boolean column.
 */
#include "model/uVORNClienteVendedor.h"

#include "model/uVORNClienteLigacao.h"

const TClassInfo& TVORNClienteVendedor::ClassInfo() {
  static const TClassInfo info = LigacaoClasse<TVORNClienteVendedor>(
      "TVORNClienteVendedor", "VenCli",
      {LigacaoCampo("Q5_ID", &TVORNClienteVendedor::Q5_ID, TFieldType::ftInteger, true, true),
       LigacaoCampo("VENCOD", &TVORNClienteVendedor::VENCOD, TFieldType::ftInteger, true),
       LigacaoCampo("CLICOD", &TVORNClienteVendedor::CLICOD, TFieldType::ftInteger, true),
       LigacaoCampo("b7_redad2i", &TVORNClienteVendedor::b7_redad2i, TFieldType::ftBoolean,
                    false)});
  return info;
}
