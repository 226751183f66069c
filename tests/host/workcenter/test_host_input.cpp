// The work center's windows under input as the window system delivers it:
// keys and clicks go to the window that has the focus (Qt Test's window
// overloads), so modal blocking, shortcut overrides and focus apply. Who
// owns Esc and Enter, what a pop-up does when its owner goes, where windows
// appear, and what a Chinese user reads in them.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <functional>
#include <sys/wait.h>

#include "host/CalendarWindow.h"
#include "host/F2WindowService.h"
#include "host/HelpWindow.h"
#include "host/InterfaceLanguage.h"
#include "host/LoginWindow.h"
#include "host/LookupWindow.h"
#include "host/MainWindow.h"
#include "host/WindowPlacement.h"
#include "platform/ui/Forms.h"
#include "tests/host/workcenter/HostFixture.h"
#include "tests/module/plugin/TestJournal.h"

namespace {

std::string Utf8(const Variant& v) { return WideToUtf8(VarToWideStr(v)); }

// The host pop-up in front, once it has the keyboard focus.
THostPopup* FocusedPopup() {
  auto* popup = dynamic_cast<THostPopup*>(QApplication::activeModalWidget());
  if (!popup || !popup->windowHandle() || QGuiApplication::focusWindow() != popup->windowHandle()) return nullptr;
  return popup;
}

// A key as the user presses it: to the window that has the focus.
void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QWindow* focus = QGuiApplication::focusWindow();
  ASSERT_NE(nullptr, focus);
  QTest::keyClick(focus, key, modifiers);
}

void Type(const char* text) {
  for (const char* c = text; *c; ++c) QTest::keyClick(QGuiApplication::focusWindow(), *c);
}

// Acts on the next host pop-up from inside its own event loop, as soon as it
// is up and has the focus, as the user in front of it would. A pop-up that
// does not come up, or that the action leaves open, fails the test and is
// closed, so that the test ends.
class TAtPopup {
 public:
  using TAction = std::function<void(THostPopup& popup)>;
  void Then(TAction action) {
    QTimer::singleShot(0, &FContext, [this, action] {
      THostPopup* popup = nullptr;
      if (!QTest::qWaitFor([&] { return (popup = FocusedPopup()) != nullptr; }, 3000)) {
        ADD_FAILURE() << "no host pop-up took the focus";
        return;
      }
      QPointer<THostPopup> guard(popup);
      Titles << popup->windowTitle();
      action(*popup);
      if (guard && !QTest::qWaitFor([&] { return !guard || !guard->isVisible(); }, 2000)) {
        ADD_FAILURE() << "the pop-up stayed open: " << guard->windowTitle().toStdString();
        guard->reject();
      }
    });
  }
  QStringList Titles;

 private:
  QObject FContext;
};

// One host pop-up: how a program opens it for the window of handle owner
// (0: the active window), its answer as text, and the answers of cancelling
// it and of its default action.
struct TPopupCase {
  const char* Name;
  std::function<std::string(TWorkCenter& center, intptr_t owner)> Open;
  const char* Cancelled;
  const char* DefaultAction;
};

Variant SupplierLookup(intptr_t owner) {
  Variant r = VarArrayCreate({0, kLookupRequestSize - 1});
  r[0] = Variant("PURMA");
  r[1] = Variant("02");
  r[2] = VarArrayCreate({0, -1});
  r[3] = Variant(false);
  r[4] = Variant("");
  r[7] = Variant(static_cast<long long>(owner));
  r[9] = Variant(false);
  return r;
}

const TPopupCase kPopups[] = {
    {"help",
     [](TWorkCenter& center, intptr_t) {
       center.AppObject().Invoke("CallHelp", VarArrayOf({Variant("AML"), Variant("84010000")}));
       return std::string("closed");
     },
     "closed", "closed"},
    {"lookup",
     [](TWorkCenter& center, intptr_t owner) {
       Variant request = SupplierLookup(owner);
       Variant answer = center.F2Window().Invoke("F2GetData", Variant::ByRef(request));
       return answer.IsArray() ? Utf8(answer[0][0]) : std::string();
     },
     "", "V0001"},
    {"calendar",
     [](TWorkCenter& center, intptr_t) {
       return Utf8(center.F2Window().Invoke("ShowInputDay",
                                            VarArrayOf({Variant(false), Variant("20240229"), Variant("DEMO")})));
     },
     "", "20240229"},
    {"phrases",
     [](TWorkCenter& center, intptr_t owner) {
       Variant text(std::string(""));
       int answer = center.F2Window()
                        .Invoke("GetPhrase2", "QM", "DEMO", static_cast<long long>(owner), Variant::ByRef(text))
                        .AsInteger();
       return std::to_string(answer) + (answer == 0 && Utf8(text).empty() ? " without a phrase" : "");
     },
     "-1", "0"},
    {"calculator",
     [](TWorkCenter& center, intptr_t owner) {
       Variant text(std::string("1+2"));
       return Utf8(center.F2Window().Invoke("GetCalcValue", Variant::ByRef(text), static_cast<long long>(owner)));
     },
     "1+2", "3"},
};

