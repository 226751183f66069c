/*
 * Builds the two-level document form on top of TfrmSingle: head pages on top, a splitter, a hidden
 * footer and a line grid (gdBody1 on cdsBody1) filling the rest, plus status, flow and batch
 * commands. The command overrides (add, edit, delete, query, cancel, save, refresh) call
 * TfrmSingle first, then re-lay out the head and lines with pgHeadChange, toggle the grid's insert
 * and delete keys, and prepare the data module's line clone. SaveDocument posts the line, then the
 * head, checks empty lines and the closing date, applies through the data module, and ends in one
 * of three ways: close, start a new add, or return to browse. FRefreshByRange, FQueryCondition and
 * FHeadHeight carry state between these steps.
 */
#include "module/forms/DoubleCF.h"

#include "module/data/knlBase.h"
#include "module/environment/LibStrs.h"
#include "module/environment/MT_Doc.h"
#include "module/query/QmQBE.h"
#include "platform/ui/wwDBComb.h"
#include "platform/sys/CodePages.h"
#include "platform/sys/StrUtils.h"

// Built once, on first call, as a function-local static; the class is registered under its name
// with TfrmSingle's class info as parent.
const TClassInfo& TfrmDouble::StaticClassInfo() {
  static const TClassInfo info = TPublish<TfrmDouble>("TfrmDouble", &TfrmSingle::StaticClassInfo());
  return info;
}

namespace {

// Background of the line grid's key-column titles (see gdBody1CalcTitleAttributes).
constexpr TColor kKeyColour = RGB(0, 200, 200);

// The I-th comma-separated name with spaces trimmed; every caller here counts from 1.
AnsiString KeyAt(const AnsiString& List, int I) { return Trim(GetToken(List, ",", I)); }

// Decides whether RangeCondition may add its padded-text comparison; ftBytes counts as numeric
// here too.
bool IsNumericKey(const TField* Field) {
  switch (Field->DataType()) {
    case ftSmallint: case ftInteger: case ftWord: case ftFloat: case ftBytes: return true;
    default: return false;
  }
}

}  // namespace

// Layout order matters: head pages alTop at 84 pixels, the splitter alTop below them, the footer
// alBottom (hidden), and the line pages alClient taking what is left.
TfrmDouble::TfrmDouble(TComponent* Owner) : TfrmSingle(Owner) {
  pgHead->SetAlign(alTop);
  pgHead->SetHeight(84);
  pgHead->OnResize = MakeEvent<&TfrmDouble::pgHeadResize>(this);
  pnlHead->OnResize = MakeEvent<&TfrmDouble::pnlHeadResize>(this);

  // Starts on the first head page; pnlHeadResize moves it to pnlHead's top-right corner once that
  // panel is visible.
  ImgConfirm = new TImage(this);
  ImgConfirm->SetName("ImgConfirm");
  ImgConfirm->SetParent(tbsHead1);
  ImgConfirm->SetBounds(280, 0, 49, 48);
  ImgConfirm->SetTransparent(true);

  sprBody = new TSplitter(this);
  sprBody->SetName("sprBody");
  sprBody->SetParent(this);
  sprBody->SetAlign(alTop);
  sprBody->SetHeight(1);

  pnlFoot = new TPanel(this);
  pnlFoot->SetName("pnlFoot");
  pnlFoot->SetParent(this);
  pnlFoot->SetAlign(alBottom);
  pnlFoot->SetHeight(40);
  pnlFoot->SetVisible(false);

  pgBody = new TExtPageControl(this);
  pgBody->SetName("pgBody");
  pgBody->SetParent(this);
  pgBody->SetAlign(alClient);
  pgBody->SetTabWidth(80);
  pgBody->SetTabHeight(20);
  // The line area has a single page whose tab is hidden.
  tbsBody1 = AddPage(pgBody, "tbsBody1", "");
  tbsBody1->SetTabVisible(false);

  gdBody1 = new TFDBGrid(this);
  gdBody1->SetName("gdBody1");
  gdBody1->SetParent(tbsBody1);
  gdBody1->SetAlign(alClient);
  gdBody1->SetFixedCols(1);
  gdBody1->SetColor(static_cast<TColor>(15532027));
  gdBody1->SetTitleButtons(true);
  gdBody1->SetTitleImageList(SortMapList);
  // Editing is added to the grid's existing options; Enter moves on like Tab, which is why
  // FormKeyPress swallows Enter inside grids.
  gdBody1->SetOptions(gdBody1->Options() + TwwDBGridOptions{TwwDBGridOption::dgEditing});
  gdBody1->SetKeyOptions({TwwDBGridKeyOption::dgEnterToTab});
  gdBody1->SetPopupMenu(popOpenF2Window);
  gdBody1->OnEnter = MakeEvent<&TfrmDouble::gdBody1Enter>(this);
  gdBody1->OnExit = MakeEvent<&TfrmDouble::gdBody1Exit>(this);
  gdBody1->OnKeyDown = MakeEvent<&TfrmDouble::gdBody1KeyDown>(this);
  gdBody1->OnTitleButtonClick = MakeEvent<&TfrmDouble::gdBody1TitleButtonClick>(this);
  gdBody1->OnCalcTitleImage = MakeEvent<&TfrmDouble::gdBody1CalcTitleImage>(this);
  gdBody1->OnCalcTitleAttributes = MakeEvent<&TfrmDouble::gdBody1CalcTitleAttributes>(this);
  gdBody1->OnCalcCellColors = MakeEvent<&TfrmDouble::gdBody1CalcCellColors>(this);

  // The confirm, undo-confirm and void buttons start disabled; UpdateActions enables them from the
  // rights and permission bits.
  btnConfirm = AddStatusButton("btnConfirm", "审核", 12);
  btnUnConfirm = AddStatusButton("btnUnConfirm", "撤销审核", 13);
  btnInvalid = AddStatusButton("btnInvalid", "作废", 14);
  popFlow = AddPopup("popFlow");
  QMPager = AddMenuItem(popFlow->Items(), "QMPager", "消息中心");
  Attach = AddMenuItem(popFlow->Items(), "Attach", "附件");
  Attach->SetVisible(false);
  mnuCopy = AddMenuItem(popFlow->Items(), "mnuCopy", "复制单据");
  btnFlow = AddToolButton("btnFlow", "", 15, {}, tbsDropDown);
  btnFlow->SetDropdownMenu(popFlow);
  btnAttach = AddToolButton("btnAttach", "附件", 16, {});
  btnSepSignara = AddToolButton("btnSepSignara", "", -1, {}, tbsSeparator);
  popSignara = AddPopup("popSignara");
  miGoConfirm = AddMenuItem(popSignara->Items(), "miGoConfirm", "送签-审核");
  miGoUnConfirm = AddMenuItem(popSignara->Items(), "miGoUnConfirm", "送签-取消审核");
  miGoInvalid = AddMenuItem(popSignara->Items(), "miGoInvalid", "送签-作废");
  miViewSignara = AddMenuItem(popSignara->Items(), "miViewSignara", "查看Signara签核状况");
  mConfirmErp = AddMenuItem(popSignara->Items(), "mConfirmErp", "审核'已核准'单据");
  mUpdateConfirm = AddMenuItem(popSignara->Items(), "mUpdateConfirm", "修改'已核准'单据");
  btnSignara = AddToolButton("btnSignara", "", 18, {}, tbsDropDown);
  btnSignara->SetDropdownMenu(popSignara);
  // Both sign-off controls start hidden, and UpdateSignoffActions keeps them hidden on each action
  // update.
  for (TToolButton* b : {btnSepSignara, btnSignara}) b->SetVisible(false);

  miConfirm = AddMenuItem(MenuItem11, "miConfirm", "单据审核");
  miUnConfirm = AddMenuItem(MenuItem11, "miUnConfirm", "撤销审核");
  miInvalid = AddMenuItem(MenuItem11, "miInvalid", "单据作废");
  miBodyToExcel = AddMenuItem(miExport, "miBodyToExcel", "单身资料转Excel（含格式）", 16498);
  miBodyToExcel2 = AddMenuItem(miExport, "miBodyToExcel2", "单身资料转Excel（不含格式）", 16499);
  miBodyToExcel->SetVisible(false);
  miBodyToExcel2->SetVisible(false);
  miBBConfirm = AddMenuItem(P1, "miBBConfirm", "整批审核");
  miBBCancelConfirm = AddMenuItem(P1, "miBBCancelConfirm", "整批撤销审核");
  miOpenF2Window->OnClick = MakeEvent<&TfrmDouble::miOpenF2WindowClick>(this);
  miOpenF3Window->OnClick = MakeEvent<&TfrmDouble::miOpenF3WindowClick>(this);
  miOpenF4Window->OnClick = MakeEvent<&TfrmDouble::miOpenF4WindowClick>(this);
  btnReFresh->OnClick = MakeEvent<&TfrmDouble::btnReFreshClick>(this);
}

