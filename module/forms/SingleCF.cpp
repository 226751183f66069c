/*
 * Builds and runs a single-table document form on top of TfrmBase. The constructor creates in code
 * the Save/Cancel buttons, a head page control with detail, user-field and browse pages, a
 * read-only browse grid, and the menus and popups. FormCreate then adds the calculator and
 * colour-query buttons. SetupForm and InitDataModule bind the TdmSingle data module's cdsMain to
 * the grid and record which controls end each page. InitAfterShow opens the records and runs the
 * requested open mode. From then on, the keys, the page changes, SetEditState and UpdateActions
 * keep pages, buttons and menus in step with FEditState, and the Add/Edit/Query/Save/Cancel
 * commands wrap the base commands while managing the active page and focus.
 */
#include "module/forms/SingleCF.h"

#include "module/data/knlBase.h"
#include "module/environment/LibStrs.h"
#include "module/environment/MT_Doc.h"
#include "module/query/QmQBE.h"
#include "platform/sys/CodePages.h"
#include "platform/sys/StrUtils.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/StdCtrls.h"

// Built once, on the first call, as a function-local static, and chained to TfrmBase's class info
// so the form is published as a TfrmBase descendant.
const TClassInfo& TfrmSingle::StaticClassInfo() {
  static const TClassInfo info = TPublish<TfrmSingle>("TfrmSingle", &TfrmBase::StaticClassInfo());
  return info;
}

namespace {

// Editors of required fields get this colour in MarkRequiredColumns; key fields get kKeyColour,
// both in editors and in the browse grid's titles.
constexpr TColor kRequiredColour = RGB(255, 255, 175);
constexpr TColor kKeyColour = RGB(0, 200, 200);

// A null field counts as not numeric. The result decides which fields the calculator works on and
// whether KeyCondition writes a key value bare or quoted.
bool IsNumericType(const TField* Field) {
  if (!Field) return false;
  switch (Field->DataType()) {
    case ftSmallint: case ftInteger: case ftWord: case ftFloat: case ftCurrency: case ftLargeint: return true;
    default: return false;
  }
}

// The I-th name of a comma-separated key list, trimmed.
AnsiString KeyAt(const AnsiString& List, int I) { return Trim(GetToken(List, ",", I)); }

}  // namespace

