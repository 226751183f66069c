// TfrmBase: the maintenance form every document form builds on. It owns the
// record commands (add, query, edit, delete, print, navigation), the
// browse/edit/add state with its status-bar text, the enabling of commands
// from the host's permissions and the user's rights, the required-field
// check before posting, the cancel and close questions, and the reopening of
// the main dataset for a condition.
#pragma once

#include <memory>
#include <string_view>

#include "module/data/BaseCD.h"
#include "module/forms/RozudorCF.h"
#include "module/query/QmSearch.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/ImgList.h"
#include "platform/ui/Menus.h"

class TMT_Doc;
class TwwDBGrid;

// The hourglass for the life of the object.
class TBusyCursor {
 public:
  TBusyCursor() : FSaved(Screen->Cursor()) { Screen->SetCursor(crHourGlass); }
  ~TBusyCursor() { Screen->SetCursor(FSaved); }
  TBusyCursor(const TBusyCursor&) = delete;
  TBusyCursor& operator=(const TBusyCursor&) = delete;

 private:
  TCursor FSaved;
};

// 0 browsing, 1 editing, 2 adding.
enum TEditState { esBrowse = 0, esEdit = 1, esAdd = 2 };

class TfrmBase : public TfrmRozudor {
  VEL_PUBLISHED
 public:
  explicit TfrmBase(TComponent* Owner);
  ~TfrmBase() override;

  // ---- components
  TImageList* ImageList1 = nullptr;
  TStatusBar* Status = nullptr;
  TToolBar* ToolBar1 = nullptr;
  TToolButton *btnAdd = nullptr, *btnQuery = nullptr, *btnEdit = nullptr, *btnDelete = nullptr, *btnPrint = nullptr,
              *ToolButton5 = nullptr, *btnFirst = nullptr, *btnPrior = nullptr, *btnNext = nullptr, *btnLast = nullptr,
              *btnReFresh = nullptr, *ToolButton6 = nullptr;
  TMainMenu* MainMenu = nullptr;
  TMenuItem *MenuItem1 = nullptr, *miAdd = nullptr, *miQuery = nullptr, *miEdit = nullptr, *miDelete = nullptr,
            *miViewItem = nullptr, *N1 = nullptr, *miFirst = nullptr, *miPrior = nullptr, *miNext = nullptr,
            *miLast = nullptr, *N2 = nullptr, *NG = nullptr;
  TMenuItem *MenuItem11 = nullptr, *miToolBar = nullptr, *miManager = nullptr, *N3 = nullptr, *mnSearch = nullptr;
  TMenuItem *MenuItem100 = nullptr, *miExit = nullptr;
  TqmSearchDialog* qmSearchDialog1 = nullptr;
  TQmUserIntl* QmUserIntl1 = nullptr;

  // ---- state
  AnsiString RequiredFields;
  bool RightAdd = false, RightQuery = false, RightEdit = false, RightDelete = false, RightPrint = false,
       RightConfirm = false, RightUndoConfirm = false, RightInvalidate = false, RightBatch = false;
  bool LastSaveFailed = false;
  AnsiString LastWhere, LastOrder;
  bool FocusPageOne = true, KeepOnAdd = true;
  // Set by the open modes that work on one document: the form closes when
  // that document is saved or cancelled.
  bool FCloseAfterSave = false;

  int EditState() const override { return FEditState; }
  // 0 browsing, 1 editing, 2 adding: the state display follows (1, 2, 3).
  void SetEditStateValue(int State);

  // ---- virtual operations, in slot order after TfrmRozudor's
  virtual bool DoAdd(bool ClearFirst);
  virtual bool DoEdit();
  virtual bool DoDelete(bool Ask);
  virtual bool DoQuery() { return true; }
  virtual bool DoPrint() { return true; }
  virtual bool DoSave() { return false; }
  virtual bool DoCancel(bool Ask);
  // The exit command (the name DoExit is the control's leave event here).
  virtual bool DoExitCommand();
  virtual bool DoViewDocument() { return true; }
  virtual void ApplyRights();
  virtual bool DoRefresh();
  virtual bool KeepEditOnSaveFailure() { return false; }
  bool CheckRequired(TDataSet* DataSet) override;
  // 1 browse, 2 edit, 3 insert.
  virtual void SetEditState(int State);
  void AfterRecordChange(TDataSet* DataSet) override;
  virtual void SaveGridLayouts();
  virtual void LoadGridLayouts();
  virtual void MarkRequiredColumns() {}
  virtual void AdjustCondition(const AnsiString& Where, AnsiString& Out) { Out = Where; }
  virtual bool OpenColourData(const AnsiString& Where, const AnsiString& Order);
  void OpenColourDataForRecord() override;
  virtual void AfterColourDataOpen() {}
  // Dispatched.
  virtual void OpenWithCondition(TClientDataSet* DataSet, const AnsiString& Where, const AnsiString& Order);

