// Sets the system code page and the traditional-Chinese extension switch for
// one test and restores both afterwards.
#pragma once

#include "platform/sys/CodePages.h"

class TCodePageScope {
 public:
  explicit TCodePageScope(unsigned systemCodePage, bool big5Extension = false)
      : FPage(SystemCodePage()), FExtension(Big5ExtensionEnabled()) {
    SetSystemCodePage(systemCodePage);
    SetBig5ExtensionEnabled(big5Extension);
  }
  ~TCodePageScope() {
    SetSystemCodePage(FPage);
    SetBig5ExtensionEnabled(FExtension);
  }
  TCodePageScope(const TCodePageScope&) = delete;
  TCodePageScope& operator=(const TCodePageScope&) = delete;

 private:
  unsigned FPage;
  bool FExtension;
};
