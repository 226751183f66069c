// Query by example on the document form: the conditions the query dialog
// builds from its grid and its advanced page, the form re-opening its heads
// with them, and conditions the server refuses.
#include "tests/module/forms/DocumentFixture.h"

#include "module/controls/ChkList.h"
#include "module/data/knlBase.h"
#include "module/query/QmQBE.h"
#include "platform/sys/StrUtils.h"
#include "tests/RecordedMessages.h"

namespace {

// Checks the length first, so compare never gets a start position before the beginning of text; an
// empty tail matches any text.
bool EndsWith(const AnsiString& text, const AnsiString& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Writes one grid row: field label, operator text, value, connector.
void SetRow(TQBEForm* dialog, int row, const AnsiString& label, const char* op, const AnsiString& value,
            const char* connector = "AND") {
  // Grows the grid only when row lies past its last row, so rows already there keep their cells;
  // the tests write data from row 1 on.
  if (row >= dialog->sg1->RowCount()) dialog->sg1->SetRowCount(row + 1);
  dialog->sg1->SetCells(0, row, label);
  dialog->sg1->SetCells(1, row, GB(op));
  dialog->sg1->SetCells(2, row, value);
  dialog->sg1->SetCells(3, row, connector);
}

// Picks a field of the advanced page by its name.
void ChooseAdvancedField(TQBEForm* dialog, const char* name) {
  // Items of the advanced field box end in a tab and the field name, so matching the suffix
  // "\tMB001" finds a field whatever its label; the first match wins.
  for (int i = 0; i < dialog->cboField->Items()->Count(); ++i)
    if (EndsWith(dialog->cboField->Items()->Strings(i), AnsiString("\t") + name)) {
      dialog->cboField->SetItemIndex(i);
      return;
    }
  // With no match the test is marked failed but goes on, leaving the box's index as it was.
  ADD_FAILURE() << "no field " << name;
}

}  // namespace

class DocumentQueryTest : public DocumentFormTest {
 protected:
  // Keeps the form's query dialog in Dialog so tests can work it without the query command; Dialog
  // stays null when Open fails, and each test asserts the form first.
  TfrmDocument* OpenForQuery() {
    TfrmDocument* form = Open();
    if (form) Dialog = form->QueryDialog();
    return form;
  }
  AnsiString Label(TfrmDocument* form, const char* name) {
    // The grid's first column names a field by its trimmed display label, so the tests read the
    // label from the dataset instead of writing it out.
    return Trim(form->Data()->cdsMain->FieldByName(name)->DisplayLabel());
  }
  std::vector<std::string> Codes(TfrmDocument* form) {
    std::vector<std::string> codes;
    TDataSet* heads = form->Data()->cdsMain;
    // Walks cdsMain from First to Eof, leaving the cursor past the last head, and returns the
    // codes in the dataset's order.
    for (heads->First(); !heads->Eof(); heads->Next()) codes.push_back(Utf8(heads->FieldByName("MB001")->AsString()));
    return codes;
  }
  // Runs the query command; step fills the dialog, which is then closed with
  // OK (true) or Cancel; the boxes shown afterwards are answered OK.
  bool RunQuery(TfrmDocument* form, std::function<void(TQBEForm*)> step, bool ok = true, int boxes = 0) {
    // The answer is queued before DoQuery shows the dialog; events are processed first so the
    // dialog's activation runs, then step fills it and one of its buttons closes it.
    Tester.AnswerModal([step, ok](TForm* dialog) {
      auto* qbe = static_cast<TQBEForm*>(dialog);
      TUiTester::ProcessEvents();  // the dialog's activation first, as before any input
      step(qbe);
      (ok ? static_cast<TControl*>(qbe->BBOK) : qbe->BBCancel)->Click();
    });
    // Each extra box is answered OK in the order shown, after the dialog has closed.
    for (int i = 0; i < boxes; ++i) Tester.AnswerModal(mrOk);
    return form->DoQuery();
  }
  TQBEForm* Dialog = nullptr;
};

TEST(QueryDates, TypedDatesInEachLayoutAreComparedAsStored) {
  struct {
    const char* Text;
    int Layout;
    const char* Separator;
    const char* Stored;
  } cases[] = {
      {"2024/1/15", 1, "/", "20240115"}, {"01/15/2024", 2, "/", "20240115"}, {"15.01.2024", 3, ".", "20240115"},
      {"113/01/15", 4, "/", "20240115"}, {"113-1-15", 5, "-", "20240115"},  {"2024/xx/15", 1, "/", ""},
      {"2024/01", 1, "/", ""},           {"", 1, "/", ""},                   {"20240115", 1, "", ""},
      {"2024/01/15", 6, "/", ""},
  };
  // Every layout turns its text into yyyymmdd; layouts 4 and 5 take the year 113 to 2024, and a
  // bad month, a missing day, empty text, text without the separator or layout 6 give empty text.
  for (const auto& c : cases)
    EXPECT_EQ(c.Stored, std::string(DateTextToStored(c.Text, c.Layout, c.Separator))) << c.Text << " " << c.Layout;
}

TEST_F(DocumentQueryTest, GridRowsBecomeOneConditionWithQuotedValues) {
  TfrmDocument* form = OpenForQuery();
  ASSERT_NE(nullptr, form);
  const AnsiString code = Label(form, "MB001"), name = Label(form, "MB002");
  // The key field's row is there from the start.
  EXPECT_EQ(code, Dialog->sg1->Cells(0, 1));
  struct {
    const char* Name;
    std::vector<std::tuple<AnsiString, const char*, AnsiString, const char*>> Rows;
    const char* Condition;
  } cases[] = {
      {"two rows, the last connector dropped",
       {{code, "等于", "A", "AND"}, {name, "包含", "x", "OR"}},
       " (INVMB.MB001 = 'A' ) AND (INVMB.MB002 like '%x%') "},
      // A row's connector leaves a blank before its closing parenthesis
      // when it is AND, none when it is OR.
      {"quotes doubled", {{name, "等于", "O'Neil", "AND"}}, " (INVMB.MB002 = 'O''Neil' ) "},
      {"starts and ends with", {{code, "起始于", "A1", "OR"}, {name, "终止于", "9", "AND"}},
       " (INVMB.MB001 like 'A1%')  OR (INVMB.MB002 like '%9' ) "},
      {"a list", {{code, "存在于", "A1, B'2", "AND"}}, " (INVMB.MB001 IN ('A1','B''2') ) "},
      {"incomplete rows add nothing", {{code, "等于", "  ", "AND"}, {"", "等于", "A", "AND"}, {"nothing", "等于", "A", "AND"}}, ""},
  };
  // Each case cuts the grid back to the key field's row before writing from row 1, so no rows are
  // left over from the case before.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Dialog->sg1->SetRowCount(2);
    int row = 1;
    for (const auto& [label, op, value, connector] : c.Rows) SetRow(Dialog, row++, label, op, value, connector);
    // In the first case the AND of row 1 joins the two groups and the OR of row 2, the last row,
    // does not appear; in the last case a blank value, an empty label and an unknown label all
    // leave the condition empty.
    EXPECT_EQ(c.Condition, std::string(Dialog->GridCondition()));
  }
}

