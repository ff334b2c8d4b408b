// The own edit control and its popups under the offscreen platform: typing and pasting in
// each layout, keys, leaving the field, the calendar, and the search list over a real
// Firebird table.

#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

#include "common/uException.h"
#include "data/uClientDataSet.h"
#include "data/uDBConnection.h"
#include "uJanelaTeste.h"
#include "uPixels.h"
#include "ui/uBuscaRapida.h"
#include "ui/uBuscaRapidaForm.h"
#include "ui/uCalendar.h"
#include "ui/uListSearch.h"
#include "ui/uSmartEdit.h"

// Drives a TSmartEdit inside a small form with real key, mouse and clipboard events, and checks
// its text, focus events, popups and message boxes in every layout. initTestCase builds the
// CIDADES table once. init gives each test a fresh query dataset and a fresh form, and sends the
// field's message boxes into FCaixas, where tests count them and read their title and text. The
// field's static helpers FormaData, FormaDecimal and PosicaoPopup are checked directly from table
// data, and the same inputs are then sent through the widget. Search tests call Configurar to bind
// the field to CIDADES through FCds, whose Active state shows when the field opens and closes its
// query.
Q_DECLARE_METATYPE(TLayoutEdit)
Q_DECLARE_METATYPE(TOperadorLogico)

namespace {

// Base colour of an editable, enabled field, compared exactly with the edit's palette.
const QColor kBranco(0xFF, 0xFF, 0xFF);
// The colour that the read-only and disabled states switch to. It is compared exactly through the
// palette and within 1 on grabbed pixels.
const QColor kQuaseBranco(0xFC, 0xFC, 0xFC);

// A form with the control, another box to leave it for, and a description label.
class TFormTeste final : public QWidget {
public:
  // The object name edCidade matters because the configuration error messages quote it.
  // SetMensagens routes the field's boxes into pCaixas, so each test can read every box's Titulo
  // and Texto.
  explicit TFormTeste(TMensagensRoteiro& pCaixas) {
    auto* tudo = new QVBoxLayout(this);
    Campo = new TSmartEdit(this);
    Campo->setObjectName(QStringLiteral("edCidade"));
    Campo->SetMensagens(&pCaixas);
    Outro = new QLineEdit(this);
    Descricao = new QLabel(this);
    tudo->addWidget(Campo);
    tudo->addWidget(Outro);
    tudo->addWidget(Descricao);
    // A fixed place and size, so each run lays out the field and its popups alike.
    move(200, 150);
    resize(420, 120);
  }

  // The result goes into QVERIFY: focus, enter and leave checks mean nothing unless the window
  // really became active.
  bool Mostrar() {
    show();
    activateWindow();
    return QTest::qWaitForWindowActive(this);
  }
  // Entrar goes through the field's own SetFocus. Sair moves focus to the other box with a tab
  // reason, which the tests count as one OnExit.
  void Entrar() const { Campo->SetFocus(); }
  void Sair() const { Outro->setFocus(Qt::TabFocusReason); }

  // All three are children of the form and die with it; destruicao deletes Campo on its own.
  TSmartEdit* Campo;
  QLineEdit* Outro;
  QLabel* Descricao;
};

// The button's picture as the icon gives it, beside the resource's: which picture it got,
// whatever the rounding of the icon's round trip through premultiplied alpha.
bool MostraFigura(const QIcon& pIcone, const QString& pNome) {
  return MesmaFigura(pIcone.pixmap(16, 16).toImage(), QImage(pNome));
}

// Reads NOME of the dataset's current row, so tests can follow where the search list or arrow keys
// moved the cursor.
QString NomeAtual(TClientDataSet& pCds) {
  return QString::fromStdString(pCds.FieldByName("NOME").AsString());
}

}  // namespace

class TestSmartEdit : public QObject {
  Q_OBJECT

private slots:
  void initTestCase() {
    // Popups are separate top-level windows that open and close throughout; with this off, the
    // last window closing does not end the application.
    QApplication::setQuitOnLastWindowClosed(false);
    // One database serves the whole run; only the query dataset and the form are renewed per test.
    FBanco = std::make_unique<TTestDatabase>(std::initializer_list<TTestSchema>{TTestSchema::Erp});
    FBanco->Exec("create table CIDADES (ID integer not null primary key, NOME varchar(60), "
                 "UF char(2), DESCRICAO varchar(60))");
    // Rows chosen so prefixes split them: three names start with lower-case "abc", "ABCD maior"
    // differs only by case, "abx" shares only "ab", and row 6 has a quote, doubled in SQL, so it
    // stores ab'c d. Only row 3 is RJ, so among the "abc" rows an SP filter keeps 2 and an RJ
    // filter keeps 1.
    const char* linhas[] = {
        "1, 'abc zeta', 'SP', 'Primeira'",  "2, 'abcDE norte', 'SP', 'Segunda'",
        "3, 'abcde sul', 'RJ', 'Terceira'", "4, 'ABCD maior', 'SP', 'Quarta'",
        "5, 'abx', 'SP', 'Quinta'",         "6, 'ab''c d', 'SP', 'Sexta'",
    };
    for (const char* l : linhas)
      FBanco->Exec(std::string("insert into CIDADES (ID, NOME, UF, DESCRICAO) values (") + l + ")");
    // The connection is opened after the rows are inserted, so every query made through it sees
    // all six.
    FConn = FBanco->Connect();
  }
  void cleanupTestCase() {
    // The connection goes before the database it was opened on.
    FConn.reset();
    FBanco.reset();
  }
  void init() {
    // Each test starts with an empty box record, a new query dataset and a new form, so no field
    // setting, open query or popup carries over.
    FCaixas.Caixas.clear();
    FCds = FConn->CreateQuery();
    FForm = std::make_unique<TFormTeste>(FCaixas);
  }
  void cleanup() {
    // The form, and the field in it, go before the dataset, because Configurar hands the field a
    // raw pointer to FCds.
    FForm.reset();
    FCds.reset();
  }

  void figuras() {
    // Each of the four button pictures must load, be 16 by 16 and differ from every earlier one
    // under MesmaFigura. Otherwise MostraFigura in the layout checks could not tell which picture
    // a button got. A new field starts with the clear picture.
    const QString nomes[] = {":/BTNCLEAR", ":/BTNCALENDAR", ":/BTNBUSCAR", ":/BTNESPIAR"};
    QList<QImage> vistas;
    for (const QString& nome : nomes) {
      const QImage figura(nome);
      QVERIFY2(!figura.isNull(), qPrintable(nome));
      QCOMPARE(figura.size(), QSize(16, 16));
      // Told apart by the comparison the layouts use.
      for (const QImage& outra : vistas) QVERIFY2(!MesmaFigura(figura, outra), qPrintable(nome));
      vistas << figura;
    }
    QVERIFY(MostraFigura(FForm->Campo->ButtonClear()->icon(), QStringLiteral(":/BTNCLEAR")));
  }

