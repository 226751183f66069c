/*
 * Reads the installation's settings. The base class finds the settings file through the registry,
 * in a per-user profile folder when the installation asks for one, reads the code pages and
 * derives the language and database conversion modes from them. TVelmoraIniC then reads the client
 * file with its server list, and TVelmoraIniS reads the server file into a table of connections.
 * Database passwords are stored as hex text that ScramblePassword produces and DecodePassword
 * turns back. A missing installation key or server list is left in FError and ends the reading
 * early.
 */
#include "module/environment/VelmoraINI.h"

#include <cctype>

#include "module/environment/MXERPGeneratorU.h"
#include "module/plugin/HostGeneration.h"
#include "platform/sys/CodePages.h"
#include "platform/sys/FileUtils.h"
#include "platform/sys/IniFiles.h"
#include "platform/sys/Registry.h"
#include "platform/sys/StrUtils.h"
#include "platform/sys/SysErrors.h"
#include "platform/sys/SysInfo.h"

namespace {

constexpr char kNoPassword[] = "QM_Say_NoPassWord_ThePassWordIsEmpty";
constexpr char kPasswordError[] = "QM_Say_Password_Error";
constexpr char kRegistryError[] = "E;000015";
constexpr char kNoServerError[] = "E;000016";

// Compares without regard to case; any other text, "ON" or "N" included, is false.
bool IsYes(std::string_view text) {
  const AnsiString upper = UpperCase(text);
  return upper == "1" || upper == "Y" || upper == "YES" || upper == "TRUE";
}

unsigned char RotateLeft(unsigned char byte, unsigned count) {
  count %= 8;
  // A count that is a multiple of 8 returns the byte unchanged. Example: 0x41 rotated left by 1 is
  // 0x82.
  return count == 0 ? byte : static_cast<unsigned char>((byte << count) | (byte >> (8 - count)));
}

unsigned char RotateRight(unsigned char byte, unsigned count) {
  // Rotating right by n is rotating left by 8 - n: right by 3 is left by 5, and right by 8 is left
  // by 0.
  return RotateLeft(byte, (8 - count % 8) % 8);
}

// A WorkDLLPath value as a folder. Absolute values (and values written with
// a drive or share prefix) stay; the others are relative to the installation
// folder, a leading "\" included.
AnsiString WorkFolder(const AnsiString& value, const AnsiString& installPath) {
  AnsiString folder;
  const bool drive = value.size() >= 2 && std::isalpha(static_cast<unsigned char>(value[0])) &&
                     value[1] == ':';
  // With installation folder "/opt/v/", both "pkg" and "\pkg" give "/opt/v/pkg" plus PathDelim,
  // while "D:\pkg" stays as written and only gets the closing separator.
  if (drive || value.starts_with("\\\\") || value.starts_with(PathDelim)) folder = value;
  else if (value.starts_with('\\')) folder = installPath + value.substr(1);
  else folder = installPath + value;
  // An empty value gives the installation folder itself; a folder already ending in either
  // separator gets none added.
  if (folder.empty() || (folder.back() != PathDelim && folder.back() != '\\'))
    folder.push_back(PathDelim);
  return folder;
}

}  // namespace

TVelmoraIniBase::TVelmoraIniBase() {
  const unsigned page = SystemCodePage();
  // Only 936 and 950 are kept; any other system code page, 1252 for example, counts as "437".
  FSystemCodePage = (page == 936 || page == 950) ? IntToStr(page) : AnsiString("437");
  FUICodePage = FSystemCodePage;
  DeriveModes();
}

