/*
 * Builds the standard document form and drives it against the data module's cdsMain. The
 * constructor creates the image list, status bar, toolbar, main menu and quick-find dialog in
 * code. Commands such as add, edit, delete and cancel change FEditState through SetEditStateValue,
 * which refreshes the status caption and calls UpdateActions. UpdateActions enables buttons and
 * menu items from the edit state, record presence, the Right* flags and the permission bits, then
 * lets ApplyExPower override them. The settings document is fetched from the application server
 * once and cached, and the close question and Escape route to save or cancel.
 */
#include "module/forms/BaseCF.h"

#include "module/data/knlBase.h"
#include "module/environment/GridLayouts.h"
#include "module/environment/LibStrs.h"
#include "module/environment/MT_Doc.h"
#include "platform/sys/CodePages.h"
#include "platform/sys/Format.h"
#include "platform/sys/StrUtils.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/wwDBComb.h"
#include "platform/ui/wwDBGrid.h"

// Built on the first call and reused afterwards; it registers TfrmBase with TfrmRozudor's class
// info as its parent.
const TClassInfo& TfrmBase::StaticClassInfo() {
  static const TClassInfo info = TPublish<TfrmBase>("TfrmBase", &TfrmRozudor::StaticClassInfo());
  return info;
}

// The order of creation matters: ImageList1 must exist before the toolbar takes it as its image
// source, and ToolBar1 must exist before AddToolButton, which parents every button to it.
TfrmBase::TfrmBase(TComponent* Owner) : TfrmRozudor(Owner) {
  SetBounds(0, 0, 800, 560);
  ImageList1 = new TImageList(this);
  ImageList1->SetName("ImageList1");
  // Each symbol becomes one image in string order, so a symbol's position is the image index
  // passed to AddToolButton; the buttons created here use indices 0 to 9.
  AddToolImages(ImageList1, U"+?\u270E\u2715\u25A4\u21E4\u25C0\u25B6\u21E5\u21BB\u2714\u21B6\u2713\u21BA\u2298\u2691\u2750\u2752\u270D");

  Status = new TStatusBar(this);
  Status->SetName("Status");
  Status->SetParent(this);
  Status->SetAlign(alBottom);
  Status->SetHeight(20);
  // Five panels. Panel 0 shows the edit state written by SetEditState, panel 3 shows the
  // "position/total" text from AfterRecordChange, and the last panel gets the server address in
  // InitDataModule.
  const struct {
    const char* Text;
    int Width;
  } kPanels[] = {{"浏览", 40}, {"", 400}, {"单据笔数", 50}, {"0/0", 50}, {"", 60}};
  for (const auto& p : kPanels) {
    TStatusPanel* panel = Status->Panels()->Add();
    panel->SetText(GB(p.Text));
    panel->SetWidth(p.Width);
  }

  ToolBar1 = new TToolBar(this);
  ToolBar1->SetName("ToolBar1");
  ToolBar1->SetParent(this);
  ToolBar1->SetAlign(alTop);
  ToolBar1->SetFlat(true);
  ToolBar1->SetAutoSize(true);
  ToolBar1->SetButtonWidth(25);
  ToolBar1->SetButtonHeight(25);
  ToolBar1->SetImages(ImageList1);
  btnAdd = AddToolButton("btnAdd", "新增", 0, MakeEvent<&TfrmBase::miAddClick>(this));
  // Starts disabled; UpdateActions enables it once the add right and permission bit allow.
  btnAdd->SetEnabled(false);
  btnQuery = AddToolButton("btnQuery", "查询", 1, MakeEvent<&TfrmBase::miQueryClick>(this));
  btnEdit = AddToolButton("btnEdit", "更改", 2, MakeEvent<&TfrmBase::miEditClick>(this));
  btnDelete = AddToolButton("btnDelete", "删除", 3, MakeEvent<&TfrmBase::miDeleteClick>(this));
  btnPrint = AddToolButton("btnPrint", "打印", 4, {});
  // A separator holds no image, so it gets index -1 and no click handler.
  ToolButton5 = AddToolButton("ToolButton5", "", -1, {}, tbsSeparator);
  btnFirst = AddToolButton("btnFirst", "第一个", 5, MakeEvent<&TfrmBase::miFirstClick>(this));
  btnPrior = AddToolButton("btnPrior", "上一个", 6, MakeEvent<&TfrmBase::miPriorClick>(this));
  btnNext = AddToolButton("btnNext", "下一个", 7, MakeEvent<&TfrmBase::miNextClick>(this));
  btnLast = AddToolButton("btnLast", "最后一个", 8, MakeEvent<&TfrmBase::miLastClick>(this));
  btnReFresh = AddToolButton("btnReFresh", "重取", 9, {});
  ToolButton6 = AddToolButton("ToolButton6", "", -1, {}, tbsSeparator);

  MainMenu = new TMainMenu(this);
  MainMenu->SetName("MainMenu");
  TMenuItem* root = MainMenu->Items();
  MenuItem1 = AddMenuItem(root, "MenuItem1", "资料(&D)");
  MenuItem1->SetGroupIndex(11);
  miAdd = AddMenuItem(MenuItem1, "miAdd", "新增(&A)", VK_F5, MakeEvent<&TfrmBase::miAddClick>(this));
  miQuery = AddMenuItem(MenuItem1, "miQuery", "查询(&Q)", VK_F6, MakeEvent<&TfrmBase::miQueryClick>(this));
  miEdit = AddMenuItem(MenuItem1, "miEdit", "更改(&E)", VK_F7, MakeEvent<&TfrmBase::miEditClick>(this));
  miDelete = AddMenuItem(MenuItem1, "miDelete", "删除(&D)", VK_F8, MakeEvent<&TfrmBase::miDeleteClick>(this));
  miViewItem = AddMenuItem(MenuItem1, "miViewItem", "查看文档(&V)", VK_F10, MakeEvent<&TfrmBase::miViewItemClick>(this));
  // Hidden by default, although it keeps its F10 shortcut and handler.
  miViewItem->SetVisible(false);
  N1 = AddMenuItem(MenuItem1, "N1", "-");
  // First and last get Ctrl shortcuts; prior and next are reached only through the menu or the
  // toolbar.
  miFirst = AddMenuItem(MenuItem1, "miFirst", "第一个(&F)", scCtrl + 'H', MakeEvent<&TfrmBase::miFirstClick>(this));
  miPrior = AddMenuItem(MenuItem1, "miPrior", "上一个(&P)", scNone, MakeEvent<&TfrmBase::miPriorClick>(this));
  miNext = AddMenuItem(MenuItem1, "miNext", "下一个(&N)", scNone, MakeEvent<&TfrmBase::miNextClick>(this));
  miLast = AddMenuItem(MenuItem1, "miLast", "最后一个(&L)", scCtrl + 'E', MakeEvent<&TfrmBase::miLastClick>(this));
  N2 = AddMenuItem(MenuItem1, "N2", "-");
  NG = AddMenuItem(MenuItem1, "NG", "保存视图(&G)", scNone, MakeEvent<&TfrmBase::NGClick>(this));
  // The handler on this top-level item decides whether quick find is enabled, based on where the
  // focus is (see MenuItem11Click).
  MenuItem11 = AddMenuItem(root, "MenuItem11", "功能(&F)", scNone, MakeEvent<&TfrmBase::MenuItem11Click>(this));
  MenuItem11->SetGroupIndex(12);
  miToolBar = AddMenuItem(MenuItem11, "miToolBar", "工具栏(&S)", scCtrl + 'S', MakeEvent<&TfrmBase::miToolBarClick>(this));
  miToolBar->SetChecked(true);
  miManager = AddMenuItem(MenuItem11, "miManager", "管理字段(&M)", scCtrl + 'M', MakeEvent<&TfrmBase::miManagerClick>(this));
  N3 = AddMenuItem(MenuItem11, "N3", "-");
  mnSearch = AddMenuItem(MenuItem11, "mnSearch", "快速定位(&F)", scCtrl + 'F', MakeEvent<&TfrmBase::mnSearchClick>(this));
  MenuItem100 = AddMenuItem(root, "MenuItem100", "退出(&X)");
  MenuItem100->SetGroupIndex(100);
  miExit = AddMenuItem(MenuItem100, "miExit", "退出(&X)", scNone, MakeEvent<&TfrmBase::miExitClick>(this));
  SetMenu(MainMenu);

  // The font and texts set here reach the search dialog through its UserIntl property, set below.
  QmUserIntl1 = new TQmUserIntl(this);
  QmUserIntl1->SetName("QmUserIntl1");
  QmUserIntl1->DialogFont()->SetName(GB("宋体"));
  QmUserIntl1->DialogFont()->SetHeight(-13);
  QmUserIntl1->UserMessages.SearchedTextBlank = GB("查找的值不可为空。");
  QmUserIntl1->UserMessages.SearchedTextNotFound = GB("\"%s\"没有找到");
  TQmUserDialogInfo& texts = QmUserIntl1->UserDialogInfo;
  texts.BtnClose = GB("关闭(&O)");
  texts.BtnNext = GB("下一个(&N)");
  texts.ChkCaseSentitive = GB("区分大小写(&C)");
  texts.ChkWholeWords = GB("全字匹配(&W)");
  texts.GrpDirection = GB("方向");
  texts.GrpFields = GB("字段(&S)");
  texts.GrpOptions = GB("选项");
  texts.GrpOrigin = GB("区域");
  texts.LblSearchText = GB("查找的值(&T)");
  texts.RbBackward = GB("向上(&B)");
  texts.RbForward = GB("向下(&D)");
  texts.RbFromCursor = GB("从当前位置查找(&F)");
  texts.RbFromBeginning = GB("从头开始查找(&E)");
  qmSearchDialog1 = new TqmSearchDialog(this);
  qmSearchDialog1->SetName("qmSearchDialog1");
  qmSearchDialog1->Caption = GB("快速定位");
  // The dialog shows no messages of its own; BeforeSearch and AfterSearch report a blank or
  // unfound text through Ask instead.
  qmSearchDialog1->ShowMessages = false;
  qmSearchDialog1->UserIntl = QmUserIntl1;
  qmSearchDialog1->OnInitDialog = MakeEvent<&TfrmBase::qmSearchDialog1InitDialog>(this);
  qmSearchDialog1->BeforeSearch = MakeEvent<&TfrmBase::qmSearchDialog1BeforeSearch>(this);
  qmSearchDialog1->AfterSearch = MakeEvent<&TfrmBase::qmSearchDialog1AfterSearch>(this);
  qmSearchDialog1->OnSelectField = MakeEvent<&TfrmBase::qmSearchDialog1SelectField>(this);
}

