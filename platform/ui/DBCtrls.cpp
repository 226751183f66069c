#include "platform/ui/DBCtrls.h"

#include <QEvent>
#include <QLineEdit>

#include "platform/ui/Forms.h"
#include "platform/ui/QtBridge.h"

void TControlDataLink::WriteOnExit() {
  // A refused text stays in the control for the user to mend; Esc is what
  // gives the field's text back.
  UpdateRecord();
}

AnsiString QtInputMask(const AnsiString& editMask) {
  if (editMask.empty()) return AnsiString();
  // Only the first section is the mask; the others say whether literals are
  // saved (they always are here) and which character marks a blank.
  AnsiString mask = editMask.substr(0, editMask.find(';'));
  AnsiString out;
  for (size_t i = 0; i < mask.size(); ++i) {
    char c = mask[i];
    switch (c) {
      case '\\':
        if (i + 1 < mask.size()) {
          out += '\\';
          out += mask[++i];
        }
        break;
      case '!': break;  // leading blanks trimmed: no Qt equivalent, harmless to drop
      case '0': out += '9'; break;
      case '9': out += '0'; break;
      case '#': out += '#'; break;
      case 'L': out += 'A'; break;
      case 'l': out += 'a'; break;
      case 'A': out += 'N'; break;
      case 'a': out += 'n'; break;
      case 'C': out += 'X'; break;
      case 'c': out += 'x'; break;
      case '>': out += '>'; break;
      case '<':
        if (i + 1 < mask.size() && mask[i + 1] == '>') {
          out += '!';
          ++i;
        } else {
          out += '<';
        }
        break;
      default:
        // Every other character is a literal; those Qt reads as mask
        // characters are escaped.
        if (std::string_view("AaNnXx90Dd#HhBb><!{}[]").find(c) != std::string_view::npos) out += '\\';
        out += c;
        break;
    }
  }
  return out + "; ";
}

// ---- TDBEdit -------------------------------------------------------------------------------

const TClassInfo& TDBEdit::StaticClassInfo() {
  static const TClassInfo info = TPublish<TDBEdit>("TDBEdit", &TEdit::StaticClassInfo())
      .Text("DataField", &TDBEdit::DataField, &TDBEdit::SetDataField)
      .Object<TDataSource>("DataSource", "TDataSource", &TDBEdit::DataSource, &TDBEdit::SetDataSource)
      .Boolean("ReadOnly", &TDBEdit::ReadOnly, &TDBEdit::SetReadOnly);
  return info;
}

// Shows an edit's put-off text when its widget becomes visible.
class TShowWatcher : public QObject {
 public:
  TShowWatcher(TDBEdit* edit, QObject* parent) : QObject(parent), FEdit(edit) {}
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Show && FEdit->FTextStale) FEdit->EnsureTextCurrent();
    return false;
  }

 private:
  TDBEdit* FEdit;
};

TDBEdit::TDBEdit(TComponent* owner) : TEdit(owner) {
  Widget()->installEventFilter(new TShowWatcher(this, Widget()));
  FDataLink.Control = this;
  FDataLink.OnDataChange = MakeEvent<&TDBEdit::DataChange>(this);
  FDataLink.OnUpdateData = MakeEvent<&TDBEdit::UpdateData>(this);
  FDataLink.OnEditingChange = MakeEvent<&TDBEdit::EditingChange>(this);
  FDataLink.OnActiveChange = MakeEvent<&TDBEdit::DataChange>(this);
  FDataLink.OnFocusControl = MakeEvent<&TDBEdit::FocusFromLink>(this);
  QObject::connect(static_cast<QLineEdit*>(Widget()), &QLineEdit::textEdited, [this] {
    if (!FShowing) DispatchBoundary([this] { UserEdited(); });
  });
}

TDBEdit::~TDBEdit() {
  FDataLink.OnDataChange.Clear();
  FDataLink.OnActiveChange.Clear();
  FDataLink.SetDataSource(nullptr);
}

void TDBEdit::SetReadOnly(bool value) {
  FReadOnly = value;
  FDataLink.SetReadOnly(value);
  DataChange(this);
}

AnsiString TDBEdit::EditText() const {
  EnsureTextCurrent();
  auto* edit = static_cast<QLineEdit*>(Widget());
  if (edit->inputMask().isEmpty()) return Text();
  return AnsiText(edit->displayText());
}

void TDBEdit::ApplyFieldText(bool editing) {
  auto* edit = static_cast<QLineEdit*>(Widget());
  TField* field = Field();
  FTextStale = false;
  FShowing = true;
  AnsiString mask = editing && field ? QtInputMask(field->EditMask()) : AnsiString();
  edit->setInputMask(QtText(mask));
  if (field) {
    // The stored size bounds what is typed only where the text is the stored
    // value itself: a field with text handlers (a date shown with
    // separators) has texts of their own length.
    const bool storedText = (field->DataType() == ftString || field->DataType() == ftWideString) &&
                            !field->OnGetText && !field->OnSetText;
    SetMaxLength(storedText ? field->Size() : 0);
    SetText(editing ? field->Text() : field->DisplayText());
  } else {
    SetText(AnsiString());
  }
  edit->setReadOnly(FReadOnly || !FDataLink.CanModify());
  SetModified(false);
  FShowing = false;
}

