// The field handlers of the root data module on a real client dataset:
// display and storage forms in the five date layouts, masks, validation
// with its coded messages (answered through the real dialog), lookup on
// typing through the host's lookup window, and existence checks through the
// real validator.
#include <gtest/gtest.h>

#include "module/language/TranslatorU.h"
#include "platform/sys/CodePages.h"
#include "platform/sys/DateUtils.h"
#include "platform/sys/StrUtils.h"
#include "tests/module/data/DataModuleFixture.h"

namespace {

// Builds a standalone dataset, cdsTest, and hooks the module's handlers onto its fields, so each
// handler is exercised the way a form would call it.
class FieldConventions : public DataModuleTest {
 protected:
  void SetUp() override {
    DataModuleTest::SetUp();
    Data.SetName("cdsTest");
    for (const char* name : {"D", "T", "DAY", "MON", "MD", "YM", "Y", "SECT", "CODE"})
      Data.FieldDefs().Add(name, ftString, 17);
    Data.FieldDefs().Add("DD", ftDate);
    Data.FieldDefs().Add("SEC", ftInteger);
    Data.FieldDefs().Add("PCT", ftFloat);
    Data.CreateDataSet();
    Bind<&VudIvarida::DateFieldGetText, &VudIvarida::DateFieldSetText>("D");
    Bind<&VudIvarida::DateFieldGetText, &VudIvarida::DateFieldSetText>("DD");
    Bind<&VudIvarida::TimeFieldGetText, &VudIvarida::TimeFieldSetText>("T");
    Bind<&VudIvarida::MDFieldGetText, &VudIvarida::MDFieldSetText>("MD");
    Bind<&VudIvarida::YMFieldGetText, &VudIvarida::YMFieldSetText>("YM");
    Bind<&VudIvarida::YearFieldGetText, &VudIvarida::YearFieldSetText>("Y");
    Bind<&VudIvarida::SecondFldGetText, &VudIvarida::SecondFldSetText>("SEC");
    Bind<&VudIvarida::SecondFldGetText, &VudIvarida::SecondFldSetText>("SECT");
    Bind<&VudIvarida::PercentFieldGetText, &VudIvarida::PercentFieldSetText>("PCT");
    // DAY and MON get only a set-text handler, so their display is the stored text itself.
    F("DAY")->OnSetText = MakeEvent<&VudIvarida::DayFieldSetText>(static_cast<VudIvarida*>(Module));
    F("MON")->OnSetText = MakeEvent<&VudIvarida::MonthFieldSetText>(static_cast<VudIvarida*>(Module));
    Validate<&VudIvarida::DateFieldValidate>("D");
    Validate<&VudIvarida::TimeFieldValidate>("T");
    Validate<&VudIvarida::DayFieldValidate>("DAY");
    Validate<&VudIvarida::MonthFieldValidate>("MON");
    Validate<&VudIvarida::MDFieldValidate>("MD");
    Validate<&VudIvarida::YMFieldValidate>("YM");
    // Leaves the record in insert state. Validators act only while the record is being edited, and
    // ValidationActsOnlyWhileEditing relies on this.
    Data.Append();
  }
  void TearDown() override {
    // Clears any fixed clock so the year set by one test cannot reach the next one.
    SetClockOverride(std::nullopt);
    DataModuleTest::TearDown();
  }

  template <auto Get, auto Set>
  void Bind(const char* name) {
    F(name)->OnGetText = MakeEvent<Get>(static_cast<VudIvarida*>(Module));
    F(name)->OnSetText = MakeEvent<Set>(static_cast<VudIvarida*>(Module));
  }
  template <auto Check>
  void Validate(const char* name) {
    F(name)->OnValidate = MakeEvent<Check>(static_cast<VudIvarida*>(Module));
  }
  TField* F(const char* name) { return Data.FieldByName(name); }
  void Layout(int layout, const char* separator = "/") {
    Module->DateFormat = layout;
    Module->DateSeparator = separator;
  }
  // Typing text is refused with the coded message code; the old value stays.
  void ExpectStop(const char* field, const AnsiString& text, const std::string& code) {
    const AnsiString before = F(field)->AsString();
    ExpectBox();
    EXPECT_THROW(F(field)->SetText(text), EAbort) << field << " " << text;
    EXPECT_EQ(LastMessage(), code) << field << " " << text;
    EXPECT_EQ(F(field)->AsString(), before) << field << " " << text;
  }

