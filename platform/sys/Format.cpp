/*
 * Implements Format in one pass: Run copies literal text up to each '%', ParseDirective reads
 * index, alignment, width, precision and type into a TDirective, Convert takes the matching
 * TVarRec through NextArg and hands it to the integer, float or text renderer, and Run pads the
 * result to the width. FNext is the argument cursor that '*' counts, "n:" indexes and conversions
 * all move. FDirectiveStart and FDirectiveEnd mark the directive's text for error messages.
 */
#include "platform/sys/Format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "platform/sys/CodePages.h"
#include "platform/sys/Exceptions.h"
#include "platform/sys/StrUtils.h"

// Wide text is turned into bytes here, so the formatter only ever sees byte strings.
TVarRec::TVarRec(std::u16string_view value) : FKind(vkString), FString(WideToAnsi(value)) {}

namespace {

// Marks a width or precision that was not given; a negative count read through '*' is clamped to
// this same value.
constexpr int kNone = -1;

struct TDirective {
  bool LeftAlign = false;
  int Width = kNone;
  int Precision = kNone;
  char Type = 0;
};

class TFormatter {
 public:
  TFormatter(std::string_view format, std::span<const TVarRec> args)
      : FFormat(format), FArgs(args) {}

  AnsiString Run() {
    AnsiString out;
    out.reserve(FFormat.size() + 16);
    size_t i = 0;
    while (i < FFormat.size()) {
      const size_t percent = FFormat.find('%', i);
      if (percent == std::string_view::npos) {
        out.append(FFormat.substr(i));
        break;
      }
      out.append(FFormat.substr(i, percent - i));
      i = percent + 1;
      if (i < FFormat.size() && FFormat[i] == '%') {
        out.push_back('%');
        ++i;
        continue;
      }
      FDirectiveStart = percent;
      const TDirective directive = ParseDirective(i);
      AnsiString text = Convert(directive);
      // The width is only a minimum: longer text is never cut, so "%3d" of 12345 stays "12345".
      if (directive.Width != kNone && text.size() < static_cast<size_t>(directive.Width)) {
        const AnsiString pad(directive.Width - text.size(), ' ');
        text = directive.LeftAlign ? text + pad : pad + text;
      }
      out += text;
    }
    return out;
  }

 private:
  [[noreturn]] void Invalid() const {
    throw EConvertError("Format '" + AnsiString(FFormat) + "' invalid or incompatible with argument");
  }

  const TVarRec& NextArg() {
    if (FNext >= FArgs.size())
      throw EConvertError("No argument for format '" +
                          AnsiString(FFormat.substr(FDirectiveStart, FDirectiveEnd - FDirectiveStart)) +
                          "'");
    return FArgs[FNext++];
  }

  // A number or "*" at i; kNone when neither is there.
  int ReadCount(size_t& i) {
    if (i < FFormat.size() && FFormat[i] == '*') {
      ++i;
      FDirectiveEnd = i;
      const TVarRec& arg = NextArg();
      if (arg.Kind() != TVarRec::vkInteger) Invalid();
      // Clamped to -1..4096. A negative width then acts as no width, but a negative precision
      // equals kNone and makes the check after '.' raise EConvertError.
      return static_cast<int>(std::clamp<int64_t>(arg.Integer(), -1, 4096));
    }
    if (i >= FFormat.size() || FFormat[i] < '0' || FFormat[i] > '9') return kNone;
    int value = 0;
    while (i < FFormat.size() && FFormat[i] >= '0' && FFormat[i] <= '9') {
      // Digits saturate at 4096, so "%99999d" pads to 4096 characters and the int cannot overflow.
      value = std::min(value * 10 + (FFormat[i] - '0'), 4096);
      ++i;
    }
    return value;
  }

  TDirective ParseDirective(size_t& i) {
    TDirective d;
    FDirectiveEnd = FFormat.size();
    // An index "n:" moves the argument pointer.
    size_t probe = i;
    while (probe < FFormat.size() && FFormat[probe] >= '0' && FFormat[probe] <= '9') ++probe;
    // Digits count as an index only when ':' follows them: "%1:s" sets the cursor to the
    // zero-based argument 1, and later directives continue from there.
    if (probe > i && probe < FFormat.size() && FFormat[probe] == ':') {
      FNext = static_cast<size_t>(std::atoi(AnsiString(FFormat.substr(i, probe - i)).c_str()));
      i = probe + 1;
    }
    if (i < FFormat.size() && FFormat[i] == '-') {
      d.LeftAlign = true;
      ++i;
    }
    d.Width = ReadCount(i);
    if (i < FFormat.size() && FFormat[i] == '.') {
      ++i;
      d.Precision = ReadCount(i);
      if (d.Precision == kNone) Invalid();
    }
    if (i >= FFormat.size()) Invalid();
    // ASCII capitals are lowered by adding 32, so "%D" and "%d" reach the same case in Convert.
    d.Type = static_cast<char>(FFormat[i] >= 'A' && FFormat[i] <= 'Z' ? FFormat[i] + 32 : FFormat[i]);
    ++i;
    FDirectiveEnd = i;
    if (d.Width < 0) d.Width = kNone;
    if (d.Precision < 0) d.Precision = kNone;
    return d;
  }