AnsiString TVelmoraIniBase::LocateSettings(const char* pathValue, const char* fileName) {
  AnsiString installPath;
  try {
    TRegistry registry(HKEY_LOCAL_MACHINE);
    // A missing key is an installation error; a missing path value only returns empty and leaves
    // FError untouched.
    if (!registry.OpenKeyReadOnly(kInstallKey)) {
      FError = kRegistryError;
      return AnsiString();
    }
    installPath = registry.ReadString(pathValue);
    // A missing value reads as empty and replaces the default "0".
    FProfileType = registry.ReadString("ProfileType");
  } catch (const ERegistryException&) {
    // A value that is not text: the installation cannot be read, exactly as
    // when the key is missing.
    FError = kRegistryError;
    FProfileType = "0";
    return AnsiString();
  }
  if (installPath.empty()) return AnsiString();
  installPath = IncludeTrailingPathDelimiter(installPath);

  FProfilePath = installPath;
  // Any profile type other than empty or "0" puts the file in "Profile/<user>/" below the
  // installation folder. The user name is cut to 32 characters, and when it is empty FProfileUser
  // keeps its previous value.
  if (!FProfileType.empty() && FProfileType != "0") {
    const AnsiString user = GetUserName().substr(0, 32);
    if (!user.empty()) FProfileUser = user;
    FProfilePath = installPath + "Profile/" + FProfileUser + "/";
  }
  FIniFileName = FProfilePath + fileName;
  // Without a file in the profile folder, both the profile path and the file name fall back to the
  // installation folder.
  if (!FileExists(FIniFileName)) {
    FProfilePath = installPath;
    FIniFileName = installPath + fileName;
  }
  return installPath;
}

void TVelmoraIniBase::ReadCodePages(const TIniFile& ini) {
  FUICodePage = ini.ReadString("CodePage", "UICodePage", FSystemCodePage);
  FDBCodePage = ini.ReadString("CodePage", "DBCodePage", "936");
}

void TVelmoraIniBase::DeriveModes() {
  // Example: UI 936 on a 950 system gives language mode 4 and, with database 950, convert mode 1;
  // UI 950 with database 936 gives 2 for both.
  if (FUICodePage == "950") FLanguageMode = 2;
  else if (FUICodePage == "936" && FSystemCodePage == "950") FLanguageMode = 4;
  else FLanguageMode = 0;

  if (FUICodePage == "950" && FDBCodePage == "936") FDBConvertMode = 2;
  else if (FUICodePage == "936" && FDBCodePage == "950") FDBConvertMode = 1;
  else FDBConvertMode = 0;
}

void TVelmoraIniBase::ReadWorkDLLPaths(const TIniFile& ini, const AnsiString& installPath,
                                       const AnsiString& defaultFolder) {
  FWorkDLLPaths.clear();
  for (const AnsiString& line : ini.ReadSectionValues("WorkDLLPath"))
    FWorkDLLPaths.push_back(WorkFolder(line.substr(line.find('=') + 1), installPath));
  // Each value is taken after the first "=" of its line; an empty or missing section leaves only
  // the default folder.
  if (FWorkDLLPaths.empty()) FWorkDLLPaths.push_back(defaultFolder);
}

TVelmoraIniC::TVelmoraIniC() {
  FClientPath = LocateSettings(kClientPathValue, "VelmoraC.ini");
  if (FClientPath.empty()) return;

  const TIniFile ini(FIniFileName);
  FLangType = ini.ReadString("Client Components", "LangType", "ENG");
  FVersion = ini.ReadString("ProductVersion", "Version", "");
  FCreateGifBeforeSend = ini.ReadString("UserDefine", "CreateGifBeforeSendSG", "Y");
  ReadCodePages(ini);
  FSupportCallBack = IsYes(ini.ReadString("Server Information", "SupportCallBack", "0"));
  if constexpr (!kOlderHost) {
    constexpr char kSection[] = "TaskMessageCenter Setting";
    FAutoCheckNewMsg = ini.ReadString(kSection, "AutoCheckNewMsg", "1");
    FCheckInterval = ini.ReadString(kSection, "CheckInterval", "1");
    FPopupMsg = ini.ReadString(kSection, "PopupMsg", "1");
    FLoginCheck = ini.ReadString(kSection, "LoginCheck", "0");
  }
  // The modes are derived again because the code pages just read may differ from the system's.
  DeriveModes();

  AnsiString addresses = Trim(ini.ReadString("Server Information", "ComputerName", "127.0.0.1"));
  // One trailing ";" is dropped, so "a;b;" gives two entries rather than a third empty one.
  if (!addresses.empty() && addresses.back() == ';') addresses.pop_back();
  if (addresses.empty()) {
    FError = kNoServerError;
    return;
  }
  // Entries are taken as written: an empty entry between two ";" is a column.
  std::vector<AnsiString> entries;
  size_t start = 0;
  for (size_t semicolon; (semicolon = addresses.find(';', start)) != AnsiString::npos;
       start = semicolon + 1)
    entries.push_back(addresses.substr(start, semicolon - start));
  entries.push_back(addresses.substr(start));
  const int port = ini.ReadInteger("Server Information", "ServerPort", 211);
  // A 2 x n array: row 0 holds each address and row 1 the one ServerPort shared by all, so "a;b"
  // with port 211 gives the columns (a, 211) and (b, 211).
  FServers = VarArrayCreate({0, 1, 0, static_cast<int32_t>(entries.size()) - 1});
  for (size_t i = 0; i < entries.size(); ++i) {
    FServers.At({0, static_cast<int32_t>(i)}) = entries[i];
    FServers.At({1, static_cast<int32_t>(i)}) = port;
  }

  // This is reached only with a server list; an empty list returns earlier and leaves the DLL
  // paths unread.
  ReadWorkDLLPaths(ini, FClientPath, FClientPath + "C_PKG/");
}

