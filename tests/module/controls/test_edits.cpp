// Captioned edits, lookup buttons, attached labels and numbered glyphs.
#include <QWidget>

#include "ControlsForm.h"
#include "SampleForm.h"

namespace {

// Fixture for the edit tests. Its destructor sets the image source back to null, so a
// TFailingImages that a test installs from its own stack is no longer set once that test ends.
class Edits : public ControlsTest {
 protected:
  // A message box took the activation; the form gets it back as when the
  // user returns to it.
  void Reactivate() {
    Form->Widget()->activateWindow();
    // Processing events after activateWindow lets the activation take effect before the next check
    // runs.
    TUiTester::ProcessEvents();
  }
  ~Edits() override { SetImageSource(nullptr); }
};

// One placement case: the side the label goes on, the gap between label and edit, and the expected
// top-left corner of a 36×13 label.
struct TPlacementCase {
  TLabelPosition Position;
  int Spacing;
  TPoint Expected;
};

TEST(CaptionLabelPlace, StandsOnEverySideAndCentresByHalvingTheDifference) {
  // An edit at 94,32, 21 high and 121 wide; a label 36×13.
  TRect edit{94, 32, 94 + 121, 32 + 21};
  // Worked values: on the left, x is 94 − 36 − 4 = 54 and y is centred at 32 + (21 − 13) / 2 = 36.
  // On the right, x is 94 + 121 + 4 = 219. Above, y is 32 − 13 − 4 = 15. Below, y is 32 + 21 + 4 =
  // 57. With a spacing of 40 above, y is 32 − 13 − 40 = −21.
  const TPlacementCase cases[] = {
      {lpLeft, 4, {54, 36}},
      {lpRight, 4, {219, 36}},
      {lpAbove, 4, {94, 15}},
      {lpBelow, 4, {94, 57}},
      {lpAbove, 40, {94, -21}},  // not clamped
  };
  for (const auto& c : cases) {
    // The rectangle is left, top, right, bottom; the last two arguments are the label's width and
    // height.
    TPoint at = CaptionLabelPlace(c.Position, c.Spacing, edit, 36, 13);
    EXPECT_EQ(at.X, c.Expected.X) << c.Position;
    EXPECT_EQ(at.Y, c.Expected.Y) << c.Position;
  }
  // A control 20 high and a label 13 high: 3 below the top (the free label
  // stands 4 below; see the attached-label test).
  EXPECT_EQ(CaptionLabelPlace(lpLeft, 4, {0, 10, 50, 30}, 20, 13).Y, 13);
}

TEST_F(Edits, TheOwnLabelFollowsTheControlAndIsForgottenWhenFreedFirst) {
  TQmDBEdit* edit = Form->edItem;
  TLabel* label = edit->EditLabel();
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->Name(), "EditLabel");
  EXPECT_EQ(label->Owner(), edit);
  EXPECT_EQ(label->FocusControl(), edit);
  edit->SetCaption(Gb("品号"));
  // With the default spacing of 4, the label's right edge stops 4 short of the edit's left edge at
  // 94.
  EXPECT_EQ(label->Left() + label->Width() + 4, 94);
  // A negative spacing does not take, and LabelSpacing still reads 4.
  edit->SetLabelSpacing(-3);
  EXPECT_EQ(edit->LabelSpacing(), 4);
  edit->SetLabelPosition(lpAbove);
  EXPECT_EQ(label->Top(), 32 - label->Height() - 4);
  // Moving the edit carries the label along, so its top follows the new edit top of 80.
  edit->SetBounds(100, 80, 121, 21);
  EXPECT_EQ(label->Top(), 80 - label->Height() - 4);
  edit->SetParent(Form);
  EXPECT_EQ(label->Parent(), Form);
  edit->SetEnabled(false);
  edit->SetVisible(false);
  EXPECT_FALSE(label->Enabled());
  EXPECT_FALSE(label->Visible());
  // Freeing the label before the edit clears the edit's reference to it. Caption then reads empty,
  // because no label is left to hold it.
  label->Free();
  EXPECT_EQ(edit->EditLabel(), nullptr);
  EXPECT_EQ(edit->Caption(), "");
  edit->SetCaption("x");  // nothing to touch
  // Setting bounds with no label must not fail, and the published Caption property, read through
  // RTTI, stays empty.
  edit->SetBounds(0, 0, 50, 21);
  EXPECT_EQ(GetStrProp(edit, "Caption"), "");
}

