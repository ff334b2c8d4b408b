// The task editor on real test databases, under the offscreen platform; its boxes are
// answered by a script. Keys, pastes and clicks go to the shown dialog as a user's would.

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <cstdlib>
#include <memory>

#include "data/uDMConexao.h"
#include "support/uProcessoTeste.h"
#include "tasks/uTarefa.h"
#include "uJanelaTeste.h"
#include "ui/uEditTarefa.h"

namespace {

// Title of every box a refused "OK" raises; VerificarRecusada compares it exactly.
const QString TituloFalha = QStringLiteral("..: Atenção :..");
// The whole text of the box for an interval the dialog refuses; intervalo compares it word for
// word after the prefix check.
const QString MsgHorarioInvalido =
    QStringLiteral("Horário de execução inválido no Intervalo: Hora de 0 a 23 e Minutos de 0 a 59");
// Starts with MsgErroDados, so a refused next-run time passes VerificarRecusada(MsgErroDados)
// first and is then compared in full.
const QString MsgProximaInvalida =
    QStringLiteral("Erro ao Salvar ao Selecionar dados da Tarefa --> Próxima Execução inválida: "
                   "informe a hora de 00 a 23 e os minutos de 00 a 59 (hh:mm)");
// Prefix shared by the refusals that come from reading the dialog's fields, before anything is
// written.
const QString MsgErroDados = QStringLiteral("Erro ao Salvar ao Selecionar dados da Tarefa --> ");
// Prefix of failures while writing: falhaAoSalvar expects the constraint's name after it,
// tarefaExcluidaDuranteEdicao a fixed explanation.
const QString MsgErroSalvar = QStringLiteral("Erro ao Salvar a Tarefa --> ");
// Raised by the minutes box itself while typing, as an "informacao" box, before "OK" is ever
// clicked.
const QString MsgMinutos = QStringLiteral("Intervalo em Minutos deve ficar entre 0 e 59 minutos");

// Replaces what a box holds, as selecting all and typing does; nothing to type empties it.
void Digitar(QLineEdit* pCaixa, const QString& pTexto) {
  // Focus and select all first, so the keys go to this box and replace its text instead of adding
  // to it.
  pCaixa->setFocus();
  pCaixa->selectAll();
  // keyClicks with an empty string would send nothing and leave the old text; one Backspace over
  // the full selection empties the box.
  if (pTexto.isEmpty())
    QTest::keyClick(pCaixa, Qt::Key_Backspace);
  else
    QTest::keyClicks(pCaixa, pTexto);
}

// Goes through the clipboard and paste(), so the box's checks see the whole string at once, unlike
// Digitar, which sends it key by key.
void Colar(QLineEdit* pCaixa, const QString& pTexto) {
  QApplication::clipboard()->setText(pTexto);
  pCaixa->setFocus();
  pCaixa->selectAll();
  pCaixa->paste();
}

// On the check mark, at the left of the box.
void Clicar(QCheckBox* pMarca) {
  // The point (height/2, height/2), e.g. (10, 10) for a box 20 pixels tall, lies on the indicator
  // at the left edge rather than at the widget's centre over the caption.
  QTest::mouseClick(pMarca, Qt::LeftButton, {}, QPoint(pMarca->height() / 2, pMarca->height() / 2));
}

}  // namespace

// Each test gets fresh databases in init, opens the dialog through Abrir, drives it and then
// checks both the dialog and the TAREFA rows. Message boxes are recorded in caixas instead of
// shown.
class TestEditTarefa : public QObject {
  Q_OBJECT

private slots:
  // Many tests close the dialog with "OK"; without this, closing the last visible window would end
  // the application's event loop between tests.
  void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
  void init();
  void cleanup();

  void aparencia();
  // Each *_data function fills the rows that the test of the same name runs once per row, reading
  // them with QFETCH.
  void abrir_data();
  void abrir();
  void novaTarefaComListasIntocadas();
  void intervalo_data();
  void intervalo();
  void proximaExecucao_data();
  void proximaExecucao();
  void entradaInvalida_data();
  void entradaInvalida();
  void diasDaSemana();
  void falhaAoSalvar();
  void tarefaExcluidaDuranteEdicao();
  void execucaoDuranteEdicao_data();
  void execucaoDuranteEdicao();

private:
  // The editor shown on task pID as the main window loads it; 0 is a new task.
  void Abrir(int pID);
  QString Dias() const;
  // Columns of one row of TAREFA, joined with '|'.
  std::string Resumo(int pID, const std::string& pColunas);
  // Active flag, log type, interval as h:m, HORA cut to hh:mm:ss, the seven day flags, store and
  // operation; a new task saved below reads "S|1|2:30|07:45:00|NSNNNSN|1|3".
  std::string Resumo(int pID) {
    return Resumo(pID,
                  "ATIVA || '|' || TIPOLOG || '|' || INTERVALOHH || ':' || INTERVALOMM || '|' || "
                  "substring(cast(HORA as varchar(13)) from 1 for 8) || '|' || DOMINGO || SEGUNDA "
                  "|| TERCA || QUARTA || QUINTA || SEXTA || SABADO || '|' || IDLOJA || '|' || "
                  "IDOPERACAO");
  }
  void VerificarSalva();
  void VerificarRecusada(const QString& pTexto);