// Every popup is created before it is attached as a drop-down. Each new top-level menu is
// re-inserted in front of MenuItem100, so after the three moves the order is Export, batch, Tools,
// MenuItem100.
TfrmSingle::TfrmSingle(TComponent* Owner) : TfrmBase(Owner) {
  // The toolbar Save and Cancel run the same handlers as the miOK and miCancel menu items, so both
  // paths behave the same.
  btnOK = AddToolButton("btnOK", "保存", 10, MakeEvent<&TfrmSingle::miOKClick>(this));
  btnOK->SetTag(4000);
  btnCancel = AddToolButton("btnCancel", "取消", 11, MakeEvent<&TfrmSingle::miCancelClick>(this));
  btnCancel->SetTag(4000);
  btnQuery->SetStyle(tbsDropDown);
  btnPrint->SetStyle(tbsDropDown);
  btnPrint->OnClick = MakeEvent<&TfrmSingle::miPrintClick>(this);
  btnReFresh->SetEnabled(false);

  // Holds the two sort glyphs. gdHeadCalcTitleImage picks index 0 for an ascending index and index
  // 1 when the index name contains DESC.
  SortMapList = new TImageList(this);
  SortMapList->SetName("SortMapList");
  imgSingle = new TImageList(this);
  imgSingle->SetName("imgSingle");
  // Its two images are appended to ImageList1 in FormCreate: the first for the calculator button,
  // the second for the colour-query button.
  AddToolImages(imgSingle, U"=\u25D0");
  AddToolImages(SortMapList, U"\u25B2\u25BC");

  pnlHead = new TPanel(this);
  pnlHead->SetName("pnlHead");
  pnlHead->SetParent(this);
  pnlHead->SetAlign(alTop);
  pnlHead->SetHeight(40);
  // Hidden by default. SetEditState enables it together with page 0 and enables its buttons with
  // those of the pages.
  pnlHead->SetVisible(false);

  pgHead = new TExtPageControl(this);
  pgHead->SetName("pgHead");
  pgHead->SetParent(this);
  pgHead->SetAlign(alClient);
  pgHead->SetTabWidth(80);
  pgHead->SetTabHeight(20);
  // The pages are indexed 0 (detail), 1 (user fields) and 2 (browse). pgHeadChange's rights check
  // and SetEditState's page enabling both work from these page indexes.
  tbsHead1 = AddPage(pgHead, "tbsHead1", "详细字段");
  tbsUDF = AddPage(pgHead, "tbsUDF", "自定义信息");
  tbsBrowse = AddPage(pgHead, "tbsBrowse", "信息浏览");
  // OnChanging remembers the page being left, so that pgHeadChange has a page to return to when it
  // refuses a switch.
  pgHead->OnChanging = MakeEvent<&TfrmSingle::pgHeadChanging>(this);
  pgHead->OnChange = MakeEvent<&TfrmSingle::PageChangeHandler>(this);

  gdHead = new TFDBGrid(this);
  gdHead->SetName("gdHead");
  gdHead->SetParent(tbsBrowse);
  gdHead->SetAlign(alClient);
  gdHead->SetReadOnly(true);
  gdHead->SetTitleButtons(true);
  gdHead->SetColor(static_cast<TColor>(15532027));
  gdHead->TitleFont()->SetName(GB("宋体"));
  gdHead->TitleFont()->SetHeight(-13);
  // Multi-select is turned on here and taken off again in InitFormState.
  gdHead->SetOptions(gdHead->Options() + TwwDBGridOptions{TwwDBGridOption::dgIndicator, TwwDBGridOption::dgMultiSelect});
  gdHead->SetTitleImageList(SortMapList);
  gdHead->OnDblClick = MakeEvent<&TfrmSingle::gdHeadDblClickHandler>(this);
  gdHead->OnKeyDown = MakeEvent<&TfrmSingle::gdHeadKeyDown>(this);
  gdHead->OnColEnter = MakeEvent<&TfrmSingle::gdHeadColEnter>(this);
  gdHead->OnTitleButtonClick = MakeEvent<&TfrmSingle::gdHeadTitleButtonClick>(this);
  gdHead->OnCalcTitleImage = MakeEvent<&TfrmSingle::gdHeadCalcTitleImage>(this);
  gdHead->OnCalcTitleAttributes = MakeEvent<&TfrmSingle::gdHeadCalcTitleAttributes>(this);
  gdHead->OnCalcCellColors = MakeEvent<&TfrmSingle::gdHeadCalcCellColors>(this);

  // The user-defined fields: placed (hidden) by the head's own page.
  for (int i = 1; i <= 24; ++i) {
    // Editors 1–12 keep their own number and editors 13–24 become 51–62. For example, i=13 gives
    // edUDF51 in the second column at x=390, y=8, and i=24 gives edUDF62 at y=294.
    const int number = i <= 12 ? i : 50 + (i - 12);
    auto* edit = new TQmBtnDBEdit(this);
    edit->SetName(Format("edUDF%.2d", {number}));
    edit->SetParent(tbsUDF);
    edit->SetBounds(90 + ((i - 1) / 12) * 300, 8 + ((i - 1) % 12) * 26, 180, 21);
    edit->SetCaption(GB("自定义项") + IntToStr(i));
    edit->SetVisible(false);
  }
  // The twelve combos cboUDF01..cboUDF12 get no bounds here and stay hidden, like the editors.
  for (int i = 1; i <= 12; ++i) {
    auto* combo = new TQmDBComboBox(this);
    combo->SetName(Format("cboUDF%.2d", {i}));
    combo->SetParent(tbsUDF);
    combo->SetCaption(GB("自定义项") + IntToStr(i));
    combo->SetVisible(false);
  }

  miPreview = AddMenuItem(MenuItem1, "miPreview", "预览(&B)", scNone, MakeEvent<&TfrmSingle::miPreviewClick>(this));
  miPrint = AddMenuItem(MenuItem1, "miPrint", "打印(&T)", scNone, MakeEvent<&TfrmSingle::miPrintClick>(this));
  miVoucherFormats = AddMenuItem(MenuItem1, "miVoucherFormats", "凭证格式");
  // The print items start disabled. UpdateActions enables them whenever btnPrint is enabled.
  for (TMenuItem* item : {miPreview, miPrint, miVoucherFormats}) item->SetEnabled(false);
  miPrior->SetShortCut(16464);
  miNext->SetShortCut(16462);
  miOK = AddMenuItem(MenuItem11, "miOK", "确定", VK_F12, MakeEvent<&TfrmSingle::miOKClick>(this));
  miCancel = AddMenuItem(MenuItem11, "miCancel", "取消", scNone, MakeEvent<&TfrmSingle::miCancelClick>(this));
  // Each top-level menu is added at the end of the main menu and then moved in front of
  // MenuItem100. Inserting at MenuItem100's current index pushes MenuItem100 one place right each
  // time.
  TMenuItem* root = MainMenu->Items();
  miExport = AddMenuItem(root, "miExport", "汇出(&E)");
  root->Remove(miExport);
  root->Insert(root->IndexOf(MenuItem100), miExport);
  miTable2Excel = AddMenuItem(miExport, "miTable2Excel", "资料转Excel(含格式)", 16496);
  miTable2Excel2 = AddMenuItem(miExport, "miTable2Excel2", "资料转Excel(不含格式)", 16497);
  P1 = AddMenuItem(root, "P1", "整批处理(&P)", scNone, MakeEvent<&TfrmSingle::P1Click>(this));
  root->Remove(P1);
  root->Insert(root->IndexOf(MenuItem100), P1);
  miBBPrint = AddMenuItem(P1, "miBBPrint", "整批打印");
  mmm = AddMenuItem(P1, "mmm", "-");
  miBBSelectAll = AddMenuItem(P1, "miBBSelectAll", "全选", scNone, MakeEvent<&TfrmSingle::miBBSelectAllClick>(this));
  miBBUnSelectAll =
      AddMenuItem(P1, "miBBUnSelectAll", "全不选", scNone, MakeEvent<&TfrmSingle::miBBUnSelectAllClick>(this));
  miTools = AddMenuItem(root, "miTools", "工具(&T)");
  root->Remove(miTools);
  root->Insert(root->IndexOf(MenuItem100), miTools);
  miCacl = AddMenuItem(miTools, "miCacl", "计算器", scNone, MakeEvent<&TfrmSingle::miCaclClick>(this));
  miOptions = AddMenuItem(miTools, "miOptions", "选项(&O)");

  // Becomes btnPrint's drop-down. Its direct-print and preview items reuse miPrintClick and
  // miPreviewClick, which differ only in FPreview.
  popPrint = AddPopup("popPrint");
  miDirectPrint = AddMenuItem(popPrint->Items(), "miDirectPrint", "直接打印", scNone, MakeEvent<&TfrmSingle::miPrintClick>(this));
  miPriewPrint = AddMenuItem(popPrint->Items(), "miPriewPrint", "打印预览", scNone, MakeEvent<&TfrmSingle::miPreviewClick>(this));
  miBreak = AddMenuItem(popPrint->Items(), "miBreak", "-");
  miVoucherFormatsPrint = AddMenuItem(popPrint->Items(), "miVoucherFormatsPrint", "凭证格式");
  btnPrint->SetDropdownMenu(popPrint);
  popOpenF2Window = AddPopup("popOpenF2Window");
  miOpenF2Window = AddMenuItem(popOpenF2Window->Items(), "miOpenF2Window", "F2 查询窗口");
  miOpenF3Window = AddMenuItem(popOpenF2Window->Items(), "miOpenF3Window", "F3 查询窗口");
  miOpenF4Window = AddMenuItem(popOpenF2Window->Items(), "miOpenF4Window", "F4 查询窗口");
  mnCondition = AddPopup("mnCondition");
  btnQuery->SetDropdownMenu(mnCondition);
  pmColorCondition = AddPopup("pmColorCondition");
  pmColorCondition->SetOwnerDraw(true);
  pmMultiSelect = AddPopup("pmMultiSelect");
  miSelectAll = AddMenuItem(pmMultiSelect->Items(), "miSelectAll", "全选");
  miUnSelectAll = AddMenuItem(pmMultiSelect->Items(), "miUnSelectAll", "全不选");
}

