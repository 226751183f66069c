// The approved-manufacturer rules on the real form, editing item A0000002
// of a fresh demo database through the in-process server: a new line's
// defaults, the approval switch, the supplier checks, duplicate lines, the
// date rules at the line's post, and the main-source count at saving.
#include <QDialog>
#include <functional>
#include <map>

#include "host/DialogDriver.h"
#include "host/CalendarWindow.h"
#include "host/LookupWindow.h"
#include "host/PhraseWindow.h"
#include "platform/sys/StrUtils.h"
#include "tests/module/program/Amlm01FormFixture.h"

namespace {

// The demo item and its two lines: the main source, and another approved one.
constexpr const char* kItem = "A0000002";
constexpr const char* kMainSourceModel = "M-20";
constexpr const char* kOtherModel = "M-21";

// Each test starts with item kItem already opened for editing through the form; Today holds the
// form's local date in UTF-8, the value the date fields are compared against.
class Amlm01Rules : public Amlm01EditedItem {
 protected:
  void SetUp() override {
    Amlm01EditedItem::SetUp();
    EditIntoMembers(kItem);
    Today = Utf8(TdmAmlm01::LocalToday());
  }

  // Value and Set convert between the UTF-8 text the tests are written in and the field's own
  // text, through Utf8 and GB, so expectations can be plain literals.
  std::string Value(const char* Field) { return Utf8(Lines->FieldByName(Field)->AsString()); }
  void Set(const char* Field, const std::string& Value) { Lines->FieldByName(Field)->SetAsString(GB(Value)); }
  TField* Field(const char* Name) { return Lines->FieldByName(Name); }

  // A new line with a supplier and a model that no other line of the item
  // holds; its dates are the defaults.
  void NewLine(const char* Supplier = "V0001", const char* Model = "NEW-1") {
    // Append gives the defaults, and each Set runs that field's checks, as typing would; callers
    // that add more than one line pass distinct models, since a second "NEW-1" would be refused as
    // a duplicate.
    Lines->Append();
    Set("MH002", Supplier);
    Set("MH003", Model);
  }

  // The texts of the message boxes the action shows (Boxes of them, each
  // answered OK), and whether it ended in the silent abort.
  struct TOutcome {
    std::vector<std::string> Boxes;
    bool Aborted = false;
  };
  // The OK answers are queued before Action runs, because each box is modal and waits for one;
  // only boxes shown after the before index are collected, so earlier boxes of the test are not
  // counted again. EAbort is the silent abort a refusal ends in. A leftover answer means the
  // action showed fewer boxes than Boxes, e.g. Boxes = 1 with no refusal leaves PendingAnswers at
  // 1.
  TOutcome Run(const std::function<void()>& Action, int Boxes) {
    for (int i = 0; i < Boxes; ++i) Tester.AnswerModal(mrOk);
    const size_t before = Tester.Shown().size();
    TOutcome outcome;
    try {
      Action();
    } catch (const EAbort&) {
      outcome.Aborted = true;
    }
    // Texts are trimmed so expectations need not carry the box's padding.
    for (size_t i = before; i < Tester.Shown().size(); ++i) outcome.Boxes.push_back(Utf8(Trim(Tester.Shown()[i].Text)));
    EXPECT_EQ(0u, Tester.PendingAnswers()) << "fewer message boxes than expected";
    return outcome;
  }

  // Query answers in text, so counts are compared as strings such as "2".
  std::string LineCount() { return Query(std::string("SELECT count(*) FROM INVMH WHERE MH001='") + kItem + "'"); }

  std::string Today;
};

}  // namespace

