// Code pages: the system code page, conversions through UTF-16, the character
// sets of the Chinese pages and the traditional-Chinese extension mapping.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdlib>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/sys/CodePages.h"
#include "tests/platform/sys/CodePageScope.h"
#include "tests/platform/sys/TestFiles.h"

namespace {

// The character a reference character set gives a byte pair, straight from
// iconv; nullopt when the set does not define the pair.
std::optional<char16_t> ReferenceChar(const std::string& pair, const char* charset) {
  iconv_t cd = iconv_open("UTF-16LE", charset);
  char16_t out[4] = {};
  char* src = const_cast<char*>(pair.data());
  size_t left = pair.size();
  char* dst = reinterpret_cast<char*>(out);
  size_t room = sizeof out;
  const size_t rc = iconv(cd, &src, &left, &dst, &room);
  iconv_close(cd);
  if (rc == static_cast<size_t>(-1) || left != 0 || room != sizeof out - 2) return std::nullopt;
  return out[0];
}

std::string Pair(int lead, int trail) {
  return std::string{static_cast<char>(lead), static_cast<char>(trail)};
}

// Saves and restores the variables the system code page is derived from.
class SystemCodePageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kNames) {
      const char* value = std::getenv(name);
      FSaved.push_back(value ? std::optional<std::string>(value) : std::nullopt);
      ::unsetenv(name);
    }
    FPage = SystemCodePage();
  }
  void TearDown() override {
    for (size_t i = 0; i < std::size(kNames); ++i) {
      if (FSaved[i]) ::setenv(kNames[i], FSaved[i]->c_str(), 1);
      else ::unsetenv(kNames[i]);
    }
    SetSystemCodePage(FPage);
  }

  static constexpr const char* kNames[] = {"LC_ALL", "LC_CTYPE", "LANG", "QMR_REGISTRY"};
  std::vector<std::optional<std::string>> FSaved;
  unsigned FPage = 0;
};

TEST_F(SystemCodePageTest, ComesFromTheLocaleWithoutARegistryValue) {
  ::setenv("QMR_REGISTRY", "/nonexistent/registry.ini", 1);
  const struct {
    const char* Variable;
    const char* Locale;
    unsigned Expected;
  } cases[] = {
      {"LANG", "zh_CN.UTF-8", 936}, {"LANG", "zh_TW.Big5", 950}, {"LANG", "zh_HK.UTF-8", 950},
      {"LANG", "en_US.UTF-8", 1252}, {"LANG", "C", 1252},        {"LC_ALL", "zh_TW", 950},
  };
  for (const auto& c : cases) {
    ::unsetenv("LANG");
    ::unsetenv("LC_ALL");
    ::setenv(c.Variable, c.Locale, 1);
    ResetSystemCodePage();
    EXPECT_EQ(SystemCodePage(), c.Expected) << c.Variable << "=" << c.Locale;
  }
  // LC_ALL outranks LANG.
  ::setenv("LANG", "zh_CN.UTF-8", 1);
  ::setenv("LC_ALL", "en_GB.UTF-8", 1);
  ResetSystemCodePage();
  EXPECT_EQ(SystemCodePage(), 1252u);
}

TEST_F(SystemCodePageTest, RegistryValueOutranksTheLocale) {
  ::setenv("LANG", "zh_CN.UTF-8", 1);
  const struct {
    const char* Value;
    unsigned Expected;
  } cases[] = {{"950", 950}, {"dword:000003b6", 950}, {"not a number", 936}, {"hex:01", 936}};
  for (const auto& c : cases) {
    TRegistryFile registry(
        std::string("[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage]\n") +
        "ACP=" + c.Value + "\n");
    ResetSystemCodePage();
    EXPECT_EQ(SystemCodePage(), c.Expected) << c.Value;
  }
}

TEST(CodePages, TestsSetTheSystemCodePage) {
  TCodePageScope scope(950);
  EXPECT_EQ(SystemCodePage(), 950u);
  EXPECT_EQ(ResolveCodePage(CP_ACP), 950u);
  EXPECT_EQ(AnsiToWide("\xA4\xA4"), u"中");  // Big5
  SetSystemCodePage(936);
  EXPECT_EQ(AnsiToWide("\xD6\xD0"), u"中");  // GBK
}

