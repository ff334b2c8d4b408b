/*
 * Builds the main window, which shows the task list in a read-only grid with tool bar actions,
 * menus and a three-panel status bar, and can start a task run on a background thread.
 * TModeloTarefas holds the task rows and looks up each grid column's field index once per load.
 * BuscarDados reads the rows again through BuscarTarefas and passes them to MostrarTarefas, which
 * reloads the model, sizes the columns and writes the counts. Every action handler goes through
 * Proteger, which disables the action while it runs and shows any exception in an error box. Runs
 * are counted in a shared TExecucoes, so a close waits for the last run to end and the destructor
 * blocks until then.
 */
#include "ui/uFormPrincipal.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>

#include "data/uDMConexao.h"
#include "model/uLogTarefa.h"
#include "tasks/uExecuteTask.h"
#include "tasks/uTarefa.h"
#include "ui/uEditTarefa.h"
#include "ui/uExibeLog.h"
#include "ui/uFigurasBarra.h"
#include "ui/uMensagens.h"
#include "ui/uParametroLoja.h"
#include "ui/uParametroOperacao.h"
#include "ui/uPedirSenha.h"

namespace {

const QString Caption = QStringLiteral("Varnholt v06.42 - 20/02/2026");

// A grid column: the task field it shows, its header title and the width in pixels the column
// starts from.
struct TColuna {
  const char* Campo;
  const char* Titulo;
  int Largura;
};

// The order here is the grid's column order. ColunaHora, ColunaUltimaExecucao, ColunaSucesso and
// the "case 0" in data are positions in this array, so moving an entry means changing them too.
constexpr TColuna Colunas[] = {
    {"IDTAREFA", "Código", 47},
    {"LOJA", "Loja", 124},
    {"OPERACAO", "Operação", 248},
    {"HORA", "Executar ás", 80},
    {"UTLEXECUCAO", "Última Execução", 155},
    {"UTLOK", "Sucesso na última Vez", 131},
};
constexpr int ColunaHora = 3;
const QString MsgAguardando = QStringLiteral("Aguardando o fim das tarefas em execução...");
constexpr int ColunaUltimaExecucao = 4;
constexpr int ColunaSucesso = 5;

QString MsgTarefaSumiu(int pIDTarefa) {
  return QStringLiteral("A tarefa %1 não existe mais (foi excluída depois que a lista foi lida): "
                        "nada foi feito")
      .arg(pIDTarefa);
}

// fromStdString reads the bytes as UTF-8.
QString Texto(const std::string& pTexto) { return QString::fromStdString(pTexto); }

// Swallows the tool tip of a tool button whose action has no hint: an icon-only button
// would otherwise show its caption.
class TSemDica final : public QObject {
public:
  using QObject::QObject;
  // Returning true consumes the tool tip event, so the button shows nothing. Every other event
  // goes on to the base class.
  bool eventFilter(QObject* pAlvo, QEvent* pEvento) override {
    if (pEvento->type() == QEvent::ToolTip) return true;
    return QObject::eventFilter(pAlvo, pEvento);
  }
};

}  // namespace

// The task list, read only.
class TModeloTarefas final : public QAbstractTableModel {
public:
  using QAbstractTableModel::QAbstractTableModel;

  // Takes ownership of the packet. The begin/end reset pair makes attached views drop their
  // indexes and selection before the rows change.
  void Carregar(TDataPacket pTarefas) {
    beginResetModel();
    FTarefas = std::move(pTarefas);
    FIndices.clear();
    // One entry per column, in Colunas order. A negative index marks a field the packet lacks, and
    // data then shows that column empty.
    for (const TColuna& c : Colunas) FIndices.push_back(FTarefas.IndexOf(c.Campo));
    endResetModel();
  }

