// The quick search over a real Firebird table: its lookups, and its window driven as a
// user would (typing, keys, title clicks), under the offscreen platform.

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <memory>
#include <utility>

#include "data/uClientDataSet.h"
#include "data/uDBConnection.h"
#include "uJanelaTeste.h"
#include "uPixels.h"
#include "ui/uBuscaRapida.h"
#include "ui/uBuscaRapidaForm.h"

namespace {

// A column name of 27 characters: its index name would have 31.
constexpr const char* kCampoLongo = "CAMPO_DE_VINTE_E_SETE_LETRA";

// Reads column 1 of each row in the grid's model, in row order. With the ColunasGrid set in init,
// column 1 is NOME, so these are the descriptions shown.
QStringList Nomes(const TfBuscaRapidaForm& pForm) {
  QStringList nomes;
  const auto* modelo = pForm.DBGrid1->model();
  for (int i = 0; i < modelo->rowCount(); ++i) nomes << modelo->index(i, 1).data().toString();
  return nomes;
}

}  // namespace

// All slots share one database built in initTestCase. init builds a new TBuscaRapida and query for
// each slot, so settings such as FiltroDefault or Cache do not carry over from one slot to the
// next.
class TestBuscaRapida : public QObject {
  Q_OBJECT

private slots:
  void initTestCase() {
    QApplication::setQuitOnLastWindowClosed(false);
    // One ERP-schema database for the whole run. PECAS gets the 27-character column, whose index
    // name would exceed the limit checked in ordenacao.
    FBanco = std::make_unique<TTestDatabase>(std::initializer_list<TTestSchema>{TTestSchema::Erp});
    FBanco->Exec(std::string("create table PECAS (ID integer not null primary key, NOME "
                             "varchar(60), GRUPO varchar(20), ") +
                 kCampoLongo + " varchar(10))");
    // Rows picked for the search cases: two names containing "SEXTAVAD", upper and lower accented
    // forms of the same word, a doubled quote that stores O'BRIEN, and mixed case. Groups split 3
    // FERRAGEM and 3 OUTROS for the filter count.
    const char* linhas[] = {
        "1, 'PARAFUSO SEXTAVADO', 'FERRAGEM', 'a'", "2, 'PORCA SEXTAVADA', 'FERRAGEM', 'b'",
        "3, 'AÇÃO SOCIAL', 'OUTROS', 'c'",          "4, 'O''BRIEN', 'OUTROS', 'd'",
        "5, 'ação menor', 'OUTROS', 'e'",           "6, 'Arruela', 'FERRAGEM', 'f'",
    };
    for (const char* l : linhas)
      FBanco->Exec(std::string("insert into PECAS (ID, NOME, GRUPO, ") + kCampoLongo +
                   ") values (" + l + ")");
    FConn = FBanco->Connect();
  }
  void cleanupTestCase() {
    // Teardown in reverse order of creation: connection first, then the database.
    FConn.reset();
    FBanco.reset();
  }
  void init() {
    FCds = FConn->CreateQuery();
    FBusca = std::make_unique<TBuscaRapida>();
    FBusca->setObjectName(QStringLiteral("buscaPecas"));
    FBusca->NomeTabela = "PECAS";
    FBusca->CampoChave = "ID";
    FBusca->CampoLista = "NOME";
    FBusca->ClientDataSet = FCds.get();
    FBusca->ColunasGrid = {{"ID", QStringLiteral("Código"), 60},
                           {"NOME", QStringLiteral("Descrição"), 250},
                           {kCampoLongo, QStringLiteral("Longo"), 80}};
    // Boxes go to a recording sink rather than the screen. It is emptied here so each slot sees
    // only its own boxes.
    FBusca->Mensagens = &FCaixas;
    FCaixas.Caixas.clear();
  }
  void cleanup() {
    FBusca.reset();
    FCds.reset();
  }

