/*
 * Shows a month calendar in a dialog and converts dates to and from the stored eight-digit form.
 * The constructor wires OK, Cancel and the calendar's activation to accept or reject, and every
 * selection change rewrites the label under the calendar through ShowChosen.
 */
#include "host/CalendarWindow.h"

#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QLabel>
#include <QVBoxLayout>

QString StoredDate(QDate date) { return date.toString("yyyyMMdd"); }

QDate DateOfStored(const QString& text) {
  // Anything but exactly eight digits is refused before parsing; a day that does not exist still
  // yields an invalid date from fromString.
  if (text.size() != 8) return {};
  for (QChar c : text)
    if (!c.isDigit()) return {};
  return QDate::fromString(text, "yyyyMMdd");
}

TCalendarWindow::TCalendarWindow(QWidget* owner, QDate start, bool yearsFrom1912, const QLocale& language)
    : THostPopup(owner), FYearsFrom1912(yearsFrom1912) {
  setWindowTitle(QString::fromUtf8("日期选择"));
  setLocale(language);
  auto* layout = new QVBoxLayout(this);
  FCalendar = new QCalendarWidget(this);
  FCalendar->setLocale(language);
  FCalendar->setGridVisible(true);
  // Without a valid start the calendar opens on today.
  FCalendar->setSelectedDate(start.isValid() ? start : QDate::currentDate());
  layout->addWidget(FCalendar);
  FChosen = new QLabel(this);
  layout->addWidget(FChosen);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText(QString::fromUtf8("确定"));
  buttons->button(QDialogButtonBox::Cancel)->setText(QString::fromUtf8("取消"));
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(FCalendar, &QCalendarWidget::activated, this, &QDialog::accept);
  connect(FCalendar, &QCalendarWidget::selectionChanged, this, [this] { ShowChosen(); });
  // Fills the label for the start date, since the selection was set before selectionChanged was
  // connected.
  ShowChosen();
}

QDate TCalendarWindow::SelectedDate() const { return FCalendar->selectedDate(); }

void TCalendarWindow::SelectDate(QDate date) { FCalendar->setSelectedDate(date); }

void TCalendarWindow::ShowChosen() {
  QDate d = FCalendar->selectedDate();
  // Years counted from 1912 subtract 1911, so 1912 shows as year 1.
  if (FYearsFrom1912)
    FChosen->setText(QString::fromUtf8("民国 %1 年 %2 月 %3 日").arg(d.year() - 1911).arg(d.month()).arg(d.day()));
  else
    FChosen->setText(d.toString("yyyy/MM/dd"));
}
