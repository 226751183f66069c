/*
 * Writes the error report. GetReportFolder finds the base folder, AppendReportLine adds one
 * time-stamped line to the day's file below it, and WriteExceptionReport frames an exception
 * between a header and the programmer's message, with one line per error the exception carries.
 * Every line goes through AppendReportLine, and its failures are ignored so one lost line does not
 * stop the rest.
 */
#include "module/environment/MXERPGeneratorU.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "module/environment/VelmoraINI.h"
#include "platform/sys/CodePages.h"
#include "platform/sys/DateUtils.h"
#include "platform/sys/FileUtils.h"
#include "platform/sys/Format.h"
#include "platform/sys/Registry.h"
#include "platform/sys/StrUtils.h"
#include "platform/sys/SysErrors.h"
#include "platform/sys/SysInfo.h"

namespace {

// The class name of an exception object ("EConvertError").
AnsiString ClassNameOf(const std::exception& e) {
  const char* mangled = typeid(e).name();
  int status = 0;
  // __cxa_demangle allocates its result with malloc, so std::free releases it; when demangling
  // fails (status not 0), the raw type name is reported instead.
  std::unique_ptr<char, void (*)(void*)> demangled(
      abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  return status == 0 && demangled ? AnsiString(demangled.get()) : AnsiString(mangled);
}

AnsiString MessageOf(const std::exception& e) {
  // The platform's Exception keeps its own message; any other std::exception answers what().
  if (const auto* exception = dynamic_cast<const Exception*>(&e)) return exception->Message();
  return e.what();
}

}  // namespace

AnsiString GetReportFolder() {
  try {
    TRegistry registry(HKEY_LOCAL_MACHINE);
    AnsiString folder;
    if (registry.OpenKeyReadOnly(kInstallKey)) {
      folder = registry.ReadString(kClientPathValue);
      if (folder.empty()) folder = registry.ReadString(kServerPathValue);
    }
    // The temporary folder is cut to 255 characters; only an empty result drops to "/tmp/".
    if (folder.empty()) folder = GetTempFolder().substr(0, 255);
    if (!folder.empty()) return folder;
  } catch (const std::exception&) {
    // Falls back below: the report must find a folder whatever happens.
  }
  return "/tmp/";
}

bool AppendReportLine(std::string_view text) {
  const AnsiString folder = IncludeTrailingPathDelimiter(GetReportFolder()) + "Log/";
  if (!ForceDirectories(folder)) return false;
  // One clock reading both names the file and stamps the line, so a line written around midnight
  // lands in the file of its own date.
  const TDateTime now = Now();
  const AnsiString fileName =
      folder + "Alert_MXERPGenerator_" + FormatDateTime("YYYYMMDD", now) + ".log";
  return AppendLineToFile(
      fileName, "[" + FormatDateTime("yyyy/mm/dd hh:nn:ss", now) + "] " + AnsiString(text));
}

void WriteExceptionReport(const std::exception* e, std::string_view where,
                          std::string_view programmerMessage) {
  const AnsiString hyphens(34, '-');
  AnsiString header = hyphens;
  // With where "Save" the header reads 34 hyphens, " on Save ", then 34 hyphens; a blank where
  // leaves 68 hyphens in a row.
  if (!Trim(where).empty()) header += " on " + AnsiString(where) + " ";
  AppendReportLine(header + hyphens);

  if (e) {
    AppendReportLine("讯息信息:"_gb);
    int count = 1;
    if (const auto* engine = dynamic_cast<const EDBEngineError*>(e)) {
      // An engine error lists each of its errors as "Error 01", "Error 02" and so on, and the
      // count line reports ErrorCount; every other kind reports a count of 1.
      count = engine->ErrorCount();
      for (int i = 0; i < count; ++i)
        AppendReportLine(Format("EDBEngineError Error %.2d: Code: %d, Message: %s",
                                {i + 1, engine->Errors(i).ErrorCode, engine->Errors(i).Message}));
    } else if (const auto* os = dynamic_cast<const EOSError*>(e)) {
      AppendReportLine(Format("EWin32Error Error %.2d: Code: %d, Message: %s",
                              {1, os->ErrorCode(), os->Message()}));
    } else if (const auto* io = dynamic_cast<const EInOutError*>(e)) {
      AppendReportLine(Format("EInOutError Error %.2d: Code: %d, Message: %s",
                              {1, io->ErrorCode(), io->Message()}));
    } else {
      // The message is appended as it stands: a "%" in it is text.
      AppendReportLine(Format("Exception is %s\r\nMessage %.2d: ", {ClassNameOf(*e), 1}) +
                       MessageOf(*e));
    }
    AppendReportLine(Format("ErrorMessage Count: %d", {count}));
  }

  if (!Trim(programmerMessage).empty())
    AppendReportLine("Programer Message: " + AnsiString(programmerMessage));
}
