/*
 * Writes or removes the row of one queue name in UP_LOJA_VIRTUAL_PROCESSO; the two wrappers only
 * pass a fixed action to ExecutarProcesso.
 */
#include "tasks/uFunTarefa.h"

#include "common/uException.h"
#include "data/uDBCommand.h"
#include "data/uDBConnection.h"

void ExecutarProcesso(const std::string& pTabela, const std::string& pAcao,
                      TDBConnection& pConnectionVORN) {
  const char* sql = nullptr;
  // The action text must match exactly; anything else throws before the database is touched.
  if (pAcao == "Bloquear")
    sql = "Update or Insert into UP_LOJA_VIRTUAL_PROCESSO (TABELA) values (:TABELA) matching "
          "(TABELA)";
  else if (pAcao == "Desbloquear")
    sql = "Delete From UP_LOJA_VIRTUAL_PROCESSO Where TABELA = :TABELA";
  else
    throw Exception("Ação não definida [" + pAcao + "]");
  // "matching (TABELA)" makes a second block update the same row, not add one.
  RunInTransaction(pConnectionVORN, [&] {
    ICommandPtr cmd = pConnectionVORN.CreateCommand();
    cmd->SetCommandText(sql);
    cmd->SetParam("TABELA", pTabela);
    cmd->ExecuteCommand();
  });
}

void BloquearProcesso(const std::string& pTabela, TDBConnection& pConnectionVORN) {
  ExecutarProcesso(pTabela, "Bloquear", pConnectionVORN);
}

void DesbloquearProcesso(const std::string& pTabela, TDBConnection& pConnectionVORN) {
  ExecutarProcesso(pTabela, "Desbloquear", pConnectionVORN);
}
