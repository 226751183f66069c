/*
 * Parses the UTF-8 catalogue file line by line into per-code-page maps from key to wide text. Each
 * entry's declared argument count is checked against the placeholders that CountPlaceholders finds
 * in its text. LoadFile tracks the current section and hands each key=value line to AddEntry,
 * which logs and skips bad entries. Text then resolves a type, a code and an interface code page
 * to one stored text.
 */
#include "host/MessageCatalogue.h"

#include <cctype>
#include <cstring>
#include <fstream>

#include "platform/sys/CodePages.h"

namespace {

std::string Trimmed(std::string_view text) {
  size_t begin = 0, end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return std::string(text.substr(begin, end - begin));
}

bool ValidKey(std::string_view key) {
  // A key is exactly seven bytes: an upper-case letter, then six digits, as in E000001.
  if (key.size() != 7 || !std::isupper(static_cast<unsigned char>(key[0]))) return false;
  for (size_t i = 1; i < key.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(key[i]))) return false;
  return true;
}

}  // namespace

int CountPlaceholders(std::string_view text) {
  int count = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') continue;
    // A lone '%' at the very end makes the text invalid.
    if (++i >= text.size()) return -1;
    if (text[i] == '%') continue;
    // Flags, width and precision, then the conversion letter.
    while (i < text.size() && (std::strchr("-+ #0", text[i]) || std::isdigit(static_cast<unsigned char>(text[i])) ||
                               text[i] == '.'))
      ++i;
    // Length letters such as 'l' are not accepted, so "%ld" answers -1, while "%5.2f and %s,
    // 100%%" counts 2.
    if (i >= text.size() || !std::strchr("sdiuxXfFeEgGc", text[i])) return -1;
    ++count;
  }
  return count;
}

bool TMessageCatalogue::AddEntry(unsigned codePage, std::string_view rawKey, std::string_view value,
                                 const TLog& log) {
  std::string key = Trimmed(rawKey);
  auto refuse = [&](const std::string& why) {
    if (log) log("message catalogue: entry " + std::to_string(codePage) + "/" + key + " skipped: " + why);
    return false;
  };
  if (!ValidKey(key)) return refuse("the key must be a type letter and six digits");
  size_t bar = value.find('|');
  if (bar == std::string_view::npos) return refuse("no argument count before '|'");
  std::string count = Trimmed(value.substr(0, bar));
  // The count is one or two digits, 0 to 99, so the stoi below cannot throw.
  if (count.empty() || count.size() > 2 || !std::isdigit(static_cast<unsigned char>(count[0])) ||
      (count.size() == 2 && !std::isdigit(static_cast<unsigned char>(count[1]))))
    return refuse("the argument count is not a number");
  std::string text = Trimmed(value.substr(bar + 1));
  int placeholders = CountPlaceholders(text);
  if (placeholders < 0) return refuse("a '%' starts no placeholder (write %% for a percent sign)");
  if (placeholders != std::stoi(count))
    return refuse("the text has " + std::to_string(placeholders) + " placeholders for " + count + " arguments");
  // A key seen again in the same section replaces the earlier text.
  FTexts[codePage][key] = Utf8ToWide(text);
  return true;
}

void TMessageCatalogue::LoadFile(const std::string& path, const TLog& log) {
  std::ifstream in(path);
  if (!in) {
    if (log) log("message catalogue: " + path + " cannot be read; every message text is empty");
    return;
  }
  unsigned section = 0;
  std::string line;
  while (std::getline(in, line)) {
    std::string text = Trimmed(line);
    if (text.empty() || text[0] == ';' || text[0] == '#') continue;
    if (text.front() == '[' && text.back() == ']') {
      std::string name = text.substr(1, text.size() - 2);
      // Any other section, such as [950], sets section to 0; the lines under it are then skipped
      // without a log line, as are lines before the first section.
      section = (name == "936" || name == "437") ? static_cast<unsigned>(std::stoul(name)) : 0;
      if (!section && log) log("message catalogue: section [" + name + "] ignored");
      continue;
    }
    // The first '=' splits the key from the value, so the text itself may contain '='.
    size_t equals = text.find('=');
    if (!section) continue;
    if (equals == std::string::npos) {
      if (log) log("message catalogue: line without '=' skipped: " + text);
      continue;
    }
    AddEntry(section, std::string_view(text).substr(0, equals), std::string_view(text).substr(equals + 1), log);
  }
}

WideString TMessageCatalogue::Text(std::string_view type, std::string_view code, unsigned uiCodePage) const {
  // For example Text("e", " 000001 ", 950) builds the key "E000001" and, since 950 is not 437,
  // reads section 936.
  std::string key = (type == "T" || type == "t") ? "E" : Trimmed(type);
  if (key.size() != 1) return {};
  key[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(key[0])));
  key += Trimmed(code);
  // 437 is used only when it is asked for and loaded; any other page falls back to 936, and when
  // 936 is missing too the answer is "".
  unsigned page = uiCodePage == 437 && FTexts.count(437) ? 437 : 936;
  auto section = FTexts.find(page);
  if (section == FTexts.end()) return {};
  auto it = section->second.find(key);
  return it == section->second.end() ? WideString() : it->second;
}

size_t TMessageCatalogue::Count(unsigned codePage) const {
  auto it = FTexts.find(codePage);
  return it == FTexts.end() ? 0 : it->second.size();
}
