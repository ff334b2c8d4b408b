#include "ui/uCalendar.h"

#include <QCalendarWidget>
#include <QLocale>
#include <QVBoxLayout>

#include "ui/uSmartEdit.h"

TfCalendar::TfCalendar(TSmartEdit& pWinControl) : TfPopup(&pWinControl) {
  setObjectName(QStringLiteral("fCalendar"));
  calendario = new QCalendarWidget(this);
  calendario->setObjectName(QStringLiteral("calendario"));
  calendario->setVerticalHeaderFormat(QCalendarWidget::ISOWeekNumbers);
  // Month and day names as the system's users read them, whatever the process locale.
  calendario->setLocale(QLocale(QLocale::Portuguese, QLocale::Brazil));
  auto* tudo = new QVBoxLayout(this);
  tudo->setContentsMargins(1, 1, 1, 1);
  tudo->addWidget(calendario);
  // Emitted on a double click on a day (and on Enter).
  connect(calendario, &QCalendarWidget::activated, this, &TfCalendar::calendarioDblClick);
}

void TfCalendar::SetWeekNumbers(bool pValor) {
  calendario->setVerticalHeaderFormat(pValor ? QCalendarWidget::ISOWeekNumbers
                                             : QCalendarWidget::NoVerticalHeader);
}

void TfCalendar::SetDate(const QDate& pValor) {
  calendario->setSelectedDate(pValor);
  calendario->setCurrentPage(pValor.year(), pValor.month());
}

void TfCalendar::calendarioDblClick(const QDate& pData) {
  if (auto* edit = qobject_cast<TSmartEdit*>(FWinControl.data()))
    edit->SetText(pData.toString(QStringLiteral("dd/MM/yyyy")));
  Fechar();
}
