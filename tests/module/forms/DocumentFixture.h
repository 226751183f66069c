// The document form opened through the controller in process, over a fresh
// copy of the demo installation's database for every test, with the work
// center's application object as the host's.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <filesystem>
#include <memory>
#include <string>

#include <sqlite3.h>
#include <stdlib.h>

#include "host/WorkCenter.h"
#include "module/plugin/DLLMTCtrller.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/sys/CodePages.h"
#include "platform/ui/UITesting.h"
#include "tests/host/DemoFolder.h"
#include "tests/module/forms/DocumentForm.h"

// The demo installation, laid out once per test program; each test starts
// from the same database.
class TDocumentInstallation {
 public:
  static const TDocumentInstallation& Get() {
    static TDocumentInstallation installation;
    return installation;
  }
  std::string File(const std::string& name) const { return FDemo.File(name); }
  void ResetDatabase() const {
    for (const char* suffix : {"-wal", "-shm"}) std::filesystem::remove(File("demo.db") + suffix);
    std::filesystem::copy_file(File("pristine.db"), File("demo.db"),
                               std::filesystem::copy_options::overwrite_existing);
  }

 private:
  TDocumentInstallation() : FDemo("velmora-forms", 40) {
    // An item whose code holds a quote, with one line.
    FDemo.Exec(
        "INSERT INTO INVMB (MB001, MB002, MB004, FLAG) VALUES ('A''0000099', 'quoted', 'PCS', 1);"
        "INSERT INTO INVMH (MH001, MH002, MH003, MH004, MH005, MH007, MH008, FLAG) "
        "VALUES ('A''0000099', 'V0001', 'Q-1', 'Y', 'N', '20240101', '20240102', 1);");
    std::filesystem::copy_file(File("demo.db"), File("pristine.db"), std::filesystem::copy_options::overwrite_existing);
  }
  TDemoFolder FDemo;
};

class DocumentFormTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "forms_document_test";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
    SetSystemCodePage(936);
    TDocumentInstallation::Get();
  }

  void SetUp() override {
    TDocumentInstallation::Get().ResetDatabase();
    TWorkCenterOptions options;
    options.InstallFolder = TDocumentInstallation::Get().File("");
    Center = std::make_unique<TWorkCenter>(options);
    ASSERT_EQ("", Center->SignIn(User(), "demo", "DEMO"));
    frmRozudorClass = &CreateDocumentForm;
    Controller = std::make_unique<TDLLMTCtrller>();
    Controller->FAppObject = Center->AppObject();
  }

  void TearDown() override {
    if (Controller && !Controller->IsFormFreed()) Controller->CloseForm(1);
    TUiTester::ProcessEvents();
    Controller.reset();
    Center.reset();
  }

  virtual const char* User() const { return "QM"; }

  // Opens the form as the host does: parameters, permissions and mode, shown.
  TfrmDocument* Open(int mode = 0, int permissions = 0xFF, const Variant& modeParam = Variant()) {
    const Variant param = VarArrayOf({User(), "DEMO", Center->Database(), 0, ""});
    if (Controller->OpenForm(param) != 0) return nullptr;
    Controller->SetOpenMode(mode, permissions, modeParam);
    Controller->SetVisible(true);
    TUiTester::ProcessEvents();
    return LastDocumentForm();
  }

  // A statement on the database as another session would run it.
  static void Exec(const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(TDocumentInstallation::Get().File("demo.db").c_str(), &db));
    sqlite3_busy_timeout(db, 5000);
    char* error = nullptr;
    EXPECT_EQ(SQLITE_OK, sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error)) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
  }
  // The first column of the first row, or "" when there is none.
  static std::string Query(const std::string& sql) {
    sqlite3* db = nullptr;
    std::string value;
    if (sqlite3_open(TDocumentInstallation::Get().File("demo.db").c_str(), &db) != SQLITE_OK) return value;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_text(statement, 0))
      value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return value;
  }

  static std::string Utf8(const AnsiString& text) { return WideToUtf8(AnsiToWide(text)); }
  static std::string Shot(const char* name) { return std::string(SCREENSHOT_FOLDER) + "/" + name; }

  std::unique_ptr<TWorkCenter> Center;
  std::unique_ptr<TDLLMTCtrller> Controller;
  TUiTester Tester{[](const std::string& message) { ADD_FAILURE() << message; }};
};
