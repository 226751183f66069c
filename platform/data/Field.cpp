/*
 * Implements TField, the typed view of one column or calculated slot of a TDataSet. A field keeps
 * no value of its own: reads go through the dataset's ReadField or, for a browsed table row,
 * DirectRow, and writes go through Convert and then WriteField, which checks the state and runs
 * validation and events. Convert turns any incoming variant, text included, into the field's
 * storage form with range checks and truncation, raising EConvertError on bad input. Text and
 * DisplayText build on the As getters with display or edit formats, while SetText checks the edit
 * mask and parses. Layout setters tell the dataset through FieldLayoutChanged.
 */
#include "platform/data/Field.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/data/DataSet.h"
#include "platform/data/FieldFormat.h"
#include "platform/sys/CodePages.h"
#include "platform/sys/DateUtils.h"
#include "platform/sys/StrUtils.h"

namespace {

// Any trimmed text starting with T or Y in either case counts as true, so "yes" and "Tuesday" are
// true and empty text false; reads use this looser rule.
bool StartsTrue(const AnsiString& text) {
  AnsiString t = Trim(text);
  return !t.empty() && (t[0] == 'T' || t[0] == 't' || t[0] == 'Y' || t[0] == 'y');
}

// Writes need an exact case-insensitive match after trimming: " yes " gives true, while "Yup"
// fails and Convert raises.
bool ParseBoolean(const AnsiString& text, bool& value) {
  AnsiString t = Trim(text);
  for (const char* yes : {"True", "T", "Y", "Yes", "1"})
    if (strcasecmp(t.c_str(), yes) == 0) return value = true, true;
  for (const char* no : {"False", "F", "N", "No", "0"})
    if (strcasecmp(t.c_str(), no) == 0) return value = false, true;
  return false;
}

TDateTime ParseDateTime(const AnsiString& text) {
  TDateTime value;
  if (!TryParseDateTimeText(text, value)) throw EConvertError("'" + text + "' is not a valid date");
  return value;
}

// Both bounds are inclusive; 70000 for an ftSmallint field fails against 32767.
void CheckRange(const TField& field, int64_t value, int64_t low, int64_t high) {
  if (value < low || value > high)
    throw EConvertError(std::to_string(value) + " is not a valid value for field '" +
                        field.DisplayName() + "'. The allowed range is " + std::to_string(low) +
                        " to " + std::to_string(high));
}

}  // namespace

TField::TField(TDataSet* dataSet, TFieldType type, const AnsiString& fieldName, int size,
               TFieldKind kind)
    : FDataSet(dataSet), FFieldName(fieldName), FDataType(type), FFieldKind(kind), FSize(size) {}

TField::~TField() = default;

void TField::SetFieldName(const AnsiString& name) {
  if (FDataSet->Active()) DatabaseError("Cannot rename field '" + FFieldName + "' of an open dataset");
  FFieldName = name;
  // The dataset rebuilds its name index so FindField finds the field under its new name.
  FDataSet->RebuildFieldIndex();
}

void TField::SetSize(int size) {
  if (FDataSet->Active()) DatabaseError("Cannot change the size of field '" + FFieldName + "' of an open dataset");
  FSize = size;
}

int TField::Index() const {
  const std::vector<TField*>& list = FDataSet->FieldList();
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i] == this) return static_cast<int>(i);
  return -1;
}

// A field not in the list is ignored; the target is clamped, so SetIndex(10) among 4 fields moves
// it to index 3.
void TField::SetIndex(int index) {
  std::vector<TField*>& list = FDataSet->FFields;
  int from = Index();
  if (from < 0) return;
  index = std::clamp(index, 0, static_cast<int>(list.size()) - 1);
  if (index == from) return;
  list.erase(list.begin() + from);
  list.insert(list.begin() + index, this);
  FDataSet->FieldLayoutChanged();
}

void TField::SetDisplayLabel(const AnsiString& label) {
  FDisplayLabel = label;
  FDataSet->FieldLayoutChanged();
}