TfrmDouble::~TfrmDouble() = default;

// A toolbar button with no click handler, created disabled so it stays off until UpdateActions
// decides.
TToolButton* TfrmDouble::AddStatusButton(const char* Name, const char* Hint, int Image) {
  TToolButton* button = AddToolButton(Name, Hint, Image, {});
  button->SetEnabled(false);
  return button;
}

// ---- start-up --------------------------------------------------------------------

void TfrmDouble::FormCreate(TObject* Sender) {
  // Set before the base FormCreate runs. SaveDocument confirms a new document only when this is 1,
  // so 2 leaves automatic confirmation off.
  FConfirmAfterAdd = 2;
  TfrmSingle::FormCreate(Sender);
  // The head height as created; pgHeadChange restores it whenever the head leaves the browse page
  // and goes back to the top.
  FHeadHeight = pgHead->Height();
  FCopyTrigger = "F01";
}

void TfrmDouble::InitFormState() {
  TfrmSingle::InitFormState();
  FAttachmentsEnabled = true;
  FFlowMode = "N";
  // Shows the line selection column, if a data module is present.
  if (TdmDouble* data = DoubleData()) data->ShowSelectionColumn(true);
}

void TfrmDouble::SetupForm() {
  TfrmSingle::SetupForm();
  FRefreshByRange = true;
  // The grid is bound only after the base setup, when the data module's sources exist.
  if (TdmDouble* data = DoubleData()) gdBody1->SetDataSource(data->dsBody1);
  LoadFlowSettings();
  // A program class outside the known rules (a letter such as "Z") is read
  // as rule 0: the document may be saved without lines.
  FBodyEmptyRule = Broker->FProgramClass <= 3 ? Broker->FProgramClass : 0;
}

// The per-user grid settings are applied after the base settings; the columns marked Required=-1
// are merged as "cdsBody1:list", the same dataset prefix CheckRequired uses.
void TfrmDouble::ApplyFormSettings() {
  TfrmSingle::ApplyFormSettings();
  TMT_Doc* doc = SettingsDocument();
  doc->ApplyGridSettings(gdBody1, "gdBody1");
  AnsiString list;
  doc->ListMarkedIDs("gdBody1/*[Required='-1']", list);
  if (!list.empty()) MergeRequiredFields("cdsBody1:" + list);
  // While the head fills the form on the browse page, its height is not the edit height, so it is
  // not recorded.
  if (!HeadOnBrowsePage()) FHeadHeight = pgHead->Height();
}

// Runs after the base FormShow, so it sees every editor the form has created by then.
void TfrmDouble::FormShow(TObject* Sender) {
  TfrmSingle::FormShow(Sender);
  // Every date editor of the lines clears its date when left with a blank
  // mask.
  TdmDouble* data = DoubleData();
  if (!data) return;
  // Only editors bound to dsBody1 whose field uses the module's date edit mask get the hook; the
  // cast filters out every other component.
  for (int i = 0; i < ComponentCount(); ++i) {
    auto* editor = dynamic_cast<TwwDBComboDlg*>(Components(i));
    TField* field = editor && editor->DataSource() == data->dsBody1 ? data->cdsBody1->FindField(editor->DataField())
                                                                     : nullptr;
    if (field && field->EditMask() == data->DateFieldEditMask())
      editor->OnExit = MakeEvent<&TfrmBase::DateFieldDBComboDlgExit>(static_cast<TfrmBase*>(this));
  }
}