  // Both databases, the program folder and the connection module are built again for every test in
  // init and released in cleanup.
  std::unique_ptr<TTestDatabase> erp, loja;
  std::unique_ptr<TPastaPrograma> pasta;
  std::unique_ptr<TDMConexao> dm;
  // Records each box the dialog raises (type, title, text), so tests can count and read them;
  // DuranteCaixa, when set, runs while a box is up.
  TMensagensRoteiro caixas;
  std::unique_ptr<TTarefa> tarefa;
  std::unique_ptr<TfEditTarefa> editor;
  // Every TAREFA row as it was when the dialog opened; a refused "OK" must leave exactly this.
  std::map<int, TLinhaTarefa> antes;
};

void TestEditTarefa::init() {
  // Two schemas in two databases: the ERP one and the store integration one that holds TAREFA,
  // LOJA and OPERACAO.
  erp = std::make_unique<TTestDatabase>(std::initializer_list<TTestSchema>{TTestSchema::Erp});
  loja =
      std::make_unique<TTestDatabase>(std::initializer_list<TTestSchema>{TTestSchema::Integration});
  pasta = std::make_unique<TPastaPrograma>(QTest::currentTestFunction());
  // The ini must point at both databases before TDMConexao reads it below.
  pasta->EscreverIni(*erp, *loja);
  PreencherTarefas(*erp, *loja);
  // Stored after the higher ids: the lists are in id order, not in the order of the rows.
  loja->Exec("insert into LOJA (ID, DESCRICAO) values (1, 'Loja Um')");
  loja->Exec("insert into OPERACAO (ID, DESCRICAO) values (3, 'Envia produtos')");
  loja->Exec("insert into TAREFA (IDTAREFA, IDLOJA, IDOPERACAO, ATIVA, HORA, DOMINGO, SEGUNDA, "
             "TERCA, QUARTA, QUINTA, SEXTA, SABADO, INTERVALOHH, INTERVALOMM, TIPOLOG) values "
             "(6, 2, 7, 'N', '00:00:00', 'S', 'S', 'S', 'S', 'S', 'S', 'S', 1, 30, 3)");
  // Drops boxes and any DuranteCaixa hook left by the previous test.
  caixas = {};
  // Opened only after the rows exist, from the folder's ini; the global is set because the editor
  // and the task code reach the connection through it.
  dm = std::make_unique<TDMConexao>(pasta->Pasta().string());
  DMConexao = dm.get();
}

void TestEditTarefa::cleanup() {
  // Reverse order of use: the editor holds a reference to *tarefa, the global is cleared before
  // the module it points to goes, and the databases go last, once no connection is left.
  editor.reset();
  tarefa.reset();
  DMConexao = nullptr;
  dm.reset();
  pasta.reset();
  loja.reset();
  erp.reset();
}

void TestEditTarefa::Abrir(int pID) {
  tarefa = std::make_unique<TTarefa>(&dm->ConnectionLojaVirtual(), &dm->ConnectionVORN());
  // A missing fixture task means setup is wrong, so the whole run stops instead of failing one
  // check.
  if (pID != 0 && !tarefa->Load(pID)) qFatal("no task %d", pID);
  // Taken after the load and before any edit, so VerificarRecusada compares against the database
  // as the dialog found it.
  antes = LinhasTarefa(*loja);
  editor = std::make_unique<TfEditTarefa>(*tarefa, caixas);
  editor->show();
  QVERIFY(QTest::qWaitForWindowExposed(editor.get()));
}

QString TestEditTarefa::Dias() const {
  QString marcas;
  for (QCheckBox* dia : {editor->cbDomingo, editor->cbSegunda, editor->cbterca, editor->cbQuarta,
                         editor->cbQuinta, editor->cbSexta, editor->cbSabado})
    marcas += dia->isChecked() ? QLatin1Char('S') : QLatin1Char('N');
  return marcas + (editor->cbTododia->isChecked() ? QStringLiteral("+todo") : QString());
}

std::string TestEditTarefa::Resumo(int pID, const std::string& pColunas) {
  // pID is an int and the columns come from this file, so the query is built by plain
  // concatenation; the result is the single value the select returns.
  return ScalarOf(*loja->Connect(),
                  "select " + pColunas + " from TAREFA where IDTAREFA = " + std::to_string(pID))
      .AsString();
}

