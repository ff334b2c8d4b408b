#include "operations/uOpEnviaSituacao.h"

#include "operations/uConsultaFila.h"

// Deletions are not left out here: a queued status that still exists is sent. In queue-row
// order, so a run sends and logs its statuses in the order they were queued.
TList<TVORNSituacao> TOpEnviaSituacao::GetSituacoes() {
  return CarregarDaFila<TVORNSituacao>(
      *FConnectionVORN,
      "select b.*, a.Id as UpLoja_Id from up_loja_virtual a join CADSIT b on a.valor_chave = "
      "b.sitcod where a.tabela = 'CADSIT' AND A.an_ak_id = :AN_AK_ID order by a.Id",
      FIDLoja, [](TVORNSituacao& pSituacao, TClientDataSet& pLinha) {
        pSituacao.UpLoja_Id = CampoUpLoja(pLinha).AsInteger();
      });
}
