// What tests of visual behaviour need: answering modal dialogs and message
// boxes for the user, typing keys, clicking, and screenshots.
//
// A TUiTester answers every modal dialog (a form's ShowModal, a message
// dialog, a runtime message box) from a queue of answers, in order. A modal
// dialog without an answer, or whose answer does not close it, is reported
// through the failure callback after the watchdog time and then closed with
// mrCancel, so a test fails instead of hanging. Answers still queued when
// the tester goes are reported too.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/sys/MessageBoxes.h"
#include "platform/ui/Forms.h"

// One modal dialog as it was shown.
struct TShownDialog {
  AnsiString ClassName;
  AnsiString Caption;
  AnsiString Text;    // a message dialog's message
  int Result = 0;     // its modal result when it closed
};

class TUiTester : public TModalObserver {
 public:
  using TFailure = std::function<void(const std::string& message)>;
  using TAction = std::function<void(TForm* dialog)>;

  // Installs itself as the modal observer and the runtime's message boxes
  // as message dialogs (both restored on destruction).
  explicit TUiTester(TFailure onFailure);
  ~TUiTester() override;
  TUiTester(const TUiTester&) = delete;
  TUiTester& operator=(const TUiTester&) = delete;

  // The next modal dialog answers modalResult.
  void AnswerModal(int modalResult);
  // The next modal dialog gets the click of its button of that name.
  void AnswerWithButton(const AnsiString& buttonName);
  // The next modal dialog is handed to action, which must close it.
  void AnswerModal(TAction action);
  size_t PendingAnswers() const { return FAnswers.size(); }
  const std::vector<TShownDialog>& Shown() const { return FShown; }
  // How long a modal dialog may stay open (3000 ms unless set).
  void SetWatchdog(int milliseconds) { FWatchdog = milliseconds; }

  void ModalStarted(TForm* form) override;
  void ModalEnded(TForm* form) override;

  // Input as the user gives it. Keys and clicks enter Qt where the window
  // system's do, at the window, so the active window, the focus, shortcut
  // overrides, modal blocking and propagation to parents all apply; a test
  // puts the focus somewhere as a user does, by clicking or with keys.
  // The key goes to the active window, wherever its focus is.
  static void Key(Word key, TShiftState shift = {});
  // Types text (bytes in the focused control's code page), a character at a
  // time, into the active window.
  static void Type(const AnsiString& text);
  // A left click in the middle of the control, or at x, y of its client area.
  static void Click(TControl* control);
  static void ClickAt(TControl* control, int x, int y, TShiftState shift = {});
  static void DoubleClickAt(TControl* control, int x, int y);
  // Clicks the control unless the focus is already inside it.
  static void ClickToFocus(TWinControl* control);
  // The window keys go to now (null when no window is active).
  static TForm* ActiveForm();
  // Runs the waiting events (and the deferred frees).
  static void ProcessEvents();
  // Saves a PNG of the control (a form: its whole window) at path, creating
  // the folder; answers whether it was written.
  static bool SaveScreenshot(TControl* control, const AnsiString& path);

 private:
  TFailure FOnFailure;
  std::deque<TAction> FAnswers;
  std::vector<TShownDialog> FShown;
  struct TOpenDialog {
    HWND Handle;
    size_t Index;  // in FShown
    int Serial;    // this showing of the dialog
  };
  std::vector<TOpenDialog> FOpen;
  TModalObserver* FPreviousObserver;
  TMessageBoxHandler* FPreviousBoxes;
  int FWatchdog = 3000;
  int FSerial = 0;
  std::shared_ptr<bool> FAlive;
};
