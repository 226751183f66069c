/*
 * Builds and runs the form for one item and its approved-manufacturer lines. The constructor
 * creates the read-only head controls and the hidden line editors. FormCreate runs after the
 * framework has made the data module named by DataModuleClass, and binds those controls to dsMain
 * and dsBody1; the InitFormState, SetupForm, MarkRequiredColumns and UpdateActions hooks then set
 * focus, masks, colours and buttons. F2 on the line grid puts the lines into edit and opens the
 * lookup, phrase or date window for the selected column. Saving posts any open line, refuses more
 * than one main-source line, then hands over to TfrmDouble::DoSave.
 */
#include "module/program/Amlm01CF.h"

#include "module/data/knlBase.h"
#include "platform/sys/CodePages.h"

const TClassInfo& TfrmAmlm01::StaticClassInfo() {
  // Registers the class under TfrmDouble's class info; the function-local static is built once, on
  // the first call.
  static const TClassInfo info = TPublish<TfrmAmlm01>("TfrmAmlm01", &TfrmDouble::StaticClassInfo());
  return info;
}

namespace {

// Factory handed out by DataModuleClass; the framework calls it with the owner it chooses, and the
// module it makes is reached afterwards through Amlm01Data.
VudIvarida* NewAmlm01Data(TComponent* Owner) { return TDataModule::Create<TdmAmlm01>(Owner); }

// The item attributes: shown text, a tab, the stored value.
constexpr const char* kAttributes[] = {"P:采购件\tP", "M:自制件\tM", "S:委外加工件\tS", "Y:虚设品号\tY", "C:配置件\tC"};

// The head combo and the grid's hidden combo are both filled from kAttributes, so their shown
// texts and stored values stay identical.
void FillAttributes(TwwDBComboBox* Combo) {
  for (const char* item : kAttributes) Combo->Items()->Add(GB(item));
}

// Shown only: the item is never changed here, so its controls look and act
// alike whether the lines are edited or not (the framework enables the head
// page for editing).
void MakeShowOnly(TWinControl* Control) {
  Control->SetColor(clBtnFace);
  Control->SetTabStop(false);
  Control->SetEnabled(false);
}

}  // namespace

THostedForm* CreateAmlm01Form() { return TForm::Create<TfrmAmlm01>(nullptr); }

TfrmAmlm01::TfrmAmlm01(TComponent* Owner) : TfrmDouble(Owner) {
  // A head page 126 high leaves room for the three rows of head controls, placed at tops 10, 38
  // and 66.
  SetBounds(0, 0, 960, 640);
  pgHead->SetHeight(126);

  edMB001 = AddHeadEdit("edMB001", "品号", 60, 10, 180);
  edMB002 = AddHeadEdit("edMB002", "品名", 320, 10, 300);
  edMB003 = AddHeadEdit("edMB003", "规格", 60, 38, 560);
  edMB004 = AddHeadEdit("edMB004", "单位", 700, 38, 60);
  // The attribute is a combo rather than an edit, so it is built here instead of by AddHeadEdit,
  // but it is made read-only and show-only in the same way.
  cboMB025 = new TQmDBComboBox(this);
  cboMB025->SetName("cboMB025");
  cboMB025->SetParent(tbsHead1);
  cboMB025->SetBounds(60, 66, 180, 21);
  cboMB025->SetCaption(GB("属性"));
  cboMB025->SetStyle(csDropDownList);
  cboMB025->SetReadOnly(true);
  FillAttributes(cboMB025);
  MakeShowOnly(cboMB025);
  edMB032 = AddHeadEdit("edMB032", "主供应商", 320, 66, 120);
  // No caption: this edit follows the supplier code on the same row and shows field MA002C, which
  // is bound in FormCreate.
  edMA002 = AddHeadEdit("edMA002", "", 446, 66, 174);

  // Never parented or shown: FormCreate registers it through SetControlType as the CustomEdit
  // control of MB025 in cdsMain.
  cboMB025G = new TwwDBComboBox(this);
  cboMB025G->SetName("cboMB025G");
  cboMB025G->SetStyle(csDropDownList);
  cboMB025G->SetVisible(false);
  FillAttributes(cboMB025G);

  // Each editor gets its data field now but its data source only in FormCreate, because the data
  // module does not exist during construction.
  cboMH002 = AddLineEditor("cboMH002", "MH002", "[F2] 供应商信息查询");
  cboMH007 = AddLineEditor("cboMH007", "MH007", "[F2] 日期快手");
  cboMH008 = AddLineEditor("cboMH008", "MH008", "[F2] 日期快手");
  cboMH009 = AddLineEditor("cboMH009", "MH009", "[F2] 日期快手");
  cboMH010 = AddLineEditor("cboMH010", "MH010", "[F2] 常用语查询");
}

