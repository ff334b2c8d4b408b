#include "model/uLogTarefa.h"

#include <filesystem>
#include <fstream>
#include <map>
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

// Levels read once by a run, by task id, for the entries of this thread.
thread_local std::map<int, int> NiveisDaExecucao;

int LerNivel(TDBConnection& pConn, int pTarefa) {
  ICommandPtr cmd = pConn.CreateCommand();
  cmd->SetCommandText("Select TipoLog From Tarefa Where IDTarefa = :ID");
  cmd->SetParam("ID", pTarefa);
  const TDataPacket p = cmd->ExecuteReader();
  return p.Rows.empty() ? tlNenhum : p.Rows[0][0].AsInteger();
}

}  // namespace

TNivelLogDaExecucao::TNivelLogDaExecucao(TDBConnection& pConn, int pTarefa) : FTarefa(pTarefa) {
  const auto it = NiveisDaExecucao.find(pTarefa);
  if (it != NiveisDaExecucao.end()) FAnterior = it->second;
  try {
    NiveisDaExecucao[pTarefa] = LerNivel(pConn, pTarefa);
  } catch (const std::exception&) {
    // Each entry reads it then, and reports what fails.
    NiveisDaExecucao.erase(pTarefa);
  }
}

TNivelLogDaExecucao::~TNivelLogDaExecucao() {
  if (FAnterior)
    NiveisDaExecucao[FTarefa] = *FAnterior;
  else
    NiveisDaExecucao.erase(FTarefa);
}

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
  // The level is read in the transaction that writes the entry (read committed, so it is
  // the stored level all the same), and the key is drawn in it: one commit per entry.
  int id = 0;
  try {
    id = FConn->StarTransaction();
    const auto conhecido = NiveisDaExecucao.find(FTarefa);
    const int nivel =
        conhecido != NiveisDaExecucao.end() ? conhecido->second : LerNivel(*FConn, FTarefa);
    const bool escrever = !(nivel == tlNenhum || (nivel == tlErros && FOK) ||
                            (nivel == tlTempoDuracao &&
                             FMenssagem.find(FimDuracao) == std::string::npos));
    if (!escrever) {
      FConn->Commit(id);
      return;
    }
    const std::string mensagem = MascararSegredos(FMenssagem);
    if (FID <= 0) {
      // A new entry: always a row of its own, even where a row with key 0 exists.
      FID = TFactorySQL::GetID("LOGTAREFA", "IDLOG", *FConn, true);
      ICommandPtr ins = FConn->CreateCommand();
      ins->SetCommandText(
          "Insert Into LogTarefa (IDLOG, DATA, HORA, OK, IDTAREFA, MENSAGEM, ARQUIVO, UPLOJA_ID) "
          "Values (:IDLOG, :DATA, :HORA, :OK, :IDTAREFA, :MENSAGEM, :ARQUIVO, :UPLOJA_ID)");
      ins->SetParam("IDLOG", FID);
      ins->SetParam("DATA", Variant(FData));
      ins->SetParam("HORA", Variant(FHora));
      ins->SetParam("OK", FOK ? "S" : "N");
      ins->SetParam("IDTAREFA", FTarefa);
      ins->SetParam("MENSAGEM", mensagem);
      ins->SetParam("ARQUIVO", FArquivo ? Variant(TBytes(FArquivo->DataString.begin(),
                                                         FArquivo->DataString.end()))
                                        : Variant());
      ins->SetParam("UPLOJA_ID", FUPLOJA_ID > 0 ? Variant(FUPLOJA_ID) : Variant());
      ins->ExecuteCommand();
      FConn->Commit(id);
      return;
    }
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
      FID = TFactorySQL::GetID("LOGTAREFA", "IDLOG", *FConn, true);
      cds->FieldByName("IDLOG").SetValue(FID);
    }
    cds->FieldByName("DATA").SetValue(FData);
    cds->FieldByName("HORA").SetValue(FHora);
    cds->FieldByName("OK").SetValue(FOK ? "S" : "N");
    cds->FieldByName("IDTAREFA").SetValue(FTarefa);
    cds->FieldByName("MENSAGEM").SetValue(mensagem);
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
