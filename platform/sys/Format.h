// Format: the runtime's printf-like formatting of byte strings.
//
//   Format("%.4d%s%.2d", {2011, "/", 3})        -> "2011/03"
//   Format("%.*f", {2, 2.675000000001})         -> "2.68"
//   Format("%3.2f%%", {12.5})                   -> "12.50%"
//
// A directive is "%" [index ":"] ["-"] [width] ["." precision] type, where
// width and precision may be "*" (taken from the next argument, which must be
// an integer). Types:
//   d  integer; the precision is the least number of digits (zero-padded)
//   u  integer as unsigned      x  integer in upper-case hexadecimal
//   f  fixed point, precision decimals (default 2)
//   e  scientific "d.ddE+ddd", precision significant digits (default 15)
//   g  the shortest of fixed and scientific, precision digits (default 15)
//   n  fixed point with thousands separators (default 2 decimals)
//   s  text; the precision is the most characters taken
// "%%" is a percent sign. The width pads with blanks on the left, or on the
// right after "-". Letters may be of either case.
//
// A directive without an argument, an argument of another kind than its type
// asks for (a text for "%d", an integer for "%f"), or a malformed directive
// raises EConvertError. Arguments left over are ignored.
#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

#include "platform/sys/SysTypes.h"

// One argument of Format: an integer, a floating-point number or a text.
class TVarRec {
 public:
  enum TKind { vkInteger, vkFloat, vkString };

  template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>)
  TVarRec(T value) : FKind(vkInteger), FInteger(static_cast<int64_t>(value)) {}
  template <std::floating_point T>
  TVarRec(T value) : FKind(vkFloat), FFloat(static_cast<double>(value)) {}
  TVarRec(char value) : FKind(vkString), FString(1, value) {}
  TVarRec(const char* value) : FKind(vkString), FString(value ? value : "") {}
  TVarRec(std::string_view value) : FKind(vkString), FString(value) {}
  TVarRec(const AnsiString& value) : FKind(vkString), FString(value) {}
  // Wide text is formatted in the system code page.
  TVarRec(std::u16string_view value);
  TVarRec(const WideString& value) : TVarRec(std::u16string_view(value)) {}
  TVarRec(const char16_t* value) : TVarRec(std::u16string_view(value ? value : u"")) {}
  // A boolean is neither a number nor a text to Format.
  TVarRec(bool) = delete;

  TKind Kind() const { return FKind; }
  int64_t Integer() const { return FInteger; }
  double Float() const { return FFloat; }
  const AnsiString& String() const { return FString; }

 private:
  TKind FKind;
  int64_t FInteger = 0;
  double FFloat = 0;
  AnsiString FString;
};

AnsiString Format(std::string_view format, std::initializer_list<TVarRec> args);
AnsiString Format(std::string_view format, std::span<const TVarRec> args);
