// The alert files: where they go, how they are named, what a line holds, and
// the exception report, written for real below a temporary installation.
#include <gtest/gtest.h>

#include <filesystem>

#include "module/environment/LibStrs.h"
#include "module/environment/MXERPGeneratorU.h"
#include "platform/sys/DateUtils.h"
#include "platform/sys/SysErrors.h"
#include "platform/sys/SysInfo.h"
#include "tests/module/environment/InstallFixture.h"

namespace {

class AlertLogTest : public InstallTest {
 protected:
  // The clock is fixed at 2011-03-07 10:20:30.045 so file names and time stamps are known in
  // advance; the InstallTest destructor clears the override.
  void SetUp() override {
    SetStandardRegistry();
    SetClockOverride(EncodeDateTime(2011, 3, 7, 10, 20, 30, 45));
  }
  std::string ClientLog(const std::string& name) const { return ClientPath() + "Log/" + name; }
};

// Period M names the file by month, so both calls append to one file, each line stamped to the
// millisecond and ended by CRLF.
TEST_F(AlertLogTest, WritesARealAlertFileBelowTheClientFolder) {
  EXPECT_TRUE(WriteAlertLog("Rozudor", "first", "M"));
  EXPECT_TRUE(WriteAlertLog("Rozudor", "second", "M"));
  EXPECT_EQ(ReadTextFile(ClientLog("Alert_Rozudor_201103.log")),
            "[2011/03/07 10:20:30:045] first\r\n[2011/03/07 10:20:30:045] second\r\n");
}

// A lowercase d and an empty period both end up with the daily name of D, while Y keeps only the
// year.
TEST_F(AlertLogTest, NamesFollowTheTagAndThePeriod) {
  const struct {
    const char* Name;
    const char* Period;
    const char* File;
  } cases[] = {
      {"trace.txt", "D", "Alert_trace.txt_20110307"},  // a "." in the tag: no suffix
      {"AMLM01", "D", "Alert_AMLM01_20110307.log"},
      {"AMLM01", "d", "Alert_AMLM01_20110307.log"},    // periods are case-sensitive
      {"AMLM01", "", "Alert_AMLM01_20110307.log"},
      {"AMLM01", "Y", "Alert_AMLM01_2011.log"},
      {"Class BaseCF-476", "D", "Alert_Class BaseCF-476_20110307.log"},
      {"../escape", "D", "Alert_.._escape_20110307"},  // never a path out of the folder
  };
  for (const auto& c : cases) {
    // Several cases share one file name, so it is removed first and each exists check proves its
    // own write.
    std::filesystem::remove(ClientLog(c.File));
    ASSERT_TRUE(WriteAlertLog(c.Name, "x", c.Period)) << c.Name;
    EXPECT_TRUE(std::filesystem::exists(ClientLog(c.File))) << c.File;
  }
  // A tag of non-ASCII bytes goes into the file name unchanged, and the message bytes are written
  // as given.
  EXPECT_TRUE(WriteAlertLog("保存失败"_gb, "\xB1\xA3", "D"));
  EXPECT_EQ(ReadTextFile(ClientLog("Alert_" + GB("保存失败") + "_20110307.log")),
            "[2011/03/07 10:20:30:045] \xB1\xA3\r\n");
}

TEST_F(AlertLogTest, FallsBackToTheServerFolderThenTheHostProgram) {
  // With only ServerPath in the key, the log goes below the server folder.
  SetRegistry("ServerPath=" + ServerPath() + "\n");
  EXPECT_TRUE(WriteAlertLog("Srv", "x", "D"));
  EXPECT_TRUE(std::filesystem::exists(ServerPath() + "Log/Alert_Srv_20110307.log"));

  // Neither folder (or a value that is not text): below the host program.
  const std::string hostLog = GetHostProgramFolder() + "Log/Alert_EnvTestHost_20110307.log";
  for (const char* lines : {"", "ClientPath=dword:00000001\n"}) {
    SetRegistry(lines);
    std::filesystem::remove(hostLog);
    EXPECT_TRUE(WriteAlertLog("EnvTestHost", "x", "D")) << lines;
    EXPECT_TRUE(std::filesystem::exists(hostLog)) << lines;
  }
  // The host folder lies outside the temporary root, so the file is removed by hand.
  std::filesystem::remove(hostLog);
}

TEST_F(AlertLogTest, AnUnwritableFolderAnswersFalse) {
  // A file where the folder "Log" should be: the folder cannot be created.
  WriteTextFile(ClientPath() + "Log", "not a folder");
  // Both the alert writer and the report line writer answer false when the Log folder cannot be
  // made.
  EXPECT_FALSE(WriteAlertLog("Rozudor", "x", "D"));
  EXPECT_FALSE(AppendReportLine("x"));
  // The report is dropped quietly, and the file in the way stays as it was.
  WriteExceptionReport(nullptr, "Save", "nothing is written");
  EXPECT_EQ(ReadTextFile(ClientPath() + "Log"), "not a folder");
}

TEST_F(AlertLogTest, ReportsAnExceptionLineByLine) {
  const EConvertError convert("100% sure");
  // Report stamps go to the second, not the millisecond; a "%" in the message and the blanks of
  // the programmer text are kept, and the message line after the exception name carries no stamp
  // of its own.
  WriteExceptionReport(&convert, "Save", "  keep my blanks ");
  const std::string dash(34, '-');
  const std::string stamp = "[2011/03/07 10:20:30] ";
  EXPECT_EQ(ReadTextFile(ClientLog("Alert_MXERPGenerator_20110307.log")),
            stamp + dash + " on Save " + dash + "\r\n" +
            stamp + GB("讯息信息:") + "\r\n" +
            stamp + "Exception is EConvertError\r\nMessage 01: 100% sure\r\n" +
            stamp + "ErrorMessage Count: 1\r\n" +
            stamp + "Programer Message:   keep my blanks \r\n");

  // Without an error only the frame and the programmer's message.
  std::filesystem::remove(ClientLog("Alert_MXERPGenerator_20110307.log"));
  WriteExceptionReport(nullptr, "Load", "no error");
  EXPECT_EQ(ReadTextFile(ClientLog("Alert_MXERPGenerator_20110307.log")),
            stamp + dash + " on Load " + dash + "\r\n" + stamp + "Programer Message: no error\r\n");
}

TEST_F(AlertLogTest, ReportsEachKindOfError) {
  const EDBEngineError none("engine", {});
  // The first code, 0x2B04, is printed in decimal as 11012, and the "%d" in a message is not
  // formatted.
  const EDBEngineError two("engine", {{0x2B04, "Key violation"}, {7, "Second %d"}});
  // An EOSError is reported under the name EWin32Error.
  const EOSError os("Access denied", 5);
  const EInOutError io("Disk full", 28);
  const struct {
    const std::exception* Error;
    std::string Lines;
  } cases[] = {
      {&none, "ErrorMessage Count: 0\r\n"},
      {&two, "EDBEngineError Error 01: Code: 11012, Message: Key violation\r\n"
             "EDBEngineError Error 02: Code: 7, Message: Second %d\r\nErrorMessage Count: 2\r\n"},
      {&os, "EWin32Error Error 01: Code: 5, Message: Access denied\r\nErrorMessage Count: 1\r\n"},
      {&io, "EInOutError Error 01: Code: 28, Message: Disk full\r\nErrorMessage Count: 1\r\n"},
  };
  const std::string file = ClientLog("Alert_MXERPGenerator_20110307.log");
  for (const auto& c : cases) {
    std::filesystem::remove(file);
    // An empty action name leaves 34 + 34 = 68 dashes with nothing between, and a blanks-only
    // programmer text writes no programmer line, as the expected text shows.
    WriteExceptionReport(c.Error, "", "   ");
    std::string expected = std::string(68, '-') + "\r\n" + GB("讯息信息:") + "\r\n" + c.Lines;
    std::string written = ReadTextFile(file);
    // Strip the time stamps to compare the texts.
    std::string text;
    // Each pass takes one CRLF-ended line and, when it starts with a stamp, drops everything up to
    // and including the first "] ".
    for (size_t at = 0; at < written.size();) {
      const size_t end = written.find("\r\n", at) + 2;
      std::string line = written.substr(at, end - at);
      if (line.starts_with("[")) line.erase(0, line.find("] ") + 2);
      text += line;
      at = end;
    }
    EXPECT_EQ(text, expected);
  }
}

TEST_F(AlertLogTest, TheReportFolderFallsBackToTheTemporaryFolder) {
  SetRegistry("ServerPath=" + ServerPath() + "\n");
  EXPECT_EQ(GetReportFolder(), ServerPath());
  SetRegistry("ClientPath=hex:00\n");  // the lookup fails: the last resort
  EXPECT_EQ(GetReportFolder(), "/tmp/");

  // With an empty key the report folder is TMPDIR with a slash added; TMPDIR is pointed into the
  // temporary root and put back afterwards so later tests see the environment unchanged.
  SetRegistry("");
  const char* saved = std::getenv("TMPDIR");
  const std::string previous = saved ? saved : "";
  ::setenv("TMPDIR", (Root() + "tmp").c_str(), 1);
  EXPECT_EQ(GetReportFolder(), Root() + "tmp/");
  EXPECT_TRUE(AppendReportLine("into the temporary folder"));
  EXPECT_TRUE(std::filesystem::exists(Root() + "tmp/Log/Alert_MXERPGenerator_20110307.log"));
  if (saved) ::setenv("TMPDIR", previous.c_str(), 1);
  else ::unsetenv("TMPDIR");
}

}  // namespace
