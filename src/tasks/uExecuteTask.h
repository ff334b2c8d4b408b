#pragma once

#include <functional>

class TDBConnection;

// A task run on a thread of its own, as the main window starts it: the object frees
// itself when the run ends. An error escaping the run goes to "erroLog.txt".
class TExecuteTask {
public:
  // Starts at once unless pCreateSuspended; then Start does. The connections are
  // borrowed and must outlive the run.
  static TExecuteTask* Create(bool pCreateSuspended, int pIDTarefa, TDBConnection& pConnectionLoja,
                              TDBConnection& pConnectionVORN);

  void Start();
  // Called on the run's thread when it ends, before the object is freed.
  void SetOnTerminate(std::function<void()> pOnTerminate) {
    FOnTerminate = std::move(pOnTerminate);
  }

  TExecuteTask(const TExecuteTask&) = delete;
  TExecuteTask& operator=(const TExecuteTask&) = delete;

private:
  TExecuteTask(int pIDTarefa, TDBConnection& pConnectionLoja, TDBConnection& pConnectionVORN)
      : FIDTarefa(pIDTarefa), FConnectionLoja(pConnectionLoja), FConnectionVORN(pConnectionVORN) {}
  ~TExecuteTask() = default;

  void Execute();

  int FIDTarefa;
  TDBConnection& FConnectionLoja;
  TDBConnection& FConnectionVORN;
  std::function<void()> FOnTerminate;
  bool FStarted = false;
};
