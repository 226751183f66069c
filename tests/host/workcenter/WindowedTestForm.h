// A program form with a real window for the work center's tests: an edit
// line inside a visual-layer form, driven by the real controller. Typing
// into the line marks it changed; closing a changed form asks the catalogue's
// unsaved-changes question (D 000002: Yes, No, Cancel) as the program's
// document forms do, and Cancel keeps it open. The form frees itself after
// its close event, as document forms do. What happens is written to the
// shared test journal ("key:a", "ask", ...); the form previews every key
// that reaches it ("form down:65").
#pragma once

#include "platform/ui/Controls.h"
#include "tests/module/plugin/EventHoldingForm.h"

class TForm;
class TEdit;

class TWindowedTestForm : public TEventHoldingForm {
 public:
  TWindowedTestForm();

  void SetModuleFileName(const AnsiString&) override {}
  bool InitFromHost(const Variant& param) override;
  void UpdateActions() override {}
  void SetHostAppObject(const Variant& appObject) override { FAppObject = appObject; }
  TLoginInfo LoginInfo() const override { return FLogin; }

  int ShowModal() override;
  bool Visible() const override;
  void SetVisible(bool value) override;
  bool IsMinimized() const override { return false; }
  void RestoreWindow() override {}
  void BringToFront() override;
  intptr_t WindowHandle() override;

 protected:
  ~TWindowedTestForm() override;

 private:
  void WindowShow(TObject* sender);
  void WindowHide(TObject* sender);
  void WindowCloseQuery(TObject* sender, bool& canClose);
  void WindowClose(TObject* sender, TCloseAction& action);
  void LineKeyPress(TObject* sender, char& key);
  void WindowKeyDown(TObject* sender, Word& key, TShiftState shift);

  TForm* FWindow;
  TEdit* FLine;
  Variant FAppObject;
  TLoginInfo FLogin;
  bool FFreeQueued = false;
};

THostedForm* CreateWindowedTestForm();
