// TFDBGrid: the framework's data grid. On top of the grid package's grid it
// paints rows in alternating colours with a third for the current record,
// rules the empty area below the last record in the same colours, appends a
// record when that area is clicked, draws check-box cells with the image
// library's bitmaps and can show money fields as an accounting digit grid.
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/wwDBGrid.h"

class TFDBGrid;

// The row colours; every change re-lays-out and repaints the grid.
class TFDBGridColors : public TPersistent {
  VEL_PUBLISHED
 public:
  explicit TFDBGridColors(TFDBGrid* grid) : FGrid(grid) {}
  TColor OddRecColor() const { return FOdd; }
  void SetOddRecColor(TColor color) { Change(FOdd, color); }
  TColor EvenRecColor() const { return FEven; }
  void SetEvenRecColor(TColor color) { Change(FEven, color); }
  TColor FocusRecColor() const { return FFocus; }
  void SetFocusRecColor(TColor color) { Change(FFocus, color); }
  void Assign(TPersistent* source) override;

 private:
  void Change(TColor& slot, TColor color);
  TFDBGrid* FGrid;
  TColor FOdd = RGB(251, 255, 236);
  TColor FEven = RGB(206, 249, 231);
  TColor FFocus = RGB(183, 220, 242);
};

enum TCurrencyLayout { clTop, clCenter, clBottom };
extern const TEnumInfo CurrencyLayoutInfo;

// What one digit-grid cell shows, worked out without painting.
struct TDigitGridInput {
  int CellWidth = 0;
  int CellHeight = 0;
  int DigitWidth = 0;   // width of "0" in the font used
  int DigitHeight = 0;  // height of "0"
  bool FixColWidth = true;
  int DigitalNumber = 10;
  int GridLineWidth = 1;
  int Decimals = 2;
  double Amount = 0;
  bool ShowNegativeSign = true;
  bool HasSymbol = false;
  bool SymbolAligned = false;
  bool ZeroEmpty = false;
  TCurrencyLayout Layout = clCenter;
};

enum TDigitLineKind { dlGrid, dlDecimal, dlKilobit };

struct TDigitGridLayout {
  // The cell cannot hold a digit grid (no column, columns narrower than a
  // digit, no room for the "#" marks): the plain text is drawn instead.
  bool Plain = false;
  bool Negative = false;
  int Columns = 0;
  int ColumnWidth = 0;
  int Extra = 0;  // pixels the leftmost column is wider
  // Per column (from the left): its left edge relative to the cell, and
  // what it shows: "" blank, "$" the symbol, or one character.
  std::vector<int> ColumnLefts;
  std::vector<AnsiString> Cells;
  struct TLine {
    int X;  // relative to the cell
    TDigitLineKind Kind;
  };
  std::vector<TLine> Lines;
  int TextTop = 0;  // relative to the cell
};

TDigitGridLayout LayoutDigitGrid(const TDigitGridInput& input);

