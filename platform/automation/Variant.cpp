/*
 * Implements Variant as a type code in FType plus one payload word: ANSI strings, wide strings and
 * arrays live on the heap and are owned and deep-copied, dispatch objects are shared through their
 * reference count, and a by-reference variant only points at another variant. Every conversion and
 * member call first goes through Deref, so it acts on the referenced value. Numbers and text
 * convert with a point as the separator whatever the locale, most numeric conversions funnel
 * through AsInt64 or AsDouble, and failures raise EVariantError naming both types. Equality
 * compares across types, and CallMember hands named calls to the held object.
 */
#include "platform/automation/Variant.h"

#include "platform/automation/AutoObject.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <strings.h>

#include "platform/sys/CodePages.h"
#include "platform/sys/DateUtils.h"
#include "platform/sys/Exceptions.h"

namespace {

bool IsIntegerType(uint16_t t) {
  switch (t) {
    case varSmallint: case varInteger: case varShortInt: case varByte: case varWord:
    case varLongWord: case varInt64: case varUInt64:
      return true;
    default:
      return false;
  }
}

// Parses a whole text (surrounding blanks allowed) as a number. The point is
// always the decimal separator, whatever locale the process runs in.
bool ParseDouble(const AnsiString& text, double& out) {
  const char* begin = text.c_str();
  const char* end = begin + text.size();
  while (begin < end && (*begin == ' ' || *begin == '\t')) ++begin;
  while (end > begin && (end[-1] == ' ' || end[-1] == '\t')) --end;
  // from_chars takes no leading '+', so one is skipped unless it stands alone or precedes '-':
  // "+5" parses, while "+" and "+-5" fail.
  if (begin < end && *begin == '+' && end - begin > 1 && begin[1] != '-') ++begin;
  if (begin == end) return false;
  const auto result = std::from_chars(begin, end, out);
  // The whole text must be consumed and the value must be finite: "5x", "1e400" (out of range) and
  // "inf" are all refused.
  return result.ec == std::errc() && result.ptr == end && std::isfinite(out);
}

// 15 significant digits, with a point as the separator in every locale.
AnsiString FormatDouble(double value) {
  char buffer[64];
  // With 15 significant digits 0.1 + 0.2 formats as "0.3"; large values switch to exponent form,
  // e.g. 1e20 as "1e+20".
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
  return AnsiString(buffer, result.ptr);
}

// A date as text: the date, and the time only when the value has one.
AnsiString FormatDate(TDateTime value) {
  return FormatDateTime(TimeOf(value) == 0 ? "yyyy/mm/dd" : "yyyy/mm/dd hh:nn:ss", value);
}

}  // namespace

// ---- construction and lifetime -------------------------------------------------

Variant::Variant(const Variant& other) : Variant() { CopyFrom(other); }

// The payload moves as one 64-bit word, so any owned pointer changes hands, and the source is left
// empty so that its destructor frees nothing.
Variant::Variant(Variant&& other) noexcept : FType(other.FType), FPad{}, FInt64(other.FInt64) {
  other.FType = varEmpty;
  other.FInt64 = 0;
}

Variant& Variant::operator=(const Variant& other) {
  if (this != &other) {
    // Copying first and moving afterwards means a copy that throws leaves this variant unchanged.
    Variant copy(other);
    *this = std::move(copy);
  }
  return *this;
}

Variant& Variant::operator=(Variant&& other) noexcept {
  if (this != &other) {
    // Clear releases the old payload before the new one is taken over.
    Clear();
    FType = other.FType;
    FInt64 = other.FInt64;
    other.FType = varEmpty;
    other.FInt64 = 0;
  }
  return *this;
}

