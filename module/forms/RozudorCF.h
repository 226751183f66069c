// TfrmRozudor: the root of the document forms the controller opens. It owns
// the server broker, takes the host's parameters, connects its data module,
// loads the user's rights, composes the caption, handles the function keys,
// help and lookup windows, and declares the virtual operations the
// maintenance and document forms override.
//
// It is the controller's hosted form, the broker's owner and the data
// module's owner form at once; each of those sees only its own interface.
#pragma once

#include <bitset>

#include "module/data/RozudorCD.h"
#include "platform/ui/ComCtrls.h"
#include "module/forms/QMForm.h"
#include "module/plugin/HostedForm.h"
#include "module/server/Brokers.h"

class TfrmRozudor;
// A data module class reference: creates a data module owned by the form.
using TDataModuleClass = VudIvarida* (*)(TComponent* Owner);

// The user message numbers by which lookup buttons ask their form for the
// F2, F3, F4 and F11 windows; the second parameter is the control.
constexpr uint32_t WM_F2KEY = WM_USER + 10, WM_F3KEY = WM_USER + 11, WM_F4KEY = WM_USER + 12,
                   WM_F11KEY = WM_USER + 13;

class TfrmRozudor : public TQMForm, public THostedForm, public IBrokerOwner, public IDataModuleOwner {
  VEL_PUBLISHED
 public:
  explicit TfrmRozudor(TComponent* Owner);
  ~TfrmRozudor() override;

  int FDateFormat = 1;
  AnsiString FDateSeparator;
  std::bitset<64> FRights;
  VudIvarida* DataModule = nullptr;
  int FSQLType = 0;
  int FProductID = 3;
  Variant FHostExtra;
  AnsiString FPrintFormat;
  intptr_t FHostWindow = 0;
  AnsiString FGroupList;
  TBrokers* Broker = nullptr;
  AnsiString FDatabase;
  AnsiString FProfilePath;
  AnsiString FIniFileName;
  AnsiString FModuleFileName;
  AnsiString FExPower;
  AnsiString FCreateGifBeforeSend;
  uint8_t FLookupMode = 0;
  bool FFastInput = true;
  bool FInitFailed = false;
  Variant FLookupRequest;
  Variant FLookupAnswer;

  // ---- virtual operations, in slot order after TQMForm's
  virtual void DoF2Key(Word& Key, TWinControl* Control);
  virtual void DoF3Key(Word& Key, TWinControl* Control);
  virtual void DoF4Key(Word& Key, TWinControl* Control);
  virtual void DoF11Key(Word& Key, TWinControl* Control);
  virtual void InitAfterShow() {}
  virtual void Reserved63() {}
  virtual void SetupForm() {}
  virtual void InitDataModule();
  virtual void InitFormState();
  virtual int OpenProgram(const AnsiString& ProgramCode, const Variant& Param);
  virtual void GetProgramName(const AnsiString& ProgramCode, AnsiString& Name);
  virtual void ApplyFormSettings() {}
  virtual void SetupUDFFields() {}
  bool InitFromHost(const Variant& Param) override;
  void UpdateActions() override {}
  virtual TDataModuleClass DataModuleClass() { return nullptr; }

  // ---- operations answered by number
  virtual void GetProgramCode(AnsiString& Code);
  virtual void GetHelpTopic(const AnsiString& Prefix, AnsiString& Topic);
  void AfterMessageBox() override {}

  void SetModuleFileName(const AnsiString& Name) override { FModuleFileName = Name; }
  bool IsInHost();
  void ToDisplayText(const Variant& V, Variant& Result) const;
  void ToStorageText(const Variant& V, Variant& Result) const;
  void ToDisplayTextDB(const Variant& V, Variant& Result) const;
  void RebindDataSource(TDataSource* Source);
  void ArrangeToolButtons(TToolBar* ToolBar);
  void OpenDateWindow(TField* Field);
  void OpenLookupWindow(TField* Field, const AnsiString& Table, const Variant& Keys, const AnsiString& TypeCode,
                        const AnsiString& ResultFields = "");
  void OpenPhraseWindow(TField* Field);
  // The external lookup controls' protocol: the request of Child's F2
  // handling, then its answer delivered through the same handling.
  void GetBaseClassParam(TWinControl* Child, Variant& Param);
  void SetReturn(TWinControl* Child, const Variant& Answer);
  // Loads the rights from the server values "POWER_DATA", "GROUP_LIST" and
  // "EX_POWER".
  void LoadRights(const AnsiString& PowerData, const AnsiString& GroupList, const AnsiString& ExPower);
  // The F1 help of the active control.
  void CallHelp();

