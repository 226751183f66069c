// The approved-manufacturer data module on the in-process server over a
// fresh demo database: its fields, a new line's defaults, the approval
// switch, the supplier checks and duplicate lines.
#include <gtest/gtest.h>

#include "module/program/Amlm01CD.h"
#include "platform/sys/CodePages.h"
#include "platform/sys/DateUtils.h"
#include "platform/sys/StrUtils.h"
#include "tests/module/data/DataModuleFixture.h"

namespace {

class Amlm01Data : public DataModuleTest {
 protected:
  void SetUp() override {
    DataModuleTest::SetUp();
    // Every message shows its code, and its argument for the codes that
    // take one, so a test sees both (a stray argument fails the format).
    Host->Record("GetMessage", [](TVariantArgs a) {
      const std::string code = VarToStr(a[1]);
      const bool takesArgument = code == "000001" || code == "000002" || code == "000003";
      return Variant(Utf8ToWide(VarToStr(a[0]) + code + (takesArgument ? " %s" : "")));
    });
    Program = TDataModule::Create<TdmAmlm01>(Form);
    Program->SetBroker(Broker);
    Program->SetOwnerForm(&Owner);
    Program->LoadDateSettings();
  }
  void TearDown() override {
    Program->Free();
    DataModuleTest::TearDown();
  }

  // Connected on item 3 (three lines), the head in edit as under an editing
  // form, the lines without a line number.
  void Edit() {
    ASSERT_TRUE(Program->ConnectToServer());
    Program->RefreshServerToday();
    ASSERT_TRUE(Program->cdsMain->Locate("MB001", Variant(AnsiString(DemoItemCode(3)))));
    Program->SetBodySequence(false);
    Owner.State = 1;
    Program->cdsMain->Edit();
  }
  TField* Line(const char* name) { return Program->cdsBody1->FieldByName(name); }
  // A refused change: the box is answered; its text is "<type><code> <argument>".
  std::string Refused(const std::function<void()>& change) {
    ExpectBox();
    EXPECT_THROW(change(), EAbort);
    return Tester.Shown().empty() ? std::string() : std::string(Trim(Tester.Shown().back().Text));
  }
  void NewLine(const char* supplier, const char* model) {
    Program->cdsBody1->Append();
    Line("MH002")->SetAsString(supplier);
    Line("MH003")->SetAsString(model);
  }