// A top-level window of the test, shown and active as a program's window is.
std::unique_ptr<QWidget> ActiveWindow(const QString& title, QRect geometry = QRect(100, 100, 400, 300)) {
  auto window = std::make_unique<QWidget>();
  window->setWindowTitle(title);
  window->setGeometry(geometry);
  window->show();
  window->activateWindow();
  EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
  return window;
}

class HostPopups : public THostFixture {
 protected:
  void SetUp() override {
    THostFixture::SetUp();
    SignIn();
  }
};

TEST_F(HostPopups, APopupWhoseOwnerGoesWhileItIsOpenEndsAsCancelled) {
  for (const TPopupCase& c : kPopups) {
    SCOPED_TRACE(c.Name);
    QPointer<QWidget> owner = ActiveWindow("owner").release();
    TAtPopup at;
    at.Then([&](THostPopup& popup) {
      EXPECT_EQ(owner.data(), popup.Owner());
      EXPECT_EQ(owner->windowHandle(), popup.windowHandle()->transientParent());
      EXPECT_EQ(Qt::WindowModal, popup.windowModality());
      // The owner goes (a key or a message closed it) while the pop-up runs
      // its own loop: the pop-up goes with it, once.
      delete owner.data();
    });
    EXPECT_EQ(c.Cancelled, c.Open(*Center, 0));
    EXPECT_EQ(1, at.Titles.size());
    EXPECT_TRUE(owner.isNull());
  }
}

// A program with a real form: the pop-ups it opens own Esc and Enter, and
// its form, blocked behind them, gets no key.
class HostPopupKeys : public HostPopups {
 protected:
  void SetUp() override {
    HostPopups::SetUp();
    Journal().clear();
    ASSERT_EQ(orDone, Center->OpenProgram("TSTW02"));
    QTest::qWait(0);
    Handle = Center->Programs().Running().back()->Controller->GetHandle();
    Form = dynamic_cast<TForm*>(FindControl(Handle));
    ASSERT_NE(nullptr, Form);
    Form->Widget()->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form->Widget()->window()));
  }
  void TearDown() override {
    Center->Programs().CloseAll();
    HostPopups::TearDown();
  }

  HWND Handle = 0;
  TForm* Form = nullptr;
};

TEST_F(HostPopupKeys, EachPopupOwnsEscAndEnterAndBlocksItsProgramsForm) {
  for (const TPopupCase& c : kPopups)
    for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
      SCOPED_TRACE(std::string(c.Name) + (key == Qt::Key_Escape ? " Esc" : " Enter"));
      QWidget* formWindow = Form->Widget()->window();
      TAtPopup at;
      at.Then([&](THostPopup& popup) {
        EXPECT_EQ(formWindow, popup.Owner());
        // A key at the form behind is blocked by the pop-up.
        QTest::keyClick(formWindow->windowHandle(), Qt::Key_Z);
        Press(key);
      });
      EXPECT_EQ(key == Qt::Key_Escape ? c.Cancelled : c.DefaultAction, c.Open(*Center, static_cast<intptr_t>(Handle)));
      ASSERT_EQ(1, at.Titles.size());
      EXPECT_NE(QString("TSTW02"), at.Titles[0]);
      ASSERT_EQ(1u, Center->Programs().Running().size());
      EXPECT_TRUE(Form->Visible());
      EXPECT_TRUE(Journal().empty()) << Journal().front();
      Journal().clear();
      // The next pop-up follows at once, as a key held down opens it again,
      // before the window system has made the form active again: it is the
      // form's all the same.
    }
  // The form has the keyboard again.
  EXPECT_TRUE(QTest::qWaitForWindowActive(Form->Widget()->window()));
}

}  // namespace

