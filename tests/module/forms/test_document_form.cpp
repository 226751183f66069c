// The master-detail document form over the demo items: start, browse, edit
// and save of lines, refusals (another session saved first, a delete the
// server refuses, an empty required line cell), the questions, the keys,
// refresh and the open modes.
#include "tests/module/forms/DocumentFixture.h"

#include <fstream>

#include "module/data/knlBase.h"
#include "module/environment/GridLayouts.h"
#include "module/plugin/DLLBaseCtrller.h"

namespace {

// Panel 0 shows the edit state's name and panel 3 shows the position as "current/count".
AnsiString PanelText(TfrmDocument* form, int i) { return form->Status->Panels()->Items(i)->Text(); }

// The host's count of one notification.
struct TNotificationCount {
  explicit TNotificationCount(int32_t Code) : Code(Code) {}
  // Adds one only when the notified code equals Code, so other notifications leave the count as it
  // was.
  void OnNotify(int32_t Notified, TDLLBaseController*) { Count += Notified == Code; }
  // Binds OnNotify to this object, so the object must still exist whenever the controller's
  // FOnNotify fires.
  TControllerNotifyEvent Handler() { return MakeEvent<&TNotificationCount::OnNotify>(this); }
  int32_t Code;
  int Count = 0;
};

// The document form that keeps the text an import hands it.
class TImportCapture : public TfrmDocument {
 public:
  explicit TImportCapture(TComponent* Owner) : TfrmDocument(Owner) {}
  // Keeps the import text as UTF-8 instead of importing it, so the test can read it after the form
  // is gone.
  void ImportData(const AnsiString& Xml) override { Last = Utf8(Xml); }
  static std::string Utf8(const AnsiString& Text) { return WideToUtf8(AnsiToWide(Text)); }
  // The field is static so it survives the form being freed; the test clears it before each use.
  static inline std::string Last;
};

}  // namespace

TEST_F(DocumentFormTest, OpensBrowsingTheItemsWithComposedCaptionAndCounters) {
  TfrmDocument* form = Open();
  ASSERT_NE(nullptr, form);
  TdmDocument* data = form->Data();
  ASSERT_TRUE(data->cdsMain->Active());
  EXPECT_EQ(esBrowse, form->EditState());
  EXPECT_EQ("AMLM01", Utf8(form->Broker->FProgramCode));
  EXPECT_NE(std::string::npos, Utf8(form->Caption()).find("品号认可制造商维护["));
  EXPECT_EQ("浏览", Utf8(PanelText(form, 0)));
  form->pgHead->SetActivePage(form->tbsBrowse);
  // The page-change handler is called directly after the switch, and the position panel is checked
  // only after that call.
  form->pgHeadChange(form->Self());
  EXPECT_EQ("1/" + std::to_string(data->RecordCount), Utf8(PanelText(form, 3)));
  // 41 is the number of items in the reset database, counting the A'0000099 item that the
  // installation adds.
  EXPECT_EQ(41, data->RecordCount);
  EXPECT_FALSE(form->pgBody->Visible());
  for (TToolButton* b : {form->btnAdd, form->btnQuery, form->btnEdit, form->btnDelete, form->btnNext})
    EXPECT_TRUE(b->Enabled()) << b->Name();
  EXPECT_FALSE(form->btnOK->Enabled());
  // No status field means there is nothing to confirm, so the confirm button stays disabled.
  EXPECT_FALSE(form->btnConfirm->Enabled());  // no status field: nothing to confirm
  EXPECT_TRUE(TUiTester::SaveScreenshot(form, Shot("document_browse.png")));
}

