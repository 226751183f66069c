// The pieces of a host that the controller talks to: an application object
// answering DependencyVersion, a notification handler writing to the journal,
// and a message-box handler recording what was shown.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "module/plugin/DLLBaseCtrller.h"
#include "platform/automation/AutoObject.h"
#include "platform/sys/MessageBoxes.h"
#include "tests/RecordedMessages.h"
#include "tests/module/plugin/TestJournal.h"

// An application object; without a version it has no DependencyVersion member.
inline Variant MakeHostApp(std::optional<int> version) {
  auto* app = new TDispatchObject;
  if (version) {
    int value = *version;
    app->DefineProperty("DependencyVersion", [value](TVariantArgs) { return Variant(value); });
  }
  return Variant(static_cast<TAutoObject*>(app));
}

class THostNotifications {
 public:
  void OnNotify(int32_t Code, TDLLBaseController*) { Journal().push_back("notify:" + std::to_string(Code)); }
  TControllerNotifyEvent Handler() { return MakeEvent<&THostNotifications::OnNotify>(this); }
};

// A host that destroys the controller when it hears one notification, as a
// host that owns the controller may; it destroys it once.
class TDestroyingHost {
 public:
  explicit TDestroyingHost(int32_t code) : FCode(code) {}
  void OnNotify(int32_t Code, TDLLBaseController* Controller) {
    Journal().push_back("notify:" + std::to_string(Code));
    if (Code != FCode || Destroyed) return;
    Destroyed = true;
    delete Controller;
  }
  TControllerNotifyEvent Handler() { return MakeEvent<&TDestroyingHost::OnNotify>(this); }
  bool Destroyed = false;

 private:
  int32_t FCode;
};


// The host's parameter array [user, company, database, host window, extra].
inline Variant HostParams(const char* user = "DS") {
  return VarArrayOf({Variant(user), Variant("Velmora"), Variant("DEMO"), Variant(0), Variant()});
}