// The steps run in order on one new line, each starting from the state the previous one left.
TEST_F(Amlm01Rules, ANewLineIsApprovedAndDatedAndTheApprovalBoxDatesAndLocksIt) {
  // The tick goes through focus, the selected column, a click and the space key, as a user would,
  // so the grid's own handlers toggle the box instead of a direct Set.
  auto tick = [this](const char* Name) {
    Form->gdBody1->SetFocus();
    Form->gdBody1->SetSelectedField(Field(Name));
    TUiTester::ClickToFocus(Form->gdBody1);
    TUiTester::Key(VK_SPACE);
  };
  // Values lists only the fields a step checks; MainSourceLocked is the expected read-only state
  // of MH005 after the step.
  struct TStep {
    const char* Name;
    std::function<void()> Action;
    std::map<std::string, std::string> Values;
    bool MainSourceLocked;
  } steps[] = {
      {"new line", [&] { Lines->Append(); }, {{"MH004", "Y"}, {"MH005", "N"}, {"MH007", Today}, {"MH008", Today}, {"MH009", ""}}, false},
      {"main source, an older effective date", [&] { tick("MH005"); Set("MH008", "20240101"); },
       {{"MH005", "Y"}, {"MH008", "20240101"}}, false},
      {"untick the approval", [&] { tick("MH004"); },
       {{"MH004", "N"}, {"MH005", "N"}, {"MH008", "20240101"}, {"MH009", Today}}, true},
      {"the locked main source does not tick", [&] { tick("MH005"); }, {{"MH005", "N"}}, true},
      {"tick the approval", [&] { tick("MH004"); }, {{"MH004", "Y"}, {"MH008", Today}, {"MH009", Today}}, false},
      {"the main source ticks again", [&] { tick("MH005"); }, {{"MH005", "Y"}}, false},
  };
  // Editing starts in the lines.
  EXPECT_EQ(Form->gdBody1, Form->ActiveControl());
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.Name);
    step.Action();
    for (const auto& [name, value] : step.Values) EXPECT_EQ(value, Value(name.c_str())) << name;
    // The lock is checked after every step, so both locking and unlocking are seen.
    EXPECT_EQ(step.MainSourceLocked, Field("MH005")->ReadOnly());
  }
}

// The cases share one line, so before is whatever the last accepted case left. For example, after
// "ZZZ" is refused MH002 is still "V0001", and the refused "V0007" keeps it too, so its empty
// ShortName is never compared. Under VELMORA_OLDER_HOST, "V0003" only warns and is taken.
TEST_F(Amlm01Rules, TheSupplierMustBeKnownAndApprovedAndFillsItsShortName) {
  NewLine("V0001");
  EXPECT_EQ("供应商001", Value("MH002C"));
  struct TCase {
    const char* Code;
    const char* Box;  // the message's text, or "" for none
    bool Refused;
    const char* ShortName;
  } cases[] = {
      {"ZZZ", "[制造商] 的资料不存在，请重新输入！", true, "供应商001"},
#if VELMORA_OLDER_HOST
      {"V0003", "此供应商尚未核准，请注意！", false, "供应商003"},
#else
      {"V0003", "此供应商尚未核准，不可使用！", true, "供应商001"},
#endif
      {"V0007", "此供应商已停止交易，不可使用！", true, ""},
      {"V0005", "", false, "供应商005"},
      {"", "", false, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Code);
    const std::string before = Value("MH002"), shortBefore = Value("MH002C");
    // A non-empty Box text means exactly one box is answered and expected.
    const TOutcome outcome = Run([&] { Set("MH002", c.Code); }, *c.Box ? 1 : 0);
    EXPECT_EQ(c.Refused, outcome.Aborted);
    EXPECT_EQ(*c.Box ? std::vector<std::string>{c.Box} : std::vector<std::string>{}, outcome.Boxes);
    // A refused code leaves both the supplier and its short name as they were; an accepted one
    // takes the code and its short name.
    EXPECT_EQ(c.Refused ? before : std::string(c.Code), Value("MH002"));
    EXPECT_EQ(c.Refused ? shortBefore : std::string(c.ShortName), Value("MH002C"));
  }
}

