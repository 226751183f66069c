// The dataset helpers, on real client datasets.
#include <gtest/gtest.h>

#include <filesystem>

#include "module/data/knlBase.h"
#include "platform/sys/DateUtils.h"
#include "platform/ui/Forms.h"
#include "tests/module/environment/InstallFixture.h"
#include "tests/platform/data/DataFixtures.h"

namespace {

using TStrings = std::vector<std::string>;

class Helpers : public InstallTest {
 protected:
  void SetUp() override {
    SetStandardRegistry();
    Data.Open();
  }
  // Today's alert file for the knlBase-103 tag; this fixture sets no clock override, so for 7
  // March 2011 the name would end in _20110307.log.
  std::string AlertLog() {
    return ClientPath() + "Log/Alert_knlBase-103_" + FormatDateTime("yyyymmdd", Date()) + ".log";
  }

  // With these arguments the head dataset starts with three records, two after one cascade delete,
  // and the first head, A000, has lines L1 to L3.
  THeadAndLines Data{3, 3};
};

TEST_F(Helpers, SetFieldValueCutsTextsWithoutSplittingDoubleByteCharacters) {
  TClientDataSet d;
  d.FieldDefs().Add("S", ftString, 10);
  d.FieldDefs().Add("M", ftMemo);
  d.CreateDataSet();
  d.Append();
  const AnsiString zhong = "中"_gb;
  struct TCase {
    AnsiString Text;
    AnsiString Stored;
  };
  // Each case meets the 10-byte limit of S with a character of two bytes: nine digits plus it
  // would need 11 bytes, so it is dropped; eight digits plus it fill exactly 10, so only xy goes;
  // six characters are 12 bytes and five fit.
  const TCase cases[] = {
      {"123456789" + zhong + "x", "123456789"},  // 12 bytes, the 10th starts a character
      {"1234567890xy", "1234567890"},            // the 10th byte is a character of its own
      {"12345678" + zhong + "xy", "12345678" + zhong},
      {zhong + zhong + zhong + zhong + zhong + zhong, zhong + zhong + zhong + zhong + zhong},
  };
  for (const TCase& c : cases) {
    EXPECT_TRUE(SetFieldValue(d.FieldByName("S"), c.Text, false));
    EXPECT_EQ(d.FieldByName("S")->AsString(), c.Stored) << c.Text;
  }
  SetFieldValue(d.FieldByName("M"), AnsiString(40, 'm'), true);
  EXPECT_EQ(d.FieldByName("M")->AsString().size(), 40u);
  EXPECT_FALSE(SetFieldValue(d.FindField("MISSING"), "x", true));
}

TEST_F(Helpers, SetFieldValueLiftsReadOnlyWhateverHappens) {
  TClientDataSet d;
  d.FieldDefs().Add("FLAG", ftFloat);
  d.FieldDefs().Add("CREATOR", ftString, 10);
  d.FieldDefs().Add("BIG", ftLargeint);
  d.CreateDataSet();
  d.Append();
  // Every field starts read-only, so each write below succeeds only if SetFieldValue lifts the
  // flag, and the last loop shows it is set again.
  for (TField* f : d.FieldList()) f->SetReadOnly(true);
  struct TTyped {
    AnsiString Seen;
    // Records the text it was given and stores -1 itself, so the test can tell the handler wrote
    // the value.
    void SetText(TField* f, const AnsiString& text) {
      Seen = text;
      f->SetAsFloat(-1);
    }
  } typed;
  d.FieldByName("FLAG")->OnSetText = MakeEvent<&TTyped::SetText>(&typed);
  EXPECT_TRUE(SetFieldValue(d.FieldByName("FLAG"), "-1", true));
  EXPECT_EQ(typed.Seen, "-1") << "numbers go through the text setter";
  EXPECT_TRUE(SetFieldValue(d.FieldByName("CREATOR"), "ADMIN", true));
  EXPECT_EQ(d.FieldByName("CREATOR")->AsString(), "ADMIN");
  EXPECT_TRUE(SetFieldValue(d.FieldByName("BIG"), "12", true));
  EXPECT_EQ(d.FieldByName("BIG")->AsLargeInt(), 12);
  d.FieldByName("FLAG")->OnSetText.Clear();
  // Without the handler the float field parses "abc" itself and throws EConvertError; the loop
  // after it shows read-only was restored on that exception path too.
  EXPECT_THROW(SetFieldValue(d.FieldByName("FLAG"), "abc", true), EConvertError);
  for (TField* f : d.FieldList()) EXPECT_TRUE(f->ReadOnly()) << f->FieldName();
}

TEST_F(Helpers, EventSetsAreDetachedAndRestoredExactly) {
  TEventRecorder recorder;
  recorder.Watch(Data.Main);
  TDataSource source;
  source.SetName("dsMain");
  source.SetDataSet(&Data.Main);
  recorder.WatchSource(source);
  TDataSetNotifyEvent scroll = Data.Main.AfterScroll;
  TDataSetNotifyEvent del = Data.Main.BeforeDelete;

  TDataSourceEventSet saved;
  DetachDataSourceEvents(&source, saved);
  EXPECT_FALSE(Data.Main.AfterScroll.Assigned());
  EXPECT_FALSE(source.OnDataChange.Assigned());
  EXPECT_TRUE(Data.Main.BeforeDelete.Assigned()) << "delete events are not in the set";
  Data.Main.Next();
  Data.Main.Edit();
  Data.Main.Post();
  EXPECT_TRUE(recorder.Take().empty());
  RestoreDataSourceEvents(&source, saved);
  EXPECT_EQ(Data.Main.AfterScroll, scroll);
  Data.Main.Next();
  EXPECT_FALSE(recorder.Take().empty());

  // Of the three names asked for, only two produce saved entries, BeforeDelete among them, and
  // restoring from that set brings the same handler back.
  TSavedEvents byName = DetachEventsByName(&Data.Main, {"BeforeDelete", "NoSuchEvent", "OnReconcileError"});
  EXPECT_EQ(byName.size(), 2u);
  EXPECT_FALSE(Data.Main.BeforeDelete.Assigned());
  RestoreEventsByName(&Data.Main, byName);
  EXPECT_EQ(Data.Main.BeforeDelete, del);
}

TEST_F(Helpers, DeleteRecordCascadeTakesTheLinesFirstLastToFirst) {
  struct TOrder {
    TStrings Deleted;
    // Lines have an MH002 field and the head has not, so each entry holds the dataset name with
    // the line key, or MB001 for the head.
    void BeforeDelete(TDataSet* d) {
      Deleted.push_back(d->Name() + ":" + (d->FindField("MH002") ? d->FieldByName("MH002")->AsString()
                                                                 : d->FieldByName("MB001")->AsString()));
    }
  } order;
  Data.Main.BeforeDelete = MakeEvent<&TOrder::BeforeDelete>(&order);
  Data.Body.BeforeDelete = MakeEvent<&TOrder::BeforeDelete>(&order);
  TDataSource lines;
  lines.SetName("dsBody1");
  lines.SetDataSet(&Data.Body);
  TEventRecorder recorder;
  recorder.WatchSource(lines);

  // Deleting head A000 removes its three lines from L3 back to L1 before the head itself: the head
  // count drops from 3 to 2 and four changes are pending, one per deletion.
  EXPECT_TRUE(DeleteRecordCascade(&Data.Main, false, false));
  EXPECT_EQ(order.Deleted, (TStrings{"cdsBody1:L3", "cdsBody1:L2", "cdsBody1:L1", "cdsMain:A000"}));
  EXPECT_EQ(Data.Main.RecordCount(), 2);
  EXPECT_EQ(Data.Main.ChangeCount(), 4);

  order.Deleted.clear();
  recorder.Log.clear();
  EXPECT_TRUE(DeleteRecordCascade(&Data.Body, true, true));
  EXPECT_TRUE(order.Deleted.empty()) << "events detached";
  EXPECT_TRUE(Data.Body.IsEmpty());
  EXPECT_TRUE(Data.Body.BeforeDelete.Assigned()) << "and put back";
  EXPECT_EQ(std::count(recorder.Log.begin(), recorder.Log.end(), "dsBody1.DataChange"), 1)
      << "controls disabled meanwhile, one change at the end";
}

TEST_F(Helpers, RequestAndOpenSendsTheConditionInCodePage936) {
  // Inside this scope the system code page is 950, so the condition below is built as 950 bytes
  // while the request must carry 936 bytes.
  TCodePageScope big5(950);
  const AnsiString big5Text = WideToAnsi(u"品號", 950);
  RequestAndOpen(&Data.Main, "MB001 like '" + big5Text + "%'", "MB001");
  ASSERT_TRUE(Data.Main.Active());
  // The provider records the request: element 0 holds the condition, element 1 the second
  // argument.
  EXPECT_EQ(Data.Provider->LastRequest[0].AsAnsiString(), "MB001 like '" + WideToAnsi(u"品號", 936) + "%'");
  EXPECT_EQ(Data.Provider->LastRequest[1].AsAnsiString(), "MB001");
  RequestAndOpen(&Data.Main, "ALL", "");
  EXPECT_EQ(Data.Provider->LastRequest[0].AsAnsiString(), "");
  EXPECT_TRUE(Data.Body.Active()) << "the lines open with their head";
  EXPECT_EQ(Screen->Cursor(), crDefault);
}

TEST_F(Helpers, AFailingRequestLeavesTheDatasetClosedAndLogsOneLine) {
  Data.Main.SetProviderName("pvdMissing");
  // No provider of this name exists: the open fails, the dataset stays closed, and the failure
  // goes to the alert file without an exception reaching the test.
  RequestAndOpen(&Data.Main, "1=1", "");
  EXPECT_FALSE(Data.Main.Active());
  std::string log = ReadTextFile(AlertLog());
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  EXPECT_NE(log.find("pvdMissing"), std::string::npos) << log;
}

TEST_F(Helpers, FetchingFurtherPackets) {
  THeadAndLines data(45, 0);
  // With 20 records per packet, opening loads 20 of the 45; the rest come only through the fetch
  // helpers.
  data.Main.SetPacketRecords(20);
  data.Open();
  TDataSource source;
  source.SetName("dsMain");
  source.SetDataSet(&data.Main);
  TEventRecorder recorder;
  recorder.WatchSource(source);

  FetchNextAtEnd(&data.Main, &source);
  EXPECT_EQ(data.Main.RecordCount(), 20) << "not at the end: nothing fetched";
  FetchNextOrLast(&data.Main);
  EXPECT_EQ(data.Main.RecNo(), 20);
  EXPECT_EQ(data.Main.RecordCount(), 20);
  recorder.Log.clear();
  // Now at the end, the next packet is fetched (20 + 20 = 40) while the source's handler is
  // detached, and it is assigned again afterwards.
  FetchNextAtEnd(&data.Main, &source);
  EXPECT_EQ(data.Main.RecordCount(), 40);
  EXPECT_TRUE(recorder.Log.empty()) << "the source heard nothing";
  EXPECT_TRUE(source.OnDataChange.Assigned());
  FetchNextOrLast(&data.Main);  // at the end again (Eof stays until a move)
  EXPECT_EQ(data.Main.RecordCount(), 40);
  // This call moves to the last loaded record, 40; once Next sets Eof the following call fetches
  // the remaining 5, giving 45.
  FetchNextOrLast(&data.Main);
  EXPECT_EQ(data.Main.RecNo(), 40);
  data.Main.Next();
  FetchNextOrLast(&data.Main);
  EXPECT_EQ(data.Main.RecordCount(), 45);
}

// Entries are "dataset:field,..." joined by ";"; only entries whose dataset name matches, ignoring
// case, are searched, names are trimmed, unknown fields skipped, and blanks-only text counts as
// empty. In the first case MH001 is read-only and MH002 filled, so MH004 is found before MH003.
TEST_F(Helpers, FindFirstEmptyRequiredFollowsTheList) {
  Data.Body.Edit();
  Data.Body.FieldByName("MH004")->SetAsString("  ");
  Data.Body.FieldByName("MH003")->Clear();
  Data.Body.FieldByName("MH001")->SetAsString("");
  Data.Body.FieldByName("MH001")->SetReadOnly(true);
  struct TCase {
    const char* List;
    const char* Found;  // nullptr: none
  };
  const TCase cases[] = {
      {"cdsMain:MB002;CDSBODY1:MH001,MH002,MH004,MH003", "MH004"},
      {"cdsBody1:NOPE, MH003 ,MH004", "MH003"},
      {"cdsBody1:MH002", nullptr},
      {"cdsMain:MB001", nullptr},
      {"", nullptr},
      {"cdsBody1:MH001", nullptr},  // read-only does not count
  };
  for (const TCase& c : cases) {
    TField* field = nullptr;
    EXPECT_EQ(FindFirstEmptyRequired(&Data.Body, c.List, field), c.Found != nullptr) << c.List;
    EXPECT_EQ(field ? field->FieldName() : std::string(), c.Found ? c.Found : "") << c.List;
  }
}

TEST_F(Helpers, CanActOnRecordOnlyOnABrowsingRecord) {
  EXPECT_TRUE(CanActOnRecord(&Data.Main));
  EXPECT_FALSE(CanActOnRecord(nullptr));
  Data.Main.Edit();
  EXPECT_FALSE(CanActOnRecord(&Data.Main));
  Data.Main.Cancel();
  DeleteRecordCascade(&Data.Body, true, false);
  EXPECT_FALSE(CanActOnRecord(&Data.Body)) << "no lines left";
  Data.Main.Close();
  EXPECT_FALSE(CanActOnRecord(&Data.Main));
}

}  // namespace