namespace {

class HostLookupStatus : public HostPopups {};

TEST_F(HostLookupStatus, StatusesShowTheirMeaningsRefusedOnesAreMarkedAndShownRowsAreNumbered) {
  auto owner = ActiveWindow("owner");
  TAtPopup at;
  QStringList numbers, codes, statuses;
  std::vector<bool> marked;
  at.Then([&](THostPopup& popup) {
    Type("7");  // V0007, V0017, V0027, V0037 (their names hold the 7 as well)
    QTableView* grid = dynamic_cast<TLookupWindow&>(popup).Grid();
    QAbstractItemModel* rows = grid->model();
    for (int r = 0; r < rows->rowCount(); ++r) {
      numbers << rows->headerData(r, Qt::Vertical).toString();
      codes << rows->index(r, 0).data().toString();
      statuses << rows->index(r, 3).data().toString();
      marked.push_back(rows->index(r, 1).data(Qt::ForegroundRole).isValid());
    }
    Press(Qt::Key_Escape);
  });
  Variant request = SupplierLookup(0);
  Center->F2Window().Invoke("F2GetData", Variant::ByRef(request));
  EXPECT_EQ(QStringList({"V0007", "V0017", "V0027", "V0037"}), codes);
  EXPECT_EQ(QStringList({"1", "2", "3", "4"}), numbers);
  // Demo statuses: supplier 7 is blocked (3), 17, 27 and 37 likewise end in 7.
  for (const QString& status : statuses) EXPECT_EQ(QString::fromUtf8("停止交易"), status);
  EXPECT_EQ(std::vector<bool>(4, true), marked);
}

TEST_F(HostLookupStatus, EveryStatusHasItsMeaningAndOnlyTheRefusedOnesAreMarked) {
  TLookupStatus status;
  status.Column = 1;
  status.Meanings["1"] = {QString::fromUtf8("已核准"), false};
  status.Meanings["2"] = {QString::fromUtf8("尚未核准"), true};
  status.Meanings["3"] = {QString::fromUtf8("停止交易"), true};
  TLookupWindow window(nullptr, "PURMA", {"code", "status"}, {{"A", "1"}, {"B", "2"}, {"C", "3"}, {"D", "9"}}, "", status);
  QAbstractItemModel* rows = window.Grid()->model();
  const char* shown[] = {"已核准", "尚未核准", "停止交易", "9"};
  const bool isMarked[] = {false, true, true, false};
  for (int r = 0; r < 4; ++r) {
    EXPECT_EQ(QString::fromUtf8(shown[r]), rows->index(r, 1).data().toString()) << r;
    EXPECT_EQ(isMarked[r], rows->index(r, 0).data(Qt::BackgroundRole).isValid()) << r;
  }
}

}  // namespace

namespace {

// Letters of the Latin alphabet in a text a Chinese user reads (an
// accelerator such as "(&Y)" and a shortcut after a tab left out).
bool HasLatin(QString text) {
  text = text.section('\t', 0, 0).remove(QRegularExpression("\\(&.\\)"));
  for (QChar c : text)
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  return false;
}

// Every text of window's labels, buttons, menus and tables (a table's first
// row: a calendar's weekday names), the window title left out.
QStringList ShownTexts(QWidget& window) {
  QStringList texts;
  for (QLabel* label : window.findChildren<QLabel*>()) texts << label->text();
  for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) texts << button->text();
  for (QMenu* menu : window.findChildren<QMenu*>())
    for (QAction* action : menu->actions()) texts << action->text();
  for (QTableView* table : window.findChildren<QTableView*>())
    for (int c = 0; c < table->model()->columnCount(); ++c) texts << table->model()->index(0, c).data().toString();
  return texts;
}

class HostChineseTexts : public THostFixture, public ::testing::WithParamInterface<unsigned> {};

