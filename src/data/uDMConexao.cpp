#include "data/uDMConexao.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "common/uDateTime.h"
#include "common/uException.h"
#include "common/uIniFile.h"
#include "common/uMascaraSegredos.h"
#include "data/uDBCommand.h"

TDMConexao* DMConexao = nullptr;

namespace {

constexpr const char* CreatePrefix = "Erro ao criar Conexao com banco de dados: ";
// Read for a key the file does not have, which no value of a real file can be.
constexpr const char* Absent = "\x01";
constexpr const char* SectionKeys[] = {"HOST", "DATABASE", "USER", "PASSWORD", "CHARSET"};

[[noreturn]] void Refuse(const std::string& pWhat) {
  throw Exception(std::string(CreatePrefix) + CR + pWhat);
}

// A start-up that cannot open its databases leaves its reason in the program folder,
// where a scheduler's runs leave no other trace. One write, so that runs starting
// together never mix their blocks; errors writing it are ignored.
void AppendStartUpError(const std::string& pProgramFolder, const std::string& pMessage,
                        const std::vector<std::string>& pSecrets) {
  const auto path = std::filesystem::path(pProgramFolder) / "erroLog.txt";
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const std::string stars(73, '*');
  std::string block;
  if (lseek(fd, 0, SEEK_END) == 0) block = "\xEF\xBB\xBF";
  block += "\r\n" + stars + "\r\n*[" + FormatDateTime("dd/mm/yyyy hh:nn:ss", Now()) +
           "] Falha ao abrir os bancos de dados\r\n*         Erro: [" +
           MascararSegredos(pMessage, pSecrets) + "]\r\n" + stars + "\r\n";
  const ssize_t written = write(fd, block.data(), block.size());
  (void)written;
  close(fd);
}

// What the program cannot start without: the file, the section and a DATABASE. A missing
// HOST reads as empty, as every missing key does: the embedded engine.
void CheckConnectionSection(const TIniFile& pIni, const std::string& pFile,
                            const std::string& pSection) {
  if (!pIni.Exists()) Refuse("Arquivo de configuração não encontrado: " + pFile);
  bool any = false;
  for (const char* key : SectionKeys) any = any || pIni.ReadString(pSection, key, Absent) != Absent;
  if (!any) Refuse("Seção [" + pSection + "] não encontrada em " + pFile);
  if (pIni.ReadString(pSection, "DATABASE", Absent) == Absent)
    Refuse("Chave DATABASE não encontrada na seção [" + pSection + "] de " + pFile);
  if (pIni.ReadString(pSection, "DATABASE").empty())
    Refuse("Chave DATABASE vazia na seção [" + pSection + "] de " + pFile);
}

}  // namespace

IConnectionParameterPtr ConnectionSection(const TIniFile& pIni, const std::string& pSection) {
  return MakeConnectionParameter(
      TTypeBase::tbFirebird, pIni.ReadString(pSection, "HOST"),
      pIni.ReadString(pSection, "DATABASE"), pIni.ReadString(pSection, "USER"),
      pIni.ReadString(pSection, "PASSWORD"), pIni.ReadString(pSection, "CHARSET"));
}

TDMConexao::TDMConexao(const std::string& pProgramFolder) {
  FUsuarioRest = false;
  const std::string file = (std::filesystem::path(pProgramFolder) / "Connection.INI").string();
  const TIniFile ini(file);
  IConnectionParameterPtr vorn;
  try {
    CheckConnectionSection(ini, file, "VORNCorp");
    CheckConnectionSection(ini, file, "LojaVirtual");
    vorn = ConnectionSection(ini, "VORNCorp");
    const IConnectionParameterPtr loja = ConnectionSection(ini, "LojaVirtual");
    FConnectionVORN = std::make_unique<TDBConnection>(TDriver::DbExpress, vorn);
    FConnectionLojaVirtual = std::make_unique<TDBConnection>(TDriver::DbExpress, loja);
  } catch (const std::exception& e) {
    std::vector<std::string> secrets;
    for (const char* section : {"VORNCorp", "LojaVirtual"})
      if (const std::string p = ini.ReadString(section, "PASSWORD"); !p.empty())
        secrets.push_back(p);
    AppendStartUpError(pProgramFolder, e.what(), secrets);
    throw;
  }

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
  FTarvoHost = host;
  FTarvoPath = path;
  if (matched >= 2 && !host.empty() && !path.empty()) {
    try {
      FConnectionTarvo = std::make_unique<TDBConnection>(
          TDriver::DbExpress,
          MakeConnectionParameter(TTypeBase::tbFirebird, host, path, vorn->GetUser(),
                                  vorn->GetPassword(), vorn->GetCharSet()));
    } catch (const std::exception& e) {
      // The database's own words, without the opening every failed connection shares.
      FTarvoError = e.what();
      const std::string generic = std::string(CreatePrefix) + CR;
      if (FTarvoError.rfind(generic, 0) == 0) FTarvoError.erase(0, generic.size());
    }
  }
}
