// The program under input as people give it: keys and clicks enter through
// the window system's path into whichever window is active, pop-ups run
// their own loops, and the test only looks at what a user would see.
#include "tests/host/amlm01/Amlm01HostFixture.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <functional>

#include "platform/ui/ComCtrls.h"
#include "platform/ui/DBCtrls.h"

namespace {

const std::string kCondition = "MB001='A0000002'";

// Counts the dialogs of the host (lookup, calendar, help, ...) as they
// appear, and runs a step inside the first one once it is up, as a user
// acts on a window once it shows. A dialog still open after the watchdog
// is reported and closed, so a fault fails the test instead of hanging it.
class TPopupWatch : public QObject {
 public:
  TPopupWatch() { qApp->installEventFilter(this); }
  ~TPopupWatch() override { qApp->removeEventFilter(this); }

  // The step runs once the next pop-up shows.
  void Then(std::function<void()> step) { FStep = std::move(step); }

  int Opened = 0;
  std::vector<QString> Titles;
  std::vector<std::string> Failures;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* dialog = qobject_cast<QDialog*>(watched);
    if (event->type() != QEvent::Show || !dialog || !dialog->isWindow()) return false;
    ++Opened;
    Titles.push_back(dialog->windowTitle());
    QPointer<QDialog> shown = dialog;
    std::function<void()> step = std::move(FStep);
    FStep = nullptr;
    QTimer::singleShot(50, qApp, [shown, step] {
      if (shown && step) step();
    });
    QTimer::singleShot(3000, qApp, [this, shown] {
      if (!shown || !shown->isVisible()) return;
      Failures.push_back("the window \"" + shown->windowTitle().toStdString() + "\" stayed open");
      shown->reject();
    });
    return false;
  }

 private:
  std::function<void()> FStep;
};

class Amlm01RealInput : public Amlm01ThroughTheHost {
 protected:
  // Opens the item for editing and adds a line at the end with Insert.
  void EditWithNewLine(TProgramSession& user) {
    ASSERT_TRUE(user.Open(kCondition));
    ASSERT_TRUE(user.Click("btnEdit"));
    user.Press(VK_END, {ssCtrl});
    user.Press(VK_INSERT);
    ASSERT_EQ(dsInsert, user.Lines->State());
  }

  // The form is still there, shown, and the keyboard is in its window.
  static void ExpectProgramAlive(TProgramSession& user, HWND handle) {
    ASSERT_EQ(user.Form, FindControl(handle)) << "the program window was freed";
    EXPECT_TRUE(user.Form->Visible());
    EXPECT_EQ(user.Form, TUiTester::ActiveForm());
  }

  static AnsiString CounterText(TProgramSession& user) {
    auto* status = dynamic_cast<TStatusBar*>(user.Form->FindComponent("Status"));
    if (!status) {
      for (int i = 0; i < user.Form->ComponentCount() && !status; ++i)
        status = dynamic_cast<TStatusBar*>(user.Form->Components(i));
    }
    return status && status->Panels()->Count() > 3 ? status->Panels()->Items(3)->Text() : AnsiString("?");
  }
};

// A pop-up owns Esc: it closes, and neither the close question nor the
// program's own Escape handling runs behind it.
TEST_F(Amlm01RealInput, EscapeInAPopupClosesThePopupAlone) {
  struct TCase {
    const char* Name;
    bool Editing;
    const char* Field;  // the line's column to stand on, or none
    Word Key;
  };
  const TCase cases[] = {
      {"help while browsing", false, nullptr, VK_F1},
      {"help while editing", true, nullptr, VK_F1},
      {"supplier lookup", true, "MH002", VK_F2},
      {"calendar", true, "MH008", VK_F2},
      {"phrases", true, "MH010", VK_F2},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TProgramSession user("QM");
    ASSERT_TRUE(user.Open(kCondition));
    const HWND handle = user.Form->Handle();
    if (c.Editing) {
      ASSERT_TRUE(user.Click("btnEdit"));
    }
    if (c.Field) {
      ASSERT_TRUE(user.GoToColumn(c.Field));
    }
    const TDataSetState state = user.Lines->State();
    TPopupWatch popups;
    popups.Then([] { TUiTester::Key(VK_ESCAPE); });
    user.Press(c.Key);
    EXPECT_EQ(1, popups.Opened);
    EXPECT_TRUE(popups.Failures.empty()) << popups.Failures.front();
    ExpectProgramAlive(user, handle);
    EXPECT_TRUE(Tester.Shown().empty()) << ::testing::PrintToString(ShownTexts());
    if (c.Key == VK_F1) {
      EXPECT_EQ(state, user.Lines->State());
    }
  }
}

// F2 on the empty supplier of a new line opens one lookup window; leaving
// the cell for that window is not leaving the cell, so no refusal shows,
// and the supplier picked in it is the line's.
TEST_F(Amlm01RealInput, F2OnANewLineOpensOneLookupWithoutARefusal) {
  TProgramSession user("QM");
  EditWithNewLine(user);
  ASSERT_TRUE(user.GoToColumn("MH002"));
  TPopupWatch popups;
  popups.Then([] {
    TUiTester::Type("V0001");
    TUiTester::Key(VK_RETURN);
  });
  user.Press(VK_F2);
  EXPECT_EQ(1, popups.Opened);
  EXPECT_TRUE(popups.Failures.empty()) << popups.Failures.front();
  EXPECT_TRUE(Tester.Shown().empty()) << ::testing::PrintToString(ShownTexts());
  EXPECT_EQ("V0001", user.Text("MH002"));
  EXPECT_EQ(user.Form, TUiTester::ActiveForm());
}