  TClientDataSet Data;
};

TEST_F(FieldConventions, DatesShowAndStoreInTheFiveLayouts) {
  const struct {
    int Layout;
    const char* Typed;
    const char* Stored;
    const char* Shown;
  } cases[] = {
      {1, "2011/03/07", "20110307", "2011/03/07"}, {2, "03/07/2011", "20110307", "03/07/2011"},
      {3, "07/03/2011", "20110307", "07/03/2011"}, {4, "100/03/07", "20110307", "100/03/07"},
      {5, "100/03/07", "20110307", "100/03/07"},   {5, "1/03/07", "19120307", "001/03/07"},
      {4, "1/03/07", "19120307", "01/03/07"},      {1, "2011/3/7", "20110307", "2011/03/07"},
      {1, "0/0/0", "", ""},                        {1, "    /  /  ", "", ""},
      {1, " 2011 / 03 / 07 ", "20110307", "2011/03/07"},
  };
  for (const auto& c : cases) {
    Layout(c.Layout);
    F("D")->SetText(c.Typed);
    EXPECT_EQ(F("D")->AsString(), c.Stored) << c.Layout << " " << c.Typed;
    EXPECT_EQ(F("D")->DisplayText(), c.Shown) << c.Layout << " " << c.Typed;
  }
  // With an empty separator, eight plain digits are read as yyyymmdd.
  Layout(1, "");
  F("D")->SetText("20110307");
  EXPECT_EQ(F("D")->AsString(), "20110307");
  // A date half typed is refused, never cleared or guessed.
  Layout(1);
  // Each of these four texts is rejected with E000005, including the seven-digit run and the part
  // followed by a stray space.
  for (const char* half : {"2011/03", "2025/12/3 ", "2025/1 /03", "2025123"}) ExpectStop("D", half, "E000005");
}

TEST_F(FieldConventions, MasksFollowTheLayoutAndEndInSavedLiterals) {
  const struct {
    int Layout;
    const char* Date;
    const char* YearMonth;
    const char* Year;
  } cases[] = {{1, "9999/99/99;1; ", "9999/99;1; ", "9999;1; "}, {2, "99/99/9999;1; ", "99/9999;1; ", "9999;1; "},
               {3, "99/99/9999;1; ", "99/9999;1; ", "9999;1; "}, {4, "99/99/99;1; ", "99/99;1; ", "99;1; "},
               {5, "999/99/99;1; ", "999/99;1; ", "999;1; "}};
  for (const auto& c : cases) {
    Layout(c.Layout);
    EXPECT_EQ(Module->DateFieldEditMask(), c.Date);
    EXPECT_EQ(Module->YMFieldEditMask(), c.YearMonth);
    EXPECT_EQ(Module->YearFieldEditMask(), c.Year);
  }
  // Only the month-day mask takes the "-" separator. The time and duration masks keep ":" whatever
  // separator is set.
  Layout(1, "-");
  EXPECT_EQ(Module->MDFieldEditMask(), "99-99;1; ");
  EXPECT_EQ(Module->TimeFieldEditMask(), "99:99;1; ");
  EXPECT_EQ(Module->SecondFieldEditMask(), "9999:99:99;1; ");
  EXPECT_EQ(Module->PercentFieldEditMask(), "###.##%;1; ");
  // A count of decimals gives that many fixed zeros and 0 gives seven optional digits. 14 yields
  // eleven zeros, and -1 yields no format at all.
  EXPECT_EQ(VudIvarida::NumberFieldDisplayFormat(0), "#,##0.#######");
  EXPECT_EQ(VudIvarida::NumberFieldDisplayFormat(2), "#,##0.00");
  EXPECT_EQ(VudIvarida::NumberFieldDisplayFormat(14), "#,##0.00000000000");
  EXPECT_EQ(VudIvarida::NumberFieldDisplayFormat(-1), "");
}

TEST_F(FieldConventions, TheThirtiethOfFebruaryIsRefusedAsTextAndRunsOnAsADate) {
  Layout(1);
  F("D")->SetText("2011/03/01");
  // The text field refuses the impossible date, while the real date field DD rolls it over. In
  // 2011, February 30 is two days past February 28, so it becomes March 2.
  ExpectStop("D", "2011/2/30", "E000005");
  F("DD")->SetText("2011/2/30");
  EXPECT_EQ(F("DD")->AsDateTime(), EncodeDate(2011, 3, 2));
  F("DD")->SetText("2011/x/30");
  EXPECT_TRUE(F("DD")->IsNull());
  // The bounds 17530101 and 99991231 and an empty value are all accepted when stored directly.
  // Typing 1752/12/31, one day before the lower bound, is refused.
  for (const char* stored : {"17530101", "99991231", ""}) EXPECT_NO_THROW(F("D")->SetAsString(stored)) << stored;
  ExpectStop("D", "1752/12/31", "E000005");
}

TEST_F(FieldConventions, ValidationActsOnlyWhileEditing) {
  F("D")->SetText("2011/03/07");
  Data.Post();
  // After Post the record is no longer being edited, so calling the validators directly must show
  // no dialog.
  Module->DateFieldValidate(F("D"));
  Module->YMFieldValidate(F("D"));
  Module->TimeFieldValidate(F("D"));
  EXPECT_EQ(Tester.Shown().size(), 0u);
}

TEST_F(FieldConventions, MonthDaysAreCheckedAgainstTheLocalYear) {
  Layout(3, "-");
  // Month-days store as mmdd. Layout 3 reads the day first, so "07-03" is March 7, while layout 1
  // shows it month first.
  F("MD")->SetText("07-03");
  EXPECT_EQ(F("MD")->AsString(), "0307");
  EXPECT_EQ(F("MD")->DisplayText(), "07-03");
  Layout(1, "-");
  EXPECT_EQ(F("MD")->DisplayText(), "03-07");
  F("MD")->SetText("  -  ");
  EXPECT_EQ(F("MD")->AsString(), "");
  // Whether February 29 is allowed depends on the current year: 2024 is a leap year and 2023 is
  // not, so the clock is fixed for each check.
  SetClockOverride(EncodeDate(2024, 6, 1));
  F("MD")->SetText("02-29");
  EXPECT_EQ(F("MD")->AsString(), "0229");
  // Resets the value so that ExpectStop can compare against a known "0307" once the 2023 check is
  // refused.
  F("MD")->SetText("03-07");
  SetClockOverride(EncodeDate(2023, 6, 1));
  ExpectStop("MD", "02-29", "E000005");
}

TEST_F(FieldConventions, YearMonthsReportTheYearBeforeTheMonth) {
  Layout(1);
  F("YM")->SetText("2011/3");
  EXPECT_EQ(F("YM")->AsString(), "201103");
  EXPECT_EQ(F("YM")->DisplayText(), "2011/03");
  Layout(4);
  EXPECT_EQ(F("YM")->DisplayText(), "100/03");
  // In layout 4, 99 counts from 1911, which gives 2010.
  F("YM")->SetText("99/12");
  EXPECT_EQ(F("YM")->AsString(), "201012");
  Layout(1);
  F("YM")->SetText("2011");  // no month: empty
  EXPECT_EQ(F("YM")->AsString(), "");
  const struct {
    const char* Stored;
    const char* Code;
  } refused[] = {{"2011", "E200820"}, {"201113", "E100002"}, {"175212", "E200820"}, {"201100", "E100002"}};
  for (const auto& r : refused) {
    ExpectBox();
    EXPECT_THROW(F("YM")->SetAsString(r.Stored), EAbort) << r.Stored;
    EXPECT_EQ(LastMessage(), r.Code) << r.Stored;
  }
  EXPECT_THROW(F("YM")->SetAsString("20x103"), EConvertError);
}

TEST_F(FieldConventions, EmptyYearsStoreTheFirstYearOfTheirLayout) {
  const struct {
    int Layout;
    const char* Typed;
    const char* Stored;
    const char* Shown;
  } cases[] = {{1, "", "0000", "0000"},      {2, "", "0000", "0000"},     {4, "", "1911", "0"},
               {5, "", "1911", "000"},        {1, "2011", "2011", "2011"}, {4, "100", "2011", "100"},
               {5, "99", "2010", "099"},      {7, "2011", "", ""}};
  for (const auto& c : cases) {
    Layout(c.Layout);
    F("Y")->SetText(c.Typed);
    EXPECT_EQ(F("Y")->AsString(), c.Stored) << c.Layout << " '" << c.Typed << "'";
    EXPECT_EQ(F("Y")->DisplayText(), c.Shown) << c.Layout << " '" << c.Typed << "'";
  }
  Layout(1);
  F("Y")->SetAsString("2011");
  EXPECT_EQ(F("Y")->DisplayText(), "2011");
}

TEST_F(FieldConventions, DurationsStoreSecondsAndRefuseSixtyMinutes) {
  for (const char* field : {"SEC", "SECT"}) {
    // Durations are hhhh:mm:ss stored as seconds: one hour and thirty minutes is 3600 + 1800 =
    // 5400. The integer field and the text field behave alike.
    F(field)->SetText("0001:30:00");
    EXPECT_EQ(F(field)->AsString(), "5400") << field;
    EXPECT_EQ(F(field)->DisplayText(), "0001:30:00") << field;
    F(field)->SetText("0");
    EXPECT_EQ(F(field)->DisplayText(), "0000:00:00") << field;
    ExpectStop(field, "0001:60:00", "E100187");
    ExpectStop(field, "-1:00:00", "E100187");
  }
  // A typed negative is refused, yet a negative stored directly is shown with a leading minus: -90
  // seconds is "-0000:01:30".
  F("SEC")->SetAsInteger(-90);
  EXPECT_EQ(F("SEC")->DisplayText(), "-0000:01:30");
}

TEST_F(FieldConventions, TimesDaysMonthsAndPercentages) {
  F("T")->SetText("09:30");
  EXPECT_EQ(F("T")->AsString(), "0930");
  EXPECT_EQ(F("T")->DisplayText(), "09:30");
  F("T")->SetText("  :  ");
  EXPECT_EQ(F("T")->AsString(), "");
  ExpectStop("T", "24:00", "E100187");
  // Strict digits: a letter is the platform's conversion error, not a time.
  EXPECT_THROW(F("T")->SetAsString("0a30"), EConvertError);
  F("DAY")->SetText(" 7 ");
  EXPECT_EQ(F("DAY")->AsString(), "07");
  ExpectStop("DAY", "32", "E000005");
  ExpectStop("MON", "13", "E100002");
  EXPECT_THROW(F("MON")->SetText("x"), EConvertError);
  // Spaces inside the typed percentage are dropped and the value is divided by 100. A text that
  // cannot be read stores 0.
  F("PCT")->SetText("15 .  %");
  EXPECT_DOUBLE_EQ(F("PCT")->AsFloat(), 0.15);
  EXPECT_EQ(F("PCT")->DisplayText(), "15.00%");
  F("PCT")->SetText("abc.de%");
  EXPECT_DOUBLE_EQ(F("PCT")->AsFloat(), 0);
}

TEST_F(FieldConventions, AuditDateTimesShowDateAndTime) {
  F("D")->OnGetText = MakeEvent<&VudIvarida::DateTimeFieldGetText>(static_cast<VudIvarida*>(Module));
  F("D")->OnSetText.Clear();
  F("D")->OnValidate.Clear();
  Layout(1);
  // A 17-digit stamp splits into date, time and milliseconds, with ':' before the milliseconds. A
  // date alone shows a zero time, and the year follows the layout, so 2011 is 100 in layout 4.
  F("D")->SetAsString("20110307093015123");
  EXPECT_EQ(F("D")->DisplayText(), "2011/03/07 09:30:15:123");
  Layout(4);
  F("D")->SetAsString("20110307");
  EXPECT_EQ(F("D")->DisplayText(), "100/03/07 00:00:00:000");
}

TEST_F(FieldConventions, SupplierCodesFollowSys055) {
  F2->Record("F2GetData", [](TVariantArgs) { return VarArrayOf({VarArrayOf({"V0009", "Supplier 9"})}); });
  Owner.StoragePrefix = "<db>";
  const struct {
    const char* Param;
    const char* Stored;
    const char* TypeCode;  // "" when no lookup is sent
  } cases[] = {{"1", "<db>v9", ""}, {"2", "V0009", "62"}, {"0", "V0009", "61"}};
  // With SYS055 at "1" the typed code is stored as it stands, behind the storage prefix, and no
  // lookup is made. With "2" or "0" a lookup is sent with type code 62 or 61, and the first row of
  // its reply is stored.
  for (const auto& c : cases) {
    Broker->SetSystemParam("SYS055", c.Param);
    F2->Calls.clear();
    Module->ProviderFieldSetText(F("CODE"), "v9", "61");
    EXPECT_EQ(F("CODE")->AsString(), c.Stored) << c.Param;
    if (*c.TypeCode == 0) {
      EXPECT_TRUE(F2->Calls.empty()) << c.Param;
      continue;
    }
    const Variant& request = F2->LastArgs["F2GetData"].at(0);
    EXPECT_EQ(VarToStr(request[0]), "PURMA");
    EXPECT_EQ(VarToStr(request[1]), c.TypeCode);
    EXPECT_EQ(VarToStr(request[2][0]), "<db>v9");
    EXPECT_FALSE(request[3].AsBoolean());
    EXPECT_TRUE(request[9].AsBoolean());
  }
  // When the lookup finds nothing, the prefixed typed text stays. An empty typed text stores the
  // prefix alone.
  F2->Record("F2GetData", [](TVariantArgs) { return Variant(); });
  Module->ProviderFieldSetText(F("CODE"), "v9", "61");
  EXPECT_EQ(F("CODE")->AsString(), "<db>v9");
  Module->ProviderFieldSetText(F("CODE"), "", "61");
  EXPECT_EQ(F("CODE")->AsString(), "<db>");
  Broker->SetSystemParam("SYS053", "5");
  // With SYS053 at "5", the bar code "123" leaves the field's value as it was.
  Module->BarCodeFieldSetText(F("CODE"), "123");
  EXPECT_EQ(F("CODE")->AsString(), "<db>");
}

TEST_F(FieldConventions, CodeChecksAskTheValidator) {
  F("CODE")->SetAsString(DemoSupplierCode(1));
  Variant row;
  // A found row is an array whose element 0 equals its own high bound, at least 13. A code that is
  // not found leaves element 0 at 0.
  EXPECT_TRUE(Module->GetCodeRow(F("CODE"), "PURMA", Variant(), "01", row));
  ASSERT_TRUE(row.IsArray());
  EXPECT_GE(row[0].AsInteger(), 13);
  EXPECT_EQ(VarArrayHighBound(row, 1), row[0].AsInteger());
  F("CODE")->SetAsString("NOSUCH");
  EXPECT_FALSE(Module->GetCodeRow(F("CODE"), "PURMA", Variant(), "01", row));
  EXPECT_EQ(row[0].AsInteger(), 0);
  ExpectBox();
  Variant values;
  // The "E" level refuses with E000001 and aborts. The "W" level shows W000004, and once the
  // dialog is answered it returns false instead of throwing. An empty code passes.
  EXPECT_THROW(Module->CheckCode(F("CODE"), "PURMA", "E", Variant(), "01", values), EAbort);
  EXPECT_EQ(LastMessage(), "E000001");
  Tester.AnswerModal(mrOk);
  EXPECT_FALSE(Module->CheckCode(F("CODE"), "PURMA", "W", Variant(), "01", values));
  EXPECT_EQ(LastMessage(), "W000004");
  F("CODE")->SetAsString("");
  EXPECT_TRUE(Module->CheckCode(F("CODE"), "PURMA", "E", Variant(), "01", values));
}

TEST_F(FieldConventions, ATraditionalInterfaceStoresOnlyWhatTheUserChanged) {
  // Showing (GB to Big5) and storing (Big5 to GB) are no round trip: each of
  // these stored texts would come back changed from its own display.
  const TTranslator translator;
  Owner.Display = [&](const AnsiString& Text) { return translator.GBtoBIG5(Text); };
  Owner.Storage = [&](const AnsiString& Text) { return translator.BIG5toGB(Text); };
  Owner.CodePage = "950";
  TField* text = F("CODE");
  text->OnGetText = MakeEvent<&VudIvarida::DOGetText>(static_cast<VudIvarida*>(Module));
  text->OnSetText = MakeEvent<&VudIvarida::DOSetText>(static_cast<VudIvarida*>(Module));
  auto big5 = [](const char* Utf8) { return WideToAnsi(Utf8ToWide(Utf8), 950); };
  const struct {
    const char* Stored;
    std::function<AnsiString(const AnsiString&)> Edit;  // of the shown text
    const char* Expected;
  } cases[] = {
      {"乾燥剂", [](const AnsiString& Shown) { return Shown; }, "乾燥剂"},
      {"於是", [](const AnsiString& Shown) { return Shown; }, "於是"},
      {"瞭解", [&](const AnsiString& Shown) { return Shown + big5("了"); }, "瞭解了"},
      {"乾燥剂", [&](const AnsiString&) { return big5("乾燥劑") + "A"; }, "乾燥剂A"},
      {"A乾B", [&](const AnsiString&) { return "A" + big5("濕") + "B"; }, "A湿B"},
      {"乾燥剂", [](const AnsiString&) { return AnsiString(); }, ""},
  };
  Data.Append();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Stored);
    text->SetAsString(GB(c.Stored));
    // Guards each case: the text shown must not convert back to the stored text, otherwise the
    // case would prove nothing.
    ASSERT_NE(GB(c.Stored), translator.BIG5toGB(text->Text())) << "not a case of a lost round trip";
    // An unchanged display keeps the stored text, and an appended character keeps the untouched
    // prefix as stored. A text replaced entirely is converted to GB, and an emptied one clears the
    // field.
    text->SetText(c.Edit(text->Text()));
    EXPECT_EQ(GB(c.Expected), text->AsString());
  }
  Data.Cancel();
}

TEST_F(FieldConventions, TextConversionIsAttachedOnlyWhereNoHandlerIs) {
  TClientDataSet* d = Module->cdsSaveCondition;
  d->AddField(ftString, "NCONDITION", 20);
  d->AddField(ftString, "CREATOR", 10)->OnGetText = MakeEvent<&VudIvarida::DateFieldGetText>(static_cast<VudIvarida*>(Module));
  d->AddField(ftInteger, "ActivePage");
  Owner.StoragePrefix = "<db>";
  // Only the string field without handlers gets both conversion handlers. CREATOR keeps its own
  // get-text handler, and the integer field gets none.
  Module->AttachTextConversion();
  EXPECT_TRUE(d->FieldByName("NCONDITION")->OnSetText.Assigned());
  EXPECT_TRUE(d->FieldByName("NCONDITION")->OnGetText.Assigned());
  EXPECT_EQ(d->FieldByName("CREATOR")->OnGetText,
            MakeEvent<&VudIvarida::DateFieldGetText>(static_cast<VudIvarida*>(Module)));
  EXPECT_FALSE(d->FieldByName("ActivePage")->OnSetText.Assigned());
}

}  // namespace
