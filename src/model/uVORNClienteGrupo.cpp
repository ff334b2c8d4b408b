/*
 * Builds, once, the GruCli descriptor. R1_ID is the key, and R1_ID, R1_GRUCOD and R1_CLICOD are
 * required integers mapped straight onto members.
 */
#include "model/uVORNClienteGrupo.h"

#include "model/uVORNClienteLigacao.h"

const TClassInfo& TVORNClienteGrupo::ClassInfo() {
  static const TClassInfo info = LigacaoClasse<TVORNClienteGrupo>(
      "TVORNClienteGrupo", "GruCli",
      {LigacaoCampo("R1_ID", &TVORNClienteGrupo::R1_ID, TFieldType::ftInteger, true, true),
       LigacaoCampo("R1_GRUCOD", &TVORNClienteGrupo::R1_GRUCOD, TFieldType::ftInteger, true),
       LigacaoCampo("R1_CLICOD", &TVORNClienteGrupo::R1_CLICOD, TFieldType::ftInteger, true)});
  return info;
}
