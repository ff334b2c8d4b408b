#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "common/uVariant.h"
#include "ui/uBuscaRapida.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QTableView;
class QToolButton;
class TModeloBusca;

// The quick search's window: the user filters the component's table by the start of a
// column ('%' first for anywhere in it), sorts by a column title and picks one row.
class TfBuscaRapidaForm final : public QDialog {
  Q_OBJECT

public:
  TfBuscaRapidaForm(TBuscaRapida& pBuscaRapida, const std::vector<TColunaBusca>& Colunas,
                    QWidget* pPai = nullptr);
  ~TfBuscaRapidaForm() override;

  // The key of the row confirmed; null until one is.
  const Variant& wValorChaveEscolhido() const { return FwValorChaveEscolhido; }
  const std::string& campoBusca() const { return FcampoBusca; }
  // The sort the grid shows: "idxN" or "idxD" + the field, or empty.
  const QString& IndiceAtivo() const { return FIndiceAtivo; }
  int Registros() const;

  void AplicarFiltro();
  void Confirma();
  void Cancela();
  void limpaBusca();
  void FazerCache();
  void LimparCache();
  // Sorts by the grid column pColuna, ascending, or descending when it already is.
  void OrdenaDataSetGrid(int pColuna);
  // The search starts on the grid column pColuna (its title click).
  void PesquisarPor(int pColuna);

  QWidget* pnTitulo;
  QLabel* lbTitulo;
  QToolButton* imgFechar;
  QLabel* lbCampoLista;
  QLineEdit* edCampoLista;
  QToolButton* sbBusca;
  QCheckBox* cbDiferenciar;
  QTableView* DBGrid1;
  QLabel* lbStatus;

protected:
  void showEvent(QShowEvent* pEvento) override;
  void done(int pResultado) override;
  void reject() override;  // Esc and the window's close: Cancela
  bool eventFilter(QObject* pObjeto, QEvent* pEvento) override;

private:
  void TextoMudou(const QString& pTexto);
  void IrParaLinha(int pLinha);
  int LinhaAtual() const;
  void Fechar();

  TBuscaRapida& FBuscaRapida;
  TModeloBusca* FModelo;
  Variant FwValorChaveEscolhido;
  std::string FcampoBusca;
  QString FIndiceAtivo;
  bool FLimpando = false;
  bool FFechando = false;
};
