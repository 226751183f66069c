// What differs between the current-host and the older-host builds in the
// installation environment: the task message centre and system control keys,
// and the traditional-Chinese code-page fix. Built once per generation.
#include <gtest/gtest.h>

#include "module/environment/VelmoraINI.h"
#include "module/language/FixWideCharCodepage.h"
#include "module/plugin/HostGeneration.h"
#include "tests/module/environment/InstallFixture.h"

namespace {

// No setup of its own: each test writes the key and settings it needs.
class GenerationTest : public InstallTest {};

TEST_F(GenerationTest, TaskMessageCentreKeys) {
  SetStandardRegistry();
  WriteClientSettings(
      "[TaskMessageCenter Setting]\nAutoCheckNewMsg=0\nCheckInterval=5\nPopupMsg=0\nLoginCheck=1\n");
  TVelmoraIniC client;
  // The four values joined into one text are compared at once: the current build reads 0, 5, 0 and
  // 1 from the file, the older build gives 1110 instead.
  const AnsiString read = client.FAutoCheckNewMsg + client.FCheckInterval + client.FPopupMsg +
                          client.FLoginCheck;
  EXPECT_EQ(read, kOlderHost ? "1110" : "0501");
}

TEST_F(GenerationTest, SystemControlAddresses) {
  SetStandardRegistry();
  WriteServerSettings(
      "[DBE Setting]\nMainServerName=dbhost\nSystemControlAddress=  \n"
      "OtherSystemControlAddress=ctrl2\n");
  TVelmoraIniS server;
  // In the current build the blank SystemControlAddress falls back to MainServerName; the older
  // build leaves both addresses empty.
  EXPECT_EQ(server.FSystemControlAddress, kOlderHost ? "" : "dbhost");
  EXPECT_EQ(server.FOtherSystemControlAddress, kOlderHost ? "" : "ctrl2");
}

// Only system page 950 wants the fix, and there only the exact value 0 of UseKBIG5 turns it off; a
// missing key, an empty key, "no" and a dword zero still want it.
TEST_F(GenerationTest, TheCodePageFixIsWantedOnlyOnA950System) {
  const struct {
    unsigned System;
    const char* Registry;  // nullptr: no installation key at all
    bool Wanted;
  } cases[] = {
      {950, nullptr, true},           {950, "", true},
      {950, "UseKBIG5=0\n", false},   {950, "UseKBIG5=1\n", true},
      {950, "UseKBIG5=no\n", true},   {950, "UseKBIG5=dword:0\n", true},
      {936, "", false},               {1252, "UseKBIG5=1\n", false},
  };
  for (const auto& c : cases) {
    SetSystemCodePage(c.System);
    if (c.Registry) SetRegistry(c.Registry);
    else RemoveRegistry();
    EXPECT_EQ(CodePageFixWanted(), c.Wanted) << c.System << " " << (c.Registry ? c.Registry : "-");
  }
}

TEST_F(GenerationTest, InstallingTheFixSwitchesTheMappingOn) {
  SetSystemCodePage(950);
  SetStandardRegistry();
  SetBig5ExtensionEnabled(false);
  // Here the older build does not install the fix; the current one switches the extension on,
  // which changes how the byte pair converts, and RemoveCodePageFix switches it off.
  EXPECT_EQ(InstallCodePageFix(), !kOlderHost);
  EXPECT_EQ(Big5ExtensionEnabled(), !kOlderHost);
  EXPECT_EQ(AnsiToWide("\x81\x80") == u"\xA001", !kOlderHost);
  RemoveCodePageFix();
  EXPECT_FALSE(Big5ExtensionEnabled());

  SetStandardRegistry("UseKBIG5=0\n");
  // UseKBIG5=0 makes the install answer false and leaves the extension off.
  EXPECT_FALSE(InstallCodePageFix());
  EXPECT_FALSE(Big5ExtensionEnabled());
}

}  // namespace