TfrmSingle::~TfrmSingle() = default;

// The page is owned by the form and placed on Control, and its caption goes through GB like the
// other captions.
TTabSheet* TfrmSingle::AddPage(TPageControl* Control, const char* Name, const char* Caption) {
  auto* page = new TTabSheet(this);
  page->SetName(Name);
  page->SetPageControl(Control);
  page->SetCaption(GB(Caption));
  return page;
}

TPopupMenu* TfrmSingle::AddPopup(const char* Name) {
  auto* menu = new TPopupMenu(this);
  menu->SetName(Name);
  return menu;
}

// ---- creation and start-up --------------------------------------------------------

void TfrmSingle::FormCreate(TObject* Sender) {
  // Both lists are owned by the form and freed in FormDestroy after the base's destroy handling
  // has run.
  FPageEndControls = new TStringList;
  FAttachmentKeys = new TStringList;
  // The two run-time buttons stand right after the separator ToolButton6:
  // the colour query, then the calculator.
  const int first = ImageList1->Count();
  ImageList1->AddImages(imgSingle);
  FColourQueryButton = AddToolButton("", "颜色筛选", first + 1, {}, tbsDropDown);
  FColourQueryButton->SetDropdownMenu(pmColorCondition);
  FCalculatorButton = AddToolButton("", "计算器", first, MakeEvent<&TfrmSingle::miCaclClick>(this));
  // Both buttons start at the same position right after ToolButton6, and ArrangeToolButtons then
  // lays the toolbar out.
  const int after = ToolButton6->Left() + ToolButton6->Width();
  FCalculatorButton->SetLeft(after);
  FColourQueryButton->SetLeft(after);
  ArrangeToolButtons(ToolBar1);
  // The base's creation handling runs only once the run-time buttons and the two lists exist.
  TfrmBase::FormCreate(Sender);
}

// The base handles destruction first, while the lists still exist. The lists are freed after that.
void TfrmSingle::FormDestroy(TObject* Sender) {
  TfrmBase::FormDestroy(Sender);
  delete FPageEndControls;
  FPageEndControls = nullptr;
  delete FAttachmentKeys;
  FAttachmentKeys = nullptr;
}

// Each initialisation starts with attachments off and the browse grid in single-select.
void TfrmSingle::InitFormState() {
  TfrmBase::InitFormState();
  FAttachmentsEnabled = false;
  gdHead->SetOptions(gdHead->Options() - TwwDBGridOptions{TwwDBGridOption::dgMultiSelect});
}

void TfrmSingle::SetupForm() {
  TfrmBase::SetupForm();
  // Among the setup steps, the user-field page tab is hidden and the grid is bound to dsMain
  // before the data module's own form setup runs.
  CollectLookupCombos();
  tbsUDF->SetTabVisible(false);
  if (TdmSingle* data = SingleData()) {
    gdHead->SetDataSource(data->dsMain);
    data->SetupForForm();
  }
  // Colour management and fast input come from the user's input settings. FFastInput starts out
  // equal to the stored fast-input setting.
  FColourManage = ReadUserSetting("InputSettings003", "IsColorManage", false);
  FFastInputEnabled = ReadUserSetting("InputSettings004", "FastInputEnabled", true);
  FFastInput = FFastInputEnabled;
  FColourQueryButton->SetVisible(false);
}

void TfrmSingle::ApplyFormSettings() {
  TfrmBase::ApplyFormSettings();
  SettingsDocument()->ApplyGridSettings(gdHead, "gdHead");
}

// Page 0 is made active before FindPageEndControls asks the page control for its page-end and last
// input controls.
void TfrmSingle::InitDataModule() {
  TfrmBase::InitDataModule();
  pgHead->SetActivePage(tbsHead1);
  FindPageEndControls();
  SetupUDFFields();
}

// Stores names rather than pointers, skipping null entries. FLastInputControl is kept as a
// pointer, and FormKeyPress compares it with the focused control.
void TfrmSingle::FindPageEndControls() {
  FPageEndControls->Clear();
  for (TWinControl* control : pgHead->PageEndControls())
    if (control) FPageEndControls->Add(control->Name());
  FLastInputControl = pgHead->LastInputControl();
}

bool TfrmSingle::IsPageEndControl(const TWinControl* Control) const {
  // A control without a name never counts, because page-end controls are matched by name.
  return Control && !Control->Name().empty() && FPageEndControls->IndexOf(Control->Name()) >= 0;
}

void TfrmSingle::InitAfterShow() {
  TfrmBase::InitAfterShow();
  TdmSingle* data = SingleData();
  // Import mode 11 does not use FCallParam as an open condition: the parameter is the import text
  // instead. Open failures are logged and then rethrown.
  if (data && !FCallParam.empty() && FOpenMode != 11) {
    try {
      OpenWithCondition(data->cdsMain, FCallParam, LastOrder);
    } catch (const std::exception& e) {
      WriteAlertLog("Class BaseCF-476", e.what(), "D");
      throw;
    }
  }
  RebindQueryForm();
  const AnsiString importText = FCallParam;
  // The parameter is used only once: after it is cleared, later uses of the form no longer open
  // with it.
  FCallParam.clear();
  // An open mode adds or edits only where the user could: the command must
  // be enabled by the rights, the permissions and the program.
  switch (FOpenMode) {
    case 1:
      if (btnAdd->Enabled()) DoAdd(true);
      break;
    case 3:
      if (btnEdit->Enabled()) DoEdit();
      break;
    case 5:
      FPreview = false;
      // Print mode prints directly, because FPreview is cleared first.
      DoPrint();
      break;
    case 7:
      if (btnAdd->Enabled()) AddWithKey(FModeParam);
      break;
    case 8:
      // The edit right is the keyed document's, checked once it is open.
      EditWithKey(FModeParam);
      break;
    case 11:
      // However the import ends, the form closes after this show.
      try {
        ImportData(importText);
      } catch (...) {
        FImportFinished = true;
        throw;
      }
      FImportFinished = true;
      break;
    default:
      break;
  }
}

