// The dialogs of this folder build their controls in code: a control named,
// put on its parent and placed in one step.
#pragma once

#include "platform/ui/Controls.h"

template <typename T>
T* PlaceControl(TComponent* owner, TWinControl* parent, const char* name, int left, int top, int width, int height) {
  auto* control = new T(owner);
  control->SetName(name);
  control->SetParent(parent);
  control->SetBounds(left, top, width, height);
  return control;
}