TfrmBase::~TfrmBase() = default;

// The text shown when the server answers no records to open.
const char* const TfrmBase::kOpenRefusedText = "服务器无法执行此查询条件。";

// Each image is 18x18 with a white background and the symbol drawn 16 pixels high at (1,1). White
// is the mask colour, so the background becomes transparent in the list.
void TfrmBase::AddToolImages(TImageList* List, std::u32string_view Symbols) {
  List->SetWidth(18);
  List->SetHeight(18);
  for (char32_t symbol : Symbols) {
    TBitmap image;
    image.SetSize(18, 18);
    image.FillRect(0, 0, 18, 18, clWhite);
    {
      // The canvas lives in its own block, so it is gone before the bitmap is handed to the list.
      TCanvas canvas(image);
      canvas.Font()->SetColor(RGB(0, 70, 140));
      canvas.DrawSymbol(1, 1, 16, symbol);
    }
    List->AddMasked(&image, clWhite);
  }
}

// Requires ToolBar1 to be set, since every button is parented to it; Image -1 means the button
// shows no picture.
TToolButton* TfrmBase::AddToolButton(const char* Name, const char* Hint, int Image, TNotifyEvent Click,
                                     TToolButtonStyle Style) {
  auto* button = new TToolButton(this);
  button->SetName(Name);
  button->SetStyle(Style);
  button->SetHint(GB(Hint));
  button->SetShowHint(true);
  button->SetImageIndex(Image);
  button->SetParent(ToolBar1);
  button->OnClick = Click;
  return button;
}

