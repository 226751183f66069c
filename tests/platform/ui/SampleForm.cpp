/*
 * Builds the sample form entirely in code. Menus, toolbar, status bar, footer buttons and a page
 * control of edits are created through Make and Item, owned by the form, and given their texts as
 * code page 936 bytes through Gb. Each handler appends a line to Log in the order it is called.
 * Several handlers also return an answer taken from the form's public fields (ConsumeKeys,
 * ReplaceChar, AllowClose, CloseAction, AllowPageChange), so a test sets those fields before
 * driving the form and then reads Log.
 */
#include "SampleForm.h"

#include <type_traits>

#include "platform/sys/MessageBoxes.h"

namespace {

// A 16×16 glyph: a filled square of color on an olive (transparent) ground.
void MakeGlyph(TBitmap& bitmap, TColor color) {
  // The ground is filled first and the 10-pixel-inset square is drawn on top, so only the border
  // band keeps the olive color.
  bitmap.SetSize(16, 16);
  bitmap.FillRect(0, 0, 16, 16, clOlive);
  bitmap.FillRect(3, 3, 13, 13, color);
}

// Make creates a component owned by owner and names it. The parent branch is discarded at compile
// time for types that are not controls, such as menus and image lists, so those types need no
// SetParent.
template <typename T>
T* Make(TComponent* owner, TWinControl* parent, const char* name) {
  auto* control = new T(owner);
  control->SetName(name);
  if constexpr (std::is_base_of_v<TControl, T>) {
    // A null parent leaves the control unparented.
    if (parent) control->SetParent(parent);
  }
  return control;
}

// Every item is owned by the form and routed to MenuClick, which logs the item's Name, so item
// names must be distinct for the log to tell items apart. The shortcut defaults to scNone.
TMenuItem* Item(TfrmSample* form, TMenuItem* parent, const char* name, const char* caption, TShortCut shortCut = scNone) {
  auto* item = new TMenuItem(form);
  item->SetName(name);
  item->SetCaption(Gb(caption));
  item->SetShortCut(shortCut);
  item->OnClick = MakeEvent<&TfrmSample::MenuClick>(form);
  parent->Add(item);
  return item;
}

}  // namespace

// Adds no published properties; the record only names the class and chains to TForm's.
const TClassInfo& TfrmSample::StaticClassInfo() {
  static const TClassInfo info = TPublish<TfrmSample>("TfrmSample", &TForm::StaticClassInfo());
  return info;
}

