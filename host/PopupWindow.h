// The windows the host opens over a program's form (lookup, calendar,
// phrases, calculator, help). Each is modal to its owner window and owns Esc
// (closes it without an answer) and Enter (its default action): no shortcut
// of the owner and no key handler behind it sees those keys while it is open.
//
// A pop-up is a window of its own, not a child of its owner's widgets: keys
// typed into it belong to it alone and never travel up into the owner's
// controls or form. It is modal to the owner through the window system (the
// owner is its transient parent). It lives on the heap (TPopup): when the
// owner goes while the pop-up runs its own loop, the pop-up ends as
// cancelled and is freed once its loop has returned, never under it.
#pragma once

#include <QDialog>
#include <QPointer>
#include <utility>

#include "host/DialogDriver.h"

class THostPopup : public QDialog {
 public:
  // owner: any widget of the window the pop-up is opened over (null: none).
  explicit THostPopup(QWidget* owner);

  // The owner's window; null without one or once it is gone.
  QWidget* Owner() const { return FOwner; }

 protected:
  // Enter: accepts unless the window says otherwise.
  virtual void DefaultAction() { accept(); }
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QPointer<QWidget> FOwner;
};

// Owns one pop-up of type TWindow made on the heap.
template <class TWindow>
class TPopup {
 public:
  template <class... TArgs>
  explicit TPopup(TArgs&&... args) : FWindow(new TWindow(std::forward<TArgs>(args)...)) {}
  ~TPopup() { delete FWindow.data(); }
  TPopup(const TPopup&) = delete;
  TPopup& operator=(const TPopup&) = delete;

  // Shows the window modally; Rejected when it went with its owner.
  int Run() { return RunDialog(*FWindow, FWindow->Owner()); }
  // Null once the window went with its owner.
  TWindow* operator->() const { return FWindow.data(); }
  TWindow* Window() const { return FWindow.data(); }

 private:
  QPointer<TWindow> FWindow;
};