  void lookups() {
    FCds->SetCommandText("select 1 from RDB$DATABASE");  // an empty key must not replace it
    FBusca->ValorChave = 9;
    FBusca->ValorLista = "x";
    // An empty key returns false and nulls both values without running a query, so the command
    // text set above is left as it was.
    QVERIFY(!FBusca->ExisteValorChave(""));
    QVERIFY(FBusca->ValorChave.IsNull() && FBusca->ValorLista.IsNull());
    QCOMPARE(FCds->CommandText(), std::string("select 1 from RDB$DATABASE"));

    // A key that exists fills ValorChave and ValorLista, and the dataset is left closed
    // afterwards.
    QVERIFY(FBusca->ExisteValorChave("1"));
    QCOMPARE(FBusca->ValorChave.AsInteger(), 1);
    QCOMPARE(FBusca->ValorLista.AsString(), std::string("PARAFUSO SEXTAVADO"));
    QVERIFY(!FCds->Active());
    // A missing key nulls both values again rather than keeping those from key 1.
    QVERIFY(!FBusca->ExisteValorChave("99"));
    QVERIFY(FBusca->ValorChave.IsNull() && FBusca->ValorLista.IsNull());
    // Looks up by key 4 and returns its list value; the stored doubled quote reads back as a
    // single one. ValorChave is set as well.
    QCOMPARE(FBusca->ExisteValorLista(Variant(4)).AsString(), std::string("O'BRIEN"));
    QCOMPARE(FBusca->ValorChave.AsInteger(), 4);

    QCOMPARE(FBusca->QuantasOpcoesExistem(), 6);
    // FiltroDefault is added to the query using the table alias A. Only rows 3, 4 and 5 (OUTROS)
    // remain, so the first option may be any of them, whatever order the database returns.
    FBusca->FiltroDefault = "and A.GRUPO = 'OUTROS'";
    QCOMPARE(FBusca->QuantasOpcoesExistem(), 3);
    const int primeira = FBusca->ValorChavePrimeiraOpcao().AsInteger();
    QVERIFY(primeira == 3 || primeira == 4 || primeira == 5);
    QVERIFY(!FBusca->ExisteValorChave("1"));  // outside the filter
    QVERIFY(!FCds->Active());
  }

  // Each row gives the typed text, the state of the case-sensitivity check box, and the
  // descriptions expected. A leading % matches anywhere in the name; without it the text must
  // match the start.
  void pesquisa_data() {
    QTest::addColumn<QString>("texto");
    QTest::addColumn<bool>("diferenciar");
    QTest::addColumn<QStringList>("nomes");
    QTest::newRow("start, any case") << "parafuso" << false << QStringList{"PARAFUSO SEXTAVADO"};
    QTest::newRow("start, case kept") << "parafuso" << true << QStringList{};
    QTest::newRow("anywhere") << "%sextavad" << false
                              << QStringList{"PARAFUSO SEXTAVADO", "PORCA SEXTAVADA"};
    QTest::newRow("accented, lower") << "ação" << false << QStringList{"AÇÃO SOCIAL", "ação menor"};
    QTest::newRow("accented, upper") << "AÇÃO" << false << QStringList{"AÇÃO SOCIAL", "ação menor"};
    QTest::newRow("accented, case kept") << "AÇÃO" << true << QStringList{"AÇÃO SOCIAL"};
    QTest::newRow("a quote") << "O'BRIEN" << false << QStringList{"O'BRIEN"};
    // Text shaped like SQL is matched as plain text and finds nothing; the rows are not widened.
    QTest::newRow("no statement from text") << "x' or '1'='1" << false << QStringList{};
    // Longer than the column (60): nothing found, and no database error.
    QTest::newRow("too long") << "PARAFUSO SEXTAVADO" + QString(80, QLatin1Char('x')) << false
                              << QStringList{};
    QTest::newRow("too long, case kept")
        << "PARAFUSO SEXTAVADO" + QString(80, QLatin1Char('x')) << true << QStringList{};
    // A % followed by 59 x is exactly 60 characters, the size of the column. It is accepted
    // without error and matches no row.
    QTest::newRow("as long as the column")
        << QStringLiteral("%") + QString(59, QLatin1Char('x')) << false << QStringList{};
    // A pattern longer than the column keeps its wildcards' meaning.
    QTest::newRow("long pattern") << QString(80, QLatin1Char('%')) + QStringLiteral("sextavad")
                                  << false << QStringList{"PARAFUSO SEXTAVADO", "PORCA SEXTAVADA"};
  }
  // onAfterOpen counts dataset opens, to check that one click opens it exactly once. The status
  // reads "Registros encontrados" on a new window and "Registros Encontrados" after a search.
  void pesquisa() {
    QFETCH(QString, texto);
    QFETCH(bool, diferenciar);
    QFETCH(QStringList, nomes);
    int abertos = 0;
    FBusca->onAfterOpen = [&](TBuscaRapida&) { ++abertos; };
    TfBuscaRapidaForm form(*FBusca, FBusca->ColunasGrid);
    form.show();
    QCOMPARE(form.lbStatus->text(), QStringLiteral("0 Registros encontrados"));
    QCOMPARE(form.lbCampoLista->text(), QStringLiteral("Descrição"));
    form.cbDiferenciar->setChecked(diferenciar);
    form.edCampoLista->setText(texto);
    QTest::mouseClick(form.sbBusca, Qt::LeftButton);
    QCOMPARE(Nomes(form), nomes);
    QCOMPARE(form.lbStatus->text(), QString::number(nomes.size()) + " Registros Encontrados");
    QCOMPARE(abertos, 1);
    // No box was shown, including for the quote, too-long and SQL-shaped rows.
    QVERIFY(FCaixas.Caixas.empty());
  }

