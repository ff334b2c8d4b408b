/*
 * Lists the status history queued for the store. A committed purge of pending rows of store 10
 * whose history row is gone comes first. A single union query follows: queued deletions decode the
 * status and order number from the queue key, and pending history rows are joined to the order and
 * the status. Rows are ordered by queue row id and loaded through TFactorySQL.
 */
#include "operations/uOpEnviaPedSTLog.h"

#include "common/uFuncoesUteis.h"
#include "data/uDBCommand.h"
#include "data/uDBConnection.h"
#include "operations/uConsultaFila.h"

namespace {

// Separates the query's parts, and they stay visible in the text DebugTXT writes.
constexpr const char* CRLF = "\r\n";

// Pending rows of store 10 whose history row is gone: they could never be sent, whichever
// store's task finds them.
void ExpurgarFilaSemHistorico(TDBConnection& pConnectionVORN) {
  // The purge runs in its own transaction before the list is read, so the read below starts after
  // it.
  RunInTransaction(pConnectionVORN, [&] {
    ICommandPtr cmd = pConnectionVORN.CreateCommand();
    cmd->SetCommandText(
        " delete from up_loja_virtual c where c.an_ak_id = 10 and   c.tabela = 'PEDSTLOG' and  "
        " c.acao <> 'D' and not exists (select 1 from pedstlog l where c.valor_chave = "
        "l.idstlog)");
    cmd->ExecuteCommand();
  });
}

}  // namespace

TList<TPEDSTLOG> TOpEnviaPedSTLog::GetLogs() {
  ExpurgarFilaSemHistorico(*FConnectionVORN);

  // A key such as "7:1234" gives status 7 from the text before the first colon and order 1234 from
  // the text after it. The deletion half draws a new id from GEN_PEDSTLOG_ID for each row it
  // returns. UNION drops rows that are equal across both halves.
  const std::string sql =
      std::string("Select * From (") + CRLF +
      "SELECT B.pedusu AS USUOPID, Cast(B.peddtexc as TimeStamp) AS DATAHORA, "
      "B.g4_lojavirtual_numero AS B5_LOJAVIRTUAL_NUMERO, C.sitcod AS SITCOD, "
      "GEN_ID(GEN_PEDSTLOG_ID, 1) AS IDSTLOG, B.PEDNUM, C.sitnome AS SITNOME, A.id AS UpLoja_Id "
      "FROM UP_LOJA_VIRTUAL A" +
      CRLF +
      "JOIN PEDEXC B ON B.PEDNUM = CAST(SUBSTRING(A.VALOR_CHAVE FROM POSITION(':' IN "
      "A.VALOR_CHAVE) + 1) AS INTEGER)" +
      CRLF +
      "JOIN CADSIT C ON C.SITCOD = CAST(SUBSTRING(A.VALOR_CHAVE FROM 1 FOR POSITION(':' IN "
      "A.VALOR_CHAVE) - 1) AS INTEGER)" +
      CRLF + "WHERE A.TABELA = 'PEDSTLOG' AND A.AN_AK_ID = :AN_AK_ID AND A.acao = 'D'" + CRLF +
      "UNION" + CRLF +
      "select A.usuopid AS USUOPID, Cast(A.datahora as TimeStamp) AS DATAHORA, "
      "B.B5_lojavirtual_numero AS B5_LOJAVIRTUAL_NUMERO, A.sitcod AS SITCOD, A.idstlog AS "
      "IDSTLOG, A.PEDNUM, D.sitnome AS SITNOME, C.id AS UpLoja_Id from PEDSTLOG A join PEDRES B "
      "on A.pednum = B.pednum join CADSIT D on D.sitcod = A.sitcod" +
      CRLF +
      "join up_loja_virtual C on C.tabela = 'PEDSTLOG' and C.valor_chave = A.idstlog AND "
      "C.an_ak_id = :AN_AK_ID AND C.acao <> 'D'" +
      CRLF + ") as Temp ORDER BY UpLoja_Id";
  DebugTXT(sql);
  std::unique_ptr<TClientDataSet> cds = AbrirFila(*FConnectionVORN, sql, FIDLoja);
  auto carregados = TFactorySQL::LoadList<TPEDSTLOG>({}, *FConnectionVORN, cds.get());
  // The loaded items are moved out, so the returned list owns them.
  return std::move(carregados->Items);
}
