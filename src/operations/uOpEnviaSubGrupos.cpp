/*
 * Reads the store's pending CADSUB queue rows (deletions left out), each joined to its subgroup
 * and group. Each row becomes a subgroup pointing at a group built from that same row. The groups
 * live in FGrupos and the list holds only the subgroups.
 */
#include "operations/uOpEnviaSubGrupos.h"

#include "data/uClientDataSet.h"
#include "operations/uConsultaFila.h"

TList<TSubGrupo> TOPEnviaSubGrupos::GetSubGrups() {
  std::unique_ptr<TClientDataSet> cds = AbrirFila(
      *FConnectionVORN,
      "Select DISTINCT a.SubCod, a.SubNome, a.F1_LOJA_ID, a.f1_subweb, b.B9_GRUWEB, b.NOTVENDA, "
      "b.B9_LOJA_ID, b.GruNome, b.GruCod, U.ID as UpLoja_Id From CadSub A Join CadGru b on "
      "A.GruCod = b.GruCod Join UP_LOJA_VIRTUAL U On U.TABELA = 'CADSUB' AND U.ACAO <> 'D' AND "
      "U.VALOR_CHAVE = A.UNQ_GRUCOD_SUBCOD Where U.AN_AK_ID = :AN_AK_ID",
      FIDLoja);
  TField& upLoja = CampoUpLoja(*cds);
  TList<TSubGrupo> lista;
  for (cds->First(); !cds->Eof(); cds->Next()) {
    // A new group is made for every row, even when two subgroups share one group; no group is
    // looked up or reused.
    auto grupo = std::make_unique<TGrupo>();
    // Active on the web only when B9_GRUWEB is 1 and NOTVENDA is exactly "N".
    grupo->SetAtivo(cds->FieldByName("B9_GRUWEB").AsInteger() == 1 &&
                    cds->FieldByName("NOTVENDA").AsString() == "N");
    grupo->SetID_Loja(cds->FieldByName("B9_LOJA_ID").AsInteger());
    grupo->SetGruNome(cds->FieldByName("GRUNOME").AsString());
    grupo->SetGruCod(cds->FieldByName("GRUCOD").AsInteger());
    auto subGrupo = std::make_unique<TSubGrupo>(grupo.get());
    subGrupo->SetUpLoja_Id(upLoja.AsInteger());
    subGrupo->SetSubCod(cds->FieldByName("SUBCOD").AsInteger());
    subGrupo->SetSubNome(cds->FieldByName("SUBNOME").AsString());
    subGrupo->SetID_Loja(cds->FieldByName("F1_LOJA_ID").AsInteger());
    subGrupo->SetAtivo(cds->FieldByName("F1_SUBWEB").AsInteger() == 1);
    // Moving the unique_ptr keeps the group's address, so the raw pointer given to the subgroup
    // stays valid while this operation lives.
    FGrupos.push_back(std::move(grupo));
    lista.push_back(std::move(subGrupo));
  }
  return lista;
}
