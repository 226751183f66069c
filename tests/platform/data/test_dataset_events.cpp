// The order in which datasets and data sources report what happens: the data
// modules hang their stamping, checks and counters on exactly this order.
#include <gtest/gtest.h>

#include "tests/platform/data/DataFixtures.h"

namespace {

using TLog = std::vector<std::string>;

// Fixture: opens the data, hangs a data source named dsMain on Main, and records events from both.
// Log entries read "cdsMain.<event>" or "dsMain.<event>".
class DataSetEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    Data.Open();
    Source.SetName("dsMain");
    Source.SetDataSet(&Data.Main);
    Recorder.Watch(Data.Main);
    Recorder.WatchSource(Source);
  }

  THeadAndLines Data;
  TDataSource Source;
  TEventRecorder Recorder;
};

TEST_F(DataSetEvents, EachOperationFiresItsEventsInOrder) {
  struct TCase {
    const char* Name;
    std::function<void(TClientDataSet&)> Run;
    TLog Expected;
  };
  // The cases run in order on the same dataset, so each starts in the state the previous one left.
  // Append leaves an insert that post then posts, edit leaves edit mode for cancel, and so on.
  const TCase cases[] = {
      {"append", [](TClientDataSet& d) { d.Append(); },
       {"cdsMain.BeforeInsert", "cdsMain.BeforeScroll", "dsMain.StateChange", "cdsMain.OnNewRecord",
        "dsMain.DataChange", "cdsMain.AfterInsert", "cdsMain.AfterScroll"}},
      {"post", [](TClientDataSet& d) { d.FieldByName("MB001")->SetAsString("NEW"); d.Post(); },
       {"dsMain.DataChange(MB001)", "cdsMain.BeforePost", "dsMain.StateChange", "dsMain.DataChange",
        "cdsMain.AfterPost"}},
      {"edit", [](TClientDataSet& d) { d.Edit(); },
       {"cdsMain.BeforeEdit", "dsMain.StateChange", "dsMain.DataChange", "cdsMain.AfterEdit"}},
      {"cancel", [](TClientDataSet& d) { d.Cancel(); },
       {"cdsMain.BeforeCancel", "dsMain.StateChange", "dsMain.DataChange", "cdsMain.AfterCancel"}},
      {"next", [](TClientDataSet& d) { d.First(); d.Next(); },
       {"cdsMain.BeforeScroll", "cdsMain.AfterScroll", "dsMain.DataChange",
        "cdsMain.BeforeScroll", "cdsMain.AfterScroll", "dsMain.DataChange"}},
      {"first on first still fires the pair", [](TClientDataSet& d) { d.First(); d.First(); },
       {"cdsMain.BeforeScroll", "cdsMain.AfterScroll", "dsMain.DataChange",
        "cdsMain.BeforeScroll", "cdsMain.AfterScroll", "dsMain.DataChange"}},
      {"delete", [](TClientDataSet& d) { d.Delete(); },
       {"cdsMain.BeforeDelete", "cdsMain.BeforeScroll", "dsMain.DataChange", "cdsMain.AfterDelete",
        "cdsMain.AfterScroll"}},
      {"edit then move posts first", [](TClientDataSet& d) {
         d.Edit();
         d.FieldByName("MB002")->SetAsString("x");
         d.Next();
       },
       {"cdsMain.BeforeEdit", "dsMain.StateChange", "dsMain.DataChange", "cdsMain.AfterEdit",
        "dsMain.DataChange(MB002)", "cdsMain.BeforePost", "dsMain.StateChange", "dsMain.DataChange",
        "cdsMain.AfterPost", "cdsMain.BeforeScroll", "cdsMain.AfterScroll", "dsMain.DataChange"}},
  };
  for (const TCase& c : cases) {
    // The first Take discards whatever earlier cases or SetUp left in the log.
    Recorder.Take();
    c.Run(Data.Main);
    EXPECT_EQ(Recorder.Take(), c.Expected) << c.Name;
  }
}

// An OnNewRecord handler that cancels, or that aborts, undoes the insert. No AfterInsert or
// AfterScroll fires, and the cursor returns to the record it was on.
TEST_F(DataSetEvents, NewRecordThatCancelsOrRaisesUndoesTheInsert) {
  struct TNewRecord {
    bool Raise = false;
    void Run(TDataSet* d) {
      if (Raise) Abort();
      d->Cancel();
    }
  };
  for (bool raise : {false, true}) {
    TNewRecord handler{raise};
    // Fresh data for each pass, so the first pass leaves nothing behind for the second.
    THeadAndLines data;
    data.Open();
    // Moving to record 2 first lets the check at the end see that the cursor came back to it.
    data.Main.Next();
    TEventRecorder recorder;
    recorder.Watch(data.Main);
    data.Main.OnNewRecord = MakeEvent<&TNewRecord::Run>(&handler);
    if (raise)
      EXPECT_THROW(data.Main.Append(), EAbort);
    else
      data.Main.Append();
    TLog log = recorder.Take();
    EXPECT_EQ(std::count(log.begin(), log.end(), "cdsMain.AfterInsert"), 0) << raise;
    EXPECT_EQ(std::count(log.begin(), log.end(), "cdsMain.AfterScroll"), 0) << raise;
    EXPECT_EQ(data.Main.State(), dsBrowse);
    EXPECT_EQ(data.Main.RecordCount(), 3);
    EXPECT_EQ(data.Main.RecNo(), 2) << "back on the record current before the insert";
    EXPECT_EQ(data.Main.ChangeCount(), 0);
  }
}

