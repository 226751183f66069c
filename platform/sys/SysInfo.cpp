#include "platform/sys/SysInfo.h"

#include <dlfcn.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/sys/FileUtils.h"

AnsiString GetUserName() {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry {};
  passwd* found = nullptr;
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_name)
    return found->pw_name;
  // Containers often run under a user id the password file does not know.
  const char* name = std::getenv("USER");
  return name ? AnsiString(name) : AnsiString();
}

namespace {

AnsiString ProgramFileName() {
  std::vector<char> buffer(4096);
  const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (length <= 0 || static_cast<size_t>(length) >= buffer.size()) return AnsiString();
  return AnsiString(buffer.data(), static_cast<size_t>(length));
}

}  // namespace

AnsiString GetHostProgramFolder() { return ExtractFilePath(ProgramFileName()); }

AnsiString GetTempFolder() {
  const char* folder = std::getenv("TMPDIR");
  return IncludeTrailingPathDelimiter((folder && *folder) ? folder : "/tmp");
}

AnsiString GetModuleFileName(const void* address) {
  Dl_info info {};
  if (dladdr(address, &info) == 0 || !info.dli_fname || !*info.dli_fname) return AnsiString();
  const AnsiString name = info.dli_fname;
  // A library found through a relative run path is named with its "..":
  // a module's name is its plain full path.
  if (name.front() == PathDelim) return std::filesystem::path(name).lexically_normal().string();
  // The program itself is named as it was started ("./bin/host"), which
  // depends on the folder it was started from; its full name is known.
  const AnsiString program = ProgramFileName();
  if (ExtractFileName(program) == ExtractFileName(name)) return program;
  char* full = realpath(name.c_str(), nullptr);
  if (!full) return name;
  const AnsiString result = full;
  std::free(full);
  return result;
}
