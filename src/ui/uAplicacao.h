#pragma once

#include <QApplication>
#include <functional>
#include <memory>

#include "app/uLinhaDeComando.h"

// The desktop shell as the main sequence's window. The QApplication is made only when a
// windowed run first needs it, so a headless run never looks for a display.
class TAplicacaoQt {
public:
  // pAoCriar runs once, right after the QApplication is made.
  TAplicacaoQt(int& argc, char** argv, std::function<void(QApplication&)> pAoCriar = {});
  ~TAplicacaoQt();

  TAplicacaoQt(const TAplicacaoQt&) = delete;
  TAplicacaoQt& operator=(const TAplicacaoQt&) = delete;

  // Start-up boxes and the main window, for ExecutarLinhaDeComando.
  TJanelaPrincipal Janela();

private:
  QApplication& Aplicacao();

  int& FArgc;
  char** FArgv;
  std::function<void(QApplication&)> FAoCriar;
  std::unique_ptr<QApplication> FAplicacao;
};
