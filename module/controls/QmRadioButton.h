// TQmRadioButton: a radio button of which one per parent is checked; the
// checked one is the tab stop. It keeps its caption in its own font and
// colour whatever its enabled state.
#pragma once

#include "platform/ui/StdCtrls.h"

// The width of the platform's round or square mark for a font size in
// points; the caption starts there.
int MarkWidthForFontSize(int points);

class TQmRadioButton : public TRadioButton {
  VEL_PUBLISHED
 public:
  explicit TQmRadioButton(TComponent* owner);

  TLeftRight Alignment() const { return FAlignment; }
  void SetAlignment(TLeftRight alignment);
  // Checking unchecks the others of the parent and moves the tab stop.
  void SetChecked(bool checked);
  // While clicks are suspended checking raises no OnClick.
  bool ClicksDisabled() const { return FClicksDisabled; }
  void SetClicksDisabled(bool value) { FClicksDisabled = value; }
  void Click() override;

 protected:
  void ApplyEnabled() override;
  void ApplyFont() override;

 private:
  void SyncTabStops();
  TLeftRight FAlignment = taRight;
  bool FClicksDisabled = false;
};
