#pragma once

#include "ui/uGradeParametros.h"

class QGroupBox;
class QTabWidget;

// The parameters of one operation (PARAMETROS_OPERACAO): values edited in the grid or in
// the value editor (a double click), rows deleted with the Delete key after a question.
class TfParametroOperacao final : public TfGradeParametros {
  Q_OBJECT

public:
  TfParametroOperacao(TDBConnection& pConnectionLojaVirtual, IMensagens& pMensagens,
                      QWidget* pPai = nullptr);

  // Opens the value editor on the current row.
  void DBGrid1DblClick();

  QTabWidget* pcParametros;
  QGroupBox* gbAjuda;
};
