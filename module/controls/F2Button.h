// TF2Button: a lookup button bound to one input control. Its click asks the
// control's owner form, by the F2 request, to open the control's lookup
// window.
#pragma once

#include <cstdint>

#include "module/controls/GSpdBtn.h"
#include "platform/sys/MessageBoxes.h"
#include "platform/ui/Forms.h"

// The F2 request: first parameter 0, second the control whose lookup window
// is wanted; sent synchronously to the control's owner.
constexpr uint32_t WM_F2REQUEST = WM_USER + 10;

// Sends the F2 request for control to its owner, when the owner is a
// windowed control (a form or dialog).
void SendF2Request(TWinControl* control);

// The uniqueness check shared by the lookup button and the free label: the
// components owned by subject's parent container (a quirk kept on purpose:
// that is usually none unless the parent is the form) are searched for
// another component of class T bound to target. Such a one shows message;
// any one bound to target (subject itself included) fails the check.
template <typename T, typename Bound>
bool BindingIsUnique(const T* subject, Bound bound, const TControl* target, const AnsiString& message);

class TF2Button : public TGSpeedButton {
  VEL_PUBLISHED
 public:
  explicit TF2Button(TComponent* owner);
  ~TF2Button() override;

  bool AutoAlign() const { return FAutoAlign; }
  void SetAutoAlign(bool value);
  // Binding runs the uniqueness check ("不能同时有两个 F2Button 指到同一个
  // Edit."); a failed check leaves the binding as it was. While the form is
  // loading the reference is kept and bound once loading ends.
  TWinControl* F2Control() const { return FF2Control; }
  void SetF2Control(TWinControl* control);
  uint8_t Gap() const { return FGap; }
  void SetGap(uint8_t gap);

  // OnClick first; then, for a bound enabled control, focus it and send the
  // F2 request when it has the focus.
  void Click() override;

 protected:
  void Notification(TComponent* component, TOperation operation) override;
  void Loaded() override;

 private:
  void Bind(TWinControl* control);
  void AlignToControl();
  bool FAutoAlign = true;
  TWinControl* FF2Control = nullptr;
  TWinControl* FPending = nullptr;
  uint8_t FGap = 2;
};

template <typename T, typename Bound>
bool BindingIsUnique(const T* subject, Bound bound, const TControl* target, const AnsiString& message) {
  TComponent* container = subject->Parent();
  if (!container) return true;
  for (int i = 0; i < container->ComponentCount(); ++i) {
    auto* other = dynamic_cast<T*>(container->Components(i));
    if (!other || (other->*bound)() != target) continue;
    if (other != subject) MessageBox(message, Application->Title(), MB_OK | MB_ICONERROR);
    return false;
  }
  return true;
}
