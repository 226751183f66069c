// Facts about the running process that the module asks the platform for.
#pragma once

#include "platform/sys/SysTypes.h"

// The login name of the process's user; empty when the system knows none.
AnsiString GetUserName();
// The folder of the running program (the host), ending in "/"; empty when it
// cannot be found.
AnsiString GetHostProgramFolder();
// The user's temporary folder ($TMPDIR, else /tmp), ending in "/".
AnsiString GetTempFolder();
// The full file name of the shared object (or program) that holds address;
// empty when address belongs to none.
AnsiString GetModuleFileName(const void* address);
