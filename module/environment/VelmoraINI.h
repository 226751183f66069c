// The installation's configuration: the registry key and the settings files
// VelmoraC.ini (client) and VelmoraS.ini (server).
//
// A reader is created whenever a setting is needed; its constructor reads
// everything, the caller takes the members it needs and frees the reader.
// Nothing is cached between two readers and nothing is ever written.
// Construction never raises: a failure shows in FError (a coded message
// reference such as "E;000015") and in members left at their defaults.
//
// Folders end in "/". A "WorkDLLPath" value that is absolute (or carries a
// drive or share prefix) stays as it is; one that starts with "\" or is a
// bare name is placed below the installation folder.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/automation/Variant.h"
#include "platform/sys/SysTypes.h"

class TIniFile;

// The installation key below HKEY_LOCAL_MACHINE and its values.
inline constexpr char kInstallKey[] = "Software\\QMR\\Velmora";
inline constexpr char kClientPathValue[] = "ClientPath";
inline constexpr char kServerPathValue[] = "ServerPath";

// What the two readers share: profile folder, code pages and the modes
// derived from them, the WorkDLLPath folders and the error reference.
class TVelmoraIniBase {
 public:
  AnsiString FProfilePath;
  AnsiString FProfileType = "0";
  AnsiString FProfileUser = "Default";
  // "936", "950" or "437".
  AnsiString FUICodePage = "936";
  AnsiString FDBCodePage = "936";
  // The system's code page: "936", "950", or "437" for any other.
  AnsiString FSystemCodePage;
  // 2: a 950 interface; 4: a 936 interface on a 950 system; else 0.
  uint8_t FLanguageMode = 0;
  // 2: 950 interface over a 936 database; 1: 936 over 950; else 0.
  uint8_t FDBConvertMode = 0;
  bool FSupportCallBack = false;
  AnsiString FIniFileName;
  // A coded message reference ("E;000015") when reading failed, else "".
  AnsiString FError;
  std::vector<AnsiString> FWorkDLLPaths;
  AnsiString FVersion;

 protected:
  TVelmoraIniBase();
  // Reads pathValue from the installation key and finds the settings file
  // fileName (in the user's profile folder when profiles are per user).
  // Answers the installation folder, or "" when there is nothing to read
  // (FError tells whether that is a failure).
  AnsiString LocateSettings(const char* pathValue, const char* fileName);
  void ReadCodePages(const TIniFile& ini);
  void DeriveModes();
  // The "WorkDLLPath" section as folders; defaultFolder when it has no lines.
  void ReadWorkDLLPaths(const TIniFile& ini, const AnsiString& installPath,
                        const AnsiString& defaultFolder);
};

class TVelmoraIniC : public TVelmoraIniBase {
 public:
  TVelmoraIniC();

  AnsiString FClientPath;
  // [0, i]: the i-th application-server address (text); [1, i]: the port
  // (integer). Unassigned when the file names no address.
  Variant FServers;
  AnsiString FLangType = "ENG";
  AnsiString FCreateGifBeforeSend = "Y";
  // Task message centre settings (texts).
  AnsiString FAutoCheckNewMsg = "1";
  AnsiString FCheckInterval = "1";
  AnsiString FPopupMsg = "1";
  AnsiString FLoginCheck = "0";
};

class TVelmoraIniS : public TVelmoraIniBase {
 public:
  TVelmoraIniS();

  AnsiString FServerPath;
  // Bounds [0..3, 0..7]; rows: 0 main database, 1 temporary database,
  // 2 server control, 3 data-exchange database. Unread cells are empty.
  Variant FConnections;
  // 1: main database "ORACLE", 2: "DB2", else 0.
  uint8_t FDBKind = 0;
  AnsiString FSystemControlAddress;
  AnsiString FOtherSystemControlAddress;
};

// The password of the settings file: two hexadecimal digits per character,
// the k-th byte rotated left by k mod 8 bits. An empty password is stored as
// the scrambled marker "QM_Say_NoPassWord_ThePassWordIsEmpty". A text that is
// not hexadecimal gives "QM_Say_Password_Error" and an entry in the error
// report.
AnsiString DecodePassword(std::string_view stored);
// The inverse: each byte rotated right by its 1-based position mod 8 and
// written as two upper-case hexadecimal digits.
AnsiString ScramblePassword(std::string_view password);
