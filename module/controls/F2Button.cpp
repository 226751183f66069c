/*
 * Implements a flat speed button bound to one windowed control, placed to its right, that sends
 * the control's owner the F2 request on click. The binding, and during loading the pending
 * reference, are each watched by free notification and cleared in Notification or released in the
 * destructor, so neither pointer outlives its control.
 */
#include "module/controls/F2Button.h"

#include "platform/sys/CodePages.h"
#include "platform/sys/MessageBoxes.h"
#include "platform/ui/Forms.h"

void SendF2Request(TWinControl* control) {
  // control must not be null; an owner that is not a windowed control gets no request.
  if (auto* owner = dynamic_cast<TWinControl*>(control->Owner()))
    owner->Perform(WM_F2REQUEST, 0, reinterpret_cast<intptr_t>(control));
}

const TClassInfo& TF2Button::StaticClassInfo() {
  static const TClassInfo info = TPublish<TF2Button>("TF2Button", &TGSpeedButton::StaticClassInfo())
      .Boolean("AutoAlign", &TF2Button::AutoAlign, &TF2Button::SetAutoAlign)
      .Object<TWinControl>("F2Control", "TWinControl", &TF2Button::F2Control, &TF2Button::SetF2Control)
      .Integer("Gap", &TF2Button::Gap, &TF2Button::SetGap);
  return info;
}

TF2Button::TF2Button(TComponent* owner) : TGSpeedButton(owner) {
  SetFlat(true);
  SetGlyphIndex(8);
}

TF2Button::~TF2Button() {
  if (FF2Control) FF2Control->RemoveFreeNotification(this);
  if (FPending) FPending->RemoveFreeNotification(this);
}

void TF2Button::SetAutoAlign(bool value) {
  FAutoAlign = value;
  AlignToControl();
}

void TF2Button::SetGap(uint8_t gap) {
  if (gap == FGap) return;
  FGap = gap;
  AlignToControl();
}

void TF2Button::SetF2Control(TWinControl* control) {
  if (Loading()) {
    if (FPending) FPending->RemoveFreeNotification(this);
    FPending = control;
    if (control) control->FreeNotification(this);
    return;
  }
  Bind(control);
}

void TF2Button::Loaded() {
  TGSpeedButton::Loaded();
  TWinControl* pending = FPending;
  FPending = nullptr;
  if (pending) {
    pending->RemoveFreeNotification(this);
    Bind(pending);
  }
}

void TF2Button::Bind(TWinControl* control) {
  if (control &&
      !BindingIsUnique(this, &TF2Button::F2Control, control, "不能同时有两个 F2Button 指到同一个 Edit."_gb))
    return;
  // Unlike the label, the button holds the reference itself, so the old control's watch is removed
  // before the new one is set; a null control unbinds and AlignToControl then does nothing.
  if (FF2Control) FF2Control->RemoveFreeNotification(this);
  FF2Control = control;
  if (control) control->FreeNotification(this);
  AlignToControl();
}

void TF2Button::AlignToControl() {
  if (!FAutoAlign || !FF2Control) return;
  int height = FF2Control->Height();
  // Square, as high as the control: Left 80, Width 120, Height 21, Gap 2 give bounds 202, Top, 21,
  // 21.
  SetBounds(FF2Control->Left() + FF2Control->Width() + FGap, FF2Control->Top(), height, height);
}

void TF2Button::Click() {
  TGSpeedButton::Click();
  TWinControl* control = FF2Control;
  if (!control || !control->Enabled()) return;
  if (control->CanFocus()) control->SetFocus();
  // Checked after the attempt, since focus may not have moved; no request goes out then.
  if (control->Focused()) SendF2Request(control);
}

void TF2Button::Notification(TComponent* component, TOperation operation) {
  TGSpeedButton::Notification(component, operation);
  if (operation != opRemove) return;
  if (component == FF2Control) FF2Control = nullptr;
  if (component == FPending) FPending = nullptr;
}
