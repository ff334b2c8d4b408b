// The main window on real test databases, under the offscreen platform; its boxes are
// answered by a script. The REST password is typed into the real password dialog.

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "app/uDadosPrincipal.h"
#include "data/uDBCommand.h"
#include "data/uDMConexao.h"
#include "operations/uOpEnviaArquivoFTP.h"
#include "tasks/uTarefa.h"
#include "uJanelaTeste.h"
#include "uPixels.h"
#include "ui/uEditTarefa.h"
#include "ui/uExibeLog.h"
#include "ui/uFormPrincipal.h"
#include "ui/uPedirSenha.h"

namespace {

// Drives the main window (TfFormPrincipal) against two fresh test databases per test function, one
// for the ERP and one for integration: init builds both, writes a program folder whose ini names
// them, and registers operation 7 as TOpEspera, which blocks on a shared gate. Abrir then builds
// the window, typing the REST password into its modal dialog through a zero-delay timer. Message
// boxes go to the scripted `caixas`: Respostas supplies the answers, Caixas records each box, and
// DuranteCaixa runs while one is open. cleanup opens the gate before anything is torn down, so a
// run blocked at the gate cannot keep the window waiting. processo instead runs the worker
// executable as a separate process and reads its merged output.
constexpr int Espera = 60000;  // ms; only bounds a wait for a background run

// A fiscal-document database that the test server does not have.
const QString BancoFiscalAusente = QStringLiteral("/nao/existe/varnholt-fiscal.fdb");

// How the password dialog is left.
enum class TFim { Enter, Botao, Esc };

// Operation 7 held at a gate until the test opens it.
struct TPortao {
  // Guards Aberto and Entradas, which the test thread and the background run's thread both touch.
  std::mutex Mutex;
  // Notified by Abrir; the waiter in TOpEspera::Executar re-checks Aberto, so a spurious wake-up
  // does not let a run through.
  std::condition_variable Mudou;
  // Only ever goes from false to true; after that every Executar passes the gate at once,
  // including runs started later.
  bool Aberto = false;
  // Number of Executar calls that have reached the gate; Dentro() == 1 tells the test that exactly
  // one run is inside and held.
  int Entradas = 0;

  // Sets the flag under the lock before notifying, so a run that is about to wait cannot miss the
  // change; notify_all releases every held run.
  void Abrir() {
    std::lock_guard lock(Mutex);
    Aberto = true;
    Mudou.notify_all();
  }
  // Read under the lock because a run thread increments the counter.
  int Dentro() {
    std::lock_guard lock(Mutex);
    return Entradas;
  }
};

// Derives from the FTP send operation so it can be registered under that operation's name;
// Executar performs no transfer, it only counts itself in and waits for the gate.
class TOpEspera final : public TOpEnviaArquivoFTP {
public:
  // Shares ownership of the gate, so the gate lives as long as any run that holds it, even after
  // init has given the fixture a new one.
  TOpEspera(TDBConnection& pLoja, std::shared_ptr<TPortao> pPortao)
      : TOpEnviaArquivoFTP(pLoja, TSemParametros{}), FPortao(std::move(pPortao)) {}
  // The increment happens under the same lock as the wait, so once Dentro() reports it, the run is
  // blocked until Abrir; the int argument is ignored.
  void Executar(int) override {
    std::unique_lock lock(FPortao->Mutex);
    ++FPortao->Entradas;
    FPortao->Mudou.wait(lock, [this] { return FPortao->Aberto; });
  }

private:
  std::shared_ptr<TPortao> FPortao;
};

// Turns actions into their texts, with a separator as "-", so a menu's whole layout compares as
// one list; for example Nova, separator, Editar gives {"Nova", "-", "Editar"}.
QStringList Textos(const QList<QAction*>& pAcoes) {
  QStringList t;
  for (QAction* a : pAcoes) t << (a->isSeparator() ? QStringLiteral("-") : a->text());
  return t;
}

}  // namespace

// Needed so TFim can be a QTest data column and be read back with QFETCH in modos.
Q_DECLARE_METATYPE(TFim)

class TestFormPrincipal : public QObject {
  Q_OBJECT

private slots:
  // Closing the form (fecharAguardaExecucoes) or a dialog must not end the application while later
  // tests still need the event loop.
  void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
  // Runs before every test function and before every data row, so each row gets new databases, a
  // new folder and a new gate.
  void init();
  // Runs after each row even when a check failed; see the order kept there.
  void cleanup();

  // Window title, size, toolbar order, menus, grid columns and read-only cells.
  void aparencia();
  void acoes_data();
  void acoes();
  void modos_data();
  void modos();
  void listaETotais();
  void listaVaziaNadaFaz();
  void atualizarMantemTarefaAtual();
  void excluir_data();
  void excluir();
  void acaoEmTarefaQueJaSumiu_data();
  void acaoEmTarefaQueJaSumiu();
  void editarTarefaQueSumiuNaoAVolta();
  void logs_data();
  void logs();
  void editoresDeParametros_data();
  void editoresDeParametros();
  void editorDeTarefas_data();
  void editorDeTarefas();
  void errosVaoParaCaixa_data();
  void errosVaoParaCaixa();
  void executarPerguntaAntes();
  void executarDuasVezesAMesmaTarefa();
  void fecharAguardaExecucoes();
  void paineisFicamComAsDicas();
  void barraMostraOEstado();
  void gradeMostraTudo();
  void processo_data();
  void processo();

private:
  // The window as the start-up makes it; in REST-user mode the dialog gets pSenha.
  void Abrir(bool pRest, const QString& pSenha = QString::fromLatin1(SenhaDeTeste),
             TFim pFim = TFim::Enter);
  // Looks the action up by objectName; qFatal stops the whole run instead of letting a misspelled
  // name crash on null later.
  QAction* Acao(const char* pNome) const {
    auto* a = form->findChild<QAction*>(QString::fromLatin1(pNome));
    if (!a) qFatal("no action %s", pNome);
    return a;
  }
  // Makes the row whose column 0 equals the id current; fails the test if no row matches.
  void Selecionar(int pIDTarefa);
  // The task's LOGTAREFA rows as one string; see the definition for the format.
  std::string Log(int pIDTarefa);
  // The action's tool button as drawn now.
  QImage Botao(QAction* pAcao) const {
    // grab() renders the button in its current enabled state, which is what Vivos and
    // barraMostraOEstado measure.
    auto* barra = form->findChild<QToolBar*>(QStringLiteral("ToolBar1"));
    return barra->widgetForAction(pAcao)->grab().toImage();
  }
  // Its strong pixels (colour or dark).
  int Vivos(QAction* pAcao) const { return PixelsVivos(Botao(pAcao)); }
  // Opens a new connection to the integration database on each call and reads the single value as
  // an integer.
  int Contar(const std::string& pSQL) { return ScalarOf(*loja->Connect(), pSQL).AsInteger(); }

  // Created anew in init for each row and destroyed last in cleanup, after everything that uses
  // them.
  std::unique_ptr<TTestDatabase> erp, loja;
  // The program folder, named after the test function, that holds Connection.INI; the form, the
  // connection module and the worker process read it.
  std::unique_ptr<TPastaPrograma> pasta;
  // Built from the folder after the ini is written; the global DMConexao points at it while it
  // lives.
  std::unique_ptr<TDMConexao> dm;
  // Reset in init, so answers and recorded boxes never carry over from one row to the next.
  TMensagensRoteiro caixas;
  // Created only by Abrir; destroyed in cleanup before the substitution, the connection module and
  // the databases it uses.
  std::unique_ptr<TfFormPrincipal> form;
  // A fresh gate per row; the substitution lambda captures this exact pointer.
  std::shared_ptr<TPortao> portao;
  // Kept in an optional so cleanup can drop it explicitly, after the form and before the
  // connection module.
  std::optional<TRegistroOperacoes::TSubstituicao> op7;
};

