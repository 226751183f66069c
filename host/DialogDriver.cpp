#include "host/DialogDriver.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>

#include "platform/ui/Controls.h"
#include "platform/ui/Forms.h"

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
  if (gDriver) return gDriver(dialog);
  // The window and control that had the keyboard get it back afterwards.
  QPointer<QWidget> previousWindow = WindowWithKeyboard();
  QPointer<QWidget> previousFocus = QApplication::focusWidget();
  if (previousWindow && !previousFocus) previousFocus = previousWindow->focusWidget();
  int result = dialog.exec();
  RestoreActiveWindow(previousWindow, previousFocus);
  return result;
}

QWidget* OwnerWindow(intptr_t handle) {
  TWinControl* control = handle ? FindControl(handle) : nullptr;
  QWidget* widget = control ? control->Widget() : nullptr;
  if (widget) return widget->window();
  return QApplication::activeWindow();
}
