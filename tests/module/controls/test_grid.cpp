// The framework grid's row colours, ruled empty area, click-to-append and
// digit grid.
#include <QWidget>

#include "ControlsForm.h"
#include "SampleForm.h"

namespace {

// Binds the form's grid to the shared table source, so each test starts with the grid showing
// Table's records.
class Grid : public ControlsTest {
 protected:
  Grid() {
    G = Form->gdItems;
    G->SetDataSource(&Table.Source);
  }

  // Paints the whole grid into a fresh bitmap on every call, so a pixel always reflects the grid's
  // state at the time of the call.
  TColor PixelAt(int x, int y) {
    TBitmap bitmap;
    G->PaintTo(bitmap);
    return bitmap.Pixel(x, y);
  }
  // A pixel inside the data cell of column 1 in visible row r.
  TColor RowColor(int r) { return PixelAt(G->ColumnLeft(1) + 1, G->RowTop(r) + 1); }
  // Presses the left button in column 1, two row heights below UsedHeight, which is inside the
  // empty area under the last shown row.
  void ClickBelowRows() {
    G->MouseDown(mbLeft, {ssLeft}, G->ColumnLeft(1) + 5, G->UsedHeight() + G->RowHeight() * 2);
  }

  TFDBGrid* G;
};

// The RGB forms of the default colours checked below. TColor keeps red in its low byte, so for
// example 15532027 = 236·65536 + 255·256 + 251.
const TColor kOdd = RGB(251, 255, 236), kEven = RGB(206, 249, 231), kFocus = RGB(183, 220, 242);

TEST_F(Grid, RowsAlternateByRecordNumberAndTheCurrentRecordHasItsOwnColour) {
  EXPECT_EQ(G->GridColors()->OddRecColor(), 15532027);
  EXPECT_EQ(G->GridColors()->EvenRecColor(), 15202766);
  EXPECT_EQ(G->GridColors()->FocusRecColor(), 15916215);
  // With record 3 current, row 0 (record 1) is odd, row 1 (record 2) is even and row 2 takes the
  // focus colour.
  Table.Items.SetRecNo(3);
  EXPECT_EQ(RowColor(0), kOdd);
  EXPECT_EQ(RowColor(1), kEven);
  EXPECT_EQ(RowColor(2), kFocus);
  // With record 1 current, the focus colour moves to row 0, and row 2 falls back to the odd
  // colour.
  Table.Items.SetRecNo(1);
  EXPECT_EQ(RowColor(0), kFocus);
  EXPECT_EQ(RowColor(2), kOdd);
}

TEST_F(Grid, TheFormsCellColourHandlerWins) {
  struct TForm1 {
    // Sets every cell's brush to yellow, whatever the row is, so the form's handler overrides the
    // grid's own colours.
    void Calc(TObject*, TField*, TGridDrawState, bool, TFont*, TBrush* brush) { brush->Color = clYellow; }
  } form;
  G->OnCalcCellColors = MakeEvent<&TForm1::Calc>(&form);
  EXPECT_EQ(RowColor(0), clYellow);
  EXPECT_EQ(RowColor(1), clYellow);
}

TEST_F(Grid, TheEmptyAreaIsRuledOnFromTheLastRecordWhicheverIsCurrent) {
  ASSERT_GE(G->BlankRowCount(), 3);
  for (int current : {1, 3}) {
    // The blank rows carry the alternation on from record 3: rows 3, 4 and 5 are even, odd and
    // even, whichever record is current.
    Table.Items.SetRecNo(current);
    EXPECT_EQ(RowColor(3), kEven) << current;
    EXPECT_EQ(RowColor(4), kOdd) << current;
    EXPECT_EQ(RowColor(5), kEven) << current;
  }
  // The fixed columns of a ruled row are title cells.
  EXPECT_EQ(PixelAt(5, G->RowTop(4) + 5), ColorToRGB(G->TitleColor()));
  // With ruling turned off, the blank area is painted in the grid's own Color.
  G->SetGrawGridInBlank(false);
  EXPECT_EQ(RowColor(4), ColorToRGB(G->Color()));
}

TEST_F(Grid, AGridTooLowForARowRulesNone) {
  // A grid with zero height has no blank rows, and painting it must still complete.
  G->SetHeight(0);
  EXPECT_EQ(G->BlankRowCount(), 0);
  TBitmap bitmap;
  G->PaintTo(bitmap);  // paints without a ruled row
}

TEST_F(Grid, AClickBelowTheRowsAppendsOnceAndOnlyWhenInsertingIsAllowed) {
  // The default key options lack dgAllowInsert, so the first click does not leave browse state.
  ClickBelowRows();
  EXPECT_EQ(Table.Items.State(), dsBrowse);  // key options forbid inserting
  G->SetKeyOptions({TwwDBGridKeyOption::dgAllowInsert});
  G->SetReadOnly(true);
  ClickBelowRows();
  EXPECT_EQ(Table.Items.State(), dsBrowse);
  G->SetReadOnly(false);
  // Only with dgAllowInsert set and the grid writable does a click start an insert, after the last
  // of the 3 records.
  ClickBelowRows();
  EXPECT_EQ(Table.Items.State(), dsInsert);
  EXPECT_EQ(Table.Items.InsertRecNo(), 4);
  // A second click while inserting does not start another insert.
  ClickBelowRows();
  EXPECT_EQ(Table.Items.State(), dsInsert);
  Table.Items.Cancel();
  EXPECT_EQ(Table.Items.RecordCount(), 3);
}

// Raises EAbort from BeforePost, so every post is refused.
struct TRefusePost {
  void BeforePost(TDataSet*) { Abort(); }
};

TEST_F(Grid, AClickWhosePostIsRefusedAppendsNothing) {
  G->SetKeyOptions({TwwDBGridKeyOption::dgAllowInsert});
  TRefusePost refuse;
  Table.Items.BeforePost = MakeEvent<&TRefusePost::BeforePost>(&refuse);
  Table.Items.SetRecNo(2);
  Table.Items.Edit();
  Table.Items.FieldByName("NAME")->SetAsString("changed");
  // The click first tries to post the pending edit of record 2. The refusal comes back out as
  // EAbort, and the data set stays in edit on record 2 with nothing appended.
  EXPECT_THROW(ClickBelowRows(), EAbort);
  EXPECT_EQ(Table.Items.State(), dsEdit);
  EXPECT_EQ(Table.Items.RecNo(), 2);
  EXPECT_EQ(Table.Items.RecordCount(), 3);
}

// One digit-grid case: a label for failures, the amount, whether a currency symbol is shown, and
// the expected ten cells from left to right.
struct TDigitCase {
  const char* Name;
  double Amount;
  bool Symbol;
  std::vector<AnsiString> Cells;
};

TEST(DigitGrid, ColumnsAndLinesOfTheTwoExamples) {
  const TDigitCase cases[] = {
      {"1234.5", 1234.5, false, {"", "", "", "", "1", "2", "3", "4", "5", "0"}},
      {"1234.5 with symbol", 1234.5, true, {"", "", "", "$", "1", "2", "3", "4", "5", "0"}},
      {"too wide with symbol", 123456789.12, true, {"$", "#", "#", "#", "#", "#", "#", "#", "#", "#"}},
      {"negative", -12.3, false, {"", "", "", "", "", "-", "1", "2", "3", "0"}},
  };
  // All cases use ten columns and 2 decimals. For example, 1234.5 fills the last six cells with 1
  // 2 3 4 5 0. The symbol takes the cell before the first digit, and the minus sign does the same.
  // When the digits and symbol do not fit, the symbol takes the first cell and every other cell
  // shows "#".
  for (const auto& c : cases) {
    TDigitGridInput in;
    in.FixColWidth = false;
    in.DigitalNumber = 10;
    in.CellWidth = 109;  // ten columns of 10 with nine lines of 1
    in.CellHeight = 18;
    in.DigitWidth = 7;
    in.DigitHeight = 13;
    in.Decimals = 2;
    in.Amount = c.Amount;
    in.HasSymbol = c.Symbol;
    TDigitGridLayout layout = LayoutDigitGrid(in);
    ASSERT_FALSE(layout.Plain) << c.Name;
    EXPECT_EQ(layout.Columns, 10) << c.Name;
    EXPECT_EQ(layout.Cells, c.Cells) << c.Name;
  }
  TDigitGridInput in;
  in.FixColWidth = false;
  in.CellWidth = 112;
  in.DigitWidth = 7;
  TDigitGridLayout layout = LayoutDigitGrid(in);
  // Worked value: ten columns of 10 plus nine lines of 1 need 109. The other 112 − 109 = 3 go to
  // the leftmost column, so column 1 starts at 3 + 10 + 1 = 14.
  EXPECT_EQ(layout.ColumnWidth, 10);
  EXPECT_EQ(layout.Extra, 3);  // the leftmost column is wider
  EXPECT_EQ(layout.ColumnLefts[1], 3 + 11);
  // Lines between columns: red between the units and the tenths (i = 8),
  // green three and six columns left of it.
  ASSERT_EQ(layout.Lines.size(), 9u);
  for (size_t i = 0; i < layout.Lines.size(); ++i) {
    int line = static_cast<int>(i) + 1;
    TDigitLineKind expected = line == 8 ? dlDecimal : (line == 5 || line == 2) ? dlKilobit : dlGrid;
    EXPECT_EQ(layout.Lines[i].Kind, expected) << line;
    EXPECT_EQ(layout.Lines[i].X, 3 + line * 11 - 1);
  }
}

TEST(DigitGrid, CellsThatCannotHoldTheGridShowPlainText) {
  TDigitGridInput narrow;
  narrow.CellWidth = 5;
  narrow.DigitWidth = 7;
  // With FixColWidth left at its default, a cell 5 wide cannot hold even one 7-wide column.
  EXPECT_TRUE(LayoutDigitGrid(narrow).Plain);  // no whole column
  TDigitGridInput fewer = narrow;
  fewer.FixColWidth = false;
  fewer.DigitalNumber = 0;
  fewer.CellWidth = 100;
  EXPECT_TRUE(LayoutDigitGrid(fewer).Plain);  // no column at all
  TDigitGridInput thin = fewer;
  thin.DigitalNumber = 18;
  thin.CellWidth = 60;
  EXPECT_TRUE(LayoutDigitGrid(thin).Plain);  // columns narrower than a digit
  TDigitGridInput noRoom = fewer;
  noRoom.DigitalNumber = 2;
  noRoom.Decimals = 2;
  noRoom.HasSymbol = true;
  noRoom.Amount = 12345;
  EXPECT_TRUE(LayoutDigitGrid(noRoom).Plain);  // a negative count of "#"
  // A zero amount with ZeroEmpty set gives ten empty cells rather than digits.
  TDigitGridInput zero = fewer;
  zero.DigitalNumber = 10;
  zero.ZeroEmpty = true;
  TDigitGridLayout empty = LayoutDigitGrid(zero);
  EXPECT_EQ(empty.Cells, std::vector<AnsiString>(10));
}

// Counts how often the style's OnChange handler is raised.
struct TChanges {
  int Count = 0;
  void Changed(TObject*) { ++Count; }
};

TEST_F(Grid, TheCurrencyStyleKeepsItsRulesAndPaintingRaisesNoChange) {
  TCurrencyStyle* style = G->CHNCurrencyFields();
  EXPECT_FALSE(style->Enabled());
  EXPECT_EQ(style->CurrencyNames(), "\r\n\r\n");
  EXPECT_GT(style->ENGWidth(), 0);
  EXPECT_GT(style->CHNWidth(), 0);
  TChanges changes;
  style->OnChange = MakeEvent<&TChanges::Changed>(&changes);
  // Each setter here refuses an out-of-range value and keeps the old one: DecimalNumber stays 2
  // and DigitalNumber stays 10. After asking for 40, MaxLength reads 18, and none of these calls
  // raises OnChange.
  style->SetDecimalNumber(10);  // not below DigitalNumber
  style->SetDigitalNumber(19);
  style->SetDigitalNumber(1);   // below DecimalNumber
  style->SetMaxLength(40);
  EXPECT_EQ(style->DecimalNumber(), 2);
  EXPECT_EQ(style->DigitalNumber(), 10);
  EXPECT_EQ(style->MaxLength(), 18);
  EXPECT_EQ(changes.Count, 0);
  style->SetShowNegativeColor(true);  // raises only while Value is negative
  style->SetColor(clRed);
  EXPECT_EQ(changes.Count, 0);
  style->SetValue(-3);
  style->SetShowNegativeColor(false);
  // Between them, setting the negative Value and switching ShowNegativeColor off raise two
  // changes.
  EXPECT_EQ(changes.Count, 2);
  EXPECT_EQ(style->Value(), -3);

  // The names are "FIELD=decimals" entries separated by ";". Lookup ignores case ("qty" finds
  // QTY), a value that is not a number gives the default 2, and an empty name finds nothing.
  style->SetCurrencyNames("QTY=0;NAME=x;;");
  int decimals = -1;
  EXPECT_TRUE(style->FieldDecimals("qty", decimals));
  EXPECT_EQ(decimals, 0);
  EXPECT_TRUE(style->FieldDecimals("NAME", decimals));
  EXPECT_EQ(decimals, 2);  // not a number: the default
  EXPECT_FALSE(style->FieldDecimals("", decimals));
  style->SetEnabled(true);
  changes.Count = 0;
  TBitmap bitmap;
  // Painting with the style enabled must leave the change count at 0.
  G->PaintTo(bitmap);
  EXPECT_EQ(changes.Count, 0);
  // The digit grid of QTY: its decimal line is never drawn (no decimals),
  // the last column holds the units digit.
  int right = G->ColumnLeft(4) + G->ColumnWidth(4);
  EXPECT_NE(bitmap.Pixel(right - 2, G->RowTop(0) + 1), RGB(255, 0, 0));
  // An irregular names text of explicit length 12; painting with it only has to complete.
  style->SetCurrencyNames(AnsiString("\x01=\xff;;==;\r\r\n", 12));
  G->PaintTo(bitmap);
}

}  // namespace