// Items are appended to Parent in call order, so the order of calls in the constructor is the
// order of the menu.
TMenuItem* TfrmBase::AddMenuItem(TMenuItem* Parent, const char* Name, const char* Caption, TShortCut ShortCut,
                                 TNotifyEvent Click) {
  auto* item = new TMenuItem(this);
  item->SetName(Name);
  item->SetCaption(GB(Caption));
  item->SetShortCut(ShortCut);
  item->OnClick = Click;
  Parent->Add(item);
  return item;
}

// Either argument may be null; UpdateActions passes nullptr for a command that has only a button
// or only a menu item.
void TfrmBase::Enable(TToolButton* Button, TMenuItem* Item, bool Enabled) {
  if (Button) Button->SetEnabled(Enabled);
  if (Item) Item->SetEnabled(Enabled);
}

// ---- state -------------------------------------------------------------------------

bool TfrmBase::Editing() const {
  // With no data module the form never counts as editing.
  TdmBase* data = Data();
  return data && IsEditing(data->cdsMain);
}

bool TfrmBase::HasRecords() const {
  TdmBase* data = Data();
  // An open but empty dataset is both at Bof and Eof, so it counts as having no records.
  return data && data->cdsMain->Active() && !(data->cdsMain->Bof() && data->cdsMain->Eof());
}

// FEditState keeps the value as given, and the caption shown is the value plus one. InitDataModule
// calls SetEditState(1) directly to show the first caption.
void TfrmBase::SetEditStateValue(int State) {
  FEditState = State;
  SetEditState(State + 1);
}

void TfrmBase::SetEditState(int State) {
  static const char* const kEnglish[] = {"Browse", "Edit", "Insert"};
  static const char* const kChinese[] = {"浏览", "更改", "新增"};
  // Out-of-range values show the nearest caption: 0 or less shows the first, and 7 shows the
  // third.
  const int i = std::clamp(State, 1, 3) - 1;
  const AnsiString page = GetUICodePage();
  // The English captions are used unless the interface code page is 950 or 936.
  SetStatusPanel(0, page != "950" && page != "936" ? AnsiString(kEnglish[i]) : ToDisplayText(GB(kChinese[i])));
  UpdateActions();
}

void TfrmBase::SetStatusPanel(int Index, const AnsiString& Text) {
  if (Status && Index >= 0 && Index < Status->Panels()->Count()) Status->Panels()->Items(Index)->SetText(Text);
}

// Query, add, print and batch always come from bits 37, 36, 42 and 43. When bit 31 is set, edit
// through invalidate are per record and left to AfterRecordChange; otherwise they come from bits
// 38 to 41 and 45.
void TfrmBase::ApplyRights() {
  RightQuery = FRights.test(37);
  RightAdd = FRights.test(36);
  RightPrint = FRights.test(42);
  RightBatch = FRights.test(43);
  if (!FRights.test(31)) {
    RightEdit = FRights.test(38);
    RightDelete = FRights.test(39);
    RightConfirm = FRights.test(40);
    RightUndoConfirm = FRights.test(41);
    RightInvalidate = FRights.test(45);
  }
  UpdateActions();
}

void TfrmBase::AfterRecordChange(TDataSet* DataSet) {
  TdmBase* data = Data();
  // Per-record rights pick a bit block from the record's owner. Own records, including those with
  // no creator, use 38; records whose group appears quoted in FGroupList use 47; all others use
  // 54. Quoting the group keeps "A1" from matching inside "A12".
  if (FRights.test(31) && data && data->cdsMain->Active()) {
    TField* creator = data->cdsMain->FindField("CREATOR");
    TField* group = data->cdsMain->FindField("USR_GROUP");
    const AnsiString who = creator ? Trim(creator->AsString()) : AnsiString();
    const AnsiString whose = group ? Trim(group->AsString()) : AnsiString();
    int base = 54;  // another group
    if (who.empty() || who == Broker->FUserCode)
      base = 38;
    else if (!whose.empty() && (FGroupList.find("'" + whose + "'") != AnsiString::npos ||
                                FGroupList.find("\"" + whose + "\"") != AnsiString::npos))
      base = 47;
    // With base 47, edit, delete, confirm and undo read bits 47 to 50 and invalidate reads 52. For
    // base 38, invalidate uses 45 because 38+5 is 43, the batch bit.
    RightEdit = FRights.test(base);
    RightDelete = FRights.test(base + 1);
    RightConfirm = FRights.test(base + 2);
    RightUndoConfirm = FRights.test(base + 3);
    RightInvalidate = FRights.test(base == 38 ? 45 : base + 5);
  }
  // When bit 31 is set, ApplyRights leaves these five flags as just set and refreshes only the
  // rest and the actions.
  ApplyRights();
  (void)DataSet;
  if (!data) return;
  const int at = data->cdsMain->Active() ? data->cdsMain->RecNo() : 0;
  const int total = data->RecordCount;
  // At record 3 of 20 this shows "3/20"; with no current record number it shows only "20". The
  // total comes from the data module's RecordCount, not from the dataset.
  SetStatusPanel(3, at > 0 ? IntToStr(at) + "/" + IntToStr(total) : IntToStr(total));
}