  void teclas() {
    TfBuscaRapidaForm form(*FBusca, FBusca->ColunasGrid);
    form.show();
    // Enter on no rows searches; on rows it picks the current one.
    QTest::keyClicks(form.edCampoLista, "p");
    QTest::keyClick(form.edCampoLista, Qt::Key_Return);
    // Enter on an empty grid ran the search for "p". It gave the two names starting with P,
    // without regard to case, and the window stayed open.
    QCOMPARE(Nomes(form), (QStringList{"PARAFUSO SEXTAVADO", "PORCA SEXTAVADA"}));
    QVERIFY(form.isVisible());
    QTest::keyClicks(form.edCampoLista, "or");  // moves to the first row starting "por"
    // On a filled grid, typing moves the current row instead of searching again. "por" lands on
    // PORCA, row 1.
    QCOMPARE(form.DBGrid1->currentIndex().row(), 1);
    QTest::keyClick(form.edCampoLista, Qt::Key_Up);
    QCOMPARE(form.DBGrid1->currentIndex().row(), 0);
    QTest::keyClick(form.edCampoLista, Qt::Key_Down);
    // Back on row 1, Enter accepts the dialog with key 2 and copies that row's description into
    // ValorLista.
    QTest::keyClick(form.edCampoLista, Qt::Key_Return);
    QCOMPARE(form.result(), int(QDialog::Accepted));
    QCOMPARE(form.wValorChaveEscolhido().AsInteger(), 2);
    QCOMPARE(FBusca->ValorLista.AsString(), std::string("PORCA SEXTAVADA"));

    // Delete clears, even from the search box.
    TfBuscaRapidaForm outro(*FBusca, FBusca->ColunasGrid);
    outro.show();
    QTest::mouseClick(outro.sbBusca, Qt::LeftButton);
    // A search with empty text returns all 6 rows.
    QCOMPARE(outro.Registros(), 6);
    // Delete empties the grid, resets the status text and nulls ValorChave.
    QTest::keyClick(outro.edCampoLista, Qt::Key_Delete);
    QCOMPARE(outro.Registros(), 0);
    QCOMPARE(outro.lbStatus->text(), QStringLiteral("0 Registros Encontrados"));
    QVERIFY(FBusca->ValorChave.IsNull());

    // Esc cancels: both values null.
    FBusca->ValorChave = 5;
    // Esc on the grid rejects the dialog and nulls the key set just before.
    QTest::keyClick(outro.DBGrid1, Qt::Key_Escape);
    QCOMPARE(outro.result(), int(QDialog::Rejected));
    QVERIFY(FBusca->ValorChave.IsNull() && outro.wValorChaveEscolhido().IsNull());

    // The close picture keeps them.
    TfBuscaRapidaForm terceiro(*FBusca, FBusca->ColunasGrid);
    terceiro.show();
    FBusca->ValorChave = 5;
    FBusca->ValorLista = "ação menor";
    // Clicking imgFechar hides the window but, unlike Esc, keeps ValorChave.
    QTest::mouseClick(terceiro.imgFechar, Qt::LeftButton);
    QVERIFY(!terceiro.isVisible());
    QCOMPARE(FBusca->ValorChave.AsInteger(), 5);
  }