int TField::DisplayWidth() const {
  // A negative width means none was set and a width per type is used; string types use their size.
  if (FDisplayWidth >= 0) return FDisplayWidth;
  switch (FDataType) {
    case ftString: case ftFixedChar: case ftWideString: return FSize;
    case ftSmallint: case ftWord: return 6;
    case ftInteger: case ftAutoInc: return 11;
    case ftLargeint: return 15;
    case ftBoolean: return 5;
    case ftDateTime: return 18;
    default: return 10;
  }
}

void TField::SetDisplayWidth(int width) {
  FDisplayWidth = width;
  FDataSet->FieldLayoutChanged();
}

void TField::SetVisible(bool visible) {
  if (FVisible == visible) return;
  FVisible = visible;
  FDataSet->FieldLayoutChanged();
}

void TField::SetDisplayFormat(const AnsiString& format) {
  FDisplayFormat = format;
  FDataSet->FieldLayoutChanged();
}

bool TField::CanModify() const {
  // Only data fields of a writable dataset that are not themselves read-only or nested datasets
  // can be modified.
  return !FReadOnly && FDataSet->CanModify() && FFieldKind == TFieldKind::fkData &&
         FDataType != ftDataSet;
}

// ---- values ----------------------------------------------------------------------

bool TField::IsNull() const { return FDataSet->ReadField(this).IsNull(); }
void TField::Clear() { FDataSet->WriteField(this, Variant::Null()); }
Variant TField::Value() const { return FDataSet->ReadField(this); }
void TField::SetValue(const Variant& value) { FDataSet->WriteField(this, Convert(value)); }
Variant TField::OldValue() const { return FDataSet->ReadOldValue(this); }

