// The log viewer over a real integration database holding a task with 300 entries over
// two months: the opening, the search filters, the attached text and the pictures.

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>
#include <algorithm>
#include <memory>

#include "common/uDateTime.h"
#include "data/uDBConnection.h"
#include "uJanelaTeste.h"
#include "uPixels.h"
#include "ui/uExibeLog.h"
#include "ui/uSmartEdit.h"

namespace {

// One seeded LOGTAREFA row of task 1. ID equals the entry's position in the vector plus one, so
// FEntradas[299 - r] is the entry that the opening list shows at row r.
struct TEntrada {
  int ID;
  TDate Data;
  TTime Hora;
  QString OK;
  QString Mensagem;
  TBytes Arquivo;  // empty: null
};

// 260 entries in November, 40 in December; every tenth a failure, every fourth with an
// attachment that is not UTF-8.
std::vector<TEntrada> Entradas() {
  // Entries go in ascending ID order. busca's stable_sort depends on this to order entries that
  // share a date and time.
  std::vector<TEntrada> v;
  for (int i = 1; i <= 300; ++i) {
    TEntrada e;
    e.ID = i;
    // For i = 261 this gives 261 % 31 = 13, so 14/12. For i = 279 it wraps to 1/12, so the
    // December IDs are not in date order.
    e.Data = i <= 260 ? EncodeDate(2026, 11, 1 + (i - 1) % 30) : EncodeDate(2026, 12, 1 + i % 31);
    e.Hora =
        i == 1 ? EncodeTime(23, 59, 30) : EncodeTime((i * 5) % 24, (i * 7) % 60, (i * 11) % 60);
    // IDs divisible by 10 are the only failures. That gives 26 failures among the 260 November
    // entries.
    e.OK = i % 10 == 0 ? QStringLiteral("N") : QStringLiteral("S");
    // "Pedido" goes on IDs ending in 3 and "Pedrado" on IDs ending in 7. Both match the filter
    // "Ped%do". The IDs 1, 26, 51… that get "Cliente d'Avila" never end in 3 or 7, so no branch
    // hides another.
    if (i % 10 == 3)
      e.Mensagem = QStringLiteral("Pedido %1 importado").arg(i);
    else if (i % 10 == 7)
      e.Mensagem = QStringLiteral("Pedrado %1").arg(i);
    else if (i % 25 == 1)
      e.Mensagem = QStringLiteral("Cliente d'Avila");
    else
      e.Mensagem = QStringLiteral("Produto %1 enviado").arg(i);
    // The attachment includes i itself, so no two attachments are the same. salvarComoGravaOsBytes
    // can therefore tell which entry's bytes were written.
    if (i % 4 == 0)
      e.Arquivo = {0xFF, 0xFE, 0x00, 0xC3, 0x28, 'a', static_cast<uint8_t>(i), 0x80, '\r', '\n'};
    v.push_back(std::move(e));
  }
  return v;
}

// Stands in for the save-file dialog. It counts the calls, records the suffix the form asks for,
// and returns Caminho. An empty Caminho plays the part of a cancelled dialog.
class TSalvarTeste final : public ISalvarArquivo {
public:
  QString Caminho;
  QString Sufixo;
  int Vezes = 0;
  QString Escolher(QWidget*, const QString& pSufixo) override {
    ++Vezes;
    Sufixo = pSufixo;
    return Caminho;
  }
};

// Turns a dd/MM/yyyy string typed into the date boxes into a TDate. busca only calls it after the
// error rows have returned, so it always gets a valid date.
TDate Dia(const QString& pTexto) {
  const QDate d = QDate::fromString(pTexto, QStringLiteral("dd/MM/yyyy"));
  return EncodeDate(d.year(), d.month(), d.day());
}

}  // namespace