TfrmSample::TfrmSample(TComponent* owner) : TForm(owner) {
  SetName("frmSample");
  SetCaption(Gb("物料厂商"));
  SetBounds(100, 100, 520, 360);
  SetKeyPreview(true);
  Font()->SetName(Gb("宋体"));
  // A height of -13 corresponds to size 10, the same conversion checked in the font test.
  Font()->SetHeight(-13);
  Font()->SetCharset(GB2312_CHARSET);

  MainMenu = Make<TMainMenu>(this, nullptr, "MainMenu");
  mnFile = Item(this, MainMenu->Items(), "mnFile", "文件(&F)");
  miAdd = Item(this, mnFile, "miAdd", "新增(&A)", VK_F5);
  miEdit = Item(this, mnFile, "miEdit", "更改(&E)", VK_F7);
  miFind = Item(this, mnFile, "miFind", "查找(&S)", VK_F6);
  // miFind is disabled, miManager checked and miQuick hidden, giving tests one item in each of
  // these states.
  miFind->SetEnabled(false);
  miSave = Item(this, mnFile, "miSave", "保存(&V)", ShortCut('S', {ssCtrl}));
  // The "-" caption gives a separator named N1 that is kept in no field; like every other item, it
  // still gets the MenuClick handler.
  Item(this, mnFile, "N1", "-");
  miExit = Item(this, mnFile, "miExit", "退出(&X)");
  mnFunc = Item(this, MainMenu->Items(), "mnFunc", "功能(&U)");
  miManager = Item(this, mnFunc, "miManager", "管理字段(&M)", ShortCut('M', {ssCtrl}));
  miManager->SetChecked(true);
  miQuick = Item(this, mnFunc, "miQuick", "快速定位(&Q)", VK_F10);
  miQuick->SetVisible(false);
  SetMenu(MainMenu);

  ImageList1 = Make<TImageList>(this, nullptr, "ImageList1");
  // Glyphs are added in this order, so image indexes 0, 1 and 2 are green, blue and red, and these
  // are the indexes the toolbar buttons below use.
  for (TColor color : {clGreen, clBlue, clRed, clPurple}) {
    TBitmap glyph;
    MakeGlyph(glyph, color);
    ImageList1->AddMasked(&glyph, clDefault);
  }
  // The popup menu is created before btnQuery so it can be set as that button's dropdown.
  popQuery = Make<TPopupMenu>(this, nullptr, "popQuery");
  miQueryAll = Item(this, popQuery->Items(), "miQueryAll", "全部");

  ToolBar1 = Make<TToolBar>(this, this, "ToolBar1");
  ToolBar1->SetFlat(true);
  ToolBar1->SetAutoSize(true);
  ToolBar1->SetButtonWidth(25);
  ToolBar1->SetButtonHeight(25);
  ToolBar1->SetImages(ImageList1);
  ToolBar1->SetShowHint(true);
  btnAdd = Make<TToolButton>(this, ToolBar1, "btnAdd");
  btnAdd->SetHint(Gb("新增"));
  btnAdd->SetImageIndex(0);
  btnAdd->OnClick = MakeEvent<&TfrmSample::ButtonClick>(this);
  btnEdit = Make<TToolButton>(this, ToolBar1, "btnEdit");
  btnEdit->SetHint(Gb("更改"));
  btnEdit->SetImageIndex(1);
  btnEdit->OnClick = MakeEvent<&TfrmSample::ButtonClick>(this);
  ToolButton6 = Make<TToolButton>(this, ToolBar1, "ToolButton6");
  ToolButton6->SetStyle(tbsSeparator);
  btnQuery = Make<TToolButton>(this, ToolBar1, "btnQuery");
  btnQuery->SetHint(Gb("查找"));
  btnQuery->SetImageIndex(2);
  btnQuery->SetStyle(tbsDropDown);
  btnQuery->SetDropdownMenu(popQuery);

  Status = Make<TStatusBar>(this, this, "Status");
  // Five panels are created in order; an empty text goes through Gb unchanged as an empty string.
  for (auto [text, width] : {std::pair<const char*, int>{"最后", 40}, {"", 200}, {"全部", 50}, {"0/0", 50}, {"", 60}}) {
    TStatusPanel* panel = Status->Panels()->Add();
    panel->SetText(Gb(text));
    panel->SetWidth(width);
  }

  pnlFoot = Make<TPanel>(this, this, "pnlFoot");
  pnlFoot->SetHeight(36);
  pnlFoot->SetAlign(alBottom);
  pnlFoot->SetBevelOuter(bvNone);
  btnOK = Make<TBitBtn>(this, pnlFoot, "btnOK");
  btnOK->SetCaption(Gb("确定"));
  btnOK->SetKind(bkOK);
  btnOK->SetBounds(320, 5, 80, 25);
  {
    // The block limits the bitmap's lifetime to the SetGlyph call.
    TBitmap glyph;
    MakeGlyph(glyph, clGreen);
    btnOK->SetGlyph(&glyph);
  }
  btnOK->OnClick = MakeEvent<&TfrmSample::ButtonClick>(this);
  btnCancel = Make<TButton>(this, pnlFoot, "btnCancel");
  btnCancel->SetCaption(Gb("取消"));
  // Cancel and ModalResult are set, and the button also has the ButtonClick handler, so a press is
  // both logged and answered with mrCancel.
  btnCancel->SetCancel(true);
  btnCancel->SetModalResult(mrCancel);
  btnCancel->SetBounds(410, 5, 80, 25);
  btnCancel->OnClick = MakeEvent<&TfrmSample::ButtonClick>(this);
  SpeedButton1 = Make<TSpeedButton>(this, pnlFoot, "SpeedButton1");
  SpeedButton1->SetBounds(8, 6, 23, 22);
  {
    TBitmap glyph;
    MakeGlyph(glyph, clRed);
    SpeedButton1->SetGlyph(&glyph);
  }

  pgHead = Make<TPageControl>(this, this, "pgHead");
  pgHead->SetAlign(alClient);
  pgHead->SetTabWidth(80);
  pgHead->SetTabHeight(20);
  // OnChanging can veto a page switch through AllowPageChange; OnChange logs the name of the page
  // that became active.
  pgHead->OnChanging = MakeEvent<&TfrmSample::PageChanging>(this);
  pgHead->OnChange = MakeEvent<&TfrmSample::PageChange>(this);
  tbsHead1 = Make<TTabSheet>(this, pgHead, "tbsHead1");
  tbsHead1->SetCaption(Gb("基本"));
  tbsHead2 = Make<TTabSheet>(this, pgHead, "tbsHead2");
  tbsHead2->SetCaption(Gb("其他"));
  tbsBrowse = Make<TTabSheet>(this, pgHead, "tbsBrowse");
  tbsBrowse->SetCaption(Gb("料件"));

  lblName = Make<TLabel>(this, tbsHead1, "lblName");
  lblName->SetCaption(Gb("品名"));
  lblName->SetBounds(12, 16, 0, 0);
  edName = Make<TEdit>(this, tbsHead1, "edName");
  edName->SetBounds(80, 12, 150, 22);
  edName->SetText(Gb("物料"));
  // Only edName has its own key handlers; edMaker has none, so its keys are logged only by the
  // form's handlers.
  edName->OnKeyDown = MakeEvent<&TfrmSample::EditKeyDown>(this);
  edName->OnKeyPress = MakeEvent<&TfrmSample::EditKeyPress>(this);
  lblMaker = Make<TLabel>(this, tbsHead1, "lblMaker");
  lblMaker->SetCaption(Gb("厂商"));
  lblMaker->SetBounds(12, 48, 0, 0);
  edMaker = Make<TEdit>(this, tbsHead1, "edMaker");
  edMaker->SetBounds(80, 44, 150, 22);
  edMaker->SetText(Gb("制造商"));
  cboKind = Make<TComboBox>(this, tbsHead1, "cboKind");
  cboKind->SetBounds(80, 76, 150, 22);
  cboKind->Items()->Add(Gb("主要"));
  cboKind->Items()->Add(Gb("其他"));
  cboKind->SetItemIndex(0);
  chkValid = Make<TCheckBox>(this, tbsHead1, "chkValid");
  chkValid->SetCaption(Gb("有效"));
  chkValid->SetBounds(250, 12, 80, 20);
  chkValid->SetChecked(true);
  rgState = Make<TRadioGroup>(this, tbsHead1, "rgState");
  rgState->SetCaption(Gb("版本"));
  rgState->SetBounds(250, 40, 230, 60);
  rgState->SetColumns(3);
  rgState->Items()->Add(Gb("核准"));
  rgState->Items()->Add(Gb("生效"));
  rgState->Items()->Add(Gb("失效"));
  rgState->SetItemIndex(1);
  Memo1 = Make<TMemo>(this, tbsHead2, "Memo1");
  Memo1->SetBounds(8, 8, 300, 80);
  Memo1->Lines()->Add(Gb("其他"));

  // The form's own events are assigned last, after every child exists.
  OnCreate = MakeEvent<&TfrmSample::FormCreate>(this);
  OnDestroy = MakeEvent<&TfrmSample::FormDestroy>(this);
  OnShow = MakeEvent<&TfrmSample::FormShow>(this);
  OnHide = MakeEvent<&TfrmSample::FormHide>(this);
  OnKeyDown = MakeEvent<&TfrmSample::FormKeyDown>(this);
  OnKeyPress = MakeEvent<&TfrmSample::FormKeyPress>(this);
  OnKeyUp = MakeEvent<&TfrmSample::FormKeyUp>(this);
  OnCloseQuery = MakeEvent<&TfrmSample::FormCloseQuery>(this);
  OnClose = MakeEvent<&TfrmSample::FormClose>(this);
  // Both user messages go to WMLookup, which tells them apart only by logging the message number.
  SetMessageHandler(WM_USER + 10, MakeEvent<&TfrmSample::WMLookup>(this));
  SetMessageHandler(WM_USER + 11, MakeEvent<&TfrmSample::WMLookup>(this));
  // Records whether the constructor ran while the form was loading.
  Log.push_back(Loading() ? "built while loading" : "built");
}

