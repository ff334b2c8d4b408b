/*
 * Loads the portfolios queued for the store, skipping delete actions ('D'). Each portfolio carries
 * the id of its queue row in UpLoja_Id.
 */
#include "operations/uOpEnviaCarteira.h"

#include "operations/uConsultaFila.h"

TList<TCarteira> TOpEnviaCarteira::GetCarteiras() {
  return CarregarDaFila<TCarteira>(
      *FConnectionVORN,
      "Select DISTINCT CARCOD, CARTIPO, D6_ENVIA_WEB, U.ID as UpLoja_Id From CADCAR A Join "
      "UP_LOJA_VIRTUAL U On U.TABELA = 'CADCAR' AND U.ACAO <> 'D' AND U.VALOR_CHAVE = A.CARCOD "
      "Where U.AN_AK_ID = :AN_AK_ID",
      FIDLoja, [](TCarteira& pCarteira, TClientDataSet& pLinha) {
        pCarteira.SetUpLoja_Id(CampoUpLoja(pLinha).AsInteger());
      });
}
