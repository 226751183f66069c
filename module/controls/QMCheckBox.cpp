/*
 * Makes a check box's caption keep its font colour in every state by writing that colour into the
 * widget's palette. The colour is applied again whenever the enabled state or the font changes.
 */
#include "module/controls/QMCheckBox.h"

#include <QPalette>
#include <QWidget>

#include "module/controls/BtChkBox.h"

void KeepCaptionColour(TControl* control) {
  QWidget* widget = control->Widget();
  if (!widget) return;
  QPalette palette = widget->palette();
  TColor rgb = ColorToRGB(control->Font()->Color());
  QColor colour(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
  // Setting the disabled group as well keeps a disabled caption in the font colour.
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setColor(group, QPalette::WindowText, colour);
    palette.setColor(group, QPalette::ButtonText, colour);
  }
  widget->setPalette(palette);
}

const TClassInfo& TQMCheckBox::StaticClassInfo() {
  static const TClassInfo info = TPublish<TQMCheckBox>("TQMCheckBox", &TCheckBox::StaticClassInfo())
      .Enumeration("Alignment", LeftRightInfo, &TQMCheckBox::Alignment, &TQMCheckBox::SetAlignment);
  return info;
}

TQMCheckBox::TQMCheckBox(TComponent* owner) : TCheckBox(owner) { KeepCaptionColour(this); }

void TQMCheckBox::SetAlignment(TLeftRight alignment) {
  FAlignment = alignment;
  // taRight lays the widget out left to right; any other value lays it out right to left.
  Widget()->setLayoutDirection(alignment == taRight ? Qt::LeftToRight : Qt::RightToLeft);
}

void TQMCheckBox::ApplyEnabled() {
  TCheckBox::ApplyEnabled();
  KeepCaptionColour(this);
}

void TQMCheckBox::ApplyFont() {
  TCheckBox::ApplyFont();
  KeepCaptionColour(this);
}