// Order matters: databases first, then the folder and its ini naming them, then the gate and the
// substitution that captures it, and only then the connection module, which reads the folder.
void TestFormPrincipal::init() {
  erp = std::make_unique<TTestDatabase>(std::initializer_list<TTestSchema>{TTestSchema::Erp});
  loja =
      std::make_unique<TTestDatabase>(std::initializer_list<TTestSchema>{TTestSchema::Integration});
  // currentTestFunction gives every test function its own folder.
  pasta = std::make_unique<TPastaPrograma>(QTest::currentTestFunction());
  pasta->EscreverIni(*erp, *loja);
  caixas = {};
  portao = std::make_shared<TPortao>();
  // The factory captures the shared gate by value, so every operation 7 the window creates during
  // this row waits on this row's gate.
  op7.emplace(RegistroOperacoes().Substituir(
      7, "TOpEnviaArquivoFTP", [p = portao](TDBConnection&, TDBConnection& pLoja) -> IOperacaoPtr {
        return std::make_shared<TOpEspera>(pLoja, p);
      }));
  // Needs the ini that EscreverIni just wrote, so it cannot move above it.
  dm = std::make_unique<TDMConexao>(pasta->Pasta().string());
  DMConexao = dm.get();
}

// Teardown runs in reverse order of what depends on what: gate, window, substitution, global
// pointer, connection module, folder, databases.
void TestFormPrincipal::cleanup() {
  portao->Abrir();  // a failed check must not leave a run, and so the window, waiting
  // Goes before op7 and dm so no window (or run it owns) outlives the operation registration or
  // the connection module.
  form.reset();
  op7.reset();
  // Cleared before dm is freed so the global never points at a destroyed object.
  DMConexao = nullptr;
  dm.reset();
  pasta.reset();
  loja.reset();
  erp.reset();
}

// Sets REST mode before the form exists, because the form's construction decides whether to ask
// for the password.
void TestFormPrincipal::Abrir(bool pRest, const QString& pSenha, TFim pFim) {
  dm->SetUsuarioRest(pRest);
  if (pRest) {
    // A zero-delay timer fires only once events are processed, which happens inside the password
    // dialog's modal loop during the form's construction; the values are captured by copy because
    // the lambda runs later.
    QTimer::singleShot(0, qApp, [pSenha, pFim] {
      auto* dialogo = qobject_cast<TfPedirSenha*>(QApplication::activeModalWidget());
      if (!dialogo) qFatal("the password dialog is not showing");
      // An empty pSenha types nothing, so the dialog is confirmed with an empty field.
      QTest::keyClicks(dialogo->edtSenha, pSenha);
      // Enter, a click on OK and Esc are the three ways the dialog can end; modos checks each one.
      switch (pFim) {
        case TFim::Enter: QTest::keyClick(dialogo->edtSenha, Qt::Key_Return); break;
        case TFim::Botao: QTest::mouseClick(dialogo->btnOk, Qt::LeftButton); break;
        case TFim::Esc: QTest::keyClick(dialogo->edtSenha, Qt::Key_Escape); break;
      }
      // A dialog still open here would hang the test.
      if (dialogo->isVisible()) dialogo->reject();
    });
  }
  // The window gets the connection module, the main data loaded from it, the scripted boxes, and
  // the REST password read from the folder's ini.
  form = std::make_unique<TfFormPrincipal>(*dm, CarregarDadosPrincipal(*dm), caixas,
                                           TSenhaRest::Carregar(pasta->Pasta().string()));
}

// Linear search over the model rows; with SelectRows, setting column 2 current selects the whole
// row.
void TestFormPrincipal::Selecionar(int pIDTarefa) {
  QAbstractItemModel* m = form->DBGrid1->model();
  for (int r = 0; r < m->rowCount(); ++r)
    if (m->index(r, 0).data().toInt() == pIDTarefa) {
      form->DBGrid1->setCurrentIndex(m->index(r, 2));
      return;
    }
  // QFAIL records the failure and returns only from this helper; the calling test goes on with no
  // row selected.
  QFAIL("task not listed");
}

// Rows come in IDLOG order, each as OK:MENSAGEM joined by "|", so ('S','Inicio') then
// ('S','Fim...') gives "S:Inicio|S:Fim..."; a task with no log gives an empty string.
std::string TestFormPrincipal::Log(int pIDTarefa) {
  auto c = loja->Connect();
  ICommandPtr cmd = c->CreateCommand();
  cmd->SetCommandText("select OK, MENSAGEM from LOGTAREFA where IDTAREFA = :ID order by IDLOG");
  cmd->SetParam("ID", pIDTarefa);
  std::string out;
  for (const auto& row : cmd->ExecuteReader().Rows)
    out += (out.empty() ? "" : "|") + row[0].AsString() + ":" + row[1].AsString();
  return out;
}

// Non-REST mode; the layout checks do not depend on editing rights.
void TestFormPrincipal::aparencia() {
  Abrir(false);
  QCOMPARE(form->windowTitle(), QStringLiteral("Varnholt v06.42 - 20/02/2026"));
  QCOMPARE(form->width(), 835);
  // The menu bar's own height is taken off, so only the window's client area is compared.
  QCOMPARE(form->height() - form->menuBar()->sizeHint().height(), 531);

  auto* barra = form->findChild<QToolBar*>(QStringLiteral("ToolBar1"));
  QVERIFY(barra);
  QCOMPARE(barra->toolButtonStyle(), Qt::ToolButtonIconOnly);
  const QList<QAction*> ordem{form->acNovaTarefa,    form->acCopiarTarefa, form->acEditaTarefa,
                              form->acExcluirTarefa, form->acLog,          form->acReflesh,
                              form->acExecutar};
  // Compares pointers in order: the toolbar holds exactly these seven actions in this order, with
  // no separators between them.
  QCOMPARE(barra->actions(), ordem);
  for (QAction* a : ordem) QVERIFY(!a->icon().isNull());

  QCOMPARE(Textos(form->menuBar()->actions()),
           (QStringList{QStringLiteral("Tarefas"), QStringLiteral("Integrações")}));
  QCOMPARE(Textos(form->Tarefas1->actions()),
           (QStringList{"Nova", "-", "Editar", "Excluir", "-", "Visualizar Logs"}));
  QCOMPARE(Textos(form->Integracoes1->actions()),
           (QStringList{"Parametros por Loja", "-", QStringLiteral("Parametros por Operação")}));

  const QStringList titulos{
      QStringLiteral("Código"),          "Loja",
      QStringLiteral("Operação"),        QStringLiteral("Executar ás"),
      QStringLiteral("Última Execução"), QStringLiteral("Sucesso na última Vez")};
  // Minimum widths per column, checked below against the actual widths.
  const int larguras[] = {47, 124, 248, 80, 155, 131};
  QTableView* grade = form->DBGrid1;
  QCOMPARE(grade->model()->columnCount(), titulos.size());
  for (int i = 0; i < titulos.size(); ++i) {
    QCOMPARE(grade->model()->headerData(i, Qt::Horizontal).toString(), titulos[i]);
    // The given widths are where the columns start; a title that needs more gets it.
    QVERIFY2(grade->columnWidth(i) >= larguras[i], qPrintable(titulos[i]));
    QVERIFY2(grade->horizontalHeader()->sectionSize(i) >=
                 grade->horizontalHeader()->sectionSizeHint(i),
             qPrintable(titulos[i]));
  }
  QCOMPARE(grade->editTriggers(), QAbstractItemView::NoEditTriggers);
  QCOMPARE(grade->selectionBehavior(), QAbstractItemView::SelectRows);
  // The first two panels have fixed widths; the third only has a minimum.
  QCOMPARE(form->Paineis[0]->width(), 100);
  QCOMPARE(form->Paineis[1]->width(), 100);
  QVERIFY(form->Paineis[2]->minimumWidth() >= 50);

  // The grid is read only: no cell can be edited in place.
  PreencherTarefas(*erp, *loja);
  // The window was opened on an empty list, so BuscarDados re-reads it after the tasks are
  // inserted and there is a cell to check.
  form->BuscarDados();
  const QModelIndex celula = grade->model()->index(0, 1);
  QVERIFY(!(grade->model()->flags(celula) & Qt::ItemIsEditable));
}

