/*
 * Turns field values into text and checks text against number formats, date texts and edit masks.
 * FormatFloat splits a format into sections and parses each one into a TNumberSection of prefix,
 * digit counts and suffix. FormatSection then fills that section with the decimal digits
 * DecimalDigits derives from the value. The zero and negative sections are chosen only after the
 * first section has been rounded. Dates go out through fixed FormatDateTime patterns and are read
 * back by ReadNumber and ReadTime, which consume what they read. TextFitsMask compiles the mask
 * picture into positions and walks the text along them.
 */
#include "platform/data/FieldFormat.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/sys/CodePages.h"
#include "platform/sys/DateUtils.h"
#include "platform/sys/StrUtils.h"

namespace {

// ---- number formats --------------------------------------------------------------

struct TNumberSection {
  AnsiString Prefix, Suffix;
  int IntZeros = 0;       // "0" before the decimal point
  int MinDecimals = 0;    // "0" after it
  // MaxDecimals is the rounding place and MinDecimals the place of the last "0" after the point:
  // "0.0#0" gives 3 and 3, while "0.0##" gives MinDecimals 1 and MaxDecimals 3.
  int MaxDecimals = 0;    // "0" and "#" after it
  bool Thousands = false;
  bool HasDigits = false;
};

// A quote of either kind hides ";" until the same quote closes. The result always has at least one
// section: an empty format gives one empty section, and "0;;" gives three, the last two empty.
std::vector<std::string_view> SplitSections(std::string_view format) {
  std::vector<std::string_view> sections;
  size_t start = 0;
  char quote = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    char c = format[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == ';') {
      sections.push_back(format.substr(start, i - start));
      start = i + 1;
    }
  }
  sections.push_back(format.substr(start));
  return sections;
}

TNumberSection ParseSection(std::string_view section) {
  TNumberSection s;
  bool afterPoint = false;
  AnsiString literals;  // collected since the last digit placeholder
  char quote = 0;
  for (char c : section) {
    if (quote) {
      if (c == quote)
        quote = 0;
      else
        literals += c;
      continue;
    }
    switch (c) {
      case '"': case '\'': quote = c; break;
      case '0': case '#':
        // Literals before the first placeholder become the prefix; each placeholder resets the
        // run, so only the run after the last placeholder is left for the suffix.
        if (!s.HasDigits) s.Prefix = literals;
        literals.clear();
        s.HasDigits = true;
        if (afterPoint) {
          ++s.MaxDecimals;
          if (c == '0') s.MinDecimals = s.MaxDecimals;
        } else if (c == '0') {
          ++s.IntZeros;
        }
        break;
      // A point before any placeholder starts the number there, so ".00" is a number section with
      // no integer digits; a second point is an ordinary literal.
      case '.':
        if (!afterPoint && s.HasDigits) {
          afterPoint = true;
        } else if (!afterPoint) {
          afterPoint = true;
          s.Prefix = literals;
          literals.clear();
          s.HasDigits = true;
        } else {
          literals += c;
        }
        break;
      case ',':
        // A comma counts only between the first placeholder and the point; anywhere else it is
        // text.
        if (!afterPoint && s.HasDigits) s.Thousands = true; else literals += c;
        break;
      default: literals += c; break;
    }
  }
  // A section without any placeholder keeps all its text in Prefix.
  if (s.HasDigits)
    s.Suffix = literals;
  else
    s.Prefix = literals;
  return s;
}

