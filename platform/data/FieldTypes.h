// Field kinds of the data-access layer: the value types a column can have,
// how each is stored, and the type families the data modules test for.
//
// The numeric values of TFieldType are part of the data-packet format
// (DataPacket.h): never renumber them, only append.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sys/SysTypes.h"

enum TFieldType : uint8_t {
  ftUnknown = 0,
  ftString = 1,      // byte text in the database code page; Size counts bytes
  ftSmallint = 2,
  ftInteger = 3,
  ftWord = 4,
  ftBoolean = 5,
  ftFloat = 6,
  ftCurrency = 7,
  ftBCD = 8,
  ftDate = 9,
  ftTime = 10,
  ftDateTime = 11,
  ftBytes = 12,
  ftVarBytes = 13,
  ftAutoInc = 14,
  ftBlob = 15,
  ftMemo = 16,       // byte text without a size limit
  ftFixedChar = 17,  // fixed-length byte text
  ftWideString = 18, // UTF-16 text
  ftLargeint = 19,
  ftADT = 20,        // structured object column: exists, holds no value here
  ftVariant = 21,    // any scalar variant
  ftAggregate = 22,  // aggregate over the records: exists, holds no value here
  ftDataSet = 23,    // nested dataset: the lines of a head record
};
constexpr int kFieldTypeCount = 24;

// How a field comes by its value.
enum class TFieldKind : uint8_t { fkData, fkCalculated, fkLookup, fkInternalCalc, fkAggregate };

// The in-memory and on-the-wire representation of a column's values.
enum class TStorageClass : uint8_t {
  scNone,      // no value (object, aggregate)
  scInt64,     // all integer kinds
  scDouble,    // float, date, time, date-time
  scCurrency,  // currency and BCD: 64-bit ten-thousandths
  scBoolean,
  scBytes,     // byte text and binary
  scWide,      // UTF-16 text, stored as little-endian bytes
  scVariant,   // a scalar variant
  scNested,    // nested dataset: rows of another table
};

TStorageClass StorageClassOf(TFieldType type);
bool IsValidFieldType(unsigned type);
// A readable name ("String", "Integer", ...) for error texts.
const char* FieldTypeName(TFieldType type);

// Type families. Each data-module test names its own list of kinds; these are
// the families the engine itself needs.
bool IsTextType(TFieldType type);      // string, wide string, fixed char, memo
bool IsIntegerType(TFieldType type);   // small int, int, word, auto-inc, large int
bool IsFloatType(TFieldType type);     // float, currency, BCD
bool IsNumericType(TFieldType type);   // integer and float families
bool IsDateTimeType(TFieldType type);  // date, time, date-time
bool IsBinaryType(TFieldType type);    // bytes, var bytes, blob

// The registered field classes by name ("TStringField" -> string kind), for
// stored descriptions of fields. A library's start-up registers them and its
// shutdown unregisters them; they stay registered while any library that
// registered them is loaded, and unregistering more often is harmless.
void RegisterFieldClasses();
void UnRegisterFieldClasses();
bool FieldClassesRegistered();
// The 25 registered class names, or none while unregistered.
std::vector<std::string> RegisteredFieldClassNames();
// The kind for a registered class name (case-insensitive), if any.
std::optional<TFieldType> FindFieldClass(std::string_view className);
// The class name a field of this kind is known by.
const char* FieldClassName(TFieldType type);
