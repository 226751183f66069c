// Message dialogs: named buttons with replaced captions, the default
// button, the answers, and the runtime's message boxes shown through them.
#include <QPushButton>
#include <QWidget>

#include "SampleForm.h"
#include "UiTestSupport.h"
#include "platform/sys/CodePages.h"
#include "platform/sys/MessageBoxes.h"
#include "platform/ui/Dialogs.h"

namespace {

class UiDialogs : public UiTest {
 protected:
  // A coded-message style dialog: Chinese captions through a 936 (or 950)
  // font, "No" as the default button and first in tab order.
  TMessageForm* ChineseDialog(int charset, unsigned codePage) {
    auto convert = [codePage](const char* utf8) { return WideToAnsi(Utf8ToWide(utf8), codePage); };
    TMessageForm* dialog =
        CreateMessageDialog(convert("是否继续?"), mtWarning,
                            {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo, TMsgDlgBtn::mbCancel, TMsgDlgBtn::mbYesToAll});
    dialog->SetCaption(convert("物料厂商"));
    dialog->Font()->SetName("SimSun");
    dialog->Font()->SetCharset(charset);
    const std::pair<const char*, const char*> captions[] = {
        {"Yes", "是(&Y)"}, {"No", "否(&N)"}, {"Cancel", "取消"}, {"YesToAll", "全部是(&A)"}};
    for (const auto& [name, caption] : captions) {
      auto* button = dynamic_cast<TButton*>(dialog->FindComponent(name));
      EXPECT_NE(button, nullptr) << name;
      if (!button) continue;
      button->SetCaption(convert(caption));
      button->SetDefault(std::string(name) == "No");
      if (button->Default()) button->SetTabOrder(0);
    }
    return dialog;
  }