  void layouts_data() {
    // Each row is what SetLayoutEdit must give a field that already held "12". For example, leDate
    // gives no mask, no validator, the calendar picture, left alignment, maximum length 10, and an
    // emptied text.
    QTest::addColumn<TLayoutEdit>("layout");
    QTest::addColumn<bool>("senha");
    QTest::addColumn<bool>("somenteDigitos");
    QTest::addColumn<QString>("figura");  // empty: the second button is hidden
    QTest::addColumn<bool>("direita");
    QTest::addColumn<int>("maximo");
    QTest::addColumn<QString>("texto");  // what "12" becomes
    QTest::newRow("text") << TLayoutEdit::leText << false << false << "" << false << 0 << "12";
    QTest::newRow("integer") << TLayoutEdit::leInteger << false << true << "" << false << 0 << "";
    QTest::newRow("password") << TLayoutEdit::lePassword << true << false << ":/BTNESPIAR" << false
                              << 0 << "12";
    QTest::newRow("date") << TLayoutEdit::leDate << false << false << ":/BTNCALENDAR" << false << 10
                          << "";
    QTest::newRow("double") << TLayoutEdit::leDouble << false << false << "" << true << 0 << "12";
    QTest::newRow("search") << TLayoutEdit::leSearch << false << false << ":/BTNBUSCAR" << false
                            << 0 << "12";
  }
  void layouts() {
    QFETCH(TLayoutEdit, layout);
    QFETCH(bool, senha);
    QFETCH(bool, somenteDigitos);
    QFETCH(QString, figura);
    QFETCH(bool, direita);
    QFETCH(int, maximo);
    QFETCH(QString, texto);
    TSmartEdit& campo = *FForm->Campo;
    FForm->show();
    // The text is set before the layout so the last column shows what each layout does to existing
    // text: integer and date empty it, the others keep it.
    campo.SetText(QStringLiteral("12"));
    campo.SetLayoutEdit(layout);
    QCOMPARE(campo.LayoutEdit(), layout);
    QCOMPARE(campo.Edit()->echoMode() == QLineEdit::Password, senha);
    QCOMPARE(campo.Edit()->validator() != nullptr, somenteDigitos);
    // isVisible is reliable here because the form was shown above; an unshown parent would make
    // every child report hidden.
    QCOMPARE(campo.Button2()->isVisible(), !figura.isEmpty());
    if (!figura.isEmpty()) QVERIFY(MostraFigura(campo.Button2()->icon(), figura));
    QCOMPARE(bool(campo.Edit()->alignment() & Qt::AlignRight), direita);
    QCOMPARE(campo.MaxLength(), maximo);
    QCOMPARE(campo.Text(), texto);
    QVERIFY(!campo.ButtonClear()->isVisible());
    // In every layout the field is exactly two pixels taller than its inner edit.
    QCOMPARE(campo.height(), campo.Edit()->height() + 2);
    if (somenteDigitos) {
      // insert validates the whole result at once, so "4a5" is refused entirely. Typed key by key
      // below, only the "a" is refused, leaving "45".
      campo.Edit()->insert(QStringLiteral("4a5"));
      QCOMPARE(campo.Text(), QString());
      QTest::keyClicks(campo.Edit(), QStringLiteral("4a5"));
      QCOMPARE(campo.Text(), QStringLiteral("45"));
    }
  }

  // The text as it arrives at once (typed fast, inserted or pasted).
  void dataAoDigitar_data() {
    // forma is what FormaData returns, fica is what the field keeps after insert, and erro says
    // whether one box is expected. Example: "123456789" keeps eight digits as 12/34/5678; month 34
    // is invalid, so the text empties and one box appears.
    QTest::addColumn<QString>("digitado");
    QTest::addColumn<QString>("forma");
    QTest::addColumn<QString>("fica");
    QTest::addColumn<bool>("erro");
    // The slashes follow digit counts: a slash goes after the second digit once a third arrives,
    // as in "12/3", and after the fourth once a fifth arrives, as in "12/34/5".
    QTest::newRow("1") << "1"
                       << "1"
                       << "1" << false;
    QTest::newRow("12") << "12"
                        << "12"
                        << "12" << false;
    QTest::newRow("123") << "123"
                         << "12/3"
                         << "12/3" << false;
    QTest::newRow("1234") << "1234"
                          << "12/34"
                          << "12/34" << false;
    QTest::newRow("12345") << "12345"
                           << "12/34/5"
                           << "12/34/5" << false;
    QTest::newRow("ninth digit dropped, month 34") << "123456789"
                                                   << "12/34/5678"
                                                   << "" << true;
    QTest::newRow("31122025") << "31122025"
                              << "31/12/2025"
                              << "31/12/2025" << false;
    QTest::newRow("slashes typed") << "31/12/2025"
                                   << "31/12/2025"
                                   << "31/12/2025" << false;
    QTest::newRow("letters dropped") << "3a1b"
                                     << "31"
                                     << "31" << false;
    // 29 February passes in 2024 and fails in 2025, and day 00 fails, so the check goes beyond the
    // shape.
    QTest::newRow("leap day") << "29022024"
                              << "29/02/2024"
                              << "29/02/2024" << false;
    QTest::newRow("no leap day") << "29022025"
                                 << "29/02/2025"
                                 << "" << true;
    QTest::newRow("day 0") << "00012025"
                           << "00/01/2025"
                           << "" << true;
  }
  void dataAoDigitar() {
    QFETCH(QString, digitado);
    QFETCH(QString, forma);
    QFETCH(QString, fica);
    QFETCH(bool, erro);
    // First the static formatter alone, then the same string through the field, which also
    // validates it.
    QCOMPARE(TSmartEdit::FormaData(digitado), forma);
    TSmartEdit& campo = *FForm->Campo;
    campo.SetLayoutEdit(TLayoutEdit::leDate);
    // With a label text set, the check below can see it come back when a rejected date empties the
    // field.
    campo.SetMarcaDAgua(QStringLiteral("dd/mm/aaaa"));
    FForm->show();
    campo.Edit()->insert(digitado);
    QCOMPARE(campo.Text(), fica);
    // The cursor ends after the kept text, or at 0 when it was emptied.
    QCOMPARE(campo.Edit()->cursorPosition(), int(fica.size()));
    QCOMPARE(campo.LabelMarcaDagua()->isVisible(), fica.isEmpty());
    QCOMPARE(FCaixas.Caixas.size(), size_t(erro ? 1 : 0));
    if (erro) {
      QCOMPARE(FCaixas.Caixas[0].Titulo, QStringLiteral("ERRO"));
      QCOMPARE(FCaixas.Caixas[0].Texto, QStringLiteral("Data inválida!"));
      // A rejected date also leaves the key at -1.
      QCOMPARE(campo.KeyValue().AsInteger(), -1);
    }
  }

  void dataTeclaATecla() {
    TSmartEdit& campo = *FForm->Campo;
    campo.SetLayoutEdit(TLayoutEdit::leDate);
    QStringList vistos;
    // Each key fires OnChange once, with the text already formatted: the slash arrives together
    // with the third and fifth digit, so "31" is followed by "31/1".
    campo.OnChange() = [&](TSmartEdit& pCampo) { vistos << pCampo.Text(); };
    QVERIFY(FForm->Mostrar());
    FForm->Entrar();
    // An empty date field reads as a default TDate, not as an error.
    QCOMPARE(campo.AsDate(), TDate());
    QTest::keyClicks(campo.Edit(), QStringLiteral("31122025"));
    QCOMPARE(vistos, (QStringList{"3", "31", "31/1", "31/12", "31/12/2", "31/12/20", "31/12/202",
                                  "31/12/2025"}));
    QCOMPARE(campo.AsDate(), EncodeDate(2025, 12, 31));
    QVERIFY(campo.ButtonClear()->isVisible());
    // Backspace at the end removes only the last digit. The date it leaves is incomplete, yet no
    // box appears while typing.
    QTest::keyClick(campo.Edit(), Qt::Key_Backspace);
    QCOMPARE(campo.Text(), QStringLiteral("31/12/202"));
    QVERIFY(FCaixas.Caixas.empty());
  }

