// The library's start-up and shut-down. Loading the library opens no window,
// connection or file; it only ties the library's classes together.
#include "module/plugin/HostedForm.h"
#include "module/program/Amlm01CF.h"
#include "platform/data/FieldTypes.h"

namespace {

// Runs when the host loads the library: the stored descriptions of the
// forms and data modules name persistent field classes. The controller unit
// registers the controller class itself; the program's form is the one the
// controller creates.
__attribute__((constructor)) void LibraryStartup() {
  RegisterFieldClasses();
  frmRozudorClass = &CreateAmlm01Form;
}

__attribute__((destructor)) void LibraryShutdown() { UnRegisterFieldClasses(); }

}  // namespace
