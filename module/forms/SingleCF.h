// TfrmSingle: the document form for one head dataset. On top of the
// maintenance form it has a head made of pages whose last page is a browse
// grid over the queried records, page navigation by keyboard, Enter-driven
// input (Enter moves on; Enter on the last field saves), the open modes the
// host asks for at start, title sorting and key/required colouring, the
// print, export, batch and tools menus, and the save of the head.
#pragma once

#include <functional>

#include "module/controls/ExtPage.h"
#include "module/controls/FDBGrid.h"
#include "module/controls/QmrEdit.h"
#include "module/data/SingleCD.h"
#include "module/forms/BaseCF.h"
#include "platform/ui/ExtCtrls.h"

class TStringList;
class TQBEForm;

class TfrmSingle : public TfrmBase {
  VEL_PUBLISHED
 public:
  explicit TfrmSingle(TComponent* Owner);
  ~TfrmSingle() override;

  // ---- components
  TToolButton *btnOK = nullptr, *btnCancel = nullptr;
  TToolButton *FColourQueryButton = nullptr, *FCalculatorButton = nullptr;
  TPanel* pnlHead = nullptr;
  TExtPageControl* pgHead = nullptr;
  TTabSheet *tbsHead1 = nullptr, *tbsUDF = nullptr, *tbsBrowse = nullptr;
  TFDBGrid* gdHead = nullptr;
  TImageList *SortMapList = nullptr, *imgSingle = nullptr;
  TMenuItem *miPreview = nullptr, *miPrint = nullptr, *miVoucherFormats = nullptr, *miOK = nullptr,
            *miCancel = nullptr, *miExport = nullptr, *miTable2Excel = nullptr, *miTable2Excel2 = nullptr,
            *P1 = nullptr, *miBBPrint = nullptr, *mmm = nullptr, *miBBSelectAll = nullptr,
            *miBBUnSelectAll = nullptr, *miTools = nullptr, *miCacl = nullptr, *miOptions = nullptr;
  TPopupMenu *popPrint = nullptr, *popOpenF2Window = nullptr, *mnCondition = nullptr, *pmColorCondition = nullptr,
             *pmMultiSelect = nullptr;
  TMenuItem *miDirectPrint = nullptr, *miPriewPrint = nullptr, *miBreak = nullptr, *miVoucherFormatsPrint = nullptr,
            *miOpenF2Window = nullptr, *miOpenF3Window = nullptr, *miOpenF4Window = nullptr, *miSelectAll = nullptr,
            *miUnSelectAll = nullptr;

  // ---- state
  TStringList* FPageEndControls = nullptr;
  TWinControl* FLastInputControl = nullptr;
  TStringList* FAttachmentKeys = nullptr;
  bool FAttachmentsEnabled = false;
  AnsiString FLinkFields;
  bool FLinkArmed = false;
  bool FColourManage = false;
  bool FFastInputEnabled = true;
  AnsiString FVoucherKeyField;
  TWinControl* FFocusGridOnAdd = nullptr;
  TWinControl* FFocusGridOnEdit = nullptr;
  bool FImportFinished = false;
  bool FPreview = false;
  // A program's own query form in place of the query dialog: answers false
  // when cancelled.
  std::function<bool(AnsiString& Where, AnsiString& Order)> QueryForm;

  TdmSingle* SingleData() const { return dynamic_cast<TdmSingle*>(DataModule); }

  // ---- virtual operations, in slot order after TfrmBase's
  virtual void pgHeadChange(TObject* Sender);
  virtual TField* FieldOfTable(const AnsiString& TableCode, const AnsiString& FieldName);
  virtual void ShowAttachments() {}
  virtual bool HasAttachments() { return false; }
  virtual void LoadAttachmentKeys() {}
  virtual void CollectLookupCombos() {}
  virtual void UpdateBatchMenu();
  virtual bool QueryUDFValue(const AnsiString& Rule, const Variant& Values, Variant& Value) {
    (void)Rule, (void)Values, (void)Value;
    return false;
  }
  virtual void UDFSourceChanged(TField* Field) { (void)Field; }
  virtual TField* FieldOfQualifiedName(const AnsiString& Name);
  virtual void ApplyColourFilter() {}
  virtual void ColourConditionClick(TObject* Item) { (void)Item; }
  virtual void RebindQueryForm();
  virtual bool AddWithKey(const Variant& Values);
  virtual bool EditWithKey(const Variant& Values);
  virtual void FollowLink(TwwDBGrid* Grid, TDataSet* DataSet) { (void)Grid, (void)DataSet; }
  virtual void SavedConditionClick(TObject* Item) { (void)Item; }
  virtual void GetVoucherKey(Variant& Value);
  virtual void FillVoucherFormats(TMenuItem* Menu, bool Force) { (void)Menu, (void)Force; }
  virtual void ImportData(const AnsiString& Xml) { (void)Xml; }

