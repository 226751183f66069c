// A host that loads the built plug-ins with dlopen and drives the controller
// only as the real host does: through GetController, the four public members
// and the table of virtual operations by slot number. Like the real host it is
// built against the contract unit (the abstract controller class) itself.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

#include "module/plugin/DLLBaseCtrller.h"
#include "platform/data/FieldTypes.h"
#include "platform/sys/Exceptions.h"
#include "platform/ui/Forms.h"
#include "platform/ui/UITesting.h"
#include "tests/module/plugin/HostDoubles.h"

// The journal the plug-in's test form writes to (found by name at run time).
extern "C" VELMORA_EXPORT std::vector<std::string>* VelmoraTestJournal() {
  static std::vector<std::string> journal;
  return &journal;
}

namespace {

using Lines = std::vector<std::string>;

// Calls slot `slot` of the controller's table of virtual operations.
template <typename R, typename... Args>
R CallSlot(TDLLBaseController* controller, int slot, Args... args) {
  void** table = *reinterpret_cast<void***>(controller);
  return reinterpret_cast<R (*)(TDLLBaseController*, Args...)>(table[slot])(controller, args...);
}

// The plug-in stays mapped after dlclose, as it does in a real host session:
// the leak checker at exit can then name the plug-in's own frames, and the
// plug-in's dynamic thread-locals are not pulled from under it.
class TPlugin {
 public:
  explicit TPlugin(const char* path) {
    FHandle = dlopen(path, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (FHandle) FGetController = reinterpret_cast<TDLLBaseController* (*)()>(dlsym(FHandle, "GetController"));
  }
  ~TPlugin() { if (FHandle) dlclose(FHandle); }
  bool Loaded() const { return FHandle && FGetController; }
  TDLLBaseController* GetController() { return FGetController(); }

 private:
  void* FHandle = nullptr;
  TDLLBaseController* (*FGetController)() = nullptr;
};

// What the test form hands back when it is destroyed: [permissions, open
// mode, mode parameter, call parameter, call value, UpdateActions count].
struct TFormSnapshot {
  explicit TFormSnapshot(const Variant& v)
      : Permissions(v[0].AsInteger()), OpenMode(v[1].AsInteger()), ModeParam(v[2]),
        CallParam(v[3].AsAnsiString()), CallValue(v[4]), UpdateActions(v[5].AsInteger()) {}
  int Permissions;
  int OpenMode;
  Variant ModeParam;
  std::string CallParam;
  Variant CallValue;
  int UpdateActions;
};

struct TBuild {
  const char* name;
  const char* path;
  int hostVersion;
  int mode13;
};

// Names the build in test listings instead of dumping the struct's bytes.
void PrintTo(const TBuild& build, std::ostream* out) { *out << build.name; }

class SlotHostTest : public ::testing::TestWithParam<TBuild> {
 protected:
  void SetUp() override {
    Journal().clear();
    ASSERT_TRUE(plugin.Loaded()) << dlerror();
    controller = plugin.GetController();
    controller->FAppObject = MakeHostApp(GetParam().hostVersion);
    controller->FOnNotify = host.Handler();
  }
  void TearDown() override { delete controller; }

