// The program's main sequence with the real window, driven from inside: it types the keys
// of VARNHOLT_TESTE_TECLAS into the password dialog ("\n" is Enter, "<esc>" Escape), and
// reports on standard output what showed ("senha", "caixa:<title>:<text>" followed by
// "icone:<erro|aviso|informacao|pergunta>", "janela:edicao" or "janela:leitura"),
// accepting boxes and closing the main window.
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <cstdio>

#include "app/uLinhaDeComando.h"
#include "ui/uAplicacao.h"
#include "ui/uFormPrincipal.h"
#include "ui/uPedirSenha.h"

namespace {

// Flushes after each line so that a process reading a pipe sees every report as soon as it
// happens.
void Relatar(const QString& pTexto) {
  std::printf("%s\n", pTexto.toUtf8().constData());
  std::fflush(stdout);
}

// Gives the word reported after "icone:"; any other icon, such as none, reports "nenhum".
QString Icone(QMessageBox::Icon pIcone) {
  switch (pIcone) {
    case QMessageBox::Critical: return QStringLiteral("erro");
    case QMessageBox::Warning: return QStringLiteral("aviso");
    case QMessageBox::Information: return QStringLiteral("informacao");
    case QMessageBox::Question: return QStringLiteral("pergunta");
    default: return QStringLiteral("nenhum");
  }
}

// "<esc>" is stripped before "\n", so "abc\n<esc>" types "abc" and then sends Escape before
// Return.
void Digitar(TfPedirSenha& pDialogo, QString pTeclas) {
  const bool esc = pTeclas.endsWith(QStringLiteral("<esc>"));
  if (esc) pTeclas.chop(5);
  const bool enter = pTeclas.endsWith(QLatin1Char('\n'));
  if (enter) pTeclas.chop(1);
  QTest::keyClicks(pDialogo.edtSenha, pTeclas);
  if (esc) QTest::keyClick(pDialogo.edtSenha, Qt::Key_Escape);
  if (enter) QTest::keyClick(pDialogo.edtSenha, Qt::Key_Return);
}

void Observar(QApplication& pApp) {
  auto* timer = new QTimer(&pApp);
  QObject::connect(timer, &QTimer::timeout, [] {
    // Static, so the keys are typed once per process, even if the dialog stays open or shows again
    // on a later tick.
    static bool digitou = false;
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* dialogo = qobject_cast<TfPedirSenha*>(modal)) {
      if (!digitou) {
        digitou = true;
        Relatar(QStringLiteral("senha"));
        Digitar(*dialogo, qEnvironmentVariable("VARNHOLT_TESTE_TECLAS"));
      }
      return;
    }
    if (auto* caixa = qobject_cast<QMessageBox*>(modal)) {
      Relatar(QStringLiteral("caixa:") + caixa->windowTitle() + QLatin1Char(':') + caixa->text());
      Relatar(QStringLiteral("icone:") + Icone(caixa->icon()));
      // Accepting closes the box, so the sequence that opened it goes on.
      caixa->accept();
      return;
    }
    // Reached only when no modal widget is active; an enabled acNovaTarefa means the edit mode.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* form = qobject_cast<TfFormPrincipal*>(w); form && form->isVisible()) {
        Relatar(form->acNovaTarefa->isEnabled() ? QStringLiteral("janela:edicao")
                                                : QStringLiteral("janela:leitura"));
        form->close();
      }
  });
  // A 10 ms timer keeps firing inside a modal dialog's own event loop, so every dialog and box is
  // seen while it is open.
  timer->start(10);
}

}  // namespace

int main(int argc, char** argv) {
  TAplicacaoQt qt(argc, argv, Observar);
  return ExecutarLinhaDeComando(argc, argv, qt.Janela());
}
