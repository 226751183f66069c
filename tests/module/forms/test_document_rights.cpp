// Rights and command enabling of the document form: the rights texts, the
// commands per state, rights, permissions and "EX_POWER", and the rights
// that depend on who created the record.
#include "tests/module/forms/DocumentFixture.h"

namespace {

// Sets every bit from "from" to "to", both included: {0, 14} sets bits 0 to 14, and a range whose
// start is past its end sets nothing.
std::bitset<64> Elements(std::initializer_list<std::pair<int, int>> ranges) {
  std::bitset<64> set;
  for (auto [from, to] : ranges)
    for (int i = from; i <= to; ++i) set.set(i);
  return set;
}

}  // namespace

TEST_F(DocumentFormTest, RightsTextsGrantTheirElements) {
  TfrmDocument* form = Open();
  ASSERT_NE(nullptr, form);
  struct TCase {
    const char* Text;
    std::bitset<64> Rights;
  } cases[] = {
      {",Y,N,NYYNNNYR,YNNNNNN,NNNNNNN", Elements({{0, 14}, {30, 30}, {32, 32}, {35, 35}, {37, 39}, {46, 46}})},
      {",y,N,NYYNNNYR,YNNNNNN,NNNNNNN", Elements({{0, 14}, {30, 30}, {32, 32}, {35, 35}, {37, 39}, {46, 46}})},
      {"AMLM01,N,Y", Elements({{0, 14}, {31, 31}, {37, 37}})},
      {"AMLM01,Y,N,YYYYYYYYYYYY,YYYYYYY,YYYYYYY", Elements({{0, 14}, {30, 30}, {32, 33}, {36, 59}})},
  };
  // Elements 0-14 are granted by every text here, and the first two texts differ only in the case
  // of one letter yet give the same set.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    form->LoadRights(c.Text, "", "");
    EXPECT_EQ(c.Rights, form->FRights);
  }
  // Empty rights text shows one error box, answered here, and leaves elements 15-29 only.
  Tester.AnswerModal(mrOk);  // E 000004
  form->LoadRights("", "", "");
  EXPECT_EQ(Elements({{15, 29}}), form->FRights);
  ASSERT_EQ(1u, Tester.Shown().size());
  EXPECT_NE(std::string::npos, Utf8(Tester.Shown()[0].Text).find("使用权限"));
}

TEST_F(DocumentFormTest, CommandsFollowStateRightsPermissionsAndExPower) {
  TfrmDocument* form = Open();
  ASSERT_NE(nullptr, form);
  const AnsiString all = "AMLM01,Y,N,YYYYYYYYYYYY,YYYYYYY,YYYYYYY";
  struct TCase {
    const char* Name;
    AnsiString Rights;
    int Permissions;
    AnsiString ExPower;
    bool Add, Edit, Delete, Query;
  } cases[] = {
      {"everything", all, 0xFF, "", true, true, true, true},
      {"no modify permission", all, 0xFF & ~2, "", true, false, true, true},
      {"no add right", "AMLM01,Y,N,YYYYYYYYNYYY,YYYYYYY,YYYYYYY", 0xFF, "", false, true, true, true},
      {"no delete right", "AMLM01,Y,N,YYNYYYYYYYYY,YYYYYYY,YYYYYYY", 0xFF, "", true, true, false, true},
      {"EX_POWER off", all, 0xFF, "btnEdit=N;miDelete=N", true, false, false, true},
      {"no query permission", all, 0xFF & ~4, "", true, true, true, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    form->FPermissions.reset();
    // Bits 0-7 come from Permissions and bit 8 is set in every case; clearing value 2 turns
    // editing off and clearing value 4 turns querying off.
    for (int bit = 0; bit < 9; ++bit)
      if (c.Permissions & (1 << bit) || bit == 8) form->FPermissions.set(bit);
    // The "EX_POWER" text turns off the commands it names with N, even with every right granted.
    form->LoadRights(c.Rights, "", c.ExPower);
    // The buttons change only when ApplyRights runs after the rights and permissions are loaded.
    form->ApplyRights();
    EXPECT_EQ(c.Add, form->btnAdd->Enabled());
    EXPECT_EQ(c.Edit, form->btnEdit->Enabled());
    EXPECT_EQ(c.Delete, form->miDelete->Enabled());
    EXPECT_EQ(c.Query, form->btnQuery->Enabled());
    EXPECT_FALSE(form->btnOK->Enabled());
  }
  // While editing only saving and cancelling are offered.
  form->LoadRights(all, "", "");
  // In edit state navigation, adding, querying and exit are off and only OK and Cancel stay on;
  // DoCancel(false) goes back to browsing.
  ASSERT_TRUE(form->DoEdit());
  for (TToolButton* b : {form->btnAdd, form->btnQuery, form->btnEdit, form->btnDelete, form->btnFirst})
    EXPECT_FALSE(b->Enabled()) << b->Name();
  EXPECT_TRUE(form->btnOK->Enabled());
  EXPECT_TRUE(form->btnCancel->Enabled());
  EXPECT_FALSE(form->miExit->Enabled());
  form->DoCancel(false);
}

TEST_F(DocumentFormTest, CreatorDecidesTheRightsWhenElement31IsSet) {
  TfrmDocument* form = Open();
  ASSERT_NE(nullptr, form);
  TdmDocument* data = form->Data();
  // Own records: elements 38-39; the group's: 47-48; others': 54-55.
  form->LoadRights("AMLM01,Y,Y,YYYYYYYYYYYY,NNNNNNN,NNYNNNN", "'G01'", "");
  struct TCase {
    const char* Creator;
    const char* Group;
    bool Edit, Delete;
  } cases[] = {{"QM", "G01", true, true}, {"OTHER", "G01", false, false}, {"OTHER", "G99", false, true}};
  // Each case writes a creator and group into the first head, posts it and calls AfterRecordChange
  // so the buttons are worked out again; CancelUpdates then undoes the change.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Creator + std::string("/") + c.Group);
    data->cdsMain->First();
    data->cdsMain->Edit();
    data->cdsMain->FieldByName("CREATOR")->SetAsString(c.Creator);
    data->cdsMain->FieldByName("USR_GROUP")->SetAsString(c.Group);
    data->cdsMain->Post();
    form->AfterRecordChange(data->cdsMain);
    EXPECT_EQ(c.Edit, form->btnEdit->Enabled());
    EXPECT_EQ(c.Delete, form->btnDelete->Enabled());
    data->cdsMain->CancelUpdates();
  }
}
