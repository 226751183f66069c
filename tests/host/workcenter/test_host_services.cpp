// The application object and the lookup-window service as programs call
// them, over the in-process host services of a fresh demo database.
#include <gtest/gtest.h>

#include <QDate>
#include <QLabel>
#include <QListWidget>
#include <QTableView>
#include <QTextBrowser>

#include "host/CalculatorWindow.h"
#include "host/CalendarWindow.h"
#include "host/DisplayText.h"
#include "host/F2WindowService.h"
#include "host/LoginWindow.h"
#include "host/LookupWindow.h"
#include "host/PhraseWindow.h"
#include "platform/sys/Exceptions.h"
#include "tests/host/workcenter/HostFixture.h"

namespace {

std::string Utf8(const Variant& v) { return WideToUtf8(VarToWideStr(v)); }

// The 19-element request a program's lookup sends.
// A lookup request as a program sends it: while typing, the typed code is
// the key value and element 4 the field's text from before.
Variant LookupRequest(const char* type, const char* text, bool typing, const char* fieldText = "") {
  // The array is zero-based up to kLookupRequestSize - 1, so it holds kLookupRequestSize elements;
  // element 17 is never set and stays empty, while element 9 repeats the typing flag.
  Variant r = VarArrayCreate({0, kLookupRequestSize - 1});
  r[0] = Variant("PURMA");
  r[1] = Variant(type);
  // While typing, element 2 is a one-element array holding the typed code; otherwise it is an
  // empty array with bounds 0 to -1, so no key value is sent.
  r[2] = typing ? VarArrayOf({Variant(text)}) : VarArrayCreate({0, -1});
  r[3] = Variant(false);
  // Element 4 carries the text before the edit when typing, and the text itself when not, so the
  // same helper builds both F2 and typed lookups.
  r[4] = Variant(typing ? fieldText : text);
  r[5] = Variant("DEMO");
  r[6] = Variant("DEMO");
  r[7] = Variant(0);
  r[8] = Variant(1);
  r[9] = Variant(typing);
  r[10] = Variant(3);
  for (int i = 11; i <= 13; ++i) r[i] = Variant("");
  r[14] = Variant("N");
  r[15] = Variant(true);
  r[16] = Variant(true);
  r[18] = Variant("QM");
  return r;
}

// The fixture signs in before every test, so each service call runs as the default signed-in user.
// Windows answers the dialogs the services open, one queued reply per dialog, and counts how many
// were shown.
class HostServices : public THostFixture {
 protected:
  void SetUp() override {
    THostFixture::SetUp();
    SignIn();
  }
  // The request is passed by reference, as a program passes it.
  Variant F2GetData(Variant request) { return Center->F2Window().Invoke("F2GetData", Variant::ByRef(request)); }
  TDialogScript Windows;
};

// A second centre is used so the fixture's signed-in centre is untouched. A wrong password and an
// unknown user must give the same non-empty refusal, so the text does not reveal which of the two
// was wrong. Success is the empty string.
TEST_F(HostServices, SigningInAnswersUnknownUsersAndWrongPasswordsAlike) {
  std::unique_ptr<TWorkCenter> other = NewCenter();
  std::string wrongPassword = other->SignIn("BUYER", "wrong", "DEMO");
  std::string unknownUser = other->SignIn("NOBODY", "demo", "DEMO");
  EXPECT_FALSE(wrongPassword.empty());
  EXPECT_EQ(wrongPassword, unknownUser);
  EXPECT_FALSE(other->SignedIn());
  EXPECT_NE("", other->SignIn("BUYER", "demo", "NOCOMPANY"));
  EXPECT_EQ("", other->SignIn("BUYER", "demo", "DEMO"));
  EXPECT_EQ("DEMO", other->Database());
  ASSERT_FALSE(other->UserPrograms().empty());
  EXPECT_EQ("AMLM01", other->UserPrograms().front().Code);
  EXPECT_EQ("品号认可制造商维护", other->UserPrograms().front().Caption);
}

TEST_F(HostServices, TheApplicationObjectsMembersIgnoreCaseAndRefuseWrongShapes) {
  Variant app = Center->AppObject();
  // The lower-case name still resolves, which shows that member lookup ignores case.
  EXPECT_EQ(8000, app.Invoke("dependencyversion").AsInteger());
  EXPECT_EQ(3, app.Invoke("ProductID").AsInteger());
  EXPECT_EQ("[%s] 的资料不存在，请重新输入！", Utf8(app.Invoke("GetMessage", "T", "000001")));
  // An unknown message code answers an empty string rather than raising.
  EXPECT_EQ("", Utf8(app.Invoke("GetMessage", "E", "123456")));
  EXPECT_TRUE(app.Invoke("Com_Validator").IsDispatch());
  EXPECT_TRUE(app.Invoke("COM_COUNTER").IsDispatch());
  EXPECT_TRUE(app.Invoke("Com_F2Window").IsDispatch());
  EXPECT_EQ(0, app.Invoke("Connect").AsInteger());
  // The manager a program started on its own asks for is the same object.
  EXPECT_EQ(8000, CreateOleObject("TesselWorkCenter.Manager").Invoke("DependencyVersion").AsInteger());

  // Each shape below raises EOleError: an unknown member, a missing argument, a non-array help
  // topic, a target that is not an array, and a mode given as text.
  EXPECT_THROW(app.Invoke("NoSuchMember"), EOleError);
  EXPECT_THROW(app.Invoke("GetMessage", "E"), EOleError);
  EXPECT_THROW(app.Invoke("CallHelp", "not an array"), EOleError);
  EXPECT_THROW(app.Invoke("ExecWork", "x", Variant(), Variant(), 2, Variant()), EOleError);
  EXPECT_THROW(app.Invoke("ExecWork", VarArrayOf({Variant("QM")}), Variant(), Variant(), "two", Variant()), EOleError);
}

TEST_F(HostServices, HelpShowsThePageOrOneNamingTheTopic) {
  std::vector<std::string> pages;
  for (int i = 0; i < 2; ++i)
    Windows.Then([&pages](QDialog& dialog) {
      auto* browser = dialog.findChild<QTextBrowser*>();
      pages.push_back(browser ? browser->toPlainText().toStdString() : std::string());
      return static_cast<int>(QDialog::Rejected);
    });
  Center->AppObject().Invoke("CallHelp", VarArrayOf({Variant("AML"), Variant("84010000")}));
  Center->AppObject().Invoke("CallHelp", VarArrayOf({Variant("AML"), Variant("84012002")}));
  ASSERT_EQ(2u, pages.size());
  EXPECT_NE(std::string::npos, pages[0].find("品号认可制造商维护"));
  EXPECT_NE(std::string::npos, pages[1].find("84012002"));
}

// With type 61 and an exact code, the answer is one row (high bound 0) of [code, name], whatever
// the field held before, and no dialog is shown.
TEST_F(HostServices, TypingAnExactCodeWithType61AnswersWithoutAWindow) {
  for (const char* before : {"", "V0008"}) {
    SCOPED_TRACE(before);
    Variant answer = F2GetData(LookupRequest("61", "V0001", true, before));
    ASSERT_TRUE(answer.IsArray());
    EXPECT_EQ(0, VarArrayHighBound(answer, 1));
    EXPECT_EQ("V0001", Utf8(answer[0][0]));
    EXPECT_EQ("供应商001", Utf8(answer[0][1]));
  }
  EXPECT_EQ(0, Windows.Shown);
}

// Type 62 opens the window even for an exact code; the filter starts as the typed text, which
// leaves exactly one visible row, and Choose answers that row.
TEST_F(HostServices, Type62AndF2AlwaysShowTheWindowPrefilledWithTheText) {
  QString filter;
  int visible = -1;
  Windows.Then([&](QDialog& dialog) {
    auto& window = dynamic_cast<TLookupWindow&>(dialog);
    filter = window.FilterText();
    visible = window.VisibleRowCount();
    window.Choose();
    return window.result();
  });
  Variant answer = F2GetData(LookupRequest("62", "V0001", true));
  EXPECT_EQ(1, Windows.Shown);
  EXPECT_EQ("V0001", filter.toStdString());
  EXPECT_EQ(1, visible);
  ASSERT_TRUE(answer.IsArray());
  EXPECT_EQ("V0001", Utf8(answer[0][0]));
}

// A rejected window answers an empty Variant, not an empty array.
TEST_F(HostServices, CancellingTheLookupAnswersNothing) {
  Windows.Then([](QDialog& dialog) {
    dialog.reject();
    return static_cast<int>(QDialog::Rejected);
  });
  EXPECT_TRUE(F2GetData(LookupRequest("02", "", false)).IsEmpty());
  EXPECT_EQ(1, Windows.Shown);
}

// Filtering on V001 leaves V0010 to V0019 as visible rows 0 to 9, so rows 1 and 3 are V0011 and
// V0013. The answer has high bound 1, two rows, with each row's element 0 holding the code.
TEST_F(HostServices, SeveralRowsMayBeChosenEachStartingWithItsCode) {
  Windows.Then([](QDialog& dialog) {
    auto& window = dynamic_cast<TLookupWindow&>(dialog);
    window.SetFilterText("V001");  // V0010-V0019
    window.SelectVisibleRows({1, 3});
    window.Choose();
    return window.result();
  });
  Variant answer = F2GetData(LookupRequest("02", "", false));
  ASSERT_TRUE(answer.IsArray());
  ASSERT_EQ(1, VarArrayHighBound(answer, 1));
  EXPECT_EQ("V0011", Utf8(answer[0][0]));
  EXPECT_EQ("V0013", Utf8(answer[1][0]));
}

TEST_F(HostServices, AMalformedLookupRequestAnswersNothingAndIsLogged) {
  Variant shortRequest = VarArrayCreate({0, 10});
  // These are malformed requests: eleven elements, a plain string, an empty Variant, and a
  // two-dimensional 19-by-2 array. Each must answer empty without opening a window.
  Variant lists[] = {shortRequest, Variant("PURMA"), Variant(), VarArrayCreate({0, 18, 0, 1})};
  for (Variant& request : lists) EXPECT_TRUE(F2GetData(request).IsEmpty());
  Variant badFlag = LookupRequest("61", "V0001", true);
  // A request of the right length still counts as malformed when its element 9 is an array instead
  // of a flag.
  badFlag[9] = VarArrayOf({Variant(1)});
  EXPECT_TRUE(F2GetData(badFlag).IsEmpty());
  EXPECT_EQ(0, Windows.Shown);
  EXPECT_TRUE(Center->Log().Contains("F2GetData: the request is not the 19-element lookup request"));
}

// The handler moves the shown day on by one and accepts. For 20240229 that gives 20240301 across
// the leap day. An invalid or non-date start opens on today, and cancelling answers the empty
// string.
TEST_F(HostServices, TheCalendarAnswersTheChosenDayOrNothing) {
  Variant f2 = Center->F2Window();
  struct TCase {
    const char* start;
    bool cancel;
    QDate expectedStart;
  } cases[] = {
      {"20240229", false, QDate(2024, 2, 29)},
      {"20241301", false, QDate::currentDate()},  // invalid: opens on today
      {"abc", false, QDate::currentDate()},
      {"", true, QDate::currentDate()},
  };
  for (const TCase& c : cases) {
    QDate shownStart;
    Windows.Then([&](QDialog& dialog) {
      auto& calendar = dynamic_cast<TCalendarWindow&>(dialog);
      shownStart = calendar.SelectedDate();
      if (c.cancel) return static_cast<int>(QDialog::Rejected);
      calendar.SelectDate(shownStart.addDays(1));
      return static_cast<int>(QDialog::Accepted);
    });
    Variant answer = f2.Invoke("ShowInputDay", VarArrayOf({Variant(false), Variant(c.start), Variant("DEMO")}));
    EXPECT_EQ(c.expectedStart, shownStart) << c.start;
    EXPECT_EQ(c.cancel ? "" : c.expectedStart.addDays(1).toString("yyyyMMdd").toStdString(), Utf8(answer)) << c.start;
  }
  // ShowInputDay takes its arguments as one array; a bare string raises.
  EXPECT_THROW(f2.Invoke("ShowInputDay", Variant("20240101")), EOleError);
}

// With the first flag true, 2024 is shown as year 113, since year 1 is 1912.
TEST_F(HostServices, TheCalendarShowsYearsCountedFrom1912WhenAsked) {
  QString shown;
  Windows.Then([&](QDialog& dialog) {
    for (QLabel* label : dialog.findChildren<QLabel*>()) shown += label->text();
    return static_cast<int>(QDialog::Rejected);
  });
  Center->F2Window().Invoke("ShowInputDay", VarArrayOf({Variant(true), Variant("20240105"), Variant("DEMO")}));
  EXPECT_TRUE(shown.contains(QString::fromUtf8("民国 113 年"))) << shown.toStdString();
}

// The evaluated value is both returned and written back into the by-reference field text, so 10/4
// gives "2.5" in each place.
TEST_F(HostServices, TheCalculatorAnswersTheValueAndStaysOpenOnErrors) {
  struct TCase {
    const char* expression;
    const char* answer;
  } cases[] = {{"1+2*3", "7"}, {"10/4", "2.5"}};
  for (const TCase& c : cases) {
    Windows.Then([&](QDialog& dialog) {
      auto& calculator = dynamic_cast<TCalculatorWindow&>(dialog);
      calculator.SetExpression(c.expression);
      calculator.Confirm();
      return calculator.result();
    });
    Variant text(std::string("0"));
    Variant answer = Center->F2Window().Invoke("GetCalcValue", Variant::ByRef(text), 0);
    EXPECT_EQ(c.answer, Utf8(answer));
    EXPECT_EQ(c.answer, Utf8(text));
  }
  // Division by zero: the note shows, the window stays; the user cancels and
  // gets the field's value back.
  bool stayedOpen = false;
  QString note;
  Windows.Then([&](QDialog& dialog) {
    auto& calculator = dynamic_cast<TCalculatorWindow&>(dialog);
    calculator.SetExpression("1/0");
    calculator.Confirm();
    stayedOpen = calculator.result() != QDialog::Accepted;
    note = calculator.Note();
    return static_cast<int>(QDialog::Rejected);
  });
  Variant text(std::string("12.5"));
  Variant answer = Center->F2Window().Invoke("GetCalcValue", Variant::ByRef(text), 0);
  EXPECT_TRUE(stayedOpen);
  EXPECT_FALSE(note.isEmpty());
  EXPECT_EQ("12.5", Utf8(answer));
  EXPECT_EQ("12.5", Utf8(text));
  // ShowCharaters answers an empty string.
  EXPECT_EQ("", Utf8(Center->F2Window().Invoke("ShowCharaters", "QM", "DEMO", 1, false, "0")));
}

// GetPhrase2 is given another user and company, yet it lists QM's demo phrase, so the list comes
// from the signed-in user. Choosing answers 0 and replaces the text.
TEST_F(HostServices, PhrasesAreTheSignedInUsersWhateverTheArgumentsSay) {
  QStringList listed;
  Windows.Then([&](QDialog& dialog) {
    auto& phrases = dynamic_cast<TPhraseWindow&>(dialog);
    phrases.AddTyped(QString::fromUtf8("新短语"));
    listed = phrases.Phrases();
    phrases.SelectPhrase(static_cast<int>(listed.indexOf(QString::fromUtf8("新短语"))));
    phrases.Choose();
    return phrases.result();
  });
  Variant text(std::string("old"));
  Variant answer = Center->F2Window().Invoke("GetPhrase2", "SOMEONE", "ELSEWHERE", 0, Variant::ByRef(text));
  EXPECT_EQ(0, answer.AsInteger());
  EXPECT_EQ("新短语", Utf8(text));
  EXPECT_TRUE(listed.contains(QString::fromUtf8("样品已确认")));  // QM's demo phrase

  // Deleting the phrase, then cancelling: -1 and the text unchanged.
  Windows.Then([&](QDialog& dialog) {
    auto& phrases = dynamic_cast<TPhraseWindow&>(dialog);
    phrases.SelectPhrase(static_cast<int>(phrases.Phrases().indexOf(QString::fromUtf8("新短语"))));
    phrases.DeleteSelected();
    listed = phrases.Phrases();
    return static_cast<int>(QDialog::Rejected);
  });
  // Cancelling answers -1 and leaves the by-reference text as it was.
  answer = Center->F2Window().Invoke("GetPhrase2", "QM", "DEMO", 0, Variant::ByRef(text));
  EXPECT_EQ(-1, answer.AsInteger());
  EXPECT_EQ("新短语", Utf8(text));
  EXPECT_FALSE(listed.contains(QString::fromUtf8("新短语")));
}

// Each of the two rounds makes both requests. Only two boxes appear across all four calls, so each
// kind is told once, not per call. The print output comes back false and the pictures output,
// preset to 1, comes back empty.
TEST_F(HostServices, PrintingAndPicturesTellTheUserOnce) {
  TBoxRecorder boxes;
  Variant app = Center->AppObject();
  Variant target = VarArrayOf({Variant("QM"), Variant("DEMO"), Variant("AML01"), Variant(0)});
  for (int i = 0; i < 2; ++i) {
    Variant output;
    Variant options = VarArrayOf({Variant(6), Variant(0), VarArrayOf({Variant(false), Variant()})});
    app.Invoke("ExecWork", Variant::ByRef(target), Variant(), Variant::ByRef(options), 0, Variant::ByRef(output));
    EXPECT_FALSE(output.AsBoolean());
    Variant pictures = VarArrayOf({Variant(11), Variant(0), Variant()});
    Variant picturesOutput(1);
    app.Invoke("ExecWork", Variant::ByRef(target), Variant(), Variant::ByRef(pictures), 0,
               Variant::ByRef(picturesOutput));
    EXPECT_TRUE(picturesOutput.IsEmpty());
  }
  EXPECT_EQ(2u, boxes.Texts.size());
}

}  // namespace

