// The framework's controls on one form, once with simplified-Chinese texts
// through a 936 character set and once with the same texts as Big5 through
// a 950 character set; both screenshots stay in the build folder.
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <string_view>
#include <utility>

#include "ControlsForm.h"
#include "module/controls/BtChkBox.h"
#include "module/controls/ChkList.h"
#include "module/controls/ExtPage.h"
#include "module/controls/QmRadioButton.h"
#include "platform/sys/CodePages.h"

namespace {

// The simplified texts, and their traditional forms for Big5.
const std::pair<const char*, const char*> kTraditional[] = {
    {"品号", "品號"}, {"核准状况", "核准狀況"}, {"主供应", "主供應"}, {"品号信息查询", "品號信息查詢"},
    {"总信息笔数限制", "總信息筆數限制"}, {"螺丝 M3", "螺絲 M3"}, {"垫片 5mm", "墊片 5mm"},
    {"弹簧 A型", "彈簧 A型"}, {"未选", "未選"}, {"已选", "已選"}, {"不确定", "不確定"},
    {"基本资料", "基本資料"}, {"浏览", "瀏覽"}, {"已核准\t1\r\n未核准\t2", "已核准\t1\r\n未核准\t2"},
    {"品号\r\n品名\r\n核准日期", "品號\r\n品名\r\n核准日期"},
};

// Holds the code page that one screenshot run is encoded in.
struct TShowcase {
  unsigned CodePage;
  // For code page 950, swaps a simplified text for its traditional form from kTraditional. Texts
  // missing from the table pass through unchanged. The result is then converted from UTF-8 through
  // wide text into the code page.
  AnsiString T(const char* utf8) const {
    if (CodePage == 950) {
      for (const auto& [simplified, traditional] : kTraditional) {
        if (std::string_view(simplified) == utf8) utf8 = traditional;
      }
    }
    AnsiString text = WideToAnsi(Utf8ToWide(utf8), CodePage);
    // None of the source texts contains "?", so a question mark here fails the test and points at
    // the text that did not convert.
    EXPECT_EQ(text.find('?'), AnsiString::npos) << utf8;
    return text;
  }
};

// Builds its own form and data rather than using ControlsTest's, because every text has to be
// encoded in the code page of the run.
class Screenshots : public UiTest {
 protected:
  void Shoot(const TShowcase& s, const char* path) {
    TClientDataSet items;
    items.FieldDefs().Add("MB001", ftString, 20);
    items.FieldDefs().Add("MB002", ftString, 30);
    items.FieldDefs().Add("MB025", ftString, 1);
    items.FieldDefs().Add("MH010", ftString, 1);
    items.CreateDataSet();
    const char* names[] = {"螺丝 M3", "垫片 5mm", "弹簧 A型"};
    for (int i = 0; i < 3; ++i) {
      items.Append();
      items.FieldByName("MB001")->SetAsString("A00" + std::to_string(i + 1));
      items.FieldByName("MB002")->SetAsString(s.T(names[i]));
      // The second record stores "2" and the others "1", the values behind the combo's two
      // "text\tvalue" items. The third record stores "N" in the check-box field, the others "Y".
      items.FieldByName("MB025")->SetAsString(i == 1 ? "2" : "1");
      items.FieldByName("MH010")->SetAsString(i == 2 ? "N" : "Y");
      items.Post();
    }
    items.FieldByName("MB001")->SetDisplayLabel(s.T("品号"));
    items.FieldByName("MB002")->SetDisplayLabel(s.T("品名"));
    items.FieldByName("MB002")->SetDisplayWidth(14);
    items.FieldByName("MB025")->SetDisplayLabel(s.T("核准状况"));
    items.FieldByName("MH010")->SetDisplayLabel(s.T("主供应"));
    // Shows MH010 in the grid as a check box, with "Y;N" as its values.
    items.SetControlType("MH010", "CheckBox", "Y;N");
    // Returns to the first record, so the combo shows the text of its first item, as checked
    // below.
    items.First();
    TDataSource source;
    source.SetDataSet(&items);

    // Created with no owner, so the form is freed explicitly after the screenshot.
    auto* form = TForm::Create<TfrmControls>(nullptr);
    form->Font()->SetName("SimSun");
    form->Font()->SetCharset(s.CodePage == 950 ? CHINESEBIG5_CHARSET : GB2312_CHARSET);
    form->SetCaption(s.T("框架控件"));
    form->edItem->SetCaption(s.T("品号"));
    form->edItem->SetDataSource(&source);
    form->edItem->SetDataField("MB001");
    form->edName->SetCaption(s.T("品名"));
    form->edName->SetButtonHint(s.T("品号信息查询"));
    form->edName->SetDataSource(&source);
    form->edName->SetDataField("MB002");
    form->cboState->SetCaption(s.T("核准状况"));
    form->cboState->SetStyle(csDropDownList);
    form->cboState->Items()->SetText(s.T("已核准\t1\r\n未核准\t2"));
    form->cboState->SetDataSource(&source);
    form->cboState->SetDataField("MB025");
    form->cbTopRow->SetCaption(s.T("总信息笔数限制"));
    form->cbTopRow->Items()->SetText("100\r\n500\r\n1000");
    form->cbTopRow->SetItemIndex(1);
    form->edOther->SetVisible(false);
    form->gdItems->SetBounds(10, 160, 420, 200);
    form->gdItems->SetDataSource(&source);

    const char* states[] = {"未选", "已选", "不确定"};
    for (int i = 0; i < 3; ++i) {
      // Three check boxes are stacked 26 apart. Each gets the state whose index is its position,
      // and grayed is allowed so that index 2 is valid.
      auto* box = form->Make<TBitCheckBox>(("chk" + std::to_string(i)).c_str(), form, 450, 170 + 26 * i);
      box->SetAllowGrayed(true);
      box->SetCaption(s.T(states[i]));
      box->SetState(static_cast<TCheckBoxState>(i));
    }
    auto* list = form->Make<TFCheckListBox>("ListBox2", form, 580, 160);
    list->SetBounds(580, 160, 200, 100);
    list->Font()->SetCharset(form->Font()->Charset());
    list->Items()->SetText(s.T("品号\r\n品名\r\n核准日期"));
    list->SetChecked(0, true);
    list->SetChecked(2, true);
    auto* up = form->Make<TQmRadioButton>("rbUp", form, 450, 260);
    up->SetCaption(s.T("向上"));
    auto* down = form->Make<TQmRadioButton>("rbDown", form, 450, 285);
    down->SetCaption(s.T("向下"));
    down->SetChecked(true);
    auto* pages = form->Make<TExtPageControl>("ExtPageControl1", form, 10, 380);
    pages->SetBounds(10, 380, 500, 120);
    for (const char* caption : {"基本资料", "其他", "浏览"}) {
      // Each sheet is created with the form as its owner and joins the page control through
      // SetPageControl.
      auto* sheet = new TTabSheet(form);
      sheet->SetPageControl(pages);
      sheet->SetCaption(s.T(caption));
    }
    pages->SetTabHeight(24);
    pages->SetOwnerDraw(true);
    pages->SetActivePageIndex(0);

    form->Show();
    // Processing events after Show lets the form paint before the screenshot is taken.
    TUiTester::ProcessEvents();
    EXPECT_EQ(form->gdItems->ShownRowCount(), 3);
    // The 200-high grid shows the 3 records and at least 2 ruled blank rows below them.
    EXPECT_GE(form->gdItems->BlankRowCount(), 2);
    EXPECT_EQ(form->cboState->Text(), s.T("已核准"));
    EXPECT_TRUE(TUiTester::SaveScreenshot(form, path));
    // Loading the saved file back checks that a readable image was written.
    QImage shot(QString::fromUtf8(path));
    EXPECT_FALSE(shot.isNull());
    form->Free();
  }
};

TEST_F(Screenshots, TheControlsIn936AndIn950) {
  // VEL_UI_SCREENSHOT_DIR is a string literal joined to the file name at compile time.
  Shoot({936}, VEL_UI_SCREENSHOT_DIR "/controls_936.png");
  Shoot({950}, VEL_UI_SCREENSHOT_DIR "/controls_950.png");
}

}  // namespace