Variant TField::Convert(const Variant& value) const {
  // Empty and null both become null, so clearing never reaches the type checks.
  if (value.IsEmptyOrNull()) return Variant::Null();
  try {
    bool text = value.IsString();
    switch (FDataType) {
      case ftString:
      case ftFixedChar: {
        AnsiString s = value.AsAnsiString();
        // String sizes count bytes: longer text is cut by TruncateBytes in the dataset's code
        // page, while wide strings are cut by characters.
        if (FSize > 0 && s.size() > static_cast<size_t>(FSize))
          s = TruncateBytes(s, FSize, FDataSet->CodePage());
        return Variant(s);
      }
      case ftMemo: case ftBytes: case ftVarBytes: case ftBlob:
        return Variant(value.AsAnsiString());
      case ftWideString: {
        WideString w = value.Type() == varString ? AnsiToWide(value.AsAnsiString(), FDataSet->CodePage())
                                                 : value.AsWideString();
        if (FSize > 0 && w.size() > static_cast<size_t>(FSize)) w.resize(FSize);
        return Variant(w);
      }
      case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint: {
        // Text is trimmed and parsed, so " 42 " stores 42; ftLargeint has no range check, the
        // other integer types are stored as int.
        int64_t v = text ? StrToInt64(Trim(value.AsAnsiString())) : value.AsInt64();
        if (FDataType == ftSmallint) CheckRange(*this, v, -32768, 32767);
        if (FDataType == ftWord) CheckRange(*this, v, 0, 65535);
        if (FDataType == ftInteger || FDataType == ftAutoInc)
          CheckRange(*this, v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
        if (FDataType == ftLargeint) return Variant(static_cast<long long>(v));
        return Variant(static_cast<int>(v));
      }
      case ftFloat:
        return Variant(text ? StrToFloat(value.AsAnsiString()) : value.AsDouble());
      case ftCurrency: case ftBCD:
        // Currency text goes through a float, while a non-text value keeps its exact currency
        // units.
        if (text) return Variant::FromCurrency(StrToFloat(value.AsAnsiString()));
        return Variant::FromCurrencyUnits(value.AsCurrencyUnits());
      case ftBoolean: {
        if (!text) return Variant(value.AsBoolean());
        bool b;
        if (!ParseBoolean(value.AsAnsiString(), b))
          throw EConvertError("'" + value.AsAnsiString() + "' is not a valid boolean value");
        return Variant(b);
      }
      case ftDate: case ftTime: case ftDateTime: {
        TDateTime d = text ? ParseDateTime(value.AsAnsiString()) : value.AsDateTime();
        // Date fields drop the time part and time fields drop the date part.
        if (FDataType == ftDate) d = DateOf(d);
        if (FDataType == ftTime) d = TimeOf(d);
        return Variant::FromDate(d);
      }
      case ftVariant: return value.Deref();
      default:
        DatabaseError("Field '" + DisplayName() + "' cannot hold a value");
    }
  } catch (const EVariantError& e) {
    throw EConvertError(e.Message());
  }
}

AnsiString TField::AsString() const {
  // Reading a browsed record's text or number needs no variant in between.
  if (const TRow* row = FDataSet->DirectRow(this)) {
    const TRowLayout& layout = FDataSet->FTable->Layout();
    // A null column gives empty text, as on the variant path.
    if (row->IsNull(layout, FColumn)) return AnsiString();
    TStorageClass storage = layout.Storage(FColumn);
    if (storage == TStorageClass::scBytes && (FDataType == ftString || FDataType == ftFixedChar ||
                                              FDataType == ftMemo || IsBinaryType(FDataType)))
      return AnsiString(row->Bytes(FColumn));
    if (storage == TStorageClass::scInt64 && IsIntegerType(FDataType)) return IntToStr(row->Int(FColumn));
    if (storage == TStorageClass::scDouble && FDataType == ftFloat) return FloatToStr(row->Float(FColumn));
  }
  Variant v = Value();
  if (v.IsNull()) return AnsiString();
  switch (FDataType) {
    case ftWideString: return WideToAnsi(v.AsWideString(), FDataSet->CodePage());
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint:
      return IntToStr(v.AsInt64());
    case ftFloat: case ftCurrency: case ftBCD: return FloatToStr(v.AsDouble());
    case ftBoolean: return v.AsBoolean() ? "True" : "False";
    case ftDate: return DateFieldText(v.AsDateTime());
    case ftTime: return TimeFieldText(v.AsDateTime());
    case ftDateTime: return DateTimeFieldText(v.AsDateTime());
    default: return VarToStr(v);
  }
}

void TField::SetAsString(const AnsiString& value) {
  // Empty text clears a non-text field instead of failing to parse ""; text and variant fields
  // store the empty string.
  if (value.empty() && !IsTextType(FDataType) && FDataType != ftVariant) {
    Clear();
    return;
  }
  SetValue(Variant(value));
}

WideString TField::AsWideString() const {
  Variant v = Value();
  if (v.IsNull()) return WideString();
  if (FDataType == ftWideString) return v.AsWideString();
  return AnsiToWide(AsString(), FDataSet->CodePage());
}

void TField::SetAsWideString(const WideString& value) {
  if (FDataType == ftWideString) {
    SetValue(Variant(value));
    return;
  }
  SetAsString(WideToAnsi(value, FDataSet->CodePage()));
}

int32_t TField::AsInteger() const {
  // Read through the 64-bit value, so a stored 3000000000 raises instead of wrapping.
  int64_t v = AsLargeInt();
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
    throw EConvertError("Value of field '" + DisplayName() + "' is out of the integer range");
  return static_cast<int32_t>(v);
}

void TField::SetAsInteger(int32_t value) { SetValue(Variant(value)); }

int64_t TField::AsLargeInt() const {
  if (const TRow* row = FDataSet->DirectRow(this)) {
    const TRowLayout& layout = FDataSet->FTable->Layout();
    if (row->IsNull(layout, FColumn)) return 0;
    if (layout.Storage(FColumn) == TStorageClass::scInt64) return row->Int(FColumn);
  }
  Variant v = Value();
  if (v.IsNull()) return 0;
  if (v.IsString()) return StrToInt64(Trim(v.AsAnsiString()));
  // Float values are rounded to nearest with halves away from zero, so 2.5 gives 3.
  if (IsFloatType(FDataType)) return std::llround(v.AsDouble());
  try {
    return v.AsInt64();
  } catch (const EVariantError& e) {
    throw EConvertError(e.Message());
  }
}

void TField::SetAsLargeInt(int64_t value) { SetValue(Variant(static_cast<long long>(value))); }

double TField::AsFloat() const {
  if (const TRow* row = FDataSet->DirectRow(this)) {
    const TRowLayout& layout = FDataSet->FTable->Layout();
    if (row->IsNull(layout, FColumn)) return 0;
    if (layout.Storage(FColumn) == TStorageClass::scDouble && FDataType == ftFloat)
      return row->Float(FColumn);
    if (layout.Storage(FColumn) == TStorageClass::scInt64) return static_cast<double>(row->Int(FColumn));
  }
  Variant v = Value();
  if (v.IsNull()) return 0;
  if (v.IsString()) return StrToFloat(v.AsAnsiString());
  try {
    return v.AsDouble();
  } catch (const EVariantError& e) {
    throw EConvertError(e.Message());
  }
}

void TField::SetAsFloat(double value) { SetValue(Variant(value)); }
void TField::SetAsCurrency(double value) { SetValue(Variant::FromCurrency(value)); }

bool TField::AsBoolean() const {
  Variant v = Value();
  if (v.IsNull()) return false;
  // Text values use StartsTrue, looser than the parsing used on write.
  if (v.IsString()) return StartsTrue(v.AsAnsiString());
  try {
    return v.AsBoolean();
  } catch (const EVariantError& e) {
    throw EConvertError(e.Message());
  }
}

void TField::SetAsBoolean(bool value) { SetValue(Variant(value)); }

TDateTime TField::AsDateTime() const {
  Variant v = Value();
  if (v.IsNull()) return 0;
  if (v.IsString()) return ParseDateTime(v.AsAnsiString());
  try {
    return v.AsDateTime();
  } catch (const EVariantError& e) {
    throw EConvertError(e.Message());
  }
}

void TField::SetAsDateTime(TDateTime value) { SetValue(Variant::FromDate(value)); }

// ---- texts -----------------------------------------------------------------------

AnsiString TField::FormatValue(bool display) const {
  if (IsNull()) return AnsiString();
  // Edit text uses FEditFormat when set and the display format otherwise; date-time formats apply
  // only to display text.
  const AnsiString& format = display || FEditFormat.empty() ? FDisplayFormat : FEditFormat;
  if (IsNumericType(FDataType) && !format.empty()) return FormatFloat(format, AsFloat());
  if (IsDateTimeType(FDataType) && display && !FDisplayFormat.empty())
    return FormatDateTime(FDisplayFormat, AsDateTime());
  return AsString();
}

AnsiString TField::Text() const {
  // OnGetText replaces all formatting; its last argument tells whether display text is wanted.
  if (OnGetText) {
    AnsiString text;
    OnGetText(const_cast<TField*>(this), text, false);
    return text;
  }
  return FormatValue(false);
}

AnsiString TField::DisplayText() const {
  if (OnGetText) {
    AnsiString text;
    OnGetText(const_cast<TField*>(this), text, true);
    return text;
  }
  return FormatValue(true);
}

void TField::SetText(const AnsiString& text) {
  // A field with its own text handler checks the text itself, in the
  // words of its application.
  if (!OnSetText && FDataSet->ValidateWithMask() && !FEditMask.empty() && !TextFitsMask(FEditMask, text))
    DatabaseError("Invalid input value for field '" + DisplayName() + "'");
  if (OnSetText)
    OnSetText(this, text);
  else
    ParseText(text);
}

void TField::ParseText(const AnsiString& text) {
  // Text, variant and binary fields take the text as given; others are trimmed, blank text clears
  // them and the rest is parsed by Convert.
  if (IsTextType(FDataType) || FDataType == ftVariant || IsBinaryType(FDataType)) {
    SetAsString(text);
    return;
  }
  AnsiString trimmed = Trim(text);
  if (trimmed.empty()) {
    Clear();
    return;
  }
  SetValue(Variant(trimmed));
}

// The dataset's sources pass this to their links, and the first control bound to this field that
// takes the focus gets it.
void TField::FocusControl() { FDataSet->DataEvent(deFocusControl, this); }

// ---- dataset fields ----------------------------------------------------------------

TDataSetField::TDataSetField(TDataSet* dataSet, const AnsiString& fieldName)
    : TField(dataSet, ftDataSet, fieldName, 0, TFieldKind::fkData) {
  // Nested dataset fields are hidden by default since they hold no value to show.
  SetVisible(false);
}

TDataSetField::~TDataSetField() = default;

TDataSet* TDataSetField::NestedDataSet() const {
  // The first follower that is not a clone; null when there are only clones or none.
  for (TDataSet* d : FFollowers)
    if (!d->IsClone()) return d;
  return nullptr;
}
