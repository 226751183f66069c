// Initialisation files: the reading rules, the in-place rewrite that keeps
// every line it does not change, and the refusals of the writer.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <vector>

#include "platform/sys/IniFiles.h"
#include "platform/sys/SysErrors.h"
#include "tests/platform/sys/TestFiles.h"

namespace {

using Lines = std::vector<AnsiString>;

// The sample covers a comment and text before any section, padded names and values, a line with no
// '=' and one with an empty name. It also has a section repeated in another case, quoted values
// and a padded section name. CR LF endings let the rewrite tests compare bytes exactly.
const char kSample[] =
    "; written by hand\r\n"
    "garbage before any section\r\n"
    "[Server Information]\r\n"
    "ComputerName = 10.0.0.1;10.0.0.2 \r\n"
    " serverport=212\r\n"
    "this line has no equals sign\r\n"
    "=no name\r\n"
    "Broken = [x\r\n"
    "\r\n"
    "[server information]\r\n"
    "ComputerName=the second section of a name is never read\r\n"
    "[Quoted]\r\n"
    "A=\"  padded  \"\r\n"
    "B='x'\r\n"
    "C=\"unbalanced\r\n"
    "[ Empty ]\r\n";

// The sample is rewritten into a fresh temporary folder before each test. The failed-save test
// calls SetUp again to restore it between its passes.
class IniFileTest : public ::testing::Test {
 protected:
  void SetUp() override { WriteTextFile(FileName(), kSample); }
  std::string FileName() const { return FFolder.Path() + "sample.ini"; }
  TTempFolder FFolder;
};

// Section and key names match without regard to case. Only the first of two same-named sections is
// read. Values are trimmed, and a ';' inside a value is kept as text.
TEST_F(IniFileTest, ReadsNamesWithoutRegardToCase) {
  TIniFile ini(FileName());
  EXPECT_EQ(ini.ReadString("SERVER INFORMATION", "computername", "-"), "10.0.0.1;10.0.0.2");
  EXPECT_EQ(ini.ReadInteger("Server Information", "ServerPort", 0), 212);
  EXPECT_EQ(ini.ReadString("Server Information", "Broken", "-"), "[x");
  EXPECT_EQ(ini.ReadString("Server Information", "Missing", "fallback"), "fallback");
  EXPECT_EQ(ini.ReadString("No Such Section", "A", "fallback"), "fallback");
  // A value that is not a number gives the default. At 739, the value 212 reads as true.
  EXPECT_EQ(ini.ReadInteger("Server Information", "ComputerName", -1), -1);
  EXPECT_TRUE(ini.ReadBool("Server Information", "ServerPort", false));
  // One matching pair of double or single quotes is removed and the padding inside it is kept. An
  // unbalanced quote stays. ReadRawString keeps the quotes.
  EXPECT_EQ(ini.ReadString("Quoted", "A", ""), "  padded  ");
  EXPECT_EQ(ini.ReadString("Quoted", "B", ""), "x");
  EXPECT_EQ(ini.ReadString("Quoted", "C", ""), "\"unbalanced");
  EXPECT_EQ(ini.ReadRawString("Quoted", "A", ""), "\"  padded  \"");
  // "[ Empty ]" is found as "empty": the name inside the brackets is trimmed.
  EXPECT_TRUE(ini.SectionExists("empty"));
  EXPECT_TRUE(ini.ValueExists("quoted", "b"));
  EXPECT_FALSE(ini.ValueExists("quoted", "z"));
}

TEST_F(IniFileTest, ListsSectionsAndTheirLinesSkippingWhatDoesNotParse) {
  TIniFile ini(FileName());
  // ReadSections lists both same-named sections in file order. ReadSection skips the line without
  // '=' and the one with an empty name.
  EXPECT_EQ(ini.ReadSections(), (Lines{"Server Information", "server information", "Quoted", "Empty"}));
  EXPECT_EQ(ini.ReadSection("server information"), (Lines{"ComputerName", "serverport", "Broken"}));
  EXPECT_EQ(ini.ReadSectionValues("Server Information"),
            (Lines{"ComputerName=10.0.0.1;10.0.0.2", "serverport=212", "Broken=[x"}));
  EXPECT_TRUE(ini.ReadSection("Empty").empty());
  EXPECT_TRUE(ini.ReadSectionValues("Nothing").empty());
}

// A missing file and a folder name both read as empty rather than failing.
TEST(IniFile, MissingOrUnreadableFilesReadAsEmpty) {
  TTempFolder folder;
  for (const std::string& name : {folder.Path() + "missing.ini", folder.Path()}) {
    TIniFile ini(name);
    EXPECT_EQ(ini.ReadString("A", "B", "x"), "x");
    EXPECT_TRUE(ini.ReadSections().empty());
  }
}

TEST_F(IniFileTest, WritesChangeOnlyTheirLine) {
  TIniFile ini(FileName());
  ini.WriteString("SERVER INFORMATION", "serverPORT", "213");
  std::string expected = kSample;
  // 15 is the length of " serverport=212". The rewritten line uses the name as the write spelled
  // it and drops the leading space.
  expected.replace(expected.find(" serverport=212"), 15, "serverPORT=213");
  EXPECT_EQ(ReadTextFile(FileName()), expected);

  // A new key goes after the section's last line, before its blank line.
  ini.WriteInteger("Server Information", "Timeout", 30);
  // The offset +2 places the new key right after "Broken = [x\r\n", ahead of the blank line that
  // ends the section.
  expected.insert(expected.find("\r\n\r\n[server information]") + 2, "Timeout=30\r\n");
  EXPECT_EQ(ReadTextFile(FileName()), expected);

  // A new section goes at the end.
  ini.WriteBool("New", "Flag", true);
  // A new section is preceded by a blank line.
  expected += "\r\n[New]\r\nFlag=1\r\n";
  EXPECT_EQ(ReadTextFile(FileName()), expected);
  // A fresh TIniFile reads the flag, which shows the write reached the file.
  EXPECT_TRUE(TIniFile(FileName()).ReadBool("new", "flag", false));
}

TEST_F(IniFileTest, ErasesSectionsAndDeletesKeys) {
  TIniFile ini(FileName());
  ini.EraseSection("quoted");
  ini.DeleteKey("Server Information", "ComputerName");
  ini.DeleteKey("Server Information", "NotThere");
  ini.EraseSection("NotThere");
  std::string expected = kSample;
  expected.erase(expected.find("ComputerName = "), std::string("ComputerName = 10.0.0.1;10.0.0.2 \r\n").size());
  // Erasing a section removes everything from its header up to the next header. At 791 and 792,
  // deleting a missing key or section changes nothing and does not throw.
  expected.erase(expected.find("[Quoted]"), expected.find("[ Empty ]") - expected.find("[Quoted]"));
  EXPECT_EQ(ReadTextFile(FileName()), expected);
  EXPECT_FALSE(ini.SectionExists("Quoted"));
  EXPECT_EQ(ini.ReadString("Server Information", "ComputerName", "gone"), "gone");
}

TEST_F(IniFileTest, WritesAWholeSectionAtOnce) {
  TIniFile ini(FileName());
  // The section is replaced where it stood, under the spelling given to the write ("quoted"), and
  // a ';' in a value is written as is.
  ini.WriteSection("quoted", {{"X", "1;2"}, {"Y", ""}});
  const std::string text = ReadTextFile(FileName());
  EXPECT_NE(text.find("[quoted]\r\nX=1;2\r\nY=\r\n"), std::string::npos);
  EXPECT_EQ(text.find("[Quoted]"), std::string::npos);
  EXPECT_LT(text.find("X=1;2"), text.find("[ Empty ]"));  // in the old section's place
  EXPECT_EQ(ini.ReadSection("Quoted"), (std::vector<AnsiString>{"X", "Y"}));
  ini.WriteSection("New", {{"K", "v"}});
  EXPECT_EQ(ini.ReadString("New", "K", ""), "v");
  // One bad name refuses the whole section; the file stays as it was.
  const std::string before = ReadTextFile(FileName());
  // A name containing '=' or a value containing a newline refuses the whole section before
  // anything is written.
  EXPECT_THROW(ini.WriteSection("New", {{"A", "1"}, {"B=C", "2"}}), EIniFileException);
  EXPECT_THROW(ini.WriteSection("New", {{"A", "1\n2"}}), EIniFileException);
  EXPECT_EQ(ReadTextFile(FileName()), before);
}

TEST(IniFile, CreatesAFileWithWindowsLineEndsAndKeepsAFilesOwn) {
  TTempFolder folder;
  TIniFile created(folder.Path() + "new.ini");
  created.WriteString("A", "x", "1");
  created.WriteString("B", "y", "2");
  // A file this class creates uses CR LF, with a blank line between sections.
  EXPECT_EQ(ReadTextFile(folder.Path() + "new.ini"), "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n");

  WriteTextFile(folder.Path() + "unix.ini", "[A]\nx=1\n");
  TIniFile unix(folder.Path() + "unix.ini");
  unix.WriteString("A", "y", "2");
  // An existing file's LF endings are kept for the added line.
  EXPECT_EQ(ReadTextFile(folder.Path() + "unix.ini"), "[A]\nx=1\ny=2\n");
}

// A reader sees a later write by another object and a rewrite made directly to the file, so each
// read reflects the file as it stands.
TEST(IniFile, SeesChangesMadeByOthers) {
  TTempFolder folder;
  const std::string name = folder.Path() + "shared.ini";
  TIniFile reader(name);
  EXPECT_EQ(reader.ReadString("A", "x", "none"), "none");
  TIniFile(name).WriteString("A", "x", "first");
  EXPECT_EQ(reader.ReadString("A", "x", "none"), "first");
  WriteTextFile(name, "[A]\r\nx=second, longer\r\n");
  EXPECT_EQ(reader.ReadString("A", "x", "none"), "second, longer");
}

// Each refused write breaks a line rule: a newline in a value, '=' or a leading '[' in a name, an
// empty name, ']' in a section name, or an empty section name. None of them touches the file.
TEST_F(IniFileTest, RefusesWhatWouldBreakTheFile) {
  TIniFile ini(FileName());
  EXPECT_THROW(ini.WriteString("A", "B", "two\nlines"), EIniFileException);
  EXPECT_THROW(ini.WriteString("A", "x=y", "1"), EIniFileException);
  EXPECT_THROW(ini.WriteString("A", "[x", "1"), EIniFileException);
  EXPECT_THROW(ini.WriteString("A", "", "1"), EIniFileException);
  EXPECT_THROW(ini.WriteString("A]", "x", "1"), EIniFileException);
  EXPECT_THROW(ini.WriteString("", "x", "1"), EIniFileException);
  EXPECT_EQ(ReadTextFile(FileName()), kSample);

  // A write into a folder that does not exist throws, and the object still reads the default
  // afterwards.
  TIniFile nowhere(FFolder.Path() + "no/such/folder/x.ini");
  EXPECT_THROW(nowhere.WriteString("A", "x", "1"), EIniFileException);
  EXPECT_EQ(nowhere.ReadString("A", "x", "unchanged"), "unchanged");
}

// Limits the size of the files this process writes, for its lifetime; the
// signal that would end the process at the limit is ignored meanwhile, so
// that the write fails instead.
class TFileSizeLimit {
 public:
  // Only the soft limit changes. With SIGXFSZ ignored, a write past the limit fails, which the
  // save reports as "File too large".
  explicit TFileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &FSaved);
    FSavedHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = FSaved;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  // The limit is restored before the signal handler, so no over-limit write can happen while the
  // default action is back.
  ~TFileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &FSaved);
    std::signal(SIGXFSZ, FSavedHandler);
  }

 private:
  rlimit FSaved {};
  void (*FSavedHandler)(int) = nullptr;
};

