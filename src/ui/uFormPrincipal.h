#pragma once

#include <QMainWindow>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "app/uDadosPrincipal.h"
#include "app/uSenhaRest.h"

class QAction;
class QLabel;
class QMenu;
class QTableView;
class TDMConexao;
class TModeloTarefas;
class TTarefa;
class IMensagens;

// The main window: the task list, its counts and the ERP company; refresh, run now on a
// background thread and the task's log for everyone; new, copy, edit, delete and the
// parameter editors only for the REST user who gave the right password.
class TfFormPrincipal final : public QMainWindow {
  Q_OBJECT

public:
  // The creation: shows pDados (what the start-up loaded) and, in REST-user mode, asks
  // for the password first; a refused one leaves SenhaRecusada set and the window unused.
  TfFormPrincipal(TDMConexao& pDM, TDadosPrincipal pDados, IMensagens& pMensagens,
                  const TSenhaRest& pSenhaRest, QWidget* pParent = nullptr);
  ~TfFormPrincipal() override;

  // Reloads the list, keeping the current task current when it is still listed.
  void BuscarDados();

  bool SenhaRecusada() const { return FSenhaRecusada; }
  // The task of the current row, if any.
  std::optional<int> IDTarefaAtual() const;
  // Runs started here that have not ended yet.
  int ExecucoesEmAndamento() const;

  QAction* acNovaTarefa;
  QAction* acEditaTarefa;
  QAction* acCopiarTarefa;
  QAction* acExcluirTarefa;
  QAction* acLog;
  QAction* acReflesh;
  QAction* acParametroLojas;
  QAction* acExecutar;
  QAction* ParametrosporOperao1;
  QMenu* Tarefas1;
  QMenu* Integracoes1;
  QTableView* DBGrid1;
  QLabel* Paineis[3];

protected:
  bool event(QEvent* pEvento) override;
  void closeEvent(QCloseEvent* pEvent) override;

private:
  // Shared with the runs' end handlers, which may outlive nothing but this state.
  struct TExecucoes {
    std::mutex Mutex;
    std::condition_variable Fim;
    int Ativas = 0;
    // Called on the run's thread, under Mutex, when the last run ended.
    std::function<void()> AoTerminarTodas;
  };

  void CriarAcoes();
  void CriarMenus();
  void CriarGrade();
  void PedirSenhaRest(const TSenhaRest& pSenhaRest);
  void Habilitar(bool pEdicao);
  void MostrarTarefas(TDataPacket pTarefas, int pAtivas, int pInativas);
  void AlargarParaAsColunas();
  // Runs an action's handler with its action disabled; any error goes to a box.
  void Proteger(QAction* pAcao, const std::function<void()>& pManipulador);
  void AguardarExecucoes();

  void NovaTarefa();
  void EditaTarefa(bool pCopia);
  void ExcluirTarefa();
  void Executar();
  void Log();
  void MostrarEditorTarefa(TTarefa& pTarefa);
  // Loads the current task's row again, as the list may be older than it: when the task is
  // gone, says so, refreshes the list and returns false.
  bool CarregarAtual(int pIDTarefa, TTarefa& pTarefa);

  TDMConexao& FDM;
  IMensagens& FMensagens;
  TModeloTarefas* FModelo;
  bool FSenhaRecusada = false;
  bool FFechando = false;  // a close waits for the runs still going
  std::shared_ptr<TExecucoes> FExecucoes = std::make_shared<TExecucoes>();
};