// An empty hint means no tool tip is checked for that action.
void TestFormPrincipal::acoes_data() {
  QTest::addColumn<QString>("nome");
  QTest::addColumn<QString>("caption");
  QTest::addColumn<QString>("dica");
  QTest::newRow("nova") << "acNovaTarefa"
                        << "Nova"
                        << "";
  QTest::newRow("editar") << "acEditaTarefa"
                          << "Editar"
                          << "Editar Tarefa";
  QTest::newRow("copiar") << "acCopiarTarefa"
                          << "Copiar"
                          << "Copiar uma tarefa";
  QTest::newRow("excluir") << "acExcluirTarefa"
                           << "Excluir"
                           << "Exluir uma Tarefa";
  QTest::newRow("logs") << "acLog"
                        << "Logs"
                        << "Visualizar Logs da Tarefa";
  QTest::newRow("atualizar") << "acReflesh"
                             << "Atualizar"
                             << "Atualizar";
  QTest::newRow("parametros") << "acParametroLojas"
                              << "Parametros"
                              << "";
  QTest::newRow("executar") << "acExecutar"
                            << ""
                            << "Executar tarefa selecionada";
}

void TestFormPrincipal::acoes() {
  QFETCH(QString, nome);
  QFETCH(QString, caption);
  QFETCH(QString, dica);
  Abrir(false);
  QAction* a = Acao(nome.toLatin1().constData());
  QCOMPARE(a->text(), caption);
  QCOMPARE(a->statusTip(), dica);
  // When no status tip is set, Qt builds the tool tip from the text, so that case is left out of
  // the comparison.
  if (!dica.isEmpty()) QCOMPARE(a->toolTip(), dica);
}

// Editing is granted only in REST mode with the right password confirmed by Enter or OK; a wrong
// password, an empty one or Esc leaves the window read-only, as does non-REST mode.
void TestFormPrincipal::modos_data() {
  QTest::addColumn<bool>("rest");
  QTest::addColumn<QString>("senha");
  QTest::addColumn<TFim>("fim");
  QTest::addColumn<bool>("edicao");
  const QString certa = QString::fromLatin1(SenhaDeTeste);
  QTest::newRow("sem REST") << false << QString() << TFim::Enter << false;
  QTest::newRow("REST, senha certa e Enter") << true << certa << TFim::Enter << true;
  QTest::newRow("REST, senha certa e OK") << true << certa << TFim::Botao << true;
  QTest::newRow("REST, senha errada") << true << "Segredo" << TFim::Enter << false;
  QTest::newRow("REST, senha vazia") << true << "" << TFim::Enter << false;
  QTest::newRow("REST, senha certa e Esc") << true << certa << TFim::Esc << false;
}

void TestFormPrincipal::modos() {
  QFETCH(bool, rest);
  QFETCH(QString, senha);
  QFETCH(TFim, fim);
  QFETCH(bool, edicao);
  PreencherTarefas(*erp, *loja);
  Abrir(rest, senha, fim);

  // The form reports a refusal only when a password was asked for and not accepted.
  QCOMPARE(form->SenhaRecusada(), rest && !edicao);
  for (const char* nome : {"acNovaTarefa", "acEditaTarefa", "acExcluirTarefa", "acCopiarTarefa"})
    QVERIFY2(Acao(nome)->isEnabled() == edicao, nome);
  // Both the menu and its menu-bar entry follow the editing right.
  QCOMPARE(form->Integracoes1->isEnabled(), edicao);
  QCOMPARE(form->Integracoes1->menuAction()->isEnabled(), edicao);
  // Viewing, refreshing and running stay available in every mode.
  for (const char* nome : {"acLog", "acReflesh", "acExecutar"})
    QVERIFY2(Acao(nome)->isEnabled(), nome);

  // The pictures show it: an enabled one in strong colours or dark lines, a disabled one
  // in faint grey.
  form->show();
  // Pixels are counted only after the window is exposed, so the grabbed buttons are drawn.
  QVERIFY(QTest::qWaitForWindowExposed(form.get()));
  for (const char* nome : {"acNovaTarefa", "acCopiarTarefa", "acEditaTarefa", "acExcluirTarefa",
                           "acLog", "acReflesh", "acExecutar"}) {
    const int vivos = Vivos(Acao(nome));
    const bool habilitada = Acao(nome)->isEnabled();
    // At least 20 strong pixels when enabled and at most 2 when disabled; the log message gives
    // the count found.
    QVERIFY2(habilitada ? vivos >= 20 : vivos <= 2,
             qPrintable(QStringLiteral("%1: %2 strong pixels").arg(nome).arg(vivos)));
  }

  // A disabled action does nothing, even when triggered; an enabled Nova opens the editor.
  const auto editores = NoEditor([](TfEditTarefa&) {});
  form->acNovaTarefa->trigger();
  QCoreApplication::processEvents();  // the timer that looks for an editor is spent
  QCOMPARE(*editores, edicao ? 1 : 0);
  // Excluir, when enabled, asks its confirmation (one recorded box); when disabled, triggering it
  // records nothing.
  form->acExcluirTarefa->trigger();
  QCOMPARE(caixas.Caixas.size(), edicao ? size_t{1} : size_t{0});
}

// Checks the panel totals and the values of each grid row.
void TestFormPrincipal::listaETotais() {
  PreencherTarefas(*erp, *loja);
  // Never run, with the 'N' a new task is saved with: nothing to show under success.
  loja->Exec("update TAREFA set UTLOK = 'N' where IDTAREFA = 2");
  Abrir(false);
  // Counts of active and inactive tasks, plus the company name from the ERP database.
  QCOMPARE(form->Paineis[0]->text(), QStringLiteral("Ativas: 2"));
  QCOMPARE(form->Paineis[1]->text(), QStringLiteral("Inativas: 1"));
  QCOMPARE(form->Paineis[2]->text(), QStringLiteral("Empresa: Comercial Andorinha"));

  QAbstractItemModel* m = form->DBGrid1->model();
  QCOMPARE(m->rowCount(), 3);  // task 4 has no store row
  QMap<int, QStringList> linhas;
  for (int r = 0; r < m->rowCount(); ++r) {
    QStringList l;
    for (int c = 0; c < m->columnCount(); ++c) l << m->index(r, c).data().toString();
    // Rows are keyed by id, so the check does not depend on the order the grid sorts them in.
    linhas[l[0].toInt()] = l;
  }
  QCOMPARE(linhas[1], (QStringList{"1", "Loja Zero", QStringLiteral("Sem operação"), "06:05",
                                   "19/02/2026 23:10:09", "S"}));
  QCOMPARE(linhas[2],
           (QStringList{"2", "Loja Dois", QStringLiteral("Sem operação"), "14:30", "", ""}));
  QCOMPARE(linhas[3], (QStringList{"3", "Loja Zero", "Envia arquivos PDF por FTP", "00:15",
                                   "20/02/2026 08:00:00", "N"}));
  // After loading, the first row is current, so a current task exists.
  QVERIFY(form->IDTarefaAtual().has_value());  // the list stands on its first row
}

// No tasks are inserted, so the list is empty; REST mode with the right password keeps every
// action enabled.
void TestFormPrincipal::listaVaziaNadaFaz() {
  Abrir(true);
  QCOMPARE(form->Paineis[0]->text(), QStringLiteral("Ativas: 0"));
  QCOMPARE(form->Paineis[1]->text(), QStringLiteral("Inativas: 0"));
  QVERIFY(!form->IDTarefaAtual());
  // Two yes answers are queued so that any question asked by mistake would go on and show up in
  // the checks below.
  caixas.Respostas = {true, true};
  for (const char* nome :
       {"acEditaTarefa", "acCopiarTarefa", "acExcluirTarefa", "acExecutar", "acLog"})
    Acao(nome)->trigger();
  // With no current task, no action asks, shows, runs or writes anything.
  QCOMPARE(caixas.Caixas.size(), size_t{0});
  QCOMPARE(form->ExecucoesEmAndamento(), 0);
  QCOMPARE(Contar("select count(*) from LOGTAREFA"), 0);
}

