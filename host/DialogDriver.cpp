#include "host/DialogDriver.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>

#include "host/WindowPlacement.h"
#include "platform/ui/Controls.h"

namespace {
TDialogDriver gDriver;
}

TDialogDriver SetDialogDriver(TDialogDriver driver) {
  TDialogDriver previous = std::move(gDriver);
  gDriver = std::move(driver);
  return previous;
}

int RunDialog(QDialog& dialog) {
  dialog.setWindowModality(dialog.parentWidget() ? Qt::WindowModal : Qt::ApplicationModal);
  PrepareWindow(dialog, dialog.parentWidget());
  QPointer<QWidget> owner = dialog.parentWidget() ? dialog.parentWidget()->window() : QApplication::activeWindow();
  QPointer<QDialog> guard(&dialog);
  int result = gDriver ? gDriver(dialog) : dialog.exec();
  // The window the dialog was opened over gets the keyboard back (the
  // focused control in it keeps the focus), whatever the platform does.
  if (guard) guard->hide();
  if (owner && owner->isVisible() && owner != guard) owner->activateWindow();
  return guard ? result : static_cast<int>(QDialog::Rejected);
}

QWidget* OwnerWindow(intptr_t handle) {
  TWinControl* control = handle ? FindControl(handle) : nullptr;
  QWidget* widget = control ? control->Widget() : nullptr;
  if (widget) return widget->window();
  return QApplication::activeWindow();
}