void TDBEdit::DataChange(TObject*) {
  if (!Widget()) return;
  if (!Widget()->isVisible() && !HasInput()) {
    FTextStale = true;
    return;
  }
  ApplyFieldText(HasInput());
}

void TDBEdit::EnsureTextCurrent() const {
  if (FTextStale) const_cast<TDBEdit*>(this)->ApplyFieldText(HasInput());
}

bool TDBEdit::HasInput() const {
  if (Focused()) return true;
  // A box in front (a refusal, a lookup) does not end the typing here.
  TForm* form = GetParentForm(const_cast<TDBEdit*>(this));
  return form && form->ActiveControl() == this && Widget()->isVisible();
}

void TDBEdit::EditingChange(TObject*) {
  auto* edit = static_cast<QLineEdit*>(Widget());
  edit->setReadOnly(FReadOnly || !FDataLink.CanModify());
}

void TDBEdit::UpdateData(TObject*) {
  TField* field = Field();
  if (field) field->SetText(EditText());
}

bool TDBEdit::FocusFromLink(TObject*) {
  if (!CanFocus()) return false;
  SetFocus();
  return true;
}

void TDBEdit::UserEdited() {
  if (!Field()) return;
  // The dataset goes into edit with the first change; the typed text stays
  // as the user left it even when the edit started by re-reading the field.
  AnsiString typed = EditText();
  bool wasModified = FDataLink.IsModified();
  if (!FDataLink.Edit()) {
    DataChange(this);
    return;
  }
  if (!wasModified && EditText() != typed) {
    FShowing = true;
    SetText(typed);
    FShowing = false;
  }
  FDataLink.Modified();
}

void TDBEdit::DoEnter() {
  ApplyFieldText(true);
  TEdit::DoEnter();
}

void TDBEdit::DoExit() {
  FDataLink.WriteOnExit();
  ApplyFieldText(false);
  TEdit::DoExit();
}

void TDBEdit::KeyDown(Word& key, TShiftState shift) {
  TEdit::KeyDown(key, shift);
  if (key == VK_ESCAPE && FDataLink.IsModified()) {
    FDataLink.Reset();
    SelectAll();
    key = 0;
  }
}

void TDBEdit::KeyPress(char& key) {
  TEdit::KeyPress(key);
  // A typed character into a field that cannot change is refused here, so
  // the text never shows what the field will not take.
  if (key >= 32 && Field() && !FDataLink.CanModify()) key = 0;
}

// ---- TDBRadioGroup -------------------------------------------------------------------------

const TClassInfo& TDBRadioGroup::StaticClassInfo() {
  static const TClassInfo info = TPublish<TDBRadioGroup>("TDBRadioGroup", &TRadioGroup::StaticClassInfo())
      .Text("DataField", &TDBRadioGroup::DataField, &TDBRadioGroup::SetDataField)
      .Object<TDataSource>("DataSource", "TDataSource", &TDBRadioGroup::DataSource, &TDBRadioGroup::SetDataSource)
      .Boolean("ReadOnly", &TDBRadioGroup::ReadOnly, &TDBRadioGroup::SetReadOnly)
      .Object<TStrings>("Values", "TStrings", &TDBRadioGroup::Values, &TDBRadioGroup::SetValues);
  return info;
}

TDBRadioGroup::TDBRadioGroup(TComponent* owner)
    : TRadioGroup(owner), FValues(std::make_unique<TStringList>()) {
  FDataLink.Control = this;
  FDataLink.OnDataChange = MakeEvent<&TDBRadioGroup::DataChange>(this);
  FDataLink.OnActiveChange = MakeEvent<&TDBRadioGroup::DataChange>(this);
  FDataLink.OnUpdateData = MakeEvent<&TDBRadioGroup::UpdateData>(this);
  FValues->FChangeHook = [this] { DataChange(this); };
}

TDBRadioGroup::~TDBRadioGroup() {
  FValues->FChangeHook = nullptr;
  FDataLink.OnDataChange.Clear();
  FDataLink.OnActiveChange.Clear();
  FDataLink.SetDataSource(nullptr);
}

AnsiString TDBRadioGroup::ItemValue(int index) const {
  if (index < 0) return AnsiString();
  if (index < FValues->Count()) return FValues->Strings(index);
  return index < Items()->Count() ? Items()->Strings(index) : AnsiString();
}

AnsiString TDBRadioGroup::Value() const { return ItemValue(ItemIndex()); }

void TDBRadioGroup::DataChange(TObject*) {
  TField* field = Field();
  int index = -1;
  if (field) {
    AnsiString text = field->Text();
    for (int i = 0; i < Items()->Count(); ++i) {
      if (SameText(ItemValue(i), text)) {
        index = i;
        break;
      }
    }
  }
  FShowing = true;
  SetItemIndex(index);
  FShowing = false;
}

void TDBRadioGroup::UpdateData(TObject*) {
  if (TField* field = Field()) field->SetText(Value());
}

void TDBRadioGroup::Click() {
  if (!FShowing && Field()) {
    if (!FDataLink.Edit()) {
      DataChange(this);
      return;
    }
    FDataLink.Modified();
    FDataLink.WriteOnExit();
  }
  TRadioGroup::Click();
}
