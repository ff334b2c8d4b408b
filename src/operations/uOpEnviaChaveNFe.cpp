/*
 * Lists the invoices whose key is queued for the store by opening TDMNotaFi's key dataset with the
 * store id and loading its rows as TNotaFi.
 */
#include "operations/uOpEnviaChaveNFe.h"

#include "data/uClientDataSet.h"
#include "data/uFactorySQL.h"
#include "operations/uDMNotaFi.h"

TList<TNotaFi> TOpEnviaChaveNFe::GetChaves() {
  TDMNotaFi dm;
  dm.setConection(*FConnectionVORN);
  TClientDataSet& chaves = dm.cdsChaveNFe();
  chaves.SetParam("AN_AK_ID", FIDLoja);
  chaves.Open();
  auto notas = TFactorySQL::LoadList<TNotaFi>({}, *FConnectionVORN, &chaves);
  return std::move(notas->Items);
}