Variant::Variant(bool value) noexcept : Variant() { FType = varBoolean; FInt16 = value ? kWordTrue : kWordFalse; }
Variant::Variant(int value) noexcept : Variant() { FType = varInteger; FInt32 = value; }
Variant::Variant(int16_t value) noexcept : Variant() { FType = varSmallint; FInt16 = value; }
Variant::Variant(uint8_t value) noexcept : Variant() { FType = varByte; FByte = value; }
Variant::Variant(uint32_t value) noexcept : Variant() { FType = varLongWord; FUInt32 = value; }
Variant::Variant(long value) noexcept : Variant() { FType = varInt64; FInt64 = value; }
Variant::Variant(long long value) noexcept : Variant() { FType = varInt64; FInt64 = value; }
Variant::Variant(unsigned long long value) noexcept : Variant() { FType = varUInt64; FUInt64 = value; }
Variant::Variant(float value) noexcept : Variant() { FType = varSingle; FSingle = value; }
Variant::Variant(double value) noexcept : Variant() { FType = varDouble; FDouble = value; }
// A null pointer becomes an empty string.
Variant::Variant(const char* text) : Variant(std::string_view(text ? text : "")) {}
Variant::Variant(std::string_view text) : Variant() { FAnsi = new AnsiString(text); FType = varString; }
Variant::Variant(const AnsiString& text) : Variant(std::string_view(text)) {}
Variant::Variant(const char16_t* text) : Variant(std::u16string_view(text ? text : u"")) {}
Variant::Variant(std::u16string_view text) : Variant() { FWide = new WideString(text); FType = varOleStr; }
Variant::Variant(const WideString& text) : Variant(std::u16string_view(text)) {}

Variant::Variant(TAutoObject* object) noexcept : Variant() {
  FType = varDispatch;
  FDispatch = object;
  // The variant holds its own reference, released in Clear.
  if (object) object->AddRef();
}

Variant Variant::Null() noexcept { Variant v; v.FType = varNull; return v; }
Variant Variant::FromCurrencyUnits(int64_t units) noexcept { Variant v; v.FType = varCurrency; v.FInt64 = units; return v; }
// Currency is held in units of 1/10000, rounded half away from zero: 1.5 becomes 15000 units.
Variant Variant::FromCurrency(double value) noexcept { return FromCurrencyUnits(std::llround(value * 10000.0)); }
Variant Variant::FromDate(TDateTime value) noexcept { Variant v; v.FType = varDate; v.FDouble = value; return v; }
Variant Variant::FromWordBool(WordBool value) noexcept { Variant v; v.FType = varBoolean; v.FInt16 = value; return v; }

Variant Variant::FromArray(TVarArray* array) noexcept {
  Variant v;
  v.FType = varArray | varVariant;
  v.FArray = array;
  return v;
}

Variant Variant::ByRef(Variant& target) noexcept {
  Variant v;
  v.FType = varByRef | varVariant;
  // Pointing at target.Deref() keeps references one level deep; nothing is owned, so the target
  // must outlive this variant.
  v.FRef = &target.Deref();
  return v;
}

void Variant::Clear() noexcept {
  // A by-reference variant owns nothing, so only the type and payload are reset; an array is found
  // by its flag because its type is varArray | varVariant.
  if (!(FType & varByRef)) {
    if (FType & varArray) {
      delete FArray;
    } else if (FType == varOleStr) {
      delete FWide;
    } else if (FType == varString) {
      delete FAnsi;
    } else if (FType == varDispatch && FDispatch) {
      FDispatch->Release();
    }
  }
  FType = varEmpty;
  FInt64 = 0;
}

void Variant::CopyFrom(const Variant& other) {
  // Caller guarantees this is empty.
  if (other.FType & varByRef) {
    FType = other.FType;
    FRef = other.FRef;
  } else if (other.FType & varArray) {
    FArray = new TVarArray(*other.FArray);
    FType = other.FType;
  } else if (other.FType == varOleStr) {
    FWide = new WideString(*other.FWide);
    FType = varOleStr;
  } else if (other.FType == varString) {
    FAnsi = new AnsiString(*other.FAnsi);
    FType = varString;
  } else {
    FType = other.FType;
    FInt64 = other.FInt64;
    if (FType == varDispatch && FDispatch) FDispatch->AddRef();
  }
}

