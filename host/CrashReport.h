// What is left when the work center dies of a fatal signal (SIGSEGV,
// SIGABRT, SIGBUS, SIGFPE, SIGILL): a line naming the signal and the call
// stack that led to it, in the host's log and in the day's alert file
// ("Log/Alert_TesselWorkCenter_YYYYMMDD.log" below the installation folder);
// then the process ends by the same signal, as it would have without the
// report (a core dump, the parent's wait status).
//
// The handler runs on its own stack (a stack overflow is reported too) and
// only calls what is safe inside a signal handler: the log file is opened
// beforehand, the alert file is opened and written with plain system calls,
// and the call stack is written straight to the files.
#pragma once

#include <string>

// Installs the report for the process. installFolder: where the "Log" folder
// goes ("": the folder of the running program); logPath: the host's log
// ("": none). Installing again replaces both.
void InstallCrashReport(const std::string& installFolder, const std::string& logPath);

// The name of a fatal signal ("SIGSEGV"), or "signal" for another.
const char* FatalSignalName(int signal);