// Places the cursor on the grid's first editable column of the new line.
void TfrmDouble::BodyLineStarted() { gdBody1->SelectFirstEditableColumn(); }

// Example: with pnlHead 600 wide and the image 49 wide, the image goes to left 546, top 5.
void TfrmDouble::pnlHeadResize(TObject*) {
  if (!pnlHead->Visible()) return;
  ImgConfirm->SetParent(pnlHead);
  ImgConfirm->SetBounds(pnlHead->Width() - 5 - ImgConfirm->Width(), 5, ImgConfirm->Width(), ImgConfirm->Height());
}

// Checks UDF01 to UDF100 on the lines; skipped when the lines are closed.
void TfrmDouble::SetupUDFFields() {
  TfrmSingle::SetupUDFFields();
  TdmDouble* data = DoubleData();
  if (!data || !data->cdsBody1->Active()) return;
  int number = 0;
  for (int i = 1; i <= 100; ++i) {
    TField* field = data->cdsBody1->FindField(Format("UDF%.2d", {i}));
    if (!field) continue;
    // Counts only the fields that exist, so if only UDF01 and UDF05 exist, their default captions
    // are numbered 1 and 2.
    ++number;
    Variant row;
    AnsiString caption;
    // The caption is the first element of the broker's lookup for the line table and field; an
    // empty or failed lookup falls back to the numbered default text.
    if (Broker->CheckValue("ADMMD", "02", row, VarArrayOf({data->ServerValue("D11_TABLE"), field->FieldName()})) &&
        row.IsArray() && row.Array().ElementCount() > 0)
      caption = VarToStr(row.Array().Elements().front());
    if (caption.empty()) {
      AnsiString pattern;
      LoadText("TfrmDouble", "sDefItem", pattern, false, GB("自定义项%d"));
      caption = Format(pattern, {number});
    }
    field->SetDisplayLabel(caption);
    // The per-user grid settings may show it again.
    field->SetVisible(false);
  }
}

// Records the height the user drags to, only in open mode 10 and only when the head is not on the
// browse page.
void TfrmDouble::pgHeadResize(TObject*) {
  if (FOpenMode == 10 && !HeadOnBrowsePage()) FHeadHeight = pgHead->Height();
}

// ---- head and body ----------------------------------------------------------------

void TfrmDouble::pgHeadChange(TObject* Sender) {
  // Two layouts. On the browse page the head fills the form and the panels count head records.
  // Otherwise the head returns to the top at FHeadHeight, with the lines below it.
  TfrmSingle::pgHeadChange(Sender);
  TdmDouble* data = DoubleData();
  auto text = [this](const char* Name, const char* Default) {
    AnsiString t;
    LoadText("TfrmDouble", Name, t, false, GB(Default));
    return ToDisplayText(t);
  };
  if (HeadOnBrowsePage()) {
    sprBody->SetVisible(false);
    pgBody->SetVisible(false);
    pgHead->SetAlign(alClient);
    SetStatusPanel(2, text("sHeadRecCount", "单头笔数"));
    // Panel 3 shows "position/total", for example "3/20", or only the total when no record is
    // current. The total comes from the data module's RecordCount, not from the dataset.
    const int at = data && data->cdsMain->Active() ? data->cdsMain->RecNo() : 0;
    const int total = data ? data->RecordCount : 0;
    SetStatusPanel(3, at > 0 ? IntToStr(at) + "/" + IntToStr(total) : IntToStr(total));
    return;
  }
  pgHead->SetAlign(alTop);
  pgHead->SetHeight(FHeadHeight);
  sprBody->SetVisible(true);
  sprBody->SetTop(pgHead->Top() + pgHead->Height());
  pgBody->SetVisible(true);
  SetStatusPanel(2, text("sBodyRecCount", "单身笔数"));
  const int at = data && data->cdsBody1->Active() ? data->cdsBody1->RecNo() : 0;
  const int count = data && data->cdsBody1->Active() ? data->cdsBody1->RecordCount() : 0;
  // Both the line position and the line count must be positive; otherwise "0/0".
  SetStatusPanel(3, at > 0 && count > 0 ? ToDisplayText(IntToStr(at) + "/" + IntToStr(count)) : AnsiString("0/0"));
}

void TfrmDouble::gdHeadDblClick(TObject* Sender) {
  TfrmSingle::gdHeadDblClick(Sender);
  // The base handler may switch head pages, so the layout is redone afterwards.
  pgHeadChange(Self());
}

// Joins the display texts of at most five fields from FStatusBarFields into panel 1, separated by
// spaces; missing fields and blank texts are skipped.
void TfrmDouble::BodyRecordChanged() {
  TdmDouble* data = DoubleData();
  if (!data || FStatusBarFields.empty() || !data->cdsBody1->Active()) return;
  AnsiString text;
  for (int i = 1; i <= CountTokens(FStatusBarFields, ",") && i <= 5; ++i) {
    TField* field = data->cdsBody1->FindField(KeyAt(FStatusBarFields, i));
    if (!field) continue;
    const AnsiString part = Trim(field->DisplayText());
    if (!part.empty()) text += (text.empty() ? "" : " ") + part;
  }
  SetStatusPanel(1, text);
}

// Shows the line page and the lines layout before focusing, so the grid is visible when it takes
// focus.
void TfrmDouble::EnterBody() {
  pgBody->SetActivePage(pgBody->Pages(0));
  pgHeadChange(Self());
  if (gdBody1->CanFocus()) gdBody1->SetFocus();
  gdBody1->SelectFirstEditableColumn();
}

// ---- keys ------------------------------------------------------------------------

void TfrmDouble::FormKeyDown(TObject* Sender, Word& Key, TShiftState Shift) {
  const TShiftState keys = KeyboardShift(Shift);
  // F2 to F4 on a read-only line grid are swallowed before the base can open lookup windows.
  if (FocusedControl() == gdBody1 && gdBody1->ReadOnly() && (Key == VK_F2 || Key == VK_F3 || Key == VK_F4)) {
    Key = 0;
    return;
  }
  // Ctrl+Down from the browse page first switches to the first head page, so that EnterBody lays
  // out the lines below it.
  if (Key == VK_DOWN && keys == TShiftState{ssCtrl}) {
    Key = 0;
    if (pgHead->ActivePage() == tbsBrowse) pgHead->SetActivePage(pgHead->Pages(0));
    EnterBody();
    return;
  }
  TfrmSingle::FormKeyDown(Sender, Key, Shift);
}

