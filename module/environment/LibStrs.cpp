/*
 * Provides stateless string, date, number, duration and variant helpers. Tokenising is built on
 * NextToken, which GetToken, TextToDate and TextToStoredDate call repeatedly on a shrinking copy.
 * Display dates go through DecodeDate and TryEncodeDate, while stored dates are read as fixed
 * 1-based character fields by StoredField. ReplaceText and CountTokens step by whole characters
 * through CharLengthAt, so multi-byte characters are never split. Both variant conversions share
 * ConvertVariant, which logs failures through WriteAlertLog.
 */
#include "module/environment/LibStrs.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>

#include "module/environment/VelmoraINI.h"
#include "platform/sys/DateUtils.h"
#include "platform/sys/FileUtils.h"
#include "platform/sys/Format.h"
#include "platform/sys/Registry.h"
#include "platform/sys/StrUtils.h"
#include "platform/sys/SysInfo.h"

namespace {

AnsiString Pad(std::string_view S, std::initializer_list<int> Args, bool left) {
  // With an empty Args list or a width of 0 or less the text comes back unchanged; PadLeft("7",
  // {3, '0'}) gives "007" and PadRight("ab", {4}) gives "ab  ".
  if (Args.size() == 0) return AnsiString(S);
  const int width = *Args.begin();
  const char pad = Args.size() > 1 ? static_cast<char>(*(Args.begin() + 1)) : ' ';
  if (width <= 0 || S.size() >= static_cast<size_t>(width)) return AnsiString(S);
  const AnsiString fill(static_cast<size_t>(width) - S.size(), pad);
  return left ? fill + AnsiString(S) : AnsiString(S) + fill;
}

// The largest character boundary of text at or before offset, found by
// walking whole characters from a known boundary `from`.
size_t BoundaryAtOrBefore(std::string_view text, size_t offset, size_t from) {
  // A start beyond offset cannot be a boundary before it, so the walk restarts from 0. A character
  // that would cross offset stops the walk, so a multi-byte character straddling offset yields the
  // position of its first byte.
  size_t i = from <= offset ? from : 0;
  while (i < offset) {
    const size_t next = i + CharLengthAt(text, i);
    if (next > offset) break;
    i = next;
  }
  return i;
}

void ReadDateParts(TDateTime date, int& year, int& month, int& day) {
  DecodeDate(date, year, month, day);
}

// The stored field of characters [index, index + count) read as an integer,
// 0 when it is not one.
int StoredField(std::string_view text, int index, int count) {
  return StrToIntDef(Copy(text, index, count), 0);
}

// A duration text "h:mm:ss" as seconds; false when it is not one.
bool ParseDuration(std::string_view text, int64_t& seconds) {
  const size_t length = Trim(text).size();
  // The trimmed length must be at least 8, so "1:02:03" is refused while "01:02:03" gives 3723
  // seconds; only that many leading characters are kept, dropping trailing blanks.
  if (length < 8) return false;
  const AnsiString body(text.substr(0, length));
  if (CountTokens(body, ":") != 3) return false;
  for (char c : body)
    if (!std::isdigit(static_cast<unsigned char>(c)) && c != ':') return false;
  int32_t parts[3];
  for (int i = 0; i < 3; ++i)
    if (!TryStrToInt(GetToken(body, ":", i + 1), parts[i])) return false;
  // The parts are widened before multiplying, so large hour counts do not overflow 32 bits.
  seconds = int64_t{parts[0]} * 3600 + int64_t{parts[1]} * 60 + parts[2];
  return true;
}

Variant IntegerVariant(int64_t value) {
  // Totals that fit in 32 bits come back as an int variant, larger ones as a 64-bit one.
  if (value >= INT32_MIN && value <= INT32_MAX) return Variant(static_cast<int>(value));
  return Variant(static_cast<long long>(value));
}

enum class TDirection { ToAnsi, ToWide };

bool IsSourceText(const Variant& v, TDirection direction) {
  return v.RawType() == (direction == TDirection::ToAnsi ? varOleStr : varString);
}

Variant ConvertText(const Variant& v, unsigned CodePage, TDirection direction) {
  if (direction == TDirection::ToAnsi) return Variant(WideToAnsi(v.AsWideString(), CodePage));
  return Variant(AnsiToWide(v.AsAnsiString(), CodePage));
}

// Converts the text elements of an array in place: every element of a
// one-dimensional array (nested arrays recursively), every cell of a
// two-dimensional one; arrays of more dimensions stay as they are.
void ConvertArray(Variant& array, unsigned CodePage, TDirection direction) {
  const int dims = VarArrayDimCount(array);
  if (dims > 2) return;
  for (Variant& element : array.Array().Elements()) {
    if (IsSourceText(element, direction)) element = ConvertText(element, CodePage, direction);
    else if (dims == 1 && (element.RawType() & varArray)) ConvertArray(element, CodePage, direction);
  }
}

void ConvertVariant(const Variant& V, unsigned CodePage, Variant& Result, TDirection direction,
                    const char* logMarker) {
  // Result is a copy of the value itself, never a reference into the caller's.
  Result = V.Deref();
  // Empty and null values are returned as the plain copy, with nothing converted.
  if (Result.IsEmptyOrNull()) return;
  try {
    // Wide text is already what the conversion to wide makes; passing it
    // through the system code page would lose what that page cannot hold.
    const bool alreadyWide = direction == TDirection::ToWide && Result.RawType() == varOleStr;
    if (Result.IsArray()) ConvertArray(Result, CodePage, direction);
    else if (Result.IsString() && !alreadyWide) Result = ConvertText(Result, CodePage, direction);
  } catch (const std::exception& e) {
    WriteAlertLog("libstrs", AnsiString(logMarker) + e.what(), "D");
    // On any std::exception the caller still gets the unconverted copy, so a partly converted
    // array is never returned.
    Result = V.Deref();
  }
}

struct TButtonCaption {
  const char* Name;
  const char* Caption;  // UTF-8 source text
};

constexpr TButtonCaption kButtonCaptions[] = {
    {"Yes", "是(&Y)"},      {"No", "否(&N)"},         {"OK", "确定"},
    {"Cancel", "取消"},     {"Abort", "中断(&A)"},    {"Retry", "重试(&R)"},
    {"Ignore", "忽略(&I)"}, {"All", "全部(&A)"},      {"NoToAll", "全否(&o)"},
    {"YesToAll", "全是(&A)"}, {"Help", "帮助(&H)"},
};

}  // namespace

