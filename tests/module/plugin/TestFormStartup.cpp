// Start-up of the test plug-in: the module's controller with the test form
// standing in for the program's form.
#include "tests/module/plugin/TestForm.h"

namespace {
__attribute__((constructor)) void RegisterTestForm() { frmRozudorClass = &CreateTestForm; }
}  // namespace
