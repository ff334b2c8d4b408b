#pragma once

#include <QPointer>
#include <QWidget>

// The base of the edit control's popups: a borderless window without title-bar buttons
// that keeps the control it belongs to. Esc closes it; losing activation closes it too,
// except the list of a search field, which stays open while the user types.
class TfPopup : public QWidget {
  Q_OBJECT

public:
  explicit TfPopup(QWidget* pWinControl);

  QWidget* WinControl() const { return FWinControl; }

protected:
  void changeEvent(QEvent* pEvento) override;
  void closeEvent(QCloseEvent* pEvento) override;

  // Through the control, so that it forgets the popup and enables its button again.
  void Fechar();

  QPointer<QWidget> FWinControl;
};
