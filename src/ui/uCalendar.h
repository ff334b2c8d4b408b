#pragma once

#include <QDate>

#include "ui/uPopup.h"

class QCalendarWidget;
class TSmartEdit;

// The date field's calendar: opens on the field's date (today when the field holds none);
// a double click writes the day into the field as "DD/MM/YYYY" and closes.
class TfCalendar final : public TfPopup {
  Q_OBJECT

public:
  explicit TfCalendar(TSmartEdit& pWinControl);

  void SetWeekNumbers(bool pValor);
  void SetDate(const QDate& pValor);

  QCalendarWidget* calendario;

private:
  void calendarioDblClick(const QDate& pData);
};
