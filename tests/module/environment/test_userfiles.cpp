// The per-user settings file and the grid layout files, written and read for
// real below a temporary installation.
#include <gtest/gtest.h>

#include <filesystem>

#include "module/environment/GridLayouts.h"
#include "module/environment/UserDefINI.h"
#include "platform/data/ClientDataSet.h"
#include "platform/sys/SysErrors.h"
#include "tests/module/environment/InstallFixture.h"

namespace {

class UserDefIniTest : public InstallTest {
 protected:
  void SetUp() override {
    SetStandardRegistry();
    std::filesystem::create_directories(ClientPath());
  }
  std::string UserDef() const { return ClientPath() + "UserDef.ini"; }
};

TEST_F(UserDefIniTest, DocumentKeysWithEqualsSignsAndTheNewMarker) {
  TUserDefIni ini;
  EXPECT_EQ(ini.FFileName, UserDef());
  EXPECT_EQ(ini.ReadDefaultFormat("R", "A=B"), "<New>");
  ini.WriteDefaultFormat("R", "A=B", "格式一"_gb);
  EXPECT_NE(ReadTextFile(UserDef()).find("R_A$EQUAL$B=" + GB("格式一")), std::string::npos);
  EXPECT_EQ(ini.ReadDefaultFormat("R", "A=B"), "格式一"_gb);
  // The form writes the report name in upper case and reads it as it is.
  ini.WriteDefaultFormat("PURR01", "K", "F2");
  EXPECT_EQ(TUserDefIni().ReadDefaultFormat("purr01", "K"), "F2");
  // Keys are found as the file keeps them: trimmed.
  ini.WriteDefaultFormat(" T", "k ", "F3");
  EXPECT_EQ(ini.ReadDefaultFormat("T", "k"), "F3");
  for (const char* marker : {"<new>", "<New>", "<NEW>"}) {
    ini.WriteDefaultFormat("R", "A=B", "x");
    ini.WriteDefaultFormat("R", "A=B", marker);
    EXPECT_EQ(ini.ReadDefaultFormat("R", "A=B"), "<New>") << marker;
  }
  ini.DeleteDefaultFormat("PURR01", "K");
  EXPECT_EQ(ini.ReadDefaultFormat("PURR01", "K"), "<New>");  // the list follows the file
  EXPECT_EQ(TUserDefIni::EscapeEquals("a==b"), "a$EQUAL$$EQUAL$b");
}

TEST_F(UserDefIniTest, NoClientFolderMeansNoFile) {
  SetRegistry("ServerPath=" + ServerPath() + "\n");
  TUserDefIni ini;
  EXPECT_EQ(ini.FFileName, "");
  EXPECT_EQ(ini.ReadDefaultFormat("R", "K"), "<New>");
  EXPECT_THROW(ini.WriteDefaultFormat("R", "K", "F"), EIniFileException);
  EXPECT_THROW(ini.DeleteDefaultFormat("R", "K"), EIniFileException);
  EXPECT_FALSE(std::filesystem::exists("/UserDef.ini"));
}

class GridLayoutTest : public InstallTest {
 protected:
  void SetUp() override { SetStandardRegistry(); }
  // Text fields A and B, a float C and an integer D.
  static std::unique_ptr<TClientDataSet> MakeDataSet(const char* name = "cdsBody1") {
    auto data = std::make_unique<TClientDataSet>();
    data->SetName(name);
    data->FieldDefs().Add("A", ftString, 10);
    data->FieldDefs().Add("B", ftString, 10);
    data->FieldDefs().Add("C", ftFloat);
    data->FieldDefs().Add("D", ftInteger);
    data->CreateDataSet();
    return data;
  }
  std::string LayoutFile(const std::string& user = "DS") const {
    return ClientPath() + "c_Data/" + (user.empty() ? "" : user + "/") + "AMLM01C.ugs";
  }
};

TEST_F(GridLayoutTest, LayoutLines) {
  const struct {
    const char* Line;
    const char* Field;
    int Position, Width;
    const char* Format;
  } cases[] = {
      {"C=3", "C", 2, 10, "#.0"},                // no width: a bad line
      {"A=3;12", "A", 3, 12, ""},
      {"A=3;12;0.00", "A", 3, 12, ""},           // a text field has no format
      {"C=0;7;0.00", "C", 0, 7, "0.00"},
      {"C=1;7;   ", "C", 1, 7, "#.0"},           // blanks keep the format
      {"C=1;9;#,##0.00;(#,##0.00)", "C", 1, 9, "#,##0.00;(#,##0.00)"},
      {"D=-1;5", "D", 3, 10, ""},                // negative position
      {"D=1;-5", "D", 3, 10, ""},                // negative width
      {"D=x;5", "D", 3, 10, ""},
      {"D=", "D", 3, 10, ""},
      {"X=1;5", "D", 3, 10, ""},                 // no such field
  };
  for (const auto& c : cases) {
    auto data = MakeDataSet();
    data->FieldByName("C")->SetDisplayFormat("#.0");
    for (const char* name : {"A", "B", "C", "D"}) data->FieldByName(name)->SetDisplayWidth(10);
    WriteTextFile(LayoutFile(""), std::string("[cdsBody1]\r\n") + c.Line + "\r\n");
    LoadGridLayout("DS", "AMLM01C", data.get(), -1);
    TField* field = data->FieldByName(c.Field);
    EXPECT_EQ(field->Index(), c.Position) << c.Line;
    EXPECT_EQ(field->DisplayWidth(), c.Width) << c.Line;
    if (field->DataType() == ftFloat) {
      EXPECT_EQ(field->DisplayFormat(), c.Format) << c.Line;
    }
  }
}

TEST_F(GridLayoutTest, SavedIntoTheUserFolderAndLoadedBack) {
  auto data = MakeDataSet();
  data->FieldByName("D")->SetIndex(0);
  data->FieldByName("C")->SetDisplayFormat("#,##0.00");
  data->FieldByName("B")->SetDisplayWidth(12);
  SaveGridLayout("DS", "AMLM01C", data.get(), -1);
  EXPECT_EQ(ReadTextFile(LayoutFile()), "[cdsBody1]\r\nD=0;11;\r\nA=1;10\r\nB=2;12\r\nC=3;10;#,##0.00\r\n");
  // A body number names the section of a body dataset.
  SaveGridLayout("DS", "AMLM01C", data.get(), 2);
  EXPECT_NE(ReadTextFile(LayoutFile()).find("[cdsBody1_2]"), std::string::npos);

  auto fresh = MakeDataSet();
  LoadGridLayout("DS", "AMLM01C", fresh.get(), -1);
  EXPECT_EQ(fresh->Fields(0)->FieldName(), "D");
  EXPECT_EQ(fresh->FieldByName("B")->DisplayWidth(), 12);
  EXPECT_EQ(fresh->FieldByName("C")->DisplayFormat(), "#,##0.00");
  // Another user without a file of their own gets the common one.
  WriteTextFile(LayoutFile(""), "[cdsBody1]\r\nB=0;4\r\n");
  auto other = MakeDataSet();
  LoadGridLayout("XY", "AMLM01C", other.get(), -1);
  EXPECT_EQ(other->Fields(0)->FieldName(), "B");
  EXPECT_EQ(other->FieldByName("B")->DisplayWidth(), 4);
}

TEST_F(GridLayoutTest, TheConfiguredFolderWins) {
  WriteClientSettings("[Client Components]\nGridViewDataPath=" + Root() + "layouts\n");
  auto data = MakeDataSet();
  SaveGridLayout("", "AMLM01C", data.get(), -1);
  EXPECT_TRUE(std::filesystem::exists(Root() + "layouts/AMLM01C.ugs"));
}

TEST_F(GridLayoutTest, HostileNamesAndFailedWrites) {
  auto data = MakeDataSet();
  SaveGridLayout("DS", "AMLM01C", data.get(), -1);
  const std::string saved = ReadTextFile(LayoutFile());
  for (const std::string& bad : {std::string("../x"), std::string("a/b"), std::string("a\\b"), std::string("a\0b", 3)}) {
    EXPECT_THROW(SaveGridLayout(bad, "AMLM01C", data.get(), -1), EIniFileException);
    EXPECT_THROW(SaveGridLayout("DS", bad, data.get(), -1), EIniFileException);
    LoadGridLayout(bad, "AMLM01C", data.get(), -1);  // nothing read, nothing raised
  }
  EXPECT_FALSE(std::filesystem::exists(ClientPath() + "x.ugs"));
  // Garbage around a good line: the good line alone is applied.
  const char garbage[] = "\0\xFF[cdsBody1\r\n=;;\r\n[cdsBody1]\r\nA=\x01;\xFE\r\nA=2;3";
  WriteTextFile(LayoutFile("XY"), std::string(garbage, sizeof garbage - 1));
  auto other = MakeDataSet();
  LoadGridLayout("XY", "AMLM01C", other.get(), -1);
  EXPECT_EQ(other->FieldByName("A")->Index(), 2);
  EXPECT_EQ(other->FieldByName("A")->DisplayWidth(), 3);
  // A field name that cannot be a key fails the write before anything is
  // written: the old section stays whole.
  auto broken = std::make_unique<TClientDataSet>();
  broken->SetName("cdsBody1");
  broken->FieldDefs().Add("A", ftString, 10);
  broken->FieldDefs().Add("[B", ftString, 10);
  broken->CreateDataSet();
  broken->FieldByName("A")->SetDisplayWidth(33);
  EXPECT_THROW(SaveGridLayout("DS", "AMLM01C", broken.get(), -1), EIniFileException);
  EXPECT_EQ(ReadTextFile(LayoutFile()), saved);
  // No client folder: nothing to save into, nothing to load.
  SetRegistry("ServerPath=" + ServerPath() + "\n");
  EXPECT_EQ(GridLayoutFolder(), "");
  EXPECT_THROW(SaveGridLayout("DS", "AMLM01C", data.get(), -1), EIniFileException);
}

}  // namespace
