// Data-aware controls: an edit and a radio group bound to one field of a
// dataset through a data source, and the link they share.
//
// A bound control shows the field's display text while the user is
// elsewhere and its edit text (through the field's edit mask, literals
// kept) while it has the focus. The user's change puts the dataset into
// edit when the link may; the change is written to the field when the
// control is left. A refused write (the field's validation raises) shows
// the field's value again, keeps the focus in the control and lets the
// error go on to be shown.
#pragma once

#include "platform/data/DataSource.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/StdCtrls.h"

// The field link of one data-aware control: binding by source and field
// name, and the write on leaving.
class TControlDataLink : public TFieldDataLink {
 public:
  // Writes a pending change into the field. When that raises, the control
  // shows the field's value again (Reset) and the error propagates.
  void WriteOnExit();
};

// A field's edit mask ("!99/99/0000;1;_") as a Qt input mask whose blanks
// are spaces, so that the shown text keeps its literals; empty for none.
AnsiString QtInputMask(const AnsiString& editMask);

class TDBEdit : public TEdit {
  VEL_PUBLISHED
 public:
  explicit TDBEdit(TComponent* owner);
  ~TDBEdit() override;

  TDataSource* DataSource() const { return FDataLink.DataSource(); }
  void SetDataSource(TDataSource* source) { FDataLink.SetDataSource(source); }
  const AnsiString& DataField() const { return FDataLink.FieldName(); }
  void SetDataField(const AnsiString& name) { FDataLink.SetFieldName(name); }
  // The bound field, or null (no source, closed dataset, unknown name).
  TField* Field() const { return FDataLink.Field(); }
  // Read-only either way: the control's own flag or a field that cannot be
  // modified.
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value);
  // The text as the field would receive it: while a mask is in force its
  // literals are kept and unfilled places are blanks.
  AnsiString EditText() const;
  TControlDataLink& DataLink() { return FDataLink; }

  void DoEnter() override;
  void DoExit() override;
  void KeyDown(Word& key, TShiftState shift) override;
  void KeyPress(char& key) override;

 protected:
  // Shows the field: edit text with the mask while focused, display text
  // otherwise.
  virtual void DataChange(TObject* sender);
  void UpdateData(TObject* sender);
  void EditingChange(TObject* sender);
  bool FocusFromLink(TObject* sender);
  void UserEdited();
  void EnsureTextCurrent() const override;
  // The user is typing here: it has the focus, or had it when a window came
  // in front.
  bool HasInput() const;

 private:
  friend class TShowWatcher;
  void ApplyFieldText(bool editing);
  TControlDataLink FDataLink;
  bool FReadOnly = false;
  bool FShowing = false;
  // The field changed while the edit could not be seen (a hidden page):
  // its text is laid out when it shows or is read, not on every scroll.
  bool FTextStale = false;
};

// A radio group whose chosen item stands for a field value: Values holds the
// stored value of each item (the item's caption when Values has none).
class TDBRadioGroup : public TRadioGroup {
  VEL_PUBLISHED
 public:
  explicit TDBRadioGroup(TComponent* owner);
  ~TDBRadioGroup() override;

  TDataSource* DataSource() const { return FDataLink.DataSource(); }
  void SetDataSource(TDataSource* source) { FDataLink.SetDataSource(source); }
  const AnsiString& DataField() const { return FDataLink.FieldName(); }
  void SetDataField(const AnsiString& name) { FDataLink.SetFieldName(name); }
  TField* Field() const { return FDataLink.Field(); }
  TStrings* Values() const { return FValues.get(); }
  void SetValues(TStrings* values) { FValues->Assign(values); }
  bool ReadOnly() const { return FDataLink.ReadOnly(); }
  void SetReadOnly(bool value) { FDataLink.SetReadOnly(value); }
  // The stored value of the chosen item ("" for none).
  AnsiString Value() const;

  // The user's choice is written to the field at once; a refused write
  // shows the field's value again.
  void Click() override;

 private:
  void DataChange(TObject* sender);
  void UpdateData(TObject* sender);
  AnsiString ItemValue(int index) const;

  TControlDataLink FDataLink;
  std::unique_ptr<TStrings> FValues;
  bool FShowing = false;
};