  // ---- the controller's side
  void SetHostAppObject(const Variant& AppObject) override;
  TLoginInfo LoginInfo() const override;
  int ShowModal() override { return TForm::ShowModal(); }
  bool Visible() const override { return TForm::Visible(); }
  void SetVisible(bool Value) override;
  bool IsMinimized() const override { return WindowState() == wsMinimized; }
  void RestoreWindow() override { SetWindowState(wsNormal); }
  void BringToFront() override { TForm::BringToFront(); }
  intptr_t WindowHandle() override { return Handle(); }
  TNotifyEvent OnShow() const override { return TForm::OnShow; }
  void SetOnShow(TNotifyEvent Event) override { TForm::OnShow = Event; }
  TNotifyEvent OnHide() const override { return TForm::OnHide; }
  void SetOnHide(TNotifyEvent Event) override { TForm::OnHide = Event; }
  TNotifyEvent OnDestroy() const override { return TForm::OnDestroy; }
  void SetOnDestroy(TNotifyEvent Event) override { TForm::OnDestroy = Event; }
  TCloseEvent OnClose() const override { return TForm::OnClose; }
  void SetOnClose(TCloseEvent Event) override { TForm::OnClose = Event; }

  // ---- the broker's side
  AnsiString FormCaption() const override { return Caption(); }
  intptr_t FormWindowHandle() override { return Handle(); }
  int FormProductID() const override { return FProductID; }
  bool HasRight(int Right) const override { return Right >= 0 && Right < 64 && FRights.test(Right); }
  uint8_t LookupMode() const override { return FLookupMode; }
  void SetLookupRequest(const Variant& Request) override { FLookupRequest = Request; }
  Variant LookupAnswer() const override { return FLookupAnswer; }
  AnsiString InterfaceCodePage() const override { return GetUICodePage(); }
  AnsiString SystemCodePageText() const override { return GetSystemCodePage(); }
  int LanguageMode() const override { return GetLanguageMode(); }
  AnsiString ToStorageText(const AnsiString& Text) const override;

  // ---- the data module's side (the levels below fill these in)
  bool CheckRequired(TDataSet* DataSet) override { (void)DataSet; return true; }
  void AfterRecordChange(TDataSet* DataSet) override { (void)DataSet; }
  void BodyRecordChanged() override {}
  int EditState() const override { return 0; }
  void SetStatusPanel(int Index, const AnsiString& Text) override { (void)Index, (void)Text; }
  bool HeadOnBrowsePage() const override { return false; }
  bool BodyPagesVisible() const override { return false; }
  bool BodyOnBrowsePage() const override { return false; }
  bool HeadRowSelected() const override { return false; }
  bool HeadSortAllowed() const override { return true; }
  bool BodySortAllowed() const override { return true; }
  void ErrorBox(const AnsiString& Text, const AnsiString& Title) override;
  AnsiString ToDisplayText(const AnsiString& Text) const override;
  AnsiString NewDocumentNumber() const override { return ""; }
  std::vector<AnsiString> CarryDownFields() const override { return {}; }
  void ApplySettingsDefaults(TDataSet* DataSet) override { (void)DataSet; }
  void ApplyPendingBodyRules() override {}
  bool ColourManaged() const override { return false; }
  void OpenColourData() override {}
  void OpenColourDataForRecord() override {}

  void FormCreate(TObject* Sender) override;
  void FormShow(TObject* Sender) override;
  void FormClose(TObject* Sender, TCloseAction& Action) override;
  void FormKeyDown(TObject* Sender, Word& Key, TShiftState Shift) override;
  void FormKeyPress(TObject* Sender, char& Key) override;
  void FormResize(TObject* Sender) override;
  void FormPaint(TObject* Sender) override;

  // The form as a plain object (the form has two object bases).
  TObject* Self() { return static_cast<TForm*>(this); }

 protected:
  void BeforeDestruction() override;
  // Whether Control sits in a data grid (or is one).
  static bool InGrid(const TControl* Control);
  // The focused control of this form, or null.
  TWinControl* FocusedControl() const;
  void InitOutsideHost();

 private:
  void F2Message(TMessage& Message);
  void F3Message(TMessage& Message);
  void F4Message(TMessage& Message);
  void F11Message(TMessage& Message);
  void FocusUnlessEmbedded(TWinControl* Control);
  bool FLeavingByDestroy = false;
};
