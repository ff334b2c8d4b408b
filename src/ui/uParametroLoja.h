#pragma once

#include "ui/uGradeParametros.h"

// The parameters of one store (PARAMETROS_LOJAS): values edited, rows never added or
// deleted.
class TfParametroLoja final : public TfGradeParametros {
  Q_OBJECT

public:
  TfParametroLoja(TDBConnection& pConnectionLojaVirtual, IMensagens& pMensagens,
                  QWidget* pPai = nullptr);
};
