/*
 * A list box whose items each carry a check flag, kept in FFlags apart from the item strings and
 * grown only when a flag is set. A styled delegate paints every row at a fixed height through
 * DrawItem, which asks CheckMarkOf for the mark to draw before the text. A left click inside an
 * item's mark box, or Space on the current item, inverts its flag through SetChecked, which
 * repaints and raises OnCheck.
 */
#include "module/controls/ChkList.h"

#include <QListWidget>
#include <QPainter>
#include <QStyledItemDelegate>

#include "platform/sys/CodePages.h"

// Styles 1 and 3 draw the red ticked box or up arrow for a set flag. Styles 2 and 4 swap the
// glyphs, so a set flag shows the empty box or down arrow, not red. Any other style leaves mark
// untouched and answers false.
bool CheckMarkOf(int checkStyle, bool checked, TCheckMark& mark) {
  // The symbol font's codes: 0xFE a ticked box, 0xA8 an empty box, 0xE9 an
  // arrow up, 0xEA an arrow down.
  static const TCheckMark kBoxTicked{0xFE, U'\u2611', true}, kBoxEmpty{0xA8, U'\u2610', false},
      kUp{0xE9, U'\u21E7', true}, kDown{0xEA, U'\u21E9', false};
  switch (checkStyle) {
    case 1: mark = checked ? kBoxTicked : kBoxEmpty; break;
    case 2: mark = checked ? TCheckMark{0xA8, kBoxEmpty.Glyph, false} : TCheckMark{0xFE, kBoxTicked.Glyph, true}; break;
    case 3: mark = checked ? kUp : kDown; break;
    case 4: mark = checked ? TCheckMark{0xEA, kDown.Glyph, false} : TCheckMark{0xE9, kUp.Glyph, true}; break;
    default: return false;
  }
  return true;
}

namespace {

// Default row height, applied in the constructor; the delegate reports whatever ItemHeight holds.
constexpr int kItemHeight = 24;

class TCheckListDelegate : public QStyledItemDelegate {
 public:
  TCheckListDelegate(QObject* parent, TFCheckListBox* list) : QStyledItemDelegate(parent), FList(list) {}
  // Qt's rect has inclusive right and bottom edges; adding 1 gives DrawItem the exclusive edges
  // TRect uses.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    TCanvas canvas(painter);
    QRect r = option.rect;
    bool selected = option.state & QStyle::State_Selected;
    DispatchBoundary([&] {
      FList->DrawItem(canvas, index.row(), {r.left(), r.top(), r.right() + 1, r.bottom() + 1}, selected);
    });
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return {QStyledItemDelegate::sizeHint(option, index).width(), FList->ItemHeight()};
  }

 private:
  TFCheckListBox* FList;
};

}  // namespace

const TClassInfo& TFCheckListBox::StaticClassInfo() {
  using C = TFCheckListBox;
  static const TClassInfo info = TPublish<C>("TFCheckListBox", &TListBox::StaticClassInfo())
      .Integer("BarColor", &C::BarColor, &C::SetBarColor, &ColorIdents())
      .Integer("BoxSize", &C::BoxSize, &C::SetBoxSize)
      .Integer("CheckStyle", &C::CheckStyle, &C::SetCheckStyle)
      .Event("OnCheck", &C::OnCheck, "TCheckEvent");
  return info;
}

// The delegate is parented to the list widget, so Qt deletes it with the widget.
TFCheckListBox::TFCheckListBox(TComponent* owner) : TListBox(owner) {
  SetStyle(lbOwnerDrawFixed);
  SetItemHeight(kItemHeight);
  Font()->SetName("宋体"_gb);
  Font()->SetCharset(GB2312_CHARSET);
  Font()->SetSize(11);
  auto* list = static_cast<QListWidget*>(Widget());
  list->setItemDelegate(new TCheckListDelegate(list, this));
  list->setUniformItemSizes(true);
}

// FFlags can be shorter than the item list; items past its end read as unchecked.
bool TFCheckListBox::Checked(int index) const {
  return index >= 0 && static_cast<size_t>(index) < FFlags.size() && FFlags[static_cast<size_t>(index)];
}