// While editing, every command here is off, including exit. Permission bits are 0 add, 1 edit, 2
// query, 3 delete and 4 print.
void TfrmBase::UpdateActions() {
  const bool editing = Editing(), records = HasRecords();
  Enable(btnAdd, miAdd, !editing && RightAdd && FPermissions.test(0));
  Enable(btnQuery, miQuery, !editing && RightQuery && FPermissions.test(2));
  Enable(btnEdit, miEdit, !editing && records && RightEdit && FPermissions.test(1));
  Enable(btnDelete, miDelete, !editing && records && RightDelete && FPermissions.test(3));
  Enable(btnPrint, nullptr, !editing && records && RightPrint && FPermissions.test(4));
  Enable(btnFirst, miFirst, !editing && records);
  Enable(btnPrior, miPrior, !editing && records);
  Enable(btnNext, miNext, !editing && records);
  Enable(btnLast, miLast, !editing && records);
  Enable(nullptr, miExit, !editing);
  // The flag is cleared on every refresh, so DoCancel sees it set only if it was set after the
  // last state or rights change.
  LastSaveFailed = false;
  // Runs last so that its entries override the enabling above.
  ApplyExPower();
}

// FExPower holds entries such as "btnPrint=N;miExit=Y", which disable btnPrint and enable miExit.
// Entries without "=" or naming no component are skipped, and any value other than "Y" disables.
void TfrmBase::ApplyExPower() {
  for (int i = 1; i <= CountTokens(FExPower, ";"); ++i) {
    const AnsiString entry = Trim(GetToken(FExPower, ";", i));
    const size_t equals = entry.find('=');
    if (equals == AnsiString::npos) continue;
    TComponent* target = FindComponent(Trim(entry.substr(0, equals)));
    if (!target) continue;
    const bool on = Trim(entry.substr(equals + 1)) == "Y";
    // Menu items are not controls, so they are tried first; other components are switched through
    // their "Enabled" property by name.
    if (auto* item = dynamic_cast<TMenuItem*>(target))
      item->SetEnabled(on);
    else if (auto* control = dynamic_cast<TControl*>(target))
      control->SetEnabled(on);
    else
      TrySetPropertyByPath(target, "Enabled", on ? "True" : "False");
  }
}

// ---- navigation ---------------------------------------------------------------------

void TfrmBase::miFirstClick(TObject*) {
  if (TdmBase* data = Data()) data->cdsMain->First();
}

void TfrmBase::miPriorClick(TObject*) {
  // Stepping back is skipped at the beginning of the dataset.
  if (TdmBase* data = Data(); data && !data->cdsMain->Bof()) data->cdsMain->Prior();
}

void TfrmBase::miNextClick(TObject*) {
  TdmBase* data = Data();
  if (!data) return;
  data->cdsMain->Next();
  // At the end of the fetched records the next step fetches the next packet.
  if (data->cdsMain->Eof()) data->cdsMain->Next();
}

void TfrmBase::miLastClick(TObject*) {
  if (TdmBase* data = Data()) FetchNextOrLast(data->cdsMain);
}

void TfrmBase::miToolBarClick(TObject*) {
  miToolBar->SetChecked(!miToolBar->Checked());
  ToolBar1->SetVisible(miToolBar->Checked());
}

// The checked state is flipped first and then passed on, so the audit columns follow the menu
// tick.
void TfrmBase::miManagerClick(TObject*) {
  miManager->SetChecked(!miManager->Checked());
  if (TdmBase* data = Data()) data->ShowAuditColumns(miManager->Checked());
}

// Runs when the top-level menu is opened, so quick find is offered only while the focus is inside
// a grid.
void TfrmBase::MenuItem11Click(TObject*) { mnSearch->SetEnabled(InGrid(FocusedControl())); }

// Accepts the grid itself, an editor that belongs to a grid, or a control whose parent is a grid.
TwwDBGrid* TfrmBase::FocusedGrid() const {
  const TWinControl* control = FocusedControl();
  if (!control) return nullptr;
  if (auto* grid = dynamic_cast<TwwDBGrid*>(const_cast<TWinControl*>(control))) return grid;
  if (TwwDBGrid* grid = TwwDBGrid::GridOfEditor(control)) return grid;
  return dynamic_cast<TwwDBGrid*>(control->Parent());
}

void TfrmBase::mnSearchClick(TObject*) {
  // The quick-find dialog runs over the focused grid; without one there is
  // nothing to search.
  TwwDBGrid* grid = FocusedGrid();
  if (!grid) return;
  qmSearchDialog1->SearchGrid = grid;
  // The search walks the records already loaded: reaching the end must not
  // fetch the next packet on the way.
  TdmBase* data = Data();
  const bool fetching = data ? data->FetchOnScroll : false;
  if (data) data->FetchOnScroll = false;
  // FetchOnScroll is restored whether Execute returns or throws; the exception is then passed on
  // unchanged.
  try {
    qmSearchDialog1->Execute();
  } catch (...) {
    if (data) data->FetchOnScroll = fetching;
    throw;
  }
  if (data) data->FetchOnScroll = fetching;
}

void TfrmBase::qmSearchDialog1InitDialog(TObject*, TfrmSearchDlg* Dialog) {
  // The dialog takes the toolbar's font, and the converter runs over it before a field is
  // preselected.
  Dialog->Font()->Assign(ToolBar1->Font());
  QmConverter->ConvertForm(Dialog);
  // The grid's selected column is offered first.
  TField* selected = Dialog->SearchGrid ? Dialog->SearchGrid->SelectedField() : nullptr;
  if (!selected) return;
  for (size_t i = 0; i < Dialog->FieldNames.size(); ++i) {
    if (!SameText(Dialog->FieldNames[i], selected->FieldName(), CP_ACP)) continue;
    // Setting the index in code does not raise the combo's change event, so the handler is called
    // by hand to update the dialog.
    Dialog->cbbFields->SetItemIndex(static_cast<int>(i));
    Dialog->cbbFieldsChange(Dialog->cbbFields);
    break;
  }
}

