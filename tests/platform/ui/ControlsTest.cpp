// The standard controls' own contracts, each through the same paths the
// user's input takes.
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QWidget>

#include "SampleForm.h"
#include "UiTestSupport.h"
#include "platform/ui/Desktop.h"
#include "platform/ui/Grids.h"
#include "platform/ui/QtBridge.h"

namespace {

// Counts the events a test is interested in.
struct TCounter {
  int Clicks = 0;
  int Changes = 0;
  int Other = 0;
  void Click(TObject*) { ++Clicks; }
  void Change(TObject*) { ++Changes; }
  void Count(TObject*) { ++Other; }
  // This is an OnSelectCell handler that refuses any move into row 2 and allows every other row.
  void RefuseRowTwo(TObject*, int, int row, bool& canSelect) { canSelect = row != 2; }
};

// The fixture shows the sample form and processes events before each test, so its widgets exist
// and can take focus. The destructor frees the form and what it owns.
class UiControls : public UiTest {
 protected:
  UiControls() {
    Form = TForm::Create<TfrmSample>(nullptr);
    Form->Show();
    TUiTester::ProcessEvents();
  }
  ~UiControls() override { Form->Free(); }
  TfrmSample* Form;
  TCounter Counter;
};

TEST_F(UiControls, AnEditLimitsWhatIsTypedInBytesAndKeepsTheBytesItWasGiven) {
  TEdit* edit = Form->edName;
  edit->SetText("");
  edit->SetMaxLength(5);
  TUiTester::ClickToFocus(edit);
  // MaxLength counts bytes in the code page. After "物料A" five bytes are used, so the last two-byte
  // character is dropped whole rather than cut in half.
  TUiTester::Type(Gb("物料A件"));  // 2 + 2 + 1 bytes, then 2 more
  EXPECT_EQ(edit->Text(), Gb("物料A"));
  // Bytes the code page cannot show come back exactly as they were put in.
  AnsiString big5 = WideToAnsi(Utf8ToWide("物料"), 950);
  edit->SetMaxLength(0);
  edit->SetText(big5);
  EXPECT_EQ(edit->Text(), big5);
  // The handler is attached only now, so the earlier SetText calls are not counted.
  edit->OnChange = MakeEvent<&TCounter::Change>(&Counter);
  edit->SetText("abc");
  TUiTester::ClickToFocus(edit);
  TUiTester::Type("d");
  EXPECT_EQ(Counter.Changes, 2);  // the program's change and the user's
  // The user's typing sets Modified.
  EXPECT_TRUE(edit->Modified());
}

TEST_F(UiControls, ACheckBoxAndARadioButtonClickWhenSetAndARadioGroupOnlyWhenChosen) {
  Form->chkValid->OnClick = MakeEvent<&TCounter::Click>(&Counter);
  // Only a real change of state raises OnClick. The first call unchecks the box and clicks once,
  // and the second call changes nothing.
  Form->chkValid->SetChecked(false);
  Form->chkValid->SetChecked(false);
  EXPECT_EQ(Counter.Clicks, 1);
  TUiTester::Click(Form->chkValid);
  EXPECT_TRUE(Form->chkValid->Checked());
  EXPECT_EQ(Counter.Clicks, 2);

  TCounter group;
  Form->rgState->OnClick = MakeEvent<&TCounter::Click>(&group);
  // Setting ItemIndex from code checks the button without raising the group's OnClick. The user's
  // click on a button does raise it.
  Form->rgState->SetItemIndex(0);
  EXPECT_EQ(group.Clicks, 0);
  EXPECT_TRUE(Form->rgState->Buttons(0)->Checked());
  EXPECT_FALSE(Form->rgState->Buttons(1)->Checked());
  TUiTester::Click(Form->rgState->Buttons(2));
  EXPECT_EQ(Form->rgState->ItemIndex(), 2);
  EXPECT_EQ(group.Clicks, 1);
  EXPECT_FALSE(Form->rgState->Buttons(0)->Checked());
  // A radio button's parent is its group.
  EXPECT_EQ(Form->rgState->Buttons(1)->Parent(), Form->rgState);
  // Deleting the chosen item removes its button and leaves no item chosen.
  Form->rgState->Items()->Delete(2);
  EXPECT_EQ(Form->rgState->ButtonCount(), 2);
  EXPECT_EQ(Form->rgState->ItemIndex(), -1);
}

TEST_F(UiControls, AComboKeepsItsItemIndexWhenItsItemsAreReplaced) {
  TComboBox* combo = Form->cboKind;
  combo->SetItemIndex(1);
  combo->OnChange = MakeEvent<&TCounter::Change>(&Counter);
  // The new list still has an index 1, so the choice stays at 1. The one-item list below cannot
  // hold index 1, so it falls back to -1.
  combo->Items()->SetText(Gb("甲\r\n乙\r\n丙"));
  EXPECT_EQ(combo->ItemIndex(), 1);
  EXPECT_EQ(combo->Text(), Gb("乙"));
  combo->Items()->SetText("only");
  EXPECT_EQ(combo->ItemIndex(), -1);
  // A text from the list selects its item; the program's changes are silent.
  combo->Items()->SetText("a\r\nb");
  combo->SetText("b");
  EXPECT_EQ(combo->ItemIndex(), 1);
  combo->SetStyle(csOwnerDrawVariable);  // owner drawing keeps the edit part
  EXPECT_TRUE(static_cast<QComboBox*>(combo->Widget())->isEditable());
  // As a drop-down list the combo is not editable. Its text survives because "b" is one of the
  // items.
  combo->SetStyle(csDropDownList);
  EXPECT_FALSE(static_cast<QComboBox*>(combo->Widget())->isEditable());
  EXPECT_EQ(combo->Text(), "b");
  // None of the program's changes above raise OnChange.
  EXPECT_EQ(Counter.Changes, 0);
}

TEST_F(UiControls, AMemosLinesFollowWhatTheUserTypes) {
  TMemo* memo = Form->Memo1;
  Form->pgHead->SetActivePage(Form->tbsHead2);
  memo->OnChange = MakeEvent<&TCounter::Change>(&Counter);
  memo->Lines()->SetText("one\r\ntwo");
  // CRLF line breaks in Lines become plain line feeds in the widget.
  EXPECT_EQ(static_cast<QPlainTextEdit*>(memo->Widget())->toPlainText(), QString("one\ntwo"));
  // With the cursor at the end, Enter starts a third line instead of splitting "two".
  static_cast<QPlainTextEdit*>(memo->Widget())->moveCursor(QTextCursor::End);
  TUiTester::ClickToFocus(memo);
  TUiTester::Key(VK_RETURN);  // a memo takes Enter itself
  TUiTester::ClickToFocus(memo);
  TUiTester::Type("3");
  ASSERT_EQ(memo->Lines()->Count(), 3);
  EXPECT_EQ(memo->Lines()->Strings(2), "3");
  // Setting the lines, Enter and the typed character each change the text, so there are at least
  // three changes.
  EXPECT_GE(Counter.Changes, 3);
}

TEST_F(UiControls, AStringGridAsksBeforeMovingAndKeepsFixedCellsOutOfReach) {
  auto* grid = new TStringGrid(Form);
  grid->SetParent(Form->tbsHead2);
  grid->SetColCount(4);
  grid->SetRowCount(4);
  // Cells take the column first, then the row. The GBK bytes are stored, and the table widget
  // shows them converted to Unicode.
  grid->SetCells(0, 0, Gb("品名"));
  grid->SetCells(2, 3, "x");
  // A cell outside the grid is ignored when set and reads as empty.
  grid->SetCells(9, 9, "ignored");
  EXPECT_EQ(grid->Cells(2, 3), "x");
  EXPECT_EQ(grid->Cells(9, 9), "");
  EXPECT_EQ(static_cast<QTableWidget*>(grid->Widget())->item(0, 0)->text(), QString::fromUtf8("品名"));
  grid->OnSelectCell = MakeEvent<&TCounter::RefuseRowTwo>(&Counter);
  // The first move is allowed. Row 2 is refused by the handler, and column 0 is fixed, so the
  // cursor stays at column 2, row 1.
  EXPECT_TRUE(grid->MoveTo(2, 1));
  EXPECT_FALSE(grid->MoveTo(2, 2));
  EXPECT_FALSE(grid->MoveTo(0, 1));  // a fixed column
  EXPECT_EQ(grid->Row(), 1);
  EXPECT_EQ(grid->Col(), 2);
  // Inserting a row above moves "x" from row 3 to row 4, and deleting it moves "x" back.
  grid->InsertRow(1);
  EXPECT_EQ(grid->RowCount(), 5);
  EXPECT_EQ(grid->Cells(2, 4), "x");
  grid->DeleteRow(1);
  EXPECT_EQ(grid->Cells(2, 3), "x");
  // By name, as language packages set grids up.
  EXPECT_TRUE(SetPropValue(grid, "Options", Variant("[goEditing,goRowSelect]")));
  EXPECT_TRUE(grid->Options().Contains(TGridOption::goEditing));
}

TEST_F(UiControls, MenuRadioItemsOfAGroupExcludeEachOther) {
  auto* a = new TMenuItem(Form);
  auto* b = new TMenuItem(Form);
  for (TMenuItem* item : {a, b}) {
    item->SetRadioItem(true);
    item->SetGroupIndex(3);
    Form->mnFunc->Add(item);
  }
  a->SetChecked(true);
  // Checking b unchecks a, because both are radio items with group index 3.
  b->SetChecked(true);
  EXPECT_FALSE(a->Checked());
  b->SetAutoCheck(true);
  b->Click();
  EXPECT_TRUE(b->Checked());  // a radio item stays checked when chosen again
  // A doubled ampersand is a literal "&", so only one is kept.
  EXPECT_EQ(StripHotkey(Gb("保存(&&S)")), Gb("保存(&S)"));
  // The numbers expected below fix the numeric codes that shortcuts encode to.
  EXPECT_EQ(ShortCutToText(ShortCut('S', {ssCtrl})), "Ctrl+S");
  EXPECT_EQ(TextToShortCut("ctrl+f1"), 16496);
  EXPECT_EQ(ShortCut(VK_F12, {}), 123);
  EXPECT_EQ(ShortCut('P', {ssCtrl}), 16464);
  // Freeing an item takes its sub-items along and out of the menu.
  Form->mnFunc->Free();
  EXPECT_EQ(Form->FindComponent("miManager"), nullptr);
  EXPECT_EQ(Form->MainMenu->Items()->Count(), 1);
}

TEST_F(UiControls, ImageListsCutStripsAndGlyphsGetTheirDisabledImage) {
  TImageList list(nullptr);
  list.SetWidth(8);
  list.SetHeight(8);
  TBitmap strip;
  // A strip 24 wide with images 8 wide is cut into three images. AddMasked returns the index of
  // the first one. The middle third is painted red, so image 1 is red.
  strip.SetSize(24, 8);
  strip.FillRect(0, 0, 24, 8, clOlive);
  strip.FillRect(8, 0, 16, 8, clRed);
  EXPECT_EQ(list.AddMasked(&strip, clDefault), 0);
  EXPECT_EQ(list.Count(), 3);
  TBitmap second;
  ASSERT_TRUE(list.GetBitmap(1, &second));
  EXPECT_EQ(second.Pixel(4, 4), clRed);
  // With clDefault as the mask, the olive ground counts as transparent and reads back as the
  // button face colour. The ternary yields 0 if GetBitmap fails, so a failure cannot pass as a
  // match.
  EXPECT_EQ(list.GetBitmap(0, &second) ? ColorToRGB(second.Pixel(1, 1)) : 0, ColorToRGB(clBtnFace));

  // A one-image glyph: olive ground, a black dot and a white square.
  TBitmap glyph;
  glyph.SetSize(8, 8);
  glyph.FillRect(0, 0, 8, 8, clOlive);
  glyph.FillRect(2, 2, 6, 6, clWhite);
  glyph.SetPixel(4, 4, clBlack);
  int numGlyphs = 1;
  ASSERT_TRUE(AddDisabledGlyph(glyph, numGlyphs));
  // The disabled image is appended to the right, which doubles the width to 16 and the glyph count
  // to 2.
  EXPECT_EQ(numGlyphs, 2);
  EXPECT_EQ(glyph.Width(), 16);
  EXPECT_EQ(glyph.Pixel(4, 4), clBlack);                          // the first image is unchanged
  EXPECT_EQ(glyph.Pixel(8 + 0, 0), ColorToRGB(clBtnFace));        // transparent → face
  EXPECT_EQ(glyph.Pixel(8 + 4, 4), ColorToRGB(clBtnShadow));      // dark pixel → shadow
  EXPECT_EQ(glyph.Pixel(8 + 2, 2), ColorToRGB(clBtnShadow));      // outline → shadow
  EXPECT_EQ(glyph.Pixel(8 + 3, 3), ColorToRGB(clBtnHighlight));   // the outline's highlight, one down right
  EXPECT_EQ(glyph.Pixel(8 + 6, 6), ColorToRGB(clBtnHighlight));
  EXPECT_EQ(glyph.Pixel(8 + 7, 7), ColorToRGB(clBtnFace));
  EXPECT_FALSE(AddDisabledGlyph(glyph, numGlyphs));               // only once
  Form->SpeedButton1->SetGlyph(&glyph);
  Form->SpeedButton1->SetNumGlyphs(numGlyphs);
  EXPECT_EQ(Form->SpeedButton1->NumGlyphs(), 2);
}

TEST_F(UiControls, FormEventsForActivationResizeAndPaint) {
  auto* form = TForm::Create<TForm>(nullptr);
  // The counters are reused: Other counts activations, Changes counts resizes and Clicks counts
  // paints.
  form->OnActivate = MakeEvent<&TCounter::Count>(&Counter);
  form->OnResize = MakeEvent<&TCounter::Change>(&Counter);
  form->OnPaint = MakeEvent<&TCounter::Click>(&Counter);
  form->Show();
  TUiTester::ProcessEvents();
  EXPECT_TRUE(form->Active());
  EXPECT_EQ(Counter.Other, 1);
  form->SetWidth(form->Width() + 20);
  TUiTester::ProcessEvents();
  EXPECT_EQ(Counter.Changes, 1);
  // Taking the screenshot paints the form, which is what makes Clicks at least 1.
  EXPECT_TRUE(TUiTester::SaveScreenshot(form, VEL_UI_SCREENSHOT_DIR "/plain_form.png"));
  EXPECT_GE(Counter.Clicks, 1);
  form->SetWindowState(wsMinimized);
  EXPECT_EQ(form->WindowState(), wsMinimized);
  form->SetWindowState(wsNormal);
  EXPECT_EQ(form->WindowState(), wsNormal);
  form->Free();
}

TEST_F(UiControls, HintsClipboardAndShellOpenUseTheirCodePages) {
  THintWindow hint(nullptr);
  hint.Font()->SetCharset(CHINESEBIG5_CHARSET);
  // The Big5 bytes are read through the font's charset, so the label shows the right Unicode text.
  hint.ActivateHint(10, 10, WideToAnsi(Utf8ToWide("新增"), 950));
  EXPECT_TRUE(hint.Showing());
  EXPECT_EQ(static_cast<QLabel*>(hint.Widget())->text(), QString::fromUtf8("新增"));
  hint.ReleaseHint();
  EXPECT_FALSE(hint.Showing());
  // ShortHint keeps the part before "|".
  EXPECT_EQ(ShortHint("short|long"), "short");

  Application->SetHintPause(100);
  Application->SetHintHidePause(500000);
  // A value set through the setter reads back the same by property name.
  EXPECT_EQ(GetPropValue(Application, "HintHidePause").AsInteger(), 500000);

  SetSystemCodePage(936);
  Clipboard().SetAsText(Gb("品名"));
  EXPECT_EQ(Clipboard().AsText(), Gb("品名"));

  std::vector<AnsiString> opened;
  // The handler is swapped in and the previous one is restored afterwards. ShellOpen("") returns
  // false without reaching the handler, so only one target is recorded.
  TShellOpenHandler previous = SetShellOpenHandler([&](const AnsiString& target) {
    opened.push_back(target);
    return true;
  });
  EXPECT_TRUE(ShellOpen("/tmp/export.xls"));
  EXPECT_FALSE(ShellOpen(""));
  SetShellOpenHandler(previous);
  EXPECT_EQ(opened, (std::vector<AnsiString>{"/tmp/export.xls"}));
}

}  // namespace