// ---- keys --------------------------------------------------------------------------

void TfrmSingle::FormKeyDown(TObject* Sender, Word& Key, TShiftState Shift) {
  // The shortcuts need Ctrl without Alt. Ctrl+Shift+Tab or Ctrl+PageUp goes to the previous page;
  // Ctrl+Tab or Ctrl+PageDown without Shift goes to the next. Key=0 consumes the key so the base
  // never sees it.
  const TShiftState keys = KeyboardShift(Shift);
  const bool ctrl = keys.Contains(ssCtrl) && !keys.Contains(ssAlt);
  const bool previous = ctrl && ((Key == VK_TAB && keys.Contains(ssShift)) || (Key == VK_PRIOR && !keys.Contains(ssShift)));
  const bool next = ctrl && !keys.Contains(ssShift) && (Key == VK_TAB || Key == VK_NEXT);
  if (previous || next) {
    // While editing the browse tab is hidden, so the pages wrap round
    // without ever reaching it.
    pgHead->SelectNextPage(next, true);
    Key = 0;
    return;
  }
  // Enter with no modifiers in the browse grid opens page 0. pgHeadChange is then called directly,
  // so its checks apply to this switch as well.
  if (Key == VK_RETURN && keys.Empty() && pgHead->ActivePage() == tbsBrowse && InGrid(FocusedControl())) {
    pgHead->SetActivePage(pgHead->Pages(0));
    pgHeadChange(Self());
    Key = 0;
    return;
  }
  TfrmBase::FormKeyDown(Sender, Key, Shift);
}

void TfrmSingle::FormKeyPress(TObject* Sender, char& Key) {
  TWinControl* active = FocusedControl();
  // '+', '*' and '/' on a numeric field open the calculator instead of being typed. Digits and '-'
  // pass through unchanged.
  if ((Key == '+' || Key == '*' || Key == '/') && NumericFieldOf(active)) {
    Key = 0;
    RunCalculator(active);
    return;
  }
  TdmSingle* data = SingleData();
  // Enter is intercepted only while cdsMain is not browsing and the focus is not in a memo, where
  // Enter must still break lines. On the last input control Enter saves; on a page-end control it
  // moves to the next page, wrapping round.
  if (Key == '\r' && data && data->cdsMain->State() != dsBrowse && !dynamic_cast<TMemo*>(active)) {
    if (active && active == FLastInputControl) {
      Key = 0;
      DoSave();
      return;
    }
    if (IsPageEndControl(active)) {
      Key = 0;
      pgHead->SelectNextPage(true, true);
      return;
    }
  }
  TfrmBase::FormKeyPress(Sender, Key);
}

// Looks for the field in this order: a grid's selected field, the selected field of the grid that
// owns an in-cell editor, then a data edit's field. Any non-numeric field gives null.
TField* TfrmSingle::NumericFieldOf(TWinControl* Control) {
  TField* field = nullptr;
  if (auto* grid = dynamic_cast<TwwDBGrid*>(Control))
    field = grid->SelectedField();
  else if (auto* gridOfEditor = Control ? TwwDBGrid::GridOfEditor(Control) : nullptr)
    field = gridOfEditor->SelectedField();
  else if (auto* edit = dynamic_cast<TDBEdit*>(Control))
    field = edit->Field();
  return IsNumericType(field) ? field : nullptr;
}

// The calculator starts from the field's display text, or else the edit's text. For example, '+'
// in a numeric edit showing 12.5 hands "12.5" to Broker->Calculate, and a non-empty answer
// replaces the value.
void TfrmSingle::RunCalculator(TWinControl* Control) {
  try {
    TField* field = NumericFieldOf(Control);
    if (auto* dataEdit = dynamic_cast<TDBEdit*>(Control); !field && dataEdit) field = dataEdit->Field();
    auto* edit = dynamic_cast<TEdit*>(Control);
    AnsiString answer;
    Broker->Calculate(field ? field->DisplayText() : edit ? edit->Text() : AnsiString(), answer);
    // The answer goes only where the user could have typed it: never into a
    // read-only or disabled control, nor into a record while browsing.
    if (answer.empty() || !Control || !Control->Enabled() || IsReadOnlyControl(Control)) return;
    if (field) {
      // No answer is written while the form is browsing or when the field cannot be modified.
      // Otherwise the dataset is put into edit only if it is not editing already.
      if (FEditState == esBrowse || !field->CanModify()) return;
      if (!IsEditing(field->DataSet())) field->DataSet()->Edit();
      field->SetText(answer);
      return;
    }
    // Combo boxes are left out, so a calculator answer never overwrites a combo's text.
    if (edit && !dynamic_cast<TwwDBComboBox*>(Control)) edit->SetText(answer);
  } catch (...) {
    // The calculator is a convenience: its failures leave the field alone.
  }
}

void TfrmSingle::miCaclClick(TObject*) { RunCalculator(FocusedControl()); }

// ---- head pages --------------------------------------------------------------------

void TfrmSingle::pgHeadChanging(TObject*, bool&) { FPageBeforeChange = pgHead->ActivePage(); }

// Goes back to the page that was left when the new page is denied or is a browse page opened while
// editing. For example, page index 3 is refused when FRights bit 18 (15+3) is set. Page 0 and
// indexes above 14 are never refused by rights.
void TfrmSingle::pgHeadChange(TObject*) {
  TTabSheet* page = pgHead->ActivePage();
  if (!page || !FPageBeforeChange) return;
  const int index = page->PageIndex();
  const bool denied = index >= 1 && index <= 14 && FRights.test(15 + index);
  const bool browseWhileEditing = FEditState != esBrowse && FocusPageOne && page == tbsBrowse;
  if (denied || browseWhileEditing) pgHead->SetActivePage(FPageBeforeChange);
}

