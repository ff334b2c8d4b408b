/*
 * Loads the manufacturers that have a pending, non-deletion 'CADFAB' queue row for the store. For
 * each one, the loader callback adds the queue row id and the price-table list taken from the row.
 */
#include "operations/uOpEnviaFabricantes.h"

#include "operations/uConsultaFila.h"

TList<TVORNFabricante> TOpEnviaFabricnates::GetFabricantes() {
  return CarregarDaFila<TVORNFabricante>(
      *FConnectionVORN,
      "Select DISTINCT A.FABCOD, A.FABNOME, A.C1_LOJA_ID, A.C1_ENVIAR_WEB, A.BLOQVEN, "
      "A.C1_TABELAS_PRECO, U.ID as UpLoja_Id FROM CADFAB A Join UP_LOJA_VIRTUAL U On U.TABELA = "
      "'CADFAB' AND U.ACAO <> 'D' AND U.VALOR_CHAVE = A.FABCOD where U.AN_AK_ID = :AN_AK_ID",
      FIDLoja, [](TVORNFabricante& pFabricante, TClientDataSet& pLinha) {
        pFabricante.SetUpLoja_Id(CampoUpLoja(pLinha).AsInteger());
        pFabricante.SetC1_TABELAS_PRECO(pLinha.FieldByName("C1_TABELAS_PRECO").AsString());
      });
}
