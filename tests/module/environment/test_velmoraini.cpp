// The installation readers: registry key, profile folders, client and server
// settings with their defaults, error references and password decoding.
#include <gtest/gtest.h>

#include <vector>

#include "module/environment/VelmoraINI.h"
#include "platform/sys/DateUtils.h"
#include "platform/sys/SysInfo.h"
#include "tests/module/environment/InstallFixture.h"

namespace {

using Folders = std::vector<AnsiString>;

class VelmoraIniTest : public InstallTest {};

// With the registry key removed, every field keeps its default and FError is E;000015 for both
// readers.
TEST_F(VelmoraIniTest, AMissingKeyLeavesEveryDefault) {
  RemoveRegistry();
  TVelmoraIniC client;
  EXPECT_EQ(client.FError, "E;000015");
  EXPECT_EQ(client.FClientPath, "");
  EXPECT_EQ(client.FProfilePath, "");
  EXPECT_EQ(client.FProfileType, "0");
  EXPECT_EQ(client.FProfileUser, "Default");
  EXPECT_EQ(client.FUICodePage, "936");
  EXPECT_EQ(client.FDBCodePage, "936");
  EXPECT_EQ(client.FSystemCodePage, "936");
  EXPECT_EQ(client.FLanguageMode, 0);
  EXPECT_EQ(client.FDBConvertMode, 0);
  EXPECT_FALSE(client.FSupportCallBack);
  EXPECT_EQ(client.FIniFileName, "");
  EXPECT_TRUE(client.FServers.IsEmpty());
  EXPECT_EQ(client.FLangType, "ENG");
  EXPECT_TRUE(client.FWorkDLLPaths.empty());
  EXPECT_EQ(client.FVersion, "");
  EXPECT_EQ(client.FCreateGifBeforeSend, "Y");

  TVelmoraIniS server;
  EXPECT_EQ(server.FError, "E;000015");
  EXPECT_EQ(server.FServerPath, "");
  // Asserted first so At is never called on a value that is not an array; the first cell is still
  // empty.
  ASSERT_TRUE(server.FConnections.IsArray());
  EXPECT_TRUE(server.FConnections.At({0, 0}).IsEmpty());
}

TEST_F(VelmoraIniTest, BadRegistryValuesAreAMissingKeyNotACrash) {
  // Registry values of the wrong type count as a missing key, and a wrong-typed ProfileType does
  // so even beside a valid ClientPath.
  SetRegistry("ClientPath=dword:00000001\nServerPath=hex:01\n");
  EXPECT_EQ(TVelmoraIniC().FError, "E;000015");
  EXPECT_EQ(TVelmoraIniS().FError, "E;000015");
  SetRegistry("ClientPath=" + ClientPath() + "\nProfileType=dword:1\n");
  EXPECT_EQ(TVelmoraIniC().FError, "E;000015");
}

TEST_F(VelmoraIniTest, AnEmptyFolderReadsNothing) {
  // A ProfileType that is present but empty clears the default "0"; without a client folder no
  // settings file is named or read, so LangType stays ENG.
  SetRegistry("ProfileType=\n");
  WriteClientSettings("[Client Components]\nLangType=CHT\n");
  TVelmoraIniC client;
  EXPECT_EQ(client.FError, "");
  EXPECT_EQ(client.FProfileType, "");  // a missing value replaces the default
  EXPECT_EQ(client.FIniFileName, "");
  EXPECT_EQ(client.FLangType, "ENG");
  EXPECT_TRUE(client.FServers.IsEmpty());
}

TEST_F(VelmoraIniTest, AMissingFileReadsAsDefaults) {
  SetRegistry("ClientPath=" + Root() + "client\n");  // no trailing "/"
  TVelmoraIniC client;
  EXPECT_EQ(client.FError, "");
  EXPECT_EQ(client.FClientPath, ClientPath());
  EXPECT_EQ(client.FProfilePath, ClientPath());
  EXPECT_EQ(client.FIniFileName, ClientPath() + "VelmoraC.ini");
  // High bound 0 on dimension 2 means one column: row 0 holds addresses and row 1 ports.
  ASSERT_EQ(VarArrayHighBound(client.FServers, 2), 0);
  EXPECT_EQ(client.FServers.At({0, 0}).AsAnsiString(), "127.0.0.1");
  EXPECT_EQ(client.FServers.At({1, 0}).AsInteger(), 211);
  EXPECT_EQ(client.FWorkDLLPaths, (Folders{ClientPath() + "C_PKG/"}));
}

TEST_F(VelmoraIniTest, ReadsTheClientFile) {
  SetStandardRegistry();
  // ComputerName is split on ";", blanks are trimmed and the empty trailing part dropped, giving
  // two columns that each repeat the port 212.
  WriteClientSettings(
      "[Client Components]\nLangType=CHS\n"
      "[ProductVersion]\nVersion=8.0.1\n"
      "[UserDefine]\nCreateGifBeforeSendSG=N\n"
      "[CodePage]\nUICodePage=950\nDBCodePage=936\n"
      "[Server Information]\nComputerName= 10.0.0.1;10.0.0.2; \nServerPort=212\nSupportCallBack=yes\n");
  TVelmoraIniC client;
  EXPECT_EQ(client.FError, "");
  EXPECT_EQ(client.FLangType, "CHS");
  EXPECT_EQ(client.FVersion, "8.0.1");
  EXPECT_EQ(client.FCreateGifBeforeSend, "N");
  EXPECT_EQ(client.FUICodePage, "950");
  EXPECT_EQ(client.FLanguageMode, 2);
  EXPECT_EQ(client.FDBConvertMode, 2);
  EXPECT_TRUE(client.FSupportCallBack);
  // Two addresses and the port twice.
  ASSERT_EQ(VarArrayDimCount(client.FServers), 2);
  ASSERT_EQ(VarArrayHighBound(client.FServers, 1), 1);
  ASSERT_EQ(VarArrayHighBound(client.FServers, 2), 1);
  EXPECT_EQ(client.FServers.At({0, 0}).AsAnsiString(), "10.0.0.1");
  EXPECT_EQ(client.FServers.At({0, 1}).AsAnsiString(), "10.0.0.2");
  EXPECT_EQ(client.FServers.At({1, 0}).AsInteger(), 212);
  EXPECT_EQ(client.FServers.At({1, 1}).AsInteger(), 212);
}

TEST_F(VelmoraIniTest, ServerAddressesAreTakenAsWritten) {
  SetStandardRegistry();
  // "a;;b " gives three columns with the empty middle kept and b trimmed, and the non-numeric port
  // falls back to 211 in every column.
  WriteClientSettings("[Server Information]\nComputerName=a;;b \nServerPort=x\n");
  TVelmoraIniC client;
  ASSERT_EQ(VarArrayHighBound(client.FServers, 2), 2);
  EXPECT_EQ(client.FServers.At({0, 1}).AsAnsiString(), "");
  EXPECT_EQ(client.FServers.At({0, 2}).AsAnsiString(), "b");
  EXPECT_EQ(client.FServers.At({1, 2}).AsInteger(), 211);  // not a number: the default
}

TEST_F(VelmoraIniTest, NoServerAddressIsError16) {
  SetStandardRegistry();
  // An empty or blanks-only address list gives E;000016, leaves FServers empty and stops before
  // WorkDLLPath is read.
  for (const char* line : {"ComputerName=", "ComputerName=  ;  "}) {
    WriteClientSettings(std::string("[Server Information]\n") + line + "\n[WorkDLLPath]\nA=bin\n");
    TVelmoraIniC client;
    EXPECT_EQ(client.FError, "E;000016") << line;
    EXPECT_TRUE(client.FServers.IsEmpty());
    EXPECT_TRUE(client.FWorkDLLPaths.empty());  // not processed after the error
  }
}

TEST_F(VelmoraIniTest, SupportCallBackAcceptsItsYesWords) {
  SetStandardRegistry();
  const struct {
    const char* Value;
    bool Expected;
  } cases[] = {{"1", true}, {"y", true}, {"Yes", true}, {"TRUE", true},
               {"0", false}, {"no", false}, {"", false}, {"yes please", false}};
  for (const auto& c : cases) {
    WriteClientSettings(std::string("[Server Information]\nSupportCallBack=") + c.Value + "\n");
    EXPECT_EQ(TVelmoraIniC().FSupportCallBack, c.Expected) << c.Value;
  }
}

TEST_F(VelmoraIniTest, WorkFoldersAreResolvedAgainstTheClientFolder) {
  SetStandardRegistry();
  WriteClientSettings(
      "[WorkDLLPath]\nA=\\bin\nB=/opt/pkg\nC=bare\nD=sub/dir/\nE=C:\\pkg\n"
      "not a line\n");
  TVelmoraIniC client;
  EXPECT_EQ(client.FWorkDLLPaths, (Folders{ClientPath() + "bin/", "/opt/pkg/", ClientPath() + "bare/",
                                           ClientPath() + "sub/dir/", "C:\\pkg/"}));
}

TEST_F(VelmoraIniTest, PerUserProfilesUseTheUsersFolderWhenItHasTheFile) {
  // With ProfileType 1 the profile user is the login name cut to 32 characters, and files stay in
  // the client folder until that user's folder holds VelmoraC.ini.
  SetStandardRegistry("ProfileType=1\n");
  const AnsiString user = GetUserName().substr(0, 32);
  ASSERT_FALSE(user.empty());
  {
    TVelmoraIniC client;
    EXPECT_EQ(client.FProfileUser, user);
    EXPECT_EQ(client.FProfilePath, ClientPath());
    EXPECT_EQ(client.FIniFileName, ClientPath() + "VelmoraC.ini");
  }
  const std::string profile = ClientPath() + "Profile/" + user + "/";
  WriteTextFile(profile + "VelmoraC.ini", "[Client Components]\nLangType=USR\n");
  WriteClientSettings("[Client Components]\nLangType=ALL\n");
  TVelmoraIniC client;
  EXPECT_EQ(client.FProfilePath, profile);
  EXPECT_EQ(client.FIniFileName, profile + "VelmoraC.ini");
  // Once it exists, both the profile path and the settings file move there, while work folders are
  // still resolved against the client folder.
  EXPECT_EQ(client.FLangType, "USR");
  EXPECT_EQ(client.FWorkDLLPaths, (Folders{ClientPath() + "C_PKG/"}));
}

TEST_F(VelmoraIniTest, CodePagesAndTheirModes) {
  SetStandardRegistry();
  const struct {
    unsigned System;
    const char* Settings;
    const char* SystemText;
    const char* UI;
    int LanguageMode, DBConvertMode;
  } cases[] = {
      {950, "DBCodePage=936", "950", "950", 2, 2},
      {1252, "", "437", "437", 0, 0},
      {950, "UICodePage=936\nDBCodePage=950", "950", "936", 4, 1},
      {936, "UICodePage=950", "936", "950", 2, 2},
      {936, "DBCodePage=950", "936", "936", 0, 1},
      {936, "UICodePage=437\nDBCodePage=950", "936", "437", 0, 0},
  };
  for (const auto& c : cases) {
    SetSystemCodePage(c.System);
    WriteClientSettings(std::string("[CodePage]\n") + c.Settings + "\n");
    WriteServerSettings(std::string("[CodePage]\n") + c.Settings + "\n");
    TVelmoraIniC client;
    TVelmoraIniS server;
    for (const TVelmoraIniBase* reader : {static_cast<TVelmoraIniBase*>(&client),
                                          static_cast<TVelmoraIniBase*>(&server)}) {
      EXPECT_EQ(reader->FSystemCodePage, c.SystemText) << c.System << " " << c.Settings;
      EXPECT_EQ(reader->FUICodePage, c.UI) << c.System << " " << c.Settings;
      EXPECT_EQ(reader->FLanguageMode, c.LanguageMode) << c.System << " " << c.Settings;
      EXPECT_EQ(reader->FDBConvertMode, c.DBConvertMode) << c.System << " " << c.Settings;
    }
  }
}

TEST_F(VelmoraIniTest, GarbageLinesDoNotStopTheReader) {
  SetStandardRegistry();
  WriteClientSettings(
      "\x01\x02 binary junk\n[CodePage\nUICodePage=950\n[Server Information]\n===\n"
      "ComputerName=10.1.1.1\n[]\n");
  TVelmoraIniC client;
  EXPECT_EQ(client.FError, "");
  EXPECT_EQ(client.FUICodePage, "936");  // the broken section header hides it
  EXPECT_EQ(client.FServers.At({0, 0}).AsAnsiString(), "10.1.1.1");
}

TEST_F(VelmoraIniTest, ServerConnectionDefaults) {
  SetStandardRegistry();
  TVelmoraIniS server;
  EXPECT_EQ(server.FError, "");
  EXPECT_EQ(server.FServerPath, ServerPath());
  EXPECT_EQ(server.FIniFileName, ServerPath() + "VelmoraS.ini");
  const struct {
    int Row, Column;
    Variant Expected;
  } cells[] = {
      {0, 0, "Tessel"},     {0, 1, "sa"},         {0, 2, ""},      {0, 3, "MSSQL"},
      {0, 4, ""},           {0, 5, ""},           {0, 6, 300},     {0, 7, 3000},
      {1, 0, "TesselTemp"}, {1, 1, "sa"},         {1, 2, ""},      {1, 3, "PARADOX"},
      {1, 4, ""},           {1, 5, "PostgreSQL"}, {1, 6, 300},     {1, 7, 3000},
      {2, 0, ""},           {2, 1, 211},          {2, 2, 1024},    {2, 3, "Chinese_Taiwan_Stroke_BIN"},
      {2, 4, Variant()},    {3, 0, "EDIDATA"},    {3, 1, "sa"},    {3, 2, ""},
      {3, 3, Variant()},    {3, 7, Variant()},
  };
  for (const auto& c : cells)
    EXPECT_EQ(server.FConnections.At({c.Row, c.Column}), c.Expected) << c.Row << "," << c.Column;
  EXPECT_EQ(server.FDBKind, 0);
  EXPECT_EQ(server.FWorkDLLPaths, (Folders{ServerPath() + "S_PKG/"}));
}

TEST_F(VelmoraIniTest, ReadsTheServerFile) {
  SetStandardRegistry();
  const struct {
    const char* Type;
    int Kind;
  } kinds[] = {{"oracle", 1}, {"Db2", 2}, {"MSSQL", 0}, {"DB2 ", 2}, {"ORACLE8", 0}};
  for (const auto& k : kinds) {
    // The passwords under XXXXXX and TempPassword are decoded, EctPassword is kept scrambled, and
    // the quoted ComputerName loses its quotes and inner blanks to become row 2 column 0.
    WriteServerSettings(
        std::string("[DBE Setting]\nMainDBType=") + k.Type + "\nMainServerName=dbhost\n" +
        "XXXXXX=" + ScramblePassword("s3cret") + "\nTempPassword=" + ScramblePassword("") +
        "\nEctPassword=" + ScramblePassword("raw") + "\nMainConnectionTimeOut=60\n" +
        "[DBPasswordCtrl]\nComputerName=\"  ctrl  \"\nSupportCallBack=1\n" +
        "[WorkDLLPath]\nX=\\spkg\n");
    TVelmoraIniS server;
    EXPECT_EQ(server.FDBKind, k.Kind) << k.Type;
    EXPECT_EQ(server.FConnections.At({0, 2}).AsAnsiString(), "s3cret");
    EXPECT_EQ(server.FConnections.At({1, 2}).AsAnsiString(), "");
    EXPECT_EQ(server.FConnections.At({3, 2}).AsAnsiString(), ScramblePassword("raw"));
    EXPECT_EQ(server.FConnections.At({0, 6}).AsInteger(), 60);
    EXPECT_EQ(server.FConnections.At({2, 0}).AsAnsiString(), "ctrl");
    EXPECT_TRUE(server.FSupportCallBack);
    EXPECT_EQ(server.FWorkDLLPaths, (Folders{ServerPath() + "spkg/"}));
  }
}

TEST(Passwords, ScramblingAndDecoding) {
  const struct {
    const char* Plain;
    const char* Scrambled;
  } cases[] = {
      {"A", "A0"},    // 41h rotated right by 1
      {"AB", "A090"},  // 42h rotated right by 2
      {"AAAAAAAA", "A05028140A058241"},  // position 8 is not rotated
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ScramblePassword(c.Plain), c.Scrambled);
    EXPECT_EQ(DecodePassword(c.Scrambled), c.Plain);
  }
  EXPECT_EQ(DecodePassword("A0"), "A");
  EXPECT_EQ(DecodePassword("a090"), "AB");   // either letter case
  EXPECT_EQ(DecodePassword("A09"), "A");     // an odd last digit is ignored
  EXPECT_EQ(DecodePassword(""), "");
  EXPECT_EQ(DecodePassword(ScramblePassword("")), "");
  // The round trips cover trailing blanks, high bytes and text longer than 16 characters.
  for (const char* plain : {"s3cret", "with blanks ", "\xD6\xD0\xCE\xC4", "0123456789abcdefghij"})
    EXPECT_EQ(DecodePassword(ScramblePassword(plain)), plain);
}

TEST_F(VelmoraIniTest, ANonHexadecimalPasswordIsReportedNotRaised) {
  SetStandardRegistry();
  // A fixed clock makes the alert log's file name predictable.
  SetClockOverride(EncodeDateTime(2011, 3, 7, 9, 0, 0, 0));
  WriteServerSettings("[DBE Setting]\nXXXXXX=A0ZZ\n");
  TVelmoraIniS server;
  // The digits ZZ cannot be decoded, so the connection cell holds the error marker instead of an
  // exception escaping the constructor, and the log names the bad value as '$ZZ'.
  EXPECT_EQ(server.FConnections.At({0, 2}).AsAnsiString(), "QM_Say_Password_Error");
  const std::string report = ReadTextFile(ClientPath() + "Log/Alert_MXERPGenerator_20110307.log");
  EXPECT_NE(report.find(" on " + ScramblePassword("DecodeSQLSa") + " "), std::string::npos) << report;
  EXPECT_NE(report.find("'$ZZ' is not a valid integer value"), std::string::npos) << report;
  EXPECT_NE(report.find("Programer Message: " + GB("解析 Sa 时发生错误!")), std::string::npos) << report;
}

}  // namespace