  TdmAmlm01* Program = nullptr;
};

TEST_F(Amlm01Data, FieldsCarryTheirCaptionsWidthsAndEditors) {
  Edit();
  struct Case {
    TDataSet* DataSet;
    const char* Name;
    const char* Caption;
    int Size, Width;
    bool Visible;
  };
  const Case cases[] = {
      {Program->cdsMain, "MB001", "品号", 20, 20, true},       {Program->cdsMain, "MB002", "品名", 60, 30, true},
      {Program->cdsMain, "MB025", "属性", 1, 10, true},        {Program->cdsMain, "MA002C", "供应商简称", 20, 20, true},
      {Program->cdsMain, "UDF01", nullptr, 255, 20, false},    {Program->cdsMain, "CREATE_DATE", nullptr, 17, 23, false},
      {Program->cdsBody1, "MH002", "制造商", 10, 10, true},    {Program->cdsBody1, "MH004", "认可状态", 1, 1, true},
      {Program->cdsBody1, "MH007", "送样日期", 8, 10, true},   {Program->cdsBody1, "MH010", "备注", 255, 20, true},
      {Program->cdsBody1, "MH001", "品号", 20, 20, false},     {Program->cdsBody1, "FLAG", nullptr, 0, 0, false},
      {Program->cdsBody1, "UDF51", nullptr, 0, 0, false},
  };
  for (const Case& c : cases) {
    TField* f = c.DataSet->FieldByName(c.Name);
    if (c.Caption) {
      EXPECT_EQ(f->DisplayLabel(), operator""_gb(c.Caption, strlen(c.Caption))) << c.Name;
    }
    if (c.Width) {
      EXPECT_EQ(f->Size(), c.Size) << c.Name;
      EXPECT_EQ(f->DisplayWidth(), c.Width) << c.Name;
    }
    EXPECT_EQ(f->Visible(), c.Visible) << c.Name;
  }
  EXPECT_FALSE(Program->cdsMainqryBody->Visible());
  for (const char* box : {"MH004", "MH005"}) {
    const TFieldControlType* type = Program->cdsBody1->FindControlType(box);
    ASSERT_NE(type, nullptr) << box;
    EXPECT_EQ(type->Kind, "CheckBox");
    EXPECT_EQ(type->Parameters, "Y;N");
  }
  EXPECT_EQ(Program->cdsBody1->RecordCount(), DemoLineCount(3));
  // Dates are kept as digits and shown in the installation's layout.
  ASSERT_TRUE(Program->cdsBody1->Locate("MH003", Variant(AnsiString("M-30"))));
  EXPECT_EQ(Line("MH007")->AsString(), "20240105");
  EXPECT_NE(Line("MH007")->DisplayText(), "20240105");
  EXPECT_FALSE(Line("MH002C")->AsString().empty());
}

TEST_F(Amlm01Data, ANewLineIsApprovedNotMainAndDatedTodayAndTheApprovalSwitchDatesIt) {
  Edit();
  const AnsiString today = TdmAmlm01::LocalToday();
  EXPECT_EQ(today, FormatDateTime("yyyymmdd", Now()));
  Program->cdsBody1->Append();
  EXPECT_EQ(Line("MH001")->AsString(), DemoItemCode(3));
  EXPECT_EQ(Line("MH004")->AsString(), "Y");
  EXPECT_EQ(Line("MH005")->AsString(), "N");
  EXPECT_EQ(Line("MH007")->AsString(), today);
  EXPECT_EQ(Line("MH008")->AsString(), today);
  EXPECT_TRUE(Line("MH009")->AsString().empty());

  Line("MH005")->SetAsString("Y");
  Line("MH008")->SetAsString("20240101");
  Line("MH004")->SetAsString("N");
  EXPECT_EQ(Line("MH005")->AsString(), "N");
  EXPECT_TRUE(Line("MH005")->ReadOnly());
  EXPECT_EQ(Line("MH009")->AsString(), today);
  EXPECT_EQ(Line("MH008")->AsString(), "20240101");

  Line("MH004")->SetAsString("Y");
  EXPECT_FALSE(Line("MH005")->ReadOnly());
  EXPECT_EQ(Line("MH008")->AsString(), today);
  Line("MH005")->SetAsString("Y");
  EXPECT_EQ(Line("MH005")->AsString(), "Y");
}

TEST_F(Amlm01Data, ScrollingOntoAnUnapprovedLineWhileEditingLocksTheMainSource) {
  Edit();
  ASSERT_TRUE(Program->cdsBody1->Locate("MH003", Variant(AnsiString("M-32"))));
  EXPECT_EQ(Line("MH004")->AsString(), "N");
  EXPECT_TRUE(Line("MH005")->ReadOnly());
  ASSERT_TRUE(Program->cdsBody1->Locate("MH003", Variant(AnsiString("M-30"))));
  EXPECT_FALSE(Line("MH005")->ReadOnly());
}

TEST_F(Amlm01Data, TheSupplierMustExistAndBeApproved) {
  Edit();
  // The short name is read-only on the form; the program still fills it.
  Line("MH002C")->SetReadOnly(true);
  Program->cdsBody1->Append();
  Line("MH002")->SetAsString("V0001");
  EXPECT_EQ(Line("MH002C")->AsString(), "供应商001"_gb);
  struct Case {
    const char* Code;
    std::string Shown;
  };
  const Case refused[] = {
      {"ZZZ", "E000001 " + std::string("制造商")},
#if !VELMORA_OLDER_HOST
      {"V0003", "E200135"},
#endif
      {"V0007", "E100174"},
  };
  for (const Case& c : refused) {
    const std::string shown = Refused([&] { Line("MH002")->SetAsString(c.Code); });
    EXPECT_EQ(WideToUtf8(AnsiToWide(shown, 936)), c.Shown) << c.Code;
    EXPECT_EQ(Line("MH002")->AsString(), "V0001") << c.Code;
    EXPECT_EQ(Line("MH002C")->AsString(), "供应商001"_gb) << c.Code;
  }
  Line("MH002")->SetAsString("");
  EXPECT_TRUE(Line("MH002C")->AsString().empty());
}

// The validator's row is the supplier master's as the server defines it: a
// row too short to hold a status has none, and is never read past its end.
TEST_F(Amlm01Data, ASupplierRowOfAnyLengthIsReadOnlyWhereItHasValues) {
  auto* validator = new TTestService("Validator");
  Variant row;
  validator->Record("CheckValue", [&row](TVariantArgs a) {
    a[4].Deref() = row;
    return Variant(true);
  });
  Edit();
  Broker->FValidator = Variant(static_cast<TAutoObject*>(validator));
  Program->cdsBody1->Append();
  // A row of count values "v1", "v2", ..., the thirteenth being status.
  auto values = [](int count, const char* status) {
    Variant row = VarArrayCreate({0, count - 1});
    for (int i = 1; i <= count; ++i) row[i - 1] = Variant(i == 13 ? AnsiString(status) : "v" + std::to_string(i));
    return row;
  };
  struct Case {
    const char* Name;
    Variant Row;
    const char* ShortName;  // nullptr: refused
  } cases[] = {
      {"no values", values(0, ""), ""},
      {"the short name alone", values(1, ""), "v1"},
      {"twelve values, no status", values(12, ""), "v1"},
      {"thirteen values, approved", values(13, "1"), "v1"},
      {"blocked", values(13, "3"), nullptr},
      {"a longer row, blocked", values(20, "3"), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    row = c.Row;
    Line("MH002C")->SetAsString("before");
    if (!c.ShortName) {
      EXPECT_EQ(Refused([&] { Line("MH002")->SetAsString("V0001"); }), "E100174");
      EXPECT_EQ(Line("MH002C")->AsString(), "before");
      continue;
    }
    Line("MH002")->SetAsString("V0001");
    EXPECT_EQ(Line("MH002C")->AsString(), *c.ShortName ? AnsiString(c.ShortName) : AnsiString("before"));
    Line("MH002")->SetAsString("");
  }
}

#if VELMORA_OLDER_HOST
TEST_F(Amlm01Data, TheOlderHostWarnsOfASuspendedSupplierAndTakesIt) {
  Edit();
  Program->cdsBody1->Append();
  ExpectBox();
  Line("MH002")->SetAsString("V0003");
  ASSERT_FALSE(Tester.Shown().empty());
  EXPECT_EQ(Trim(Tester.Shown().back().Text), "W100053");
  EXPECT_EQ(Line("MH002")->AsString(), "V0003");
  EXPECT_EQ(Line("MH002C")->AsString(), "供应商003"_gb);
}
#endif

TEST_F(Amlm01Data, ASecondLineWithTheSameSupplierAndModelIsRefused) {
  Edit();
  // Item 3's first line: V0022, model M-30.
  NewLine("V0022", "M-99");
  Program->cdsBody1->Post();
  NewLine("V0022", "M-98");
  const std::string shown = Refused([&] { Line("MH003")->SetAsString("M-30"); });
  EXPECT_EQ(WideToUtf8(AnsiToWide(shown, 936)), "E000002 制造商+认可型号");
  EXPECT_EQ(Line("MH003")->AsString(), "M-98");
  Program->cdsBody1->Post();
  EXPECT_EQ(Program->cdsBody1->RecordCount(), DemoLineCount(3) + 2);

  // Changing the supplier alone makes a duplicate the model never saw: the
  // post refuses it, and the line stays being edited.
  ASSERT_TRUE(Program->cdsBody1->Locate("MH003", Variant(AnsiString("M-31"))));
  Program->cdsBody1->Edit();
  Line("MH003")->SetAsString("M-30");
  Program->cdsBody1->Post();
  Program->cdsBody1->Edit();
  Line("MH002")->SetAsString("V0022");
  EXPECT_EQ(Refused([&] { Program->cdsBody1->Post(); }).substr(0, 7), "E000002");
  EXPECT_EQ(Program->cdsBody1->State(), dsEdit);
  Line("MH003")->SetAsString("M-77");
  Program->cdsBody1->Post();
  // A line is never its own duplicate.
  Program->cdsBody1->Edit();
  Line("MH010")->SetAsString("kept");
  Program->cdsBody1->Post();
}

}  // namespace
