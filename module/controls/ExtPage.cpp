/*
 * Lets the page control draw its own tabs when OwnerDraw is on, handing each tab to the OnDrawTab
 * handler or to the default drawing. It also finds where keyboard input ends on each page:
 * PageEndControls walks every page's tab-order list and keeps the last usable input control, and
 * LastInputControl reduces that list to one control.
 */
#include "module/controls/ExtPage.h"

#include "module/controls/BtChkBox.h"
#include "module/controls/ChkList.h"
#include "platform/ui/wwDBGrid.h"

const TClassInfo& TExtPageControl::StaticClassInfo() {
  static const TClassInfo info = TPublish<TExtPageControl>("TExtPageControl", &TPageControl::StaticClassInfo())
      .Boolean("OwnerDraw", &TExtPageControl::OwnerDraw, &TExtPageControl::SetOwnerDraw)
      .Event("OnDrawTab", &TExtPageControl::OnDrawTab, "TDrawTabEvent");
  return info;
}

TExtPageControl::TExtPageControl(TComponent* owner) : TPageControl(owner) {}

void TExtPageControl::SetOwnerDraw(bool value) {
  // The tabs are repainted so the new drawing mode shows at once.
  TPageControl::SetOwnerDraw(value);
  RepaintTabs();
}

void TExtPageControl::DrawTab(TCanvas& canvas, int tabIndex, const TRect& rect, bool active) {
  // A handler replaces the default drawing entirely; it is not passed the canvas.
  if (OnDrawTab) {
    OnDrawTab(this, tabIndex, rect, active);
    return;
  }
  DrawTabDefault(canvas, tabIndex, rect, active);
}

void TExtPageControl::DrawTabDefault(TCanvas& canvas, int tabIndex, const TRect& rect, bool active) {
  TRect area = rect;
  TRect text = rect;
  // The font is reset from the control each time and bold is added or removed explicitly, so the
  // style of one tab never carries over to the next.
  canvas.Font()->Assign(Font());
  if (active) {
    area = {rect.Left + 2, rect.Top + 2, rect.Right - 2, rect.Bottom - 2};
    text = area;
    canvas.Font()->SetColor(clCaptionText);
    canvas.Font()->SetStyle(canvas.Font()->Style() + TFontStyles{TFontStyle::fsBold});
    canvas.Brush.Color = clActiveCaption;
  } else {
    canvas.Font()->SetColor(clInactiveCaptionText);
    canvas.Font()->SetStyle(canvas.Font()->Style() - TFontStyles{TFontStyle::fsBold});
    canvas.Brush.Color = clInactiveCaption;
    // Inactive tabs fill the whole rectangle but set their text 2 pixels lower.
    text.Top += 2;
  }
  canvas.FillRect(area);
  // Tab indexes count only the pages whose tab shows.
  TTabSheet* page = PageOfTab(tabIndex);
  if (page) canvas.DrawText(text, page->Caption(), dtCenter | dtVCenter | dtSingleLine);
}

bool IsInputControl(const TWinControl* control) {
  // dynamic_cast also accepts subclasses of each listed type.
  return dynamic_cast<const TEdit*>(control) || dynamic_cast<const TMemo*>(control) ||
         dynamic_cast<const TComboBox*>(control) || dynamic_cast<const TListBox*>(control) ||
         dynamic_cast<const TCheckBox*>(control) || dynamic_cast<const TRadioButton*>(control) ||
         dynamic_cast<const TBitCheckBox*>(control) || dynamic_cast<const TwwDBGrid*>(control);
}

std::vector<TWinControl*> TExtPageControl::PageEndControls() const {
  std::vector<TWinControl*> ends;
  for (int i = 0; i < PageCount(); ++i) {
    std::vector<TWinControl*> order;
    Pages(i)->GetTabOrderList(order);
    TWinControl* last = nullptr;
    for (TWinControl* control : order) {
      // Visible and enabled up to the page, whichever page is showing.
      bool usable = true;
      // The walk stops at the page, so the page's own visibility is not tested and a hidden page
      // still reports its controls.
      for (const TControl* c = control; c && c != Pages(i); c = c->Parent()) {
        if (!c->Visible() || !c->Enabled()) usable = false;
      }
      if (usable && control->TabStop() && IsInputControl(control)) last = control;
    }
    // One entry per page, null when the page has none, so indexes match page indexes.
    ends.push_back(last);
  }
  return ends;
}

TWinControl* TExtPageControl::LastInputControl() const {
  TWinControl* last = nullptr;
  for (TWinControl* end : PageEndControls()) {
    if (end) last = end;
  }
  return last;
}
