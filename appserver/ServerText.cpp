/*
 * Converts texts between the UTF-8 the database holds and the code-page bytes or UTF-16 strings
 * clients exchange, and builds client variants from database values. ArgText and ElementText turn
 * incoming variants into UTF-8. DbVariant, DbRow and VarArrayFrom go the other way, and database
 * texts always leave as wide strings.
 */
#include "appserver/ServerText.h"

#include <strings.h>

#include <cstdint>

#include "platform/sys/CodePages.h"

bool IsAscii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

std::string Utf8ToCodePage(std::string_view utf8, unsigned codePage) {
  // ASCII is returned as it is, which skips both conversions through a wide string.
  if (IsAscii(utf8)) return std::string(utf8);
  return WideToAnsi(Utf8ToWide(utf8), codePage);
}

std::string CodePageToUtf8(std::string_view bytes, unsigned codePage) {
  if (IsAscii(bytes)) return std::string(bytes);
  return WideToUtf8(AnsiToWide(bytes, codePage));
}

std::string ArgText(const Variant& input, unsigned codePage) {
  const Variant& value = input.Deref();
  if (value.IsEmptyOrNull()) return {};
  // A varString holds bytes in the database code page and a varOleStr is already UTF-16. Any other
  // kind, such as a number, falls through to its text form.
  if (value.Type() == varString) return CodePageToUtf8(value.AsAnsiString(), codePage);
  if (value.Type() == varOleStr) return WideToUtf8(value.AsWideString());
  return value.AsAnsiString();
}

std::string ElementText(const Variant& array, int index, unsigned codePage) {
  const Variant& a = array.Deref();
  if (!a.IsArray() || a.Array().DimCount() != 1) return {};
  // The array's own bounds are used, so an array that does not start at 0 is read correctly.
  if (index < VarArrayLowBound(a, 1) || index > VarArrayHighBound(a, 1)) return {};
  return ArgText(a[index], codePage);
}

Variant WideResult(std::string_view utf8) { return Variant(Utf8ToWide(utf8)); }

std::string UpperAscii(std::string_view text) {
  std::string result(text);
  for (char& c : result)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return result;
}

bool SameText(std::string_view a, std::string_view b) {
  // The sizes are compared first, so strncasecmp reads no further than either text.
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

Variant DbVariant(const TDbValue& v) {
  switch (v.Kind) {
    case TDbValue::Null: return Variant::Null();
    case TDbValue::Integer:
      // An integer within the 32-bit range stays an int, while 3000000000 becomes a long long.
      return v.Int >= INT32_MIN && v.Int <= INT32_MAX ? Variant(static_cast<int>(v.Int)) : Variant(static_cast<long long>(v.Int));
    case TDbValue::Real: return Variant(v.Real_);
    case TDbValue::Text: return WideResult(v.Str);
  }
  return Variant();
}

Variant DbRow(const TDbStatement& s) {
  std::vector<Variant> row;
  for (int c = 0; c < s.ColumnCount(); ++c) row.push_back(DbVariant(s.Column(c)));
  return VarArrayFrom(std::move(row));
}

Variant VarArrayFrom(std::vector<Variant> elements) {
  // An empty vector gives bounds 0..-1, which is an empty array.
  Variant array = VarArrayCreate({0, static_cast<int32_t>(elements.size()) - 1});
  for (size_t i = 0; i < elements.size(); ++i) array[static_cast<int32_t>(i)] = std::move(elements[i]);
  return array;
}