void TfrmDouble::FormKeyPress(TObject* Sender, char& Key) {
  if (Key == '\r') {
    TWinControl* active = FocusedControl();
    // Enter inside any grid is swallowed here, so the form's own Enter handling never runs there.
    if (InGrid(active)) {
      // The grid itself moves on like Tab.
      Key = 0;
      return;
    }
    TdmDouble* data = DoubleData();
    // Enter on the last head input control, while the head is not browsing, jumps into the lines
    // instead of the base handling.
    if (active && active == FLastInputControl && data && data->cdsMain->State() != dsBrowse) {
      Key = 0;
      EnterBody();
      return;
    }
  }
  TfrmSingle::FormKeyPress(Sender, Key);
}

// After the base lookup: when the key came from the line grid or one of its editors and the head
// is being edited, a browsing, non-empty line is put into edit.
void TfrmDouble::DoF2Key(Word& Key, TWinControl* Control) {
  TfrmSingle::DoF2Key(Key, Control);
  TdmDouble* data = DoubleData();
  if (!data || !Control) return;
  if (Control == gdBody1 || TwwDBGrid::GridOfEditor(Control) == gdBody1) {
    if (data->cdsBody1->State() == dsBrowse && !data->cdsBody1->IsEmpty() && IsEditing(data->cdsMain))
      data->cdsBody1->Edit();
  }
}

void TfrmDouble::BodyCustomDlg(TObject* Sender) {
  FLookupMode = 0;
  TdmDouble* data = DoubleData();
  // The F2 key is passed on only while the head is edited; otherwise a zero key goes through
  // DoF2Key.
  Word key = data && IsEditing(data->cdsMain) ? VK_F2 : 0;
  DoF2Key(key, dynamic_cast<TWinControl*>(Sender));
}

// The popup's component goes as the message's lparam, or null when it is not a windowed control.
void TfrmDouble::OpenWindowFor(uint32_t Message) {
  auto* control = dynamic_cast<TWinControl*>(popOpenF2Window->PopupComponent());
  Perform(Message, 0, reinterpret_cast<intptr_t>(static_cast<TComponent*>(control)));
}

// ---- the line grid ------------------------------------------------------------------

void TfrmDouble::gdBody1Enter(TObject*) {
  TdmDouble* data = DoubleData();
  // Nothing happens in browse state, on a read-only grid, or when a line is already being edited.
  if (!data || FEditState == esBrowse || gdBody1->ReadOnly() || IsEditing(data->cdsBody1)) return;
  TClientDataSet* head = data->cdsMain;
  // Posting an edited head runs its checks and keeps its changes before line work begins; Edit
  // then puts the document back into edit. A browsing head is only put into edit.
  if (head->State() == dsEdit) {
    head->Post();
    head->Edit();
  } else if (head->State() == dsBrowse) {
    head->Edit();
  }
  // An empty open line set gets a first line to type into.
  if (data->cdsBody1->Active() && data->cdsBody1->IsEmpty()) data->cdsBody1->Append();
}

// Leaving the grid posts the line being typed, so its checks run at that point.
void TfrmDouble::gdBody1Exit(TObject*) {
  TdmDouble* data = DoubleData();
  if (data && IsEditing(data->cdsBody1)) data->cdsBody1->Post();
}

void TfrmDouble::gdBody1KeyDown(TObject*, Word& Key, TShiftState Shift) {
  // Only Ctrl+Delete is handled; every other key passes through.
  if (Key != VK_DELETE || KeyboardShift(Shift) != TShiftState{ssCtrl}) return;
  Key = 0;
  TdmDouble* data = DoubleData();
  if (!data || FEditState == esBrowse || gdBody1->ReadOnly() || !data->cdsBody1->CanModify() ||
      !data->cdsBody1->Active() || data->cdsBody1->IsEmpty())
    return;
  if (Ask("C", "000005") != 1) return;
  // A line that was inserted but never posted is simply cancelled; a stored line goes through the
  // cascading delete.
  if (data->cdsBody1->State() == dsInsert) {
    data->cdsBody1->Cancel();
    return;
  }
  DeleteRecordCascade(data->cdsBody1, false, false);
}

void TfrmDouble::gdBody1TitleButtonClick(TObject*, const AnsiString& FieldName) {
  if (TdmDouble* data = DoubleData()) data->BodySortByField(FieldName);
}

// Only the current sort column gets an image: 1 when the line index name contains "DESC",
// otherwise 0.
void TfrmDouble::gdBody1CalcTitleImage(TObject*, TField* Field, int& ImageIndex) {
  TdmDouble* data = DoubleData();
  if (!data || !Field || Field != data->BodySortField) return;
  ImageIndex = data->cdsBody1->IndexName().find("DESC") != AnsiString::npos ? 1 : 0;
}

void TfrmDouble::gdBody1CalcTitleAttributes(TObject*, const AnsiString& FieldName, TFont*, TBrush* ABrush,
                                            TAlignment&) {
  TdmDouble* data = DoubleData();
  if (!data) return;
  // Key columns are matched by name without regard to case and get the key colour on their titles.
  for (int i = 1; i <= CountTokens(data->BodyKeyFields, ","); ++i)
    if (SameText(KeyAt(data->BodyKeyFields, i), FieldName, CP_ACP)) ABrush->Color = kKeyColour;
}

// The font is reset for every cell first, so the link style does not carry over to other cells.
void TfrmDouble::gdBody1CalcCellColors(TObject*, TField* Field, TGridDrawState, bool, TFont* AFont, TBrush*) {
  AFont->SetColor(clBlack);
  AFont->SetStyle({});
  if (FEditState != esBrowse || !Field || FLinkFields.empty()) return;
  // FLinkFields are separated by "\3". Wrapping both sides, for example "\3A\3B\3" against
  // "\3B\3", matches whole names only. The field name is upper-cased, so the list must hold
  // upper-case names.
  if ((AnsiString("\3") + FLinkFields + "\3").find("\3" + UpperCase(Field->FieldName()) + "\3") != AnsiString::npos) {
    AFont->SetColor(clBlue);
    AFont->SetStyle({TFontStyle::fsUnderline});
  }
}