// ---- classification --------------------------------------------------------------

bool Variant::IsString() const noexcept {
  uint16_t t = Type();
  return t == varOleStr || t == varString;
}

bool Variant::IsOrdinal() const noexcept {
  uint16_t t = Type();
  return IsIntegerType(t) || t == varBoolean;
}

bool Variant::IsNumeric() const noexcept {
  uint16_t t = Type();
  return IsOrdinal() || t == varSingle || t == varDouble || t == varCurrency;
}

// ---- conversions ---------------------------------------------------------------

void Variant::CastError(const char* target) const {
  throw EVariantError(std::string("Could not convert variant of type (") + VarTypeName(Type()) +
                      ") into type (" + target + ")");
}

int64_t Variant::AsInt64() const {
  const Variant& v = Deref();
  switch (v.FType) {
    case varEmpty: return 0;
    case varSmallint: case varBoolean: return v.FInt16;
    case varInteger: return v.FInt32;
    case varShortInt: return v.FInt8;
    case varByte: return v.FByte;
    case varWord: return v.FWord;
    case varLongWord: return v.FUInt32;
    case varInt64: return v.FInt64;
    case varUInt64:
      if (v.FUInt64 > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) CastError("Int64");
      return static_cast<int64_t>(v.FUInt64);
    // Currency units are divided and rounded half to even under the default rounding mode: 25000
    // units (2.5) give 2, and 35000 give 4.
    case varCurrency: return std::llrint(static_cast<double>(v.FInt64) / 10000.0);
    case varSingle: case varDouble: case varDate: {
      double d = v.AsDouble();
      // The range test also fails for NaN, since every comparison with NaN is false, and it keeps
      // llrint within int64.
      if (!(d >= -9.2e18 && d <= 9.2e18)) CastError("Int64");
      return std::llrint(d);  // round half to even, as the automation runtime does
    }
    case varString: case varOleStr: {
      AnsiString text = v.AsAnsiString();
      double d;
      // Text goes through ParseDouble, so "3.7" gives 4 and "2.5" gives 2; text whose number is
      // out of range raises like text that does not parse.
      if (!ParseDouble(text, d) || !(d >= -9.2e18 && d <= 9.2e18)) CastError("Int64");
      return std::llrint(d);
    }
    default:
      CastError("Int64");
  }
}

uint64_t Variant::AsUInt64() const {
  const Variant& v = Deref();
  // UInt64 is answered directly so that values above the int64 maximum survive; every other type
  // goes through AsInt64, and its error is raised again naming UInt64.
  if (v.FType == varUInt64) return v.FUInt64;
  int64_t value;
  try {
    value = AsInt64();
  } catch (const EVariantError&) {
    CastError("UInt64");
  }
  // Negative values, e.g. -1 or the text "-3", are refused rather than wrapped.
  if (value < 0) CastError("UInt64");
  return static_cast<uint64_t>(value);
}

int32_t Variant::AsInteger() const {
  int64_t value;
  try {
    value = AsInt64();
  } catch (const EVariantError&) {
    CastError("Integer");
  }
  // Out of range raises an overflow message instead of a cast error, e.g. 3000000000 held as
  // Int64.
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
    throw EVariantError("Overflow while converting variant of type (" +
                        std::string(VarTypeName(Type())) + ") into type (Integer)");
  return static_cast<int32_t>(value);
}

double Variant::AsDouble() const {
  const Variant& v = Deref();
  switch (v.FType) {
    case varSingle: return v.FSingle;
    case varDouble: case varDate: return v.FDouble;
    case varCurrency: return static_cast<double>(v.FInt64) / 10000.0;
    case varUInt64: return static_cast<double>(v.FUInt64);
    case varString: case varOleStr: {
      double d;
      if (!ParseDouble(v.AsAnsiString(), d)) CastError("Double");
      return d;
    }
    default:
      // Empty answers 0, and integers and booleans reach a double through AsInt64.
      if (v.FType == varEmpty || IsIntegerType(v.FType) || v.FType == varBoolean)
        return static_cast<double>(v.AsInt64());
      CastError("Double");
  }
}

