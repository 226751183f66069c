// Packets on demand, the delta, apply and reconcile errors.
#include <gtest/gtest.h>

#include "tests/platform/data/DataFixtures.h"

namespace {

using TStrings = std::vector<std::string>;

// With 45 heads and packets of 20, Open fetches only the first packet. Last stops at record 20
// without fetching, GetNextPacket adds 20 and returns that count, FetchAll brings the remaining 5,
// and a further request returns 0.
TEST(Packets, RecordNumbersRunOnAcrossPackets) {
  THeadAndLines data(45, 1);
  data.Main.SetPacketRecords(20);
  data.Open();
  EXPECT_EQ(data.Main.RecordCount(), 20);
  EXPECT_FALSE(data.Main.AllFetched());
  data.Main.Last();
  EXPECT_EQ(data.Main.RecNo(), 20) << "Last stays within the fetched records";
  // A single GetRecords call so far shows that Last did not go back to the provider.
  EXPECT_EQ(data.Provider->GetRecordsCalls, 1);
  EXPECT_EQ(data.Main.GetNextPacket(), 20);
  EXPECT_EQ(data.Main.RecordCount(), 40);
  EXPECT_EQ(data.Main.RecNo(), 20) << "fetching leaves the cursor where it is";
  data.Main.Next();
  EXPECT_EQ(data.Main.RecNo(), 21);
  EXPECT_EQ(data.Main.FieldByName("MB001")->AsString(), "A020");
  // The body follows head 21, showing that the nested lines of a later packet arrive together with
  // their heads.
  EXPECT_EQ(data.Body.FieldByName("MH001")->AsString(), "A020") << "lines come with their head";
  EXPECT_EQ(data.Main.FetchAll(), 5);
  EXPECT_TRUE(data.Main.AllFetched());
  EXPECT_EQ(data.Main.GetNextPacket(), 0);
  EXPECT_EQ(data.Main.RecordCount(), 45);
}

// The first Next at record 20 only sets Eof. The second fires BeforeScroll while still at Eof, the
// handler fetches the last 10 heads, and the cursor moves on to 21.
TEST(Packets, NextAtTheEndFetchesInBeforeScrollAndMovesOn) {
  THeadAndLines data(30, 0);
  data.Main.SetPacketRecords(20);
  struct TFetchOnScroll {
    void BeforeScroll(TDataSet* d) {
      // The handler fetches only while browsing at the end, so scrolls during an edit or in
      // mid-list never send a request.
      if (d->State() == dsBrowse && d->Eof()) static_cast<TClientDataSet*>(d)->GetNextPacket();
    }
  } fetch;
  data.Main.BeforeScroll = MakeEvent<&TFetchOnScroll::BeforeScroll>(&fetch);
  data.Open();
  data.Main.RecNo();
  data.Main.SetRecNo(20);
  data.Main.Next();
  EXPECT_TRUE(data.Main.Eof());
  EXPECT_EQ(data.Main.RecNo(), 20);
  data.Main.Next();
  EXPECT_FALSE(data.Main.Eof());
  EXPECT_EQ(data.Main.RecNo(), 21);
  EXPECT_EQ(data.Main.RecordCount(), 30);
}

// A packet size of 0 fetches all 25 heads at once. After the data request the reopened set is
// empty, yet the nested body still opens with its line fields, so a head and a line can be
// appended.
TEST(Packets, PacketSizeZeroFetchesEverythingAndAnEmptyRequestKeepsTheMetadata) {
  THeadAndLines data(25, 1);
  data.Main.SetPacketRecords(0);
  data.Open();
  EXPECT_EQ(data.Main.RecordCount(), 25);
  EXPECT_TRUE(data.Main.AllFetched());
  data.Main.Close();
  data.Main.DataRequest(VarArrayOf({Variant("1=2"), Variant("MB001")}));
  data.Main.Open();
  EXPECT_EQ(data.Main.RecordCount(), 0);
  EXPECT_TRUE(data.Main.IsEmpty());
  EXPECT_TRUE(data.Body.Active());
  EXPECT_NE(data.Body.FindField("MH002"), nullptr) << "nested metadata came with no rows";
  data.Main.Append();
  data.Main.FieldByName("MB001")->SetAsString("NEW");
  data.Body.Append();
  data.Body.FieldByName("MH002")->SetAsString("L1");
}

// The stub server serves the real first packet on a reset request and otherwise a copy cut three
// bytes short. It answers every apply with text that is not a packet.
TEST(Packets, AMalformedNextPacketAddsNothingAndAFailedOpenLeavesTheDatasetClosed) {
  struct TBadServer : TProviderServer {
    std::string First;
    Variant DataRequest(const AnsiString&, const Variant&) override { return Variant(); }
    std::string GetRecords(const AnsiString&, int32_t, int32_t& recs, uint32_t options) override {
      recs = 1;
      if (options & kGetRecordsReset) return First;
      std::string bad = First;
      // Cutting off the tail makes every later packet unreadable, so GetNextPacket must raise
      // without adding rows.
      bad.resize(bad.size() - 3);
      return bad;
    }
    std::string ApplyUpdates(const AnsiString&, std::string_view, int32_t, int32_t&) override {
      return "garbage";
    }
  } server;
  auto provider = MakeProvider(2, 1);
  int32_t recs;
  // The real provider is asked for one record per packet, so the dataset opens with exactly one
  // record.
  server.First = provider->GetRecords(1, recs, kGetRecordsReset);
  TClientDataSet d;
  d.SetRemoteServer(&server);
  d.SetProviderName("p");
  d.Open();
  EXPECT_THROW(d.GetNextPacket(), EDataPacketError);
  EXPECT_EQ(d.RecordCount(), 1);
  d.Edit();
  d.FieldByName("MB002")->SetAsString("x");
  d.Post();
  // The unreadable apply answer raises EDataPacketError and leaves the posted edit in the change
  // log.
  EXPECT_THROW(d.ApplyUpdates(0), EDataPacketError);
  EXPECT_EQ(d.ChangeCount(), 1) << "an unreadable answer leaves the change pending";
  d.Close();
  // A first packet this short makes Open raise, and the failed Open leaves the dataset inactive.
  server.First = "VDPK";
  EXPECT_THROW(d.Open(), EDataPacketError);
  EXPECT_FALSE(d.Active());
}

// This fixture opens 3 heads of 2 lines each before every test. EditLine moves to the given head
// and line, asserting that both Locate calls succeed, then posts a new MH004.
class Apply : public ::testing::Test {
 protected:
  void SetUp() override { Data.Open(); }