  // Gives no id for a row outside the packet. This includes the -1 row of an invalid current
  // index, which is what an empty list or no selection gives.
  std::optional<int> IDTarefa(int pLinha) const {
    if (pLinha < 0 || static_cast<size_t>(pLinha) >= FTarefas.RecordCount()) return std::nullopt;
    return FTarefas.Value(static_cast<size_t>(pLinha), "IDTAREFA").AsInteger();
  }

  // Searches row by row and returns the first match, or -1 when the id is no longer listed.
  int Linha(int pIDTarefa) const {
    for (size_t i = 0; i < FTarefas.RecordCount(); ++i)
      if (FTarefas.Value(i, "IDTAREFA").AsInteger() == pIDTarefa) return static_cast<int>(i);
    return -1;
  }

  // The table is flat: a valid parent has no children.
  int rowCount(const QModelIndex& pPai = {}) const override {
    return pPai.isValid() ? 0 : static_cast<int>(FTarefas.RecordCount());
  }
  int columnCount(const QModelIndex& pPai = {}) const override {
    return pPai.isValid() ? 0 : static_cast<int>(std::size(Colunas));
  }

  QVariant data(const QModelIndex& pIndice, int pPapel) const override {
    if (!pIndice.isValid()) return {};
    // Only the code column is right-aligned.
    if (pPapel == Qt::TextAlignmentRole && pIndice.column() == 0)
      return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    if (pPapel != Qt::DisplayRole) return {};
    const int campo = FIndices[static_cast<size_t>(pIndice.column())];
    if (campo < 0) return {};
    const Variant& v =
        FTarefas.Rows[static_cast<size_t>(pIndice.row())][static_cast<size_t>(campo)];
    // A null field shows as empty text rather than as a formatted zero.
    if (v.IsNull()) return QString();
    // A task that never ran has no outcome to show, whatever UTLOK holds.
    if (pIndice.column() == ColunaSucesso && UltimaExecucao(pIndice.row()).IsNull())
      return QString();
    switch (pIndice.column()) {
      case 0: return v.AsInteger();
      // Shows only hours and minutes of the stored date-time.
      case ColunaHora: return Texto(FormatDateTime("hh:nn", v.AsDateTime()));
      case ColunaUltimaExecucao:
        return Texto(FormatDateTime("dd/mm/yyyy hh:nn:ss", v.AsDateTime()));
      default: return Texto(v.AsString());
    }
  }

  QVariant headerData(int pSecao, Qt::Orientation pOrientacao, int pPapel) const override {
    if (pOrientacao != Qt::Horizontal || pPapel != Qt::DisplayRole) return {};
    // pSecao indexes Colunas without a check, so this relies on views asking only for sections
    // below columnCount.
    return QString::fromUtf8(Colunas[static_cast<size_t>(pSecao)].Titulo);
  }

private:
  // Returns a reference to a function-local null Variant when the packet has no UTLEXECUCAO field,
  // so the caller can still test IsNull on a reference that stays valid.
  const Variant& UltimaExecucao(int pLinha) const {
    static const Variant nulo;
    const int campo = FIndices[ColunaUltimaExecucao];
    return campo < 0 ? nulo
                     : FTarefas.Rows[static_cast<size_t>(pLinha)][static_cast<size_t>(campo)];
  }

  TDataPacket FTarefas;
  std::vector<int> FIndices;
};