AnsiString PadLeft(std::string_view S, std::initializer_list<int> Args) { return Pad(S, Args, true); }
AnsiString PadRight(std::string_view S, std::initializer_list<int> Args) { return Pad(S, Args, false); }

void NextToken(AnsiString& S, std::string_view Sep, AnsiString& Token) {
  // AnsiFind matches whole characters only, so "a;b;c" with ";" gives Token "a" and leaves "b;c"
  // in S.
  const size_t at = AnsiFind(S, Sep);
  if (at == kNotFound) {
    Token = S;
    S.clear();
    return;
  }
  Token = S.substr(0, at);
  S.erase(0, at + Sep.size());
}

AnsiString GetToken(std::string_view S, std::string_view Sep, int N) {
  AnsiString rest(S);
  AnsiString token;
  for (int i = 1; i <= N; ++i) {
    // Running out of text after the first field ends the loop early: GetToken("a;b", ";", 3) gives
    // "", and so does any N of 0 or less.
    if (rest.empty() && i > 1) return AnsiString();
    NextToken(rest, Sep, token);
  }
  return N >= 1 ? token : AnsiString();
}

int CountTokens(std::string_view S, std::string_view Sep) {
  if (S.empty()) return 0;
  // A text without Sep counts as one token, so "abc" gives 1, and "a,,b" with "," gives 3.
  int count = 1;
  for (size_t at = AnsiFind(S, Sep); at != kNotFound; at = AnsiFind(S, Sep, at + CharLengthAt(S, at)))
    ++count;
  return count;
}