namespace {

// TrimmedText drops the blanks a quoted value keeps.
enum class TCellKind { Text, TrimmedText, Integer, Password };

struct TConnectionCell {
  int Row;
  int Column;
  const char* Section;
  const char* Key;
  TCellKind Kind;
  const char* Default;
};

constexpr char kDbe[] = "DBE Setting";
constexpr char kCtrl[] = "DBPasswordCtrl";

// Each entry fills one cell of the 4 x 8 connection array; cells that no entry names stay as
// created.
constexpr TConnectionCell kConnectionCells[] = {
    {0, 0, kDbe, "MainAlias", TCellKind::Text, "Tessel"},
    {0, 1, kDbe, "MainUserName", TCellKind::Text, "sa"},
    {0, 2, kDbe, "XXXXXX", TCellKind::Password, ""},
    {0, 3, kDbe, "MainDBType", TCellKind::Text, "MSSQL"},
    {0, 4, kDbe, "MainDBName", TCellKind::Text, ""},
    {0, 5, kDbe, "MainServerName", TCellKind::Text, ""},
    {0, 6, kDbe, "MainConnectionTimeOut", TCellKind::Integer, "300"},
    {0, 7, kDbe, "MainCommandTimeOut", TCellKind::Integer, "3000"},
    {1, 0, kDbe, "TempAlias", TCellKind::Text, "TesselTemp"},
    {1, 1, kDbe, "TempUserName", TCellKind::Text, "sa"},
    {1, 2, kDbe, "TempPassword", TCellKind::Password, ""},
    {1, 3, kDbe, "TempDBType", TCellKind::Text, "PARADOX"},
    {1, 4, kDbe, "TempDBName", TCellKind::Text, ""},
    {1, 5, kDbe, "TempDriverName", TCellKind::Text, "PostgreSQL"},
    {1, 6, kDbe, "TempConnectionTimeOut", TCellKind::Integer, "300"},
    {1, 7, kDbe, "TempCommandTimeOut", TCellKind::Integer, "3000"},
    {2, 0, kCtrl, "ComputerName", TCellKind::TrimmedText, ""},
    {2, 1, kCtrl, "ServerPort", TCellKind::Integer, "211"},
    {2, 2, kCtrl, "ClientSocketPort", TCellKind::Integer, "1024"},
    {2, 3, kDbe, "DataBaseCodeOrder", TCellKind::Text, "Chinese_Taiwan_Stroke_BIN"},
    {3, 0, kDbe, "EctAlias", TCellKind::Text, "EDIDATA"},
    {3, 1, kDbe, "EctUserName", TCellKind::Text, "sa"},
    {3, 2, kDbe, "EctPassword", TCellKind::Text, ""},  // taken as stored
};

}  // namespace