// Refreshing re-reads the list but keeps the same task current while it still exists.
void TestFormPrincipal::atualizarMantemTarefaAtual() {
  PreencherTarefas(*erp, *loja);
  Abrir(false);
  Selecionar(3);
  // Adding inactive task 5 and deleting task 1 moves the totals from 2 active and 1 inactive to 1
  // and 2, with the row count still 3.
  loja->Exec("insert into TAREFA (IDTAREFA, IDLOJA, IDOPERACAO, ATIVA) values (5, 0, 30, 'N')");
  loja->Exec("delete from TAREFA where IDTAREFA = 1");
  form->acReflesh->trigger();
  QCOMPARE(form->IDTarefaAtual(), std::optional<int>(3));
  QCOMPARE(form->Paineis[0]->text(), QStringLiteral("Ativas: 1"));
  QCOMPARE(form->Paineis[1]->text(), QStringLiteral("Inativas: 2"));
  QCOMPARE(form->DBGrid1->model()->rowCount(), 3);

  // Once it is gone, the list stands on its first row.
  loja->Exec("delete from TAREFA where IDTAREFA = 3");
  form->acReflesh->trigger();
  QCOMPARE(form->IDTarefaAtual(),
           std::optional<int>(form->DBGrid1->model()->index(0, 0).data().toInt()));
  // Neither refresh shows a box.
  QCOMPARE(caixas.Caixas.size(), size_t{0});
}

void TestFormPrincipal::excluir_data() {
  QTest::addColumn<bool>("sim");
  QTest::newRow("Sim") << true;
  QTest::newRow("Não") << false;
}

// Run once with a yes answer and once with a no answer.
void TestFormPrincipal::excluir() {
  QFETCH(bool, sim);
  PreencherTarefas(*erp, *loja);
  int idLog = 0;
  // IDLOG values 1, 2 and 3 go to tasks 1, 3 and 3, so task 3 has two log rows and task 1 has one.
  for (int id : {1, 3, 3})
    loja->Exec("insert into LOGTAREFA (IDLOG, IDTAREFA, OK, MENSAGEM) values (" +
               std::to_string(++idLog) + ", " + std::to_string(id) + ", 'S', 'Inicio')");
  Abrir(true);
  Selecionar(3);
  bool desabilitadaNaPergunta = false;
  // Runs while the question is open and records whether Excluir was disabled then, which blocks a
  // second trigger during the question.
  caixas.DuranteCaixa = [&] { desabilitadaNaPergunta = !form->acExcluirTarefa->isEnabled(); };
  // A single answer: only one box is expected.
  caixas.Respostas = {sim};
  form->acExcluirTarefa->trigger();

  QCOMPARE(caixas.Caixas.size(), size_t{1});
  QCOMPARE(caixas.Caixas[0].Tipo, QStringLiteral("pergunta"));
  QCOMPARE(caixas.Caixas[0].Titulo, QStringLiteral("ATENÇÃO"));
  QCOMPARE(caixas.Caixas[0].Texto, QStringLiteral("Confirma a Exclusão da Tarefa?"));
  // Disabled during the question and enabled again afterwards.
  QVERIFY(desabilitadaNaPergunta);
  QVERIFY(form->acExcluirTarefa->isEnabled());
  // Yes removes task 3 together with both of its log rows; task 1's log stays either way.
  QCOMPARE(Contar("select count(*) from TAREFA where IDTAREFA = 3"), sim ? 0 : 1);
  QCOMPARE(Contar("select count(*) from LOGTAREFA where IDTAREFA = 3"), sim ? 0 : 2);
  QCOMPARE(Contar("select count(*) from LOGTAREFA where IDTAREFA = 1"), 1);
  // The list is re-read after a deletion: 3 rows become 2.
  QCOMPARE(form->DBGrid1->model()->rowCount(), sim ? 2 : 3);
  QCOMPARE(form->Paineis[0]->text(),
           sim ? QStringLiteral("Ativas: 1") : QStringLiteral("Ativas: 2"));
}

// Each action on a task another connection has deleted; the last row deletes it only while the
// confirmation is open.
void TestFormPrincipal::acaoEmTarefaQueJaSumiu_data() {
  QTest::addColumn<QString>("acao");
  QTest::addColumn<bool>("naPergunta");  // deleted while the confirmation is open
  QTest::newRow("Editar") << "acEditaTarefa" << false;
  QTest::newRow("Copiar") << "acCopiarTarefa" << false;
  QTest::newRow("Excluir") << "acExcluirTarefa" << false;
  QTest::newRow("Executar") << "acExecutar" << false;
  QTest::newRow("Executar, excluída durante a pergunta") << "acExecutar" << true;
}

// Deleted by another connection after the list was read: the action says so, the list is
// read again, and nothing else happens: no editor, no question, no run, nothing written,
// and no other task (task 0 above all, the id of an unloaded task) loses anything.
void TestFormPrincipal::acaoEmTarefaQueJaSumiu() {
  QFETCH(QString, acao);
  QFETCH(bool, naPergunta);
  PreencherTarefas(*erp, *loja);
  // Task 0 gets a real row and a log, so an action that fell back to id 0 would visibly change
  // something.
  loja->Exec("insert into TAREFA (IDTAREFA, IDLOJA, IDOPERACAO, ATIVA) values (0, 0, 30, 'S')");
  loja->Exec("insert into LOGTAREFA (IDLOG, IDTAREFA, OK, MENSAGEM) values (1, 0, 'S', 'Inicio')");
  loja->Exec("insert into LOGTAREFA (IDLOG, IDTAREFA, OK, MENSAGEM) values (2, 3, 'S', 'Inicio')");
  Abrir(true);
  Selecionar(3);
  // Three tasks from PreencherTarefas plus task 0.
  QCOMPARE(form->DBGrid1->model()->rowCount(), 4);
  // The expected table after the deletion: every row as it is now, minus task 3.
  auto tarefas = LinhasTarefa(*loja);
  tarefas.erase(3);
  const auto excluir = [this] { loja->Exec("delete from TAREFA where IDTAREFA = 3"); };
  // The hook clears itself before deleting, so it runs for the first box only; the answer then
  // goes on and finds the task gone.
  if (naPergunta)
    caixas.DuranteCaixa = [&] {
      caixas.DuranteCaixa = nullptr;
      excluir();
    };
  else
    excluir();
  // Yes, so any question is confirmed and the code reaches the point where it finds the task gone.
  caixas.Respostas = {true};
  QAction* a = Acao(acao.toLatin1().constData());
  const auto editores = NoEditor([](TfEditTarefa&) {});
  a->trigger();
  QCoreApplication::processEvents();  // the timer that looks for an editor is spent

  QCOMPARE(*editores, 0);
  QCOMPARE(form->ExecucoesEmAndamento(), 0);
  // Two boxes when the deletion happens during the question (the question, then the notice);
  // otherwise only the notice.
  QCOMPARE(caixas.Caixas.size(), naPergunta ? size_t{2} : size_t{1});
  if (naPergunta) QCOMPARE(caixas.Caixas[0].Tipo, QStringLiteral("pergunta"));
  const auto& caixa = caixas.Caixas.back();
  QCOMPARE(caixa.Tipo, QStringLiteral("informacao"));
  QCOMPARE(caixa.Titulo, QStringLiteral("ATENÇÃO"));
  QCOMPARE(caixa.Texto, QStringLiteral("A tarefa 3 não existe mais (foi excluída depois que a "
                                       "lista foi lida): nada foi feito"));
  // The action is enabled again after the notice.
  QVERIFY(a->isEnabled());
  // Read again: task 3 is no longer listed.
  QCOMPARE(form->DBGrid1->model()->rowCount(), 3);
  QVERIFY(form->IDTarefaAtual() != std::optional<int>(3));
  // No other task row changed, task 0 included.
  QVERIFY(LinhasTarefa(*loja) == tarefas);
  // Deleting a task elsewhere leaves its log rows, so both logs still read as inserted: the action
  // wrote no log.
  QCOMPARE(Log(0), std::string("S:Inicio"));
  QCOMPARE(Log(3), std::string("S:Inicio"));
  // The run writes neither an error file nor the task's own file, so neither may exist.
  QVERIFY(!std::filesystem::exists(pasta->Pasta() / "erroLog.txt"));
  QVERIFY(!std::filesystem::exists(pasta->Pasta() / "Tarefa_3.txt"));
}