TEST_F(DocumentQueryTest, TheGridsConditionReopensTheHeadsOnTheBrowsePage) {
  TfrmDocument* form = OpenForQuery();
  ASSERT_NE(nullptr, form);
  ASSERT_TRUE(RunQuery(form, [&](TQBEForm* dialog) {
    EXPECT_EQ("500", std::string(dialog->cbTopRow->Text()));  // the installation's row limit
    SetRow(dialog, 1, Label(form, "MB001"), "起始于", "A000001");
  }));
  // Starting with A000001 matches the ten codes A0000010 to A0000019 and no others.
  EXPECT_EQ((std::vector<std::string>{"A0000010", "A0000011", "A0000012", "A0000013", "A0000014", "A0000015",
                                      "A0000016", "A0000017", "A0000018", "A0000019"}),
            Codes(form));
  EXPECT_EQ(form->tbsBrowse, form->pgHead->ActivePage());
  EXPECT_EQ(esBrowse, form->EditState());
  // The dialog keeps its rows: the next query starts from them.
  ASSERT_TRUE(RunQuery(form, [](TQBEForm* dialog) { dialog->sg1->SetCells(2, 1, "A'0000099"); dialog->sg1->SetCells(1, 1, GB("等于")); }));
  // The row still names MB001, so setting only the value and the operator makes an equality; the
  // quote is doubled in the condition and matches the stored code with its quote.
  EXPECT_EQ((std::vector<std::string>{"A'0000099"}), Codes(form));
}

