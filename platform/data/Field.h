// Fields: the columns of a dataset as the program sees them, with their
// presentation (label, width, visibility, formats, mask), their access rules
// (read-only, required) and their events.
//
// A field belongs to its dataset, which creates it (TDataSet::AddField) and
// frees it. Persistent fields are declared before the dataset opens and live
// as long as the dataset; the fields the dataset creates itself for columns
// nobody declared are freed when it closes.
//
// Writing a value, typed or programmatic, goes: state check (edit or insert;
// the calculated-field state for calculated fields) -> read-only check ->
// the value is stored and OnValidate runs while the field already reads the
// new value (an exception there restores the old value and propagates) ->
// the record counts as modified -> OnChange -> the data links hear of it.
// OnValidate of a field is not re-entered by writes its own handler makes.
#pragma once

#include <vector>

#include "platform/automation/Variant.h"
#include "platform/data/FieldTypes.h"
#include "platform/sys/Events.h"

class TDataSet;
class TField;

using TFieldNotifyEvent = TEvent<void(TField* Sender)>;
using TFieldGetTextEvent = TEvent<void(TField* Sender, AnsiString& Text, bool DisplayText)>;
using TFieldSetTextEvent = TEvent<void(TField* Sender, const AnsiString& Text)>;

class TField : public TObject {
 public:
  ~TField() override;

  TDataSet* DataSet() const { return FDataSet; }
  // The column name; looked up without regard to case.
  const AnsiString& FieldName() const { return FFieldName; }
  void SetFieldName(const AnsiString& name);  // only while the dataset is closed
  // The component name the data module knows the field by ("cdsMainqryBody").
  const AnsiString& Name() const { return FName; }
  void SetName(const AnsiString& name) { FName = name; }
  TFieldType DataType() const { return FDataType; }
  TFieldKind FieldKind() const { return FFieldKind; }
  bool IsDataField() const { return FFieldKind == TFieldKind::fkData; }
  // The byte width of a text field (of the database code page); a declared
  // field of size 0 takes its column's size when first opened.
  int Size() const { return FSize; }
  void SetSize(int size);  // only while the dataset is closed
  // Position in the dataset's field list (0-based). Setting it moves the
  // field, and the grids showing the dataset move its column.
  int Index() const;
  void SetIndex(int index);

  AnsiString DisplayLabel() const { return FDisplayLabel.empty() ? FFieldName : FDisplayLabel; }
  void SetDisplayLabel(const AnsiString& label);
  AnsiString DisplayName() const { return DisplayLabel(); }
  int DisplayWidth() const;
  void SetDisplayWidth(int width);
  bool Visible() const { return FVisible; }
  void SetVisible(bool visible);
  // A read-only field refuses every write, the program's included.
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool readOnly) { FReadOnly = readOnly; }
  // Post refuses a null required data field. A column the provider marks
  // not-null makes its field required when the field first meets it; what
  // the program sets afterwards stays.
  bool Required() const { return FRequired; }
  void SetRequired(bool required) { FRequired = required; }
  const AnsiString& EditMask() const { return FEditMask; }
  void SetEditMask(const AnsiString& mask) { FEditMask = mask; }
  const AnsiString& DisplayFormat() const { return FDisplayFormat; }
  void SetDisplayFormat(const AnsiString& format);
  const AnsiString& EditFormat() const { return FEditFormat; }
  void SetEditFormat(const AnsiString& format) { FEditFormat = format; }
  // Not read-only, the dataset can be modified, and a data field.
  bool CanModify() const;

  bool IsNull() const;
  void Clear();
  // The value as the field's type (null when null).
  Variant Value() const;
  void SetValue(const Variant& value);
  // The value as read from the provider before this record's pending change.
  Variant OldValue() const;

  // Typed access. Reading a null gives "", 0, false; a value that does not
  // convert raises EConvertError. AsString never calls OnSetText/OnGetText.
  AnsiString AsString() const;
  void SetAsString(const AnsiString& value);
  WideString AsWideString() const;
  void SetAsWideString(const WideString& value);
  int32_t AsInteger() const;
  void SetAsInteger(int32_t value);
  int64_t AsLargeInt() const;
  void SetAsLargeInt(int64_t value);
  double AsFloat() const;
  void SetAsFloat(double value);
  double AsCurrency() const { return AsFloat(); }
  void SetAsCurrency(double value);
  bool AsBoolean() const;
  void SetAsBoolean(bool value);
  TDateTime AsDateTime() const;
  void SetAsDateTime(TDateTime value);

  // The edit text: OnGetText(.., false) when assigned, otherwise the value
  // through EditFormat. Setting it goes through OnSetText when assigned,
  // otherwise the text is parsed for the field's type (EConvertError when it
  // does not convert). With the dataset's ValidateWithMask on, a text that
  // does not fit the edit mask is refused first, unless OnSetText is
  // assigned: that handler checks the text itself.
  AnsiString Text() const;
  void SetText(const AnsiString& text);
  // The display text: OnGetText(.., true), otherwise through DisplayFormat.
  AnsiString DisplayText() const;

  // Asks the data links for the field's first control to take the focus.
  void FocusControl();

  TFieldGetTextEvent OnGetText;
  TFieldSetTextEvent OnSetText;
  TFieldNotifyEvent OnValidate;
  TFieldNotifyEvent OnChange;

 protected:
  TField(TDataSet* dataSet, TFieldType type, const AnsiString& fieldName, int size,
         TFieldKind kind);

 private:
  friend class TDataSet;

  // The value written through the field's own type, or EConvertError.
  Variant Convert(const Variant& value) const;
  AnsiString FormatValue(bool display) const;
  void ParseText(const AnsiString& text);

  TDataSet* FDataSet;
  AnsiString FFieldName;
  AnsiString FName;
  TFieldType FDataType;
  TFieldKind FFieldKind;
  int FSize;
  AnsiString FDisplayLabel;
  int FDisplayWidth = -1;  // -1: derived from the type and size
  bool FVisible = true;
  bool FReadOnly = false;
  bool FRequired = false;
  AnsiString FEditMask;
  AnsiString FDisplayFormat;
  AnsiString FEditFormat;

  // Engine state.
  int FColumn = -1;         // the data column, or -1
  int FCalcSlot = -1;       // calculated and lookup fields: the slot of their value
  bool FDynamic = false;    // created by the dataset for a column nobody declared
  bool FBound = false;      // has met its column once (and taken its metadata)
  bool FValidating = false; // inside its own OnValidate
};

// The head's field that holds its lines. The datasets nested in it (the line
// dataset and the clones of it) follow the head's current record.
class TDataSetField : public TField {
 public:
  ~TDataSetField() override;

  // The line dataset bound to this field (not a clone), or null.
  TDataSet* NestedDataSet() const;

 private:
  friend class TDataSet;
  TDataSetField(TDataSet* dataSet, const AnsiString& fieldName);

  std::vector<TDataSet*> FFollowers;  // nested datasets and their clones
};
