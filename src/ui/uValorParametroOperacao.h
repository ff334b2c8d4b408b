#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TModeloParametros;

// "Valor do par": one operation parameter's value in a box of its own; "OK" puts it into
// the editor's row, which the editor's own "OK" saves. A secret's value is not shown: the
// box starts empty, without echo, and a typed value replaces it.
class TfValorParametroOperacao final : public QDialog {
  Q_OBJECT

public:
  TfValorParametroOperacao(TModeloParametros& pModelo, int pLinha, QWidget* pPai = nullptr);

  void btnOKClick();

  QPlainTextEdit* mmValor = nullptr;  // an ordinary value
  QLineEdit* edSegredo = nullptr;     // a secret one
  QLabel* lbNota = nullptr;
  QPushButton* btnOK;

private:
  TModeloParametros& FModelo;
  int FLinha;
};
