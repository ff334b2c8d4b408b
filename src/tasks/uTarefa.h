#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/uDateTime.h"
#include "common/uException.h"
#include "connectors/uILojaVirtual.h"
#include "data/uBaseData.h"
#include "operations/uIOperacao.h"
#include "tasks/uRegistrosTarefa.h"

class TDBConnection;

enum class TLog { tlNenhum, tlErros, tlTudo, tlTempoDuracao };

// A task: one store, one operation, the time of its next run, a repeat interval, weekday
// flags, an active flag and a log level (table Tarefa of the integration database).
// A run whose task row was deleted while it ran: the run's outcome could not be recorded.
class ETarefaExcluida : public Exception {
public:
  using Exception::Exception;
};

class TTarefa final : public TBaseData {
public:
  TTarefa(TDBConnection* pConnectionLocaVirtual, TDBConnection* pConnectionVORN);

  static const TClassInfo& ClassInfo();
  const TClassInfo& GetClassInfo() const override { return ClassInfo(); }

  int32_t ID = 0;
  TTime Hora;
  bool Segunda = false, Terca = false, Quarta = false, Quinta = false, Sexta = false,
       Sabado = false, Domingo = false;
  int32_t IDOperacao = 0;
  bool Ativa = false;
  int32_t IDLoja = 0;
  int32_t IntervaloHH = 0;
  int32_t IntervaloMM = 0;
  TLog TipoLog = TLog::tlTudo;
  TDateTime UltimaExecucao;
  bool ULtimaOK = false;
  TDateTime UTLEXECUCAO_OK;

  void SetID(int32_t pValue) { ID = pValue; }
  void SetHora(TTime pValue) { Hora = pValue; }
  void SetSegunda(bool pValue) { Segunda = pValue; }
  void SetTerca(bool pValue) { Terca = pValue; }
  void SetQuarta(bool pValue) { Quarta = pValue; }
  void SetQuinta(bool pValue) { Quinta = pValue; }
  void SetSexta(bool pValue) { Sexta = pValue; }
  void SetSabado(bool pValue) { Sabado = pValue; }
  void SetDomingo(bool pValue) { Domingo = pValue; }
  void SetIDOperacao(int32_t pValue) { IDOperacao = pValue; }
  void SetAtiva(bool pValue) { Ativa = pValue; }
  void SetIDLoja(int32_t pValue) { IDLoja = pValue; }
  void SetIntervaloHH(int32_t pValue) { IntervaloHH = pValue; }
  // Refuses minutes outside 0 to 59.
  void SetIntervaloMM(int32_t pValue);
  void SetTipoLog(TLog pValue) { TipoLog = pValue; }
  void SetUltimaExecucao(TDateTime pValue) { UltimaExecucao = pValue; }
  void SetULtimaOK(bool pValue) { ULtimaOK = pValue; }
  void SetUTLEXECUCAO_OK(TDateTime pValue) { UTLEXECUCAO_OK = pValue; }

  // False when no row has the id (the object is then left unchanged).
  bool Load(int32_t pID);
  // A new row gets every column. An existing one gets what an edit sets: the settings,
  // and HORA only when Hora changed since the row was read or last written here; the
  // last-run columns are left to the runs, which write them themselves. A task with an id
  // whose row is gone is refused: nothing is written.
  void Save();
  void Delete();
  bool Valida(bool pSilent) const;

  // The operation of IDOperacao with the task and store ids set, or null for an id
  // without one. Construction errors (a missing parameter...) reach the caller.
  IOperacaoPtr CreateOperacao() const;
  // The connector of IDLoja, or null for a store id without one.
  ILojaVirtualPtr CreateLojaVirtual() const;

  // One run: logs its steps, holds the task's lock while it works, records the result
  // and the next run time. Only an error saving the task escapes; a task deleted during
  // the run (ETarefaExcluida) is first said in the run's log and in "erroLog.txt".
  void Executar();

  // The time of day of the next run: pLastRun's time plus the interval, seconds dropped,
  // or Hora unchanged when there is no interval. Hours wrap at a day.
  TTime ProximaHora(TDateTime pLastRun) const;

  TDBConnection* ConnectionLocaVirtual() const { return FConnectionLocaVirtual; }
  TDBConnection* ConnectionVORN() const { return FConnectionVORN; }

private:
  void Log(bool pOK, const std::string& pMensagem) const;
  void Despachar(IOperacao* pOperacao, ILojaVirtual* pLoja);
  void RegistrarExecucao(bool pOK);

  TDBConnection* FConnectionLocaVirtual = nullptr;
  TDBConnection* FConnectionVORN = nullptr;
  std::optional<TTime> FHoraLida;  // HORA as the row held it when read or written here
};
