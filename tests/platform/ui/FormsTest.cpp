// Forms: creation, visibility, keys, shortcuts, focus, window messages,
// closing, modal showing and destruction, driven as a user drives them.
#include <QWidget>

#include <memory>

#include "SampleForm.h"
#include "UiTestSupport.h"

namespace {

class UiForms : public UiTest {
 protected:
  UiForms() {
    Form = TForm::Create<TfrmSample>(nullptr);
    Handle = Form->Handle();
  }
  ~UiForms() override {
    // Some tests free the form themselves.
    if (FindControl(Handle) == Form) Form->Free();
  }

  void ShowAndFocus(TWinControl* control) {
    Form->Show();
    TUiTester::ProcessEvents();
    control->SetFocus();
    TUiTester::ProcessEvents();
    Form->Log.clear();
  }

  TfrmSample* Form;
  HWND Handle;
};

TEST_F(UiForms, CreatedHiddenAndOnCreateRunsOnceLoadingIsOver) {
  ASSERT_GE(Form->Log.size(), 2u);
  EXPECT_EQ(Form->Log[0], "built while loading");
  EXPECT_EQ(Form->Log[1], "create");
  EXPECT_FALSE(Form->Visible());
  EXPECT_FALSE(Form->edName->Loading());
  EXPECT_NE(Handle, 0);
  EXPECT_EQ(Form->Handle(), Handle);
  EXPECT_EQ(FindControl(Handle), Form);
  EXPECT_TRUE(Form->InheritsFrom("TForm"));
  EXPECT_EQ(Form->FindComponent("EDNAME"), Form->edName);

  // Through a class reference, as the controller creates the program's form.
  TFormClass formClass = TFormClass::Of<TfrmSample>();
  EXPECT_STREQ(formClass.ClassInfo()->Name(), "TfrmSample");
  TForm* other = formClass.Create(nullptr);
  EXPECT_NE(other->Handle(), Handle);
  EXPECT_EQ(static_cast<TfrmSample*>(other)->Log.back(), "create");
  other->Free();
  EXPECT_THROW(TFormClass().Create(nullptr), EInvalidOperation);
}

TEST_F(UiForms, ShowAndHideRunOnlyOnRealChanges) {
  Form->Log.clear();
  Form->Hide();  // never shown: nothing happens
  Form->Show();
  Form->Show();
  Form->Hide();
  Form->Hide();
  EXPECT_EQ(Form->Log, (std::vector<std::string>{"show", "hide"}));
}

TEST_F(UiForms, KeysReachTheFormBeforeTheFocusedControl) {
  ShowAndFocus(Form->edName);
  TUiTester::ClickToFocus(Form->edName);
  TUiTester::Key(VK_F2);
  EXPECT_EQ(Form->Log, (std::vector<std::string>{"form down 113", "edName down 113", "form up 113"}));

  // A key the form consumes never reaches the control.
  Form->Log.clear();
  Form->ConsumeKeys = {VK_F3};
  TUiTester::ClickToFocus(Form->edName);
  TUiTester::Key(VK_F3);
  EXPECT_EQ(Form->Log, (std::vector<std::string>{"form down 114", "form up 114"}));

  // Characters: the form first, and it may change them on the way.
  Form->edName->SetText("");
  Form->ReplaceChar = 'b';
  Form->ReplaceWith = 'B';
  Form->Log.clear();
  TUiTester::ClickToFocus(Form->edName);
  TUiTester::Type("ab");
  EXPECT_EQ(Form->edName->Text(), "aB");
  EXPECT_LT(IndexOf(Form->Log, "form press a"), IndexOf(Form->Log, "edName press a"));
  EXPECT_TRUE(Contains(Form->Log, "edName press B"));

  // A consumed key still types its character, as the platform's keyboard
  // does; only OnKeyPress can swallow a character.
  Form->ConsumeKeys = {'X'};
  Form->ReplaceChar = 'c';
  Form->ReplaceWith = 0;
  Form->Log.clear();
  TUiTester::ClickToFocus(Form->edName);
  TUiTester::Key('X');
  TUiTester::ClickToFocus(Form->edName);
  TUiTester::Key('C');
  EXPECT_FALSE(Contains(Form->Log, "edName down 88"));
  EXPECT_TRUE(Contains(Form->Log, "edName press x"));
  EXPECT_FALSE(Contains(Form->Log, "edName press c"));
  EXPECT_EQ(Form->edName->Text(), "aBx");
}

TEST_F(UiForms, EnterClicksTheDefaultButtonAndEscTheCancelButton) {
  ShowAndFocus(Form->edName);
  TUiTester::ClickToFocus(Form->edName);
  TUiTester::Key(VK_RETURN);
  EXPECT_EQ(Form->Log, (std::vector<std::string>{"button btnOK", "form up 13"}));
  Form->Log.clear();
  TUiTester::ClickToFocus(Form->edName);
  TUiTester::Key(VK_ESCAPE);
  EXPECT_EQ(Form->Log, (std::vector<std::string>{"button btnCancel", "form up 27"}));

  // Without a default button Enter is an ordinary key for the form.
  Form->btnOK->SetDefault(false);
  Form->Log.clear();
  TUiTester::ClickToFocus(Form->edName);
  TUiTester::Key(VK_RETURN);
  EXPECT_EQ(Form->Log.front(), "form down 13");
  EXPECT_TRUE(Contains(Form->Log, "form press CR"));
}

TEST_F(UiForms, ShortcutsRunEnabledVisibleItemsAndConsumeTheirKey) {
  ShowAndFocus(Form->edName);
  TUiTester::ClickToFocus(Form->edName);
  TUiTester::Key(VK_F5);
  TUiTester::ClickToFocus(Form->edName);
  TUiTester::Key('S', {ssCtrl});
  EXPECT_TRUE(Contains(Form->Log, "menu miAdd"));
  EXPECT_TRUE(Contains(Form->Log, "menu miSave"));
  EXPECT_FALSE(Contains(Form->Log, "form down 116"));

  // A disabled or hidden item lets its key pass on to the form.
  Form->Log.clear();
  TUiTester::ClickToFocus(Form->edName);
  TUiTester::Key(VK_F6);
  TUiTester::ClickToFocus(Form->edName);
  TUiTester::Key(VK_F10);
  EXPECT_TRUE(Contains(Form->Log, "form down 117"));
  EXPECT_TRUE(Contains(Form->Log, "form down 121"));
  EXPECT_FALSE(Contains(Form->Log, "menu miFind"));
  EXPECT_FALSE(Contains(Form->Log, "menu miQuick"));

  // The popup menu of the focused control (or a parent) comes first.
  Form->miQueryAll->SetShortCut(VK_F5);
  Form->tbsHead1->SetPopupMenu(Form->popQuery);
  Form->Log.clear();
  TUiTester::ClickToFocus(Form->edName);
  TUiTester::Key(VK_F5);
  EXPECT_EQ(Form->Log.front(), "menu miQueryAll");
  EXPECT_FALSE(Contains(Form->Log, "menu miAdd"));
}

TEST_F(UiForms, TabMovesTheFocusAndCtrlTabTurnsPagesAfterTheFormSawIt) {
  ShowAndFocus(Form->edName);
  TUiTester::ClickToFocus(Form->edName);
  TUiTester::Key(VK_TAB);
  EXPECT_TRUE(Form->edMaker->Focused());
  EXPECT_EQ(Form->ActiveControl(), Form->edMaker);
  EXPECT_FALSE(Contains(Form->Log, "form down 9"));
  TUiTester::ClickToFocus(Form->edMaker);
  TUiTester::Key(VK_TAB, {ssShift});
  EXPECT_TRUE(Form->edName->Focused());

  Form->Log.clear();
  TUiTester::ClickToFocus(Form->edName);
  TUiTester::Key(VK_TAB, {ssCtrl});
  EXPECT_EQ(Form->Log, (std::vector<std::string>{"form down 9 ctrl", "edName down 9", "changing",
                                                 "change to tbsHead2", "form up 9"}));
  EXPECT_EQ(Form->pgHead->ActivePage(), Form->tbsHead2);

  // The page control refuses when OnChanging says no, and never sees a key
  // the form consumed.
  Form->pgHead->SetActivePage(Form->tbsHead1);
  Form->edName->SetFocus();
  Form->AllowPageChange = false;
  TUiTester::ClickToFocus(Form->edName);
  TUiTester::Key(VK_NEXT, {ssCtrl});
  EXPECT_EQ(Form->pgHead->ActivePage(), Form->tbsHead1);
  Form->AllowPageChange = true;
  Form->ConsumeKeys = {VK_TAB};
  Form->Log.clear();
  TUiTester::ClickToFocus(Form->edName);
  TUiTester::Key(VK_TAB, {ssCtrl});
  EXPECT_FALSE(Contains(Form->Log, "changing"));
  EXPECT_EQ(Form->pgHead->ActivePage(), Form->tbsHead1);

  // Hidden tabs are skipped and not counted.
  Form->ConsumeKeys.clear();
  Form->tbsHead2->SetTabVisible(false);
  EXPECT_EQ(Form->tbsBrowse->TabIndex(), 1);
  EXPECT_EQ(Form->pgHead->PageOfTab(1), Form->tbsBrowse);
  TUiTester::ClickToFocus(Form->edName);
  TUiTester::Key(VK_TAB, {ssCtrl});
  EXPECT_EQ(Form->pgHead->ActivePage(), Form->tbsBrowse);
  EXPECT_EQ(Form->pgHead->TabIndex(), 1);
}

TEST_F(UiForms, AClickOnATabAsksOnChangingAndAButtonClickRunsItsHandler) {
  ShowAndFocus(Form->edName);
  // Clicking the second tab of the page control's tab strip.
  Form->pgHead->TabPressed(1);
  EXPECT_EQ(Form->pgHead->ActivePage(), Form->tbsHead2);
  EXPECT_EQ(Form->Log, (std::vector<std::string>{"changing", "change to tbsHead2"}));
  Form->Log.clear();
  TUiTester::Click(Form->btnAdd);
  TUiTester::Click(Form->btnCancel);
  EXPECT_EQ(Form->Log, (std::vector<std::string>{"button btnAdd", "button btnCancel"}));
  // A disabled button does nothing.
  Form->btnAdd->SetEnabled(false);
  Form->Log.clear();
  TUiTester::Click(Form->btnAdd);
  EXPECT_TRUE(Form->Log.empty());
}

TEST_F(UiForms, PostedMessagesArriveInOrderAndSentOnesAnswerAtOnce) {
  Form->Log.clear();
  EXPECT_TRUE(PostMessage(Handle, WM_USER + 10, 1, 0));
  EXPECT_TRUE(PostMessage(Handle, WM_USER + 11, 2, 0));
  EXPECT_TRUE(PostMessage(Handle, WM_USER + 10, 3, 0));
  EXPECT_TRUE(Form->Log.empty());
  EXPECT_EQ(SendMessage(Handle, WM_USER + 11, 21, 0), 42);
  TUiTester::ProcessEvents();
  EXPECT_EQ(Form->Log, (std::vector<std::string>{"message 1035 21", "message 1034 1", "message 1035 2",
                                                 "message 1034 3"}));

  // A message for a form that is gone is dropped; an unknown handle is refused.
  TForm* other = TForm::Create<TfrmSample>(nullptr);
  HWND otherHandle = other->Handle();
  PostMessage(otherHandle, WM_USER + 10, 9, 0);
  other->Free();
  TUiTester::ProcessEvents();
  EXPECT_EQ(FindControl(otherHandle), nullptr);
  EXPECT_FALSE(PostMessage(otherHandle, WM_USER + 10, 9, 0));
  EXPECT_EQ(SendMessage(otherHandle, WM_USER + 10, 9, 0), 0);

  // A posted close request closes the form through its close query.
  Form->Show();
  Form->Log.clear();
  PostMessage(Handle, WM_CLOSE, 0, 0);
  TUiTester::ProcessEvents();
  EXPECT_EQ(Form->Log, (std::vector<std::string>{"close query", "close", "hide"}));
}

TEST_F(UiForms, CloseQueryCanRefuseAndTheCloseActionDecides) {
  Form->Show();
  Form->AllowClose = false;
  Form->Log.clear();
  Form->Close();
  Form->Widget()->close();  // the window's own close button asks the same way
  EXPECT_TRUE(Form->Visible());
  EXPECT_EQ(Form->Log, (std::vector<std::string>{"close query", "close query"}));

  Form->AllowClose = true;
  Form->CloseAction = TCloseAction::caNone;
  Form->Close();
  EXPECT_TRUE(Form->Visible());
  Form->CloseAction = TCloseAction::caMinimize;
  Form->Close();
  EXPECT_TRUE(Form->Visible());
  EXPECT_EQ(Form->WindowState(), wsMinimized);
  Form->SetWindowState(wsNormal);
  Form->CloseAction = TCloseAction::caHide;
  Form->Close();
  EXPECT_FALSE(Form->Visible());

  // Free as the close action: the form goes once the event loop runs.
  int destroyed = 0;
  Form->DestroyCounter = &destroyed;
  Form->Show();
  Form->CloseAction = TCloseAction::caFree;
  Form->Close();
  EXPECT_EQ(FindControl(Handle), Form);
  TUiTester::ProcessEvents();
  EXPECT_EQ(FindControl(Handle), nullptr);
  EXPECT_EQ(destroyed, 1);
}

TEST_F(UiForms, FreeRunsOnDestroyOnceWhileEverythingOwnedIsThere) {
  int destroyed = 0;
  std::string note;
  Form->DestroyCounter = &destroyed;
  Form->DestroyNote = &note;
  int owned = Form->ComponentCount();
  // A pending deferred free is dropped when the form is freed first.
  Form->Release();
  Form->Free();
  TUiTester::ProcessEvents();
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(note, "destroy with " + std::to_string(owned) + " components");

  // A form owned by another goes with it, also once.
  auto* owner = new TComponent(nullptr);
  auto* owned2 = TForm::Create<TfrmSample>(owner);
  int destroyed2 = 0;
  owned2->DestroyCounter = &destroyed2;
  owner->Free();
  EXPECT_EQ(destroyed2, 1);
}

// A data module built in code, as the program's data modules are.
class TdmSample : public TDataModule {
  VEL_PUBLISHED
 public:
  explicit TdmSample(TComponent* owner) : TDataModule(owner) {
    auto* part = new TComponent(this);
    part->SetName("cdsMain");
    LoadingSeenByPart = part->Loading();
    OnCreate = MakeEvent<&TdmSample::Created>(this);
    OnDestroy = MakeEvent<&TdmSample::Destroyed>(this);
  }
  void Created(TObject*) { Log.push_back(Loading() ? "create while loading" : "create"); }
  void Destroyed(TObject*) {
    if (Note) *Note = "destroy with " + std::to_string(ComponentCount());
  }
  bool LoadingSeenByPart = false;
  std::vector<std::string> Log;
  std::string* Note = nullptr;
};

const TClassInfo& TdmSample::StaticClassInfo() {
  static const TClassInfo info = TPublish<TdmSample>("TdmSample", &TDataModule::StaticClassInfo());
  return info;
}

TEST_F(UiForms, DataModulesLoadCreateAndDestroyAsFormsDo) {
  std::string note;
  auto* module = TDataModule::Create<TdmSample>(Form);
  module->Note = &note;
  EXPECT_TRUE(module->LoadingSeenByPart);
  EXPECT_EQ(module->Log, (std::vector<std::string>{"create"}));
  EXPECT_TRUE(module->InheritsFrom("TDataModule"));
  EXPECT_NE(module->FindComponent("CDSMAIN"), nullptr);
  Form->Free();
  EXPECT_EQ(note, "destroy with 1");
}

TEST_F(UiForms, ShowModalAnswersTheResultOfWhatClosedIt) {
  Tester.AnswerWithButton("btnOK");
  EXPECT_EQ(Form->ShowModal(), mrOk);
  EXPECT_FALSE(Form->Visible());
  EXPECT_FALSE(Form->Modal());
  EXPECT_TRUE(Contains(Form->Log, "button btnOK"));
  EXPECT_LT(IndexOf(Form->Log, "close query"), IndexOf(Form->Log, "hide"));
  ASSERT_EQ(Tester.Shown().size(), 1u);
  EXPECT_EQ(Tester.Shown()[0].ClassName, "TfrmSample");
  EXPECT_EQ(Tester.Shown()[0].Result, mrOk);

  // A refused close keeps the dialog open with result 0.
  Form->AllowClose = false;
  bool stayedOpen = false;
  int resultAfterRefusal = -1;
  Tester.AnswerModal([&](TForm* dialog) {
    auto* form = static_cast<TfrmSample*>(dialog);
    TUiTester::Click(form->btnOK);
    TUiTester::ProcessEvents();
    stayedOpen = form->Modal() && form->Visible();
    resultAfterRefusal = form->ModalResult();
    form->AllowClose = true;
    TUiTester::Key(VK_ESCAPE);
  });
  EXPECT_EQ(Form->ShowModal(), mrCancel);
  EXPECT_TRUE(stayedOpen);
  EXPECT_EQ(resultAfterRefusal, 0);

  EXPECT_THROW(
      {
        Form->Show();
        Form->ShowModal();
      },
      EInvalidOperation);
}

TEST_F(UiForms, AnUnansweredModalDialogFailsTheTestInsteadOfHanging) {
  std::vector<std::string> failures;
  int result = -1;
  {
    TUiTester strict([&](const std::string& message) { failures.push_back(message); });
    strict.SetWatchdog(100);
    result = Form->ShowModal();
  }
  EXPECT_EQ(result, mrCancel);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_NE(failures[0].find("was not answered"), std::string::npos);
}

// Handlers that fail the way the program's handlers do.
struct TFailingHandlers {
  void Boom(TObject*) { throw Exception("boom"); }
  void Quiet(TObject*) { Abort(); }
  void RefuseExit(TObject*) {
    ++Refusals;
    if (Refusals == 1) Abort();
  }
  int Refusals = 0;
};

TEST_F(UiForms, AnErrorInAHandlerIsShownAndASilentAbortIsNot) {
  TFailingHandlers handlers;
  ShowAndFocus(Form->edName);
  Form->btnEdit->OnClick = MakeEvent<&TFailingHandlers::Quiet>(&handlers);
  TUiTester::Click(Form->btnEdit);
  EXPECT_TRUE(Tester.Shown().empty());

  Form->btnEdit->OnClick = MakeEvent<&TFailingHandlers::Boom>(&handlers);
  Tester.AnswerWithButton("OK");
  TUiTester::Click(Form->btnEdit);
  ASSERT_EQ(Tester.Shown().size(), 1u);
  EXPECT_EQ(Tester.Shown()[0].Text, "boom");
  EXPECT_EQ(Tester.Shown()[0].ClassName, "TMessageForm");
}

TEST_F(UiForms, AControlThatRefusesToLetTheFocusGoKeepsIt) {
  TFailingHandlers handlers;
  ShowAndFocus(Form->edName);
  Form->edName->OnExit = MakeEvent<&TFailingHandlers::RefuseExit>(&handlers);
  TUiTester::ClickToFocus(Form->edName);
  TUiTester::Key(VK_TAB);
  TUiTester::ProcessEvents();
  EXPECT_TRUE(Form->edName->Focused());
  EXPECT_EQ(Form->ActiveControl(), Form->edName);
  // The second attempt is accepted.
  TUiTester::ClickToFocus(Form->edName);
  TUiTester::Key(VK_TAB);
  TUiTester::ProcessEvents();
  EXPECT_TRUE(Form->edMaker->Focused());
  EXPECT_EQ(handlers.Refusals, 2);
}

TEST_F(UiForms, ControlsFollowTheirParentsFontAndAlignment) {
  Form->Show();
  TUiTester::ProcessEvents();
  // The status bar sits at the bottom across the form, the toolbar on top,
  // the page control fills what is left.
  EXPECT_EQ(Form->Status->Top() + Form->Status->Height(), Form->ClientHeight());
  EXPECT_EQ(Form->Status->Width(), Form->ClientWidth());
  EXPECT_EQ(Form->ToolBar1->Top(), 0);
  EXPECT_EQ(Form->pgHead->Top(), Form->ToolBar1->Height());
  EXPECT_EQ(Form->pgHead->Top() + Form->pgHead->Height(), Form->pnlFoot->Top());
  // Toolbar buttons side by side; a button placed after the separator goes
  // there in the list.
  EXPECT_EQ(Form->btnEdit->Left(), Form->btnAdd->Left() + 25);
  auto* calc = new TToolButton(Form);
  calc->SetLeft(Form->ToolButton6->Left() + Form->ToolButton6->Width());
  calc->SetParent(Form->ToolBar1);
  EXPECT_EQ(calc->Index(), Form->ToolButton6->Index() + 1);
  EXPECT_EQ(Form->btnQuery->Index(), calc->Index() + 1);
  // Fonts: children follow the form until they get their own.
  EXPECT_EQ(Form->edName->Font()->Charset(), GB2312_CHARSET);
  Form->Font()->SetCharset(CHINESEBIG5_CHARSET);
  EXPECT_EQ(Form->edName->TextCodePage(), 950u);
  Form->edMaker->Font()->SetCharset(GB2312_CHARSET);
  EXPECT_FALSE(Form->edMaker->ParentFont());
  Form->Font()->SetCharset(GB2312_CHARSET);
  Form->Font()->SetCharset(CHINESEBIG5_CHARSET);
  EXPECT_EQ(Form->edMaker->TextCodePage(), 936u);
  // Setting a parent that is the control itself (or inside it) is refused.
  EXPECT_THROW(Form->pnlFoot->SetParent(Form->pnlFoot), EInvalidOperation);
}

}  // namespace
