/*
 * Builds, on first call, the cached descriptor that maps TVORNClienteCondicaoDePagamento to table
 * CNDCLI. DW_ID carries the key flag, and DW_ID, DW_CNDCOD and DW_CLICOD are all required integer
 * columns, followed by the TBaseData properties that LigacaoClasse appends.
 */
#include "model/uVORNClienteCondicaoDePagamento.h"

#include "model/uVORNClienteLigacao.h"

const TClassInfo& TVORNClienteCondicaoDePagamento::ClassInfo() {
  static const TClassInfo info = LigacaoClasse<TVORNClienteCondicaoDePagamento>(
      "TVORNClienteCondicaoDePagamento", "CNDCLI",
      {LigacaoCampo("DW_ID", &TVORNClienteCondicaoDePagamento::DW_ID, TFieldType::ftInteger, true,
                    true),
       LigacaoCampo("DW_CNDCOD", &TVORNClienteCondicaoDePagamento::DW_CNDCOD, TFieldType::ftInteger,
                    true),
       LigacaoCampo("DW_CLICOD", &TVORNClienteCondicaoDePagamento::DW_CLICOD, TFieldType::ftInteger,
                    true)});
  return info;
}
