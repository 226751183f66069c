/*
 * Extends the data grid with alternating record colours, currency digit cells, check box images
 * and a painted blank area below the records that appends a record when clicked. TFDBGridColors
 * and TCurrencyStyle each keep a pointer to the grid and ask it to repaint when a value changes.
 * DrawCellAfter hands every cell to TCurrencyStyle::DrawCell, which finds the field's decimals,
 * lets LayoutDigitGrid compute columns, separator lines and digit cells, then paints them over the
 * colour DoCalcCellColors stored in FCellColor.
 */
#include "module/controls/FDBGrid.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "module/controls/ImageLibrary.h"
#include "platform/sys/CodePages.h"

// Names for TTextLayout in order, used by the published TextLayout.
const TEnumInfo CurrencyLayoutInfo{"TTextLayout", {"tlTop", "tlCenter", "tlBottom"}};

// ---- TFDBGridColors ------------------------------------------------------------------------

const TClassInfo& TFDBGridColors::StaticClassInfo() {
  static const TClassInfo info = TPublish<TFDBGridColors>("TFDBGridColors", &TPersistent::StaticClassInfo())
      .Integer("OddRecColor", &TFDBGridColors::OddRecColor, &TFDBGridColors::SetOddRecColor, &ColorIdents())
      .Integer("EvenRecColor", &TFDBGridColors::EvenRecColor, &TFDBGridColors::SetEvenRecColor, &ColorIdents())
      .Integer("FocusRecColor", &TFDBGridColors::FocusRecColor, &TFDBGridColors::SetFocusRecColor, &ColorIdents());
  return info;
}

// An unchanged colour costs no repaint; with no grid the value is only stored.
void TFDBGridColors::Change(TColor& slot, TColor color) {
  if (slot == color) return;
  slot = color;
  if (FGrid) FGrid->LayoutChanged();
}

void TFDBGridColors::Assign(TPersistent* source) {
  auto* other = dynamic_cast<TFDBGridColors*>(source);
  // Other sources go to the base class; each setter repaints on its own, so one copy can repaint
  // up to three times.
  if (!other) return TPersistent::Assign(source);
  SetOddRecColor(other->FOdd);
  SetEvenRecColor(other->FEven);
  SetFocusRecColor(other->FFocus);
}

// ---- the digit grid ------------------------------------------------------------------------