bool TfrmSingle::HeadOnBrowsePage() const { return pgHead && pgHead->ActivePage() == tbsBrowse; }

bool TfrmSingle::HeadRowSelected() const { return gdHead && gdHead->SelectedList().CurrentRowSelected(); }

// State 1 is browsing. Bit and speed buttons on every page and on pnlHead work only outside
// browsing. Key-field editors bound to dsMain are disabled only in state 2.
void TfrmSingle::SetEditState(int State) {
  const bool browse = State == 1;
  auto enableButtons = [browse](TWinControl* container) {
    for (int i = 0; i < container->ControlCount(); ++i) {
      TControl* c = container->Controls(i);
      if (dynamic_cast<TBitBtn*>(c) || dynamic_cast<TSpeedButton*>(c)) c->SetEnabled(!browse);
    }
  };
  for (int i = 0; i < pgHead->PageCount(); ++i) enableButtons(pgHead->Pages(i));
  enableButtons(pnlHead);
  if (TdmSingle* data = SingleData()) {
    for (int i = 1; i <= CountTokens(data->KeyFields, ","); ++i) {
      const AnsiString key = KeyAt(data->KeyFields, i);
      for (int c = 0; c < ComponentCount(); ++c) {
        auto* edit = dynamic_cast<TDBEdit*>(Components(c));
        if (edit && edit->DataSource() == data->dsMain && SameText(edit->DataField(), key, CP_ACP))
          edit->SetEnabled(State != 2);
      }
    }
  }
  // Every page but the last is enabled only outside browsing and only when its index is at most 14
  // and its FRights bit is set. The last page is enabled only while browsing. With three pages,
  // pages 0 and 1 follow rights bits 0 and 1, and page 2 follows browsing.
  const int last = pgHead->PageCount() - 1;
  for (int i = 0; i < last; ++i) pgHead->Pages(i)->SetEnabled(i <= 14 && FRights.test(i) && !browse);
  pgHead->Pages(last)->SetEnabled(browse);
  pnlHead->SetEnabled(pgHead->Pages(0)->Enabled());
  TfrmBase::SetEditState(State);
}

// Printing needs all of these: the base's enabling, a print format, the browse state, a non-empty
// open cdsMain, RightPrint and FPermissions bit 4. The print menu items and the batch menu then
// follow btnPrint.
void TfrmSingle::UpdateActions() {
  TfrmBase::UpdateActions();
  TdmSingle* data = SingleData();
  const bool editing = Editing();
  const bool records = data && data->cdsMain->Active() && !data->cdsMain->IsEmpty();
  btnPrint->SetEnabled(btnPrint->Enabled() && !FPrintFormat.empty() && FEditState == esBrowse && records &&
                       RightPrint && FPermissions.test(4));
  for (TMenuItem* item : {miPrint, miPreview, miVoucherFormats}) item->SetEnabled(btnPrint->Enabled());
  Enable(btnOK, miOK, editing);
  Enable(btnCancel, miCancel, editing);
  const bool excel = records && !editing && RightPrint;
  miTable2Excel->SetEnabled(excel);
  miTable2Excel2->SetEnabled(excel);
  UpdateBatchMenu();
  // The browse tab is shown only while browsing, so the Ctrl+Tab page cycle skips it while
  // editing.
  tbsBrowse->SetTabVisible(FEditState == esBrowse);
  FColourQueryButton->SetEnabled(btnQuery->Enabled() && btnQuery->Visible());
  ApplyExPower();
}

// Enabling flows in a chain: batch print needs print plus RightBatch, and the select-all and
// unselect-all items follow batch print in turn.
void TfrmSingle::UpdateBatchMenu() {
  miBBPrint->SetEnabled(btnPrint->Enabled() && RightBatch);
  miBBSelectAll->SetEnabled(miBBPrint->Enabled());
  miBBUnSelectAll->SetEnabled(miBBSelectAll->Enabled());
}

void TfrmSingle::miBBSelectAllClick(TObject*) { gdHead->SelectedList().SelectAll(); }
void TfrmSingle::miBBUnSelectAllClick(TObject*) { gdHead->SelectedList().UnselectAll(); }

// ---- the head grid -----------------------------------------------------------------

void TfrmSingle::gdHeadDblClick(TObject*) {
  TdmSingle* data = SingleData();
  if (data && data->SelectionField && gdHead->SelectedField() == data->SelectionField) {
    gdHead->SelectedList().SetCurrentRowSelected(!gdHead->SelectedList().CurrentRowSelected());
    return;
  }
  pgHead->SetActivePage(pgHead->Pages(0));
}

// Space toggles the selection only in the selection column. UpdateActions runs after every key, so
// the menus follow the selection and the record.
void TfrmSingle::gdHeadKeyDown(TObject*, Word& Key, TShiftState) {
  TdmSingle* data = SingleData();
  if (Key == VK_SPACE && data && data->SelectionField && gdHead->SelectedField() == data->SelectionField)
    gdHead->SelectedList().SetCurrentRowSelected(!gdHead->SelectedList().CurrentRowSelected());
  UpdateActions();
}

// The grid is writable only while the selection column is entered, so other cells cannot be edited
// from the browse grid. Nothing changes while the form is loading.
void TfrmSingle::gdHeadColEnter(TObject*) {
  if (Loading()) return;
  TdmSingle* data = SingleData();
  gdHead->SetReadOnly(!(data && data->SelectionField && gdHead->SelectedField() == data->SelectionField));
}

void TfrmSingle::gdHeadTitleButtonClick(TObject*, const AnsiString& FieldName) {
  TdmSingle* data = SingleData();
  // Clicking the selection column's title never sorts. Without a data module nothing sorts either.
  if (!data || (data->SelectionField && SameText(data->SelectionField->FieldName(), FieldName, CP_ACP))) return;
  data->SortByField(FieldName);
}

void TfrmSingle::gdHeadCalcTitleImage(TObject*, TField* Field, int& ImageIndex) {
  TdmSingle* data = SingleData();
  if (!data || !Field || Field != data->SortField) return;
  ImageIndex = data->cdsMain->IndexName().find("DESC") != AnsiString::npos ? 1 : 0;
}

