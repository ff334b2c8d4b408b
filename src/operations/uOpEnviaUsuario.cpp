/*
 * Builds store logins from every ERP customer that has a tax id, is flagged for the web and is not
 * yet marked as sent. Each login carries the ids of this store's CADCLI queue rows for its
 * customer code.
 */
#include "operations/uOpEnviaUsuario.h"

#include <map>
#include <optional>

#include "common/uFuncoesUteis.h"
#include "data/uDBCommand.h"
#include "data/uDBConnection.h"

TList<TUsuario> TOpEnviaUsuario::getUsuarios() {
  DebugTXT("Inicio getUsuarios");
  const std::string sql =
      "select A.clinome, A.clicgc, A.clicod, a.cliemail, a.cliuf, a.clisit from CADCLI A Where "
      "a.clicgc is not null and   A.A5_CLIWEB = 1  and   Coalesce(A.a5_usuario_loja_enviado, "
      "'N') = 'N'";
  DebugTXT(sql);
  // The store's customer rows first: a row queued after the customers were read is newer
  // than what goes, and stays.
  std::map<int32_t, TLinhasDaFila> filas;
  {
    ICommandPtr fila = FConnectionVORN->CreateCommand();
    fila->SetCommandText("select ID, VALOR_CHAVE from UP_LOJA_VIRTUAL where TABELA = 'CADCLI' "
                         "and AN_AK_ID = :LOJA");
    fila->SetParam("LOJA", IdLoja());
    const TDataPacket linhas = fila->ExecuteReader();
    // A queue key that is not a whole number is skipped. Every row of one code lands on that
    // code's entry, so a customer queued twice carries both ids.
    for (size_t i = 0; i < linhas.RecordCount(); ++i)
      if (const std::optional<int32_t> codigo =
              InteiroSemBrancos(linhas.Value(i, "VALOR_CHAVE").AsString()))
        filas[*codigo].Adicionar(linhas.Value(i, "ID").AsInt64());
  }
  ICommandPtr cmd = FConnectionVORN->CreateCommand();
  cmd->SetCommandText(sql);
  const TDataPacket rows = cmd->ExecuteReader();
  TList<TUsuario> lista;
  for (size_t i = 0; i < rows.RecordCount(); ++i) {
    auto usuario = std::make_unique<TUsuario>();
    const int32_t codigo = rows.Value(i, "CLICOD").AsInteger();
    const std::string situacao = rows.Value(i, "CLISIT").AsString();
    usuario->SetID(codigo);
    usuario->SetIDSite(0);
    usuario->SetNome(rows.Value(i, "CLINOME").AsString());
    usuario->SetEmail(rows.Value(i, "CLIEMAIL").AsString());
    // The password is the customer code as text: customer 1234 gets "1234". The login is the
    // CLICGC value.
    usuario->SetSenha(std::to_string(codigo));
    usuario->SetLogin(rows.Value(i, "CLICGC").AsString());
    usuario->SetUF(rows.Value(i, "CLIUF").AsString());
    // Any other CLISIT, an empty one included, sends the login as inactive.
    usuario->SetAtivo(situacao == "A" || situacao == "B");
    // A customer with no queue row for this store is still sent, with no queue rows attached.
    if (const auto f = filas.find(codigo); f != filas.end()) usuario->LinhasDaFila = f->second;
    lista.push_back(std::move(usuario));
  }
  DebugTXT("Fim getUsuarios");
  return lista;
}
