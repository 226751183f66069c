// The class registry: ProgIDs ("AppSv01S.Class1", "Excel.Application") mapped
// to factories of automation objects.
//
// A class is registered in process, or found in a class-registry file whose
// lines read "ProgID = /path/to/library.so"; such a library is loaded on first
// use and must export
//     extern "C" TAutoObject* VelmoraCreateObject(const char* progId);
// answering a new object (or null for a ProgID it does not serve).
//
// The file is the one named by the environment variable QMR_CLASSES, else
// /etc/qmr/classes.conf; a missing file registers nothing.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/automation/Variant.h"

class TClassRegistry {
 public:
  using TFactory = std::function<TAutoObject*()>;

  static TClassRegistry& Instance();

  void Register(std::string_view progId, TFactory factory);
  void Unregister(std::string_view progId);
  // Reads "ProgID = library" lines; blank lines and lines starting with '#'
  // or ';' are ignored. Answers false when the file cannot be read.
  bool LoadFile(const std::string& path);
  bool IsRegistered(std::string_view progId);

  // A new object of the class; raises EOleError "Invalid class string" for an
  // unknown ProgID and a load error for a library that cannot be loaded.
  TAutoObject* Create(std::string_view progId);

 private:
  TClassRegistry() = default;
  TFactory LibraryFactory(const std::string& progId, const std::string& library);
  void LoadDefaultFileOnce();

  std::mutex FLock;
  std::map<std::string, TFactory> FFactories;  // keyed by lower-case ProgID
  bool FDefaultFileLoaded = false;
};

// Creates an object by ProgID and answers a dispatch variant holding it.
Variant CreateOleObject(std::string_view progId);
