/*
 * Sets up the shared parameter grid for operations: the pick list ordered by description, the rows
 * of PARAMETROS_OPERACAO keyed by IDOPERACAO, deletion allowed. The grid and the explanation sit
 * on a "Parametros" tab, and a double click opens the value editor on the current row of the same
 * model.
 */
#include "ui/uParametroOperacao.h"

#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "ui/uValorParametroOperacao.h"

TfParametroOperacao::TfParametroOperacao(TDBConnection& pConnectionLojaVirtual,
                                         IMensagens& pMensagens, QWidget* pPai)
    : TfGradeParametros(pConnectionLojaVirtual, pMensagens,
                        {QStringLiteral("Parametros por Operação"), QStringLiteral("Operação:"),
                         "Select ID, DESCRICAO From Operacao Order by Descricao",
                         "PARAMETROS_OPERACAO", "IDOPERACAO", "PAR_EXPLICACAO", true},
                        pPai) {
  setObjectName(QStringLiteral("fParametroOperacao"));
  pcParametros = new QTabWidget(this);
  auto* aba = new QWidget(pcParametros);
  auto* corpo = new QVBoxLayout(aba);
  corpo->addWidget(DBGrid1, 1);
  gbAjuda = new QGroupBox(QStringLiteral("Ajuda"), aba);
  auto* ajuda = new QVBoxLayout(gbAjuda);
  ajuda->addWidget(mmExplicacao);
  corpo->addWidget(gbAjuda);
  pcParametros->addTab(aba, QStringLiteral("Parametros"));
  // The explanation sits in the "Ajuda" group box, whose title takes the place of the base's
  // label.
  FRotuloExplicacao->hide();
  FCorpo->addWidget(pcParametros, 1);
  // A double click opens the value editor; typing still edits in place.
  DBGrid1->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
  connect(DBGrid1, &QTableView::doubleClicked, this, &TfParametroOperacao::DBGrid1DblClick);
}

// Does nothing when no cell is current. The editor gets the grid's model and the row and runs
// modally, so the grid cannot change underneath it while it is open.
void TfParametroOperacao::DBGrid1DblClick() {
  const QModelIndex atual = DBGrid1->currentIndex();
  if (!atual.isValid()) return;
  TfValorParametroOperacao valor(*Modelo(), atual.row(), this);
  valor.exec();
}
