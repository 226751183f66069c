// The grid package's data-aware drop-down and combo dialog.
//
// TwwDBComboBox lists items that may carry a stored value after a TAB
// ("已核准<TAB>1"): with MapList on, the list shows the text before the TAB
// and the field holds the value after it. TwwDBComboDlg is a data-aware edit
// with a button at its right end whose click raises OnCustomDlg; forms open
// their own windows from it. Both write to their field when left, like the
// data-aware edit, and serve as in-place editors of a grid column.
#pragma once

#include "platform/ui/DBCtrls.h"

class TwwDBComboBox : public TComboBox {
  VEL_PUBLISHED
 public:
  explicit TwwDBComboBox(TComponent* owner);
  ~TwwDBComboBox() override;

  TDataSource* DataSource() const { return FDataLink.DataSource(); }
  void SetDataSource(TDataSource* source) { FDataLink.SetDataSource(source); }
  const AnsiString& DataField() const { return FDataLink.FieldName(); }
  void SetDataField(const AnsiString& name) { FDataLink.SetFieldName(name); }
  TField* Field() const { return FDataLink.Field(); }
  bool ReadOnly() const { return FDataLink.ReadOnly(); }
  void SetReadOnly(bool value);

  // The items as given, each "display" or "display<TAB>stored value".
  TStrings* Items() const { return FItems.get(); }
  void SetItems(TStrings* items) { FItems->Assign(items); }
  bool MapList() const { return FMapList; }
  void SetMapList(bool value);
  // The shown text and the stored value of item index (empty out of range).
  AnsiString DisplayValue(int index) const;
  AnsiString StoredValue(int index) const;
  // The shown text of the item holding stored (stored itself when no item
  // holds it).
  AnsiString DisplayOf(const AnsiString& stored) const;
  // The value the field receives for what is chosen or typed now.
  AnsiString Value() const;
  // Chooses the item whose stored value is value; a text of its own when
  // the style allows typing; none otherwise.
  void SetValue(const AnsiString& value);

  void DoExit() override;
  void KeyDown(Word& key, TShiftState shift) override;
  TControlDataLink& DataLink() { return FDataLink; }

 protected:
  void Change() override;

 private:
  void ItemsChanged();
  void DataChange(TObject* sender);
  void UpdateData(TObject* sender);
  bool FocusFromLink(TObject* sender);

  TControlDataLink FDataLink;
  std::unique_ptr<TStrings> FItems;
  bool FMapList = true;
  bool FShowing = false;
};

class TwwDBComboDlg : public TDBEdit {
  VEL_PUBLISHED
 public:
  explicit TwwDBComboDlg(TComponent* owner);

  bool ShowButton() const { return FShowButton; }
  void SetShowButton(bool value);
  // Clicks the button as the user does.
  void ButtonClick();

  // Raised by the button (or Ctrl+Enter) with the combo dialog as sender.
  TNotifyEvent OnCustomDlg;

  void KeyDown(Word& key, TShiftState shift) override;

 private:
  bool FShowButton = true;
  class QAction* FButton = nullptr;
};