TDigitGridLayout LayoutDigitGrid(const TDigitGridInput& in) {
  // Lays an amount out into digit columns without drawing. With FixColWidth a column is one pixel
  // wider than a digit and as many fit as the cell allows: CellWidth 100, GridLineWidth 1,
  // DigitWidth 8 give w 9 and n 100 / 10 = 10. Otherwise n is DigitalNumber and the width left
  // after the lines is shared out. Extra is the leftover, 100 - 9 - 90 = 1 here, and goes to
  // column 0.
  TDigitGridLayout out;
  const int lw = std::max(0, in.GridLineWidth);
  const int d = std::max(0, in.Decimals);
  int n, w;
  if (in.FixColWidth) {
    w = in.DigitWidth + 1;
    n = in.CellWidth / std::max(1, lw + w);
  } else {
    n = in.DigitalNumber;
    w = n >= 1 ? (in.CellWidth - lw * (n - 1)) / n : 0;
  }
  out.Negative = in.Amount < 0;
  // No column, or columns a digit does not fit in: plain text.
  if (n < 1 || w < in.DigitWidth || w < 1) {
    out.Plain = true;
    return out;
  }
  out.Columns = n;
  out.ColumnWidth = w;
  out.Extra = in.CellWidth - lw * (n - 1) - n * w;
  // Column 0 starts at 0 and is wider by Extra; column k starts at Extra + k * (lw + w).
  for (int k = 0; k < n; ++k) out.ColumnLefts.push_back(k == 0 ? 0 : out.Extra + k * (lw + w));
  for (int i = 1; i < n; ++i) {
    // Line i sits left of column i: the decimal line before the first decimal column, a thousands
    // line every third integer column counted from it, a plain line otherwise. n 10, d 2 give the
    // decimal line at i 8 and thousands lines at i 5 and 2.
    TDigitLineKind kind = n - d == i ? dlDecimal : (n - d - i) % 3 == 0 ? dlKilobit : dlGrid;
    out.Lines.push_back({out.Extra + i * (lw + w) - lw, kind});
  }
  switch (in.Layout) {
    case clTop: out.TextTop = 0; break;
    case clBottom: out.TextTop = in.CellHeight - in.DigitHeight; break;
    default: out.TextTop = (in.CellHeight - in.DigitHeight) / 2 + 1; break;
  }
  out.Cells.assign(static_cast<size_t>(n), AnsiString());
  // A zero shown empty keeps its columns and lines but no digits.
  if (in.ZeroEmpty && in.Amount == 0) return out;

  // Without the sign the magnitude is shown; with it the '-' takes a column of its own.
  double shown = out.Negative && !in.ShowNegativeSign ? std::fabs(in.Amount) : in.Amount;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", std::min(d, 18), shown);
  AnsiString text = buffer;
  if (text == "-0" || text.rfind("-0.", 0) == 0) {
    // A negative amount that rounds to zero shows no sign.
    bool allZero = text.find_first_not_of("-0.") == AnsiString::npos;
    if (allZero) text.erase(0, 1);
  }
  // h counts the decimal point, which takes no column; s reserves one column for the symbol.
  const int h = d > 0 ? 1 : 0;
  const int s = in.HasSymbol ? 1 : 0;
  int length = static_cast<int>(text.size());
  // When digits and symbol do not fit, every integer and decimal column is filled with '#'; with
  // no room even for that the amount falls back to plain text.
  if (n - (length - h) < s) {
    int hashes = n - d - s;
    if (hashes < 0) {
      out.Plain = true;
      return out;
    }
    text = AnsiString(static_cast<size_t>(hashes), '#') + (h ? "." : "") + AnsiString(static_cast<size_t>(d), '#');
    length = n + h - s;
  }
  const int free = n - (length - h);
  if (s) {
    // free is the count of empty leading columns. Example: n 10, d 2 and 1234.5 give "1234.50",
    // six digit columns and free 4; an unaligned symbol goes to column 3 next to the digits, an
    // aligned one to column 0.
    int symbolColumn = in.SymbolAligned || free == 1 ? 0 : free - 1;
    out.Cells[static_cast<size_t>(symbolColumn)] = "$";
  }
  int column = free;
  for (char c : text) {
    if (c == '.') continue;
    // Digits fill from column free onwards, so the last d columns hold the decimals.
    if (column >= 0 && column < n) out.Cells[static_cast<size_t>(column)] = AnsiString(1, c);
    ++column;
  }
  return out;
}

// ---- TCurrencyStyle ------------------------------------------------------------------------