// Deleted elsewhere while its editor was open: "OK" says so and the task stays gone, with
// no new task in its place.
void TestFormPrincipal::editarTarefaQueSumiuNaoAVolta() {
  // REST mode is needed so editing is allowed.
  PreencherTarefas(*erp, *loja);
  Abrir(true);
  Selecionar(3);
  std::map<int, TLinhaTarefa> semATarefa;
  // Inside the open editor the task is deleted, the table is snapshotted, and OK is clicked; the
  // editor stays open because the save failed.
  const auto editores = NoEditor([&](TfEditTarefa& pEditor) {
    loja->Exec("delete from TAREFA where IDTAREFA = 3");
    semATarefa = LinhasTarefa(*loja);
    pEditor.BitBtn1->click();
    QVERIFY(pEditor.isVisible());
  });
  // Returns once the editor is closed.
  form->acEditaTarefa->trigger();
  QCOMPARE(*editores, 1);
  QCOMPARE(caixas.Caixas.size(), size_t{1});
  QCOMPARE(caixas.Caixas[0].Texto,
           QStringLiteral("Erro ao Salvar a Tarefa --> A tarefa 3 não existe mais (foi excluída "
                          "depois de aberta): nada foi gravado"));
  // The table equals the snapshot taken after the deletion, so the save inserted no replacement
  // row.
  QVERIFY(LinhasTarefa(*loja) == semATarefa);
  // The list is re-read: task 3 is gone, leaving 2 rows.
  QCOMPARE(form->DBGrid1->model()->rowCount(), 2);
}

void TestFormPrincipal::logs_data() {
  QTest::addColumn<bool>("comLog");
  QTest::newRow("sem log") << false;
  QTest::newRow("com log") << true;
}

// Only task 1 gets a log row, so selecting task 2 tests the no-log path.
void TestFormPrincipal::logs() {
  QFETCH(bool, comLog);
  PreencherTarefas(*erp, *loja);
  loja->Exec("insert into LOGTAREFA (IDLOG, IDTAREFA, OK, MENSAGEM) values (1, 1, 'S', 'Inicio')");
  Abrir(false);
  Selecionar(comLog ? 1 : 2);
  // The viewer, when it shows, is left with Esc.
  auto visto = std::make_shared<QString>();
  // acLog blocks inside the viewer's modal loop, so a timer polls every 10 ms for the viewer; it
  // stops itself on the first hit and closes the viewer with Esc.
  QTimer espera;
  espera.setInterval(10);
  connect(&espera, &QTimer::timeout, [visto, &espera] {
    auto* viewer = qobject_cast<TfExibeLog*>(QApplication::activeModalWidget());
    if (!viewer) return;
    espera.stop();
    *visto = viewer->windowTitle();
    QTest::keyClick(viewer, Qt::Key_Escape);
  });
  // Started only when a viewer is expected; otherwise it would keep polling to no purpose.
  if (comLog) espera.start();
  form->acLog->trigger();
  // Stopped after the trigger returns, so it cannot fire during the checks that follow or during a
  // later test.
  espera.stop();
  if (comLog) {
    QCOMPARE(*visto, QStringLiteral("Logs da Tarefa Nº 1"));
    QVERIFY2(caixas.Caixas.empty(), qPrintable(caixas.Textos()));
    QVERIFY(!QApplication::activeModalWidget());
    // Once closed, the viewer is not kept as a child of the form.
    QVERIFY(form->findChildren<TfExibeLog*>().isEmpty());
    return;
  }
  QVERIFY(visto->isEmpty());
  QCOMPARE(caixas.Caixas.size(), size_t{1});
  QCOMPARE(caixas.Caixas[0].Tipo, QStringLiteral("informacao"));
  QCOMPARE(caixas.Caixas[0].Titulo, QStringLiteral("ATENÇÃO"));
  QCOMPARE(caixas.Caixas[0].Texto, QStringLiteral("Não existe log desta tarefa"));
}

void TestFormPrincipal::editoresDeParametros_data() {
  QTest::addColumn<QString>("acao");
  QTest::addColumn<QString>("titulo");
  QTest::newRow("por loja") << "acParametroLojas" << QStringLiteral("Parametros da Loja");
  QTest::newRow("por operação") << "ParametrosporOperao1"
                                << QStringLiteral("Parametros por Operação");
}

// Each entry opens its editor modally on the integration database; closed, nothing changed.
void TestFormPrincipal::editoresDeParametros() {
  // REST mode is needed so both parameter entries are enabled.
  QFETCH(QString, acao);
  QFETCH(QString, titulo);
  PreencherTarefas(*erp, *loja);
  Abrir(true);
  QString visto;
  int entradas = 0;
  // The timer is tied to this local object: if no dialog ever opens, the lambda, which captures
  // locals by reference, is dropped with it and never runs.
  QObject guarda;
  // Fires inside the editor's modal loop, reads its title and the number of entries in its first
  // combo box, then rejects it.
  QTimer::singleShot(0, &guarda, [&] {
    if (auto* editor = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      visto = editor->windowTitle();
      if (auto* lista = editor->findChild<QComboBox*>()) entradas = lista->count();
      editor->reject();
    }
  });
  Acao(acao.toLatin1().constData())->trigger();
  QCOMPARE(visto, titulo);
  QCOMPARE(entradas, 2);  // the test stores or operations
  QVERIFY(caixas.Caixas.empty());
  // The entry stays enabled once the editor has closed.
  QVERIFY(Acao(acao.toLatin1().constData())->isEnabled());
}

// A copy confirmed with OK keeps "Ativa" untouched, so the copy can be compared to the original's
// settings.
void TestFormPrincipal::editorDeTarefas_data() {
  QTest::addColumn<QString>("acao");
  QTest::addColumn<bool>("mudar");      // "Ativa" clicked in the editor
  QTest::addColumn<bool>("ok");         // else Cancelar
  QTest::addColumn<QString>("codigo");  // as the editor shows it
  QTest::addColumn<int>("novas");       // tasks added
  // New and copied tasks show "0" until saved; editing shows the real id.
  QTest::newRow("Nova, OK") << "acNovaTarefa" << true << true << "0" << 1;
  QTest::newRow("Nova, Cancelar") << "acNovaTarefa" << true << false << "0" << 0;
  QTest::newRow("Copiar, OK") << "acCopiarTarefa" << false << true << "0" << 1;
  QTest::newRow("Copiar, Cancelar") << "acCopiarTarefa" << true << false << "0" << 0;
  QTest::newRow("Editar, OK") << "acEditaTarefa" << true << true << "5" << 0;
  QTest::newRow("Editar, Cancelar") << "acEditaTarefa" << true << false << "5" << 0;
}

