// What the data modules' tests stand on: the broker's test installation
// (a demo SQLite database made by the server's own generator, the host
// object and its real services), the application server and the lookup
// server created in process through the class registry, the client
// settings naming the local address, and a form stand-in that records what
// the data module asks of it.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "appserver/Database.h"
#include "appserver/DemoData.h"
#include "module/data/DoubleCD.h"
#include "tests/module/server/BrokerFixture.h"

// The form side of a data module, every answer settable and every request
// recorded.
class TRecordingOwner : public IDataModuleOwner {
 public:
  bool CheckRequired(TDataSet* DataSet) override {
    Checked.push_back(DataSet->Name());
    return RequiredOk;
  }
  void AfterRecordChange(TDataSet*) override {
    ++RecordChanges;
    if (RecordChangeFails) throw EInvalidOperation("the form failed to show the record");
  }
  void BodyRecordChanged() override { ++BodyChanges; }
  int EditState() const override { return State; }
  void SetStatusPanel(int Index, const AnsiString& Text) override { Panels[Index] = Text; }
  bool HeadOnBrowsePage() const override { return HeadBrowsePage; }
  bool BodyPagesVisible() const override { return true; }
  bool BodyOnBrowsePage() const override { return false; }
  bool HeadRowSelected() const override { return false; }
  bool HeadSortAllowed() const override { return true; }
  bool BodySortAllowed() const override { return true; }
  void ErrorBox(const AnsiString& Text, const AnsiString& Title) override { Boxes.push_back(Title + "|" + Text); }
  AnsiString ToDisplayText(const AnsiString& Text) const override { return Display ? Display(Text) : Text; }
  AnsiString ToStorageText(const AnsiString& Text) const override {
    return Storage ? Storage(Text) : StoragePrefix + Text;
  }
  AnsiString InterfaceCodePage() const override { return CodePage; }
  AnsiString NewDocumentNumber() const override { return NewNumber; }
  std::vector<AnsiString> CarryDownFields() const override { return CarryDown; }
  void ApplySettingsDefaults(TDataSet* DataSet) override { Defaults.push_back(DataSet->Name()); }
  void ApplyPendingBodyRules() override { ++BodyRules; }
  bool ColourManaged() const override { return false; }
  void OpenColourData() override {}
  void OpenColourDataForRecord() override {}

  bool RequiredOk = true;
  bool RecordChangeFails = false;
  bool HeadBrowsePage = true;
  int State = 0;
  int RecordChanges = 0, BodyChanges = 0, BodyRules = 0;
  AnsiString StoragePrefix, NewNumber;
  // The interface's conversions (none when unset) and its code page.
  std::function<AnsiString(const AnsiString&)> Display, Storage;
  AnsiString CodePage = "936";
  std::vector<AnsiString> CarryDown;
  std::vector<AnsiString> Checked, Boxes, Defaults;
  std::map<int, AnsiString> Panels;
};

class DataModuleTest : public BrokerTest {
 protected:
  static void SetUpTestSuite() {
    BrokerTest::SetUpTestSuite();
    const std::string classes = TemplateFolder() + "servers.conf";
    WriteTextFile(classes, "AppSv01S.Class1 = " APPSERVER_LIBRARY "\nF2WindowS.Class1 = " APPSERVER_LIBRARY "\n");
    ASSERT_TRUE(TClassRegistry::Instance().LoadFile(classes));
  }

  void SetUp() override {
    BrokerTest::SetUp();
    WriteClientSettings("[Server Information]\nComputerName=127.0.0.1\nServerPort=21100\n");
    Connect();
    ASSERT_TRUE(Broker->LoadSystemParams());
    Module = NewModule();
  }
  void TearDown() override {
    for (TdmDouble* m : FModules) m->Free();
    FModules.clear();
    BrokerTest::TearDown();
  }

  // A master-detail data module of the form, with the recording owner.
  TdmDouble* NewModule() {
    auto* module = TDataModule::Create<TdmDouble>(Form);
    module->SetBroker(Broker);
    module->SetOwnerForm(&Owner);
    // The program's own data module names the provider.
    module->cdsMain->SetProviderName("pvdMain");
    module->LoadDateSettings();
    FModules.push_back(module);
    return module;
  }

  // A data module connected to the in-process server, on item Item.
  TdmDouble* ConnectedModule(const std::string& item = DemoItemCode(3)) {
    TdmDouble* module = Module;
    EXPECT_TRUE(module->ConnectToServer());
    module->RefreshServerToday();
    EXPECT_TRUE(module->cdsMain->Locate("MB001", Variant(AnsiString(item))));
    return module;
  }

  // The next coded message box is answered with OK; its type and code are
  // what the host's catalogue was asked for.
  void ExpectBox() { Tester.AnswerModal(mrOk); }
  std::string LastMessage() {
    const auto& args = Host->LastArgs["GetMessage"];
    return args.size() < 2 ? std::string() : VarToStr(args[0]) + VarToStr(args[1]);
  }

  std::unique_ptr<TDbConnection> ServerDb() { return OpenSqliteDatabase(ServerPath() + "demo.db"); }

  TRecordingOwner Owner;
  TdmDouble* Module = nullptr;

 private:
  std::vector<TdmDouble*> FModules;
};
