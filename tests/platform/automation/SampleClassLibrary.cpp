// A class library as an installation would register it: a shared library that
// creates automation objects by ProgID.
#include <cctype>

#include "platform/automation/AutoObject.h"

extern "C" VELMORA_EXPORT TAutoObject* VelmoraCreateObject(const char* progId) {
  if (std::string(progId) != "Sample.Greeter") return nullptr;
  auto* greeter = new TDispatchObject;
  greeter->DefineMethod("Greet", [](TVariantArgs args) {
    RequireArgs(args, 1, "Greet");
    return Variant(u"Hello, " + args[0].AsWideString());
  });
  greeter->DefineMethod("Shout", [](TVariantArgs args) {
    RequireArgs(args, 1, "Shout");
    AnsiString text = args[0].AsAnsiString();
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    args[0].Deref() = text;
    return Variant();
  });
  return greeter;
}