// The editor on the current task (5, every column set): only a save changes the table;
// a copy is a new task with the same settings, the original row as it was.
void TestFormPrincipal::editorDeTarefas() {
  QFETCH(QString, acao);
  QFETCH(bool, mudar);
  QFETCH(bool, ok);
  QFETCH(QString, codigo);
  QFETCH(int, novas);
  PreencherTarefas(*erp, *loja);
  // Task 5 has every column set, so any column the editor drops or changes shows up in the
  // comparison.
  loja->Exec("insert into TAREFA (IDTAREFA, HORA, SEGUNDA, TERCA, QUARTA, QUINTA, SEXTA, "
             "SABADO, DOMINGO, IDOPERACAO, ATIVA, IDLOJA, INTERVALOHH, INTERVALOMM, "
             "UTLEXECUCAO_OK, TIPOLOG, UTLEXECUCAO, UTLOK) values (5, '00:15:00', 'S', 'N', "
             "'S', 'N', 'S', 'N', 'S', 7, 'S', 2, 1, 45, '2026-02-19 07:59:58', 1, "
             "'2026-02-20 08:00:00', 'N')");
  Abrir(true);
  Selecionar(5);
  // Snapshot of every row, compared after the editor closes.
  const auto antes = LinhasTarefa(*loja);
  QAction* a = Acao(acao.toLatin1().constData());
  QString mostrado;
  bool desabilitada = false;
  // Records the code the editor shows and whether the action was disabled while it was open,
  // optionally toggles Ativa, then clicks OK (BitBtn1) or Cancelar (BitBtn2), which must close the
  // editor.
  const auto editores = NoEditor([&](TfEditTarefa& pEditor) {
    mostrado = pEditor.edCodigo->text();
    desabilitada = !a->isEnabled();
    if (mudar) pEditor.cbAtiva->click();
    (ok ? pEditor.BitBtn1 : pEditor.BitBtn2)->click();
    QVERIFY(!pEditor.isVisible());
  });
  a->trigger();

  QCOMPARE(*editores, 1);
  QCOMPARE(mostrado, codigo);
  QVERIFY(desabilitada);
  QVERIFY(a->isEnabled());
  QVERIFY2(caixas.Caixas.empty(), qPrintable(caixas.Textos()));
  auto depois = LinhasTarefa(*loja);
  // A copy or a new task adds exactly one row, and only when confirmed with OK.
  QCOMPARE(depois.size(), antes.size() + static_cast<size_t>(novas));
  TLinhaTarefa esperada = antes.at(5);
  // Only editing confirmed with OK changes task 5: clicking Ativa on its 'S' saves 'N'.
  if (acao == "acEditaTarefa" && ok) esperada["ATIVA"] = "N";
  // Every row that existed before is compared, so no other row changes.
  for (const auto& [id, linha] : antes)
    QVERIFY2(depois.at(id) == (id == 5 ? esperada : linha), qPrintable(QString::number(id)));
  if (acao == "acCopiarTarefa" && ok) {
    // The settings, as a new task: no last run, no last good run, no success.
    TLinhaTarefa copia = depois.rbegin()->second;
    const std::string nova = copia["IDTAREFA"];
    QVERIFY(nova != "5");
    copia.erase("IDTAREFA");
    esperada.erase("IDTAREFA");
    // Compared with the copy, the expected row drops the id, has both run times null, and has
    // UTLOK 'N'.
    esperada["UTLEXECUCAO"] = esperada["UTLEXECUCAO_OK"] = "<null>";
    esperada["UTLOK"] = "N";
    QVERIFY(copia == esperada);
    // Its row shows no run and no outcome; the original's still shows its own.
    QAbstractItemModel* m = form->DBGrid1->model();
    for (int r = 0; r < m->rowCount(); ++r) {
      const QString id = m->index(r, 0).data().toString();
      // Only the copy's row and task 5's row are checked.
      if (id != QString::fromStdString(nova) && id != QStringLiteral("5")) continue;
      const QString execucao = m->index(r, 4).data().toString();
      const QString sucesso = m->index(r, 5).data().toString();
      if (id == QStringLiteral("5"))
        QCOMPARE(execucao + "|" + sucesso, QStringLiteral("20/02/2026 08:00:00|N"));
      else
        QCOMPARE(execucao + "|" + sucesso, QStringLiteral("|"));
    }
  }
  // Refreshed, on the same task.
  QCOMPARE(form->DBGrid1->model()->rowCount(), 4 + novas);
  QCOMPARE(form->IDTarefaAtual(), std::optional<int>(5));
}

// Each row drops a table that the action reads or writes, so the action fails inside its database
// call.
void TestFormPrincipal::errosVaoParaCaixa_data() {
  QTest::addColumn<QString>("acao");
  QTest::addColumn<QString>("tabela");
  QTest::newRow("Excluir sem LOGTAREFA") << "acExcluirTarefa"
                                         << "LOGTAREFA";
  QTest::newRow("Logs sem LOGTAREFA") << "acLog"
                                      << "LOGTAREFA";
  QTest::newRow("Atualizar sem LOJA") << "acReflesh"
                                      << "LOJA";
  QTest::newRow("Nova sem OPERACAO") << "acNovaTarefa"
                                     << "OPERACAO";
  QTest::newRow("Copiar sem LOJA") << "acCopiarTarefa"
                                   << "LOJA";
}

void TestFormPrincipal::errosVaoParaCaixa() {
  QFETCH(QString, acao);
  QFETCH(QString, tabela);
  PreencherTarefas(*erp, *loja);
  Abrir(true);
  Selecionar(1);
  // Dropped after the window has loaded, so the list already on screen is unaffected.
  loja->Exec("drop table " + tabela.toStdString());
  // A yes answer lets Excluir get past its question and reach the failing statement.
  caixas.Respostas = {true};
  QAction* a = Acao(acao.toLatin1().constData());
  const auto editores = NoEditor([](TfEditTarefa&) {});
  a->trigger();
  QCoreApplication::processEvents();
  QCOMPARE(*editores, 0);
  QVERIFY(!caixas.Caixas.empty());
  const auto& erro = caixas.Caixas.back();
  QCOMPARE(erro.Tipo, QStringLiteral("erro"));
  QCOMPARE(erro.Titulo, QStringLiteral("ERRO"));
  // The error text names the missing table, in any case.
  QVERIFY2(erro.Texto.contains(tabela, Qt::CaseInsensitive), qPrintable(erro.Texto));
  QVERIFY(a->isEnabled());
  // Still usable: the list stays as it was and the other actions answer.
  QCOMPARE(form->DBGrid1->model()->rowCount(), 3);
  caixas.Caixas.clear();
  bool abriu = false;
  QObject guarda;  // the timer goes with this row, whatever happens
  QTimer::singleShot(0, &guarda, [&] {
    if (auto* editor = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      abriu = true;
      editor->reject();
    }
  });
  // An editor whose own list table is still there.
  (tabela == QStringLiteral("OPERACAO") ? form->acParametroLojas : form->ParametrosporOperao1)
      ->trigger();
  QVERIFY(abriu);
  QVERIFY(caixas.Caixas.empty());
}

// Non-REST mode: running stays allowed even with the window read-only.
void TestFormPrincipal::executarPerguntaAntes() {
  PreencherTarefas(*erp, *loja);
  Abrir(false);
  Selecionar(1);
  const auto ultimaExecucao = [this] {
    return form->DBGrid1->model()->index(form->DBGrid1->currentIndex().row(), 4).data().toString();
  };
  QCOMPARE(ultimaExecucao(), QStringLiteral("19/02/2026 23:10:09"));
  // Answering no starts nothing and writes no log.
  caixas.Respostas = {false};
  form->acExecutar->trigger();
  QCOMPARE(caixas.Caixas.size(), size_t{1});
  QCOMPARE(caixas.Caixas[0].Tipo, QStringLiteral("pergunta"));
  QCOMPARE(caixas.Caixas[0].Titulo, QStringLiteral("ATENÇÃO"));
  QCOMPARE(caixas.Caixas[0].Texto, QStringLiteral("Confirma a execução desta tarefa agora?"));
  QCOMPARE(form->ExecucoesEmAndamento(), 0);
  QCOMPARE(Log(1), std::string());

  caixas.Respostas = {true};
  form->acExecutar->trigger();
  // QTRY polls, processing events, until no run is in progress or Espera runs out.
  QTRY_COMPARE_WITH_TIMEOUT(form->ExecucoesEmAndamento(), 0, Espera);
  const std::string log = Log(1);
  // rfind at position 0 checks the log starts with the start entry followed by the end entry; the
  // duration varies, so only the prefix is compared.
  QVERIFY2(log.rfind("S:Inicio|S:Fim, Duração de ", 0) == 0, log.c_str());
  // The window does not refresh by itself; the user does.
  QCOMPARE(ultimaExecucao(), QStringLiteral("19/02/2026 23:10:09"));
  form->acReflesh->trigger();
  // Only after the refresh does the grid show the new last-run time.
  QVERIFY(ultimaExecucao() != QStringLiteral("19/02/2026 23:10:09"));
}

