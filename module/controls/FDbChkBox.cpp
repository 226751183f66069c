/*
 * Binds a bit-painted check box to one dataset field through a control data link. The link calls
 * DataChange when the record or the dataset's active state changes, and calls UpdateData when the
 * change is written. DataChange maps the field to a box state through StateOfField, and UpdateData
 * maps the state back. Editing starts only when Toggle, a space or a backspace gets the dataset
 * into edit, and DoExit asks the link to write.
 */
#include "module/controls/FDbChkBox.h"

namespace {

// Whether text equals one of the ";"-separated entries, ignoring case.
bool InList(const AnsiString& list, const AnsiString& text) {
  // Walks the list entry by entry; e.g. list "Y;1" with text "1" fails on "Y", moves start past
  // the ";" and then matches the rest, "1".
  size_t start = 0;
  while (true) {
    size_t end = list.find(';', start);
    if (SameText(list.substr(start, end == AnsiString::npos ? AnsiString::npos : end - start), text)) return true;
    if (end == AnsiString::npos) return false;
    start = end + 1;
  }
}

// With no ";" find gives npos, so the whole list is the first entry.
AnsiString FirstEntry(const AnsiString& list) { return list.substr(0, list.find(';')); }

}  // namespace

const TClassInfo& TFDbCheckBox::StaticClassInfo() {
  using C = TFDbCheckBox;
  static const TClassInfo info = TPublish<C>("TFDbCheckBox", &TBitCheckBox::StaticClassInfo())
      .Boolean("AutoCaption", &C::AutoCaption, &C::SetAutoCaption)
      .Text("DataField", &C::DataField, &C::SetDataField)
      .Object<TDataSource>("DataSource", "TDataSource", &C::DataSource, &C::SetDataSource)
      .Boolean("ReadOnly", &C::ReadOnly, &C::SetReadOnly)
      .Text("ValueChecked", &C::ValueChecked, &C::SetValueChecked)
      .Text("ValueUnchecked", &C::ValueUnchecked, &C::SetValueUnchecked);
  return info;
}

TFDbCheckBox::TFDbCheckBox(TComponent* owner) : TBitCheckBox(owner) {
  FDataLink.Control = this;
  FDataLink.OnDataChange = MakeEvent<&TFDbCheckBox::DataChange>(this);
  // Opening or closing the dataset recomputes the state as well.
  FDataLink.OnActiveChange = MakeEvent<&TFDbCheckBox::DataChange>(this);
  FDataLink.OnUpdateData = MakeEvent<&TFDbCheckBox::UpdateData>(this);
}

TFDbCheckBox::~TFDbCheckBox() {
  // The callbacks are cleared before the source is detached, so detaching cannot call DataChange
  // on an object being destroyed.
  FDataLink.OnDataChange.Clear();
  FDataLink.OnActiveChange.Clear();
  FDataLink.SetDataSource(nullptr);
}

void TFDbCheckBox::SetDataSource(TDataSource* source) {
  FDataLink.SetDataSource(source);
  DataChange(this);
}

void TFDbCheckBox::SetDataField(const AnsiString& name) {
  FDataLink.SetFieldName(name);
  DataChange(this);
}

void TFDbCheckBox::SetValueChecked(const AnsiString& value) {
  FValueChecked = value;
  DataChange(this);
}

void TFDbCheckBox::SetValueUnchecked(const AnsiString& value) {
  FValueUnchecked = value;
  DataChange(this);
}

void TFDbCheckBox::SetAutoCaption(bool value) {
  FAutoCaption = value;
  TakeCaption();
}

void TFDbCheckBox::TakeCaption() {
  if (FAutoCaption && Field()) SetCaption(Field()->DisplayLabel());
}

TCheckBoxState TFDbCheckBox::StateOfField() const {
  TField* field = Field();
  if (!field || field->IsNull()) return cbUnchecked;
  if (field->DataType() == ftBoolean) return field->AsBoolean() ? cbChecked : cbUnchecked;
  AnsiString text = field->Text();
  // The checked list is tried first, so a text found in both lists shows checked.
  if (InList(FValueChecked, text)) return cbChecked;
  if (InList(FValueUnchecked, text)) return cbUnchecked;
  return cbGrayed;
}

void TFDbCheckBox::DataChange(TObject*) { SetState(StateOfField()); }

void TFDbCheckBox::UpdateData(TObject*) {
  TField* field = Field();
  if (!field) return;
  if (State() == cbGrayed) {
    // A grayed box writes null, which StateOfField reads back as unchecked.
    field->Clear();
  } else if (field->DataType() == ftBoolean) {
    field->SetAsBoolean(State() == cbChecked);
  } else {
    field->SetText(FirstEntry(State() == cbChecked ? FValueChecked : FValueUnchecked));
  }
}

void TFDbCheckBox::Toggle() {
  // When the dataset cannot go into edit, the box keeps its state.
  if (!FDataLink.Edit()) return;
  TBitCheckBox::Toggle();
  FDataLink.Modified();
}

void TFDbCheckBox::KeyDown(Word& key, TShiftState shift) {
  TBitCheckBox::KeyDown(key, shift);
  if (key == VK_ESCAPE) {
    FDataLink.Reset();
    // Zeroing the key keeps the Escape from being handled any further.
    key = 0;
  }
}

void TFDbCheckBox::KeyPress(char& key) {
  if (key == ' ' || key == '\b') FDataLink.Edit();
  TBitCheckBox::KeyPress(key);
}

void TFDbCheckBox::DoExit() {
  FDataLink.WriteOnExit();
  TBitCheckBox::DoExit();
}
