/*
 * Builds a dialog for one row of the parameters model, picked by its index. A secret row gets a
 * note and a password field that starts empty; any other row gets a multi-line editor filled with
 * the row's text. OK hands the typed text to the model's Digitar for that row and closes the
 * dialog as accepted. The dialog itself never saves anything.
 */
#include "ui/uValorParametroOperacao.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/uGradeParametros.h"

TfValorParametroOperacao::TfValorParametroOperacao(TModeloParametros& pModelo, int pLinha,
                                                   QWidget* pPai)
    : QDialog(pPai), FModelo(pModelo), FLinha(pLinha) {
  setObjectName(QStringLiteral("fValorParametroOperacao"));
  setWindowTitle(QStringLiteral("Valor do par"));
  setSizeGripEnabled(true);
  resize(480, 260);
  const TModeloParametros::TLinha& linha = FModelo.Linha(FLinha);
  auto* tudo = new QVBoxLayout(this);
  if (linha.Segredo) {
    lbNota = new QLabel(QStringLiteral("O valor atual não é exibido. O que for digitado "
                                       "substitui o valor; vazio mantém o atual."),
                        this);
    lbNota->setWordWrap(true);
    edSegredo = new QLineEdit(this);
    edSegredo->setObjectName(QStringLiteral("edSegredo"));
    edSegredo->setEchoMode(QLineEdit::Password);
    tudo->addWidget(lbNota);
    tudo->addWidget(edSegredo);
    tudo->addStretch();
  } else {
    mmValor = new QPlainTextEdit(this);
    mmValor->setObjectName(QStringLiteral("mmValor"));
    // A pending edit (Novo) is shown before the stored Valor, so reopening a row shows what was
    // typed earlier but not yet saved.
    mmValor->setPlainText(QString::fromStdString(linha.Novo ? *linha.Novo : linha.Valor));
    tudo->addWidget(mmValor, 1);
  }
  btnOK = new QPushButton(QStringLiteral("OK"), this);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  auto* botoes = new QHBoxLayout;
  botoes->addStretch();
  botoes->addWidget(btnOK);
  tudo->addLayout(botoes);
  connect(btnOK, &QPushButton::clicked, this, &TfValorParametroOperacao::btnOKClick);
}

void TfValorParametroOperacao::btnOKClick() {
  // Only one of the two editors exists: edSegredo is set only for secret rows, mmValor only for
  // the rest. The test picks whichever is non-null.
  FModelo.Digitar(FLinha, (edSegredo ? edSegredo->text() : mmValor->toPlainText()).toStdString());
  accept();
}
