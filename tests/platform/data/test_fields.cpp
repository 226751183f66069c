// Fields: the write order the validate handlers rely on, typed and text
// access, formats, masks and byte-exact texts.
#include <gtest/gtest.h>

#include "platform/data/FieldFormat.h"
#include "platform/sys/CodePages.h"
#include "tests/platform/data/DataFixtures.h"

namespace {

// A local dataset with one field of each kind the tests need.
class Fields : public ::testing::Test {
 protected:
  // Code page 936 makes the double-byte truncation and "_gb" literals below work. Append leaves D
  // in insert, so the tests can write fields straight away.
  void SetUp() override {
    SetSystemCodePage(936);
    D.SetName("cdsTest");
    D.FieldDefs().Add("S", ftString, 10);
    D.FieldDefs().Add("I", ftInteger);
    D.FieldDefs().Add("SI", ftSmallint);
    D.FieldDefs().Add("F", ftFloat);
    D.FieldDefs().Add("C", ftCurrency);
    D.FieldDefs().Add("B", ftBoolean);
    D.FieldDefs().Add("D", ftDate);
    D.FieldDefs().Add("M", ftMemo);
    D.FieldDefs().Add("W", ftWideString, 4);
    D.CreateDataSet();
    D.Append();
  }
  TField* F(const char* name) { return D.FieldByName(name); }