// Non-recursive and sorted. It is used to count what a failed save leaves behind.
std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A save that cannot be written whole (here: past the file-size limit)
// leaves the file it would replace as it was, leaves no temporary file
// behind and names the cause; a link, written through in place, too.
TEST_F(IniFileTest, AFailedSaveKeepsTheOldFileAndSaysWhy) {
  // 4096 bytes push the file past the 1024-byte limit.
  const std::string longValue(4096, 'x');
  for (bool throughLink : {false, true}) {
    SCOPED_TRACE(throughLink ? "through a link" : "a plain file");
    std::string name = FileName();
    if (throughLink) {
      name = FFolder.Path() + "link.ini";
      // The link points at the sample, so the failure must leave the target unchanged and the link
      // in place.
      std::filesystem::create_symlink(FileName(), name);
    }
    TIniFile ini(name);
    {
      TFileSizeLimit limit(1024);
      try {
        ini.WriteString("Quoted", "Long", longValue);
        ADD_FAILURE() << "the save succeeded past the limit";
      } catch (const EIniFileException& e) {
        EXPECT_NE(std::string(e.Message()).find("File too large"), std::string::npos) << e.Message();
      }
    }
    EXPECT_EQ(ReadTextFile(FileName()), kSample);
    // Only the sample, plus the link on the second pass, remain: no temporary file is left behind.
    EXPECT_EQ(FilesIn(FFolder.Path()).size(), throughLink ? 2u : 1u);
    // Once the limit is lifted the same write succeeds, including through the link.
    ini.WriteString("Quoted", "Long", longValue);
    EXPECT_EQ(ini.ReadString("Quoted", "Long", ""), longValue);
    // The sample is rewritten so the second pass starts from kSample.
    SetUp();
  }
}

}  // namespace
