// What the broker's tests stand on: a form that owns the broker, a host
// application object answering the catalogue's texts and recording the
// calls of the services that are not in this repository (the lookup window,
// ExecWork), the real "ServicesS.Class1" as the validator and counter,
// created through the class registry from the server's class library over a
// demo SQLite database, and the alert files of a temporary installation.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "module/server/Brokers.h"
#include "platform/automation/AutoObject.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/ui/UITesting.h"
#include "tests/module/environment/InstallFixture.h"

// The form side of the broker, every answer settable by the test.
class TBrokerTestForm : public TForm, public IBrokerOwner {
 public:
  explicit TBrokerTestForm(TComponent* owner) : TForm(owner) {}

  AnsiString FormCaption() const override { return Caption(); }
  intptr_t FormWindowHandle() override { return Handle(); }
  int FormProductID() const override { return ProductID; }
  bool HasRight(int right) const override { return Rights.count(right) > 0; }
  uint8_t LookupMode() const override { return Mode; }
  void SetLookupRequest(const Variant& request) override { Request = request; }
  Variant LookupAnswer() const override { return Answer; }
  AnsiString InterfaceCodePage() const override { return UICodePage; }
  AnsiString SystemCodePageText() const override { return SysCodePage; }
  int LanguageMode() const override { return Language; }
  // Marks what went through the conversion, so that tests see it was used.
  AnsiString ToStorageText(const AnsiString& text) const override { return "<db>" + text; }
  void AfterMessageBox() override { ++BoxesClosed; }

  int ProductID = 3;
  std::set<int> Rights;
  uint8_t Mode = 0;
  Variant Request, Answer;
  AnsiString UICodePage = "936", SysCodePage = "936";
  int Language = 0;
  int BoxesClosed = 0;
};

// An automation object whose members are test functions, telling a journal
// when it goes.
class TTestService : public TDispatchObject {
 public:
  explicit TTestService(std::string name, std::vector<std::string>* released = nullptr)
      : FName(std::move(name)), FReleased(released) {}
  // Records the call "Member" with its arguments and answers through answer.
  void Record(const char* member, std::function<Variant(TVariantArgs)> answer) {
    DefineMethod(member, [this, member, answer](TVariantArgs args) {
      Calls.push_back(member);
      LastArgs[member].assign(args.begin(), args.end());
      for (Variant& a : LastArgs[member]) a = Variant(a.Deref());
      return answer(args);
    });
  }
  std::vector<std::string> Calls;
  std::map<std::string, std::vector<Variant>> LastArgs;

 protected:
  ~TTestService() override {
    if (FReleased) FReleased->push_back(FName);
  }

 private:
  std::string FName;
  std::vector<std::string>* FReleased;
};

// A service that answers every member with Returned, writes WrittenBack into
// its last by-reference argument when set, or raises.
class THostileService : public TAutoObject {
 public:
  THostileService(Variant returned, Variant writtenBack, bool raises)
      : FReturned(std::move(returned)), FWrittenBack(std::move(writtenBack)), FRaises(raises) {}
  Variant Invoke(std::string_view member, unsigned, TVariantArgs args) override {
    if (FRaises) throw EOleError("the service failed in " + std::string(member));
    if (!FWrittenBack.IsEmpty()) {
      for (size_t i = args.size(); i-- > 0;) {
        if (args[i].IsByRef()) {
          args[i].Deref() = FWrittenBack;
          break;
        }
      }
    }
    return FReturned;
  }

 private:
  Variant FReturned, FWrittenBack;
  bool FRaises;
};

// The catalogue texts the tests need, as the host holds them.
inline WideString CatalogueText(const std::string& type, const std::string& code) {
  static const std::map<std::string, const char*> kTexts = {
      {"E000001", "[%s] 的资料不存在，请重新输入！"},
      {"E000005", "日期不正确，请重新输入！"},
      {"E000032", "%s"},
      {"W000001", "查询资料失败，请检查查询条件后再试。"},
      {"Q000001", "确定要继续吗？"},
      {"C000002", "确定要放弃本次的修改吗？"},
      {"D000002", "修改的资料尚未保存，是否保存后再关闭？"},
      {"I200007", "单据已送出签核。"},
      {"E200128", "送签失败：无法建立签核工作，请洽系统管理员！"},
      {"E200129", "送签失败：签核系统拒绝了这张单据！"},
      {"X000001", "其他类型"},
  };
  auto it = kTexts.find(type + code);
  return it == kTexts.end() ? WideString() : Utf8ToWide(it->second);
}