// Every test shares one database, filled once in initTestCase. Later tests add entries for tasks 8
// and 9. busca checks a total of 300 rows, so it depends on QtTest running slots in declaration
// order, before those inserts.
class TestExibeLog : public QObject {
  Q_OBJECT

private slots:
  void initTestCase() {
    // Keeps the application from quitting when the last shown form is hidden, as happens when
    // escFecha presses Esc.
    QApplication::setQuitOnLastWindowClosed(false);
    FLoja = std::make_unique<TTestDatabase>(
        std::initializer_list<TTestSchema>{TTestSchema::Integration});
    FConn = FLoja->Connect();
    FEntradas = Entradas();
    // All 300 inserts share one transaction and one command with rebound parameters, and are
    // committed once at the end.
    TTransacao t(*FConn);
    ICommandPtr cmd = FConn->CreateCommand();
    cmd->SetCommandText(
        "insert into LOGTAREFA (IDLOG, DATA, HORA, OK, IDTAREFA, MENSAGEM, ARQUIVO) "
        "values (:ID, :DATA, :HORA, :OK, 1, :MSG, :ARQ)");
    for (const TEntrada& e : FEntradas) {
      cmd->SetParam("ID", Variant(e.ID));
      cmd->SetParam("DATA", Variant(e.Data));
      cmd->SetParam("HORA", Variant(e.Hora));
      cmd->SetParam("OK", Variant(e.OK.toStdString()));
      cmd->SetParam("MSG", Variant(e.Mensagem.toStdString()));
      // Entries without an attachment store a null ARQUIVO rather than an empty blob. A null
      // attachment is what keeps btnArquivo disabled.
      cmd->SetParam("ARQ", e.Arquivo.empty() ? Variant() : Variant(e.Arquivo));
      cmd->ExecuteCommand();
    }
    t.Commit();
  }
  void cleanupTestCase() {
    // Releases the connection before the test database it came from.
    FConn.reset();
    FLoja.reset();
  }
  // Runs before every test function and every data row, so each check on FCaixas only sees the
  // boxes that run raised.
  void init() { FCaixas.Caixas.clear(); }

  void abreAs200MaisNovas() {
    TfExibeLog form(*FConn, 1, FCaixas);
    QCOMPARE(form.windowTitle(), QStringLiteral("Logs da Tarefa Nº 1"));
    QCOMPARE(form.IDTarefa(), 1);
    QCOMPARE(form.Modelo()->rowCount(), 200);
    // The opening list is ordered by IDLOG, newest first, not by date. It keeps IDs 300 down to
    // 101, even though December entry 278 (31/12) is newer than 300 (22/12).
    for (int r = 0; r < 200; ++r) QCOMPARE(form.Modelo()->Linha(r).IDLog, int64_t(300 - r));
    // The first row is current right away, so the detail panel is filled on opening.
    QCOMPARE(form.DBGrid1->currentIndex().row(), 0);
    QVERIFY(FCaixas.Caixas.empty());
  }

  void busca_data() {
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("inicio");
    QTest::addColumn<QString>("fim");
    QTest::addColumn<QTime>("horaInicio");
    QTest::addColumn<QTime>("horaFim");
    QTest::addColumn<QString>("texto");
    QTest::addColumn<QString>("erro");
    const QString nov1 = QStringLiteral("01/11/2026"), nov30 = QStringLiteral("30/11/2026");
    const QString dez31 = QStringLiteral("31/12/2026");
    const QTime zero(0, 0, 0);
    // November successes match 234 entries, which is more than the 200 the opening shows.
    QTest::newRow("novembro, sucessos") << true << nov1 << nov30 << zero << zero << ""
                                        << "";
    QTest::newRow("novembro, falhas") << false << nov1 << nov30 << zero << zero << ""
                                      << "";
    // In December only entry 283 (283 % 31 = 4, so day 5) falls on 05/12, so exactly one row is
    // expected.
    QTest::newRow("um dia") << true << "05/12/2026"
                            << "05/12/2026" << zero << zero << ""
                            << "";
    QTest::newRow("janela de horas")
        << true << nov1 << dez31 << QTime(8, 0, 0) << QTime(12, 30, 0) << ""
        << "";
    // A zero end time means no upper bound, so only the 18:00 start limits the failures.
    QTest::newRow("só hora inicial") << false << nov1 << dez31 << QTime(18, 0, 0) << zero << ""
                                     << "";
    QTest::newRow("até 23:59:59") << true << nov1 << dez31 << QTime(23, 0, 0) << QTime(23, 59, 59)
                                  << ""
                                  << "";
    QTest::newRow("Pedido") << true << nov1 << dez31 << zero << zero << "Pedido"
                            << "";
    // '%' stays a wildcard, so this matches both "Pedido 3 importado" and "Pedrado 7".
    QTest::newRow("Ped%do") << true << nov1 << dez31 << zero << zero << "Ped%do"
                            << "";
    QTest::newRow("aspas") << true << nov1 << dez31 << zero << zero << "d'Avila"
                           << "";
    QTest::newRow("injeção") << true << nov1 << dez31 << zero << zero << "'; delete from logtarefa"
                             << "";
    QTest::newRow("sem data inicial") << true << "" << dez31 << zero << zero << ""
                                      << "Informe a data inicial";
    QTest::newRow("sem data final") << true << nov1 << "" << zero << zero << ""
                                    << "Informe a data final";
    // The box refuses the impossible date as it takes it, and empties itself.
    QTest::newRow("data impossível") << true << "31/02/2026" << dez31 << zero << zero << ""
                                     << "Informe a data inicial";
  }

