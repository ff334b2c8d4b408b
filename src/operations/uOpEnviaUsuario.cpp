#include "operations/uOpEnviaUsuario.h"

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
    usuario->SetSenha(std::to_string(codigo));
    usuario->SetLogin(rows.Value(i, "CLICGC").AsString());
    usuario->SetUF(rows.Value(i, "CLIUF").AsString());
    usuario->SetAtivo(situacao == "A" || situacao == "B");
    lista.push_back(std::move(usuario));
  }
  DebugTXT("Fim getUsuarios");
  return lista;
}