// The call order matters. The actions must exist before the menus that list them. The grid and the
// panels must exist before MostrarTarefas fills them. The password is asked before the window is
// shown, and Habilitar comes last so that its result applies to actions and menus that already
// exist.
TfFormPrincipal::TfFormPrincipal(TDMConexao& pDM, TDadosPrincipal pDados, IMensagens& pMensagens,
                                 const TSenhaRest& pSenhaRest, QWidget* pParent)
    : QMainWindow(pParent), FDM(pDM), FMensagens(pMensagens) {
  setObjectName(QStringLiteral("fFormPrincipal"));
  setWindowTitle(Caption);

  CriarAcoes();
  CriarMenus();
  CriarGrade();

  auto* barra = statusBar();
  barra->setObjectName(QStringLiteral("StatusBar1"));
  barra->setSizeGripEnabled(false);
  constexpr int larguras[3] = {100, 100, 50};
  for (int i = 0; i < 3; ++i) {
    // The first two panels, the counts, are fixed at 100 pixels. The third, the company, has
    // stretch factor 1 and takes the rest of the bar.
    Paineis[i] = new QLabel(barra);
    Paineis[i]->setObjectName(QStringLiteral("Painel%1").arg(i));
    Paineis[i]->setMinimumWidth(larguras[i]);
    if (i < 2) Paineis[i]->setFixedWidth(larguras[i]);
    barra->addWidget(Paineis[i], i == 2 ? 1 : 0);
  }
  // This handler runs on a run's thread while Mutex is held. It therefore posts the close to the
  // window's thread with a queued call instead of calling close() directly. A direct close would
  // lock the same non-recursive mutex again in closeEvent. The window closes only if a close was
  // already asked for.
  FExecucoes->AoTerminarTodas = [this] {
    QMetaObject::invokeMethod(
        this,
        [this] {
          if (FFechando) close();
        },
        Qt::QueuedConnection);
  };

  // The client area excludes the menu bar.
  resize(835, 531 + menuBar()->sizeHint().height());
  // Centres the window in the screen's available area. screen() can be null, and then the window
  // stays where it is.
  if (QScreen* tela = screen()) move(tela->availableGeometry().center() - rect().center());

  MostrarTarefas(std::move(pDados.Tarefas), pDados.Ativas, pDados.Inativas);
  Paineis[2]->setText(Texto(pDados.Empresa));
  // Must come after MostrarTarefas, because it measures the columns that MostrarTarefas has just
  // sized.
  AlargarParaAsColunas();

  // Editing is enabled only for the REST user whose password was accepted. Any other start leaves
  // the edit actions and the Integrações menu disabled.
  bool edicao = false;
  if (FDM.UsuarioRest()) {
    PedirSenhaRest(pSenhaRest);
    edicao = !FSenhaRecusada;
  }
  Habilitar(edicao);
}

// Blocks until every run has ended. It then clears AoTerminarTodas under the lock, so a run's end
// handler, which keeps the shared state alive, can no longer reach this window.
TfFormPrincipal::~TfFormPrincipal() {
  AguardarExecucoes();
  std::lock_guard lock(FExecucoes->Mutex);
  FExecucoes->AoTerminarTodas = nullptr;
}

