// The error report: a daily file "Alert_MXERPGenerator_YYYYMMDD.log" in the
// folder "Log" below the installation folder (or below the user's temporary
// folder when the installation names none), into which an exception is
// written in full, one line per error it carries.
//
// Nothing here raises: a file that cannot be written loses its line and the
// report goes on.
#pragma once

#include <exception>
#include <string_view>

#include "platform/sys/SysTypes.h"

// The base folder of the report: "ClientPath", else "ServerPath" of the
// installation key, else the temporary folder; "/tmp/" when that is empty or
// anything in the lookup fails.
AnsiString GetReportFolder();

// Appends "[<date> <time>] " + text to today's report file; true when written.
bool AppendReportLine(std::string_view text);

// Writes a header naming where (when not blank), then, when e is given, its
// errors and their count, then the programmer's message (when not blank).
void WriteExceptionReport(const std::exception* e, std::string_view where,
                          std::string_view programmerMessage);
