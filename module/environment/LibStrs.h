// The framework's small free functions: tokens of separated texts, padding,
// the ERP's text forms of dates, rounding and comparing numbers, durations,
// code-page conversion of variants, the installation folder, the alert log
// and the Chinese captions of message-box buttons.
//
// Everything is stateless and never raises: invalid dates give 0 or "0",
// invalid numbers their documented defaults, and conversion failures are
// logged and leave the unconverted copy.
//
// Texts are byte strings in the system code page; positions are 1-based.
// Separators are searched for whole characters only: a separator byte that is
// the second byte of a double-byte character is not found.
//
// The code-page conversions WideToAnsi(W, CodePage) and AnsiToWide(S,
// CodePage) are the runtime's (platform/sys/CodePages.h): a code page that
// cannot be used falls back to the system code page.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "platform/automation/Variant.h"
#include "platform/sys/CodePages.h"
#include "platform/sys/SysTypes.h"

// Args: the width and optionally the character code of the pad character
// (a blank by default). A text at least as wide as the width stays as it is.
AnsiString PadLeft(std::string_view S, std::initializer_list<int> Args);
AnsiString PadRight(std::string_view S, std::initializer_list<int> Args);

// Token = the part of S before the first Sep, and S the part after it; when
// Sep does not occur, Token = S and S becomes empty.
void NextToken(AnsiString& S, std::string_view Sep, AnsiString& Token);
// The N-th field of S split at Sep; "" when S has fewer fields.
AnsiString GetToken(std::string_view S, std::string_view Sep, int N);
// 0 for an empty S, else the occurrences of Sep plus 1. Each search starts
// one character after the previous occurrence, so overlapping occurrences
// count ("aaa" holds "aa" twice).
int CountTokens(std::string_view S, std::string_view Sep);
// Replaces every occurrence of Old (case-sensitive), including occurrences
// that a replacement forms with its neighbours, unless Old and New are equal
// without regard to case. When New contains Old the search continues after
// the inserted text, so the replacement always ends. TrimResult trims blanks
// at both ends of the result.
void ReplaceText(std::string_view S, std::string_view Old, std::string_view New,
                 AnsiString& Result, bool TrimResult);
// N with at least Width digits, zero-padded on the left ("%.*d").
AnsiString ZeroPad(int Width, int64_t N);
Variant IIf(bool Cond, const Variant& A, const Variant& B);
// True when V is unassigned or null.
bool VarIsBlank(const Variant& V);
// True exactly for "127.0.0.1".
bool IsLoopbackAddress(std::string_view S);

// Date layouts: 1 y/m/d, 2 m/d/y, 3 d/m/y (4-digit years); 4 and 5 y/m/d with
// the year counted from 1912 (at least 2 or 3 digits). Only the first
// character of Sep is written.
//
// Date 0 gives ""; a layout outside 1-5 leaves Text untouched.
void DateToText(int Layout, std::string_view Sep, AnsiString& Text, TDateTime Date);
// The same followed by " hh:nn:ss:zzz".
void DateTimeToText(int Layout, std::string_view Sep, AnsiString& Text, TDateTime DateTime);
// A display date to a date; a day beyond the month's end runs on into the
// next month. 0 for anything that is not a date.
TDateTime TextToDate(std::string_view Text, int Layout, std::string_view Sep);
// A display date to the stored form "yyyymmdd" without checking the
// calendar; "0" for anything else. Without Sep the fields are characters
// 1-4, 5-6 and 7-8.
void TextToStoredDate(std::string_view Text, int Layout, std::string_view Sep, AnsiString& Stored);
// "yyyymmdd" (exactly 8 characters) to a date; 0 for anything else.
TDateTime StoredToDate(std::string_view Text);
// "" is valid; otherwise a real date between "17530101" and "99991231".
bool IsValidStoredDate(std::string_view Text);
// "yyyymmddhhnnsszzz" (missing parts are 0) to a date-time; only the time
// when the date part is zero; 0 for an invalid part.
TDateTime StoredToDateTime(std::string_view Text);

// X rounded to Digits decimals, halves away from zero, after normalising X
// through its shortest decimal text (so 2.675 rounds to 2.68).
double RoundDecimals(int Digits, double X);
// -1, 0 or 1; values within 1e-10 of each other are equal.
int CompareFloat(double X, double Y);
// "hhhh:nn:ss" with a leading "-" for negative counts; 0 gives "0000:00:00".
AnsiString SecondsToDuration(int64_t Seconds);
// [total seconds, its duration text] of A + Sign * B, both "h:mm:ss" texts
// of at least 8 characters; [0, "000:00:00"] for invalid input or a Sign
// other than 1 or -1.
Variant AddDurations(std::string_view A, std::string_view B, int Sign);

// V with its text converted to CodePage: a text V, or the text elements of a
// one-dimensional array (recursively into nested arrays) or the text cells of
// a two-dimensional one. Empty and null stay; other values are copied.
void VariantToAnsi(const Variant& V, unsigned CodePage, Variant& Result);
// The same towards wide text, reading byte texts in CodePage.
void VariantToWide(const Variant& V, unsigned CodePage, Variant& Result);

// "ClientPath" of the installation key, else "ServerPath", else "". Raises
// ERegistryException when a value is not text.
AnsiString GetInstallPath();
// Appends "[yyyy/mm/dd hh:nn:ss:zzz] " + Text to the alert file of Name in
// the folder "Log" below the installation folder (the host program's folder
// when there is none): "Alert_" + Name + "_" + a date stamp chosen by Period
// ("M" YYYYMM, "Y" YYYY, else YYYYMMDD) + ".log" when Name has no ".".
// True when the line was written; never raises.
bool WriteAlertLog(std::string_view Name, std::string_view Text, std::string_view Period);

// The Chinese caption of a message-box button ("Yes", "No", "OK", "Cancel",
// "Abort", "Retry", "Ignore", "All", "NoToAll", "YesToAll", "Help"), in code
// page 936; any other name comes back unchanged.
AnsiString ButtonCaption(std::string_view Name);