const TClassInfo& TCurrencyStyle::StaticClassInfo() {
  using C = TCurrencyStyle;
  // The four measured sizes are published read-only; Measure sets them.
  static const TClassInfo info = TPublish<C>("TCurrencyStyle", &TPersistent::StaticClassInfo())
      .Boolean("_Enabled", &C::Enabled, &C::SetEnabled)
      .Boolean("FixColWidth", &C::FixColWidth, &C::SetFixColWidth)
      .Object<TFont>("CurrencyFont", "TFont", &C::CurrencyFont, &C::SetCurrencyFont)
      .Integer("CHNWidth", &C::CHNWidth, nullptr)
      .Integer("ENGWidth", &C::ENGWidth, nullptr)
      .Integer("CHNHeight", &C::CHNHeight, nullptr)
      .Integer("ENGHeight", &C::ENGHeight, nullptr)
      .Event("OnChange", &C::OnChange, "TNotifyEvent")
      .Text("CurrencySymbol", &C::CurrencySymbol, &C::SetCurrencySymbol)
      .Boolean("CurrencySymbolAligned", &C::CurrencySymbolAligned, &C::SetCurrencySymbolAligned)
      .Integer("DecimalNumber", &C::DecimalNumber, &C::SetDecimalNumber)
      .Integer("DecimalSeparatorColor", &C::DecimalSeparatorColor, &C::SetDecimalSeparatorColor, &ColorIdents())
      .Integer("DigitalNumber", &C::DigitalNumber, &C::SetDigitalNumber)
      .Integer("GridLineColor", &C::GridLineColor, &C::SetGridLineColor, &ColorIdents())
      .Integer("GridLineWidth", &C::GridLineWidth, &C::SetGridLineWidth)
      .Integer("KilobitSeparatorColor", &C::KilobitSeparatorColor, &C::SetKilobitSeparatorColor, &ColorIdents())
      .Integer("MaxLength", &C::MaxLength, &C::SetMaxLength)
      .Integer("NegativeColor", &C::NegativeColor, &C::SetNegativeColor, &ColorIdents())
      .Object<TFont>("NegativeFont", "TFont", &C::NegativeFont, &C::SetNegativeFont)
      .Boolean("ShowNegativeColor", &C::ShowNegativeColor, &C::SetShowNegativeColor)
      .Boolean("ShowNegativeFont", &C::ShowNegativeFont, &C::SetShowNegativeFont)
      .Boolean("ShowNegativeSign", &C::ShowNegativeSign, &C::SetShowNegativeSign)
      .Enumeration("TextLayout", CurrencyLayoutInfo, &C::TextLayout, &C::SetTextLayout)
      .Float("Value", &C::Value, &C::SetValue)
      .Integer("Color", &C::Color, &C::SetColor, &ColorIdents())
      .Boolean("ColorUseGridCellColor", &C::ColorUseGridCellColor, &C::SetColorUseGridCellColor)
      .Boolean("ZeroEmpty", &C::ZeroEmpty, &C::SetZeroEmpty)
      .Text("CurrencyNames", &C::CurrencyNames, &C::SetCurrencyNames);
  return info;
}

TCurrencyStyle::TCurrencyStyle(TFDBGrid* grid)
    : FGrid(grid), FCurrencyFont(std::make_unique<TFont>()), FNegativeFont(std::make_unique<TFont>()) {
  // A currency font change re-measures; a negative font change repaints only while Value is
  // negative.
  FCurrencyFont->FChangeHook = [this] { Measure(); };
  FNegativeFont->FChangeHook = [this] {
    if (Value() < 0) Changed();
  };
  // ";;" leaves two empty names, which FieldDecimals never matches since it rejects an empty field
  // name.
  SetCurrencyNames(";;");
  Measure();
}

TCurrencyStyle::~TCurrencyStyle() {
  // The hooks capture this, so they are cleared before the fonts go with the style.
  FCurrencyFont->FChangeHook = nullptr;
  FNegativeFont->FChangeHook = nullptr;
}

void TCurrencyStyle::Changed() {
  if (OnChange) OnChange(this);
  // OnChange runs before the grid repaints; a style with no grid only raises the event.
  if (FGrid) FGrid->InvalidateGrid();
}

void TCurrencyStyle::Measure() {
  // Digit sizes come from the font as set, the Chinese sizes from a copy switched to the GB2312
  // character set, leaving the currency font itself untouched.
  FENGWidth = TextWidth(*FCurrencyFont, "0");
  FENGHeight = TextHeight(*FCurrencyFont, "09");
  TFont chinese;
  chinese.Assign(FCurrencyFont.get());
  chinese.SetCharset(GB2312_CHARSET);
  FCHNWidth = TextWidth(chinese, "分"_gb);
  FCHNHeight = TextHeight(chinese, "分"_gb);
  Changed();
}

void TCurrencyStyle::SetCurrencyFont(TFont* font) {
  if (!font) return;
  FCurrencyFont->Assign(font);
  // A null font is ignored; the copy always loses its style, so currency digits are never bold or
  // italic.
  FCurrencyFont->SetStyle({});
}

