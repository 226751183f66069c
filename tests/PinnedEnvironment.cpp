// Every test program starts from the same environment, whatever the
// machine's: the system code page follows the locale variables and the
// registry file, so a workstation set up for traditional Chinese (or one
// with a registry file of its own) would otherwise change what the tests
// see. Tests that need another setting set it themselves.
#include <cstdlib>

namespace {

// Before any other initialiser of the test program, some of which (the
// code-page fix of the module) look at the system code page.
__attribute__((constructor(101))) void PinTestEnvironment() {
  ::setenv("LANG", "C.UTF-8", 1);
  ::setenv("LC_ALL", "C.UTF-8", 1);
  ::unsetenv("LC_CTYPE");
  ::setenv("QMR_REGISTRY", "/nonexistent/velmora-test-registry.ini", 1);
}

}  // namespace
