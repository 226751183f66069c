// tessel-workcenter: the Tessel Work Center. Signs the user in, shows the
// programs the user may run and runs them. Without a display (or with
// --offscreen) it performs the unattended run and writes screenshots.
//
//   tessel-workcenter [--offscreen] [--screenshots DIR] [--install DIR]
//                     [--dependency-version N] [--product-id N]
//                     [--user U] [--password P] [--company C]
//                     [--program CODE] [--timeout SECONDS] [--help]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <QApplication>

#include "host/CrashReport.h"
#include "host/LoginWindow.h"
#include "host/MainWindow.h"
#include "host/OffscreenRun.h"
#include "host/WindowPlacement.h"
#include "host/WorkCenter.h"
#include "platform/sys/CodePages.h"
#include "platform/ui/Forms.h"

namespace {

// Help text that main prints for --help or -h. Keep it in step with the options ParseArguments
// accepts.
const char kUsage[] =
    "Usage: tessel-workcenter [options]\n"
    "Signs the user in, shows the programs the user may run and runs them.\n"
    "Without a display (or with --offscreen) it performs the unattended run.\n"
    "\n"
    "  --install DIR             installation folder (default: the registry's ClientPath)\n"
    "  --user U                  user name to sign in with\n"
    "  --password P              password (unattended run)\n"
    "  --company C               company to sign in to\n"
    "  --dependency-version N    host generation the programs are opened for (default 8000)\n"
    "  --product-id N            product number handed to programs (default 3)\n"
    "  --offscreen               unattended run without a display\n"
    "  --program CODE            program the unattended run opens\n"
    "  --screenshots DIR         folder for the unattended run's screenshots\n"
    "  --timeout SECONDS         longest time the unattended run may take\n"
    "  --help                    print this text and exit\n";

// Center goes to TWorkCenter and Run to RunOffscreen. Valid turns false on any unknown, incomplete
// or non-numeric argument, and parsing still goes on to the end.
struct TArguments {
  bool Offscreen = false;
  bool Help = false;
  TWorkCenterOptions Center;
  TOffscreenOptions Run;
  bool Valid = true;
};

// Fails on empty text or trailing characters, and leaves value unchanged when it does: "8000"
// gives 8000, "80x" is rejected. strtol skips leading blanks, so " 12" passes.
bool NumberArgument(const char* text, int& value) {
  char* end = nullptr;
  long number = std::strtol(text, &end, 10);
  if (!*text || *end) return false;
  value = static_cast<int>(number);
  return true;
}

// An option that takes a value reads the next argument through value(), which advances i. When the
// option is last, hasValue is false and it falls to the error branch. A repeated option keeps the
// last value. --help does not stop parsing.
TArguments ParseArguments(int argc, char** argv) {
  TArguments a;
  for (int i = 1; i < argc; ++i) {
    std::string name = argv[i];
    bool hasValue = i + 1 < argc;
    auto value = [&]() -> const char* { return argv[++i]; };
    if (name == "--help" || name == "-h") a.Help = true;
    else if (name == "--offscreen") a.Offscreen = true;
    else if (name == "--screenshots" && hasValue) a.Run.ScreenshotFolder = value();
    else if (name == "--install" && hasValue) a.Center.InstallFolder = value();
    else if (name == "--dependency-version" && hasValue) a.Valid &= NumberArgument(value(), a.Center.DependencyVersion);
    else if (name == "--product-id" && hasValue) a.Valid &= NumberArgument(value(), a.Center.ProductID);
    else if (name == "--user" && hasValue) a.Run.User = value();
    else if (name == "--password" && hasValue) a.Run.Password = value();
    else if (name == "--company" && hasValue) a.Run.Company = value();
    else if (name == "--program" && hasValue) a.Run.Program = value();
    else if (name == "--timeout" && hasValue) a.Valid &= NumberArgument(value(), a.Run.TimeoutSeconds);
    else {
      // Only unknown or incomplete options print here; a bad number just clears Valid silently.
      std::fprintf(stderr, "tessel-workcenter: unknown or incomplete argument %s (--help lists the options)\n",
                   name.c_str());
      a.Valid = false;
    }
  }
  return a;
}

// QT_QPA_PLATFORM=offscreen counts as no display even when DISPLAY is set. Otherwise a display
// needs a non-empty DISPLAY or WAYLAND_DISPLAY.
bool HasDisplay() {
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform && std::strcmp(platform, "offscreen") == 0) return false;
  return (x && *x) || (wayland && *wayland);
}

}  // namespace

int main(int argc, char** argv) {
  TArguments args = ParseArguments(argc, argv);
  // Help is checked before Valid, so --help prints the usage and exits 0 even alongside bad
  // arguments.
  if (args.Help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // Invalid arguments end the run before any QApplication or work center exists.
  if (!args.Valid) return 64;
  bool offscreen = args.Offscreen || !HasDisplay();
  // Set before QApplication is built, because Qt picks its platform plugin at construction.
  if (offscreen) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // The work center owns the one QApplication of the process; programs it
  // runs use it and the message boxes installed here.
  QApplication application(argc, argv);
  // Closing the login dialog must not end the application before the main window exists. Quitting
  // on the last closed window is wired up again below, once the main window is shown.
  QApplication::setQuitOnLastWindowClosed(false);
  Application->Initialize();
  // Any system code page other than 936 or 950 is replaced by 936, before the work center is
  // built.
  if (SystemCodePage() != 936 && SystemCodePage() != 950) SetSystemCodePage(936);
  TWorkCenter center(args.Center);
  // Uses the install folder and log path as the work center resolved them from the options or the
  // registry.
  InstallCrashReport(center.InstallFolder(), center.LogPath());

  if (offscreen) {
    // The exit code is 0 only when the unattended run succeeded. Screenshot paths go to stdout and
    // failures to stderr.
    TOffscreenResult result = RunOffscreen(center, args.Run);
    for (const std::string& path : result.Screenshots) std::printf("screenshot: %s\n", path.c_str());
    for (const std::string& failure : result.Failures) std::fprintf(stderr, "failed: %s\n", failure.c_str());
    return result.Succeeded ? 0 : 1;
  }

  // The login dialog is prefilled with --user and --company; --password is used only by the
  // unattended run.
  TLoginWindow login(center, QString::fromStdString(args.Run.User), QString::fromStdString(args.Run.Company));
  PrepareWindow(login, nullptr);
  // A cancelled login ends the process with 0, without opening the main window.
  if (login.exec() != QDialog::Accepted) return 0;
  TMainWindow main(center);
  PlaceOnScreen(main, nullptr);
  main.show();
  QObject::connect(&application, &QApplication::lastWindowClosed, &application, &QApplication::quit);
  int code = application.exec();
  return code;
}
