// The work center's texts and arithmetic: the message catalogue, the
// calculator, the rights bits handed to programs, the program list and the
// help pages.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "host/Calculator.h"
#include "host/DisplayText.h"
#include "host/HostApplication.h"
#include "host/MessageCatalogue.h"
#include "host/ProgramList.h"
#include "platform/sys/CodePages.h"

namespace {

class TTempFolder {
 public:
  TTempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tessel-texts-XXXXXX").string();
    FPath = mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~TTempFolder() { std::filesystem::remove_all(FPath); }
  std::string File(const std::string& name) const { return FPath + "/" + name; }

 private:
  std::string FPath;
};

std::string Utf8(const WideString& text) { return WideToUtf8(text); }

TMessageCatalogue ShippedCatalogue(std::vector<std::string>* log = nullptr) {
  TMessageCatalogue catalogue;
  catalogue.LoadFile(std::string(DEPLOY_FOLDER) + "/messages.ini",
                     [log](const std::string& line) { if (log) log->push_back(line); });
  return catalogue;
}

TEST(MessageCatalogue, TheShippedCatalogueLoadsEveryPairInBothLanguages) {
  std::vector<std::string> log;
  TMessageCatalogue catalogue = ShippedCatalogue(&log);
  // Gtest evaluates the streamed message only when the check fails, so log.front() is reached only
  // when the log holds at least one line.
  EXPECT_TRUE(log.empty()) << log.front();
  // The shipped file gives the same 46 entries under both the 936 and the 437 sections, so a
  // missing or malformed pair in either language shows up here.
  EXPECT_EQ(46u, catalogue.Count(936));
  EXPECT_EQ(46u, catalogue.Count(437));
}

TEST(MessageCatalogue, LookupsByTypeCodeAndInterface) {
  TMessageCatalogue catalogue = ShippedCatalogue();
  struct TCase {
    const char* type;
    const char* code;
    unsigned page;
    const char* expected;
  } cases[] = {
      {"E", "000001", 936, "[%s] 的资料不存在，请重新输入！"},
      {"W", "000004", 936, "[%s] 的资料不存在，确定仍要使用吗？"},
      {"T", "000001", 936, "[%s] 的资料不存在，请重新输入！"},  // T is asked as E
      {"E", "000001", 437, "No matching record was found for %s. Please enter a different value."},
      {"E", "000001", 950, "[%s] 的资料不存在，请重新输入！"},  // the interface converts for itself
      {"D", "000002", 936, "修改的资料尚未保存，是否保存后再关闭？"},
      {"E", "000016", 437, "The client settings file gives no application-server address. Please check the settings."},
      {"E", "999999", 936, ""},  // unknown code
      {"Q", "000001", 936, ""},  // no such type in the catalogue
      {"", "000001", 936, ""},
  };
  // The cases cover several lookup rules. A T lookup returns the E text. Page 950 gets the 936
  // text unconverted. An unknown code, an unknown type or an empty type each give an empty text
  // rather than an error.
  for (const TCase& c : cases)
    EXPECT_EQ(c.expected, Utf8(catalogue.Text(c.type, c.code, c.page))) << c.type << c.code << "/" << c.page;
}

TEST(MessageCatalogue, MalformedEntriesAreSkippedWithALogLine) {
  TTempFolder folder;
  std::string path = folder.File("messages.ini");
  // Only E000001 and E000007 are well formed, since "%%" is a literal and needs no argument. The
  // five broken entries, the line without "=" and the [1252] section together produce the seven
  // log lines.
  std::ofstream(path) << "[936]\n"
                         "E000001=1|[%s] 好\n"
                         "E000002=0|[%s] 多了一个参数\n"   // placeholder without argument
                         "E000003=2|只有一个 %s\n"         // too few placeholders
                         "E000004=1|百分之 %\n"            // a lone percent sign
                         "E00005=0|短代号\n"                // five digits
                         "E000006=没有参数数目\n"           // no count
                         "E000007=0|100%% 完成\n"           // literal percent
                         "no equals sign here\n"
                         "[1252]\nE000008=0|ignored section\n";
  std::vector<std::string> log;
  TMessageCatalogue catalogue;
  catalogue.LoadFile(path, [&](const std::string& line) { log.push_back(line); });
  EXPECT_EQ("[%s] 好", Utf8(catalogue.Text("E", "000001", 936)));
  // The stored text keeps "%%" as written; the catalogue does not collapse it to one percent sign.
  EXPECT_EQ("100%% 完成", Utf8(catalogue.Text("E", "000007", 936)));
  for (const char* code : {"000002", "000003", "000004", "000006", "000008"})
    EXPECT_EQ("", Utf8(catalogue.Text("E", code, 936))) << code;
  EXPECT_EQ(2u, catalogue.Count(936));
  EXPECT_EQ(7u, log.size());
}

TEST(MessageCatalogue, AMissingFileLeavesEveryTextEmptyAndSaysSo) {
  std::vector<std::string> log;
  TMessageCatalogue catalogue;
  // A file that cannot be opened produces exactly one log line and loads nothing, so every later
  // Text call answers empty.
  catalogue.LoadFile("/nonexistent/messages.ini", [&](const std::string& line) { log.push_back(line); });
  EXPECT_EQ(u"", catalogue.Text("E", "000001", 936));
  EXPECT_EQ(1u, log.size());
}

// The cases cover several rules. Multiplication binds tighter than addition. A minus can be unary
// after an operator. Thousands commas are ignored. Results show at most ten decimals, so 1/3 gives
// 0.3333333333 and 0.1+0.2 gives 0.3. The signs ×, ÷ and − count as operators. Division by a zero
// divisor, literal or computed, is its own status.
TEST(Calculator, ExpressionsAndTheirAnswers) {
  struct TCase {
    const char* expression;
    TCalculation::TStatus status;
    const char* value;
  } cases[] = {
      {"1+2*3", TCalculation::Ok, "7"},
      {"10/4", TCalculation::Ok, "2.5"},
      {"(1+2)*3", TCalculation::Ok, "9"},
      {"-3+5", TCalculation::Ok, "2"},
      {"2*-3", TCalculation::Ok, "-6"},
      {"1,234.5 + 0.5", TCalculation::Ok, "1235"},
      {"0.1+0.2", TCalculation::Ok, "0.3"},
      {"1/3", TCalculation::Ok, "0.3333333333"},
      {"6×7", TCalculation::Ok, "42"},
      {"9÷3−1", TCalculation::Ok, "2"},
      {"1/0", TCalculation::DivisionByZero, ""},
      {"5/(2-2)", TCalculation::DivisionByZero, ""},
      {"", TCalculation::Invalid, ""},
      {"1+", TCalculation::Invalid, ""},
      {"(1+2", TCalculation::Invalid, ""},
      {"1..2", TCalculation::Invalid, ""},
      {"abc", TCalculation::Invalid, ""},
      {"1e400", TCalculation::Invalid, ""},
  };
  // The expression has a thousand unclosed parentheses before the 1. It must come back Invalid
  // rather than fail while nesting.
  EXPECT_EQ(TCalculation::Invalid, Calculate(std::string(1000, '(') + "1").Status);  // no stack exhaustion
  for (const TCase& c : cases) {
    TCalculation result = Calculate(c.expression);
    EXPECT_EQ(c.status, result.Status) << c.expression;
    // Value is checked only for Ok results, because the failed cases carry no meaningful value.
    if (c.status == TCalculation::Ok) {
      EXPECT_EQ(c.value, FormatCalculated(result.Value)) << c.expression;
    }
  }
}

// The flags field is the fourth comma field, following the code and two single letters. Bit 4 is
// always set. Flag position 2 adds 8, position 3 adds 2 and position 9 adds 1, while positions 4,
// 5, 6 and 12 add 32, 64, 16 and 128. For example, "YY" gives nothing for position 1 and 8 for
// position 2, so the result is 12. A short or missing field leaves the other bits clear.
TEST(HostRights, BitsComeFromTheThirdRightsField) {
  struct TCase {
    const char* rights;
    int bits;
  } cases[] = {
      {"AMLM01,Y,N,YYYYYYYYYYYY,YYYYYYY,YYYYYYY", 255},
      {"AMLM01,Y,N,NNNNNNNNNNNN,NNNNNNN,NNNNNNN", 4},       // query only
      {"AMLM01,Y,N,NYNNNNNNNNNN", 4 | 8},                   // position 2: modify
      {"AMLM01,Y,N,NNYNNNNNNNNN", 4 | 2},                   // 3: delete
      {"AMLM01,Y,N,NNNNNNNNYNNN", 4 | 1},                   // 9: add
      {"AMLM01,Y,N,NNNYYYNNNNNY", 4 | 32 | 64 | 16 | 128},  // 4, 5, 6, 12
      {"AMLM01,Y,N,YY", 4 | 8},                             // short field
      {"AMLM01,Y", 4},
      {"", 4},
  };
  for (const TCase& c : cases) EXPECT_EQ(c.bits, HostRightsBits(c.rights)) << c.rights;
}

// Codes are stored upper-cased and Find ignores case. A relative plugin path is resolved against
// the list file's folder, while an absolute one is kept. In ForbiddenModes, spaces are trimmed and
// the entry "x" is dropped. A section with no keys still yields an entry with empty fields.
TEST(ProgramList, ReadsProgramsWithPathsBelowTheListsFolder) {
  TTempFolder folder;
  std::string path = folder.File("programs.ini");
  std::ofstream(path) << "[amlm01]\nCaption=品号认可制造商维护\nCaptionEnglish=Item Approved Manufacturers\n"
                         "PluginCurrent=plugins/a.so\nPluginOlder=/opt/b.so\nForbiddenModes=1, 7,13,x\n[OTHER]\n";
  TProgramList list;
  ASSERT_TRUE(list.LoadFile(path));
  const TProgramEntry* entry = list.Find("Amlm01");
  ASSERT_NE(nullptr, entry);
  EXPECT_EQ("AMLM01", entry->Code);
  EXPECT_EQ("品号认可制造商维护", entry->Caption);
  EXPECT_EQ(folder.File("plugins/a.so"), entry->Plugin(THostGeneration::Current));
  EXPECT_EQ("/opt/b.so", entry->Plugin(THostGeneration::Older));
  EXPECT_EQ((std::set<int>{1, 7, 13}), entry->ForbiddenModes);
  ASSERT_NE(nullptr, list.Find("OTHER"));
  EXPECT_EQ("", list.Find("OTHER")->PluginCurrent);
  EXPECT_FALSE(TProgramList().LoadFile(folder.File("none.ini")));
}

// A page path is returned only for an existing page file. A topic containing ".." or "/", or an
// empty page, gives an empty result, even when the path would resolve inside the folder.
TEST(HelpPages, OnlyPlainNamesBelowTheHelpFolderAreShown) {
  std::string folder = std::string(DEPLOY_FOLDER) + "/help";
  EXPECT_EQ(folder + "/AML/84010000.html", HelpPagePath(folder, "AML", "84010000"));
  EXPECT_EQ("", HelpPagePath(folder, "AML", "84011001"));  // no page: the topic is named instead
  EXPECT_EQ("", HelpPagePath(folder, "..", "84010000"));
  EXPECT_EQ("", HelpPagePath(folder, "AML/../AML", "84010000"));
  EXPECT_EQ("", HelpPagePath(folder, "AML", ""));
}

}  // namespace

namespace {

TEST(DisplayText, ConvertsOnlyBetweenATraditionalInterfaceAndASimplifiedDatabase) {
  // The first argument is the interface page and the second the database page. Conversion runs
  // only between 950 and 936, in either direction, and text with no Chinese characters passes
  // through unchanged.
  TDisplayText traditional(950, 936);
  ASSERT_TRUE(traditional.Converts());
  EXPECT_EQ(QString::fromUtf8("示範供應商"), traditional(QString::fromUtf8("示范供应商")));
  EXPECT_EQ("V0001", traditional("V0001").toStdString());
  TDisplayText simplified(936, 950);
  EXPECT_EQ(QString::fromUtf8("示范供应商"), simplified(QString::fromUtf8("示範供應商")));
  for (auto pages : {std::pair{936u, 936u}, std::pair{950u, 950u}, std::pair{437u, 936u}}) {
    TDisplayText none(pages.first, pages.second);
    EXPECT_FALSE(none.Converts());
    EXPECT_EQ(QString::fromUtf8("供应商"), none(QString::fromUtf8("供应商")));
  }
}

}  // namespace
