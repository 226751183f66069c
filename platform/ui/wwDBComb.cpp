/*
 * Binds a combo box to a data field through a data link, and adds a data-bound edit with an
 * ellipsis button. With MapList on, each item reads "shown text, tab, stored value"; otherwise an
 * item is both. Item changes rebuild the visible list and re-read the field, field changes select
 * the matching item through SetValue, and user changes put the link into edit, mark it modified
 * and are written back by UpdateData from Value. FShowing is raised around each programmatic
 * update so Change ignores it. The dialog edit fires OnCustomDlg from its button or from
 * Ctrl+Enter.
 */
#include "platform/ui/wwDBComb.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>

#include "platform/ui/QtBridge.h"

// ---- TwwDBComboBox -------------------------------------------------------------------------

const TClassInfo& TwwDBComboBox::StaticClassInfo() {
  static const TClassInfo info = TPublish<TwwDBComboBox>("TwwDBComboBox", &TComboBox::StaticClassInfo())
      .Text("DataField", &TwwDBComboBox::DataField, &TwwDBComboBox::SetDataField)
      .Object<TDataSource>("DataSource", "TDataSource", &TwwDBComboBox::DataSource, &TwwDBComboBox::SetDataSource)
      .Object<TStrings>("Items", "TStrings", &TwwDBComboBox::Items, &TwwDBComboBox::SetItems)
      .Boolean("MapList", &TwwDBComboBox::MapList, &TwwDBComboBox::SetMapList)
      .Boolean("ReadOnly", &TwwDBComboBox::ReadOnly, &TwwDBComboBox::SetReadOnly);
  return info;
}

TwwDBComboBox::TwwDBComboBox(TComponent* owner)
    : TComboBox(owner), FItems(std::make_unique<TStringList>()) {
  // Every change to the item list, from any caller, rebuilds the visible list so it never drifts
  // from FItems.
  FItems->FChangeHook = [this] { ItemsChanged(); };
  FDataLink.Control = this;
  FDataLink.OnDataChange = MakeEvent<&TwwDBComboBox::DataChange>(this);
  // Activating or deactivating the link re-reads the value the same way a data change does.
  FDataLink.OnActiveChange = MakeEvent<&TwwDBComboBox::DataChange>(this);
  FDataLink.OnUpdateData = MakeEvent<&TwwDBComboBox::UpdateData>(this);
  FDataLink.OnFocusControl = MakeEvent<&TwwDBComboBox::FocusFromLink>(this);
}

TwwDBComboBox::~TwwDBComboBox() {
  // Hooks are cleared before the data source is detached, so nothing that detaching sets off can
  // reach this control's handlers.
  FItems->FChangeHook = nullptr;
  FDataLink.OnDataChange.Clear();
  FDataLink.OnActiveChange.Clear();
  FDataLink.SetDataSource(nullptr);
}

AnsiString TwwDBComboBox::DisplayValue(int index) const {
  if (index < 0 || index >= FItems->Count()) return AnsiString();
  const AnsiString& item = FItems->Strings(index);
  // With MapList, "Red\tR" shows "Red"; an item without a tab gives substr(0, npos), the whole
  // item.
  return FMapList ? item.substr(0, item.find('\t')) : item;
}

AnsiString TwwDBComboBox::StoredValue(int index) const {
  if (index < 0 || index >= FItems->Count()) return AnsiString();
  const AnsiString& item = FItems->Strings(index);
  size_t tab = item.find('\t');
  // "Red\tR" stores "R"; without MapList or without a tab, the stored value is the shown text.
  return FMapList && tab != AnsiString::npos ? item.substr(tab + 1) : DisplayValue(index);
}

AnsiString TwwDBComboBox::DisplayOf(const AnsiString& stored) const {
  for (int i = 0; i < FItems->Count(); ++i)
    if (StoredValue(i) == stored) return DisplayValue(i);
  // A value that no item stores is shown as it is.
  return stored;
}

void TwwDBComboBox::ItemsChanged() {
  std::vector<AnsiString> shown;
  shown.reserve(static_cast<size_t>(FItems->Count()));
  for (int i = 0; i < FItems->Count(); ++i) shown.push_back(DisplayValue(i));
  // The guard keeps Assign's change notifications out of Change's edit path; DataChange then
  // reselects the field's value against the new list.
  FShowing = true;
  TComboBox::Items()->Assign(shown);
  FShowing = false;
  DataChange(this);
}

void TwwDBComboBox::SetMapList(bool value) {
  FMapList = value;
  ItemsChanged();
}

void TwwDBComboBox::SetReadOnly(bool value) {
  FDataLink.SetReadOnly(value);
  DataChange(this);
}

