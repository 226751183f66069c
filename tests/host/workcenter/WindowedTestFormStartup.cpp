// Start-up of the windowed test plug-in: the real controller with the
// windowed test form standing in for the program's form.
#include "tests/host/workcenter/WindowedTestForm.h"

namespace {
__attribute__((constructor)) void RegisterWindowedTestForm() { frmRozudorClass = &CreateWindowedTestForm; }
}  // namespace
