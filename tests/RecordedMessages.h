// A message-box handler for tests: installed for its lifetime, it records
// every text shown and answers with Answer instead of showing a dialog.
#pragma once

#include <string>
#include <vector>

#include "platform/sys/CodePages.h"
#include "platform/sys/MessageBoxes.h"

class TRecordedMessages : public TMessageBoxHandler {
 public:
  // AsUtf8: record the texts converted from the system code page to UTF-8
  // rather than as the bytes shown.
  explicit TRecordedMessages(bool AsUtf8 = false) : FAsUtf8(AsUtf8) { FPrevious = SetMessageBoxHandler(this); }
  ~TRecordedMessages() override { SetMessageBoxHandler(FPrevious); }
  TRecordedMessages(const TRecordedMessages&) = delete;
  TRecordedMessages& operator=(const TRecordedMessages&) = delete;

  int Show(const AnsiString& text, const AnsiString&, unsigned) override {
    Texts.push_back(FAsUtf8 ? WideToUtf8(AnsiToWide(text)) : std::string(text));
    return Answer;
  }
  std::vector<std::string> Texts;
  int Answer = mrOk;

 private:
  bool FAsUtf8;
  TMessageBoxHandler* FPrevious = nullptr;
};
