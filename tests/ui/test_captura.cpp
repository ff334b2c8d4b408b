// The main window, the task editor and the quick search on a real X server (Xvfb): shown with a few
// tasks and saved as PNGs under the build folder, for a person to look at.

#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QSet>
#include <QTableView>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <QToolBar>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "app/uDadosPrincipal.h"
#include "app/uLinhaDeComando.h"
#include "data/uClientDataSet.h"
#include "data/uDBConnection.h"
#include "data/uDMConexao.h"
#include "tasks/uTarefa.h"
#include "uJanelaTeste.h"
#include "uPixels.h"
#include "ui/uBuscaRapida.h"
#include "ui/uBuscaRapidaForm.h"
#include "ui/uEditTarefa.h"
#include "ui/uExibeLog.h"
#include "ui/uFormPrincipal.h"
#include "ui/uParametroLoja.h"
#include "ui/uParametroOperacao.h"
#include "ui/uPedirSenha.h"
#include "ui/uSmartEdit.h"
#include "ui/uValorParametroOperacao.h"

namespace {

// Saves what pJanela shows (pArea of it, when given) as pNome under the build folder and
// reads it back.
void Capturar(QWidget& pJanela, const char* pNome, const QRect& pArea = {}) {
  // Grabs the whole widget when pArea is null, otherwise only that rectangle. The file goes under
  // the folder given by the build's artifacts macro.
  const QImage imagem =
      pJanela.grab(pArea.isNull() ? QRect(QPoint(), pJanela.size()) : pArea).toImage();
  const std::filesystem::path arquivo = std::filesystem::path(VARNHOLT_ARTIFACTS) / pNome;
  // Creates the folder first, since QImage::save does not create missing directories.
  std::filesystem::create_directories(arquivo.parent_path());
  QVERIFY(imagem.save(QString::fromStdString(arquivo.string()), "PNG"));

  const QImage lida(QString::fromStdString(arquivo.string()));
  // The file read back is in device pixels: logical size times devicePixelRatio. For example, a
  // 300x200 window at ratio 2 gives 600x400.
  QCOMPARE(lida.size(),
           (pArea.isNull() ? pJanela.size() : pArea.size()) * pJanela.devicePixelRatio());
  // Something was drawn: the text and the lines differ from the background.
  QSet<QRgb> cores;
  // Samples every third pixel in each direction and needs more than three distinct colours. A
  // blank or single-colour grab does not reach that.
  for (int y = 0; y < lida.height(); y += 3)
    for (int x = 0; x < lida.width(); x += 3) cores.insert(lida.pixel(x, y));
  QVERIFY(cores.size() > 3);
}

// Types the REST password into the password dialog once it shows.
void DigitarSenhaRest() {
  // Queued on qApp at 0 ms so it runs inside the modal loop opened by the next blocking call.
  // qFatal ends the run when no password dialog is active, since that loop would never return.
  QTimer::singleShot(0, qApp, [] {
    auto* dialogo = qobject_cast<TfPedirSenha*>(QApplication::activeModalWidget());
    if (!dialogo) qFatal("the password dialog is not showing");
    QTest::keyClicks(dialogo->edtSenha, QString::fromLatin1(SenhaDeTeste));
    QTest::keyClick(dialogo->edtSenha, Qt::Key_Return);
  });
}

}  // namespace

