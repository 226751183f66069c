/*
 * Converts GB and Big5 text pair by pair through two index tables loaded once per process from the
 * Language file, falling back to the system's code-page conversion for pairs the table lacks.
 * GBIndex and Big5Index map a byte pair to a table position, and the PairOfIndex functions map
 * positions back. ParseLanguageTables fills the tables in file order, so the n-th BIG5 or GB line
 * is the entry for index n. Each conversion first calls Tables, which loads under the state's
 * mutex; ResetLanguageTables clears the state so the next call loads again.
 */
#include "module/language/LangCommon.h"

#include <fstream>
#include <mutex>
#include <sstream>

#include "module/environment/LibStrs.h"
#include "module/environment/VelmoraINI.h"
#include "platform/sys/CodePages.h"
#include "platform/sys/FileUtils.h"
#include "platform/sys/MessageBoxes.h"
#include "platform/sys/SysInfo.h"

namespace {

constexpr char kTableFileName[] = "Language";
constexpr char kMissingTable[] = "Can't find file Language !!";

// Only upper-case hexadecimal digits are accepted; a lower-case digit makes the value fail to
// parse.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.remove_suffix(1);
  return text;
}

// The code of a value: characters 2-5 as four hexadecimal digits. Blanks
// there stand for "no entry" (0). False for anything else.
bool ParseCode(std::string_view value, uint16_t& code) {
  // The first character of the value is never looked at; "xA1B2" gives 0xA1B2, high byte A1.
  if (value.size() < 5) return false;
  std::string_view digits = value.substr(1, 4);
  if (digits.find_first_not_of(' ') == std::string_view::npos) {
    code = 0;
    return true;
  }
  unsigned result = 0;
  for (char c : digits) {
    int d = HexDigit(c);
    if (d < 0) return false;
    result = result * 16 + static_cast<unsigned>(d);
  }
  code = static_cast<uint16_t>(result);
  return true;
}

// The process's tables and how far loading got.
struct TTableState {
  std::mutex Lock;
  TLanguageTables Tables;
  // Stays false while no file is found, so every call looks again; a file that failed to parse
  // still sets it.
  bool Loaded = false;   // a file was read (or refused): never read again
};

TTableState& State() {
  static TTableState state;
  return state;
}

bool ReadWholeFile(const AnsiString& fileName, std::string& contents) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  contents = buffer.str();
  // Only a hard read error counts as failure; the end-of-file state the copy leaves behind does
  // not.
  return !in.bad();
}

AnsiString LocateTableFile() {
  TVelmoraIniC ini;
  if (!ini.FClientPath.empty()) {
    // The client path gets a trailing delimiter added; the host folder below is joined as given.
    AnsiString candidate = IncludeTrailingPathDelimiter(ini.FClientPath) + kTableFileName;
    if (FileExists(candidate)) return candidate;
  }
  const AnsiString hostFolder = GetHostProgramFolder();
  if (!hostFolder.empty() && FileExists(hostFolder + kTableFileName))
    return hostFolder + kTableFileName;
  return AnsiString();
}

// Loads the tables unless that was done; answers the tables (empty when no
// file could be used). The message about a missing file is shown outside the
// lock: a message box may run an event loop.
const TLanguageTables& Tables() {
  TTableState& state = State();
  bool missing = false;
  {
    std::lock_guard<std::mutex> guard(state.Lock);
    if (!state.Loaded) {
      const AnsiString fileName = LocateTableFile();
      std::string contents;
      if (fileName.empty() || !ReadWholeFile(fileName, contents)) {
        // A missing or unreadable file leaves Loaded false, so the message appears on each
        // conversion until a file is found.
        missing = true;
      } else {
        AnsiString error;
        // ParseLanguageTables empties the tables on failure, so a refused file leaves only the
        // system conversion.
        if (!ParseLanguageTables(contents, state.Tables, error))
          WriteAlertLog("LangCommon", fileName + ": " + error + "; the file is not used", "D");
        state.Loaded = true;
      }
    }
  }
  if (missing) ShowMessage(kMissingTable);
  return state.Tables;
}

