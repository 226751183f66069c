// The concrete controller: owns at most one module form, creates it for the
// host, hands it the host's parameters, permissions and open mode, shows and
// hides it, and reports the form's life-cycle events back to the host.
#pragma once

#include <memory>

#include "module/plugin/DLLBaseCtrller.h"
#include "module/plugin/HostedForm.h"

class TDLLMTCtrller : public TDLLBaseController {
 public:
  TDLLMTCtrller();
  ~TDLLMTCtrller() override;

  void GetVersion(WideString& Version) override;
  WordBool GetVisible() override;
  void SetVisible(WordBool Value) override;
  THandle GetHandle() override;
  // Creates and initialises the form (hidden); answers 0 when the form's
  // InitFromHost accepted the parameters, -1 otherwise. Raises towards the
  // host for a missing form class or an unacceptable host version; a form
  // the host version check refused is checked again by the next call.
  int32_t OpenForm(const Variant& Param) override;
  int32_t SetParams(const Variant& Param) override;
  int32_t SetOpenMode(int32_t Mode, int32_t Rights, const Variant& ModeParam) override;
  void ShowModalForm(Variant& Return) override;
  void CloseForm(int32_t NoCloseEvent) override;
  int32_t GetLoginInfo(Variant& Info) override;
  bool IsFormFreed() override;

  // Each calls the form's own handler saved at chaining first.
  void DoShow(TObject* Sender) override;
  void DoHide(TObject* Sender) override;
  void DoDestroy(TObject* Sender) override;
  void DoClose(TObject* Sender, TCloseAction& Action) override;

  THostedForm* FForm = nullptr;
  TNotifyEvent FOldOnShow;
  TNotifyEvent FOldOnHide;
  TNotifyEvent FOldOnDestroy;
  TCloseEvent FOldOnClose;

 private:
  void CheckHostVersion();
  void AcceptForm();
  void ChainFormEvents();
  void RestoreFormEvents();
  // Frees the form without a close event; the host may destroy the
  // controller inside the destroy notification.
  void FreeForm();
  // Expires when the controller is destroyed: the host owns it and may
  // destroy it from inside any notification.
  std::weak_ptr<void> Lifetime() const { return FLifetime; }

  std::shared_ptr<void> FLifetime;
  // The form passed the host version check and its events are chained.
  bool FFormAccepted = false;
  // While the form's close event is being notified: its close action, and
  // whether CloseForm (not the form itself) is closing it.
  TCloseAction* FPendingCloseAction = nullptr;
  bool FClosingByController = false;
};

// The form's permission element for each host permission bit (1, 2, 4, ...).
int PermissionOfHostBit(int hostBitIndex);
// The form's open mode for a host open mode.
uint8_t FormOpenMode(int32_t hostMode);
// Whether a host open mode keeps its ModeParam.
bool OpenModeKeepsParam(int32_t hostMode);

// The path of the library this code is linked into, at most 260 characters.
AnsiString ThisModuleFileName();