void TfrmSingle::gdHeadCalcTitleAttributes(TObject*, const AnsiString& FieldName, TFont*, TBrush* ABrush, TAlignment&) {
  TdmSingle* data = SingleData();
  if (!data) return;
  for (int i = 1; i <= CountTokens(data->KeyFields, ","); ++i)
    if (SameText(KeyAt(data->KeyFields, i), FieldName, CP_ACP)) ABrush->Color = kKeyColour;
}

// The font is reset for every cell, so earlier styling does not carry over. FLinkFields holds
// upper-case names separated by \3. Wrapping both sides in \3 matches whole names only: for
// example, "\3CODE\3NAME\3" contains "\3NAME\3" but not "\3NAM\3".
void TfrmSingle::gdHeadCalcCellColors(TObject*, TField* Field, TGridDrawState, bool, TFont* AFont, TBrush*) {
  AFont->SetColor(clBlack);
  AFont->SetStyle({});
  if (FEditState != esBrowse || !Field) return;
  if (!FLinkFields.empty() && (AnsiString("\3") + FLinkFields + "\3").find("\3" + UpperCase(Field->FieldName()) + "\3") !=
                                  AnsiString::npos) {
    AFont->SetColor(clBlue);
    AFont->SetStyle({TFontStyle::fsUnderline});
  }
}

// ---- required fields and colours -------------------------------------------------------

bool TfrmSingle::CheckRequired(TDataSet* DataSet) {
  // Only cdsMain, and only while it is being edited, is checked here, against the required list
  // "cdsMain:" plus the key fields. The first empty field is reported with its label and shown,
  // and saving is refused. Other cases fall through to the base.
  TdmSingle* data = SingleData();
  if (data && DataSet == data->cdsMain && IsEditing(DataSet)) {
    TField* field = nullptr;
    if (FindFirstEmptyRequired(DataSet, "cdsMain:" + data->KeyFields, field) && field) {
      Ask("E", "000003", {field->DisplayLabel()});
      ShowField(DataSet, field);
      return false;
    }
  }
  return TfrmBase::CheckRequired(DataSet);
}

// RequiredFields holds ";"-separated "table:fields" entries, and only cdsMain's entries are used.
// Field names are wrapped in commas for whole-name matching: fields "A,B" add ",A,B,", which
// contains ",B,". Key colour is set after required colour, so a field that is both gets the key
// colour. Combo boxes are skipped.
void TfrmSingle::MarkRequiredColumns() {
  TdmSingle* data = SingleData();
  if (!data) return;
  AnsiString required;
  for (int i = 1; i <= CountTokens(RequiredFields, ";"); ++i) {
    const AnsiString entry = GetToken(RequiredFields, ";", i);
    if (SameText(Trim(GetToken(entry, ":", 1)), "cdsMain", CP_ACP)) required += "," + GetToken(entry, ":", 2) + ",";
  }
  const AnsiString keys = "," + data->KeyFields + ",";
  for (int c = 0; c < ComponentCount(); ++c) {
    auto* edit = dynamic_cast<TDBEdit*>(Components(c));
    if (!edit || edit->DataSource() != data->dsMain || dynamic_cast<TwwDBComboBox*>(Components(c))) continue;
    const AnsiString name = "," + UpperCase(edit->DataField()) + ",";
    if (UpperCase(required).find(name) != AnsiString::npos) edit->SetColor(kRequiredColour);
    if (UpperCase(keys).find(name) != AnsiString::npos) edit->SetColor(kKeyColour);
  }
  gdHead->Invalidate();
}

// ---- commands --------------------------------------------------------------------------

void TfrmSingle::OpenWithCondition(TClientDataSet* DataSet, const AnsiString& Where, const AnsiString& Order) {
  // After cdsMain opens with index field names, those names are kept as the data module's default
  // index fields. An empty index leaves the previous default in place.
  TfrmBase::OpenWithCondition(DataSet, Where, Order);
  TdmSingle* data = SingleData();
  if (data && DataSet == data->cdsMain && !DataSet->IndexFieldNames().empty())
    data->DefaultIndexFields = DataSet->IndexFieldNames();
}

// LeaveDocument may refuse, in which case nothing is added. Carried values are cleared only when
// ClearFirst is set, and page 0 is shown before the base adds the record.
bool TfrmSingle::DoAdd(bool ClearFirst) {
  TdmSingle* data = SingleData();
  if (!LeaveDocument()) return false;
  if (ClearFirst && data) data->ClearCarriedValues();
  pgHead->SetActivePage(pgHead->Pages(0));
  const bool added = TfrmBase::DoAdd(ClearFirst);
  if (added && FFocusGridOnAdd && FFocusGridOnAdd->CanFocus()) FFocusGridOnAdd->SetFocus();
  return added;
}

// The record is always edited from page 0 when FocusPageOne is set or when the browse page is
// showing. After a successful edit, FFocusGridOnEdit takes the focus if it can.
bool TfrmSingle::DoEdit() {
  if (FocusPageOne || pgHead->ActivePage() == tbsBrowse) pgHead->SetActivePage(pgHead->Pages(0));
  const bool editing = TfrmBase::DoEdit();
  if (editing && FFocusGridOnEdit && FFocusGridOnEdit->CanFocus()) FFocusGridOnEdit->SetFocus();
  return editing;
}

bool TfrmSingle::DoDelete(bool AskFirst) {
  // The key is read before deleting, because afterwards the current record is a different one. It
  // is then removed from the attachment list, and AfterRecordChange runs for the new current
  // record.
  const AnsiString key = RecordKey();
  const bool deleted = TfrmBase::DoDelete(AskFirst);
  if (deleted) {
    const int at = FAttachmentKeys->IndexOf(key);
    if (at >= 0) FAttachmentKeys->Delete(at);
    if (TdmSingle* data = SingleData()) AfterRecordChange(data->cdsMain);
  }
  return deleted;
}

