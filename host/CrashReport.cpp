/*
 * Writes a crash report when the process dies of one of five fatal signals, then lets that signal
 * end the process. InstallCrashReport does the allocating work up front: it fixes the Log folder
 * path, opens the host log, records the UTC offset, warms up backtrace and installs OnFatalSignal
 * on an alternate stack. The handler builds its lines in TFixedText buffers from gState, writes
 * the host log entry and then the alert file entry, each followed by the frames, and raises the
 * signal again.
 */
#include "host/CrashReport.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

// The signals that get the handler; FatalSignalName names the same five.
const int kFatalSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
constexpr int kMaxFrames = 64;
constexpr const char kTag[] = "TesselWorkCenter";

// Everything the handler needs, prepared while it is still safe to allocate.
struct TCrashState {
  // Fixed-size so the handler reads it without allocating; empty means no alert file is written.
  char LogFolder[PATH_MAX] = {};
  int LogFile = -1;
  // Taken once at installation, so a later change of the local offset does not show in report
  // times.
  long UtcOffset = 0;  // seconds east of UTC when installed
};
TCrashState gState;

// A small text built without allocating.
class TFixedText {
 public:
  // Text past the buffer is dropped silently; the result stays NUL-terminated.
  void Add(const char* text) {
    while (*text && FLength + 1 < sizeof FText) FText[FLength++] = *text++;
    FText[FLength] = 0;
  }
  void AddNumber(long value, int width = 0) {
    char digits[24];
    int count = 0;
    bool negative = value < 0;
    unsigned long rest = negative ? static_cast<unsigned long>(-value) : static_cast<unsigned long>(value);
    // Digits are collected lowest first, padded with zeros to width, signed, then reversed:
    // AddNumber(-5, 2) collects "50-" and adds "-05".
    do {
      digits[count++] = static_cast<char>('0' + rest % 10);
      rest /= 10;
    } while (rest && count < 20);
    while (count < width && count < 20) digits[count++] = '0';
    if (negative) digits[count++] = '-';
    char text[24];
    for (int i = 0; i < count; ++i) text[i] = digits[count - 1 - i];
    text[count] = 0;
    Add(text);
  }
  const char* Text() const { return FText; }
  size_t Length() const { return FLength; }

 private:
  char FText[PATH_MAX + 256] = {};
  size_t FLength = 0;
};

struct TLocalTime {
  long Year, Month, Day, Hour, Minute, Second, Millisecond;
};

// The local time from the clock and the offset known at installation
// (localtime is not safe in a signal handler).
TLocalTime Now() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  long long seconds = static_cast<long long>(now.tv_sec) + gState.UtcOffset;
  long long days = seconds / 86400;
  long long inDay = seconds % 86400;
  // Floor division for times before 1970: one second before day 0 becomes day -1 at 23:59:59.
  if (inDay < 0) {
    inDay += 86400;
    --days;
  }
  // Civil date of a day count since 1970-01-01.
  days += 719468;
  long long era = (days >= 0 ? days : days - 146096) / 146097;
  long long dayOfEra = days - era * 146097;
  long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  long long monthIndex = (5 * dayOfYear + 2) / 153;
  TLocalTime t{};
  t.Day = static_cast<long>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
  t.Month = static_cast<long>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
  t.Year = static_cast<long>(yearOfEra + era * 400 + (t.Month <= 2 ? 1 : 0));
  t.Hour = static_cast<long>(inDay / 3600);
  t.Minute = static_cast<long>(inDay / 60 % 60);
  t.Second = static_cast<long>(inDay % 60);
  t.Millisecond = now.tv_nsec / 1000000;
  return t;
}

void WriteAll(int file, const char* text, size_t length) {
  while (length > 0) {
    ssize_t written = write(file, text, length);
    // Gives up on an error or a zero-length write rather than looping on it.
    if (written <= 0) return;
    text += written;
    length -= static_cast<size_t>(written);
  }
}

// "YYYY<sep>MM<sep>DD hh:mm:ss".
void AddStamp(TFixedText& line, const TLocalTime& t, const char* dateSeparator) {
  line.AddNumber(t.Year, 4);
  line.Add(dateSeparator);
  line.AddNumber(t.Month, 2);
  line.Add(dateSeparator);
  line.AddNumber(t.Day, 2);
  line.Add(" ");
  line.AddNumber(t.Hour, 2);
  line.Add(":");
  line.AddNumber(t.Minute, 2);
  line.Add(":");
  line.AddNumber(t.Second, 2);
}

