/*
 * Builds the program list from an INI file with one entry per section and finds entries by code
 * ignoring case. HostRightsBits separately turns a user's rights text into the bits passed to
 * SetOpenMode.
 */
#include "host/ProgramList.h"

#include <strings.h>

#include <filesystem>

#include "platform/sys/IniFiles.h"
#include "platform/sys/StrUtils.h"

namespace {

// Upper-cases byte by byte; each byte goes to toupper as unsigned char so that values above 127
// are never passed as negative.
std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string Resolve(const std::filesystem::path& folder, const std::string& path) {
  // An empty path stays empty, so that generation's plug-in is reported as not listed when the
  // program is opened.
  if (path.empty()) return path;
  std::filesystem::path p(path);
  return p.is_absolute() ? path : (folder / p).lexically_normal().string();
}

// Reads comma-separated integers and skips any field strtol cannot start on: "1, 7,x,13" gives {1,
// 7, 13}.
std::set<int> ParseModes(const std::string& text) {
  std::set<int> modes;
  size_t start = 0;
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    std::string part = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    char* end = nullptr;
    long mode = std::strtol(part.c_str(), &end, 10);
    if (end != part.c_str()) modes.insert(static_cast<int>(mode));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return modes;
}

}  // namespace

bool TProgramList::LoadFile(const std::string& path) {
  if (!std::filesystem::is_regular_file(path)) return false;
  TIniFile ini(path);
  std::filesystem::path folder = std::filesystem::absolute(path).parent_path();
  for (const AnsiString& section : ini.ReadSections()) {
    TProgramEntry entry;
    entry.Code = Upper(section);
    entry.Caption = ini.ReadString(section, "Caption", section);
    entry.CaptionEnglish = ini.ReadString(section, "CaptionEnglish", entry.Caption);
    entry.PluginCurrent = Resolve(folder, ini.ReadString(section, "PluginCurrent", ""));
    entry.PluginOlder = Resolve(folder, ini.ReadString(section, "PluginOlder", ""));
    entry.ForbiddenModes = ParseModes(ini.ReadString(section, "ForbiddenModes", ""));
    // Add replaces an earlier entry with the same upper-case code, so a repeated section keeps the
    // first one's place with the last one's values.
    Add(std::move(entry));
  }
  return true;
}

void TProgramList::Add(TProgramEntry entry) {
  entry.Code = Upper(entry.Code);
  for (TProgramEntry& existing : FEntries)
    if (existing.Code == entry.Code) {
      existing = std::move(entry);
      return;
    }
  FEntries.push_back(std::move(entry));
}

const TProgramEntry* TProgramList::Find(const std::string& code) const {
  for (const TProgramEntry& entry : FEntries)
    if (strcasecmp(entry.Code.c_str(), code.c_str()) == 0) return &entry;
  return nullptr;
}

int HostRightsBits(const std::string& rightsText) {
  // P3 is the fourth comma-separated field (P0 names the program).
  std::string p3;
  size_t start = 0;
  // Walks past three commas to reach P3. With fewer than three commas there is no P3, and only
  // query (4) is granted.
  for (int field = 0; field <= 3; ++field) {
    size_t comma = rightsText.find(',', start);
    if (field == 3) {
      p3 = rightsText.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
      break;
    }
    if (comma == std::string::npos) return 4;
    start = comma + 1;
  }
  // Positions are 1-based, and a position beyond P3's length is not granted. For example, P3
  // "NYYNNYNNY" grants 8, 2, 16 and 1, giving 4|8|2|16|1 = 31.
  auto granted = [&](size_t position) { return position <= p3.size() && p3[position - 1] == 'Y'; };
  struct TBit {
    int Bit;
    size_t Position;
  };
  static const TBit kBits[] = {{1, 9}, {2, 3}, {8, 2}, {16, 6}, {32, 4}, {64, 5}, {128, 12}};
  int bits = 4;  // query
  for (const TBit& b : kBits)
    if (granted(b.Position)) bits |= b.Bit;
  return bits;
}