// Sets or clears the grid's insert and delete keys, each on its own.
void TfrmDouble::SetGridInsertion(bool Insert, bool Remove) {
  TwwDBGridKeyOptions options = gdBody1->KeyOptions();
  options = Insert ? options + TwwDBGridKeyOptions{TwwDBGridKeyOption::dgAllowInsert} : options - TwwDBGridKeyOptions{TwwDBGridKeyOption::dgAllowInsert};
  options = Remove ? options + TwwDBGridKeyOptions{TwwDBGridKeyOption::dgAllowDelete} : options - TwwDBGridKeyOptions{TwwDBGridKeyOption::dgAllowDelete};
  gdBody1->SetKeyOptions(options);
}

// ---- state ---------------------------------------------------------------------------

void TfrmDouble::SetEditState(int State) {
  // State is 1-based here (1 means browse), unlike FEditState. The grid, the footer and the
  // footer's buttons become read-only or disabled in browse.
  TfrmSingle::SetEditState(State);
  const bool browse = State == 1;
  gdBody1->SetReadOnly(browse);
  pnlFoot->SetEnabled(!browse);
  for (int i = 0; i < pnlFoot->ControlCount(); ++i) {
    TControl* c = pnlFoot->Controls(i);
    if (dynamic_cast<TBitBtn*>(c) || dynamic_cast<TSpeedButton*>(c)) c->SetEnabled(!browse);
  }
}

// A missing or null lock field means unlocked; the trimmed values Y, U and V lock the document.
bool TfrmDouble::DocumentLocked() const {
  if (!FLockField || FLockField->IsNull()) return false;
  const AnsiString value = Trim(FLockField->AsString());
  return value == "Y" || value == "U" || value == "V";
}

// Returns true, after showing the error, when the document's date is on or before FClosingDate.
// Example: with the closing date D, a document dated D is refused and one dated later passes. The
// check is skipped when it is turned off, when no closing date or field is set, or when the date
// is blank.
bool TfrmDouble::BeforeClosingDate() {
  TdmDouble* data = DoubleData();
  if (!FCheckClosingDate || FClosingDate <= 0 || !data || FClosingDateField.empty()) return false;
  TField* field = data->cdsMain->FindField(FClosingDateField);
  if (!field || Trim(field->AsString()).empty()) return false;
  if (StoredToDate(Trim(field->AsString())) > FClosingDate) return false;
  Ask("E", "000009");
  return true;
}

void TfrmDouble::UpdateActions() {
  TfrmSingle::UpdateActions();
  const bool editing = Editing();
  // Runs after the base update, so a locked document switches off edit and delete even where the
  // base enabled them.
  if (DocumentLocked()) {
    Enable(btnEdit, miEdit, false);
    Enable(btnDelete, miDelete, false);
  }
  mnuCopy->SetVisible(false);
  mnuCopy->SetEnabled(btnFirst->Enabled());
  // Without a status field there is nothing to confirm, undo or void.
  const bool status = !FConfirmField.empty() && !editing;
  // Each status command needs the status field, no editing, the user's right, and its permission
  // bit (5, 6 and 7 in turn).
  Enable(btnConfirm, miConfirm, status && RightConfirm && FPermissions.test(5));
  Enable(btnUnConfirm, miUnConfirm, status && RightUndoConfirm && FPermissions.test(6));
  Enable(btnInvalid, miInvalid, status && RightInvalidate && FPermissions.test(7));
  btnAttach->SetEnabled(FAttachmentsEnabled && (miLast->Enabled() || editing));
  // Image 17 marks a document that has attachments, 16 one without.
  btnAttach->SetImageIndex(HasAttachments() ? 17 : 16);
  miBodyToExcel->SetEnabled(miTable2Excel->Enabled());
  miBodyToExcel2->SetEnabled(miTable2Excel->Enabled());
  UpdateSignoffActions();
  ApplyExPower();
}

void TfrmDouble::UpdateSignoffActions() {
  btnSepSignara->SetVisible(false);
  btnSignara->SetVisible(false);
}

void TfrmDouble::UpdateBatchMenu() {
  TfrmSingle::UpdateBatchMenu();
  // Batch confirm and undo are offered only in browse state with a status field.
  const bool browse = FEditState == esBrowse && !FConfirmField.empty();
  miBBConfirm->SetEnabled(browse && RightConfirm);
  miBBCancelConfirm->SetEnabled(browse && RightUndoConfirm);
  // Select-all depends on the actions before they are narrowed by selection, so it stays available
  // even when nothing is selected yet.
  miBBSelectAll->SetEnabled(miBBConfirm->Enabled() || miBBCancelConfirm->Enabled() || miBBPrint->Enabled());
  miBBUnSelectAll->SetEnabled(miBBSelectAll->Enabled());
  const bool selected = gdHead->SelectedList().Count() > 0;
  // The batch actions then also need at least one selected head row.
  for (TMenuItem* item : {miBBConfirm, miBBCancelConfirm, miBBPrint}) item->SetEnabled(item->Enabled() && selected);
}

// Head fields first; a line field is found only when the table code matches the line table,
// compared without regard to case.
TField* TfrmDouble::FieldOfTable(const AnsiString& TableCode, const AnsiString& FieldName) {
  if (TField* head = TfrmSingle::FieldOfTable(TableCode, FieldName)) return head;
  TdmDouble* data = DoubleData();
  if (!data || !SameText(TableCode, data->ServerValue("D11_TABLE"), CP_ACP)) return nullptr;
  return data->cdsBody1->FindField(FieldName);
}

// ---- opening ---------------------------------------------------------------------------

