// TfrmDouble: the master-detail document form. Under the head pages sits a
// second page control holding the line grid gdBody1 over the data module's
// cdsBody1. It decides how head and lines share the window, how the user
// moves from the head into the lines, how lines are inserted and deleted,
// how a document is saved as a whole (lines and head together, with the
// checks in a fixed order), refreshed and printed. The status, sign-off,
// attachment and copy actions are present and stay inactive until a program
// fills in their settings.
#pragma once

#include "module/data/DoubleCD.h"
#include "module/forms/SingleCF.h"

class TfrmDouble : public TfrmSingle {
  VEL_PUBLISHED
 public:
  explicit TfrmDouble(TComponent* Owner);
  ~TfrmDouble() override;

  // ---- components
  TImage* ImgConfirm = nullptr;
  TSplitter* sprBody = nullptr;
  TExtPageControl* pgBody = nullptr;
  TTabSheet* tbsBody1 = nullptr;
  TFDBGrid* gdBody1 = nullptr;
  TPanel* pnlFoot = nullptr;
  TToolButton *btnConfirm = nullptr, *btnUnConfirm = nullptr, *btnInvalid = nullptr, *btnFlow = nullptr,
              *btnAttach = nullptr, *btnSepSignara = nullptr, *btnSignara = nullptr;
  TPopupMenu *popFlow = nullptr, *popSignara = nullptr;
  TMenuItem *QMPager = nullptr, *Attach = nullptr, *mnuCopy = nullptr, *miGoConfirm = nullptr,
            *miGoUnConfirm = nullptr, *miGoInvalid = nullptr, *miViewSignara = nullptr, *mConfirmErp = nullptr,
            *mUpdateConfirm = nullptr, *miConfirm = nullptr, *miUnConfirm = nullptr, *miInvalid = nullptr,
            *miBodyToExcel = nullptr, *miBodyToExcel2 = nullptr, *miBBConfirm = nullptr, *miBBCancelConfirm = nullptr;

  // ---- document settings (a program fills them in at start-up)
  AnsiString FConfirmField, FConfirmDateField, FReasonField, FStatusBarFields, FSignoffFlowField;
  TField* FSignoffStateField = nullptr;
  TField* FLockField = nullptr;
  bool FCheckClosingDate = false;
  TDateTime FClosingDate = 0;
  AnsiString FClosingDateField;
  int FPrintAfterSave = 0;
  int FConfirmAfterAdd = 2;

  // ---- state
  int FHeadHeight = 84;
  bool FRefreshByRange = true;
  AnsiString FCopyTrigger = "F01";
  int FBodyEmptyRule = 0;
  AnsiString FFlowMode = "N";
  int FLastStatusAction = 0;
  // The query form's current condition and order, for refreshing by range.
  AnsiString FQueryCondition, FQueryOrder;

  TdmDouble* DoubleData() const { return dynamic_cast<TdmDouble*>(DataModule); }

  // ---- virtual operations, in slot order after TfrmSingle's
  virtual void LoadFlowSettings() {}
  virtual void LoadFlowSettingsFromSignoff() {}
  virtual void ShowSignoffOpinion() {}
  virtual void PasteDocumentCopy() {}
  virtual bool DoStatusAction(int Action, bool AskFirst) {
    (void)Action, (void)AskFirst;
    return false;
  }
  virtual void CopyHeadRead() {}
  virtual void CopyHeadPasted() {}
  virtual void CopyBodyRowPasted() {}
  virtual void StatusActionDone(int Action, const Variant& Header, const Variant& Result) {
    (void)Action, (void)Header, (void)Result;
  }
  virtual void StatusActionFailed(int Action, const Variant& Header, const Variant& Result) {
    (void)Action, (void)Header, (void)Result;
  }
  virtual void AskSendDetails() {}
  virtual void BuildPrintParams(Variant& Header, Variant& Options);
  virtual bool AllowStatusAction(int Action) {
    (void)Action;
    return true;
  }
  virtual void CopyHeadValue(TField* Field, Variant& Value);
  virtual void CopyBodyValue(TField* Field, Variant& Value);
  virtual void TransactionManagerName(AnsiString& Name) { Name = "TransManager.TxnManager"; }
  virtual void TransactionProgramID(AnsiString& ID) { ID = Broker->FProgramCode; }
  virtual void UpdateSignoffActions();
  virtual void AfterSaveDone() {}