// Task 3 uses operation 7, so its run is held at the gate.
void TestFormPrincipal::executarDuasVezesAMesmaTarefa() {
  PreencherTarefas(*erp, *loja);
  Abrir(false);
  Selecionar(3);
  caixas.Respostas = {true, true};
  form->acExecutar->trigger();
  // The first run is held at the gate, and Execute stays enabled while it lasts.
  QTRY_COMPARE_WITH_TIMEOUT(portao->Dentro(), 1, Espera);  // the first run holds the lock
  QVERIFY(form->acExecutar->isEnabled());

  form->acExecutar->trigger();
  // One run still in progress means the second has already ended while the first was held.
  QTRY_COMPARE_WITH_TIMEOUT(form->ExecucoesEmAndamento(), 1, Espera);  // the second one ended
  const std::string recusada = Log(3);
  // The refused run logs that the task is in use.
  QVERIFY2(recusada.find("|N:Tarefa em uso -> Tarefa: 3 - ") != std::string::npos,
           recusada.c_str());
  // Still one entry: the second run never reached Executar.
  QCOMPARE(portao->Dentro(), 1);

  // The window answers while the first run goes on.
  form->acReflesh->trigger();
  QCOMPARE(form->IDTarefaAtual(), std::optional<int>(3));
  // Same polling as in logs: the viewer opens while a run is held, which shows the window still
  // responds.
  auto visto = std::make_shared<bool>(false);
  QTimer espera;
  espera.setInterval(10);
  connect(&espera, &QTimer::timeout, [visto, &espera] {
    auto* viewer = qobject_cast<TfExibeLog*>(QApplication::activeModalWidget());
    if (!viewer) return;
    espera.stop();
    *visto = true;
    viewer->reject();
  });
  espera.start();
  form->acLog->trigger();
  espera.stop();
  QVERIFY(*visto);
  QVERIFY(form->acExecutar->isEnabled());
  for (const auto& c : caixas.Caixas)
    QVERIFY2(c.Tipo != QStringLiteral("erro"), qPrintable(c.Texto));

  // Releases the held run; after that exactly one end entry may appear in the log, as find and
  // rfind agreeing shows.
  portao->Abrir();
  QTRY_COMPARE_WITH_TIMEOUT(form->ExecucoesEmAndamento(), 0, Espera);
  const std::string log = Log(3);
  QVERIFY2(log.find("S:Fim, Duração de ") != std::string::npos, log.c_str());
  QCOMPARE(log.find("Fim, Duração de "), log.rfind("Fim, Duração de "));
  // No task file was written for task 3.
  QVERIFY(!std::filesystem::exists(pasta->Pasta() / "Tarefa_3.txt"));
}

// A window with a run in progress stays open until the run ends.
void TestFormPrincipal::fecharAguardaExecucoes() {
  PreencherTarefas(*erp, *loja);
  Abrir(false);
  form->show();
  QVERIFY(QTest::qWaitForWindowExposed(form.get()));
  Selecionar(3);
  caixas.Respostas = {true};
  form->acExecutar->trigger();
  // Waits until the run is inside the gate before trying to close.
  QTRY_COMPARE_WITH_TIMEOUT(portao->Dentro(), 1, Espera);

  // While the run holds, the window stays, says why, starts no other run and goes on
  // handling events.
  const QString aguardando = QStringLiteral("Aguardando o fim das tarefas em execução...");
  // close() is refused while a run is held: the window stays visible, shows the waiting message
  // and disables Execute.
  form->close();
  QVERIFY(form->isVisible());
  QCOMPARE(form->statusBar()->currentMessage(), aguardando);
  QVERIFY(!form->acExecutar->isEnabled());
  bool atendido = false;
  // A zero-delay call tied to the form proves that its event loop still handles events while it
  // waits.
  QTimer::singleShot(0, form.get(), [&] { atendido = true; });
  QTRY_VERIFY(atendido);
  QVERIFY(form->isVisible());
  // An action's status tip shows for a moment; the message comes back after it.
  QStatusTipEvent dica(QStringLiteral("Atualizar"));
  QApplication::sendEvent(form.get(), &dica);
  QStatusTipEvent semDica{QString()};
  QApplication::sendEvent(form.get(), &semDica);
  QCOMPARE(form->statusBar()->currentMessage(), aguardando);

  // The window closes by itself once the run ended.
  portao->Abrir();
  // The window closes on its own once no run remains.
  QTRY_VERIFY_WITH_TIMEOUT(!form->isVisible(), Espera);
  QCOMPARE(form->ExecucoesEmAndamento(), 0);
  QVERIFY(Log(3).find("Fim, Duração de ") != std::string::npos);
}

// The panels stay while the pointer is over a tool button or a menu entry: their hints
// show as tool tips, not in place of the panels.
void TestFormPrincipal::paineisFicamComAsDicas() {
  // REST mode, so every menu entry is enabled and has a hint that could reach the status bar.
  PreencherTarefas(*erp, *loja);
  Abrir(true);  // every entry of the menu enabled
  form->show();
  QVERIFY(QTest::qWaitForWindowExposed(form.get()));
  QStatusBar* barra = form->statusBar();
  // Counts the dark pixels (threshold 0x80) inside each visible panel's rectangle of the grabbed
  // status bar; a hidden panel counts 0.
  const auto tinta = [&] {
    const QImage imagem = barra->grab().toImage();
    QList<int> t;
    for (QLabel* painel : form->Paineis)
      t << (painel->isVisible() ? PixelsEscuros(imagem, painel->geometry(), 0x80) : 0);
    return t;
  };
  const QList<int> antes = tinta();
  // Every panel has drawn text before any hover.
  for (int t : antes) QVERIFY(t > 20);  // each panel's text drawn

  auto* ferramentas = form->findChild<QToolBar*>(QStringLiteral("ToolBar1"));
  QWidget* botao = ferramentas->widgetForAction(form->acLog);
  QTest::mouseMove(botao);
  // Sends the hint Qt would send on hover: the bar shows no message and the panels look exactly as
  // before.
  QStatusTipEvent dica(form->acLog->statusTip());
  QApplication::sendEvent(botao, &dica);
  QCOMPARE(barra->currentMessage(), QString());
  QCOMPARE(tinta(), antes);

  // Opening the menu and highlighting an entry also leaves the message empty and the panels
  // unchanged.
  form->menuBar()->setActiveAction(form->Tarefas1->menuAction());
  QTRY_VERIFY(form->Tarefas1->isVisible());
  form->Tarefas1->setActiveAction(form->acEditaTarefa);
  QCOMPARE(barra->currentMessage(), QString());
  QCOMPARE(tinta(), antes);
  // Hidden so the open menu does not stay up for the next test.
  form->Tarefas1->hide();
}

// Each tool button enabled and disabled: the disabled picture keeps no strong colour nor
// dark line and weighs at most a quarter of the enabled one.
void TestFormPrincipal::barraMostraOEstado() {
  // Each button is forced enabled and then disabled, whatever the mode would allow.
  Abrir(false);
  form->show();
  QVERIFY(QTest::qWaitForWindowExposed(form.get()));
  for (QAction* acao : {form->acNovaTarefa, form->acCopiarTarefa, form->acEditaTarefa,
                        form->acExcluirTarefa, form->acLog, form->acReflesh, form->acExecutar}) {
    acao->setEnabled(true);
    const QImage habilitada = Botao(acao);
    acao->setEnabled(false);
    const QImage desabilitada = Botao(acao);
    const QString nome = acao->objectName();
    QVERIFY2(PixelsVivos(habilitada) >= 20, qPrintable(nome));
    QVERIFY2(PixelsVivos(desabilitada) <= 2, qPrintable(nome));
    // Weight ×4 ≤ enabled weight: a disabled picture weighing 30 against an enabled one of 100
    // fails, since 120 > 100.
    QVERIFY2(Peso(desabilitada) * 4 <= Peso(habilitada),
             qPrintable(QStringLiteral("%1: %2 disabled, %3 enabled")
                            .arg(nome)
                            .arg(Peso(desabilitada))
                            .arg(Peso(habilitada))));
  }
}

