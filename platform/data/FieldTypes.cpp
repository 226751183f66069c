#include "platform/data/FieldTypes.h"

#include <strings.h>

namespace {

struct TFieldTypeInfo {
  const char* Name;
  const char* ClassName;
  TStorageClass Storage;
};

const TFieldTypeInfo kTypes[kFieldTypeCount] = {
    {"Unknown", "TField", TStorageClass::scNone},
    {"String", "TStringField", TStorageClass::scBytes},
    {"Smallint", "TSmallintField", TStorageClass::scInt64},
    {"Integer", "TIntegerField", TStorageClass::scInt64},
    {"Word", "TWordField", TStorageClass::scInt64},
    {"Boolean", "TBooleanField", TStorageClass::scBoolean},
    {"Float", "TFloatField", TStorageClass::scDouble},
    {"Currency", "TCurrencyField", TStorageClass::scCurrency},
    {"BCD", "TBCDField", TStorageClass::scCurrency},
    {"Date", "TDateField", TStorageClass::scDouble},
    {"Time", "TTimeField", TStorageClass::scDouble},
    {"DateTime", "TDateTimeField", TStorageClass::scDouble},
    {"Bytes", "TBytesField", TStorageClass::scBytes},
    {"VarBytes", "TVarBytesField", TStorageClass::scBytes},
    {"AutoInc", "TAutoIncField", TStorageClass::scInt64},
    {"Blob", "TBlobField", TStorageClass::scBytes},
    {"Memo", "TMemoField", TStorageClass::scBytes},
    {"FixedChar", "TFixedCharField", TStorageClass::scBytes},
    {"WideString", "TWideStringField", TStorageClass::scWide},
    {"Largeint", "TLargeintField", TStorageClass::scInt64},
    {"ADT", "TADTField", TStorageClass::scNone},
    {"Variant", "TVariantField", TStorageClass::scVariant},
    {"Aggregate", "TAggregateField", TStorageClass::scNone},
    {"DataSet", "TDataSetField", TStorageClass::scNested},
};

bool gRegistered = false;

}  // namespace

bool IsValidFieldType(unsigned type) { return type < kFieldTypeCount; }

TStorageClass StorageClassOf(TFieldType type) {
  return IsValidFieldType(type) ? kTypes[type].Storage : TStorageClass::scNone;
}

const char* FieldTypeName(TFieldType type) {
  return IsValidFieldType(type) ? kTypes[type].Name : "Unknown";
}

const char* FieldClassName(TFieldType type) {
  return IsValidFieldType(type) ? kTypes[type].ClassName : "TField";
}

bool IsTextType(TFieldType type) {
  return type == ftString || type == ftWideString || type == ftFixedChar || type == ftMemo;
}

bool IsIntegerType(TFieldType type) {
  return type == ftSmallint || type == ftInteger || type == ftWord || type == ftAutoInc ||
         type == ftLargeint;
}

bool IsFloatType(TFieldType type) {
  return type == ftFloat || type == ftCurrency || type == ftBCD;
}

bool IsNumericType(TFieldType type) { return IsIntegerType(type) || IsFloatType(type); }

bool IsDateTimeType(TFieldType type) {
  return type == ftDate || type == ftTime || type == ftDateTime;
}

bool IsBinaryType(TFieldType type) {
  return type == ftBytes || type == ftVarBytes || type == ftBlob;
}

void RegisterFieldClasses() { gRegistered = true; }
void UnRegisterFieldClasses() { gRegistered = false; }
bool FieldClassesRegistered() { return gRegistered; }

std::optional<TFieldType> FindFieldClass(std::string_view className) {
  if (!gRegistered) return std::nullopt;
  for (int i = 1; i < kFieldTypeCount; ++i) {
    std::string_view name = kTypes[i].ClassName;
    if (name.size() == className.size() &&
        strncasecmp(name.data(), className.data(), name.size()) == 0)
      return static_cast<TFieldType>(i);
  }
  return std::nullopt;
}
