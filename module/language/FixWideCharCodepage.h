// The traditional-Chinese code-page fix: on a workstation whose system code
// page is 950, the extension mapping of the runtime's code-page conversions
// (platform/sys/Big5Extension.h) is switched on while the module is loaded,
// so that the ERP's extra Big5 byte pairs survive every trip through wide
// text. The registry value "UseKBIG5" of the installation key set to "0"
// keeps it off; a missing key or value leaves it on.
//
// The fix is part of the current-host build only. It is installed when the
// library is loaded and removed when it is unloaded; it has no interface of
// its own beyond these calls.
#pragma once

// True when the fix belongs on: the system code page is 950 and "UseKBIG5" is
// not "0" (a value that is not text counts as missing).
bool CodePageFixWanted();
// Switches the mapping on when it is wanted (never in the older-host build);
// answers whether it is on.
bool InstallCodePageFix();
// Switches it off again when it was installed.
void RemoveCodePageFix();
