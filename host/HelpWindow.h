// The help window: a help page (HTML) of a program's topic, or a page naming
// the topic when it has none. Esc, Enter and "关闭" close it.
#pragma once

#include <string>

#include "host/PopupWindow.h"

class QTextBrowser;

class THelpWindow : public THostPopup {
 public:
  // file: the page ("" or unreadable: the topic's own page).
  THelpWindow(QWidget* owner, const std::string& file, const std::string& prefix, const std::string& topic);

  QTextBrowser* Page() const { return FPage; }

 private:
  QTextBrowser* FPage;
};
