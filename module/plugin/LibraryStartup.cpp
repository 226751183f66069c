// The library's start-up and shut-down. Loading the library opens no window,
// connection or file; it only ties the library's classes together.
#include "module/plugin/HostedForm.h"
#include "platform/data/FieldTypes.h"

namespace {

// Runs when the host loads the library: the stored descriptions of the
// forms and data modules name persistent field classes. The controller unit
// registers the controller class itself; the program's form class is set
// once the program's form is linked in.
__attribute__((constructor)) void LibraryStartup() { RegisterFieldClasses(); }

__attribute__((destructor)) void LibraryShutdown() { UnRegisterFieldClasses(); }

}  // namespace