  TPlugin plugin{GetParam().path};
  THostNotifications host;
  TDLLBaseController* controller = nullptr;
};

TEST_P(SlotHostTest, EveryOperationBySlot) {
  // 10 IsFormFreed, 1 GetVisible and 3 GetHandle on an empty controller.
  EXPECT_TRUE(CallSlot<bool>(controller, slotIsFormFreed));
  EXPECT_EQ(kWordFalse, CallSlot<WordBool>(controller, slotGetVisible));
  EXPECT_EQ(0, CallSlot<THandle>(controller, slotGetHandle));

  // 4 OpenForm creates the hidden form and reports it.
  Variant params = HostParams();
  ASSERT_EQ(0, CallSlot<int32_t>(controller, slotOpenForm, static_cast<const Variant*>(&params)));
  EXPECT_EQ(Lines{"notify:256"}, Journal());
  EXPECT_FALSE(CallSlot<bool>(controller, slotIsFormFreed));
  EXPECT_NE(0, CallSlot<THandle>(controller, slotGetHandle));

  // 0 GetVersion, 9 GetLoginInfo.
  WideString version;
  CallSlot<void>(controller, slotGetVersion, &version);
  EXPECT_EQ(u"TEST-1.0", version);
  Variant info;
  ASSERT_EQ(0, CallSlot<int32_t>(controller, slotGetLoginInfo, &info));
  EXPECT_EQ(3, VarArrayHighBound(info, 1));
  EXPECT_EQ("AMLM01", info[2].AsAnsiString());

  // 5 SetParams, 6 SetOpenMode (delete only; mode 13).
  Variant call = VarArrayOf({"x", VarArrayOf({"abc", 5})});
  EXPECT_EQ(0, CallSlot<int32_t>(controller, slotSetParams, static_cast<const Variant*>(&call)));
  Variant key("ITEM-1");
  EXPECT_EQ(0, CallSlot<int32_t>(controller, slotSetOpenMode, 13, 2, static_cast<const Variant*>(&key)));

  // 2 SetVisible shows the form; 1 GetVisible answers the automation true.
  Journal().clear();
  CallSlot<void>(controller, slotSetVisible, kWordTrue);
  EXPECT_EQ(kWordTrue, CallSlot<WordBool>(controller, slotGetVisible));
  CallSlot<void>(controller, slotSetVisible, kWordFalse);
  EXPECT_EQ(Lines({"form:show", "notify:272", "form:front", "form:hide", "notify:288"}), Journal());

  // 11-17 are callable by the host too; 17 does nothing.
  Journal().clear();
  CallSlot<void>(controller, slotDoCreated);
  CallSlot<void>(controller, slotNotify, 999);
  CallSlot<void>(controller, slotReservedHook);
  EXPECT_EQ(Lines({"notify:256", "notify:999"}), Journal());

  // 8 CloseForm(0): close, then destroy, with the form's values handed back.
  Journal().clear();
  CallSlot<void>(controller, slotCloseForm, 0);
  EXPECT_EQ(Lines({"form:close", "notify:320", "form:destroy", "notify:304"}), Journal());
  EXPECT_TRUE(CallSlot<bool>(controller, slotIsFormFreed));
  EXPECT_EQ(7, controller->FReturnCode);
  TFormSnapshot snapshot(controller->FReturnValue);
  EXPECT_EQ(0x108, snapshot.Permissions);  // delete (3) and the untouched element 8
  EXPECT_EQ(GetParam().mode13, snapshot.OpenMode);
  EXPECT_TRUE(snapshot.ModeParam.IsEmpty());  // mode 13 keeps no parameter
  EXPECT_EQ("abc", snapshot.CallParam);
  EXPECT_EQ(Variant(5), snapshot.CallValue);
  EXPECT_EQ(1, snapshot.UpdateActions);
}

TEST_P(SlotHostTest, ModalShowAndTheFormsEvents) {
  Variant params = HostParams();
  ASSERT_EQ(0, CallSlot<int32_t>(controller, slotOpenForm, static_cast<const Variant*>(&params)));
  Variant key("ITEM-2");
  EXPECT_EQ(0, CallSlot<int32_t>(controller, slotSetOpenMode, 10, 255, static_cast<const Variant*>(&key)));

  // 12-15 called by slot run the form's own handlers first.
  Journal().clear();
  TCloseAction action = TCloseAction::caNone;
  CallSlot<void>(controller, slotDoShow, static_cast<TObject*>(nullptr));
  CallSlot<void>(controller, slotDoHide, static_cast<TObject*>(nullptr));
  CallSlot<void>(controller, slotDoClose, static_cast<TObject*>(nullptr), &action);
  EXPECT_EQ(Lines({"form:show", "notify:272", "form:hide", "notify:288", "form:close", "notify:320"}), Journal());

  // 7 ShowModalForm answers the return value and frees the form.
  Journal().clear();
  Variant result;
  CallSlot<void>(controller, slotShowModalForm, &result);
  EXPECT_EQ(Variant("modal result"), result);
  EXPECT_TRUE(CallSlot<bool>(controller, slotIsFormFreed));
  EXPECT_EQ(Lines({"form:show", "notify:272", "form:hide", "notify:288", "form:close", "notify:320",
                   "form:destroy", "notify:304"}),
            Journal());

  // 14 DoDestroy on an empty controller only forgets the form.
  Journal().clear();
  CallSlot<void>(controller, slotDoDestroy, static_cast<TObject*>(nullptr));
  EXPECT_TRUE(Journal().empty());
}

TEST_P(SlotHostTest, DestroyingTheControllerClosesTheForm) {
  Variant params = HostParams();
  ASSERT_EQ(0, CallSlot<int32_t>(controller, slotOpenForm, static_cast<const Variant*>(&params)));
  Journal().clear();
  delete controller;
  controller = nullptr;
  EXPECT_EQ(Lines({"form:close", "notify:320", "form:destroy", "notify:304"}), Journal());
}

// Window handles are one numbering for the whole process: host windows made
// before and after the plug-in's form never share a handle with it, and each
// handle resolves to its own window from the host and from the plug-in. The
// one event routing delivers a key typed into the plug-in's form once.
TEST_P(SlotHostTest, WindowHandlesAndKeysAreOneForTheProcess) {
  TForm* before = TForm::Create<TForm>(nullptr);
  before->SetName("HostBefore");
  Variant params = VarArrayOf({Variant("DS"), Variant("Velmora"), Variant("DEMO"),
                               Variant(static_cast<int>(before->Handle())), Variant()});
  ASSERT_EQ(0, CallSlot<int32_t>(controller, slotOpenForm, static_cast<const Variant*>(&params)));
  EXPECT_EQ(Lines({"notify:256", "form:host window HostBefore"}), Journal());
  const THandle plugInWindow = CallSlot<THandle>(controller, slotGetHandle);
  TForm* after = TForm::Create<TForm>(nullptr);
  after->SetName("HostAfter");

  EXPECT_EQ(std::set<HWND>({before->Handle(), plugInWindow, after->Handle()}).size(), 3u);
  EXPECT_EQ(FindControl(before->Handle()), before);
  EXPECT_EQ(FindControl(after->Handle()), after);
  TWinControl* plugInForm = FindControl(plugInWindow);
  ASSERT_NE(nullptr, plugInForm);
  EXPECT_EQ(plugInForm->Name(), "PlugInForm");

  auto* edit = dynamic_cast<TWinControl*>(plugInForm->FindComponent("edPlugIn"));
  ASSERT_NE(nullptr, edit);
  static_cast<TForm*>(plugInForm)->Show();
  TUiTester::ProcessEvents();
  edit->SetFocus();
  TUiTester::ProcessEvents();
  Journal().clear();
  TUiTester::ClickToFocus(edit);
  TUiTester::Type("k");
  EXPECT_EQ(Lines({"form:key k"}), Journal());
  after->Free();
  before->Free();
}

// The host owns the controller and may destroy it inside CN_CLOSE or
// CN_DESTROY of a CloseForm it called by slot; the sanitizer build checks
// that the plug-in touches nothing afterwards.
TEST_P(SlotHostTest, HostDestroysTheControllerInsideANotification) {
  for (int32_t destroyOn : {CN_CLOSE, CN_DESTROY}) {
    SCOPED_TRACE(destroyOn);
    TDLLBaseController* owned = plugin.GetController();
    owned->FAppObject = MakeHostApp(GetParam().hostVersion);
    TDestroyingHost owner(destroyOn);
    owned->FOnNotify = owner.Handler();
    Variant params = HostParams();
    ASSERT_EQ(0, CallSlot<int32_t>(owned, slotOpenForm, static_cast<const Variant*>(&params)));
    Journal().clear();
    CallSlot<void>(owned, slotCloseForm, 0);
    EXPECT_TRUE(owner.Destroyed);
    EXPECT_EQ(Lines({"form:close", "notify:320", "form:destroy", "notify:304"}), Journal());
  }
}

// The host owns the application, and the test seam answers its dialogs:
// the plug-in's version-check boxes are real dialogs, shown in order, before
// the error reaches the host.
TEST_P(SlotHostTest, WrongHostVersionShowsTwoBoxesThenTheError) {
  const std::string tooOld = "TesselWorkCenter version too old,please update.";
  const std::string tooOldFinal = "TesselWorkCenter version too old,please update!";
  TUiTester seam([](const std::string& message) { ADD_FAILURE() << message; });
  seam.AnswerModal(mrOk);
  seam.AnswerModal(mrOk);
  controller->FAppObject = MakeHostApp(7999);
  Variant params = HostParams();
  try {
    CallSlot<int32_t>(controller, slotOpenForm, static_cast<const Variant*>(&params));
    ADD_FAILURE() << "the host version was accepted";
  } catch (const Exception& e) {
    EXPECT_EQ(tooOldFinal + tooOld, e.Message());
  }
  std::vector<std::string> texts;
  for (const TShownDialog& dialog : seam.Shown()) texts.push_back(dialog.Text);
  EXPECT_EQ(Lines({tooOld, tooOldFinal}), texts);
  EXPECT_TRUE(Journal().empty());
}

INSTANTIATE_TEST_SUITE_P(Builds, SlotHostTest,
                         ::testing::Values(TBuild{"current", TEST_PLUGIN_CURRENT, 8000, 11},
                                           TBuild{"older", TEST_PLUGIN_OLDER, 7001, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Loading a plug-in registers the persistent field classes its stored
// descriptions name; unloading it unregisters them.
TEST(LibraryStartup, FieldClassesAreRegisteredWhileThePlugInIsLoaded) {
  if (void* loaded = dlopen(SHIPPED_PLUGIN_OLDER, RTLD_NOW | RTLD_NOLOAD)) {
    dlclose(loaded);
    GTEST_SKIP() << "the plug-in was loaded for good by an earlier test of this process";
  }
  ASSERT_FALSE(FieldClassesRegistered());
  void* handle = dlopen(SHIPPED_PLUGIN_OLDER, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(nullptr, handle) << dlerror();
  EXPECT_TRUE(FieldClassesRegistered());
  const std::vector<std::string> names = RegisteredFieldClassNames();
  EXPECT_EQ(25u, std::set<std::string>(names.begin(), names.end()).size());
  EXPECT_EQ(std::optional(ftBlob), FindFieldClass("tgraphicfield"));
  EXPECT_EQ(std::optional(ftDataSet), FindFieldClass("TDataSetField"));
  EXPECT_EQ(std::nullopt, FindFieldClass("TNoSuchField"));
  dlclose(handle);
  EXPECT_FALSE(FieldClassesRegistered());
  EXPECT_EQ(std::nullopt, FindFieldClass("TStringField"));
}

// The shipped plug-ins create the program's form: without a host's
// application object it is refused at the host's version check, which the
// form reaches only once the form class is registered.
TEST(ShippedPlugins, ExportGetControllerAndCreateTheProgramsForm) {
  for (const char* path : {SHIPPED_PLUGIN_CURRENT, SHIPPED_PLUGIN_OLDER}) {
    SCOPED_TRACE(path);
    TPlugin plugin(path);
    ASSERT_TRUE(plugin.Loaded()) << dlerror();
    TDLLBaseController* controller = plugin.GetController();
    Variant params = HostParams();
    try {
      CallSlot<int32_t>(controller, slotOpenForm, static_cast<const Variant*>(&params));
      ADD_FAILURE() << "a form was opened without a host";
    } catch (const Exception& e) {
      EXPECT_EQ(0u, e.Message().find("TesselWorkCenter version too old")) << e.Message();
    }
    delete controller;
  }
}

}  // namespace