  // The window as the using form opens it: modal, answered by keys.
  void showFormBusca() {
    // showFormBusca blocks in a modal loop, so the keys are queued to run once the window is up.
    // "arr" plus Enter searches and finds only Arruela (ID 6); the second Enter picks that row.
    // The window's size must come from FormWidth and FormHeight.
    QTimer::singleShot(0, [] {
      auto* form = qobject_cast<TfBuscaRapidaForm*>(QApplication::activeModalWidget());
      QVERIFY(form);
      QCOMPARE(form->lbTitulo->text(), QStringLiteral("Busca - Versão 1.04"));
      QCOMPARE(form->size(), QSize(700, 300));
      QTest::keyClicks(form->edCampoLista, "arr");
      QTest::keyClick(form->edCampoLista, Qt::Key_Return);
      QTest::keyClick(form->edCampoLista, Qt::Key_Return);
    });
    FBusca->FormWidth = 700;
    FBusca->FormHeight = 300;
    FBusca->showFormBusca();
    QCOMPARE(FBusca->ValorChave.AsInteger(), 6);
    QCOMPARE(FBusca->ValorLista.AsString(), std::string("Arruela"));
    // Once the modal returns, the dataset is closed again.
    QVERIFY(!FCds->Active());
  }

  // What the header draws: only the sorted column's title bold, also while a row (every
  // cell of it) is selected.
  void tituloOrdenadoEmNegrito() {
    TfBuscaRapidaForm form(*FBusca, FBusca->ColunasGrid);
    form.resize(600, 300);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTest::mouseClick(form.sbBusca, Qt::LeftButton);
    QHeaderView& titulos = *form.DBGrid1->horizontalHeader();
    // Title ink measured before any sort. Later measures are compared with this baseline by
    // SoNegrito, for the column expected in bold (-1 for none).
    const QList<int> normal = TintaDosTitulos(titulos);
    for (int tinta : normal) QVERIFY(tinta > 20);  // each title drawn
    // Clicks the middle of a title through the header's viewport, as a user would, rather than
    // emitting sectionClicked.
    const auto clicar = [&](int pColuna) {
      QTest::mouseClick(
          titulos.viewport(), Qt::LeftButton, {},
          QPoint(titulos.sectionViewportPosition(pColuna) + titulos.sectionSize(pColuna) / 2,
                 titulos.height() / 2));
    };

    // A row is selected before each measure, to check that selecting every cell of a row does not
    // turn other titles bold.
    form.DBGrid1->selectRow(2);
    QVERIFY(form.DBGrid1->selectionModel()->isRowSelected(2, {}));
    QCOMPARE(SoNegrito(TintaDosTitulos(titulos), normal, -1), QString());
    clicar(1);
    // The first click on NOME sorts it ascending, with index idxNNOME.
    QCOMPARE(form.IndiceAtivo(), QStringLiteral("idxNNOME"));
    form.DBGrid1->selectRow(2);
    QCOMPARE(SoNegrito(TintaDosTitulos(titulos), normal, 1), QString());
    clicar(0);
    QCOMPARE(form.IndiceAtivo(), QStringLiteral("idxNID"));
    form.DBGrid1->selectRow(2);
    QCOMPARE(SoNegrito(TintaDosTitulos(titulos), normal, 0), QString());
  }

