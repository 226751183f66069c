// Item approved-manufacturer maintenance from end to end: the work center
// loads the shipped plug-in, signs in as QM of DEMO and opens the program
// on one item; the test types, deletes and saves in the program's window
// and then reads the demo database directly.
#include "tests/host/amlm01/Amlm01HostFixture.h"

#include <algorithm>
#include <QDate>
#include <iostream>
#include <sstream>

namespace {

const std::string kItem = "A0000002";
const std::string kCondition = "MB001='A0000002'";

// The rows of all that are not about the suppliers of the item.
std::vector<std::string> OtherRows(const std::vector<std::string>& all, const std::vector<std::string>& suppliers) {
  std::vector<std::string> rows;
  for (const std::string& row : all) {
    bool touched = false;
    for (const std::string& supplier : suppliers) touched = touched || row.rfind(kItem + "|" + supplier + "|", 0) == 0;
    if (!touched) rows.push_back(row);
  }
  return rows;
}

std::vector<std::string> Split(const std::string& row) {
  std::vector<std::string> values;
  std::stringstream in(row);
  for (std::string value; std::getline(in, value, '|');) values.push_back(value);
  if (!row.empty() && row.back() == '|') values.push_back("");
  return values;
}

}  // namespace

TEST_F(Amlm01ThroughTheHost, TypedDeletedAndChangedLinesReachTheDatabase) {
  const std::vector<std::string> before = Demo().AllLines();
  PrintLines("before the save", kItem);
  TProgramSession user("QM");
  ASSERT_TRUE(user.Open(kCondition));
  // The initial condition selected the one item.
  EXPECT_EQ(1, user.Head->RecordCount());
  EXPECT_EQ(kItem, WideToUtf8(AnsiToWide(user.Head->FieldByName("MB001")->AsString())));
  ASSERT_EQ(3, user.Lines->RecordCount());

  ASSERT_TRUE(user.Click("btnEdit"));
  // A remark changed.
  ASSERT_TRUE(user.GoToLine("V0015"));
  ASSERT_TRUE(user.TypeInto("MH010", "checked again"));  // Tab from the last column: the next line
  ASSERT_TRUE(user.GoToLine("V0015"));
  EXPECT_EQ("checked again", user.Text("MH010"));
  // A line deleted with Ctrl+Delete, its question answered OK.
  ASSERT_TRUE(user.GoToLine("V0028"));
  Tester.AnswerWithButton("OK");
  user.Press(VK_DELETE, {ssCtrl});
  EXPECT_EQ(2, user.Lines->RecordCount());
  // A new line typed at the end: supplier, model, expiry; the sample and
  // effective dates are the program's.
  user.Press(VK_END, {ssCtrl});
  user.Press(VK_INSERT);
  ASSERT_TRUE(user.TypeInto("MH002", "V0001"));
  EXPECT_EQ("供应商001", user.Text("MH002C"));
  ASSERT_TRUE(user.TypeInto("MH003", "M-NEW"));
  ASSERT_TRUE(user.TypeInto("MH009", "20991231"));
  EXPECT_EQ("20991231", user.Text("MH009"));
  EXPECT_TRUE(user.Screenshot("amlm01_host_edit.png"));
  ASSERT_TRUE(user.Click("btnOK"));
  ASSERT_EQ(1u, Tester.Shown().size()) << ::testing::PrintToString(ShownTexts());
  EXPECT_EQ("确定要删除目前这笔单身资料吗？", ShownTexts()[0].substr(0, ShownTexts()[0].find_last_not_of(' ') + 1));
  PrintLines("after the save", kItem);

  // The new line: as typed, dated today by the program, audited by the server.
  std::vector<std::string> added = Split(Demo().Value(
      "SELECT MH003, MH004, MH005, MH007, MH008, MH009, COMPANY, CREATOR, CREATE_DATE, FLAG FROM INVMH "
      "WHERE MH001='A0000002' AND MH002='V0001'"));
  ASSERT_EQ(10u, added.size());
  const std::string today = QDate::currentDate().toString("yyyyMMdd").toStdString();
  EXPECT_EQ((std::vector<std::string>{"M-NEW", "Y", "N", today, today, "20991231", "DEMO", "QM"}),
            std::vector<std::string>(added.begin(), added.begin() + 8));
  EXPECT_EQ(17u, added[8].size()) << added[8];
  EXPECT_EQ("1.0", added[9]);
  // The changed line: its remark, its version one up, its modifier.
  EXPECT_EQ("checked again|QM|1.0",
            Demo().Value("SELECT MH010, MODIFIER, FLAG FROM INVMH WHERE MH001='A0000002' AND MH002='V0015'"));
  // The deleted line is gone; every other line is as it was.
  EXPECT_EQ("", Demo().Value("SELECT MH002 FROM INVMH WHERE MH001='A0000002' AND MH002='V0028'"));
  EXPECT_EQ(OtherRows(before, {"V0001", "V0015", "V0028"}), OtherRows(Demo().AllLines(), {"V0001", "V0015", "V0028"}));
}