void TfrmDouble::OpenWithCondition(TClientDataSet* DataSet, const AnsiString& Where, const AnsiString& Order) {
  // Only a successful open of the head also opens the lines. The lines get a default order when
  // they have none.
  TfrmSingle::OpenWithCondition(DataSet, Where, Order);
  TdmDouble* data = DoubleData();
  if (!data || DataSet != data->cdsMain || !data->cdsMain->Active()) return;
  if (!data->cdsBody1->Active()) data->cdsBody1->Open();
  if (data->cdsBody1->IndexFieldNames().empty() && data->cdsBody1->IndexName().empty()) {
    // The line's first own key follows the head keys. Example: with BodyKeyFields "DOCNO,LINENO"
    // and KeyFieldCount 1, it is LINENO. The clone gets the same order, and BodyDefaultIndex
    // records it.
    const AnsiString first = KeyAt(data->BodyKeyFields, data->KeyFieldCount + 1);
    if (!first.empty() && data->cdsBody1->FindField(first)) {
      data->cdsBody1->SetIndexFieldNames(first);
      if (data->BodyClone->Active()) data->BodyClone->SetIndexFieldNames(first);
      data->BodyDefaultIndex = "IndexFieldNames=" + first;
    }
  }
}

// ---- commands ---------------------------------------------------------------------------

bool TfrmDouble::DoAdd(bool ClearFirst) {
  TdmDouble* data = DoubleData();
  // An open document must be given up first; a refusal stops the add.
  if (!LeaveDocument()) return false;
  if (ClearFirst && data) data->ClearCarriedValues();
  const bool added = TfrmSingle::DoAdd(ClearFirst);
  pgHeadChange(Self());
  if (!data || !data->cdsMain->Active()) return added;
  if (!data->cdsBody1->Active()) data->cdsBody1->Open();
  if (added) {
    // Turns on line insertion and keeps the delete key as it was.
    SetGridInsertion(true, gdBody1->KeyOptions().Contains(TwwDBGridKeyOption::dgAllowDelete));
    data->PrepareAdd();
    ApplyRights();
    pgHead->SetHeight(FHeadHeight);
    if (data->cdsBody1->IndexFieldNames().empty() && data->cdsBody1->IndexName().empty()) data->RestoreBodyOrder();
    // Line editing needs the clone cursor; if it cannot be made, the add ends in an exception.
    if (!data->CloneBodyCursor()) throw Exception("Copy Body Clone Error!!");
  }
  return added;
}

bool TfrmDouble::DoEdit() {
  TdmDouble* data = DoubleData();
  // A document that is locked or dated on or before the closing date cannot be edited.
  if (BeforeClosingDate() || DocumentLocked()) return false;
  const bool editing = TfrmSingle::DoEdit();
  pgHeadChange(Self());
  if (!editing || !data) return editing;
  SetGridInsertion(true, gdBody1->KeyOptions().Contains(TwwDBGridKeyOption::dgAllowDelete));
  data->PrepareEdit();
  ApplyRights();
  if (data->cdsBody1->IndexFieldNames().empty() && data->cdsBody1->IndexName().empty()) data->RestoreBodyOrder();
  if (!data->CloneBodyCursor()) throw Exception("Copy Body Clone Error!!");
  // The current line is bookmarked, the cursor goes to the first row and back to the bookmark,
  // with controls disabled so the grid does not flicker.
  if (data->cdsBody1->Active() && !data->cdsBody1->IsEmpty()) {
    // The lines are shown again from their first row.
    const TBookmark at = data->cdsBody1->GetBookmark();
    data->cdsBody1->DisableControls();
    data->cdsBody1->First();
    if (at.Valid()) data->cdsBody1->GotoBookmark(at);
    data->cdsBody1->EnableControls();
  }
  return editing;
}

bool TfrmDouble::DoDelete(bool AskFirst) {
  if (BeforeClosingDate()) return false;
  bool deleted = false;
  try {
    // An abort passes through unchanged. Any other error shows message 000007 and counts as not
    // deleted. Rights are reapplied either way.
    deleted = TfrmSingle::DoDelete(AskFirst);
    if (deleted) SetEditStateValue(esBrowse);
  } catch (const EAbort&) {
    throw;
  } catch (const std::exception&) {
    Ask("E", "000007");
    deleted = false;
  }
  ApplyRights();
  if (deleted) btnAttach->SetImageIndex(16);
  return deleted;
}

bool TfrmDouble::DoQuery() {
  const bool done = TfrmSingle::DoQuery();
  pgHeadChange(Self());
  TdmDouble* data = DoubleData();
  if (!done || !data || !data->cdsMain->Active()) return done;
  // Stored for RangeCondition and DoRefresh, so later refreshes stay within the last query.
  FQueryCondition = LastWhere;
  FQueryOrder = LastOrder;
  data->cdsBody1->Close();
  data->cdsBody1->Open();
  // Moves away and back, so scroll handling sees the first head record; with one record the cursor
  // simply stays there.
  data->cdsMain->First();
  data->cdsMain->Next();
  data->cdsMain->Prior();
  return done;
}

void TfrmDouble::RebindQueryForm() {
  TfrmSingle::RebindQueryForm();
  TdmDouble* data = DoubleData();
  if (!FQueryDialog || !data) return;
  // Gives the query dialog the line table, its join, its selected fields and its keys, so it can
  // search by lines as well as by head.
  FQueryDialog->SetBodySource(data->cdsBody1, data->ServerValue("D11_TABLE"), data->DetailJoin,
                              data->DetailSelectFields, data->BodyKeyFields);
}

bool TfrmDouble::DoCancel(bool AskFirst) {
  const bool cancelled = TfrmSingle::DoCancel(AskFirst);
  if (cancelled) {
    // After a cancel, line insertion and deletion are switched off. In the one-document open
    // modes, the form returns an empty value and closes.
    SetGridInsertion(false, false);
    if (FCloseAfterSave) {
      FReturnValue = Variant();
      CloseAfterDocument();
    }
  }
  ApplyRights();
  return cancelled;
}

// The line key names after the head keys. Example: "DOCNO,LINENO,SEQ" with KeyFieldCount 1 gives
// "LINENO,SEQ". An empty result means the lines have no keys of their own.
AnsiString TfrmDouble::BodyOwnKeys() const {
  TdmDouble* data = DoubleData();
  if (!data) return "";
  AnsiString keys;
  for (int i = data->KeyFieldCount + 1; i <= CountTokens(data->BodyKeyFields, ","); ++i)
    keys += (keys.empty() ? "" : ",") + KeyAt(data->BodyKeyFields, i);
  return keys;
}