TEST_F(DocumentQueryTest, CancelQueriesNothing) {
  TfrmDocument* form = OpenForQuery();
  ASSERT_NE(nullptr, form);
  // Saved so that the test can show Cancel leaves the last condition as it was.
  const AnsiString where = form->LastWhere;
  EXPECT_FALSE(RunQuery(form, [&](TQBEForm* dialog) { SetRow(dialog, 1, Label(form, "MB001"), "等于", "A0000001"); },
                     /*ok=*/false));
  EXPECT_EQ(where, form->LastWhere);
  // The 41 heads loaded when the form opened stay loaded.
  EXPECT_EQ(41, form->Data()->RecordCount);
}

TEST_F(DocumentQueryTest, AdvancedLinesAndSortFieldsMakeConditionAndOrder) {
  TfrmDocument* form = OpenForQuery();
  ASSERT_NE(nullptr, form);
  ASSERT_TRUE(RunQuery(form, [](TQBEForm* dialog) {
    dialog->ExtPageControl1->SetActivePage(dialog->tsAdvanced);
    ChooseAdvancedField(dialog, "MB001");
    dialog->CbOperator->SetItemIndex(6);  // starts with
    dialog->cboValue->SetText("A000002");
    // Each click adds one Memo1 line; the first line has no connector, and each later one begins
    // with two blanks and the rgLogic connector, AND at index 0.
    dialog->BbAssign->Click();
    ChooseAdvancedField(dialog, "MB004");
    dialog->CbOperator->SetItemIndex(0);  // equals
    dialog->cboValue->SetText("KG");
    dialog->rgLogic->SetItemIndex(0);
    dialog->BbAssign->Click();
    ASSERT_EQ(2, dialog->Memo1->Lines()->Count());
    EXPECT_EQ("(INVMB.MB001 like 'A000002%')", std::string(dialog->Memo1->Lines()->Strings(0)));
    EXPECT_EQ("  AND (INVMB.MB004 = 'KG')", std::string(dialog->Memo1->Lines()->Strings(1)));
    EXPECT_TRUE(dialog->rgLogic->Enabled());
    // Only the MB001 item is selected; SpeedButton1 moves it to ListBox2, where checking it sorts
    // that field descending.
    for (int i = 0; i < dialog->ListBox1->Items()->Count(); ++i)
      dialog->ListBox1->SetSelected(i, EndsWith(dialog->ListBox1->Items()->Strings(i), "\tMB001"));
    dialog->SpeedButton1->Click();
    ASSERT_EQ(1, dialog->ListBox2->Items()->Count());
    dialog->ListBox2->SetChecked(0, true);  // descending
  }));
  // Both lines hold together: codes starting with A000002 whose MB004 is KG, newest code first,
  // three heads in all.
  EXPECT_EQ((std::vector<std::string>{"A0000027", "A0000024", "A0000021"}), Codes(form));
  EXPECT_EQ("INVMB.MB001 desc", std::string(form->LastOrder));
}

TEST_F(DocumentQueryTest, AddWithoutAValueIsRefused) {
  TfrmDocument* form = OpenForQuery();
  ASSERT_NE(nullptr, form);
  // Records the message boxes shown from here on, their texts as UTF-8.
  TRecordedMessages boxes(/*AsUtf8=*/true);
  Dialog->cboValue->SetText("");
  // With no value the click shows one box and adds no line to Memo1.
  Dialog->BbAssign->Click();
  ASSERT_EQ(1u, boxes.Texts.size());
  EXPECT_EQ("希望您能够先输入您要找的信息!", boxes.Texts[0]);
  EXPECT_EQ(0, Dialog->Memo1->Lines()->Count());
}

TEST_F(DocumentQueryTest, HeadsWithAMatchingLineWhenTheLineOptionIsOn) {
  TfrmDocument* form = OpenForQuery();
  ASSERT_NE(nullptr, form);
  ASSERT_TRUE(Dialog->chkBody->Visible());
  // A supplier from a line of A0000013 makes sure the line condition matches at least that head.
  const std::string supplier = DocumentFormTest::Query("SELECT MH002 FROM INVMH WHERE MH001='A0000013' LIMIT 1");
  ASSERT_FALSE(supplier.empty());
  ASSERT_TRUE(RunQuery(form, [&supplier](TQBEForm* dialog) {
    dialog->ExtPageControl1->SetActivePage(dialog->tsAdvanced);
    dialog->Memo1->SetText("(INVMB.MB001 like 'A000001%')");
    // Checking chkBody switches the advanced page to tsBody, where Memo2 holds the condition on
    // the lines in INVMH.
    dialog->chkBody->SetChecked(true);
    EXPECT_EQ(dialog->tsBody, dialog->ExtPageControl1->ActivePage());
    dialog->Memo2->SetText(("(INVMH.MH002 = '" + supplier + "')").c_str());
  }));
  // The heads expected: each distinct code matching both conditions, sorted and joined with
  // commas.
  const std::string expected = DocumentFormTest::Query(
      "SELECT group_concat(MB001) FROM (SELECT DISTINCT MB001 FROM INVMB JOIN INVMH ON MH001=MB001 "
      "WHERE MB001 LIKE 'A000001%' AND MH002='" + supplier + "' ORDER BY MB001)");
  std::string got;
  // Joined the same way, so both the order and the lack of duplicate heads are checked.
  for (const std::string& code : Codes(form)) got += (got.empty() ? "" : ",") + code;
  EXPECT_FALSE(got.empty());
  EXPECT_EQ(expected, got);
}