  void EditLine(const char* head, const char* line, const char* value) {
    ASSERT_TRUE(Data.Main.Locate("MB001", Variant(head)));
    ASSERT_TRUE(Data.Body.Locate("MH002", Variant(line)));
    Data.Body.Edit();
    Data.Body.FieldByName("MH004")->SetAsString(value);
    Data.Body.Post();
  }

  THeadAndLines Data{3, 2};
};

// Head A000's FLAG goes from 1.0 to -2 and then -3, A001 is deleted and "NEW" is appended. The
// delta lists these in that order: the update with the originals as read, the delete with its
// nested lines, and the insert with unset columns null.
TEST_F(Apply, DeltaCarriesInsertsUpdatesWithOriginalsAndDeletes) {
  Data.Main.Edit();
  Data.Main.FieldByName("FLAG")->SetAsFloat(-2);
  Data.Main.Post();
  Data.Main.Edit();
  Data.Main.FieldByName("FLAG")->SetAsFloat(-3);  // a second edit keeps the first originals
  Data.Main.Post();
  Data.Main.Next();
  Data.Main.Delete();
  Data.Main.Append();
  Data.Main.FieldByName("MB001")->SetAsString("NEW");
  Data.Main.Post();

  TDataPacket delta = DecodePacket(Data.Main.Delta());
  ASSERT_EQ(delta.Kind, TPacketKind::pkDelta);
  ASSERT_EQ(delta.Rows.Rows.size(), 3u);
  const TPacketRow& update = delta.Rows.Rows[0];
  EXPECT_EQ(update.Change, TRowChange::rcModified);
  EXPECT_EQ(update.Originals[2].AsDouble(), 1.0);
  EXPECT_EQ(update.Values[2].AsDouble(), -3.0);
  // Update rows carry only changed values; unchanged columns such as the key stay empty, and the
  // originals identify the row.
  EXPECT_TRUE(update.Values[0].IsEmpty()) << "an unchanged key is not sent as new";
  EXPECT_EQ(update.Originals[0].AsAnsiString(), "A000");
  const TPacketRow& del = delta.Rows.Rows[1];
  EXPECT_EQ(del.Change, TRowChange::rcDeleted);
  EXPECT_EQ(del.Originals[0].AsAnsiString(), "A001");
  EXPECT_EQ(del.Nested[4].Rows.size(), 2u) << "its lines go with it";
  const TPacketRow& ins = delta.Rows.Rows[2];
  EXPECT_EQ(ins.Change, TRowChange::rcInserted);
  EXPECT_EQ(ins.Values[0].AsAnsiString(), "NEW");
  EXPECT_TRUE(ins.Values[1].IsNull());
}

// A line edit under A001 and a new head with one line are applied in one call with no errors. The
// log is merged, the provider gains a fourth head with its line, and a reopen reads 4 records.
TEST_F(Apply, ASuccessfulApplyMergesTheLogAndTheProviderHasTheChanges) {
  EditLine("A001", "L2", "Y");
  Data.Main.Append();
  Data.Main.FieldByName("MB001")->SetAsString("NEW");
  Data.Body.Append();
  Data.Body.FieldByName("MH001")->SetAsString("NEW");
  Data.Body.FieldByName("MH002")->SetAsString("L1");
  // Posting the head also carries the line appended under it, as the provider later shows one line
  // for the new head.
  Data.Main.Post();
  EXPECT_EQ(Data.Main.ApplyUpdates(0), 0);
  EXPECT_EQ(Data.Main.ChangeCount(), 0);
  TPacketRowSet& rows = Data.Provider->Rows();
  ASSERT_EQ(rows.Rows.size(), 4u);
  EXPECT_EQ(rows.Rows[1].Nested[4].Rows[1].Values[3].AsAnsiString(), "Y");
  EXPECT_EQ(rows.Rows[3].Nested[4].Rows.size(), 1u);
  Data.Main.Close();
  Data.Open();
  EXPECT_EQ(Data.Main.RecordCount(), 4);
}

// The provider refuses modified rows of the line table, recognised by its MH004 column. With no
// errors allowed, the one refusal stops the whole apply. The error goes to cdsBody1's handler,
// with a context built from the line's key columns, and nothing is written or merged.
TEST_F(Apply, RefusedChangesReachTheOwningDatasetWithTheirContextAndAllStayPending) {
  struct TReconcile {
    std::vector<std::string> Seen;
    void Error(TClientDataSet* d, EReconcileError* e, TUpdateKind kind, TReconcileAction& action) {
      Seen.push_back(d->Name() + ": " + e->Message() + " [" + e->Context() + "] prev " +
                     std::to_string(e->PreviousError()) + " kind " + std::to_string(kind) +
                     " action " + std::to_string(action));
    }
  } reconcile;
  Data.Main.OnReconcileError = MakeEvent<&TReconcile::Error>(&reconcile);
  Data.Body.OnReconcileError = MakeEvent<&TReconcile::Error>(&reconcile);
  Data.Provider->Refuse = [](const TPacketMetadata& meta, const TPacketRow& change) -> AnsiString {
    bool line = meta.IndexOf("MH004") >= 0;
    if (line && change.Change == TRowChange::rcModified) return "line locked";
    return "";
  };
  Data.Main.Edit();
  Data.Main.FieldByName("MB002")->SetAsString("head change");
  Data.Main.Post();
  EditLine("A000", "L2", "Y");

  EXPECT_EQ(Data.Main.ApplyUpdates(0), 1);
  ASSERT_EQ(reconcile.Seen.size(), 1u);
  EXPECT_EQ(reconcile.Seen[0], "cdsBody1: line locked [MH001='A000' and MH002='L2'] prev 0 kind 0 action 0");
  EXPECT_EQ(Data.Main.ChangeCount(), 2) << "nothing applied, nothing merged";
  EXPECT_EQ(Data.Provider->Rows().Rows[0].Values[1].AsAnsiString(), "Item 0");

  // The user corrects and sends again: the originals are still those read.
  Data.Provider->Refuse = nullptr;
  // With the refusal removed, the originals kept from the read still match the unchanged provider
  // rows, so both changes apply.
  EXPECT_EQ(Data.Main.ApplyUpdates(0), 0);
  EXPECT_EQ(Data.Main.ChangeCount(), 0);
  EXPECT_EQ(Data.Provider->Rows().Rows[0].Values[1].AsAnsiString(), "head change");
}

// The provider's FLAG for A000 changes behind the dataset, so the originals sent with the edit no
// longer match. The change is refused, the record stays usModified, and the provider keeps 7.0.
TEST_F(Apply, AConcurrentChangeIsRefusedByTheOriginalValues) {
  Data.Provider->Rows().Rows[0].Values[2] = Variant(7.0);  // someone else saved the head
  Data.Main.Edit();
  Data.Main.FieldByName("FLAG")->SetAsFloat(2);
  Data.Main.Post();
  EXPECT_EQ(Data.Main.ApplyUpdates(0), 1);
  EXPECT_EQ(Data.Main.UpdateStatus(), TUpdateStatus::usModified);
  EXPECT_EQ(Data.Provider->Rows().Rows[0].Values[2].AsDouble(), 7.0);
}

// Only changes whose original key is A002, the last head, are refused. With ApplyUpdates(-1) the
// first head's change still commits and the log ends empty. After raCancel the refused record
// shows its read QTY of 2 again; after raMerge it keeps 200+action.
TEST_F(Apply, ReconcileActionsAndPartialCommits) {
  struct TAct {
    TReconcileAction Action;
    void Error(TClientDataSet*, EReconcileError*, TUpdateKind, TReconcileAction& a) { a = Action; }
  };
  Data.Provider->Refuse = [](const TPacketMetadata&, const TPacketRow& change) -> AnsiString {
    // Inserted rows have no originals, so the empty check guards the index.
    return change.Originals.empty() || change.Originals[0].AsAnsiString() != "A002" ? "" : "no";
  };
  for (TReconcileAction action : {raCancel, raMerge}) {
    TAct act{action};
    Data.Main.OnReconcileError = MakeEvent<&TAct::Error>(&act);
    Data.Main.First();
    Data.Main.Edit();
    // Adding the action value makes each pass of the loop write distinct numbers.
    Data.Main.FieldByName("QTY")->SetAsInteger(100 + action);
    Data.Main.Post();
    Data.Main.Last();
    Data.Main.Edit();
    Data.Main.FieldByName("QTY")->SetAsInteger(200 + action);
    Data.Main.Post();
    EXPECT_EQ(Data.Main.ApplyUpdates(-1), 1) << "any number of errors allowed: the rest commits";
    EXPECT_EQ(Data.Provider->Rows().Rows[0].Values[3].AsInteger(), 100 + action);
    EXPECT_EQ(Data.Main.ChangeCount(), 0);
    EXPECT_EQ(Data.Main.FieldByName("QTY")->AsInteger(), action == raCancel ? 2 : 200 + action);
  }
}

// Applying from the line dataset still sends the change through the head's provider, which updates
// the line under A002.
TEST_F(Apply, LinesAppliedThroughTheirOwnDatasetGoWithTheHead) {
  EditLine("A002", "L1", "Y");
  EXPECT_EQ(Data.Body.ApplyUpdates(0), 0);
  EXPECT_EQ(Data.Provider->Rows().Rows[2].Nested[4].Rows[0].Values[3].AsAnsiString(), "Y");
}

// MergeChangeLog makes "Y" the new baseline, so CancelUpdates after the second edit restores "Y"
// rather than the "N" first read.
TEST_F(Apply, TheLocalChangeLogCanBeMergedAndCancelled) {
  EditLine("A000", "L1", "Y");
  Data.Main.MergeChangeLog();
  EXPECT_EQ(Data.Main.ChangeCount(), 0);
  EditLine("A000", "L1", "Z");
  Data.Main.CancelUpdates();
  EXPECT_EQ(Data.Body.FieldByName("MH004")->AsString(), "Y");
}

// The provider is reached through a dispatch object wrapped by TDispatchProviderServer. Its name
// matches regardless of case, the data request reaches the provider, and edits apply through the
// same path.
TEST(Providers, DispatchObjectsAnswerForTheirProviders) {
  auto provider = MakeProvider(2, 1);
  TProviderRegistry registry;
  registry.Register("pvdMain", provider.get());
  TAutoRef<TDispatchObject> appServer(new TDispatchObject());
  DefineProviderMembers(*appServer, registry);
  TDispatchProviderServer remote{Variant(appServer.get())};
  TClientDataSet d;
  d.SetRemoteServer(&remote);
  d.SetProviderName("PVDMAIN");
  d.DataRequest(VarArrayOf({Variant("All"), Variant("")}));
  EXPECT_EQ(provider->LastRequest[0].AsAnsiString(), "All");
  d.Open();
  EXPECT_EQ(d.RecordCount(), 2);
  d.Edit();
  d.FieldByName("QTY")->SetAsInteger(5);
  d.Post();
  EXPECT_EQ(d.ApplyUpdates(0), 0);
  EXPECT_EQ(provider->Rows().Rows[0].Values[3].AsInteger(), 5);
  // The new provider name is used at the next Open, which raises because no provider of that name
  // is registered.
  d.SetProviderName("pvdNone");
  d.Close();
  EXPECT_THROW(d.Open(), Exception);
}

}  // namespace