TEST(CodePages, ConvertsEachPage) {
  TCodePageScope scope(1252);
  const struct {
    unsigned Page;
    std::string Bytes;
    std::u16string Wide;
  } cases[] = {
      {936, "A\xD6\xD0\xCE\xC4z", u"A中文z"},
      {950, "A\xA4\xA4\xA4\xE5z", u"A中文z"},
      {1252, "caf\xE9 \x80", u"café €"},
      {437, "\x82\xE1", u"éß"},
      {CP_UTF8, "\xE4\xB8\xAD", u"中"},
      {936, "", u""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AnsiToWide(c.Bytes, c.Page), c.Wide) << c.Page;
    EXPECT_EQ(WideToAnsi(c.Wide, c.Page), c.Bytes) << c.Page;
  }
}

TEST(CodePages, BadInputBecomesOneReplacementPerCharacter) {
  TCodePageScope scope(936);
  // A lead byte takes a plausible trail byte with it; anything else stands alone.
  EXPECT_EQ(AnsiToWide("a\xFF" "b"), u"a\xFFFD" "b");
  EXPECT_EQ(AnsiToWide("a\x81"), u"a\xFFFD");
  EXPECT_EQ(AnsiToWide("\x81 x"), u"\xFFFD x");
  EXPECT_EQ(AnsiToWide("\xA2\xA0|"), u"\xFFFD|");
  EXPECT_EQ(WideToAnsi(u"a\u0E01b"), "a?b");                  // Thai is not in GBK
  EXPECT_EQ(WideToAnsi(u"a\U0001F600b"), "a?b");              // one '?' for a surrogate pair
  EXPECT_EQ(WideToAnsi(std::u16string(u"a") + char16_t(0xD800) + u"b"), "a?b");
}

TEST(CodePages, UnknownPageFallsBackToTheSystemPage) {
  TCodePageScope scope(936);
  EXPECT_EQ(AnsiToWide("\xD6\xD0", 12345), u"中");
  EXPECT_EQ(WideToAnsi(u"中", 12345), "\xD6\xD0");
}

TEST(CodePages, FixedTextsAreGbBytesWhateverTheSystemPage) {
  TCodePageScope scope(1252);
  EXPECT_EQ("保存失败"_gb, "\xB1\xA3\xB4\xE6\xCA\xA7\xB0\xDC");
  EXPECT_EQ(GB("是(&Y)"), "\xCA\xC7(&Y)");
  EXPECT_EQ(WideToUtf8(Utf8ToWide("中文 ok")), "中文 ok");
}

TEST(CodePages, LeadBytes) {
  EXPECT_TRUE(IsLeadByte(0x81, 936));
  EXPECT_TRUE(IsLeadByte(0xFE, 950));
  EXPECT_FALSE(IsLeadByte(0x80, 936));
  EXPECT_FALSE(IsLeadByte(0xFF, 950));
  EXPECT_FALSE(IsLeadByte(0xD6, 1252));
  EXPECT_TRUE(IsDoubleByteCodePage(936));
  EXPECT_FALSE(IsDoubleByteCodePage(437));
}

TEST(CodePages, EveryGb2312CharacterSurvivesARoundTrip) {
  TCodePageScope scope(936);
  int checked = 0;
  for (int lead = 0xA1; lead <= 0xF7; ++lead)
    for (int trail = 0xA1; trail <= 0xFE; ++trail) {
      const std::string pair = Pair(lead, trail);
      auto expected = ReferenceChar(pair, "GB2312");
      if (!expected) continue;
      ++checked;
      // Code page 936 gives two punctuation marks other characters than the
      // GB2312 reference table does.
      if (pair == "\xA1\xA4") expected = u'\x00B7';
      if (pair == "\xA1\xAA") expected = u'\x2014';
      const std::u16string wide = AnsiToWide(pair, 936);
      ASSERT_EQ(wide, std::u16string(1, *expected)) << std::hex << lead << trail;
      ASSERT_EQ(WideToAnsi(wide, 936), pair) << std::hex << lead << trail;
      ASSERT_EQ(AnsiToWide(pair), wide);  // CP_ACP on a 936 system
    }
  EXPECT_EQ(checked, 7445);
}

