// The controller's side of the host contract, driven in process: permissions,
// open modes, parameters, the host version check, and the order in which the
// form's events and the host's notifications happen.
#include <gtest/gtest.h>

#include <memory>

#include "module/plugin/DLLFunc.h"
#include "module/plugin/DLLMTCtrller.h"
#include "module/plugin/HostGeneration.h"
#include "platform/sys/Exceptions.h"
#include "tests/module/plugin/HostDoubles.h"
#include "platform/ui/Forms.h"
#include "tests/module/plugin/TestForm.h"

namespace {

using Lines = std::vector<std::string>;

const char kProgramTooOld[] = "This program's version is too old, please update.";
const char kHostTooOld[] = "TesselWorkCenter version too old,please update.";
const char kHostTooOldFinal[] = "TesselWorkCenter version too old,please update!";
// Each build's accepted version: 7050 lies inside the older host's band of 7000 to 7099, and the
// newer build accepts exactly 8000.
constexpr int kGoodVersion = kOlderHost ? 7050 : 8000;

class ControllerTest : public ::testing::Test {
 public:
  void SetUp() override {
    Journal().clear();
    // The controller makes its form through this factory, so every form in these tests is a
    // TTestForm.
    frmRozudorClass = &CreateTestForm;
    controller = std::make_unique<TDLLMTCtrller>();
    controller->FOnNotify = host.Handler();
    controller->FAppObject = MakeHostApp(kGoodVersion);
  }
  void TearDown() override {
    // The controller goes before the factory is cleared, because destroying it may still free its
    // form.
    controller.reset();
    frmRozudorClass = nullptr;
  }
  // Clears the journal after a successful open so that the opening notification 256 is not part of
  // any case's expectation.
  void Open() {
    ASSERT_EQ(0, controller->OpenForm(HostParams()));
    Journal().clear();
  }
  // Valid only while the controller still holds a live form; after a close FForm no longer points
  // at one.
  TTestForm& Form() { return *static_cast<TTestForm*>(controller->FForm); }

