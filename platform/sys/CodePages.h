// Conversion between byte strings in a code page and UTF-16, and the process's
// system (ANSI) code page.
//
// The system code page is what Windows calls the ANSI code page: the page of
// every byte string that does not say otherwise. It comes from the value "ACP"
// of the registry stand-in's key
// HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Control\Nls\CodePage, otherwise
// from the locale (zh_CN: 936; zh_TW, zh_HK: 950; anything else: 1252). Tests
// and start-up code may set it explicitly.
//
// Conversions go through iconv (936 as GBK, 950 as CP950, 1252, 437, ...).
// When the traditional-Chinese extension is switched on, code page 950 (and
// CP_ACP while the system code page is 950) also carries the byte pairs of
// Big5Extension.h, which the plain code page cannot represent.
//
// Thread-safe: the settings are atomic and every thread keeps its own
// converters.
#pragma once

#include <string_view>

#include "platform/sys/SysTypes.h"

// Stands for "the system code page" wherever a code page is asked for.
constexpr unsigned CP_ACP = 0;
constexpr unsigned CP_UTF8 = 65001;

// The process's system code page (936, 950, 1252, ...).
unsigned SystemCodePage();
// Tests and the start-up code set it explicitly.
void SetSystemCodePage(unsigned codePage);
// Forgets an explicit setting; the next SystemCodePage() derives the page
// again from the registry stand-in and the locale.
void ResetSystemCodePage();
// codePage itself, or the system code page for CP_ACP.
unsigned ResolveCodePage(unsigned codePage);
// True for the code pages whose characters may take two bytes.
bool IsDoubleByteCodePage(unsigned codePage);
// True when byte starts a two-byte character in codePage.
bool IsLeadByte(unsigned char byte, unsigned codePage = CP_ACP);

// Decodes bytes of codePage into UTF-16. Bytes that do not decode become
// U+FFFD (one per character: a lead byte takes its trail byte with it). A code
// page that is not known is taken as the system code page.
WideString AnsiToWide(std::string_view text, unsigned codePage = CP_ACP);
// Encodes UTF-16 into codePage. Characters the code page lacks become '?'. A
// code page that is not known is taken as the system code page.
AnsiString WideToAnsi(std::u16string_view text, unsigned codePage = CP_ACP);

// UTF-8 <-> UTF-16, for Qt and for source-file literals.
WideString Utf8ToWide(std::string_view text);
std::string WideToUtf8(std::u16string_view text);

// The traditional-Chinese extension switch (off at start). While it is on,
// AnsiToWide/WideToAnsi apply the extension mapping for code page 950.
void SetBig5ExtensionEnabled(bool enabled);
bool Big5ExtensionEnabled();

// A fixed Chinese text of the source (UTF-8) as the code page 936 bytes the
// module keeps its texts in: GB("保存失败") or "保存失败"_gb.
AnsiString GB(std::string_view utf8);
AnsiString operator""_gb(const char* utf8, size_t length);
