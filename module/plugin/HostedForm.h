// What the controller needs of the module's form, and nothing more. The
// program's document form implements it; the controller creates it through
// the class reference frmRozudorClass and drives it for the host.
#pragma once

#include <bitset>
#include <cstdint>

#include "platform/automation/Variant.h"
#include "platform/sys/Events.h"

// The host's eight permissions as the form keeps them: 0 add, 1 modify,
// 2 query, 3 delete, 4 print, 5 confirm, 6 undo confirm, 7 invalidate.
using TPermissions = std::bitset<16>;

// The login context the host can ask for through the controller.
struct TLoginInfo {
  AnsiString UserCode;
  AnsiString CompanyCode;
  AnsiString ProgramCode;
  AnsiString ProgramName;
};

class THostedForm : public TObject {
 public:
  THostedForm();

  // Frees the form: its destroy event runs first, while everything is still
  // valid, then the object is deleted. Safe against re-entry from the destroy
  // event (the second call does nothing).
  void Free();
  bool IsDestroying() const { return FDestroying; }

  virtual void SetModuleFileName(const AnsiString& name) = 0;
  // Takes the host's parameter array [user, company, database, host window,
  // extra]; answers true when the form is ready to be shown.
  virtual bool InitFromHost(const Variant& param) = 0;
  // Re-evaluates which actions are enabled (after permissions changed).
  virtual void UpdateActions() = 0;

  // The server broker's side of the host contract.
  virtual void SetHostAppObject(const Variant& appObject) = 0;
  virtual TLoginInfo LoginInfo() const = 0;

  // Window operations.
  virtual int ShowModal() = 0;
  virtual bool Visible() const = 0;
  virtual void SetVisible(bool value) = 0;
  virtual bool IsMinimized() const = 0;
  virtual void RestoreWindow() = 0;
  virtual void BringToFront() = 0;
  virtual intptr_t WindowHandle() = 0;

  // The four events the controller chains.
  virtual TNotifyEvent OnShow() const = 0;
  virtual void SetOnShow(TNotifyEvent event) = 0;
  virtual TNotifyEvent OnHide() const = 0;
  virtual void SetOnHide(TNotifyEvent event) = 0;
  virtual TNotifyEvent OnDestroy() const = 0;
  virtual void SetOnDestroy(TNotifyEvent event) = 0;
  virtual TCloseEvent OnClose() const = 0;
  virtual void SetOnClose(TCloseEvent event) = 0;

  AnsiString FVersionText;
  AnsiString FCallParam;
  Variant FCallValue;
  TPermissions FPermissions;
  uint8_t FOpenMode = 0;
  Variant FModeParam;
  Variant FReturnValue;
  int32_t FReturnCode = 0;

 protected:
  // Runs the destroy event; the form's own destruction follows.
  virtual void BeforeDestruction();
  ~THostedForm() override;

 private:
  bool FDestroying = false;
};

// A form class reference: constructs a new form with no owner.
using TfrmRozudorClass = THostedForm* (*)();

// The form class the controller instantiates; the library start-up sets it.
extern TfrmRozudorClass frmRozudorClass;
