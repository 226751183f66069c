// The data-module chain over the in-process application server on a demo
// SQLite database: connecting and opening, stamping and settling FLAG,
// saving and refused saves, line keys and numbers, duplicate lines after a
// sort, key conditions, base-data permissions and bad input.
#include <gtest/gtest.h>

#include <filesystem>

#include "module/data/knlBase.h"
#include "platform/sys/CodePages.h"
#include "platform/sys/DateUtils.h"
#include "tests/module/data/DataModuleFixture.h"

namespace {

class DataModules : public DataModuleTest {
 protected:
  // Every line of the item in the server's database, "MH002/MH003=MH010 FLAG".
  std::string StoredLines(const std::string& item) {
    auto db = ServerDb();
    // Reads the database file directly rather than through the module, so it shows what was really
    // stored, with lines ordered by MH002.
    auto s = db->Prepare("SELECT MH002, MH003, MH010, FLAG FROM INVMH WHERE MH001='" + item + "' ORDER BY MH002");
    std::string all;
    while (s->Step())
      all += s->Column(0).AsText() + "/" + s->Column(1).AsText() + "=" + s->Column(2).AsText() + " " +
             std::to_string(static_cast<int>(std::stod(s->Column(3).AsText()))) + ";";
    return all;
  }
  TField* Line(const char* name) { return Module->cdsBody1->FieldByName(name); }
  TField* Head(const char* name) { return Module->cdsMain->FieldByName(name); }
  int Count(const std::string& text, const std::string& what) {
    int n = 0;
    // Searching again from one past each match means overlapping occurrences are counted too.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
  // A new line with its own supplier and model, posted, with what the
  // program's rules ask of an approved line (the server keeps them too).
  void AddLine(TdmDouble* module, const char* supplier, const char* model) {
    module->cdsBody1->Append();
    module->cdsBody1->FieldByName("MH002")->SetAsString(supplier);
    module->cdsBody1->FieldByName("MH003")->SetAsString(model);
    module->cdsBody1->FieldByName("MH004")->SetAsString("Y");
    module->cdsBody1->FieldByName("MH005")->SetAsString("N");
    module->cdsBody1->FieldByName("MH007")->SetAsString("20240601");
    module->cdsBody1->FieldByName("MH008")->SetAsString("20240601");
    module->cdsBody1->Post();
  }
};

TEST_F(DataModules, ConnectingOpensTheHeadWithItsLinesFromTheTableDescription) {
  ConnectedModule();
  // The key fields, main table, line keys and packet size all come from the server's table
  // description for this module.
  EXPECT_EQ(Module->KeyFields, "MB001");
  EXPECT_EQ(Module->MainTable, "INVMB");
  EXPECT_EQ(Module->BodyKeyFields, "MH001,MH002,MH003");
  EXPECT_EQ(Module->cdsMain->PacketRecords(), 40);
  EXPECT_EQ(Module->RecordCount, 5);
  EXPECT_TRUE(Module->cdsBody1->Active());
  EXPECT_TRUE(Module->BodyClone->Active());
  // The lines and their clone are both open on the third item and hold the same count of lines.
  EXPECT_EQ(Module->cdsBody1->RecordCount(), DemoLineCount(3));
  EXPECT_EQ(Module->BodyClone->RecordCount(), DemoLineCount(3));
  EXPECT_FALSE(Module->SelectFields.empty());
  // The select list keeps its aliases without the " AS " keyword.
  EXPECT_EQ(Module->SelectFields.find(" AS "), AnsiString::npos);
  EXPECT_EQ(Head("CREATOR")->DisplayLabel(), "录入者"_gb);
  EXPECT_EQ(Line("FLAG")->DisplayLabel(), "标识"_gb);
  EXPECT_EQ(Module->ServerToday, FormatDateTime("yyyymmdd", Date()));
  EXPECT_TRUE(Module->scLookUpData->Connected());
  // Status panel 3 shows the current record out of the total after the third item is located:
  // "3/5".
  EXPECT_EQ(Owner.Panels[3], "3/5");
}

TEST_F(DataModules, FlagCountsVersionsOnceForEveryEditBeforeTheSave) {
  ServerDb()->Execute("UPDATE INVMH SET FLAG=5 WHERE MH001='" + DemoItemCode(3) + "' AND MH003='M-30'");
  ServerDb()->Execute("UPDATE INVMH SET FLAG=999 WHERE MH001='" + DemoItemCode(3) + "' AND MH003='M-31'");
  ConnectedModule();
  Module->SetBodySequence(false);
  Owner.State = 1;
  Module->cdsMain->Edit();
  ASSERT_TRUE(Module->cdsBody1->Locate("MH003", Variant(AnsiString("M-30"))));
  for (const char* remark : {"first", "second"}) {
    Module->cdsBody1->Edit();
    Line("MH010")->SetAsString(remark);
    Module->cdsBody1->Post();
  }
  // Two edits in the editing state raise the stored 5 by one only. The value is kept negative, −6,
  // until SettleFlags turns it into 6.
  EXPECT_EQ(Line("FLAG")->AsInteger(), -6);
  ASSERT_TRUE(Module->cdsBody1->Locate("MH003", Variant(AnsiString("M-31"))));
  Module->cdsBody1->Edit();
  Line("MH010")->SetAsString("wrapped");
  Module->cdsBody1->Post();
  AddLine(Module, DemoSupplierCode(1).c_str(), "NEW-1");
  EXPECT_EQ(Line("CREATOR")->AsString(), "QM");
  EXPECT_EQ(Line("COMPANY")->AsString(), "DEMO");
  EXPECT_EQ(Line("FLAG")->AsInteger(), -1);

  // SettleFlags turns the pending values into the ones to send. The 999 of M-31 wraps to 0, and
  // the new line's −1 becomes 1.
  ASSERT_TRUE(Module->SettleFlags(Module->cdsMain, true));
  std::map<std::string, int> sent;
  for (Module->BodyClone->First(); !Module->BodyClone->Eof(); Module->BodyClone->Next())
    sent[Module->BodyClone->FieldByName("MH003")->AsString()] = Module->BodyClone->FieldByName("FLAG")->AsInteger();
  EXPECT_EQ(sent["M-30"], 6);
  EXPECT_EQ(sent["M-31"], 0);
  EXPECT_EQ(sent["NEW-1"], 1);
  EXPECT_EQ(Head("FLAG")->AsInteger(), 3 % 7 + 1);
  EXPECT_EQ(Head("MODIFIER")->AsString(), "QM");

  // If the save fails, the first error box text is added to the failure message.
  EXPECT_TRUE(Module->ApplyDataSet(Module->cdsMain)) << (Owner.Boxes.empty() ? "" : Owner.Boxes[0]);
  EXPECT_EQ(Module->cdsMain->ChangeCount(), 0);
  const std::string stored = StoredLines(DemoItemCode(3));
  EXPECT_NE(stored.find("/M-30=second 6;"), std::string::npos) << stored;
  EXPECT_NE(stored.find("/M-31=wrapped 0;"), std::string::npos) << stored;
  // The new line has no remark, so nothing stands between "=" and its FLAG.
  EXPECT_NE(stored.find("/NEW-1= 1;"), std::string::npos) << stored;
}

TEST_F(DataModules, AnEditOutsideTheEditingStateIsNotStamped) {
  ConnectedModule();
  const AnsiString flag = Head("FLAG")->AsString(), modifier = Head("MODIFIER")->AsString();
  // In state 0, Edit leaves FLAG and MODIFIER exactly as they were.
  Owner.State = 0;
  Module->cdsMain->Edit();
  EXPECT_EQ(Head("FLAG")->AsString(), flag);
  EXPECT_EQ(Head("MODIFIER")->AsString(), modifier);
  Module->cdsMain->Cancel();
}

TEST_F(DataModules, ARefusedSaveReportsOnceLogsAndKeepsEveryChangePending) {
  ConnectedModule();
  // A second module saves its change to M-30 first, so this module's own edits then meet a
  // database that was changed after it read its lines.
  TdmDouble* other = NewModule();
  ASSERT_TRUE(other->ConnectToServer());
  other->RefreshServerToday();
  ASSERT_TRUE(other->cdsMain->Locate("MB001", Variant(AnsiString(DemoItemCode(3)))));
  Owner.State = 1;
  other->cdsMain->Edit();
  ASSERT_TRUE(other->cdsBody1->Locate("MH003", Variant(AnsiString("M-30"))));
  other->cdsBody1->Edit();
  other->cdsBody1->FieldByName("MH010")->SetAsString("theirs");
  other->cdsBody1->Post();
  ASSERT_TRUE(other->ApplyDataSet(other->cdsMain));
  const std::string theirs = StoredLines(DemoItemCode(3));

  ClearAlertLog();
  Module->cdsMain->Edit();
  for (const char* model : {"M-30", "M-31"}) {
    ASSERT_TRUE(Module->cdsBody1->Locate("MH003", Variant(AnsiString(model))));
    Module->cdsBody1->Edit();
    Line("MH010")->SetAsString("ours");
    Module->cdsBody1->Post();
  }
  // The refused save shows exactly one box and writes one Context entry and one PreviousError
  // entry to the alert log. Every change stays pending, and the database keeps the other module's
  // text.
  EXPECT_FALSE(Module->ApplyDataSet(Module->cdsMain));
  EXPECT_EQ(Owner.Boxes.size(), 1u);
  const std::string log = AlertLog();
  EXPECT_EQ(Count(log, "Context :"), 1) << log;
  EXPECT_EQ(Count(log, "PreviousError :"), 1) << log;
  EXPECT_GT(Module->cdsMain->ChangeCount(), 0);
  ASSERT_TRUE(Module->cdsBody1->Locate("MH003", Variant(AnsiString("M-31"))));
  EXPECT_EQ(Line("MH010")->AsString(), "ours");
  EXPECT_EQ(StoredLines(DemoItemCode(3)), theirs);
  EXPECT_NE(theirs.find("=theirs"), std::string::npos);
}

TEST_F(DataModules, DuplicateLinesAreFoundByIdentityAfterADescendingSort) {
  ConnectedModule();
  Module->SetBodySequence(false);
  Module->BodySortByField("MH003");
  // Sorting by the same field twice switches to the descending index named MH003, so the first
  // line is the highest model, M-32.
  Module->BodySortByField("MH003");
  EXPECT_EQ(Module->cdsBody1->IndexName(), "MH003");
  Owner.State = 1;
  Module->cdsMain->Edit();
  Module->cdsBody1->First();
  EXPECT_EQ(Line("MH003")->AsString(), "M-32");
  // Before anything changes, no existing line is reported as duplicating another.
  for (Module->cdsBody1->First(); !Module->cdsBody1->Eof(); Module->cdsBody1->Next())
    EXPECT_FALSE(Module->IsDuplicateLineKey(Line("MH003"), "MH002+MH003")) << Line("MH003")->AsString();

  Module->cdsBody1->Last();
  const AnsiString supplier = Line("MH002")->AsString(), model = Line("MH003")->AsString();
  Module->cdsBody1->Append();
  Line("MH002")->SetAsString(supplier);
  Line("MH003")->SetAsString("M-99");
  // The new line copies the last line's supplier. It is a duplicate only when the model matches
  // too, and an empty key list still reports the copied supplier as a duplicate.
  EXPECT_FALSE(Module->IsDuplicateLineKey(Line("MH003"), "MH002+MH003"));
  Line("MH003")->SetAsString(model);
  EXPECT_TRUE(Module->IsDuplicateLineKey(Line("MH003"), "MH002+MH003"));
  EXPECT_TRUE(Module->IsDuplicateLineKey(Line("MH002"), ""));
  Module->cdsBody1->Cancel();
  Module->cdsMain->Cancel();
}

TEST_F(DataModules, TheCurrentKeyConditionReadsExactlyThatItemAgain) {
  ServerDb()->Execute(
      "INSERT INTO INVMB (MB001, MB002, COMPANY, CREATOR, USR_GROUP, CREATE_DATE, FLAG) "
      "VALUES ('A''1', 'quoted', 'DEMO', 'QM', 'G01', '20240101', 0)");
  ConnectedModule("A'1");
  AnsiString where;
  ASSERT_TRUE(Module->BuildCurrentKeyCondition(where));
  // The quote in A'1 is doubled. BuildCurrentKeyCondition puts spaces around "=", while
  // BuildKeyCondition writes none.
  EXPECT_EQ(where, "INVMB.MB001 = 'A''1'");
  Module->BuildKeyCondition(Module->cdsMain, "MB001", where, "INVMB", "");
  EXPECT_EQ(where, "INVMB.MB001='A''1'");
  Module->BuildCurrentKeyCondition(where);
  // Reopening with the current key condition reads back exactly the one quoted item.
  RequestAndOpen(Module->cdsMain, where, "");
  ASSERT_TRUE(Module->cdsMain->Active());
  EXPECT_EQ(Module->cdsMain->RecordCount(), 1);
  EXPECT_EQ(Head("MB001")->AsString(), "A'1");
  Module->cdsMain->Edit();
  // While the head is being edited, no current key condition is built.
  EXPECT_FALSE(Module->BuildCurrentKeyCondition(where));
  Module->cdsMain->Cancel();
}

TEST_F(DataModules, LineNumbersFollowTheLargestAndNeverOutgrowTheirField) {
  TClientDataSet d;
  d.FieldDefs().Add("SEQ", ftString, 4);
  d.CreateDataSet();
  AnsiString next;
  Module->NextLineNumber(&d, "SEQ", next);
  // An empty data set starts at 0001, padded to the field's width of 4.
  EXPECT_EQ(next, "0001");
  for (const char* n : {"0001", "0002", "0007"}) {
    d.Append();
    d.FieldByName("SEQ")->SetAsString(n);
    d.Post();
  }
  Module->NextLineNumber(&d, "SEQ", next);
  // The next number follows the largest (0007), not the count of lines. After 0007 is deleted, the
  // largest is 0002, so the next is 0003.
  EXPECT_EQ(next, "0008");
  d.Last();
  d.Delete();
  Module->NextLineNumber(&d, "SEQ", next);
  EXPECT_EQ(next, "0003");
  d.Append();
  d.FieldByName("SEQ")->SetAsString("9999");
  d.Post();
  // After 9999 comes 10000, which does not fit in four characters, so an EDatabaseError is raised.
  EXPECT_THROW(Module->NextLineNumber(&d, "SEQ", next), EDatabaseError);
}

TEST_F(DataModules, LinesOfANewHeadGetItsKeyExactlyOnceBeforeItPosts) {
  ConnectedModule();
  Module->SetBodySequence(false);
  Owner.State = 2;
  Module->cdsMain->Append();
  // Appending a head in state 2 stamps CREATOR, sets FLAG to −1 and applies the settings defaults
  // once, to cdsMain only.
  EXPECT_EQ(Head("CREATOR")->AsString(), "QM");
  EXPECT_EQ(Head("FLAG")->AsInteger(), -1);
  EXPECT_EQ(Owner.Defaults, std::vector<AnsiString>{"cdsMain"});
  Head("MB001")->SetAsString("NEWITEM");
  AddLine(Module, "V0001", "X-1");
  // Until the head posts, new lines carry a placeholder key of 20 "~" characters.
  EXPECT_EQ(Line("MH001")->AsString(), AnsiString(20, '~'));
  AddLine(Module, "V0002", "X-2");
  int edits = 0;
  // Counts every BeforeEdit on the lines. A count of 0 after BeforeHeadPostOnAdd shows that the
  // key was copied into each line with the events detached.
  Module->cdsBody1->BeforeEdit = TDataSetNotifyEvent([](void* n, TDataSet*) { ++*static_cast<int*>(n); }, &edits);
  Module->BeforeHeadPostOnAdd();
  EXPECT_EQ(edits, 0) << "events stay detached";
  for (Module->cdsBody1->First(); !Module->cdsBody1->Eof(); Module->cdsBody1->Next())
    EXPECT_EQ(Line("MH001")->AsString(), "NEWITEM");
  // The handler points at the local counter, so it is cleared before that counter goes out of
  // scope.
  Module->cdsBody1->BeforeEdit.Clear();
  Module->cdsMain->Cancel();
}

TEST_F(DataModules, LinesFollowTheHeadsState) {
  ConnectedModule();
  Module->SetBodySequence(false);
  const int lines = Module->cdsBody1->RecordCount();
  // Appending a line while the head is only browsing is ignored: the lines stay in browse state
  // and keep their count.
  Module->cdsBody1->Append();
  EXPECT_EQ(Module->cdsBody1->State(), dsBrowse);
  EXPECT_EQ(Module->cdsBody1->RecordCount(), lines);
  Module->cdsBody1->Edit();
  Line("MH010")->SetAsString("x");
  Module->cdsBody1->Post();
  // Posting a changed line puts the head into edit, and required fields are checked on cdsBody1.
  EXPECT_EQ(Module->cdsMain->State(), dsEdit) << "the head travels with its changed line";
  EXPECT_EQ(Owner.Checked.back(), "cdsBody1");
  Owner.RequiredOk = false;
  Module->cdsBody1->Edit();
  // A failed required check makes the line's Post raise EAbort.
  EXPECT_THROW(Module->cdsBody1->Post(), EAbort);
  Module->cdsBody1->Cancel();
  Module->cdsMain->Cancel();
  Owner.RecordChangeFails = true;
  ClearAlertLog();
  // The form's exception while showing the new record does not escape Next; its text is written to
  // the alert log.
  Module->cdsMain->Next();
  EXPECT_NE(AlertLog().find("the form failed to show the record"), std::string::npos);
}

TEST_F(DataModules, SortingTogglesOnlyWhileBrowsing) {
  ConnectedModule();
  // Successive calls toggle between ascending (IndexFieldNames) and descending (IndexName) on the
  // same field.
  Module->SortByField("MB002");
  EXPECT_EQ(Module->cdsMain->IndexFieldNames(), "MB002");
  Module->SortByField("MB002");
  EXPECT_EQ(Module->cdsMain->IndexName(), "MB002");
  Module->SortByField("MB002");
  EXPECT_EQ(Module->cdsMain->IndexFieldNames(), "MB002");
  Owner.State = 1;
  // In the editing state, sorting is ignored and the old order stays.
  Module->SortByField("MB003");
  EXPECT_EQ(Module->cdsMain->IndexFieldNames(), "MB002");
  Owner.State = 0;
  Module->DefaultIndexFields = "MB001";
  // A name that is not a field falls back to DefaultIndexFields and clears SortField.
  Module->SortByField("qryBody");
  EXPECT_EQ(Module->cdsMain->IndexFieldNames(), "MB001");
  EXPECT_EQ(Module->SortField, nullptr);
}

TEST_F(DataModules, SequenceKeysAndTheirLineCounterpart) {
  Module->SetKeyFields("TA001,TA002");
  // A sequence key is the last of the key fields, and there are 2 key fields here.
  Module->SetSequenceKey(true);
  EXPECT_EQ(Module->SequenceKeyField, "TA002");
  EXPECT_EQ(Module->KeyFieldCount, 2);
  Module->SetBodyKeyFields("TB001,TB002,TB003");
  AnsiString names;
  // The sequence names pair the head's sequence field with the line key in the same position,
  // TB002. The line's own sequence field is its last key, TB003.
  Module->GetSequenceKeyField(names);
  EXPECT_EQ(names, "TA002,TB002");
  EXPECT_EQ(Module->BodySequenceField, "TB003");
  // A new record switches SequenceKey off but keeps the field's name.
  Module->InitNewRecord();
  EXPECT_FALSE(Module->SequenceKey);
  EXPECT_EQ(Module->SequenceKeyField, "TA002");
}

TEST_F(DataModules, ComboTextsMatchTheWholeStoredValue) {
  // "\xB0\x50" is one double-byte character whose trail byte is "P".
  Module->SetComboItems("MB025", {"\xB0\x50X\tA", "Purchased\tP"});
  AnsiString text;
  // Only a whole match of the stored value picks an item's text. An unknown value comes back as
  // itself.
  Module->GetComboDisplayText(Module->cdsMain, text, "P", "MB025");
  EXPECT_EQ(text, "Purchased");
  Module->GetComboDisplayText(Module->cdsMain, text, "Q", "MB025");
  EXPECT_EQ(text, "Q");
}

// The server's answer to the base-data permission check, as a server with
// limits would give it (the reference server has none).
class BaseLimits : public DataModules {
 protected:
  void SetUp() override {
    DataModules::SetUp();
    // Swaps the module's application server for a test service, and builds seven lines of one item
    // whose suppliers run from V1 to V7.
    ConnectedModule();
    Limits = new TTestService("limits");
    Module->AppServer = Variant(static_cast<TAutoObject*>(Limits));
    Lines.FieldDefs().Add("MH001", ftString, 20);
    Lines.FieldDefs().Add("MH002", ftString, 10);
    Lines.FieldDefs().Add("MH003", ftString, 20);
    Lines.CreateDataSet();
    for (int i = 1; i <= 7; ++i) {
      Lines.Append();
      Lines.FieldByName("MH001")->SetAsString("A0000003");
      Lines.FieldByName("MH002")->SetAsString("V" + std::to_string(i));
      Lines.FieldByName("MH003")->SetAsString("M");
      Lines.Post();
    }
  }
  // Each key field is padded to its width (20, 10 and 20) and the fields are joined with "-". For
  // example, "A0000003" gets 12 spaces to make 20.
  static AnsiString KeyText(int i) {
    return AnsiString("A0000003") + AnsiString(12, ' ') + "-V" + std::to_string(i) + AnsiString(8, ' ') + "-M" +
           AnsiString(19, ' ');
  }
  TTestService* Limits = nullptr;
  TClientDataSet Lines;
};

TEST_F(BaseLimits, RefusedLinesAreReportedFourAtMost) {
  Limits->Record("GetBaseLimitedRecs",
                 [](TVariantArgs) { return VarArrayOf({1, VarArrayOf({Variant(KeyText(3))})}); });
  AnsiString keys;
  EXPECT_FALSE(Module->CheckBaseLimitedRecords(&Lines, "D11", keys));
  EXPECT_EQ(keys, KeyText(1) + ";" + KeyText(2) + ";" + KeyText(4) + ";" + KeyText(5) + ";...");
  // The check ends with the data set back on its first record.
  EXPECT_EQ(Lines.RecNo(), 1);
  const auto& args = Limits->LastArgs["GetBaseLimitedRecs"];
  // The server is asked with the permission code plus "_", the item's condition and the line count
  // of 7.
  EXPECT_EQ(VarToStr(args[0]), "D11_");
  EXPECT_EQ(VarToStr(args[1]), "INVMH.MH001='A0000003'");
  EXPECT_EQ(args[2].AsInteger(), 7);
}

TEST_F(BaseLimits, NoneAllowedAllAllowedAndFailures) {
  Limits->Record("GetBaseLimitedRecs", [](TVariantArgs) { return VarArrayOf({0, VarArrayOf({})}); });
  AnsiString keys;
  // An answer of 0 allowed reports "ALL", and an answer of 7, the full line count, passes.
  EXPECT_FALSE(Module->CheckBaseLimitedRecords(&Lines, "D11", keys));
  EXPECT_EQ(keys, "ALL");
  Limits->Record("GetBaseLimitedRecs", [](TVariantArgs) { return VarArrayOf({7, VarArrayOf({})}); });
  EXPECT_TRUE(Module->CheckBaseLimitedRecords(&Lines, "D11", keys));
  Limits->Record("GetBaseLimitedRecs", [](TVariantArgs) -> Variant { throw EOleError("no limits table"); });
  ClearAlertLog();
  // A server error lets the lines pass but writes the error and BaseCD-876 to the alert log. A
  // malformed answer is handled the same way.
  EXPECT_TRUE(Module->CheckBaseLimitedRecords(&Lines, "D11", keys));
  EXPECT_NE(AlertLog().find("no limits table"), std::string::npos);
  EXPECT_NE(AlertLog().find("BaseCD-876"), std::string::npos);
  Limits->Record("GetBaseLimitedRecs", [](TVariantArgs) { return VarArrayOf({"two", 2}); });
  ClearAlertLog();
  EXPECT_TRUE(Module->CheckBaseLimitedRecords(&Lines, "D11", keys));
  EXPECT_NE(AlertLog().find("BaseCD-876"), std::string::npos);
  ExpectBox();
  Limits->Record("GetBaseLimitedRecs", [](TVariantArgs) { return VarArrayOf({0, VarArrayOf({})}); });
  Module->cdsMain->Locate("MB001", Variant(AnsiString(DemoItemCode(3))));
  // With no line allowed, the record may not be changed, and message E200572 is looked up and
  // shown.
  EXPECT_FALSE(Module->CanModifyRecord());
  EXPECT_EQ(LastMessage(), "E200572");
}

TEST_F(DataModules, BadTableDescriptionsGiveDefaultsOrClearErrors) {
  Broker->FServerData->SetText("garbage\n=\n==x\nMAX_RECORD=abc\nM11_KEY\n");
  // Unreadable lines are skipped. A MAX_RECORD that is not a number, or is absent, gives 20.
  EXPECT_EQ(Module->MainPacketSize(), 20);
  EXPECT_EQ(Module->ServerValue("M11_KEY"), "");
  // Worked cases: 100 is cut to 40, 0 and −5 fall back to 20, and 7 is kept.
  for (const auto& [value, size] : std::vector<std::pair<const char*, int>>{{"100", 40}, {"0", 20}, {"-5", 20}, {"7", 7}}) {
    Broker->FServerData->SetText(AnsiString("MAX_RECORD=") + value);
    EXPECT_EQ(Module->MainPacketSize(), size) << value;
  }
  // Only the non-star fields are kept. They are upper-cased, "AS" is dropped and each gets a
  // leading space. A join clause is kept with spaces on both sides.
  Module->SetDetailSelect("SELECT A, B AS C");
  EXPECT_EQ(Module->DetailSelectFields, " B C");
  EXPECT_EQ(Module->DetailJoin, "");
  Module->SetDetailSelect(
      "select INVMH.*, (select max(x) from T) as m from INVMH right join PURMA on MA001=MH002 where 1=1");
  EXPECT_EQ(Module->DetailSelectFields, " (SELECT MAX(X) FROM T) M");
  EXPECT_EQ(Module->DetailJoin, " RIGHT JOIN PURMA ON MA001=MH002 ");
  Module->SetSelectFields("select INVMB.*, PURMA.MA002 as MA002C from INVMB");
  EXPECT_EQ(Module->SelectFields, "PURMA.MA002 MA002C");
  Module->SetKeyFields("K1");
  // Eleven key fields raise EInvalidOperation, and the previous key fields stay.
  EXPECT_THROW(Module->SetKeyFields("K1,K2,K3,K4,K5,K6,K7,K8,K9,K10,K11"), EInvalidOperation);
  EXPECT_EQ(Module->KeyFields, "K1");
}

TEST_F(DataModules, ARefusedLoginStopsBeforeAnyData) {
  Broker->FUserCode = "NOBODY";
  // A refused login returns false before any data set opens or any table description is read.
  EXPECT_FALSE(Module->ConnectToServer());
  EXPECT_FALSE(Module->cdsMain->Active());
  EXPECT_EQ(Broker->FServerData->Count(), 0);
}

TEST_F(DataModules, AFailingSaveIsLoggedAndRaised) {
  ConnectedModule();
  Owner.State = 1;
  Module->cdsMain->Edit();
  Module->cdsBody1->Edit();
  Line("MH010")->SetAsString("x");
  Module->cdsBody1->Post();
  Module->cdsMain->Post();
  // With no remote server left, the save raises. The alert class is written to the log, and the
  // changes stay pending.
  Module->cdsMain->SetRemoteServer(nullptr);
  ClearAlertLog();
  EXPECT_ANY_THROW(Module->ApplyDataSet(Module->cdsMain));
  EXPECT_NE(AlertLog().find("Alert_Class knlRozudor-311"), std::string::npos) << AlertLog();
  EXPECT_GT(Module->cdsMain->ChangeCount(), 0);
}

// The counter's server functions as a server with rules and settings would
// answer them.
class CounterAnswers : public DataModules {
 protected:
  void SetUp() override {
    DataModules::SetUp();
    Functions = new TTestService("counter");
    // Each GETCOUNTER call is answered from Answers by its first argument, dereferenced. The edits
    // are made in cdsSaveCondition, which gets four fields and one appended record.
    Functions->Record("GETCOUNTER", [this](TVariantArgs a) { return Answers[VarToStr(a[0].Deref())]; });
    Broker->FCounter = Variant(static_cast<TAutoObject*>(Functions));
    Data = Module->cdsSaveCondition;
    Data->FieldDefs().Add("N1", ftInteger);
    Data->FieldDefs().Add("N2", ftInteger);
    Data->FieldDefs().Add("T1", ftString, 10);
    Data->FieldDefs().Add("AMT", ftFloat);
    Data->CreateDataSet();
    Data->Append();
  }
  TTestService* Functions = nullptr;
  std::map<std::string, Variant> Answers;
  TClientDataSet* Data = nullptr;
};

TEST_F(CounterAnswers, FailingUserDefinedRulesShowOneMessagePerCall) {
  Answers["QueryUDFData"] = VarArrayOf({VarArrayOf({"abc"})});
  const std::vector<TUDFRule> rules = {{"R1", "N1", {"T1"}}, {"R2", "N2", {"T1", "MISSING"}}, {"R3", "T1", {}}};
  ExpectBox();
  // Every rule gets the answer "abc". T1 takes it, N1 stays null, and the failed rules together
  // show one E000032 box for the whole call.
  Module->ApplyUDFRules(Data, rules);
  EXPECT_EQ(LastMessage(), "E000032");
  EXPECT_EQ(Data->FieldByName("T1")->AsString(), "abc");
  EXPECT_TRUE(Data->FieldByName("N1")->IsNull());
  // The last counter call is for R3 and passes the company DEMO.
  const Variant& params = Functions->LastArgs["GETCOUNTER"].at(1);
  EXPECT_EQ(VarToStr(params[0]), "R3");
  EXPECT_EQ(VarToStr(params[2]), "DEMO");
}

TEST_F(CounterAnswers, NumberDisplaySettingsAndCurrencyFormats) {
  Answers["GetUserDefine"] = Variant("<r><MoneyFieldThousand>False</MoneyFieldThousand><QuantityFieldAutoZero>"
                                     "true</QuantityFieldAutoZero></r>");
  // The boolean texts are read without regard to case. QuantityFieldAutoZero is expected to set
  // MoneyFieldAutoZero.
  Module->LoadNumberDisplaySettings();
  EXPECT_FALSE(Module->MoneyFieldThousand);
  EXPECT_TRUE(Module->MoneyFieldAutoZero);
  Answers["GetUserDefine"] = Variant("<r><unclosed>");
  // An unclosed document leaves the earlier settings as they were.
  Module->LoadNumberDisplaySettings();
  EXPECT_FALSE(Module->MoneyFieldThousand);

  Answers["SimpleSql"] = VarArrayOf({VarArrayOf({"CNY", 4, 2, 4, 2})});
  Module->CurrencyFieldSettings->Add("MF001||1=cdsSaveCondition:AMT");
  Module->NumberFieldDefs->Add("AMT=5.2");
  Module->ApplyCurrencyFormats("MF001", nullptr, "CN'Y");
  // The currency code is quoted with its quote doubled in the query sent to the counter.
  EXPECT_NE(VarToStr(Functions->LastArgs["GETCOUNTER"].at(1)[0]).find("MF001='CN''Y'"), std::string::npos);
  TField* amount = Data->FieldByName("AMT");
  EXPECT_EQ(amount->EditFormat(), "##0.##");
  // 999.99 is the largest value of five digits with two decimals.
  ExpectBox();
  // Text beyond five digits with two decimals is refused with E100280, and the field stays 0.
  amount->SetText("1,234.567");
  EXPECT_EQ(LastMessage(), "E100280");
  EXPECT_DOUBLE_EQ(amount->AsFloat(), 0);
  // 234.565 is stored and shown rounded to two decimals.
  amount->SetText("234.565");
  EXPECT_DOUBLE_EQ(amount->AsFloat(), 234.57);
  EXPECT_EQ(amount->DisplayText(), "234.57");
}

}  // namespace
