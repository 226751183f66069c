// The host's log: one line per event worth keeping (a program that failed to
// open, a malformed request, a skipped catalogue entry), stamped with the
// time, appended to the log file and kept in memory for the window that
// shows it. Used on the user-interface thread only.
#pragma once

#include <string>
#include <vector>

class THostLog {
 public:
  // Lines go to path as well (appended); an empty path keeps them in memory.
  explicit THostLog(std::string path = {}) : FPath(std::move(path)) {}

  void Write(const std::string& line);
  const std::vector<std::string>& Lines() const { return FLines; }
  const std::string& Path() const { return FPath; }
  // Whether any line contains text (tests).
  bool Contains(const std::string& text) const;

 private:
  std::string FPath;
  std::vector<std::string> FLines;
};