  void valores_data() {
    // leitura picks the reader and erro is the expected exception message, empty when the read
    // must succeed. Dates must be a full dd/mm/aaaa, so "5/3/2026" and the ISO form fail as well
    // as 31 February.
    QTest::addColumn<QString>("texto");
    QTest::addColumn<QString>("leitura");
    QTest::addColumn<double>("valor");
    QTest::addColumn<QString>("erro");
    QTest::newRow("empty date") << ""
                                << "data" << 0.0 << "";
    QTest::newRow("date") << "31/12/2025"
                          << "data" << EncodeDate(2025, 12, 31).Value << "";
    QTest::newRow("short date") << "5/3/2026"
                                << "data" << 0.0 << "5/3/2026 Não é uma data válida!";
    QTest::newRow("impossible date") << "31/02/2025"
                                     << "data" << 0.0 << "31/02/2025 Não é uma data válida!";
    QTest::newRow("ISO date") << "2025-12-31"
                              << "data" << 0.0 << "2025-12-31 Não é uma data válida!";
    QTest::newRow("empty integer") << ""
                                   << "inteiro" << 0.0 << "";
    // Integers keep the digits found among letters, so 12a3 reads 123. They fail with no digits at
    // all or with the eleven-digit value.
    QTest::newRow("integer among letters") << "12a3"
                                           << "inteiro" << 123.0 << "";
    QTest::newRow("no digits") << "abc"
                               << "inteiro" << 0.0 << "abc Não é um inteiro válido";
    QTest::newRow("too big") << "99999999999"
                             << "inteiro" << 0.0 << "99999999999 Não é um inteiro válido";
    QTest::newRow("empty decimal") << ""
                                   << "decimal" << 0.0 << "";
    // Decimals read the dot as thousands and the comma as the decimal mark, so 1.234,50 is 1234.5.
    // Two commas fail.
    QTest::newRow("formatted decimal") << "1.234,50"
                                       << "decimal" << 1234.5 << "";
    QTest::newRow("negative decimal") << "-3,25"
                                      << "decimal" << -3.25 << "";
    QTest::newRow("comma first") << "0,5"
                                 << "decimal" << 0.5 << "";
    QTest::newRow("not a decimal") << "abc"
                                   << "decimal" << 0.0 << "abc Não é um valor decimal válido";
    QTest::newRow("two commas") << "1,2,3"
                                << "decimal" << 0.0 << "1,2,3 Não é um valor decimal válido";
  }
  void valores() {
    QFETCH(QString, texto);
    QFETCH(QString, leitura);
    QFETCH(double, valor);
    QFETCH(QString, erro);
    TSmartEdit& campo = *FForm->Campo;
    campo.SetText(texto);
    QCOMPARE(campo.AsString(), texto);
    // If the read throws, only its message is compared. If it returns while an error was expected,
    // the QVERIFY2 fails the row.
    try {
      double lido = 0;
      if (leitura == "data") lido = campo.AsDate().Value;
      if (leitura == "inteiro") lido = campo.AsInteger();
      if (leitura == "decimal") lido = campo.AsDouble();
      QVERIFY2(erro.isEmpty(), "no error raised");
      QCOMPARE(lido, valor);
    } catch (const Exception& e) {
      QCOMPARE(QString::fromStdString(e.Message()), erro);
    }
    // Reading never changes the text, whether it succeeded or threw.
    QCOMPARE(campo.Text(), texto);
  }

  void decimalAoDigitar_data() {
    // casas is the number of places. "12,3456" keeps two places as 12,34, a leading comma gets a
    // 0, and later commas are dropped, so "1,2,3" becomes 1,23. Dots and letters go, so "1.2a,3b"
    // becomes 12,3, and a whole number gets no places added.
    QTest::addColumn<int>("casas");
    QTest::addColumn<QString>("digitado");
    QTest::addColumn<QString>("fica");
    QTest::newRow("two places kept") << 2 << "12,3456"
                                     << "12,34";
    QTest::newRow("zero before a comma") << 2 << ",5"
                                         << "0,5";
    QTest::newRow("second comma dropped") << 2 << "1,2,3"
                                          << "1,23";
    QTest::newRow("letters and dots dropped") << 2 << "1.2a,3b"
                                              << "12,3";
    QTest::newRow("three places") << 3 << "1,23456"
                                  << "1,234";
    QTest::newRow("whole number") << 2 << "1500"
                                  << "1500";
  }
  void decimalAoDigitar() {
    QFETCH(int, casas);
    QFETCH(QString, digitado);
    QFETCH(QString, fica);
    QCOMPARE(TSmartEdit::FormaDecimal(digitado, casas), fica);
    TSmartEdit& campo = *FForm->Campo;
    campo.SetLayoutEdit(TLayoutEdit::leDouble);
    // The places are set before inserting, because the cut at the decimal places happens on input.
    campo.SetDecimalPlaces(casas);
    campo.Edit()->insert(digitado);
    QCOMPARE(campo.Text(), fica);
  }

  void decimalTeclaATecla() {
    TSmartEdit& campo = *FForm->Campo;
    campo.SetLayoutEdit(TLayoutEdit::leDouble);
    // A new double field defaults to 2 places.
    QCOMPARE(campo.DecimalPlaces(), 2);
    QVERIFY(FForm->Mostrar());
    FForm->Entrar();
    // Typed key by key, the comma becomes "0,", 5 and 7 fill the two places, and the later commas
    // are refused. 9 would be a third place, leaving "0,57" with the cursor at its end, 4.
    QTest::keyClicks(campo.Edit(), QStringLiteral(",5,7,9"));
    QCOMPARE(campo.Text(), QStringLiteral("0,57"));
    QCOMPARE(campo.Edit()->cursorPosition(), 4);
  }

  void saidaDecimal_data() {
    // padrao is applied when leaving. "#,##0.00" turns 1234,5 into 1.234,50, "0.000" does not
    // group and pads to three places, "0.##" keeps only the places present, and text before the
    // pattern, as in "R$ ", is kept.
    QTest::addColumn<QString>("padrao");
    QTest::addColumn<QString>("digitado");
    QTest::addColumn<QString>("fica");
    QTest::newRow("thousands, two places") << "#,##0.00"
                                           << "1234,5"
                                           << "1.234,50";
    QTest::newRow("millions") << "#,##0.00"
                              << "1234567,89"
                              << "1.234.567,89";
    QTest::newRow("comma first") << "#,##0.00"
                                 << ",5"
                                 << "0,50";
    QTest::newRow("no thousands") << "0.000"
                                  << "1234,5"
                                  << "1234,500";
    QTest::newRow("optional places") << "#,##0.##"
                                     << "1234,5"
                                     << "1.234,5";
    QTest::newRow("with a currency") << "R$ #,##0.00"
                                     << "12"
                                     << "R$ 12,00";
    QTest::newRow("no pattern") << ""
                                << "12,3"
                                << "12,3";
    QTest::newRow("empty stays empty") << "#,##0.00"
                                       << ""
                                       << "";
  }
  void saidaDecimal() {
    QFETCH(QString, padrao);
    QFETCH(QString, digitado);
    QFETCH(QString, fica);
    TSmartEdit& campo = *FForm->Campo;
    campo.SetLayoutEdit(TLayoutEdit::leDouble);
    // The pattern is passed as std::string, the same type as the other string settings of the
    // field.
    campo.SetDisplayFormat(padrao.toStdString());
    int saidas = 0;
    // Counting OnExit shows the formatting happens within a single leave, with no extra exit
    // fired.
    campo.OnExit() = [&](TSmartEdit&) { ++saidas; };
    QVERIFY(FForm->Mostrar());
    FForm->Entrar();
    campo.Edit()->insert(digitado);
    // The leave formats the text, hides the clear button and raises no box.
    FForm->Sair();
    QCOMPARE(campo.Text(), fica);
    QCOMPARE(saidas, 1);
    QVERIFY(!campo.ButtonClear()->isVisible());
    QVERIFY(FCaixas.Caixas.empty());
    // Setting the text formats it too.
    if (!digitado.isEmpty()) {
      campo.SetText(digitado);
      QCOMPARE(campo.Text(), fica);
    }
  }

