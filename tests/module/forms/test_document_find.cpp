// Quick find over the browse grid of the document form: the dialog opened
// from the menu on the focused grid, its options, the coded messages for an
// empty text and a failed search, and the cursor left where it was when
// nothing matches.
#include "tests/module/forms/DocumentFixture.h"

#include "module/controls/QMCheckBox.h"
#include "module/controls/QmRadioButton.h"
#include "module/data/knlBase.h"
#include "platform/sys/StrUtils.h"
#include "platform/ui/wwDBGrid.h"

namespace {

struct TFindCase {
  const char* Name;
  const char* Start;  // the record the cursor is on first (null: the last)
  const char* Field;
  const char* Text;
  bool CaseSensitive, WholeWords, Backward, FromBeginning;
  const char* Found;  // the record the cursor is on after; "" = Start, nothing found
};

// Picks Field in the dialog's field list.
bool ChooseField(TfrmSearchDlg* dialog, const AnsiString& name) {
  for (size_t i = 0; i < dialog->FieldNames.size(); ++i)
    if (dialog->FieldNames[i] == name) {
      dialog->cbbFields->SetItemIndex(static_cast<int>(i));
      dialog->cbbFieldsChange(dialog->cbbFields);
      return true;
    }
  return false;
}

}  // namespace

class DocumentFindTest : public DocumentFormTest {
 protected:
  // The form on its browse page with the grid focused on Start.
  TfrmDocument* OpenOnGrid(const char* start) {
    TfrmDocument* form = Open();
    if (!form) return nullptr;
    form->pgHead->SetActivePage(form->tbsBrowse);
    form->pgHeadChange(form->Self());
    form->gdHead->SetFocus();
    TUiTester::ProcessEvents();
    if (start)
      EXPECT_TRUE(form->Data()->cdsMain->Locate("MB001", Variant(start)));
    else
      form->Data()->cdsMain->Last();
    return form;
  }
  static std::string Current(TfrmDocument* form) {
    return Utf8(form->Data()->cdsMain->FieldByName("MB001")->AsString());
  }
  // Runs the menu's quick find; step works the open dialog, which is closed
  // afterwards; the boxes it shows on the way are answered OK.
  void RunFind(TfrmDocument* form, std::function<void(TfrmSearchDlg*)> step, int boxes = 0) {
    Tester.AnswerModal([step](TForm* dialog) {
      step(static_cast<TfrmSearchDlg*>(dialog));
      static_cast<TfrmSearchDlg*>(dialog)->btnClose->Click();
    });
    for (int i = 0; i < boxes; ++i) Tester.AnswerModal(mrOk);
    form->MenuItem11Click(form->MenuItem11);
    ASSERT_TRUE(form->mnSearch->Enabled());
    form->mnSearch->Click();
  }
};

TEST_F(DocumentFindTest, FindsByTheChosenColumnWithTheDialogsOptions) {
  // The item whose code holds a quote sorts before every other.
  const TFindCase cases[] = {
      {"ignores case", "A0000001", "MB001", "a0000010", false, false, false, false, "A0000010"},
      {"part of a cell", "A0000001", "MB001", "0000012", false, false, false, false, "A0000012"},
      {"whole cell only", "A0000001", "MB001", "0000012", false, true, false, false, ""},
      {"whole cell", "A0000001", "MB004", "KG", false, true, false, false, "A0000003"},
      {"case kept", "A0000001", "MB004", "kg", true, false, false, false, ""},
      {"backward", "A0000010", "MB004", "kg", false, false, true, false, "A0000009"},
      {"never the current record", "A0000003", "MB004", "KG", false, false, false, false, "A0000006"},
      {"forward from the last", nullptr, "MB002", "quoted", false, false, false, false, ""},
      {"from the beginning", "A0000030", "MB004", "PCS", false, false, false, true, "A'0000099"},
      {"backward from the end", "A0000030", "MB002", "quoted", false, false, true, true, "A'0000099"},
  };
  for (const TFindCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TfrmDocument* form = OpenOnGrid(c.Start);
    ASSERT_NE(nullptr, form);
    const std::string start = Current(form);
    const size_t shown = Tester.Shown().size();
    const bool expectFound = *c.Found != 0;
    bool fetchingDuringSearch = true;
    RunFind(form, [&](TfrmSearchDlg* dialog) {
      fetchingDuringSearch = form->Data()->FetchOnScroll;
      ASSERT_TRUE(ChooseField(dialog, c.Field));
      dialog->cbbText->SetText(c.Text);
      dialog->chkCase->SetChecked(c.CaseSensitive);
      dialog->chkWholeWords->SetChecked(c.WholeWords);
      (c.Backward ? dialog->rbBackward : dialog->rbForward)->SetChecked(true);
      (c.FromBeginning ? dialog->rbBeginning : dialog->rbCursor)->SetChecked(true);
      TUiTester::Click(dialog->btnNext);
    }, expectFound ? 0 : 1);  // E 000032: not found
    EXPECT_EQ(expectFound ? c.Found : start, Current(form));
    EXPECT_EQ(shown + (expectFound ? 1 : 2), Tester.Shown().size());
    if (!expectFound) {
      EXPECT_EQ("\"" + std::string(c.Text) + "\"没有找到", Utf8(Trim(Tester.Shown().back().Text)));
    }
    // The search walked the loaded records only; fetching is on again after.
    EXPECT_FALSE(fetchingDuringSearch);
    EXPECT_TRUE(form->Data()->FetchOnScroll);
    Controller->CloseForm(1);
    TUiTester::ProcessEvents();
    Controller = std::make_unique<TDLLMTCtrller>();
    Controller->FAppObject = Center->AppObject();
  }
}

