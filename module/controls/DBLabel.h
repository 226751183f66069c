// TDBLabel: a free label that attaches itself to a control, stands beside it
// and takes its caption from the control's field.
#pragma once

#include <cstdint>

#include "platform/ui/StdCtrls.h"

enum TPos { psTop, psLeft, psRight, psBottom };
extern const TEnumInfo PosInfo;

class TDBLabel : public TLabel {
  VEL_PUBLISHED
 public:
  explicit TDBLabel(TComponent* owner);

  // Attaching runs the uniqueness check ("不能同时有两个 DBLabel 指到同一个
  // Control."), then refreshes the caption and aligns. While the form is
  // loading the reference is kept and attached once loading ends.
  TWinControl* FocusControl() const { return TLabel::FocusControl(); }
  void SetFocusControl(TWinControl* control);
  bool AutoAlign() const { return FAutoAlign; }
  void SetAutoAlign(bool value);
  bool AutoCaption() const { return FAutoCaption; }
  void SetAutoCaption(bool value);
  uint8_t Gap() const { return FGap; }
  void SetGap(uint8_t gap);
  TPos Pos() const { return FPos; }
  void SetPos(TPos pos);

  // The field's display label through the control's published DataSource
  // and DataField; anything missing leaves the caption as it is.
  void RefreshCaption();
  void AlignToControl();

 protected:
  void Notification(TComponent* component, TOperation operation) override;
  void Loaded() override;

 private:
  void Attach(TWinControl* control);
  bool FAutoAlign = true;
  bool FAutoCaption = true;
  uint8_t FGap = 4;
  TPos FPos = psLeft;
  TWinControl* FPending = nullptr;
};
