#include "host/DialogDriver.h"

#include <QApplication>
#include <QDialog>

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
  if (gDriver) return gDriver(dialog);
  return dialog.exec();
}

QWidget* OwnerWindow(intptr_t handle) {
  TWinControl* control = handle ? FindControl(handle) : nullptr;
  QWidget* widget = control ? control->Widget() : nullptr;
  if (widget) return widget->window();
  return QApplication::activeWindow();
}