void AddSignal(TFixedText& line, int signal) {
  line.Add(kTag);
  line.Add(" ended by signal ");
  line.Add(FatalSignalName(signal));
  line.Add(" (");
  line.AddNumber(signal);
  line.Add("); call stack:");
}

// The alert file's entry: "[YYYY/MM/DD hh:nn:ss:zzz] text" and CR LF.
void WriteAlert(int signal, const TLocalTime& t, void* const* frames, int frameCount) {
  if (!gState.LogFolder[0]) return;
  // An existing folder only makes mkdir fail; it is tried on every report.
  mkdir(gState.LogFolder, 0755);
  TFixedText path;
  path.Add(gState.LogFolder);
  path.Add("/Alert_");
  path.Add(kTag);
  path.Add("_");
  // One alert file per local day, named from the crash time.
  path.AddNumber(t.Year, 4);
  path.AddNumber(t.Month, 2);
  path.AddNumber(t.Day, 2);
  path.Add(".log");
  int file = open(path.Text(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (file < 0) return;
  TFixedText line;
  line.Add("[");
  AddStamp(line, t, "/");
  line.Add(":");
  line.AddNumber(t.Millisecond, 3);
  line.Add("] ");
  AddSignal(line, signal);
  line.Add("\r\n");
  WriteAll(file, line.Text(), line.Length());
  // Writes one line per frame straight to the descriptor, without building the strings in memory.
  backtrace_symbols_fd(frames, frameCount, file);
  close(file);
}

// The host log's entry: "YYYY-MM-DD hh:mm:ss  text", as its other lines.
void WriteLog(int signal, const TLocalTime& t, void* const* frames, int frameCount) {
  if (gState.LogFile < 0) return;
  TFixedText line;
  AddStamp(line, t, "-");
  line.Add("  ");
  AddSignal(line, signal);
  line.Add("\n");
  WriteAll(gState.LogFile, line.Text(), line.Length());
  backtrace_symbols_fd(frames, frameCount, gState.LogFile);
}

void OnFatalSignal(int signal) {
  // errno is saved because write and the other calls below may change it for the interrupted code.
  int savedErrno = errno;
  void* frames[kMaxFrames];
  int frameCount = backtrace(frames, kMaxFrames);
  TLocalTime now = Now();
  // The host log entry goes first, then the alert file entry.
  WriteLog(signal, now, frames, frameCount);
  WriteAlert(signal, now, frames, frameCount);
  errno = savedErrno;
  // The handler was reset on entry and the signal is not blocked in it:
  // raising it again ends the process by it.
  raise(signal);
}

std::string ProgramFolder() {
  std::error_code error;
  // Resolves the running program through /proc; on any error the current folder is used.
  std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string(".") : program.parent_path().string();
}

}  // namespace

const char* FatalSignalName(int signal) {
  switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGABRT: return "SIGABRT";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    default: return "signal";
  }
}

void InstallCrashReport(const std::string& installFolder, const std::string& logPath) {
  std::string folder = (installFolder.empty() ? ProgramFolder() : installFolder);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  folder += "/Log";
  // A folder too long for the fixed buffer disables the alert file rather than being cut short.
  if (folder.size() < sizeof gState.LogFolder) std::memcpy(gState.LogFolder, folder.c_str(), folder.size() + 1);
  else gState.LogFolder[0] = 0;
  // Reinstalling closes the previous host log before opening the new one; an empty logPath leaves
  // none open.
  if (gState.LogFile >= 0) close(gState.LogFile);
  gState.LogFile = logPath.empty() ? -1 : open(logPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  // tm_gmtoff is seconds east of UTC, the value Now adds to the clock.
  gState.UtcOffset = local.tm_gmtoff;

  // The first backtrace loads what it needs (which allocates); doing it
  // here keeps the handler free of that.
  void* warmUp[2];
  backtrace(warmUp, 2);

  // Static so the alternate stack outlives this call and exists before any overflow.
  static char alternateStack[64 * 1024];
  stack_t stack{};
  stack.ss_sp = alternateStack;
  stack.ss_size = sizeof alternateStack;
  sigaltstack(&stack, nullptr);

  struct sigaction action {};
  action.sa_handler = OnFatalSignal;
  sigemptyset(&action.sa_mask);
  // SA_RESETHAND restores the default action on entry and SA_NODEFER leaves the signal unblocked,
  // which the final raise relies on; SA_ONSTACK runs the handler on the alternate stack.
  action.sa_flags = SA_RESETHAND | SA_NODEFER | SA_ONSTACK;
  for (int signal : kFatalSignals) sigaction(signal, &action, nullptr);
}