TEST_P(HostChineseTexts, WindowsAndQtsOwnTextsShowNoEnglish) {
  TQtTexts qtTexts(GetParam());
  ASSERT_TRUE(qtTexts.Loaded()) << "Qt's translations are not installed";
  TCalendarWindow calendar(nullptr, QDate(2024, 12, 1), false, InterfaceLocale(GetParam()));
  THelpWindow help(nullptr, "", "AML", "84010000");
  QDialogButtonBox standard(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Close |
                            QDialogButtonBox::Yes | QDialogButtonBox::No);
  QLineEdit line;
  std::unique_ptr<QMenu> editMenu(line.createStandardContextMenu());
  QStringList texts = ShownTexts(calendar) + ShownTexts(help) + ShownTexts(standard) + ShownTexts(*editMenu);
  for (QAction* action : editMenu->actions()) texts << action->text();
  for (const QString& text : texts) EXPECT_FALSE(HasLatin(text)) << text.toStdString();
  EXPECT_TRUE(texts.contains(InterfaceLocale(GetParam()).standaloneMonthName(12))) << texts.join(' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(SimplifiedAndTraditional, HostChineseTexts, ::testing::Values(936u, 950u));

}  // namespace

namespace {

class HostPlacement : public HostPopups {};

QRect Available() { return QGuiApplication::primaryScreen()->availableGeometry(); }

// The window's frame lies on the screen and is wide enough for its title.
void ExpectWholeOnScreen(const QWidget& window) {
  SCOPED_TRACE(window.windowTitle().toStdString());
  // A top-level window's position is its frame's (the offscreen platform
  // draws none: the frame a window manager would add is counted in).
  QRect frame(window.pos(), window.size().grownBy(FrameMargins(window)));
  EXPECT_TRUE(Available().contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                           << frame.height();
  EXPECT_GT(window.width(), window.fontMetrics().horizontalAdvance(window.windowTitle()));
}

TEST_F(HostPlacement, EveryHostWindowIsWholeOnTheScreenWithItsTitle) {
  // Pop-ups of an owner lying mostly beyond the screen's bottom right.
  QRect available = Available();
  auto owner = ActiveWindow("owner", QRect(available.right() - 60, available.bottom() - 40, 500, 400));
  for (const TPopupCase& c : kPopups) {
    TAtPopup at;
    at.Then([](THostPopup& popup) {
      ExpectWholeOnScreen(popup);
      Press(Qt::Key_Escape);
    });
    c.Open(*Center, 0);
    EXPECT_EQ(1, at.Titles.size()) << c.Name;
  }

  TLoginWindow login(*Center, "QM", "DEMO");
  PrepareWindow(login, nullptr);
  login.show();
  ExpectWholeOnScreen(login);

  // A program that puts its window at the screen's corner (the test form
  // does) gets it moved just enough for its title bar.
  ASSERT_EQ(orDone, Center->OpenProgram("TSTW02"));
  QWidget* program = dynamic_cast<TForm*>(FindControl(Center->Programs().Running().back()->Controller->GetHandle()))
                         ->Widget()
                         ->window();
  ExpectWholeOnScreen(*program);
  EXPECT_EQ(Available().topLeft() + QPoint(FrameMargins(*program).left(), FrameMargins(*program).top()),
            program->geometry().topLeft());
  Center->Programs().CloseAll();

  // The main window is larger than the small test screen.
  TMainWindow main(*Center);
  main.resize(available.width() + 200, available.height() + 200);
  PlaceOnScreen(main, nullptr);
  main.show();
  ExpectWholeOnScreen(main);
}

}  // namespace

namespace {

class HostWorkCenterUse : public THostFixture {
 protected:
  TBoxRecorder Boxes;
};

TEST_F(HostWorkCenterUse, AUserWithoutAnyProgramIsToldSoAndNotLetIn) {
  TLoginWindow login(*Center, "NORIGHT", "DEMO");
  login.Fill("NORIGHT", "demo", "DEMO");
  login.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&login));
  Press(Qt::Key_Return);
  ASSERT_EQ(1u, Boxes.Texts.size());
  EXPECT_EQ(kNoProgramText, Boxes.Texts[0]);
  EXPECT_NE(QDialog::Accepted, login.result());
  EXPECT_TRUE(login.isVisible());
  EXPECT_EQ(QString::fromUtf8(kNoProgramText), login.Refusal());

  // Someone with programs gets in from the same window.
  login.Fill("QM", "demo", "DEMO");
  Press(Qt::Key_Return);
  EXPECT_EQ(QDialog::Accepted, login.result());
  EXPECT_EQ(1u, Boxes.Texts.size());
}

TEST_F(HostWorkCenterUse, TheSessionTextStaysAfterTheMenuIsUsed) {
  ASSERT_EQ("", Center->SignIn("QM", "demo", "DEMO"));
  TMainWindow main(*Center);
  main.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
  Press(Qt::Key_S, Qt::AltModifier);  // the menu opens; Down passes over its items
  Press(Qt::Key_Down);
  Press(Qt::Key_Down);
  Press(Qt::Key_Escape);
  Press(Qt::Key_Escape);
  main.statusBar()->showMessage("a passing text", 10);
  QTest::qWait(30);
  ASSERT_NE(nullptr, main.SessionText());
  EXPECT_TRUE(main.SessionText()->isVisible());
  EXPECT_TRUE(main.SessionText()->text().startsWith(QString::fromUtf8("用户 QM · 公司 DEMO"))) << main.SessionText()->text().toStdString();
}

TEST(HostProgram, HelpListsTheOptionsAndSucceeds) {
  std::string command = std::string(WORKCENTER_PROGRAM) + " --help 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(nullptr, pipe);
  std::string output;
  char buffer[512];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  int status = pclose(pipe);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status));
  for (const char* option : {"--install", "--user", "--company", "--offscreen", "--help"})
    EXPECT_NE(std::string::npos, output.find(option)) << option << " in\n" << output;
  EXPECT_EQ(std::string::npos, output.find("unknown")) << output;
}

}  // namespace
