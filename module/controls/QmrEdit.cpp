/*
 * Gives an edit or combo box a companion caption label, and gives the button edit a companion
 * speed button, both of which follow the control. TCaptionedControl creates the label and calls
 * PlaceCompanions after each change to the bounds, parent, visibility, enabled state, caption or
 * label settings. PlaceCompanions moves the label onto the control's parent, copies its visibility
 * and enabled state, and places it through CaptionLabelPlace. Free notifications null the
 * companion pointers when a companion is destroyed, and every use checks for null. TQmBtnDBEdit
 * also places its button and routes its click.
 */
#include "module/controls/QmrEdit.h"

#include "module/controls/F2Button.h"

const TEnumInfo LabelPositionInfo{"TLabelPosition", {"lpAbove", "lpBelow", "lpLeft", "lpRight"}};

TPoint CaptionLabelPlace(TLabelPosition position, int spacing, const TRect& c, int labelWidth, int labelHeight) {
  // Vertical start that centres the label on the control, used by the left and right positions;
  // e.g. a control from 20 to 41 and a 13-high label give 20 + 4 = 24.
  int centred = c.Top + (c.Height() - labelHeight) / 2;
  switch (position) {
    case lpAbove: return {c.Left, c.Top - labelHeight - spacing};
    case lpBelow: return {c.Left, c.Bottom + spacing};
    case lpRight: return {c.Right + spacing, centred};
    case lpLeft:
    // Left also serves any unlisted value; e.g. Left 100, label width 40 and spacing 3 put the
    // label at x 57.
    default: return {c.Left - labelWidth - spacing, centred};
  }
}

// ---- TCaptionedControl ---------------------------------------------------------------------

template <typename Base>
TCaptionedControl<Base>::TCaptionedControl(TComponent* owner) : Base(owner) {
  FEditLabel = new TLabel(this);
  FEditLabel->SetName("EditLabel");
  FEditLabel->SetCaption(AnsiString());
  FEditLabel->SetFocusControl(this);
  // Registers for notification so that Notification can null FEditLabel if the label is freed
  // elsewhere.
  FEditLabel->FreeNotification(this);
}

template <typename Base>
AnsiString TCaptionedControl<Base>::Caption() const {
  return FEditLabel ? FEditLabel->Caption() : AnsiString();
}

template <typename Base>
void TCaptionedControl<Base>::SetCaption(const AnsiString& caption) {
  if (!FEditLabel) return;
  FEditLabel->SetCaption(caption);
  PlaceCompanions();
}

template <typename Base>
void TCaptionedControl<Base>::SetLabelPosition(TLabelPosition position) {
  FLabelPosition = position;
  PlaceCompanions();
}

template <typename Base>
void TCaptionedControl<Base>::SetLabelSpacing(int spacing) {
  // A negative spacing is ignored and the old value is kept.
  if (spacing < 0) return;
  FLabelSpacing = spacing;
  PlaceCompanions();
}

template <typename Base>
void TCaptionedControl<Base>::PlaceCompanions() {
  if (!FEditLabel) return;
  FollowControl(FEditLabel);
  TRect bounds{this->Left(), this->Top(), this->Left() + this->Width(), this->Top() + this->Height()};
  TPoint at = CaptionLabelPlace(FLabelPosition, FLabelSpacing, bounds, FEditLabel->Width(), FEditLabel->Height());
  FEditLabel->SetBounds(at.X, at.Y, FEditLabel->Width(), FEditLabel->Height());
}

template <typename Base>
void TCaptionedControl<Base>::FollowControl(TControl* companion) {
  if (!companion) return;
  // The companion is reparented only when its parent differs, so it shares the coordinate space
  // that the placing relies on.
  if (companion->Parent() != this->Parent()) companion->SetParent(this->Parent());
  companion->SetVisible(this->Visible());
  companion->SetEnabled(this->Enabled());
}

template <typename Base>
void TCaptionedControl<Base>::SetBounds(int left, int top, int width, int height) {
  Base::SetBounds(left, top, width, height);
  PlaceCompanions();
}

template <typename Base>
void TCaptionedControl<Base>::SetParent(TWinControl* parent) {
  Base::SetParent(parent);
  PlaceCompanions();
}

template <typename Base>
void TCaptionedControl<Base>::SetEnabled(bool enabled) {
  Base::SetEnabled(enabled);
  PlaceCompanions();
}

template <typename Base>
void TCaptionedControl<Base>::SetVisible(bool visible) {
  Base::SetVisible(visible);
  PlaceCompanions();
}

template <typename Base>
void TCaptionedControl<Base>::Notification(TComponent* component, TOperation operation) {
  Base::Notification(component, operation);
  if (operation == opRemove && component == FEditLabel) FEditLabel = nullptr;
}

