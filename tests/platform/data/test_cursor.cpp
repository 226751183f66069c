// Cursors: clones sharing data, indexes, locate, bookmarks, data links.
#include <gtest/gtest.h>

#include "tests/platform/data/DataFixtures.h"

namespace {

using TStrings = std::vector<std::string>;

// Fixture for cursor tests: SetUp opens the head and lines data, then makes Clone a second cursor
// over Data.Body. Each test therefore starts with the clone showing the first head's lines L1, L2
// and L3.
class Cursor : public ::testing::Test {
 protected:
  void SetUp() override {
    Data.Open();
    Clone.SetName("BodyClone");
    // The clone is made after Data.Open(), so the very first assertion of a test can already read
    // the current head's lines through it.
    Clone.CloneCursor(&Data.Body, true);
  }

  // Appends and posts one line under the current head. MH001 copies the head's MB001, which ties
  // the line to that head. It is posted at once, so clones see it immediately.
  void AddLine(const char* key, int number) {
    Data.Body.Append();
    Data.Body.FieldByName("MH001")->SetAsString(Data.Main.FieldByName("MB001")->AsString());
    Data.Body.FieldByName("MH002")->SetAsString(key);
    Data.Body.FieldByName("MH003")->SetAsInteger(number);
    Data.Body.Post();
  }