TQmDBEdit* TfrmAmlm01::AddHeadEdit(const char* Name, const char* Caption, int Left, int Top, int Width) {
  auto* edit = new TQmDBEdit(this);
  edit->SetName(Name);
  edit->SetParent(tbsHead1);
  edit->SetBounds(Left, Top, Width, 21);
  // An empty caption, as for edMA002, leaves the edit without a label.
  if (*Caption) edit->SetCaption(GB(Caption));
  edit->SetReadOnly(true);
  MakeShowOnly(edit);
  return edit;
}

TwwDBComboDlg* TfrmAmlm01::AddLineEditor(const char* Name, const char* Field, const char* Hint) {
  auto* editor = new TwwDBComboDlg(this);
  editor->SetName(Name);
  editor->SetDataField(Field);
  editor->SetHint(GB(Hint));
  editor->SetShowHint(true);
  editor->SetVisible(false);
  // The button of every line editor is handled by TfrmDouble::BodyCustomDlg, not by code in this
  // form.
  editor->OnCustomDlg = MakeEvent<&TfrmDouble::BodyCustomDlg>(static_cast<TfrmDouble*>(this));
  return editor;
}

// ---- start-up --------------------------------------------------------------------

void TfrmAmlm01::FormCreate(TObject* Sender) {
  // The framework's creation makes the data module of DataModuleClass, owned
  // by this form.
  TfrmDouble::FormCreate(Sender);
  FVersionText = "890927-0.00.01";
  TdmAmlm01* data = Amlm01Data();
  for (TQmDBEdit* edit : {edMB001, edMB002, edMB003, edMB004, edMB032}) {
    edit->SetDataSource(data->dsMain);
    // The field is the control name without its two-letter prefix: edMB001 binds to MB001, and
    // edMB032 to MB032.
    edit->SetDataField(edit->Name().substr(2));
  }
  edMA002->SetDataSource(data->dsMain);
  edMA002->SetDataField("MA002C");
  cboMB025->SetDataSource(data->dsMain);
  cboMB025->SetDataField("MB025");
  data->cdsMain->SetControlType("MB025", "CustomEdit", "cboMB025G");
  for (TwwDBComboDlg* editor : {cboMH002, cboMH007, cboMH008, cboMH009, cboMH010}) {
    editor->SetDataSource(data->dsBody1);
    // Registers each editor by its own name as the CustomEdit control of its field in cdsBody1;
    // for example, cboMH007 is registered for MH007.
    data->cdsBody1->SetControlType(editor->DataField(), "CustomEdit", editor->Name());
  }
}

TDataModuleClass TfrmAmlm01::DataModuleClass() { return &NewAmlm01Data; }

void TfrmAmlm01::InitFormState() {
  TfrmDouble::InitFormState();
  FFocusGridOnAdd = gdBody1;
  FFocusGridOnEdit = gdBody1;
  // Checked for null because the data module may be absent here; false turns the body's line
  // sequence off.
  if (TdmAmlm01* data = Amlm01Data()) data->SetBodySequence(false);
  MergeRequiredFields("cdsBody1:MH002,MH003,MH007");
}

void TfrmAmlm01::SetupForm() {
  TfrmDouble::SetupForm();
  TdmAmlm01* data = Amlm01Data();
  if (!data) return;
  data->cdsBody1MH002C->SetReadOnly(true);
  for (TField* date : {data->cdsBody1MH007, data->cdsBody1MH008, data->cdsBody1MH009})
    date->SetEditMask(data->DateFieldEditMask());
}

std::vector<TWinControl*> TfrmAmlm01::HeadControls() const {
  return {edMB001, edMB002, edMB003, edMB004, cboMB025, edMB032, edMA002};
}

void TfrmAmlm01::MarkRequiredColumns() {
  TfrmDouble::MarkRequiredColumns();
  // Runs after the framework's colouring, so the head controls end up disabled and button-faced
  // again whatever colour the framework gave key or required fields.
  for (TWinControl* control : HeadControls()) MakeShowOnly(control);
}

void TfrmAmlm01::UpdateActions() {
  TfrmDouble::UpdateActions();
  Enable(btnAdd, miAdd, false);
  Enable(btnDelete, miDelete, false);
}