  void busca() {
    QFETCH(bool, ok);
    QFETCH(QString, inicio);
    QFETCH(QString, fim);
    QFETCH(QTime, horaInicio);
    QFETCH(QTime, horaFim);
    QFETCH(QString, texto);
    QFETCH(QString, erro);
    TfExibeLog form(*FConn, 1, FCaixas);
    form.cbOK->setChecked(ok);
    form.edDataInicio->SetText(inicio);
    form.edDataFim->SetText(fim);
    form.edHoraInicio->setTime(horaInicio);
    form.edHoraFim->setTime(horaFim);
    form.edMensagem->setText(texto);
    QTest::mouseClick(form.btnBuscar, Qt::LeftButton);
    // The button must be enabled again after the search, whether the search succeeded or raised an
    // error box.
    QVERIFY(form.btnBuscar->isEnabled());

    if (!erro.isEmpty()) {
      QVERIFY2(!FCaixas.Caixas.empty(), "no box");
      QCOMPARE(FCaixas.Caixas.back().Tipo, QStringLiteral("erro"));
      QCOMPARE(FCaixas.Caixas.back().Texto, erro);
      // A refused search leaves the grid empty instead of keeping the previous results.
      QCOMPARE(form.Modelo()->rowCount(), 0);
      return;
    }
    QVERIFY2(FCaixas.Caixas.empty(), qPrintable(FCaixas.Textos()));

    // What the filters keep, from the entries themselves; LIKE as the user typed it.
    QStringList partes = texto.split(QLatin1Char('%'));
    for (QString& p : partes) p = QRegularExpression::escape(p);
    // For "Ped%do" the parts "Ped" and "do" are escaped and joined, giving ^.*Ped.*do.*$. Only '%'
    // is translated; every other character must match literally.
    const QString like = partes.join(QStringLiteral(".*"));
    const QRegularExpression padrao(QStringLiteral("^.*") + like + QStringLiteral(".*$"),
                                    QRegularExpression::DotMatchesEverythingOption);
    std::vector<const TEntrada*> esperadas;
    for (const TEntrada& e : FEntradas) {
      // The checkbox chooses which letter is kept: checked keeps "S", unchecked keeps "N".
      if (e.OK != (ok ? QStringLiteral("S") : QStringLiteral("N"))) continue;
      if (e.Data < Dia(inicio) || e.Data > Dia(fim)) continue;
      // Goes through the "hh:nn:ss" text to get a QTime. "nn" is minutes in FormatDateTime, and
      // "mm" is minutes in Qt.
      const QTime h = QTime::fromString(QString::fromStdString(FormatDateTime("hh:nn:ss", e.Hora)),
                                        QStringLiteral("hh:mm:ss"));
      // A 00:00:00 time box is read as "no bound", so neither limit can be set to exactly
      // midnight.
      if (horaInicio != QTime(0, 0) && h < horaInicio) continue;
      if (horaFim != QTime(0, 0) && h > horaFim) continue;
      if (!texto.isEmpty() && !padrao.match(e.Mensagem).hasMatch()) continue;
      esperadas.push_back(&e);
    }
    // Newest date first, then latest time. Ties keep ascending ID, so the form must list entries 2
    // and 122 (same date and time) in that order.
    std::stable_sort(esperadas.begin(), esperadas.end(), [](const TEntrada* a, const TEntrada* b) {
      return a->Data != b->Data ? a->Data > b->Data : a->Hora > b->Hora;
    });
    // Only the injection row starts with an apostrophe and expects nothing. Every other row must
    // expect at least one entry, so a grid that is wrongly empty cannot pass.
    if (texto.startsWith(QLatin1Char('\'')))
      QVERIFY(esperadas.empty());
    else
      QVERIFY(!esperadas.empty());
    QCOMPARE(form.Modelo()->rowCount(), int(esperadas.size()));
    for (int r = 0; r < form.Modelo()->rowCount(); ++r) {
      const TModeloLog::TLinha& l = form.Modelo()->Linha(r);
      QCOMPARE(l.OK, esperadas[size_t(r)]->OK);
      QCOMPARE(l.Data, esperadas[size_t(r)]->Data);
      QCOMPARE(FormatDateTime("hh:nn:ss", l.Hora),
               FormatDateTime("hh:nn:ss", esperadas[size_t(r)]->Hora));
      QCOMPARE(l.Mensagem, esperadas[size_t(r)]->Mensagem);
    }
    // Counts the rows of every task, so it only equals 300 while tasks 8 and 9 are still empty.
    QCOMPARE(Contar(), 300);
  }