void TCurrencyStyle::SetNegativeFont(TFont* font) {
  if (font) FNegativeFont->Assign(font);
}

void TCurrencyStyle::SetDecimalNumber(int value) {
  // At least one integer column must remain; values out of range are ignored without notice.
  if (value < 0 || value >= FDigitalNumber) return;
  Set(FDecimalNumber, value);
}

void TCurrencyStyle::SetDigitalNumber(int value) {
  // Values outside DecimalNumber to 18 are ignored.
  if (value < FDecimalNumber || value > 18) return;
  Set(FDigitalNumber, value);
}

void TCurrencyStyle::SetMaxLength(int value) {
  if (value >= 0 && value <= 18) FMaxLength = value;
}

void TCurrencyStyle::SetValue(double value) {
  // Magnitude and sign are kept apart; every call raises a change, even with the same value.
  FMagnitude = std::fabs(value);
  FNegative = value < 0;
  Changed();
}

AnsiString TCurrencyStyle::CurrencyNames() const {
  AnsiString text;
  // Each name ends with CR LF, the last one included, which SetCurrencyNames reads back without
  // adding an empty name.
  for (const AnsiString& name : FNames) text += name + "\r\n";
  return text;
}

void TCurrencyStyle::SetCurrencyNames(const AnsiString& names) {
  // Lines as a string list splits them (CR LF, LF or CR), with ";" a break
  // too; a last line break ends the last line rather than opening one.
  FNames.clear();
  AnsiString line;
  for (size_t i = 0; i < names.size(); ++i) {
    char c = names[i];
    // A CR followed by LF is skipped so the pair makes one break.
    if (c == '\r' && i + 1 < names.size() && names[i + 1] == '\n') continue;
    if (c == ';' || c == '\n' || c == '\r') {
      FNames.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty()) FNames.push_back(line);
  Changed();
}

bool TCurrencyStyle::FieldDecimals(const AnsiString& fieldName, int& decimals) const {
  // Entries are "Name" or "Name=decimals", the name compared without case, and the first match
  // wins. The decimals default to DecimalNumber and are replaced only by a whole number 0 to 18:
  // "Amount=3" gives 3, while "Amount=3x" or "Amount=20" keep the default.
  if (fieldName.empty()) return false;
  for (const AnsiString& entry : FNames) {
    size_t equals = entry.find('=');
    if (!SameText(entry.substr(0, equals), fieldName)) continue;
    decimals = FDecimalNumber;
    if (equals != AnsiString::npos) {
      const char* text = entry.c_str() + equals + 1;
      char* end = nullptr;
      long value = std::strtol(text, &end, 10);
      if (end != text && *end == '\0' && value >= 0 && value <= 18) decimals = static_cast<int>(value);
    }
    return true;
  }
  return false;
}

void TCurrencyStyle::DrawCell(TCanvas& canvas, const TRect& rect, TField* field, TColor cellColor,
                              int gridLineWidth) {
  int decimals = 0;
  // Only fields named in CurrencyNames are drawn here; all others keep the grid's own drawing.
  if (!FEnabled || !field || !FieldDecimals(field->FieldName(), decimals)) return;
  char* end = nullptr;
  AnsiString source = field->Text();
  double amount = std::strtod(source.c_str(), &end);
  // Text that is not wholly a number counts as 0 for the layout; plain drawing still shows the
  // original text.
  if (end == source.c_str() || *end != '\0') amount = 0;

  // The canvas font and brush are saved here and restored at the end, so the grid's later drawing
  // sees its own.
  TFont keepFont;
  keepFont.Assign(canvas.Font());
  TColor keepBrush = canvas.Brush.Color;
  bool negative = amount < 0;
  canvas.Font()->Assign(negative && FShowNegativeFont ? FNegativeFont.get() : FCurrencyFont.get());

  TDigitGridInput in;
  in.CellWidth = rect.Width();
  in.CellHeight = rect.Height();
  // Digit sizes are measured on the canvas with the chosen font, not taken from the stored widths.
  in.DigitWidth = canvas.TextWidth("0");
  in.DigitHeight = canvas.TextHeight("0");
  in.FixColWidth = FFixColWidth;
  in.DigitalNumber = FDigitalNumber;
  in.GridLineWidth = FGridLineWidth;
  in.Decimals = decimals;
  in.Amount = amount;
  in.ShowNegativeSign = FShowNegativeSign;
  in.HasSymbol = !FCurrencySymbol.empty();
  in.SymbolAligned = FSymbolAligned;
  in.ZeroEmpty = FZeroEmpty;
  in.Layout = FTextLayout;
  TDigitGridLayout layout = LayoutDigitGrid(in);
  // The column count follows the cell; painting must not raise a change
  // (that would repaint for ever), so it is stored quietly.
  if (FFixColWidth && layout.Columns >= FDecimalNumber && layout.Columns <= 18) FDigitalNumber = layout.Columns;

  // With ColorUseGridCellColor the stored Color follows this cell's grid colour.
  if (FUseCellColor) FColor = cellColor;
  canvas.Brush.Color = negative && FShowNegativeColor ? FNegativeColor : FColor;
  canvas.FillRect(rect);
  if (layout.Plain) {
    canvas.DrawText({rect.Left + 2, rect.Top, rect.Right - 2, rect.Bottom}, source, dtRight | dtVCenter | dtSingleLine);
  } else {
    for (const auto& line : layout.Lines) {
      canvas.Brush.Color = line.Kind == dlDecimal ? FDecimalColor : line.Kind == dlKilobit ? FKilobitColor : FGridLineColor;
      // Each line starts gridLineWidth pixels above the cell, over the grid's row line, so
      // separators continue from the row above.
      canvas.FillRect({rect.Left + line.X, rect.Top - gridLineWidth, rect.Left + line.X + FGridLineWidth, rect.Bottom});
    }
    int w = layout.ColumnWidth;
    for (int k = 0; k < layout.Columns; ++k) {
      const AnsiString& cell = layout.Cells[static_cast<size_t>(k)];
      if (cell.empty()) continue;
      int left = rect.Left + layout.ColumnLefts[static_cast<size_t>(k)];
      int width = k == 0 ? w + layout.Extra : w;
      AnsiString shown = cell == "$" ? FCurrencySymbol : cell;
      // The symbol is centred in the plain column width, plus half of Extra in column 0; digits
      // are centred in their full column by the digit width.
      int offset = cell == "$" ? (w - canvas.TextWidth(shown)) / 2 + (k == 0 ? layout.Extra / 2 : 0)
                               : (width - in.DigitWidth) / 2;
      canvas.TextRect({left, rect.Top, left + width, rect.Bottom}, left + offset, rect.Top + layout.TextTop, shown);
    }
  }
  canvas.Brush.Color = keepBrush;
  canvas.Font()->Assign(&keepFont);
}

// ---- TFDBGrid ------------------------------------------------------------------------------

const TClassInfo& TFDBGrid::StaticClassInfo() {
  static const TClassInfo info = TPublish<TFDBGrid>("TFDBGrid", &TwwDBGrid::StaticClassInfo())
      .Object<TCurrencyStyle>("CHNCurrencyFields", "TCurrencyStyle", &TFDBGrid::CHNCurrencyFields, nullptr)
      .Boolean("GrawGridInBlank", &TFDBGrid::GrawGridInBlank, &TFDBGrid::SetGrawGridInBlank)
      .Object<TFDBGridColors>("GridColors", "TFDBGridColors", &TFDBGrid::GridColors, &TFDBGrid::SetGridColors);
  return info;
}

TFDBGrid::TFDBGrid(TComponent* owner)
    : TwwDBGrid(owner),
      FGridColors(std::make_unique<TFDBGridColors>(this)),
      FCurrency(std::make_unique<TCurrencyStyle>(this)) {
  // Either image left empty falls back to the base check box drawing.
  LoadLibraryBitmap(FCheckedImage, "CHECKED");
  LoadLibraryBitmap(FUncheckedImage, "UNCHECKED");
}

TFDBGrid::~TFDBGrid() = default;

void TFDBGrid::SetGrawGridInBlank(bool value) {
  FGrawGridInBlank = value;
  LayoutChanged();
}

void TFDBGrid::LayoutChanged() { InvalidateGrid(); }

void TFDBGrid::DoCalcCellColors(TField* field, TGridDrawState state, bool highlight, TFont* font, TBrush* brush) {
  // Fixed cells keep the base colours.
  if (state == TGridDrawState{gdFixed}) return;
  if (DataSet()) {
    // Records alternate by the parity of PaintingRecNo; FLastRowColor keeps that colour before the
    // focus colour replaces it.
    brush->Color = PaintingRecNo() % 2 == 0 ? FGridColors->EvenRecColor() : FGridColors->OddRecColor();
    FLastRowColor = brush->Color;
    if (PaintingActive()) brush->Color = FGridColors->FocusRecColor();
    font->SetColor(Font()->Color());
  }
  TwwDBGrid::DoCalcCellColors(field, state, highlight, font, brush);
  // Taken after the base class has adjusted the brush; this is the colour the currency drawing may
  // paint under.
  FCellColor = brush->Color;
}

void TFDBGrid::DrawCellAfter(TCanvas& canvas, const TRect& rect, TField* field, TGridDrawState state) {
  TwwDBGrid::DrawCellAfter(canvas, rect, field, state);
  // Runs after the base drawing, so currency cells paint over what the grid drew.
  FCurrency->DrawCell(canvas, rect, field, FCellColor, GridLineWidth());
}

void TFDBGrid::DrawCheckBoxCell(TCanvas& canvas, const TRect& rect, bool checked) {
  const TBitmap& image = checked ? FCheckedImage : FUncheckedImage;
  if (image.Empty()) return TwwDBGrid::DrawCheckBoxCell(canvas, rect, checked);
  canvas.Draw(rect.Left + (rect.Width() - image.Width()) / 2 + 2, rect.Top + (rect.Height() - image.Height()) / 2 + 1,
              image, true);
}

int TFDBGrid::UsedHeight() const {
  int line = Options().Contains(TwwDBGridOption::dgRowLines) ? GridLineWidth() : 0;
  int rows = HasRecords() ? ShownRowCount() : 0;
  // The bottom of the last shown record row, less the row line when row lines show.
  return RowTop(rows) - line;
}

int TFDBGrid::BlankRowCount() const {
  int line = GridLineWidth();
  int count = (ClientHeight() - UsedHeight() - line - FooterHeight()) / (RowHeight() + line) + 1;
  return std::max(0, count);
}

TColor TFDBGrid::BlankRowColor(int k) const {
  // Counted on from the last shown record, so that any repaint rules the
  // same colours whichever rows it painted.
  int last = HasRecords() ? TopRow() + ShownRowCount() - 1 : 0;
  // Example: last 7 and k 1 give 8, so the first blank row takes the even colour.
  return (last + k) % 2 == 0 ? FGridColors->EvenRecColor() : FGridColors->OddRecColor();
}

void TFDBGrid::PaintAfter(TCanvas& canvas) {
  TwwDBGrid::PaintAfter(canvas);
  if (!FGrawGridInBlank) return;
  TBrush keepBrush = canvas.Brush;
  TPen keepPen = canvas.Pen;
  bool rowLines = Options().Contains(TwwDBGridOption::dgRowLines);
  bool colLines = Options().Contains(TwwDBGridOption::dgColLines);
  int line = rowLines ? GridLineWidth() : 0;
  int top = UsedHeight() + line;
  int count = BlankRowCount();
  // Blank rows are numbered from 1, and painting stops at the client bottom even if the count
  // allows more.
  for (int k = 1; k <= count && top < ClientHeight(); ++k) {
    int bottom = top + RowHeight();
    // Indicator and fixed columns look like title cells: title colour, white top and left edges,
    // shadow edges only where grid lines are on.
    auto raised = [&](const TRect& cell) {
      canvas.Brush.Color = TitleColor();
      canvas.FillRect(cell);
      canvas.Pen.Color = clWhite;
      canvas.MoveTo(cell.Left, cell.Bottom - 1);
      canvas.LineTo(cell.Left, cell.Top);
      canvas.LineTo(cell.Right, cell.Top);
      canvas.Pen.Color = clBtnShadow;
      if (rowLines) {
        canvas.MoveTo(cell.Left, cell.Bottom - 1);
        canvas.LineTo(cell.Right, cell.Bottom - 1);
      }
      if (colLines) {
        canvas.MoveTo(cell.Right - 1, cell.Top);
        canvas.LineTo(cell.Right - 1, cell.Bottom);
      }
    };
    if (IndicatorWidth() > 0) raised({0, top, IndicatorWidth(), bottom});
    for (int i = 0; i < ColumnCount(); ++i) {
      int left = ColumnLeft(i);
      if (left < 0) continue;
      TRect cell{left, top, left + ColumnWidth(i), bottom};
      if (i < FixedDataColumns()) {
        raised(cell);
        continue;
      }
      canvas.Brush.Color = BlankRowColor(k);
      canvas.FillRect(cell);
    }
    top = bottom + line;
  }
  canvas.Brush = keepBrush;
  canvas.Pen = keepPen;
}

int TFDBGrid::DataColumnAt(int x) const {
  for (int i = FixedDataColumns(); i < ColumnCount(); ++i) {
    int left = ColumnLeft(i);
    if (left >= 0 && x >= left && x < left + ColumnWidth(i)) return i;
  }
  return -1;
}

void TFDBGrid::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TwwDBGrid::MouseDown(button, shift, x, y);
  // Only the left button, and only while the blank area is drawn.
  if (button == mbLeft && FGrawGridInBlank) AppendFromClick(x, y);
}