TEST_F(DocumentQueryTest, ARefusedConditionIsReportedAndTheLastRecordsStay) {
  TfrmDocument* form = OpenForQuery();
  ASSERT_NE(nullptr, form);
  const std::vector<std::string> before = Codes(form);
  // An unclosed quote, an unknown column and a second statement, each refused by the server.
  for (const char* condition : {"(INVMB.MB001 = 'A", "INVMB.NOSUCH = 1", "1=1; DELETE FROM INVMB"}) {
    SCOPED_TRACE(condition);
    const size_t shown = Tester.Shown().size();
    EXPECT_FALSE(RunQuery(form, [condition](TQBEForm* dialog) {
      dialog->ExtPageControl1->SetActivePage(dialog->tsAdvanced);
      dialog->chkBody->SetChecked(false);
      dialog->Memo1->SetText(condition);
    }, true, 2));  // the server's error, then W 000001
    // Three windows: the dialog, then the server's error, then the failure message.
    ASSERT_EQ(shown + 3, Tester.Shown().size());
    EXPECT_NE(std::string::npos, Utf8(Tester.Shown()[shown + 1].Text).find("服务器无法执行此查询条件"));
    EXPECT_NE(std::string::npos, Utf8(Tester.Shown()[shown + 2].Text).find("查询资料失败"));
    // After the refusal cdsMain stays open on the same heads.
    EXPECT_TRUE(form->Data()->cdsMain->Active());
    EXPECT_EQ(before, Codes(form));
  }
  // The table still holds all 41 rows, so the second statement did not run.
  EXPECT_EQ("41", DocumentFormTest::Query("SELECT count(*) FROM INVMB"));
}

TEST_F(DocumentQueryTest, GridKeysAddRemoveAndClearConditionRows) {
  TfrmDocument* form = OpenForQuery();
  ASSERT_NE(nullptr, form);
  // The dialog is worked here itself; Dialog points to the same dialog the form shows.
  Tester.AnswerModal([this](TForm* dialog) {
    TUiTester::ProcessEvents();
    TStringGrid* grid = Dialog->sg1;
    ASSERT_EQ(2, grid->RowCount());  // the key field's row
    // Moves to the value cell of the key field's row and fills it, making that row complete.
    grid->MoveTo(2, 1);
    grid->SetCells(2, 1, "A1");
    TUiTester::ClickToFocus(grid);
    // Down from a complete last row appends a row with the operator equals and the connector AND.
    TUiTester::Key(VK_DOWN);  // a complete last row: a new one follows
    ASSERT_EQ(3, grid->RowCount());
    EXPECT_EQ(2, grid->Row());
    EXPECT_EQ("等于", Utf8(grid->Cells(1, 2)));
    EXPECT_EQ("AND", std::string(grid->Cells(3, 2)));
    TUiTester::ClickToFocus(grid);
    TUiTester::Key(VK_UP);  // the new row has no field: it goes
    EXPECT_EQ(2, grid->RowCount());
    TUiTester::ClickToFocus(grid);
    TUiTester::Key(VK_DELETE, {ssCtrl});  // the only row is cleared, not deleted
    EXPECT_EQ(2, grid->RowCount());
    EXPECT_EQ("", std::string(grid->Cells(0, 1)));
    // A cleared row adds nothing to the condition.
    EXPECT_EQ("", std::string(Dialog->GridCondition()));
    // Closing with Cancel makes DoQuery return false.
    dialog->EndModal(mrCancel);
  });
  EXPECT_FALSE(form->DoQuery());
}