void TestEditTarefa::VerificarSalva() {
  // On failure, the texts of the unexpected boxes are printed.
  QVERIFY2(caixas.Caixas.empty(), qPrintable(caixas.Textos()));
  QCOMPARE(editor->result(), int(QDialog::Accepted));
  QVERIFY(!editor->isVisible());
}

// The box of a failed "OK": the dialog stays, and the database is as it was.
void TestEditTarefa::VerificarRecusada(const QString& pTexto) {
  // Exactly one box, an error with the failure title whose text starts with pTexto. The dialog is
  // still shown, "OK" is usable again, and no TAREFA row changed.
  QCOMPARE(caixas.Caixas.size(), size_t{1});
  QCOMPARE(caixas.Caixas[0].Tipo, QStringLiteral("erro"));
  QCOMPARE(caixas.Caixas[0].Titulo, TituloFalha);
  QVERIFY2(caixas.Caixas[0].Texto.startsWith(pTexto), qPrintable(caixas.Caixas[0].Texto));
  QVERIFY(editor->isVisible());
  QVERIFY(editor->BitBtn1->isEnabled());
  QVERIFY(LinhasTarefa(*loja) == antes);
}

void TestEditTarefa::aparencia() {
  Abrir(1);
  QCOMPARE(editor->windowTitle(), QStringLiteral("Tarefa"));
  // Equal minimum and maximum sizes: the dialog cannot be resized.
  QCOMPARE(editor->minimumSize(), editor->maximumSize());
  const Qt::WindowFlags flags = editor->windowFlags();
  QVERIFY(flags & Qt::CustomizeWindowHint);
  // None of the title bar's buttons or its system menu may be present.
  for (Qt::WindowType botao :
       {Qt::WindowSystemMenuHint, Qt::WindowCloseButtonHint, Qt::WindowMinimizeButtonHint,
        Qt::WindowMaximizeButtonHint, Qt::WindowContextHelpButtonHint})
    QVERIFY(!(flags & botao));
  // Within the frame's width: where the frame goes is the window system's.
  const QPoint distancia =
      editor->geometry().center() - editor->screen()->availableGeometry().center();
  // A tolerance of 4 pixels each way, for the frame the window system adds around the widget.
  QVERIFY2(std::abs(distancia.x()) <= 4 && std::abs(distancia.y()) <= 4,
           "not centred on the screen");

  // Object names as the dialog uses them, including "cbterca"; each must name a button that shows
  // exactly this caption.
  const std::pair<const char*, QString> marcas[] = {
      {"cbAtiva", "Ativa"},      {"cbDomingo", "Domingo"},
      {"cbSegunda", "Segunda"},  {"cbterca", QStringLiteral("Terça")},
      {"cbQuarta", "Quarta"},    {"cbQuinta", "Quinta"},
      {"cbSexta", "Sexta"},      {"cbSabado", "Sabado"},
      {"cbTododia", "Todo Dia"}, {"BitBtn1", "OK"},
      {"BitBtn2", "Cancelar"}};
  for (const auto& [nome, caption] : marcas) {
    auto* botao = editor->findChild<QAbstractButton*>(QString::fromLatin1(nome));
    QVERIFY2(botao, nome);
    QCOMPARE(botao->text(), caption);
  }
  auto* dias = qobject_cast<QGroupBox*>(editor->cbDomingo->parentWidget());
  QVERIFY(dias);
  QCOMPARE(dias->title(), QStringLiteral("Dias da Semana"));
  for (QCheckBox* dia : {editor->cbSegunda, editor->cbterca, editor->cbQuarta, editor->cbQuinta,
                         editor->cbSexta, editor->cbSabado, editor->cbTododia})
    QCOMPARE(dia->parentWidget(), dias);
  auto* intervalo = qobject_cast<QGroupBox*>(editor->edIntervaloHH->parentWidget());
  QVERIFY(intervalo);
  QCOMPARE(intervalo->title(), QStringLiteral("Intervalo"));
  QCOMPARE(editor->edIntervaloMM->parentWidget(), intervalo);

  QStringList rotulos;
  // Only whether each text appears somewhere is checked, not where or how often.
  for (QLabel* l : editor->findChildren<QLabel*>()) rotulos << l->text();
  for (const QString& r :
       {QStringLiteral("Código"), QStringLiteral("Tipo de Log:"), QStringLiteral("Operação"),
        QStringLiteral("Loja"), QStringLiteral("Próxima Execução:"), QStringLiteral("Hora"),
        QStringLiteral(":"), QStringLiteral("Minutos"),
        QStringLiteral("* Espaço de tempo entre uma execução e outra")})
    QVERIFY2(rotulos.contains(r), qPrintable(r));

  QStringList tiposLog;
  for (int i = 0; i < editor->cbLog->count(); ++i) tiposLog << editor->cbLog->itemText(i);
  // The item's index is the stored TIPOLOG: abrir compares currentIndex with the column, and index
  // 1 chosen below is stored as 1.
  QCOMPARE(tiposLog, (QStringList{"Nenhum", QStringLiteral("Só de Erros"), "Tudo",
                                  QStringLiteral("Só Tempo de Duração")}));
  // Each item as "data=text", so the order of the ids shows: store 1 and operation 3 were inserted
  // after the others in init yet come in id order.
  const auto itens = [](QComboBox* pLista) {
    QStringList t;
    for (int i = 0; i < pLista->count(); ++i)
      t << pLista->itemData(i).toString() + "=" + pLista->itemText(i);
    return t;
  };
  QCOMPARE(itens(editor->cbLoja), (QStringList{"0=Loja Zero", "1=Loja Um", "2=Loja Dois"}));
  QCOMPARE(itens(editor->cbOperacao),
           (QStringList{"3=Envia produtos", "7=Envia arquivos PDF por FTP",
                        QStringLiteral("30=Sem operação")}));
  QVERIFY(editor->edCodigo->isReadOnly());
  // Five characters: two hour digits, the colon and two minute digits.
  QCOMPARE(editor->edHora->maxLength(), 5);
}