  void mesInteiroPassaDe200() {
    TfExibeLog form(*FConn, 1, FCaixas);
    form.cbOK->setChecked(true);
    form.edDataInicio->SetText(QStringLiteral("01/11/2026"));
    form.edDataFim->SetText(QStringLiteral("30/11/2026"));
    form.btnBuscarClick();
    // 260 November entries minus the 26 failures. The search is not capped at the 200 rows of the
    // opening list.
    QCOMPARE(form.Modelo()->rowCount(), 234);
  }

  void buscaQueFalhaEsvaziaAGrade() {
    TfExibeLog form(*FConn, 1, FCaixas);
    QCOMPARE(form.Modelo()->rowCount(), 200);
    // Only the end date is filled in, so the search fails with the start-date error.
    form.edDataFim->SetText(QStringLiteral("31/12/2026"));
    form.btnBuscarClick();
    QCOMPARE(form.Modelo()->rowCount(), 0);
    // Emptying the grid also clears the detail panel: the attachment button is disabled and the
    // message box is empty.
    QVERIFY(!form.btnArquivo->isEnabled());
    QVERIFY(form.mmMensagem->toPlainText().isEmpty());
    QCOMPARE(FCaixas.Caixas.back().Texto, QStringLiteral("Informe a data inicial"));
  }

  // A filter longer than the message column finds nothing, without a box; one as long as
  // the column, or nearly, finds the message that holds it.
  void filtroDeMensagemLongo_data() {
    QTest::addColumn<int>("tamanho");  // the first characters of the long message
    QTest::addColumn<int>("achadas");
    QTest::newRow("5000") << 5000 << 0;
    QTest::newRow("4001") << 4001 << 0;
    QTest::newRow("4000") << 4000 << 1;
    QTest::newRow("3999") << 3999 << 1;
    QTest::newRow("10") << 10 << 1;
  }
  void filtroDeMensagemLongo() {
    QFETCH(int, tamanho);
    QFETCH(int, achadas);
    QString longa;
    // Builds 5000 characters by cycling five accented letters. The test's filters are prefixes of
    // this string.
    for (int i = 0; i < 5000; ++i) longa += QChar(u"açãoé"[i % 5]);
    // Only the first 4000 characters are stored, so any prefix of 4001 or more cannot be contained
    // in the message. It must find nothing without an error box. Inserir skips the insert on later
    // data rows.
    Inserir(1001, longa.left(4000));
    // Task 8 holds only entries added by these tests, so a match can only be entry 1001.
    TfExibeLog form(*FConn, 8, FCaixas);
    form.cbOK->setChecked(true);
    form.edDataInicio->SetText(QStringLiteral("01/12/2026"));
    form.edDataFim->SetText(QStringLiteral("31/12/2026"));
    form.edMensagem->setText(longa.left(tamanho));
    form.btnBuscarClick();
    QVERIFY2(FCaixas.Caixas.empty(), qPrintable(FCaixas.Textos()));
    QCOMPARE(form.Modelo()->rowCount(), achadas);
    QVERIFY(form.btnBuscar->isEnabled());
  }