void TfFormPrincipal::CriarAcoes() {
  // Every action gets its hint as both tool tip and status tip. An empty hint is what CriarAcoes
  // later uses to pick the buttons that need TSemDica.
  const auto criar = [this](const char* pNome, const char* pCaption, const char* pDica,
                            const QIcon& pImagem) {
    auto* acao = new QAction(pImagem, QString::fromUtf8(pCaption), this);
    acao->setObjectName(QString::fromUtf8(pNome));
    acao->setToolTip(QString::fromUtf8(pDica));
    acao->setStatusTip(QString::fromUtf8(pDica));
    return acao;
  };
  // The style's own pictures, with disabled forms that look it.
  const auto padrao = [this](QStyle::StandardPixmap pImagem) {
    return ComFiguraDesabilitada(style()->standardIcon(pImagem));
  };
  acNovaTarefa = criar("acNovaTarefa", "Nova", "", FiguraBarra(TFiguraBarra::Nova));
  acEditaTarefa =
      criar("acEditaTarefa", "Editar", "Editar Tarefa", FiguraBarra(TFiguraBarra::Editar));
  acCopiarTarefa =
      criar("acCopiarTarefa", "Copiar", "Copiar uma tarefa", FiguraBarra(TFiguraBarra::Copiar));
  acExcluirTarefa =
      criar("acExcluirTarefa", "Excluir", "Exluir uma Tarefa", FiguraBarra(TFiguraBarra::Excluir));
  acLog =
      criar("acLog", "Logs", "Visualizar Logs da Tarefa", padrao(QStyle::SP_FileDialogInfoView));
  acReflesh = criar("acReflesh", "Atualizar", "Atualizar", padrao(QStyle::SP_BrowserReload));
  acParametroLojas =
      criar("acParametroLojas", "Parametros", "", padrao(QStyle::SP_FileDialogListView));
  acExecutar = criar("acExecutar", "", "Executar tarefa selecionada", padrao(QStyle::SP_MediaPlay));
  ParametrosporOperao1 = new QAction(QStringLiteral("Parametros por Operação"), this);
  ParametrosporOperao1->setObjectName(QStringLiteral("ParametrosporOperao1"));

  // Connects a parameterless member handler so that it always runs inside Proteger for its own
  // action.
  const auto ligar = [this](QAction* pAcao, void (TfFormPrincipal::*pManipulador)()) {
    connect(pAcao, &QAction::triggered, this,
            [this, pAcao, pManipulador] { Proteger(pAcao, [&] { (this->*pManipulador)(); }); });
  };
  ligar(acNovaTarefa, &TfFormPrincipal::NovaTarefa);
  // Edit and copy share EditaTarefa with a flag, so they cannot use ligar, which only takes
  // handlers with no arguments.
  connect(acEditaTarefa, &QAction::triggered, this,
          [this] { Proteger(acEditaTarefa, [this] { EditaTarefa(false); }); });
  connect(acCopiarTarefa, &QAction::triggered, this,
          [this] { Proteger(acCopiarTarefa, [this] { EditaTarefa(true); }); });
  ligar(acExcluirTarefa, &TfFormPrincipal::ExcluirTarefa);
  ligar(acLog, &TfFormPrincipal::Log);
  ligar(acReflesh, &TfFormPrincipal::BuscarDados);
  ligar(acExecutar, &TfFormPrincipal::Executar);
  connect(acParametroLojas, &QAction::triggered, this, [this] {
    Proteger(acParametroLojas, [this] {
      // The editor is modal and lives on the stack, so it is destroyed as soon as exec returns.
      TfParametroLoja editor(FDM.ConnectionLojaVirtual(), FMensagens, this);
      editor.exec();
    });
  });
  connect(ParametrosporOperao1, &QAction::triggered, this, [this] {
    Proteger(ParametrosporOperao1, [this] {
      TfParametroOperacao editor(FDM.ConnectionLojaVirtual(), FMensagens, this);
      editor.exec();
    });
  });

  auto* barra = addToolBar(QStringLiteral("Tarefas"));
  barra->setObjectName(QStringLiteral("ToolBar1"));
  barra->setMovable(false);
  barra->setToolButtonStyle(Qt::ToolButtonIconOnly);
  auto* semDica = new TSemDica(this);
  for (QAction* acao : {acNovaTarefa, acCopiarTarefa, acEditaTarefa, acExcluirTarefa, acLog,
                        acReflesh, acExecutar}) {
    barra->addAction(acao);
    // Of the actions placed on the bar, only acNovaTarefa has an empty hint. Its icon-only button
    // would otherwise show the caption "Nova" as a tool tip.
    if (acao->statusTip().isEmpty()) barra->widgetForAction(acao)->installEventFilter(semDica);
  }
}