TVelmoraIniS::TVelmoraIniS() {
  // The array is created before the settings are located, so it exists even when no server folder
  // is found.
  FConnections = VarArrayCreate({0, 3, 0, 7});
  FServerPath = LocateSettings(kServerPathValue, "VelmoraS.ini");
  if (FServerPath.empty()) return;

  const TIniFile ini(FIniFileName);
  FVersion = ini.ReadString("ProductVersion", "Version", "");
  ReadCodePages(ini);
  FSupportCallBack = IsYes(ini.ReadString(kCtrl, "SupportCallBack", "0"));
  for (const TConnectionCell& cell : kConnectionCells) {
    Variant& target = FConnections.At({cell.Row, cell.Column});
    switch (cell.Kind) {
      case TCellKind::Text: target = ini.ReadString(cell.Section, cell.Key, cell.Default); break;
      case TCellKind::TrimmedText:
        target = Trim(ini.ReadString(cell.Section, cell.Key, cell.Default));
        break;
      case TCellKind::Integer:
        target = ini.ReadInteger(cell.Section, cell.Key, StrToInt(cell.Default));
        break;
      case TCellKind::Password:
        target = DecodePassword(ini.ReadString(cell.Section, cell.Key, cell.Default));
        break;
    }
  }
  const AnsiString dbType = UpperCase(VarToStr(FConnections.At({0, 3})));
  // The main database type is compared without regard to case: ORACLE gives 1, DB2 gives 2,
  // anything else 0.
  FDBKind = dbType == "ORACLE" ? 1 : dbType == "DB2" ? 2 : 0;
  if constexpr (!kOlderHost) {
    const AnsiString mainServer = VarToStr(FConnections.At({0, 5}));
    FSystemControlAddress = ini.ReadString(kDbe, "SystemControlAddress", "");
    // A blank address falls back to the main server name read into cell (0, 5).
    if (Trim(FSystemControlAddress).empty()) FSystemControlAddress = mainServer;
    FOtherSystemControlAddress = ini.ReadString(kDbe, "OtherSystemControlAddress", "");
    if (Trim(FOtherSystemControlAddress).empty()) FOtherSystemControlAddress = mainServer;
  }
  DeriveModes();
  ReadWorkDLLPaths(ini, FServerPath, FServerPath + "S_PKG/");
}

AnsiString DecodePassword(std::string_view stored) {
  AnsiString password;
  try {
    // Each pair of characters is one hex byte, and the k-th pair, counted from 1, is rotated left
    // by k, which undoes ScramblePassword. An odd last character is ignored. Example: "A0" is
    // 0xA0, and rotated left by 1 it gives 0x41, "A".
    for (size_t k = 1; 2 * k <= stored.size(); ++k) {
      const AnsiString pair(stored.substr(2 * k - 2, 2));
      const auto byte = static_cast<unsigned char>(StrToInt("$" + pair));
      password.push_back(static_cast<char>(RotateLeft(byte, static_cast<unsigned>(k))));
    }
  } catch (const EConvertError& e) {
    WriteExceptionReport(&e, ScramblePassword("DecodeSQLSa"), "解析 Sa 时发生错误!"_gb);
    return kPasswordError;
  }
  // The stored form of an empty password decodes to kNoPassword and is answered as empty.
  return password == kNoPassword ? AnsiString() : password;
}

AnsiString ScramblePassword(std::string_view password) {
  // An empty password is scrambled as kNoPassword, so the stored text is never empty.
  const std::string_view plain = password.empty() ? std::string_view(kNoPassword) : password;
  AnsiString scrambled;
  for (size_t i = 0; i < plain.size(); ++i) {
    // Character i, counted from 0, is rotated right by i + 1 and written as two hex digits: "A"
    // (0x41) becomes 0xA0. Every eighth character is rotated by 8, so it is kept as it is.
    const auto byte = RotateRight(static_cast<unsigned char>(plain[i]), static_cast<unsigned>(i + 1));
    scrambled += IntToHex(byte, 2);
  }
  return scrambled;
}