  TClientDataSet D;
};

// Handler object for field events that records what each handler saw. It can refuse the write, or
// write another, read-only field from inside validation.
struct TWriteLog {
  std::vector<std::string> Log;
  TField* Other = nullptr;
  bool Refuse = false;
  void Validate(TField* f) {
    // The logged value is the new one, so validation sees the value being written before it is
    // kept.
    Log.push_back("validate " + f->FieldName() + " sees " + f->AsString());
    if (Refuse) Abort();
    if (Other) {
      // Lifts read-only only for this write and restores it afterwards.
      Other->SetReadOnly(false);
      Other->SetAsString("set by validate");
      Other->SetReadOnly(true);
    }
  }
  void Change(TField* f) { Log.push_back("change " + f->FieldName()); }
  void Rewrite(TField* f) {
    Log.push_back("validate " + f->AsString());
    f->SetAsString(f->AsString() + "!");  // its own field again: no second validation
  }
};

TEST_F(Fields, ProgrammaticWritesValidateWithTheNewValueVisibleThenChange) {
  TWriteLog log;
  F("S")->OnValidate = MakeEvent<&TWriteLog::Validate>(&log);
  F("S")->OnChange = MakeEvent<&TWriteLog::Change>(&log);
  F("S")->SetAsString("abc");
  EXPECT_EQ(log.Log, (std::vector<std::string>{"validate S sees abc", "change S"}));
  EXPECT_TRUE(D.Modified());

  log.Log.clear();
  log.Refuse = true;
  EXPECT_THROW(F("S")->SetAsString("refused"), EAbort);
  // Refusing also skips OnChange: the log holds only the validate line.
  EXPECT_EQ(F("S")->AsString(), "abc") << "a refused value is rolled back";
  EXPECT_EQ(log.Log, (std::vector<std::string>{"validate S sees refused"})) << "no change event";
}

TEST_F(Fields, ValidateMayWriteOtherFieldsAndItsOwnWithoutRecursion) {
  TWriteLog log;
  log.Other = F("M");
  F("M")->SetReadOnly(true);
  F("S")->OnValidate = MakeEvent<&TWriteLog::Validate>(&log);
  F("S")->SetAsString("x");
  EXPECT_EQ(F("M")->AsString(), "set by validate");
  EXPECT_TRUE(F("M")->ReadOnly());

  TWriteLog self;
  F("S")->OnValidate = MakeEvent<&TWriteLog::Rewrite>(&self);
  F("S")->SetAsString("y");
  // "y" became "y!" and the log has one entry, so the handler's own write did not validate again.
  EXPECT_EQ(F("S")->AsString(), "y!");
  EXPECT_EQ(self.Log.size(), 1u);
}

TEST_F(Fields, ReadOnlyRefusesEveryWriteAndStateIsChecked) {
  F("I")->SetReadOnly(true);
  EXPECT_THROW(F("I")->SetAsInteger(1), EDatabaseError);
  EXPECT_THROW(F("I")->SetText("1"), EDatabaseError);
  // Cancel drops the appended record, leaving the dataset out of edit, so even a writable field
  // refuses.
  D.Cancel();
  EXPECT_THROW(F("S")->SetAsString("browse"), EDatabaseError);
}

TEST_F(Fields, TextGoesThroughHandlersButAsStringDoesNot) {
  struct THandlers {
    int SetCalls = 0;
    void GetText(TField* f, AnsiString& text, bool display) {
      text = (display ? "display:" : "edit:") + f->AsString();
    }
    void SetText(TField* f, const AnsiString& text) {
      ++SetCalls;
      f->SetAsString("[" + text + "]");  // AsString must not come back here
    }
  } h;
  F("S")->OnGetText = MakeEvent<&THandlers::GetText>(&h);
  F("S")->OnSetText = MakeEvent<&THandlers::SetText>(&h);
  F("S")->SetText("ab");
  EXPECT_EQ(h.SetCalls, 1);
  EXPECT_EQ(F("S")->AsString(), "[ab]");
  // Text asks the handler with display false and DisplayText with display true, giving the two
  // prefixes.
  EXPECT_EQ(F("S")->Text(), "edit:[ab]");
  EXPECT_EQ(F("S")->DisplayText(), "display:[ab]");
}

TEST_F(Fields, TextIsParsedByTypeWhenNoHandlerIsAssigned) {
  struct TCase {
    const char* Field;
    const char* Text;
    const char* Stored;  // nullptr: the text is refused with a conversion error
  };
  // Surrounding spaces are trimmed from numbers, an empty text stores null, 40000 is out of range
  // for a small integer, a comma is not a decimal point, "n" reads as False, and February 30 is
  // refused.
  const TCase cases[] = {
      {"I", " 42 ", "42"},      {"I", "4x", nullptr},       {"I", "", ""},
      {"SI", "40000", nullptr}, {"F", "2.5", "2.5"},         {"F", "2,5", nullptr},
      {"C", "1.25", "1.25"},    {"B", "True", "True"},       {"B", "n", "False"},
      {"B", "maybe", nullptr},  {"D", "2011/03/07", "2011/03/07"},
      {"D", "2011-02-30", nullptr}, {"S", "  keep  ", "  keep  "},
  };
  for (const TCase& c : cases) {
    TField* f = F(c.Field);
    // Each case starts from null, so a refused text must leave the field null.
    f->Clear();
    if (c.Stored) {
      f->SetText(c.Text);
      EXPECT_EQ(f->AsString(), c.Stored) << c.Field << " <- '" << c.Text << "'";
      EXPECT_EQ(f->IsNull(), std::string(c.Stored).empty()) << c.Field;
    } else {
      EXPECT_THROW(f->SetText(c.Text), EConvertError) << c.Field << " <- '" << c.Text << "'";
      EXPECT_TRUE(f->IsNull()) << "a refused text leaves the field as it was";
    }
  }
}

TEST_F(Fields, FormatsShapeDisplayAndEditTexts) {
  F("F")->SetAsFloat(1234.5);
  EXPECT_EQ(F("F")->Text(), "1234.5");
  F("F")->SetDisplayFormat("#,##0.00");
  F("F")->SetEditFormat("##0.###");
  EXPECT_EQ(F("F")->DisplayText(), "1,234.50");
  // Text uses the edit format, which drops trailing zeros, while DisplayText uses the display
  // format with grouping.
  EXPECT_EQ(F("F")->Text(), "1234.5");
  F("D")->SetAsDateTime(40609);  // 2011-03-07
  F("D")->SetDisplayFormat("dd.mm.yyyy");
  EXPECT_EQ(F("D")->DisplayText(), "07.03.2011");
  EXPECT_EQ(F("D")->AsString(), "2011/03/07");
}

TEST(FieldFormat, FormatFloatCases) {
  struct TCase {
    const char* Format;
    double Value;
    const char* Text;
  };
  // A second section formats negatives without a sign. A third section is used when the rounded
  // value is zero, as 0.04 is with "0.0". Quoted text is copied as is, and an empty format gives
  // the plain number.
  const TCase cases[] = {
      {"0.00", 2.675, "2.68"},         {"#,##0.00", 1234567.891, "1,234,567.89"},
      {"##0.####", 3.1, "3.1"},        {"##0.", 3.6, "4"},
      {"#,##0", -1234.4, "-1,234"},    {"0000", 7, "0007"},
      {"#.##", 0.5, ".5"},             {"0.00;(0.00)", -3.14159, "(3.14)"},
      {"0.0;-0.0;zero", 0.04, "zero"}, {"\"$\"#,##0.00", 1000, "$1,000.00"},
      {"0.00", -0.001, "0.00"},        {"#,##0.#######", 0.1234567891, "0.1234568"},
      {"", 1.5, "1.5"},
  };
  for (const TCase& c : cases) EXPECT_EQ(FormatFloat(c.Format, c.Value), c.Text) << c.Format;
}

TEST_F(Fields, TextTruncatedToSizeNeverSplitsADoubleByteCharacter) {
  // 9 single bytes then a two-byte character: its lead byte is the 10th byte.
  AnsiString nine = "123456789";
  // "中文" is 4 bytes, so nine + chinese is 13 bytes against a size of 10.
  AnsiString chinese = "中文"_gb;  // two two-byte characters in code page 936
  F("S")->SetAsString(nine + chinese);
  // Byte 10 would be only the lead byte of 中, so the cut falls after byte 9.
  EXPECT_EQ(F("S")->AsString(), nine);
  F("S")->SetAsString("1234567890AB");
  EXPECT_EQ(F("S")->AsString(), "1234567890");
  F("S")->SetAsString("12345678" + chinese);
  // 8 bytes plus the whole two-byte 中 is exactly 10, so that character is kept.
  EXPECT_EQ(F("S")->AsString(), "12345678" + chinese.substr(0, 2));
  F("M")->SetAsString(AnsiString(300, 'm'));
  EXPECT_EQ(F("M")->AsString().size(), 300u) << "a memo is never cut";
  F("W")->SetAsWideString(u"abcdef");
  // The wide field's size of 4 counts characters: "abcdef" keeps "abcd".
  EXPECT_EQ(F("W")->AsWideString(), u"abcd");
}

TEST_F(Fields, MasksAreCheckedLenientlyWhenTheDatasetAsks) {
  F("S")->SetEditMask("99:99;1; ");
  F("S")->SetText("ab:cd");  // not asked to check
  D.SetValidateWithMask(true);
  struct TCase {
    const char* Text;
    bool Fits;
  };
  // Blank positions pass, which is the lenient part. A wrong or missing literal, or an extra
  // character, does not.
  for (const TCase& c : {TCase{"09:30", true}, TCase{"  :  ", true}, TCase{"9 :3 ", true},
                         TCase{"09-30", false}, TCase{"0930", false}, TCase{"09:301", false}}) {
    if (c.Fits)
      EXPECT_NO_THROW(F("S")->SetText(c.Text)) << c.Text;
    else
      EXPECT_THROW(F("S")->SetText(c.Text), EDatabaseError) << c.Text;
  }
  // With 0 in the second mask section, the text is checked without the mask's literals: bare
  // digits fit and the slashed date does not.
  EXPECT_TRUE(TextFitsMask("#999;0; ", "-12"));
  EXPECT_TRUE(TextFitsMask("9999/99/99;0;_", "20110307"));
  EXPECT_FALSE(TextFitsMask("9999/99/99;0;_", "2011/03/07"));
}

TEST_F(Fields, RequiredFieldsStopThePostAndMovingAFieldMovesItsColumn) {
  F("I")->SetRequired(true);
  // A required field left null stops the Post, and the dataset stays in insert.
  EXPECT_THROW(D.Post(), EDatabaseError);
  EXPECT_EQ(D.State(), dsInsert);
  F("I")->SetAsInteger(0);
  D.Post();
  EXPECT_EQ(D.RecordCount(), 1);

  // Moving M to index 0 shifts S to 1.
  F("M")->SetIndex(0);
  EXPECT_EQ(D.Fields(0)->FieldName(), "M");
  EXPECT_EQ(D.Fields(1)->FieldName(), "S");
  EXPECT_EQ(F("M")->Index(), 0);
  F("M")->SetDisplayWidth(30);
  EXPECT_EQ(F("M")->DisplayWidth(), 30);
  // S's default of 10 is its string size.
  EXPECT_EQ(F("S")->DisplayWidth(), 10) << "text width defaults to its size";
}

TEST_F(Fields, CalculatedFieldsAreComputedForEveryRecordShown) {
  TClientDataSet d;
  d.FieldDefs().Add("K", ftInteger);
  // A calculated field added before CreateDataSet. SetIndex(0) makes it the first column.
  TField* calc = d.AddField(ftString, "MultiSelected", 1, TFieldKind::fkCalculated);
  calc->SetReadOnly(true);
  calc->SetIndex(0);
  struct TSelection {
    std::vector<int> Selected;
    int Calls = 0;
    void Calc(TDataSet* ds) {
      ++Calls;
      int k = ds->FieldByName("K")->AsInteger();
      bool on = std::find(Selected.begin(), Selected.end(), k) != Selected.end();
      ds->FieldByName("MultiSelected")->SetAsString(on ? "Y" : "N");  // read-only, yet writable here
    }
  } selection;
  d.OnCalcFields = MakeEvent<&TSelection::Calc>(&selection);
  d.CreateDataSet();
  for (int k = 1; k <= 3; ++k) {
    d.Append();
    d.FieldByName("K")->SetAsInteger(k);
    d.Post();
  }
  EXPECT_EQ(d.Fields(0)->FieldName(), "MultiSelected");
  // The cursor is on the last appended record, K 3, which is not selected, so the value is "N".
  EXPECT_EQ(d.FieldByName("MultiSelected")->AsString(), "N");
  selection.Selected = {2};
  {
    // The scope shows the record with K 2 and recalculates it. The selection set just before
    // therefore gives "Y".
    TDataSet::TDisplayRecordScope row(d, 2);  // a repaint of row 2
    ASSERT_TRUE(row.Valid());
    EXPECT_EQ(d.FieldByName("K")->AsInteger(), 2);
    EXPECT_EQ(d.FieldByName("MultiSelected")->AsString(), "Y");
  }
  EXPECT_EQ(d.FieldByName("K")->AsInteger(), 3) << "the cursor did not move";
  // Outside OnCalcFields the read-only calculated field refuses writes.
  EXPECT_THROW(d.FieldByName("MultiSelected")->SetAsString("Y"), EDatabaseError);
}

}  // namespace

