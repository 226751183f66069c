// The framework's small functions: tokens, padding, the text forms of dates,
// numbers, durations and the code-page conversion of variants.
#include <gtest/gtest.h>

#include <cmath>

#include "module/environment/LibStrs.h"
#include "platform/sys/DateUtils.h"
#include "platform/sys/SysErrors.h"
#include "tests/module/environment/InstallFixture.h"

namespace {

// The brace gives width and fill: fill 48 is the character 0, the fill defaults to a blank, a
// longer text is not cut, and no width leaves it as is. ZeroPad puts the sign before the zeros, so
// -5 in width 3 gives -005.
TEST(LibStrs, Padding) {
  EXPECT_EQ(PadLeft("7", {2, 48}), "07");
  EXPECT_EQ(PadLeft("123", {2}), "123");
  EXPECT_EQ(PadRight("ab", {4}), "ab  ");
  EXPECT_EQ(PadLeft("", {3, '*'}), "***");
  EXPECT_EQ(PadLeft("x", {}), "x");
  EXPECT_EQ(ZeroPad(4, 7), "0007");
  EXPECT_EQ(ZeroPad(2, 123), "123");
  EXPECT_EQ(ZeroPad(3, -5), "-005");
}

// Tokens are numbered from 1; 0 or a number past the last gives empty text, and empty fields
// between separators count.
TEST(LibStrs, Tokens) {
  TCodePageScope scope(936);
  const struct {
    const char* S;
    const char* Sep;
    int N;
    const char* Token;
  } fields[] = {
      {"a:b:c", ":", 3, "c"}, {"a:b:c", ":", 4, ""},  {"a:b:c", ":", 1, "a"}, {"a:b:c", ":", 0, ""},
      {"abc", ":", 1, "abc"}, {"abc", ":", 2, ""},    {"a::c", ":", 2, ""},   {"a::c", ":", 3, "c"},
      {"a||b", "||", 2, "b"}, {"\xB0\x7C|x", "|", 2, "x"},  // the first "|" byte is a trail byte
  };
  for (const auto& f : fields) EXPECT_EQ(GetToken(f.S, f.Sep, f.N), f.Token) << f.S << " " << f.N;

  const struct {
    const char* S;
    const char* Sep;
    int Count;
  } counts[] = {{"a:b:c", ":", 3}, {"", ":", 0}, {"abc", ":", 1}, {"a::", ":", 3},
                {"aaa", "aa", 3}, {"\xB0\x7C|x", "|", 2}, {"#a#", "#", 3}};
  for (const auto& c : counts) EXPECT_EQ(CountTokens(c.S, c.Sep), c.Count) << c.S;

  // NextToken cuts the first token and its separator off s; without a separator the whole text is
  // the token and s ends empty.
  AnsiString s = "\xB0\x7C|x|y", token;
  NextToken(s, "|", token);
  EXPECT_EQ(token, "\xB0\x7C");
  EXPECT_EQ(s, "x|y");
  s = "abc";
  NextToken(s, "|", token);
  EXPECT_EQ(token, "abc");
  EXPECT_EQ(s, "");
}

TEST(LibStrs, ReplaceTextAlwaysEnds) {
  TCodePageScope scope(936);
  // Matching ignores case. When New holds Old one pass is made; otherwise passes repeat while Old
  // is found, so "aabb" gives "ab" after one pass and "" after the second. With Trim the result
  // loses its outer blanks, and an empty Old changes nothing.
  const struct {
    const char* S;
    const char* Old;
    const char* New;
    bool Trim;
    const char* Expected;
  } cases[] = {
      {"a.b.c", ".", "-", false, "a-b-c"},
      {"a.b", ".", "..", false, "a..b"},     // New holds Old: no endless loop
      {"50%", "%", "%%", false, "50%%"},
      {"x'y'", "'", "''", false, "x''y''"},
      {"Hello", "hello", "HELLO", false, "Hello"},  // equal without regard to case
      {"aabb", "ab", "", false, ""},         // replacements that form Old again
      {"abab", "ab", "b", false, "bb"},
      {"  x  ", "x", "y", true, "y"},
      {"abc", "", "z", false, "abc"},
      {"\xB0\x7C|", "|", "/", false, "\xB0\x7C/"},
  };
  for (const auto& c : cases) {
    AnsiString result;
    ReplaceText(c.S, c.Old, c.New, result, c.Trim);
    EXPECT_EQ(result, c.Expected) << c.S << " " << c.Old << " " << c.New;
  }
  // A rule that keeps forming its own pattern stops after a bounded growth.
  AnsiString result;
  // New "bbaa" does not hold "ab", yet each pass forms "ab" again, so only a growth limit ends it.
  ReplaceText("aab", "ab", "bbaa", result, false);
  EXPECT_LT(result.size(), 100000u);
}

// VarIsBlank is true for an unassigned or null variant only, not for 0 or empty text; the loopback
// check compares the exact text, with no trimming or name lookup.
TEST(LibStrs, SmallPredicates) {
  EXPECT_EQ(IIf(true, 1, "x"), Variant(1));
  EXPECT_EQ(IIf(false, 1, "x"), Variant("x"));
  EXPECT_TRUE(VarIsBlank(Variant()));
  EXPECT_TRUE(VarIsBlank(Variant::Null()));
  EXPECT_FALSE(VarIsBlank(Variant(0)));
  EXPECT_FALSE(VarIsBlank(Variant("")));
  EXPECT_TRUE(IsLoopbackAddress("127.0.0.1"));
  EXPECT_FALSE(IsLoopbackAddress("127.0.0.1 "));
  EXPECT_FALSE(IsLoopbackAddress("localhost"));
}

// Layouts 1 to 3 order year, month and day differently; 4 and 5 give the year less 1911 (2011
// gives 100, 1950 gives 39), layout 5 padding it to three digits. Only the first separator
// character is used, a zero date gives empty text and an unknown layout leaves the text as it was.
TEST(LibStrs, DatesToText) {
  const TDateTime date = EncodeDate(2011, 3, 7);
  const struct {
    int Layout;
    const char* Sep;
    TDateTime Date;
    const char* Expected;
  } cases[] = {
      {1, "/", date, "2011/03/07"}, {2, "/", date, "03/07/2011"}, {3, "/", date, "07/03/2011"},
      {4, "/", date, "100/03/07"},  {5, "/", date, "100/03/07"},  {1, "-/", date, "2011-03-07"},
      {4, ".", EncodeDate(1950, 1, 2), "39.01.02"}, {5, ".", EncodeDate(1950, 1, 2), "039.01.02"},
      {1, "", date, "20110307"},    {1, "/", 0, ""},              {6, "/", date, "untouched"},
  };
  for (const auto& c : cases) {
    AnsiString text = "untouched";
    DateToText(c.Layout, c.Sep, text, c.Date);
    EXPECT_EQ(text, c.Expected) << c.Layout << " " << c.Sep;
  }
  const TDateTime stamp = EncodeDateTime(2011, 3, 7, 9, 5, 0, 45);
  const struct {
    int Layout;
    const char* Expected;
  } stamps[] = {{1, "2011/03/07 09:05:00:045"}, {2, "03/07/2011 09:05:00:045"},
                {3, "07/03/2011 09:05:00:045"}, {4, "100/03/07 09:05:00:045"},
                {5, "100/03/07 09:05:00:045"},  {0, "untouched"}};
  for (const auto& s : stamps) {
    AnsiString text = "untouched";
    // The time follows the date with milliseconds; layout 0 leaves the text untouched.
    DateTimeToText(s.Layout, "/", text, stamp);
    EXPECT_EQ(text, s.Expected) << s.Layout;
  }
}

// Days past the month's end roll forward (2/30 to 2 March, 12/32 to 1 January 2012) and blanks
// around the parts are allowed; unreadable parts, a month outside 1 to 12, a wrong separator, a
// five-digit year or a negative day give 0.
TEST(LibStrs, TextToDates) {
  const struct {
    const char* Text;
    int Layout;
    const char* Sep;
    TDateTime Expected;
  } cases[] = {
      {"2011/2/30", 1, "/", EncodeDate(2011, 3, 2)},  // runs on into March
      {"2/30/2011", 2, "/", EncodeDate(2011, 3, 2)},
      {"30/2/2011", 3, "/", EncodeDate(2011, 3, 2)},
      {"100/3/7", 4, "/", EncodeDate(2011, 3, 7)},
      {"100-3-7", 5, "-", EncodeDate(2011, 3, 7)},
      {" 2011 / 3 / 7 ", 1, "/", EncodeDate(2011, 3, 7)},
      {"2011/12/32", 1, "/", EncodeDate(2012, 1, 1)},
      {"", 1, "/", 0},          {"   ", 1, "/", 0},         {"2011/0/7", 1, "/", 0},
      {"2011/13/1", 1, "/", 0}, {"x/3/7", 1, "/", 0},       {"2011/3/7", 6, "/", 0},
      {"2011-3-7", 1, "/", 0},  {"10000/1/1", 1, "/", 0},   {"2011/3/-7", 1, "/", 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TextToDate(c.Text, c.Layout, c.Sep), c.Expected) << c.Text << " layout " << c.Layout;
}

// The text is only rearranged into yyyymmdd, "0" on failure; layout 9 reads year first like layout
// 1, and with no separator eight digits pass through while four give "0".
TEST(LibStrs, TextToStoredDates) {
  const struct {
    const char* Text;
    int Layout;
    const char* Sep;
    const char* Expected;
  } cases[] = {
      {"2011/2/30", 1, "/", "20110230"},  // the calendar is not checked
      {"2/30/2011", 2, "/", "20110230"}, {"7/3/2011", 3, "/", "20110307"},
      {"100/3/7", 4, "/", "20110307"},   {"100/3/7", 5, "/", "20110307"},
      {"2011/3/7", 9, "/", "20110307"},  {"20110307", 1, "", "20110307"},
      {"", 1, "/", "0"},                 {"2011/0/7", 1, "/", "0"},
      {"abc", 1, "/", "0"},              {"2011", 1, "", "0"},
  };
  for (const auto& c : cases) {
    AnsiString stored = "untouched";
    TextToStoredDate(c.Text, c.Layout, c.Sep, stored);
    EXPECT_EQ(stored, c.Expected) << c.Text << " layout " << c.Layout;
  }
}

// StoredToDate converts any real calendar date, while IsValidStoredDate also wants a year from
// 1753, so 17521231 converts yet is not valid. Empty text is valid with date 0; seven digits, year
// 0 and letters are neither.
TEST(LibStrs, StoredDates) {
  const struct {
    const char* Text;
    TDateTime Date;
    bool Valid;
  } cases[] = {
      {"20110307", EncodeDate(2011, 3, 7), true}, {"20110230", 0, false},
      {"17521231", EncodeDate(1752, 12, 31), false}, {"17530101", EncodeDate(1753, 1, 1), true},
      {"99991231", EncodeDate(9999, 12, 31), true}, {"", 0, true},
      {"2011030", 0, false},   {"00000307", 0, false}, {"2011ab07", 0, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StoredToDate(c.Text), c.Date) << c.Text;
    EXPECT_EQ(IsValidStoredDate(c.Text), c.Valid) << c.Text;
  }
  EXPECT_EQ(StoredToDate("201103071"), 0);

  // Seventeen digits hold date, time and milliseconds; eight hold the date, twelve add hours and
  // minutes. For 1899-12-29 06:00 the day is -1 and the quarter day counts further from zero,
  // giving -1.25.
  const struct {
    const char* Text;
    TDateTime Expected;
  } stamps[] = {
      {"20110307101520123", EncodeDateTime(2011, 3, 7, 10, 15, 20, 123)},
      {"20110307", EncodeDate(2011, 3, 7)},
      {"201103071015", EncodeDateTime(2011, 3, 7, 10, 15, 0, 0)},
      {"00000000101500000", EncodeTime(10, 15, 0, 0)},  // no date: the time alone
      {"18991229060000000", -1.25},                     // before 1899-12-30 the time counts away from zero
      {"18000101120000000", EncodeDateTime(1800, 1, 1, 12, 0, 0, 0)},
      {"20110230101500000", 0}, {"2011030725", 0}, {"", 0},
  };
  for (const auto& s : stamps) EXPECT_DOUBLE_EQ(StoredToDateTime(s.Text), s.Expected) << s.Text;
}

// Halves round away from zero even for 2.675 and 1.005, which a double holds slightly below the
// half, and -0.2 rounds to plain 0, not -0. CompareFloat treats a difference of 1e-11 as equal but
// 1e-4 as not, answering -1, 0 or 1.
TEST(LibStrs, RoundingAndComparing) {
  const struct {
    int Digits;
    double X, Expected;
  } rounds[] = {{2, 2.675, 2.68},  {0, -2.5, -3},   {2, 1.005, 1.01},  {0, 0.5, 1},
                {1, -0.05, -0.1},  {2, 0, 0},       {3, 1234.5675, 1234.568},
                {0, 0.4999, 0},    {2, -1.234, -1.23}};
  for (const auto& r : rounds) EXPECT_DOUBLE_EQ(RoundDecimals(r.Digits, r.X), r.Expected) << r.X;
  EXPECT_FALSE(std::signbit(RoundDecimals(0, -0.2)));
  EXPECT_EQ(CompareFloat(0.1 + 0.2, 0.3), 0);
  EXPECT_EQ(CompareFloat(1, 1 + 1e-11), 0);
  EXPECT_EQ(CompareFloat(1, 1.0001), -1);
  EXPECT_EQ(CompareFloat(2, 1), 1);
}

TEST(LibStrs, Durations) {
  // Hours take at least four digits after any sign: 3725 s is 1 h 2 min 5 s, and 360000 s is 100
  // h.
  EXPECT_EQ(SecondsToDuration(3725), "0001:02:05");
  EXPECT_EQ(SecondsToDuration(-3725), "-0001:02:05");
  EXPECT_EQ(SecondsToDuration(0), "0000:00:00");
  EXPECT_EQ(SecondsToDuration(360000), "0100:00:00");

  // The result holds total seconds, then text: 1 h plus 1.5 h is 9000 s, 0002:30:00. Inputs need
  // at least eight characters, exactly three fields and digits only, and Sign must be 1 or -1;
  // otherwise 0 with "000:00:00". 40000000 minutes are 2400000000 s, past 32 bits, which is 666666
  // h and 2400 s, so 40 min.
  const struct {
    const char* A;
    const char* B;
    int Sign;
    int64_t Total;
    const char* Text;
  } cases[] = {
      {"001:00:00", "01:30:00", 1, 9000, "0002:30:00"},
      {"01:00:00", "01:30:00", -1, -1800, "-0000:30:00"},
      {"001:00:00", "01:30:00", 0, 0, "000:00:00"},    // a Sign other than 1 or -1
      {"1:00:00", "01:00:00", 1, 0, "000:00:00"},      // shorter than 8 characters
      {"01:00:0x", "01:00:00", 1, 0, "000:00:00"},
      {"01:00:00:00", "01:00:00", 1, 0, "000:00:00"},  // four fields
      {" 01:00:00", "01:00:00", 1, 0, "000:00:00"},    // the blank is taken from the start
      {"01::00000", "01:00:00", 1, 0, "000:00:00"},    // an empty field is not a number
      {"0:40000000:00", "00:00:00", 1, 2400000000LL, "666666:40:00"},  // past 32 bits
      {"00:00:00", "0:40000000:00", -1, -2400000000LL, "-666666:40:00"},
  };
  for (const auto& c : cases) {
    const Variant result = AddDurations(c.A, c.B, c.Sign);
    EXPECT_EQ(result[0].AsInt64(), c.Total) << c.A << " " << c.B << " " << c.Sign;
    EXPECT_EQ(result[1].AsAnsiString(), c.Text) << c.A << " " << c.B << " " << c.Sign;
  }
}

TEST(LibStrs, VariantTextToACodePage) {
  TCodePageScope scope(936);
  // Wide text becomes bytes of the target page 950; non-text values come back unchanged.
  Variant result;
  VariantToAnsi(Variant(u"中"), 950, result);
  EXPECT_EQ(result.RawType(), varString);
  EXPECT_EQ(result.AsAnsiString(), "\xA4\xA4");
  VariantToAnsi(Variant("\xD6\xD0"), 950, result);  // byte text is read in the system page
  EXPECT_EQ(result.AsAnsiString(), "\xA4\xA4");
  for (const Variant& kept : {Variant(), Variant::Null(), Variant(5)}) {
    VariantToAnsi(kept, 950, result);
    EXPECT_EQ(result, kept);
  }

  // One dimension: wide texts and nested arrays; byte texts stay.
  Variant list = VarArrayOf({Variant(u"中"), 5, VarArrayOf({Variant(u"文")}), Variant("x")});
  VariantToAnsi(list, 950, result);
  EXPECT_EQ(result[0], Variant("\xA4\xA4"));
  EXPECT_EQ(result[1], Variant(5));
  EXPECT_EQ(result[2][0], Variant("\xA4\xE5"));
  EXPECT_EQ(result[3].RawType(), varString);
  EXPECT_EQ(list[0].RawType(), varOleStr);  // the source is not changed

  // Two dimensions: every wide cell, nothing nested; three: nothing.
  Variant grid = VarArrayCreate({0, 1, 0, 1});
  grid.At({0, 0}) = u"中";
  grid.At({1, 1}) = VarArrayOf({Variant(u"文")});
  VariantToAnsi(grid, 950, result);
  EXPECT_EQ(result.At({0, 0}), Variant("\xA4\xA4"));
  EXPECT_EQ(result.At({1, 1})[0].RawType(), varOleStr);
  Variant cube = VarArrayCreate({0, 0, 0, 0, 0, 0});
  cube.At({0, 0, 0}) = u"中";
  VariantToAnsi(cube, 950, result);
  EXPECT_EQ(result.At({0, 0, 0}).RawType(), varOleStr);

  // A by-reference value is converted into the result, not through the reference.
  Variant target(u"中");
  VariantToAnsi(Variant::ByRef(target), 950, result);
  EXPECT_EQ(result.AsAnsiString(), "\xA4\xA4");
  EXPECT_EQ(target.RawType(), varOleStr);
}

TEST(LibStrs, VariantTextToWide) {
  TCodePageScope scope(936);
  Variant result;
  // Byte text is read in the given page 950, not the system page, and becomes wide text; wide text
  // and numbers in an array are kept.
  VariantToWide(Variant("\xA4\xA4"), 950, result);
  EXPECT_EQ(result.RawType(), varOleStr);
  EXPECT_EQ(result.AsWideString(), u"中");
  Variant list = VarArrayOf({Variant("\xA4\xE5"), Variant(u"keep"), 7});
  VariantToWide(list, 950, result);
  EXPECT_EQ(result[0], Variant(u"文"));
  EXPECT_EQ(result[1], Variant(u"keep"));
  EXPECT_EQ(result[2], Variant(7));
}

// Wide text stays as it is, whatever the system code page could hold.
TEST(LibStrs, WideTextToWideIsUnchanged) {
  // With 1252 as the system page, the check covers characters that page cannot hold.
  TCodePageScope scope(1252);
  Variant result;
  VariantToWide(Variant(u"中文 é"), 950, result);
  EXPECT_EQ(result, Variant(u"中文 é"));
  VariantToWide(VarArrayOf({Variant(u"中文")}), 950, result);
  EXPECT_EQ(result[0], Variant(u"中文"));
}

// The captions as the coded message boxes show them: code page 936 bytes,
// written out here so that the table is checked against them and not
// against a copy of itself.
TEST(LibStrs, ButtonCaptions) {
  const struct {
    const char* Name;
    const char* Caption;
  } cases[] = {
      {"Yes", "\xCA\xC7(&Y)"},                // 是(&Y)
      {"No", "\xB7\xF1(&N)"},                 // 否(&N)
      {"OK", "\xC8\xB7\xB6\xA8"},             // 确定
      {"Cancel", "\xC8\xA1\xCF\xFB"},         // 取消
      {"Abort", "\xD6\xD0\xB6\xCF(&A)"},      // 中断(&A)
      {"Retry", "\xD6\xD8\xCA\xD4(&R)"},      // 重试(&R)
      {"Ignore", "\xBA\xF6\xC2\xD4(&I)"},     // 忽略(&I)
      {"All", "\xC8\xAB\xB2\xBF(&A)"},        // 全部(&A)
      {"NoToAll", "\xC8\xAB\xB7\xF1(&o)"},    // 全否(&o)
      {"YesToAll", "\xC8\xAB\xCA\xC7(&A)"},   // 全是(&A)
      {"Help", "\xB0\xEF\xD6\xFA(&H)"},       // 帮助(&H)
  };
  // Names match case-sensitively: "yes" and names without a caption, like Close, come back
  // unchanged.
  for (const auto& c : cases) EXPECT_EQ(ButtonCaption(c.Name), c.Caption) << c.Name;
  EXPECT_EQ(ButtonCaption("Close"), "Close");
  EXPECT_EQ(ButtonCaption("yes"), "yes");
}

class InstallPathTest : public InstallTest {};

// The client folder wins; an empty ClientPath falls back to ServerPath, an empty or missing key
// gives empty text, and a ClientPath that is not text throws ERegistryException here, unlike the
// alert log, which falls back.
TEST_F(InstallPathTest, ClientThenServerFolder) {
  SetStandardRegistry();
  EXPECT_EQ(GetInstallPath(), ClientPath());
  SetRegistry("ClientPath=\nServerPath=" + ServerPath() + "\n");
  EXPECT_EQ(GetInstallPath(), ServerPath());
  SetRegistry("");
  EXPECT_EQ(GetInstallPath(), "");
  RemoveRegistry();
  EXPECT_EQ(GetInstallPath(), "");
  SetRegistry("ClientPath=dword:00000001\n");
  EXPECT_THROW(GetInstallPath(), ERegistryException);
}

}  // namespace