void ReplaceText(std::string_view S, std::string_view Old, std::string_view New,
                 AnsiString& Result, bool TrimResult) {
  Result = AnsiString(S);
  // When Old and New differ only in case nothing is replaced; an empty Old also leaves S as it is,
  // apart from the optional trim.
  if (!Old.empty() && !SameText(Old, New)) {
    // When New holds Old, searching the inserted text again would find Old
    // forever: the search goes on after it. Otherwise each search restarts
    // just before the replacement, where a new occurrence can begin (nothing
    // earlier matched), which gives what searching from the start gives.
    const bool newHoldsOld = AnsiFind(New, Old) != kNotFound;
    // A rule that keeps forming Old with its neighbours ("ab" -> "bbaa") could
    // grow the text without end; no real replacement comes near this bound.
    const size_t limit = (S.size() + 1) * (New.size() + 1) + 4096;
    size_t from = 0;
    for (size_t at; (at = AnsiFind(Result, Old, from)) != kNotFound;) {
      Result.replace(at, Old.size(), New);
      if (newHoldsOld) {
        from = at + New.size();
      } else {
        // Backing up Old.size() - 1 bytes, snapped to a character boundary, catches a match that
        // starts just before the replacement: "aab" with "ab" to "b" first becomes "ab", the
        // search resumes at 0 and finds "ab" again, giving "b", as a search from the start would.
        const size_t earliest = at >= Old.size() - 1 ? at - (Old.size() - 1) : 0;
        from = BoundaryAtOrBefore(Result, earliest, from);
        // The size bound is checked only in this branch, because the other branch always moves
        // past the inserted text.
        if (Result.size() > limit) break;
      }
    }
  }
  if (TrimResult) Result = Trim(Result);
}

// ZeroPad(4, 7) gives "0007"; a number already wider than Width keeps all its digits.
AnsiString ZeroPad(int Width, int64_t N) { return Format("%.*d", {Width, N}); }

Variant IIf(bool Cond, const Variant& A, const Variant& B) { return Cond ? A : B; }

bool VarIsBlank(const Variant& V) { return V.IsEmptyOrNull(); }

bool IsLoopbackAddress(std::string_view S) { return S == "127.0.0.1"; }

void DateToText(int Layout, std::string_view Sep, AnsiString& Text, TDateTime Date) {
  if (Date == 0) {
    Text.clear();
    return;
  }
  int y, m, d;
  ReadDateParts(Date, y, m, d);
  // An empty Sep writes no separator, so layout 1 then produces the eight-digit "yyyymmdd" form.
  const AnsiString c(Sep.substr(0, 1));
  switch (Layout) {
    case 1: Text = Format("%.4d%s%.2d%s%.2d", {y, c, m, c, d}); break;
    case 2: Text = Format("%.2d%s%.2d%s%.4d", {m, c, d, c, y}); break;
    case 3: Text = Format("%.2d%s%.2d%s%.4d", {d, c, m, c, y}); break;
    // For the year 2024 these layouts write 113; layout 5 pads the year to three digits, so 1990
    // becomes "079" there but "79" in layout 4.
    case 4: Text = Format("%.2d%s%.2d%s%.2d", {y - 1911, c, m, c, d}); break;
    case 5: Text = Format("%.3d%s%.2d%s%.2d", {y - 1911, c, m, c, d}); break;
    default: break;
  }
}

void DateTimeToText(int Layout, std::string_view Sep, AnsiString& Text, TDateTime DateTime) {
  if (DateTime == 0) {
    Text.clear();
    return;
  }
  // The range is checked here because DateToText would leave date empty and the time would still
  // be appended; returning early leaves Text untouched.
  if (Layout < 1 || Layout > 5) return;
  AnsiString date;
  DateToText(Layout, Sep, date, DateTime);
  int h, n, s, ms;
  DecodeTime(DateTime, h, n, s, ms);
  Text = date + Format(" %.2d:%.2d:%.2d:%.3d", {h, n, s, ms});
}

