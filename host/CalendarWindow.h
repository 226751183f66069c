// The calendar window: a month calendar opened on a start date; OK (or a
// double-click, or Enter) answers the chosen day. With years counted from
// 1912 the window shows the chosen day in that count as well. Month and
// weekday names are in the interface's language (its locale).
#pragma once

#include <QDate>
#include <QLocale>

#include "host/PopupWindow.h"

class QCalendarWidget;
class QLabel;

class TCalendarWindow : public THostPopup {
 public:
  TCalendarWindow(QWidget* owner, QDate start, bool yearsFrom1912, const QLocale& language = QLocale());

  QDate SelectedDate() const;
  void SelectDate(QDate date);
  QCalendarWidget* Calendar() const { return FCalendar; }

 private:
  void ShowChosen();

  QCalendarWidget* FCalendar;
  QLabel* FChosen;
  bool FYearsFrom1912;
};

// "YYYYMMDD" of a date; the date of such a text (invalid when it is none).
QString StoredDate(QDate date);
QDate DateOfStored(const QString& text);
