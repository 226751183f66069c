// A program whose form has a real window, in the one visual layer of the
// process: keys reach it once, the host's windows are modal to it, and
// quitting asks it as the user's close button does.
#include <gtest/gtest.h>

#include <algorithm>

#include "host/F2WindowService.h"
#include "host/MainWindow.h"
#include "host/MessageCentre.h"

#include <QTextBrowser>
#include <QWindow>
#include <QUrl>
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/UITesting.h"
#include "tests/host/workcenter/HostFixture.h"
#include "tests/module/plugin/TestJournal.h"

namespace {

// Each test starts signed in with TSTW02 running. The fixture finds the program's form through its
// window handle, and the first TEdit among the form's components; the loop stops as soon as one is
// found.
class HostWindows : public THostFixture {
 protected:
  void SetUp() override {
    THostFixture::SetUp();
    // The journal is cleared first, so Count sees only the lines written during this test.
    Journal().clear();
    SignIn();
    ASSERT_EQ(orDone, Center->OpenProgram("TSTW02"));
    TUiTester::ProcessEvents();
    Handle = Center->Programs().Running().back()->Controller->GetHandle();
    Form = dynamic_cast<TForm*>(FindControl(Handle));
    ASSERT_NE(nullptr, Form);
    for (int i = 0; i < Form->ComponentCount() && !Line; ++i) Line = dynamic_cast<TEdit*>(Form->Components(i));
    ASSERT_NE(nullptr, Line);
  }
  void TearDown() override {
    // Answering No lets CloseAll close a program that has unsaved input, instead of being
    // cancelled by the question.
    Boxes.Answer = mrNo;
    Center->Programs().CloseAll();
    THostFixture::TearDown();
  }
  // Only journal lines that equal the given text exactly are counted.
  long Count(const std::string& line) { return std::count(Journal().begin(), Journal().end(), line); }

  TBoxRecorder Boxes;
  HWND Handle = 0;
  TForm* Form = nullptr;
  TEdit* Line = nullptr;
};

TEST_F(HostWindows, AKeyTypedIntoTheProgramsFormArrivesOnce) {
  EXPECT_TRUE(Form->Visible());
  TUiTester::ClickToFocus(Line);
  TUiTester::Type("a");
  // Exactly one journal line shows the key reached the form a single time, not once through each
  // window layer.
  EXPECT_EQ(1, Count("key:a"));
  EXPECT_EQ("a", Line->Text());
}

TEST_F(HostWindows, TheHostsWindowsAreModalToTheProgramsForm) {
  QWindow* owner = nullptr;
  bool windowModal = false;
  TDialogScript windows;
  // The script answers the first host dialog without showing it. It records the dialog's transient
  // parent and modality, then rejects the dialog.
  windows.Then([&](QDialog& dialog) {
    owner = dialog.windowHandle() ? dialog.windowHandle()->transientParent() : nullptr;
    windowModal = dialog.windowModality() == Qt::WindowModal;
    return static_cast<int>(QDialog::Rejected);
  });
  Variant request = VarArrayCreate({0, kLookupRequestSize - 1});
  request[0] = Variant("PURMA");
  request[1] = Variant("02");
  request[4] = Variant("");
  // Slot 7 carries the program form's window handle, and the checks below expect the host dialog
  // to take that form's window as its owner.
  request[7] = Variant(static_cast<long long>(Handle));
  request[9] = Variant(false);
  Center->F2Window().Invoke("F2GetData", Variant::ByRef(request));
  EXPECT_EQ(Form->Widget()->window()->windowHandle(), owner);
  EXPECT_TRUE(windowModal);
}

TEST_F(HostWindows, QuittingWithAnUnsavedLineAsksAndCancelKeepsEverything) {
  TMainWindow main(*Center);
  main.show();
  TUiTester::ClickToFocus(Line);
  TUiTester::Type("x");
  Boxes.Answer = mrCancel;
  // A Cancel answer makes close return false. The one question and the one box show that nothing
  // was closed and nothing was asked twice.
  EXPECT_FALSE(main.close());
  EXPECT_EQ(1, Count("ask"));
  ASSERT_EQ(1u, Boxes.Texts.size());
  EXPECT_EQ("修改的资料尚未保存，是否保存后再关闭？", Boxes.Texts[0]);  // from the host's catalogue
  EXPECT_TRUE(main.isVisible());
  ASSERT_EQ(1u, Center->Programs().Running().size());
  EXPECT_EQ(Form, FindControl(Handle));
  EXPECT_TRUE(Form->Visible());
  EXPECT_EQ("x", Line->Text());

  // Answering No closes as the user would: 320, then 304, and the
  // controller is freed.
  Boxes.Answer = mrNo;
  // With No, close succeeds. The events processed afterwards let the program's windows go away
  // before the checks that follow.
  EXPECT_TRUE(main.close());
  TUiTester::ProcessEvents();
  EXPECT_TRUE(Center->Programs().Running().empty());
  EXPECT_EQ(nullptr, FindControl(Handle));
  EXPECT_EQ(1, Center->Programs().FreedControllers());
  std::vector<int> codes;
  for (const auto& note : Center->Programs().Notifications()) codes.push_back(note.second);
  // The notifications must arrive in exactly this order, from creation through showing, closing
  // and hiding to destruction.
  EXPECT_EQ(std::vector<int>({CN_CREATED, CN_SHOW, CN_CLOSE, CN_HIDE, CN_DESTROY}), codes);
}

}  // namespace

