/*
 * Matches controls to field names through their published DataField property. SplitList turns the
 * separated list into names, and BoundToListed compares a component's DataField with them without
 * regard to case. The two setters then write Color or Enabled through run-time type information.
 * FitGridColumns is independent of the other functions.
 */
#include "module/data/knlBaseControls.h"

#include <vector>

#include "module/controls/FDbChkBox.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/wwDBGrid.h"

namespace {

std::vector<AnsiString> SplitList(const AnsiString& list, char separator, bool cutAtBlank) {
  std::vector<AnsiString> names;
  size_t start = 0;
  // Using <= lets a trailing separator finish on an empty piece. Empty pieces are dropped, so
  // "CODE,,NAME" gives CODE and NAME.
  while (start <= list.size()) {
    size_t end = list.find(separator, start);
    AnsiString name = list.substr(start, end == AnsiString::npos ? AnsiString::npos : end - start);
    // With cutAtBlank, "CODE desc" becomes "CODE".
    if (cutAtBlank) name = name.substr(0, name.find(' '));
    if (!name.empty()) names.push_back(name);
    if (end == AnsiString::npos) break;
    start = end + 1;
  }
  return names;
}

bool BoundToListed(TObject* component, const std::vector<AnsiString>& names) {
  // Components without a published DataField never match.
  if (!IsPublishedProp(component, "DataField")) return false;
  AnsiString field = GetStrProp(component, "DataField");
  for (const AnsiString& name : names) {
    if (SameText(name, field)) return true;
  }
  return false;
}

// Controls whose look the key colour alone may change.
bool TakesOnlyKeyColor(const TControl* control) {
  return dynamic_cast<const TComboBox*>(control) || dynamic_cast<const TRadioGroup*>(control) ||
         dynamic_cast<const TFDbCheckBox*>(control);
}

}  // namespace

void SetColorOfBoundControls(TWinControl* Container, const AnsiString& FieldList, char Separator, TColor Color) {
  if (!Container) return;
  std::vector<AnsiString> names = SplitList(FieldList, Separator, false);
  // Only direct children of Container are visited.
  for (int i = 0; i < Container->ControlCount(); ++i) {
    TControl* control = Container->Controls(i);
    if (!BoundToListed(control, names)) continue;
    // Combos, radio groups and TFDbCheckBox controls keep their colour for any colour other than
    // kKeyFieldColor.
    if (TakesOnlyKeyColor(control) && Color != kKeyFieldColor) continue;
    SetOrdProp(control, "Color", Color);
  }
}

void SetEnabledOfBoundControls(TComponent* Form, const AnsiString& FieldList, char Separator, bool Enabled) {
  if (!Form) return;
  std::vector<AnsiString> names = SplitList(FieldList, Separator, true);
  // Visits every component owned by Form, whatever control it sits on.
  for (int i = 0; i < Form->ComponentCount(); ++i) {
    TComponent* component = Form->Components(i);
    if (BoundToListed(component, names)) SetPropValue(component, "Enabled", Variant(Enabled));
  }
}

void FitGridColumns(TwwDBGrid* Grid) {
  if (!Grid || !Grid->Parent() || Grid->ColumnCount() == 0) return;
  Grid->SetEnabled(false);
  try {
    int count = Grid->ColumnCount();
    // Used width is the scroll bar plus the indicator plus 2, then each column plus one pixel.
    // Example: grid 500 wide, used 440, four columns: each column gains 15. Any remainder of the
    // division stays unused.
    int used = Grid->VerticalScrollBarWidth() + 2 + Grid->IndicatorWidth();
    for (int i = 0; i < count; ++i) used += Grid->ColumnWidth(i) + 1;
    if (used < Grid->Width()) {
      int share = (Grid->Width() - used) / count;
      for (int i = 0; i < count; ++i) Grid->SetColumnWidth(i, Grid->ColumnWidth(i) + share);
    } else {
      TWinControl* parent = Grid->Parent();
      // The parent grows by exactly the overflow.
      parent->SetWidth(parent->Width() + used - Grid->Width());
    }
  } catch (...) {
    // Re-enabled before the error is passed on.
    Grid->SetEnabled(true);
    throw;
  }
  Grid->SetEnabled(true);
}