// The magnitude as integer and fraction digits, from its 15 significant
// digits (the precision a double reliably carries), rounded half up to
// `decimals` places.
void DecimalDigits(double magnitude, int decimals, AnsiString& intPart, AnsiString& fraction) {
  char buffer[64];
  // "%.14e" yields 15 significant digits and an exponent: 1234.5 gives "1.23450000000000e+03", so
  // digits is "123450000000000", exponent is 3 and four digits go before the point.
  std::snprintf(buffer, sizeof buffer, "%.14e", magnitude);
  AnsiString digits;
  const char* p = buffer;
  for (; *p && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') digits += *p;
  int exponent = *p == 'e' ? std::atoi(p + 1) : 0;
  int pointAt = exponent + 1;  // digits before the decimal point
  // A magnitude below 1 gets a zero integer part and leading fraction zeros: 0.05 has exponent -2
  // and pointAt -1, so one "0" goes before the digits.
  if (pointAt <= 0) {
    intPart = "0";
    fraction = AnsiString(static_cast<size_t>(-pointAt), '0') + digits;
  } else if (pointAt >= static_cast<int>(digits.size())) {
    // From 1e15 up there are no fraction digits, and the integer places past the 15 digits are
    // zeros.
    intPart = digits + AnsiString(pointAt - digits.size(), '0');
    fraction.clear();
  } else {
    intPart = digits.substr(0, pointAt);
    fraction = digits.substr(pointAt);
  }
  if (static_cast<int>(fraction.size()) > decimals) {
    // Only the first dropped digit decides. 2.675 prints as 2.67500000000000 at 15 digits, so two
    // decimals give 2.68 although the stored double lies just below 2.675.
    bool up = fraction[decimals] >= '5';
    fraction.resize(decimals);
    if (up) {
      // The carry runs through integer and fraction digits together: 9.996 to two decimals turns
      // "999" into "000", gains a leading "1" and splits back into "10" and "00".
      AnsiString all = intPart + fraction;
      int i = static_cast<int>(all.size()) - 1;
      for (; i >= 0; --i) {
        if (all[i] == '9') {
          all[i] = '0';
        } else {
          ++all[i];
          break;
        }
      }
      if (i < 0) all.insert(all.begin(), '1');
      intPart = all.substr(0, all.size() - decimals);
      fraction = all.substr(all.size() - decimals);
    }
  }
  // A zero integer part becomes empty, which tells FormatSection that no integer digit is
  // significant.
  size_t nonZero = intPart.find_first_not_of('0');
  intPart = nonZero == AnsiString::npos ? AnsiString() : intPart.substr(nonZero);
}

AnsiString FormatSection(const TNumberSection& s, double magnitude, bool& allZero) {
  AnsiString intPart, fraction;
  DecimalDigits(magnitude, s.MaxDecimals, intPart, fraction);
  // Trailing zeros may be dropped only beyond MinDecimals.
  while (static_cast<int>(fraction.size()) > s.MinDecimals && fraction.back() == '0')
    fraction.pop_back();
  // allZero is taken before the zero padding, so it tells whether the rounded value shows any
  // nonzero digit; FormatFloat uses it to pick the zero section and to drop the sign.
  allZero = intPart.empty() && fraction.find_first_not_of('0') == AnsiString::npos;
  // Padding restores the "0" placeholders. With none, 0.5 in "#.##" shows as ".5".
  if (static_cast<int>(intPart.size()) < s.IntZeros)
    intPart.insert(0, s.IntZeros - intPart.size(), '0');
  if (s.Thousands && intPart.size() > 3) {
    AnsiString grouped;
    for (size_t i = 0; i < intPart.size(); ++i) {
      // A comma goes before each digit that has a multiple of three digits after it: "1234567"
      // becomes "1,234,567".
      if (i > 0 && (intPart.size() - i) % 3 == 0) grouped += ',';
      grouped += intPart[i];
    }
    intPart = grouped;
  }
  AnsiString text = s.Prefix + intPart;
  if (!fraction.empty()) text += "." + fraction;
  return text + s.Suffix;
}

// ---- dates -----------------------------------------------------------------------

bool ReadNumber(std::string_view& text, int& value, size_t maxDigits) {
  // Reads at most maxDigits digits and removes them from text. It returns false, with value 0,
  // when text does not start with a digit.
  size_t n = 0;
  value = 0;
  while (n < text.size() && n < maxDigits && text[n] >= '0' && text[n] <= '9')
    value = value * 10 + (text[n++] - '0');
  text.remove_prefix(n);
  return n > 0;
}

// Accepts h:n or h:n:s, each part one or two digits, with nothing after it; the ranges are left to
// TryEncodeTime, so "9:5" reads as 09:05:00.
bool ReadTime(std::string_view text, TDateTime& value) {
  int h = 0, n = 0, s = 0;
  if (!ReadNumber(text, h, 2) || text.empty() || text[0] != ':') return false;
  text.remove_prefix(1);
  if (!ReadNumber(text, n, 2)) return false;
  if (!text.empty()) {
    if (text[0] != ':') return false;
    text.remove_prefix(1);
    if (!ReadNumber(text, s, 2) || !text.empty()) return false;
  }
  return TryEncodeTime(h, n, s, 0, value);
}

// ---- masks -----------------------------------------------------------------------

struct TMaskPosition {
  // Literal is used only for the 'L' kind.
  char Kind;  // 'L' literal, '9' optional digit, '0' digit, '#' digit or sign, 'A' any
  char Literal;
};

}  // namespace

AnsiString FormatFloat(std::string_view format, double value) {
  if (format.empty()) return FloatToStr(value);
  std::vector<std::string_view> sections = SplitSections(format);
  TNumberSection first = ParseSection(sections[0]);
  // A first section without placeholders only puts its text before the general number text.
  if (!first.HasDigits) return first.Prefix + FloatToStr(value);
  bool negative = value < 0;
  bool allZero = false;
  AnsiString text = FormatSection(first, std::fabs(value), allZero);
  // The zero section applies whenever the first section rounds to no nonzero digit, negative
  // values included.
  if (allZero && sections.size() > 2 && !sections[2].empty()) {
    TNumberSection zero = ParseSection(sections[2]);
    return zero.HasDigits ? FormatSection(zero, 0.0, allZero) : zero.Prefix;
  }
  // A negative value that rounds to zero loses its sign: -0.001 in "0.00" gives "0.00".
  if (negative && !allZero) {
    if (sections.size() > 1 && !sections[1].empty()) {
      TNumberSection minus = ParseSection(sections[1]);
      // The negative section is given the magnitude, so any sign or brackets must be its own
      // literals.
      return minus.HasDigits ? FormatSection(minus, std::fabs(value), allZero) : minus.Prefix;
    }
    return "-" + text;
  }
  return text;
}