  // A message of several lines: the grid shows it on one line, a space for each break; the
  // message box shows the lines. Searched by its text as the grid shows it, each is found.
  void mensagemDeVariasLinhas() {
    // Adds entries 1002 to 1006 on the first call only. Later tests and data rows reuse them.
    InserirVariasLinhas();
    TfExibeLog form(*FConn, 8, FCaixas);
    // Searches the list shown on opening. It returns -1 when the entry is not shown.
    const int linha = LinhaDe(form, 1002);
    QVERIFY(linha >= 0);
    QCOMPARE(form.Modelo()->index(linha, TModeloLog::ColMensagem).data().toString(),
             QStringLiteral("Erro ao ler arquivo 5003.txt Produto de referência 77 não cadastrado "
                            "Linha 3"));
    form.DBGrid1->setCurrentIndex(form.Modelo()->index(linha, 0));
    // The detail box keeps the breaks, so 1002's message still has three lines there.
    QCOMPARE(form.mmMensagem->toPlainText().split(QLatin1Char('\n')).size(), 3);

    // Entry 1004's two LFs become two spaces. Entry 1003's lone CR becomes one space, just as
    // 1002's CR LF did above.
    const std::pair<int, const char*> naGrade[] = {{1003, "Pedido 88 Cliente 9"},
                                                   {1004, "Falha  Detalhe"},
                                                   {1005, "Envio 5003.txt Produto ok"}};
    for (const auto& [id, texto] : naGrade)
      QCOMPARE(form.Modelo()->index(LinhaDe(form, id), TModeloLog::ColMensagem).data().toString(),
               QString::fromUtf8(texto));
    form.cbOK->setChecked(true);
    form.edDataInicio->SetText(QStringLiteral("01/12/2026"));
    form.edDataFim->SetText(QStringLiteral("31/12/2026"));
    // Each message is searched with its own grid text. The list is then restored with an empty
    // filter, so that LinhaDe can find the next ID.
    for (int id : {1002, 1003, 1004, 1005}) {
      const QString texto =
          form.Modelo()->index(LinhaDe(form, id), TModeloLog::ColMensagem).data().toString();
      form.edMensagem->setText(texto);
      form.btnBuscarClick();
      QVERIFY2(LinhaDe(form, id) >= 0, qPrintable(texto));
      form.edMensagem->clear();
      form.btnBuscarClick();
    }
    QVERIFY2(FCaixas.Caixas.empty(), qPrintable(FCaixas.Textos()));
  }

  // The "Mensagem" filter takes any run of spaces and line breaks (CR LF, CR or LF), in it or
  // in the message, as one space; wildcards keep their meaning.
  void filtroComoAGradeMostra_data() {
    QTest::addColumn<QString>("filtro");
    QTest::addColumn<QList<int>>("ids");
    QTest::newRow("CR LF") << "5003.txt Produto" << QList<int>{1002, 1005};
    QTest::newRow("LF") << "cadastrado Linha 3" << QList<int>{1002};
    QTest::newRow("CR") << "Pedido 88 Cliente" << QList<int>{1003};
    QTest::newRow("duas quebras, dois espaços") << "Falha  Detalhe" << QList<int>{1004};
    QTest::newRow("duas quebras, um espaço") << "Falha Detalhe" << QList<int>{1004};
    QTest::newRow("duas quebras, três espaços") << "Falha   Detalhe" << QList<int>{1004};
    QTest::newRow("a falha da execução como se digita")
        << "operação: Não há loja" << QList<int>{1006};
    // Two spaces in the filter match the single space in 1002's text, just as three spaces match
    // 1004's two breaks.
    QTest::newRow("dois espaços no filtro") << "ler  arquivo" << QList<int>{1002};
    // '_' stands for one character. 1006's run of a space and two CRs counts as one, so the filter
    // matches.
    QTest::newRow("_ por espaço e duas quebras") << "operação:_Não" << QList<int>{1006};
    // Without a character between ':' and "Não" there is no match, because the collapsed run still
    // counts as one space.
    QTest::newRow("sem o espaço") << "operação:Não" << QList<int>{};
    // 1002's CR LF and 1005's plain space both count as the single character that '_' matches.
    QTest::newRow("_ por uma quebra") << "5003.txt_Produto" << QList<int>{1002, 1005};
    QTest::newRow("% sobre as linhas") << "5003.txt%Linha" << QList<int>{1002};
    QTest::newRow("sem quebra") << "Produto de" << QList<int>{1002};
  }
  void filtroComoAGradeMostra() {
    QFETCH(QString, filtro);
    QFETCH(QList<int>, ids);
    InserirVariasLinhas();
    TfExibeLog form(*FConn, 8, FCaixas);
    form.cbOK->setChecked(true);
    form.edDataInicio->SetText(QStringLiteral("01/12/2026"));
    form.edDataFim->SetText(QStringLiteral("31/12/2026"));
    form.edMensagem->setText(filtro);
    form.btnBuscarClick();
    QVERIFY2(FCaixas.Caixas.empty(), qPrintable(FCaixas.Textos()));
    QList<int> achadas;
    for (int r = 0; r < form.Modelo()->rowCount(); ++r)
      achadas << int(form.Modelo()->Linha(r).IDLog);
    // Every task 8 entry has the same date and time, so the order isn't checked here. The IDs are
    // sorted before comparing.
    std::sort(achadas.begin(), achadas.end());
    QCOMPARE(achadas, ids);
  }