// The accounting digit-grid display of money fields.
class TCurrencyStyle : public TPersistent {
  VEL_PUBLISHED
 public:
  explicit TCurrencyStyle(TFDBGrid* grid);
  ~TCurrencyStyle() override;

  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool value) { Set(FEnabled, value); }
  bool FixColWidth() const { return FFixColWidth; }
  void SetFixColWidth(bool value) { Set(FFixColWidth, value); }
  // Assigning resets the style to plain.
  TFont* CurrencyFont() const { return FCurrencyFont.get(); }
  void SetCurrencyFont(TFont* font);
  int CHNWidth() const { return FCHNWidth; }
  int ENGWidth() const { return FENGWidth; }
  int CHNHeight() const { return FCHNHeight; }
  int ENGHeight() const { return FENGHeight; }
  const AnsiString& CurrencySymbol() const { return FCurrencySymbol; }
  void SetCurrencySymbol(const AnsiString& value) { Set(FCurrencySymbol, value); }
  bool CurrencySymbolAligned() const { return FSymbolAligned; }
  void SetCurrencySymbolAligned(bool value) { Set(FSymbolAligned, value); }
  // 0 ≤ n < DigitalNumber; other values are ignored.
  int DecimalNumber() const { return FDecimalNumber; }
  void SetDecimalNumber(int value);
  TColor DecimalSeparatorColor() const { return FDecimalColor; }
  void SetDecimalSeparatorColor(TColor value) { Set(FDecimalColor, value); }
  // DecimalNumber ≤ n ≤ 18; other values are ignored.
  int DigitalNumber() const { return FDigitalNumber; }
  void SetDigitalNumber(int value);
  TColor GridLineColor() const { return FGridLineColor; }
  void SetGridLineColor(TColor value) { Set(FGridLineColor, value); }
  int GridLineWidth() const { return FGridLineWidth; }
  void SetGridLineWidth(int value) { Set(FGridLineWidth, value); }
  TColor KilobitSeparatorColor() const { return FKilobitColor; }
  void SetKilobitSeparatorColor(TColor value) { Set(FKilobitColor, value); }
  // 0–18, stored only; raises no change.
  int MaxLength() const { return FMaxLength; }
  void SetMaxLength(int value);
  // The negative-amount settings raise the change only while Value is
  // negative.
  TColor NegativeColor() const { return FNegativeColor; }
  void SetNegativeColor(TColor value) { SetNegative(FNegativeColor, value); }
  TFont* NegativeFont() const { return FNegativeFont.get(); }
  void SetNegativeFont(TFont* font);
  bool ShowNegativeColor() const { return FShowNegativeColor; }
  void SetShowNegativeColor(bool value) { SetNegative(FShowNegativeColor, value); }
  bool ShowNegativeFont() const { return FShowNegativeFont; }
  void SetShowNegativeFont(bool value) { SetNegative(FShowNegativeFont, value); }
  bool ShowNegativeSign() const { return FShowNegativeSign; }
  void SetShowNegativeSign(bool value) { SetNegative(FShowNegativeSign, value); }
  TCurrencyLayout TextLayout() const { return FTextLayout; }
  void SetTextLayout(TCurrencyLayout value) { Set(FTextLayout, value); }
  // Kept as magnitude and sign.
  double Value() const { return FNegative ? -FMagnitude : FMagnitude; }
  void SetValue(double value);
  // Raises no change.
  TColor Color() const { return FColor; }
  void SetColor(TColor value) { FColor = value; }
  bool ColorUseGridCellColor() const { return FUseCellColor; }
  void SetColorUseGridCellColor(bool value) { Set(FUseCellColor, value); }
  bool ZeroEmpty() const { return FZeroEmpty; }
  void SetZeroEmpty(bool value) { Set(FZeroEmpty, value); }
  // Entries "FIELD" or "FIELD=decimals", one a line; every ";" becomes a
  // line break.
  AnsiString CurrencyNames() const;
  void SetCurrencyNames(const AnsiString& names);
  // The decimals a field is shown with, or false when it is not listed.
  bool FieldDecimals(const AnsiString& fieldName, int& decimals) const;

  TNotifyEvent OnChange;

  // Draws a listed field's cell as a digit grid over what the grid drew.
  void DrawCell(TCanvas& canvas, const TRect& rect, TField* field, TColor cellColor, int gridLineWidth);

 private:
  template <typename T>
  void Set(T& slot, const T& value) {
    slot = value;
    Changed();
  }
  template <typename T>
  void SetNegative(T& slot, const T& value) {
    slot = value;
    if (Value() < 0) Changed();
  }
  void Changed();
  void Measure();

  TFDBGrid* FGrid;
  bool FEnabled = false;
  bool FFixColWidth = true;
  std::unique_ptr<TFont> FCurrencyFont;
  int FCHNWidth = 0, FENGWidth = 0, FCHNHeight = 0, FENGHeight = 0;
  AnsiString FCurrencySymbol;
  bool FSymbolAligned = false;
  int FDecimalNumber = 2;
  TColor FDecimalColor = RGB(255, 0, 0);
  int FDigitalNumber = 10;
  TColor FGridLineColor = RGB(192, 192, 192);
  int FGridLineWidth = 1;
  TColor FKilobitColor = RGB(0, 128, 0);
  int FMaxLength = 18;
  TColor FNegativeColor = RGB(255, 0, 0);
  std::unique_ptr<TFont> FNegativeFont;
  bool FShowNegativeColor = false;
  bool FShowNegativeFont = false;
  bool FShowNegativeSign = true;
  TCurrencyLayout FTextLayout = clCenter;
  double FMagnitude = 0;
  bool FNegative = false;
  TColor FColor = clWhite;
  bool FUseCellColor = true;
  bool FZeroEmpty = false;
  std::vector<AnsiString> FNames;
};

class TFDBGrid : public TwwDBGrid {
  VEL_PUBLISHED
 public:
  explicit TFDBGrid(TComponent* owner);
  ~TFDBGrid() override;

  TFDBGridColors* GridColors() const { return FGridColors.get(); }
  void SetGridColors(TFDBGridColors* colors) { FGridColors->Assign(colors); }
  TCurrencyStyle* CHNCurrencyFields() const { return FCurrency.get(); }
  bool GrawGridInBlank() const { return FGrawGridInBlank; }
  void SetGrawGridInBlank(bool value);

  // The height the title row and the shown rows take (their lines
  // included), where the ruled area starts.
  int UsedHeight() const;
  // Ruled rows below the records; never negative.
  int BlankRowCount() const;
  // The colour of the ruled row k (from 1) below the last shown record.
  TColor BlankRowColor(int k) const;

  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  // Re-lays-out and repaints after a colour or setting changed.
  void LayoutChanged();

 protected:
  void DoCalcCellColors(TField* field, TGridDrawState state, bool highlight, TFont* font, TBrush* brush) override;
  void DrawCellAfter(TCanvas& canvas, const TRect& rect, TField* field, TGridDrawState state) override;
  void DrawCheckBoxCell(TCanvas& canvas, const TRect& rect, bool checked) override;
  void PaintAfter(TCanvas& canvas) override;

 private:
  void AppendFromClick(int x, int y);
  int DataColumnAt(int x) const;

  std::unique_ptr<TFDBGridColors> FGridColors;
  std::unique_ptr<TCurrencyStyle> FCurrency;
  bool FGrawGridInBlank = true;
  TBitmap FCheckedImage;
  TBitmap FUncheckedImage;
  TColor FLastRowColor = clBlack;
  TColor FCellColor = clWhite;  // the colour the grid chose for the cell being drawn
};