TDateTime TextToDate(std::string_view Text, int Layout, std::string_view Sep) {
  if (Trim(Text).empty()) return 0;
  AnsiString rest(Text);
  int t[3];
  for (int& field : t) {
    AnsiString token;
    NextToken(rest, Sep, token);
    // Missing or non-numeric fields become -1, and they, like zeros, reject the text below.
    field = StrToIntDef(Trim(token), -1);
  }
  if (t[0] <= 0 || t[1] <= 0 || t[2] <= 0) return 0;
  int year, month, day;
  switch (Layout) {
    case 1: year = t[0], month = t[1], day = t[2]; break;
    case 2: year = t[2], month = t[0], day = t[1]; break;
    case 3: year = t[2], month = t[1], day = t[0]; break;
    case 4: case 5: year = t[0] + 1911, month = t[1], day = t[2]; break;
    default: return 0;
  }
  TDateTime first = 0;
  if (!TryEncodeDate(year, month, 1, first)) return 0;
  // Encoding the first of the month and adding days lets an overlong day run on: 2024/2/30 in
  // layout 1 gives 1 February plus 29 days, which is 1 March.
  return first + (day - 1);
}

void TextToStoredDate(std::string_view Text, int Layout, std::string_view Sep, AnsiString& Stored) {
  Stored = "0";
  if (Trim(Text).empty()) return;
  int f[3];
  if (!Sep.empty()) {
    AnsiString rest(Text);
    for (int& field : f) {
      AnsiString token;
      NextToken(rest, Sep, token);
      field = StrToIntDef(Trim(token), 0);
    }
  } else {
    // Without a separator the text is read at fixed offsets, so "20240507" gives 2024, 5 and 7;
    // month and day are not checked, so "20241340" is stored as it stands.
    f[0] = StoredField(Text, 1, 4);
    f[1] = StoredField(Text, 5, 2);
    f[2] = StoredField(Text, 7, 2);
  }
  if (f[0] <= 0 || f[1] <= 0 || f[2] <= 0) return;
  int year = f[0], month = f[1], day = f[2];
  // Layouts 2 and 3 reorder the fields, while 4 and 5 keep their order and only add 1911 to the
  // year, so "113/05/07" in layout 4 becomes "20240507".
  if (Layout == 2) year = f[2], month = f[0], day = f[1];
  else if (Layout == 3) year = f[2], month = f[1], day = f[0];
  else if (Layout == 4 || Layout == 5) year = f[0] + 1911;
  Stored = ZeroPad(4, year) + ZeroPad(2, month) + ZeroPad(2, day);
}

TDateTime StoredToDate(std::string_view Text) {
  if (Text.size() != 8) return 0;
  TDateTime date = 0;
  if (!TryEncodeDate(StoredField(Text, 1, 4), StoredField(Text, 5, 2), StoredField(Text, 7, 2), date))
    return 0;
  return date;
}

bool IsValidStoredDate(std::string_view Text) {
  if (Text.empty()) return true;
  // The range check compares texts; for eight-digit texts that order matches the order of the
  // dates.
  return IsValidDate(StoredField(Text, 1, 4), StoredField(Text, 5, 2), StoredField(Text, 7, 2)) &&
         Text >= "17530101" && Text <= "99991231";
}

TDateTime StoredToDateTime(std::string_view Text) {
  const int year = StoredField(Text, 1, 4), month = StoredField(Text, 5, 2),
            day = StoredField(Text, 7, 2);
  TDateTime time = 0;
  // Characters 9-10, 11-12, 13-14 and 15-17 are hour, minute, second and millisecond. A text of
  // only 8 characters gives empty fields, read as 0, so the result is that date at midnight.
  if (!TryEncodeTime(StoredField(Text, 9, 2), StoredField(Text, 11, 2), StoredField(Text, 13, 2),
                     StoredField(Text, 15, 3), time))
    return 0;
  if (year == 0 || month == 0 || day == 0) return time;
  TDateTime date = 0;
  if (!TryEncodeDate(year, month, day, date)) return 0;
  return ComposeDateTime(date, time);
}

double RoundDecimals(int Digits, double X) {
  if (!std::isfinite(X)) return X;
  // Taking the shortest decimal text and nudging it by 1e-12 away from zero makes binary
  // near-halves round up: 2.675 is held as 2.67499..., the nudge lifts it just above 2.675, and
  // "%.2f" gives 2.68. Digits is clamped to 0-18, and a text that does not parse gives X back.
  double normalized = StrToFloat(FloatToStr(X));
  normalized += normalized > 0 ? 1e-12 : -1e-12;
  const AnsiString text = Format("%.*f", {std::clamp(Digits, 0, 18), normalized});
  return StrToFloatDef(text, X) + 0.0;  // + 0.0 turns a rounded -0 into 0
}

