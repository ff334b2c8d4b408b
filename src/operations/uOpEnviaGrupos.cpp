/*
 * Builds one group for each pending, non-deletion 'CADGRU' queue row of the store, joined to
 * CadGru, in the order the cursor returns them.
 */
#include "operations/uOpEnviaGrupos.h"

#include "data/uClientDataSet.h"
#include "operations/uConsultaFila.h"

TList<TGrupo> TOPEnviaGrupos::getGrupos() {
  std::unique_ptr<TClientDataSet> cds = AbrirFila(
      *FConnectionVORN,
      "Select DISTINCT A.*, U.ID as UpLoja_Id From CadGru A Join UP_LOJA_VIRTUAL U On U.TABELA = "
      "'CADGRU' AND U.ACAO <> 'D' AND U.VALOR_CHAVE = A.GRUCOD where U.AN_AK_ID = :AN_AK_ID",
      FIDLoja);
  // The field is found once before the loop and read again as the cursor moves to each row.
  TField& upLoja = CampoUpLoja(*cds);
  TList<TGrupo> lista;
  for (cds->First(); !cds->Eof(); cds->Next()) {
    auto grupo = std::make_unique<TGrupo>();
    grupo->SetUpLoja_Id(upLoja.AsInteger());
    grupo->SetGruCod(cds->FieldByName("GRUCOD").AsInteger());
    grupo->SetGruNome(cds->FieldByName("GRUNOME").AsString());
    grupo->SetB9_TABELAS_PRECO(cds->FieldByName("B9_TABELAS_PRECO").AsString());
    grupo->SetB9_LOJA_ID_STRING(cds->FieldByName("B9_LOJA_ID_STRING").AsString());
    grupo->SetID_Loja(cds->FieldByName("B9_LOJA_ID").AsInteger());
    // A group is active only when B9_GRUWEB is 1 and NOTVENDA is 'N'. For example, 1 with 'S'
    // gives an inactive group.
    grupo->SetAtivo(cds->FieldByName("B9_GRUWEB").AsInteger() == 1 &&
                    cds->FieldByName("NOTVENDA").AsString() == "N");
    lista.push_back(std::move(grupo));
  }
  return lista;
}