void TestEditTarefa::abrir_data() {
  QTest::addColumn<int>("id");
  QTest::addColumn<QString>("nomeLoja");
  QTest::addColumn<QString>("operacao");
  // Mask blanks show as '_', so an empty box reads "__:__".
  QTest::addColumn<QString>("hora");  // as the box shows it
  QTest::addColumn<QString>("intervalo");
  QTest::addColumn<QString>("dias");
  QTest::addColumn<bool>("ativa");
  QTest::addColumn<int>("tipoLog");
  // Task 1 shows "06:05" though proximaExecucao shows its stored HORA as 06:05:04: the box holds
  // no seconds.
  QTest::newRow("tarefa 1") << 1 << "Loja Zero" << QStringLiteral("Sem operação") << "06:05"
                            << "0:0"
                            << "NNNNNNN" << true << 2;
  // Every day marked still opens with "Todo Dia" unchecked.
  QTest::newRow("todos os dias, 00:00") << 6 << "Loja Dois"
                                        << "Envia arquivos PDF por FTP"
                                        << "__:__"
                                        << "1:30"
                                        << "SSSSSSS" << false << 3;
  // No row for the store: the list shows the one "OK" saves, the lowest id.
  QTest::newRow("loja sem linha") << 4 << "Loja Zero" << QStringLiteral("Sem operação") << "__:__"
                                  << "0:0"
                                  << "NNNNNNN" << true << 2;
}

// Opens each row's task and checks every field against the row; opening must raise no box.
void TestEditTarefa::abrir() {
  QFETCH(int, id);
  QFETCH(QString, nomeLoja);
  QFETCH(QString, operacao);
  QFETCH(QString, hora);
  QFETCH(QString, intervalo);
  QFETCH(QString, dias);
  QFETCH(bool, ativa);
  QFETCH(int, tipoLog);
  Abrir(id);
  QCOMPARE(editor->edCodigo->text(), QString::number(id));
  QCOMPARE(editor->cbLoja->currentText(), nomeLoja);
  QCOMPARE(editor->cbOperacao->currentText(), operacao);
  QCOMPARE(editor->edHora->displayText(), hora);
  QCOMPARE(editor->edIntervaloHH->text() + ":" + editor->edIntervaloMM->text(), intervalo);
  QCOMPARE(Dias(), dias);
  QCOMPARE(editor->cbAtiva->isChecked(), ativa);
  QCOMPARE(editor->cbLog->currentIndex(), tipoLog);
  QVERIFY(caixas.Caixas.empty());
}

// Lists never touched: the store and operation with the lowest ids, although the new
// task's ids (0) match a row of neither once store 0 is gone; the lists show them.
void TestEditTarefa::novaTarefaComListasIntocadas() {
  // With store 0 gone, the lowest store id left is 1, and a new task's store id (0) matches no
  // row.
  loja->Exec("delete from LOJA where ID = 0");
  Abrir(0);
  QCOMPARE(editor->edCodigo->text(), QStringLiteral("0"));
  QCOMPARE(editor->cbLoja->currentText(), QStringLiteral("Loja Um"));
  QCOMPARE(editor->cbOperacao->currentText(), QStringLiteral("Envia produtos"));
  QCOMPARE(editor->cbLog->currentText(), QStringLiteral("Tudo"));
  // Clicking Active, Monday and Friday on a new task leaves "NSNNNSN"; four digits typed into the
  // hour mask show as "07:45".
  Clicar(editor->cbAtiva);
  Clicar(editor->cbSegunda);
  Clicar(editor->cbSexta);
  editor->cbLog->setCurrentIndex(1);
  Digitar(editor->edHora, "0745");
  Digitar(editor->edIntervaloHH, "2");
  Digitar(editor->edIntervaloMM, "30");
  QCOMPARE(editor->edHora->displayText(), QStringLiteral("07:45"));
  QCOMPARE(Dias(), QStringLiteral("NSNNNSN"));
  QTest::mouseClick(editor->BitBtn1, Qt::LeftButton);

  VerificarSalva();
  const auto depois = LinhasTarefa(*loja);
  QCOMPARE(depois.size(), antes.size() + 1);
  // LinhasTarefa is a map ordered by id, so the last key is the highest id, which must not have
  // existed before.
  const int nova = depois.rbegin()->first;
  QVERIFY(!antes.count(nova));
  // Traced: active S, log index 1, interval 2:30, 07:45:00, Monday and Friday, store 1 and
  // operation 3 from the untouched lists.
  QCOMPARE(Resumo(nova), std::string("S|1|2:30|07:45:00|NSNNNSN|1|3"));
}