// An empty search text shows the blank message and sets Abort, so the search never runs.
void TfrmBase::qmSearchDialog1BeforeSearch(TObject*, TfrmSearchDlg* Dialog, bool& Abort) {
  if (!Dialog->cbbText->Text().empty()) return;
  Ask("E", "000032", {ToDisplayText(QmUserIntl1->UserMessages.SearchedTextBlank)});
  Abort = true;
}

void TfrmBase::qmSearchDialog1AfterSearch(TObject*, TfrmSearchDlg* Dialog, bool Found) {
  if (Found) return;
  // The searched text is formatted into the "%s" of the not-found message.
  Ask("E", "000032",
      {Format(ToDisplayText(QmUserIntl1->UserMessages.SearchedTextNotFound), {Dialog->cbbText->Text()})});
}

void TfrmBase::qmSearchDialog1SelectField(TObject*, TfrmSearchDlg* Dialog, const AnsiString& FieldName,
                                          const AnsiString&) {
  TwwDBGrid* grid = Dialog->SearchGrid;
  if (!grid) return;
  // The loop does not stop at the first match, so with two columns on the same field the last one
  // is selected.
  for (int i = 0; i < grid->ColumnCount(); ++i)
    if (SameText(grid->ColumnField(i)->FieldName(), FieldName, CP_ACP)) grid->SetSelectedIndex(i);
}

// ---- commands ------------------------------------------------------------------------

int TfrmBase::Ask(const AnsiString& Type, const AnsiString& Code, std::initializer_list<TVarRec> Args,
                  int DefaultButton) {
  // Always passes code page 936 and answers the button pressed: DoDelete expects 1 and
  // FormCloseQuery expects 6 or 7.
  return Broker->ShowMessageCode(Type, Code, Args, 936, false, DefaultButton);
}

void TfrmBase::OpenWithCondition(TClientDataSet* DataSet, const AnsiString& Where, const AnsiString& Order) {
  TdmBase* data = Data();
  // Only the main dataset's condition is remembered, for DoRefresh and reopening; its colour data
  // is opened first.
  if (data && DataSet == data->cdsMain) {
    LastWhere = Where;
    LastOrder = Order;
    OpenColourData(Where, Order);
  }
  RequestAndOpen(DataSet, Where, Order);
}