TEST_F(DocumentFormTest, EditedLinesAreSavedWithTheHead) {
  TfrmDocument* form = Open();
  ASSERT_NE(nullptr, form);
  TdmDocument* data = form->Data();
  ASSERT_TRUE(data->cdsMain->Locate("MB001", Variant("A0000003")));
  ASSERT_TRUE(form->DoEdit());
  EXPECT_EQ(esEdit, form->EditState());
  EXPECT_EQ("更改", Utf8(PanelText(form, 0)));
  EXPECT_TRUE(form->btnOK->Enabled());
  EXPECT_FALSE(form->btnEdit->Enabled());
  EXPECT_FALSE(form->gdBody1->ReadOnly());
  EXPECT_TRUE(form->pgBody->Visible());
  ASSERT_EQ(3, data->cdsBody1->RecordCount());
  data->cdsBody1->First();
  // The first line's MH002 identifies that line within item A0000003, so the queries below can
  // tell it apart from the other two lines.
  const std::string supplier = Utf8(data->cdsBody1->FieldByName("MH002")->AsString());
  data->cdsBody1->Edit();
  data->cdsBody1->FieldByName("MH010")->SetAsString("checked");
  data->cdsBody1->Post();
  EXPECT_TRUE(TUiTester::SaveScreenshot(form, Shot("document_edit_lines.png")));
  EXPECT_TRUE(form->DoSave());
  EXPECT_EQ(esBrowse, form->EditState());
  EXPECT_FALSE(form->LastSaveFailed);
  // Query returns "" when no row matches, so a match here proves the new remark reached the
  // database.
  EXPECT_EQ("checked", Query("SELECT MH010 FROM INVMH WHERE MH001='A0000003' AND MH002='" + supplier + "'"));
  // Only the changed line was sent.
  EXPECT_EQ("", Query("SELECT MH010 FROM INVMH WHERE MH001='A0000003' AND MH002<>'" + supplier + "' AND MODIFIER<>''"));
}

TEST_F(DocumentFormTest, AnotherSessionsSaveRefusesOursAndKeepsTheEdits) {
  TfrmDocument* form = Open();
  ASSERT_NE(nullptr, form);
  TdmDocument* data = form->Data();
  ASSERT_TRUE(data->cdsMain->Locate("MB001", Variant("A0000005")));
  ASSERT_TRUE(form->DoEdit());
  data->cdsBody1->First();
  data->cdsBody1->Edit();
  data->cdsBody1->FieldByName("MH010")->SetAsString("mine");
  data->cdsBody1->Post();
  // Raising FLAG from a separate connection makes the row the form loaded out of date, so the
  // server refuses our save of it.
  Exec("UPDATE INVMB SET FLAG=FLAG+1, MB002='theirs' WHERE MB001='A0000005'");
  // Answers are used in the order the boxes appear: first the refusal of the record, then the
  // failure message, which is photographed before it is closed.
  Tester.AnswerModal(mrOk);  // the server's refusal of the record
  Tester.AnswerModal([](TForm* box) {
    TUiTester::SaveScreenshot(box, Shot("document_save_refused.png"));
    box->EndModal(mrOk);
  });
  EXPECT_FALSE(form->DoSave());
  ASSERT_EQ(2u, Tester.Shown().size());
  // The message is 15 full-width characters of 3 UTF-8 bytes each, so 45 bytes cover exactly that
  // first sentence and ignore any detail after it.
  EXPECT_EQ("保存失败，请检查资料后再保存！", Utf8(Tester.Shown()[1].Text).substr(0, 45).substr(0, 45));
  EXPECT_TRUE(IsEditing(data->cdsMain));
  EXPECT_TRUE(form->LastSaveFailed);
  data->cdsBody1->First();
  EXPECT_EQ("mine", Utf8(data->cdsBody1->FieldByName("MH010")->AsString()));
  // The remark stays only in memory: the form keeps it, but the database does not have it.
  EXPECT_EQ("", Query("SELECT MH010 FROM INVMH WHERE MH001='A0000005' AND MH010='mine'"));
}