// Each slot builds its own databases and program folder, and first checks that the platform is
// xcb, a real X server, rather than offscreen.
class TestCaptura : public QObject {
  Q_OBJECT

private slots:
  // The main window read only, then for the REST user: in both its tool bar, where Nova,
  // Copiar, Editar and Excluir are drawn faint and grey while disabled and in strong
  // colours once enabled, the others always so.
  void janelaComTarefas() {
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    // An ERP and a store database. The ini written next points the program folder at both, and
    // PreencherTarefas seeds the tasks, three of which the grid shows below.
    TTestDatabase erp{TTestSchema::Erp}, loja{TTestSchema::Integration};
    TPastaPrograma pasta("captura");
    pasta.EscreverIni(erp, loja);
    PreencherTarefas(erp, loja);
    TDMConexao dm(pasta.Pasta().string());
    // The global DMConexao points at this module while the forms exist and is reset at the end.
    DMConexao = &dm;
    TMensagensRoteiro caixas;
    // The same window is built twice: read-only, then as the REST user. For the REST user the
    // password answer is queued before the form is built, and SenhaRecusada is checked right
    // after.
    for (const bool rest : {false, true}) {
      dm.SetUsuarioRest(rest);
      if (rest) DigitarSenhaRest();
      TfFormPrincipal form(dm, CarregarDadosPrincipal(dm), caixas,
                           TSenhaRest::Carregar(pasta.Pasta().string()));
      QVERIFY(!form.SenhaRecusada());
      form.show();
      QVERIFY(QTest::qWaitForWindowExposed(&form));
      QCOMPARE(form.DBGrid1->model()->rowCount(), 3);
      if (!rest) Capturar(form, "janela_principal.png");
      auto* barra = form.findChild<QToolBar*>(QStringLiteral("ToolBar1"));
      QVERIFY(barra);
      Capturar(*barra, rest ? "barra_edicao.png" : "barra_somente_leitura.png");
      for (QAction* acao : {form.acNovaTarefa, form.acCopiarTarefa, form.acEditaTarefa,
                            form.acExcluirTarefa, form.acLog, form.acReflesh, form.acExecutar}) {
        // Nova, Copiar, Editar and Excluir are the edit actions, enabled only for the REST user.
        // Log, Reflesh and Executar are enabled in both passes.
        const bool edicao = acao != form.acLog && acao != form.acReflesh && acao != form.acExecutar;
        QCOMPARE(acao->isEnabled(), rest || !edicao);
        // The button's PixelsVivos count must be at least 20 when enabled and at most 2 when
        // disabled. A failure message names the action and the count.
        const int vivos = PixelsVivos(barra->widgetForAction(acao)->grab().toImage());
        QVERIFY2(acao->isEnabled() ? vivos >= 20 : vivos <= 2,
                 qPrintable(QStringLiteral("%1: %2").arg(acao->objectName()).arg(vivos)));
      }
    }
    QVERIFY(caixas.Caixas.empty());
    DMConexao = nullptr;
  }

  void editorDeTarefa() {
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    TTestDatabase erp{TTestSchema::Erp}, loja{TTestSchema::Integration};
    TPastaPrograma pasta("captura-editor");
    pasta.EscreverIni(erp, loja);
    PreencherTarefas(erp, loja);
    // Task 1 gets three days and a 1:30 interval, so the picture shows checked days and filled
    // interval fields.
    loja.Exec("update TAREFA set SEGUNDA = 'S', QUARTA = 'S', SEXTA = 'S', INTERVALOHH = 1, "
              "INTERVALOMM = 30 where IDTAREFA = 1");
    TDMConexao dm(pasta.Pasta().string());
    TMensagensRoteiro caixas;
    TTarefa tarefa(&dm.ConnectionLojaVirtual(), &dm.ConnectionVORN());
    QVERIFY(tarefa.Load(1));
    TfEditTarefa editor(tarefa, caixas);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    // The start time shown comes from the seeded task; the update above leaves it as it was.
    QCOMPARE(editor.edHora->displayText(), QStringLiteral("06:05"));
    Capturar(editor, "editar_tarefa.png");
    QVERIFY(caixas.Caixas.empty());
  }

  // A new task: the lists show the store and the operation that "OK" saves, the lowest ids.
  void novaTarefa() {
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    TTestDatabase erp{TTestSchema::Erp}, loja{TTestSchema::Integration};
    TPastaPrograma pasta("captura-nova");
    pasta.EscreverIni(erp, loja);
    PreencherTarefas(erp, loja);
    // Operation 2 is added; the editor must preselect it, and OK must save it with the task.
    loja.Exec("insert into OPERACAO (ID, DESCRICAO) values (2, 'Recebe pedidos')");
    TDMConexao dm(pasta.Pasta().string());
    TMensagensRoteiro caixas;
    TTarefa tarefa(&dm.ConnectionLojaVirtual(), &dm.ConnectionVORN());
    TfEditTarefa editor(tarefa, caixas);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    QCOMPARE(editor.cbLoja->currentText(), QStringLiteral("Loja Zero"));
    QCOMPARE(editor.cbOperacao->currentText(), QStringLiteral("Recebe pedidos"));
    Capturar(editor, "nova_tarefa.png");
    // OK saves the task. The new row is the one with an id above 4, and it must hold store 0 and
    // operation 2.
    editor.BitBtn1->click();
    QVERIFY(caixas.Caixas.empty());
    QCOMPARE(ScalarOf(*loja.Connect(), "select IDLOJA || '|' || IDOPERACAO from TAREFA where "
                                       "IDTAREFA > 4")
                 .AsString(),
             std::string("0|2"));
  }

