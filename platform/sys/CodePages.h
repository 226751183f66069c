// Conversion between byte strings in a code page and UTF-16, and the process's
// system (ANSI) code page.
#pragma once

#include <string_view>

#include "platform/sys/SysTypes.h"

// Stands for "the system code page" wherever a code page is asked for.
constexpr unsigned CP_ACP = 0;

// The process's system code page (936, 950, 1252, ...).
unsigned SystemCodePage();
// Tests and the start-up code set it explicitly.
void SetSystemCodePage(unsigned codePage);

// Decodes bytes of codePage into UTF-16. Bytes that do not decode become U+FFFD.
WideString AnsiToWide(std::string_view text, unsigned codePage = CP_ACP);
// Encodes UTF-16 into codePage. Characters the code page lacks become '?'.
AnsiString WideToAnsi(std::u16string_view text, unsigned codePage = CP_ACP);

// UTF-8 <-> UTF-16, for Qt and for source-file literals.
WideString Utf8ToWide(std::string_view text);
std::string WideToUtf8(std::u16string_view text);
