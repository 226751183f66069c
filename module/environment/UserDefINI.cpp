/*
 * Keeps the per-user default print formats. Load copies the file's section into FEntries as
 * "key=value" lines, and reads search only that copy. Each write or delete goes to the file first
 * and then reloads it, so a read right after sees the change.
 */
#include "module/environment/UserDefINI.h"

#include "module/environment/VelmoraINI.h"
#include "platform/sys/FileUtils.h"
#include "platform/sys/IniFiles.h"
#include "platform/sys/StrUtils.h"
#include "platform/sys/SysErrors.h"

const char kNoDefaultFormat[] = "<New>";

namespace {

constexpr char kSection[] = "VoucherFormatDef";
constexpr char kFileName[] = "UserDef.ini";

AnsiString ClientFile() {
  TVelmoraIniC ini;
  // No client folder, no file: never one in the root folder.
  return ini.FClientPath.empty() ? AnsiString() : IncludeTrailingPathDelimiter(ini.FClientPath) + kFileName;
}

}  // namespace

TUserDefIni::TUserDefIni() : TUserDefIni(ClientFile()) {}

TUserDefIni::TUserDefIni(AnsiString FileName) : FFileName(std::move(FileName)) { Load(); }

void TUserDefIni::Load() {
  FEntries.clear();
  // A missing or unnamed file leaves the list empty, so every read answers kNoDefaultFormat.
  if (FFileName.empty() || !FileExists(FFileName)) return;
  TIniFile ini(FFileName);
  for (const AnsiString& name : ini.ReadSection(kSection)) FEntries.push_back(name + "=" + ini.ReadString(kSection, name, ""));
}

AnsiString TUserDefIni::EscapeEquals(std::string_view Text) {
  AnsiString result;
  for (char c : Text) {
    // A key must not hold "=", which separates key from value in the file and in FEntries: "A=B"
    // becomes "A$EQUAL$B".
    if (c == '=') result += "$EQUAL$";
    else result.push_back(c);
  }
  return result;
}

AnsiString TUserDefIni::KeyOf(const AnsiString& ReportName, const AnsiString& DocumentKey) {
  // The file stores names trimmed; so are the names looked for.
  return Trim(ReportName + "_" + EscapeEquals(DocumentKey));
}

AnsiString TUserDefIni::ReadDefaultFormat(const AnsiString& ReportName, const AnsiString& DocumentKey) const {
  const AnsiString key = KeyOf(ReportName, DocumentKey);
  for (const AnsiString& entry : FEntries) {
    // Keys are escaped, so the first "=" ends the key; the first entry that matches without regard
    // to case wins.
    const size_t equals = entry.find('=');
    if (SameText(entry.substr(0, equals), key, CP_ACP)) return entry.substr(equals + 1);
  }
  return kNoDefaultFormat;
}

void TUserDefIni::CheckFile() const {
  if (FFileName.empty()) throw EIniFileException("No client folder is configured for the per-user settings file");
}

void TUserDefIni::WriteDefaultFormat(const AnsiString& ReportName, const AnsiString& DocumentKey,
                                     const AnsiString& Caption) {
  CheckFile();
  TIniFile ini(FFileName);
  // A caption equal to "<New>" in any case removes the entry, because reading a missing entry
  // already answers "<New>".
  if (SameText(Caption, kNoDefaultFormat, CP_ACP)) ini.DeleteKey(kSection, KeyOf(ReportName, DocumentKey));
  else ini.WriteString(kSection, KeyOf(ReportName, DocumentKey), Caption);
  Load();
}

void TUserDefIni::DeleteDefaultFormat(const AnsiString& ReportName, const AnsiString& DocumentKey) {
  CheckFile();
  TIniFile(FFileName).DeleteKey(kSection, KeyOf(ReportName, DocumentKey));
  // The list follows the file, or a read right after would still find it.
  Load();
}