// FFlags is grown to the current item count only here, so flags stay with positions, not with item
// strings.
void TFCheckListBox::SetChecked(int index, bool checked) {
  if (index < 0 || index >= Items()->Count()) return;
  if (FFlags.size() < static_cast<size_t>(Items()->Count())) FFlags.resize(static_cast<size_t>(Items()->Count()));
  FFlags[static_cast<size_t>(index)] = checked;
  RedrawItem(index);
  if (OnCheck) OnCheck(this, index);
}

void TFCheckListBox::SetCheckStyle(int style) {
  FCheckStyle = style;
  Invalidate();
}

// The limit uses the item height at the time of the call: 30 with the default height of 24 becomes
// 24.
void TFCheckListBox::SetBoxSize(int size) {
  FBoxSize = std::min(size, ItemHeight());
  Invalidate();
}

void TFCheckListBox::SetBarColor(TColor color) {
  FBarColor = color;
  Invalidate();
}

// The index is unused; the whole viewport is repainted.
void TFCheckListBox::RedrawItem(int) { static_cast<QListWidget*>(Widget())->viewport()->update(); }

// The point is in the control's coordinates and is mapped into the viewport before the lookup.
int TFCheckListBox::ItemAtPos(int x, int y) const {
  auto* list = static_cast<QListWidget*>(Widget());
  QModelIndex index = list->indexAt(list->viewport()->mapFrom(list, QPoint(x, y)));
  return index.isValid() ? index.row() : -1;
}

// The box sits 4 px from the item's left edge, centred vertically. For an item at top 0 with
// height 24 and a box of 18, that is x 4 to 22 and y 3 to 21. A missing item gives an empty rect.
TRect TFCheckListBox::MarkBox(int index) const {
  auto* list = static_cast<QListWidget*>(Widget());
  QListWidgetItem* item = list->item(index);
  if (!item) return {};
  QRect r = list->visualItemRect(item);
  QPoint topLeft = list->viewport()->mapTo(list, r.topLeft());
  int top = topLeft.y() + (r.height() - FBoxSize) / 2;
  return {topLeft.x() + 4, top, topLeft.x() + 4 + FBoxSize, top + FBoxSize};
}

void TFCheckListBox::Toggle(int index) { SetChecked(index, !Checked(index)); }

// The base handler runs first. Only a left click on a style that draws marks, landing inside the
// mark box, toggles the flag.
void TFCheckListBox::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TListBox::MouseDown(button, shift, x, y);
  if (button != mbLeft || FCheckStyle <= 0) return;
  int index = ItemAtPos(x, y);
  if (index < 0) return;
  TRect box = MarkBox(index);
  if (x >= box.Left && x < box.Right && y >= box.Top && y < box.Bottom) Toggle(index);
}

void TFCheckListBox::KeyDown(Word& key, TShiftState shift) {
  TListBox::KeyDown(key, shift);
  // Space toggles the current item and is consumed (set to 0) so the base list does not act on it
  // again.
  if (key == VK_SPACE && ItemIndex() >= 0) {
    Toggle(ItemIndex());
    key = 0;
  }
}

// The selected row is filled with BarColor and uses highlight text. A style without marks draws
// the text alone at 8 px in. Otherwise the mark, drawn at the box size, is red for a red mark and
// takes the text colour only while drawing. The text follows at the box size plus 8: 26 px in for
// a box of 18.
void TFCheckListBox::DrawItem(TCanvas& canvas, int index, const TRect& rect, bool selected) {
  canvas.Brush.Color = selected ? FBarColor : Color();
  canvas.FillRect(rect);
  canvas.Font()->Assign(Font());
  if (selected) canvas.Font()->SetColor(clHighlightText);
  AnsiString text = index < Items()->Count() ? Items()->Strings(index) : AnsiString();
  int fontHeight = -Font()->Height();
  int textTop = rect.Top + (rect.Height() + fontHeight) / 2 - canvas.TextHeight("Wg");
  TCheckMark mark{};
  if (!CheckMarkOf(FCheckStyle, Checked(index), mark)) {
    canvas.TextOut(rect.Left + 8, textTop, text);
    return;
  }
  TColor textColor = canvas.Font()->Color();
  int boxTop = rect.Top + (rect.Height() - FBoxSize) / 2;
  canvas.Font()->SetColor(mark.Red ? clRed : selected ? clHighlightText : clBlack);
  canvas.DrawSymbol(rect.Left + 4, boxTop, FBoxSize, mark.Glyph);
  canvas.Font()->SetColor(textColor);
  canvas.TextOut(rect.Left + FBoxSize + 8, textTop, text);
}
