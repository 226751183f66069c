// Saving item A0000002's lines on the real form through the in-process
// server: a save the server refuses and its retry, the record versions the
// client keeps against the server's, a save with the audit columns shown, a
// save that raises, and what a declined cancel keeps afterwards.
#include "module/data/knlBase.h"
#include "platform/sys/StrUtils.h"
#include "tests/module/program/Amlm01FormFixture.h"

namespace {

constexpr const char* kItem = "A0000002";
constexpr const char* kOtherModel = "M-21";

class Amlm01Save : public Amlm01EditedItem {
 protected:
  void SetUp() override {
    Amlm01EditedItem::SetUp();
    EditIntoMembers(kItem);
  }

  void Set(const char* Field, const char* Value) { Lines->FieldByName(Field)->SetAsString(GB(Value)); }
  std::string Value(const char* Field) { return Utf8(Lines->FieldByName(Field)->AsString()); }
  void Remark(const char* Model, const char* Text) {
    ASSERT_TRUE(Lines->Locate("MH003", Variant(Model)));
    Lines->Edit();
    Set("MH010", Text);
    Lines->Post();
  }
  void NewLine(const char* Model) {
    Lines->Append();
    Set("MH002", "V0001");
    Set("MH003", Model);
    Lines->Post();
  }
  static int Version(TDataSet* DataSet) { return static_cast<int>(DataSet->FieldByName("FLAG")->AsFloat()); }
  // The versions the server stored: the item's and the line's of Model.
  static int StoredItemVersion() {
    return StrToIntDef(Query(std::string("SELECT CAST(FLAG AS INTEGER) FROM INVMB WHERE MB001='") + kItem + "'"), -99);
  }
  static int StoredLineVersion(const char* Model) {
    return StrToIntDef(Query(std::string("SELECT CAST(FLAG AS INTEGER) FROM INVMH WHERE MH001='") + kItem +
                             "' AND MH003='" + Model + "'"),
                       -99);
  }
  // The item and the line of Model hold the versions the server stored.
  void ExpectServersVersions(const char* Model) {
    EXPECT_EQ(StoredItemVersion(), Version(Data->cdsMain));
    ASSERT_TRUE(Lines->Locate("MH003", Variant(Model)));
    EXPECT_EQ(StoredLineVersion(Model), Version(Lines));
  }

};

}  // namespace

TEST_F(Amlm01Save, ARefusedSaveIsRetriedAndTheItemSavesAgainWithTheServersVersions) {
  // Another session takes the model first: the server refuses the new line.
  Exec(std::string("INSERT INTO INVMH (MH001, MH002, MH003, MH004, MH005, FLAG) VALUES ('") + kItem +
       "', 'V0001', 'TAKEN', 'Y', 'N', 1)");
  const int itemVersion = StoredItemVersion();
  Remark(kOtherModel, "first");
  NewLine("TAKEN");
  Tester.AnswerModal(mrOk);  // the server's refusal of the line
  EXPECT_FALSE(Form->DoSave());
  ASSERT_EQ(1u, Tester.Shown().size());
  EXPECT_EQ(esEdit, Form->EditState());
  EXPECT_TRUE(Form->btnOK->Enabled());
  // Nothing was stored, and the pending versions are the ones stamped.
  EXPECT_EQ(itemVersion, StoredItemVersion());
  EXPECT_EQ(-(itemVersion + 1) % 1000, Version(Data->cdsMain));
  ASSERT_TRUE(Lines->Locate("MH003", Variant(kOtherModel)));
  EXPECT_EQ(-(StoredLineVersion(kOtherModel) + 1) % 1000, Version(Lines));

  // The retry with another model is stored.
  ASSERT_TRUE(Lines->Locate("MH003", Variant("TAKEN")));
  Lines->Edit();
  Set("MH003", "MINE");
  Lines->Post();
  ASSERT_TRUE(Form->DoSave());
  EXPECT_EQ(1u, Tester.Shown().size());
  EXPECT_EQ(itemVersion + 1, StoredItemVersion());
  EXPECT_EQ("first", Query(std::string("SELECT MH010 FROM INVMH WHERE MH001='") + kItem + "' AND MH003='M-21'"));
  ExpectServersVersions(kOtherModel);
  ExpectServersVersions("MINE");

  // So the next save of the same item is not taken for another user's.
  ASSERT_TRUE(Form->DoEdit());
  Remark(kOtherModel, "second");
  Remark("MINE", "second");
  ASSERT_TRUE(Form->DoSave());
  EXPECT_EQ(1u, Tester.Shown().size());
  EXPECT_EQ("second", Query(std::string("SELECT MH010 FROM INVMH WHERE MH001='") + kItem + "' AND MH003='MINE'"));
  ExpectServersVersions(kOtherModel);
}

