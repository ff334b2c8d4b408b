// The main window on a real X server (Xvfb): shown with a few tasks and saved as a PNG
// under the build folder, for a person to look at.

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QTableView>
#include <QTest>
#include <filesystem>

#include "app/uDadosPrincipal.h"
#include "data/uDMConexao.h"
#include "uJanelaTeste.h"
#include "ui/uFormPrincipal.h"

class TestCaptura : public QObject {
  Q_OBJECT

private slots:
  void janelaComTarefas() {
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    TTestDatabase erp{TTestSchema::Erp}, loja{TTestSchema::Integration};
    TPastaPrograma pasta("captura");
    pasta.EscreverIni(erp, loja);
    PreencherTarefas(erp, loja);
    TDMConexao dm(pasta.Pasta().string());
    DMConexao = &dm;
    TMensagensRoteiro caixas;
    TfFormPrincipal form(dm, CarregarDadosPrincipal(dm), caixas, TSenhaRest());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.DBGrid1->model()->rowCount(), 3);

    const QImage imagem = form.grab().toImage();
    const std::filesystem::path arquivo =
        std::filesystem::path(VARNHOLT_ARTIFACTS) / "janela_principal.png";
    std::filesystem::create_directories(arquivo.parent_path());
    QVERIFY(imagem.save(QString::fromStdString(arquivo.string()), "PNG"));

    const QImage lida(QString::fromStdString(arquivo.string()));
    QCOMPARE(lida.size(), form.size() * form.devicePixelRatio());
    // Something was drawn: the text and the grid lines differ from the background.
    QVERIFY(lida.pixel(1, 1) != lida.pixel(lida.width() / 2, lida.height() / 2) ||
            lida.pixel(lida.width() / 3, 40) != lida.pixel(1, 1));
    DMConexao = nullptr;
  }
};

QTEST_MAIN(TestCaptura)
#include "test_captura.moc"