void TfrmSample::FormCreate(TObject*) { Log.push_back(Loading() ? "create while loading" : "create"); }

// Besides the form's own count, it bumps an external counter and copies the log line out through
// DestroyNote. Those pointers let a test see the result after the form and its Log are gone.
void TfrmSample::FormDestroy(TObject*) {
  ++DestroyCount;
  if (DestroyCounter) ++*DestroyCounter;
  // Everything the form owns is still there.
  Log.push_back("destroy with " + std::to_string(ComponentCount()) + " components");
  if (DestroyNote) *DestroyNote = Log.back();
}

void TfrmSample::FormShow(TObject*) { Log.push_back("show"); }
void TfrmSample::FormHide(TObject*) { Log.push_back("hide"); }

void TfrmSample::FormKeyDown(TObject*, Word& key, TShiftState shift) {
  Log.push_back("form down " + std::to_string(key) + (shift.Contains(ssCtrl) ? " ctrl" : ""));
  for (Word consumed : ConsumeKeys) {
    // Each key listed in ConsumeKeys is set to 0 in place; listing a key twice has no further
    // effect.
    if (consumed == key) key = 0;
  }
}

void TfrmSample::FormKeyPress(TObject*, char& key) {
  // A carriage return is logged as "CR" so the log line stays printable.
  Log.push_back(std::string("form press ") + (key == '\r' ? std::string("CR") : std::string(1, key)));
  // A ReplaceChar of 0 turns replacement off, because the test first requires ReplaceChar to be
  // nonzero.
  if (ReplaceChar && key == ReplaceChar) key = ReplaceWith;
}