// Created once, on first use, and owned by the form. The query's field kind is found by comparing
// each field's OnGetText with the data module's date, year-month and year handlers; any other
// handler means a plain field.
TQBEForm* TfrmSingle::QueryDialog() {
  if (!FQueryDialog) {
    FQueryDialog = TForm::Create<TQBEForm>(this);
    FQueryDialog->DateFormat = FDateFormat;
    FQueryDialog->DateSeparator = FDateSeparator;
    FQueryDialog->DatabaseName = Broker->FDatabase;
    FQueryDialog->FieldKindOf = [this](TField* Field) {
      auto* data = dynamic_cast<VudIvarida*>(DataModule);
      if (!data) return TQueryFieldKind::Plain;
      if (Field->OnGetText == MakeEvent<&VudIvarida::DateFieldGetText>(data)) return TQueryFieldKind::Date;
      if (Field->OnGetText == MakeEvent<&VudIvarida::YMFieldGetText>(data)) return TQueryFieldKind::YearMonth;
      if (Field->OnGetText == MakeEvent<&VudIvarida::YearFieldGetText>(data)) return TQueryFieldKind::Year;
      return TQueryFieldKind::Plain;
    };
    RebindQueryForm();
  }
  return FQueryDialog;
}

void TfrmSingle::RebindQueryForm() {
  TdmSingle* data = SingleData();
  if (!FQueryDialog || !data) return;
  FQueryDialog->SetHeadSource(data->cdsMain, data->ServerValue("M11_TABLE"), FSQLType != 0, data->SelectFields,
                              data->ServerValue("M11_KEY"));
}

bool TfrmSingle::DoQuery() {
  TdmSingle* data = SingleData();
  if (!LeaveDocument()) return false;
  bool done = false;
  if (data) {
    AnsiString where, order;
    // A QueryForm callback, when set, replaces the dialog. The top-row limit from SYS151 is
    // applied only for SQL type 0, and text that is not a number gives 0.
    TQBEForm* dialog = QueryForm ? nullptr : QueryDialog();
    if (dialog && FSQLType == 0) {
      AnsiString top;
      Broker->GetSystemParam("SYS151", top);
      dialog->SetTopRow(StrToIntDef(Trim(top), 0));
    }
    if (dialog ? dialog->Execute(where, order) : QueryForm(where, order)) {
      // The previous condition and order are saved, so that a failed query can reopen the records
      // as they were. EAbort passes through silently, while other errors are shown before
      // reopening.
      const AnsiString lastWhere = LastWhere, lastOrder = LastOrder;
      try {
        TBusyCursor busy;
        if (dialog && FSQLType == 0 && data->AppServer.IsDispatch())
          data->AppServer.Invoke("SetTopRow", dialog->GetTopRow());
        AnsiString adjusted;
        AdjustCondition(where, adjusted);
        OpenWithCondition(data->cdsMain, adjusted, order);
        // The open logs what the server answered and leaves the heads
        // closed: a refused condition is a failed query, not an empty one.
        if (!data->cdsMain->Active()) throw Exception(GB(kOpenRefusedText));
        SetEditStateValue(esBrowse);
        done = true;
      } catch (const EAbort&) {
        throw;
      } catch (const std::exception& e) {
        ErrorBox(ToDisplayText(AnsiString(e.what())), Caption());
        Ask("W", "000001");
        ReopenAfterFailedQuery(lastWhere, lastOrder);
      }
    }
  }
  // Whatever the outcome, the form ends on the browse page with the grid focused when possible.
  pgHead->SetActivePage(tbsBrowse);
  if (gdHead->CanFocus()) gdHead->SetFocus();
  return done;
}

void TfrmSingle::KeepEditingAfterSaveError(const std::exception& Error) {
  // Nothing was stored: the document stays in edit with its changes and
  // Save on, so that Enter or F12 can save it again.
  TdmSingle* data = SingleData();
  if (data && data->cdsMain->Active() && data->cdsMain->State() == dsBrowse) data->cdsMain->Edit();
  LastSaveFailed = true;
  Enable(btnOK, miOK, true);
  ErrorBox(ToDisplayText(AnsiString(Error.what())), Caption());
}

bool TfrmSingle::DoSave() {
  TdmSingle* data = SingleData();
  if (!data) return false;
  bool saved = false;
  // Pending edits are posted first, so that ApplyDataSet sends them. A false result shows message
  // 000008 and puts cdsMain back into edit for another try.
  if (IsEditing(data->cdsMain)) data->cdsMain->Post();
  if (FEditState == esAdd) data->BeforeHeadPostOnAdd();
  try {
    saved = data->ApplyDataSet(data->cdsMain);
  } catch (const EAbort&) {
    throw;
  } catch (const std::exception& e) {
    KeepEditingAfterSaveError(e);
    return false;
  }
  // After saving, a form opened for a keyed document closes. With KeepOnAdd set, an add starts the
  // next record without clearing carried values. Otherwise the form returns to browsing.
  if (saved) {
    if (FCloseAfterSave) {
      SetEditStateValue(esBrowse);
      CloseAfterDocument();
    } else if (KeepOnAdd && FEditState == esAdd) {
      DoAdd(false);
    } else {
      SetEditStateValue(esBrowse);
    }
  } else {
    Ask("E", "000008");
    if (!IsEditing(data->cdsMain)) data->cdsMain->Edit();
  }
  LastSaveFailed = !saved;
  return saved;
}

bool TfrmSingle::DoCancel(bool AskFirst) {
  const bool cancelled = TfrmBase::DoCancel(AskFirst);
  // A cancel resets LastWhere to "1=1". AfterPostCancel runs whether or not the cancel happened.
  if (cancelled) LastWhere = "1=1";
  if (TdmSingle* data = SingleData()) data->AfterPostCancel();
  return cancelled;
}

// ---- keys of documents ------------------------------------------------------------------