namespace {

// The service is built directly with its own display converter rather than taken from the centre;
// Services is a lambda so the centre's services are fetched when needed.
TEST_F(HostServices, ATraditionalInterfaceShowsConvertedTextsAndGetsTheStoredOnesBack) {
  TDisplayText display(950, 936);
  TF2WindowContext context;
  context.Services = [this] { return Center->Services(); };
  context.Display = &display;
  Variant service(static_cast<TAutoObject*>(new TF2WindowService(context)));
  QString shownName, shownPhrase;
  Windows.Then([&](QDialog& dialog) {
    auto& window = dynamic_cast<TLookupWindow&>(dialog);
    // The grid's name column shows the converted text, while the answer below still carries the
    // stored text.
    shownName = window.Grid()->model()->index(0, 1).data().toString();
    window.Choose();
    return window.result();
  });
  Variant request = LookupRequest("62", "V0001", true);
  Variant answer = service.Invoke("F2GetData", Variant::ByRef(request));
  EXPECT_EQ(QString::fromUtf8("供應商001"), shownName);
  ASSERT_TRUE(answer.IsArray());
  EXPECT_EQ("供应商001", Utf8(answer[0][1]));

  Windows.Then([&](QDialog& dialog) {
    auto& phrases = dynamic_cast<TPhraseWindow&>(dialog);
    int row = static_cast<int>(phrases.Phrases().indexOf(QString::fromUtf8("待品保复核")));
    phrases.SelectPhrase(row);
    // The list shows the converted phrase, while the text handed back is the stored one.
    shownPhrase = dialog.findChild<QListWidget*>()->item(row)->text();
    phrases.Choose();
    return phrases.result();
  });
  Variant text(std::string(""));
  EXPECT_EQ(0, service.Invoke("GetPhrase2", "QM", "DEMO", 0, Variant::ByRef(text)).AsInteger());
  EXPECT_EQ(QString::fromUtf8("待品保複核"), shownPhrase);
  EXPECT_EQ("待品保复核", Utf8(text));
}

}  // namespace

namespace {

// Unlike HostServices, this fixture does not sign in during SetUp, so the window's own sign-in is
// the first.
class HostSignIn : public THostFixture {};

TEST_F(HostSignIn, TheWindowShowsARefusalAndClosesOnlyOnSuccess) {
  TLoginWindow window(*Center, "QM", "DEMO");
  window.Fill("QM", "wrong", "DEMO");
  // A refused attempt sets a refusal text and leaves the dialog's result Rejected, so the window
  // stays open and the centre stays signed out.
  EXPECT_FALSE(window.TrySignIn());
  EXPECT_FALSE(window.Refusal().isEmpty());
  EXPECT_EQ(QDialog::Rejected, window.result());
  EXPECT_FALSE(Center->SignedIn());
  window.Fill("QM", "demo", "DEMO");
  // Only a successful attempt accepts the dialog and leaves the centre signed in as the filled-in
  // user.
  EXPECT_TRUE(window.TrySignIn());
  EXPECT_EQ(QDialog::Accepted, window.result());
  EXPECT_TRUE(Center->SignedIn());
  EXPECT_EQ("QM", Center->User());
}

}  // namespace
