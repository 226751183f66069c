/*
 * Path helpers that split and join names on PathDelim by plain string search, plus thin POSIX
 * wrappers: existence tests through stat, recursive folder creation, and a line append that opens
 * its own descriptor on every call.
 */
#include "platform/sys/FileUtils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

AnsiString IncludeTrailingPathDelimiter(std::string_view path) {
  AnsiString result(path);
  if (result.empty() || result.back() != PathDelim) result.push_back(PathDelim);
  return result;
}

AnsiString ExcludeTrailingPathDelimiter(std::string_view path) {
  AnsiString result(path);
  while (result.size() > 1 && result.back() == PathDelim) result.pop_back();
  return result;
}

AnsiString ExtractFilePath(std::string_view fileName) {
  const size_t slash = fileName.rfind(PathDelim);
  return slash == std::string_view::npos ? AnsiString() : AnsiString(fileName.substr(0, slash + 1));
}

AnsiString ExtractFileName(std::string_view fileName) {
  const size_t slash = fileName.rfind(PathDelim);
  return AnsiString(slash == std::string_view::npos ? fileName : fileName.substr(slash + 1));
}

AnsiString ExtractFileExt(std::string_view fileName) {
  // Only the name part is searched, so "dir.v2/readme" gives "" rather than ".v2/readme".
  const AnsiString name = ExtractFileName(fileName);
  const size_t dot = name.rfind('.');
  return dot == AnsiString::npos ? AnsiString() : name.substr(dot);
}

bool FileExists(std::string_view fileName) {
  struct stat info {};
  return !fileName.empty() && ::stat(AnsiString(fileName).c_str(), &info) == 0 &&
         S_ISREG(info.st_mode);
}

bool DirectoryExists(std::string_view folder) {
  struct stat info {};
  return !folder.empty() && ::stat(AnsiString(folder).c_str(), &info) == 0 &&
         S_ISDIR(info.st_mode);
}

bool ForceDirectories(std::string_view folder) {
  const AnsiString path = ExcludeTrailingPathDelimiter(folder);
  if (path.empty()) return false;
  if (DirectoryExists(path)) return true;
  // For "a" the parent is "" and nothing recurses; for "/" the parent is "/" itself, which the
  // inequality check stops.
  const AnsiString parent = ExcludeTrailingPathDelimiter(ExtractFilePath(path));
  if (!parent.empty() && parent != path && !ForceDirectories(parent)) return false;
  // EEXIST with a directory in place counts as success, so a folder made meanwhile by another
  // process does not fail the call.
  return ::mkdir(path.c_str(), 0777) == 0 || (errno == EEXIST && DirectoryExists(path));
}

bool AppendLineToFile(std::string_view fileName, std::string_view text) {
  const int fd = ::open(AnsiString(fileName).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  // One write for the whole line, so that lines of processes appending at the
  // same time do not interleave.
  AnsiString line(text);
  line += "\r\n";
  bool ok = true;
  size_t written = 0;
  while (written < line.size()) {
    const ssize_t n = ::write(fd, line.data() + written, line.size() - written);
    // An interrupted write is retried; a write of zero bytes counts as failure, so the loop cannot
    // spin.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    written += static_cast<size_t>(n);
  }
  // close runs even after a failed write, and either failure answers false.
  return ::close(fd) == 0 && ok;
}