int CompareFloat(double X, double Y) {
  // Non-finite values skip the text round trip and are compared as they are.
  const double x = std::isfinite(X) ? StrToFloat(FloatToStr(X)) : X;
  const double y = std::isfinite(Y) ? StrToFloat(FloatToStr(Y)) : Y;
  // CompareFloat(0.1 + 0.2, 0.3) gives 0, since the two differ by far less than 1e-10.
  if (std::fabs(x - y) < 1e-10) return 0;
  return x < y ? -1 : 1;
}

AnsiString SecondsToDuration(int64_t Seconds) {
  if (Seconds == 0) return "0000:00:00";
  // Negating in unsigned arithmetic also covers the most negative 64-bit value.
  const uint64_t s = Seconds < 0 ? 0 - static_cast<uint64_t>(Seconds) : static_cast<uint64_t>(Seconds);
  // 3725 seconds give "0001:02:05" and -61 gives "-0000:01:01"; hour counts wider than four digits
  // keep all their digits.
  const AnsiString text = Format("%.4d:%.2d:%.2d", {static_cast<int64_t>(s / 3600),
                                                   static_cast<int64_t>(s % 3600 / 60),
                                                   static_cast<int64_t>(s % 60)});
  return Seconds < 0 ? "-" + text : text;
}

Variant AddDurations(std::string_view A, std::string_view B, int Sign) {
  int64_t a = 0, b = 0;
  if ((Sign != 1 && Sign != -1) || !ParseDuration(A, a) || !ParseDuration(B, b))
    return VarArrayOf({0, "000:00:00"});
  // "01:00:00" minus "00:30:00" gives [1800, "0000:30:00"].
  const int64_t total = a + Sign * b;
  return VarArrayOf({IntegerVariant(total), SecondsToDuration(total)});
}

void VariantToAnsi(const Variant& V, unsigned CodePage, Variant& Result) {
  ConvertVariant(V, CodePage, Result, TDirection::ToAnsi, "LINE[2735] ");
}

void VariantToWide(const Variant& V, unsigned CodePage, Variant& Result) {
  ConvertVariant(V, CodePage, Result, TDirection::ToWide, "LINE[115] ");
}

AnsiString GetInstallPath() {
  TRegistry registry(HKEY_LOCAL_MACHINE);
  if (!registry.OpenKeyReadOnly(kInstallKey)) return AnsiString();
  AnsiString path = registry.ReadString(kClientPathValue);
  if (path.empty()) path = registry.ReadString(kServerPathValue);
  return path;
}

bool WriteAlertLog(std::string_view Name, std::string_view Text, std::string_view Period) {
  try {
    AnsiString base;
    try {
      base = GetInstallPath();
    } catch (const std::exception&) {
      // A registry value that is not text: log below the host program as
      // when no installation folder is set.
    }
    if (base.empty()) base = GetHostProgramFolder();
    const AnsiString folder = IncludeTrailingPathDelimiter(base) + "Log/";
    // If the folder cannot be created, nothing is written and false is returned.
    if (!ForceDirectories(folder)) return false;

    const TDateTime now = Now();
    const char* stamp = Period == "M" ? "YYYYMM" : Period == "Y" ? "YYYY" : "YYYYMMDD";
    // The tag names a file inside the folder, never a path out of it.
    AnsiString tag(Name);
    for (char& c : tag)
      if (c == PathDelim) c = '_';
    AnsiString fileName = folder + "Alert_" + tag + "_" + FormatDateTime(stamp, now);
    if (tag.find('.') == AnsiString::npos) fileName += ".log";
    return AppendLineToFile(
        fileName, "[" + FormatDateTime("yyyy/mm/dd hh:nn:ss:zzz", now) + "] " + AnsiString(Text));
  } catch (const std::exception&) {
    return false;
  }
}

AnsiString ButtonCaption(std::string_view Name) {
  // Names are matched exactly and case-sensitively; GB turns the UTF-8 source caption into the GB
  // code page.
  for (const TButtonCaption& entry : kButtonCaptions)
    if (Name == entry.Name) return GB(entry.Caption);
  return AnsiString(Name);
}
