// Test helpers: a temporary folder removed afterwards, whole-file reads and
// writes, and a registry stand-in file installed through QMR_REGISTRY for the
// lifetime of a fixture.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

class TTempFolder {
 public:
  TTempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velmora-XXXXXX").string();
    FPath = ::mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~TTempFolder() {
    std::error_code ignored;
    std::filesystem::permissions(FPath, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(FPath, ignored);
  }
  TTempFolder(const TTempFolder&) = delete;
  TTempFolder& operator=(const TTempFolder&) = delete;

  // The folder with a trailing "/".
  std::string Path() const { return FPath + "/"; }

 private:
  std::string FPath;
};

inline void WriteTextFile(const std::string& fileName, const std::string& contents) {
  std::filesystem::create_directories(std::filesystem::path(fileName).parent_path());
  std::ofstream(fileName, std::ios::binary) << contents;
}

inline std::string ReadTextFile(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// Points QMR_REGISTRY at a file of the given contents in its own folder, and
// back at what it was afterwards.
class TRegistryFile {
 public:
  explicit TRegistryFile(const std::string& contents) {
    const char* previous = std::getenv("QMR_REGISTRY");
    FHadPrevious = previous != nullptr;
    if (previous) FPrevious = previous;
    FFileName = FFolder.Path() + "registry.ini";
    WriteTextFile(FFileName, contents);
    ::setenv("QMR_REGISTRY", FFileName.c_str(), 1);
  }
  ~TRegistryFile() {
    if (FHadPrevious) ::setenv("QMR_REGISTRY", FPrevious.c_str(), 1);
    else ::unsetenv("QMR_REGISTRY");
  }
  const std::string& FileName() const { return FFileName; }

 private:
  TTempFolder FFolder;
  std::string FFileName;
  std::string FPrevious;
  bool FHadPrevious = false;
};