TEST_F(Edits, TheButtonOfAnEditIsPlacedAndFollows) {
  TQmBtnDBEdit* edit = Form->edName;
  TGSpeedButton* button = edit->Button();
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->Name(), "F2Button");
  EXPECT_EQ(button->GlyphIndex(), 8);
  EXPECT_TRUE(button->Flat());
  // The button sits 2 pixels to the right of the edit and is square, as wide as the edit is high.
  EXPECT_EQ(button->Left(), 94 + edit->Width() + 2);
  EXPECT_EQ(button->Width(), edit->Height());
  // Changing the spacing moves the button at once: it is now 6 to the right of the edit.
  edit->SetButtonSpacing(6);
  EXPECT_EQ(button->Left(), 94 + edit->Width() + 6);
  edit->SetButtonHint(Gb("人员信息查询"));
  EXPECT_EQ(button->Hint(), Gb("人员信息查询"));
  edit->SetGlyphIndex(39);
  EXPECT_EQ(button->GlyphIndex(), 39);
  edit->SetVisible(false);
  EXPECT_FALSE(button->Visible());
  // Once the button is freed, the glyph index and hint setters have nothing to act on, and
  // ButtonHint reads empty.
  button->Free();
  EXPECT_EQ(edit->Button(), nullptr);
  edit->SetGlyphIndex(9);
  EXPECT_EQ(edit->GlyphIndex(), 39);  // nothing to set it on
  EXPECT_EQ(edit->ButtonHint(), "");
}

// Counts how often the OnDialog handler and the OnClick handler are called.
struct TDialogLog {
  int Calls = 0;
  void Dialog(TObject*) { ++Calls; }
  int Clicks = 0;
  void Click(TObject*) { ++Clicks; }
};

TEST_F(Edits, TheEditsButtonSendsTheF2RequestUnlessOnDialogIsAssigned) {
  TQmBtnDBEdit* edit = Form->edName;
  // With no OnDialog assigned, a button click adds a request naming the edit to the form's request
  // list.
  edit->ButtonClick(edit->Button());
  EXPECT_EQ(Form->Requests, (std::vector<std::string>{"edName"}));
  TDialogLog log;
  edit->OnDialog = MakeEvent<&TDialogLog::Dialog>(&log);
  edit->SetEnabled(false);  // cannot take the focus
  // With OnDialog set, the click runs the handler even though the edit is disabled, and no second
  // request is recorded.
  edit->ButtonClick(edit->Button());
  EXPECT_EQ(log.Calls, 1);
  EXPECT_EQ(Form->Requests.size(), 1u);
}

TEST_F(Edits, ALookupButtonAlignsRequestsAndRefusesASecondButtonForTheSameEdit) {
  auto* button = Form->Make<TF2Button>("btnF2", Form, 0, 0);
  auto* second = Form->Make<TF2Button>("btnF2b", Form, 0, 0);
  TEdit* edit = Form->edOther;
  edit->SetParent(Form);
  button->SetF2Control(edit);
  // Binding places the button 2 pixels to the right of the edit, at the edit's top, square with
  // its height, and shows glyph 8.
  EXPECT_EQ(button->Left(), edit->Left() + edit->Width() + 2);
  EXPECT_EQ(button->Top(), edit->Top());
  EXPECT_EQ(button->Width(), edit->Height());
  EXPECT_EQ(button->GlyphIndex(), 8);
  // Re-binding the same button to its edit changes and shows nothing.
  button->SetF2Control(edit);
  EXPECT_TRUE(Tester.Shown().empty());
  // The refusal shows a modal box, so its answer is queued before the call that raises it.
  Tester.AnswerModal(mrOk);
  second->SetF2Control(edit);
  ASSERT_EQ(Tester.Shown().size(), 1u);
  EXPECT_EQ(Tester.Shown()[0].Text, Gb("不能同时有两个 F2Button 指到同一个 Edit."));
  // The refused button stays unbound, and the first button keeps the edit.
  EXPECT_EQ(second->F2Control(), nullptr);
  Reactivate();

  TDialogLog log;
  button->OnClick = MakeEvent<&TDialogLog::Click>(&log);
  // While the edit is enabled, a click runs OnClick and also sends one request for edOther. Once
  // the edit is disabled, OnClick still runs (two clicks counted), but no further request is sent.
  button->Click();
  EXPECT_EQ(Form->Requests, (std::vector<std::string>{"edOther"}));
  edit->SetEnabled(false);
  button->Click();
  EXPECT_EQ(log.Clicks, 2);
  EXPECT_EQ(Form->Requests.size(), 1u);
  // Freeing the edit unbinds the button. The click that follows only has to run without error.
  edit->Free();
  EXPECT_EQ(button->F2Control(), nullptr);
  button->Click();
}

TEST_F(Edits, ReferencesAreBoundOnceWhenLoadingEnds) {
  // While the form is loading, SetF2Control, SetGap and SetFocusControl are held back. EndLoading
  // binds them together, and the gap of 10 is applied to the placement.
  Form->BeginLoading();
  auto* button = Form->Make<TF2Button>("btnLate", Form, 0, 0);
  auto* label = Form->Make<TDBLabel>("lblLate", Form, 0, 0);
  button->SetF2Control(Form->edOther);
  button->SetGap(10);
  label->SetFocusControl(Form->edOther);
  EXPECT_EQ(button->F2Control(), nullptr);
  Form->EndLoading();
  EXPECT_EQ(button->F2Control(), Form->edOther);
  EXPECT_EQ(button->Left(), Form->edOther->Left() + Form->edOther->Width() + 10);
  EXPECT_EQ(label->FocusControl(), Form->edOther);
}