  // ---- overrides
  void InitAfterShow() override;
  void SetupForm() override;
  void InitDataModule() override;
  void InitFormState() override;
  // The inherited settings, then the settings document's for gdHead.
  void ApplyFormSettings() override;
  void UpdateActions() override;
  bool DoAdd(bool ClearFirst) override;
  bool DoEdit() override;
  bool DoDelete(bool Ask) override;
  bool DoQuery() override;
  bool DoSave() override;
  bool DoCancel(bool Ask) override;
  bool KeepEditOnSaveFailure() override { return false; }
  bool CheckRequired(TDataSet* DataSet) override;
  void SetEditState(int State) override;
  void MarkRequiredColumns() override;
  void OpenWithCondition(TClientDataSet* DataSet, const AnsiString& Where, const AnsiString& Order) override;
  bool HeadOnBrowsePage() const override;
  bool HeadRowSelected() const override;

  // The query dialog, made on first use and kept for the form's life.
  TQBEForm* QueryDialog();
  // After a save that raised: the head back in edit, Save on, the error
  // shown.
  void KeepEditingAfterSaveError(const std::exception& Error);
  // The record key: the head key values joined by "||".
  AnsiString RecordKey() const;
  // A condition comparing every head key field (qualified by the table
  // code) with Values (the current ones when empty), quotes doubled.
  AnsiString KeyCondition(const std::vector<AnsiString>& Values = {}) const;
  // Recomputes the last input controls of the pages.
  void FindPageEndControls();
  bool IsPageEndControl(const TWinControl* Control) const;

  // ---- handlers
  void FormCreate(TObject* Sender) override;
  void FormDestroy(TObject* Sender) override;
  void FormClose(TObject* Sender, TCloseAction& Action) override;
  // The inherited show; then, after an import (open mode 11), the close.
  void FormShow(TObject* Sender) override;
  void FormKeyDown(TObject* Sender, Word& Key, TShiftState Shift) override;
  void FormKeyPress(TObject* Sender, char& Key) override;
  void FormResize(TObject* Sender) override;
  void pgHeadChanging(TObject* Sender, bool& AllowChange);
  void gdHeadDblClickHandler(TObject* Sender) { gdHeadDblClick(Sender); }
  virtual void gdHeadDblClick(TObject* Sender);
  void gdHeadKeyDown(TObject* Sender, Word& Key, TShiftState Shift);
  void gdHeadColEnter(TObject* Sender);
  void gdHeadTitleButtonClick(TObject* Sender, const AnsiString& FieldName);
  void gdHeadCalcTitleImage(TObject* Sender, TField* Field, int& ImageIndex);
  void gdHeadCalcTitleAttributes(TObject* Sender, const AnsiString& FieldName, TFont* AFont, TBrush* ABrush,
                                 TAlignment& Align);
  void gdHeadCalcCellColors(TObject* Sender, TField* Field, TGridDrawState State, bool Highlight, TFont* AFont,
                            TBrush* ABrush);
  void miOKClick(TObject*) { DoSave(); }
  void miCancelClick(TObject*) { DoCancel(true); }
  void miPrintClick(TObject*);
  void miPreviewClick(TObject*);
  void P1Click(TObject*) { UpdateBatchMenu(); }
  void miBBSelectAllClick(TObject*);
  void miBBUnSelectAllClick(TObject*);
  void miCaclClick(TObject*);
  void PageChangeHandler(TObject* Sender) { pgHeadChange(Sender); }

 protected:
  // The calculator on a control; answers whether it ran.
  void RunCalculator(TWinControl* Control);
  // The numeric field a control edits (grid's selected field, an edit's).
  static TField* NumericFieldOf(TWinControl* Control);
  TTabSheet* AddPage(TPageControl* Control, const char* Name, const char* Caption);
  TPopupMenu* AddPopup(const char* Name);
  TTabSheet* FPageBeforeChange = nullptr;
  TQBEForm* FQueryDialog = nullptr;
  bool FKeyFieldsEdited = false;
};
