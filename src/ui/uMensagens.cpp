/*
 * Qt implementations of the message and save-file interfaces. Each box is a modal dialog built on
 * the stack and shown with exec, with the engine's CR line breaks turned into LF first.
 */
#include "ui/uMensagens.h"

#include <QFileDialog>
#include <QMessageBox>

namespace {

// The engine's messages break lines with CR.
QString Linhas(QString pTexto) {
  // CRLF is replaced before lone CRs, so "a\r\nb" becomes "a\nb" and not "a\n\nb".
  pTexto.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  pTexto.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return pTexto;
}

int Mostrar(QWidget* pPai, QMessageBox::Icon pIcone, const QString& pTitulo, const QString& pTexto,
            QMessageBox::StandardButtons pBotoes) {
  QMessageBox box(pIcone, pTitulo, Linhas(pTexto), pBotoes, pPai);
  // Blocks until the box closes and returns the standard button that closed it.
  return box.exec();
}

}  // namespace

bool TMensagensQt::Perguntar(QWidget* pPai, const QString& pTitulo, const QString& pTexto) {
  // Any result other than Yes, including a box closed some other way, gives false.
  return Mostrar(pPai, QMessageBox::Question, pTitulo, pTexto,
                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void TMensagensQt::Informar(QWidget* pPai, const QString& pTitulo, const QString& pTexto) {
  Mostrar(pPai, QMessageBox::Information, pTitulo, pTexto, QMessageBox::Ok);
}

void TMensagensQt::Erro(QWidget* pPai, const QString& pTitulo, const QString& pTexto) {
  Mostrar(pPai, QMessageBox::Critical, pTitulo, pTexto, QMessageBox::Ok);
}

QString TSalvarArquivoQt::Escolher(QWidget* pPai, const QString& pSufixo) {
  QFileDialog dialogo(pPai);
  dialogo.setAcceptMode(QFileDialog::AcceptSave);
  dialogo.setDefaultSuffix(pSufixo);
  // Both a cancelled dialog and an accepted one with no file give an empty string, which callers
  // read as cancelled.
  if (dialogo.exec() != QDialog::Accepted || dialogo.selectedFiles().isEmpty()) return {};
  return dialogo.selectedFiles().first();
}
