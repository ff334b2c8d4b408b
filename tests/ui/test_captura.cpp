// The main window, the task editor and the quick search on a real X server (Xvfb): shown with a few
// tasks and saved as PNGs under the build folder, for a person to look at.

#include <QApplication>
#include <QColor>
#include <QGuiApplication>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QSet>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <filesystem>

#include "app/uDadosPrincipal.h"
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
#include "ui/uValorParametroOperacao.h"

namespace {

// Saves what pJanela shows as pNome under the build folder and reads it back.
void Capturar(QWidget& pJanela, const char* pNome) {
  const QImage imagem = pJanela.grab().toImage();
  const std::filesystem::path arquivo = std::filesystem::path(VARNHOLT_ARTIFACTS) / pNome;
  std::filesystem::create_directories(arquivo.parent_path());
  QVERIFY(imagem.save(QString::fromStdString(arquivo.string()), "PNG"));

  const QImage lida(QString::fromStdString(arquivo.string()));
  QCOMPARE(lida.size(), pJanela.size() * pJanela.devicePixelRatio());
  // Something was drawn: the text and the lines differ from the background.
  QSet<QRgb> cores;
  for (int y = 0; y < lida.height(); y += 3)
    for (int x = 0; x < lida.width(); x += 3) cores.insert(lida.pixel(x, y));
  QVERIFY(cores.size() > 3);
}

// Types the REST password into the password dialog once it shows.
void DigitarSenhaRest() {
  QTimer::singleShot(0, qApp, [] {
    auto* dialogo = qobject_cast<TfPedirSenha*>(QApplication::activeModalWidget());
    if (!dialogo) qFatal("the password dialog is not showing");
    QTest::keyClicks(dialogo->edtSenha, QString::fromLatin1(SenhaDeTeste));
    QTest::keyClick(dialogo->edtSenha, Qt::Key_Return);
  });
}

}  // namespace

class TestCaptura : public QObject {
  Q_OBJECT

private slots:
  // The main window read only, then for the REST user: in both its tool bar, where Nova,
  // Copiar, Editar and Excluir are drawn faint and grey while disabled and in strong
  // colours once enabled, the others always so.
  void janelaComTarefas() {
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    TTestDatabase erp{TTestSchema::Erp}, loja{TTestSchema::Integration};
    TPastaPrograma pasta("captura");
    pasta.EscreverIni(erp, loja);
    PreencherTarefas(erp, loja);
    TDMConexao dm(pasta.Pasta().string());
    DMConexao = &dm;
    TMensagensRoteiro caixas;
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
        const bool edicao = acao != form.acLog && acao != form.acReflesh && acao != form.acExecutar;
        QCOMPARE(acao->isEnabled(), rest || !edicao);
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
    loja.Exec("update TAREFA set SEGUNDA = 'S', QUARTA = 'S', SEXTA = 'S', INTERVALOHH = 1, "
              "INTERVALOMM = 30 where IDTAREFA = 1");
    TDMConexao dm(pasta.Pasta().string());
    TMensagensRoteiro caixas;
    TTarefa tarefa(&dm.ConnectionLojaVirtual(), &dm.ConnectionVORN());
    QVERIFY(tarefa.Load(1));
    TfEditTarefa editor(tarefa, caixas);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    QCOMPARE(editor.edHora->displayText(), QStringLiteral("06:05"));
    Capturar(editor, "editar_tarefa.png");
    QVERIFY(caixas.Caixas.empty());
  }

  // The parameter editors and the value editor, each with a secret row on screen.
  void editoresDeParametros() {
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    TTestDatabase loja{TTestSchema::Integration};
    loja.Exec("insert into LOJA (ID, DESCRICAO) values (10, 'VORNSmart')");
    loja.Exec("insert into OPERACAO (ID, DESCRICAO) values (2, 'Recebe pedidos')");
    loja.Exec("insert into PARAMETROS_LOJAS values (1, 10, 'URL', 'https://api.exemplo', "
              "'Endereço da plataforma')");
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
    auto conn = loja.Connect();
    TMensagensRoteiro caixas;
    TfExibeLog form(*conn, 7, caixas);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.DBGrid1->setCurrentIndex(form.Modelo()->index(1, 0));
    QCOMPARE(form.Modelo()->Linha(1).OK, QStringLiteral("N"));
    QTest::qWait(50);
    Capturar(form, "exibe_log.png");
    QVERIFY(caixas.Caixas.empty());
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
    TfBuscaRapidaForm form(busca, busca.Colunas(), &usuario);
    form.resize(busca.FormWidth, busca.FormHeight);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTest::keyClicks(form.edCampoLista, "p");
    form.AplicarFiltro();
    QCOMPARE(form.Registros(), 4);
    QCOMPARE(form.lbTitulo->text(), QStringLiteral("Busca - Versão 1.04"));
    QCoreApplication::processEvents();
    Capturar(form, "busca_rapida.png");
    // The current row is painted sky blue.
    const QRect celula = form.DBGrid1->visualRect(form.DBGrid1->model()->index(0, 1));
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
    QTest::mouseClick(titulos.viewport(), Qt::LeftButton, {}, descricao);
    QCOMPARE(form.IndiceAtivo(), QStringLiteral("idxNNOME"));
    form.DBGrid1->selectRow(1);
    QCoreApplication::processEvents();
    Capturar(form, "busca_rapida_ordenada.png");
    QCOMPARE(SoNegrito(TintaDosTitulos(titulos), normal, 1), QString());
    QVERIFY(caixas.Caixas.empty());
  }
};

QTEST_MAIN(TestCaptura)
#include "test_captura.moc"