// The cases run in sequence on the appended line and the lines already posted, so each depends on
// the one before.
TEST_F(Amlm01Rules, ASecondLineWithTheSameSupplierAndModelIsRefusedWhereverItIsMade) {
  Lines->First();
  const std::string supplier = Value("MH002"), model = Value("MH003");
  Lines->Append();
  Set("MH002", supplier);
  struct TCase {
    const char* Name;
    std::function<void()> Action;
    const char* Box;
  } cases[] = {
      {"same supplier and model", [&] { Set("MH003", model); }, "[制造商+认可型号] 的资料重复，请重新输入！"},
      {"same supplier, other model", [&] { Set("MH003", "OTHER"); }, nullptr},
      {"posted", [&] { Lines->Post(); }, nullptr},
      // The model's check never sees a change of the supplier alone: the
      // post does.
      {"another line takes the posted one's supplier and model",
       [&] {
         // The model is set while the supplier still differs, so the model's check passes; putting
         // the supplier back afterwards leaves the duplicate to be found only by the post.
         Lines->Last();
         Lines->Edit();
         Set("MH002", "V0001");
         Set("MH003", "OTHER");
         Set("MH002", supplier);
         Lines->Post();
       },
       "[制造商+认可型号] 的资料重复，请重新输入！"},
      {"a line is never its own duplicate",
       [&] {
         // The refused post leaves the line in edit; after it posts with a new model, editing it
         // again with the same value shows the check leaves out the line itself.
         Set("MH003", "THIRD");
         Lines->Post();
         Lines->Edit();
         Set("MH003", "THIRD");
         Lines->Post();
       },
       nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TOutcome outcome = Run(c.Action, c.Box ? 1 : 0);
    EXPECT_EQ(c.Box != nullptr, outcome.Aborted);
    EXPECT_EQ(c.Box ? std::vector<std::string>{c.Box} : std::vector<std::string>{}, outcome.Boxes);
  }
  // The last case posts, so the lines end in browse.
  EXPECT_EQ(dsBrowse, Lines->State());
}

// Each case uses a fresh model, "DATES-1", "DATES-2" and on, so the duplicate check never
// interferes. The expiry must be strictly later: 20240101 to 20240101 is refused, 20240101 to
// 20240102 posts.
TEST_F(Amlm01Rules, ALinePostsOnlyWithItsDatesInOrder) {
  struct TCase {
    const char* Name;
    const char* Approved;
    const char* Effective;
    const char* Expiry;
    const char* Box;  // nullptr: posted
  } cases[] = {
      {"approved without effective date", "Y", "", "", "[生效日期] 未输入或不正确，请重新输入！"},
      {"withdrawn without expiry date", "N", "20240101", "", "[生效日期+失效日期] 未输入或不正确，请重新输入！"},
      {"withdrawn without effective date", "N", "", "20240101", "[生效日期+失效日期] 未输入或不正确，请重新输入！"},
      {"expiry the day of effect", "Y", "20240101", "20240101", "失效日期必须晚于生效日期！"},
      {"expiry before effect", "N", "20240102", "20240101", "失效日期必须晚于生效日期！"},
      {"expiry after effect", "N", "20240101", "20240102", nullptr},
      {"approved, open-ended", "Y", "20240101", "", nullptr},
  };
  int model = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    NewLine("V0001", ("DATES-" + std::to_string(++model)).c_str());
    Set("MH004", c.Approved);
    Set("MH008", c.Effective);
    Set("MH009", c.Expiry);
    const TOutcome outcome = Run([&] { Lines->Post(); }, c.Box ? 1 : 0);
    EXPECT_EQ(c.Box != nullptr, outcome.Aborted);
    EXPECT_EQ(c.Box ? std::vector<std::string>{c.Box} : std::vector<std::string>{}, outcome.Boxes);
    // A refused post keeps the line in insert; Cancel drops it so the next Append starts clean.
    EXPECT_EQ(c.Box ? dsInsert : dsBrowse, Lines->State());
    if (c.Box) Lines->Cancel();
  }
}

// Unticking the approval sets the expiry to today, and the new line's effective date is also
// today, so the two are equal and the save is refused at the line's post.
TEST_F(Amlm01Rules, UntickingANewLineStopsTheSaveUntilADateChanges) {
  NewLine();
  Set("MH004", "N");
  ASSERT_EQ(Value("MH008"), Value("MH009"));
  const std::string before = LineCount();
  TOutcome outcome = Run([&] { Form->DoSave(); }, 1);
  EXPECT_TRUE(outcome.Aborted);
  EXPECT_EQ(std::vector<std::string>{"失效日期必须晚于生效日期！"}, outcome.Boxes);
  EXPECT_TRUE(Form->LastSaveFailed);
  EXPECT_EQ(esEdit, Form->EditState());
  // The refused save wrote no line.
  EXPECT_EQ(before, LineCount());
  Set("MH008", "20240101");
  outcome = Run([&] { EXPECT_TRUE(Form->DoSave()); }, 0);
  EXPECT_FALSE(outcome.Aborted);
  EXPECT_EQ(esBrowse, Form->EditState());
  // One query joins the four stored values, showing the line was saved with the changed effective
  // date and with today as its expiry.
  EXPECT_EQ("N|N|20240101|" + Today, Query("SELECT MH004||'|'||MH005||'|'||MH008||'|'||MH009 FROM INVMH WHERE MH001='" +
                                           std::string(kItem) + "' AND MH003='NEW-1'"));
}