TEST_F(Amlm01Save, ALineAtTheLastVersionEditedTwiceBeforeOneSaveTurnsToZero) {
  Exec(std::string("UPDATE INVMH SET FLAG=999 WHERE MH001='") + kItem + "' AND MH003='M-21'");
  Form->DoCancel(false);
  Form->OpenWithCondition(Data->cdsMain, std::string("INVMB.MB001='") + kItem + "'", "");
  ASSERT_TRUE(Data->cdsMain->Locate("MB001", Variant(kItem)));
  ASSERT_TRUE(Form->DoEdit());
  Remark(kOtherModel, "once");
  Remark(kOtherModel, "twice");
  ASSERT_TRUE(Form->DoSave());
  EXPECT_EQ(0, StoredLineVersion(kOtherModel));
  ExpectServersVersions(kOtherModel);
  ASSERT_TRUE(Form->DoEdit());
  Remark(kOtherModel, "again");
  EXPECT_TRUE(Form->DoSave());
  EXPECT_TRUE(Tester.Shown().empty());
}

TEST_F(Amlm01Save, SavesWithTheAuditColumnsShown) {
  Form->miManagerClick(Form->miManager);
  ASSERT_TRUE(Lines->FieldByName("FLAG")->Visible());
  ASSERT_TRUE(Lines->FieldByName("FLAG")->ReadOnly());
  Remark(kOtherModel, "managed");
  NewLine("MANAGED");
  EXPECT_TRUE(Form->DoSave());
  EXPECT_TRUE(Tester.Shown().empty());
  EXPECT_EQ(esBrowse, Form->EditState());
  EXPECT_EQ("managed", Query(std::string("SELECT MH010 FROM INVMH WHERE MH001='") + kItem + "' AND MH003='M-21'"));
  EXPECT_EQ(1, StoredLineVersion("MANAGED"));
  ExpectServersVersions("MANAGED");
  EXPECT_TRUE(Lines->FieldByName("FLAG")->ReadOnly());
}

TEST_F(Amlm01Save, ASaveThatRaisesKeepsTheFormEditingWithSaveOn) {
  Remark(kOtherModel, "kept");
  // The server cannot reach the lines' table: the apply raises.
  Exec("ALTER TABLE INVMH RENAME TO INVMH_AWAY");
  Tester.AnswerModal(mrOk);
  EXPECT_FALSE(Form->DoSave());
  EXPECT_EQ(1u, Tester.Shown().size());
  EXPECT_EQ(esEdit, Form->EditState());
  EXPECT_TRUE(IsEditing(Data->cdsMain));
  EXPECT_TRUE(Form->btnOK->Enabled());
  EXPECT_TRUE(Form->miOK->Enabled());
  ASSERT_TRUE(Lines->Locate("MH003", Variant(kOtherModel)));
  EXPECT_EQ("kept", Value("MH010"));
  // Once the server is back, F12 saves what was kept.
  Exec("ALTER TABLE INVMH_AWAY RENAME TO INVMH");
  Form->miOKClick(Form->miOK);
  EXPECT_EQ(esBrowse, Form->EditState());
  EXPECT_EQ(1u, Tester.Shown().size());
  EXPECT_EQ("kept", Query(std::string("SELECT MH010 FROM INVMH WHERE MH001='") + kItem + "' AND MH003='M-21'"));
  ExpectServersVersions(kOtherModel);
}

TEST_F(Amlm01Save, EscAfterAFailedSaveKeepsTheEditsWhenTheUserKeepsEditing) {
  Remark(kOtherModel, "unsaved");
  NewLine("SECOND-MAIN");
  ASSERT_TRUE(Lines->Locate("MH003", Variant("SECOND-MAIN")));
  Lines->Edit();
  Set("MH005", "Y");
  Tester.AnswerModal(mrOk);  // only one main source
  EXPECT_FALSE(Form->DoSave());
  ASSERT_TRUE(Form->LastSaveFailed);
  Tester.AnswerWithButton("Cancel");  // C 000002: keep editing
  TUiTester::Key(VK_ESCAPE);
  EXPECT_EQ(2u, Tester.Shown().size());
  EXPECT_EQ(esEdit, Form->EditState());
  ASSERT_TRUE(Lines->Locate("MH003", Variant(kOtherModel)));
  EXPECT_EQ("unsaved", Value("MH010"));
  EXPECT_TRUE(Lines->Locate("MH003", Variant("SECOND-MAIN")));
  EXPECT_EQ("", Query(std::string("SELECT MH010 FROM INVMH WHERE MH001='") + kItem + "' AND MH010='unsaved'"));
}