void TfFormPrincipal::CriarMenus() {
  // A menu entry with a caption of its own that stands for an action.
  const auto entrada = [this](QMenu* pMenu, QAction* pAcao, const QString& pCaption) {
    auto* item = pMenu->addAction(pCaption, pAcao, &QAction::trigger);
    item->setEnabled(pAcao->isEnabled());
    connect(pAcao, &QAction::enabledChanged, item, &QAction::setEnabled);
  };
  Tarefas1 = menuBar()->addMenu(QStringLiteral("Tarefas"));
  Tarefas1->setObjectName(QStringLiteral("Tarefas1"));
  Tarefas1->addAction(acNovaTarefa);
  Tarefas1->addSeparator();
  Tarefas1->addAction(acEditaTarefa);
  Tarefas1->addAction(acExcluirTarefa);
  Tarefas1->addSeparator();
  entrada(Tarefas1, acLog, QStringLiteral("Visualizar Logs"));

  Integracoes1 = menuBar()->addMenu(QStringLiteral("Integrações"));
  Integracoes1->setObjectName(QStringLiteral("Integracoes1"));
  entrada(Integracoes1, acParametroLojas, QStringLiteral("Parametros por Loja"));
  Integracoes1->addSeparator();
  // This action goes in directly, so its own caption is the menu text. It becomes unusable
  // together with the whole Integrações menu that Habilitar disables.
  Integracoes1->addAction(ParametrosporOperao1);
}

void TfFormPrincipal::CriarGrade() {
  FModelo = new TModeloTarefas(this);
  DBGrid1 = new QTableView(this);
  DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
  DBGrid1->setModel(FModelo);
  DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  DBGrid1->verticalHeader()->hide();
  DBGrid1->setWordWrap(false);
  setCentralWidget(DBGrid1);
}

void TfFormPrincipal::PedirSenhaRest(const TSenhaRest& pSenhaRest) {
  // FSenhaRecusada becomes true when the dialog is cancelled or when Confere rejects the typed
  // text.
  TfPedirSenha dialogo;  // centred on the screen: the window is not shown yet
  dialogo.exec();
  FSenhaRecusada = !(dialogo.OK && pSenhaRest.Confere(dialogo.edtSenha->text().toStdString()));
}

void TfFormPrincipal::Habilitar(bool pEdicao) {
  // acLog, acReflesh and acExecutar are left as they are, so refresh, logs and run now work in
  // either mode.
  Integracoes1->setEnabled(pEdicao);
  for (QAction* acao : {acNovaTarefa, acEditaTarefa, acExcluirTarefa, acCopiarTarefa})
    acao->setEnabled(pEdicao);
}

std::optional<int> TfFormPrincipal::IDTarefaAtual() const {
  return FModelo->IDTarefa(DBGrid1->currentIndex().row());
}

void TfFormPrincipal::BuscarDados() {
  // The current task's id is saved first, because the reload resets the model and MostrarTarefas
  // puts the grid on row 0. Example: task 7 is at row 3, and another task is deleted elsewhere, so
  // after the reload task 7 is found at row 2 and made current there. If task 7 is gone, the grid
  // stays on row 0.
  const std::optional<int> atual = IDTarefaAtual();
  int ativas = 0, inativas = 0;
  TDataPacket tarefas = BuscarTarefas(FDM, ativas, inativas);
  MostrarTarefas(std::move(tarefas), ativas, inativas);
  if (atual) {
    const int linha = FModelo->Linha(*atual);
    if (linha >= 0) DBGrid1->setCurrentIndex(FModelo->index(linha, 0));
  }
}

void TfFormPrincipal::MostrarTarefas(TDataPacket pTarefas, int pAtivas, int pInativas) {
  FModelo->Carregar(std::move(pTarefas));
  // A reset model gives the header its default widths back. The given widths are where the
  // columns start: a title or a value that needs more gets it.
  for (int i = 0; i < static_cast<int>(std::size(Colunas)); ++i) {
    // The grid fits each column to its contents and then keeps the larger of that width and the
    // starting width. Example: Código starts at 47 and its values need 60, so the column is 60; if
    // they need 30, it stays 47.
    DBGrid1->resizeColumnToContents(i);
    DBGrid1->setColumnWidth(
        i, std::max(Colunas[static_cast<size_t>(i)].Largura, DBGrid1->columnWidth(i)));
  }
  // A reopened list stands on its first row.
  if (FModelo->rowCount() > 0) DBGrid1->setCurrentIndex(FModelo->index(0, 0));
  Paineis[0]->setText(QStringLiteral("Ativas: %1").arg(pAtivas));
  Paineis[1]->setText(QStringLiteral("Inativas: %1").arg(pInativas));
}