// The demo item starts with exactly one main source, the kMainSourceModel line.
TEST_F(Amlm01Rules, OnlyOneLineMayBeTheMainSource) {
  const std::string mainSources = std::string("SELECT count(*) FROM INVMH WHERE MH005='Y' AND MH001='") + kItem + "'";
  ASSERT_EQ("1", Query(mainSources));
  // A second main source is refused whole: nothing reaches the database.
  NewLine();
  Set("MH005", "Y");
  // The count is taken at saving, after every line is posted, so the second main source is refused
  // as a whole and the demo's two lines are all that remain stored.
  TOutcome outcome = Run([&] { EXPECT_FALSE(Form->DoSave()); }, 1);
  EXPECT_EQ(std::vector<std::string>{"主要来源只能设定一笔！"}, outcome.Boxes);
  EXPECT_TRUE(Form->LastSaveFailed);
  EXPECT_EQ(esEdit, Form->EditState());
  EXPECT_EQ("1", Query(mainSources));
  EXPECT_EQ("2", LineCount());
  // With the old main source given up, the new one is saved.
  ASSERT_TRUE(Lines->Locate("MH003", Variant(kMainSourceModel)));
  ASSERT_EQ("Y", Value("MH005"));
  Lines->Edit();
  Set("MH005", "N");
  outcome = Run([&] { EXPECT_TRUE(Form->DoSave()); }, 0);
  EXPECT_FALSE(Form->LastSaveFailed);
  EXPECT_EQ("1", Query(mainSources));
  EXPECT_EQ("NEW-1", Query(std::string("SELECT MH003 FROM INVMH WHERE MH005='Y' AND MH001='") + kItem + "'"));
  // Both the new line and the edited old one were saved.
  EXPECT_EQ("3", LineCount());
}

// The new line would be a second main source, but its empty effective date refuses its post first,
// so only the date's box shows and the count is never reached.
TEST_F(Amlm01Rules, ARefusedPendingLineEndsTheSaveBeforeTheMainSourcesAreCounted) {
  NewLine();
  Set("MH005", "Y");
  Set("MH008", "");
  const TOutcome outcome = Run([&] { Form->DoSave(); }, 1);
  EXPECT_TRUE(outcome.Aborted);
  EXPECT_EQ(std::vector<std::string>{"[生效日期] 未输入或不正确，请重新输入！"}, outcome.Boxes);
  EXPECT_TRUE(Form->LastSaveFailed);
  // The line stays pending in insert for the user to correct.
  EXPECT_EQ(dsInsert, Lines->State());
  EXPECT_EQ("2", LineCount());
}

// The lock follows the line under the cursor: the alternating cases show it set on the withdrawn
// line, cleared on the others and set again on return.
TEST_F(Amlm01Rules, ScrollingOntoAWithdrawnLineWhileEditingLocksItsMainSource) {
  NewLine("V0001", "WITHDRAWN");
  Set("MH004", "N");
  Set("MH008", "20240101");
  Lines->Post();
  struct TCase {
    const char* Model;
    bool Locked;
  } cases[] = {{"WITHDRAWN", true}, {kOtherModel, false}, {"WITHDRAWN", true}, {kMainSourceModel, false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Model);
    ASSERT_TRUE(Lines->Locate("MH003", Variant(c.Model)));
    EXPECT_EQ(c.Locked, Field("MH005")->ReadOnly());
  }
}

