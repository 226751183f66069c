// The registry stand-in: a read-only INI-format file whose sections are the
// keys, named by their full path, and whose lines are the values:
//
//   [HKEY_LOCAL_MACHINE\Software\QMR\Velmora]
//   ClientPath=/opt/qmr/client/
//   Note="  text kept with its blanks  "
//   Count=dword:0000001f
//   Blob=hex:01,02,03
//
// A value written "dword:" + hexadecimal digits is an integer, one written
// "hex:" or "hex(n):" is binary data, anything else is text (a text wholly in
// double quotes loses them). Key and value names are compared without regard
// to case.
//
// The file is /etc/qmr/registry.ini, or the file named by the environment
// variable QMR_REGISTRY. A missing file, or a missing section, is a key that
// cannot be opened. The file is read again whenever a key is opened, so
// nothing is cached between two readers.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/sys/SysTypes.h"

class TIniFile;

enum TRootKey : unsigned {
  HKEY_CLASSES_ROOT,
  HKEY_CURRENT_USER,
  HKEY_LOCAL_MACHINE,
  HKEY_USERS,
};

enum TRegDataType { rdUnknown, rdString, rdInteger, rdBinary };

class TRegistry {
 public:
  explicit TRegistry(TRootKey rootKey = HKEY_CURRENT_USER);
  ~TRegistry();
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  TRootKey RootKey() const { return FRootKey; }
  // Changing the root closes an open key.
  void SetRootKey(TRootKey rootKey);

  // Opens key (a path below the root, with or without a leading "\"); false
  // when the file or the key does not exist.
  bool OpenKeyReadOnly(std::string_view key);
  void CloseKey();
  bool HasOpenKey() const { return FIni != nullptr; }

  bool ValueExists(std::string_view name) const;
  // rdUnknown when there is no open key or no such value.
  TRegDataType GetDataType(std::string_view name) const;
  // The text of a value; "" when there is no open key or no such value.
  // Raises ERegistryException when the value is not text.
  AnsiString ReadString(std::string_view name) const;
  // Raises ERegistryException when the value is missing or not an integer.
  int32_t ReadInteger(std::string_view name) const;

  // The file the registry is read from.
  static AnsiString FileName();

 private:
  AnsiString RawValue(std::string_view name) const;

  TRootKey FRootKey;
  std::unique_ptr<TIniFile> FIni;
  AnsiString FSection;
};
