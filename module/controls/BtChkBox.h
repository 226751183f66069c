// TBitCheckBox: a check box painted from three bitmaps (unchecked, checked,
// grayed), each a strip of one or two frames (the second the disabled look).
#pragma once

#include <memory>

#include "platform/ui/Canvas.h"
#include "platform/ui/StdCtrls.h"

class TBitCheckBox : public TWinControl {
  VEL_PUBLISHED
 public:
  explicit TBitCheckBox(TComponent* owner);
  ~TBitCheckBox() override;

  using TControl::Caption;
  void SetCaption(const AnsiString& caption);
  // Setting the state repaints only; it raises nothing.
  TCheckBoxState State() const { return FState; }
  void SetState(TCheckBoxState state);
  bool Checked() const { return FState == cbChecked; }
  void SetChecked(bool checked) { SetState(checked ? cbChecked : cbUnchecked); }
  bool AllowGrayed() const { return FAllowGrayed; }
  void SetAllowGrayed(bool value) { FAllowGrayed = value; }
  // Right-justified: image at the left, caption to its right.
  TLeftRight Alignment() const { return FAlignment; }
  void SetAlignment(TLeftRight alignment);

  // A given bitmap is copied; null reloads the library's image of that
  // state. The frame count becomes width div height when that divides
  // exactly; counts are kept within 1-2.
  TBitmap* CheckedGlyph() const { return FGlyphs[cbChecked].get(); }
  void SetCheckedGlyph(TBitmap* bitmap) { SetGlyph(cbChecked, bitmap); }
  TBitmap* UncheckedGlyph() const { return FGlyphs[cbUnchecked].get(); }
  void SetUncheckedGlyph(TBitmap* bitmap) { SetGlyph(cbUnchecked, bitmap); }
  TBitmap* GrayedGlyph() const { return FGlyphs[cbGrayed].get(); }
  void SetGrayedGlyph(TBitmap* bitmap) { SetGlyph(cbGrayed, bitmap); }
  int CheckedNumGlyphs() const { return FNumGlyphs[cbChecked]; }
  void SetCheckedNumGlyphs(int count) { SetNumGlyphs(cbChecked, count); }
  int UncheckedNumGlyphs() const { return FNumGlyphs[cbUnchecked]; }
  void SetUncheckedNumGlyphs(int count) { SetNumGlyphs(cbUnchecked, count); }
  int GrayedNumGlyphs() const { return FNumGlyphs[cbGrayed]; }
  void SetGrayedNumGlyphs(int count) { SetNumGlyphs(cbGrayed, count); }

  // Toggles, then OnClick, then takes the focus when it can.
  void Click() override;
  // The caption's accelerator: focuses the control and, once it has the
  // focus, toggles without OnClick. Answers whether key was the accelerator.
  bool Accelerate(char key);
  void KeyPress(char& key) override;
  void DoEnter() override;
  void DoExit() override;

  // Draws the control (called by its widget).
  void Paint(TCanvas& canvas);

 protected:
  // Unchecked → grayed (when allowed) or checked; checked → unchecked;
  // grayed → checked.
  virtual void Toggle();
  void ApplyEnabled() override;

 private:
  void SetGlyph(TCheckBoxState state, TBitmap* bitmap);
  void SetNumGlyphs(TCheckBoxState state, int count);

  TCheckBoxState FState = cbUnchecked;
  bool FAllowGrayed = false;
  TLeftRight FAlignment = taRight;
  class QShortcut* FShortcut = nullptr;  // owned by the widget
  std::unique_ptr<TBitmap> FGlyphs[3];
  int FNumGlyphs[3] = {1, 1, 1};
};

extern const TEnumInfo LeftRightInfo;
