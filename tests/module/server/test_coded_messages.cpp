// Coded messages shown through the real message dialog and answered by the
// test seam: the box of every type, the texts and fonts of the four
// interface situations, the "T" question, the silent abort of a declined
// warning, and the errors that show no box.
#include <gtest/gtest.h>

#include "module/environment/LibStrs.h"
#include "module/server/Brokers.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/StdCtrls.h"
#include "tests/module/server/BrokerFixture.h"

namespace {

// What one box looked like when it was shown.
struct TSeenBox {
  // mtCustom remains when the dialog is not a TMessageForm.
  TMsgDlgType Kind = mtCustom;
  std::vector<std::string> Buttons;  // in creation order
  std::vector<AnsiString> Captions;
  // Every default button's name is appended, so two defaults would show as a joined name and fail
  // the comparison.
  std::string Default;
  std::string FirstInTabOrder;
  std::string Escape;
  AnsiString Caption, Text, FontName;
  // The dialog font's charset. These tests expect 134 for the simplified texts and 136 for the
  // traditional.
  int Charset = 0;
};

class CodedMessages : public BrokerTest {
 protected:
  void SetUp() override {
    BrokerTest::SetUp();
    // With the application object set, ShowMessageCode asks the host's GetMessage for its texts.
    Broker->FAppObject = HostObject;
  }

  // The next box is looked at, then answered by action (a click of the named
  // button unless given).
  void Answer(const std::string& button, std::function<void(TForm*)> action = {}) {
    // The handler is queued before the call that shows the box. Seen is filled before the box is
    // answered, so tests read it after ShowMessageCode returns.
    Tester.AnswerModal([this, button, action](TForm* dialog) {
      Seen = Look(dialog);
      if (action) {
        action(dialog);
      } else if (auto* b = dynamic_cast<TControl*>(dialog->FindComponent(button))) {
        TUiTester::Click(b);
      } else {
        ADD_FAILURE() << "no button " << button;
        dialog->EndModal(mrCancel);
      }
    });
  }

  static TSeenBox Look(TForm* dialog) {
    TSeenBox box;
    auto* message = dynamic_cast<TMessageForm*>(dialog);
    // Any other kind of dialog yields an empty record with Kind mtCustom.
    if (!message) return box;
    box.Kind = message->DialogType();
    box.Caption = dialog->Caption();
    box.Text = message->MessageLabel()->Caption();
    box.FontName = dialog->Font()->Name();
    box.Charset = dialog->Font()->Charset();
    for (int i = 0; i < dialog->ComponentCount(); ++i) {
      auto* button = dynamic_cast<TButton*>(dialog->Components(i));
      if (!button) continue;
      box.Buttons.push_back(button->Name());
      box.Captions.push_back(button->Caption());
      if (button->Default()) box.Default += button->Name();
      if (button->Cancel()) box.Escape += button->Name();
    }
    // Asks for the first control in tab order, searching forward and honouring tab stops, and
    // records it only if it is a button.
    if (auto* first = dynamic_cast<TButton*>(dialog->FindNextControl(nullptr, true, true)))
      box.FirstInTabOrder = first->Name();
    return box;
  }

  TSeenBox Seen;
};

// D with default 2 makes Yes the default, while default 1 makes No the default. C with 3 picks
// Cancel, T with 9 picks YesToAll, and the unknown type X gives a custom one-button box.
TEST_F(CodedMessages, EveryTypeHasItsKindButtonsDefaultAndAnswers) {
  const struct {
    const char* Type;
    const char* Code;
    int DefaultButton;
    TMsgDlgType Kind;
    std::vector<std::string> Buttons;
    const char* Default;
    const char* Click;
    int Answer;
  } cases[] = {
      {"E", "000005", 2, mtError, {"OK"}, "OK", "OK", 1},
      {"W", "000001", 2, mtWarning, {"OK", "Cancel"}, "OK", "Cancel", 2},
      {"Q", "000001", 2, mtConfirmation, {"OK", "Cancel"}, "OK", "OK", 1},
      {"D", "000002", 2, mtWarning, {"Yes", "No", "Cancel"}, "Yes", "No", 7},
      {"D", "000002", 1, mtWarning, {"Yes", "No", "Cancel"}, "No", "Yes", 6},
      {"C", "000002", 2, mtWarning, {"OK", "Cancel"}, "OK", "OK", 1},
      {"C", "000002", 3, mtWarning, {"OK", "Cancel"}, "Cancel", "Cancel", 2},
      {"I", "200007", 2, mtInformation, {"OK"}, "OK", "OK", 1},
      {"T", "000005", 2, mtError, {"Yes", "No", "Cancel", "YesToAll"}, "Yes", "YesToAll", 10},
      {"T", "000005", 9, mtError, {"Yes", "No", "Cancel", "YesToAll"}, "YesToAll", "Yes", 6},
      {"X", "000001", 2, mtCustom, {"OK"}, "OK", "OK", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Type) + " " + c.Code + " default " + std::to_string(c.DefaultButton));
    const int closed = Form->BoxesClosed;
    Answer(c.Click);
    // Answers follow the modal results: OK 1, Cancel 2, Yes 6, No 7, YesToAll 10.
    EXPECT_EQ(Broker->ShowMessageCode(c.Type, c.Code, {}, 936, false, c.DefaultButton), c.Answer);
    EXPECT_EQ(Seen.Kind, c.Kind);
    EXPECT_EQ(Seen.Buttons, c.Buttons);
    for (size_t i = 0; i < Seen.Buttons.size(); ++i) EXPECT_EQ(Seen.Captions[i], ButtonCaption(Seen.Buttons[i]));
    EXPECT_EQ(Seen.Default, c.Default);
    EXPECT_EQ(Seen.FirstInTabOrder, c.Default);
    // Escape is bound to the only button of a one-button box and to Cancel otherwise.
    EXPECT_EQ(Seen.Escape, c.Buttons.size() == 1 ? "OK" : "Cancel");
    EXPECT_EQ(Seen.Caption, "品号认可制造商维护[示范公司]"_gb);
    EXPECT_EQ(Seen.FontName, "SimSun");
    // BoxesClosed rises by exactly one for each call.
    EXPECT_EQ(Form->BoxesClosed, closed + 1);
  }
}