  THostNotifications host;
  TRecordedMessages messages;
  std::unique_ptr<TDLLMTCtrller> controller;
};

// Each case starts from all nine elements set (0x1FF). Example: rights 2 leaves only element 3
// (0x008) plus the untouched element 8 (0x100), giving 0x108; rights 8 keeps element 1 instead.
// Rights 256 match no element.
TEST_F(ControllerTest, HostRightsClearOnlyTheirOwnPermission) {
  struct Case { int rights; unsigned long expected; };
  // Form elements: 0 add, 1 modify, 2 query, 3 delete, 4 print, 5 confirm,
  // 6 undo confirm, 7 invalidate; element 8 is never touched.
  const Case cases[] = {
      {255, 0x1FF}, {0, 0x100}, {2, 0x108}, {8, 0x102}, {1, 0x101},
      {4, 0x104}, {16, 0x110}, {32, 0x120}, {64, 0x140}, {128, 0x180}, {256, 0x100},
  };
  for (const Case& c : cases) {
    Open();
    Form().FPermissions = TPermissions(0x1FF);
    int updates = Form().FUpdateActionsCount;
    EXPECT_EQ(0, controller->SetOpenMode(0, c.rights, Variant()));
    EXPECT_EQ(c.expected, Form().FPermissions.to_ulong()) << "rights " << c.rights;
    // Every SetOpenMode call is expected to refresh the form's actions exactly once.
    EXPECT_EQ(updates + 1, Form().FUpdateActionsCount);
    // Closing with 1 lets the next Open create a new form, so cases do not share permissions.
    controller->CloseForm(1);
  }
}

// Modes 6, 9, 11 and 14, and -1, are stored as 0. Modes 10 and 12 shift down to 9 and 10, and 13
// becomes 11 only on the newer host. Only modes 7, 8 and 10 keep the parameter.
TEST_F(ControllerTest, OpenModesMapAndKeepTheirParameter) {
  struct Case { int mode; int stored; bool keeps; };
  const Case cases[] = {
      {0, 0, false}, {1, 1, false}, {2, 2, false}, {3, 3, false}, {4, 4, false}, {5, 5, false},
      {6, 0, false}, {7, 7, true}, {8, 8, true}, {9, 0, false}, {10, 9, true}, {11, 0, false},
      {12, 10, false}, {13, kOlderHost ? 0 : 11, false}, {14, 0, false}, {-1, 0, false},
  };
  Open();
  for (const Case& c : cases) {
    // Resetting both values before each case proves that every call writes them, and not that they
    // were left over.
    Form().FModeParam = Variant();
    Form().FOpenMode = 99;
    EXPECT_EQ(0, controller->SetOpenMode(c.mode, 255, Variant("KEY")));
    EXPECT_EQ(c.stored, Form().FOpenMode) << "mode " << c.mode;
    EXPECT_EQ(c.keeps, Form().FModeParam == Variant("KEY")) << "mode " << c.mode;
  }
}

TEST_F(ControllerTest, SetParamsShapes) {
  Open();
  struct Case { const char* name; Variant param; int result; const char* callParam; Variant callValue; };
  // Element 1 is either a text or a [text, value] pair; a null text in the pair becomes "". Any
  // other shape returns -1 and leaves both fields as they were.
  const Case cases[] = {
      {"text in element 1", VarArrayOf({"x", "abc"}), 0, "abc", Variant()},
      {"pair in element 1", VarArrayOf({"x", VarArrayOf({"abc", 5})}), 0, "abc", Variant(5)},
      {"null pair element", VarArrayOf({"x", VarArrayOf({Variant::Null(), 5})}), 0, "", Variant(5)},
      {"plain text", Variant("abc"), -1, "before", Variant("v")},
      {"null", Variant::Null(), -1, "before", Variant("v")},
      {"no element 1", VarArrayOf({"x"}), -1, "before", Variant("v")},
      {"short pair", VarArrayOf({"x", VarArrayOf({"abc"})}), -1, "before", Variant("v")},
  };
  for (const Case& c : cases) {
    Form().FCallParam = "before";
    Form().FCallValue = "v";
    EXPECT_EQ(c.result, controller->SetParams(c.param)) << c.name;
    EXPECT_EQ(c.callParam, Form().FCallParam) << c.name;
    // A value is stored only with a pair; a refusal leaves the old one.
    Variant expectedValue = c.result == 0 && !c.callValue.IsEmpty() ? c.callValue : Variant("v");
    EXPECT_EQ(expectedValue, Form().FCallValue) << c.name;
  }
}

struct VersionCase {
  std::optional<int> version;
  bool accepted;
  Lines shown;
  // Null means only the message's prefix is checked (the no-member case).
  const char* error;
};

TEST_F(ControllerTest, HostVersionCheck) {
  const std::string tooOldError = std::string(kHostTooOldFinal) + kHostTooOld;
  std::vector<VersionCase> cases;
  // Older host: anything outside 7000 to 7099, including the newer host's 8000, counts as a host
  // that is too old.
  if constexpr (kOlderHost) {
    cases = {
        {7000, true, {}, ""},
        {7099, true, {}, ""},
        {6999, false, {kHostTooOld, kHostTooOldFinal}, tooOldError.c_str()},
        {7100, false, {kHostTooOld, kHostTooOldFinal}, tooOldError.c_str()},
        {8000, false, {kHostTooOld, kHostTooOldFinal}, tooOldError.c_str()},
    };
  } else {
    // Static, because the case stores this string's c_str() and the loop runs after this block
    // ends. Newer host: below 8000 the host is too old, and above it the program is.
    static const std::string programError = std::string(kHostTooOldFinal) + kProgramTooOld;
    cases = {
        {8000, true, {}, ""},
        {7999, false, {kHostTooOld, kHostTooOldFinal}, tooOldError.c_str()},
        {8001, false, {kProgramTooOld, kHostTooOldFinal}, programError.c_str()},
    };
  }
  // Without a DependencyVersion member only the final box is shown.
  cases.push_back({std::nullopt, false, {kHostTooOldFinal}, nullptr});
  for (const VersionCase& c : cases) {
    SCOPED_TRACE(c.version ? std::to_string(*c.version) : "no member");
    TRecordedMessages shown;
    Journal().clear();
    // A fresh controller for each case, so no refusal or chaining carries over.
    TDLLMTCtrller fresh;
    fresh.FOnNotify = host.Handler();
    fresh.FAppObject = MakeHostApp(c.version);
    if (c.accepted) {
      EXPECT_EQ(0, fresh.OpenForm(HostParams()));
      EXPECT_EQ(Lines{"notify:256"}, Journal());
    } else {
      try {
        fresh.OpenForm(HostParams());
        ADD_FAILURE() << "the version was accepted";
      } catch (const Exception& e) {
        if (c.error) {
          EXPECT_EQ(c.error, e.Message());
        } else {
          EXPECT_EQ(0u, e.Message().rfind(kHostTooOldFinal, 0)) << e.Message();
        }
      }
      // The form stays, unchained and uninitialised, and nothing was sent.
      EXPECT_TRUE(Journal().empty());
      ASSERT_NE(nullptr, fresh.FForm);
      EXPECT_FALSE(fresh.FOldOnShow);
      EXPECT_TRUE(static_cast<TTestForm*>(fresh.FForm)->FInitParam.IsEmpty());
    }
    // The message boxes, in the order they were shown, must match for accepted and refused cases
    // alike.
    EXPECT_EQ(c.shown, shown.Texts);
  }
}

TEST_F(ControllerTest, HostObjectThrowingAnythingIsRefused) {
  auto* app = new TDispatchObject;
  // Throwing an int, not an Exception, checks that any failure of the host object counts as a
  // refusal.
  app->DefineProperty("DependencyVersion", [](TVariantArgs) -> Variant { throw 42; });
  controller->FAppObject = Variant(static_cast<TAutoObject*>(app));
  try {
    controller->OpenForm(HostParams());
    ADD_FAILURE() << "the version was accepted";
  } catch (const Exception& e) {
    EXPECT_EQ(kHostTooOldFinal, e.Message());
  }
  EXPECT_EQ(Lines{kHostTooOldFinal}, messages.Texts);
  EXPECT_TRUE(Journal().empty());
}

// Version 1 is refused, which leaves a form that the controller still holds.
TEST_F(ControllerTest, RefusedFormIsReleasedWithTheControllerUnreported) {
  controller->FAppObject = MakeHostApp(1);
  EXPECT_THROW(controller->OpenForm(HostParams()), Exception);
  Journal().clear();
  controller.reset();  // must free the form once and not touch it again
  // The host never heard of the form, so it hears of no close or destroy;
  // the form's own destroy handler runs.
  EXPECT_EQ(Lines({"form:destroy"}), Journal());
  // Null here shows the form's destroy handler ran, so the form really went.
  EXPECT_EQ(nullptr, LastTestForm());
}

TEST_F(ControllerTest, OpenFormAfterARefusedVersionChecksAgain) {
  // A version 1000 above the good one is refused on both builds. Each refusal shows two boxes, as
  // in the version table.
  controller->FAppObject = MakeHostApp(kGoodVersion + 1000);
  EXPECT_THROW(controller->OpenForm(HostParams()), Exception);
  messages.Texts.clear();
  EXPECT_THROW(controller->OpenForm(HostParams()), Exception);
  EXPECT_EQ(2u, messages.Texts.size()) << "the second call shows the boxes again";
  EXPECT_TRUE(Form().FInitParam.IsEmpty()) << "a refused form is never initialised";
  EXPECT_TRUE(Journal().empty());

  // Once the host answers the right version the same form is accepted, and
  // its events are chained once.
  controller->FAppObject = MakeHostApp(kGoodVersion);
  EXPECT_EQ(0, controller->OpenForm(HostParams()));
  // The second OpenForm on an accepted form neither re-creates nor re-chains it, so the journal
  // holds one 256.
  EXPECT_EQ(0, controller->OpenForm(HostParams()));
  EXPECT_EQ(Lines{"notify:256"}, Journal());
  Journal().clear();
  controller->SetVisible(kWordTrue);
  controller->CloseForm(0);
  EXPECT_EQ(Lines({"form:show", "notify:272", "form:front", "form:close", "notify:320", "form:destroy",
                   "notify:304"}),
            Journal());
}

// The host owns the controller and may destroy it inside CN_CLOSE or
// CN_DESTROY, whoever started the close. Nothing is touched afterwards (the
// sanitizer build checks that), the form goes exactly once and CN_CLOSE is
// sent once.
TEST_F(ControllerTest, HostDestroysTheControllerInsideANotification) {
  // destroyOn is the notification during which the host deletes the controller; act starts the
  // close on the controller that is already released.
  struct Case {
    const char* name;
    int32_t destroyOn;
    void (*act)(TDLLMTCtrller*);
    Lines expected;
  };
  const Case cases[] = {
      {"CloseForm, on close", CN_CLOSE, [](TDLLMTCtrller* c) { c->CloseForm(0); },
       {"form:close", "notify:320", "form:destroy", "notify:304"}},
      {"CloseForm, on destroy", CN_DESTROY, [](TDLLMTCtrller* c) { c->CloseForm(0); },
       {"form:close", "notify:320", "form:destroy", "notify:304"}},
      {"user closes a freeing form, on close", CN_CLOSE,
       [](TDLLMTCtrller* c) { static_cast<TTestForm*>(c->FForm)->UserClose(); },
       {"form:close", "notify:320", "form:destroy"}},
      {"user closes a hiding form, on close", CN_CLOSE,
       [](TDLLMTCtrller* c) {
         auto* form = static_cast<TTestForm*>(c->FForm);
         form->FCloseAction = TCloseAction::caHide;
         // With caHide the form would only hide, yet destroying the controller inside the close
         // notification still ends it.
         form->UserClose();
       },
       {"form:close", "notify:320", "form:destroy"}},
      {"user closes a freeing form, on destroy", CN_DESTROY,
       [](TDLLMTCtrller* c) { static_cast<TTestForm*>(c->FForm)->UserClose(); },
       {"form:close", "notify:320", "form:destroy", "notify:304"}},
      {"modal show, on destroy", CN_DESTROY, [](TDLLMTCtrller* c) { Variant r; c->ShowModalForm(r); },
       {"form:show", "notify:272", "form:hide", "notify:288", "form:close", "notify:320", "form:destroy",
        "notify:304"}},
      {"modal show freed by the user, on close", CN_CLOSE,
       [](TDLLMTCtrller* c) {
         static_cast<TTestForm*>(c->FForm)->FModalUser = TTestForm::TModalUser::FreeTheForm;
         Variant r;
         c->ShowModalForm(r);
       },
       {"form:show", "notify:272", "form:close", "notify:320", "form:destroy"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open();
    TDestroyingHost owner(c.destroyOn);
    controller->FOnNotify = owner.Handler();
    // Ownership passes to the destroying host, which deletes the controller; the unique_ptr must
    // not delete it a second time.
    TDLLMTCtrller* owned = controller.release();
    c.act(owned);
    EXPECT_TRUE(owner.Destroyed);
    EXPECT_EQ(c.expected, Journal());
    EXPECT_EQ(nullptr, LastTestForm()) << "the form is gone";
    // Installs a new controller for the next case, because this one was deleted inside the
    // notification.
    SetUp();
  }
}

// In each sequence the form's own handler comes before the host's notification. Showing ends with
// a bring-to-front, and a minimised form is restored first.
TEST_F(ControllerTest, NotificationOrder) {
  struct Case {
    const char* name;
    void (*act)(ControllerTest&);
    Lines expected;
  };
  const Case cases[] = {
      {"show then hide",
       [](ControllerTest& t) { t.controller->SetVisible(kWordTrue); t.controller->SetVisible(kWordFalse); },
       {"form:show", "notify:272", "form:front", "form:hide", "notify:288"}},
      {"user closes a freeing form",
       [](ControllerTest& t) { t.controller->SetVisible(kWordTrue); Journal().clear(); t.Form().UserClose(); },
       {"form:close", "notify:320", "form:destroy", "notify:304"}},
      {"user closes a hiding form",
       [](ControllerTest& t) {
         t.controller->SetVisible(kWordTrue); Journal().clear();
         t.Form().FCloseAction = TCloseAction::caHide; t.Form().UserClose(); },
       {"form:close", "notify:320", "form:hide", "notify:288"}},
      {"CloseForm(0)", [](ControllerTest& t) { t.controller->CloseForm(0); },
       {"form:close", "notify:320", "form:destroy", "notify:304"}},
      {"CloseForm(1)", [](ControllerTest& t) { t.controller->CloseForm(1); },
       {"form:destroy", "notify:304"}},
      {"controller destroyed", [](ControllerTest& t) { t.controller.reset(); },
       {"form:close", "notify:320", "form:destroy", "notify:304"}},
      {"modal show", [](ControllerTest& t) { Variant r; t.controller->ShowModalForm(r); },
       {"form:show", "notify:272", "form:hide", "notify:288", "form:close", "notify:320",
        "form:destroy", "notify:304"}},
      {"minimised form shown", [](ControllerTest& t) { t.Form().FMinimized = true; t.controller->SetVisible(kWordTrue); },
       {"form:show", "notify:272", "form:restore", "form:front"}},
  };
  for (const Case& c : cases) {
    // SetUp replaces the previous case's controller, and Open then clears whatever destroying that
    // controller wrote.
    SetUp();
    Open();
    c.act(*this);
    EXPECT_EQ(c.expected, Journal()) << c.name;
  }
}

// BeforeDestruction keeps a return value that is not empty and sets code 7; the controller is
// expected to copy both before it lets the form go.
TEST_F(ControllerTest, DestroyCopiesReturnValuesAndEmptiesTheController) {
  Open();
  Form().FReturnValue = "done";
  controller->CloseForm(1);
  EXPECT_TRUE(controller->IsFormFreed());
  EXPECT_EQ(7, controller->FReturnCode);
  EXPECT_EQ(Variant("done"), controller->FReturnValue);
  // Closing with 0 skips the close handler entirely, so only destroy and 304 appear.
  controller->CloseForm(0);  // nothing left to close
  EXPECT_EQ(Lines({"form:destroy", "notify:304"}), Journal());
}

TEST_F(ControllerTest, ModalShowAnswersTheFormsReturnValue) {
  Open();
  Variant result("untouched");
  controller->ShowModalForm(result);
  EXPECT_EQ(Variant("modal result"), result);
  // The modal path ends by freeing the form, even when the form returned normally.
  EXPECT_TRUE(controller->IsFormFreed());

  // Without a form the output stays as it was and nothing is sent.
  Journal().clear();
  controller->ShowModalForm(result);
  EXPECT_EQ(Variant("modal result"), result);
  EXPECT_TRUE(Journal().empty());
}

// Here the form frees itself during ShowModal, and it still gives its own return value and a
// complete close sequence.
TEST_F(ControllerTest, FormFreedDuringModalShow) {
  Open();
  Form().FModalUser = TTestForm::TModalUser::FreeTheForm;
  Variant result;
  controller->ShowModalForm(result);
  EXPECT_EQ(Variant("freed while modal"), result);
  EXPECT_EQ(Lines({"form:show", "notify:272", "form:close", "notify:320", "form:destroy", "notify:304"}),
            Journal());
}

// Before any form, -1 is returned and the output is left untouched. Afterwards come user and
// company from the host's parameters, then the form's program code and name.
TEST_F(ControllerTest, LoginInfoHasFourTexts) {
  Variant info("untouched");
  EXPECT_EQ(-1, controller->GetLoginInfo(info));
  EXPECT_EQ(Variant("untouched"), info);
  Open();
  ASSERT_EQ(0, controller->GetLoginInfo(info));
  EXPECT_EQ(1, VarArrayDimCount(info));
  EXPECT_EQ(0, VarArrayLowBound(info, 1));
  EXPECT_EQ(3, VarArrayHighBound(info, 1));
  EXPECT_EQ("DS", info[0].AsAnsiString());
  EXPECT_EQ("Velmora", info[1].AsAnsiString());
  EXPECT_EQ("AMLM01", info[2].AsAnsiString());
  EXPECT_EQ("Test program", info[3].AsAnsiString());
}

// With no form, getters leave their output as it was or give false or 0, setters give -1, and show
// and close send nothing.
TEST_F(ControllerTest, EmptyControllerAnswersNothing) {
  WideString version = u"untouched";
  controller->GetVersion(version);
  EXPECT_EQ(u"untouched", version);
  EXPECT_EQ(kWordFalse, controller->GetVisible());
  EXPECT_EQ(0, controller->GetHandle());
  EXPECT_EQ(-1, controller->SetOpenMode(1, 255, Variant()));
  EXPECT_EQ(-1, controller->SetParams(VarArrayOf({"x", "y"})));
  controller->SetVisible(kWordTrue);
  controller->CloseForm(0);
  EXPECT_TRUE(controller->IsFormFreed());
  EXPECT_TRUE(Journal().empty());
}

TEST_F(ControllerTest, OpenFormHandsOverTheHostsValues) {
  ASSERT_EQ(0, controller->OpenForm(HostParams()));
  EXPECT_EQ(Lines{"notify:256"}, Journal());
  EXPECT_EQ(controller->FAppObject, Form().FHostAppObject);
  EXPECT_EQ(HostParams(), Form().FInitParam);
  EXPECT_EQ(ThisModuleFileName(), Form().FModuleFileName);
  // The module path handed to the form fits within 260 characters.
  EXPECT_LE(Form().FModuleFileName.size(), 260u);
  WideString version;
  controller->GetVersion(version);
  EXPECT_EQ(u"TEST-1.0", version);
  // The handle the host receives is the form's real window handle, which makes the window on first
  // use.
  EXPECT_EQ(Form().Window()->Handle(), controller->GetHandle());
}

TEST_F(ControllerTest, SecondOpenDoesNotChainTwice) {
  Open();
  EXPECT_EQ(0, controller->OpenForm(HostParams()));
  EXPECT_TRUE(Journal().empty());  // no second creation, no second 256
  controller->SetVisible(kWordTrue);
  EXPECT_EQ(Lines({"form:show", "notify:272", "form:front"}), Journal());
}

TEST_F(ControllerTest, InitFromHostOutcomes) {
  // "refuse" makes InitFromHost answer false, and the controller returns -1. The form is closed
  // before the next open.
  EXPECT_EQ(-1, controller->OpenForm(HostParams("refuse")));
  controller->CloseForm(1);
  // "raise" makes InitFromHost throw, and the exception reaches the caller.
  EXPECT_THROW(controller->OpenForm(HostParams("raise")), Exception);
  // The events were chained before the form failed, so its end is reported.
  Journal().clear();
  controller->CloseForm(1);
  EXPECT_EQ(Lines({"form:destroy", "notify:304"}), Journal());
}

// This test is not a ControllerTest, so it restores DLLControllerClass itself. It leaves
// frmRozudorClass null, which each ControllerTest's SetUp sets again.
TEST(ControllerInternalErrors, MissingClassReferences) {
  TDLLControllerClass saved = DLLControllerClass;
  ASSERT_NE(nullptr, saved) << "the controller unit registers its class at start-up";
  DLLControllerClass = nullptr;
  try {
    GetController();
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ("QMR DLL Internal Error :\rNot Assign \"DLLControllerClass\" varible", e.Message());
  }
  DLLControllerClass = saved;
  std::unique_ptr<TDLLBaseController> controller(GetController());
  EXPECT_NE(nullptr, dynamic_cast<TDLLMTCtrller*>(controller.get()));

  frmRozudorClass = nullptr;
  Journal().clear();
  try {
    controller->OpenForm(HostParams());
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ("QMR DLL Internal Error :\rNot Assign \"frmRozudorClass\" varible", e.Message());
  }
  // Without a form class no form is made, and the host hears nothing.
  EXPECT_TRUE(controller->IsFormFreed());
  EXPECT_TRUE(Journal().empty());
}

}  // namespace