  // Stored times carry milliseconds: "Hora Fim" takes in the whole second it shows and
  // nothing of the next one; "Hora Inicio" starts at that second's beginning.
  void horaFimAteOFimDoSegundo_data() {
    QTest::addColumn<QTime>("inicio");
    QTest::addColumn<QTime>("fim");
    QTest::addColumn<QList<int>>("ids");  // newest first
    const QTime zero(0, 0, 0);
    // 2001 at 10:15:29.999 and both 10:15:30 entries are included. 2004 at exactly 10:15:31.000 is
    // not.
    QTest::newRow("até 10:15:30") << zero << QTime(10, 15, 30) << QList<int>{2003, 2002, 2001};
    QTest::newRow("até o segundo antes") << zero << QTime(10, 15, 29) << QList<int>{2001};
    QTest::newRow("de 10:15:30 a 10:15:30")
        << QTime(10, 15, 30) << QTime(10, 15, 30) << QList<int>{2003, 2002};
    QTest::newRow("até 10:15:31") << zero << QTime(10, 15, 31)
                                  << QList<int>{2004, 2003, 2002, 2001};
    QTest::newRow("até 23:59:59") << QTime(10, 15, 31) << QTime(23, 59, 59)
                                  << QList<int>{2005, 2004};
    QTest::newRow("até 23:59:58") << QTime(10, 15, 31) << QTime(23, 59, 58) << QList<int>{2004};
  }
  void horaFimAteOFimDoSegundo() {
    QFETCH(QTime, inicio);
    QFETCH(QTime, fim);
    QFETCH(QList<int>, ids);
    struct THora {
      int ID;
      TTime Hora;
      const char* NaGrade;
    };
    const THora horas[] = {{2001, EncodeTime(10, 15, 29, 999), "10:15:29"},
                           {2002, EncodeTime(10, 15, 30, 0), "10:15:30"},
                           {2003, EncodeTime(10, 15, 30, 999), "10:15:30"},
                           {2004, EncodeTime(10, 15, 31, 0), "10:15:31"},
                           {2005, EncodeTime(23, 59, 59, 999), "23:59:59"}};
    // The five entries are only inserted when task 9 has none yet, since their fixed IDs would
    // collide on the next data row.
    if (ScalarOf(*FConn, "select count(*) from LOGTAREFA where IDTAREFA = 9").AsInteger() == 0) {
      ICommandPtr cmd = FConn->CreateCommand();
      cmd->SetCommandText("insert into LOGTAREFA (IDLOG, DATA, HORA, OK, IDTAREFA, MENSAGEM) "
                          "values (:ID, '2026-12-15', :HORA, 'S', 9, 'Enviado')");
      for (const THora& h : horas) {
        cmd->SetParam("ID", Variant(h.ID));
        cmd->SetParam("HORA", Variant(h.Hora));
        cmd->ExecuteCommand();
      }
    }
    // Confirms the milliseconds survived storage. Without them the end-of-second rows would not
    // exercise anything.
    QCOMPARE(ScalarOf(*FConn, "select extract(millisecond from HORA) from LOGTAREFA where "
                              "IDLOG = 2003")
                 .AsInteger(),
             999);
    TfExibeLog form(*FConn, 9, FCaixas);
    form.cbOK->setChecked(true);
    form.edDataInicio->SetText(QStringLiteral("15/12/2026"));
    form.edDataFim->SetText(QStringLiteral("15/12/2026"));
    form.edHoraInicio->setTime(inicio);
    form.edHoraFim->setTime(fim);
    form.btnBuscarClick();
    QVERIFY2(FCaixas.Caixas.empty(), qPrintable(FCaixas.Textos()));
    QList<int> achadas;
    for (int r = 0; r < form.Modelo()->rowCount(); ++r) {
      const int id = int(form.Modelo()->Linha(r).IDLog);
      achadas << id;
      // The grid shows the second the filter is typed in.
      const QString naGrade = form.Modelo()->index(r, TModeloLog::ColHora).data().toString();
      for (const THora& h : horas)
        if (h.ID == id) QCOMPARE(naGrade, QString::fromLatin1(h.NaGrade));
    }
    // The order is checked here too: newest first, milliseconds included.
    QCOMPARE(achadas, ids);
  }