void TFDBGrid::AppendFromClick(int x, int y) {
  TDataSet* d = DataSet();
  if (!d) return;
  int firstScrolling = -1, lastRight = -1;
  for (int i = 0; i < ColumnCount(); ++i) {
    int left = ColumnLeft(i);
    if (left < 0) continue;
    if (i >= FixedDataColumns() && firstScrolling < 0) firstScrolling = left;
    lastRight = left + ColumnWidth(i);
  }
  // The click must fall within the scrolling columns horizontally and in the blank area
  // vertically, below the records and above the footer.
  if (firstScrolling < 0 || x < firstScrolling || x >= lastRight) return;
  if (y <= UsedHeight() || y >= ClientHeight() - FooterHeight() - GridLineWidth()) return;
  bool rowSelect = Options().Contains(TwwDBGridOption::dgRowSelect);
  int column = DataColumnAt(x);
  // An untouched new record already at the end is reused and the click only moves the selected
  // column; an untouched insert elsewhere is cancelled before appending.
  if (d->State() == dsInsert && !d->Modified() && !HasUnpostedEdit()) {
    if (d->InsertRecNo() == d->RecordCount() + 1) {
      if (!rowSelect && column >= 0) SetSelectedIndex(column);
      return;
    }
    d->Cancel();
  }
  // Appending also needs a modifiable data set, a grid that is not read-only, editing on and
  // insertion allowed.
  if (!d->CanModify() || ReadOnly() || !Options().Contains(TwwDBGridOption::dgEditing) ||
      !KeyOptions().Contains(TwwDBGridKeyOption::dgAllowInsert))
    return;
  // The open editor is closed before the data set moves to the new record.
  HideEditor(true);
  // A refused post of the current record raises here and nothing is
  // appended; the user stays on that record.
  d->Append();
  if (!rowSelect && column >= 0) SetSelectedIndex(column);
}