  // ---- overrides
  void DoF2Key(Word& Key, TWinControl* Control) override;
  void SetupForm() override;
  void InitFormState() override;
  void ApplyFormSettings() override;
  void SetupUDFFields() override;
  void UpdateActions() override;
  bool DoAdd(bool ClearFirst) override;
  bool DoEdit() override;
  bool DoDelete(bool AskFirst) override;
  bool DoQuery() override;
  bool DoPrint() override;
  bool DoSave() override;
  bool DoCancel(bool AskFirst) override;
  bool DoRefresh() override;
  bool CheckRequired(TDataSet* DataSet) override;
  void SetEditState(int State) override;
  void pgHeadChange(TObject* Sender) override;
  TField* FieldOfTable(const AnsiString& TableCode, const AnsiString& FieldName) override;
  void UpdateBatchMenu() override;
  void RebindQueryForm() override;
  void OpenWithCondition(TClientDataSet* DataSet, const AnsiString& Where, const AnsiString& Order) override;
  bool BodyPagesVisible() const override { return pgBody && pgBody->Visible(); }
  bool BodyOnBrowsePage() const override { return false; }
  void BodyRecordChanged() override;
  // The new line's first column after the fixed ones is selected.
  void BodyLineStarted() override;

  // The document is locked ("Y", "U" or "V" in FLockField).
  bool DocumentLocked() const;
  // The document's date lies on or before the closing date (E 000009).
  bool BeforeClosingDate();
  // The range condition of a refresh from the current document onward.
  AnsiString RangeCondition() const;

  // ---- handlers
  void FormCreate(TObject* Sender) override;
  // The inherited show, then the date-exit handler on the lines' date
  // editors.
  void FormShow(TObject* Sender) override;
  void FormKeyDown(TObject* Sender, Word& Key, TShiftState Shift) override;
  void FormKeyPress(TObject* Sender, char& Key) override;
  void gdHeadDblClick(TObject* Sender) override;
  void gdBody1Enter(TObject* Sender);
  void gdBody1Exit(TObject* Sender);
  void gdBody1KeyDown(TObject* Sender, Word& Key, TShiftState Shift);
  void gdBody1TitleButtonClick(TObject* Sender, const AnsiString& FieldName);
  void gdBody1CalcTitleImage(TObject* Sender, TField* Field, int& ImageIndex);
  void gdBody1CalcTitleAttributes(TObject* Sender, const AnsiString& FieldName, TFont* AFont, TBrush* ABrush,
                                  TAlignment& Align);
  void gdBody1CalcCellColors(TObject* Sender, TField* Field, TGridDrawState State, bool Highlight, TFont* AFont,
                             TBrush* ABrush);
  void BodyCustomDlg(TObject* Sender);
  void miOpenF2WindowClick(TObject*) { OpenWindowFor(WM_F2KEY); }
  void miOpenF3WindowClick(TObject*) { OpenWindowFor(WM_F3KEY); }
  void miOpenF4WindowClick(TObject*) { OpenWindowFor(WM_F4KEY); }
  void btnReFreshClick(TObject*) { DoRefresh(); }
  void pgHeadResize(TObject* Sender);
  void pnlHeadResize(TObject* Sender);

 private:
  void OpenWindowFor(uint32_t Message);
  void SetGridInsertion(bool Insert, bool Remove);
  // The lines' own key fields (those after the head's).
  AnsiString BodyOwnKeys() const;
  // Moves into the lines: body page, the grid focused on its first column.
  void EnterBody();
  // Puts the head back into edit after a stopped or failed save.
  void HeadBackIntoEdit();
  bool SaveDocument(bool& Saved);
  TToolButton* AddStatusButton(const char* Name, const char* Hint, int Image);
};
