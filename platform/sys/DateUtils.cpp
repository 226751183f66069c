/*
 * Converts between TDateTime values (days from 1899-12-30, with the fraction as time of day) and
 * calendar fields, and formats them as text. Split is the common entry: it clamps and rounds a
 * value into a whole day number and a millisecond of the day, which every decoding function,
 * DayOfWeek, DateOf and TimeOf build on. DaysFromCivil and CivilFromDays convert proleptic
 * Gregorian dates to and from days since 1970, and kUnixToEpoch shifts those to the epoch. A
 * negative value keeps its time as a positive fraction subtracted from the date (ComposeDateTime).
 * Now returns a fixed value while SetClockOverride has set one.
 */
#include "platform/sys/DateUtils.h"

#include <time.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>

#include "platform/sys/CodePages.h"
#include "platform/sys/Exceptions.h"

namespace {

// Milliseconds per day as an integer, so the split into day and millisecond is exact integer
// arithmetic.
constexpr int64_t kMSecs = 86400000;
// Days from 1970-01-01 back to the epoch 1899-12-30.
constexpr int64_t kUnixToEpoch = 25569;
// The last day of year 9999 and the first of year 1, as day counts.
constexpr double kMaxDay = 2958465.0;
constexpr double kMinDay = -693593.0;

// Read by Now before gFixedClock; SetClockOverride stores the value first, so a reader that sees
// the flag set also sees the value.
std::atomic<bool> gClockFixed{false};
std::atomic<double> gFixedClock{0};

// Days since 1970-01-01 of a proleptic Gregorian date (after H. Hinnant).
int64_t DaysFromCivil(int64_t y, int m, int d) {
  // Counts years from March, which makes the leap day the last day of the year; for example
  // 2000-03-01 gives era 5, yoe 0, doy 0, hence 730485 - 719468 = 11017.
  y -= m <= 2;
  // Floor division, so negative years fall into the previous 400-year era instead of rounding
  // toward zero.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int& year, int& month, int& day) {
  // Shifts the count to days since 0000-03-01 so that the same era arithmetic as DaysFromCivil
  // applies in reverse.
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

// The day number (days from the epoch) and the millisecond of the day,
// rounded to the nearest millisecond.
void Split(TDateTime value, int64_t& dayNumber, int64_t& msec) {
  // A NaN or infinite value decodes as the epoch, and the clamp to one day beyond years 1 and 9999
  // keeps the products below in range.
  if (!std::isfinite(value)) value = 0;
  if (value > kMaxDay + 1) value = kMaxDay + 1;
  if (value < kMinDay - 1) value = kMinDay - 1;
  if (value >= 0) {
    // Rounding the whole value once lets a fraction such as 0.9999999999 roll over into the next
    // day instead of giving millisecond 86400000; 1.5 gives day 1, msec 43200000.
    const int64_t total = std::llround(value * kMSecsPerDay);
    dayNumber = total / kMSecs;
    msec = total % kMSecs;
    return;
  }
  // Negative values truncate toward zero and read the fraction's magnitude as the time: -1.25
  // gives day -1, msec 21600000 (06:00).
  const double whole = std::trunc(value);
  dayNumber = static_cast<int64_t>(whole);
  msec = std::llround((whole - value) * kMSecsPerDay);
  if (msec >= kMSecs) {  // rounded up to the next midnight
    msec -= kMSecs;
    dayNumber += 1;
  }
}

char AsciiLower(char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); }

void AppendNumber(AnsiString& out, int value, int minDigits) {
  AnsiString digits = std::to_string(value);
  if (static_cast<int>(digits.size()) < minDigits) out.append(minDigits - digits.size(), '0');
  out += digits;
}

}  // namespace

// For a negative date the time is subtracted, so -1 and 0.25 give -1.25, which Split reads back as
// day -1 at 06:00.
TDateTime ComposeDateTime(TDateTime date, TDateTime time) { return date < 0 ? date - time : date + time; }

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInAMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return kDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
}

bool IsValidDate(int year, int month, int day) {
  return year >= 1 && year <= 9999 && day >= 1 && day <= DaysInAMonth(year, month);
}

bool IsValidTime(int hour, int minute, int second, int msec) {
  return hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 60 &&
         msec >= 0 && msec < 1000;
}

bool TryEncodeDate(int year, int month, int day, TDateTime& result) {
  if (!IsValidDate(year, month, day)) return false;
  result = static_cast<double>(DaysFromCivil(year, month, day) + kUnixToEpoch);
  return true;
}

bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& result) {
  if (!IsValidTime(hour, minute, second, msec)) return false;
  result = ((hour * 60 + minute) * 60 + second) * 1000.0 + msec;
  result /= kMSecsPerDay;
  return true;
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime result = 0;
  if (!TryEncodeDate(year, month, day, result)) throw EConvertError("Invalid argument to date encode");
  return result;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec) {
  TDateTime result = 0;
  if (!TryEncodeTime(hour, minute, second, msec, result))
    throw EConvertError("Invalid argument to time encode");
  return result;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec) {
  return ComposeDateTime(EncodeDate(year, month, day), EncodeTime(hour, minute, second, msec));
}

void DecodeDate(TDateTime value, int& year, int& month, int& day) {
  int64_t dayNumber = 0, msec = 0;
  Split(value, dayNumber, msec);
  CivilFromDays(dayNumber - kUnixToEpoch, year, month, day);
}