bool TfrmDouble::CheckRequired(TDataSet* DataSet) {
  TdmDouble* data = DoubleData();
  // Lines are checked only in edit or add. The grid takes focus first, so the selected field can
  // be shown.
  if (data && DataSet == data->cdsBody1 && FEditState != esBrowse) {
    if (gdBody1->CanFocus() && !gdBody1->Focused()) gdBody1->SetFocus();
    TField* field = nullptr;
    // The list uses the same "cdsBody1:fields" form as the merged required list. The first empty
    // field is named in the error message and selected in the grid.
    if (FindFirstEmptyRequired(DataSet, "cdsBody1:" + BodyOwnKeys(), field) && field) {
      Ask("E", "000003", {field->DisplayLabel()});
      gdBody1->SetSelectedField(field);
      return false;
    }
  }
  return TfrmSingle::CheckRequired(DataSet);
}

void TfrmDouble::HeadBackIntoEdit() {
  TdmDouble* data = DoubleData();
  // Only a browsing, open head is put back into edit; otherwise nothing changes.
  if (data && data->cdsMain->State() == dsBrowse && data->cdsMain->Active()) data->cdsMain->Edit();
}

bool TfrmDouble::DoSave() {
  TdmDouble* data = DoubleData();
  if (!data) return false;
  bool saved = false;
  // Whatever ends the save, the last-save-failed flag tells how it ended.
  struct TOutcome {
    TfrmDouble* Form;
    bool& Saved;
    // The destructor runs on every exit, returns and exceptions alike, so LastSaveFailed always
    // matches the final value of saved.
    ~TOutcome() { Form->LastSaveFailed = !Saved; }
  } outcome{this, saved};
  try {
    if (!SaveDocument(saved)) return false;
  } catch (const EAbort&) {
    // After an abort the document goes back into edit before the abort is passed on.
    HeadBackIntoEdit();
    throw;
  } catch (const std::exception& e) {
    // Any other error is handled by KeepEditingAfterSaveError and counts as a failed save.
    KeepEditingAfterSaveError(e);
    return false;
  }
  return saved;
}

bool TfrmDouble::SaveDocument(bool& Saved) {
  TdmDouble* data = DoubleData();
  TClientDataSet* head = data->cdsMain;
  TClientDataSet* lines = data->cdsBody1;
  // 1. The line being typed, then the head (each passes its checks).
  if (IsEditing(lines)) lines->Post();
  if (IsEditing(head)) head->Post();
  // Read after the posts. keyBefore keeps the document number so a number changed by the server
  // can be noticed later.
  const bool adding = FEditState == esAdd;
  AnsiString keyBefore;
  TField* numberField = data->SequenceKey ? head->FindField(data->SequenceKeyField) : nullptr;
  if (numberField) keyBefore = numberField->AsString();
  // 3. A document without lines.
  if (pgBody->Visible() && gdBody1->Visible() && pgBody->Height() > 5 && lines->Active() && lines->IsEmpty()) {
    AnsiString text;
    LoadText("TfrmDouble", "sNoBodyRec", text, false, GB("单身没有资料"));
    text = ToDisplayText(text);
    // Rule 2 always refuses, with an error. Rule 1 refuses unless the warning is answered with 1.
    // Other rules go on. After a refusal, OK stays enabled and the head goes back into edit.
    if (FBodyEmptyRule == 2 || (FBodyEmptyRule == 1 && Ask("W", "100079", {text}) != 1)) {
      if (FBodyEmptyRule == 2) Ask("E", "000032", {text});
      Enable(btnOK, miOK, true);
      HeadBackIntoEdit();
      return false;
    }
  }
  // Key values are remembered before the closing-date check and before the head is posted again.
  data->RememberKeyValues();
  if (BeforeClosingDate()) return false;
  try {
    {
      // dsMain's events are detached while BeforeSave writes to the head, and restored on both the
      // normal path and the exception path.
      TDataSourceEventSet saved;
      DetachDataSourceEvents(data->dsMain, saved);
      try {
        // BeforeSave may write to the head, so a browsing head is put into edit first.
        if (head->State() == dsBrowse) head->Edit();
        data->BeforeSave();
        if (adding) data->BeforeHeadPostOnAdd();
        if (IsEditing(head)) head->Post();
      } catch (...) {
        RestoreDataSourceEvents(data->dsMain, saved);
        throw;
      }
      RestoreDataSourceEvents(data->dsMain, saved);
    }
    if (data->AppServer.IsDispatch()) data->AppServer.Invoke("SetIsSeq", data->SequenceKey);
    // OK is disabled while the data is applied, so the save is not started twice.
    Enable(btnOK, miOK, false);
    Saved = data->ApplyDataSet(head);
    if (!Saved) {
      // When the subclass keeps editing, OK stays enabled and no message is shown. Otherwise
      // message 000008 appears and OK ends disabled.
      if (KeepEditOnSaveFailure()) {
        Enable(btnOK, miOK, true);
      } else {
        Ask("E", "000008");
      }
      HeadBackIntoEdit();
      if (!KeepEditOnSaveFailure()) Enable(btnOK, miOK, false);
      return false;
    }
    SetGridInsertion(false, false);
    AfterSaveDone();
    AnsiString newNumber;
    // For a new numbered document, the server's final number is read; the user is told when it
    // differs from the number typed.
    if (adding && numberField && data->AppServer.IsDispatch()) {
      newNumber = VarToStr(data->AppServer.Invoke("WhatIs", "SEQNO"));
      if (!newNumber.empty() && newNumber != keyBefore) Ask("I", "000006", {numberField->DisplayLabel(), newNumber});
    }
    if (adding && FConfirmAfterAdd == 1 && RightConfirm) DoStatusAction(3, false);
    if (adding && FPrintAfterSave == 1) {
      FPreview = false;
      DoPrint();
    }
    // Three endings: the one-document modes close the form; KeepOnAdd starts the next new document
    // without clearing carried values; anything else returns to browse.
    if (FCloseAfterSave) {
      SetEditStateValue(esBrowse);
      CloseAfterDocument();
    } else if (KeepOnAdd && adding) {
      FRefreshByRange = true;
      DoAdd(false);
    } else {
      // The next refresh re-reads exactly the document just saved (keeping
      // the added one is about adding: an edited document is read again).
      FRefreshByRange = false;
      SetEditStateValue(esBrowse);
      // The head still holds the old number, so the head is reopened by its key values with the
      // new number put in.
      if (adding && numberField && !newNumber.empty() && newNumber != keyBefore) {
        std::vector<AnsiString> keys;
        for (int i = 1; i <= data->KeyFieldCount; ++i) {
          TField* field = head->FindField(KeyAt(data->KeyFields, i));
          keys.push_back(field == numberField ? newNumber : field ? field->AsString() : AnsiString());
        }
        OpenWithCondition(head, KeyCondition(keys), LastOrder);
      }
      ApplyRights();
    }
    return true;
  } catch (const EAbort&) {
    throw;
  } catch (const std::exception& e) {
    // The error is logged and rethrown unchanged, so DoSave's handlers still see it.
    WriteAlertLog("Rozudor", AnsiString("DoubleCF-876 :") + e.what(), "D");
    throw;
  }
}

