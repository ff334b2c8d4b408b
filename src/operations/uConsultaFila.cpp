/*
 * Opens a query with its AN_AK_ID parameter bound to pIDLoja, and finds the result field that
 * holds the UP_LOJA_VIRTUAL ID.
 */
#include "operations/uConsultaFila.h"

#include "common/uTextoAscii.h"
#include "data/uClientDataSet.h"
#include "data/uFactorySQL.h"

std::unique_ptr<TClientDataSet> AbrirFila(TDBConnection& pConnectionVORN, const std::string& pSQL,
                                          int pIDLoja) {
  std::unique_ptr<TClientDataSet> cds = TFactorySQL::getClientDataSet(pConnectionVORN);
  cds->SetCommandText(pSQL);
  cds->SetParam("AN_AK_ID", pIDLoja);
  cds->Open();
  return cds;
}

TField& CampoUpLoja(TClientDataSet& pCDS) {
  // The first field whose table is UP_LOJA_VIRTUAL and column ID wins, compared without ASCII
  // case; otherwise the field named UpLoja_Id.
  for (size_t i = 0; i < pCDS.FieldCount(); ++i) {
    TField& f = pCDS.Fields(i);
    if (SameTextAscii(f.Def().TableName, "UP_LOJA_VIRTUAL") &&
        SameTextAscii(f.Def().ColumnName, "ID"))
      return f;
  }
  return pCDS.FieldByName("UpLoja_Id");
}
