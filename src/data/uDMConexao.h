#pragma once

#include <memory>
#include <string>

#include "data/uDBConnection.h"

// The connections every part of the program borrows: the ERP, the integration
// database and the optional fiscal-document database, located by Connection.INI in the
// program folder and by the operation parameters TARVO_HOST and TARVO_PATH.
class TDMConexao {
public:
  // Raises when Connection.INI, one of its two sections, a HOST key (empty: the embedded
  // engine) or a DATABASE is missing, naming it, or when the ERP or the integration
  // database cannot be opened; the reason is also appended to erroLog.txt in the folder.
  // A fiscal-document database that fails to open leaves ConnectionTarvo null and the
  // database's message in TarvoError.
  explicit TDMConexao(const std::string& pProgramFolder);

  TDBConnection& ConnectionVORN() const { return *FConnectionVORN; }
  TDBConnection& ConnectionLojaVirtual() const { return *FConnectionLojaVirtual; }
  TDBConnection* ConnectionTarvo() const { return FConnectionTarvo.get(); }
  bool UsuarioRest() const { return FUsuarioRest; }
  void SetUsuarioRest(bool pValue) { FUsuarioRest = pValue; }
  const std::string& TarvoError() const { return FTarvoError; }
  // Where the fiscal-document database is looked for (TARVO_HOST, TARVO_PATH); empty when
  // not configured.
  const std::string& TarvoHost() const { return FTarvoHost; }
  const std::string& TarvoPath() const { return FTarvoPath; }

private:
  std::unique_ptr<TDBConnection> FConnectionVORN;
  std::unique_ptr<TDBConnection> FConnectionLojaVirtual;
  bool FUsuarioRest = false;
  std::unique_ptr<TDBConnection> FConnectionTarvo;
  std::string FTarvoError;
  std::string FTarvoHost;
  std::string FTarvoPath;
};

class TIniFile;

// The Firebird connection settings of one Connection.INI section (HOST, DATABASE, USER,
// PASSWORD, CHARSET).
IConnectionParameterPtr ConnectionSection(const TIniFile& pIni, const std::string& pSection);

// The one instance, made by the start-up; null before it.
extern TDMConexao* DMConexao;
