/*
 * Implements the text helpers over byte strings: trimming, ASCII-only case folding and comparison,
 * searching that respects double-byte characters, and conversions between text and numbers. The
 * case and search routines check the code page's lead bytes, so a trail byte is skipped rather
 * than folded or matched. Both integer widths share ParseInteger, which checks its 64-bit
 * magnitude for overflow digit by digit and then bounds decimals per width. The Str and Def
 * variants wrap the Try forms with an exception or a fallback. Floats are written and read with
 * the locale-free charconv routines.
 */
#include "platform/sys/StrUtils.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/sys/Exceptions.h"

namespace {

// Every byte up to 20h counts, so tabs, CR, LF and NUL are trimmed as well; the unsigned cast
// keeps bytes of 80h and above from ever counting.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 0x20; }

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

template <typename Fold>
AnsiString FoldCase(std::string_view text, unsigned codePage, Fold fold) {
  AnsiString out(text);
  const bool dbcs = IsDoubleByteCodePage(codePage);
  for (size_t i = 0; i < out.size(); ++i) {
    // A lead byte in the last position has no trail byte and is folded alone, which leaves it
    // unchanged because fold touches only ASCII letters.
    if (dbcs && i + 1 < out.size() && IsLeadByte(static_cast<unsigned char>(out[i]), codePage)) {
      ++i;  // the trail byte belongs to the character, whatever it looks like
      continue;
    }
    out[i] = fold(out[i]);
  }
  return out;
}

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The integer grammar shared by the 32- and 64-bit readers; limit bounds the
// magnitude of a decimal number (hexadecimal numbers may use all 64 bits and
// wrap, as the runtime's readers do).
bool ParseInteger(std::string_view text, int64_t& value, uint64_t limitPositive) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  // The sign comes before the "$" or "0x" prefix, so "-$10" reads as -16.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  // A bare sign or prefix ("-", "$", "0x") or an empty text has no digits and fails.
  if (i == text.size()) return false;
  uint64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    const int digit = DigitValue(text[i]);
    if (digit < 0 || digit >= base) return false;
    // This rejects any step where magnitude * base + digit would exceed 2^64 - 1, testing before
    // the multiply can wrap.
    if (magnitude > (std::numeric_limits<uint64_t>::max() - digit) / base) return false;
    magnitude = magnitude * base + digit;
  }
  // For the 32-bit limit 2147483647, "-2147483648" passes through the +1 while "2147483648" fails.
  // Hexadecimal skips this bound, so "$FFFFFFFF" passes and TryStrToInt truncates it to -1.
  if (base == 10 && magnitude > limitPositive + (negative ? 1 : 0)) return false;
  // Negating in unsigned arithmetic and then casting gives the two's complement, so a magnitude of
  // 2^63 with "-" becomes INT64_MIN without signed overflow.
  value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  return true;
}

[[noreturn]] void RaiseNotInteger(std::string_view text) {
  throw EConvertError("'" + AnsiString(text) + "' is not a valid integer value");
}

}  // namespace

AnsiString Trim(std::string_view text) { return TrimRight(TrimLeft(text)); }

AnsiString TrimLeft(std::string_view text) {
  size_t start = 0;
  while (start < text.size() && IsBlank(text[start])) ++start;
  return AnsiString(text.substr(start));
}

AnsiString TrimRight(std::string_view text) {
  size_t end = text.size();
  while (end > 0 && IsBlank(text[end - 1])) --end;
  return AnsiString(text.substr(0, end));
}

AnsiString UpperCase(std::string_view text, unsigned codePage) {
  return FoldCase(text, codePage, AsciiUpper);
}

AnsiString LowerCase(std::string_view text, unsigned codePage) {
  return FoldCase(text, codePage, AsciiLower);
}

bool SameText(std::string_view a, std::string_view b, unsigned codePage) {
  return a.size() == b.size() && CompareText(a, b, codePage) == 0;
}