  void UpdateActions() override;
  void InitDataModule() override;
  void InitFormState() override;
  void SetupForm() override;
  void InitAfterShow() override;
  void ApplyFormSettings() override;
  void DoF2Key(Word& Key, TWinControl* Control) override;
  void DoF3Key(Word& Key, TWinControl* Control) override;
  void DoF4Key(Word& Key, TWinControl* Control) override;
  void DoF11Key(Word& Key, TWinControl* Control) override;
  void GetHelpTopic(const AnsiString& Prefix, AnsiString& Topic) override;
  void SetStatusPanel(int Index, const AnsiString& Text) override;

  void MergeRequiredFields(const AnsiString& Extra);
  void AddRequiredFields(const AnsiString& Extra) { MergeRequiredFields(RequiredFields + ";" + Extra); }
  bool ReadUserSetting(const AnsiString& Section, const AnsiString& Name, bool Default);
  TMT_Doc* SettingsDocument();
  // The data module as the maintenance form knows it (null without one).
  TdmBase* Data() const { return dynamic_cast<TdmBase*>(DataModule); }
  // cdsMain is being edited or inserted.
  bool Editing() const;
  // cdsMain is not both at its start and at its end.
  bool HasRecords() const;
  // Leaving a date editor with a blank mask clears the date.
  void DateFieldDBComboDlgExit(TObject* Sender);
  // A coded message through the broker; answers the box's result.
  int Ask(const AnsiString& Type, const AnsiString& Code, std::initializer_list<TVarRec> Args = {}, int DefaultButton = 2);
  // While a document is being edited or added: the cancel question first;
  // answers whether a command that replaces the document may go on.
  bool LeaveDocument();
  // After a refused open: the last query's records again.
  void ReopenAfterFailedQuery(const AnsiString& Where, const AnsiString& Order);
  // The settings document's default texts for a new head or line.
  void ApplySettingsDefaults(TDataSet* DataSet) override;
  static const char* const kOpenRefusedText;
  // Brings Field into view: the grid's column, or its control's page.
  virtual void ShowField(TDataSet* DataSet, TField* Field);

  // ---- handlers
  void miAddClick(TObject*) { DoAdd(true); }
  void miQueryClick(TObject*) { DoQuery(); }
  void miEditClick(TObject*) { DoEdit(); }
  void miDeleteClick(TObject*) { DoDelete(true); }
  void miFirstClick(TObject* Sender);
  void miPriorClick(TObject* Sender);
  void miNextClick(TObject* Sender);
  void miLastClick(TObject* Sender);
  void miExitClick(TObject*) { Close(); }
  void miToolBarClick(TObject* Sender);
  void miManagerClick(TObject* Sender);
  void NGClick(TObject*) { SaveGridLayouts(); }
  void miViewItemClick(TObject*) { DoViewDocument(); }
  void MenuItem11Click(TObject* Sender);
  void mnSearchClick(TObject* Sender);
  void qmSearchDialog1InitDialog(TObject* Sender, TfrmSearchDlg* Dialog);
  void qmSearchDialog1BeforeSearch(TObject* Sender, TfrmSearchDlg* Dialog, bool& Abort);
  void qmSearchDialog1AfterSearch(TObject* Sender, TfrmSearchDlg* Dialog, bool Found);
  void qmSearchDialog1SelectField(TObject* Sender, TfrmSearchDlg* Dialog, const AnsiString& FieldName,
                                  const AnsiString& Label);

  void FormCreate(TObject* Sender) override;
  void FormCloseQuery(TObject* Sender, bool& CanClose) override;
  void FormKeyDown(TObject* Sender, Word& Key, TShiftState Shift) override;
  void FormClose(TObject* Sender, TCloseAction& Action) override;

 protected:
  TToolButton* AddToolButton(const char* Name, const char* Hint, int Image, TNotifyEvent Click,
                             TToolButtonStyle Style = tbsButton);
  TMenuItem* AddMenuItem(TMenuItem* Parent, const char* Name, const char* Caption, TShortCut ShortCut = scNone,
                         TNotifyEvent Click = {});
  // Enabled for a toolbar button and a menu item together.
  static void Enable(TToolButton* Button, TMenuItem* Item, bool Enabled);
  // One 18-pixel image per symbol, drawn in the toolbar's colour.
  static void AddToolImages(TImageList* List, std::u32string_view Symbols);
  // The "EX_POWER" rules: "name=Y;name=N;..." on the named components.
  void ApplyExPower();
  // The grid the focused control is or lies in (null outside grids).
  TwwDBGrid* FocusedGrid() const;
  // Whether Control's "ReadOnly" property is set.
  static bool IsReadOnlyControl(TWinControl* Control);
  static void RefuseKeyOnReadOnly(Word& Key, TWinControl* Control);

  // Closes the form after its one document is saved or cancelled (the open
  // modes on one document), unless the close question is the caller.
  void CloseAfterDocument();

  int FEditState = esBrowse;
  bool FAnsweringCloseQuery = false;

 private:
  std::unique_ptr<TMT_Doc> FSettingsDocument;
};
