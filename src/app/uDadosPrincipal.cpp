/*
 * Runs the start-up queries: the task list from the store database, counting active and inactive
 * tasks as it goes, then the company name from the ERP database.
 */
#include "app/uDadosPrincipal.h"

#include "data/uDBCommand.h"
#include "data/uDMConexao.h"

TDataPacket BuscarTarefas(TDMConexao& pDM, int& pAtivas, int& pInativas) {
  ICommandPtr cmd = pDM.ConnectionLojaVirtual().CreateCommand();
  cmd->SetCommandText(
      "Select a.idtarefa, c.descricao as Loja, b.descricao as Operacao, a.ativa, a.Hora, "
      "a.UTLEXECUCAO, a.UTLOK From tarefa a join operacao b on b.id = a.idoperacao "
      "join loja c on c.id = a.idloja");
  TDataPacket p = cmd->ExecuteReader();
  pAtivas = pInativas = 0;
  const int ativa = p.IndexOf("ATIVA");
  for (const auto& row : p.Rows) {
    // Only the exact value "S" counts as active; any other value counts as inactive.
    if (row[static_cast<size_t>(ativa)].AsString() == "S")
      ++pAtivas;
    else
      ++pInativas;
  }
  return p;
}

TDadosPrincipal CarregarDadosPrincipal(TDMConexao& pDM) {
  TDadosPrincipal d;
  d.Tarefas = BuscarTarefas(pDM, d.Ativas, d.Inativas);
  ICommandPtr cmd = pDM.ConnectionVORN().CreateCommand();
  cmd->SetCommandText("Select EMPNOME from CADEMP");
  const TDataPacket empresa = cmd->ExecuteReader();
  // With no CADEMP row, Empresa is just "Empresa: "; with several rows, only the first one
  // returned is used.
  d.Empresa = "Empresa: " + (empresa.Rows.empty() ? std::string() : empresa.Rows[0][0].AsString());
  return d;
}
