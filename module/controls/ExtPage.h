// TExtPageControl: the page control whose tabs it may draw itself. With
// OwnerDraw on, OnDrawTab draws each tab when assigned; otherwise the
// control draws it: the active tab shrunk by 2 pixels in the active-caption
// colours with a bold caption, the others in the inactive-caption colours.
//
// It also tells the forms where the input of each page ends: the last
// enabled, visible, tab-stop input control of a page in tab order, and the
// last of those over all pages.
#pragma once

#include <vector>

#include "platform/ui/Canvas.h"
#include "platform/ui/ComCtrls.h"

using TDrawTabEvent = TEvent<void(TPageControl* Control, int TabIndex, const TRect& Rect, bool Active)>;

class TExtPageControl : public TPageControl {
  VEL_PUBLISHED
 public:
  explicit TExtPageControl(TComponent* owner);

  bool OwnerDraw() const { return TPageControl::OwnerDraw(); }
  void SetOwnerDraw(bool value);

  // The control's own drawing of one tab.
  void DrawTabDefault(TCanvas& canvas, int tabIndex, const TRect& rect, bool active);

  // Per page (in page order) its last input control, or null.
  std::vector<TWinControl*> PageEndControls() const;
  // The last input control of the last page that has one, or null.
  TWinControl* LastInputControl() const;

  TDrawTabEvent OnDrawTab;

  bool DrawsOwnTabs() const override { return OwnerDraw(); }
  void DrawTab(TCanvas& canvas, int tabIndex, const TRect& rect, bool active) override;
};

// Whether a control takes input (edits, combos, lists, check boxes, grids,
// radio buttons); containers and buttons do not.
bool IsInputControl(const TWinControl* control);
