// Text helpers of the runtime library: trimming, case, multibyte-aware
// searching and the conversions between texts and numbers.
//
// Texts are byte strings in a code page. In the double-byte code pages (936,
// 950, ...) a byte of 81h-FEh starts a two-byte character whose second byte
// may look like an ASCII letter or separator; every search and case operation
// here walks whole characters so that such a second byte is never taken for
// a character of its own. Case folding touches ASCII letters only.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/sys/CodePages.h"
#include "platform/sys/SysTypes.h"

// Blanks and control characters (bytes up to 20h) removed at both ends, the
// start or the end.
AnsiString Trim(std::string_view text);
AnsiString TrimLeft(std::string_view text);
AnsiString TrimRight(std::string_view text);

// ASCII letters of single-byte characters changed; double-byte characters of
// codePage kept as they are.
AnsiString UpperCase(std::string_view text, unsigned codePage = CP_ACP);
AnsiString LowerCase(std::string_view text, unsigned codePage = CP_ACP);
// Equal / ordered without regard to ASCII case (negative, 0, positive).
bool SameText(std::string_view a, std::string_view b, unsigned codePage = CP_ACP);
int CompareText(std::string_view a, std::string_view b, unsigned codePage = CP_ACP);

constexpr size_t kNotFound = static_cast<size_t>(-1);
// The 0-based offset of the first occurrence of sub in text at or after from,
// counting only occurrences that start on a character boundary of codePage;
// kNotFound when there is none or sub is empty. from must itself lie on a
// character boundary.
size_t AnsiFind(std::string_view text, std::string_view sub, size_t from = 0,
                unsigned codePage = CP_ACP);
// The 1-based position of sub in text (multibyte-aware), 0 when absent.
int AnsiPos(std::string_view sub, std::string_view text, unsigned codePage = CP_ACP);
// The byte length (1 or 2) of the character starting at offset.
size_t CharLengthAt(std::string_view text, size_t offset, unsigned codePage = CP_ACP);
// The bytes from 1-based `index`, at most `count` of them, clipped to the
// text (the runtime's Copy): an index below 1 counts from 1, beyond the end gives "".
AnsiString Copy(std::string_view text, int index, int count);

// Integers. Leading blanks, a sign and decimal digits, or hexadecimal digits
// after "$" or "0x"; nothing may follow. StrToInt raises EConvertError
// "'<text>' is not a valid integer value" for anything else or an overflow.
bool TryStrToInt(std::string_view text, int32_t& value);
bool TryStrToInt64(std::string_view text, int64_t& value);
int32_t StrToInt(std::string_view text);
int64_t StrToInt64(std::string_view text);
int32_t StrToIntDef(std::string_view text, int32_t fallback);
int64_t StrToInt64Def(std::string_view text, int64_t fallback);
AnsiString IntToStr(int64_t value);
// Upper-case hexadecimal with at least `digits` digits.
AnsiString IntToHex(uint64_t value, int digits);

// Floating point with "." as the decimal separator. FloatToStr writes the
// shortest text of at most 15 significant digits ("2.675", "1E20", "1E-5").
// StrToFloat raises EConvertError "'<text>' is not a valid floating point
// value"; blanks around the number are allowed.
AnsiString FloatToStr(double value);
// The same with `digits` significant digits (1-18).
AnsiString FloatToGeneral(double value, int digits);
bool TryStrToFloat(std::string_view text, double& value);
double StrToFloat(std::string_view text);
double StrToFloatDef(std::string_view text, double fallback);
