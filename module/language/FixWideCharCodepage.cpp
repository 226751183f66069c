#include "module/language/FixWideCharCodepage.h"

#include "module/environment/VelmoraINI.h"
#include "module/plugin/HostGeneration.h"
#include "platform/sys/CodePages.h"
#include "platform/sys/Exceptions.h"
#include "platform/sys/Registry.h"

namespace {

bool gInstalled = false;

// Installs the fix when the library is loaded and removes it at unload, as
// the library's own start-up and shut-down.
struct TCodePageFixLifetime {
  TCodePageFixLifetime() { InstallCodePageFix(); }
  ~TCodePageFixLifetime() { RemoveCodePageFix(); }
} gLifetime;

}  // namespace

bool CodePageFixWanted() {
  if (SystemCodePage() != 950) return false;
  try {
    TRegistry registry(HKEY_LOCAL_MACHINE);
    if (!registry.OpenKeyReadOnly(kInstallKey)) return true;
    return registry.ReadString("UseKBIG5") != "0";
  } catch (const Exception&) {
    return true;
  }
}

bool InstallCodePageFix() {
  if constexpr (kOlderHost) return false;
  if (!gInstalled && CodePageFixWanted()) {
    SetBig5ExtensionEnabled(true);
    gInstalled = true;
  }
  return gInstalled;
}

void RemoveCodePageFix() {
  if (!gInstalled) return;
  SetBig5ExtensionEnabled(false);
  gInstalled = false;
}
