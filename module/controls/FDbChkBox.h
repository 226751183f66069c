// TFDbCheckBox: the bit-painted check box bound to a field. The field's
// text (without regard to case) is compared with the ValueChecked entries,
// then the ValueUnchecked ones; anything else shows grayed, a null or a
// missing field unchecked. Toggling happens only when the dataset can be
// put into edit; the change is written when the control is left.
#pragma once

#include "module/controls/BtChkBox.h"
#include "platform/ui/DBCtrls.h"

class TFDbCheckBox : public TBitCheckBox {
  VEL_PUBLISHED
 public:
  explicit TFDbCheckBox(TComponent* owner);
  ~TFDbCheckBox() override;

  TDataSource* DataSource() const { return FDataLink.DataSource(); }
  void SetDataSource(TDataSource* source);
  const AnsiString& DataField() const { return FDataLink.FieldName(); }
  void SetDataField(const AnsiString& name);
  TField* Field() const { return FDataLink.Field(); }
  bool ReadOnly() const { return FDataLink.ReadOnly(); }
  void SetReadOnly(bool value) { FDataLink.SetReadOnly(value); }
  // ";"-separated lists of accepted texts; the first entry is written.
  const AnsiString& ValueChecked() const { return FValueChecked; }
  void SetValueChecked(const AnsiString& value);
  const AnsiString& ValueUnchecked() const { return FValueUnchecked; }
  void SetValueUnchecked(const AnsiString& value);
  // True makes the field's display label the caption.
  bool AutoCaption() const { return FAutoCaption; }
  void SetAutoCaption(bool value);

  void KeyDown(Word& key, TShiftState shift) override;
  void KeyPress(char& key) override;
  // Writes the change; a refused write keeps the focus and goes on.
  void DoExit() override;

 protected:
  void Toggle() override;

 private:
  void DataChange(TObject* sender);
  void UpdateData(TObject* sender);
  TCheckBoxState StateOfField() const;
  void TakeCaption();

  TControlDataLink FDataLink;
  AnsiString FValueChecked = "Y";
  AnsiString FValueUnchecked = "N";
  bool FAutoCaption = true;
};
