// TFCheckListBox: an owner-drawn list whose items each carry a check flag,
// drawn as a mark before the text. CheckStyle picks the marks (see
// CheckMarkOf); 0 or less draws none. A click in an item's mark box or
// Space on the current item inverts its flag and raises OnCheck.
#pragma once

#include <vector>

#include "platform/ui/Canvas.h"
#include "platform/ui/StdCtrls.h"

using TCheckEvent = TEvent<void(TObject* Sender, int Index)>;

// The mark of a flag in a check style: the symbol font's code, the Unicode
// glyph drawn for it, and whether it is the red one. False for a style
// without marks.
struct TCheckMark {
  int SymbolCode;
  char32_t Glyph;
  bool Red;
};
bool CheckMarkOf(int checkStyle, bool checked, TCheckMark& mark);

class TFCheckListBox : public TListBox {
  VEL_PUBLISHED
 public:
  explicit TFCheckListBox(TComponent* owner);

  // False for an item whose flag was never set; out of range too.
  bool Checked(int index) const;
  // Redraws the item and raises OnCheck even when the flag does not change.
  void SetChecked(int index, bool checked);
  int CheckStyle() const { return FCheckStyle; }
  void SetCheckStyle(int style);
  // Never more than the item height.
  int BoxSize() const { return FBoxSize; }
  void SetBoxSize(int size);
  TColor BarColor() const { return FBarColor; }
  void SetBarColor(TColor color);
  // The mark box of an item, in the control's coordinates.
  TRect MarkBox(int index) const;
  // The item under a point of the control, or -1.
  int ItemAtPos(int x, int y) const;

  TCheckEvent OnCheck;

  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void KeyDown(Word& key, TShiftState shift) override;
  // Draws one item (called by the list's painter).
  void DrawItem(TCanvas& canvas, int index, const TRect& rect, bool selected);

 private:
  void Toggle(int index);
  void RedrawItem(int index);
  std::vector<bool> FFlags;
  int FCheckStyle = 1;
  int FBoxSize = 18;
  TColor FBarColor = clActiveCaption;
};