// Each case installs a dialog driver that counts the windows and does the user's work in them; a
// window of the wrong type is rejected, so its column would not get the expected value.
TEST_F(Amlm01Rules, F2AndTheEditorButtonsOpenTheirWindowsAndEditTheLine) {
  struct TCase {
    const char* Column;
    bool ByButton;
    std::function<int(QDialog&)> Work;  // the user's work in the window
    const char* Expected;               // the column's value afterwards
  } cases[] = {
      {"MH002", false,
       [](QDialog& d) {
         auto* lookup = dynamic_cast<TLookupWindow*>(&d);
         if (!lookup) return static_cast<int>(QDialog::Rejected);
         lookup->SetFilterText("V0005");
         lookup->Choose();
         return d.result();
       },
       "V0005"},
      {"MH010", true,
       [](QDialog& d) {
         auto* phrases = dynamic_cast<TPhraseWindow*>(&d);
         if (!phrases) return static_cast<int>(QDialog::Rejected);
         phrases->AddTyped("常用语");
         // The phrase just added is picked by its index in the list.
         phrases->SelectPhrase(static_cast<int>(phrases->Phrases().indexOf("常用语")));
         phrases->Choose();
         return d.result();
       },
       "常用语"},
      {"MH009", true,
       [](QDialog& d) {
         // Accepting the calendar without picking a day keeps the day it opened on, which is today
         // because MH009 of this line is empty.
         if (!dynamic_cast<TCalendarWindow*>(&d)) return static_cast<int>(QDialog::Rejected);
         d.accept();
         return d.result();
       },
       nullptr},  // today: the calendar opens on it for an empty date
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Column);
    // Every case starts from kOtherModel in browse, so the dsEdit check proves that opening the
    // window put the line into edit.
    ASSERT_TRUE(Lines->Locate("MH003", Variant(kOtherModel)));
    ASSERT_EQ(dsBrowse, Lines->State());
    int shown = 0;
    TDialogDriver previous = SetDialogDriver([&](QDialog& d) {
      ++shown;
      return c.Work(d);
    });
    Form->gdBody1->SetFocus();
    Form->gdBody1->SetSelectedField(Field(c.Column));
    if (c.ByButton) {
      Form->gdBody1->ShowEditor();
      auto* editor = dynamic_cast<TwwDBComboDlg*>(Form->gdBody1->InplaceEditor());
      ASSERT_NE(nullptr, editor);
      editor->ButtonClick();
    } else {
      TUiTester::ClickToFocus(Form->gdBody1);
      TUiTester::Key(VK_F2);
    }
    // The previous driver is restored before the checks, so a failing check cannot leave this
    // case's driver installed.
    SetDialogDriver(std::move(previous));
    EXPECT_EQ(1, shown);
    EXPECT_EQ(dsEdit, Lines->State());
    EXPECT_EQ(c.Expected ? std::string(c.Expected) : Today, Value(c.Column));
    Form->gdBody1->HideEditor(false);
    Lines->Post();
  }
  // The supplier chosen in the lookup also filled its short name.
  EXPECT_EQ("供应商005", Value("MH002C"));
}

// Unticking locks MH005; cancelling the edit restores MH004 to "Y" and must also lift the lock.
TEST_F(Amlm01Rules, CancellingAnUntickedApprovalUnlocksTheMainSourceAgain) {
  ASSERT_TRUE(Lines->Locate("MH003", Variant(kOtherModel)));
  Lines->Edit();
  Set("MH004", "N");
  ASSERT_TRUE(Field("MH005")->ReadOnly());
  Lines->Cancel();
  EXPECT_EQ("Y", Value("MH004"));
  EXPECT_FALSE(Field("MH005")->ReadOnly());
}

// Although MH010 was selected, the new line moves the cursor to the first column after the fixed
// ones, which is MH002.
TEST_F(Amlm01Rules, ANewLineStartsOnTheFirstColumnAfterTheFixedOnes) {
  Form->gdBody1->SetSelectedField(Field("MH010"));
  Lines->Append();
  EXPECT_EQ(Form->gdBody1->FixedDataColumns(), Form->gdBody1->SelectedIndex());
  EXPECT_EQ("MH002", Utf8(Form->gdBody1->SelectedField()->FieldName()));
}

// The three date editors share the base form's exit handler, while the supplier and remark editors
// have none.
TEST_F(Amlm01Rules, LeavingALineDateEditorWithABlankMaskClearsTheDate) {
  for (TwwDBComboDlg* editor : {Form->cboMH007, Form->cboMH008, Form->cboMH009})
    EXPECT_EQ(MakeEvent<&TfrmBase::DateFieldDBComboDlgExit>(static_cast<TfrmBase*>(Form)), editor->OnExit)
        << editor->Name();
  for (TwwDBComboDlg* editor : {Form->cboMH002, Form->cboMH010})
    EXPECT_FALSE(editor->OnExit.Assigned()) << editor->Name();
  ASSERT_TRUE(Lines->Locate("MH003", Variant(kOtherModel)));
  ASSERT_NE("", Value("MH008"));
  Form->gdBody1->SetFocus();
  Form->gdBody1->SetSelectedField(Field("MH008"));
  Form->gdBody1->ShowEditor();
  ASSERT_EQ(Form->cboMH008, Form->gdBody1->InplaceEditor());
  Form->cboMH008->SetText("");
  ASSERT_TRUE(Form->cboMH008->OnExit.Assigned());
  // The handler is called directly instead of moving focus, so the check does not depend on where
  // focus goes next.
  Form->cboMH008->OnExit(Form->cboMH008);
  EXPECT_EQ("", Value("MH008"));
}