  THeadAndLines Data{3, 3};
  TClientDataSet Clone;
};

// Posts through Body show in the clone as soon as they happen: an append, an edit and a delete. A
// record still in Body's edit buffer is not counted.
TEST_F(Cursor, CloneSeesPostsAtOnceButNotTheUnpostedBuffer) {
  EXPECT_EQ(Column(Clone, "MH002"), (TStrings{"L1", "L2", "L3"}));
  Data.Main.Edit();
  Data.Body.Append();
  Data.Body.FieldByName("MH002")->SetAsString("L4");
  EXPECT_EQ(Clone.RecordCount(), 3) << "the unposted line is not there";
  // A000 is the current head's key, so the posted line belongs to the head the clone is showing.
  Data.Body.FieldByName("MH001")->SetAsString("A000");
  Data.Body.Post();
  EXPECT_EQ(Column(Clone, "MH002"), (TStrings{"L1", "L2", "L3", "L4"}));
  Data.Body.First();
  Data.Body.Edit();
  Data.Body.FieldByName("MH004")->SetAsString("Y");
  Data.Body.Post();
  Data.Body.Next();
  // After the Next, Body is on L2, so L2 is the line removed, leaving L1, L3 and L4.
  Data.Body.Delete();
  Clone.First();
  EXPECT_EQ(Clone.FieldByName("MH004")->AsString(), "Y");
  EXPECT_EQ(Column(Clone, "MH002"), (TStrings{"L1", "L3", "L4"}));
  // The 3 is the appended L4, the edit of L1 and the delete of L2, all counted on Main.
  EXPECT_EQ(Data.Main.ChangeCount(), 3) << "one change log for both cursors";
}

// The recorder watches Body and a data source on it. Body is first moved to its last line and the
// log is cleared, so only events caused by walking the clone could appear.
TEST_F(Cursor, WalkingTheCloneMovesNothingElseAndFiresNoEvents) {
  TEventRecorder recorder;
  recorder.Watch(Data.Body);
  TDataSource source;
  source.SetName("dsBody1");
  source.SetDataSet(&Data.Body);
  recorder.WatchSource(source);
  Data.Body.Last();
  recorder.Log.clear();
  Clone.First();
  Clone.Next();
  Clone.Last();
  EXPECT_TRUE(recorder.Log.empty());
  EXPECT_EQ(Data.Body.RecNo(), 3);
  // Both cursors are on record 3 for separate reasons: Body from Last() before the walk, and Clone
  // from its own Last().
  EXPECT_EQ(Clone.RecNo(), 3);
}

// The clone's lines are scoped to whatever record the head is on, including an appended head that
// has not been posted.
TEST_F(Cursor, CloneFollowsTheHeadIncludingAHeadBeingInserted) {
  Data.Main.Next();
  EXPECT_EQ(Clone.FieldByName("MH001")->AsString(), "A001");
  Data.Main.Append();
  Data.Main.FieldByName("MB001")->SetAsString("NEW");
  // The unposted head NEW has no lines yet, so the clone is empty rather than still showing A001's
  // lines.
  EXPECT_EQ(Clone.RecordCount(), 0);
  // AddLine copies MB001 "NEW" into MH001, so the line lands under the inserted head.
  AddLine("0001", 1);
  EXPECT_EQ(Clone.RecordCount(), 1);
  Clone.Last();
  EXPECT_EQ(Clone.FieldByName("MH002")->AsString(), "0001");
}

TEST_F(Cursor, CloneHasItsOwnOrderAndBookmarksCompareAcrossCursors) {
  // The descending index exists only on the clone, so Body keeps L1, L2, L3 while the clone reads
  // L3, L2, L1.
  Clone.AddIndex("MH002", "MH002", ixDescending);
  Clone.SetIndexName("MH002");
  EXPECT_EQ(Column(Clone, "MH002"), (TStrings{"L3", "L2", "L1"}));
  EXPECT_EQ(Column(Data.Body, "MH002"), (TStrings{"L1", "L2", "L3"}));
  Data.Body.Last();
  Clone.First();
  // Body's Last() is L3, and the clone's First() in descending order is also L3, so both bookmarks
  // point at one record.
  EXPECT_EQ(Data.Body.GetBookmark(), Clone.GetBookmark()) << "the same line through both";
  Clone.Next();
  EXPECT_NE(Data.Body.GetBookmark(), Clone.GetBookmark());
  // Body's bookmark is on L3 and the clone's is on L2. The -1 puts L3 first, which matches the
  // clone's descending order.
  EXPECT_EQ(Clone.CompareBookmarks(Data.Body.GetBookmark(), Clone.GetBookmark()), -1);

  TClientDataSet same;
  // With these arguments the new clone takes over the source's index name and current record,
  // which the next two checks confirm.
  same.CloneCursor(&Clone, false, true);
  EXPECT_EQ(same.IndexName(), "MH002");
  EXPECT_EQ(same.FieldByName("MH002")->AsString(), "L2") << "starts on the source's record";
}

// Switching index keeps the current record. An edited key re-sorts that record, and a bad index
// name or field leaves the old order in place.
TEST_F(Cursor, DescendingIndexKeepsTheCurrentRecordAndFollowsEdits) {
  TClientDataSet& head = Data.Main;
  head.Next();  // A001
  head.AddIndex("QTY", "QTY", ixDescending);
  head.SetIndexName("QTY");
  // A001 stays current across the index switch. In descending order it sits between A002 and A000,
  // hence RecNo 2.
  EXPECT_EQ(head.FieldByName("MB001")->AsString(), "A001");
  EXPECT_EQ(head.RecNo(), 2);
  EXPECT_EQ(Column(head, "MB001"), (TStrings{"A002", "A001", "A000"}));
  // Naming the field replaces the named descending index with an ascending order on QTY.
  head.SetIndexFieldNames("QTY");
  EXPECT_EQ(Column(head, "MB001"), (TStrings{"A000", "A001", "A002"}));
  head.Edit();
  head.FieldByName("QTY")->SetAsInteger(10);
  head.Post();
  // A001's new QTY of 10 sorts after the other two heads, so the record follows its key to
  // position 3.
  EXPECT_EQ(head.RecNo(), 3) << "an edited key moves the record";
  // An empty field list goes back to insertion order, where A001 is again second.
  head.SetIndexFieldNames("");
  EXPECT_EQ(Column(head, "MB001"), (TStrings{"A000", "A001", "A002"}));
  EXPECT_EQ(head.RecNo(), 2);
  EXPECT_THROW(head.SetIndexName("none"), EDatabaseError);
  EXPECT_THROW(head.SetIndexFieldNames("NOFIELD"), EDatabaseError);
  EXPECT_EQ(head.IndexFieldNames(), "") << "a refused order leaves the old one";
}

// With no index active, Insert on A001 (record 2) puts MID at position 2 and pushes A001 to 3.
TEST_F(Cursor, InsertWithoutIndexLandsBeforeTheCurrentRecord) {
  Data.Main.Next();
  Data.Main.Insert();
  Data.Main.FieldByName("MB001")->SetAsString("MID");
  Data.Main.Post();
  EXPECT_EQ(Data.Main.RecNo(), 2);
  EXPECT_EQ(Column(Data.Main, "MB001"), (TStrings{"A000", "MID", "A001", "A002"}));
}

TEST_F(Cursor, LocateWithAndWithoutIndexesAndItsOptions) {
  TClientDataSet d;
  d.FieldDefs().Add("NCONDITION", ftString, 20);
  d.FieldDefs().Add("CREATOR", ftString, 10);
  d.FieldDefs().Add("N", ftInteger);
  // Index1 is defined here but only made active at the later SetIndexName. Every Locate case
  // therefore searches the rows in insertion order: N 0 to 3.
  d.IndexDefs().Add({"Index1", "NCONDITION;CREATOR", 0, "", ""});
  d.CreateDataSet();
  const char* rows[][2] = {{"beta", "u2"}, {"Alpha", "u1"}, {"alpha", "u2"}, {"gamma", "u1"}};
  int n = 0;
  for (auto& r : rows) {
    d.Append();
    d.FieldByName("NCONDITION")->SetAsString(r[0]);
    d.FieldByName("CREATOR")->SetAsString(r[1]);
    d.FieldByName("N")->SetAsInteger(n++);
    d.Post();
  }
  struct TCase {
    const char* Fields;
    Variant Values;
    TLocateOptions Options;
    // Rows by N: 0 beta/u2, 1 Alpha/u1, 2 alpha/u2, 3 gamma/u1. An exact "alpha" skips "Alpha" and
    // finds 2, while the case-insensitive "ALPHA" stops at 1.
    int Found;  // N of the record found, -1 for none
  };
  const TCase cases[] = {
      {"NCONDITION", Variant("alpha"), 0, 2},
      {"NCONDITION", Variant("ALPHA"), loCaseInsensitive, 1},
      {"NCONDITION", Variant("gam"), loPartialKey, 3},
      {"NCONDITION", Variant("gam"), 0, -1},
      {"NCONDITION;CREATOR", VarArrayOf({Variant("alpha"), Variant("u2")}), 0, 2},
      {"CREATOR;NCONDITION", VarArrayOf({Variant("u1"), Variant("gamma")}), 0, 3},
      {"N", Variant("2"), 0, 2},
      {"N", Variant("x"), 0, -1},
      {"NCONDITION", Variant::Null(), 0, -1},
  };
  // Each case starts from First(). Field lists may name the fields in any order, a text value is
  // matched against the integer N, and a Null or unconvertible value finds nothing instead of
  // throwing.
  for (const TCase& c : cases) {
    d.First();
    bool found = d.Locate(c.Fields, c.Values, c.Options);
    EXPECT_EQ(found, c.Found >= 0) << c.Fields << " " << VarToStr(c.Values);
    if (found) {
      EXPECT_EQ(d.FieldByName("N")->AsInteger(), c.Found) << c.Fields;
    }
  }
  d.SetIndexName("Index1");
  EXPECT_TRUE(d.FindKey({Variant("beta"), Variant("u2")}));
  EXPECT_EQ(d.FieldByName("N")->AsInteger(), 0);
  // In Index1 order "Alpha" sorts before "alpha", giving N 1, 2, 0, 3.
  EXPECT_EQ(Column(d, "N"), (TStrings{"1", "2", "0", "3"}));
  // An unknown field name throws instead of returning false.
  EXPECT_THROW(d.Locate("NOPE", Variant(1)), EDatabaseError);
}

TEST_F(Cursor, BookmarksSurviveOrderChangesAndRecordNumbersCanBeSet) {
  Data.Main.Last();
  // The bookmark is taken on the last head, A002.
  TBookmark last = Data.Main.GetBookmark();
  Data.Main.SetRecNo(1);
  EXPECT_EQ(Data.Main.FieldByName("MB001")->AsString(), "A000");
  // There are only 3 records, so 99 is out of range and the cursor stays on record 1.
  Data.Main.SetRecNo(99);
  EXPECT_EQ(Data.Main.RecNo(), 1) << "out of range is ignored";
  Data.Main.SetIndexFieldNames("MB002");
  // The bookmark still finds A002 after the order changes to MB002.
  Data.Main.GotoBookmark(last);
  EXPECT_EQ(Data.Main.FieldByName("MB001")->AsString(), "A002");
  Data.Main.Delete();
  // Once its record is deleted, the bookmark is reported invalid and GotoBookmark throws.
  EXPECT_FALSE(Data.Main.BookmarkValid(last));
  EXPECT_THROW(Data.Main.GotoBookmark(last), EDatabaseError);
}

TEST_F(Cursor, EmptyAndMovingPastTheEnds) {
  Data.Main.First();
  EXPECT_TRUE(Data.Main.Bof());
  Data.Main.Prior();
  EXPECT_TRUE(Data.Main.Bof());
  // From record 1 of 3, MoveBy can only go 2 steps. It returns the distance actually moved and
  // sets Eof.
  EXPECT_EQ(Data.Main.MoveBy(5), 2);
  EXPECT_TRUE(Data.Main.Eof());
  // A step back returns -1 and clears Eof.
  EXPECT_EQ(Data.Main.MoveBy(-1), -1);
  EXPECT_FALSE(Data.Main.Eof());
  for (int i = 0; i < 3; ++i) Data.Main.Delete();
  EXPECT_TRUE(Data.Main.IsEmpty());
  EXPECT_TRUE(Data.Main.Bof() && Data.Main.Eof());
  // On an empty dataset RecNo is -1, and deleting the heads has also emptied the lines.
  EXPECT_EQ(Data.Main.RecNo(), -1);
  EXPECT_EQ(Data.Body.RecordCount(), 0);
  EXPECT_THROW(Data.Main.Delete(), EDatabaseError);
  EXPECT_THROW(Data.Body.Append(), EDatabaseError) << "no head to hold the line";
  Data.Main.Edit();  // an empty dataset inserts instead
  EXPECT_EQ(Data.Main.State(), dsInsert);
}

// A control's link to one field.
struct TEditControl : TObject {
  TFieldDataLink Link;
  std::string Shown;
  std::string Typed;
  bool Focused = false;
  int Updates = 0;
  TEditControl() {
    Link.Control = this;
    Link.OnDataChange = MakeEvent<&TEditControl::Show>(this);
    Link.OnUpdateData = MakeEvent<&TEditControl::Write>(this);
    Link.OnFocusControl = MakeEvent<&TEditControl::Focus>(this);
  }
  void Show(TObject*) { Shown = Link.Field() ? Link.Field()->DisplayText() : "<none>"; }
  void Write(TObject*) {
    ++Updates;
    Link.Field()->SetText(Typed);
  }
  bool Focus(TObject*) { return Focused = true; }
  void Type(const std::string& text) {
    // Link.Edit() puts the dataset into edit. When it reports false, as for a read-only field,
    // nothing is typed or marked.
    if (!Link.Edit()) return;
    Typed = text;
    // Marks the link modified, so the coming Post first asks it to write Typed back through Write.
    Link.Modified();
  }
};

TEST_F(Cursor, FieldLinksFollowTheirFieldAndFlushBeforePost) {
  TDataSource source;
  source.SetDataSet(&Data.Main);
  TEditControl edit;
  edit.Link.SetFieldName("MB002");
  edit.Link.SetDataSource(&source);
  // The link resolves its field by name once it has a data source, and that attachment alone
  // refreshes Shown.
  EXPECT_EQ(edit.Link.Field(), Data.Main.FieldByName("MB002"));
  EXPECT_EQ(edit.Shown, "Item 0");
  Data.Main.Next();
  EXPECT_EQ(edit.Shown, "Item 1");
  edit.Type("typed");
  EXPECT_EQ(Data.Main.State(), dsEdit) << "the link put the dataset into edit";
  Data.Main.Post();
  // Post called Write exactly once before storing the record, which is how "typed" reached MB002.
  EXPECT_EQ(edit.Updates, 1);
  EXPECT_EQ(Data.Main.FieldByName("MB002")->AsString(), "typed");

  Data.Main.FieldByName("MB002")->SetReadOnly(true);
  edit.Type("refused");
  EXPECT_EQ(Data.Main.State(), dsBrowse) << "a read-only field cannot start an edit";
  // FocusControl on the field reaches the linked control through OnFocusControl.
  Data.Main.FieldByName("MB002")->FocusControl();
  EXPECT_TRUE(edit.Focused);

  Data.Main.Close();
  // Closing drops the link's field. Reopening resolves it again by name and shows the first head.
  EXPECT_EQ(edit.Link.Field(), nullptr);
  EXPECT_EQ(edit.Shown, "<none>");
  Data.Open();
  EXPECT_EQ(edit.Shown, "Item 0");
  source.SetDataSet(nullptr);
  EXPECT_FALSE(edit.Link.Active());
}

}  // namespace