// The member definitions live in this file, so only these three bases are instantiated and usable.
template class TCaptionedControl<TDBEdit>;
template class TCaptionedControl<TwwDBComboBox>;
template class TCaptionedControl<TComboBox>;

// ---- the four classes ----------------------------------------------------------------------

namespace {

template <typename C>
TPublish<C> PublishCaptioned(const char* name, const TClassInfo* parent) {
  return std::move(TPublish<C>(name, parent)
                       .Text("Caption", &C::Caption, &C::SetCaption)
                       .Enumeration("LabelPosition", LabelPositionInfo, &C::LabelPosition, &C::SetLabelPosition)
                       .Integer("LabelSpacing", &C::LabelSpacing, &C::SetLabelSpacing));
}

}  // namespace

const TClassInfo& TQmDBEdit::StaticClassInfo() {
  static const TClassInfo info = PublishCaptioned<TQmDBEdit>("TQmDBEdit", &TDBEdit::StaticClassInfo());
  return info;
}

TQmDBEdit::TQmDBEdit(TComponent* owner) : TCaptionedControl<TDBEdit>(owner) {}

const TClassInfo& TQmDBComboBox::StaticClassInfo() {
  static const TClassInfo info = PublishCaptioned<TQmDBComboBox>("TQmDBComboBox", &TwwDBComboBox::StaticClassInfo());
  return info;
}

TQmDBComboBox::TQmDBComboBox(TComponent* owner) : TCaptionedControl<TwwDBComboBox>(owner) {}

const TClassInfo& TQmComboBox::StaticClassInfo() {
  static const TClassInfo info = PublishCaptioned<TQmComboBox>("TQmComboBox", &TComboBox::StaticClassInfo());
  return info;
}

TQmComboBox::TQmComboBox(TComponent* owner) : TCaptionedControl<TComboBox>(owner) {}

// ---- TQmBtnDBEdit --------------------------------------------------------------------------

const TClassInfo& TQmBtnDBEdit::StaticClassInfo() {
  static const TClassInfo info = TPublish<TQmBtnDBEdit>("TQmBtnDBEdit", &TQmDBEdit::StaticClassInfo())
      .Text("ButtonHint", &TQmBtnDBEdit::ButtonHint, &TQmBtnDBEdit::SetButtonHint)
      .Integer("ButtonSpacing", &TQmBtnDBEdit::ButtonSpacing, &TQmBtnDBEdit::SetButtonSpacing)
      .Integer("GlyphIndex", &TQmBtnDBEdit::GlyphIndex, &TQmBtnDBEdit::SetGlyphIndex)
      .Event("OnDialog", &TQmBtnDBEdit::OnDialog, "TNotifyEvent");
  return info;
}

TQmBtnDBEdit::TQmBtnDBEdit(TComponent* owner) : TQmDBEdit(owner) {
  FButton = new TGSpeedButton(this);
  FButton->SetName("F2Button");
  FButton->SetFlat(true);
  // A new button edit starts with image 8 from the library.
  FButton->SetGlyphIndex(8);
  FButton->OnClick = MakeEvent<&TQmBtnDBEdit::ButtonClick>(this);
  FButton->FreeNotification(this);
}

void TQmBtnDBEdit::SetButtonSpacing(int spacing) {
  FButtonSpacing = spacing;
  PlaceCompanions();
}

void TQmBtnDBEdit::SetGlyphIndex(int index) {
  if (!FButton) return;
  FButton->SetGlyphIndex(index);
  // The number is stored only while the button exists, and only after the button has taken it.
  FGlyphIndex = index;
}

AnsiString TQmBtnDBEdit::ButtonHint() const { return FButton ? FButton->Hint() : AnsiString(); }

void TQmBtnDBEdit::SetButtonHint(const AnsiString& hint) {
  if (FButton) FButton->SetHint(hint);
}

void TQmBtnDBEdit::PlaceCompanions() {
  TQmDBEdit::PlaceCompanions();
  if (!FButton) return;
  FollowControl(FButton);
  // The button is a square of the edit's height, placed FButtonSpacing to the right of the edit
  // and aligned with its top.
  FButton->SetBounds(Left() + Width() + FButtonSpacing, Top(), Height(), Height());
}

void TQmBtnDBEdit::ButtonClick(TObject*) {
  // A handler for OnDialog replaces the default F2 request.
  if (OnDialog) {
    OnDialog(this);
    return;
  }
  if (CanFocus()) SetFocus();
  // The request is sent only if focus actually arrived, so a control that cannot take focus sends
  // nothing.
  if (Focused()) SendF2Request(this);
}

void TQmBtnDBEdit::Notification(TComponent* component, TOperation operation) {
  TQmDBEdit::Notification(component, operation);
  // Clearing FButton makes the later null checks skip the freed button.
  if (operation == opRemove && component == FButton) FButton = nullptr;
}
