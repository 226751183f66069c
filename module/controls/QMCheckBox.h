// TQMCheckBox: the platform check box, right-justified, keeping its caption
// in its own font and colour whatever its enabled state.
#pragma once

#include "platform/ui/StdCtrls.h"

class TQMCheckBox : public TCheckBox {
  VEL_PUBLISHED
 public:
  explicit TQMCheckBox(TComponent* owner);

  TLeftRight Alignment() const { return FAlignment; }
  void SetAlignment(TLeftRight alignment);

 protected:
  void ApplyEnabled() override;
  void ApplyFont() override;

 private:
  TLeftRight FAlignment = taRight;
};

// Shows a caption in the control's font colour in every state.
void KeepCaptionColour(TControl* control);
