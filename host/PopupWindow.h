// The windows the host opens over a program's form (lookup, calendar,
// phrases, calculator, help). Each is modal to its owner window and owns Esc
// (closes it without an answer) and Enter (its default action): no shortcut
// of the owner and no key handler behind it sees those keys while it is open.
//
// A pop-up lives on the heap as a child of its owner (TPopup): a key or a
// message that frees the owner while the pop-up runs its own loop frees the
// pop-up once, through its parent, and the loop ends as cancelled.
#pragma once

#include <QDialog>
#include <QPointer>
#include <utility>

#include "host/DialogDriver.h"

class THostPopup : public QDialog {
 public:
  explicit THostPopup(QWidget* owner);

 protected:
  // Enter: accepts unless the window says otherwise.
  virtual void DefaultAction() { accept(); }
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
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
  int Run() { return RunDialog(*FWindow); }
  // Null once the window went with its owner.
  TWindow* operator->() const { return FWindow.data(); }
  TWindow* Window() const { return FWindow.data(); }

 private:
  QPointer<TWindow> FWindow;
};