TEST_F(DataSetEvents, NewRecordWritesDoNotCountAsModificationsButAfterEditWritesDo) {
  struct THandlers {
    void NewRecord(TDataSet* d) { d->FieldByName("FLAG")->SetAsFloat(-1); }
    void AfterEdit(TDataSet* d) { d->FieldByName("FLAG")->SetAsFloat(-2); }
  } handlers;
  Data.Main.OnNewRecord = MakeEvent<&THandlers::NewRecord>(&handlers);
  Data.Main.AfterEdit = MakeEvent<&THandlers::AfterEdit>(&handlers);
  Data.Main.Append();
  // A write made in OnNewRecord does not mark the record modified, so CheckBrowseMode drops the
  // new record and the count stays 3.
  EXPECT_FALSE(Data.Main.Modified());
  EXPECT_EQ(Data.Main.FieldByName("FLAG")->AsFloat(), -1);
  Data.Main.CheckBrowseMode();  // an untouched new record goes away
  EXPECT_EQ(Data.Main.RecordCount(), 3);
  Data.Main.Edit();
  // A write made in AfterEdit does mark the record modified, so CheckBrowseMode posts it.
  EXPECT_TRUE(Data.Main.Modified());
  Data.Main.CheckBrowseMode();
  EXPECT_EQ(Data.Main.FieldByName("FLAG")->AsFloat(), -2) << "a modified edit is posted";
}

TEST_F(DataSetEvents, DisabledControlsHearNothingThenOneChange) {
  Recorder.Log.clear();
  Data.Main.DisableControls();
  // Disabling twice nests, so the first EnableControls still leaves the data source silent.
  Data.Main.DisableControls();
  Data.Main.Next();
  Data.Main.Edit();
  Data.Main.FieldByName("MB002")->SetAsString("quiet");
  Data.Main.Post();
  Data.Main.EnableControls();
  // rfind with position 0 tests for the "dsMain" prefix, so no data source event got through.
  for (const std::string& e : Recorder.Log) EXPECT_EQ(e.rfind("dsMain", 0), std::string::npos) << e;
  Recorder.Log.clear();
  Data.Main.EnableControls();
  // The second EnableControls sends a single DataChange for everything that happened meanwhile.
  EXPECT_EQ(Recorder.Take(), TLog{"dsMain.DataChange"});
}

TEST_F(DataSetEvents, LinesFollowTheHeadBeforeItsAfterScrollEvenWithControlsDisabled) {
  struct TCounter {
    TDataSet* Body;
    std::vector<std::string> Seen;
    // Records the head key, the body's MH001 and the line count at each head AfterScroll. The
    // expected "A001:A001/2" shows the lines already follow the new head when the event fires.
    void AfterScroll(TDataSet* head) {
      Seen.push_back(head->FieldByName("MB001")->AsString() + ":" +
                     Body->FieldByName("MH001")->AsString() + "/" +
                     std::to_string(Body->RecordCount()));
    }
  } counter{&Data.Body, {}};
  Data.Main.AfterScroll = MakeEvent<&TCounter::AfterScroll>(&counter);
  Data.Main.DisableControls();
  Data.Main.Next();
  Data.Main.Last();
  Data.Main.EnableControls();
  EXPECT_EQ(counter.Seen, (std::vector<std::string>{"A001:A001/2", "A002:A002/2"}));
}

TEST_F(DataSetEvents, EventsAreSavedClearedAndRestoredByName) {
  TEventMethod saved;
  // The name lookup ignores case: "afterscroll" finds AfterScroll.
  ASSERT_TRUE(Data.Main.GetEventByName("afterscroll", saved));
  EXPECT_TRUE(saved.Assigned());
  EXPECT_TRUE(Data.Main.SetEventByName("AfterScroll", TEventMethod()));
  EXPECT_FALSE(Data.Main.AfterScroll.Assigned());
  EXPECT_TRUE(Data.Main.SetEventByName("AfterScroll", saved));
  EXPECT_EQ(TEventMethod::Of(Data.Main.AfterScroll), saved);
  // An unknown event name returns false.
  EXPECT_FALSE(Data.Main.GetEventByName("OnSomethingElse", saved));
  TEventMethod reconcile;
  EXPECT_TRUE(Data.Main.GetEventByName("OnReconcileError", reconcile));
}

}  // namespace
