#include "data/uDMConexao.h"

#include <filesystem>

#include "common/uIniFile.h"
#include "data/uDBCommand.h"

TDMConexao* DMConexao = nullptr;

IConnectionParameterPtr ConnectionSection(const TIniFile& pIni, const std::string& pSection) {
  return MakeConnectionParameter(
      TTypeBase::tbFirebird, pIni.ReadString(pSection, "HOST"),
      pIni.ReadString(pSection, "DATABASE"), pIni.ReadString(pSection, "USER"),
      pIni.ReadString(pSection, "PASSWORD"), pIni.ReadString(pSection, "CHARSET"));
}

TDMConexao::TDMConexao(const std::string& pProgramFolder) {
  FUsuarioRest = false;
  const TIniFile ini((std::filesystem::path(pProgramFolder) / "Connection.INI").string());
  const IConnectionParameterPtr vorn = ConnectionSection(ini, "VORNCorp");
  const IConnectionParameterPtr loja = ConnectionSection(ini, "LojaVirtual");
  FConnectionVORN = std::make_unique<TDBConnection>(TDriver::DbExpress, vorn);
  FConnectionLojaVirtual = std::make_unique<TDBConnection>(TDriver::DbExpress, loja);

  std::string host, path;
  int matched = 0;
  ICommandPtr cmd = FConnectionLojaVirtual->CreateCommand();
  cmd->SetCommandText("Select PARNAME, PARVALUE From PARAMETROS_OPERACAO Where PARID IN (51, 52)");
  const TDataPacket rows = cmd->ExecuteReader();
  for (size_t i = 0; i < rows.RecordCount(); ++i) {
    const std::string name = rows.Value(i, "PARNAME").AsString();
    if (name == "TARVO_HOST") {
      host = rows.Value(i, "PARVALUE").AsString();
      ++matched;
    } else if (name == "TARVO_PATH") {
      path = rows.Value(i, "PARVALUE").AsString();
      ++matched;
    }
  }
  if (matched >= 2 && !host.empty() && !path.empty()) {
    try {
      FConnectionTarvo = std::make_unique<TDBConnection>(
          TDriver::DbExpress,
          MakeConnectionParameter(TTypeBase::tbFirebird, host, path, vorn->GetUser(),
                                  vorn->GetPassword(), vorn->GetCharSet()));
    } catch (const std::exception& e) {
      FTarvoError = e.what();
    }
  }
}
