#include "operations/uOpEnviaPedido.h"

#include "common/uFuncoesUteis.h"
#include "data/uDBCommand.h"
#include "data/uDBConnection.h"
#include "data/uFactorySQL.h"

TList<TPedido> TOpEnviaPedido::GetPedidos() {
  // Only the orders the task's store produced: the connector marks what it receives as
  // reported, so another store's order sent here would never reach its own store.
  const std::string sql =
      "SELECT a.pednum, a.clicod, a.pednotadat, a.pedtotipi FROM pedres a where "
      "a.b5_lojavirtual_numero is not null and a.PEDNOTADAT is not null and a.SITUACAO = 'F' "
      "and a.b5_lojavirtual_enviado = 'N' and a.B5_AK_ID = :AN_AK_ID";
  DebugTXT(sql);
  ICommandPtr cmd = FConnectionVORN->CreateCommand();
  cmd->SetCommandText(sql);
  cmd->SetParam("AN_AK_ID", FIDLoja);
  const TDataPacket pedidos = cmd->ExecuteReader();

  TList<TPedido> lista;
  for (size_t i = 0; i < pedidos.RecordCount(); ++i) {
    std::unique_ptr<TPedido> pedido =
        TFactorySQL::Load<TPedido>(pedidos.Value(i, "PEDNUM").AsInt64(), *FConnectionVORN);
    if (pedido) lista.push_back(std::move(pedido));
  }
  return lista;
}
