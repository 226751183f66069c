/*
 * Counts references to automation objects and dispatches calls by member name through
 * TDispatchObject's table, which maps caseless names to a method, a getter and a setter and raises
 * EOleError for whatever the table cannot serve.
 */
#include "platform/automation/AutoObject.h"

#include <strings.h>

#include "platform/sys/Exceptions.h"

TAutoObject::~TAutoObject() = default;

void TAutoObject::Release() noexcept {
  // fetch_sub answers the count before the decrement, so 1 means this call dropped the last
  // reference.
  if (FRefCount.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

TDispatchObject::~TDispatchObject() = default;

bool TDispatchObject::TCaseless::operator()(std::string_view a, std::string_view b) const {
  size_t n = std::min(a.size(), b.size());
  int c = strncasecmp(a.data(), b.data(), n);
  // Equal prefixes order the shorter name first, and names equal apart from case are equivalent,
  // so "GET" finds "get".
  return c != 0 ? c < 0 : a.size() < b.size();
}

void TDispatchObject::DefineMethod(std::string_view name, TMethod method) {
  FMembers[std::string(name)].Method = std::move(method);
}

void TDispatchObject::DefineProperty(std::string_view name, TGetter getter, TSetter setter) {
  // Both functions are replaced, so an omitted setter clears one defined earlier, while a method
  // of the same name is kept.
  TMember& member = FMembers[std::string(name)];
  member.Getter = std::move(getter);
  member.Setter = std::move(setter);
}

bool TDispatchObject::HasMember(std::string_view name) const {
  return FMembers.find(name) != FMembers.end();
}

Variant TDispatchObject::Invoke(std::string_view name, unsigned kind, TVariantArgs args) {
  auto it = FMembers.find(name);
  if (it == FMembers.end()) RaiseUnknownMember(name);
  TMember& member = it->second;
  if (kind & kInvokePropertyPut) {
    if (!member.Setter || args.empty()) RaiseUnknownMember(name);
    member.Setter(args.first(args.size() - 1), args.back().Deref());
    return Variant();
  }
  // A get prefers the getter and falls back to the method, a call uses only the method, and a put
  // needs the setter.
  if ((kind & kInvokePropertyGet) && member.Getter) return member.Getter(args);
  if ((kind & kInvokeMethod) && member.Method) return member.Method(args);
  if ((kind & kInvokePropertyGet) && member.Method) return member.Method(args);
  RaiseUnknownMember(name);
}

void RaiseUnknownMember(std::string_view member) {
  throw EOleError("Method '" + std::string(member) + "' not supported by automation object");
}

void RequireArgs(TVariantArgs args, size_t count, std::string_view member) {
  if (args.size() < count)
    throw EOleError("Invalid number of parameters for '" + std::string(member) + "'");
}
