// The duplicate line-key check finds lines through an index over the lines'
// second cursor. Whatever happens to the lines through the data module's own
// cursor (a line inserted, edited, deleted, any of them cancelled, the
// head's edit cancelled, another head shown), the check must see the lines
// exactly as they now are.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "tests/module/data/DataModuleFixture.h"

namespace {

// Every helper works on cdsBody1, the lines reached through the data module's own cursor; MH003 is
// the column that holds a line's model.
class DuplicateLines : public DataModuleTest {
 protected:
  TField* Line(const char* name) { return Module->cdsBody1->FieldByName(name); }

  // The model is streamed into the failure message so a missing line is named. A failed Locate
  // ends only this helper, and the test goes on from the current line.
  void GoToLine(const char* model) {
    ASSERT_TRUE(Module->cdsBody1->Locate("MH003", Variant(AnsiString(model)))) << model;
  }
  // Sets the supplier, the model and the two flag columns MH004 and MH005 before posting, so an
  // appended line is complete when the check looks at it.
  void Post(const char* supplier, const char* model) {
    Line("MH002")->SetAsString(supplier);
    Line("MH003")->SetAsString(model);
    Line("MH004")->SetAsString("Y");
    Line("MH005")->SetAsString("N");
    Module->cdsBody1->Post();
  }
  // Whether typing model on the line holding "M-30" finds another line of
  // that model (the edit is cancelled afterwards).
  bool TypingFindsDuplicate(const char* model) {
    // The check runs on the M-30 line itself. With no change, typing "M-30" there finds nothing,
    // because the line being edited does not count against itself.
    GoToLine("M-30");
    Module->cdsBody1->Edit();
    Line("MH003")->SetAsString(model);
    const bool duplicate = Module->IsDuplicateLineKey(Line("MH003"), "MH003");
    // Cancelling restores the M-30 line, so each expectation in a case starts from the same lines.
    Module->cdsBody1->Cancel();
    return duplicate;
  }
};

TEST_F(DuplicateLines, TheCheckFollowsEveryChangeOfTheLines) {
  ConnectedModule();  // the item's lines hold the models M-30, M-31 and M-32
  Module->SetBodySequence(false);
  Owner.State = 1;
  struct TExpect {
    const char* Model;
    bool Duplicate;
  };
  const struct {
    const char* Name;
    std::function<void()> Change;
    std::vector<TExpect> Expected;
  } cases[] = {
      {"no change", [] {}, {{"M-31", true}, {"M-32", true}, {"M-30", false}, {"M-99", false}}},
      {"a line inserted", [&] { Module->cdsBody1->Append(); Post("V0001", "M-99"); }, {{"M-99", true}}},
      {"an insert cancelled",
       [&] {
         Module->cdsBody1->Append();
         Line("MH003")->SetAsString("M-99");
         Module->cdsBody1->Cancel();
       },
       {{"M-99", false}}},
      {"a line's model edited",
       [&] {
         GoToLine("M-31");
         Module->cdsBody1->Edit();
         Line("MH003")->SetAsString("M-98");
         Module->cdsBody1->Post();
       },
       {{"M-98", true}, {"M-31", false}}},
      {"an edit cancelled",
       [&] {
         GoToLine("M-31");
         Module->cdsBody1->Edit();
         Line("MH003")->SetAsString("M-98");
         Module->cdsBody1->Cancel();
       },
       {{"M-98", false}, {"M-31", true}}},
      {"a line deleted", [&] { GoToLine("M-31"); Module->cdsBody1->Delete(); }, {{"M-31", false}, {"M-32", true}}},
      {"an inserted line deleted again",
       [&] {
         Module->cdsBody1->Append();
         Post("V0001", "M-99");
         Module->cdsBody1->Delete();
       },
       {{"M-99", false}}},
      {"the head's edit cancelled after changes to its lines",
       [&] {
         Module->cdsBody1->Append();
         Post("V0001", "M-99");
         GoToLine("M-31");
         Module->cdsBody1->Edit();
         Line("MH003")->SetAsString("M-98");
         Module->cdsBody1->Post();
         GoToLine("M-32");
         Module->cdsBody1->Delete();
         // Cancelling the head discards the insert, the edit and the delete together, so M-31 and
         // M-32 are back and M-99 and M-98 are gone. Edit reopens the head, so the loop's checks
         // and its closing Cancel still find the head in edit.
         Module->cdsMain->Cancel();
         Module->cdsMain->Edit();
       },
       {{"M-99", false}, {"M-98", false}, {"M-31", true}, {"M-32", true}}},
      {"another head shown and this one again",
       [&] {
         // The connected item is DemoItemCode(3), the one whose lines hold M-30 to M-32. Its lines
         // must not leak into the check on item 2: typing M-31 there finds nothing, while M-20,
         // one of item 2's own lines, is found.
         Module->cdsMain->Cancel();
         ASSERT_TRUE(Module->cdsMain->Locate("MB001", Variant(AnsiString(DemoItemCode(2)))));
         ASSERT_TRUE(Module->cdsBody1->Locate("MH003", Variant(AnsiString("M-21"))));
         EXPECT_FALSE(Module->IsDuplicateLineKey(Line("MH003"), "MH003"));  // itself only
         Module->cdsBody1->Edit();
         Line("MH003")->SetAsString("M-20");
         EXPECT_TRUE(Module->IsDuplicateLineKey(Line("MH003"), "MH003"));
         Line("MH003")->SetAsString("M-31");
         EXPECT_FALSE(Module->IsDuplicateLineKey(Line("MH003"), "MH003"));
         Module->cdsBody1->Cancel();
         ASSERT_TRUE(Module->cdsMain->Locate("MB001", Variant(AnsiString(DemoItemCode(3)))));
         Module->cdsMain->Edit();
       },
       {{"M-31", true}, {"M-20", false}}},
  };
  // Each case opens the head and cancels it afterwards, so no change carries into the next case.
  // For example, the M-99 inserted in the second case is gone by the third.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Module->cdsMain->Edit();
    c.Change();
    for (const TExpect& e : c.Expected) EXPECT_EQ(TypingFindsDuplicate(e.Model), e.Duplicate) << e.Model;
    Module->cdsMain->Cancel();
  }
}

// M-30 and M-31 get an empty MH010 and M-32 gets a null one. A null then matches the empty texts
// both under the single-field key and under the key combined with MH001, which the lines share.
TEST_F(DuplicateLines, AnEmptyTextAndANullOneAreTheSameKey) {
  ConnectedModule();
  Owner.State = 1;
  Module->cdsMain->Edit();
  for (const char* model : {"M-30", "M-31"}) {
    GoToLine(model);
    Module->cdsBody1->Edit();
    Line("MH010")->SetAsString("");
    Module->cdsBody1->Post();
  }
  GoToLine("M-32");
  Module->cdsBody1->Edit();
  Line("MH010")->Clear();
  EXPECT_TRUE(Module->IsDuplicateLineKey(Line("MH010"), ""));
  EXPECT_TRUE(Module->IsDuplicateLineKey(Line("MH010"), "MH010+MH001"));
  // Combined with MH003, the key no longer matches, because the three lines differ in their
  // models.
  EXPECT_FALSE(Module->IsDuplicateLineKey(Line("MH010"), "MH010+MH003"));
  Line("MH010")->SetAsString("remark");
  EXPECT_FALSE(Module->IsDuplicateLineKey(Line("MH010"), ""));
  Module->cdsBody1->Cancel();
  Module->cdsMain->Cancel();
}

}  // namespace
