// Variant: the 16-byte automation value that the host, the module and the
// application server exchange.
//
// Layout and kinds follow the automation convention: a 16-bit type tag, six
// reserved bytes and an eight-byte payload. Strings, arrays and dispatch
// references own their payload (copied or reference-counted with the variant);
// a by-reference variant only points at another variant and owns nothing.
//
// Not thread-safe; a variant belongs to one thread at a time.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/sys/SysTypes.h"

class TAutoObject;
class TVarArray;

// Invocation kinds; a late-bound call usually asks for method or property get.
constexpr unsigned kInvokeMethod = 1;
constexpr unsigned kInvokePropertyGet = 2;
constexpr unsigned kInvokePropertyPut = 4;

enum TVarType : uint16_t {
  varEmpty = 0x0000,
  varNull = 0x0001,
  varSmallint = 0x0002,
  varInteger = 0x0003,
  varSingle = 0x0004,
  varDouble = 0x0005,
  varCurrency = 0x0006,
  varDate = 0x0007,
  varOleStr = 0x0008,
  varDispatch = 0x0009,
  varBoolean = 0x000B,
  varVariant = 0x000C,
  varShortInt = 0x0010,
  varByte = 0x0011,
  varWord = 0x0012,
  varLongWord = 0x0013,
  varInt64 = 0x0014,
  varUInt64 = 0x0015,
  varString = 0x0100,  // byte string in the system code page
  varTypeMask = 0x0FFF,
  varArray = 0x2000,
  varByRef = 0x4000,
};

// The 16-bit automation boolean: true is all bits set; any non-zero is true.
using WordBool = int16_t;
constexpr WordBool kWordTrue = -1;
constexpr WordBool kWordFalse = 0;

// One dimension of an array: its bounds are [LowBound, LowBound + Count - 1].
struct TVarArrayBound {
  int32_t LowBound = 0;
  int32_t Count = 0;
};

class Variant {
 public:
  Variant() noexcept : FType(varEmpty), FPad{}, FInt64(0) {}
  Variant(const Variant& other);
  Variant(Variant&& other) noexcept;
  Variant& operator=(const Variant& other);
  Variant& operator=(Variant&& other) noexcept;
  ~Variant() { Clear(); }

  Variant(bool value) noexcept;
  Variant(int value) noexcept;
  Variant(int16_t value) noexcept;
  Variant(uint8_t value) noexcept;
  Variant(uint32_t value) noexcept;
  Variant(long value) noexcept;
  Variant(long long value) noexcept;
  Variant(unsigned long long value) noexcept;
  Variant(float value) noexcept;
  Variant(double value) noexcept;
  Variant(const char* text);
  Variant(std::string_view text);
  Variant(const AnsiString& text);
  Variant(const char16_t* text);
  Variant(std::u16string_view text);
  Variant(const WideString& text);
  // A dispatch reference; takes a new reference (null gives a null reference).
  Variant(TAutoObject* object) noexcept;

  static Variant Null() noexcept;
  // A currency value given in ten-thousandths.
  static Variant FromCurrencyUnits(int64_t units) noexcept;
  static Variant FromCurrency(double value) noexcept;
  static Variant FromDate(TDateTime value) noexcept;
  static Variant FromWordBool(WordBool value) noexcept;
  // A by-reference variant pointing at target, which must outlive it. The
  // callee of an automation call writes the caller's variant through it.
  static Variant ByRef(Variant& target) noexcept;
  // Takes ownership of an array payload.
  static Variant FromArray(TVarArray* array) noexcept;

  // The raw tag, including the array and by-reference flags.
  uint16_t RawType() const noexcept { return FType; }
  // The tag of the referenced value (by-reference resolved).
  uint16_t Type() const noexcept { return Deref().FType; }
  bool IsEmpty() const noexcept { return Type() == varEmpty; }
  bool IsNull() const noexcept { return Type() == varNull; }
  bool IsEmptyOrNull() const noexcept { return IsEmpty() || IsNull(); }
  bool IsArray() const noexcept { return (Type() & varArray) != 0; }
  bool IsByRef() const noexcept { return (FType & varByRef) != 0; }
  bool IsDispatch() const noexcept { return Type() == varDispatch; }
  bool IsString() const noexcept;
  bool IsNumeric() const noexcept;
  bool IsOrdinal() const noexcept;

  // The variant this one refers to (itself unless by-reference).
  const Variant& Deref() const noexcept { return IsByRef() ? *FRef : *this; }
  Variant& Deref() noexcept { return IsByRef() ? *FRef : *this; }

  void Clear() noexcept;

  // Conversions. Each raises EVariantError when the value cannot be converted
  // (null, an array, a dispatch reference, or a text that is not a number).
  int32_t AsInteger() const;
  int64_t AsInt64() const;
  // The full unsigned range of varUInt64; other kinds as AsInt64, refusing
  // negative values.
  uint64_t AsUInt64() const;
  double AsDouble() const;
  bool AsBoolean() const;
  WordBool AsWordBool() const { return AsBoolean() ? kWordTrue : kWordFalse; }
  TDateTime AsDateTime() const;
  int64_t AsCurrencyUnits() const;
  AnsiString AsAnsiString() const;
  WideString AsWideString() const;
  // The dispatch reference (not a new reference), or null when unassigned;
  // raises for anything else.
  TAutoObject* AsDispatch() const;

