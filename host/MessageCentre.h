// The message centre's receiving window. Programs send a copy-data message
// to the top-level window of the class "QMR_Velmora_MainMenu" (found among
// the screen's forms, the one visual layer of the process) to put a text
// into the work center's message centre: "QLNK:" + program name + "$$" + an
// HTML fragment with a "qlnk://" link. The window itself is never shown.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/ui/Forms.h"

// The class name is the window class programs look for.
class QMR_Velmora_MainMenu : public TForm {
  VEL_PUBLISHED
 public:
  explicit QMR_Velmora_MainMenu(TComponent* owner);

  // Told each text received (bytes in the system code page, without the
  // terminating zero).
  std::function<void(const AnsiString& text)> OnText;

 private:
  void CopyData(TMessage& message);
};

// The receiving window among the screen's forms, or null.
TForm* FindMessageCentre();

// The largest text the receiver takes.
constexpr uint32_t kMaxMessageCentreText = 1 << 20;