// F2 in a cell whose editor is open opens its window once.
TEST_F(Amlm01RealInput, F2InAnOpenCellEditorOpensItsWindowOnce) {
  const std::pair<const char*, const char*> cells[] = {{"MH002", "V00"}, {"MH008", "2024"}};
  for (const auto& [field, typed] : cells) {
    SCOPED_TRACE(field);
    TProgramSession user("QM");
    EditWithNewLine(user);
    ASSERT_TRUE(user.GoToColumn(field));
    TUiTester::Type(typed);
    ASSERT_TRUE(user.Grid->EditorMode());
    TPopupWatch popups;
    popups.Then([] { TUiTester::Key(VK_ESCAPE); });
    user.Press(VK_F2);
    TUiTester::ProcessEvents();
    EXPECT_EQ(1, popups.Opened);
    EXPECT_TRUE(popups.Failures.empty()) << popups.Failures.front();
    EXPECT_TRUE(Tester.Shown().empty()) << ::testing::PrintToString(ShownTexts());
    // Still in the cell.
    EXPECT_NE(nullptr, user.Grid->InplaceEditor());
    EXPECT_EQ(user.Form, TUiTester::ActiveForm());
  }
}

// A refused value shows its box once; the keyboard returns to the cell,
// which keeps the typed text, and typing goes on there.
TEST_F(Amlm01RealInput, AfterARefusalTheKeyboardIsBackInTheCell) {
  TProgramSession user("QM");
  EditWithNewLine(user);
  ASSERT_TRUE(user.TypeInto("MH002", "V0004"));  // the item's line of V0004 has the model M-22
  ASSERT_TRUE(user.GoToColumn("MH003"));
  Tester.AnswerModal([](TForm*) { TUiTester::Key(VK_RETURN); });
  TUiTester::Type("M-22");
  user.Press(VK_TAB);
  ASSERT_EQ(1u, Tester.Shown().size()) << ::testing::PrintToString(ShownTexts());
  EXPECT_NE(std::string::npos, ShownTexts()[0].find("的资料重复")) << ShownTexts()[0];
  EXPECT_EQ(user.Form, TUiTester::ActiveForm());
  // The next keys go on in the same cell.
  TUiTester::Type("B");
  user.Press(VK_TAB);
  EXPECT_EQ("M-22B", user.Text("MH003"));
  EXPECT_EQ(1u, Tester.Shown().size()) << ::testing::PrintToString(ShownTexts());
}

// A date is taken only whole: a half-typed one is refused with the
// catalogue's date message, and a whole invalid one too.
TEST_F(Amlm01RealInput, ADateCellTakesOnlyAWholeValidDate) {
  for (const char* typed : {"2025123", "20240230"}) {
    SCOPED_TRACE(typed);
    TProgramSession user("QM");
    EditWithNewLine(user);
    ASSERT_TRUE(user.GoToColumn("MH009"));
    Tester.AnswerModal(mrOk);
    const size_t shown = Tester.Shown().size();
    TUiTester::Type(typed);
    user.Press(VK_TAB);
    ASSERT_EQ(shown + 1, Tester.Shown().size()) << ::testing::PrintToString(ShownTexts());
    EXPECT_NE(std::string::npos, ShownTexts().back().find("日期不正确")) << ShownTexts().back();
    EXPECT_EQ("", user.Text("MH009"));
    // The cell keeps what was typed, under its date mask, and takes the
    // mended date.
    ASSERT_TRUE(user.Grid->EditorMode());
    auto* editor = dynamic_cast<TDBEdit*>(user.Grid->InplaceEditor());
    ASSERT_NE(nullptr, editor);
    EXPECT_NE(AnsiString::npos, editor->EditText().find('/')) << editor->EditText();
    user.Press(VK_HOME);
    user.Press(VK_END, {ssShift});
    TUiTester::Type("20240101");
    user.Press(VK_TAB);
    EXPECT_EQ("20240101", user.Text("MH009"));
    EXPECT_EQ(shown + 1, Tester.Shown().size()) << ::testing::PrintToString(ShownTexts());
  }
}

// Down on the last line adds a line, as Insert does; the counter counts
// the item's lines, the one being added among them.
TEST_F(Amlm01RealInput, DownOnTheLastLineAddsALineAndTheCounterCountsLines) {
  TProgramSession user("QM");
  ASSERT_TRUE(user.Open(kCondition));
  ASSERT_TRUE(user.Click("btnEdit"));
  user.Press(VK_HOME, {ssCtrl});
  EXPECT_EQ("1/3", CounterText(user));
  user.Press(VK_END, {ssCtrl});
  EXPECT_EQ("3/3", CounterText(user));
  user.Press(VK_DOWN);
  EXPECT_EQ(dsInsert, user.Lines->State());
  EXPECT_EQ("4/4", CounterText(user));
  // Up from the untouched new line drops it again.
  user.Press(VK_UP);
  EXPECT_EQ(3, user.Lines->RecordCount());
  EXPECT_EQ("2/3", CounterText(user));
}

// The program's window is placed with its frame inside the screen.
TEST_F(Amlm01RealInput, TheProgramWindowIsInsideTheScreen) {
  TProgramSession user("QM");
  ASSERT_TRUE(user.Open(kCondition));
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  const QRect frame = user.Form->Widget()->frameGeometry();
  EXPECT_TRUE(area.contains(frame.topLeft())) << frame.x() << "," << frame.y();
}

}  // namespace