bool Variant::AsBoolean() const {
  const Variant& v = Deref();
  if (v.FType == varString || v.FType == varOleStr) {
    AnsiString text = v.AsAnsiString();
    // The text "true" or "false" in any case is read as such; other text must be a number, which
    // is true when it is not 0, so "0.0" is false and "2" is true.
    if (strcasecmp(text.c_str(), "true") == 0) return true;
    if (strcasecmp(text.c_str(), "false") == 0) return false;
    double d;
    if (!ParseDouble(text, d)) CastError("Boolean");
    return d != 0;
  }
  if (v.FType == varBoolean) return v.FInt16 != 0;
  // Empty answers false, while Null and objects raise.
  if (v.FType == varEmpty || v.IsNumeric() || v.FType == varDate) return v.AsDouble() != 0;
  CastError("Boolean");
}

TDateTime Variant::AsDateTime() const {
  const Variant& v = Deref();
  if (v.FType == varDate) return v.FDouble;
  // Other types give their day number through AsDouble, so only numbers and numeric text convert;
  // an error is raised again naming Date.
  try {
    return v.AsDouble();
  } catch (const EVariantError&) {
    CastError("Date");
  }
}

int64_t Variant::AsCurrencyUnits() const {
  const Variant& v = Deref();
  if (v.FType == varCurrency) return v.FInt64;
  try {
    // llround rounds half away from zero, unlike the half-to-even rounding of AsInt64.
    return std::llround(v.AsDouble() * 10000.0);
  } catch (const EVariantError&) {
    CastError("Currency");
  }
}

AnsiString Variant::AsAnsiString() const {
  const Variant& v = Deref();
  switch (v.FType) {
    case varEmpty: return AnsiString();
    case varString: return *v.FAnsi;
    case varOleStr: return WideToAnsi(*v.FWide);
    // Booleans read "True" or "False", which AsBoolean reads back.
    case varBoolean: return v.FInt16 ? "True" : "False";
    case varSingle: case varDouble: return FormatDouble(v.AsDouble());
    case varCurrency: return FormatDouble(static_cast<double>(v.FInt64) / 10000.0);
    case varDate: return FormatDate(v.FDouble);
    // to_string keeps every digit of a UInt64, which the 15 significant digits of FormatDouble
    // would not.
    case varUInt64: return std::to_string(v.FUInt64);
    default:
      if (IsIntegerType(v.FType)) return std::to_string(v.AsInt64());
      // Null, objects and other types raise; VarToStr turns Null into "" instead.
      CastError("String");
  }
}

WideString Variant::AsWideString() const {
  const Variant& v = Deref();
  // A wide string is answered as it is, without passing through the ANSI conversion.
  if (v.FType == varOleStr) return *v.FWide;
  return AnsiToWide(v.AsAnsiString());
}

TAutoObject* Variant::AsDispatch() const {
  const Variant& v = Deref();
  // The pointer gets no added reference, so it stays valid only while some variant or reference
  // holds the object; Empty answers null.
  if (v.FType == varDispatch) return v.FDispatch;
  if (v.FType == varEmpty) return nullptr;
  CastError("Dispatch");
}

AnsiString VarToStr(const Variant& value) {
  return value.IsNull() ? AnsiString() : value.AsAnsiString();
}

WideString VarToWideStr(const Variant& value) {
  return value.IsNull() ? WideString() : value.AsWideString();
}