TEST_F(DocumentFormTest, ADeleteTheServerRefusesBringsTheRecordBack) {
  TfrmDocument* form = Open();
  ASSERT_NE(nullptr, form);
  TdmDocument* data = form->Data();
  ASSERT_TRUE(data->cdsMain->Locate("MB001", Variant("A0000006")));
  // After FLAG changes here, the delete the form sends no longer matches the stored row.
  Exec("UPDATE INVMB SET FLAG=FLAG+1 WHERE MB001='A0000006'");
  Tester.AnswerWithButton("OK");  // C 000001
  // Three boxes come up in order: the confirm question, the refused record and the failure
  // message.
  Tester.AnswerModal(mrOk);       // the refused record
  Tester.AnswerModal(mrOk);       // E 000007
  EXPECT_FALSE(form->DoDelete(true));
  ASSERT_EQ(3u, Tester.Shown().size());
  EXPECT_NE(std::string::npos, Utf8(Tester.Shown()[2].Text).find("删除失败"));
  EXPECT_EQ(esBrowse, form->EditState());
  EXPECT_TRUE(data->cdsMain->Locate("MB001", Variant("A0000006")));
  // A change count of zero shows the rejected delete was undone in the dataset, so the record is
  // back and nothing is pending.
  EXPECT_EQ(0, data->cdsMain->ChangeCount());
  EXPECT_EQ("A0000006", Query("SELECT MB001 FROM INVMB WHERE MB001='A0000006'"));
}

TEST_F(DocumentFormTest, AnEmptyRequiredLineCellStopsTheSaveOnItsColumn) {
  TfrmDocument* form = Open();
  ASSERT_NE(nullptr, form);
  TdmDocument* data = form->Data();
  ASSERT_TRUE(data->cdsMain->Locate("MB001", Variant("A0000004")));  // no lines
  ASSERT_TRUE(form->DoEdit());
  ASSERT_TRUE(data->cdsBody1->IsEmpty());
  // Enter on the last head field goes into the empty lines and starts one.
  form->edMB003->SetFocus();
  // SetFocus alone is followed by a simulated click, so the key below goes to the focused edit.
  TUiTester::ClickToFocus(form->edMB003);
  TUiTester::Key(VK_RETURN);
  EXPECT_EQ(form->gdBody1, form->ActiveControl());
  EXPECT_EQ(dsInsert, data->cdsBody1->State());
  // Only MH003 is filled in; MH002 stays empty, and InitFormState made it required, so the save
  // stops on that column.
  data->cdsBody1->FieldByName("MH003")->SetAsString("M-NEW");
  Tester.AnswerModal(mrOk);  // E 000003
  // The save ends in the silent abort: the message is the only box.
  EXPECT_FALSE(DispatchBoundary([&] { form->DoSave(); }));
  ASSERT_EQ(1u, Tester.Shown().size());
  EXPECT_NE(std::string::npos, Utf8(Tester.Shown()[0].Text).find("未输入"));
  ASSERT_NE(nullptr, form->gdBody1->SelectedField());
  // The grid's selected column moves to the empty required field, so the user lands on the cell to
  // fill in.
  EXPECT_EQ("MH002", Utf8(form->gdBody1->SelectedField()->FieldName()));
  EXPECT_TRUE(IsEditing(data->cdsMain));
  // The head stays in edit and the new line stays in insert, so nothing typed is lost.
  EXPECT_EQ(dsInsert, data->cdsBody1->State());
}

TEST_F(DocumentFormTest, CancelQuestionDecidesWhetherTheEditsGo) {
  struct TCase {
    const char* Button;
    bool Cancelled;
  } cases[] = {{"OK", true}, {"Cancel", false}};
  // A single form serves both cases, so the second case may begin already in edit after the first
  // case kept its edits.
  TfrmDocument* form = Open();
  ASSERT_NE(nullptr, form);
  TdmDocument* data = form->Data();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Button);
    ASSERT_TRUE(data->cdsMain->Locate("MB001", Variant("A0000002")));
    if (form->EditState() == esBrowse) {
      ASSERT_TRUE(form->DoEdit());
    }
    // The head is put back into edit if the previous case left it out of edit, so the change below
    // is a pending edit.
    if (!IsEditing(data->cdsMain)) data->cdsMain->Edit();
    data->cdsMain->FieldByName("MB003")->SetAsString("changed");
    Tester.AnswerWithButton(c.Button);
    // OK on the question cancels the edits and returns to browse; Cancel keeps the form in edit
    // with "changed" still there.
    EXPECT_EQ(c.Cancelled, form->DoCancel(true));
    EXPECT_EQ(c.Cancelled ? esBrowse : esEdit, form->EditState());
    EXPECT_EQ(c.Cancelled, Utf8(data->cdsMain->FieldByName("MB003")->AsString()) != "changed");
  }
}