TEST_F(Amlm01ThroughTheHost, AnUnapprovedSupplierIsRefusedWithTheCataloguesTextAndNothingIsWritten) {
  const std::vector<std::string> before = Demo().AllLines();
  TProgramSession user("QM");
  ASSERT_TRUE(user.Open(kCondition));
  ASSERT_TRUE(user.Click("btnEdit"));
  user.Press(VK_END, {ssCtrl});
  user.Press(VK_INSERT);
  Tester.AnswerModal(mrOk);  // E 200135
  ASSERT_TRUE(user.TypeInto("MH002", "V0003"));
  ASSERT_EQ(1u, Tester.Shown().size()) << ::testing::PrintToString(ShownTexts());
  EXPECT_NE(std::string::npos, ShownTexts()[0].find("此供应商尚未核准，不可使用！")) << ShownTexts()[0];
  EXPECT_EQ("", user.Text("MH002"));
  EXPECT_EQ(before, Demo().AllLines());
}

TEST_F(Amlm01ThroughTheHost, SavingAnItemWithoutLinesAsksFirst) {
  TProgramSession user("QM");
  ASSERT_TRUE(user.Open(kCondition));
  ASSERT_TRUE(user.Click("btnEdit"));
  for (int i = 0; i < 3; ++i) {
    Tester.AnswerWithButton("OK");  // C 000005
    user.Press(VK_DELETE, {ssCtrl});
  }
  ASSERT_EQ(0, user.Lines->RecordCount());
  const std::vector<std::string> before = Demo().AllLines();
  // W 100079 answered Cancel: nothing saved, still editing.
  Tester.AnswerWithButton("Cancel");
  user.Click("btnOK");
  ASSERT_EQ(4u, Tester.Shown().size());
  EXPECT_NE(std::string::npos, ShownTexts()[3].find("单身没有资料")) << ShownTexts()[3];
  EXPECT_EQ(before, Demo().AllLines());
  // Answered OK: the item keeps no approved manufacturer.
  Tester.AnswerWithButton("OK");
  ASSERT_TRUE(user.Click("btnOK"));
  EXPECT_EQ(5u, Tester.Shown().size());
  EXPECT_TRUE(Demo().ItemLines(kItem).empty());
}

TEST_F(Amlm01ThroughTheHost, AnotherSessionsEarlierSaveRefusesOursAndKeepsBothEditsApart) {
  TProgramSession user("QM");
  ASSERT_TRUE(user.EditLine(kCondition, "V0015"));
  ASSERT_TRUE(user.TypeInto("MH010", "mine"));
  ASSERT_TRUE(user.GoToLine("V0015"));
  {
    TProgramSession other("BUYER");
    ASSERT_TRUE(other.EditLine(kCondition, "V0015"));
    ASSERT_TRUE(other.TypeInto("MH010", "theirs"));
    ASSERT_TRUE(other.Click("btnOK"));
  }
  ASSERT_EQ("theirs|BUYER", Demo().Value("SELECT MH010, MODIFIER FROM INVMH WHERE MH001='A0000002' AND MH002='V0015'"));
  const std::vector<std::string> theirs = Demo().AllLines();
  size_t shown = Tester.Shown().size();
  // The program keeps the edits after a failed save: the refusal is the one
  // box, and Save stays on.
  Tester.AnswerModal(mrOk);  // the refused line
  EXPECT_FALSE(user.Click("btnOK") && user.Head->State() == dsBrowse);
  std::vector<std::string> texts = ShownTexts();
  ASSERT_EQ(shown + 1, texts.size()) << ::testing::PrintToString(texts);
  std::cout << "the refusal shown: " << texts[shown] << "\n";
  EXPECT_NE(std::string::npos, texts[shown].find("V0015")) << texts[shown];
  EXPECT_NE(std::string::npos, texts[shown].find("changed by another user")) << texts[shown];
  auto* save = dynamic_cast<TControl*>(user.Form->FindComponent("btnOK"));
  ASSERT_NE(nullptr, save);
  EXPECT_TRUE(save->Enabled());
  ASSERT_TRUE(user.GoToLine("V0015"));
  EXPECT_EQ("mine", user.Text("MH010"));  // still on screen, still editing
  EXPECT_TRUE(user.Lines->State() != dsBrowse || user.Head->State() != dsBrowse);
  EXPECT_EQ(theirs, Demo().AllLines());
}

class Amlm01InBig5 : public Amlm01ThroughTheHost {
 protected:
  unsigned UICodePage() const override { return 950; }
};

TEST_F(Amlm01InBig5, ATraditionalChineseRemarkIsStoredInSimplifiedChinese) {
  TProgramSession user("QM");
  ASSERT_TRUE(user.EditLine(kCondition, "V0015"));
  ASSERT_TRUE(user.TypeInto("MH010", "認可廠商備註"));
  EXPECT_TRUE(user.Screenshot("amlm01_host_big5.png"));
  ASSERT_TRUE(user.Click("btnOK"));
  EXPECT_EQ("认可厂商备注", Demo().Value("SELECT MH010 FROM INVMH WHERE MH001='A0000002' AND MH002='V0015'"));
}
