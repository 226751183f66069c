/*
 * Routes every message box through one installed handler kept in a file-level pointer. With none
 * installed, caption and text go to standard error and the answer is OK.
 */
#include "platform/sys/MessageBoxes.h"

#include <cstdio>

namespace {
TMessageBoxHandler* gHandler = nullptr;
}

TMessageBoxHandler::~TMessageBoxHandler() = default;

TMessageBoxHandler* SetMessageBoxHandler(TMessageBoxHandler* handler) {
  TMessageBoxHandler* previous = gHandler;
  gHandler = handler;
  return previous;
}

int MessageBox(const AnsiString& text, const AnsiString& caption, unsigned flags) {
  if (gHandler) return gHandler->Show(text, caption, flags);
  std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
  return mrOk;
}

// With no handler installed, the empty caption prints as "[] text".
void ShowMessage(const AnsiString& text) { MessageBox(text, AnsiString(), MB_OK); }
