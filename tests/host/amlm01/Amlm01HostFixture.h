// The approved-manufacturer program run for real: the work center loads the
// shipped plug-in, signs in and opens the program, and the test works the
// program's window as a user does, through keys, clicks and the answers to
// its questions, over the demo database, which it then reads directly.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "host/WorkCenter.h"
#include "platform/data/DataSet.h"
#include "platform/data/Field.h"
#include "platform/sys/CodePages.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/UITesting.h"
#include "platform/ui/wwDBGrid.h"
#include "tests/host/DemoFolder.h"

// The demo of this test program: item A0000002 has three approved
// manufacturers (V0015 main source, V0028, and V0004, which the edits leave
// alone); every test starts from the same database.
class TAmlm01Demo : public TDemoFolder {
 public:
  static const TAmlm01Demo& Get() {
    static TAmlm01Demo demo;
    return demo;
  }
  void ResetDatabase() const {
    for (const char* suffix : {"-wal", "-shm"}) std::filesystem::remove(File("demo.db") + suffix);
    std::filesystem::copy_file(File("pristine.db"), File("demo.db"), std::filesystem::copy_options::overwrite_existing);
  }
  // The interface and database code pages of the client settings.
  void UseCodePages(unsigned ui, unsigned db) const {
    std::stringstream text;
    text << std::ifstream(File("VelmoraC.ini")).rdbuf();
    std::string settings = std::regex_replace(text.str(), std::regex("UICodePage=[0-9]+"), "UICodePage=" + std::to_string(ui));
    settings = std::regex_replace(settings, std::regex("DBCodePage=[0-9]+"), "DBCodePage=" + std::to_string(db));
    std::ofstream(File("VelmoraC.ini"), std::ios::trunc) << settings;
  }
  // The lines of an item, one "MH002|MH003|...|FLAG" row each, by supplier.
  std::vector<std::string> ItemLines(const std::string& item) const {
    return Rows("SELECT MH002, MH003, MH004, MH005, MH006, MH007, MH008, MH009, MH010, COMPANY, CREATOR, "
                "CREATE_DATE, MODIFIER, FLAG FROM INVMH WHERE MH001='" + item + "' ORDER BY MH002, MH003");
  }
  // Every line of the table, keys first.
  std::vector<std::string> AllLines() const {
    return Rows("SELECT * FROM INVMH ORDER BY MH001, MH002, MH003");
  }

 private:
  TAmlm01Demo() : TDemoFolder("tessel-amlm01", 40) {
    Exec("INSERT INTO INVMH (MH001, MH002, MH003, MH004, MH005, MH006, MH007, MH008, MH009, MH010, COMPANY, CREATOR, "
         "USR_GROUP, CREATE_DATE, FLAG) VALUES ('A0000002', 'V0004', 'M-22', 'Y', 'N', 'DOC000003', '20240201', "
         "'20240210', '', 'untouched', 'DEMO', 'QM', 'G01', '20240201120000000', 3)");
    std::filesystem::copy_file(File("demo.db"), File("pristine.db"), std::filesystem::copy_options::overwrite_existing);
  }
};

// One user's work center with the program open on one item.
class TProgramSession {
 public:
  TProgramSession(const std::string& user) {
    TWorkCenterOptions options;
    options.InstallFolder = TAmlm01Demo::Get().Folder();
    FCenter = std::make_unique<TWorkCenter>(options);
    SignedIn = FCenter->SignIn(user, "demo", "DEMO").empty();
  }

  // Opens the program from the menu in mode 0 on the items of condition.
  bool Open(const std::string& condition) {
    if (!SignedIn || FCenter->OpenProgram("AMLM01", 0, condition) != 0) return false;
    TUiTester::ProcessEvents();
    Form = FCenter->Programs().Running().back()->Form();
    if (!Form) return false;
    Grid = dynamic_cast<TwwDBGrid*>(Form->FindComponent("gdBody1"));
    auto* headGrid = dynamic_cast<TwwDBGrid*>(Form->FindComponent("gdHead"));
    Lines = Grid ? Grid->DataSet() : nullptr;
    Head = headGrid ? headGrid->DataSet() : nullptr;
    return Lines && Head;
  }

