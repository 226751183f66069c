#include "platform/sys/Events.h"

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

TObject::~TObject() = default;

AnsiString TObject::ClassName() const {
  const char* mangled = typeid(*this).name();
  int status = 0;
  char* name = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  AnsiString result = status == 0 && name ? name : mangled;
  std::free(name);
  // Only the class's own name counts, not the namespaces around it.
  size_t colon = result.rfind("::");
  return colon == AnsiString::npos ? result : result.substr(colon + 2);
}
