#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

// Asks for the REST user's password. Enter or the button accept it (OK set); Escape or
// closing the dialog leave OK false.
class TfPedirSenha final : public QDialog {
  Q_OBJECT

public:
  explicit TfPedirSenha(QWidget* pParent = nullptr);

  bool OK = false;
  QLineEdit* edtSenha;
  QPushButton* btnOk;
};