TEST_F(DocumentFormTest, CloseQuestionKeepsSavesOrCancels) {
  struct TCase {
    const char* Button;
    bool Closes;
    const char* Item;
    std::string Stored;  // the line's remark in the database afterwards
  } cases[] = {{"Cancel", false, "A0000001", ""}, {"Yes", true, "A0000002", "closing"}, {"No", true, "A0000003", ""}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Button);
    // Each case gets a fresh form because the Yes and No answers close and free it.
    TfrmDocument* form = Open();
    ASSERT_NE(nullptr, form);
    TdmDocument* data = form->Data();
    ASSERT_TRUE(data->cdsMain->Locate("MB001", Variant(c.Item)));
    ASSERT_TRUE(form->DoEdit());
    data->cdsBody1->First();
    data->cdsBody1->Edit();
    data->cdsBody1->FieldByName("MH010")->SetAsString("closing");
    data->cdsBody1->Post();
    Tester.AnswerWithButton(c.Button);
    form->Close();
    TUiTester::ProcessEvents();
    EXPECT_EQ(c.Closes, Controller->IsFormFreed());
    // Only Yes saves, so the No and Cancel cases both expect no line with a remark; this assumes
    // the demo lines start with empty remarks.
    EXPECT_EQ(c.Stored, Query("SELECT MH010 FROM INVMH WHERE MH001='" + std::string(c.Item) + "' AND MH010<>''"));
    if (!c.Closes) {
      EXPECT_EQ(esEdit, form->EditState());
      // After Cancel the form is still open, so it is taken out of edit and closed here before the
      // next case opens a new one.
      form->DoCancel(false);
      Controller->CloseForm(1);
      TUiTester::ProcessEvents();
    }
  }
}

TEST_F(DocumentFormTest, PageKeysWrapWhileEditingAndReachTheBrowsePageOtherwise) {
  TfrmDocument* form = Open();
  ASSERT_NE(nullptr, form);
  form->pgHead->SetActivePage(form->tbsHead2);
  // While browsing, Ctrl+PgDn from the second head page moves on to the browse page.
  TUiTester::Key(VK_NEXT, {ssCtrl});
  EXPECT_EQ(form->tbsBrowse, form->pgHead->ActivePage());
  ASSERT_TRUE(form->Data()->cdsMain->Locate("MB001", Variant("A0000002")));
  ASSERT_TRUE(form->DoEdit());
  // Starting an edit switches to the first head page, and from then on the keys only cycle between
  // the two head pages, wrapping in both directions.
  EXPECT_EQ(form->tbsHead1, form->pgHead->ActivePage());
  TUiTester::Key(VK_NEXT, {ssCtrl});
  EXPECT_EQ(form->tbsHead2, form->pgHead->ActivePage());
  TUiTester::Key(VK_NEXT, {ssCtrl});
  EXPECT_EQ(form->tbsHead1, form->pgHead->ActivePage());
  TUiTester::Key(VK_PRIOR, {ssCtrl});
  EXPECT_EQ(form->tbsHead2, form->pgHead->ActivePage());
}

