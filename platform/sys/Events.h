// Method references: an event is a code pointer and the object it runs on,
// as the forms' and datasets' events are. Two events are equal exactly when
// both the code and the object are the same, so handlers can be saved,
// chained and later restored without loss.
#pragma once

#include <cstdint>
#include <utility>

#include "platform/sys/SysTypes.h"

// The root of the objects that send events. ClassName answers the class's own
// name ("TfrmAmlm01"), which settings and language files are keyed by.
class TObject {
 public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject();

  AnsiString ClassName() const;
};

template <typename Signature>
class TEvent;

template <typename R, typename... Args>
class TEvent<R(Args...)> {
 public:
  using TCode = R (*)(void* object, Args...);

  constexpr TEvent() = default;
  constexpr TEvent(TCode code, void* object) : FCode(code), FObject(object) {}

  // The event that runs object->*Method.
  template <auto Method, typename C>
  static TEvent Of(C* object) {
    return TEvent(&Thunk<Method, C>, static_cast<void*>(object));
  }

  explicit operator bool() const { return FCode != nullptr; }
  bool Assigned() const { return FCode != nullptr; }
  void Clear() { *this = TEvent(); }
  R operator()(Args... args) const { return FCode(FObject, std::forward<Args>(args)...); }

  TCode Code() const { return FCode; }
  void* Object() const { return FObject; }
  bool operator==(const TEvent& other) const = default;

 private:
  template <auto Method, typename C>
  static R Thunk(void* object, Args... args) {
    return (static_cast<C*>(object)->*Method)(std::forward<Args>(args)...);
  }

  TCode FCode = nullptr;
  void* FObject = nullptr;
};

static_assert(sizeof(TEvent<void(TObject*)>) == 16, "an event is code and object");

namespace event_detail {
template <typename T>
struct MemberSignature;
template <typename R, typename C, typename... A>
struct MemberSignature<R (C::*)(A...)> {
  using Type = R(A...);
};
}  // namespace event_detail

// MakeEvent<&TMyForm::FormShow>(this): an event bound to a member function.
template <auto Method, typename C>
auto MakeEvent(C* object) {
  using Signature = typename event_detail::MemberSignature<decltype(Method)>::Type;
  return TEvent<Signature>::template Of<Method>(object);
}

enum class TCloseAction { caNone, caHide, caFree, caMinimize };

using TNotifyEvent = TEvent<void(TObject* Sender)>;
using TCloseEvent = TEvent<void(TObject* Sender, TCloseAction& Action)>;
