// TQMForm: the base of every form and dialog of the module. It owns the code
// converter and the language controller, converts its texts once for the
// interface language, applies the language packages of its class and of each
// ancestor, and clears input-method names. Single-threaded like every form.
//
// The form's events (create, show, close, keys, ...) are bound once here to
// virtual handlers, so that each level of the form chain overrides a handler
// and calls the inherited one, as the form descriptions of the chain do.
#pragma once

#include "module/language/CodeConverter.h"
#include "module/language/LanguageController.h"
#include "platform/ui/Forms.h"

class TQMForm : public TForm {
  VEL_PUBLISHED
 public:
  explicit TQMForm(TComponent* Owner);
  ~TQMForm() override;

  TCodeConverter* QmConverter = nullptr;
  TQmLangController* LangController = nullptr;
  bool FConverted = false;
  bool FApplyLanguageOnShow = true;

  AnsiString GetSystemCodePage() const;
  AnsiString GetUICodePage() const;
  AnsiString GetDBCodePage() const;
  int GetLanguageMode() const;
  int GetDBConvertMode() const;
  void ConvertFormOnce();
  int ShowConvertedMessage(const AnsiString& Text, TMsgDlgType Kind, TMsgDlgButtons Buttons);
  void LoadText(const AnsiString& Section, const AnsiString& Name, AnsiString& Text, bool ConvertDefault,
                const AnsiString& Default);

  // ---- virtual operations, in slot order
  // The packages of Target's class and its ancestors below the platform's
  // form, the oldest first.
  virtual void ApplyClassLanguages(TComponent* Target);
  // The same, stopping also before TQMForm.
  virtual void ApplyOwnClassLanguages(TComponent* Target);

  // ---- published event handlers (bound in the constructor)
  virtual void FormCreate(TObject* Sender);
  virtual void FormShow(TObject* Sender);
  virtual void FormDestroy(TObject* Sender) { (void)Sender; }
  virtual void FormClose(TObject* Sender, TCloseAction& Action) { (void)Sender, (void)Action; }
  virtual void FormCloseQuery(TObject* Sender, bool& CanClose) { (void)Sender, (void)CanClose; }
  virtual void FormKeyDown(TObject* Sender, Word& Key, TShiftState Shift) { (void)Sender, (void)Key, (void)Shift; }
  virtual void FormKeyPress(TObject* Sender, char& Key) { (void)Sender, (void)Key; }
  virtual void FormResize(TObject* Sender) { (void)Sender; }
  virtual void FormPaint(TObject* Sender) { (void)Sender; }
  virtual void FormActivate(TObject* Sender) { (void)Sender; }

  // The class names of Target's class up to (not including) the first of
  // the stop names, oldest ancestor first.
  static std::vector<AnsiString> ClassChain(const TComponent* Target, std::initializer_list<const char*> Stops);

 protected:
  void ApplyPackages(TComponent* Target, const std::vector<AnsiString>& Names);
  // Clears the "ImeName" of every component that has one.
  void ClearImeNames();

 private:
  void DispatchCreate(TObject* Sender) { FormCreate(Sender); }
  void DispatchShow(TObject* Sender) { FormShow(Sender); }
  void DispatchDestroy(TObject* Sender) { FormDestroy(Sender); }
  void DispatchClose(TObject* Sender, TCloseAction& Action) { FormClose(Sender, Action); }
  void DispatchCloseQuery(TObject* Sender, bool& CanClose) { FormCloseQuery(Sender, CanClose); }
  void DispatchKeyDown(TObject* Sender, Word& Key, TShiftState Shift) { FormKeyDown(Sender, Key, Shift); }
  void DispatchKeyPress(TObject* Sender, char& Key) { FormKeyPress(Sender, Key); }
  void DispatchResize(TObject* Sender) { FormResize(Sender); }
  void DispatchPaint(TObject* Sender) { FormPaint(Sender); }
  void DispatchActivate(TObject* Sender) { FormActivate(Sender); }
};
