// The unattended run: signs in, opens a program, shows its lines, the lookup
// window and the calendar, and writes a screenshot of each into a folder.
// Every message box shown on the way is logged and makes the run fail, as
// does a step that does not finish in time; the windows the run opens are
// closed by the run itself.
#pragma once

#include <string>
#include <vector>

class TWorkCenter;

struct TOffscreenOptions {
  std::string ScreenshotFolder = "screenshots";
  std::string User = "QM", Password = "demo", Company = "DEMO";
  std::string Program = "AMLM01";
  int TimeoutSeconds = 120;
};

struct TOffscreenResult {
  bool Succeeded = false;
  std::vector<std::string> Screenshots;  // written, in order
  std::vector<std::string> Failures;     // why the run failed
};

TOffscreenResult RunOffscreen(TWorkCenter& center, const TOffscreenOptions& options);

// Whether a PNG file exists and shows more than one colour.
bool IsNonBlankImage(const std::string& path);
