#include "host/DialogDriver.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QWindow>

#include "host/WindowPlacement.h"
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

int RunDialog(QDialog& dialog, QWidget* owner) {
  QPointer<QWidget> ownerWindow = owner ? owner->window() : nullptr;
  dialog.setWindowModality(ownerWindow ? Qt::WindowModal : Qt::ApplicationModal);
  // The window system's owner: what a window-modal dialog blocks, and what
  // the window manager keeps it above.
  if (ownerWindow && ownerWindow->windowHandle()) {
    dialog.winId();
    dialog.windowHandle()->setTransientParent(ownerWindow->windowHandle());
  }
  PrepareWindow(dialog, ownerWindow);
  QPointer<QWidget> before = ownerWindow ? ownerWindow.data() : WindowWithKeyboard();
  QPointer<QWidget> focus = QApplication::focusWidget();
  if (before && (!focus || focus->window() != before)) focus = before->focusWidget();
  QPointer<QDialog> guard(&dialog);
  int result = gDriver ? gDriver(dialog) : dialog.exec();
  // The window the dialog was opened over gets the keyboard back (the
  // focused control in it keeps the focus), whatever the platform does.
  if (guard) guard->hide();
  if (before != guard) RestoreActiveWindow(before, focus);
  return guard ? result : static_cast<int>(QDialog::Rejected);
}

QWidget* OwnerWindow(intptr_t handle) {
  TWinControl* control = handle ? FindControl(handle) : nullptr;
  QWidget* widget = control ? control->Widget() : nullptr;
  if (widget) return widget->window();
  // A request right after a dialog closed, before its owner is active again,
  // still belongs to that owner.
  return WindowWithKeyboard();
}