const char* VarTypeName(uint16_t type) {
  // The array flag is tested first, so every array is named "Array" whatever its element type.
  if (type & varArray) return "Array";
  switch (type & varTypeMask) {
    case varEmpty: return "Empty";
    case varNull: return "Null";
    case varSmallint: return "Smallint";
    case varInteger: return "Integer";
    case varSingle: return "Single";
    case varDouble: return "Double";
    case varCurrency: return "Currency";
    case varDate: return "Date";
    case varOleStr: return "OleStr";
    case varDispatch: return "Dispatch";
    case varBoolean: return "Boolean";
    case varVariant: return "Variant";
    case varShortInt: return "ShortInt";
    case varByte: return "Byte";
    case varWord: return "Word";
    case varLongWord: return "LongWord";
    case varInt64: return "Int64";
    case varUInt64: return "UInt64";
    case varString: return "String";
    default: return "Unknown";
  }
}

// ---- equality ------------------------------------------------------------------

bool operator==(const Variant& left, const Variant& right) {
  const Variant& a = left.Deref();
  const Variant& b = right.Deref();
  // Arrays equal only arrays of the same dimensions and bounds whose elements compare equal one by
  // one through this operator.
  if (a.IsArray() || b.IsArray()) {
    if (!a.IsArray() || !b.IsArray()) return false;
    const TVarArray& x = a.Array();
    const TVarArray& y = b.Array();
    if (x.Bounds().size() != y.Bounds().size()) return false;
    for (size_t i = 0; i < x.Bounds().size(); ++i)
      if (x.Bounds()[i].LowBound != y.Bounds()[i].LowBound || x.Bounds()[i].Count != y.Bounds()[i].Count)
        return false;
    return x.Elements() == y.Elements();
  }
  uint16_t ta = a.Type(), tb = b.Type();
  // Empty and Null equal only themselves, so Empty == 0 is false.
  if (ta == varEmpty || tb == varEmpty || ta == varNull || tb == varNull) return ta == tb;
  // Objects compare by identity.
  if (ta == varDispatch || tb == varDispatch) return ta == tb && a.FDispatch == b.FDispatch;
  if (a.IsString() && b.IsString()) {
    // Two wide strings compare directly; a mix compares the ANSI text of both.
    if (ta == varOleStr && tb == varOleStr) return *a.FWide == *b.FWide;
    return a.AsAnsiString() == b.AsAnsiString();
  }
  // Text never equals a number: "1" == 1 is false.
  if (a.IsString() != b.IsString()) return false;
  if (IsIntegerType(ta) && IsIntegerType(tb)) {
    // With a UInt64 on either side the decimal texts are compared, as AsInt64 would raise above
    // the int64 maximum.
    if (ta == varUInt64 || tb == varUInt64) return a.AsAnsiString() == b.AsAnsiString();
    return a.AsInt64() == b.AsInt64();
  }
  // A boolean equals only a boolean of the same truth, so True == 1 is false.
  if (ta == varBoolean || tb == varBoolean) return ta == tb && (a.FInt16 != 0) == (b.FInt16 != 0);
  // What is left compares as doubles: 1 == 1.0, and a currency of 10000 units equals 1.
  return a.AsDouble() == b.AsDouble();
}

// ---- automation ------------------------------------------------------------------

Variant Variant::CallMember(std::string_view member, unsigned kind, TVariantArgs args) const {
  const Variant& v = Deref();
  if (v.FType != varDispatch) throw EVariantError("Variant does not reference an automation object");
  if (!v.FDispatch) throw EVariantError("Variant references an unassigned automation object");
  // The local reference keeps the object alive even if the called member drops the variant's
  // reference.
  TAutoRef<TAutoObject> keep(v.FDispatch);  // the callee may drop our last reference
  return keep->Invoke(member, kind, args);
}

void Variant::Set(std::string_view member, const Variant& value) const {
  // The value travels as the only argument, which TDispatchObject::Invoke takes as the value of a
  // property put.
  Variant arg(value);
  CallMember(member, kInvokePropertyPut, TVariantArgs(&arg, 1));
}
