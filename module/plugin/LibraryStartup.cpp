// The library's start-up and shut-down. Loading the library opens no window,
// connection or file; it only ties the library's classes together.
#include "module/plugin/HostedForm.h"

namespace {

// Runs when the host loads the library. The controller unit registers the
// controller class itself; the program's form class is set here once the
// program's form is linked in.
__attribute__((constructor)) void LibraryStartup() {}

__attribute__((destructor)) void LibraryShutdown() {}

}  // namespace