  // The OK column: the icon at the cell's top left corner, untouched, and the S/N letter
  // drawn beside it.
  void iconeAoLadoDaLetra() {
    TfExibeLog form(*FConn, 1, FCaixas);
    form.show();
    // The form has to be on screen before the viewport can be grabbed.
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.DBGrid1->setCurrentIndex(form.Modelo()->index(5, 2));  // rows 0 and 1 unselected
    QCoreApplication::processEvents();
    const QImage grade = form.DBGrid1->viewport()->grab().toImage();
    // With a device pixel ratio of 1, the grabbed pixels line up with visualRect coordinates.
    QCOMPARE(grade.devicePixelRatio(), 1.0);
    for (int linha : {0, 1}) {
      const QModelIndex celula = form.Modelo()->index(linha, TModeloLog::ColOK);
      const QRect r = form.DBGrid1->visualRect(celula);
      // The icon is loaded from the same resource path the cell returns, so the same picture is
      // compared.
      const QImage icone(celula.data(TModeloLog::PapelIcone).toString());
      // The background is sampled near the cell's top-right corner, as the unselected background
      // to check the icon against.
      const QColor fundo = grade.pixelColor(r.right() - 2, r.top() + 1);
      QVERIFY2(FiguraLimpa(grade, r.topLeft(), icone, fundo), qPrintable(QString::number(linha)));
      // The strip starts one pixel past the icon, so dark pixels counted there come from the
      // letter drawn beside it.
      const QRect aoLado(r.left() + icone.width() + 1, r.top(), r.width() - icone.width() - 1,
                         r.height());
      QVERIFY2(PixelsEscuros(grade, aoLado, 0x80) >= 5, qPrintable(QString::number(linha)));
    }
  }

  void linhaAtual_data() {
    QTest::addColumn<int>("linha");
    QTest::addColumn<QString>("icone");
    QTest::addColumn<QString>("imagem");
    QTest::addColumn<bool>("temArquivo");
    // IDLOG 300: failure with attachment; 299: success without; 296: success with.
    QTest::newRow("falha com arquivo") << 0 << ":/INCORRETO16"
                                       << ":/INCORRETO48" << true;
    QTest::newRow("sucesso sem arquivo") << 1 << ":/CORRETO16"
                                         << ":/CORRETO48" << false;
    QTest::newRow("sucesso com arquivo") << 4 << ":/CORRETO16"
                                         << ":/CORRETO48" << true;
  }

  void linhaAtual() {
    QFETCH(int, linha);
    QFETCH(QString, icone);
    QFETCH(QString, imagem);
    QFETCH(bool, temArquivo);
    TfExibeLog form(*FConn, 1, FCaixas);
    form.show();
    form.DBGrid1->setCurrentIndex(form.Modelo()->index(linha, 2));
    // Rows 0, 1 and 4 map to IDs 300, 299 and 296, because the opening list is in descending ID
    // order.
    const TEntrada& e = FEntradas[size_t(299 - linha)];
    // The icon comes from column 0 of the row, whichever column is current. The row alone drives
    // the detail panel.
    QCOMPARE(form.Modelo()->index(linha, 0).data(TModeloLog::PapelIcone).toString(), icone);
    QVERIFY(!QPixmap(icone).isNull());
    QCOMPARE(QPixmap(icone).size(), QSize(16, 16));
    QCOMPARE(form.ImagemAtual(), imagem);
    QCOMPARE(form.imgStatus->pixmap().size(), QSize(48, 48));
    QCOMPARE(form.btnArquivo->isEnabled(), temArquivo);
    QCOMPARE(form.mmMensagem->toPlainText(), e.Mensagem);
    // The date box shows the day in full. The time box shows only hours and minutes.
    QCOMPARE(form.edData->text(), QString::fromStdString(FormatDateTime("dd/mm/yyyy", e.Data)));
    QCOMPARE(form.edHora->text(), QString::fromStdString(FormatDateTime("hh:nn", e.Hora)));
    QVERIFY(form.mmMensagem->isReadOnly());
    QCOMPARE(form.Modelo()->index(linha, 0).data().toString(), e.OK);
  }