void TfFormPrincipal::AlargarParaAsColunas() {
  // The columns as wide as their titles and values may not fit 835 pixels: the window opens
  // wide enough for all of them, within the screen, so that no title starts cut.
  const int colunas = DBGrid1->horizontalHeader()->length() + 2 * DBGrid1->frameWidth() +
                      DBGrid1->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, DBGrid1);
  QScreen* tela = screen();
  // The window never shrinks and never grows past the screen. Example: the window is 835 wide and
  // the columns need 900 on a 1280-wide screen, giving 900. If the columns need 1500, the result
  // is 1280. If they need 700, the width stays 835 and the function returns without moving the
  // window.
  const int largura =
      std::max(width(), tela ? std::min(colunas, tela->availableGeometry().width()) : colunas);
  if (largura == width()) return;
  resize(largura, height());
  if (tela) move(tela->availableGeometry().center() - rect().center());
}

void TfFormPrincipal::Proteger(QAction* pAcao, const std::function<void()>& pManipulador) {
  // The action's previous state is saved and restored instead of being forced back on. An action
  // that Habilitar disabled therefore stays disabled. While a modal dialog inside the handler is
  // open, the action cannot be triggered again.
  const bool habilitada = pAcao->isEnabled();
  pAcao->setEnabled(false);
  try {
    pManipulador();
  } catch (const std::exception& e) {
    FMensagens.Erro(this, TituloErro, Texto(e.what()));
  } catch (...) {
    // Anything thrown that is not a std::exception still ends in a message instead of escaping the
    // slot.
    FMensagens.Erro(this, TituloErro, QStringLiteral("Erro desconhecido"));
  }
  pAcao->setEnabled(habilitada);
}

void TfFormPrincipal::NovaTarefa() {
  TTarefa tarefa(&FDM.ConnectionLojaVirtual(), &FDM.ConnectionVORN());
  MostrarEditorTarefa(tarefa);
  // The list is read again whether the editor saved or was cancelled.
  BuscarDados();
}

bool TfFormPrincipal::CarregarAtual(int pIDTarefa, TTarefa& pTarefa) {
  if (pTarefa.Load(pIDTarefa)) return true;
  FMensagens.Informar(this, TituloAtencao, MsgTarefaSumiu(pIDTarefa));
  BuscarDados();
  return false;
}

void TfFormPrincipal::EditaTarefa(bool pCopia) {
  const std::optional<int> id = IDTarefaAtual();
  if (!id) return;
  TTarefa tarefa(&FDM.ConnectionLojaVirtual(), &FDM.ConnectionVORN());
  if (!CarregarAtual(*id, tarefa)) return;
  // Copying only changes the loaded object. The original task's row is not touched here.
  if (pCopia) {
    // The copy is a new task: the settings, none of the original's runs.
    tarefa.SetID(0);
    tarefa.SetUltimaExecucao({});
    tarefa.SetULtimaOK(false);
    tarefa.SetUTLEXECUCAO_OK({});
  }
  MostrarEditorTarefa(tarefa);
  BuscarDados();
}

void TfFormPrincipal::ExcluirTarefa() {
  const std::optional<int> id = IDTarefaAtual();
  if (!id) return;
  TTarefa tarefa(&FDM.ConnectionLojaVirtual(), &FDM.ConnectionVORN());
  // Gone since the last refresh: deleting the unloaded object would hit task 0.
  if (!CarregarAtual(*id, tarefa)) return;
  // The task is loaded before the question, so the user is never asked about a task that no longer
  // exists.
  if (!FMensagens.Perguntar(this, TituloAtencao, QStringLiteral("Confirma a Exclusão da Tarefa?")))
    return;
  tarefa.Delete();
  BuscarDados();
}