AnsiString DateFieldText(TDateTime value) { return FormatDateTime("yyyy/mm/dd", value); }
AnsiString TimeFieldText(TDateTime value) { return FormatDateTime("hh:nn:ss", value); }
AnsiString DateTimeFieldText(TDateTime value) {
  if (TimeOf(value) == 0) return DateFieldText(value);
  return FormatDateTime("yyyy/mm/dd hh:nn:ss", value);
}

bool TryParseDateTimeText(std::string_view text, TDateTime& value) {
  AnsiString trimmed = Trim(text);
  std::string_view t = trimmed;
  // Text with a colon and no date separator is read as a time alone.
  if (t.find(':') != std::string_view::npos && t.find_first_of("/-.") == std::string_view::npos)
    return ReadTime(t, value);
  int y = 0, m = 0, d = 0;
  // The year takes one to four digits, and the separator that follows it must recur between month
  // and day; calendar validity is left to TryEncodeDate.
  if (!ReadNumber(t, y, 4) || t.empty()) return false;
  char separator = t[0];
  if (separator != '/' && separator != '-' && separator != '.') return false;
  t.remove_prefix(1);
  if (!ReadNumber(t, m, 2) || t.empty() || t[0] != separator) return false;
  t.remove_prefix(1);
  if (!ReadNumber(t, d, 2)) return false;
  TDateTime date;
  if (!TryEncodeDate(y, m, d, date)) return false;
  TDateTime time = 0;
  // Anything after the day must begin with a space and be a whole time. In this branch value is
  // written only once both date and time have been read.
  if (!t.empty()) {
    if (t[0] != ' ') return false;
    AnsiString rest = Trim(t);
    if (!ReadTime(rest, time)) return false;
  }
  value = date + time;
  return true;
}

bool TextFitsMask(std::string_view mask, std::string_view text) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t i = 0; i < mask.size(); ++i) {
    // A backslash shields the next character, so "\;" does not split sections.
    if (mask[i] == '\\') {
      ++i;
    } else if (mask[i] == ';') {
      parts.push_back(mask.substr(start, i - start));
      start = i + 1;
    }
  }
  parts.push_back(mask.substr(start));
  // Only the last two sections are options; a ";" inside the picture is kept.
  std::string_view picture = parts[0];
  // Literals count as saved unless the second section is exactly "0"; the blank defaults to "_".
  bool saveLiterals = parts.size() < 2 || parts[1] != "0";
  char blank = parts.size() >= 3 && !parts[2].empty() ? parts[2][0] : '_';

  std::vector<TMaskPosition> positions;
  for (size_t i = 0; i < picture.size(); ++i) {
    char c = picture[i];
    switch (c) {
      case '\\':
        // A trailing backslash with nothing to quote adds no position.
        if (i + 1 < picture.size()) positions.push_back({'L', picture[++i]});
        break;
      case '!': case '>': case '<': break;
      case '9': case '0': case '#': positions.push_back({c, 0}); break;
      case 'L': case 'l': case 'A': case 'a': case 'C': case 'c': positions.push_back({'A', 0}); break;
      default: positions.push_back({'L', c}); break;
    }
  }
  size_t p = 0;
  for (char c : text) {
    // When literals are not saved the text leaves them out, so literal positions are skipped
    // before each character: with "9999/99/99;0" the text "20110307" fits.
    if (!saveLiterals)
      while (p < positions.size() && positions[p].Kind == 'L') ++p;
    // A text longer than the positions is refused, while a shorter one falls out of the loop and
    // fits.
    if (p >= positions.size()) return false;
    const TMaskPosition& at = positions[p++];
    bool isBlank = c == ' ' || c == blank;
    bool isDigit = c >= '0' && c <= '9';
    switch (at.Kind) {
      case 'L': if (c != at.Literal && !isBlank) return false; break;
      case '9': case '0': if (!isDigit && !isBlank) return false; break;
      case '#': if (!isDigit && !isBlank && c != '+' && c != '-') return false; break;
      default: break;
    }
  }
  return true;
}

AnsiString TruncateBytes(std::string_view text, size_t maxBytes, unsigned codePage) {
  if (text.size() <= maxBytes) return AnsiString(text);
  // Each step is the length CharLengthAt gives for the character at end, and the loop stops before
  // a character that would pass maxBytes. With maxBytes 5, two single bytes followed by
  // double-byte characters keep 4 bytes.
  size_t end = 0;
  while (end < maxBytes) {
    size_t step = CharLengthAt(text, end, codePage);
    if (end + step > maxBytes) break;
    end += step;
  }
  return AnsiString(text.substr(0, end));
}