TEST_F(DocumentFindTest, FromTheBeginningOnceThenOnFromTheMatch) {
  TfrmDocument* form = OpenOnGrid("A0000020");
  ASSERT_NE(nullptr, form);
  std::vector<std::string> visited;
  RunFind(form, [&](TfrmSearchDlg* dialog) {
    ASSERT_TRUE(ChooseField(dialog, "MB004"));
    dialog->cbbText->SetText("kg");
    dialog->rbBeginning->SetChecked(true);
    dialog->btnNext->Click();
    visited.push_back(Current(form));
    EXPECT_TRUE(dialog->rbCursor->Checked());
    dialog->btnNext->Click();
    visited.push_back(Current(form));
  });
  EXPECT_EQ((std::vector<std::string>{"A0000003", "A0000006"}), visited);
}

TEST_F(DocumentFindTest, AnEmptyTextIsReportedAndSearchesNothing) {
  TfrmDocument* form = OpenOnGrid("A0000005");
  ASSERT_NE(nullptr, form);
  RunFind(form, [](TfrmSearchDlg* dialog) {
    dialog->cbbText->SetText("");
    dialog->btnNext->Click();
  }, 1);  // E 000032
  ASSERT_EQ(2u, Tester.Shown().size());
  EXPECT_EQ("快速定位", Utf8(Tester.Shown()[0].Caption));
  EXPECT_EQ("查找的值不可为空。", Utf8(Trim(Tester.Shown()[1].Text)));
  EXPECT_EQ("A0000005", Current(form));
}

TEST_F(DocumentFindTest, OffersTheGridsColumnsStartingAtItsSelectedOneAndKeepsOnlyTheText) {
  TfrmDocument* form = OpenOnGrid("A0000001");
  ASSERT_NE(nullptr, form);
  form->gdHead->SetSelectedField(form->Data()->cdsMain->FieldByName("MB004"));
  RunFind(form, [form](TfrmSearchDlg* dialog) {
    EXPECT_EQ("MB004", dialog->SelectedFieldName());
    // Only what the grid shows is offered.
    EXPECT_EQ(static_cast<size_t>(form->gdHead->ColumnCount()), dialog->FieldNames.size());
    for (const AnsiString& name : dialog->FieldNames)
      EXPECT_TRUE(form->Data()->cdsMain->FieldByName(name)->Visible()) << name;
    EXPECT_EQ("查找的值(&T)", Utf8(dialog->lblText->Caption()));
    // Picking a field moves the grid's selected column with it.
    ASSERT_TRUE(ChooseField(dialog, "MB002"));
    EXPECT_EQ("MB002", form->gdHead->SelectedField()->FieldName());
    dialog->cbbText->SetText("0000004");
    dialog->chkWholeWords->SetChecked(true);
    dialog->rbBackward->SetChecked(true);
  });
  RunFind(form, [](TfrmSearchDlg* dialog) {
    EXPECT_EQ("0000004", std::string(dialog->cbbText->Text()));
    EXPECT_FALSE(dialog->chkWholeWords->Checked());
    EXPECT_TRUE(dialog->rbForward->Checked());
  });
}

TEST_F(DocumentFindTest, IsOfferedOnlyInsideAGrid) {
  TfrmDocument* form = Open();
  ASSERT_NE(nullptr, form);
  ASSERT_TRUE(form->DoEdit());
  form->edMB002->SetFocus();
  TUiTester::ProcessEvents();
  form->MenuItem11Click(form->MenuItem11);
  EXPECT_FALSE(form->mnSearch->Enabled());
  form->mnSearch->Click();  // the shortcut with no grid focused opens nothing
  EXPECT_TRUE(Tester.Shown().empty());
}