void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec) {
  int64_t dayNumber = 0, ms = 0;
  Split(value, dayNumber, ms);
  hour = static_cast<int>(ms / 3600000);
  minute = static_cast<int>(ms / 60000 % 60);
  second = static_cast<int>(ms / 1000 % 60);
  msec = static_cast<int>(ms % 1000);
}

void DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& minute,
                    int& second, int& msec) {
  DecodeDate(value, year, month, day);
  DecodeTime(value, hour, minute, second, msec);
}

int YearOf(TDateTime value) {
  int y, m, d;
  DecodeDate(value, y, m, d);
  return y;
}

int MonthOf(TDateTime value) {
  int y, m, d;
  DecodeDate(value, y, m, d);
  return m;
}

int DayOf(TDateTime value) {
  int y, m, d;
  DecodeDate(value, y, m, d);
  return d;
}

// Returns 1 for Sunday through 7 for Saturday; the double modulo keeps negative day numbers in
// range, so day -1 gives 6, a Friday.
int DayOfWeek(TDateTime value) {
  int64_t dayNumber = 0, msec = 0;
  Split(value, dayNumber, msec);
  // The epoch 1899-12-30 was a Saturday.
  return static_cast<int>(((dayNumber + 6) % 7 + 7) % 7) + 1;
}

// The day number carries the rounding from Split, so a value a fraction of a millisecond before
// midnight yields the next day.
TDateTime DateOf(TDateTime value) {
  int64_t dayNumber = 0, msec = 0;
  Split(value, dayNumber, msec);
  return static_cast<double>(dayNumber);
}

TDateTime TimeOf(TDateTime value) {
  int64_t dayNumber = 0, msec = 0;
  Split(value, dayNumber, msec);
  return static_cast<double>(msec) / kMSecsPerDay;
}

TDateTime IncMonth(TDateTime value, int months) {
  int year, month, day;
  DecodeDate(value, year, month, day);
  // Counts months from year 0 so that carries across years come out of one division; 2023-12 plus
  // 1 gives index 24288, year 2024, month 1.
  int64_t index = static_cast<int64_t>(year) * 12 + (month - 1) + months;
  year = static_cast<int>(index / 12);
  month = static_cast<int>(index % 12) + 1;
  // A result outside years 1 to 9999 leaves the value unchanged instead of throwing.
  if (year < 1 || year > 9999) return value;
  // Clamps to the month's last day: January 31 plus one month gives February 28, or 29 in a leap
  // year.
  day = std::min(day, DaysInAMonth(year, month));
  return ComposeDateTime(EncodeDate(year, month, day), TimeOf(value));
}

TDateTime Now() {
  if (gClockFixed.load()) return gFixedClock.load();
  timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local {};
  localtime_r(&now.tv_sec, &local);
  return ComposeDateTime(EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday),
                 EncodeTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59),
                            static_cast<int>(now.tv_nsec / 1000000)));
}

TDateTime Date() { return DateOf(Now()); }
TDateTime Time() { return TimeOf(Now()); }

void SetClockOverride(std::optional<TDateTime> fixed) {
  if (fixed) gFixedClock.store(*fixed);
  gClockFixed.store(fixed.has_value());
}

// Quoted text is copied without its quotes, and an unclosed quote runs to the end. Double-byte
// characters of the system code page are copied as text. A run of one letter, in either case,
// forms one field.
AnsiString FormatDateTime(std::string_view format, TDateTime value) {
  int year, month, day, hour, minute, second, msec;
  DecodeDateTime(value, year, month, day, hour, minute, second, msec);
  AnsiString out;
  bool afterHour = false;  // "m" right after an hour means minutes
  size_t i = 0;
  while (i < format.size()) {
    const char c = format[i];
    if (c == '"' || c == '\'') {
      const size_t close = format.find(c, i + 1);
      const size_t end = close == std::string_view::npos ? format.size() : close;
      out.append(format.substr(i + 1, end - i - 1));
      i = end == format.size() ? end : end + 1;
      continue;
    }
    // Without this, a trail byte that equals a field letter would be taken for a date field.
    if (i + 1 < format.size() && IsLeadByte(static_cast<unsigned char>(c))) {
      out.append(format.substr(i, 2));  // a double-byte character is text, whatever its trail byte
      i += 2;
      continue;
    }
    const char lower = AsciiLower(c);
    size_t run = 1;
    while (i + run < format.size() && AsciiLower(format[i + run]) == lower) ++run;
    // One letter writes the number as it is, two or more at least two digits.
    const int digits = run >= 2 ? 2 : 1;
    switch (lower) {
      // One or two y give the year modulo 100 in two digits, three or more the full year in at
      // least four digits.
      case 'y': AppendNumber(out, run <= 2 ? year % 100 : year, run <= 2 ? 2 : 4); break;
      case 'm': AppendNumber(out, afterHour ? minute : month, digits); break;
      case 'd': AppendNumber(out, day, digits); break;
      case 'h': AppendNumber(out, hour, digits); break;
      case 'n': AppendNumber(out, minute, digits); break;
      case 's': AppendNumber(out, second, digits); break;
      case 'z': AppendNumber(out, msec, run >= 3 ? 3 : 1); break;
      default:
        out.append(format.substr(i, run));  // separators and other text, "/" and ":" included
        i += run;
        continue;  // text keeps an hour's claim on a following "m" ("hh:mm")
    }
    // Only an hour field sets the flag, so in "yyyy-mm-dd" the m run follows a year and gives the
    // month.
    afterHour = lower == 'h';
    i += run;
  }
  return out;
}