TEST(CodePages, EveryBig5CharacterSurvivesARoundTrip) {
  TCodePageScope scope(950);
  // Big5 encodes ten characters twice; the way back gives the pair that
  // Unicode's mapping names, which decodes to the same character.
  const std::set<std::string> duplicates = {
      Pair(0xA2, 0xCC), Pair(0xA2, 0xCE), Pair(0xF9, 0xE9), Pair(0xF9, 0xEA), Pair(0xF9, 0xEB),
      Pair(0xF9, 0xF9), Pair(0xF9, 0xFA), Pair(0xF9, 0xFB), Pair(0xF9, 0xFC), Pair(0xF9, 0xFD)};
  int checked = 0;
  for (int lead = 0xA1; lead <= 0xF9; ++lead)
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      if (trail > 0x7E && trail < 0xA1) continue;
      const std::string pair = Pair(lead, trail);
      const auto expected = ReferenceChar(pair, "BIG5");
      if (!expected) continue;
      ++checked;
      const std::u16string wide = AnsiToWide(pair, 950);
      ASSERT_EQ(wide, std::u16string(1, *expected)) << std::hex << lead << trail;
      const std::string back = WideToAnsi(wide, 950);
      if (duplicates.count(pair)) {
        EXPECT_NE(back, pair);
        EXPECT_EQ(AnsiToWide(back, 950), wide);
      } else {
        ASSERT_EQ(back, pair) << std::hex << lead << trail;
      }
    }
  EXPECT_EQ(checked, 13911);
}

// The expected wide character of a pair the extension covers, worked out from
// the mapping table; 0 for a pair it does not cover.
char16_t ExtensionChar(int lead, int trail) {
  if (lead >= 0x81 && trail >= 0x80 && trail <= 0xA0) return char16_t((trail + 0x20) * 256 + lead - 0x80);
  if (lead == 0xA3 && trail >= 0xC0 && trail <= 0xFE && trail != 0xE0) return char16_t(0xC100 + trail - 0xBF);
  return 0;
}

TEST(Big5Extension, EveryCoveredPairSurvivesARoundTrip) {
  TCodePageScope scope(950, true);
  int covered = 0;
  for (int lead = 0x81; lead <= 0xFE; ++lead)
    for (int trail = 0x80; trail <= 0xFE; ++trail) {
      const char16_t expected = ExtensionChar(lead, trail);
      if (!expected) continue;
      ++covered;
      const std::string pair = Pair(lead, trail);
      for (unsigned page : {950u, CP_ACP}) {
        const std::u16string wide = AnsiToWide(pair, page);
        ASSERT_EQ(wide, std::u16string(1, expected)) << std::hex << lead << " " << trail;
        ASSERT_EQ(WideToAnsi(wide, page), pair) << std::hex << lead << " " << trail;
      }
    }
  EXPECT_EQ(covered, 126 * 33 + 32 + 30);
}

TEST(Big5Extension, PairsOutsideTheMappingAreLeftToTheCodePage) {
  TCodePageScope scope(950, true);
  for (int lead = 0x81; lead <= 0xFE; ++lead)
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      if (ExtensionChar(lead, trail)) continue;
      const std::string pair = Pair(lead, trail);
      const std::u16string withExtension = AnsiToWide(pair, 950);
      SetBig5ExtensionEnabled(false);
      const std::u16string plain = AnsiToWide(pair, 950);
      SetBig5ExtensionEnabled(true);
      ASSERT_EQ(withExtension, plain) << std::hex << lead << " " << trail;
      if (plain != u"\xFFFD") {
        ASSERT_EQ(WideToAnsi(withExtension, 950), WideToAnsi(plain, 950));
      }
    }
}

TEST(Big5Extension, EdgeCases) {
  TCodePageScope scope(950, true);
  EXPECT_EQ(AnsiToWide("\x81\x80"), u"\xA001");
  EXPECT_EQ(WideToAnsi(u"\xA001"), "\x81\x80");
  EXPECT_EQ(AnsiToWide("\xA3\xC0"), u"\xC101");
  // A3E0 is not part of the mapping; C121 is not mapped back.
  SetBig5ExtensionEnabled(false);
  const std::u16string a3e0 = AnsiToWide("\xA3\xE0");
  SetBig5ExtensionEnabled(true);
  EXPECT_EQ(AnsiToWide("\xA3\xE0"), a3e0);
  EXPECT_EQ(WideToAnsi(u"\xC121"), "?");
  // Lead byte FFh reads as a character of low byte 7Fh, which is not mapped
  // back: the way back covers low bytes 01h-7Eh only.
  EXPECT_EQ(AnsiToWide("\xFF\x80"), u"\xA07F");
  EXPECT_EQ(WideToAnsi(u"\xA07F"), "?");
  EXPECT_EQ(WideToAnsi(u"\xA07E"), "\xFE\x80");
  // Mapped pairs amid ordinary text keep every neighbour in place.
  const std::string mixed = "A\x81\x80\xA4\xA4\xA3\xC0z\xFE\xA0";
  EXPECT_EQ(AnsiToWide(mixed), u"A\xA001中\xC101z\xC07E");
  EXPECT_EQ(WideToAnsi(AnsiToWide(mixed)), mixed);
}

