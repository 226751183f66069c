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

TDLLMTCtrller::TDLLMTCtrller() = default;

TDLLMTCtrller::~TDLLMTCtrller() {
  if (FForm) CloseForm(0);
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
  } catch (const std::exception& e) {
    ShowMessage(kHostTooOldFinal);
    throw Exception(AnsiString(kHostTooOldFinal) + e.what());
  }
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

int32_t TDLLMTCtrller::OpenForm(const Variant& Param) {
  Variant param(Param);
  int32_t result = -1;
  // Events are chained only for a form created by this call: chaining an
  // existing form again would save the controller's own hooks as the form's
  // handlers and make them call themselves.
  bool created = false;
  if (!FForm) {
    if (!frmRozudorClass)
      throw Exception(AnsiString("QMR DLL Internal Error :") + '\r' + "Not Assign \"frmRozudorClass\" varible");
    FForm = frmRozudorClass();
    FForm->SetModuleFileName(ThisModuleFileName());
    CheckHostVersion();
    FForm->SetHostAppObject(FAppObject);
    DoCreated();
    created = true;
  }
  if (created) ChainFormEvents();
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
  FForm->ShowModal();
  // The form may have freed itself while it was shown; its destroy event has
  // then copied the return value into FReturnValue already.
  Return = FForm ? FForm->FReturnValue : FReturnValue;
  CloseForm(0);
}

void TDLLMTCtrller::CloseForm(int32_t NoCloseEvent) {
  if (!FForm || FForm->IsDestroying()) return;
  if (NoCloseEvent == 0) {
    TCloseAction scratch = TCloseAction::caNone;
    DoClose(FForm, scratch);
  }
  // The close handler may itself have freed the form.
  if (!FForm || FForm->IsDestroying()) return;
  THostedForm* form = FForm;
  form->Free();
  // A form whose events were never chained (its opening failed) does not
  // report its destruction; the controller must not keep pointing at it.
  FForm = nullptr;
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
  if (FForm) {
    FReturnCode = FForm->FReturnCode;
    FReturnValue = FForm->FReturnValue;
    if (FOldOnDestroy) FOldOnDestroy(Sender);
    TDLLBaseController::DoDestroy(Sender);
  }
  FForm = nullptr;
}

void TDLLMTCtrller::DoClose(TObject* Sender, TCloseAction& Action) {
  if (FOldOnClose) FOldOnClose(Sender, Action);
  TDLLBaseController::DoClose(Sender, Action);
}