  // A copy of a task that ran: its row shows no run and no outcome. The window opens wide
  // enough for every column, a long operation name included.
  void copiaSemHistorico() {
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    TTestDatabase erp{TTestSchema::Erp}, loja{TTestSchema::Integration};
    TPastaPrograma pasta("captura-copia");
    pasta.EscreverIni(erp, loja);
    PreencherTarefas(erp, loja);
    // Operation 7 gets a long description, so the check that every column fits covers the widest
    // text.
    loja.Exec("update OPERACAO set DESCRICAO = 'Recebe pedidos da loja virtual e grava no ERP com "
              "clientes' where ID = 7");
    TDMConexao dm(pasta.Pasta().string());
    dm.SetUsuarioRest(true);
    DMConexao = &dm;
    TMensagensRoteiro caixas;
    DigitarSenhaRest();
    TfFormPrincipal form(dm, CarregarDadosPrincipal(dm), caixas,
                         TSenhaRest::Carregar(pasta.Pasta().string()));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTableView& grade = *form.DBGrid1;
    // Every column fits: the header's total length is at most the viewport width. A failure shows
    // both numbers.
    QVERIFY2(grade.horizontalHeader()->length() <= grade.viewport()->width(),
             qPrintable(QStringLiteral("%1 > %2")
                            .arg(grade.horizontalHeader()->length())
                            .arg(grade.viewport()->width())));
    QVERIFY(form.width() > 835);
    QAbstractItemModel* m = grade.model();
    // Selects task 3 by its id in column 0, whatever row the grid placed it in.
    for (int r = 0; r < m->rowCount(); ++r)
      if (m->index(r, 0).data().toInt() == 3) grade.setCurrentIndex(m->index(r, 2));
    QCOMPARE(form.IDTarefaAtual(), std::optional<int>(3));
    // Copying opens the task editor; the callback given to NoEditor clicks its OK to save the
    // copy.
    NoEditor([](TfEditTarefa& pEditor) { pEditor.BitBtn1->click(); });
    form.acCopiarTarefa->trigger();
    QVERIFY2(caixas.Caixas.empty(), qPrintable(caixas.Textos()));
    QCOMPARE(m->rowCount(), 4);
    int copia = 0;
    // The copy is the row whose id is above 4.
    for (int r = 0; r < m->rowCount(); ++r)
      if (const int id = m->index(r, 0).data().toInt(); id > 4) copia = id;
    const auto linha = [&](int pID) {
      QStringList l;
      for (int r = 0; r < m->rowCount(); ++r)
        if (m->index(r, 0).data().toInt() == pID)
          for (int c = 0; c < m->columnCount(); ++c) l << m->index(r, c).data().toString();
      return l;
    };
    const QString operacao =
        QStringLiteral("Recebe pedidos da loja virtual e grava no ERP com clientes");
    // The original keeps its last run and outcome. The copy has the same store, operation and
    // interval, but its last two cells are empty.
    QCOMPARE(linha(3),
             (QStringList{"3", "Loja Zero", operacao, "00:15", "20/02/2026 08:00:00", "N"}));
    QCOMPARE(linha(copia),
             (QStringList{QString::number(copia), "Loja Zero", operacao, "00:15", "", ""}));
    for (int r = 0; r < m->rowCount(); ++r)
      if (m->index(r, 0).data().toInt() == copia) grade.setCurrentIndex(m->index(r, 2));
    QCoreApplication::processEvents();
    Capturar(form, "janela_copia.png");
    DMConexao = nullptr;
  }