void TestEditTarefa::intervalo_data() {
  QTest::addColumn<QString>("horas");
  QTest::addColumn<QString>("minutos");    // typed over what the box held
  QTest::addColumn<QString>("naTela");     // the minutes box afterwards
  QTest::addColumn<bool>("avisoMinutos");  // the box of the minutes rule
  QTest::addColumn<QString>("gravado");    // empty: "OK" refuses the interval
  // Hours must lie in 0..23: 24 with minutes 0 is refused at "OK".
  QTest::newRow("24:00") << "24"
                         << "0"
                         << "0" << false << "";
  QTest::newRow("23:59") << "23"
                         << "59"
                         << "59" << false << "23:59";
  // 75 and 60 minutes each raise the minutes box, the box is reset to 0, and "OK" saves 1:0.
  QTest::newRow("75 minutos") << "1"
                              << "75"
                              << "0" << true << "1:0";
  QTest::newRow("60 minutos") << "1"
                              << "60"
                              << "0" << true << "1:0";
  // Emptied minutes are saved as 0 and raise no box.
  QTest::newRow("minutos apagados") << "1"
                                    << ""
                                    << "0" << false << "1:0";
  QTest::newRow("1 minuto") << "0"
                            << "1"
                            << "1" << false << "0:1";
  // "05" stays on screen as typed but is stored as the number 5.
  QTest::newRow("05 minutos") << "0"
                              << "05"
                              << "05" << false << "0:5";
  // Three hour digits and emptied hours are both refused at "OK", and the boxes keep what was
  // typed.
  QTest::newRow("horas com três dígitos") << "023"
                                          << "0"
                                          << "0" << false << "";
  QTest::newRow("horas apagadas") << ""
                                  << "5"
                                  << "5" << false << "";
}

void TestEditTarefa::intervalo() {
  QFETCH(QString, horas);
  QFETCH(QString, minutos);
  QFETCH(QString, naTela);
  QFETCH(bool, avisoMinutos);
  QFETCH(QString, gravado);
  // Task 6 opens with interval 1:30, so every row changes both boxes from known values.
  Abrir(6);
  Digitar(editor->edIntervaloHH, horas);
  Digitar(editor->edIntervaloMM, minutos);
  QCOMPARE(editor->edIntervaloMM->text(), naTela);
  if (avisoMinutos) {
    QCOMPARE(caixas.Caixas.size(), size_t{1});  // once, though the rule rewrote the box
    QCOMPARE(caixas.Caixas[0].Tipo, QStringLiteral("informacao"));
    QCOMPARE(caixas.Caixas[0].Titulo, QStringLiteral("ATENÇÃO"));
    QCOMPARE(caixas.Caixas[0].Texto, MsgMinutos);
  }
  // The bool converts to 0 or 1 boxes; clearing them means the check after "OK" counts only its
  // own box.
  QCOMPARE(caixas.Caixas.size(), static_cast<size_t>(avisoMinutos));
  caixas.Caixas.clear();

  QTest::mouseClick(editor->BitBtn1, Qt::LeftButton);
  if (gravado.isEmpty()) {
    VerificarRecusada(MsgHorarioInvalido);
    QCOMPARE(caixas.Caixas[0].Texto, MsgHorarioInvalido);
    QCOMPARE(editor->edIntervaloHH->text(), horas);
    QCOMPARE(editor->edIntervaloMM->text(), naTela);
  } else {
    VerificarSalva();
    QCOMPARE(QString::fromStdString(Resumo(6, "INTERVALOHH || ':' || INTERVALOMM")), gravado);
  }
}