// Failures are swallowed and answered as false, so a colour query the server refuses does not stop
// the main dataset from opening.
bool TfrmBase::OpenColourData(const AnsiString& Where, const AnsiString& Order) {
  TdmBase* data = Data();
  if (!data || !ColourManaged()) return false;
  try {
    RequestAndOpen(data->cdsMainColor, Where, Order);
    AfterColourDataOpen();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void TfrmBase::OpenColourDataForRecord() {
  TdmBase* data = Data();
  if (!data || !ColourManaged()) return;
  AnsiString where;
  // The condition selects only the current record by its key fields over the M11_TABLE table and
  // replaces LastWhere, so a later DoRefresh reopens just that record.
  data->BuildKeyCondition(data->cdsMain, data->KeyFields, where, data->ServerValue("M11_TABLE"), "");
  LastWhere = where;
  RequestAndOpen(data->cdsMainColor, where, "");
  AfterColourDataOpen();
}

bool TfrmBase::LeaveDocument() {
  TdmBase* data = Data();
  // True when there is nothing to lose: browsing, no data module, or no edits and no pending
  // updates.
  if (FEditState == esBrowse || !data || !(IsEditing(data->cdsMain) || data->cdsMain->UpdatesPending())) return true;
  // Asked as the cancel command asks; a form that closes with its one
  // document goes no further.
  return DoCancel(true) && !FCloseAfterSave;
}

// Opening with "1=2" gives the main dataset its fields but no rows. The last condition is kept
// beforehand because OpenWithCondition overwrites LastWhere and LastOrder.
bool TfrmBase::DoAdd(bool) {
  TdmBase* data = Data();
  if (!data || !LeaveDocument()) return false;
  data->RefreshServerToday();
  const AnsiString lastWhere = LastWhere, lastOrder = LastOrder;
  OpenWithCondition(data->cdsMain, "1=2", data->KeyFields);
  if (!data->cdsMain->Active()) {
    // The empty head could not be opened: nothing to add to, so the form
    // stays browsing the records it had.
    ErrorBox(ToDisplayText(GB(kOpenRefusedText)), Caption());
    SetEditStateValue(esBrowse);
    ReopenAfterFailedQuery(lastWhere, lastOrder);
    return false;
  }
  // The state is set before Append so handlers fired by Append see the add state. It is set again
  // afterwards to refresh the caption and actions now that the dataset is inserting.
  SetEditStateValue(esAdd);
  data->cdsMain->Append();
  SetEditStateValue(esAdd);
  return true;
}

bool TfrmBase::DoEdit() {
  TdmBase* data = Data();
  // Refused when no record is available or the data module forbids changing it.
  if (!data || !CanActOnRecord(data->cdsMain) || !data->CanModifyRecord()) return false;
  data->RefreshServerToday();
  SetEditStateValue(esEdit);
  data->cdsMain->Edit();
  SetEditStateValue(esEdit);
  // Answers whether the dataset really entered editing, not merely that the state was set.
  return IsEditing(data->cdsMain);
}

bool TfrmBase::DoDelete(bool AskFirst) {
  TdmBase* data = Data();
  if (!data || !CanActOnRecord(data->cdsMain) || !data->CanModifyRecord()) return false;
  // The question must be answered with 1 to go on.
  if (AskFirst && Ask("C", "000001") != 1) return false;
  bool deleted = false;
  try {
    DeleteRecordCascade(data->cdsMain, false, true);
    // A delete the server refuses is a failed delete: the record comes back.
    if (data->cdsMain->ApplyUpdates(0) != 0) {
      data->cdsMain->CancelUpdates();
      Ask("E", "000007");
    } else {
      deleted = true;
    }
  } catch (const EAbort&) {
    data->cdsMain->CancelUpdates();
  } catch (const std::exception& e) {
    WriteAlertLog("BaseCF-484", e.what(), "D");
    data->cdsMain->CancelUpdates();
    Ask("E", "000007");
  }
  // The form returns to browsing whatever the outcome.
  SetEditStateValue(esBrowse);
  return deleted;
}

bool TfrmBase::DoCancel(bool AskFirst) {
  TdmBase* data = Data();
  if (!data) return true;
  TClientDataSet* main = data->cdsMain;
  bool confirmed = true;
  // Adding and editing ask different questions. Without AskFirst the cancel counts as confirmed.
  if ((main->UpdatesPending() || IsEditing(main)) && AskFirst)
    confirmed = Ask("C", FEditState == esAdd ? "000004" : "000002") == 1;
  // A declined cancel after a failed save still discards, unless the
  // program keeps the edits.
  const bool discard = confirmed || (FEditState == esEdit && LastSaveFailed && !KeepEditOnSaveFailure());
  // The answer returned is the confirmation, not whether anything was discarded: a declined cancel
  // after a failed save in edit mode discards but returns false.
  if (discard) {
    if (IsEditing(main)) main->Cancel();
    // A head the server could not open holds nothing to cancel.
    if (main->Active()) main->CancelUpdates();
    SetEditStateValue(esBrowse);
    // A form that closes with its document also clears its mode parameter and closes the main
    // dataset.
    if (FCloseAfterSave) {
      FModeParam = Variant();
      main->Close();
    }
  }
  return confirmed;
}

void TfrmBase::ReopenAfterFailedQuery(const AnsiString& Where, const AnsiString& Order) {
  // A condition the server refused leaves the records of the last query in
  // place rather than an empty form.
  TdmBase* data = Data();
  // Runs only when the failed query left the main dataset closed.
  if (!data || data->cdsMain->Active()) return;
  try {
    OpenWithCondition(data->cdsMain, Where, Order);
  } catch (const EAbort&) {
    throw;
  } catch (const std::exception& e) {
    WriteAlertLog("Class SingleCF-query", e.what(), "D");
  }
}

void TfrmBase::CloseAfterDocument() {
  // Inside the close question the close under way goes on by itself.
  if (!FAnsweringCloseQuery) Close();
}

bool TfrmBase::DoExitCommand() {
  Close();
  return true;
}

// Reopens the main dataset with the condition and order remembered by the last OpenWithCondition.
bool TfrmBase::DoRefresh() {
  TdmBase* data = Data();
  if (!data) return false;
  OpenWithCondition(data->cdsMain, LastWhere, LastOrder);
  return true;
}

// ---- required fields --------------------------------------------------------------------

bool TfrmBase::CheckRequired(TDataSet* DataSet) {
  if (FEditState == esBrowse || !DataSet) return true;
  TField* field = nullptr;
  // Nothing is checked while browsing. Otherwise the first empty required field is named in the
  // message and then shown.
  if (!FindFirstEmptyRequired(DataSet, RequiredFields, field) || !field) return true;
  Ask("E", "000003", {field->DisplayLabel()});
  ShowField(DataSet, field);
  return false;
}

void TfrmBase::ShowField(TDataSet* DataSet, TField* Field) {
  TdmBase* data = Data();
  TWinControl* active = FocusedControl();
  auto* grid = dynamic_cast<TwwDBGrid*>(active);
  if (!grid && active) grid = TwwDBGrid::GridOfEditor(active);
  // For a detail dataset shown in the focused grid, selecting the field's column is enough. The
  // main dataset always goes on to the search below.
  if (data && DataSet != data->cdsMain && grid && grid->DataSet() == DataSet) {
    grid->SetSelectedField(Field);
    return;
  }
  TWinControl* target = nullptr;
  // The first visible DBEdit bound to the field wins; failing that, the first grid showing the
  // dataset is used.
  for (int i = 0; i < ComponentCount() && !target; ++i) {
    auto* edit = dynamic_cast<TDBEdit*>(Components(i));
    if (edit && edit->Visible() && edit->DataSource() && edit->DataSource()->DataSet() == DataSet &&
        SameText(edit->DataField(), Field->FieldName(), CP_ACP))
      target = edit;
  }
  TwwDBGrid* fieldGrid = nullptr;
  if (!target) {
    for (int i = 0; i < ComponentCount() && !fieldGrid; ++i) {
      auto* g = dynamic_cast<TwwDBGrid*>(Components(i));
      if (g && g->DataSet() == DataSet) fieldGrid = g;
    }
    target = fieldGrid;
  }
  if (!target) return;
  // Every enclosing tab sheet whose page control is visible and enabled is activated, innermost
  // first, so the target becomes visible before it takes focus.
  for (TWinControl* p = target->Parent(); p; p = p->Parent())
    if (auto* sheet = dynamic_cast<TTabSheet*>(p); sheet && sheet->PageControl() && sheet->PageControl()->Visible() &&
                                                    sheet->PageControl()->Enabled())
      sheet->PageControl()->SetActivePage(sheet);
  if (fieldGrid) fieldGrid->SetSelectedField(Field);
  if (target->CanFocus()) target->SetFocus();
}

// Merges texts of the form "dataset:f1,f2;dataset2:f3" case-insensitively, keeping the first
// spelling and order seen. For example, "cdsMain:A,B" merged with "CDSMAIN:b,C;cdsD:X" gives
// "cdsMain:A,B,C;cdsD:X". Entries without ":" and empty field names are dropped.
void TfrmBase::MergeRequiredFields(const AnsiString& Extra) {
  std::vector<std::pair<AnsiString, std::vector<AnsiString>>> entries;
  auto merge = [&entries](const AnsiString& Text) {
    for (int i = 1; i <= CountTokens(Text, ";"); ++i) {
      const AnsiString entry = Trim(GetToken(Text, ";", i));
      const size_t colon = entry.find(':');
      if (entry.empty() || colon == AnsiString::npos) continue;
      const AnsiString name = Trim(entry.substr(0, colon)), fields = entry.substr(colon + 1);
      auto it = std::find_if(entries.begin(), entries.end(),
                             [&name](const auto& e) { return SameText(e.first, name, CP_ACP); });
      if (it == entries.end()) it = entries.insert(entries.end(), {name, {}});
      for (int f = 1; f <= CountTokens(fields, ","); ++f) {
        const AnsiString field = Trim(GetToken(fields, ",", f));
        if (field.empty()) continue;
        if (std::none_of(it->second.begin(), it->second.end(),
                         [&field](const AnsiString& x) { return SameText(x, field, CP_ACP); }))
          it->second.push_back(field);
      }
    }
  };
  merge(RequiredFields);
  merge(Extra);
  AnsiString result;
  for (const auto& [name, fields] : entries) {
    if (!result.empty()) result += ";";
    result += name + ":";
    for (size_t i = 0; i < fields.size(); ++i) result += (i ? "," : "") + fields[i];
  }
  RequiredFields = result;
}

// ---- settings ----------------------------------------------------------------------------

bool TfrmBase::ReadUserSetting(const AnsiString& Section, const AnsiString& Name, bool Default) {
  try {
    Variant answer;
    // The stored settings are looked up per company, user, program and section.
    Broker->ServerCall("GetUserDefine",
                       VarArrayOf({Broker->FCompanyCode, Broker->FUserCode, Broker->FProgramCode, Section}), answer);
    const AnsiString text = VarToStr(answer);
    if (text.empty()) return Default;
    const AnsiString value = ReadXmlValue(text, "//" + Name, "", kNotSet);
    // kNotSet tells an absent value from an empty one. Only the text "True" reads as true; any
    // other stored value reads as false, and errors answer Default.
    return value == kNotSet ? Default : value == "True";
  } catch (const std::exception&) {
    return Default;
  }
}

TMT_Doc* TfrmBase::SettingsDocument() {
  // Fetched at most once per form; later calls reuse the cached document.
  if (FSettingsDocument) return FSettingsDocument.get();
  AnsiString text;
  try {
    if (DataModule && DataModule->AppServer.IsDispatch()) {
      // The document is read as code page 936: wide text becomes 936
      // whatever the workstation's code page, as the broker's message texts
      // do, so that a traditional-Chinese system garbles nothing.
      const Variant answer = DataModule->AppServer.Invoke("GetFormat", Broker->FCompanyCode, Broker->FProgramCode);
      text = answer.Type() == varOleStr ? WideToAnsi(answer.AsWideString(), 936) : VarToStr(answer);
    }
  } catch (const std::exception& e) {
    WriteAlertLog("BaseCF-GetFormat", e.what(), "D");
  }
  if (!text.empty()) {
    try {
      FSettingsDocument = std::make_unique<TMT_Doc>(text);
    } catch (const std::exception& e) {
      WriteAlertLog("BaseCF-GetFormat", e.what(), "D");
    }
  }
  // Any failure to fetch or parse leaves an empty document, so callers never get null.
  if (!FSettingsDocument) FSettingsDocument = std::make_unique<TMT_Doc>();
  FSettingsDocument->FConverter = QmConverter;
  return FSettingsDocument.get();
}

void TfrmBase::ApplySettingsDefaults(TDataSet* DataSet) {
#if VELMORA_OLDER_HOST
  (void)DataSet;
#else
  TdmBase* data = Data();
  if (!data || !DataSet) return;
  // The main dataset's defaults apply to the whole form; any other dataset's defaults apply to
  // each grid bound to it.
  if (DataSet == data->cdsMain) {
    SettingsDocument()->ApplyDefaultTexts(this);
    return;
  }
  for (int i = 0; i < ComponentCount(); ++i)
    if (auto* grid = dynamic_cast<TwwDBGrid*>(Components(i)); grid && grid->DataSet() == DataSet)
      SettingsDocument()->ApplyGridDefaultTexts(grid);
#endif
}

void TfrmBase::SaveGridLayouts() {
  if (!DataModule) return;
  // Layouts are keyed by user code and program code plus "C", the same key LoadGridLayouts reads
  // back, and only active datasets take part.
  for (TClientDataSet* d : DataModule->DataSets())
    if (d->Active()) SaveGridLayout(Broker->FUserCode, Broker->FProgramCode + "C", d, -1);
}

void TfrmBase::LoadGridLayouts() {
  if (!DataModule) return;
  for (TClientDataSet* d : DataModule->DataSets())
    if (d->Active()) LoadGridLayout(Broker->FUserCode, Broker->FProgramCode + "C", d, -1);
}

// ---- start-up ------------------------------------------------------------------------------

void TfrmBase::FormCreate(TObject* Sender) {
  TfrmRozudor::FormCreate(Sender);
  // Rights are applied once the base creation has run.
  ApplyRights();
}

void TfrmBase::InitFormState() {
  TfrmRozudor::InitFormState();
  LastSaveFailed = false;
}

void TfrmBase::InitDataModule() {
  TdmBase* data = Data();
  // Without a data module only the base initialisation runs.
  if (!data) {
    TfrmRozudor::InitDataModule();
    return;
  }
  TfrmRozudor::InitDataModule();
  data->ShowAuditColumns(false);
  for (TDataSource* source : data->DataSources()) RebindDataSource(source);
  data->PrepareData();
  // The first caption is shown, then AfterRecordChange derives the per-record rights and the
  // position panel.
  SetEditState(1);
  AfterRecordChange(data->cdsMain);
  // The last panel shows the server's address and port, such as "host - 211".
  SetStatusPanel(Status->Panels()->Count() - 1, data->MIDAS->Address() + " - " + IntToStr(data->MIDAS->Port()));
}

void TfrmBase::SetupForm() {
  TfrmRozudor::SetupForm();
  TdmBase* data = Data();
  if (!data) return;
  data->LoadNumberDisplaySettings();
  // Both input settings default to true when nothing is stored or the server call fails.
  FocusPageOne = ReadUserSetting("InputSettings001", "IsFocusPageOne", true);
  KeepOnAdd = ReadUserSetting("InputSettings002", "IsKeepOnAdd", true);
}

void TfrmBase::InitAfterShow() {
  TfrmRozudor::InitAfterShow();
  // Open mode 10 skips the form settings.
  if (FOpenMode != 10) ApplyFormSettings();
  try {
    LoadGridLayouts();
  } catch (const std::exception& e) {
    WriteAlertLog("BaseCF-GridLayouts", e.what(), "D");
  }
  MarkRequiredColumns();
  if (TdmBase* data = Data())
    for (const char* table : {"M11_TABLE", "D11_TABLE", "H11_TABLE", "F11_TABLE"})
      data->LoadNumberFieldDefs(data->ServerValue(table));
}

void TfrmBase::ApplyFormSettings() {
  TfrmRozudor::ApplyFormSettings();
  TMT_Doc* doc = SettingsDocument();
  doc->ApplyComponentSettings(this);
  AnsiString list;
  // Components marked Required='-1' in the settings document are added to cdsMain's required
  // fields.
  doc->ListMarkedIDs("Components/*[Required='-1']", list);
  if (!list.empty()) MergeRequiredFields("cdsMain:" + list);
}

void TfrmBase::FormClose(TObject* Sender, TCloseAction& Action) { TfrmRozudor::FormClose(Sender, Action); }

void TfrmBase::FormCloseQuery(TObject*, bool& CanClose) {
  if (FEditState == esBrowse) return;
  // A browsing form closes without a question. Otherwise 6 (Windows' IDYES) saves, 7 (IDNO)
  // cancels without asking again, and any other answer keeps the form open.
  const int answer = Ask("D", FEditState == esEdit ? "000002" : "000001", {}, 0);
  struct TAnswering {
    bool& Flag;
    ~TAnswering() { Flag = false; }
  } answering{FAnsweringCloseQuery};
  FAnsweringCloseQuery = true;
  if (answer == 6)
    CanClose = DoSave();
  else if (answer == 7)
    CanClose = DoCancel(false);
  else
    CanClose = false;
}

void TfrmBase::FormKeyDown(TObject* Sender, Word& Key, TShiftState Shift) {
  TfrmRozudor::FormKeyDown(Sender, Key, Shift);
  // Only Escape with no shift key pressed is handled, after the base handler, which may already
  // have cleared the key.
  if (Key != VK_ESCAPE || !KeyboardShift(Shift).Empty()) return;
  // The key is consumed. Escape leaves the form while browsing and asks to cancel otherwise.
  Key = 0;
  if (FEditState == esBrowse)
    DoExitCommand();
  else
    DoCancel(true);
}

bool TfrmBase::IsReadOnlyControl(TWinControl* Control) {
  if (!Control) return false;
  if (auto* edit = dynamic_cast<TDBEdit*>(Control)) return edit->ReadOnly();
  if (auto* grid = dynamic_cast<TwwDBGrid*>(Control)) return grid->ReadOnly();
  const TClassInfo* info = ClassInfoOf(Control);
  const TPropInfo* prop = info ? info->FindProp("ReadOnly") : nullptr;
  // Other controls are checked through a published ReadOnly property. Without one, or without a
  // getter, the control counts as writable.
  return prop && prop->GetOrd && prop->GetOrd(Control) != 0;
}

// A read-only control opens no window: the key is swallowed and the
// handling stops silently.
void TfrmBase::RefuseKeyOnReadOnly(Word& Key, TWinControl* Control) {
  if (!IsReadOnlyControl(Control)) return;
  Key = 0;
  Abort();
}

// The base handler runs first; for a read-only control the key is then cleared and Abort raised.
// F3 and F4 below follow the same pattern.
void TfrmBase::DoF2Key(Word& Key, TWinControl* Control) {
  TfrmRozudor::DoF2Key(Key, Control);
  RefuseKeyOnReadOnly(Key, Control);
}

void TfrmBase::DoF3Key(Word& Key, TWinControl* Control) {
  TfrmRozudor::DoF3Key(Key, Control);
  RefuseKeyOnReadOnly(Key, Control);
}

void TfrmBase::DoF4Key(Word& Key, TWinControl* Control) {
  TfrmRozudor::DoF4Key(Key, Control);
  RefuseKeyOnReadOnly(Key, Control);
}

void TfrmBase::DoF11Key(Word& Key, TWinControl* Control) {
  TfrmRozudor::DoF11Key(Key, Control);
  // F11 is always consumed after the base handler.
  Key = 0;
}

void TfrmBase::GetHelpTopic(const AnsiString& Prefix, AnsiString& Topic) {
  if (FEditState == esBrowse) {
    // While browsing the topic is the prefix plus "0000", so "ABC" gives "ABC0000".
    Topic = Prefix + "0000";
    return;
  }
  TfrmRozudor::GetHelpTopic(Prefix, Topic);
}

void TfrmBase::DateFieldDBComboDlgExit(TObject* Sender) {
  auto* editor = dynamic_cast<TDBEdit*>(static_cast<TObject*>(Sender));
  if (!editor) return;
  AnsiString text = editor->EditText();
  AnsiString plain;
  // Only the first character of FDateSeparator is removed: with "/" the text "  /  /  " leaves
  // only spaces, which trim to empty.
  for (char c : text)
    if (FDateSeparator.empty() || c != FDateSeparator[0]) plain += c;
  TField* field = editor->Field();
  // Acts only when the editor holds no digits, the field can be changed and the field still holds
  // a value.
  if (!Trim(plain).empty() || !field || !field->CanModify() || field->AsString().empty()) return;
  TdmBase* data = Data();
  // The field is cleared only when its edit mask is the data module's date mask; the dataset is
  // put into editing first if needed.
  if (!data || field->EditMask() != data->DateFieldEditMask()) return;
  if (!IsEditing(field->DataSet())) field->DataSet()->Edit();
  field->SetAsString("");
}