  void ordenacao() {
    TfBuscaRapidaForm form(*FBusca, FBusca->ColunasGrid);
    form.show();
    QTest::mouseClick(form.sbBusca, Qt::LeftButton);
    QHeaderView* titulos = form.DBGrid1->horizontalHeader();
    // The order the database sort gives. Both "ação" rows come before "Arruela", and the
    // lower-case one comes first.
    const QStringList crescente{"ação menor", "AÇÃO SOCIAL",        "Arruela",
                                "O'BRIEN",    "PARAFUSO SEXTAVADO", "PORCA SEXTAVADA"};
    emit titulos->sectionClicked(1);
    QCOMPARE(form.IndiceAtivo(), QStringLiteral("idxNNOME"));
    QCOMPARE(Nomes(form), crescente);
    QVERIFY(
        form.DBGrid1->model()->headerData(1, Qt::Horizontal, Qt::FontRole).value<QFont>().bold());
    // A second click on the same title reverses the sort. The index prefix changes from idxN
    // (ascending) to idxD (descending).
    emit titulos->sectionClicked(1);
    QCOMPARE(form.IndiceAtivo(), QStringLiteral("idxDNOME"));
    QStringList decrescente = crescente;
    std::reverse(decrescente.begin(), decrescente.end());
    QCOMPARE(Nomes(form), decrescente);

    // A click makes the column the searched one.
    emit titulos->sectionClicked(0);
    QCOMPARE(form.campoBusca(), std::string("ID"));
    QCOMPARE(form.lbCampoLista->text(), QStringLiteral("Código"));
    QVERIFY(
        !form.DBGrid1->model()->headerData(1, Qt::Horizontal, Qt::FontRole).value<QFont>().bold());

    // Its index name would pass the limit: the message, and the sort stays.
    emit titulos->sectionClicked(2);
    // The sort stays on idxNID from the click before, and one box is recorded. Even so, the
    // searched field moves to the long column, as campoBusca below shows.
    QCOMPARE(form.IndiceAtivo(), QStringLiteral("idxNID"));
    QCOMPARE(FCaixas.Caixas.size(), size_t(1));
    QCOMPARE(FCaixas.Caixas[0].Texto,
             QStringLiteral("O campo <CAMPO_DE_VINTE_E_SETE_LETRA> tem o tamanho de <27> "
                            "caracteres e o indice ficou com o tamanho <31> sendo que o limite "
                            "para o indice é de 30 caracateres, por favor revise o tamanho do "
                            "campo"));
    QCOMPARE(form.campoBusca(), std::string(kCampoLongo));
  }

  // The record clicked stays current through each sort, in view where the sort put it,
  // and Enter takes that record.
  void ordenarMantemORegistroEscolhido() {
    TfBuscaRapidaForm form(*FBusca, FBusca->ColunasGrid);
    form.resize(600, 240);  // a few rows in view: a sort can move the record out of it
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTest::mouseClick(form.sbBusca, Qt::LeftButton);
    QCOMPARE(form.Registros(), 6);
    QTableView* grade = form.DBGrid1;
    QAbstractItemModel* m = grade->model();
    // The key in column 0 of the current row, used to follow the clicked record through each sort.
    const auto chaveAtual = [&] { return m->index(grade->currentIndex().row(), 0).data(); };
    const auto visivel = [&] {
      return grade->viewport()->rect().contains(grade->visualRect(grade->currentIndex()));
    };
    // Fewer than 6 rows fit. Otherwise a sort could not move the record out of view, and the
    // visibility check would prove nothing.
    QVERIFY(grade->viewport()->height() < 6 * grade->rowHeight(0));
    const int linha = 1;
    const QString escolhida = m->index(linha, 0).data().toString();
    QTest::mouseClick(grade->viewport(), Qt::LeftButton, {},
                      grade->visualRect(m->index(linha, 1)).center());
    QCOMPARE(chaveAtual().toString(), escolhida);

    QHeaderView& titulos = *grade->horizontalHeader();
    const auto clicar = [&](int pColuna) {
      QTest::mouseClick(
          titulos.viewport(), Qt::LeftButton, {},
          QPoint(titulos.sectionViewportPosition(pColuna) + titulos.sectionSize(pColuna) / 2,
                 titulos.height() / 2));
      // Runs pending events so the checks see the grid after the click has taken effect.
      QCoreApplication::processEvents();
    };
    int moveu = 0;
    // Sorts by ID ascending, ID descending, then NOME ascending. After each, the same key must be
    // current, its row selected and in view.
    for (const auto& [coluna, indice] : {std::pair{0, "idxNID"}, {0, "idxDID"}, {1, "idxNNOME"}}) {
      clicar(coluna);
      QCOMPARE(form.IndiceAtivo(), QString::fromLatin1(indice));
      QVERIFY2(chaveAtual().toString() == escolhida, indice);
      QVERIFY2(grade->selectionModel()->isRowSelected(grade->currentIndex().row(), {}), indice);
      QVERIFY2(visivel(), indice);
      if (grade->currentIndex().row() != linha) ++moveu;
    }
    QVERIFY(moveu > 0);  // the sorts did move the record
    // Enter sent to the form itself, not to the search box, still accepts the clicked record.
    QTest::keyClick(&form, Qt::Key_Return);
    QCOMPARE(form.result(), int(QDialog::Accepted));
    QCOMPARE(QString::fromStdString(FBusca->ValorChave.AsString()), escolhida);
  }

