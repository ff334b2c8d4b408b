/*
 * A small fixed-size dialog that reads the REST user's password. OK is set only by the button,
 * which Enter also presses as the default button.
 */
#include "ui/uPedirSenha.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TfPedirSenha::TfPedirSenha(QWidget* pParent) : QDialog(pParent) {
  setObjectName(QStringLiteral("fPedirSenha"));
  setWindowTitle(QStringLiteral("Senha do Usuário REST"));
  // The size is fixed, so the label, the field and the button keep one line.
  setFixedSize(364, 72);

  auto* label = new QLabel(QStringLiteral("Senha"), this);
  edtSenha = new QLineEdit(this);
  edtSenha->setObjectName(QStringLiteral("edtSenha"));
  edtSenha->setEchoMode(QLineEdit::Password);
  edtSenha->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));  // '*'
  btnOk = new QPushButton(QStringLiteral("OK"), this);
  btnOk->setObjectName(QStringLiteral("btnOk"));
  btnOk->setDefault(true);  // Enter in the text box presses it

  auto* layout = new QHBoxLayout(this);
  layout->addWidget(label);
  layout->addWidget(edtSenha, 1);
  layout->addWidget(btnOk);

  connect(btnOk, &QPushButton::clicked, this, [this] {
    // OK is set before accept, so callers can test it after exec as well as exec's result.
    OK = true;
    accept();
  });
  edtSenha->setFocus();
}