AnsiString TwwDBComboBox::Value() const {
  int index = ItemIndex();
  AnsiString text = Text();
  // The selected item counts only while the text still equals its display; otherwise a typed text
  // is matched case-sensitively, and an unmatched text is returned raw.
  if (index >= 0 && DisplayValue(index) == text) return StoredValue(index);
  // A typed text that names an item stands for that item's value.
  for (int i = 0; i < FItems->Count(); ++i) {
    if (DisplayValue(i) == text) return StoredValue(i);
  }
  return text;
}

void TwwDBComboBox::SetValue(const AnsiString& value) {
  int found = -1;
  // Exact matches are tried before case-insensitive ones, so with items "a" and "A" the value "A"
  // selects the second.
  for (int i = 0; i < FItems->Count() && found < 0; ++i) {
    if (StoredValue(i) == value) found = i;
  }
  for (int i = 0; i < FItems->Count() && found < 0; ++i) {
    if (SameText(StoredValue(i), value)) found = i;
  }
  FShowing = true;
  if (found >= 0) {
    SetItemIndex(found);
    // A drop-down list shows only items, so its text follows the index; other styles get the text
    // set explicitly, the raw value when nothing matches.
    if (Style() != csDropDownList) SetText(DisplayValue(found));
  } else {
    SetItemIndex(-1);
    if (Style() != csDropDownList) SetText(value);
  }
  FShowing = false;
}

void TwwDBComboBox::DataChange(TObject*) {
  // With no widget nothing is shown; with no field the value is empty, clearing the selection.
  if (!Widget()) return;
  TField* field = Field();
  SetValue(field ? field->Text() : AnsiString());
}

void TwwDBComboBox::UpdateData(TObject*) {
  if (TField* field = Field()) field->SetText(Value());
}

bool TwwDBComboBox::FocusFromLink(TObject*) {
  if (!CanFocus()) return false;
  SetFocus();
  return true;
}

void TwwDBComboBox::Change() {
  if (FShowing) return;
  if (Field()) {
    int index = ItemIndex();
    AnsiString text = Text();
    // When the link will not enter edit, the field's value is shown again, undoing the user's
    // choice.
    if (!FDataLink.Edit()) {
      DataChange(this);
      return;
    }
    // Going into edit re-reads the record; the user's choice stays.
    FShowing = true;
    SetItemIndex(index);
    if (Style() != csDropDownList) SetText(text);
    FShowing = false;
    FDataLink.Modified();
  }
  TComboBox::Change();
}

void TwwDBComboBox::DoExit() {
  FDataLink.WriteOnExit();
  TComboBox::DoExit();
}

void TwwDBComboBox::KeyDown(Word& key, TShiftState shift) {
  TComboBox::KeyDown(key, shift);
  // Escape is checked after the base handler; a pending modification is discarded and the key
  // zeroed so it goes no further.
  if (key == VK_ESCAPE && FDataLink.IsModified()) {
    FDataLink.Reset();
    key = 0;
  }
}

// ---- TwwDBComboDlg -------------------------------------------------------------------------

const TClassInfo& TwwDBComboDlg::StaticClassInfo() {
  static const TClassInfo info = TPublish<TwwDBComboDlg>("TwwDBComboDlg", &TDBEdit::StaticClassInfo())
      .Boolean("ShowButton", &TwwDBComboDlg::ShowButton, &TwwDBComboDlg::SetShowButton)
      .Event("OnCustomDlg", &TwwDBComboDlg::OnCustomDlg, "TNotifyEvent");
  return info;
}

namespace {

// The ellipsis the button shows.
QIcon EllipsisIcon() {
  // A 16×16 transparent pixmap with three 2×2 black dots at x 3, 7 and 11 on row 10.
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  for (int x : {3, 7, 11}) painter.fillRect(x, 10, 2, 2, Qt::black);
  return QIcon(pixmap);
}

}  // namespace

TwwDBComboDlg::TwwDBComboDlg(TComponent* owner) : TDBEdit(owner) {
  auto* edit = static_cast<QLineEdit*>(Widget());
  FButton = edit->addAction(EllipsisIcon(), QLineEdit::TrailingPosition);
  QObject::connect(FButton, &QAction::triggered, [this] { DispatchBoundary([this] { ButtonClick(); }); });
}

void TwwDBComboDlg::SetShowButton(bool value) {
  FShowButton = value;
  FButton->setVisible(value);
}

void TwwDBComboDlg::ButtonClick() {
  if (OnCustomDlg) OnCustomDlg(this);
}

void TwwDBComboDlg::KeyDown(Word& key, TShiftState shift) {
  TDBEdit::KeyDown(key, shift);
  // Only Ctrl alone counts, and only while the button is shown; the key is zeroed so the edit does
  // not also handle Enter.
  if (key == VK_RETURN && KeyboardShift(shift) == TShiftState{ssCtrl} && FShowButton) {
    key = 0;
    ButtonClick();
  }
}
