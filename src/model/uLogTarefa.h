#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "common/uDateTime.h"
#include "data/uBaseData.h"

class TDBConnection;

// Who masks an entry's message before it is stored. Log: the log alone, as it masks every
// message (MascararSegredos). ConectorELog: the message comes unmasked from a connector,
// whose own mask (the same rules: the connector's secrets are registered) comes first and
// the log's after it; the log does both, looking a second time only where the first masked
// something.
enum class TMascaraMensagem { Log, ConectorELog };

// One entry of a task's log (table LogTarefa), written as the task's log level allows.
class TLogTarefa {
public:
  TLogTarefa(int pTarefa, int64_t pUpLoja_Id, TDBConnection* pConn);

  int Tarefa() const { return FTarefa; }
  int64_t ID() const { return FID; }
  const TStringStream* Arquivo() const { return FArquivo; }
  const std::string& Menssagem() const { return FMenssagem; }
  bool OK() const { return FOK; }
  TDate Data() const { return FData; }
  TTime Hora() const { return FHora; }
  int64_t UPLOJA_ID() const { return FUPLOJA_ID; }

  void SetID(int64_t pValue) { FID = pValue; }
  void SetArquivo(const TStringStream* pValue) { FArquivo = pValue; }
  void SetMenssagem(const std::string& pValue) { FMenssagem = pValue; }
  void SetOK(bool pValue) { FOK = pValue; }
  void SetData(TDate pValue) { FData = pValue; }
  void SetHora(TTime pValue) { FHora = pValue; }
  void SetUPLOJA_ID(int64_t pValue) { FUPLOJA_ID = pValue; }
  void SetMascaraMensagem(TMascaraMensagem pValue) { FMascaraMensagem = pValue; }

  // Writes the entry; never raises: what cannot be written goes to "erroLog.txt".
  void Salvar();

private:
  TDBConnection* FConn;  // not owned
  int FTarefa;
  int64_t FID = 0;
  const TStringStream* FArquivo = nullptr;  // not owned
  std::string FMenssagem;
  bool FOK = false;
  TDate FData;
  TTime FHora;
  int64_t FUPLOJA_ID = 0;
  TMascaraMensagem FMascaraMensagem = TMascaraMensagem::Log;
};

// While it lives, this thread's entries of task pTarefa take the task's log level read
// once here instead of reading it for every entry: a run reads its level at its start.
// When the read fails, entries read it themselves (and report the failure). Nests.
// On Firebird such an entry is one statement that draws its key and inserts the row,
// committed before GravaLog returns; with the run's statements kept (TStatementReuse) it
// costs one round trip.
class TNivelLogDaExecucao {
public:
  TNivelLogDaExecucao(TDBConnection& pConn, int pTarefa);
  // The level already read (a thread writing another thread's entries takes that one's).
  TNivelLogDaExecucao(int pTarefa, int pNivel);
  ~TNivelLogDaExecucao();
  TNivelLogDaExecucao(const TNivelLogDaExecucao&) = delete;
  TNivelLogDaExecucao& operator=(const TNivelLogDaExecucao&) = delete;

private:
  int FTarefa;
  std::optional<int> FAnterior;
};

// The level this thread's run read for task pTarefa, when it read one.
std::optional<int> NivelLogDaExecucao(int pTarefa);

// How many entries the log of task pTarefa holds.
int ContarLogTarefa(TDBConnection& pConn, int pTarefa);

// Appends the block of a log entry that could not be saved to "erroLog.txt" in the
// program folder (UTF-8 with a byte-order mark); errors writing it are ignored.
void GravarErroLog(int pTarefa, int64_t pUpLoja_Id, const std::string& pMensagem,
                   const std::string& pErro);
// Appends to the same file the block of a run of task pTarefa that went wrong outside its
// log entries (pErro: why), titled as such.
void GravarErroExecucao(int pTarefa, const std::string& pErro);
