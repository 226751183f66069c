// "Com_F2Window", the host's lookup-window service: the lookup, calendar,
// phrase and calculator windows programs open for their fields. Each window
// is modal to the program's form named by the handle in the request.
//
// Members (names ignore case):
//   F2GetData(var R) -> rows chosen, each starting with its code; empty when
//     cancelled or when R is not the 19-element request
//   ShowInputDay([flag, "YYYYMMDD", database]) -> "YYYYMMDD" or "" (cancel)
//   GetPhrase2(user, company, handle, var Text) -> 0 chosen (Text replaced),
//     -1 cancelled (Text unchanged); always the signed-in user's phrases
//   GetCalcValue(var Text, handle) -> the value; cancel gives Text back
//   ShowCharaters(...) -> "" (no character table in this host)
// Database texts show converted for the interface language; the answers are
// the database's own texts.
#pragma once

#include <functional>
#include <string>

#include "platform/automation/AutoObject.h"

class THostLog;
class TDisplayText;

struct TF2WindowContext {
  // The host services ("ServicesS.Class1") of the signed-in user.
  std::function<Variant()> Services;
  THostLog* Log = nullptr;
  // How database texts are shown (null: as stored).
  const TDisplayText* Display = nullptr;
  // The interface's code page: the language of the windows' own texts.
  unsigned UICodePage = 936;
};

class TF2WindowService : public TDispatchObject {
 public:
  explicit TF2WindowService(TF2WindowContext context);

  Variant F2GetData(Variant& request);
  Variant ShowInputDay(const Variant& args);
  int GetPhrase2(intptr_t window, Variant& text);
  Variant GetCalcValue(Variant& text, intptr_t window);

 protected:
  ~TF2WindowService() override;

 private:
  void Alert(const std::string& line);

  TF2WindowContext FContext;
};

// The number of elements of a lookup request.
constexpr int kLookupRequestSize = 19;
