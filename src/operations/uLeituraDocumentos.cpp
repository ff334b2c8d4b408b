#include "operations/uLeituraDocumentos.h"

#include <strings.h>

#include "data/uClientDataSet.h"

Variant ValorDaOrigem(TClientDataSet& pCDS, const std::string& pTabela,
                      const std::string& pColuna, const std::string& pAlias) {
  for (size_t i = 0; i < pCDS.FieldCount(); ++i) {
    TField& f = pCDS.Fields(i);
    if (strcasecmp(f.Def().TableName.c_str(), pTabela.c_str()) == 0 &&
        strcasecmp(f.Def().ColumnName.c_str(), pColuna.c_str()) == 0)
      return f.Value();
  }
  return pCDS.FieldByName(pAlias).Value();
}