int CompareText(std::string_view a, std::string_view b, unsigned codePage) {
  // Walks both texts in step; a lead byte makes its trail byte compare as it
  // stands in both texts (a differing lead byte has already decided).
  const bool dbcs = IsDoubleByteCodePage(codePage);
  const size_t common = std::min(a.size(), b.size());
  bool trail = false;
  for (size_t i = 0; i < common; ++i) {
    const auto ca = static_cast<unsigned char>(trail ? a[i] : AsciiUpper(a[i]));
    const auto cb = static_cast<unsigned char>(trail ? b[i] : AsciiUpper(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
    // Testing ca alone is enough because ca equals cb here. The !trail term makes the byte after a
    // trail byte start a new character, even if that byte is a lead-byte value.
    trail = !trail && dbcs && IsLeadByte(ca, codePage);
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

size_t CharLengthAt(std::string_view text, size_t offset, unsigned codePage) {
  // A lead byte at the last offset counts as one byte, so a caller's walk never steps past the
  // end.
  if (offset + 1 < text.size() && IsLeadByte(static_cast<unsigned char>(text[offset]), codePage))
    return 2;
  return 1;
}

size_t AnsiFind(std::string_view text, std::string_view sub, size_t from, unsigned codePage) {
  // The size test also keeps text.size() - sub.size() below from wrapping around in unsigned
  // arithmetic.
  if (sub.empty() || from >= text.size() || sub.size() > text.size() - from) return kNotFound;
  if (!IsDoubleByteCodePage(codePage)) {
    const size_t at = text.find(sub, from);
    return at == std::string_view::npos ? kNotFound : at;
  }
  const size_t last = text.size() - sub.size();
  // Stepping by whole characters skips any match that would start on a trail byte.
  for (size_t i = from; i <= last; i += CharLengthAt(text, i, codePage))
    if (text.compare(i, sub.size(), sub) == 0) return i;
  return kNotFound;
}

int AnsiPos(std::string_view sub, std::string_view text, unsigned codePage) {
  const size_t at = AnsiFind(text, sub, 0, codePage);
  return at == kNotFound ? 0 : static_cast<int>(at) + 1;
}

AnsiString Copy(std::string_view text, int index, int count) {
  if (index < 1) index = 1;
  if (count <= 0 || static_cast<size_t>(index) > text.size()) return AnsiString();
  return AnsiString(text.substr(index - 1, static_cast<size_t>(count)));
}

bool TryStrToInt(std::string_view text, int32_t& value) {
  int64_t wide = 0;
  if (!ParseInteger(text, wide, std::numeric_limits<int32_t>::max())) return false;
  value = static_cast<int32_t>(wide);  // hexadecimal wraps like the runtime's reader
  return true;
}

bool TryStrToInt64(std::string_view text, int64_t& value) {
  return ParseInteger(text, value, std::numeric_limits<int64_t>::max());
}

int32_t StrToInt(std::string_view text) {
  int32_t value = 0;
  if (!TryStrToInt(text, value)) RaiseNotInteger(text);
  return value;
}

int64_t StrToInt64(std::string_view text) {
  int64_t value = 0;
  if (!TryStrToInt64(text, value)) RaiseNotInteger(text);
  return value;
}

int32_t StrToIntDef(std::string_view text, int32_t fallback) {
  int32_t value = 0;
  return TryStrToInt(text, value) ? value : fallback;
}

int64_t StrToInt64Def(std::string_view text, int64_t fallback) {
  int64_t value = 0;
  return TryStrToInt64(text, value) ? value : fallback;
}

AnsiString IntToStr(int64_t value) { return std::to_string(value); }

AnsiString IntToHex(uint64_t value, int digits) {
  char buffer[32];
  // The width is clamped to 0-16 and only pads, so a value with more digits is still written in
  // full; 16 hex digits fit the buffer.
  std::snprintf(buffer, sizeof buffer, "%0*llX", digits < 0 ? 0 : (digits > 16 ? 16 : digits),
                static_cast<unsigned long long>(value));
  return buffer;
}

AnsiString FloatToStr(double value) { return FloatToGeneral(value, 15); }

AnsiString FloatToGeneral(double value, int digits) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  // Negative zero also compares equal to 0 and is written "0".
  if (value == 0) return "0";
  // Locale-independent: a host that sets a locale must not change the text.
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                    std::chars_format::general, std::clamp(digits, 1, 18));
  // This writes "1e+20" and "1e-05"; the runtime writes "1E20" and "1E-5".
  const AnsiString text(buffer, result.ptr);
  const size_t e = text.find('e');
  if (e == AnsiString::npos) return text;
  // For example, "1e-05" has e at 1 and exponent "05", which becomes "5", giving "1E-5"; "1e+20"
  // gives "1E20".
  AnsiString exponent = text.substr(e + 2);
  while (exponent.size() > 1 && exponent[0] == '0') exponent.erase(0, 1);
  return text.substr(0, e) + "E" + (text[e + 1] == '-' ? "-" : "") + exponent;
}

bool TryStrToFloat(std::string_view text, double& value) {
  const AnsiString trimmed = Trim(text);
  if (trimmed.empty()) return false;
  // Only plain decimal numbers: no hexadecimal floats, infinities or NaNs.
  for (char c : trimmed)
    if (!((c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-' || c == 'e' || c == 'E'))
      return false;
  const char* first = trimmed.data();
  const char* last = first + trimmed.size();
  // from_chars does not take a leading '+', so it is skipped here; "++1" and "+-1" still fail.
  if (*first == '+') {
    ++first;
    if (first == last || *first == '+' || *first == '-') return false;
  }
  double parsed = 0;
  const auto result = std::from_chars(first, last, parsed);
  // The whole trimmed text must be consumed, so "1.5e" fails, and an out-of-range value such as
  // "1e999" fails through ec.
  if (result.ec != std::errc() || result.ptr != last) return false;
  value = parsed;
  return true;
}

double StrToFloat(std::string_view text) {
  double value = 0;
  if (!TryStrToFloat(text, value))
    throw EConvertError("'" + AnsiString(text) + "' is not a valid floating point value");
  return value;
}

double StrToFloatDef(std::string_view text, double fallback) {
  double value = 0;
  return TryStrToFloat(text, value) ? value : fallback;
}
