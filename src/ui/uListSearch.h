#pragma once

#include "ui/uPopup.h"

class QLabel;
class QStatusBar;
class QTableView;
class TDSList;
class TSmartEdit;

// The search field's list: the rows of the field's dataset, the dataset's current row
// selected; a double click applies the row's key.
class TfListSearch final : public TfPopup {
  Q_OBJECT

public:
  explicit TfListSearch(TSmartEdit& pWinControl);

  // The dataset was loaded, closed or moved: the grid and the status follow it.
  void DSListDataChange();

  QTableView* DBGridList;
  TDSList* DSList;
  QStatusBar* StatusBar1;
  QLabel* StatusPanel;  // the status bar's one panel

private:
  void DBGridListDblClick();
  // The user picked a row in the grid: the dataset moves to it.
  void LinhaEscolhida(int pLinha);

  bool FSeguindo = false;  // the grid is being moved to the dataset's row
};
