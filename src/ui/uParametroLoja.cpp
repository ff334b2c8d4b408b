/*
 * Sets up the shared parameter grid for stores: the pick list of stores by ID, the rows of
 * PARAMETROS_LOJAS keyed by IDLOJA, no deletion. It then stacks the grid, the explanation label
 * and the explanation in the base's body.
 */
#include "ui/uParametroLoja.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QTableView>
#include <QVBoxLayout>

TfParametroLoja::TfParametroLoja(TDBConnection& pConnectionLojaVirtual, IMensagens& pMensagens,
                                 QWidget* pPai)
    : TfGradeParametros(pConnectionLojaVirtual, pMensagens,
                        {QStringLiteral("Parametros da Loja"), QStringLiteral("Loja"),
                         "Select ID, DESCRICAO From Loja Order by ID", "PARAMETROS_LOJAS", "IDLOJA",
                         "PAREXPLICACAO", false},
                        pPai) {
  setObjectName(QStringLiteral("fParametroLoja"));
  // The grid takes all spare height (stretch 1); the label and the explanation keep their own
  // size.
  FCorpo->addWidget(DBGrid1, 1);
  FCorpo->addWidget(FRotuloExplicacao);
  FCorpo->addWidget(mmExplicacao);
}