// Titles and values show whole, however long a store's name: the widths only start there.
void TestFormPrincipal::gradeMostraTudo() {
  // Shown, so column widths and visual rectangles are real.
  PreencherTarefas(*erp, *loja);
  Abrir(false);
  form->show();
  QVERIFY(QTest::qWaitForWindowExposed(form.get()));
  const QString longa = QStringLiteral("Loja Virtual de Papelaria e Artigos Escolares Várnholt");
  // A store name far longer than the default width of its column.
  loja->Exec("insert into LOJA (ID, DESCRICAO) values (5, '" + longa.toStdString() + "')");
  loja->Exec("insert into TAREFA (IDTAREFA, IDLOJA, IDOPERACAO, ATIVA, HORA, UTLEXECUCAO, UTLOK, "
             "TIPOLOG) values (5, 5, 30, 'S', '06:00:00', '2026-02-19 23:10:09', 'S', 2)");
  // Re-reads the list so the new task and its store are in the grid.
  form->BuscarDados();
  QTableView* grade = form->DBGrid1;
  QAbstractItemView* vista = grade;
  QHeaderView* cabecalho = grade->horizontalHeader();
  for (int i = 0; i < grade->model()->columnCount(); ++i) {
    const QString titulo = grade->model()->headerData(i, Qt::Horizontal).toString();
    QVERIFY2(cabecalho->sectionSize(i) >= cabecalho->sectionSizeHint(i), qPrintable(titulo));
    // Each column is at least as wide as its title and as its widest value.
    QVERIFY2(grade->columnWidth(i) >= vista->sizeHintForColumn(i), qPrintable(titulo));
  }
  // Without word wrap, a value shows on one line and needs its full width.
  QVERIFY(!grade->wordWrap());
  Selecionar(5);
  const QModelIndex celula = grade->currentIndex().siblingAtColumn(1);
  QCOMPARE(celula.data().toString(), longa);
  // The cell is at least as wide as the text's horizontal advance, so the long name shows whole.
  QVERIFY(grade->visualRect(celula).width() >= grade->fontMetrics().horizontalAdvance(longa));
}

// The real main sequence in a process of its own (ui_worker), its boxes and dialog
// answered by the worker: a refused REST password must end the process with code 0; a
// fiscal database that does not open is shown in its box and the window still follows.
// "espera" lists what must show, in that order.
void TestFormPrincipal::processo_data() {
  // Argument, scripted keys for the worker, how the ini is prepared, expected exit code, the texts
  // that must show in order, and a text that must never show.
  QTest::addColumn<QString>("argumento");
  QTest::addColumn<QString>("teclas");
  QTest::addColumn<QString>("ini");
  QTest::addColumn<int>("codigo");
  QTest::addColumn<QStringList>("espera");
  QTest::addColumn<QString>("nunca");
  const QString certa = QString::fromLatin1(SenhaDeTeste);
  // The argument's case varies across rows (REST, rest, Rest) and all mean REST mode; "\n"
  // confirms the typed password and "<esc>" cancels the dialog.
  QTest::newRow("REST, senha errada") << "REST"
                                      << "errada\n"
                                      << "com senha" << 0 << QStringList{"senha"} << "janela";
  QTest::newRow("rest, Esc") << "rest" << certa + "<esc>"
                             << "com senha" << 0 << QStringList{"senha"} << "janela";
  QTest::newRow("REST, senha certa")
      << "Rest" << certa + "\n"
      << "com senha" << 0 << QStringList{"senha", "janela:edicao"} << "leitura";
  QTest::newRow("REST, nenhuma senha configurada")
      << "REST" << certa + "\n"
      << "sem senha" << 0 << QStringList{"senha"} << "janela";
  QTest::newRow("sem REST") << ""
                            << ""
                            << "com senha" << 0 << QStringList{"janela:leitura"} << "senha";
  // Without an ini the process ends with code 1 after an error box, and no window appears.
  QTest::newRow("sem Connection.INI")
      << ""
      << ""
      << "nenhum" << 1
      << QStringList{QStringLiteral("caixa:ERRO:Erro ao criar Conexao com banco de dados"),
                     "icone:erro"}
      << "janela";
  // The box names the database and where it was looked for, says the program goes on,
  // then gives the database's own message (which names the file), not the generic one.
  QTest::newRow("banco fiscal que não abre")
      << ""
      << ""
      << "fiscal ausente" << 0
      << QStringList{QStringLiteral("caixa:.:: Atenção :..:Não foi possível abrir o banco de "
                                    "dados fiscal (TARVO_HOST: %1, TARVO_PATH: %2).\nO programa "
                                    "continua sem ele")
                         .arg(QString::fromStdString(TTestServer::Get().Host), BancoFiscalAusente),
                     QStringLiteral("\n\nMensagem do banco de dados:\n"), BancoFiscalAusente,
                     "icone:erro", "janela:leitura"}
      << "Erro ao criar Conexao";
}

// Runs the worker executable with the folder, offscreen platform and scripted keys in its
// environment.
void TestFormPrincipal::processo() {
  QFETCH(QString, argumento);
  QFETCH(QString, teclas);
  QFETCH(QString, ini);
  QFETCH(int, codigo);
  QFETCH(QStringList, espera);
  QFETCH(QString, nunca);
  PreencherTarefas(*erp, *loja);
  // "nenhum" removes the ini, "sem senha" rewrites it without a REST password, and "fiscal
  // ausente" points the fiscal database at a missing file.
  if (ini == "nenhum") std::filesystem::remove(pasta->Pasta() / "Connection.INI");
  if (ini == "sem senha") pasta->EscreverIni(*erp, *loja, false);
  // Parameter rows point the fiscal database at the test server's host and at a path with no file.
  if (ini == "fiscal ausente") {
    // On the test server, at a path it has no file for.
    loja->Exec("insert into PARAMETROS_OPERACAO (PARID, PARNAME, PARVALUE) values "
               "(51, 'TARVO_HOST', '" +
               TTestServer::Get().Host + "')");
    loja->Exec("insert into PARAMETROS_OPERACAO (PARID, PARNAME, PARVALUE) values "
               "(52, 'TARVO_PATH', '" +
               BancoFiscalAusente.toStdString() + "')");
  }

  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // The worker finds its folder, and with it Connection.INI, through this variable.
  env.insert("VARNHOLT_HOME", QString::fromStdString(pasta->Pasta().string()));
  env.insert("QT_QPA_PLATFORM", "offscreen");
  // The worker types these keys into its dialog, the same way Abrir does in-process.
  env.insert("VARNHOLT_TESTE_TECLAS", teclas);
  p.setProcessEnvironment(env);
  // Output and error channels are merged, so the ordered search below sees one stream in the order
  // it was written.
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(QStringLiteral(VARNHOLT_UI_WORKER),
          argumento.isEmpty() ? QStringList{} : QStringList{argumento});
  // A hung worker fails the row after Espera instead of blocking the run.
  QVERIFY(p.waitForFinished(Espera));
  const QString saida = QString::fromUtf8(p.readAll());
  QCOMPARE(p.exitStatus(), QProcess::NormalExit);
  QVERIFY2(p.exitCode() == codigo, qPrintable(saida));
  // Each expected text is searched for starting after the end of the previous match, so {"senha",
  // "janela:edicao"} requires the window line to come after the password line.
  qsizetype desde = 0;
  for (const QString& e : espera) {
    desde = saida.indexOf(e, desde);
    QVERIFY2(desde >= 0, qPrintable(e + QStringLiteral(" not shown (in order) in:\n") + saida));
    desde += e.size();
  }
  // The "nunca" text must appear nowhere in the output, for example no window after a refused
  // password.
  QVERIFY2(!saida.contains(nunca), qPrintable(saida));
  // No password is ever written anywhere, the databases' one included.
  QVERIFY2(!saida.contains(QString::fromLatin1(SenhaDeTeste)) && !saida.contains("errada"),
           qPrintable(saida));
  // The database server's own password must not appear in the output either.
  QVERIFY2(!saida.contains(QString::fromStdString(TTestServer::Get().Password)), qPrintable(saida));
}

// Creates the QApplication that the widgets need and runs every slot above in order.
QTEST_MAIN(TestFormPrincipal)
#include "test_form_principal.moc"
