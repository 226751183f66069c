// The host's message catalogue: the texts behind the coded messages that
// programs ask for with GetMessage(type, code), in simplified Chinese (code
// page 936, also answered to a traditional-Chinese interface, which converts
// for itself) and English (437).
//
// The catalogue file is an INI file in UTF-8 with the sections "936" and
// "437"; each line reads TYPE+CODE = ARGUMENTS|TEXT, for example
//     E000001=1|[%s] 的资料不存在，请重新输入！
// where ARGUMENTS is the number of arguments the callers pass. Loading checks
// that the text has exactly that many placeholders, because the caller
// formats the text with its arguments and a mismatch would fail there; such
// an entry is skipped with a log line instead.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "platform/sys/SysTypes.h"

class TMessageCatalogue {
 public:
  using TLog = std::function<void(const std::string& line)>;

  // Reads the catalogue file; a missing file leaves the catalogue empty (and
  // says so in the log).
  void LoadFile(const std::string& path, const TLog& log);
  // Adds one entry of a section's line; answers false (and logs why) when
  // the key or the text is malformed.
  bool AddEntry(unsigned codePage, std::string_view key, std::string_view value, const TLog& log);

  // The text of (type, code) for an interface code page: "T" is looked up as
  // "E", 950 as 936, any page without texts as 936; unknown codes give "".
  WideString Text(std::string_view type, std::string_view code, unsigned uiCodePage) const;
  size_t Count(unsigned codePage) const;

 private:
  std::map<unsigned, std::map<std::string, WideString>> FTexts;
};

// The number of format placeholders in a text ("%s", "%d", "%5.2f", ...;
// "%%" is a literal percent sign), or -1 when a "%" starts no valid one.
int CountPlaceholders(std::string_view text);
