#include "appserver/ServerText.h"

#include <strings.h>

#include "platform/sys/CodePages.h"

std::string Utf8ToCodePage(std::string_view utf8, unsigned codePage) {
  return WideToAnsi(Utf8ToWide(utf8), codePage);
}

std::string CodePageToUtf8(std::string_view bytes, unsigned codePage) {
  return WideToUtf8(AnsiToWide(bytes, codePage));
}

std::string ArgText(const Variant& input, unsigned codePage) {
  const Variant& value = input.Deref();
  if (value.IsEmptyOrNull()) return {};
  if (value.Type() == varString) return CodePageToUtf8(value.AsAnsiString(), codePage);
  if (value.Type() == varOleStr) return WideToUtf8(value.AsWideString());
  return value.AsAnsiString();
}

Variant WideResult(std::string_view utf8) { return Variant(Utf8ToWide(utf8)); }

std::string UpperAscii(std::string_view text) {
  std::string result(text);
  for (char& c : result)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return result;
}

bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}