// A null QString means the box is left alone; an empty one means it is emptied, which Digitar does
// with a Backspace.
void TestEditTarefa::proximaExecucao_data() {
  QTest::addColumn<int>("id");
  QTest::addColumn<QString>("digitada");  // null: the box left as it opened
  QTest::addColumn<QString>("naTela");
  QTest::addColumn<QString>("gravada");  // empty: refused
  // An empty box keeps the task's time, whatever it is.
  QTest::newRow("00:00 abre vazia e fica") << 6 << QString() << "__:__"
                                           << "00:00:00";
  // An emptied box writes nothing, so task 1 keeps 06:05:04.
  QTest::newRow("apagada fica") << 1 << ""
                                << "__:__"
                                << "06:05:04";
  // The box holds no seconds.
  // The box as it opened writes nothing: the stored time stays, seconds and all.
  QTest::newRow("06:05 sem mudar") << 1 << QString() << "06:05"
                                   << "06:05:04";
  // A typed time is stored with 00 seconds.
  QTest::newRow("0930") << 6 << "0930"
                        << "09:30"
                        << "09:30:00";
  QTest::newRow("2359") << 6 << "2359"
                        << "23:59"
                        << "23:59:00";
  // 25:61, 24:00 and a half-filled box all show as typed but are refused at "OK".
  QTest::newRow("2561") << 6 << "2561"
                        << "25:61"
                        << "";
  QTest::newRow("2400") << 6 << "2400"
                        << "24:00"
                        << "";
  QTest::newRow("incompleta") << 6 << "12"
                              << "12:__"
                              << "";
}

void TestEditTarefa::proximaExecucao() {
  QFETCH(int, id);
  QFETCH(QString, digitada);
  QFETCH(QString, naTela);
  QFETCH(QString, gravada);
  Abrir(id);
  // isNull, not isEmpty, so the "apagada fica" row still empties the box.
  if (!digitada.isNull()) Digitar(editor->edHora, digitada);
  QCOMPARE(editor->edHora->displayText(), naTela);
  QTest::mouseClick(editor->BitBtn1, Qt::LeftButton);
  if (gravada.isEmpty()) {
    VerificarRecusada(MsgErroDados);
    // The box's own words: no seconds, milliseconds or mask placeholders.
    QCOMPARE(caixas.Caixas[0].Texto, MsgProximaInvalida);
    // The refused time stays on screen for the user to correct.
    QCOMPARE(editor->edHora->displayText(), naTela);
  } else {
    VerificarSalva();
    QCOMPARE(
        QString::fromStdString(Resumo(id, "substring(cast(HORA as varchar(13)) from 1 for 8)")),
        gravada);
  }
}

// Letters typed or pasted never reach the task: the boxes keep digits only.
void TestEditTarefa::entradaInvalida_data() {
  QTest::addColumn<QString>("caixa");
  QTest::addColumn<bool>("colar");
  QTest::addColumn<QString>("texto");
  QTest::addColumn<QString>("naTela");
  QTest::addColumn<QString>("gravado");  // empty: refused
  // A paste containing a letter leaves the interval box as task 1 opened it ("0"); typing keeps
  // only the digits.
  QTest::newRow("horas, colado 1a2") << "edIntervaloHH" << true << "1a2"
                                     << "0"
                                     << "0:0";
  QTest::newRow("horas, digitado a3b") << "edIntervaloHH" << false << "a3b"
                                       << "3"
                                       << "3:0";
  QTest::newRow("horas, colado 12") << "edIntervaloHH" << true << "12"
                                    << "12"
                                    << "12:0";
  QTest::newRow("minutos, colado x5") << "edIntervaloMM" << true << "x5"
                                      << "0"
                                      << "0:0";
  QTest::newRow("minutos, digitado 5a") << "edIntervaloMM" << false << "5a"
                                        << "5"
                                        << "0:5";
  // A paste with no digits leaves the mask blank, which keeps the stored 06:05:04; the digits of
  // "x1234" fill the mask as 12:34.
  QTest::newRow("próxima, colado ab") << "edHora" << true << "ab"
                                      << "__:__"
                                      << "06:05:04";
  QTest::newRow("próxima, colado x1234") << "edHora" << true << "x1234"
                                         << "12:34"
                                         << "12:34:00";
  // Only two digits get through, leaving 12:__, which "OK" refuses as a next-run time.
  QTest::newRow("próxima, colado 1a2b") << "edHora" << true << "1a2b"
                                        << "12:__"
                                        << "";
  QTest::newRow("próxima, digitado ab12") << "edHora" << false << "ab12"
                                          << "12:__"
                                          << "";
}