TEST_F(DocumentFormTest, CtrlDeleteOnEmptyLinesAsksNothing) {
  TfrmDocument* form = Open();
  ASSERT_NE(nullptr, form);
  ASSERT_TRUE(form->Data()->cdsMain->Locate("MB001", Variant("A0000004")));
  ASSERT_TRUE(form->DoEdit());
  Word key = VK_DELETE;
  form->gdBody1KeyDown(form->gdBody1, key, {ssCtrl});
  // A zero key shows the handler consumed the key even though there was no line to delete and no
  // question.
  EXPECT_EQ(0, key);
  EXPECT_TRUE(Tester.Shown().empty());
  EXPECT_TRUE(form->Data()->cdsBody1->IsEmpty());
}

TEST_F(DocumentFormTest, FunctionKeysReachLookupsOnlyWithoutCtrlAndNeverOnReadOnlyControls) {
  TfrmDocument* form = Open();
  ASSERT_NE(nullptr, form);
  ASSERT_TRUE(form->DoEdit());
  form->edMB002->SetFocus();
  TUiTester::ClickToFocus(form->edMB002);
  // F2 on a writable head field reaches DoF2Key once, for edMB002.
  TUiTester::Key(VK_F2);
  EXPECT_EQ(std::vector<std::string>({"edMB002"}), form->F2Requests);
  form->edMB003->SetReadOnly(true);
  form->edMB003->SetFocus();
  TUiTester::ClickToFocus(form->edMB003);
  // The read-only field does not get through, so the list keeps its single entry.
  TUiTester::Key(VK_F2);
  EXPECT_EQ(1u, form->F2Requests.size());
  form->edMB002->SetFocus();
  TUiTester::ClickToFocus(form->edMB002);
  // With Ctrl held, none of F1 to F4 reaches the F2 handler or the help topic.
  for (Word key : {VK_F1, VK_F2, VK_F3, VK_F4}) TUiTester::Key(key, {ssCtrl});
  EXPECT_EQ(1u, form->F2Requests.size());
  EXPECT_EQ(0, form->HelpCalls);
  // The edit is cancelled so that the form closed in TearDown is no longer editing.
  form->DoCancel(false);
}

TEST_F(DocumentFormTest, RefreshAfterSaveReadsThatDocumentThenOnward) {
  TfrmDocument* form = Open();
  ASSERT_NE(nullptr, form);
  TdmDocument* data = form->Data();
  ASSERT_TRUE(data->cdsMain->Locate("MB001", Variant("A'0000099")));
  ASSERT_TRUE(form->DoEdit());
  data->cdsBody1->Edit();
  data->cdsBody1->FieldByName("MH010")->SetAsString("refreshed");
  data->cdsBody1->Post();
  ASSERT_TRUE(form->DoSave());
  ASSERT_TRUE(form->DoRefresh());
  // The item code's quote is doubled in the filter: A'0000099 becomes 'A''0000099'. The first
  // refresh after a save reads only that document.
  EXPECT_EQ("INVMB.MB001='A''0000099'", Utf8(form->LastWhere));
  EXPECT_EQ(1, data->cdsMain->RecordCount());
  EXPECT_EQ("refreshed", Utf8(data->cdsBody1->FieldByName("MH010")->AsString()));
  ASSERT_TRUE(form->DoRefresh());
  // A second refresh widens the filter to that code and onward, so at least the saved document
  // comes back.
  EXPECT_EQ("INVMB.MB001>='A''0000099'", Utf8(form->LastWhere));
  EXPECT_GE(data->cdsMain->RecordCount(), 1);
}

TEST_F(DocumentFormTest, OpenModeAddStaysBrowsingWithoutTheAddPermission) {
  // 0xFF & ~1 is 0xFE, which clears the lowest bit that the test name says is the add right; mode
  // 1 then leaves the form browsing.
  TfrmDocument* form = Open(1, 0xFF & ~1);
  ASSERT_NE(nullptr, form);
  EXPECT_EQ(esBrowse, form->EditState());
  EXPECT_FALSE(form->btnAdd->Enabled());
}