TEST_F(Edits, AnAttachedLabelTakesTheFieldsLabelAndStandsBesideItsControl) {
  Table.Items.FieldByName("NAME")->SetDisplayLabel(Gb("品名"));
  Form->edItem->SetDataSource(&Table.Source);
  Form->edItem->SetDataField("NAME");
  auto* label = Form->Make<TDBLabel>("lblName", Form->pnlHead, 0, 0);
  // Before it is bound, the label shows its own default caption. After SetFocusControl to an edit
  // with a data source and field, it takes the field's DisplayLabel instead.
  EXPECT_EQ(label->Caption(), Gb("挂靠标签"));
  label->SetFocusControl(Form->edItem);
  EXPECT_EQ(label->Caption(), Gb("品名"));
  EXPECT_EQ(label->Left(), 94 - label->Width() - 4);
  // Centring halves each height: control 20 high, label 13 high → 4 below.
  Form->edItem->SetBounds(94, 10, 121, 20);
  label->SetBounds(0, 0, label->Width(), 13);
  label->SetAutoSize(false);
  // The height is set again once AutoSize is off, so the label is 13 high when AlignToControl
  // runs.
  label->SetBounds(0, 0, label->Width(), 13);
  label->AlignToControl();
  // Worked value: 10 + 20 / 2 − 13 / 2 = 10 + 10 − 6 = 14.
  EXPECT_EQ(label->Top(), 14);
  // Above a control near the top it stands at 0.
  Form->edItem->SetTop(5);
  // Placed above, the top would be 5 − 13 − 4 = −12. Here it stays at 0, unlike CaptionLabelPlace,
  // which does not clamp.
  label->SetPos(psTop);
  EXPECT_EQ(label->Top(), 0);
  // A control without DataSource leaves the caption alone.
  label->SetCaption("x");
  Form->edItem->SetDataField("NOSUCH");
  // RefreshCaption with a field name the data set lacks leaves the caption "x" that was set by
  // hand.
  label->RefreshCaption();
  EXPECT_EQ(label->Caption(), "x");
}

// An image library that fails on demand.
class TFailingImages : public TDrawnImages {
 public:
  // Throw makes LoadBmp raise an Exception, and Refuse makes it report failure. When both are
  // false, it loads as the base library does.
  bool Throw = false;
  bool Refuse = false;
  bool LoadBmp(TBitmap& bitmap, int index) override {
    if (Throw) throw Exception("broken");
    if (Refuse) return false;
    return TDrawnImages::LoadBmp(bitmap, index);
  }
};

TEST_F(Edits, GlyphsLoadByNumberAndFailuresKeepTheNumberAsCaption) {
  TFailingImages images;
  SetImageSource(&images);
  auto* button = Form->Make<TGSpeedButton>("btnGlyph", Form, 0, 0);
  // Index 9 loads a bitmap 32 wide that holds two glyphs, and the caption stays empty.
  button->SetGlyphIndex(9);
  EXPECT_EQ(GetStrProp(button, "Caption"), "");
  EXPECT_EQ(button->Glyph()->Width(), 32);
  EXPECT_EQ(button->NumGlyphs(), 2);
  // Index 0 clears the glyph and shows the number itself as the caption.
  button->SetGlyphIndex(0);
  EXPECT_TRUE(button->Glyph()->Empty());
  EXPECT_EQ(GetStrProp(button, "Caption"), "0");
  button->SetGlyphIndex(-5);  // acts as 0: nothing changes
  EXPECT_EQ(button->GlyphIndex(), 0);
  // An index past GetMaxBmpID also leaves an empty glyph and shows its number as the caption.
  button->SetGlyphIndex(GetMaxBmpID() + 1);
  EXPECT_TRUE(button->Glyph()->Empty());
  EXPECT_EQ(GetStrProp(button, "Caption"), std::to_string(GetMaxBmpID() + 1));
  button->SetGlyphIndex(8);
  images.Refuse = true;
  // A refused load keeps the previous bitmap (image 8) but still shows the new number 39 as the
  // caption.
  button->SetGlyphIndex(39);
  EXPECT_EQ(GetStrProp(button, "Caption"), "39");
  EXPECT_FALSE(button->Glyph()->Empty());  // still image 8
  images.Refuse = false;
  images.Throw = true;
  Tester.AnswerModal(mrOk);
  // A load that throws shows one error box, whose answer is queued beforehand, and the index still
  // becomes 47.
  button->SetGlyphIndex(47);
  ASSERT_EQ(Tester.Shown().size(), 1u);
  EXPECT_EQ(Tester.Shown()[0].Text, Gb("读取 BMP 发生错误"));
  EXPECT_EQ(button->GlyphIndex(), 47);
}

}  // namespace
