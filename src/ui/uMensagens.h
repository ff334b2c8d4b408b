#pragma once

#include <QString>

class QWidget;

// The window's message boxes, behind one interface so that tests can answer them.
class IMensagens {
public:
  virtual ~IMensagens() = default;
  // A question with the buttons Yes and No; true for Yes.
  virtual bool Perguntar(QWidget* pPai, const QString& pTitulo, const QString& pTexto) = 0;
  virtual void Informar(QWidget* pPai, const QString& pTitulo, const QString& pTexto) = 0;
  virtual void Erro(QWidget* pPai, const QString& pTitulo, const QString& pTexto) = 0;
};

// Modal QMessageBox boxes.
class TMensagensQt final : public IMensagens {
public:
  bool Perguntar(QWidget* pPai, const QString& pTitulo, const QString& pTexto) override;
  void Informar(QWidget* pPai, const QString& pTitulo, const QString& pTexto) override;
  void Erro(QWidget* pPai, const QString& pTitulo, const QString& pTexto) override;
};

// The save-file dialog, behind an interface so that tests choose the file.
class ISalvarArquivo {
public:
  virtual ~ISalvarArquivo() = default;
  // The chosen file's path, or empty when the user cancelled. pSufixo is added to a name
  // typed without one.
  virtual QString Escolher(QWidget* pPai, const QString& pSufixo) = 0;
};

class TSalvarArquivoQt final : public ISalvarArquivo {
public:
  QString Escolher(QWidget* pPai, const QString& pSufixo) override;
};

// The standard titles of the screens' boxes.
inline const QString TituloAtencao = QStringLiteral("ATENÇÃO");
inline const QString TituloErro = QStringLiteral("ERRO");
