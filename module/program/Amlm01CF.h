// TfrmAmlm01: the form of the approved-manufacturer program.
//
// One inventory item at a time: its header (code, name, size text, unit,
// attribute, main supplier) stands read-only above the grid of its approved
// manufacturers, which the user edits and saves. Item headers are never
// created or deleted here, so add and delete stay off whatever the rights;
// a line is dated, checked and counted as a main source by the rules below.
#pragma once

#include "module/forms/DoubleCF.h"
#include "module/program/Amlm01CD.h"

class TfrmAmlm01 : public TfrmDouble {
  VEL_PUBLISHED
 public:
  explicit TfrmAmlm01(TComponent* Owner);

  // ---- head page: the item, shown only
  TQmDBEdit *edMB001 = nullptr, *edMB002 = nullptr, *edMB003 = nullptr, *edMB004 = nullptr, *edMB032 = nullptr,
            *edMA002 = nullptr;
  TQmDBComboBox* cboMB025 = nullptr;
  // The attribute's editor in the browse grid.
  TwwDBComboBox* cboMB025G = nullptr;
  // ---- line editors, each opening its window with the button or F2
  TwwDBComboDlg *cboMH002 = nullptr, *cboMH007 = nullptr, *cboMH008 = nullptr, *cboMH009 = nullptr,
                *cboMH010 = nullptr;

  TdmAmlm01* Amlm01Data() const { return dynamic_cast<TdmAmlm01*>(DataModule); }

  // ---- overrides
  void FormCreate(TObject* Sender) override;
  TDataModuleClass DataModuleClass() override;
  // The line grid takes the focus after add and edit; the lines carry no
  // line number; supplier, model and sample date are required on a line.
  void InitFormState() override;
  // The short name is the supplier master's, the dates take the date mask.
  void SetupForm() override;
  // The head shows the item only: its controls keep the button face over
  // the framework's key and required colours.
  void MarkRequiredColumns() override;
  // The framework's enabling, then add and delete always off.
  void UpdateActions() override;
  // On the line grid or a line editor: the supplier lookup, the phrases or
  // the calendar by the selected column, the lines put into edit first.
  void DoF2Key(Word& Key, TWinControl* Control) override;
  // The framework's check, then for a line: an approved line needs its
  // effective date, a withdrawn one both dates, and expiry must come after
  // effect.
  bool CheckRequired(TDataSet* DataSet) override;
  // Posts the pending line (a refusal ends the save there), refuses a second
  // main source, then runs the framework's save.
  bool DoSave() override;
  // A failed save here leaves a consistent form (the refused line still in
  // edit, or the lines as the user left them), so a declined cancel keeps
  // the edits.
  bool KeepEditOnSaveFailure() override { return true; }

 private:
  std::vector<TWinControl*> HeadControls() const;
  TQmDBEdit* AddHeadEdit(const char* Name, const char* Caption, int Left, int Top, int Width);
  TwwDBComboDlg* AddLineEditor(const char* Name, const char* Field, const char* Hint);
  // More than one line marks its manufacturer as the main source.
  bool SecondMainSource();
};

// The form class the controller creates for this program.
THostedForm* CreateAmlm01Form();