bool TfrmDouble::DoRefresh() {
  TdmDouble* data = DoubleData();
  // Without current head records the base refresh is used.
  if (!data || !data->cdsMain->Active() || data->cdsMain->IsEmpty()) return TfrmSingle::DoRefresh();
  AnsiString where;
  // A false flag means an exact re-read of the current keys, used once; the flag is then set back
  // to true, so later refreshes use the range again.
  if (!FRefreshByRange) {
    where = KeyCondition();
    FRefreshByRange = true;
  } else {
    where = RangeCondition();
  }
  // The condition is turned into storage text before opening, with the last query's order.
  OpenWithCondition(data->cdsMain, ToStorageText(where), FQueryOrder);
  return true;
}

AnsiString TfrmDouble::RangeCondition() const {
  TdmDouble* data = DoubleData();
  // The head table name prefixes each field name when there is one.
  const AnsiString table = data->ServerValue("M11_TABLE");
  const AnsiString prefix = table.empty() ? AnsiString() : table + ".";
  const int count = data->KeyFieldCount;
  AnsiString where;
  // Starts false when there are no keys, so the padded comparison needs at least one key; the
  // check below needs two.
  bool allText = count > 0;
  AnsiString joined, padded;
  for (int i = 1; i <= count; ++i) {
    TField* field = data->cdsMain->FindField(KeyAt(data->KeyFields, i));
    if (!field) continue;
    const bool numeric = IsNumericKey(field);
    allText = allText && !numeric;
    const AnsiString literal = VudIvarida::SqlLiteral(field);
    where += (i > 1 ? " and " : "") + prefix + field->FieldName() + (i < count ? "=" : ">=") + literal;
    const int size = field->Size();
    if (FSQLType == 1)
      joined += (joined.empty() ? "" : "||") + AnsiString("RPAD(") + prefix + field->FieldName() + "," +
                IntToStr(size) + ",' ')";
    else
      joined += (joined.empty() ? "" : "+") + prefix + field->FieldName();
    // Each value is padded to its field size (a negative size counts as 0). Example: sizes 4 and
    // 10 give a 14-character text, matching the joined RPAD or "+" expression of the keys.
    padded += PadRight(field->AsString(), {std::max(size, 0)});
  }
  // With one key the range is already exact; several text keys compare as
  // one padded text as well.
  if (allText && count > 1) where += " and " + joined + ">=" + VudIvarida::QuotedSql(padded);
  // The last query's condition limits the range to that query.
  if (!FQueryCondition.empty()) where += " and " + FQueryCondition;
  return where;
}

// ---- printing and copy ------------------------------------------------------------------

void TfrmDouble::BuildPrintParams(Variant& Header, Variant& Options) {
  TdmDouble* data = DoubleData();
  // The header holds the user, the company, the print format and the window handle.
  Header = VarArrayOf({Broker->FUserCode, Broker->FCompanyCode, FPrintFormat, static_cast<int>(Handle())});
  std::vector<Variant> keys;
  if (data) {
    for (int i = 1; i <= data->KeyFieldCount; ++i) {
      TField* field = data->cdsMain->FindField(KeyAt(data->KeyFields, i));
      keys.push_back(field ? Variant(field->AsString()) : Variant());
    }
  }
  // The key array is bounded 0 to size-1, so no keys give an empty array. Each missing key field
  // adds an empty variant.
  Variant keyArray = VarArrayCreate({0, static_cast<int32_t>(keys.size()) - 1});
  for (size_t i = 0; i < keys.size(); ++i) keyArray[static_cast<int>(i)] = keys[i];
  Options = VarArrayOf({FPreview, keyArray});
}

bool TfrmDouble::DoPrint() {
  Variant header, options, output;
  BuildPrintParams(header, options);
  Broker->RunTask(header, options, output);
  // A print counts as done only when the task returns a boolean true; an empty or null output
  // means false.
  return !output.IsEmpty() && !output.IsNull() && output.AsBoolean();
}

void TfrmDouble::CopyHeadValue(TField* Field, Variant& Value) {
  TdmDouble* data = DoubleData();
  // Head key fields are blanked when copying, so the copy gets keys of its own. The match is on
  // whole, upper-cased names in the comma list.
  const bool key = data && ("," + UpperCase(data->KeyFields) + ",").find("," + UpperCase(Field->FieldName()) + ",") !=
                               AnsiString::npos;
  Value = key ? Variant() : Field->Value();
}

void TfrmDouble::CopyBodyValue(TField* Field, Variant& Value) {
  TdmDouble* data = DoubleData();
  // The same for lines; BodyKeyFields also names the head keys, so those are blanked in the lines
  // too.
  const bool key = data && ("," + UpperCase(data->BodyKeyFields) + ",").find("," + UpperCase(Field->FieldName()) +
                                                                            ",") != AnsiString::npos;
  Value = key ? Variant() : Field->Value();
}