  // Opens the program on condition, starts editing with the edit button and
  // moves onto the line of supplier.
  bool EditLine(const std::string& condition, const std::string& supplier) {
    return Open(condition) && Click("btnEdit") && GoToLine(supplier);
  }

  // A toolbar button's click with the mouse, as long as the button is enabled.
  bool Click(const char* button) {
    auto* control = dynamic_cast<TToolButton*>(Form->FindComponent(button));
    if (!control || !control->Enabled()) return false;
    TUiTester::Click(control);
    TUiTester::ProcessEvents();
    return true;
  }

  // A key, wherever the user left the focus.
  void Press(Word key, TShiftState shift = {}) {
    TUiTester::Key(key, shift);
    TUiTester::ProcessEvents();
  }

  // Moves the grid's cursor onto the line of supplier with the arrow keys.
  bool GoToLine(const std::string& supplier) {
    Press(VK_HOME, {ssCtrl});
    for (int i = 0; i <= Lines->RecordCount(); ++i) {
      if (Text("MH002") == supplier) return true;
      Press(VK_DOWN);
    }
    return false;
  }

  // Moves the grid's cursor onto the column of field with the arrow keys.
  bool GoToColumn(const char* field) {
    for (int i = 0; i < Grid->ColumnCount(); ++i) Press(VK_LEFT);
    for (int i = 0; i < Grid->ColumnCount(); ++i) {
      if (Grid->SelectedField() && Grid->SelectedField()->FieldName() == field) return true;
      Press(VK_RIGHT);
    }
    return false;
  }

  // Types text (UTF-8) into the cell of field in the current line and
  // leaves the cell with Tab: the first character opens the cell's editor,
  // the others go to it.
  bool TypeInto(const char* field, const std::string& utf8) {
    if (!GoToColumn(field)) return false;
    TUiTester::Type(WideToAnsi(Utf8ToWide(utf8), Grid->TextCodePage()));
    Press(VK_TAB);
    return true;
  }

  // A field of the current line, as UTF-8.
  std::string Text(const char* field) const {
    TField* f = Lines->FindField(field);
    return f ? WideToUtf8(AnsiToWide(f->AsString())) : std::string();
  }

  bool Screenshot(const std::string& name) const {
    return TUiTester::SaveScreenshot(Form, AnsiString(SCREENSHOT_FOLDER) + "/" + name);
  }

  TWorkCenter& Center() { return *FCenter; }

  bool SignedIn = false;
  TForm* Form = nullptr;
  TwwDBGrid* Grid = nullptr;
  TDataSet* Lines = nullptr;
  TDataSet* Head = nullptr;

 private:
  std::unique_ptr<TWorkCenter> FCenter;
};

class Amlm01ThroughTheHost : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    StartTestApplication();
    TAmlm01Demo::Get();
  }

  void SetUp() override {
    Demo().ResetDatabase();
    Demo().UseCodePages(UICodePage(), 936);
  }
  void TearDown() override { Demo().UseCodePages(936, 936); }

  virtual unsigned UICodePage() const { return 936; }
  static const TAmlm01Demo& Demo() { return TAmlm01Demo::Get(); }

  // The texts of the dialogs shown so far, as UTF-8.
  std::vector<std::string> ShownTexts() const {
    std::vector<std::string> texts;
    for (const TShownDialog& dialog : Tester.Shown()) texts.push_back(WideToUtf8(AnsiToWide(dialog.Text)));
    return texts;
  }

  // The item's lines in the database, printed under a heading.
  static void PrintLines(const char* heading, const std::string& item) {
    std::cout << heading << " (INVMH of " << item << ": MH002|MH003|MH004|MH005|MH006|MH007|MH008|MH009|MH010|"
              << "COMPANY|CREATOR|CREATE_DATE|MODIFIER|FLAG)\n";
    for (const std::string& row : Demo().ItemLines(item)) std::cout << "  " << row << "\n";
  }

  TUiTester Tester{[](const std::string& message) { ADD_FAILURE() << message; }};
};
