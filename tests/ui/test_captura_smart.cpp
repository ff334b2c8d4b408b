// The edit control in each of its layouts on a real X server (Xvfb), with the date field's
// calendar open, saved as a PNG under the build folder for a person to look at.

#include <QApplication>
#include <QFormLayout>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <filesystem>

#include "ui/uCalendar.h"
#include "ui/uSmartEdit.h"

class TestCapturaSmart : public QObject {
  Q_OBJECT

private slots:
  void layoutsComCalendario() {
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    struct TCampo {
      const char* Rotulo;
      TLayoutEdit Layout;
      const char* MarcaDAgua;
      const char* Texto;
    };
    const TCampo campos[] = {
        {"Texto", TLayoutEdit::leText, "Nome do cliente", "Comercial Andorinha"},
        {"Inteiro", TLayoutEdit::leInteger, "Quantidade", ""},
        {"Senha", TLayoutEdit::lePassword, "Senha", "segredo"},
        {"Decimal", TLayoutEdit::leDouble, "0,00", "1234,5"},
        {"Busca", TLayoutEdit::leSearch, "Buscar cidade", ""},
        {"Data", TLayoutEdit::leDate, "dd/mm/aaaa", "05/03/2026"},
    };
    QWidget form;
    form.setWindowTitle(QStringLiteral("Campos"));
    // The date last, so that its calendar opens over the form's empty lower part.
    auto* grade = new QFormLayout(&form);
    TSmartEdit* data = nullptr;
    for (const TCampo& c : campos) {
      auto* campo = new TSmartEdit(&form);
      campo->SetLayoutEdit(c.Layout);
      campo->SetMarcaDAgua(QString::fromUtf8(c.MarcaDAgua));
      campo->SetDisplayFormat("#,##0.00");
      campo->SetWeekNumbers(true);
      campo->SetText(QString::fromUtf8(c.Texto));
      grade->addRow(QString::fromUtf8(c.Rotulo), campo);
      if (c.Layout == TLayoutEdit::leDate) data = campo;
    }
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
};

QTEST_MAIN(TestCapturaSmart)
#include "test_captura_smart.moc"