  void cache() {
    // With Cache on, a second window reopens with the last text, rows and current row. Delete
    // there clears what was kept, so a third window, never shown, starts empty.
    FBusca->Cache = true;
    {
      TfBuscaRapidaForm form(*FBusca, FBusca->ColunasGrid);
      form.show();
      form.edCampoLista->setText(QStringLiteral("%sextavad"));
      QTest::mouseClick(form.sbBusca, Qt::LeftButton);
      form.DBGrid1->setCurrentIndex(form.DBGrid1->model()->index(1, 0));
      form.close();
    }
    {
      TfBuscaRapidaForm form(*FBusca, FBusca->ColunasGrid);
      form.show();
      QCOMPARE(form.edCampoLista->text(), QStringLiteral("%sextavad"));
      QCOMPARE(Nomes(form), (QStringList{"PARAFUSO SEXTAVADO", "PORCA SEXTAVADA"}));
      QCOMPARE(form.DBGrid1->currentIndex().row(), 1);
      QTest::keyClick(form.edCampoLista, Qt::Key_Delete);
      form.close();
    }
    TfBuscaRapidaForm form(*FBusca, FBusca->ColunasGrid);
    QCOMPARE(form.edCampoLista->text(), QString());
    QCOMPARE(form.Registros(), 0);
  }

  void filtroQueFalha() {
    // A filter naming a column that does not exist makes the query fail. The result is one ERRO
    // box naming the component by its object name, the search button enabled again, and no rows.
    FBusca->FiltroDefault = "and A.NAO_EXISTE = 1";
    TfBuscaRapidaForm form(*FBusca, FBusca->ColunasGrid);
    form.show();
    QTest::mouseClick(form.sbBusca, Qt::LeftButton);
    QCOMPARE(FCaixas.Caixas.size(), size_t(1));
    QCOMPARE(FCaixas.Caixas[0].Titulo, QStringLiteral("ERRO"));
    QVERIFY(FCaixas.Caixas[0].Texto.startsWith(
        "ERRO AO CONSULTAR BANCO DE DADOS!\r\rErro ao abrir o componente de busca rapida "
        "<buscaPecas>"));
    QVERIFY(form.sbBusca->isEnabled());
    QCOMPARE(form.Registros(), 0);
  }

private:
  std::unique_ptr<TTestDatabase> FBanco;
  std::unique_ptr<TDBConnection> FConn;
  std::unique_ptr<TClientDataSet> FCds;
  std::unique_ptr<TBuscaRapida> FBusca;
  TMensagensRoteiro FCaixas;
};

QTEST_MAIN(TestBuscaRapida)
#include "test_busca_rapida.moc"
