// A fatal signal in the work center leaves a trace: its name and the call
// stack in the host's log and in the day's alert file, and the process still
// ends by that signal.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "host/CrashReport.h"

namespace {

// A missing file reads as an empty string, so the checks below fail instead of throwing.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Today(const char* format) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // Sixteen bytes hold either format used here, eight or ten characters plus the terminator.
  char text[16];
  std::strftime(text, sizeof text, format, &local);
  return text;
}

// Runs in the death test's child process: core dumps are turned off, the report writes to the
// folder's log and alert files, and then the signal is raised.
void DieOf(int signal, const std::string& folder) {
  rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  InstallCrashReport(folder, folder + "/TesselWorkCenter.log");
  raise(signal);
}

TEST(CrashReport, AFatalSignalIsNamedWithItsCallStackInTheLogAndTheAlertFile) {
  for (int signal : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL}) {
    std::string name = FatalSignalName(signal);
    SCOPED_TRACE(name);
    std::string pattern = (std::filesystem::temp_directory_path() / "host-crash-XXXXXX").string();
    ASSERT_NE(nullptr, mkdtemp(pattern.data()));
    const std::string folder = pattern;
    // The child must end by the very signal it raised, so the report has to let the process die by
    // it after writing.
    EXPECT_EXIT(DieOf(signal, folder), ::testing::KilledBySignal(signal), "");

    std::string said = name + " (" + std::to_string(signal) + "); call stack:";
    std::string log = ReadAll(folder + "/TesselWorkCenter.log");
    EXPECT_NE(std::string::npos, log.find("  TesselWorkCenter ended by signal " + said + "\n")) << log;
    EXPECT_NE(std::string::npos, log.find("host_crash_test")) << "no frame of the program in\n" << log;

    // The alert file is named after today's date, and its text must begin with today's bracketed
    // stamp.
    std::string alert = ReadAll(folder + "/Log/Alert_TesselWorkCenter_" + Today("%Y%m%d") + ".log");
    EXPECT_EQ(0u, alert.find("[" + Today("%Y/%m/%d") + " ")) << alert;
    EXPECT_NE(std::string::npos, alert.find("] TesselWorkCenter ended by signal " + said + "\r\n")) << alert;
    EXPECT_NE(std::string::npos, alert.find("host_crash_test")) << alert;
    // Each signal gets its own temporary folder, removed once its checks are done.
    std::filesystem::remove_all(folder);
  }
}

}  // namespace
