// The captioned input controls: an edit, an edit with its own lookup button,
// a data-aware combo box and a plain combo box, each carrying its own label
// ("EditLabel") that stands beside it and follows it to another parent, into
// hiding and out of enabling.
//
// The label (and the button) are created with the control and owned by it.
// If one goes first the control forgets it and whatever would have touched
// it does nothing.
#pragma once

#include "module/controls/GSpdBtn.h"
#include "platform/ui/wwDBComb.h"

enum TLabelPosition { lpAbove, lpBelow, lpLeft, lpRight };
extern const TEnumInfo LabelPositionInfo;

// Where the label of a control stands, in the parent's coordinates; the
// label keeps its size. Halves truncate towards zero; nothing is clamped.
TPoint CaptionLabelPlace(TLabelPosition position, int spacing, const TRect& control, int labelWidth,
                         int labelHeight);

// The label behaviour shared by the four classes, over their bases.
template <typename Base>
class TCaptionedControl : public Base {
 public:
  explicit TCaptionedControl(TComponent* owner);

  // The label's text; empty when the label is gone. Setting places it.
  AnsiString Caption() const;
  void SetCaption(const AnsiString& caption);
  TLabelPosition LabelPosition() const { return FLabelPosition; }
  void SetLabelPosition(TLabelPosition position);
  // A negative spacing is ignored.
  int LabelSpacing() const { return FLabelSpacing; }
  void SetLabelSpacing(int spacing);
  TLabel* EditLabel() const { return FEditLabel; }

  void SetBounds(int left, int top, int width, int height) override;
  void SetParent(TWinControl* parent) override;
  void SetEnabled(bool enabled) override;
  void SetVisible(bool visible) override;

 protected:
  // Brings the label (and what a subclass adds beside the control) to the
  // control's parent, visibility and enabling, and places it.
  virtual void PlaceCompanions();
  void FollowControl(TControl* companion);
  void Notification(TComponent* component, TOperation operation) override;
  TLabel* FEditLabel = nullptr;

 private:
  TLabelPosition FLabelPosition = lpLeft;
  int FLabelSpacing = 4;
};

class TQmDBEdit : public TCaptionedControl<TDBEdit> {
  VEL_PUBLISHED
 public:
  explicit TQmDBEdit(TComponent* owner);
};

class TQmBtnDBEdit : public TQmDBEdit {
  VEL_PUBLISHED
 public:
  explicit TQmBtnDBEdit(TComponent* owner);

  int ButtonSpacing() const { return FButtonSpacing; }
  void SetButtonSpacing(int spacing);
  int GlyphIndex() const { return FGlyphIndex; }
  void SetGlyphIndex(int index);
  AnsiString ButtonHint() const;
  void SetButtonHint(const AnsiString& hint);
  TGSpeedButton* Button() const { return FButton; }

  // The button's click: OnDialog when assigned, otherwise focus the edit
  // and send the F2 request when it has the focus.
  void ButtonClick(TObject* sender);
  TNotifyEvent OnDialog;

 protected:
  void PlaceCompanions() override;
  void Notification(TComponent* component, TOperation operation) override;

 private:
  TGSpeedButton* FButton = nullptr;
  int FButtonSpacing = 2;
  int FGlyphIndex = 8;
};

class TQmDBComboBox : public TCaptionedControl<TwwDBComboBox> {
  VEL_PUBLISHED
 public:
  explicit TQmDBComboBox(TComponent* owner);
};

class TQmComboBox : public TCaptionedControl<TComboBox> {
  VEL_PUBLISHED
 public:
  explicit TQmComboBox(TComponent* owner);
};