void TfFormPrincipal::Executar() {
  const std::optional<int> id = IDTarefaAtual();
  if (!id) return;
  // A run of a task gone since the list was read would fail where nobody looks; read again
  // after the question too, which may have stayed open a while.
  TTarefa tarefa(&FDM.ConnectionLojaVirtual(), &FDM.ConnectionVORN());
  if (!CarregarAtual(*id, tarefa)) return;
  if (!FMensagens.Perguntar(this, TituloAtencao,
                            QStringLiteral("Confirma a execução desta tarefa agora?")))
    return;
  if (!CarregarAtual(*id, tarefa)) return;
  // The end handler is set before Start, so a run that ends at once still finds it.
  TExecuteTask* run =
      TExecuteTask::Create(true, *id, FDM.ConnectionLojaVirtual(), FDM.ConnectionVORN());
  // The handler captures its own shared_ptr, so the counters outlive the window if a run ends
  // after it.
  std::shared_ptr<TExecucoes> execucoes = FExecucoes;
  // Each run's end lowers the count and wakes AguardarExecucoes. At zero, it calls AoTerminarTodas
  // while still holding the lock, which the destructor relies on when it clears that function
  // under the same lock.
  run->SetOnTerminate([execucoes] {
    std::lock_guard lock(execucoes->Mutex);
    --execucoes->Ativas;
    execucoes->Fim.notify_all();
    if (execucoes->Ativas == 0 && execucoes->AoTerminarTodas) execucoes->AoTerminarTodas();
  });
  {
    // The count rises before Start, so a thread that ends at once cannot take Ativas below zero
    // and skip AoTerminarTodas.
    std::lock_guard lock(execucoes->Mutex);
    ++execucoes->Ativas;
  }
  try {
    run->Start();
  } catch (...) {
    std::lock_guard lock(execucoes->Mutex);
    --execucoes->Ativas;
    throw;
  }
}

void TfFormPrincipal::Log() {
  const std::optional<int> id = IDTarefaAtual();
  if (!id) return;
  TfExibeLog viewer(FDM.ConnectionLojaVirtual(), *id, FMensagens, nullptr, this);
  // The viewer is shown only when its model has rows for the task. Otherwise a message is shown
  // instead.
  if (viewer.Modelo()->rowCount() > 0)
    viewer.exec();
  else
    FMensagens.Informar(this, TituloAtencao, QStringLiteral("Não existe log desta tarefa"));
}

void TfFormPrincipal::MostrarEditorTarefa(TTarefa& pTarefa) {
  TfEditTarefa editor(pTarefa, FMensagens, this);
  editor.exec();
}

int TfFormPrincipal::ExecucoesEmAndamento() const {
  std::lock_guard lock(FExecucoes->Mutex);
  return FExecucoes->Ativas;
}

void TfFormPrincipal::AguardarExecucoes() {
  std::unique_lock lock(FExecucoes->Mutex);
  // The predicate guards against spurious wake-ups. This blocks the calling (window) thread until
  // Ativas is 0.
  FExecucoes->Fim.wait(lock, [this] { return FExecucoes->Ativas == 0; });
}

bool TfFormPrincipal::event(QEvent* pEvento) {
  // A status tip would take the place of the panels while the pointer is over a tool button
  // or a menu entry; the hints show as tool tips.
  if (pEvento->type() == QEvent::StatusTip) {
    pEvento->accept();
    return true;
  }
  return QMainWindow::event(pEvento);
}

void TfFormPrincipal::closeEvent(QCloseEvent* pEvent) {
  // The runs borrow the data module's connections, which end with the window: it closes
  // itself once the last run ended, and until then says so, starts none and keeps painting.
  if (ExecucoesEmAndamento() > 0) {
    // FFechando lets the last run's end handler close the window. A second close attempt while
    // waiting just repeats this branch.
    FFechando = true;
    acExecutar->setEnabled(false);
    statusBar()->showMessage(MsgAguardando);
    pEvent->ignore();
    return;
  }
  QMainWindow::closeEvent(pEvent);
}