  // Values too long for their column: the box of the store-parameter editor names the
  // parameter and the limit, and nothing is written.
  void parametroLongoDemais() {
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    TTestDatabase loja{TTestSchema::Integration};
    loja.Exec("insert into LOJA (ID, DESCRICAO) values (12, 'Dravent')");
    loja.Exec("insert into PARAMETROS_LOJAS values (1, 12, 'PASTA_ENTRADA', '/srv/entrada', "
              "'Pasta dos pedidos')");
    // The box text must state 600 as the Valor limit.
    auto conn = loja.Connect();
    TMensagensQt caixas;
    TfParametroLoja form(*conn, caixas);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.Escolher(0);
    // Types 700 characters into the value of row 0, more than the 600 the message gives as the
    // limit for Valor.
    form.Modelo()->Digitar(0, std::string(700, 'x'));
    QString texto;
    // The box is modal and blocks btnOKClick, so a timer at 100 ms reads it, captures it and
    // accepts it. If no box is up by then, texto stays empty and the comparison below fails.
    QTimer::singleShot(100, qApp, [&] {
      auto* caixa = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!caixa) return;
      texto = caixa->text();
      Capturar(*caixa, "parametro_longo_demais.png");
      caixa->accept();
    });
    form.btnOKClick();
    QCOMPARE(texto, QStringLiteral("O valor do parâmetro PASTA_ENTRADA tem 700 caracteres; o "
                                   "campo Valor aceita no máximo 600.\nNada foi gravado."));
    // The editor stays open and the stored value is unchanged.
    QVERIFY(form.isVisible());
    QCOMPARE(ScalarOf(*conn, "select PARVALUE from PARAMETROS_LOJAS").AsString(),
             std::string("/srv/entrada"));
  }

  // The parameter editors and the value editor, each with a secret row on screen.
  void editoresDeParametros() {
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    TTestDatabase loja{TTestSchema::Integration};
    loja.Exec("insert into LOJA (ID, DESCRICAO) values (10, 'VORNSmart')");
    loja.Exec("insert into OPERACAO (ID, DESCRICAO) values (2, 'Recebe pedidos')");
    loja.Exec("insert into PARAMETROS_LOJAS values (1, 10, 'URL', 'https://api.exemplo', "
              "'Endereço da plataforma')");
    // APIKEY and SENHA_VORN are the parameters meant to appear as secret rows in their editors.
    loja.Exec("insert into PARAMETROS_LOJAS values (2, 10, 'APIKEY', 'k-123', 'A chave da API')");
    loja.Exec("insert into PARAMETROS_OPERACAO values (1, 'SITCOD', '4', 2, 'Situação inicial')");
    loja.Exec("insert into PARAMETROS_OPERACAO values (2, 'SENHA_VORN', 's-123', 2, null)");
    auto conn = loja.Connect();
    TMensagensRoteiro caixas;
    TfParametroLoja porLoja(*conn, caixas);
    porLoja.show();
    QVERIFY(QTest::qWaitForWindowExposed(&porLoja));
    porLoja.Escolher(0);
    Capturar(porLoja, "parametros_loja.png");
    TfParametroOperacao porOperacao(*conn, caixas);
    porOperacao.show();
    QVERIFY(QTest::qWaitForWindowExposed(&porOperacao));
    porOperacao.Escolher(0);
    Capturar(porOperacao, "parametros_operacao.png");
    // Value editor for row 1 of the operation parameters, with porOperacao as parent. edSegredo
    // must exist for that row.
    TfValorParametroOperacao valor(*porOperacao.Modelo(), 1, &porOperacao);
    valor.resize(360, 120);
    valor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&valor));
    QVERIFY(valor.edSegredo);
    Capturar(valor, "valor_parametro.png");
    QVERIFY(caixas.Caixas.empty());
  }

  void visualizadorDeLog() {
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    TTestDatabase loja{TTestSchema::Integration};
    loja.Exec("insert into LOGTAREFA (IDLOG, IDTAREFA, OK, DATA, HORA, MENSAGEM) values "
              "(1, 7, 'S', '2026-11-30', '08:15:00', 'Inicio da tarefa')");
    loja.Exec("insert into LOGTAREFA (IDLOG, IDTAREFA, OK, DATA, HORA, MENSAGEM, ARQUIVO) values "
              "(2, 7, 'N', '2026-11-30', '08:15:04', 'Falha ao enviar o pedido 1042', 'x')");
    loja.Exec("insert into LOGTAREFA (IDLOG, IDTAREFA, OK, DATA, HORA, MENSAGEM) values "
              "(3, 7, 'S', '2026-11-30', '08:15:09', 'Fim, Duração de 00:00:09')");
    // Log 4 has milliseconds in its time and a CR LF inside its message; later checks rely on
    // both.
    loja.Exec("insert into LOGTAREFA (IDLOG, IDTAREFA, OK, DATA, HORA, MENSAGEM) values "
              "(4, 7, 'N', '2026-11-30', '08:15:12.520', 'Erro ao ler arquivo 5003.txt' || "
              "ascii_char(13) || ascii_char(10) || 'Produto de referência 77 não cadastrado')");
    auto conn = loja.Connect();
    TMensagensRoteiro caixas;
    TfExibeLog form(*conn, 7, caixas);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Row 2 of the model is a failure (OK is N), made current so the picture shows a selected
    // failed row.
    form.DBGrid1->setCurrentIndex(form.Modelo()->index(2, 0));
    QCOMPARE(form.Modelo()->Linha(2).OK, QStringLiteral("N"));
    // A short wait lets pending paints run before the grab.
    QTest::qWait(50);
    Capturar(form, "exibe_log.png");

    // The OK column, the current row's too: each icon whole at its cell's top left corner,
    // its letter beside it.
    QTableView& grade = *form.DBGrid1;
    // Captures only the strip of the OK column, as tall as the viewport.
    const int largura = grade.columnWidth(TModeloLog::ColOK);
    const QRect coluna(0, 0, largura, grade.viewport()->height());
    Capturar(*grade.viewport(), "exibe_log_coluna_ok.png", coluna);
    const QImage tela = grade.viewport()->grab().toImage();
    const qreal escala = tela.devicePixelRatio();
    for (int linha = 0; linha < form.Modelo()->rowCount(); ++linha) {
      const QModelIndex celula = form.Modelo()->index(linha, TModeloLog::ColOK);
      const QRect r = grade.visualRect(celula);
      // PapelIcone gives a path to the icon's image. It is scaled to device pixels so it lines up
      // with the grab.
      QImage icone(celula.data(TModeloLog::PapelIcone).toString());
      icone = icone.scaled(icone.size() * escala);
      const QPoint canto = r.topLeft() * escala;
      // Background sampled near the cell's top right corner, away from the icon and the letter.
      const QColor fundo = tela.pixelColor(QPoint(r.right() - 2, r.top() + 1) * escala);
      // FiguraLimpa must find the icon drawn whole at the cell's top left corner. A failure names
      // the row.
      QVERIFY2(FiguraLimpa(tela, canto, icone, fundo, 4), qPrintable(QString::number(linha)));
      // Area from 17 pixels into the cell to its right and bottom edges, where the letter is
      // drawn.
      const QRect aoLado(QPoint(r.left() + 17, r.top()) * escala,
                         QPoint(r.right() - 1, r.bottom() - 1) * escala);
      // The letter's ink: dark on a light row, light on the selected one.
      int tinta = 0;
      for (int y = aoLado.top(); y <= aoLado.bottom(); ++y)
        for (int x = aoLado.left(); x <= aoLado.right(); ++x)
          if (std::abs(qGray(tela.pixel(x, y)) - qGray(fundo.rgb())) > 60) ++tinta;
      QVERIFY2(tinta >= 5, qPrintable(QString::number(linha)));
    }
    // The message of two lines on one line of the grid, a space between them.
    QCOMPARE(
        form.Modelo()->index(0, TModeloLog::ColMensagem).data().toString(),
        QStringLiteral("Erro ao ler arquivo 5003.txt Produto de referência 77 não cadastrado"));

    // Narrowed to that failure as the grid shows it: its second as "Hora Fim" (it was
    // written at 08:15:12.520) and its text across the line break.
    form.cbOK->setChecked(false);
    form.edDataInicio->SetText(QStringLiteral("30/11/2026"));
    form.edDataFim->SetText(QStringLiteral("30/11/2026"));
    form.edHoraInicio->setTime(QTime(8, 15, 5));
    form.edHoraFim->setTime(QTime(8, 15, 12));
    form.edMensagem->setText(QStringLiteral("5003.txt Produto"));
    QTest::mouseClick(form.btnBuscar, Qt::LeftButton);
    QVERIFY2(caixas.Caixas.empty(), qPrintable(caixas.Textos()));
    QCOMPARE(form.Modelo()->rowCount(), 1);
    QCOMPARE(form.Modelo()->Linha(0).IDLog, int64_t(4));
    // The hour column drops the milliseconds.
    QCOMPARE(form.Modelo()->index(0, TModeloLog::ColHora).data().toString(),
             QStringLiteral("08:15:12"));
    QTest::qWait(50);
    Capturar(form, "exibe_log_filtro.png");
    // The one row drawn, its text on it, and nothing under it.
    const QImage filtrada = grade.viewport()->grab().toImage();
    // Counts distinct colours in a rectangle given in logical pixels, scaled to the grab's device
    // pixels.
    const auto cores = [&](const QRect& pArea) {
      const qreal e = filtrada.devicePixelRatio();
      const QRect a(pArea.topLeft() * e, pArea.size() * e);
      QSet<QRgb> c;
      for (int y = a.top(); y <= a.bottom(); ++y)
        for (int x = a.left(); x <= a.right(); ++x) c.insert(filtrada.pixel(x, y));
      return c.size();
    };
    const QRect primeira = grade.visualRect(form.Modelo()->index(0, TModeloLog::ColMensagem));
    QVERIFY(cores(primeira) > 3);
    // The strip just below the one row, less 2 pixels on the right, is a single colour: no second
    // row and no leftover text.
    QCOMPARE(cores(primeira.translated(0, primeira.height() + 2).adjusted(0, 0, -2, 0)), 1);
  }

  // Edit on a task deleted elsewhere after the list was read: the box says so, then the
  // list no longer shows it.
  void tarefaExcluidaDepoisDaLista() {
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    TTestDatabase erp{TTestSchema::Erp}, loja{TTestSchema::Integration};
    TPastaPrograma pasta("captura-excluida");
    pasta.EscreverIni(erp, loja);
    PreencherTarefas(erp, loja);
    TDMConexao dm(pasta.Pasta().string());
    dm.SetUsuarioRest(true);
    DMConexao = &dm;
    TMensagensQt caixas;
    DigitarSenhaRest();
    TfFormPrincipal form(dm, CarregarDadosPrincipal(dm), caixas,
                         TSenhaRest::Carregar(pasta.Pasta().string()));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QAbstractItemModel* m = form.DBGrid1->model();
    for (int r = 0; r < m->rowCount(); ++r)
      if (m->index(r, 0).data().toInt() == 3) form.DBGrid1->setCurrentIndex(m->index(r, 2));
    QCOMPARE(form.IDTarefaAtual(), std::optional<int>(3));
    // Deleted directly in the database after the list was read, so the grid still shows task 3.
    loja.Exec("delete from TAREFA where IDTAREFA = 3");
    QString texto, titulo;
    // The box is modal and blocks the trigger, so a timer reads its title and text, captures it
    // and accepts it.
    QTimer::singleShot(100, qApp, [&] {
      auto* caixa = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!caixa) return;
      texto = caixa->text();
      titulo = caixa->windowTitle();
      Capturar(*caixa, "tarefa_excluida.png");
      caixa->accept();
    });
    form.acEditaTarefa->trigger();
    QCOMPARE(titulo, QStringLiteral("ATENÇÃO"));
    QCOMPARE(texto, QStringLiteral("A tarefa 3 não existe mais (foi excluída depois que a lista "
                                   "foi lida): nada foi feito"));
    // After the box, the grid has reloaded without task 3: 2 rows of the 3.
    QCOMPARE(m->rowCount(), 2);
    QCoreApplication::processEvents();
    Capturar(form, "janela_sem_a_tarefa_excluida.png");
    DMConexao = nullptr;
  }

  // The start-up's box for a fiscal database that does not open, as the program shows it:
  // what failed, where it was looked for, that the program goes on, the database's words.
  void caixaDoBancoFiscal() {
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    TTestDatabase erp{TTestSchema::Erp}, loja{TTestSchema::Integration};
    TPastaPrograma pasta("captura-fiscal");
    pasta.EscreverIni(erp, loja);
    PreencherTarefas(erp, loja);
    // The fiscal database parameters point at the test server's host but at a path that does not
    // exist, so opening it fails.
    const std::string host = TTestServer::Get().Host;
    loja.Exec("insert into PARAMETROS_OPERACAO (PARID, PARNAME, PARVALUE) values (51, "
              "'TARVO_HOST', '" +
              host + "')");
    loja.Exec("insert into PARAMETROS_OPERACAO (PARID, PARNAME, PARVALUE) values (52, "
              "'TARVO_PATH', '/srv/fiscal/nao-existe.fdb')");
    QStringList caixas;
    QString texto;
    // Hooks in place of the real start-up steps. PodeAbrir always allows, Mensagem records the
    // title and shows the real error box (captured by the timer), and Executar only notes that the
    // main window would open.
    TJanelaPrincipal janela;
    janela.PodeAbrir = [] { return true; };
    janela.Mensagem = [&](const std::string& pTitulo, const std::string& pMensagem) {
      caixas << QString::fromStdString(pTitulo);
      QTimer::singleShot(100, qApp, [&] {
        auto* caixa = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!caixa) return;
        texto = caixa->text();
        Capturar(*caixa, "banco_fiscal.png");
        caixa->accept();
      });
      TMensagensQt().Erro(nullptr, QString::fromStdString(pTitulo),
                          QString::fromStdString(pMensagem));
    };
    bool abriu = false;
    janela.Executar = [&](TDMConexao&, TDadosPrincipal&) {
      abriu = true;
      return 0;
    };
    // A one-argument command line, the program name only. The array is writable, as argv is.
    char nome[] = "varnholt";
    char* argv[] = {nome, nullptr};
    QCOMPARE(ExecutarLinhaDeComando(1, argv, janela), 0);
    // Exactly one box, the warning, and start-up still reaches Executar.
    QCOMPARE(caixas, QStringList{QStringLiteral(".:: Atenção :..")});
    QVERIFY(abriu);
    const QString inicio =
        QStringLiteral(
            "Não foi possível abrir o banco de dados fiscal (TARVO_HOST: %1, TARVO_PATH: "
            "/srv/fiscal/nao-existe.fdb).\nO programa continua sem ele: as operações que leem o "
            "XML "
            "das notas fiscais seguem sem esse banco.\n\nMensagem do banco de dados:\n")
            .arg(QString::fromStdString(host));
    // The text starts with the fixed explanation, and the database's own message must follow it.
    // The text must carry neither a generic connection error nor the server password.
    QVERIFY2(texto.startsWith(inicio), qPrintable(texto));
    QVERIFY2(texto.size() > inicio.size(), qPrintable(texto));
    QVERIFY2(!texto.contains(QStringLiteral("Erro ao criar Conexao")), qPrintable(texto));
    QVERIFY2(!texto.contains(QString::fromStdString(TTestServer::Get().Password)),
             qPrintable(texto));
  }

  // The quick search as a form of the program uses it: a code box beside a search button,
  // the window opened over a table and showing the rows of a search.
  void buscaRapida() {
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    TTestDatabase erp{TTestSchema::Erp};
    erp.Exec("create table PECAS (ID integer not null primary key, NOME varchar(60), "
             "GRUPO varchar(20))");
    for (const char* l : {"1, 'PARAFUSO SEXTAVADO', 'FERRAGEM'", "2, 'PORCA SEXTAVADA', 'FERRAGEM'",
                          "3, 'PARAFUSO FENDA', 'FERRAGEM'", "4, 'PREGO 17X27', 'FERRAGEM'",
                          "5, 'AÇÃO DE LIMPEZA', 'SERVIÇOS'"})
      erp.Exec(std::string("insert into PECAS values (") + l + ")");
    auto conn = erp.Connect();
    auto cds = conn->CreateQuery();
    // The form that uses the search: a widget with a code box at 10,10. Both the search component
    // and its window take it as parent.
    QWidget usuario;
    usuario.setWindowTitle(QStringLiteral("Peças"));
    auto* codigo = new QLineEdit(&usuario);
    codigo->move(10, 10);
    TBuscaRapida busca(&usuario);
    busca.setObjectName(QStringLiteral("buscaPecas"));
    busca.NomeTabela = "PECAS";
    busca.CampoChave = "ID";
    busca.CampoLista = "NOME";
    busca.ClientDataSet = cds.get();
    busca.ColunasGrid = {{"ID", QStringLiteral("Código"), 60},
                         {"NOME", QStringLiteral("Descrição"), 300},
                         {"GRUPO", QStringLiteral("Grupo"), 120}};
    TMensagensRoteiro caixas;
    busca.Mensagens = &caixas;
    usuario.show();
    // Built directly rather than through showFormBusca, so no modal loop blocks the test. It is
    // sized from the component's FormWidth and FormHeight.
    TfBuscaRapidaForm form(busca, busca.Colunas(), &usuario);
    form.resize(busca.FormWidth, busca.FormHeight);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTest::keyClicks(form.edCampoLista, "p");
    form.AplicarFiltro();
    // "p" finds the four names starting with P; the accented row does not match.
    QCOMPARE(form.Registros(), 4);
    QCOMPARE(form.lbTitulo->text(), QStringLiteral("Busca - Versão 1.04"));
    QCoreApplication::processEvents();
    Capturar(form, "busca_rapida.png");
    // The current row is painted sky blue.
    const QRect celula = form.DBGrid1->visualRect(form.DBGrid1->model()->index(0, 1));
    // A point 3 pixels inside the right edge of row 0's description cell, at mid-height. It is
    // mapped into form coordinates and then scaled by devicePixelRatio for the grab.
    const QPoint ponto =
        form.DBGrid1->viewport()->mapTo(&form, celula.topRight() + QPoint(-3, celula.height() / 2));
    const QImage imagem = form.grab().toImage();
    QVERIFY(CorProxima(QColor(imagem.pixel(ponto * form.devicePixelRatio())),
                       QColor(0xA6, 0xCA, 0xF0)));

    // Every row, sorted by "Descrição" with a row selected: only that title is bold.
    form.edCampoLista->clear();
    form.AplicarFiltro();
    QCOMPARE(form.Registros(), 5);
    QHeaderView& titulos = *form.DBGrid1->horizontalHeader();
    const QList<int> normal = TintaDosTitulos(titulos);
    const QPoint descricao(titulos.sectionViewportPosition(1) + titulos.sectionSize(1) / 2,
                           titulos.height() / 2);
    // Clicks the middle of the Descrição title, sorting it ascending.
    QTest::mouseClick(titulos.viewport(), Qt::LeftButton, {}, descricao);
    QCOMPARE(form.IndiceAtivo(), QStringLiteral("idxNNOME"));
    form.DBGrid1->selectRow(1);
    QCoreApplication::processEvents();
    Capturar(form, "busca_rapida_ordenada.png");
    QCOMPARE(SoNegrito(TintaDosTitulos(titulos), normal, 1), QString());

    // The record clicked, sorted by "Código" descending: still the current row, in view and
    // painted sky blue where the sort put it.
    QTableView& grade = *form.DBGrid1;
    QAbstractItemModel* m = grade.model();
    // Row 1 becomes current by a click. Then two clicks on Código sort ascending and then
    // descending (idxDID).
    QTest::mouseClick(grade.viewport(), Qt::LeftButton, {},
                      grade.visualRect(m->index(1, 1)).center());
    const QString escolhida = m->index(1, 0).data().toString();
    const QPoint tituloCodigo(titulos.sectionViewportPosition(0) + titulos.sectionSize(0) / 2,
                              titulos.height() / 2);
    QTest::mouseClick(titulos.viewport(), Qt::LeftButton, {}, tituloCodigo);
    QTest::mouseClick(titulos.viewport(), Qt::LeftButton, {}, tituloCodigo);
    QCOMPARE(form.IndiceAtivo(), QStringLiteral("idxDID"));
    const int atual = grade.currentIndex().row();
    QCOMPARE(m->index(atual, 0).data().toString(), escolhida);
    // The sort moved the record to another row, so the checks follow its key, not its row number.
    QVERIFY(atual != 1);
    QCoreApplication::processEvents();
    Capturar(form, "busca_rapida_escolha_ordenada.png");
    const QRect escolhidaNaTela = grade.visualRect(m->index(atual, 1));
    QVERIFY(grade.viewport()->rect().contains(escolhidaNaTela));
    const QImage tela = form.grab().toImage();
    // The record's cell must be sky blue at its new row as well.
    const QPoint azul = grade.viewport()->mapTo(
        &form, escolhidaNaTela.topRight() + QPoint(-3, escolhidaNaTela.height() / 2));
    QVERIFY(
        CorProxima(QColor(tela.pixel(azul * form.devicePixelRatio())), QColor(0xA6, 0xCA, 0xF0)));
    QVERIFY(caixas.Caixas.empty());
  }
};

QTEST_MAIN(TestCaptura)
#include "test_captura.moc"