  static QString WidgetText(TForm* dialog, const char* name) {
    auto* button = dynamic_cast<TButton*>(dialog->FindComponent(name));
    return button ? static_cast<QPushButton*>(button->Widget())->text() : QString();
  }
};

TEST_F(UiDialogs, ButtonsAreNamedAndAnswerTheirModalResults) {
  TMessageForm* dialog = CreateMessageDialog("text", mtConfirmation, mbYesNoCancel + TMsgDlgButtons{
      TMsgDlgBtn::mbOK, TMsgDlgBtn::mbAbort, TMsgDlgBtn::mbRetry, TMsgDlgBtn::mbIgnore, TMsgDlgBtn::mbAll,
      TMsgDlgBtn::mbNoToAll, TMsgDlgBtn::mbYesToAll, TMsgDlgBtn::mbHelp});
  const std::pair<const char*, int> expected[] = {{"Yes", 6}, {"No", 7}, {"OK", 1}, {"Cancel", 2},
                                                  {"Abort", 3}, {"Retry", 4}, {"Ignore", 5}, {"All", 8},
                                                  {"NoToAll", 9}, {"YesToAll", 10}, {"Help", 0}};
  for (const auto& [name, result] : expected) {
    auto* button = dynamic_cast<TButton*>(dialog->FindComponent(name));
    ASSERT_NE(button, nullptr) << name;
    EXPECT_EQ(button->ModalResult(), result) << name;
  }
  EXPECT_TRUE(static_cast<TButton*>(dialog->FindComponent("OK"))->Default());
  EXPECT_TRUE(static_cast<TButton*>(dialog->FindComponent("Cancel"))->Cancel());
  EXPECT_EQ(dialog->Caption(), "Confirm");
  EXPECT_EQ(dialog->MessageLabel()->Name(), "Message");
  dialog->Free();

  for (const auto& [name, result] : expected) {
    if (result == 0) continue;
    Tester.AnswerWithButton(name);
    EXPECT_EQ(MessageDlg("text", mtConfirmation, mbYesNoCancel + TMsgDlgButtons{
        TMsgDlgBtn::mbOK, TMsgDlgBtn::mbAbort, TMsgDlgBtn::mbRetry, TMsgDlgBtn::mbIgnore, TMsgDlgBtn::mbAll,
        TMsgDlgBtn::mbNoToAll, TMsgDlgBtn::mbYesToAll}), result) << name;
  }
}

TEST_F(UiDialogs, ChineseCaptionsDefaultButtonAndAnswers) {
  TMessageForm* dialog = ChineseDialog(GB2312_CHARSET, 936);
  EXPECT_EQ(WidgetText(dialog, "Yes"), QString::fromUtf8("是(&Y)"));
  EXPECT_EQ(WidgetText(dialog, "YesToAll"), QString::fromUtf8("全部是(&A)"));
  // The default button is the first stop in tab order.
  EXPECT_EQ(dialog->FindNextControl(nullptr, true, true), dialog->FindComponent("No"));

  // Enter answers the default button; the window was shown with the
  // dialog's caption and message.
  Tester.AnswerModal([](TForm*) { TUiTester::Key(VK_RETURN); });
  EXPECT_EQ(dialog->ShowModal(), mrNo);
  ASSERT_EQ(Tester.Shown().size(), 1u);
  EXPECT_EQ(Tester.Shown()[0].Caption, Gb("物料厂商"));
  EXPECT_EQ(Tester.Shown()[0].Text, Gb("是否继续?"));
  EXPECT_TRUE(TUiTester::SaveScreenshot(dialog, VEL_UI_SCREENSHOT_DIR "/message_dialog_936.png"));

  Tester.AnswerModal([](TForm*) { TUiTester::Key(VK_ESCAPE); });
  EXPECT_EQ(dialog->ShowModal(), mrCancel);
  Tester.AnswerWithButton("YesToAll");
  EXPECT_EQ(dialog->ShowModal(), mrYesToAll);
  // Help leaves the dialog open; the watchdog-free way out is another button.
  dialog->Free();

  // The same captions in Big5 bytes show the same characters through a 950
  // font.
  TMessageForm* big5 = ChineseDialog(CHINESEBIG5_CHARSET, 950);
  EXPECT_EQ(WidgetText(big5, "No"), QString::fromUtf8("否(&N)"));
  EXPECT_EQ(WidgetText(big5, "Cancel"), QString::fromUtf8("取消"));
  big5->Free();
}

// On a Chinese system the dialog's own words are Chinese, in the system's
// code page; elsewhere they stay English.
TEST_F(UiDialogs, TheDialogsOwnWordsFollowTheSystemsLanguage) {
  const struct {
    unsigned CodePage;
    const char* Title;
    const char* Ok;
    const char* Help;
  } cases[] = {{936, "错误", "确定", "帮助(&H)"}, {950, "錯誤", "確定", "說明(&H)"}, {1252, "Error", "OK", "&Help"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.CodePage);
    SetSystemCodePage(c.CodePage);
    TMessageForm* dialog = CreateMessageDialog("text", mtError, {TMsgDlgBtn::mbOK, TMsgDlgBtn::mbHelp});
    EXPECT_EQ(WideToUtf8(AnsiToWide(dialog->Caption(), c.CodePage)), c.Title);
    EXPECT_EQ(WidgetText(dialog, "OK"), QString::fromUtf8(c.Ok));
    EXPECT_EQ(WidgetText(dialog, "Help"), QString::fromUtf8(c.Help));
    dialog->Free();
  }
  ResetSystemCodePage();
}

TEST_F(UiDialogs, RuntimeMessageBoxesBecomeMessageDialogs) {
  Tester.AnswerWithButton("No");
  EXPECT_EQ(MessageBox(Gb("保存?"), "Amlm01", MB_YESNO | MB_ICONQUESTION), mrNo);
  Tester.AnswerModal(mrOk);
  ShowMessage("plain");
  // The second button is the default with MB_DEFBUTTON2.
  Tester.AnswerModal([](TForm*) { TUiTester::Key(VK_RETURN); });
  EXPECT_EQ(MessageBox("?", "", MB_OKCANCEL | 0x100), mrCancel);
  ASSERT_EQ(Tester.Shown().size(), 3u);
  EXPECT_EQ(Tester.Shown()[0].Caption, "Amlm01");
  EXPECT_EQ(Tester.Shown()[0].Text, Gb("保存?"));
  EXPECT_EQ(Tester.Shown()[1].Text, "plain");
}

// The program that owns the application installs the message boxes once;
// from then on every library's message boxes are dialogs.
TEST_F(UiDialogs, InitializingTheApplicationShowsMessageBoxesAsDialogs) {
  TMessageBoxHandler* seam = SetMessageBoxHandler(nullptr);
  Application->Initialize();
  Application->Initialize();
  Tester.AnswerModal(mrOk);
  ShowMessage("shown by the application");
  ASSERT_EQ(Tester.Shown().size(), 1u);
  EXPECT_EQ(Tester.Shown()[0].ClassName, "TMessageForm");
  EXPECT_EQ(Tester.Shown()[0].Text, "shown by the application");
  SetMessageBoxHandler(seam);
}

}  // namespace
