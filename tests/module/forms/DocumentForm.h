// A small document form of the kind a program builds on the form chain:
// items as heads with their approved-manufacturer lines, over the demo
// installation's "pvdMain", with a second head page and a few head fields.
#pragma once

#include <string>
#include <vector>

#include "module/forms/DoubleCF.h"

class TdmDocument : public TdmDouble {
 public:
  explicit TdmDocument(TComponent* Owner) : TdmDouble(Owner) { cdsMain->SetProviderName("pvdMain"); }
};

class TfrmDocument : public TfrmDouble {
  VEL_PUBLISHED
 public:
  explicit TfrmDocument(TComponent* Owner);

  TTabSheet* tbsHead2 = nullptr;
  TQmDBEdit *edMB001 = nullptr, *edMB002 = nullptr, *edMB003 = nullptr, *edMB004 = nullptr;
  // The controls each F2 reached after the framework let it through.
  std::vector<std::string> F2Requests;
  int HelpCalls = 0;

  TDataModuleClass DataModuleClass() override;
  void SetModuleFileName(const AnsiString&) override {}
  void InitFormState() override;
  void SetupForm() override;
  void DoF2Key(Word& Key, TWinControl* Control) override;
  void GetHelpTopic(const AnsiString& Prefix, AnsiString& Topic) override;

  TdmDocument* Data() const { return static_cast<TdmDocument*>(DataModule); }
  // The calculator on a control, as the key or the menu runs it on the
  // focused one.
  using TfrmSingle::RunCalculator;
};

// The form class the controller creates in these tests.
THostedForm* CreateDocumentForm();
// The most recently created document form (null once it is gone).
TfrmDocument* LastDocumentForm();
