/*
 * Reads a column's value by its table and column of origin, falling back to the alias.
 */
#include "operations/uLeituraDocumentos.h"

#include "common/uTextoAscii.h"
#include "data/uClientDataSet.h"

Variant ValorDaOrigem(TClientDataSet& pCDS, const std::string& pTabela, const std::string& pColuna,
                      const std::string& pAlias) {
  for (size_t i = 0; i < pCDS.FieldCount(); ++i) {
    TField& f = pCDS.Fields(i);
    // The first field whose reported origin matches wins.
    if (SameTextAscii(f.Def().TableName, pTabela) && SameTextAscii(f.Def().ColumnName, pColuna))
      return f.Value();
  }
  return pCDS.FieldByName(pAlias).Value();
}