class BrokerTest : public InstallTest {
 protected:
  BrokerTest() : Tester([](const std::string& message) { ADD_FAILURE() << message; }) {}

  // One demo database and one language table for the whole program, made by
  // the installation's own generators; every test works on copies.
  static void SetUpTestSuite() {
    static TTempFolder folder;
    TemplateFolder() = folder.Path();
    const std::string registry = folder.Path() + "registry.ini";
    WriteTextFile(registry, "[HKEY_LOCAL_MACHINE\\Software\\QMR\\Velmora]\nServerPath=" + folder.Path() + "\n");
    WriteTextFile(folder.Path() + "VelmoraS.ini", ReadTextFile(VELMORA_DEPLOY_DIR "/VelmoraS.ini"));
    const std::string command = "QMR_REGISTRY='" + registry + "' '" APPSERVER_DAEMON "' --create-demo-database 5 >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::string table = "'" LANGUAGE_TABLE_TOOL "' '" + folder.Path() + "Language' >/dev/null";
    ASSERT_EQ(std::system(table.c_str()), 0) << table;
    WriteTextFile(folder.Path() + "classes.conf", "ServicesS.Class1 = " APPSERVER_LIBRARY "\n");
    ASSERT_TRUE(TClassRegistry::Instance().LoadFile(folder.Path() + "classes.conf"));
  }
  static std::string& TemplateFolder() {
    static std::string folder;
    return folder;
  }

  void SetUp() override {
    SetStandardRegistry();
    WriteServerSettings(ReadTextFile(VELMORA_DEPLOY_DIR "/VelmoraS.ini"));
    std::filesystem::copy_file(TemplateFolder() + "demo.db", ServerPath() + "demo.db");
    // The language table of traditional-Chinese message texts.
    std::filesystem::create_directories(ClientPath());
    std::filesystem::copy_file(TemplateFolder() + "Language", ClientPath() + "Language");
    Services = CreateOleObject("ServicesS.Class1");
    ASSERT_EQ(Services.Invoke("Connect", VarArrayOf({"QM", "DEMO", "DEMO"})).AsInteger(), 0);

    F2 = new TTestService("F2Window", &Released);
    F2Window = Variant(static_cast<TAutoObject*>(F2));
    Host = new TTestService("AppObject", &Released);
    HostObject = Variant(static_cast<TAutoObject*>(Host));
    Host->Record("GetMessage", [](TVariantArgs a) {
      return Variant(CatalogueText(VarToStr(a[0]), VarToStr(a[1])));
    });
    Host->DefineProperty("ProductID", [this](TVariantArgs) {
      if (!HostProductID) throw EOleError("ProductID is not readable");
      return Variant(*HostProductID);
    });
    Host->Record("Com_Validator", [this](TVariantArgs) { return Validator; });
    Host->Record("Com_F2Window", [this](TVariantArgs) { return F2Window; });
    Host->Record("Com_Counter", [this](TVariantArgs) { return Counter; });
    Host->Record("ExecWork", [this](TVariantArgs) { return Variant(ExecWorkAnswer); });
    Validator = Services;
    Counter = Services;

    Form = TForm::Create<TBrokerTestForm>(nullptr);
    Form->SetCaption("品号认可制造商维护[示范公司]"_gb);
    Broker = new TBrokers(Form);
    Broker->FUserCode = "QM";
    Broker->FCompanyCode = "DEMO";
    Broker->FDatabase = "DEMO";
    Broker->FProgramCode = "AMLM01";
  }
  void TearDown() override {
    if (Form) Form->Free();
    TUiTester::ProcessEvents();
  }

  // The broker connected to the host and its services, as the form's
  // initialisation leaves it.
  void Connect() {
    Broker->FAppObject = HostObject;
    ASSERT_TRUE(Broker->ConnectServices());
  }

  // Everything the alert files hold so far.
  std::string AlertLog() const {
    std::string all;
    const std::string folder = ClientPath() + "Log";
    if (!std::filesystem::exists(folder)) return all;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      all += entry.path().filename().string() + ": " + ReadTextFile(entry.path().string());
    return all;
  }
  void ClearAlertLog() const { std::filesystem::remove_all(ClientPath() + "Log"); }

  TUiTester Tester;
  std::vector<std::string> Released;
  Variant Services, Validator, Counter, F2Window, HostObject;
  TTestService* F2 = nullptr;
  TTestService* Host = nullptr;
  std::optional<int> HostProductID = 3;
  int ExecWorkAnswer = 0;
  TBrokerTestForm* Form = nullptr;
  TBrokers* Broker = nullptr;
};
