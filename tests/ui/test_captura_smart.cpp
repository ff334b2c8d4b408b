// The edit control in each of its layouts on a real X server (Xvfb), with the date field's
// calendar open, saved as a PNG under the build folder for a person to look at.

#include <QApplication>
#include <QFormLayout>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <filesystem>

#include "uPixels.h"
#include "ui/uCalendar.h"
#include "ui/uSmartEdit.h"

namespace {

struct TCampo {
  const char* Rotulo;
  TLayoutEdit Layout;
  const char* MarcaDAgua;
  const char* Texto;
};

// One labelled control of pForm's form layout for each of pCampos, in order.
QList<TSmartEdit*> Campos(QWidget& pForm, std::initializer_list<TCampo> pCampos) {
  auto* grade = new QFormLayout(&pForm);
  QList<TSmartEdit*> feitos;
  for (const TCampo& c : pCampos) {
    auto* campo = new TSmartEdit(&pForm);
    campo->SetLayoutEdit(c.Layout);
    campo->SetMarcaDAgua(QString::fromUtf8(c.MarcaDAgua));
    campo->SetDisplayFormat("#,##0.00");
    campo->SetWeekNumbers(true);
    campo->SetText(QString::fromUtf8(c.Texto));
    grade->addRow(QString::fromUtf8(c.Rotulo), campo);
    feitos << campo;
  }
  return feitos;
}

}  // namespace

class TestCapturaSmart : public QObject {
  Q_OBJECT

private slots:
  void layoutsComCalendario() {
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QWidget form;
    form.setWindowTitle(QStringLiteral("Campos"));
    // The date last, so that its calendar opens over the form's empty lower part.
    TSmartEdit* data =
        Campos(form,
               {
                   {"Texto", TLayoutEdit::leText, "Nome do cliente", "Comercial Andorinha"},
                   {"Inteiro", TLayoutEdit::leInteger, "Quantidade", ""},
                   {"Senha", TLayoutEdit::lePassword, "Senha", "segredo"},
                   {"Decimal", TLayoutEdit::leDouble, "0,00", "1234,5"},
                   {"Busca", TLayoutEdit::leSearch, "Buscar cidade", ""},
                   {"Data", TLayoutEdit::leDate, "dd/mm/aaaa", "05/03/2026"},
               })
            .last();
    form.move(40, 40);
    form.resize(420, 400);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    QTest::mouseClick(data->Button2(), Qt::LeftButton);
    auto* calendario = qobject_cast<TfCalendar*>(data->Popup());
    QVERIFY(calendario);
    QVERIFY(QTest::qWaitForWindowExposed(calendario));
    QTest::qWait(300);  // both windows painted on the server

    const QRect area = form.frameGeometry().united(calendario->frameGeometry());
    const QImage imagem =
        form.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
    const std::filesystem::path arquivo =
        std::filesystem::path(VARNHOLT_ARTIFACTS) / "smart_edit.png";
    std::filesystem::create_directories(arquivo.parent_path());
    QVERIFY(imagem.save(QString::fromStdString(arquivo.string()), "PNG"));

    const QImage lida(QString::fromStdString(arquivo.string()));
    QCOMPARE(lida.size(), area.size() * form.devicePixelRatio());
    // The calendar was drawn where it opened: its area is not one colour.
    const QRect dentro = calendario->geometry().translated(-area.topLeft());
    QSet<QRgb> cores;
    for (int y = dentro.top(); y < dentro.bottom(); y += 4)
      for (int x = dentro.left(); x < dentro.right(); x += 4) cores.insert(lida.pixel(x, y));
    QVERIFY(cores.size() > 3);
    QCOMPARE(data->Text(), QStringLiteral("05/03/2026"));
  }

  // Empty fields show their watermark in medium grey, lighter than any typed text.
  void marcaDagua() {
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QWidget form;
    form.setWindowTitle(QStringLiteral("Marca d'água"));
    const QList<TSmartEdit*> editados = Campos(
        form, {
                  {"Cliente", TLayoutEdit::leText, "Nome do cliente", ""},
                  {"Valor", TLayoutEdit::leDouble, "0,00", ""},
                  {"Vencimento", TLayoutEdit::leDate, "dd/mm/aaaa", ""},
                  {"Digitado", TLayoutEdit::leText, "Nome do cliente", "Comercial Andorinha"},
              });
    auto* grade = qobject_cast<QFormLayout*>(form.layout());
    auto* foco = new QLineEdit(&form);  // the focus, so that no field shows a caret
    grade->addRow(QStringLiteral("Outro"), foco);
    form.move(40, 40);
    form.resize(320, 170);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    foco->setFocus();
    QTest::qWait(100);

    const QImage imagem = form.grab().toImage();
    const std::filesystem::path arquivo =
        std::filesystem::path(VARNHOLT_ARTIFACTS) / "marca_dagua.png";
    std::filesystem::create_directories(arquivo.parent_path());
    QVERIFY(imagem.save(QString::fromStdString(arquivo.string()), "PNG"));
    const qreal escala = form.devicePixelRatioF();
    for (TSmartEdit* campo : editados) {
      const QRect area(campo->Edit()->mapTo(&form, QPoint(0, 0)) * escala,
                       campo->Edit()->size() * escala);
      const int escuro = MaisEscuro(imagem, area);
      if (campo->Text().isEmpty()) {
        QVERIFY(campo->LabelMarcaDagua()->isVisible());
        QVERIFY2(escuro >= 0x70 && escuro <= 0xC0,
                 qPrintable(campo->MarcaDAgua() + QStringLiteral(": %1").arg(escuro)));
      } else {
        QVERIFY2(escuro <= 0x40, qPrintable(QString::number(escuro)));
      }
    }
  }
};

QTEST_MAIN(TestCapturaSmart)
#include "test_captura_smart.moc"
