// Initialisation files: "[Section]" lines followed by "Name=Value" lines.
//
// Reading follows the private-profile rules the settings files are written
// for: section and key names are compared without regard to case; names and
// values are trimmed and a value wholly enclosed in matching quotes loses
// them; the first section and the first key of a name win; a missing file
// reads as empty. Lines that do not parse (comments, text before the first
// section, lines without "=") are skipped when reading and kept as they are
// when the file is rewritten.
//
// Every write rewrites the whole file at once (through a temporary file in the
// same folder, so that a failed write leaves the old file intact) and keeps
// the file's line endings (CR LF for a new file). Reads always see the file's
// current contents: the file is parsed again whenever it has changed on disk.
//
// Reads never raise. A write that cannot be done raises EIniFileException, as
// does a name or value that would break the line structure (a line break, a
// section name with "]", a key name starting with "[" or holding "=").
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/sys/SysTypes.h"

class TIniFile {
 public:
  explicit TIniFile(AnsiString fileName);
  TIniFile(const TIniFile&) = delete;
  TIniFile& operator=(const TIniFile&) = delete;

  const AnsiString& FileName() const { return FFileName; }

  AnsiString ReadString(std::string_view section, std::string_view ident,
                        std::string_view fallback) const;
  // The value as written in the file (trimmed, quotes kept), or fallback.
  AnsiString ReadRawString(std::string_view section, std::string_view ident,
                           std::string_view fallback) const;
  // An integer value (decimal, "$" or "0x" hexadecimal); fallback when the key
  // is missing or its value is not an integer.
  int32_t ReadInteger(std::string_view section, std::string_view ident, int32_t fallback) const;
  // False when the value is the integer 0, true for any other integer.
  bool ReadBool(std::string_view section, std::string_view ident, bool fallback) const;

  bool SectionExists(std::string_view section) const;
  bool ValueExists(std::string_view section, std::string_view ident) const;
  // Section names in file order.
  std::vector<AnsiString> ReadSections() const;
  // The key names of a section in file order.
  std::vector<AnsiString> ReadSection(std::string_view section) const;
  // The section's lines as "Name=Value" (values read as ReadString reads them).
  std::vector<AnsiString> ReadSectionValues(std::string_view section) const;

  // Adds or replaces the key; creates the section at the end of the file
  // when missing, and the file when missing (not its folder).
  void WriteString(std::string_view section, std::string_view ident, std::string_view value);
  void WriteInteger(std::string_view section, std::string_view ident, int32_t value);
  void WriteBool(std::string_view section, std::string_view ident, bool value);
  // Replaces the whole section (created at the end when missing) with these
  // keys in this order, in one rewrite of the file: a failure leaves the old
  // file as it was.
  void WriteSection(std::string_view section,
                    const std::vector<std::pair<AnsiString, AnsiString>>& values);
  // Removes the section's header and every line up to the next section.
  void EraseSection(std::string_view section);
  void DeleteKey(std::string_view section, std::string_view ident);

 private:
  enum class TLineKind { Other, Section, Key };
  struct TLine {
    AnsiString Text;  // the line as it stands in the file
    TLineKind Kind = TLineKind::Other;
    AnsiString Name;  // section or key name, trimmed
    AnsiString Value; // key value, trimmed, quotes kept
  };
  struct TStamp {
    bool Exists = false;
    int64_t Size = 0;
    int64_t ModifiedNs = 0;
    uint64_t Inode = 0;
    bool operator==(const TStamp&) const = default;
  };

  void Refresh() const;
  // The trimmed name; raise EIniFileException for names and values that
  // would break the line structure.
  AnsiString CheckedSection(std::string_view section) const;
  AnsiString CheckedKey(std::string_view ident, std::string_view value) const;
  static TLine ParseLine(std::string_view text);
  // Index of the section header, or -1.
  int FindSection(std::string_view section) const;
  // Index of the key line within the section starting at header, or -1.
  int FindKey(int header, std::string_view ident) const;
  // One past the section's last line.
  int SectionEnd(int header) const;
  // The key lines of a section in file order (valid until the next access).
  std::vector<const TLine*> KeyLines(std::string_view section) const;
  void Save();

  AnsiString FFileName;
  mutable std::vector<TLine> FLines;
  mutable AnsiString FLineBreak = "\r\n";
  mutable AnsiString FPrefix;  // a byte-order mark before the first line
  mutable TStamp FStamp;
  mutable bool FLoaded = false;
};
