/*
 * Keeps radio buttons under one parent to a single checked button, and makes the checked one the
 * only tab stop among its TQmRadioButton siblings. SyncTabStops runs after SetChecked and on every
 * toggle of the widget. The caption colour is reapplied as in the check box.
 */
#include "module/controls/QmRadioButton.h"

#include <QRadioButton>

#include "module/controls/BtChkBox.h"
#include "module/controls/QMCheckBox.h"

// Returns the width of the first row whose range holds points; e.g. 12 points falls in 9 to 15 and
// gives 19, while sizes outside 1 to 80 give 44.
int MarkWidthForFontSize(int points) {
  struct TRow {
    int From, To, Width;
  };
  static const TRow kTable[] = {{1, 8, 17},   {9, 15, 19},  {16, 17, 20}, {18, 23, 21}, {24, 29, 23},
                                {30, 35, 25}, {36, 41, 27}, {42, 43, 29}, {44, 60, 31}, {61, 80, 39}};
  for (const TRow& row : kTable) {
    if (points >= row.From && points <= row.To) return row.Width;
  }
  return 44;
}

const TClassInfo& TQmRadioButton::StaticClassInfo() {
  static const TClassInfo info = TPublish<TQmRadioButton>("TQmRadioButton", &TRadioButton::StaticClassInfo())
      .Enumeration("Alignment", LeftRightInfo, &TQmRadioButton::Alignment, &TQmRadioButton::SetAlignment)
      .Boolean("Checked", &TQmRadioButton::Checked, &TQmRadioButton::SetChecked);
  return info;
}

TQmRadioButton::TQmRadioButton(TComponent* owner) : TRadioButton(owner) {
  SetBounds(0, 0, 113, 17);
  // Checks made by the widget itself, such as a click, also move the tab stop.
  QObject::connect(static_cast<QRadioButton*>(Widget()), &QRadioButton::toggled, [this](bool) { SyncTabStops(); });
  SetTabStop(false);
}

void TQmRadioButton::SetAlignment(TLeftRight alignment) {
  FAlignment = alignment;
  Widget()->setLayoutDirection(alignment == taRight ? Qt::LeftToRight : Qt::RightToLeft);
}

void TQmRadioButton::SetChecked(bool checked) {
  TRadioButton::SetChecked(checked);
  if (checked && Parent()) {
    for (int i = 0; i < Parent()->ControlCount(); ++i) {
      auto* other = dynamic_cast<TQmRadioButton*>(Parent()->Controls(i));
      // Calling the base SetChecked unchecks the sibling without running this override again for
      // each one.
      if (other && other != this && other->Checked()) other->TRadioButton::SetChecked(false);
    }
  }
  SyncTabStops();
}

void TQmRadioButton::Click() {
  if (!FClicksDisabled) TRadioButton::Click();
}

void TQmRadioButton::SyncTabStops() {
  if (!Parent()) {
    // Without a parent, only this button's own tab stop is updated.
    SetTabStop(Checked());
    return;
  }
  for (int i = 0; i < Parent()->ControlCount(); ++i) {
    if (auto* button = dynamic_cast<TQmRadioButton*>(Parent()->Controls(i))) button->SetTabStop(button->Checked());
  }
}

void TQmRadioButton::ApplyEnabled() {
  TRadioButton::ApplyEnabled();
  KeepCaptionColour(this);
}

void TQmRadioButton::ApplyFont() {
  TRadioButton::ApplyFont();
  KeepCaptionColour(this);
}
