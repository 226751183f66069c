// Texts crossing the server's boundary. The database holds UTF-8; clients
// send byte strings in the database code page or wide strings, and receive
// wide strings from named calls and byte strings in the database code page
// inside data packets.
#pragma once

#include <string>
#include <string_view>

#include <vector>

#include "appserver/Database.h"
#include "platform/automation/Variant.h"

// The UTF-8 text of an argument: a byte string is read in codePage, a wide
// string as UTF-16, a number in its text form; null and empty give "".
std::string ArgText(const Variant& value, unsigned codePage);
// The UTF-8 text of element index of a one-dimensional array; "" when the
// value is no such array or the index is out of its bounds.
std::string ElementText(const Variant& array, int index, unsigned codePage);
// A wide-string variant of a UTF-8 text.
Variant WideResult(std::string_view utf8);
// UTF-8 to and from the bytes of a code page.
// Plain ASCII reads the same in UTF-8 and in every code page the server
// serves (936, 950, 1252, ...): most keys, codes and flags need no
// conversion at all.
bool IsAscii(std::string_view text);
std::string Utf8ToCodePage(std::string_view utf8, unsigned codePage);
std::string CodePageToUtf8(std::string_view bytes, unsigned codePage);
// Upper case of ASCII letters; other bytes unchanged.
std::string UpperAscii(std::string_view text);
bool SameText(std::string_view a, std::string_view b);

// A database value as the variant a client reads: null, integer, double, or
// a wide string.
Variant DbVariant(const TDbValue& value);
// The current row of a statement as a one-dimensional array.
Variant DbRow(const TDbStatement& statement);
// A one-dimensional array (bounds 0..n-1) of the given elements.
Variant VarArrayFrom(std::vector<Variant> elements);
