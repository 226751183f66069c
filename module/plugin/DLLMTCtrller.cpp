#include "module/plugin/DLLMTCtrller.h"

#include <dlfcn.h>

#include "module/plugin/DLLFunc.h"
#include "module/plugin/HostGeneration.h"
#include "platform/sys/CodePages.h"
#include "platform/sys/Exceptions.h"
#include "platform/sys/MessageBoxes.h"

namespace {

const char kProgramTooOld[] = "This program's version is too old, please update.";
const char kHostTooOld[] = "TesselWorkCenter version too old,please update.";
const char kHostTooOldFinal[] = "TesselWorkCenter version too old,please update!";

// Host bit n (value 1 << n) clears this element of the form's permissions.
constexpr int kPermissionOfHostBit[8] = {0, 3, 2, 1, 4, 5, 6, 7};

TDLLBaseController* CreateMTController() { return new TDLLMTCtrller; }

// The unit's initialisation: GetController builds this class.
struct TRegisterController {
  TRegisterController() { DLLControllerClass = &CreateMTController; }
} gRegisterController;

}  // namespace

int PermissionOfHostBit(int hostBitIndex) { return kPermissionOfHostBit[hostBitIndex]; }

uint8_t FormOpenMode(int32_t hostMode) {
  switch (hostMode) {
    case 1: case 2: case 3: case 4: case 5: case 7: case 8:
      return static_cast<uint8_t>(hostMode);
    case 10: return 9;
    case 12: return 10;
    case 13: return kOlderHost ? 0 : 11;
    default: return 0;
  }
}

bool OpenModeKeepsParam(int32_t hostMode) { return hostMode == 7 || hostMode == 8 || hostMode == 10; }

AnsiString ThisModuleFileName() {
  Dl_info info{};
  AnsiString name;
  if (dladdr(reinterpret_cast<void*>(&ThisModuleFileName), &info) && info.dli_fname)
    name = info.dli_fname;
  if (name.size() > 260) name.resize(260);
  return name;
}

TDLLMTCtrller::TDLLMTCtrller() : FLifetime(std::make_shared<char>()) {}

TDLLMTCtrller::~TDLLMTCtrller() {
  if (!FForm) return;
  if (FPendingCloseAction && !FClosingByController) {
    // Destroyed by the host from inside the form's own close event: the form
    // carries on with its close once the event returns, so it frees itself
    // then, with its own handlers back.
    RestoreFormEvents();
    *FPendingCloseAction = TCloseAction::caFree;
    FForm = nullptr;
    return;
  }
  // Destroyed from inside the close notification of CloseForm: the host has
  // been told of the close once already.
  if (FPendingCloseAction) {
    FreeForm();
    return;
  }
  CloseForm(0);
}

void TDLLMTCtrller::GetVersion(WideString& Version) {
  if (FForm) Version = AnsiToWide(FForm->FVersionText);
}

WordBool TDLLMTCtrller::GetVisible() {
  if (!FForm) return kWordFalse;
  return FForm->Visible() ? kWordTrue : kWordFalse;
}

void TDLLMTCtrller::SetVisible(WordBool Value) {
  if (!FForm) return;
  FForm->SetVisible(Value != 0);
  if (Value != 0) {
    if (FForm->IsMinimized()) FForm->RestoreWindow();
    FForm->BringToFront();
  }
}

THandle TDLLMTCtrller::GetHandle() { return FForm ? FForm->WindowHandle() : 0; }

void TDLLMTCtrller::CheckHostVersion() {
  AnsiString reason;
  try {
    if constexpr (kOlderHost) {
      int version = FAppObject.Invoke("DependencyVersion").AsInteger();
      if (version < kOlderHostVersionLow || version > kOlderHostVersionHigh) {
        ShowMessage(kHostTooOld);
        throw Exception(kHostTooOld);
      }
    } else {
      if (kRequiredHostVersion < FAppObject.Invoke("DependencyVersion").AsInteger()) {
        ShowMessage(kProgramTooOld);
        throw Exception(kProgramTooOld);
      }
      if (kRequiredHostVersion > FAppObject.Invoke("DependencyVersion").AsInteger()) {
        ShowMessage(kHostTooOld);
        throw Exception(kHostTooOld);
      }
    }
    return;
  } catch (const std::exception& e) {
    reason = e.what();
  } catch (...) {
    // Whatever the host object throws, the host hears of a refused version.
  }
  ShowMessage(kHostTooOldFinal);
  throw Exception(AnsiString(kHostTooOldFinal) + reason);
}

void TDLLMTCtrller::AcceptForm() {
  CheckHostVersion();
  FForm->SetHostAppObject(FAppObject);
  DoCreated();
  ChainFormEvents();
  FFormAccepted = true;
}

void TDLLMTCtrller::ChainFormEvents() {
  FOldOnShow = FForm->OnShow();
  FForm->SetOnShow(MakeEvent<&TDLLMTCtrller::DoShow>(this));
  FOldOnHide = FForm->OnHide();
  FForm->SetOnHide(MakeEvent<&TDLLMTCtrller::DoHide>(this));
  FOldOnDestroy = FForm->OnDestroy();
  FForm->SetOnDestroy(MakeEvent<&TDLLMTCtrller::DoDestroy>(this));
  FOldOnClose = FForm->OnClose();
  FForm->SetOnClose(MakeEvent<&TDLLMTCtrller::DoClose>(this));
}

