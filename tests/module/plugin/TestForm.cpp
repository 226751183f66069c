#include "tests/module/plugin/TestForm.h"

#include "platform/sys/Exceptions.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"

namespace {
TTestForm* gLastForm = nullptr;
}

THostedForm* CreateTestForm() { return new TTestForm; }
TTestForm* LastTestForm() { return gLastForm; }

TTestForm::TTestForm() {
  gLastForm = this;
  FVersionText = "TEST-1.0";
  for (int i = 0; i <= 8; ++i) FPermissions.set(i);
  FOnShow = MakeEvent<&TTestForm::FormShow>(this);
  FOnHide = MakeEvent<&TTestForm::FormHide>(this);
  FOnDestroy = MakeEvent<&TTestForm::FormDestroy>(this);
  FOnClose = MakeEvent<&TTestForm::FormClose>(this);
}

TTestForm::~TTestForm() {
  // Freed from inside its window's close (the user closed the window): the
  // window is still in its own event, so it goes once that event is over.
  if (FWindow && FClosingWindow) FWindow->Release();
  else if (FWindow) FWindow->Free();
}

TForm* TTestForm::Window() {
  if (!FWindow) {
    FWindow = TForm::Create<TForm>(nullptr);
    FWindow->SetName("PlugInForm");
    auto* edit = new TEdit(FWindow);
    edit->SetName("edPlugIn");
    edit->SetParent(FWindow);
    edit->OnKeyPress = MakeEvent<&TTestForm::WindowKeyPress>(this);
    FWindow->OnClose = MakeEvent<&TTestForm::WindowClose>(this);
  }
  return FWindow;
}

intptr_t TTestForm::WindowHandle() { return Window()->Handle(); }

void TTestForm::WindowClose(TObject*, TCloseAction& Action) {
  // Closing the window is the user closing the form: the form's own close
  // handler (and the controller chained to it) decides what happens.
  Action = TCloseAction::caNone;
  FClosingWindow = true;
  UserClose();
}

void TTestForm::WindowKeyPress(TObject*, char& Key) { Journal().push_back(std::string("form:key ") + Key); }

bool TTestForm::InitFromHost(const Variant& param) {
  FInitParam = param;
  SetVisible(false);
  if (!param.IsArray() || VarArrayHighBound(param, 1) < 4) return false;
  // The host's window, resolved from this side of the plug-in boundary.
  if (const HWND hostWindow = param[3].AsInteger()) {
    const TWinControl* control = FindControl(hostWindow);
    Journal().push_back("form:host window " + std::string(control ? control->Name() : "unknown"));
  }
  AnsiString user = VarToStr(param[0]);
  if (user == "raise") throw Exception("InitFromHost failed");
  FLogin = {user, VarToStr(param[1]), "AMLM01", "Test program"};
  return user != "refuse";
}

void TTestForm::SetVisible(bool value) {
  if (value == FVisible) return;
  FVisible = value;
  TNotifyEvent event = value ? FOnShow : FOnHide;
  if (event) event(this);
}

void TTestForm::RestoreWindow() {
  FMinimized = false;
  Journal().push_back("form:restore");
}

int TTestForm::ShowModal() {
  SetVisible(true);
  if (FModalUser == TModalUser::FreeTheForm) {
    FReturnValue = "freed while modal";
    UserClose();
    return 2;
  }
  FReturnValue = "modal result";
  SetVisible(false);
  return 1;
}

void TTestForm::UserClose() {
  TCloseAction action = TCloseAction::caHide;
  if (FOnClose) FOnClose(this, action);
  if (action == TCloseAction::caHide) SetVisible(false);
  if (action == TCloseAction::caFree) Free();
}

void TTestForm::FormShow(TObject*) { Journal().push_back("form:show"); }
void TTestForm::FormHide(TObject*) { Journal().push_back("form:hide"); }

void TTestForm::FormClose(TObject*, TCloseAction& Action) {
  Journal().push_back("form:close");
  Action = FCloseAction;
}

void TTestForm::BeforeDestruction() {
  // What the host set is handed back through the return value, the one
  // channel the host can read after the form is gone.
  if (FReturnValue.IsEmpty())
    FReturnValue = VarArrayOf({static_cast<int>(FPermissions.to_ulong()), static_cast<int>(FOpenMode),
                               FModeParam, FCallParam, FCallValue, FUpdateActionsCount});
  FReturnCode = 7;
  THostedForm::BeforeDestruction();
}

void TTestForm::FormDestroy(TObject*) {
  Journal().push_back("form:destroy");
  if (gLastForm == this) gLastForm = nullptr;
}
