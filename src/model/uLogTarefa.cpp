#include "model/uLogTarefa.h"

#include <filesystem>
#include <fstream>
#include <mutex>

#include "common/uIniFile.h"
#include "common/uMascaraSegredos.h"
#include "data/uClientDataSet.h"
#include "data/uDBCommand.h"
#include "data/uDBConnection.h"
#include "data/uFactorySQL.h"

namespace {

constexpr const char* FimDuracao = "Fim, Duração de";

enum TNivel { tlNenhum = 0, tlErros = 1, tlTudo = 2, tlTempoDuracao = 3 };

}  // namespace

TLogTarefa::TLogTarefa(int pTarefa, int64_t pUpLoja_Id, TDBConnection* pConn)
    : FConn(pConn), FTarefa(pTarefa), FUPLOJA_ID(pUpLoja_Id) {
  const TDateTime now = Now();
  FData = DateOf(now);
  FHora = TimeOf(now);
  FOK = false;
}

void GravarErroLog(int pTarefa, int64_t pUpLoja_Id, const std::string& pMensagem,
                   const std::string& pErro) {
  static std::mutex fileMutex;
  try {
    const auto path = std::filesystem::path(ProgramFolder()) / "erroLog.txt";
    std::lock_guard lock(fileMutex);
    const bool isNew = !std::filesystem::exists(path);
    std::ofstream out(path, std::ios::binary | std::ios::app);
    if (!out) return;
    if (isNew) out << "\xEF\xBB\xBF";
    const std::string stars(73, '*');
    out << "\r\n" << stars << "\r\n";
    out << "*[" << FormatDateTime("dd/mm/yyyy hh:nn:ss", Now())
        << "] Falha ao salvar log da tarefa " << pTarefa << "\r\n";
    if (pUpLoja_Id > 0) out << "*         Up_Loja_Id: [" << pUpLoja_Id << "]\r\n";
    out << "*         Mensagem que deveria ter gravado: " << MascararSegredos(pMensagem) << "\r\n";
    out << "*         Erro inesperado: [" << MascararSegredos(pErro) << "]\r\n";
    out << stars << "\r\n";
  } catch (...) {
  }
}

void TLogTarefa::Salvar() {
  int nivel = tlNenhum;
  try {
    ICommandPtr cmd = FConn->CreateCommand();
    cmd->SetCommandText("Select TipoLog From Tarefa Where IDTarefa = :ID");
    cmd->SetParam("ID", FTarefa);
    const TDataPacket p = cmd->ExecuteReader();
    nivel = p.Rows.empty() ? tlNenhum : p.Rows[0][0].AsInteger();
  } catch (const std::exception& e) {
    GravarErroLog(FTarefa, FUPLOJA_ID, FMenssagem, e.what());
    return;
  }
  if (nivel == tlNenhum) return;
  if (nivel == tlErros && FOK) return;
  if (nivel == tlTempoDuracao && FMenssagem.find(FimDuracao) == std::string::npos) return;

  int id = 0;
  try {
    id = FConn->StarTransaction();
    auto cds = FConn->CreateCommand()->GetClientDataSet(TUpdateMode::upWhereAll);
    cds->SetCommandText("Select * From LogTarefa Where IDLog = :IDLOG");
    cds->SetParam("IDLOG", FID);
    cds->SetUpdateTable("LOGTAREFA");
    cds->SetKeyFields("IDLOG");
    cds->Open();
    if (!cds->IsEmpty()) {
      cds->Edit();
    } else {
      cds->Append();
      FID = TFactorySQL::GetID("LOGTAREFA", "IDLOG", *FConn);
      cds->FieldByName("IDLOG").SetValue(FID);
    }
    cds->FieldByName("DATA").SetValue(FData);
    cds->FieldByName("HORA").SetValue(FHora);
    cds->FieldByName("OK").SetValue(FOK ? "S" : "N");
    cds->FieldByName("IDTAREFA").SetValue(FTarefa);
    cds->FieldByName("MENSAGEM").SetValue(MascararSegredos(FMenssagem));
    if (FArquivo) cds->FieldByName("ARQUIVO").SetValue(TBytes(FArquivo->DataString.begin(), FArquivo->DataString.end()));
    if (FUPLOJA_ID > 0) cds->FieldByName("UPLOJA_ID").SetValue(FUPLOJA_ID);
    cds->Post();
    cds->ApplyUpdates(0);
    FConn->Commit(id);
  } catch (const std::exception& e) {
    try {
      FConn->Rollback(id);
    } catch (const std::exception&) {
    }
    GravarErroLog(FTarefa, FUPLOJA_ID, FMenssagem, e.what());
  }
}
