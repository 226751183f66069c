/*
 * Maps ProgIDs, lower-cased, to factories of automation objects, filled by in-process registration
 * and by a class file read once on the first lookup. A file entry becomes a factory that loads its
 * shared library and asks its VelmoraCreateObject for the object. One mutex guards the map, while
 * the file loading and the factory calls run outside it.
 */
#include "platform/automation/ClassRegistry.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>

#include "platform/sys/Exceptions.h"

namespace {

std::string Key(std::string_view progId) {
  std::string key(progId);
  // Lower-casing makes "Excel.Application" and "EXCEL.application" one key.
  std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
  return key;
}

std::string Trim(const std::string& text) {
  size_t b = text.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  size_t e = text.find_last_not_of(" \t\r\n");
  return text.substr(b, e - b + 1);
}

using TCreateObject = TAutoObject* (*)(const char*);

}  // namespace

TClassRegistry& TClassRegistry::Instance() {
  static TClassRegistry registry;
  return registry;
}

void TClassRegistry::Register(std::string_view progId, TFactory factory) {
  std::lock_guard<std::mutex> guard(FLock);
  FFactories[Key(progId)] = std::move(factory);
}

void TClassRegistry::Unregister(std::string_view progId) {
  std::lock_guard<std::mutex> guard(FLock);
  FFactories.erase(Key(progId));
}

TClassRegistry::TFactory TClassRegistry::LibraryFactory(const std::string& progId,
                                                        const std::string& library) {
  // Each call runs dlopen, which answers the same handle for a library already loaded, and nothing
  // calls dlclose, so the library is not reloaded; RTLD_NOW makes unresolved symbols fail at load
  // rather than on a later call.
  return [progId, library]() -> TAutoObject* {
    // In-process servers stay loaded for the life of the process, as their
    // objects may outlive any one caller.
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* why = dlerror();
      throw EOleError("Cannot load class library " + library + ": " + (why ? why : "unknown error"));
    }
    auto create = reinterpret_cast<TCreateObject>(dlsym(handle, "VelmoraCreateObject"));
    if (!create) throw EOleError("Class library " + library + " has no VelmoraCreateObject");
    TAutoObject* object = create(progId.c_str());
    if (!object) throw EOleError("Class library " + library + " does not serve " + progId);
    return object;
  };
}

bool TClassRegistry::LoadFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    line = Trim(line);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    // Splitting at the first '=' keeps any later '=' in the library path; a later line for the
    // same ProgID replaces an earlier one, as a file entry replaces an in-process registration.
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string progId = Trim(line.substr(0, eq));
    std::string library = Trim(line.substr(eq + 1));
    if (progId.empty() || library.empty()) continue;
    Register(progId, LibraryFactory(progId, library));
  }
  return true;
}

void TClassRegistry::LoadDefaultFileOnce() {
  {
    std::lock_guard<std::mutex> guard(FLock);
    if (FDefaultFileLoaded) return;
    // The flag is set under the lock, but the file is read after the lock is released because
    // LoadFile calls Register, which takes the same non-recursive mutex; a missing file still
    // counts as loaded.
    FDefaultFileLoaded = true;
  }
  const char* path = std::getenv("QMR_CLASSES");
  LoadFile(path && *path ? path : "/etc/qmr/classes.conf");
}

bool TClassRegistry::IsRegistered(std::string_view progId) {
  LoadDefaultFileOnce();
  std::lock_guard<std::mutex> guard(FLock);
  return FFactories.count(Key(progId)) != 0;
}

TAutoObject* TClassRegistry::Create(std::string_view progId) {
  LoadDefaultFileOnce();
  TFactory factory;
  {
    std::lock_guard<std::mutex> guard(FLock);
    auto it = FFactories.find(Key(progId));
    if (it == FFactories.end()) throw EOleError("Invalid class string");
    // The factory is copied out and called after the lock is released, so a slow library load
    // holds no lock and a factory that calls back into the registry does not deadlock.
    factory = it->second;
  }
  return factory();
}

Variant CreateOleObject(std::string_view progId) {
  // An object starts with a count of 0, so the variant's AddRef makes it the sole owner.
  return Variant(TClassRegistry::Instance().Create(progId));
}
