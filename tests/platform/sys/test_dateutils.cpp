// Date-times as day counts: calendar arithmetic, decoding, formatting and the
// local clock.
#include <gtest/gtest.h>

#include "platform/sys/DateUtils.h"
#include "platform/sys/Exceptions.h"
#include "tests/platform/sys/CodePageScope.h"

namespace {

// Day 0 is 1899-12-30, so 1900-01-01 is 2 and 1899-12-29 is -1. Each case is encoded, then decoded
// back and compared as one yyyymmdd number, so 2011-03-07 becomes 20110307.
TEST(DateUtils, EncodesDaysFromTheEpoch) {
  const struct {
    int Year, Month, Day;
    double Expected;
  } cases[] = {
      {1899, 12, 30, 0},    {1900, 1, 1, 2},          {2011, 3, 7, 40609},
      {2012, 2, 29, 40968}, {1, 1, 1, -693593},       {9999, 12, 31, 2958465},
      {1899, 12, 29, -1},   {1753, 1, 1, -53688},
  };
  for (const auto& c : cases) {
    TDateTime value = 0;
    ASSERT_TRUE(TryEncodeDate(c.Year, c.Month, c.Day, value)) << c.Year << "-" << c.Month;
    EXPECT_EQ(value, c.Expected);
    int y, m, d;
    DecodeDate(value, y, m, d);
    EXPECT_EQ(y * 10000 + m * 100 + d, c.Year * 10000 + c.Month * 100 + c.Day);
  }
}

// The impossible dates include 1900-02-29 (1900 is not a leap year) and years 0 and 10000, which
// lie outside the 1 to 9999 range the first test accepts.
TEST(DateUtils, RefusesImpossibleDatesAndTimes) {
  const int dates[][3] = {{2011, 2, 29}, {2012, 2, 30}, {1900, 2, 29}, {0, 1, 1},
                          {10000, 1, 1}, {2011, 13, 1}, {2011, 0, 1},  {2011, 4, 31}};
  for (const auto& d : dates) {
    TDateTime value = 123;
    EXPECT_FALSE(TryEncodeDate(d[0], d[1], d[2], value));
    // A refused date leaves the output at its prior 123 rather than writing a partial result.
    EXPECT_EQ(value, 123);
  }
  EXPECT_TRUE(IsValidDate(2000, 2, 29));
  // The throwing forms raise EConvertError where the Try form returns false. Hour 24, minute 60
  // and millisecond 1000 are each one past their range.
  EXPECT_THROW(EncodeDate(2011, 2, 29), EConvertError);
  EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
  EXPECT_FALSE(IsValidTime(0, 60, 0, 0));
  EXPECT_FALSE(IsValidTime(0, 0, 0, 1000));
}

TEST(DateUtils, TimesAreDayFractions) {
  // 6 hours is 6/24 = 0.25 of a day.
  EXPECT_DOUBLE_EQ(EncodeTime(6, 0, 0, 0), 0.25);
  EXPECT_DOUBLE_EQ(EncodeDateTime(2011, 3, 7, 12, 0, 0, 0), 40609.5);
  // Before the epoch the fraction still counts forward from midnight.
  EXPECT_DOUBLE_EQ(EncodeDateTime(1899, 12, 29, 6, 0, 0, 0), -1.25);
  int y, mo, d, h, mi, s, ms;
  // Decoding -1.25 gives day -1 (1899-12-29) and hour 6. The sign belongs to the day part, and the
  // 0.25 is read as time after midnight.
  DecodeDateTime(-1.25, y, mo, d, h, mi, s, ms);
  EXPECT_EQ(y * 10000 + mo * 100 + d, 18991229);
  EXPECT_EQ(h, 6);
  DecodeDateTime(EncodeDateTime(2011, 3, 7, 23, 59, 59, 999), y, mo, d, h, mi, s, ms);
  // The time is packed as hhmmsszzz, so 23:59:59.999 reads 235959999.
  EXPECT_EQ(h * 10000000 + mi * 100000 + s * 1000 + ms, 235959999);
  // Rounding to the millisecond can reach the next midnight.
  DecodeDateTime(40609.9999999999, y, mo, d, h, mi, s, ms);
  // 40609.9999999999 lies far less than half a millisecond before midnight, so rounding gives
  // 2011-03-08 at hour 0. d*100+h is therefore 800.
  EXPECT_EQ(d * 100 + h, 800);
  DecodeDateTime(-1.9999999999, y, mo, d, h, mi, s, ms);
  // Day -1 plus 0.9999999999 rounds up to the next midnight, which is day 0, 1899-12-30.
  EXPECT_EQ(y * 10000 + mo * 100 + d, 18991230);
}

TEST(DateUtils, CalendarOperations) {
  const TDateTime monday = EncodeDate(2011, 3, 7);
  // Sunday is 1, so Monday is 2, Saturday (day 0) is 7 and Friday (day -1) is 6.
  EXPECT_EQ(DayOfWeek(monday), 2);
  EXPECT_EQ(DayOfWeek(0), 7);  // 1899-12-30 was a Saturday
  EXPECT_EQ(DayOfWeek(-1), 6);
  // The day is clamped to the target month's length: January 31 becomes February 28 in 2011 and
  // February 29 in leap 2012. Moving -14 months from March 2011 reaches January 2010, and the time
  // of day carries over.
  EXPECT_EQ(IncMonth(EncodeDate(2011, 1, 31)), EncodeDate(2011, 2, 28));
  EXPECT_EQ(IncMonth(EncodeDate(2012, 1, 31)), EncodeDate(2012, 2, 29));
  EXPECT_EQ(IncMonth(EncodeDate(2011, 3, 7), -14), EncodeDate(2010, 1, 7));
  EXPECT_DOUBLE_EQ(IncMonth(monday + 0.5, 1), EncodeDate(2011, 4, 7) + 0.5);
  EXPECT_EQ(DaysInAMonth(2011, 2), 28);
  // A month of 13 yields 0 rather than throwing.
  EXPECT_EQ(DaysInAMonth(2011, 13), 0);
  EXPECT_EQ(DateOf(monday + 0.75), monday);
  EXPECT_DOUBLE_EQ(TimeOf(monday + 0.75), 0.75);
  EXPECT_EQ(YearOf(monday) * 10000 + MonthOf(monday) * 100 + DayOf(monday), 20110307);
}

// "mm" right after an hour means minutes. Single letters drop leading zeros, so a single z gives
// 45. The doubled quote in 'o''clock' acts as two quoted runs and produces no quote character.
TEST(DateUtils, FormatsWithTheRuntimeLetters) {
  const TDateTime value = EncodeDateTime(2011, 3, 7, 13, 5, 9, 45);
  const struct {
    const char* Pattern;
    const char* Expected;
  } cases[] = {
      {"YYYYMMDD", "20110307"},
      {"YYYYMM", "201103"},
      {"YYYY", "2011"},
      {"yyyy/mm/dd hh:nn:ss:zzz", "2011/03/07 13:05:09:045"},
      {"hh:mm", "13:05"},  // minutes right after an hour
      {"yy-m-d h:n:s.z", "11-3-7 13:5:9.45"},
      {"\"at\" hh 'o''clock'", "at 13 oclock"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatDateTime(c.Pattern, value), c.Expected) << c.Pattern;
  // A double-byte character stays text even when its trail byte is a letter.
  TCodePageScope scope(936);
  // 0x81 is a GBK lead byte and 0x64 is 'd'. Under 936 the pair is one character, so it is not
  // read as a day directive.
  EXPECT_EQ(FormatDateTime("dd\x81\x64", value), "07\x81\x64");
}

TEST(DateUtils, TheClockRunsUnlessFixed) {
  const TDateTime fixed = EncodeDateTime(2011, 3, 7, 8, 0, 0, 0);
  SetClockOverride(fixed);
  EXPECT_EQ(Now(), fixed);
  EXPECT_EQ(Date(), EncodeDate(2011, 3, 7));
  EXPECT_DOUBLE_EQ(Time(), EncodeTime(8, 0, 0, 0));
  // std::nullopt returns Now to the running clock, which is only checked to fall between 2020 and
  // 2200.
  SetClockOverride(std::nullopt);
  EXPECT_GT(Now(), EncodeDate(2020, 1, 1));
  EXPECT_LT(Now(), EncodeDate(2200, 1, 1));
}

}  // namespace