  // Typing, the watermark, the clear button and the events passed on.
  void marcaDaguaEBotaoLimpar() {
    TSmartEdit& campo = *FForm->Campo;
    campo.SetMarcaDAgua(QStringLiteral("Nome do cliente"));
    int mudancas = 0, entradas = 0, saidas = 0;
    QList<int> descidas, subidas;
    campo.OnChange() = [&](TSmartEdit&) { ++mudancas; };
    campo.OnEnter() = [&](TSmartEdit&) { ++entradas; };
    campo.OnExit() = [&](TSmartEdit&) { ++saidas; };
    campo.OnKeyDown() = [&](TSmartEdit&, const QKeyEvent& t) { descidas << t.key(); };
    campo.OnKeyUp() = [&](TSmartEdit&, const QKeyEvent& t) { subidas << t.key(); };
    QVERIFY(FForm->Mostrar());
    QVERIFY(campo.Edit()->hasFocus());
    QCOMPARE(entradas, 1);  // the window's first focus enters it
    // Moving focus straight to the other box counts as the first leave. The empty text brings the
    // label back.
    FForm->Outro->setFocus();
    QCOMPARE(saidas, 1);
    QVERIFY(campo.LabelMarcaDagua()->isVisible());
    QCOMPARE(campo.LabelMarcaDagua()->text(), QStringLiteral("Nome do cliente"));
    // Drawn medium grey, not in the text's black: no pixel of it is darker than the grey,
    // while the typed text below reaches near black.
    const int marcaDagua =
        MaisEscuro(campo.Edit()->grab().toImage(), campo.LabelMarcaDagua()->geometry());
    // The darkest value in the label's rectangle must be a middle grey: lighter than 0x70, darker
    // than 0xC0.
    QVERIFY2(marcaDagua >= 0x70 && marcaDagua <= 0xC0, qPrintable(QString::number(marcaDagua)));

    // A click on the label reaches the edit: focus goes there, and that is the second enter.
    QTest::mouseClick(campo.LabelMarcaDagua(), Qt::LeftButton);
    QVERIFY(campo.Edit()->hasFocus());
    QCOMPARE(entradas, 2);
    QVERIFY(!campo.ButtonClear()->isVisible());
    // Two keys give two OnChange calls, and each key reaches OnKeyDown and OnKeyUp in order. The
    // clear button appears only with text in a focused field.
    QTest::keyClicks(campo.Edit(), QStringLiteral("ab"));
    QCOMPARE(mudancas, 2);
    QCOMPARE(descidas, (QList<int>{Qt::Key_A, Qt::Key_B}));
    QCOMPARE(subidas, (QList<int>{Qt::Key_A, Qt::Key_B}));
    QVERIFY(!campo.LabelMarcaDagua()->isVisible());
    QVERIFY(campo.ButtonClear()->isVisible());

    // Leaving hides the clear button; entering again shows it because text is present.
    FForm->Sair();
    QCOMPARE(saidas, 2);
    QVERIFY(!campo.ButtonClear()->isVisible());
    QVERIFY(MaisEscuro(campo.Edit()->grab().toImage()) <= 0x40);  // the typed text, no caret
    FForm->Entrar();
    QCOMPARE(entradas, 3);
    QVERIFY(campo.ButtonClear()->isVisible());

    // Another window taking the activation and giving it back is no leave.
    QWidget outraJanela;
    outraJanela.show();
    outraJanela.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&outraJanela));
    FForm->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(FForm.get()));
    // Focus is back in the edit with no OnEnter or OnExit fired and the text untouched.
    QVERIFY(campo.Edit()->hasFocus());
    QCOMPARE(entradas, 3);
    QCOMPARE(saidas, 2);
    QCOMPARE(campo.Text(), QStringLiteral("ab"));

    // Setting a key first shows that the clear button resets the key to -1, not just the text.
    campo.SetKeyValue(7);
    QTest::mouseClick(campo.ButtonClear(), Qt::LeftButton);
    QCOMPARE(campo.Text(), QString());
    QCOMPARE(campo.KeyValue().AsInteger(), -1);
    QVERIFY(campo.LabelMarcaDagua()->isVisible());
    QVERIFY(!campo.ButtonClear()->isVisible());
  }

  void operadorString_data() {
    // olNenhum gives an empty string; the three Like operators differ only in where the % goes.
    QTest::addColumn<TOperadorLogico>("operador");
    QTest::addColumn<QString>("texto");
    QTest::newRow("olNenhum") << TOperadorLogico::olNenhum << "";
    QTest::newRow("olIgual") << TOperadorLogico::olIgual << "=";
    QTest::newRow("olDiferente") << TOperadorLogico::olDiferente << "<>";
    QTest::newRow("olMaior") << TOperadorLogico::olMaior << ">";
    QTest::newRow("olMenor") << TOperadorLogico::olMenor << "<";
    QTest::newRow("olMaiorIgual") << TOperadorLogico::olMaiorIgual << ">=";
    QTest::newRow("olMenorIgual") << TOperadorLogico::olMenorIgual << "<=";
    QTest::newRow("olLikeTextLeft") << TOperadorLogico::olLikeTextLeft << "Like%";
    QTest::newRow("olLikeTextMiddle") << TOperadorLogico::olLikeTextMiddle << "%Like%";
    QTest::newRow("olLikeTextHight") << TOperadorLogico::olLikeTextHight << "%Like";
  }
  void operadorString() {
    QFETCH(TOperadorLogico, operador);
    QFETCH(QString, texto);
    // Each fresh field starts with olNenhum.
    QCOMPARE(FForm->Campo->OperadorLogico(), TOperadorLogico::olNenhum);
    FForm->Campo->SetOperadorLogico(operador);
    QCOMPARE(FForm->Campo->OperadorString(), texto);
  }

  void mostrarSenha() {
    TSmartEdit& campo = *FForm->Campo;
    campo.SetLayoutEdit(TLayoutEdit::lePassword);
    campo.SetText(QStringLiteral("segredo"));
    FForm->show();
    // One asterisk per character while masked.
    QCOMPARE(campo.Edit()->displayText(), QStringLiteral("*******"));
    // Button2 shows the plain text only while pressed; release masks it again. Text keeps the real
    // value throughout.
    QTest::mousePress(campo.Button2(), Qt::LeftButton);
    QCOMPARE(campo.Edit()->displayText(), QStringLiteral("segredo"));
    QTest::mouseRelease(campo.Button2(), Qt::LeftButton);
    QCOMPARE(campo.Edit()->displayText(), QStringLiteral("*******"));
    QCOMPARE(campo.Text(), QStringLiteral("segredo"));
  }

  void somenteLeituraEHabilitado() {
    TSmartEdit& campo = *FForm->Campo;
    campo.SetText(QStringLiteral("fixo"));
    QVERIFY(FForm->Mostrar());
    FForm->Entrar();
    // Editable and enabled: white base.
    QCOMPARE(campo.Edit()->palette().color(QPalette::Base), kBranco);

    // Read-only makes the edit read-only and disables the clear button. The edit's base and the
    // field's window both take the near-white colour. Clear() then leaves the text, and a pixel
    // two in from the right and top edges shows the colour within 1.
    campo.SetSomenteLeitura(true);
    QVERIFY(campo.SomenteLeitura() && campo.Edit()->isReadOnly());
    QVERIFY(!campo.ButtonClear()->isEnabled());
    QCOMPARE(campo.Edit()->palette().color(QPalette::Base), kQuaseBranco);
    QCOMPARE(campo.palette().color(QPalette::Window), kQuaseBranco);
    campo.Clear();
    QCOMPARE(campo.Text(), QStringLiteral("fixo"));
    QVERIFY(CorProxima(campo.Edit()->grab().toImage().pixelColor(campo.Edit()->width() - 2, 2),
                       kQuaseBranco, 1));

    campo.SetSomenteLeitura(false);
    QVERIFY(campo.ButtonClear()->isEnabled());
    QCOMPARE(campo.Edit()->palette().color(QPalette::Base), kBranco);

    // Disabled uses the same near-white colour; enabling restores white.
    campo.SetEnabled(false);
    QVERIFY(!campo.Edit()->isEnabled());
    QCOMPARE(campo.Edit()->palette().color(QPalette::Base), kQuaseBranco);
    campo.SetEnabled(true);
    QVERIFY(campo.Enabled());
    QCOMPARE(campo.Edit()->palette().color(QPalette::Base), kBranco);
  }

  void colar_data() {
    // Ctrl+V takes the same path as text inserted at once. An impossible date empties the field
    // with "Data inválida!", eight digits become a date, and a decimal is cleaned to 1,23. An
    // integer paste with a letter is refused whole.
    QTest::addColumn<TLayoutEdit>("layout");
    QTest::addColumn<QString>("colado");
    QTest::addColumn<QString>("fica");
    QTest::addColumn<QString>("caixa");
    QTest::newRow("impossible date") << TLayoutEdit::leDate << "31/02/2025"
                                     << ""
                                     << "Data inválida!";
    QTest::newRow("date from digits") << TLayoutEdit::leDate << "05032026"
                                      << "05/03/2026"
                                      << "";
    QTest::newRow("decimal") << TLayoutEdit::leDouble << "1,2,3x"
                             << "1,23"
                             << "";
    QTest::newRow("integer letters refused") << TLayoutEdit::leInteger << "12a"
                                             << ""
                                             << "";
  }
  void colar() {
    QFETCH(TLayoutEdit, layout);
    QFETCH(QString, colado);
    QFETCH(QString, fica);
    QFETCH(QString, caixa);
    TSmartEdit& campo = *FForm->Campo;
    campo.SetLayoutEdit(layout);
    QVERIFY(FForm->Mostrar());
    FForm->Entrar();
    // The clipboard outlives each row, so every row sets it before pasting.
    QApplication::clipboard()->setText(colado);
    QTest::keyClick(campo.Edit(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(campo.Text(), fica);
    // An empty caixa expects no box; otherwise exactly one, with that text.
    QCOMPARE(FCaixas.Caixas.size(), size_t(caixa.isEmpty() ? 0 : 1));
    if (!caixa.isEmpty()) QCOMPARE(FCaixas.Caixas[0].Texto, caixa);
  }

  void posicaoPopup_data() {
    // The popup always goes below the control: y is 100 + 24 = 124. The calendar aligns right
    // edges, so at x 300 it gets 500 - 250 = 250, and at x 50 it gets exactly 0.
    QTest::addColumn<TLayoutEdit>("layout");
    QTest::addColumn<QRect>("controle");
    QTest::addColumn<QSize>("tamanho");
    QTest::addColumn<QRect>("tela");
    QTest::addColumn<QPoint>("canto");
    const QRect tela(0, 0, 1280, 800);
    QTest::newRow("calendar right-aligned") << TLayoutEdit::leDate << QRect(300, 100, 200, 24)
                                            << QSize(250, 180) << tela << QPoint(250, 124);
    QTest::newRow("calendar reaching the left edge")
        << TLayoutEdit::leDate << QRect(50, 100, 200, 24) << QSize(250, 180) << tela
        << QPoint(0, 124);
    // At x 20, right alignment would give -30, past the screen's left edge, so the calendar flips
    // to the control's left, 20. On a screen starting at 1280 it would give 1250 and flips to
    // 1300.
    QTest::newRow("calendar flipped at the left edge")
        << TLayoutEdit::leDate << QRect(20, 100, 200, 24) << QSize(250, 180) << tela
        << QPoint(20, 124);
    QTest::newRow("calendar flipped on a second screen")
        << TLayoutEdit::leDate << QRect(1300, 40, 200, 24) << QSize(250, 180)
        << QRect(1280, 0, 1280, 800) << QPoint(1300, 64);
    // The list aligns left edges: at x 880 it ends exactly at 1280. At x 1000 it would end at
    // 1400, so it flips to right alignment, 1200 - 400 = 800.
    QTest::newRow("list left-aligned") << TLayoutEdit::leSearch << QRect(300, 100, 200, 24)
                                       << QSize(400, 220) << tela << QPoint(300, 124);
    QTest::newRow("list reaching the right edge")
        << TLayoutEdit::leSearch << QRect(880, 100, 200, 24) << QSize(400, 220) << tela
        << QPoint(880, 124);
    QTest::newRow("list flipped at the right edge")
        << TLayoutEdit::leSearch << QRect(1000, 100, 200, 24) << QSize(400, 220) << tela
        << QPoint(800, 124);
  }
  void posicaoPopup() {
    QFETCH(TLayoutEdit, layout);
    QFETCH(QRect, controle);
    QFETCH(QSize, tamanho);
    QFETCH(QRect, tela);
    QFETCH(QPoint, canto);
    // PosicaoPopup is static: it takes the control's global rectangle, the popup size and the
    // screen geometry and returns the popup's top-left.
    QCOMPARE(TSmartEdit::PosicaoPopup(layout, controle, tamanho, tela), canto);
  }

  void calendario_data() {
    QTest::addColumn<QString>("texto");
    QTest::addColumn<bool>("semanas");
    QTest::addColumn<QDate>("data");
    // The calendar starts on the field's date, or on today when the text is empty or not a full
    // date.
    QTest::newRow("the field's date") << "05/03/2026" << false << QDate(2026, 3, 5);
    QTest::newRow("empty: today") << "" << true << QDate::currentDate();
    QTest::newRow("incomplete: today") << "05/03" << false << QDate::currentDate();
  }
  void calendario() {
    QFETCH(QString, texto);
    QFETCH(bool, semanas);
    QFETCH(QDate, data);
    TSmartEdit& campo = *FForm->Campo;
    campo.SetLayoutEdit(TLayoutEdit::leDate);
    campo.SetWeekNumbers(semanas);
    campo.SetText(texto);
    QVERIFY(FForm->Mostrar());
    // In date layout Button2 opens the calendar; the button stays disabled while it is open.
    QTest::mouseClick(campo.Button2(), Qt::LeftButton);
    auto* popup = qobject_cast<TfCalendar*>(campo.Popup());
    QVERIFY(popup);
    QVERIFY(popup->isVisible());
    QVERIFY(!campo.Button2()->isEnabled());
    QCOMPARE(popup->calendario->selectedDate(), data);
    QCOMPARE(popup->calendario->monthShown(), data.month());
    QCOMPARE(popup->calendario->yearShown(), data.year());
    // Week numbers follow SetWeekNumbers: ISO numbers or no vertical header.
    QCOMPARE(popup->calendario->verticalHeaderFormat(),
             semanas ? QCalendarWidget::ISOWeekNumbers : QCalendarWidget::NoVerticalHeader);
    // The popup lands where the static function places it for the field's global rectangle and
    // screen, so the table cases cover the real placement.
    QCOMPARE(popup->pos(),
             TSmartEdit::PosicaoPopup(TLayoutEdit::leDate,
                                      QRect(campo.mapToGlobal(QPoint(0, 0)), campo.size()),
                                      popup->size(), campo.screen()->geometry()));
    QVERIFY(popup->windowFlags() & Qt::FramelessWindowHint);
  }

  void calendarioDuploClique() {
    TSmartEdit& campo = *FForm->Campo;
    campo.SetLayoutEdit(TLayoutEdit::leDate);
    campo.SetText(QStringLiteral("20/03/2026"));
    int mudancas = 0;
    campo.OnChange() = [&](TSmartEdit&) { ++mudancas; };
    QVERIFY(FForm->Mostrar());
    QTest::mouseClick(campo.Button2(), Qt::LeftButton);
    auto* popup = qobject_cast<TfCalendar*>(campo.Popup());
    QVERIFY(popup);
    // Activation arrives through the event loop, hence QTRY.
    QTRY_VERIFY(popup->isActiveWindow());
    // The calendar's day grid is its child QTableView, found so single cells can be clicked.
    auto* dias = popup->calendario->findChild<QTableView*>();
    QVERIFY(dias);
    // The first 25 after the selected 20th is the 25th of the same month.
    const QModelIndex vinte = dias->selectionModel()->selectedIndexes().value(0);
    QVERIFY(vinte.isValid());
    QModelIndex dia25;
    // The search starts at the selected row, so a 25 of the previous month, shown in the rows
    // above, is never taken.
    for (int linha = vinte.row(); linha < dias->model()->rowCount() && !dia25.isValid(); ++linha)
      for (int coluna = 0; coluna < dias->model()->columnCount(); ++coluna)
        if (dias->model()->index(linha, coluna).data().toString() == "25") {
          dia25 = dias->model()->index(linha, coluna);
          break;
        }
    QVERIFY(dia25.isValid());
    // As the window system sends it: a click, then the double click.
    const QPoint centro = dias->visualRect(dia25).center();
    QTest::mouseClick(dias->viewport(), Qt::LeftButton, {}, centro);
    QCOMPARE(popup->calendario->selectedDate(), QDate(2026, 3, 25));
    QCOMPARE(campo.Text(), QStringLiteral("20/03/2026"));  // a single click writes nothing
    // The double click writes the date, fires OnChange once, clears Popup(), and enables the
    // button again.
    QTest::mouseDClick(dias->viewport(), Qt::LeftButton, {}, centro);
    QCOMPARE(campo.Text(), QStringLiteral("25/03/2026"));
    QCOMPARE(mudancas, 1);
    QVERIFY(!campo.Popup());
    QVERIFY(campo.Button2()->isEnabled());
    QCOMPARE(campo.AsDate(), EncodeDate(2026, 3, 25));
  }

  void popupFecha() {
    TSmartEdit& campo = *FForm->Campo;
    campo.SetLayoutEdit(TLayoutEdit::leDate);
    QVERIFY(FForm->Mostrar());

    // Esc, the key consumed.
    QTest::mouseClick(campo.Button2(), Qt::LeftButton);
    // QPointer turns null once the object is deleted. Popup() clears at once, but the object goes
    // only later, hence QTRY_VERIFY.
    QPointer<TfPopup> popup = campo.Popup();
    QVERIFY(popup);
    QTRY_VERIFY(popup->isActiveWindow());
    QTest::keyClick(qobject_cast<TfCalendar*>(popup.data())->calendario, Qt::Key_Escape);
    QVERIFY(!campo.Popup());
    QVERIFY(campo.Button2()->isEnabled());
    QTRY_VERIFY(popup.isNull());

    // Losing the activation.
    QTest::mouseClick(campo.Button2(), Qt::LeftButton);
    popup = campo.Popup();
    QTRY_VERIFY(popup->isActiveWindow());
    // Handing activation back to the form closes the calendar, unlike the search list in
    // listaDuploClique.
    FForm->activateWindow();
    QTRY_VERIFY(!campo.Popup());
    QVERIFY(campo.Button2()->isEnabled());

    // Read-only opens nothing.
    campo.SetSomenteLeitura(true);
    // A read-only field opens no popup and leaves the button enabled.
    QTest::mouseClick(campo.Button2(), Qt::LeftButton);
    QVERIFY(!campo.Popup());
    QVERIFY(campo.Button2()->isEnabled());
  }

  // ---- The search layout

  void busca() {
    // Configurar(3) needs three characters before it searches.
    TSmartEdit& campo = Configurar(3);
    QVERIFY(FForm->Mostrar());
    FForm->Entrar();

    // With two letters no list shows and the query is never opened.
    QTest::keyClicks(campo.Edit(), QStringLiteral("ab"));
    QVERIFY(!campo.Popup());
    QVERIFY(!FCds->Active());

    // The third letter runs the query: only the three names beginning with lower-case abc. Column
    // 1 of the grid is the name.
    QTest::keyClick(campo.Edit(), Qt::Key_C);
    auto* lista = qobject_cast<TfListSearch*>(campo.Popup());
    QVERIFY(lista);
    QCOMPARE(FCds->RecordCount(), 3);
    for (FCds->First(); !FCds->Eof(); FCds->Next()) QVERIFY(NomeAtual(*FCds).startsWith("abc"));
    FCds->First();
    // Status text, title, always-on-top flag and hidden header are the list's fixed look.
    QCOMPARE(lista->StatusPanel->text(), QStringLiteral("3 Registros"));
    QCOMPARE(lista->windowTitle(), QStringLiteral("Selecione na lista"));
    QVERIFY(lista->windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(lista->DBGridList->horizontalHeader()->isHidden());
    // The list width is the column widths, 60 and 200, plus 50.
    QCOMPARE(lista->width(), 50 + 60 + 200);
    QCOMPARE(lista->DBGridList->model()->index(0, 1).data().toString(), QStringLiteral("abc zeta"));
    // Focus returns to the edit with the cursor after the three letters, so typing goes on in the
    // field while the list shows.
    QTRY_VERIFY(campo.Edit()->hasFocus());
    QCOMPARE(campo.Edit()->cursorPosition(), 3);

    // The same three-letter prefix, then the first row that starts with all of it.
    QTest::keyClick(campo.Edit(), Qt::Key_D);
    // Letters beyond three keep the same list and query, still 3 rows, and only move the current
    // row. "abcDE norte" is picked for "abcd", so this match ignores case.
    QCOMPARE(campo.Popup(), lista);
    QCOMPARE(FCds->RecordCount(), 3);
    QCOMPARE(NomeAtual(*FCds), QStringLiteral("abcDE norte"));
    QCOMPARE(lista->DBGridList->currentIndex().row(), 1);

    // Down and Up typed in the edit move the dataset row and the grid's current row together,
    // without changing the text.
    QTest::keyClick(campo.Edit(), Qt::Key_Down);
    QCOMPARE(NomeAtual(*FCds), QStringLiteral("abcde sul"));
    QCOMPARE(lista->DBGridList->currentIndex().row(), 2);
    QTest::keyClick(campo.Edit(), Qt::Key_Up);
    QCOMPARE(NomeAtual(*FCds), QStringLiteral("abcDE norte"));
    QCOMPARE(lista->DBGridList->currentIndex().row(), 1);
    QCOMPARE(campo.Text(), QStringLiteral("abcd"));

    std::vector<int> antes;
    int depois = 0;
    // On Enter, OnAfterSetKeyValue gets the new value 2 while KeyValue still holds -1; then
    // OnSetKeyValue fires once.
    campo.OnAfterSetKeyValue() = [&](TSmartEdit& c, const Variant& v) {
      QCOMPARE(c.KeyValue().AsInteger(), -1);  // not applied yet
      antes.push_back(v.AsInteger());
    };
    campo.OnSetKeyValue() = [&](TSmartEdit&) { ++depois; };
    QTest::keyClick(campo.Edit(), Qt::Key_Return);
    QCOMPARE(antes, std::vector<int>{2});
    QCOMPARE(depois, 1);
    QCOMPARE(campo.KeyValue().AsInteger(), 2);
    // After applying, the text is the row's NOME and the label shows DESCRICAO as text and
    // tooltip. The list closes, and so does the dataset.
    QCOMPARE(campo.Text(), QStringLiteral("abcDE norte"));
    QCOMPARE(FForm->Descricao->text(), QStringLiteral("Segunda"));
    QCOMPARE(FForm->Descricao->toolTip(), QStringLiteral("Segunda"));
    QVERIFY(!campo.Popup());
    QVERIFY(!FCds->Active());
    QVERIFY(!campo.LabelMarcaDagua()->isVisible());

    // A chosen key survives leaving the field.
    FForm->Sair();
    QCOMPARE(campo.Text(), QStringLiteral("abcDE norte"));
    QCOMPARE(campo.KeyValue().AsInteger(), 2);
    QVERIFY(FCaixas.Caixas.empty());
  }

  void buscaTeclas() {
    TSmartEdit& campo = Configurar(3);
    int descidas = 0;
    // In search layout no key reaches OnKeyDown: typing, Esc, Backspace, Delete and Enter all
    // leave this at 0.
    campo.OnKeyDown() = [&](TSmartEdit&, const QKeyEvent&) { ++descidas; };
    QVERIFY(FForm->Mostrar());
    FForm->Entrar();
    QTest::keyClicks(campo.Edit(), QStringLiteral("abc"));
    QVERIFY(campo.Popup());
    QCOMPARE(descidas, 0);

    // Esc closes the list and keeps the text.
    QTest::keyClick(campo.Edit(), Qt::Key_Escape);
    QVERIFY(!campo.Popup());
    QCOMPARE(campo.Text(), QStringLiteral("abc"));

    // Backspace to fewer letters than needed closes the list and the dataset.
    QTest::keyClick(campo.Edit(), Qt::Key_C);
    QVERIFY(campo.Popup());
    QTest::keyClick(campo.Edit(), Qt::Key_Backspace);
    QTest::keyClick(campo.Edit(), Qt::Key_Backspace);
    QCOMPARE(campo.Text(), QStringLiteral("ab"));
    QVERIFY(!campo.Popup());
    QVERIFY(!FCds->Active());

    // Delete clears as the clear button does.
    QTest::keyClick(campo.Edit(), Qt::Key_C);
    QVERIFY(campo.Popup());
    QTest::keyClick(campo.Edit(), Qt::Key_Delete);
    QCOMPARE(campo.Text(), QString());
    QVERIFY(!campo.Popup());
    QCOMPARE(campo.KeyValue().AsInteger(), -1);

    // Enter with no rows applies nothing.
    QTest::keyClicks(campo.Edit(), QStringLiteral("zzz"));
    // "zzz" reaches three characters, so the query runs and finds no rows. Enter then applies
    // nothing and the text stays.
    QCOMPARE(FCds->RecordCount(), 0);
    QTest::keyClick(campo.Edit(), Qt::Key_Enter);
    QCOMPARE(campo.KeyValue().AsInteger(), -1);
    QCOMPARE(campo.Text(), QStringLiteral("zzz"));
    QCOMPARE(descidas, 0);
    QVERIFY(FCaixas.Caixas.empty());
  }

  void buscaSaida() {
    TSmartEdit& campo = Configurar(3);
    QVERIFY(FForm->Mostrar());
    FForm->Entrar();
    QTest::keyClicks(campo.Edit(), QStringLiteral("abcd"));
    QVERIFY(campo.Popup());
    // Leaving with the list open and no row chosen empties the text and the key. In busca, by
    // contrast, a chosen key survives the leave.
    FForm->Sair();
    QCOMPARE(campo.Text(), QString());
    QVERIFY(!campo.Popup());
    QCOMPARE(campo.KeyValue().AsInteger(), -1);
    // The list shown meanwhile took no activation the field would notice as leaving.
    QVERIFY(FCaixas.Caixas.empty());
  }

  void buscaChave() {
    TSmartEdit& campo = Configurar(3);
    FForm->show();
    // A key set directly fetches its row, writes NOME and DESCRICAO, and closes the dataset again.
    campo.SetKeyValue(3);
    QCOMPARE(campo.Text(), QStringLiteral("abcde sul"));
    QCOMPARE(FForm->Descricao->text(), QStringLiteral("Terceira"));
    QVERIFY(!FCds->Active());

    // A key of no row leaves the text (the description is cleared).
    campo.SetKeyValue(99);
    QCOMPARE(campo.Text(), QStringLiteral("abcde sul"));
    QCOMPARE(campo.KeyValue().AsInteger(), 99);
    QCOMPARE(FForm->Descricao->text(), QString());

    // Keys carried as text find the row too; a quote stays a value.
    campo.SetKeyValue("6");
    QCOMPARE(campo.Text(), QStringLiteral("ab'c d"));
    QCOMPARE(FForm->Descricao->text(), QStringLiteral("Sexta"));

    campo.SetKeyValue(-1);
    QCOMPARE(campo.Text(), QString());
    QCOMPARE(FForm->Descricao->text(), QString());
    QCOMPARE(FForm->Descricao->toolTip(), QString());

    // Without a dataset the text is cleared.
    campo.SetKeyValue(1);
    QCOMPARE(campo.Text(), QStringLiteral("abc zeta"));
    // Without a dataset a new key cannot be looked up, so the text is emptied.
    campo.SetClientDataSet(nullptr);
    campo.SetKeyValue(2);
    QCOMPARE(campo.Text(), QString());

    // The description column may be the shown one.
    campo.SetClientDataSet(FCds.get());
    // The field name given in lower case still finds NOME, and the label then shows the name
    // itself.
    campo.SetLabelFieldName("nome");
    campo.SetKeyValue(5);
    QCOMPARE(FForm->Descricao->text(), QStringLiteral("abx"));
  }

  void filtroDefault() {
    TSmartEdit& campo = Configurar(3);
    // The filter bounds both the typed search and SetKeyValue. With UF SP, "abc" finds 2 rows, and
    // key 3, in RJ, is not found, so the text stays "abc".
    campo.SetFiltroDefault("and A.UF = 'SP'");
    QVERIFY(FForm->Mostrar());
    FForm->Entrar();
    QTest::keyClicks(campo.Edit(), QStringLiteral("abc"));
    QCOMPARE(FCds->RecordCount(), 2);
    campo.SetKeyValue(3);  // RJ: outside the filter
    QCOMPARE(campo.Text(), QStringLiteral("abc"));
    campo.SetKeyValue(2);
    QCOMPARE(campo.Text(), QStringLiteral("abcDE norte"));
  }

  void buscaComAspas_data() {
    // nomes is the full list of names expected. A quote is matched as a character of the name, so
    // the last two rows find nothing and raise no box.
    QTest::addColumn<QString>("digitado");
    QTest::addColumn<bool>("colar");
    QTest::addColumn<QStringList>("nomes");
    QTest::newRow("a quote typed") << "ab'c" << false << QStringList{"ab'c d"};
    QTest::newRow("a quote pasted") << "ab'c" << true << QStringList{"ab'c d"};
    QTest::newRow("no statement from text") << "x' or '1'='1" << false << QStringList{};
    QTest::newRow("no statement pasted") << "a' or 1=1 --" << true << QStringList{};
  }
  void buscaComAspas() {
    QFETCH(QString, digitado);
    QFETCH(bool, colar);
    QFETCH(QStringList, nomes);
    TSmartEdit& campo = Configurar(3);
    QVERIFY(FForm->Mostrar());
    FForm->Entrar();
    if (colar) {
      QApplication::clipboard()->setText(digitado);
      QTest::keyClick(campo.Edit(), Qt::Key_V, Qt::ControlModifier);
    } else {
      QTest::keyClicks(campo.Edit(), digitado);
    }
    // The text stays as typed; a quote is not refused.
    QCOMPARE(campo.Text(), digitado);
    QStringList achados;
    for (FCds->First(); !FCds->Eof(); FCds->Next()) achados << NomeAtual(*FCds);
    QCOMPARE(achados, nomes);
    QVERIFY(FCaixas.Caixas.empty());
  }

  void buscaConfiguracao_data() {
    // Each row removes one setting and expects the box naming it. With all removed, ClientDataSet
    // is reported first. A column with no field name gives a different message.
    QTest::addColumn<QString>("falta");
    QTest::addColumn<QString>("mensagem");
    QTest::newRow("dataset") << "ClientDataSet"
                             << "Configure a propriedade ClientDataSet de edCidade";
    QTest::newRow("key") << "KeyField"
                         << "Configure a propriedade KeyField de edCidade";
    QTest::newRow("list") << "ListField"
                          << "Configure a propriedade ListField de edCidade";
    QTest::newRow("table") << "TableName"
                           << "Configure a propriedade TableName de edCidade";
    QTest::newRow("columns") << "Columns"
                             << "Configure a propriedade Columns de edCidade";
    QTest::newRow("all: the dataset first") << "tudo"
                                            << "Configure a propriedade ClientDataSet de edCidade";
    QTest::newRow("a column without field name")
        << "FieldName"
        << "Clique na propriedade Columns do campo \r\n< edCidade > e configure a propriedade "
           "FieldName \r\r\n..: SE-001 :..";
  }
  void buscaConfiguracao() {
    QFETCH(QString, falta);
    QFETCH(QString, mensagem);
    // Configurar(2) lets "ab" reach the search, where the check raises a box instead of a list and
    // the text is kept.
    TSmartEdit& campo = Configurar(2);
    const bool tudo = falta == "tudo";
    if (tudo || falta == "ClientDataSet") campo.SetClientDataSet(nullptr);
    if (tudo || falta == "KeyField") campo.SetKeyField("");
    if (tudo || falta == "ListField") campo.SetListField("");
    if (tudo || falta == "TableName") campo.SetTableName("");
    if (tudo || falta == "Columns") campo.SetColumns({});
    // Replaces the columns with two, the second missing its field name.
    if (falta == "FieldName") campo.SetColumns({{"ID", "Código", 60}, {"", "Nome", 200}});
    QVERIFY(FForm->Mostrar());
    FForm->Entrar();
    QTest::keyClicks(campo.Edit(), QStringLiteral("ab"));
    QVERIFY(!FCaixas.Caixas.empty());
    QCOMPARE(FCaixas.Caixas[0].Titulo, QStringLiteral("ERRO"));
    QCOMPARE(FCaixas.Caixas[0].Texto, mensagem);
    QCOMPARE(campo.Text(), QStringLiteral("ab"));
    QVERIFY(!campo.Popup());
  }

  void listaDuploClique() {
    TSmartEdit& campo = Configurar(3);
    QVERIFY(FForm->Mostrar());
    FForm->Entrar();
    QTest::keyClicks(campo.Edit(), QStringLiteral("abc"));
    auto* lista = qobject_cast<TfListSearch*>(campo.Popup());
    QVERIFY(lista);
    // Waits until the list is exposed before activating it and reading cell rectangles.
    QVERIFY(QTest::qWaitForWindowExposed(lista));
    // Unlike the calendar, the list stays open when it loses the activation.
    lista->activateWindow();
    QTRY_VERIFY(lista->isActiveWindow());
    FForm->activateWindow();
    QTRY_VERIFY(FForm->isActiveWindow());
    QCOMPARE(campo.Popup(), lista);
    QCOMPARE(campo.Text(), QStringLiteral("abc"));
    QTableView* grade = lista->DBGridList;
    // Row 2, column 1 is "abcde sul". Its rectangle's centre is a point inside that cell.
    const QRect terceira = grade->visualRect(grade->model()->index(2, 1));
    // A single click moves the dataset row but applies nothing; the double click applies ID 3 and
    // closes the list.
    QTest::mouseClick(grade->viewport(), Qt::LeftButton, {}, terceira.center());
    QCOMPARE(NomeAtual(*FCds), QStringLiteral("abcde sul"));
    QTest::mouseDClick(grade->viewport(), Qt::LeftButton, {}, terceira.center());
    QCOMPARE(campo.KeyValue().AsInteger(), 3);
    QCOMPARE(campo.Text(), QStringLiteral("abcde sul"));
    QCOMPARE(FForm->Descricao->text(), QStringLiteral("Terceira"));
    QVERIFY(!campo.Popup());
    // The list's activation was not a leave: the key stays.
    QTest::qWait(50);
    QCOMPARE(campo.KeyValue().AsInteger(), 3);
  }

  void botaoBuscar() {
    TSmartEdit& campo = *FForm->Campo;
    campo.SetLayoutEdit(TLayoutEdit::leSearch);
    int cliques = 0;
    // With OnSearchClick set, Button2 calls it and gives focus back to the edit; read-only blocks
    // the call.
    campo.OnSearchClick() = [&](TSmartEdit&) { ++cliques; };
    QVERIFY(FForm->Mostrar());
    QTest::mouseClick(campo.Button2(), Qt::LeftButton);
    QCOMPARE(cliques, 1);
    QVERIFY(campo.Edit()->hasFocus());
    campo.SetSomenteLeitura(true);
    QTest::mouseClick(campo.Button2(), Qt::LeftButton);
    QCOMPARE(cliques, 1);
  }

  // The search button without OnSearchClick opens the quick search, with the field's
  // filter, and applies the key chosen there.
  void buscaRapida() {
    TBuscaRapida busca;
    busca.NomeTabela = "CIDADES";
    busca.CampoChave = "ID";
    busca.CampoLista = "NOME";
    busca.ClientDataSet = FCds.get();
    busca.ColunasGrid = {{"ID", "Código", 60}, {"NOME", "Nome", 220}};
    busca.FiltroDefault = "and A.UF = 'SP'";
    busca.Mensagens = &FCaixas;

    // SetBuscaRapida copies table, key, list field, columns and dataset from busca, but the field
    // keeps its own filter.
    TSmartEdit& campo = *FForm->Campo;
    campo.SetLayoutEdit(TLayoutEdit::leSearch);
    campo.SetFiltroDefault("and A.UF = 'RJ'");
    campo.SetLabelDescricao(FForm->Descricao);
    campo.SetLabelFieldName("DESCRICAO");
    campo.SetBuscaRapida(&busca);
    QCOMPARE(campo.TableName(), std::string("CIDADES"));
    QCOMPARE(campo.KeyField(), std::string("ID"));
    QCOMPARE(campo.ListField(), std::string("NOME"));
    QCOMPARE(campo.FiltroDefault(), std::string("and A.UF = 'RJ'"));  // its own kept
    QCOMPARE(campo.Columns().size(), size_t(2));
    QCOMPARE(campo.ClientDataSet(), FCds.get());

    QVERIFY(FForm->Mostrar());
    // The click below opens the quick search as a modal window. This zero timer fires inside its
    // event loop: it types "abc" and searches with Return, which finds only the RJ row, then
    // Return again chooses it.
    QTimer::singleShot(0, [] {
      auto* form = qobject_cast<TfBuscaRapidaForm*>(QApplication::activeModalWidget());
      QVERIFY(form);
      QTest::keyClicks(form->edCampoLista, "abc");
      QTest::keyClick(form->edCampoLista, Qt::Key_Return);
      QCOMPARE(form->Registros(), 1);
      QTest::keyClick(form->edCampoLista, Qt::Key_Return);
    });
    QTest::mouseClick(campo.Button2(), Qt::LeftButton);
    // The field's filter is written into busca and stays there after the search.
    QCOMPARE(busca.FiltroDefault, std::string("and A.UF = 'RJ'"));
    QCOMPARE(campo.KeyValue().AsInteger(), 3);
    QCOMPARE(campo.Text(), QStringLiteral("abcde sul"));
    QCOMPARE(FForm->Descricao->text(), QStringLiteral("Terceira"));
    QVERIFY(!campo.LabelMarcaDagua()->isVisible());
    QVERIFY(FCaixas.Caixas.empty());
  }

  void buscaRapidaNaoSobrepoe() {
    TBuscaRapida busca;
    busca.NomeTabela = "CIDADES";
    busca.CampoChave = "ID";
    busca.CampoLista = "NOME";
    busca.FiltroDefault = "and 1=1";
    busca.ColunasGrid = {{"NOME", "Nome", 220}};
    // A dataset of its own, to show that the field keeps FCds.
    TClientDataSet daBusca;
    busca.ClientDataSet = &daBusca;
    TSmartEdit& campo = *FForm->Campo;
    campo.SetTableName("OUTRA");
    campo.SetKeyField("CODIGO");
    campo.SetListField("TITULO");
    campo.SetColumns({{"CODIGO", "Código", 50}, {"TITULO", "Título", 100}});
    campo.SetClientDataSet(FCds.get());
    campo.SetBuscaRapida(&busca);
    // Settings already on the field win over busca's; only the field's empty filter is taken from
    // it.
    QCOMPARE(campo.BuscaRapida(), &busca);
    QCOMPARE(campo.TableName(), std::string("OUTRA"));
    QCOMPARE(campo.KeyField(), std::string("CODIGO"));
    QCOMPARE(campo.ListField(), std::string("TITULO"));
    QCOMPARE(campo.FiltroDefault(), std::string("and 1=1"));
    QCOMPARE(campo.Columns().size(), size_t(2));
    QCOMPARE(campo.ClientDataSet(), FCds.get());
  }

  void destruicao() {
    TSmartEdit& campo = Configurar(3);
    QVERIFY(FForm->Mostrar());
    FForm->Entrar();
    QTest::keyClicks(campo.Edit(), QStringLiteral("abc"));
    // Deleting the field with the list open closes the dataset at once; the popup object goes only
    // later, hence QTRY.
    QPointer<TfPopup> popup = campo.Popup();
    QVERIFY(popup && FCds->Active());
    delete FForm->Campo;
    QVERIFY(!FCds->Active());
    QTRY_VERIFY(popup.isNull());
  }

private:
  // The form's field in search layout over CIDADES, with its description label.
  TSmartEdit& Configurar(int pQTDCharFind) {
    TSmartEdit& campo = *FForm->Campo;
    campo.SetLayoutEdit(TLayoutEdit::leSearch);
    campo.SetClientDataSet(FCds.get());
    campo.SetKeyField("ID");
    campo.SetListField("NOME");
    campo.SetTableName("CIDADES");
    campo.SetColumns({{"ID", "Código", 60}, {"NOME", "Nome", 200}});
    campo.SetQTDCharFind(pQTDCharFind);
    campo.SetLabelDescricao(FForm->Descricao);
    campo.SetLabelFieldName("DESCRICAO");
    return campo;
  }

  // Declaration order sets destruction order: FForm goes first, before the dataset, connection and
  // database.
  std::unique_ptr<TTestDatabase> FBanco;
  std::unique_ptr<TDBConnection> FConn;
  std::unique_ptr<TClientDataSet> FCds;
  TMensagensRoteiro FCaixas;
  std::unique_ptr<TFormTeste> FForm;
};

QTEST_MAIN(TestSmartEdit)
#include "test_smart_edit.moc"