  void salvarComoGravaOsBytes() {
    QTemporaryDir pasta;
    TSalvarTeste salvar;
    // Entry 300 has an attachment and is the current row on opening.
    salvar.Caminho = pasta.filePath(QStringLiteral("anexo.TXT"));
    TfExibeLog form(*FConn, 1, FCaixas, &salvar);
    form.show();
    QVERIFY(form.btnArquivo->isEnabled());  // IDLOG 300
    QTest::mouseClick(form.btnArquivo, Qt::LeftButton);
    QCOMPARE(salvar.Vezes, 1);
    // The form asks the dialog for the TXT suffix.
    QCOMPARE(salvar.Sufixo, QStringLiteral("TXT"));
    QFile f(salvar.Caminho);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray lido = f.readAll();
    const TBytes& esperado = FEntradas[299].Arquivo;
    // The file must hold the attachment exactly, including the bytes that are not UTF-8 and the CR
    // LF, with no text conversion.
    QCOMPARE(lido, QByteArray(reinterpret_cast<const char*>(esperado.data()),
                              qsizetype(esperado.size())));
    QVERIFY2(FCaixas.Caixas.empty(), qPrintable(FCaixas.Textos()));

    // Cancelled: nothing written.
    salvar.Caminho.clear();
    // An empty path from the dialog counts as cancelled: no error box appears and the button stays
    // usable.
    form.btnArquivoClick();
    QCOMPARE(salvar.Vezes, 2);
    QVERIFY(form.btnArquivo->isEnabled());
    QVERIFY(FCaixas.Caixas.empty());
  }

  void tarefaSemLog() {
    // No entries are ever inserted for task 2, so the grid opens empty with the attachment button
    // disabled.
    TfExibeLog form(*FConn, 2, FCaixas);
    QCOMPARE(form.Modelo()->rowCount(), 0);
    QVERIFY(!form.btnArquivo->isEnabled());
    QCOMPARE(form.windowTitle(), QStringLiteral("Logs da Tarefa Nº 2"));
  }

  void escFecha() {
    TfExibeLog form(*FConn, 1, FCaixas);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Esc sent to the grid, which has focus, hides the whole form.
    QTest::keyClick(form.DBGrid1, Qt::Key_Escape);
    QVERIFY(!form.isVisible());
  }

private:
  int Contar() {
    ICommandPtr cmd = FConn->CreateCommand();
    cmd->SetCommandText("select count(*) from LOGTAREFA");
    // Counts every row of LOGTAREFA, whatever the task.
    return cmd->ExecuteReader().Rows.at(0).at(0).AsInteger();
  }

  // Messages of several lines in task 8, and one that holds the same words on one line.
  void InserirVariasLinhas() {
    Inserir(1002, QStringLiteral("Erro ao ler arquivo 5003.txt\r\nProduto de referência 77 não "
                                 "cadastrado\nLinha 3"));
    Inserir(1003, QStringLiteral("Pedido 88\rCliente 9"));
    Inserir(1004, QStringLiteral("Falha\n\nDetalhe"));
    Inserir(1005, QStringLiteral("Envio 5003.txt Produto ok"));
    // A run's failure line, as the run writes it.
    Inserir(1006, QStringLiteral("Erro ao executar operação: \r\rNão há loja virtual 99"));
  }

  // Linear search of the rows currently shown. It returns -1 when the entry is filtered out.
  static int LinhaDe(const TfExibeLog& pForm, int pIDLog) {
    for (int r = 0; r < pForm.Modelo()->rowCount(); ++r)
      if (pForm.Modelo()->Linha(r).IDLog == pIDLog) return r;
    return -1;
  }

  // An entry of task 8 (a success on 15/12/2026), once.
  void Inserir(int pID, const QString& pMensagem) {
    // Skips the insert if the IDLOG already exists. That makes repeated data rows and later tests
    // harmless.
    if (ScalarOf(*FConn, "select count(*) from LOGTAREFA where IDLOG = " + std::to_string(pID))
            .AsInteger() > 0)
      return;
    ICommandPtr cmd = FConn->CreateCommand();
    // The date, time, OK letter and task are all fixed, so task 8 entries differ only in their
    // message.
    cmd->SetCommandText("insert into LOGTAREFA (IDLOG, DATA, HORA, OK, IDTAREFA, MENSAGEM) values "
                        "(:ID, '2026-12-15', '10:00:00', 'S', 8, :MSG)");
    cmd->SetParam("ID", Variant(pID));
    cmd->SetParam("MSG", Variant(pMensagem.toStdString()));
    cmd->ExecuteCommand();
  }

  // The test database with the integration schema, created in initTestCase and torn down last.
  std::unique_ptr<TTestDatabase> FLoja;
  std::unique_ptr<TDBConnection> FConn;
  // The seeded entries, kept so that expectations are computed from the data rather than read back
  // from the database.
  std::vector<TEntrada> FEntradas;
  // Collects the message boxes the form raises, each with a Tipo and Texto. Tests read the last
  // one or check that none were raised.
  TMensagensRoteiro FCaixas;
};

QTEST_MAIN(TestExibeLog)
#include "test_exibe_log.moc"
