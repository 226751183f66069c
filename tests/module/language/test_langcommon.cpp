// The language table file: its positions, its layout, where it is found, and
// conversions through the file the installation tool generates.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "module/language/LangCommon.h"
#include "module/language/TranslatorU.h"
#include "platform/sys/MessageBoxes.h"
#include "tests/RecordedMessages.h"
#include "tests/module/environment/InstallFixture.h"

namespace {

class LanguageTableTest : public InstallTest {
 protected:
  void SetUp() override {
    SetStandardRegistry();
    ResetLanguageTables();
  }
  void TearDown() override { ResetLanguageTables(); }
  std::string TablePath() const { return ClientPath() + "Language"; }
  void GenerateTable() {
    std::filesystem::create_directories(ClientPath());
    const std::string command = std::string(LANGUAGE_TABLE_TOOL) + " '" + TablePath() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  // A small hand-made table: Big5 position 0 (A140) -> GB A1A1, GB position
  // of B0A1 -> Big5 B0DA, everything else empty.
  void WriteSmallTable(const std::string& extra = "") {
    std::string text = "[Language]\r\n\r\nBIG5_0=$A1A1\r\nBIG5_1=$0000\r\n";
    text += extra;
    for (int i = 0; i < GBIndex(0xB0, 0xA1); ++i) text += "GB_=$0000\r\n";
    text += "GB_=$B0DA\r\n";
    WriteTextFile(TablePath(), text);
  }
  TRecordedMessages FMessages;
};

TEST(LanguageIndexes, FollowTheTwoFormulas) {
  const struct {
    unsigned char Lead, Trail;
    int GB, Big5;
  } cases[] = {
      {0xA1, 0xA1, 0, 63},             // first GB2312 position
      {0xB0, 0xA1, 15 * 94, 15 * 157 + 63},
      {0xF7, 0xFE, 8177, 86 * 157 + 156},
      {0xAA, 0xA1, -1, 9 * 157 + 63},  // empty GB rows AA-AF
      {0x81, 0x40, 8178, -1},          // GBK extension; no Big5 lead
      {0xA0, 0xFE, 8178 + 31 * 191 + 190, -1},
      {0xAA, 0x40, 14290, 9 * 157},
      {0xFE, 0xA0, 14290 + 84 * 97 + 96, -1},
      {0xA8, 0x40, 22535, 7 * 157},
      {0xA9, 0xA0, 22535 + 97 + 96, -1},
      {0xA1, 0x40, -1, 0},
      {0xA1, 0x7F, -1, -1},            // trail 7F is nobody's
      {0x41, 0x41, -1, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GBIndex(c.Lead, c.Trail), c.GB) << std::hex << int(c.Lead) << int(c.Trail);
    EXPECT_EQ(Big5Index(c.Lead, c.Trail), c.Big5) << std::hex << int(c.Lead) << int(c.Trail);
  }
  // The way back hits every position that has a pair.
  for (int index = 0; index < kGBIndexCount; ++index) {
    unsigned char lead = 0, trail = 0;
    if (GBPairOfIndex(index, lead, trail)) {
      ASSERT_EQ(GBIndex(lead, trail), index);
    }
  }
  for (int index = 0; index < kBig5IndexCount; ++index) {
    unsigned char lead = 0, trail = 0;
    ASSERT_TRUE(Big5PairOfIndex(index, lead, trail));
    ASSERT_EQ(Big5Index(lead, trail), index);
  }
}

TEST_F(LanguageTableTest, GeneratedTableAgreesWithTheTranslatorOnEveryMappedCharacter) {
  GenerateTable();
  TTranslator translator;
  int mapped = 0;
  for (int lead = 0xA1; lead <= 0xF7; ++lead) {
    for (int trail = 0xA1; trail <= 0xFE; ++trail) {
      const char pair[3] = {static_cast<char>(lead), static_cast<char>(trail), 0};
      const AnsiString expected = translator.GBtoBIG5(pair);
      if (expected.size() != 2 || expected == "??") continue;
      ++mapped;
      ASSERT_EQ(LangGBToBig5(pair), expected) << std::hex << lead << trail;
    }
  }
  EXPECT_GT(mapped, 6500);  // of GB2312's 7,445 characters, those Big5 has
  EXPECT_EQ(LangGBToBig5("简体中文 OK"_gb), translator.GBtoBIG5("简体中文 OK"_gb));
  EXPECT_EQ(LangBig5ToGB(LangGBToBig5("软件设置"_gb)), "软件设置"_gb);
  EXPECT_TRUE(FMessages.Texts.empty());
}

TEST_F(LanguageTableTest, EuroSignAndStrayLeadBytes) {
  WriteSmallTable();
  EXPECT_EQ(LangGBToBig5("a\x80" "b"), "a\xA3\xE1" "b");
  EXPECT_EQ(LangBig5ToGB("a\xA3\xE1" "b"), "a\x80" "b");
  // A lead byte at the end, and one followed by a byte that cannot be a
  // trail byte, are copied alone; the next byte stays itself.
  EXPECT_EQ(LangGBToBig5("x\xB0"), "x\xB0");
  EXPECT_EQ(LangGBToBig5("\xB0" "0A"), "\xB0" "0A");
  EXPECT_EQ(LangBig5ToGB("\xA4" "0"), "\xA4" "0");
  EXPECT_EQ(LangBig5ToGB("x\xA4"), "x\xA4");
}

TEST_F(LanguageTableTest, EntriesAndTheSystemConversionForEmptyOnes) {
  WriteSmallTable();
  EXPECT_EQ(LangGBToBig5("\xB0\xA1"), "\xB0\xDA");  // from the table
  EXPECT_EQ(LangBig5ToGB("\xA1\x40"), "\xA1\xA1");
  // Zero entries, and pairs beyond the table, go through the system.
  EXPECT_EQ(LangGBToBig5("中"_gb), "\xA4\xA4");
  EXPECT_EQ(LangBig5ToGB("\xA1\x41"), WideToAnsi(AnsiToWide("\xA1\x41", 950), 936));
}

TEST_F(LanguageTableTest, BrokenLayoutsAreRefusedWholeAndLogged) {
  const struct {
    const char* Name;
    std::string Contents;
  } cases[] = {
      {"GB before the last BIG5", "BIG5_0=$A1A1\r\nGB_0=$A1A1\r\nBIG5_1=$A1A1\r\n"},
      {"lower-case digits", "BIG5_0=$a1a1\r\nGB_0=$A1A1\r\n"},
      {"short value", "BIG5_0=$A1\r\nGB_0=$A1A1\r\n"},
      {"no equals sign", "BIG5_0\r\nGB_0=$A1A1\r\n"},
      {"stray line", "BIG5_0=$A1A1\r\nXYZ=$A1A1\r\nGB_0=$A1A1\r\n"},
  };
  for (const auto& c : cases) {
    ResetLanguageTables();
    WriteTextFile(TablePath(), c.Contents);
    std::filesystem::remove_all(ClientPath() + "Log");
    // Position 0 of the GB table is A1A1: with the file refused the pair
    // goes through the system conversion.
    EXPECT_EQ(LangGBToBig5("\xA1\xA1"), WideToAnsi(AnsiToWide("\xA1\xA1", 936), 950)) << c.Name;
    EXPECT_TRUE(std::filesystem::exists(ClientPath() + "Log")) << c.Name;
    TLanguageTables tables;
    AnsiString error;
    EXPECT_FALSE(ParseLanguageTables(c.Contents, tables, error)) << c.Name;
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(tables.Empty());
  }
  EXPECT_TRUE(FMessages.Texts.empty());
}

TEST_F(LanguageTableTest, AMissingFileSaysSoAtEveryConversionUntilItAppears) {
  EXPECT_EQ(LangGBToBig5("中"_gb), "\xA4\xA4");  // the system conversion still works
  EXPECT_EQ(LangBig5ToGB("\xA4\xA4"), "中"_gb);
  EXPECT_EQ(FMessages.Texts, (std::vector<std::string>{"Can't find file Language !!",
                                                        "Can't find file Language !!"}));
  WriteSmallTable();
  EXPECT_EQ(LangBig5ToGB("\xA1\x40"), "\xA1\xA1");
  EXPECT_EQ(FMessages.Texts.size(), 2u);
}

}  // namespace