TEST_F(DocumentFormTest, ReturnCodeTellsTheKeyedModesFromTheOthersAndEachCloseIsToldOnce) {
  struct TCase {
    const char* Name;
    int Mode;
    Variant Param;
    TEditState State;    // after opening
    const char* Button;  // the close question's answer ("" for none)
    int ReturnCode;
  } cases[] = {
      {"browsing", 0, Variant(), esBrowse, "", 2},
      {"keyed edit, not saved", 8, VarArrayOf({"A0000002"}), esEdit, "No", 1},
      {"keyed edit, saved", 8, VarArrayOf({"A0000002"}), esEdit, "Yes", 1},
      {"keyed add, not saved", 7, VarArrayOf({"A0000999"}), esAdd, "No", 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TNotificationCount closes(CN_CLOSE);
    // Each case gets a new controller with its own counter, so every close is counted separately.
    Controller = std::make_unique<TDLLMTCtrller>();
    Controller->FAppObject = Center->AppObject();
    Controller->FOnNotify = closes.Handler();
    TfrmDocument* form = Open(c.Mode, 0xFF, c.Param);
    ASSERT_NE(nullptr, form);
    EXPECT_EQ(c.State, form->EditState());
    if (*c.Button) Tester.AnswerWithButton(c.Button);
    form->Close();
    TUiTester::ProcessEvents();
    ASSERT_TRUE(Controller->IsFormFreed());
    // The return code is 2 when browsing and 1 for both keyed modes, whatever the answer to the
    // close question.
    EXPECT_EQ(c.ReturnCode, Controller->FReturnCode);
    EXPECT_EQ(1, closes.Count);
    // No answers are left over, so the close question appeared exactly when a button was queued,
    // and not in the browsing case.
    EXPECT_EQ(0u, Tester.PendingAnswers());
  }
}

TEST_F(DocumentFormTest, KeyedEditFollowsTheRightsOfTheKeyedDocument) {
  // Element 31: the edit right depends on who created the record; the user
  // may edit only his own.
  struct TCase {
    const char* Name;
    const char* KeyedCreator;
    TEditState State;
  } cases[] = {{"own document behind another's", "QM", esEdit}, {"another's behind own ones", "OTHER", esBrowse}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The keyed item gets the case's creator and every other item gets the other user, so the
    // rights check can only depend on the keyed record.
    Exec(std::string("UPDATE INVMB SET CREATOR=CASE WHEN MB001='A0000002' THEN '") + c.KeyedCreator +
         "' ELSE '" + (std::string(c.KeyedCreator) == "QM" ? "OTHER" : "QM") + "' END");
    Controller = std::make_unique<TDLLMTCtrller>();
    Controller->FAppObject = Center->AppObject();
    ASSERT_EQ(0, Controller->OpenForm(VarArrayOf({User(), "DEMO", Center->Database(), 0, ""})));
    TfrmDocument* form = LastDocumentForm();
    // Rights are loaded and applied after OpenForm but before SetOpenMode, so the keyed mode
    // decides its edit state with those rights in place.
    form->LoadRights("AMLM01,Y,Y,YYYYYYYYYYYY,NNNNNNN,NNNNNNN", "", "");
    form->ApplyRights();
    Controller->SetOpenMode(8, 0xFF, VarArrayOf({"A0000002"}));
    Controller->SetVisible(true);
    TUiTester::ProcessEvents();
    // Both cases land on the keyed item; only the edit state depends on who created it.
    EXPECT_EQ("A0000002", Utf8(form->Data()->cdsMain->FieldByName("MB001")->AsString()));
    EXPECT_EQ(c.State, form->EditState());
    form->DoCancel(false);
    Controller->CloseForm(1);
    TUiTester::ProcessEvents();
  }
}

TEST_F(DocumentFormTest, ImportModeHandsOverTheCallTextAndClosesAfterItsShow) {
  TImportCapture::Last.clear();
  // The factory is swapped so the controller builds the capturing form instead of the plain one.
  frmRozudorClass = [] { return static_cast<THostedForm*>(TForm::Create<TImportCapture>(nullptr)); };
  Controller = std::make_unique<TDLLMTCtrller>();
  Controller->FAppObject = Center->AppObject();
  const Variant param = VarArrayOf({User(), "DEMO", Center->Database(), 0, ""});
  ASSERT_EQ(0, Controller->OpenForm(param));
  // Of the pair passed here, only the first element, the XML, is expected to reach ImportData.
  ASSERT_EQ(0, Controller->SetParams(VarArrayOf({Variant(), VarArrayOf({"<dataimport/>", "the call value"})})));
  Controller->SetOpenMode(13, 0xFF, Variant());  // the form's import mode
  Controller->SetVisible(true);
  TUiTester::ProcessEvents();
  EXPECT_EQ("<dataimport/>", TImportCapture::Last);
  // After the import is handed over, the form is freed without anyone closing it.
  EXPECT_TRUE(Controller->IsFormFreed());
}

TEST_F(DocumentFormTest, AFailedOpeningQueryOfAddLeavesTheFormBrowsingAndClosable) {
  TfrmDocument* form = Open();
  ASSERT_NE(nullptr, form);
  // Renaming the table from another session makes the query that add runs first fail.
  Exec("ALTER TABLE INVMB RENAME TO INVMB_AWAY");
  Tester.AnswerModal(mrOk);
  EXPECT_FALSE(form->DoAdd(true));
  // That failure shows exactly one box, and the form stays browsing with no edit pending.
  EXPECT_EQ(1u, Tester.Shown().size());
  EXPECT_EQ(esBrowse, form->EditState());
  EXPECT_FALSE(IsEditing(form->Data()->cdsMain));
  EXPECT_TRUE(form->DoCancel(true));
  // The table is restored before closing, and the unchanged box count afterwards shows the close
  // asked nothing.
  Exec("ALTER TABLE INVMB_AWAY RENAME TO INVMB");
  form->Close();
  TUiTester::ProcessEvents();
  EXPECT_TRUE(Controller->IsFormFreed());
  EXPECT_EQ(1u, Tester.Shown().size());
}

TEST_F(DocumentFormTest, AddAndQueryWhileEditingAskBeforeTheDocumentGoes) {
  TfrmDocument* form = Open();
  ASSERT_NE(nullptr, form);
  TdmDocument* data = form->Data();
  // The user's own rules may turn both on while editing.
  form->LoadRights("AMLM01,Y,N,YYYYYYYYYYYY,YYYYYYY,YYYYYYY", "", "btnAdd=Y;miAdd=Y;btnQuery=Y;miQuery=Y");
  // Each command is answered on the discard question: Cancel keeps the edit and its unsaved value,
  // while OK drops it, and add then starts a new head.
  struct TCase {
    const char* Name;
    TMenuItem* Command;
    const char* Button;  // C 000002
    TEditState State;
  } cases[] = {{"add, kept", form->miAdd, "Cancel", esEdit},
               {"query, kept", form->miQuery, "Cancel", esEdit},
               {"add, discarded", form->miAdd, "OK", esAdd}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Every case starts on A0000003 with a fresh unsaved change, re-entering edit if the previous
    // case left the form in add.
    ASSERT_TRUE(data->cdsMain->Locate("MB001", Variant("A0000003")));
    if (form->EditState() == esBrowse) {
      ASSERT_TRUE(form->DoEdit());
    }
    if (!IsEditing(data->cdsMain)) data->cdsMain->Edit();
    data->cdsMain->FieldByName("MB003")->SetAsString("unsaved");
    ASSERT_TRUE(c.Command->Enabled());
    const size_t shown = Tester.Shown().size();
    Tester.AnswerWithButton(c.Button);
    c.Command->Click();
    EXPECT_EQ(shown + 1, Tester.Shown().size());
    EXPECT_EQ(c.State, form->EditState());
    if (c.State == esEdit) {
      EXPECT_EQ("unsaved", Utf8(data->cdsMain->FieldByName("MB003")->AsString()));
    }
  }
  // No case saved the change: "unsaved" never reaches the database.
  EXPECT_EQ("", Query("SELECT MB003 FROM INVMB WHERE MB003='unsaved'"));
  form->DoCancel(false);
}

TEST_F(DocumentFormTest, GridLayoutsAreSavedUnderTheDatasetsNameAndTheOldBodySectionIsStillRead) {
  TfrmDocument* form = Open();
  ASSERT_NE(nullptr, form);
  TdmDocument* data = form->Data();
  // The layout file sits under the user's folder in the grid layout folder and is named after the
  // library file the form sets.
  const std::string file = Utf8(GridLayoutFolder()) + "QM/AMLM01C.ugs";
  std::filesystem::create_directories(std::filesystem::path(file).parent_path());
  {
    std::ofstream old(file);
    // Only the old section name, cdsBody1_0, is written here, so the load below shows that name is
    // still read: width 33 at index 0.
    old << "[cdsBody1_0]\r\nMH010=0;33\r\n";
  }
  form->LoadGridLayouts();
  EXPECT_EQ(33, data->cdsBody1->FieldByName("MH010")->DisplayWidth());
  EXPECT_EQ(0, data->cdsBody1->FieldByName("MH010")->Index());
  data->cdsBody1->FieldByName("MH010")->SetDisplayWidth(44);
  // Saving writes the layout under the dataset's plain name, "[cdsBody1]", with the new width of
  // 44.
  form->NGClick(form->NG);
  std::ifstream saved(file);
  const std::string text((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
  EXPECT_NE(std::string::npos, text.find("[cdsBody1]")) << file << "\n" << text;
  EXPECT_NE(std::string::npos, text.find("MH010=0;44"));
  data->cdsBody1->FieldByName("MH010")->SetDisplayWidth(10);
  // Reloading after the width is set to 10 brings back 44, so the newly saved section is what the
  // load reads.
  form->LoadGridLayouts();
  EXPECT_EQ(44, data->cdsBody1->FieldByName("MH010")->DisplayWidth());
  // The file is removed so later tests do not pick up this layout.
  std::filesystem::remove(file);
}

TEST_F(DocumentFormTest, ANewHeadTakesTheDefaultOfItsUserDefinedComboFromTheSettingsDocument) {
  // The settings row for company DEMO and program AMLM01 gives cboUDF01 a default text, read when
  // a head is added.
  Exec("INSERT INTO ADMFM (FM001, FM002, FM003) VALUES ('DEMO', 'AMLM01', "
       "'<?xml version=\"1.0\" encoding=\"GB2312\"?><MT_User CompanyID=\"DEMO\" ProgID=\"AMLM01\"><Components>"
       "<Component ID=\"cboUDF01\"><DEFAULTTEXT>甲类</DEFAULTTEXT></Component>"
       "</Components></MT_User>')");
  TfrmDocument* form = Open();
  ASSERT_NE(nullptr, form);
  TdmDocument* data = form->Data();
  ASSERT_NE(nullptr, data->cdsMain->FindField("UDF01"));
  // The combo the program placed on its head for the first user-defined
  // field.
  auto* combo = dynamic_cast<TwwDBComboBox*>(form->FindComponent("cboUDF01"));
  ASSERT_NE(nullptr, combo);
  // The combo found by name is placed on the first head page and bound to UDF01 here before the
  // add.
  combo->SetParent(form->tbsHead1);
  combo->SetDataSource(data->dsMain);
  combo->SetDataField("UDF01");
  combo->SetBounds(90, 60, 120, 21);
  combo->SetVisible(true);
  ASSERT_TRUE(form->DoAdd(true));
  // The default is compared after GB conversion, because the field holds the text in that form.
  EXPECT_EQ(GB("甲类"), data->cdsMain->FieldByName("UDF01")->AsString());
  form->DoCancel(false);
}
