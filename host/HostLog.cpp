/*
 * Every line is kept in memory; when a path is set, each line is also appended with a local time
 * stamp, opening the file once per line and dropping it silently if it cannot open.
 */
#include "host/HostLog.h"

#include <ctime>
#include <fstream>

void THostLog::Write(const std::string& line) {
  FLines.push_back(line);
  if (FPath.empty()) return;
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  std::ofstream out(FPath, std::ios::app);
  if (out) out << stamp << "  " << line << '\n';
}

bool THostLog::Contains(const std::string& text) const {
  for (const std::string& line : FLines)
    if (line.find(text) != std::string::npos) return true;
  return false;
}