// Looks a pair up; false when the table has no usable entry for it.
bool LookUp(const std::vector<uint16_t>& table, int index, AnsiString& out) {
  // Covers -1 from the index functions and positions past the end of a short table.
  if (index < 0 || index >= static_cast<int>(table.size())) return false;
  const uint16_t code = table[static_cast<size_t>(index)];
  const auto high = static_cast<char>(code >> 8);
  const auto low = static_cast<char>(code & 0xFF);
  // An entry of zeros or blanks (or one that would put a NUL into a text) is
  // no entry.
  if (high == 0 || low == 0 || (high == ' ' && low == ' ')) return false;
  out.push_back(high);
  out.push_back(low);
  return true;
}

// The system's conversion of one pair from one code page to the other.
void SystemConvert(const char* pair, unsigned from, unsigned to, AnsiString& out) {
  // Goes through wide text, with the byte pair read in code page from and written in code page to.
  out += WideToAnsi(AnsiToWide(std::string_view(pair, 2), from), to);
}

bool IsGBTrail(unsigned char trail) { return trail >= 0x40 && trail <= 0xFE && trail != 0x7F; }
bool IsBig5Trail(unsigned char trail) {
  return (trail >= 0x40 && trail <= 0x7E) || (trail >= 0xA1 && trail <= 0xFE);
}

}  // namespace

int GBIndex(unsigned char lead, unsigned char trail) {
  // 87 lead rows of 94 trail bytes give 8178 positions; the second range (32 rows of 191) ends at
  // 14290, the third (85 rows of 97) at 22535, then leads A8 and A9 follow. Example: B0 A1 gives
  // 15 * 94 = 1410.
  if (((lead >= 0xA1 && lead <= 0xA9) || (lead >= 0xB0 && lead <= 0xF7)) && trail >= 0xA1 &&
      trail <= 0xFE)
    return (lead - 0xA1) * 94 + (trail - 0xA1);
  if (lead >= 0x81 && lead <= 0xA0 && trail >= 0x40 && trail <= 0xFE)
    return 8178 + (lead - 0x81) * 191 + (trail - 0x40);
  if (lead >= 0xAA && lead <= 0xFE && trail >= 0x40 && trail <= 0xA0)
    return 14290 + (lead - 0xAA) * 97 + (trail - 0x40);
  if ((lead == 0xA8 || lead == 0xA9) && trail >= 0x40 && trail <= 0xA0)
    return 22535 + (lead - 0xA8) * 97 + (trail - 0x40);
  return -1;
}

int Big5Index(unsigned char lead, unsigned char trail) {
  int index;
  // Each lead row has 157 columns: 63 for trails 40-7E, then 94 for trails A1-FE. Example: A1 A1
  // gives 63.
  if (trail >= 0x40 && trail <= 0x7E) index = (lead - 0xA1) * 157 + (trail - 0x40);
  else if (trail >= 0xA1 && trail <= 0xFE) index = (lead - 0xA1) * 157 + (trail - 0xA1) + 63;
  else return -1;
  // A lead below A1 gives a negative position and therefore -1; leads past the table are left to
  // LookUp's range check.
  return index < 0 ? -1 : index;
}

bool GBPairOfIndex(int index, unsigned char& lead, unsigned char& trail) {
  int base;
  int width;
  int firstLead;
  int firstTrail;
  // Picks the range whose base the position reaches, then takes the lead row by division and the
  // trail column by remainder.
  if (index < 0 || index >= kGBIndexCount) return false;
  if (index < 8178) {
    base = 0, width = 94, firstLead = 0xA1, firstTrail = 0xA1;
  } else if (index < 14290) {
    base = 8178, width = 191, firstLead = 0x81, firstTrail = 0x40;
  } else if (index < 22535) {
    base = 14290, width = 97, firstLead = 0xAA, firstTrail = 0x40;
  } else {
    base = 22535, width = 97, firstLead = 0xA8, firstTrail = 0x40;
  }
  lead = static_cast<unsigned char>(firstLead + (index - base) / width);
  trail = static_cast<unsigned char>(firstTrail + (index - base) % width);
  // Rows AA-AF of the first range count but hold no characters.
  return GBIndex(lead, trail) == index;
}

bool Big5PairOfIndex(int index, unsigned char& lead, unsigned char& trail) {
  if (index < 0 || index >= kBig5IndexCount) return false;
  lead = static_cast<unsigned char>(0xA1 + index / 157);
  const int column = index % 157;
  // The first 63 columns are trails 40-7E; the rest start at A1.
  trail = static_cast<unsigned char>(column < 63 ? 0x40 + column : 0xA1 + column - 63);
  return true;
}

