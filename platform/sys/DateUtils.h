// Date-times as day counts: the whole part counts days from 1899-12-30, the
// fraction is the time of day; 0 means "no date". Before the epoch the whole
// part is negative and the fraction still counts forward from midnight
// (-1.25 is 1899-12-29 06:00). Years run from 1 to 9999 in the proleptic
// Gregorian calendar.
//
// The local clock has millisecond resolution; tests may fix it.
#pragma once

#include <optional>
#include <string_view>

#include "platform/sys/SysTypes.h"

constexpr double kMSecsPerDay = 86400000.0;

bool IsLeapYear(int year);
// Days of the month; 0 for a month outside 1-12.
int DaysInAMonth(int year, int month);
bool IsValidDate(int year, int month, int day);
bool IsValidTime(int hour, int minute, int second, int msec);

// False (result untouched) for an impossible date or time.
bool TryEncodeDate(int year, int month, int day, TDateTime& result);
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& result);
// The same, raising EConvertError for an impossible date or time.
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int msec);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec);
// A date plus a time of day. Before 1899-12-30 a value counts its time away
// from zero (-1.25 is 1899-12-29 06:00), so the time is subtracted there.
TDateTime ComposeDateTime(TDateTime date, TDateTime time);

// The parts of a value, to the nearest millisecond (so 0.9999999999 is the
// next day's midnight).
void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec);
void DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& minute,
                    int& second, int& msec);
int YearOf(TDateTime value);
int MonthOf(TDateTime value);
int DayOf(TDateTime value);
// 1 = Sunday ... 7 = Saturday.
int DayOfWeek(TDateTime value);

// The date (midnight) and the time of day of a value.
TDateTime DateOf(TDateTime value);
TDateTime TimeOf(TDateTime value);
// The same time `months` months later; the day is clipped to the month's end.
TDateTime IncMonth(TDateTime value, int months = 1);

// The local clock.
TDateTime Now();
TDateTime Date();
TDateTime Time();
// Fixes the clock at a value (tests); std::nullopt lets it run again.
void SetClockOverride(std::optional<TDateTime> fixed);

// Formats a value. Letters, of either case: yyyy/yy year, m/mm month (minutes
// right after an hour), d/dd day, h/hh hour, n/nn minute, s/ss second, z/zzz
// milliseconds; "/" is the date separator "/", ":" the time separator ":";
// text in double or single quotes is copied; any other character stands for
// itself.
AnsiString FormatDateTime(std::string_view format, TDateTime value);