void TfrmSample::FormKeyUp(TObject*, Word& key, TShiftState) { Log.push_back("form up " + std::to_string(key)); }

void TfrmSample::FormCloseQuery(TObject*, bool& canClose) {
  Log.push_back("close query");
  canClose = AllowClose;
}

void TfrmSample::FormClose(TObject*, TCloseAction& action) {
  Log.push_back("close");
  action = CloseAction;
}

void TfrmSample::EditKeyDown(TObject* sender, Word& key, TShiftState) {
  // The sender is cast to TComponent to read its Name, so only components may send this event.
  Log.push_back(static_cast<TComponent*>(sender)->Name() + " down " + std::to_string(key));
}

void TfrmSample::EditKeyPress(TObject* sender, char& key) {
  Log.push_back(static_cast<TComponent*>(sender)->Name() + " press " +
                (key == '\r' ? std::string("CR") : std::string(1, key)));
}

void TfrmSample::MenuClick(TObject* sender) { Log.push_back("menu " + static_cast<TComponent*>(sender)->Name()); }
void TfrmSample::ButtonClick(TObject* sender) { Log.push_back("button " + static_cast<TComponent*>(sender)->Name()); }

void TfrmSample::PageChanging(TObject*, bool& allow) {
  Log.push_back("changing");
  allow = AllowPageChange;
}

// Reads the active page's name, so there must be an active page whenever OnChange fires.
void TfrmSample::PageChange(TObject*) { Log.push_back("change to " + pgHead->ActivePage()->Name()); }

void TfrmSample::WMLookup(TMessage& message) {
  Log.push_back("message " + std::to_string(message.Msg) + " " + std::to_string(message.WParam));
  // The answer is twice WParam; for example, WParam 4 gives Result 8.
  message.Result = message.WParam * 2;
}
