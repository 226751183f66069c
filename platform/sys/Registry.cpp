/*
 * Reads registry keys and values from an INI-format file. The root's name and the key path
 * together form the section name, and each value is a raw line sorted by its prefix.
 * OpenKeyReadOnly loads the file anew and keeps it only when the section exists. Later reads go
 * through RawValue, which gives a line-break marker for a missing value or when no key is open.
 * ReadString and ReadInteger check that sort before decoding.
 */
#include "platform/sys/Registry.h"

#include <cstdlib>

#include "platform/sys/IniFiles.h"
#include "platform/sys/StrUtils.h"
#include "platform/sys/SysErrors.h"

namespace {

const char* RootName(TRootKey root) {
  switch (root) {
    case HKEY_CLASSES_ROOT: return "HKEY_CLASSES_ROOT";
    case HKEY_LOCAL_MACHINE: return "HKEY_LOCAL_MACHINE";
    case HKEY_USERS: return "HKEY_USERS";
    // HKEY_CURRENT_USER breaks to the shared return, which also names any value outside the enum.
    case HKEY_CURRENT_USER: break;
  }
  return "HKEY_CURRENT_USER";
}

TRegDataType Classify(const AnsiString& raw) {
  if (raw.size() >= 6 && SameText(std::string_view(raw).substr(0, 6), "dword:")) return rdInteger;
  if (raw.size() >= 4 && SameText(std::string_view(raw).substr(0, 4), "hex:")) return rdBinary;
  // "hex(" needs at least one byte after it, so "hex(n):" counts as binary while a bare "hex("
  // stays text.
  if (raw.size() >= 5 && SameText(std::string_view(raw).substr(0, 4), "hex(")) return rdBinary;
  return rdString;
}

[[noreturn]] void RaiseDataType(std::string_view name) {
  throw ERegistryException("Invalid data type for '" + AnsiString(name) + "'");
}

// A marker no real value can have: values are single trimmed lines.
constexpr std::string_view kMissing = "\n";

}  // namespace

TRegistry::TRegistry(TRootKey rootKey) : FRootKey(rootKey) {}
TRegistry::~TRegistry() = default;

void TRegistry::SetRootKey(TRootKey rootKey) {
  CloseKey();
  FRootKey = rootKey;
}

AnsiString TRegistry::FileName() {
  const char* file = std::getenv("QMR_REGISTRY");
  return (file && *file) ? AnsiString(file) : AnsiString("/etc/qmr/registry.ini");
}

bool TRegistry::OpenKeyReadOnly(std::string_view key) {
  CloseKey();
  while (!key.empty() && key.front() == '\\') key.remove_prefix(1);
  while (!key.empty() && key.back() == '\\') key.remove_suffix(1);
  // For example, key "\Software\QMR\" under HKEY_LOCAL_MACHINE gives section
  // "HKEY_LOCAL_MACHINE\Software\QMR"; an empty key opens the root's own section.
  AnsiString section = RootName(FRootKey);
  if (!key.empty()) section += "\\" + AnsiString(key);
  auto ini = std::make_unique<TIniFile>(FileName());
  if (!ini->SectionExists(section)) return false;
  FIni = std::move(ini);
  FSection = std::move(section);
  return true;
}

void TRegistry::CloseKey() {
  FIni.reset();
  FSection.clear();
}

AnsiString TRegistry::RawValue(std::string_view name) const {
  if (!FIni) return AnsiString(kMissing);
  return FIni->ReadRawString(FSection, name, kMissing);
}

bool TRegistry::ValueExists(std::string_view name) const { return RawValue(name) != kMissing; }

TRegDataType TRegistry::GetDataType(std::string_view name) const {
  const AnsiString raw = RawValue(name);
  return raw == kMissing ? rdUnknown : Classify(raw);
}

AnsiString TRegistry::ReadString(std::string_view name) const {
  const AnsiString raw = RawValue(name);
  if (raw == kMissing) return AnsiString();
  if (Classify(raw) != rdString) RaiseDataType(name);
  // ReadRawString keeps quotes, so they are stripped here; a lone '"' has size 1 and is kept.
  if (raw.size() >= 2 && raw.front() == '"' && raw.back() == '"')
    return raw.substr(1, raw.size() - 2);
  return raw;
}

int32_t TRegistry::ReadInteger(std::string_view name) const {
  const AnsiString raw = RawValue(name);
  if (raw == kMissing || Classify(raw) != rdInteger) RaiseDataType(name);
  int64_t value = 0;
  // For example, "dword:0000001f" gives digits "0000001f", read as "$0000001f" = 31. At most 8
  // digits keep the value within 32 bits, and "ffffffff" becomes -1 through the unsigned cast.
  const AnsiString digits = Trim(std::string_view(raw).substr(6));
  if (digits.empty() || digits.size() > 8 || !TryStrToInt64("$" + digits, value))
    RaiseDataType(name);
  return static_cast<int32_t>(static_cast<uint32_t>(value));
}
