#include "operations/uOpEnviaVendedor.h"

#include "operations/uConsultaFila.h"

TList<TVendedores> TOpEnviaVendedor::GetVendedores() {
  TDBConnection& vorn = *FConnectionVORN;
  return CarregarDaFila<TVendedores>(
      vorn,
      "Select DISTINCT A.*, U.ID as UpLoja_Id From CadVen A Join UP_LOJA_VIRTUAL U On U.TABELA = "
      "'CADVEN' AND U.ACAO <> 'D' AND U.VALOR_CHAVE = A.VENCOD Where U.AN_AK_ID = :AN_AK_ID",
      FIDLoja, [&vorn](TVendedores& pVendedor, TClientDataSet& pLinha) {
        // Its own row, not the first of its code: a salesperson queued twice keeps both rows.
        pVendedor.SetUpLoja_Id(CampoUpLoja(pLinha).AsInteger());
        pVendedor.SetListaDeFabricantes(CarregarLista<TVORNVendedorFabricante>(
            vorn, "Select * From VENFAB Where VENCOD = :VENCOD", "VENCOD", pVendedor.VENCOD));
      });
}