TEST(Big5Extension, OnlyCodePage950IsAffected) {
  {
    TCodePageScope scope(950, false);  // switch off: the plain code page
    EXPECT_EQ(AnsiToWide("\x81\x80"), u"\xFFFD");
    EXPECT_EQ(WideToAnsi(u"\xA001"), "?");
  }
  {
    TCodePageScope scope(936, true);  // CP_ACP is 936: untouched
    EXPECT_EQ(WideToAnsi(u"\xA001"), "?");
    EXPECT_NE(AnsiToWide("\xA3\xC0", 936), u"\xC101");
    EXPECT_EQ(WideToAnsi(u"\xC101", 936), "?");
    EXPECT_EQ(AnsiToWide("\x81\x80", 950), u"\xA001");  // an explicit 950 still is
  }
}

}  // namespace

// Long texts convert through tables of what the converter gives each
// character, short ones through the converter itself. A long text made of
// pieces that each stand alone (every kind of character, good and bad) must
// convert exactly as its pieces do one by one.
class LongTexts : public ::testing::TestWithParam<std::pair<unsigned, bool>> {};

TEST_P(LongTexts, ConvertAsTheirPiecesDo) {
  const auto [page, extension] = GetParam();
  TCodePageScope scope(1252, extension);
  std::mt19937 random(page + extension);
  auto byte = [&](int low, int high) { return static_cast<char>(low + static_cast<int>(random() % (high - low + 1))); };
  for (bool withFF : {false, true}) {
    std::vector<std::string> pieces;
    std::string text;
    while (text.size() < 20000) {
      std::string piece;
      switch (random() % 8) {
        case 0: piece = {byte(0x20, 0x7E)}; break;
        case 1: piece = {byte(0x81, 0xFE), byte(0x40, 0xFE)}; break;  // a pair, defined or not
        case 2: piece = {byte(0xA4, 0xC5), byte(0xA1, 0xFE)}; break;  // a common character
        case 3: piece = {byte(0x81, 0xFE), byte(0x80, 0xA0)}; break;  // mapped by the extension
        case 4: piece = {'\x80'}; break;
        case 5: piece = {byte(0x81, 0xFE), byte(0x20, 0x3F)}; break;  // a lead byte without its trail
        case 6: piece = {'\xA3', byte(0xC0, 0xFE)}; break;
        default: piece = withFF ? std::string{'\xFF', byte(0x20, 0x3F)} : std::string{'\r', '\n'}; break;
      }
      pieces.push_back(piece);
      text += piece;
    }
    std::u16string expected;
    for (const std::string& piece : pieces) expected += AnsiToWide(piece, page);
    const std::u16string wide = AnsiToWide(text, page);
    ASSERT_EQ(wide, expected) << withFF;

    // Back, with characters the page lacks and surrogates among them.
    std::vector<std::u16string> widePieces;
    std::u16string mixed;
    for (size_t i = 0; i < wide.size(); ++i) {
      std::u16string piece(1, wide[i]);
      switch (random() % 16) {
        case 0: piece += u"\u0E01"; break;              // Thai
        case 1: piece += u"\U0001F600"; break;          // a surrogate pair
        case 2: piece += char16_t(0xD800); piece += u"a"; break;  // a lone high surrogate
        case 3: piece += char16_t(0xDC00); break;        // a lone low one
        case 4: piece += u"\u20AC\u00E9"; break;
        default: break;
      }
      widePieces.push_back(piece);
      mixed += piece;
    }
    std::string expectedBytes;
    for (const std::u16string& piece : widePieces) expectedBytes += WideToAnsi(piece, page);
    ASSERT_EQ(WideToAnsi(mixed, page), expectedBytes) << withFF;
  }
}

INSTANTIATE_TEST_SUITE_P(CodePages, LongTexts,
                         ::testing::Values(std::make_pair(936u, false), std::make_pair(950u, false),
                                           std::make_pair(950u, true)));
