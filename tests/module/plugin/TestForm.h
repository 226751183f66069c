// A form without a window system that implements what the controller needs of
// the module's form, and records what happens to it. The form's own show,
// hide, close and destroy handlers write to the same journal as the host's
// notifications, so the order of both can be checked.
#pragma once

#include "tests/module/plugin/EventHoldingForm.h"
#include "tests/module/plugin/TestJournal.h"

class TForm;

class TTestForm : public TEventHoldingForm {
 public:
  TTestForm();
  ~TTestForm() override;

  // The close action the form's own close handler chooses (document forms
  // free themselves).
  TCloseAction FCloseAction = TCloseAction::caFree;
  // What the "user" does while the form is shown modally.
  enum class TModalUser { CloseWithOk, FreeTheForm } FModalUser = TModalUser::CloseWithOk;
  int FUpdateActionsCount = 0;
  Variant FInitParam;
  Variant FHostAppObject;
  AnsiString FModuleFileName;

  // The user closes the window: close handler, then the chosen action.
  void UserClose();

  void SetModuleFileName(const AnsiString& name) override { FModuleFileName = name; }
  bool InitFromHost(const Variant& param) override;
  void UpdateActions() override { ++FUpdateActionsCount; }
  void SetHostAppObject(const Variant& appObject) override { FHostAppObject = appObject; }
  TLoginInfo LoginInfo() const override { return FLogin; }

  int ShowModal() override;
  bool Visible() const override { return FVisible; }
  void SetVisible(bool value) override;
  bool IsMinimized() const override { return FMinimized; }
  void RestoreWindow() override;
  void BringToFront() override { Journal().push_back("form:front"); }
  // A real window (named "PlugInForm", with the edit "edPlugIn"), made on
  // first use.
  intptr_t WindowHandle() override;
  TForm* Window();

  bool FMinimized = false;

 protected:
  void BeforeDestruction() override;

 private:
  void FormShow(TObject* Sender);
  void FormHide(TObject* Sender);
  void FormDestroy(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void WindowKeyPress(TObject* Sender, char& Key);
  void WindowClose(TObject* Sender, TCloseAction& Action);

  bool FVisible = false;
  TLoginInfo FLogin;
  TForm* FWindow = nullptr;
  bool FClosingWindow = false;
};

THostedForm* CreateTestForm();
// The most recently created test form, or null once it was destroyed.
TTestForm* LastTestForm();