void TestEditTarefa::entradaInvalida() {
  QFETCH(QString, caixa);
  QFETCH(bool, colar);
  QFETCH(QString, texto);
  QFETCH(QString, naTela);
  QFETCH(QString, gravado);
  Abrir(1);
  // Found by object name, the first column of the row.
  auto* box = editor->findChild<QLineEdit*>(caixa);
  QVERIFY(box);
  if (colar)
    Colar(box, texto);
  else
    Digitar(box, texto);
  QCOMPARE(box->displayText(), naTela);
  // Invalid characters are dropped silently: no box while typing or pasting.
  QVERIFY(caixas.Caixas.empty());
  QTest::mouseClick(editor->BitBtn1, Qt::LeftButton);
  if (gravado.isEmpty()) {
    VerificarRecusada(MsgErroDados);
    // Only edHora rows are refused, so the exact text is the next-run message.
    QCOMPARE(caixas.Caixas[0].Texto, MsgProximaInvalida);
    return;
  }
  VerificarSalva();
  // Reads the column that the row's box writes to.
  const std::string colunas = caixa == "edHora"
                                  ? "substring(cast(HORA as varchar(13)) from 1 for 8)"
                                  : "INTERVALOHH || ':' || INTERVALOMM";
  QCOMPARE(QString::fromStdString(Resumo(1, colunas)), gravado);
}

// One user's clicks, in order; each step shows the seven days, Sunday first.
void TestEditTarefa::diasDaSemana() {
  Abrir(1);
  const struct {
    QCheckBox* Marca;
    const char* Dias;
  } passos[] = {
      {editor->cbTododia, "SSSSSSS+todo"},
      {editor->cbQuarta, "SSSNSSS"},  // only the mark of "Todo Dia" goes
      {editor->cbQuarta, "SSSSSSS"},  // checking a day changes nothing else
      {editor->cbTododia, "SSSSSSS+todo"},
      {editor->cbTododia, "NNNNNNN"},
      {editor->cbSabado, "NNNNNNS"},
      {editor->cbTododia, "SSSSSSS+todo"},
      {editor->cbDomingo, "NSSSSSS"},
  };
  // Pre-incremented, so a failure names the step counting from 1.
  int passo = 0;
  for (const auto& p : passos) {
    Clicar(p.Marca);
    QVERIFY2(Dias() == QString::fromLatin1(p.Dias), qPrintable(QString::number(++passo)));
  }
  QTest::mouseClick(editor->BitBtn1, Qt::LeftButton);
  VerificarSalva();
  // Only the last state is stored: Sunday off, the other six on.
  QCOMPARE(Resumo(1, "DOMINGO || SEGUNDA || TERCA || QUARTA || QUINTA || SEXTA || SABADO"),
           std::string("NSSSSSS"));
}

// The table refuses the row: the box says why, the dialog keeps what the user typed, and
// "OK" works again once the input suits the table.
void TestEditTarefa::falhaAoSalvar() {
  // The database refuses 20 hours while the dialog accepts it, so the failure comes from the
  // write, not from the dialog's own checks.
  loja->Exec("alter table TAREFA add constraint TAREFA_INTERVALO_CURTO check (INTERVALOHH < 12)");
  Abrir(3);
  Clicar(editor->cbAtiva);
  Digitar(editor->edHora, "1111");
  Digitar(editor->edIntervaloHH, "20");
  bool okDesabilitadoNaCaixa = false, abertoNaCaixa = false;
  // Runs while the box is up: "OK" must be disabled and the dialog open at that moment;
  // VerificarRecusada then finds "OK" enabled again.
  caixas.DuranteCaixa = [&] {
    okDesabilitadoNaCaixa = !editor->BitBtn1->isEnabled();
    abertoNaCaixa = editor->isVisible();
  };
  QTest::mouseClick(editor->BitBtn1, Qt::LeftButton);

  VerificarRecusada(MsgErroSalvar);
  QVERIFY2(caixas.Caixas[0].Texto.contains("TAREFA_INTERVALO_CURTO"),
           qPrintable(caixas.Caixas[0].Texto));
  QVERIFY(okDesabilitadoNaCaixa);
  QVERIFY(abertoNaCaixa);
  // The single click before "OK" turned Active off, and the failed save kept that state.
  QVERIFY(!editor->cbAtiva->isChecked());
  QCOMPARE(editor->edHora->displayText(), QStringLiteral("11:11"));
  QCOMPARE(editor->edIntervaloHH->text(), QStringLiteral("20"));

  // Two hours satisfies the constraint; the row then holds the edits plus task 3's untouched
  // fields: log type 2, no days, store 0, operation 7.
  caixas = {};
  Digitar(editor->edIntervaloHH, "2");
  QTest::mouseClick(editor->BitBtn1, Qt::LeftButton);
  VerificarSalva();
  QCOMPARE(Resumo(3), std::string("N|2|2:0|11:11:00|NNNNNNN|0|7"));
}

