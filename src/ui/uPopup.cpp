/*
 * The base of the control's popups. Each popup is a tool window whose parent is the control's
 * top-level window, and it keeps a guarded pointer to the control. Every way of closing it (Esc,
 * losing activation, the close event) goes through Fechar, which asks the control to drop the
 * popup while the control still holds it.
 */
#include "ui/uPopup.h"

#include <QCloseEvent>
#include <QEvent>
#include <QKeySequence>
#include <QShortcut>

#include "ui/uSmartEdit.h"

// The parent is the control's window, not the control, because a child widget would be drawn
// inside the control instead of floating as its own window.
TfPopup::TfPopup(QWidget* pWinControl)
    : QWidget(pWinControl ? pWinControl->window() : nullptr, Qt::Tool | Qt::FramelessWindowHint),
      FWinControl(pWinControl) {
  setObjectName(QStringLiteral("fPopup"));
  auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(esc, &QShortcut::activated, this, [this] { Fechar(); });
}

void TfPopup::Fechar() {
  // hidePopup clears the control's pointer before it hides the popup, so a second Fechar from the
  // same close finds Popup() no longer equal to this and only hides.
  auto* edit = qobject_cast<TSmartEdit*>(FWinControl.data());
  if (edit && edit->Popup() == this)
    edit->hidePopup();
  else
    hide();
}

void TfPopup::changeEvent(QEvent* pEvento) {
  QWidget::changeEvent(pEvento);
  // Only a visible popup that has just lost the activation goes on; gaining it and changes while
  // hidden are ignored.
  if (pEvento->type() != QEvent::ActivationChange || isActiveWindow() || !isVisible()) return;
  // The search list stays while the user types in the field.
  auto* edit = qobject_cast<TSmartEdit*>(FWinControl.data());
  if (edit && edit->LayoutEdit() == TLayoutEdit::leSearch) return;
  Fechar();
}

void TfPopup::closeEvent(QCloseEvent* pEvento) {
  // The event is accepted, but Fechar decides: through the control it also schedules the popup's
  // deletion.
  pEvento->accept();
  Fechar();
}
