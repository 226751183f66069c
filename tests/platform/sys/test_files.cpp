// File names, folders, appended lines and the platform facts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/sys/FileUtils.h"
#include "platform/sys/SysInfo.h"
#include "tests/platform/sys/TestFiles.h"

namespace {

// Trailing delimiters are stripped however many there are, except a lone root "/". ExtractFilePath
// keeps its trailing slash and is empty without a folder. The extension comes from the last name
// only, so the dot in the folder "q.mr" does not count.
TEST(FileUtils, FileNames) {
  EXPECT_EQ(IncludeTrailingPathDelimiter("/a"), "/a/");
  EXPECT_EQ(IncludeTrailingPathDelimiter("/a/"), "/a/");
  EXPECT_EQ(ExcludeTrailingPathDelimiter("/a//"), "/a");
  EXPECT_EQ(ExcludeTrailingPathDelimiter("/"), "/");
  EXPECT_EQ(ExtractFilePath("/opt/qmr/VelmoraC.ini"), "/opt/qmr/");
  EXPECT_EQ(ExtractFilePath("VelmoraC.ini"), "");
  EXPECT_EQ(ExtractFileName("/opt/qmr/VelmoraC.ini"), "VelmoraC.ini");
  EXPECT_EQ(ExtractFileExt("/opt/q.mr/Alert_x"), "");
  EXPECT_EQ(ExtractFileExt("a/b.log"), ".log");
}

TEST(FileUtils, CreatesFoldersAndAppendsLines) {
  TTempFolder folder;
  const std::string deep = folder.Path() + "a/b/c/";
  EXPECT_TRUE(ForceDirectories(deep));
  EXPECT_TRUE(DirectoryExists(deep));
  // A second call on folders that already exist still returns true.
  EXPECT_TRUE(ForceDirectories(deep));
  EXPECT_TRUE(AppendLineToFile(deep + "x.log", "one"));
  EXPECT_TRUE(AppendLineToFile(deep + "x.log", "two"));
  // Each appended line ends with CR LF.
  EXPECT_EQ(ReadTextFile(deep + "x.log"), "one\r\ntwo\r\n");
  EXPECT_TRUE(FileExists(deep + "x.log"));
  // FileExists is false for a folder.
  EXPECT_FALSE(FileExists(deep));
  // A file in the way of a folder, or a missing folder, fails cleanly.
  EXPECT_FALSE(ForceDirectories(deep + "x.log/sub"));
  EXPECT_FALSE(AppendLineToFile(folder.Path() + "missing/x.log", "three"));
  EXPECT_FALSE(AppendLineToFile(deep, "into a folder"));
}

// The empty function only provides an address inside the test executable for GetModuleFileName.
void AddressInThisProgram() {}

TEST(SysInfo, PlatformFacts) {
  EXPECT_FALSE(GetUserName().empty());
  const AnsiString host = GetHostProgramFolder();
  ASSERT_FALSE(host.empty());
  EXPECT_EQ(host.back(), '/');
  char self[4096] = {};
  // readlink writes no terminator. The zero-filled buffer read with one byte spare keeps the
  // result a C string.
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
  EXPECT_EQ(host + ExtractFileName(self), self);
  // An address names the file that holds it: this program, or the platform
  // library by its plain full path.
  EXPECT_EQ(GetModuleFileName(reinterpret_cast<const void*>(&AddressInThisProgram)), self);
  const AnsiString library = GetModuleFileName(reinterpret_cast<const void*>(&GetUserName));
  EXPECT_EQ(ExtractFileName(library), "libvel_sys.so");
  // The library's path must not contain ".." components.
  EXPECT_EQ(library.find(".."), AnsiString::npos) << library;
  EXPECT_EQ(GetModuleFileName(nullptr), "");
}

// GetTempFolder follows TMPDIR and appends a slash, falling back to /tmp/ when TMPDIR is unset.
// The variable is restored only if it had a value before.
TEST(SysInfo, TemporaryFolder) {
  const char* saved = std::getenv("TMPDIR");
  const std::string previous = saved ? saved : "";
  ::setenv("TMPDIR", "/var/tmp/x", 1);
  EXPECT_EQ(GetTempFolder(), "/var/tmp/x/");
  ::unsetenv("TMPDIR");
  EXPECT_EQ(GetTempFolder(), "/tmp/");
  if (saved) ::setenv("TMPDIR", previous.c_str(), 1);
}

}  // namespace