  AnsiString Convert(const TDirective& d) {
    switch (d.Type) {
      case 'd': case 'u': case 'x': return Integer(d, NextArg());
      case 'f': case 'e': case 'g': case 'n': return Float(d, NextArg());
      case 's': {
        const TVarRec& arg = NextArg();
        if (arg.Kind() != TVarRec::vkString) Invalid();
        if (d.Precision != kNone && arg.String().size() > static_cast<size_t>(d.Precision))
          return arg.String().substr(0, d.Precision);
        return arg.String();
      }
      default: Invalid();
    }
  }

  AnsiString Integer(const TDirective& d, const TVarRec& arg) {
    if (arg.Kind() != TVarRec::vkInteger) Invalid();
    const int64_t value = arg.Integer();
    bool negative = false;
    uint64_t magnitude = 0;
    if (d.Type == 'd') {
      negative = value < 0;
      // The negation is done in unsigned arithmetic, so INT64_MIN works: its magnitude
      // 9223372036854775808 fits in uint64_t.
      magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    } else {
      // A 32-bit integer is written as the 32-bit unsigned number it is.
      const bool fits32 = value >= std::numeric_limits<int32_t>::min() &&
                          value <= std::numeric_limits<int32_t>::max();
      // For example, -1 with "%x" fits in 32 bits, becomes 0xFFFFFFFF and prints "FFFFFFFF"; a
      // value outside that range is read as its 64-bit two's complement.
      magnitude = fits32 ? static_cast<uint32_t>(value) : static_cast<uint64_t>(value);
    }
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude, d.Type == 'x' ? 16 : 10);
    AnsiString digits(buffer, result.ptr);
    if (d.Type == 'x')
      for (char& c : digits) c = static_cast<char>(c >= 'a' ? c - 32 : c);
    if (d.Precision != kNone && digits.size() < static_cast<size_t>(d.Precision))
      digits.insert(0, d.Precision - digits.size(), '0');
    return negative ? "-" + digits : digits;
  }

  AnsiString Float(const TDirective& d, const TVarRec& arg) {
    if (arg.Kind() != TVarRec::vkFloat) Invalid();
    const double value = arg.Float();
    // NaN and the infinities ignore the precision and print as fixed words.
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
    switch (d.Type) {
      case 'f': return Fixed(value, d.Precision == kNone ? 2 : d.Precision);
      case 'n': return Thousands(Fixed(value, d.Precision == kNone ? 2 : d.Precision));
      case 'e': return Scientific(value, d.Precision == kNone ? 15 : d.Precision);
      default: return FloatToGeneral(value, d.Precision == kNone ? 15 : d.Precision);
    }
  }

  static AnsiString Fixed(double value, int decimals) {
    char buffer[512];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                      std::chars_format::fixed, std::min(decimals, 100));
    if (result.ec != std::errc()) return FloatToStr(value);
    return AnsiString(buffer, result.ptr);
  }

  static AnsiString Thousands(const AnsiString& fixed) {
    // Example: "-1234567.50" becomes "-1,234,567.50". A comma follows each digit that has a
    // positive multiple of three digits left before the point.
    size_t start = fixed[0] == '-' ? 1 : 0;
    size_t end = fixed.find('.');
    if (end == AnsiString::npos) end = fixed.size();
    AnsiString out = fixed.substr(0, start);
    for (size_t i = start; i < end; ++i) {
      out.push_back(fixed[i]);
      const size_t left = end - i - 1;
      if (left > 0 && left % 3 == 0) out.push_back(',');
    }
    return out + fixed.substr(end);
  }

  // "d.dddE+ddd" with digits significant digits and an exponent of at least
  // three digits.
  static AnsiString Scientific(double value, int digits) {
    // to_chars counts the digits after the point, so 1..18 significant digits become digits - 1.
    digits = std::clamp(digits, 1, 18);
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                      std::chars_format::scientific, digits - 1);
    AnsiString text(buffer, result.ptr);
    const size_t e = text.find('e');
    // to_chars writes for example "1.5e+03"; the sign at e+1 is kept and the exponent is padded to
    // three digits, giving "1.5E+003".
    AnsiString exponent = text.substr(e + 2);
    while (exponent.size() < 3) exponent.insert(0, 1, '0');
    return text.substr(0, e) + "E" + text[e + 1] + exponent;
  }

  std::string_view FFormat;
  std::span<const TVarRec> FArgs;
  // The zero-based index of the next argument; "n:" sets it, while '*' and each conversion advance
  // it.
  size_t FNext = 0;
  size_t FDirectiveStart = 0;
  size_t FDirectiveEnd = 0;
};

}  // namespace

AnsiString Format(std::string_view format, std::initializer_list<TVarRec> args) {
  return Format(format, std::span<const TVarRec>(args.begin(), args.size()));
}

AnsiString Format(std::string_view format, std::span<const TVarRec> args) {
  return TFormatter(format, args).Run();
}