namespace {

TEST(PersistentFields, TakeTheColumnsMetadataOnceAndKeepWhatTheProgramSets) {
  THeadAndLines data;
  // Fields added before Open are persistent: they keep their identity and come first in Fields.
  TField* key = data.Main.AddField(ftString, "MB001");
  TField* calc = data.Main.AddField(ftInteger, "LINECOUNT", 0, TFieldKind::fkCalculated);
  data.Open();
  // Declared fields come first, in their order (the fixture declared qryBody).
  EXPECT_EQ(data.Main.Fields(1), key);
  EXPECT_EQ(data.Main.Fields(2), calc);
  // Size 20 and Required were not given to AddField; they come from the column's metadata on first
  // Open.
  EXPECT_EQ(key->Size(), 20);
  EXPECT_TRUE(key->Required());
  EXPECT_TRUE(data.Main.FieldByName("MB002") != nullptr) << "undeclared columns get fields of their own";
  key->SetRequired(false);  // a key the server numbers
  data.Main.Close();
  // The undeclared MB002 field exists only while the dataset is open.
  EXPECT_EQ(data.Main.FindField("MB002"), nullptr);
  data.Main.Open();
  // The second Open does not reapply the metadata, so the program's Required false stays.
  EXPECT_FALSE(key->Required());
  data.Main.Close();
  data.Main.AddField(ftString, "NOT_IN_PACKET");
  // A persistent field with no matching column makes Open throw, and the dataset stays closed.
  EXPECT_THROW(data.Main.Open(), EDatabaseError);
  EXPECT_FALSE(data.Main.Active());
}

}  // namespace