// ---- keys ------------------------------------------------------------------------

void TfrmAmlm01::DoF2Key(Word& Key, TWinControl* Control) {
  TfrmDouble::DoF2Key(Key, Control);
  TdmAmlm01* data = Amlm01Data();
  // In browse mode, or with no control, F2 gets only the framework's handling.
  if (!data || !Control || FEditState == esBrowse) return;
  // Accepts the grid itself or a cell editor whose grid is gdBody1; F2 anywhere else is left to
  // the framework.
  if (Control != gdBody1 && TwwDBGrid::GridOfEditor(Control) != gdBody1) return;
  TField* field = gdBody1->SelectedField();
  if (!field) return;
  // The window's answer goes into the line, so the line is edited first.
  TClientDataSet* lines = data->cdsBody1;
  // An empty line set gets a new line appended, and otherwise the current line is edited. This
  // happens before the column test below, so F2 on any column of the grid leaves the lines in
  // edit.
  if (!IsEditing(lines)) {
    if (lines->IsEmpty())
      lines->Append();
    else
      lines->Edit();
  }
  const bool dateField = field == data->cdsBody1MH007 || field == data->cdsBody1MH008 || field == data->cdsBody1MH009;
  if (field != data->cdsBody1MH002 && field != data->cdsBody1MH010 && !dateField) return;
  // The key opens one window: neither the cell's editor nor the grid takes
  // it again.
  Key = 0;
  // MH002 opens the lookup on PURMA with "02" as its last argument, MH010 opens the phrase window,
  // and the three date columns open the date window.
  if (field == data->cdsBody1MH002)
    OpenLookupWindow(field, "PURMA", Variant(), "02");
  else if (field == data->cdsBody1MH010)
    OpenPhraseWindow(field);
  else
    OpenDateWindow(field);
}

// ---- checks and save -------------------------------------------------------------

bool TfrmAmlm01::CheckRequired(TDataSet* DataSet) {
  if (!TfrmDouble::CheckRequired(DataSet)) return false;
  TdmAmlm01* data = Amlm01Data();
  if (!data || DataSet != data->cdsBody1) return true;
  // MH004 is compared as stored text: "Y" needs MH008, and "N" needs both MH008 and MH009. Any
  // other value skips both tests, and only the order test below applies.
  const AnsiString approved = data->cdsBody1MH004->AsString();
  const AnsiString effective = data->cdsBody1MH008->AsString();
  const AnsiString expiry = data->cdsBody1MH009->AsString();
  if (approved == "Y" && effective.empty()) {
    // Message 000003 receives the label of the missing field; for an "N" line, the two labels are
    // joined with "+".
    Ask("E", "000003", {data->cdsBody1MH008->DisplayLabel()});
    return false;
  }
  if (approved == "N" && (effective.empty() || expiry.empty())) {
    Ask("E", "000003", {data->cdsBody1MH008->DisplayLabel() + "+" + data->cdsBody1MH009->DisplayLabel()});
    return false;
  }
  // Stored dates are "yyyymmdd", so text order is date order; a line that
  // expires the day it takes effect is never in force.
  if (!expiry.empty() && expiry <= effective) {
    Ask("E", "100050");
    return false;
  }
  return true;
}

bool TfrmAmlm01::SecondMainSource() {
  // Counts over BodyClone, so the cursor of cdsBody1 is not moved; an inactive clone counts as no
  // conflict.
  TClientDataSet* clone = Amlm01Data()->BodyClone;
  if (!clone->Active()) return false;
  TField* mainSource = clone->FieldByName("MH005");
  int count = 0;
  for (clone->First(); !clone->Eof(); clone->Next())
    if (mainSource->AsString() == "Y" && ++count > 1) return true;
  return false;
}

bool TfrmAmlm01::DoSave() {
  TdmAmlm01* data = Amlm01Data();
  if (!data) return false;
  // A refused post raises the silent abort: nothing has been counted or sent.
  if (IsEditing(data->cdsBody1)) {
    try {
      // A line still in edit is posted first, so the count and the framework's save below work on
      // posted lines only.
      data->cdsBody1->Post();
    } catch (const EAbort&) {
      LastSaveFailed = true;
      // LastSaveFailed is set before the abort is rethrown, just as it is on the main-source
      // refusal below.
      throw;
    }
  }
  if (SecondMainSource()) {
    Ask("E", "100342");
    LastSaveFailed = true;
    return false;
  }
  // Only reached with no open line and at most one main source.
  return TfrmDouble::DoSave();
}