AnsiString TfrmSingle::RecordKey() const {
  // Joins the current key values with "||": for example, key fields "CODE,LINE" with values A and
  // 2 give "A||2". A missing field adds an empty part, and an inactive cdsMain gives "".
  TdmSingle* data = SingleData();
  if (!data || !data->cdsMain->Active()) return "";
  AnsiString key;
  for (int i = 1; i <= CountTokens(data->KeyFields, ","); ++i) {
    TField* field = data->cdsMain->FindField(KeyAt(data->KeyFields, i));
    key += (i > 1 ? "||" : "") + (field ? field->AsString() : AnsiString());
  }
  return key;
}

// Builds one "table.key=value" term per key field, joined with " and ". For example, with table T,
// keys "CODE,QTY", Values {"A7"} and a numeric QTY field, the result is T.CODE= followed by A7 as
// quoted by QuotedSql, then " and T.QTY=" followed by the current record's literal. A missing
// field with no given value gives ''.
AnsiString TfrmSingle::KeyCondition(const std::vector<AnsiString>& Values) const {
  TdmSingle* data = SingleData();
  if (!data) return "";
  const AnsiString table = data->ServerValue("M11_TABLE");
  AnsiString where;
  for (int i = 1; i <= CountTokens(data->KeyFields, ","); ++i) {
    const AnsiString name = KeyAt(data->KeyFields, i);
    TField* field = data->cdsMain->FindField(name);
    AnsiString literal;
    if (static_cast<size_t>(i) <= Values.size())
      literal = field && IsNumericType(field) ? Values[i - 1] : VudIvarida::QuotedSql(Values[i - 1]);
    else
      literal = field ? VudIvarida::SqlLiteral(field) : AnsiString("''");
    where += (i > 1 ? " and " : "") + (table.empty() ? AnsiString() : table + ".") + name + "=" + literal;
  }
  return where;
}

// Builds a 2×count array: row 0 holds the key names and row 1 the given values. A scalar Values
// goes to the first key only: keys "A,B" with 5 give {A,B} and {5, unassigned}. FCloseAfterSave
// makes a successful save close the form.
bool TfrmSingle::AddWithKey(const Variant& Values) {
  TdmSingle* data = SingleData();
  if (!data) return false;
  FCloseAfterSave = true;
  const int count = CountTokens(data->KeyFields, ",");
  Variant defaults = VarArrayCreate({0, 1, 0, std::max(count - 1, 0)});
  for (int i = 0; i < count; ++i) {
    defaults.At({0, i}) = KeyAt(data->KeyFields, i + 1);
    defaults.At({1, i}) = Values.IsArray() && i <= VarArrayHighBound(Values, 1) ? Values[i] : (i == 0 ? Values : Variant());
  }
  data->DefaultValues = defaults;
  return DoAdd(true);
}

bool TfrmSingle::EditWithKey(const Variant& Values) {
  TdmSingle* data = SingleData();
  if (!data) return false;
  FCloseAfterSave = true;
  // A scalar becomes a single key value. An array supplies one value per key field, in order.
  std::vector<AnsiString> keys;
  if (Values.IsArray())
    for (const Variant& v : Values.Array().Elements()) keys.push_back(VarToStr(v));
  else
    keys.push_back(VarToStr(Values));
  OpenWithCondition(data->cdsMain, KeyCondition(keys), LastOrder);
  // The rights may depend on who created the document: they are the keyed
  // document's, not those of the record shown before.
  AfterRecordChange(data->cdsMain);
  // The edit happens only when btnEdit is enabled for the keyed document once its rights have been
  // loaded.
  if (!btnEdit->Enabled()) return false;
  return DoEdit();
}

void TfrmSingle::GetVoucherKey(Variant& Value) {
  TdmSingle* data = SingleData();
  // Uses FVoucherKeyField when it is set, otherwise the first key field. Without a data module or
  // a matching field the value is unassigned.
  const AnsiString name = FVoucherKeyField.empty() && data ? KeyAt(data->KeyFields, 1) : FVoucherKeyField;
  TField* field = data ? data->cdsMain->FindField(name) : nullptr;
  Value = field ? field->Value() : Variant();
}

TField* TfrmSingle::FieldOfTable(const AnsiString& TableCode, const AnsiString& FieldName) {
  TdmSingle* data = SingleData();
  // Only cdsMain's own table is answered, compared case-insensitively with M11_TABLE. Any other
  // table gives null.
  if (!data || !SameText(TableCode, data->ServerValue("M11_TABLE"), CP_ACP)) return nullptr;
  return data->cdsMain->FindField(FieldName);
}

TField* TfrmSingle::FieldOfQualifiedName(const AnsiString& Name) {
  // Splits at the first dot: for example, "T.CODE" gives table T and field CODE. A name without a
  // dot gives null.
  const size_t dot = Name.find('.');
  if (dot == AnsiString::npos) return nullptr;
  return FieldOfTable(Name.substr(0, dot), Name.substr(dot + 1));
}

// ---- printing, closing -------------------------------------------------------------------

void TfrmSingle::miPrintClick(TObject*) {
  FPreview = false;
  DoPrint();
}

void TfrmSingle::miPreviewClick(TObject*) {
  FPreview = true;
  DoPrint();
  // Clears the flag afterwards, so that later prints from other paths go straight to the printer.
  FPreview = false;
}

void TfrmSingle::FormClose(TObject* Sender, TCloseAction& Action) {
  TfrmBase::FormClose(Sender, Action);
  // The form is always freed on close. Key-open modes 7 and 8 return code 1, and every other mode
  // returns 2.
  Action = TCloseAction::caFree;
  FReturnCode = FOpenMode == 7 || FOpenMode == 8 ? 1 : 2;
}

void TfrmSingle::FormShow(TObject* Sender) {
  TfrmBase::FormShow(Sender);
  // Once the import mode has set FImportFinished, showing the form closes it.
  if (FImportFinished) Close();
}

void TfrmSingle::FormResize(TObject* Sender) {
  TfrmBase::FormResize(Sender);
  // Status panel 1 takes the form's width less 290: for example, a form 1024 wide gives a panel
  // 734 wide. It is left alone when there are fewer than two panels.
  if (Status && Status->Panels()->Count() > 1) Status->Panels()->Items(1)->SetWidth(Width() - 290);
}
