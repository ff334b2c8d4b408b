/*
 * Builds the list of receivables queued for the store in two passes. The first reads the pending
 * queue rows joined to the receivable, its customer and, if any, its salesperson. The second reads
 * the queued deletions from the queue alone, carrying only the key, the store's id, the action and
 * the queue row. Pending entries therefore precede deletions in the returned list.
 */
#include "operations/uOpEnviaDupRec.h"

#include "common/uFuncoesUteis.h"
#include "data/uDBCommand.h"
#include "data/uDBConnection.h"
#include "operations/uConsultaFila.h"
#include "operations/uLeituraDocumentos.h"

TList<TDupRec> TOpEnviaDupRec::GetDupRec() {
  // The customer join drops any receivable without a CadCli row. The salesperson is a left join,
  // so a receivable without one is still listed.
  const std::string sql =
      "SELECT a.*, U.acao, U.id as UpLoja_Id, c.a5_loja_id, d.B7_LOJAVIRTUAL_ID From DupRec a "
      "join up_loja_virtual U on U.valor_chave = a.duprid and U.an_ak_id = :AN_AK_ID join CadCli "
      "c on c.clicod = a.clicod left join CadVen d on d.VenCod = a.VenCod where U.acao <> 'D' "
      "and U.TABELA = 'DUPREC_ID'";
  DebugTXT(sql);
  // The queue's and the customer's and salesperson's values, not DupRec's own columns of
  // the same names that a.* brings first.
  TList<TDupRec> lista = CarregarDaFila<TDupRec>(
      *FConnectionVORN, sql, FIDLoja, [](TDupRec& pDupRec, TClientDataSet& pLinha) {
        pDupRec.SetACAO(ValorDaOrigem(pLinha, "UP_LOJA_VIRTUAL", "ACAO", "ACAO").AsString());
        pDupRec.SetUpLoja_Id(CampoUpLoja(pLinha).AsInteger());
        pDupRec.Seta5_loja_id(
            ValorDaOrigem(pLinha, "CADCLI", "A5_LOJA_ID", "A5_LOJA_ID").AsString());
        pDupRec.SetB7_LOJAVIRTUAL_ID(
            ValorDaOrigem(pLinha, "CADVEN", "B7_LOJAVIRTUAL_ID", "B7_LOJAVIRTUAL_ID").AsString());
      });

  // Deletions are read without joining DupRec, so they are listed whether or not the receivable
  // still exists. E9_LOJA_ID is the queue's store-side key.
  ICommandPtr cmd = FConnectionVORN->CreateCommand();
  cmd->SetCommandText(
      "Select U.ACAO, U.VALOR_CHAVE AS DUPRID, U.id as UpLoja_Id, U.VALOR_CHAVE_NA_LOJA as "
      "E9_LOJA_ID From up_loja_virtual U where U.an_ak_id = :AN_AK_ID and U.TABELA = 'DUPREC_ID' "
      "and U.acao = 'D'");
  cmd->SetParam("AN_AK_ID", FIDLoja);
  const TDataPacket exclusoes = cmd->ExecuteReader();
  for (size_t i = 0; i < exclusoes.RecordCount(); ++i) {
    auto dupRec = std::make_unique<TDupRec>();
    dupRec->SetDUPRID(exclusoes.Value(i, "DUPRID").AsInteger());
    dupRec->SetE9_LOJA_ID(exclusoes.Value(i, "E9_LOJA_ID").AsString());
    dupRec->SetACAO(exclusoes.Value(i, "ACAO").AsString());
    dupRec->SetUpLoja_Id(exclusoes.Value(i, "UPLOJA_ID").AsInteger());
    lista.push_back(std::move(dupRec));
  }
  return lista;
}