bool ParseLanguageTables(std::string_view contents, TLanguageTables& tables, AnsiString& error) {
  // Cleared first, so an error return leaves both tables empty.
  tables = TLanguageTables();
  std::vector<uint16_t> big5;
  std::vector<uint16_t> gb;
  int lineNumber = 0;
  while (!contents.empty()) {
    size_t end = contents.find('\n');
    std::string_view line = contents.substr(0, end);
    contents.remove_prefix(end == std::string_view::npos ? contents.size() : end + 1);
    // Every line, including skipped ones, is counted, so the error numbers match the file's lines.
    ++lineNumber;
    std::string_view trimmed = TrimBlanks(line);
    // Only a '[' in the first column marks a section; an indented one is checked as a key line and
    // fails.
    if (trimmed.empty() || line.starts_with('[')) continue;
    const size_t equals = line.find('=');
    const std::string_view key = line.substr(0, equals);
    const bool isBig5 = key.starts_with("BIG5");
    // "BIG5" is tested first, so a key beginning with "BIG5" is never taken as a GB line.
    const bool isGB = !isBig5 && key.starts_with("GB");
    // Every retained line counts towards a table: a stray line would shift
    // every entry after it.
    if (!isBig5 && !isGB) {
      error = "line " + std::to_string(lineNumber) + ": neither a BIG5 nor a GB line";
      return false;
    }
    if (isBig5 && !gb.empty()) {
      error = "line " + std::to_string(lineNumber) + ": a BIG5 line after the GB lines";
      return false;
    }
    std::string_view value = equals == std::string_view::npos ? std::string_view() : line.substr(equals + 1);
    // The value ends at a second '=', if any.
    value = value.substr(0, value.find('='));
    if (value.ends_with('\r')) value.remove_suffix(1);
    uint16_t code = 0;
    if (!ParseCode(value, code)) {
      error = "line " + std::to_string(lineNumber) + ": the value is not four hexadecimal digits";
      return false;
    }
    (isBig5 ? big5 : gb).push_back(code);
  }
  tables.Big5ToGB = std::move(big5);
  tables.GBToBig5 = std::move(gb);
  return true;
}

AnsiString LangGBToBig5(std::string_view text) {
  const TLanguageTables& tables = Tables();
  AnsiString out;
  out.reserve(text.size() + 2);
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // A lone 80h becomes the pair A3h E1h, so the output can grow one byte for each such byte.
    if (lead == 0x80) {
      out += "\xA3\xE1";
      ++i;
      continue;
    }
    if (lead >= 0x81 && i + 1 < text.size() && IsGBTrail(static_cast<unsigned char>(text[i + 1]))) {
      const auto trail = static_cast<unsigned char>(text[i + 1]);
      // Pairs with no GB index, or with an empty entry, go through the system conversion.
      if (!LookUp(tables.GBToBig5, GBIndex(lead, trail), out)) SystemConvert(&text[i], 936, 950, out);
      i += 2;
      continue;
    }
    // Single-byte characters, and a lead byte without a valid trail byte, are copied alone.
    out.push_back(text[i]);
    ++i;
  }
  return out;
}

AnsiString LangBig5ToGB(std::string_view text) {
  const TLanguageTables& tables = Tables();
  AnsiString out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // Any byte of 80h or above counts as a lead when a valid Big5 trail byte follows.
    if (lead >= 0x80 && i + 1 < text.size() && IsBig5Trail(static_cast<unsigned char>(text[i + 1]))) {
      const auto trail = static_cast<unsigned char>(text[i + 1]);
      if (lead == 0xA3 && trail == 0xE1) out.push_back('\x80');
      else if (!LookUp(tables.Big5ToGB, Big5Index(lead, trail), out)) SystemConvert(&text[i], 950, 936, out);
      i += 2;
      continue;
    }
    out.push_back(text[i]);
    ++i;
  }
  return out;
}

void ResetLanguageTables() {
  TTableState& state = State();
  // Holding the lock keeps a concurrent load from finishing between the clear and the flag reset.
  std::lock_guard<std::mutex> guard(state.Lock);
  state.Tables = TLanguageTables();
  state.Loaded = false;
}