// The texts of E 000001 with one label in the four situations of interface,
// system code page and language mode.
TEST_F(CodedMessages, PaddingConversionAndFontFollowTheInterface) {
  // Trailing blanks differ by situation. Charset 134 goes with 936 text and 136 with 950. The
  // English interface keeps the Chinese text but shows the English caption OK.
  const struct {
    const char* Name;
    const char* UI;
    const char* System;
    int Language;
    const char* Label;  // UTF-8, as the caller passes it
    const char* Text;   // UTF-8, blanks included
    unsigned Page;      // of the text shown
    int Charset;
    bool ChineseCaptions;
  } cases[] = {
      {"936 interface on a 936 system", "936", "936", 0, "制造商", "[制造商] 的资料不存在，请重新输入！ ", 936, 134, true},
      {"950 interface", "950", "950", 2, "製造商", "[製造商] 的資料不存在，請重新輸入！           ", 950, 136, true},
      {"936 interface on a 950 system", "936", "950", 4, "制造商", "[制造商] 的资料不存在，请重新输入！           ", 936, 134, true},
      {"English interface", "437", "936", 0, "Manufacturer", "[Manufacturer] 的资料不存在，请重新输入！ ", 936, 134, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Form->UICodePage = c.UI;
    Form->SysCodePage = c.System;
    Form->Language = c.Language;
    Answer("OK");
    // The label is passed already converted to the page of the text expected.
    EXPECT_EQ(Broker->ShowMessageCode("E", "000001", {WideToAnsi(Utf8ToWide(c.Label), c.Page)}), 1);
    EXPECT_EQ(Seen.Text, WideToAnsi(Utf8ToWide(c.Text), c.Page));
    EXPECT_EQ(Seen.Charset, c.Charset);
    const AnsiString ok = c.ChineseCaptions ? WideToAnsi(Utf8ToWide("确定"), c.Page) : AnsiString("OK");
    ASSERT_EQ(Seen.Captions.size(), 1u);
    // Language mode 2 always shows the traditional caption in page 950.
    EXPECT_EQ(Seen.Captions[0], c.Language == 2 ? WideToAnsi(Utf8ToWide("確定"), 950) : ok);
  }
}

TEST_F(CodedMessages, TypeTAsksWhetherToGoOnAfterTheErrorText) {
  Answer("YesToAll");
  // Type T fetches the type E text from the host, adds a line asking whether to go on, and offers
  // four buttons.
  EXPECT_EQ(Broker->ShowMessageCode("T", "000032", {"制造商"_gb}), 10);
  EXPECT_EQ(Seen.Text, "制造商 \r\n是否继续?"_gb);
  EXPECT_EQ(Seen.Captions, (std::vector<AnsiString>{"是(&Y)"_gb, "否(&N)"_gb, "取消"_gb, "全是(&A)"_gb}));
  EXPECT_EQ(Host->LastArgs["GetMessage"].at(0).AsAnsiString(), "E");
}

TEST_F(CodedMessages, ADeclinedWarningUnwindsTheCallerSilently) {
  Answer("Cancel");
  // With the fifth argument true, Cancel on a warning throws EAbort, which shows no box of its
  // own. The warning box still counts as closed once.
  EXPECT_THROW(Broker->ShowMessageCode("W", "000001", {}, 936, true), EAbort);
  EXPECT_EQ(Form->BoxesClosed, 1);
  Answer("Cancel");
  // With the flag false, Cancel is simply returned as 2.
  EXPECT_EQ(Broker->ShowMessageCode("W", "000001", {}, 936, false), 2);
  Answer("OK");
  EXPECT_EQ(Broker->ShowMessageCode("W", "000001", {}, 936, true), 1);
  // Escape answers Cancel, which aborts as well.
  Answer("", [](TForm*) { TUiTester::Key(VK_ESCAPE); });
  EXPECT_THROW(Broker->ShowMessageCode("W", "000001", {}, 936, true), EAbort);
}

TEST_F(CodedMessages, EscapeAndTheCloseButtonNeverAnswerYesOrNo) {
  Answer("", [](TForm*) { TUiTester::Key(VK_ESCAPE); });
  // On a Yes/No/Cancel box, both Escape and closing the window give 2, never 6 or 7.
  EXPECT_EQ(Broker->ShowMessageCode("D", "000002", {}), 2);
  Answer("", [](TForm* dialog) { dialog->Close(); });
  EXPECT_EQ(Broker->ShowMessageCode("D", "000002", {}), 2);
  // A box with one button answers that button.
  Answer("", [](TForm* dialog) { dialog->Close(); });
  EXPECT_EQ(Broker->ShowMessageCode("E", "000005", {}), 1);
  Answer("", [](TForm*) { TUiTester::Key(VK_ESCAPE); });
  EXPECT_EQ(Broker->ShowMessageCode("I", "200007", {}), 1);
}

TEST_F(CodedMessages, AnUnknownCodeStillShowsABox) {
  Answer("OK");
  // An unknown code shows a box whose text is a single blank.
  EXPECT_EQ(Broker->ShowMessageCode("E", "999999", {}), 1);
  EXPECT_EQ(Seen.Text, " ");
  EXPECT_EQ(Tester.Shown().size(), 1u);
}

TEST_F(CodedMessages, PlaceholdersWithoutTheirArgumentsRaiseAndShowNothing) {
  try {
    // The text of E 000001 contains a %s placeholder. With no argument, or an integer, formatting
    // fails with an EConvertError naming the type and code, before any box appears.
    Broker->ShowMessageCode("E", "000001", {});
    ADD_FAILURE() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_NE(e.Message().find("E 000001"), std::string::npos) << e.Message();
  }
  EXPECT_THROW(Broker->ShowMessageCode("E", "000001", {12}), EConvertError);
  EXPECT_TRUE(Tester.Shown().empty());
  EXPECT_EQ(Form->BoxesClosed, 0);
}

TEST_F(CodedMessages, CatalogueTextsKeepEverySimplifiedCharacterOnATraditionalSystem) {
  // The catalogue answers wide text; 资 has no Big5 code, so reading it in
  // the system's code page would lose it before the conversion.
  TCodePageScope traditional(950);
  AnsiString text;
  Broker->GetMessageText("E", "000001", text);
  EXPECT_EQ(text, "[%s] 的资料不存在，请重新输入！"_gb);
}

// The boxes a reviewer looks at: simplified and traditional.
TEST_F(CodedMessages, ScreenshotsOfTheSimplifiedAndTraditionalBoxes) {
  const struct {
    const char* File;
    const char* UI;
    int Language;
    unsigned Page;
    const char* Label;
    const char* Question;
  } cases[] = {
      {"coded_message_T_936.png", "936", 0, 936, "制造商", "是否继续?"},
      {"coded_message_T_950.png", "950", 2, 950, "製造商", "是否繼續?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    Form->UICodePage = c.UI;
    Form->SysCodePage = c.UI;
    Form->Language = c.Language;
    // The caption is set in the script and page of each case, so the saved image matches the
    // language.
    Form->SetCaption(WideToAnsi(Utf8ToWide(c.Language == 2 ? "品號認可製造商維護" : "品号认可制造商维护"), c.Page));
    bool saved = false;
    Answer("", [&](TForm* dialog) {
      // The image is saved while the box is open, and then Yes is clicked, so the call answers 6.
      saved = TUiTester::SaveScreenshot(dialog, std::string(SCREENSHOT_DIR) + "/" + c.File);
      TUiTester::Click(dynamic_cast<TControl*>(dialog->FindComponent("Yes")));
    });
    EXPECT_EQ(Broker->ShowMessageCode("T", "000001", {WideToAnsi(Utf8ToWide(c.Label), c.Page)}), 6);
    EXPECT_TRUE(saved);
    EXPECT_NE(Seen.Text.find(WideToAnsi(Utf8ToWide(c.Question), c.Page)), std::string::npos);
    // The traditional case expects charset 136; the simplified one expects 134.
    EXPECT_EQ(Seen.Charset, c.Language == 2 ? 136 : 134);
    EXPECT_EQ(Seen.Captions.back(), WideToAnsi(Utf8ToWide("全是(&A)"), c.Page));
  }
}

}  // namespace
