// The start of a document form: the program code from the library's name,
// an incomplete parameter array, and the keys every form shares.
#include "tests/module/forms/DocumentFixture.h"

// The form under test is opened once and reused for every case.
TEST_F(DocumentFormTest, ProgramCodeComesFromTheLibrarysName) {
  TfrmDocument* form = Open();
  ASSERT_NE(nullptr, form);
  // Each case pairs a module path with the program code GetProgramCode must produce. The result is
  // the same upper-cased code whether the name is in upper or lower case, with or without a
  // directory or lib prefix. It is empty for a name without an extension, a name without the
  // pattern, or an empty path.
  const struct {
    const char* File;
    const char* Code;
  } cases[] = {{"/opt/velmora/libAmlm01C.so", "AMLM01"}, {"/opt/velmora/libamlm01c.so", "AMLM01"},
               {"Amlm01C.dll", "AMLM01"},                 {"/opt/velmora/libAmlm01C", ""},
               {"/opt/velmora/libabc.so", ""},            {"", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    // The field is written directly, so each case needs no new form.
    form->FModuleFileName = c.File;
    AnsiString code;
    form->GetProgramCode(code);
    EXPECT_EQ(c.Code, Utf8(code));
  }
}

TEST_F(DocumentFormTest, AnIncompleteParameterArrayIsToldAndTheFormClosesItself) {
  // The answer is queued before OpenForm, so the message caused by the short array is dismissed
  // instead of waiting for a user.
  Tester.AnswerModal(mrOk);  // E 000038
  // The array has only four elements. OpenForm still returns 0, and the problem is reported
  // through the message and the close.
  ASSERT_EQ(0, Controller->OpenForm(VarArrayOf({"QM", "DEMO", Center->Database(), 0})));
  // The close request, then the free it leads to.
  TUiTester::ProcessEvents();
  // Two passes are needed: the first delivers the close request and the second the free it posts.
  // After only one pass, IsFormFreed would still be false.
  TUiTester::ProcessEvents();
  ASSERT_EQ(1u, Tester.Shown().size());
  EXPECT_NE(std::string::npos, Utf8(Tester.Shown()[0].Text).find("参数不完整"));
  EXPECT_TRUE(Controller->IsFormFreed());
}

TEST_F(DocumentFormTest, CtrlAltVAloneNamesTheModuleFile) {
  TfrmDocument* form = Open();
  ASSERT_NE(nullptr, form);
  Tester.AnswerModal(mrOk);
  TUiTester::Key('V', {ssCtrl, ssAlt});
  // With Shift added the key must show nothing, so the count of one proves that only Ctrl+Alt+V
  // named the file.
  TUiTester::Key('V', {ssCtrl, ssAlt, ssShift});
  ASSERT_EQ(1u, Tester.Shown().size());
  EXPECT_NE(std::string::npos, Utf8(Tester.Shown()[0].Text).find("libAmlm01C.so"));
}

TEST_F(DocumentFormTest, EnterMovesOnInEditsAndStaysWithTheGrid) {
  TfrmDocument* form = Open();
  ASSERT_NE(nullptr, form);
  // DoEdit needs a current record, so A0000003 is located first.
  ASSERT_TRUE(form->Data()->cdsMain->Locate("MB001", Variant("A0000003")));
  ASSERT_TRUE(form->DoEdit());
  form->edMB002->SetFocus();
  TUiTester::ClickToFocus(form->edMB002);
  TUiTester::Key(VK_RETURN);
  EXPECT_EQ(form->edMB003, form->ActiveControl());
  form->gdBody1->SetFocus();
  const int before = form->Data()->cdsBody1->RecNo();
  // With the last column selected, Enter cannot move to another column, so a changed RecNo shows
  // that it moved to the next record.
  form->gdBody1->SetSelectedIndex(form->gdBody1->ColumnCount() - 1);
  TUiTester::ClickToFocus(form->gdBody1);
  TUiTester::Key(VK_RETURN);
  EXPECT_EQ(form->gdBody1, form->ActiveControl());
  EXPECT_NE(before, form->Data()->cdsBody1->RecNo());  // the grid moved on like Tab
  // The edit is cancelled so the fixture closes a form that is no longer editing.
  form->DoCancel(false);
}
