/*
 * Describes each field type by its name, class name and storage class, and maps class names back
 * to types. kTypes is indexed by the TFieldType value, so its rows must follow the enumeration's
 * order and number kFieldTypeCount. Each per-type lookup checks the range first and falls back to
 * the unknown row's texts or scNone. Class-name listing and lookup work only while a registration
 * is outstanding, and they search the type table before the aliases.
 */
#include "platform/data/FieldTypes.h"

#include <strings.h>

namespace {

struct TFieldTypeInfo {
  const char* Name;
  const char* ClassName;
  TStorageClass Storage;
};

// Row i describes the type whose value is i. Row 0 is skipped by class-name listing and lookup, so
// its "TField" is never found or listed.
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

// Classes that store a kind of the table above under their own name: a
// picture is a blob, a GUID its text.
struct TFieldClassAlias {
  const char* ClassName;
  TFieldType Type;
};
const TFieldClassAlias kFieldClassAliases[] = {
    {"TGraphicField", ftBlob},
    {"TGuidField", ftString},
};

// Every library that reads stored descriptions registers the classes at its
// start-up and unregisters them when it goes; the classes stay registered
// while one of them is still loaded.
int gRegistrations = 0;

// The lengths must match before strncasecmp compares exactly that many characters, so the match is
// case-insensitive on whole names and needs no terminator in the views.
bool SameClassName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

// Every value at or past kFieldTypeCount falls outside the table.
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

void RegisterFieldClasses() { ++gRegistrations; }
// An unregister without a matching register is ignored, so the count never goes below zero.
void UnRegisterFieldClasses() {
  if (gRegistrations > 0) --gRegistrations;
}
bool FieldClassesRegistered() { return gRegistrations > 0; }

std::vector<std::string> RegisteredFieldClassNames() {
  std::vector<std::string> names;
  if (!FieldClassesRegistered()) return names;
  // Lists the table classes after row 0, then the aliases; the list is empty while nothing is
  // registered.
  for (int i = 1; i < kFieldTypeCount; ++i) names.emplace_back(kTypes[i].ClassName);
  for (const TFieldClassAlias& alias : kFieldClassAliases) names.emplace_back(alias.ClassName);
  return names;
}

// Returns the type of a table class or alias that matches without regard to case, so
// "tgraphicfield" gives ftBlob. It returns nullopt while unregistered or for an unknown name.
std::optional<TFieldType> FindFieldClass(std::string_view className) {
  if (!FieldClassesRegistered()) return std::nullopt;
  for (int i = 1; i < kFieldTypeCount; ++i)
    if (SameClassName(kTypes[i].ClassName, className)) return static_cast<TFieldType>(i);
  for (const TFieldClassAlias& alias : kFieldClassAliases)
    if (SameClassName(alias.ClassName, className)) return alias.Type;
  return std::nullopt;
}