void TDLLMTCtrller::RestoreFormEvents() {
  FForm->SetOnShow(FOldOnShow);
  FForm->SetOnHide(FOldOnHide);
  FForm->SetOnDestroy(FOldOnDestroy);
  FForm->SetOnClose(FOldOnClose);
}

int32_t TDLLMTCtrller::OpenForm(const Variant& Param) {
  Variant param(Param);
  int32_t result = -1;
  if (!FForm) {
    if (!frmRozudorClass)
      throw Exception(AnsiString("QMR DLL Internal Error :") + '\r' + "Not Assign \"frmRozudorClass\" varible");
    FForm = frmRozudorClass();
    FForm->SetModuleFileName(ThisModuleFileName());
  }
  // A form is accepted once: the version check runs until it passes (a
  // refused form is never initialised), and the events are chained only
  // then, so that the saved handlers never point back at the controller.
  if (!FFormAccepted) AcceptForm();
  if (FForm->InitFromHost(param)) result = 0;
  return result;
}

int32_t TDLLMTCtrller::SetParams(const Variant& Param) {
  if (!FForm || Param.IsNull() || !Param.IsArray()) return -1;
  try {
    const Variant& element = Param[1];
    if (element.IsArray()) {
      // Both values are read before either is stored, so a short array
      // changes nothing.
      AnsiString callParam = VarToStr(element[0]);
      Variant callValue = element[1];
      FForm->FCallParam = std::move(callParam);
      FForm->FCallValue = std::move(callValue);
    } else {
      FForm->FCallParam = VarToStr(element);
    }
    return 0;
  } catch (const std::exception&) {
    return -1;
  }
}

int32_t TDLLMTCtrller::SetOpenMode(int32_t Mode, int32_t Rights, const Variant& ModeParam) {
  if (!FForm) return -1;
  for (int bit = 0; bit < 8; ++bit)
    if (!(Rights & (1 << bit))) FForm->FPermissions.reset(PermissionOfHostBit(bit));
  FForm->UpdateActions();
  FForm->FOpenMode = FormOpenMode(Mode);
  if (OpenModeKeepsParam(Mode)) FForm->FModeParam = ModeParam;
  return 0;
}

void TDLLMTCtrller::ShowModalForm(Variant& Return) {
  if (!FForm) return;
  std::weak_ptr<void> alive = Lifetime();
  FForm->ShowModal();
  if (alive.expired()) return;
  // The form may have freed itself while it was shown; its destroy event has
  // then copied the return value into FReturnValue already.
  Return = FForm ? FForm->FReturnValue : FReturnValue;
  CloseForm(0);
}

void TDLLMTCtrller::CloseForm(int32_t NoCloseEvent) {
  if (!FForm || FForm->IsDestroying()) return;
  // A form the host version check refused was never reported to the host,
  // so its end is not reported either.
  if (NoCloseEvent == 0 && FFormAccepted) {
    std::weak_ptr<void> alive = Lifetime();
    TCloseAction scratch = TCloseAction::caNone;
    FClosingByController = true;
    DoClose(FForm, scratch);
    // The host destroyed the controller, and with it the form.
    if (alive.expired()) return;
    FClosingByController = false;
    // The close handler may itself have freed the form.
    if (!FForm || FForm->IsDestroying()) return;
  }
  FreeForm();
}

void TDLLMTCtrller::FreeForm() {
  THostedForm* form = FForm;
  // An accepted form's destroy event clears the reference; a refused one
  // has no chained events.
  if (!FFormAccepted) FForm = nullptr;
  form->Free();
}

int32_t TDLLMTCtrller::GetLoginInfo(Variant& Info) {
  if (!FForm) return -1;
  Info = VarArrayCreate({0, 3});
  TLoginInfo login = FForm->LoginInfo();
  Info[0] = AnsiToWide(login.UserCode);
  Info[1] = AnsiToWide(login.CompanyCode);
  Info[2] = AnsiToWide(login.ProgramCode);
  Info[3] = AnsiToWide(login.ProgramName);
  return 0;
}

bool TDLLMTCtrller::IsFormFreed() { return FForm == nullptr; }

void TDLLMTCtrller::DoShow(TObject* Sender) {
  if (FOldOnShow) FOldOnShow(Sender);
  TDLLBaseController::DoShow(Sender);
}

void TDLLMTCtrller::DoHide(TObject* Sender) {
  if (FOldOnHide) FOldOnHide(Sender);
  TDLLBaseController::DoHide(Sender);
}

void TDLLMTCtrller::DoDestroy(TObject* Sender) {
  // Everything is settled before the host hears of it: the host may destroy
  // the controller inside the notification.
  THostedForm* form = FForm;
  FForm = nullptr;
  FFormAccepted = false;
  if (!form) return;
  FReturnCode = form->FReturnCode;
  FReturnValue = form->FReturnValue;
  if (FOldOnDestroy) FOldOnDestroy(Sender);
  TDLLBaseController::DoDestroy(Sender);
}

void TDLLMTCtrller::DoClose(TObject* Sender, TCloseAction& Action) {
  if (FOldOnClose) FOldOnClose(Sender, Action);
  std::weak_ptr<void> alive = Lifetime();
  TCloseAction* outer = FPendingCloseAction;
  FPendingCloseAction = &Action;
  TDLLBaseController::DoClose(Sender, Action);
  // The host may have destroyed the controller inside the notification.
  if (alive.expired()) return;
  FPendingCloseAction = outer;
}
