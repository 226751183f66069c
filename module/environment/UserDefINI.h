// The per-user settings file "UserDef.ini" in the client folder: the default
// print format the user chose per report and document key (section
// "VoucherFormatDef", key report name + "_" + document key with every "=" of
// the key written "$EQUAL$", value the format's caption).
//
// Without a configured client folder there is no file: every read answers
// "<New>" and every write raises EIniFileException. Keys compare without
// regard to case and as the file stores them (trimmed).
#pragma once

#include <string_view>
#include <vector>

#include "platform/sys/SysTypes.h"

// The answer for "no default format recorded".
extern const char kNoDefaultFormat[];  // "<New>"

class TUserDefIni {
 public:
  // Finds the file through the client settings and loads it.
  TUserDefIni();
  // A given file (an empty name: no file).
  explicit TUserDefIni(AnsiString FileName);

  // Reads the section's lines "key=value" again from the file.
  void Load();
  AnsiString ReadDefaultFormat(const AnsiString& ReportName, const AnsiString& DocumentKey) const;
  // Writes Caption, or deletes the entry when Caption is "<New>" in any
  // case; then loads again.
  void WriteDefaultFormat(const AnsiString& ReportName, const AnsiString& DocumentKey, const AnsiString& Caption);
  // Deletes the entry; then loads again.
  void DeleteDefaultFormat(const AnsiString& ReportName, const AnsiString& DocumentKey);
  static AnsiString EscapeEquals(std::string_view Text);

  AnsiString FFileName;
  std::vector<AnsiString> FEntries;

 private:
  static AnsiString KeyOf(const AnsiString& ReportName, const AnsiString& DocumentKey);
  void CheckFile() const;
};
