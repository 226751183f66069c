// Check boxes, the data check box, the check list, radio buttons and the
// page control's own tabs.
#include <QWidget>

#include "ControlsForm.h"
#include "SampleForm.h"
#include "module/controls/ChkList.h"
#include "module/controls/ExtPage.h"
#include "module/controls/FDbChkBox.h"
#include "module/controls/QMCheckBox.h"
#include "module/controls/QmRadioButton.h"

namespace {

// Records events by name. Refuse counts each validation it sees and then aborts, so the field
// keeps its old value.
struct TLog {
  std::vector<std::string> Entries;
  void Click(TObject*) { Entries.push_back("click"); }
  void Check(TObject*, int index) { Entries.push_back("check " + std::to_string(index)); }
  int Refusals = 0;
  void Refuse(TField*) {
    ++Refusals;
    Abort();
  }
  void DrawTab(TPageControl*, int tab, const TRect&, bool active) {
    Entries.push_back("tab " + std::to_string(tab) + (active ? " active" : ""));
  }
};

// The fixture uses a table of four rows.
class Checks : public ControlsTest {
 protected:
  Checks() : ControlsTest(4) {}
  TLog Log;
};

// The defaults are width 97, right alignment and one glyph. With AllowGrayed, each Click steps
// unchecked, grayed, checked, then unchecked again and fires OnClick, while SetState fires
// nothing.
TEST_F(Checks, ABitCheckBoxCyclesThroughGrayedAndClicksAfterToggling) {
  auto* box = Form->Make<TBitCheckBox>("chkBody", Form, 10, 400);
  EXPECT_EQ(box->Width(), 97);
  EXPECT_EQ(box->Alignment(), taRight);
  EXPECT_EQ(box->CheckedNumGlyphs(), 1);
  box->SetAllowGrayed(true);
  box->OnClick = MakeEvent<&TLog::Click>(&Log);
  std::vector<TCheckBoxState> seen;
  for (int i = 0; i < 3; ++i) {
    box->Click();
    seen.push_back(box->State());
  }
  EXPECT_EQ(seen, (std::vector<TCheckBoxState>{cbGrayed, cbChecked, cbUnchecked}));
  EXPECT_EQ(Log.Entries.size(), 3u);
  EXPECT_TRUE(box->Focused());
  box->SetState(cbChecked);  // raises nothing
  EXPECT_EQ(Log.Entries.size(), 3u);
  TUiTester::ClickToFocus(box);
  // Both the space key and a typed space toggle the box and fire OnClick. This raises the log from
  // 3 to 5.
  TUiTester::Key(VK_SPACE);
  TUiTester::ClickToFocus(box);
  TUiTester::Type(" ");
  EXPECT_EQ(box->State(), cbGrayed);  // two clicks: checked → unchecked → grayed
  box->SetCaption("&Body");
  // The "&" marks b as the accelerator, and matching it is case-insensitive. The accelerator moves
  // the box from grayed to checked.
  EXPECT_TRUE(box->Accelerate('b'));
  EXPECT_FALSE(box->Accelerate('x'));
  EXPECT_EQ(box->State(), cbChecked);
  EXPECT_EQ(Log.Entries.size(), 5u);  // the accelerator toggles without a click
  // A strip two frames wide counts two frames.
  TBitmap strip;
  strip.SetSize(26, 13);
  // The number of frames is the strip's width divided by its height, so 26 / 13 = 2. An explicit
  // count of 5 does not override it, and passing a null glyph restores the default 14-pixel glyph.
  box->SetCheckedGlyph(&strip);
  EXPECT_EQ(box->CheckedNumGlyphs(), 2);
  box->SetCheckedNumGlyphs(5);
  EXPECT_EQ(box->CheckedNumGlyphs(), 2);
  box->SetCheckedGlyph(nullptr);
  EXPECT_EQ(box->CheckedGlyph()->Width(), 14);
}

struct TStateCase {
  const char* Text;  // nullptr: null
  const char* ValueChecked;
  TCheckBoxState Expected;
};

// Matching against the value lists ignores case, so "y" checks against "Y". ValueChecked may list
// several texts separated by ";". A value in neither list shows grayed, while a null field shows
// unchecked.
TEST_F(Checks, ADataCheckBoxShowsTheFieldByItsValueLists) {
  auto* box = Form->Make<TFDbCheckBox>("ckbValue", Form, 10, 400);
  box->SetDataSource(&Table.Source);
  box->SetDataField("OK");
  const TStateCase cases[] = {
      {"y", "Y", cbChecked}, {"N", "Y", cbUnchecked}, {"X", "Y", cbGrayed}, {nullptr, "Y", cbUnchecked},
      {"1", "Y;1", cbChecked},
  };
  for (const auto& c : cases) {
    box->SetValueChecked(c.ValueChecked);
    Table.Items.Edit();
    if (c.Text) {
      Table.Items.FieldByName("OK")->SetAsString(c.Text);
    } else {
      Table.Items.FieldByName("OK")->Clear();
    }
    Table.Items.Post();
    EXPECT_EQ(box->State(), c.Expected) << (c.Text ? c.Text : "null");
  }
  // Checking writes the first accepted text.
  Table.Items.Edit();
  Table.Items.FieldByName("OK")->SetAsString("N");
  Table.Items.Post();
  box->Click();
  EXPECT_EQ(box->State(), cbChecked);
  // The clicked state is written to the field only when focus leaves the box, and it writes "Y",
  // the first accepted text.
  Form->edOther->SetFocus();
  TUiTester::ProcessEvents();
  EXPECT_EQ(Table.Items.FieldByName("OK")->AsString(), "Y");
  EXPECT_EQ(box->Caption(), "");
  box->SetAutoCaption(true);
  EXPECT_EQ(box->Caption(), "OK");  // the field's label
  // Without a field nothing toggles.
  box->SetDataField("NOSUCH");
  box->Click();
  EXPECT_EQ(box->State(), cbUnchecked);
}

TEST_F(Checks, ARefusedWriteOnLeavingKeepsTheFocusInTheDataCheckBox) {
  auto* box = Form->Make<TFDbCheckBox>("ckbValue", Form, 10, 400);
  box->SetDataSource(&Table.Source);
  box->SetDataField("OK");
  Table.Items.FieldByName("OK")->OnValidate = MakeEvent<&TLog::Refuse>(&Log);
  // Record 2 holds N, so the click asks to write the checked value, and the validation refuses it.
  Table.Items.SetRecNo(2);  // holds N
  box->Click();
  EXPECT_TRUE(box->Focused());
  TUiTester::ClickToFocus(box);
  TUiTester::Key(VK_TAB);
  TUiTester::ProcessEvents();
  EXPECT_EQ(Log.Refusals, 1);
  EXPECT_TRUE(box->Focused());
  EXPECT_EQ(box->State(), cbChecked);  // the user's choice, left for mending
  EXPECT_EQ(Table.Items.FieldByName("OK")->AsString(), "N");
  // A read-only dataset toggles nothing.
  Table.Items.Cancel();
  Table.Items.SetReadOnly(true);
  box->Click();
  EXPECT_EQ(box->State(), cbUnchecked);
}

TEST_F(Checks, ACheckListTogglesByMarkBoxOrSpaceAndReportsEverySetting) {
  auto* list = Form->Make<TFCheckListBox>("ListBox2", Form, 10, 400);
  list->SetBounds(10, 400, 200, 120);
  list->Items()->SetText("MB001\r\nMB002\r\nMB003");
  list->OnCheck = MakeEvent<&TLog::Check>(&Log);
  // The box size is capped at the item height of 24, which is why setting 40 gives 24.
  EXPECT_EQ(list->ItemHeight(), 24);
  list->SetBoxSize(40);
  EXPECT_EQ(list->BoxSize(), 24);
  list->SetBoxSize(18);
  TRect box = list->MarkBox(1);
  // A press on the item text leaves the item unchanged; only a press inside the mark box toggles
  // it.
  list->MouseDown(mbLeft, {ssLeft}, box.Right + 30, box.Top + 2);  // the text
  EXPECT_FALSE(list->Checked(1));
  list->MouseDown(mbLeft, {ssLeft}, box.Left + 2, box.Top + 2);
  EXPECT_TRUE(list->Checked(1));
  list->SetItemIndex(2);
  list->SetFocus();
  TUiTester::ProcessEvents();
  TUiTester::ClickToFocus(list);
  TUiTester::Key(VK_SPACE);
  EXPECT_TRUE(list->Checked(2));
  // OnCheck fires on every SetChecked call, even when the state does not change. An index past the
  // end reads as unchecked.
  list->SetChecked(2, true);  // unchanged, reported all the same
  EXPECT_EQ(Log.Entries, (std::vector<std::string>{"check 1", "check 2", "check 2"}));
  EXPECT_FALSE(list->Checked(7));
  TCheckMark mark{};
  ASSERT_TRUE(CheckMarkOf(1, true, mark));
  EXPECT_EQ(mark.SymbolCode, 0xFE);
  EXPECT_TRUE(mark.Red);
  ASSERT_TRUE(CheckMarkOf(4, true, mark));
  EXPECT_EQ(mark.SymbolCode, 0xEA);
  // Style 0 has no check mark, so CheckMarkOf reports false.
  EXPECT_FALSE(CheckMarkOf(0, true, mark));
}

TEST_F(Checks, RadioButtonsOfOneParentAreExclusiveAndOnlyTheCheckedOneIsATabStop) {
  auto* up = Form->Make<TQmRadioButton>("rbUp", Form->pnlHead, 10, 120);
  auto* down = Form->Make<TQmRadioButton>("rbDown", Form->pnlHead, 130, 120);
  EXPECT_EQ(up->Width(), 113);
  up->OnClick = MakeEvent<&TLog::Click>(&Log);
  // TabStop follows Checked. Checking one button clears its sibling under the same panel.
  up->SetChecked(true);
  EXPECT_TRUE(up->TabStop());
  EXPECT_FALSE(down->TabStop());
  down->SetChecked(true);
  EXPECT_FALSE(up->Checked());
  EXPECT_FALSE(up->TabStop());
  EXPECT_TRUE(down->TabStop());
  // With clicks disabled, checking fires no OnClick, so the log keeps its single entry.
  up->SetClicksDisabled(true);
  up->SetChecked(true);
  EXPECT_EQ(Log.Entries.size(), 1u);
  // The mark width rises in steps with the point size: 8 gives 17, 80 gives 39 and 81 gives 44. A
  // size of 0 is also answered with 44.
  const std::pair<int, int> marks[] = {{8, 17}, {9, 19}, {17, 20}, {43, 29}, {80, 39}, {81, 44}, {0, 44}};
  for (auto [points, width] : marks) EXPECT_EQ(MarkWidthForFontSize(points), width) << points;
  auto* check = Form->Make<TQMCheckBox>("chkCase", Form, 10, 140);
  EXPECT_EQ(check->Alignment(), taRight);
}

class Pages : public Checks {
 protected:
  // Adds a page control holding three sheets captioned A, B and C.
  Pages() {
    Page = Form->Make<TExtPageControl>("pgHead", Form, 0, 380);
    Page->SetBounds(0, 380, 400, 200);
    for (const char* caption : {"A", "B", "C"}) {
      auto* sheet = new TTabSheet(Form);
      sheet->SetPageControl(Page);
      sheet->SetCaption(caption);
    }
  }
  TExtPageControl* Page;
};

TEST_F(Pages, OwnTabsCountVisibleTabsOnlyAndOnDrawTabReplacesTheDrawing) {
  // With sheet A's tab hidden, tabs are counted among the visible ones only, so tab 0 is B and tab
  // 1 is C.
  Page->Pages(0)->SetTabVisible(false);
  Page->SetOwnerDraw(true);
  TBitmap bitmap;
  bitmap.SetSize(80, 20);
  {
    TCanvas canvas(bitmap);
    Page->DrawTabDefault(canvas, 1, {0, 0, 80, 20}, false);
  }
  EXPECT_EQ(bitmap.Pixel(1, 1), ColorToRGB(clInactiveCaption));
  // Tab 1 is C's; drawing it leaves caption-coloured pixels in the middle.
  EXPECT_EQ(Page->PageOfTab(1)->Caption(), "C");
  {
    TCanvas canvas(bitmap);
    // The active tab is painted inset by two pixels, so pixel (1,1) keeps the colour left by the
    // earlier inactive drawing.
    Page->DrawTabDefault(canvas, 0, {0, 0, 80, 20}, true);
  }
  // Shrunk by 2: the edge keeps what was there.
  EXPECT_EQ(bitmap.Pixel(1, 1), ColorToRGB(clInactiveCaption));
  EXPECT_EQ(bitmap.Pixel(3, 3), ColorToRGB(clActiveCaption));
  Page->OnDrawTab = MakeEvent<&TLog::DrawTab>(&Log);
  // Once OnDrawTab is set, it receives each visible tab instead of the default drawing, and C's
  // tab, now index 1, is reported as active.
  Page->SetActivePageIndex(2);
  Page->Widget()->repaint();
  TUiTester::ProcessEvents();
  EXPECT_TRUE(Contains(Log.Entries, "tab 1 active"));
  EXPECT_TRUE(Contains(Log.Entries, "tab 0"));
}

TEST_F(Pages, PageEndControlsAreTheLastUsableInputControlOfEachPage) {
  auto* a1 = Form->Make<TEdit>("edA1", Page->Pages(0), 0, 0);
  auto* a2 = Form->Make<TEdit>("edA2", Page->Pages(0), 0, 30);
  Form->Make<TButton>("btnA", Page->Pages(0), 0, 60);
  auto* b1 = Form->Make<TEdit>("edB1", Page->Pages(1), 0, 0);
  auto* b2 = Form->Make<TEdit>("edB2", Page->Pages(1), 0, 30);
  b2->SetEnabled(false);
  Form->Make<TLabel>("lblC", Page->Pages(2), 0, 0);
  // Each page gives its last enabled, visible input control that is a tab stop, or null when it
  // has none. Buttons and labels do not count, and disabled b2 is skipped in favour of b1.
  // LastInputControl is the last non-null entry.
  std::vector<TWinControl*> ends = Page->PageEndControls();
  EXPECT_EQ(ends, (std::vector<TWinControl*>{a2, b1, nullptr}));
  EXPECT_EQ(Page->LastInputControl(), b1);
  a2->SetTabStop(false);
  b1->SetVisible(false);
  // Once a2 is no longer a tab stop, a1 ends page A. Hiding b1 leaves page B without an input
  // control.
  EXPECT_EQ(Page->PageEndControls(), (std::vector<TWinControl*>{a1, nullptr, nullptr}));
  EXPECT_EQ(Page->LastInputControl(), a1);
}

}  // namespace