// Deleted elsewhere while its editor was open: "OK" says so and writes nothing, neither the
// task back nor a new one.
void TestEditTarefa::tarefaExcluidaDuranteEdicao() {
  Abrir(6);
  Clicar(editor->cbAtiva);
  loja->Exec("delete from TAREFA where IDTAREFA = 6");
  // Taken again without task 6, so VerificarRecusada also proves the task was not written back.
  antes = LinhasTarefa(*loja);
  QTest::mouseClick(editor->BitBtn1, Qt::LeftButton);
  VerificarRecusada(MsgErroSalvar);
  QCOMPARE(caixas.Caixas[0].Texto,
           MsgErroSalvar + QStringLiteral("A tarefa 6 não existe mais (foi excluída depois de "
                                          "aberta): nada foi gravado"));
  // No row reappears under id 6, and VerificarRecusada already showed that no other row was added.
  QVERIFY(!antes.count(6));
}

void TestEditTarefa::execucaoDuranteEdicao_data() {
  QTest::addColumn<QString>("digitada");  // the next run typed; null: the box left as it opened
  QTest::addColumn<bool>("mudarDias");    // the operator also checks "Todo Dia"
  QTest::newRow("OK sem mudar nada") << QString() << false;
  QTest::newRow("outros campos mudados") << QString() << true;
  QTest::newRow("próxima execução digitada") << "0930" << false;
  // 1409 is the time the box already shows, so it counts as unchanged and the run's time stays.
  QTest::newRow("a mesma hora digitada de novo") << "1409" << true;
}

// A headless run of the task while its editor is open: the "OK" that follows writes what
// the operator set and leaves what the run recorded (its time, outcome and next run time).
void TestEditTarefa::execucaoDuranteEdicao() {
  QFETCH(QString, digitada);
  QFETCH(bool, mudarDias);
  // Seconds that no run writes: the run's next time differs from it whatever the clock.
  loja->Exec("update TAREFA set HORA = '14:09:30', INTERVALOHH = 0, INTERVALOMM = 15, "
             "UTLEXECUCAO = '2026-02-19 13:54:00', UTLOK = 'N', UTLEXECUCAO_OK = "
             "'2026-02-18 13:54:00' where IDTAREFA = 1");
  // Stored 14:09:30 and shown as 14:09, without the seconds.
  Abrir(1);
  QCOMPARE(editor->edHora->displayText(), QStringLiteral("14:09"));

  // The program is run as a separate process on task 1, with its home pointing at this test's
  // folder, so it uses the same ini and databases while the dialog stays open.
  TProcessoTeste run(VARNHOLT_EXE, {"TAREFA", "1"}, {"VARNHOLT_HOME=" + pasta->Pasta().string()});
  const TProcessoTeste::TFim fim = run.Aguardar();
  // It must exit by itself with code 0; its output is printed on failure.
  QVERIFY2(!fim.PorSinal && fim.Codigo == 0, fim.Saida.c_str());
  // The run marked success and rewrote the times, HORA included: :30 seconds is a value it never
  // writes.
  const TLinhaTarefa executada = LinhasTarefa(*loja)[1];
  QCOMPARE(executada.at("UTLOK"), std::string("S"));
  QVERIFY(executada.at("UTLEXECUCAO") != antes[1].at("UTLEXECUCAO"));
  QVERIFY(executada.at("UTLEXECUCAO_OK") != antes[1].at("UTLEXECUCAO_OK"));
  QVERIFY(executada.at("HORA") != antes[1].at("HORA"));

  if (!digitada.isNull()) Digitar(editor->edHora, digitada);
  if (mudarDias) Clicar(editor->cbTododia);
  // Active is clicked in every row, so each save changes at least that field.
  Clicar(editor->cbAtiva);
  QTest::mouseClick(editor->BitBtn1, Qt::LeftButton);
  VerificarSalva();

  const TLinhaTarefa depois = LinhasTarefa(*loja)[1];
  // What the run recorded survives the dialog's save.
  for (const char* coluna : {"UTLEXECUCAO", "UTLOK", "UTLEXECUCAO_OK"})
    QCOMPARE(depois.at(coluna), executada.at(coluna));
  // The operator's time when he typed one other than the box showed; else the run's.
  const std::string hora = Resumo(1, "substring(cast(HORA as varchar(13)) from 1 for 8)");
  // Only a typed time that differs from what the box showed replaces the run's HORA.
  if (digitada == QStringLiteral("0930"))
    QCOMPARE(hora, std::string("09:30:00"));
  else
    QCOMPARE(depois.at("HORA"), executada.at("HORA"));
  QCOMPARE(depois.at("ATIVA"), std::string("N"));
  QCOMPARE(QString::fromStdString(
               Resumo(1, "DOMINGO || SEGUNDA || TERCA || QUARTA || QUINTA || SEXTA || SABADO")),
           mudarDias ? QStringLiteral("SSSSSSS") : QStringLiteral("NNNNNNN"));
}

QTEST_MAIN(TestEditTarefa)
#include "test_edit_tarefa.moc"