namespace {

class HostMessageCentre : public THostFixture {};

TEST_F(HostMessageCentre, TextsSentToTheReceivingWindowShowAndTheirLinksOpenThePrograms) {
  SignIn();
  // The receiving window exists only once the main window has been built, and it stays hidden.
  EXPECT_EQ(nullptr, FindMessageCentre());
  TMainWindow main(*Center);
  TForm* receiver = FindMessageCentre();
  ASSERT_NE(nullptr, receiver);
  EXPECT_FALSE(receiver->Visible());

  AnsiString text = WideToAnsi(Utf8ToWide(
      "QLNK:品号认可制造商维护$$<font size=\"2\"><p>&nbsp</p> <A href=\"qlnk://Nuvio/DEMO/TSTW01/query/"
      "MB001='A0000001'\"><p>品号 : A0000001</p></font></A>"));
  TCopyDataStruct data;
  // The size counts the terminating zero. The receiver returns 1 only when the last byte of the
  // data is zero.
  data.cbData = static_cast<uint32_t>(text.size() + 1);
  data.lpData = text.c_str();
  EXPECT_EQ(1, SendMessage(receiver->Handle(), WM_COPYDATA, 0, reinterpret_cast<intptr_t>(&data)));
  QString shown = main.MessageCentre()->toPlainText();
  EXPECT_TRUE(shown.contains(QString::fromUtf8("品号认可制造商维护"))) << shown.toStdString();
  EXPECT_TRUE(shown.contains(QString::fromUtf8("品号 : A0000001")));

  // Data without its terminating zero, or of no size, is not read.
  std::string unterminated = "QLNK:x$$y";
  TCopyDataStruct bad;
  bad.cbData = static_cast<uint32_t>(unterminated.size());
  bad.lpData = unterminated.data();
  // Without the zero the text is not read, and the receiver answers 0. A null structure pointer is
  // answered the same way.
  EXPECT_EQ(0, SendMessage(receiver->Handle(), WM_COPYDATA, 0, reinterpret_cast<intptr_t>(&bad)));
  EXPECT_EQ(0, SendMessage(receiver->Handle(), WM_COPYDATA, 0, 0));

  // Clicking a qlnk link opens the program named in its path, so TSTW01 becomes the only running
  // program.
  emit main.MessageCentre()->anchorClicked(QUrl("qlnk://Nuvio/DEMO/TSTW01/query/MB001='A0000001'"));
  ASSERT_EQ(1u, Center->Programs().Running().size());
  EXPECT_EQ("TSTW01", Center->Programs().Running().back()->Code);
  Center->Programs().CloseAll();
}

}  // namespace
