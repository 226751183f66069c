// The one seam through which the runtime shows message boxes. The visual layer
// installs a handler that shows real dialogs; tests install one that records
// what would have been shown and answers for the user. Without a handler the
// text goes to the standard error stream and the answer is OK.
#pragma once

#include "platform/sys/SysTypes.h"

// Answers of a message box.
enum TModalResult : int {
  mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5,
  mrYes = 6, mrNo = 7, mrAll = 8, mrNoToAll = 9, mrYesToAll = 10,
};

// Windows-style flags of a simple message box (buttons | icon).
constexpr unsigned MB_OK = 0x00;
constexpr unsigned MB_OKCANCEL = 0x01;
constexpr unsigned MB_YESNOCANCEL = 0x03;
constexpr unsigned MB_YESNO = 0x04;
constexpr unsigned MB_ICONERROR = 0x10;
constexpr unsigned MB_ICONQUESTION = 0x20;
constexpr unsigned MB_ICONWARNING = 0x30;
constexpr unsigned MB_ICONINFORMATION = 0x40;

class TMessageBoxHandler {
 public:
  virtual ~TMessageBoxHandler();
  // Shows text (bytes in the system code page) and answers a TModalResult.
  virtual int Show(const AnsiString& text, const AnsiString& caption, unsigned flags) = 0;
};

// Installs handler (not owned; null restores the default) and answers the
// previous one.
TMessageBoxHandler* SetMessageBoxHandler(TMessageBoxHandler* handler);

int MessageBox(const AnsiString& text, const AnsiString& caption, unsigned flags);
// A plain message: the text and an OK button, no icon.
void ShowMessage(const AnsiString& text);