  // Array access. Raise EVariantError when the variant is not an array, the
  // dimension count differs or an index is out of bounds.
  const TVarArray& Array() const;
  TVarArray& Array();
  Variant& operator[](int32_t index);
  const Variant& operator[](int32_t index) const;
  Variant& At(std::initializer_list<int32_t> indices);
  const Variant& At(std::initializer_list<int32_t> indices) const;

  // Late-bound calls on a dispatch reference. Arguments convert to variants;
  // pass Variant::ByRef(x) for an argument the callee may change. Raise
  // EVariantError when this is not a dispatch reference and EOleError when
  // the call fails.
  template <typename... Args>
  Variant Invoke(std::string_view member, Args&&... args) const;
  template <typename... Args>
  Variant Get(std::string_view member, Args&&... args) const;
  void Set(std::string_view member, const Variant& value) const;

  Variant CallMember(std::string_view member, unsigned kind, std::span<Variant> args) const;

  // Same type family and same value; arrays compare element-wise, dispatch
  // references by identity.
  friend bool operator==(const Variant& a, const Variant& b);

 private:
  void CopyFrom(const Variant& other);
  [[noreturn]] void CastError(const char* target) const;

  uint16_t FType;
  uint16_t FPad[3];
  union {
    int8_t FInt8;
    uint8_t FByte;
    int16_t FInt16;
    uint16_t FWord;
    int32_t FInt32;
    uint32_t FUInt32;
    int64_t FInt64;
    uint64_t FUInt64;
    float FSingle;
    double FDouble;
    WideString* FWide;
    AnsiString* FAnsi;
    TAutoObject* FDispatch;
    TVarArray* FArray;
    Variant* FRef;
  };
};

static_assert(sizeof(Variant) == 16, "an automation variant is 16 bytes");

using TVariantArgs = std::span<Variant>;

// The elements of a variant array, stored in row-major order (the last index
// varies fastest), every element itself a variant.
class TVarArray {
 public:
  TVarArray(std::vector<TVarArrayBound> bounds, uint16_t elementType);

  int DimCount() const { return static_cast<int>(FBounds.size()); }
  // dim is 1-based, as the automation helpers count dimensions.
  int32_t LowBound(int dim) const;
  int32_t HighBound(int dim) const;
  uint16_t ElementType() const { return FElementType; }
  size_t ElementCount() const { return FData.size(); }

  Variant& At(std::span<const int32_t> indices);
  const Variant& At(std::span<const int32_t> indices) const;
  std::vector<Variant>& Elements() { return FData; }
  const std::vector<Variant>& Elements() const { return FData; }
  const std::vector<TVarArrayBound>& Bounds() const { return FBounds; }

  // Changes the high bound of the last dimension, keeping the elements that
  // remain within bounds.
  void Redim(int32_t newHighBound);

 private:
  size_t Offset(std::span<const int32_t> indices) const;

  std::vector<TVarArrayBound> FBounds;
  std::vector<Variant> FData;
  uint16_t FElementType;
};

// Creates an array from pairs of bounds {low1, high1, low2, high2, ...};
// raises EVariantError for an odd count or a high bound below low - 1.
Variant VarArrayCreate(std::initializer_list<int32_t> bounds, uint16_t elementType = varVariant);
Variant VarArrayCreate(std::span<const int32_t> bounds, uint16_t elementType = varVariant);
// A one-dimensional array with bounds 0..n-1 holding the given values.
Variant VarArrayOf(std::initializer_list<Variant> values);
int VarArrayDimCount(const Variant& value);
int32_t VarArrayLowBound(const Variant& value, int dim);
int32_t VarArrayHighBound(const Variant& value, int dim);
void VarArrayRedim(Variant& value, int32_t newHighBound);

// The text of a value; null and empty give "".
AnsiString VarToStr(const Variant& value);
WideString VarToWideStr(const Variant& value);
// A readable name of a type tag, for error texts ("Integer", "String", ...).
const char* VarTypeName(uint16_t type);

template <typename... Args>
Variant Variant::Invoke(std::string_view member, Args&&... args) const {
  Variant list[sizeof...(Args) + 1] = {Variant(std::forward<Args>(args))...};
  return CallMember(member, kInvokeMethod | kInvokePropertyGet,
                    TVariantArgs(list, sizeof...(Args)));
}

template <typename... Args>
Variant Variant::Get(std::string_view member, Args&&... args) const {
  Variant list[sizeof...(Args) + 1] = {Variant(std::forward<Args>(args))...};
  return CallMember(member, kInvokePropertyGet, TVariantArgs(list, sizeof...(Args)));
}
