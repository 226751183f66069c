// Text forms of field values: number display and edit formats, the default
// texts of dates and times, edit-mask checks and byte-exact truncation of
// texts in a double-byte code page.
#pragma once

#include <string_view>

#include "platform/sys/SysTypes.h"

// Formats a number with a format of up to three sections separated by ";"
// (positive; negative; zero). In a section "0" is a digit always shown, "#"
// a digit shown when significant, "." the decimal point (the count of "0"
// and "#" after it fixes the decimals, rounded half away from zero), "," in
// the integer part asks for thousands separators; text in quotes and any
// other character stand for themselves. The negative section, when present,
// is given the magnitude; otherwise a "-" precedes the first section's text.
// An empty format gives the shortest general text.
AnsiString FormatFloat(std::string_view format, double value);

// The default texts of date, time and date-time values ("2011/03/07",
// "09:30:00", "2011/03/07 09:30:00"; a date-time at midnight shows the date).
AnsiString DateFieldText(TDateTime value);
AnsiString TimeFieldText(TDateTime value);
AnsiString DateTimeFieldText(TDateTime value);
// Reads "yyyy/mm/dd", "yyyy-mm-dd" or "yyyy.mm.dd", optionally followed by
// "hh:nn[:ss]", or a time alone; false for anything else.
bool TryParseDateTimeText(std::string_view text, TDateTime& value);

// Whether text fits an edit mask ("9999/99/99;1; "): "9" an optional digit,
// "0" a digit, "#" a digit or sign, "L"/"l"/"A"/"a"/"C"/"c" any character,
// "\" quotes the next character, "!", ">", "<" change nothing here, and
// other characters are literals. With literals saved (second section not
// "0") they must stand in the text at their places. Blanks (and the mask's
// blank character) are accepted in every position and a shorter text is
// completed with blanks: the check refuses only a wrong character.
bool TextFitsMask(std::string_view mask, std::string_view text);

// The longest prefix of text of at most maxBytes bytes that does not split a
// double-byte character of codePage.
AnsiString TruncateBytes(std::string_view text, size_t maxBytes, unsigned codePage);
