// Text helpers: multibyte-aware searching and case, number conversions.
#include <gtest/gtest.h>

#include "platform/sys/Exceptions.h"
#include "platform/sys/StrUtils.h"

namespace {

// "\xB0\x7C" is one GBK character whose trail byte is the byte of "|";
// "\x81\x61" and "\x81\x41" are two characters whose trail bytes are "a"/"A".
TEST(StrUtils, SearchesNeverMatchATrailByte) {
  // AnsiPos gives a 1-based position, with 0 for no match. Under page 936 a match may start only
  // on a character's first byte. In "\xB0\x7C|x" the trail byte at 2 is skipped and the real "|"
  // at 3 is found. Under 1252 every byte is a character, so position 2 matches. A substring that
  // begins on a trail byte, an empty substring and a substring longer than the text all give 0.
  const struct {
    const char* Text;
    const char* Sub;
    unsigned Page;
    int Expected;
  } cases[] = {
      {"\xB0\x7C|x", "|", 936, 3},  {"\xB0\x7C|x", "|", 1252, 2}, {"\xB0\x7C", "|", 936, 0},
      {"ab\xB0\x7C" "c", "\x7C" "c", 936, 0}, {"a|b", "|", 936, 2}, {"abc", "", 936, 0},
      {"\xD6\xD0\xCE\xC4", "\xCE\xC4", 936, 3}, {"\xD6\xD0\xCE\xC4", "\xD0\xCE", 936, 0},
      {"x", "xy", 936, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(AnsiPos(c.Sub, c.Text, c.Page), c.Expected) << c.Text << " / " << c.Sub;
  // AnsiFind counts from 0 and starts at the given index. "|" sits at 1 and 3, so a start of 2
  // finds 3. A start past the end gives kNotFound.
  EXPECT_EQ(AnsiFind("a|b|c", "|", 2, 936), 3u);
  EXPECT_EQ(AnsiFind("a|b", "|", 5, 936), kNotFound);
}

TEST(StrUtils, CaseFoldingLeavesDoubleByteCharactersAlone) {
  // Under 936 the trail byte 0x61 is part of a double-byte character and keeps its case. Under
  // 1252 it is a lone letter and becomes 0x41.
  EXPECT_EQ(UpperCase("ab\x81\x61" "c", 936), "AB\x81\x61" "C");
  EXPECT_EQ(UpperCase("ab\x81\x61" "c", 1252), "AB\x81\x41" "C");
  EXPECT_FALSE(SameText("\x81\x61", "\x81\x41", 936));
  EXPECT_TRUE(SameText("\x81\x61", "\x81\x41", 1252));
  EXPECT_TRUE(SameText("Server Information", "SERVER information", 936));
  // Without a page argument the texts still differ in length, so they are not the same.
  EXPECT_FALSE(SameText("abc", "abcd"));
  // Case is folded before comparing: "abc" against "abd" gives c < d.
  EXPECT_LT(CompareText("abc", "ABD"), 0);
  EXPECT_GT(CompareText("b", "A"), 0);
  EXPECT_EQ(LowerCase("MIXED Case"), "mixed case");
}

TEST(StrUtils, TrimAndCopy) {
  // Tabs, carriage returns and line feeds are trimmed as well as spaces.
  EXPECT_EQ(Trim(" \t a b \r\n"), "a b");
  EXPECT_EQ(TrimLeft("  a "), "a ");
  EXPECT_EQ(TrimRight("  a "), "  a");
  // Copy takes a 1-based start and a count. An index of 0 acts as 1, a count past the end is
  // clipped, and a start past the length or a negative count gives an empty string.
  EXPECT_EQ(Copy("abcdef", 2, 3), "bcd");
  EXPECT_EQ(Copy("abc", 0, 2), "ab");
  EXPECT_EQ(Copy("abc", 3, 10), "c");
  EXPECT_EQ(Copy("abc", 4, 1), "");
  EXPECT_EQ(Copy("abc", 1, -1), "");
}

TEST(StrUtils, ReadsIntegers) {
  // Leading spaces are accepted but trailing ones are not. "$" and "0x" both mark hex. The whole
  // int32 range is accepted, and 2147483648 is rejected as overflow. StrToIntDef returns the
  // default in every rejected case.
  const struct {
    const char* Text;
    bool Ok;
    int32_t Value;
  } cases[] = {
      {"12", true, 12},        {"  12", true, 12},   {"-5", true, -5},     {"+7", true, 7},
      {"$1F", true, 31},       {"0x1f", true, 31},   {"2147483647", true, 2147483647},
      {"-2147483648", true, INT32_MIN}, {"2147483648", false, 0},    {"12 ", false, 0},
      {"", false, 0},          {"abc", false, 0},    {"1.5", false, 0}, {"-", false, 0},
      {"$", false, 0},         {"99999999999999999999999", false, 0},
  };
  for (const auto& c : cases) {
    int32_t value = 0;
    EXPECT_EQ(TryStrToInt(c.Text, value), c.Ok) << c.Text;
    // The value is checked only on success, because the test does not rely on what a failed parse
    // leaves in it.
    if (c.Ok) {
      EXPECT_EQ(value, c.Value) << c.Text;
    }
    EXPECT_EQ(StrToIntDef(c.Text, -99), c.Ok ? c.Value : -99) << c.Text;
  }
  EXPECT_EQ(StrToInt64("9000000000"), 9000000000LL);
  EXPECT_THROW(StrToInt("x1"), EConvertError);
  try {
    StrToInt("x1");
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'x1' is not a valid integer value");
  }
  EXPECT_EQ(IntToStr(-42), "-42");
  EXPECT_EQ(IntToHex(0x3B6, 4), "03B6");
}

TEST(StrUtils, FloatsThroughTheirShortestText) {
  // FloatToStr keeps at most 15 significant digits. So 0.1 + 0.2 prints as "0.3" and 1/3 prints as
  // fifteen threes. The exponent form has no plus sign and no leading zeros, as in "1E20" and
  // "1.23456789012346E17".
  const struct {
    double Value;
    const char* Text;
  } cases[] = {
      {2.675, "2.675"}, {0.1 + 0.2, "0.3"}, {-2.5, "-2.5"}, {100, "100"}, {0, "0"},
      {1e20, "1E20"},   {1e-5, "1E-5"},     {123456789012345678.0, "1.23456789012346E17"},
      {1.0 / 3, "0.333333333333333"},
  };
  for (const auto& c : cases) EXPECT_EQ(FloatToStr(c.Value), c.Text);
  // StrToFloat trims spaces on both sides, unlike the integer parser.
  EXPECT_DOUBLE_EQ(StrToFloat(" 2.5 "), 2.5);
  EXPECT_DOUBLE_EQ(StrToFloat("1E3"), 1000);
  EXPECT_DOUBLE_EQ(StrToFloat("+.5"), 0.5);
  // Infinity and NaN words are rejected, and so are a comma decimal, a doubled sign, hex and an
  // exponent that overflows.
  for (const char* bad : {"", "abc", "inf", "nan", "1,5", "+-1", "0x10", "1e999"}) {
    double value = 0;
    EXPECT_FALSE(TryStrToFloat(bad, value)) << bad;
  }
  EXPECT_THROW(StrToFloat("abc"), EConvertError);
  EXPECT_DOUBLE_EQ(StrToFloatDef("abc", 7.5), 7.5);
}

}  // namespace
