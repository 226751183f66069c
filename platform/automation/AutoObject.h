// Automation objects: reference-counted objects whose members are invoked by
// name with variant arguments, as late-bound callers (the host, the module,
// the application server) expect.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "platform/automation/Variant.h"

class VELMORA_EXPORT TAutoObject {
 public:
  TAutoObject() = default;
  TAutoObject(const TAutoObject&) = delete;
  TAutoObject& operator=(const TAutoObject&) = delete;

  void AddRef() noexcept { FRefCount.fetch_add(1, std::memory_order_relaxed); }
  // Frees the object when the last reference goes.
  void Release() noexcept;
  int RefCount() const noexcept { return FRefCount.load(std::memory_order_relaxed); }

  // Invokes member (compared without regard to case) with args, which a
  // callee may change when they are by-reference variants. For a property put
  // the value is the last argument. Raises EOleError for an unknown member or
  // unusable arguments.
  virtual Variant Invoke(std::string_view member, unsigned kind, TVariantArgs args) = 0;

 protected:
  virtual ~TAutoObject();

 private:
  std::atomic<int> FRefCount{0};
};

// An owning reference to an automation object.
template <typename T>
class TAutoRef {
 public:
  TAutoRef() = default;
  TAutoRef(T* object) : FObject(object) { if (FObject) FObject->AddRef(); }
  TAutoRef(const TAutoRef& other) : TAutoRef(other.FObject) {}
  TAutoRef(TAutoRef&& other) noexcept : FObject(std::exchange(other.FObject, nullptr)) {}
  TAutoRef& operator=(TAutoRef other) noexcept { std::swap(FObject, other.FObject); return *this; }
  ~TAutoRef() { if (FObject) FObject->Release(); }

  T* get() const { return FObject; }
  T* operator->() const { return FObject; }
  T& operator*() const { return *FObject; }
  explicit operator bool() const { return FObject != nullptr; }

 private:
  T* FObject = nullptr;
};

// An automation object whose members are declared in a table: methods and
// properties bound to functions. Used for host services, server objects and
// test doubles of objects outside this repository.
class VELMORA_EXPORT TDispatchObject : public TAutoObject {
 public:
  using TMethod = std::function<Variant(TVariantArgs args)>;
  using TGetter = std::function<Variant(TVariantArgs args)>;
  using TSetter = std::function<void(TVariantArgs args, const Variant& value)>;

  // Declares a method (also answers a property get of the same name, as
  // late binding does not tell the two apart).
  void DefineMethod(std::string_view name, TMethod method);
  // Declares a property; either function may be empty (read-only, write-only).
  void DefineProperty(std::string_view name, TGetter getter, TSetter setter = {});
  bool HasMember(std::string_view name) const;

  Variant Invoke(std::string_view member, unsigned kind, TVariantArgs args) override;

 protected:
  ~TDispatchObject() override;

 private:
  struct TMember {
    TMethod Method;
    TGetter Getter;
    TSetter Setter;
  };
  struct TCaseless {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
  };
  std::map<std::string, TMember, TCaseless> FMembers;
};

// Raised by Invoke for a member the object does not have.
[[noreturn]] void RaiseUnknownMember(std::string_view member);
// Raised by a callee that got too few arguments.
void RequireArgs(TVariantArgs args, size_t count, std::string_view member);
