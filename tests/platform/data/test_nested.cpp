// Lines nested in their head: they follow it, belong to it through post,
// cancel and delete, and share the change log with it.
#include <gtest/gtest.h>

#include "tests/platform/data/DataFixtures.h"

namespace {

using TStrings = std::vector<std::string>;

// Each test starts from the same fixture, so changes made by one test never reach another; the
// tests below expect three heads keyed A000 to A002, each with two lines L1 and L2 whose MH004
// reads N.
class Nested : public ::testing::Test {
 protected:
  // Opening the head also opens the nested lines, which several tests read straight away without
  // opening them.
  void SetUp() override { Data.Open(); }

  // Appends and posts one line under the current head, copying the head's MB001 into the line's
  // MH001 and the given key into MH002, the column Lines() reads back.
  void AddLine(const char* key) {
    Data.Body.Append();
    Data.Body.FieldByName("MH001")->SetAsString(Data.Main.FieldByName("MB001")->AsString());
    Data.Body.FieldByName("MH002")->SetAsString(key);
    Data.Body.Post();
  }
  // Gives the MH002 values of the lines visible now, in dataset order, which are only the lines of
  // the current head.
  TStrings Lines() { return Column(Data.Body, "MH002"); }

  THeadAndLines Data{3, 2};
};

// After Open the cursor is on the first head, so its lines carry A000; moving the head to its last
// record switches the visible lines to A002's two. The field also reports Body as its nested
// dataset.
TEST_F(Nested, LinesShowTheCurrentHeadsOnly) {
  EXPECT_EQ(Data.Body.RecordCount(), 2);
  EXPECT_EQ(Data.Body.FieldByName("MH001")->AsString(), "A000");
  Data.Main.Last();
  EXPECT_EQ(Data.Body.FieldByName("MH001")->AsString(), "A002");
  EXPECT_EQ(Lines(), (TStrings{"L1", "L2"}));
  EXPECT_EQ(Data.BodyField->NestedDataSet(), &Data.Body);
}

// The loop runs twice, posting the first new head and cancelling the second. The final counts add
// up as 3 old heads plus 1 posted gives 4, and the log holds that head plus its two lines, 3
// changes, with nothing kept from NEW2.
TEST_F(Nested, LinesOfANewHeadAreKeptByItsPostAndDiscardedByItsCancel) {
  for (bool post : {true, false}) {
    Data.Main.Append();
    Data.Main.FieldByName("MB001")->SetAsString(post ? "NEW1" : "NEW2");
    EXPECT_EQ(Data.Body.RecordCount(), 0);
    AddLine("L1");
    AddLine("L2");
    EXPECT_EQ(Data.Body.RecordCount(), 2);
    EXPECT_EQ(Data.Main.State(), dsInsert) << "posting lines leaves the head alone";
    if (post)
      Data.Main.Post();
    else
      Data.Main.Cancel();
  }
  EXPECT_EQ(Data.Main.RecordCount(), 4);
  EXPECT_EQ(Data.Main.ChangeCount(), 3) << "the new head and its two lines";
  ASSERT_TRUE(Data.Main.Locate("MB001", Variant("NEW1")));
  EXPECT_EQ(Lines(), (TStrings{"L1", "L2"}));
  EXPECT_FALSE(Data.Main.Locate("MB001", Variant("NEW2")));
}

// The head enters edit before any line changes, so the line edit, delete and append all belong to
// that edit, and Main.Cancel undoes all three and leaves the change log empty.
TEST_F(Nested, CancellingTheHeadsEditUndoesItsLineChanges) {
  Data.Main.Edit();
  Data.Body.Edit();
  Data.Body.FieldByName("MH004")->SetAsString("Y");
  Data.Body.Post();
  // Last then Delete removes L2, so after appending L9 the lines read L1 and L9.
  Data.Body.Last();
  Data.Body.Delete();
  AddLine("L9");
  EXPECT_EQ(Lines(), (TStrings{"L1", "L9"}));
  Data.Main.Cancel();
  EXPECT_EQ(Lines(), (TStrings{"L1", "L2"}));
  EXPECT_EQ(Data.Body.FieldByName("MH004")->AsString(), "N");
  EXPECT_EQ(Data.Main.ChangeCount(), 0);
}

// The head stays in dsBrowse, yet the posted line change is logged against it: the delta carries
// the head row unmodified with one modified row in its nested column.
TEST_F(Nested, LineChangesUnderABrowsingHeadAreLoggedAndTheHeadStaysBrowsing) {
  Data.Body.Edit();
  Data.Body.FieldByName("MH004")->SetAsString("Y");
  Data.Body.Post();
  EXPECT_EQ(Data.Main.State(), dsBrowse);
  EXPECT_EQ(Data.Main.ChangeCount(), 1);
  EXPECT_EQ(Data.Main.UpdateStatus(), TUpdateStatus::usUnmodified);
  TDataPacket delta = DecodePacket(Data.Main.Delta());
  ASSERT_EQ(delta.Rows.Rows.size(), 1u);
  EXPECT_EQ(delta.Rows.Rows[0].Change, TRowChange::rcUnmodified) << "the head travels unmodified";
  ASSERT_EQ(delta.Rows.Rows[0].Nested[4].Rows.size(), 1u);
  EXPECT_EQ(delta.Rows.Rows[0].Nested[4].Rows[0].Change, TRowChange::rcModified);
}

// Deleting the head logs three changes, the head and its two lines, and the delta carries the
// lines as nested rows of the deleted head. CancelUpdates replays the whole log back, restoring
// three heads and A000's two lines.
TEST_F(Nested, DeletingAHeadDeletesItsLinesAndCancelUpdatesBringsThemBack) {
  Data.Main.Delete();
  EXPECT_EQ(Data.Main.RecordCount(), 2);
  EXPECT_EQ(Data.Body.FieldByName("MH001")->AsString(), "A001") << "lines follow the next head";
  EXPECT_EQ(Data.Main.ChangeCount(), 3);
  TDataPacket delta = DecodePacket(Data.Main.Delta());
  ASSERT_EQ(delta.Rows.Rows.size(), 1u);
  EXPECT_EQ(delta.Rows.Rows[0].Change, TRowChange::rcDeleted);
  EXPECT_EQ(delta.Rows.Rows[0].Nested[4].Rows.size(), 2u);
  Data.Main.CancelUpdates();
  EXPECT_EQ(Data.Main.RecordCount(), 3);
  ASSERT_TRUE(Data.Main.Locate("MB001", Variant("A000")));
  EXPECT_EQ(Lines(), (TStrings{"L1", "L2"}));
  EXPECT_EQ(Data.Main.ChangeCount(), 0);
}

// The OnNewRecord handler cancels the append while the head is neither editing nor inserting.
// Append therefore returns with the lines still in dsBrowse and AfterInsert never fires; once the
// head is in edit, the same Append stays in dsInsert and fires AfterInsert once.
TEST_F(Nested, ALineStartedUnderABrowsingHeadCanBeCancelledFromNewRecord) {
  struct TLineStart {
    TDataSet* Head;
    void NewRecord(TDataSet* line) {
      if (Head->State() != dsEdit && Head->State() != dsInsert) line->Cancel();
    }
  } start{&Data.Main};
  Data.Body.OnNewRecord = MakeEvent<&TLineStart::NewRecord>(&start);
  TEventRecorder recorder;
  Data.Body.AfterInsert = MakeEvent<&TEventRecorder::On<3>>(&recorder);
  Data.Body.Append();
  EXPECT_EQ(Data.Body.State(), dsBrowse);
  EXPECT_TRUE(recorder.Log.empty());
  Data.Main.Edit();
  Data.Body.Append();
  EXPECT_EQ(Data.Body.State(), dsInsert);
  EXPECT_EQ(recorder.Log.size(), 1u);
}

// Posting the head while a line is being appended posts that line too, giving three lines. The
// second Append is left unchanged, and moving the head away and back still shows three lines.
TEST_F(Nested, PostingTheHeadPostsItsLineAndAHeadMovePostsOrDropsIt) {
  Data.Main.Edit();
  Data.Body.Append();
  Data.Body.FieldByName("MH001")->SetAsString("A000");
  Data.Body.FieldByName("MH002")->SetAsString("L3");
  Data.Main.Post();
  EXPECT_EQ(Data.Body.State(), dsBrowse);
  EXPECT_EQ(Data.Body.RecordCount(), 3);
  Data.Body.Append();  // untouched: dropped when the head moves on
  Data.Main.Next();
  Data.Main.First();
  EXPECT_EQ(Data.Body.RecordCount(), 3);
}

// The line's AfterPost handler puts a browsing head into edit, so the head can be changed and
// posted afterwards, and the line's MH003 of 9 survives that post.
TEST_F(Nested, LineAfterPostMayEditTheHead) {
  struct TEditHead {
    TDataSet* Head;
    void AfterPost(TDataSet*) {
      if (Head->State() == dsBrowse) Head->Edit();
    }
  } editHead{&Data.Main};
  Data.Body.AfterPost = MakeEvent<&TEditHead::AfterPost>(&editHead);
  Data.Body.Edit();
  Data.Body.FieldByName("MH003")->SetAsInteger(9);
  Data.Body.Post();
  EXPECT_EQ(Data.Main.State(), dsEdit);
  Data.Main.FieldByName("MB002")->SetAsString("stamped");
  Data.Main.Post();
  EXPECT_EQ(Data.Body.FieldByName("MH003")->AsInteger(), 9);
}

// Closing only the lines leaves the head open. Reopened after two Next calls, the lines follow the
// current head, A002. Closing the head closes the lines, and reopening the head reopens them at
// the first head.
TEST_F(Nested, NestedDatasetsCloseAndReopenWhileTheHeadStaysOpen) {
  Data.Main.Next();
  Data.Body.Close();
  EXPECT_EQ(Data.Body.RecordCount(), 0);
  Data.Main.Next();
  Data.Body.Open();
  EXPECT_EQ(Data.Body.FieldByName("MH001")->AsString(), "A002");
  Data.Main.Close();
  EXPECT_FALSE(Data.Body.Active());
  Data.Main.Open();
  EXPECT_TRUE(Data.Body.Active()) << "lines closed with their head open with it again";
  EXPECT_EQ(Data.Body.FieldByName("MH001")->AsString(), "A000");
  // orphan is attached to the same nested field, so with the head closed its Open has nothing to
  // read from and must throw.
  TClientDataSet orphan;
  orphan.SetDataSetField(Data.BodyField);
  Data.Main.Close();
  EXPECT_THROW(orphan.Open(), EDatabaseError) << "a nested dataset needs its head open";
}

// The nested field is not declared in advance. It is found by name only after color opens from the
// provider, it comes hidden, and a dataset attached to it sees the first head's two lines. Closing
// color closes that dataset and detaches it from the field.
TEST_F(Nested, ARuntimeNestedFieldIsFoundAfterOpenAndDropsItsLinesOnClose) {
  TClientDataSet color, bodyColor;
  color.SetRemoteServer(&Data.Server);
  color.SetProviderName("pvdMain");
  color.Open();
  auto* field = dynamic_cast<TDataSetField*>(color.FindField("qryBody"));
  ASSERT_NE(field, nullptr);
  EXPECT_FALSE(field->Visible());
  bodyColor.SetDataSetField(field);
  bodyColor.Open();
  EXPECT_EQ(bodyColor.RecordCount(), 2);
  color.Close();
  EXPECT_FALSE(bodyColor.Active());
  EXPECT_EQ(bodyColor.DataSetField(), nullptr) << "the field it was nested in is gone";
}

}  // namespace
