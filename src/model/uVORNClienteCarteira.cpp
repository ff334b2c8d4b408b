/*
 * Builds, once, the descriptor that binds TVORNClienteCarteira to table CARCLI through the shared
 * link helpers. R2_ID is the only key, and all three integer columns are required.
 */
#include "model/uVORNClienteCarteira.h"

#include "model/uVORNClienteLigacao.h"

const TClassInfo& TVORNClienteCarteira::ClassInfo() {
  static const TClassInfo info = LigacaoClasse<TVORNClienteCarteira>(
      "TVORNClienteCarteira", "CARCLI",
      {LigacaoCampo("R2_ID", &TVORNClienteCarteira::R2_ID, TFieldType::ftInteger, true, true),
       LigacaoCampo("R2_CARCOD", &TVORNClienteCarteira::R2_CARCOD, TFieldType::ftInteger, true),
       LigacaoCampo("R2_CLICOD", &TVORNClienteCarteira::R2_CLICOD, TFieldType::ftInteger, true)});
  return info;
}
