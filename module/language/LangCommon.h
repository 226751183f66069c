// The language table file "Language": per double-byte character, its
// counterpart in the other Chinese code page. Message texts of a traditional
// interface are converted with it (form texts and data go through the code
// converter instead).
//
// The file is installation data: lines "[..." and blank lines are ignored;
// every other line is Key=Value. All "BIG5" lines come first, in Big5 index
// order (each holding the GB code of that Big5 character), then all "GB"
// lines in GB index order (each holding a Big5 code). Characters 2-5 of a
// value are the target code as four hexadecimal digits, high byte first;
// 0000 or blanks mean "no entry": that character goes through the system's
// own conversion instead.
//
// The file is read on the first conversion: the client folder first, then the
// host program's folder. While no file is found every conversion says
// "Can't find file Language !!" and tries again the next time. A file whose
// layout is broken is refused whole (one alert-log line) and not read again;
// conversions then use the system conversion only. Thread-safe.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/sys/SysTypes.h"

// The table's position of a GB (code page 936) or Big5 (950) byte pair; -1
// when the pair has none.
int GBIndex(unsigned char lead, unsigned char trail);
int Big5Index(unsigned char lead, unsigned char trail);
// The number of positions each index runs over (the generator's table sizes).
constexpr int kGBIndexCount = 22535 + 2 * 97;
constexpr int kBig5IndexCount = (0xF9 - 0xA1 + 1) * 157;
// The byte pair at a position; false when no pair has it.
bool GBPairOfIndex(int index, unsigned char& lead, unsigned char& trail);
bool Big5PairOfIndex(int index, unsigned char& lead, unsigned char& trail);

// The two tables of one file.
struct TLanguageTables {
  std::vector<uint16_t> Big5ToGB;  // by Big5 index
  std::vector<uint16_t> GBToBig5;  // by GB index
  bool Empty() const { return Big5ToGB.empty() && GBToBig5.empty(); }
};

// Parses a file's contents. A broken layout (a "GB" line before the last
// "BIG5" line, a value that is not four hexadecimal digits) answers false
// with the reason in error and leaves tables empty.
bool ParseLanguageTables(std::string_view contents, TLanguageTables& tables, AnsiString& error);

// GB text to Big5 and back with the table. 80h (the euro sign of code page
// 936) and the Big5 pair A3h E1h correspond; a lead byte without a valid
// trail byte is copied alone.
AnsiString LangGBToBig5(std::string_view text);
AnsiString LangBig5ToGB(std::string_view text);

// Forgets the loaded tables so that the next conversion reads the file again
// (for tests and for an installation that was just updated).
void ResetLanguageTables();
