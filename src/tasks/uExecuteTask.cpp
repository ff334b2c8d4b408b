#include "tasks/uExecuteTask.h"

#include <string>
#include <thread>

#include "common/uException.h"
#include "model/uLogTarefa.h"
#include "tasks/uTarefa.h"

TExecuteTask* TExecuteTask::Create(bool pCreateSuspended, int pIDTarefa,
                                   TDBConnection& pConnectionLoja, TDBConnection& pConnectionVORN) {
  auto* task = new TExecuteTask(pIDTarefa, pConnectionLoja, pConnectionVORN);
  if (!pCreateSuspended) task->Start();
  return task;
}

void TExecuteTask::Start() {
  if (FStarted) return;
  FStarted = true;
  std::thread([this] {
    Execute();
    if (FOnTerminate) {
      try {
        FOnTerminate();
      } catch (...) {
      }
    }
    delete this;
  }).detach();
}

void TExecuteTask::Execute() {
  try {
    TTarefa tarefa(&FConnectionLoja, &FConnectionVORN);
    if (!tarefa.Load(FIDTarefa))
      throw Exception("A tarefa " + std::to_string(FIDTarefa) + " não existe");
    tarefa.Executar();
  } catch (const ETarefaExcluida&) {
    // The run already said so, in its log and in "erroLog.txt".
  } catch (const std::exception& e) {
    // Nothing shows a background run's failure: keep it where the log's failures go.
    GravarErroExecucao(FIDTarefa, e.what());
  } catch (...) {
    GravarErroExecucao(FIDTarefa, "Erro desconhecido");
  }
}
