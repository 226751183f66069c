// Published properties: every persistent class declares once, in one table,
// the properties that settings documents, language packages and helpers may
// reach by name, with their kind and their getter and setter. The operations
// below are the only way those callers touch a component's state, so a
// property that is not declared here does not exist for them.
//
// Lookups ignore case. A missing object or property does nothing: getters
// answer empty, 0 or false, setters answer false. A value of the wrong kind
// (a text that is no number for an integer, an ordinal outside an
// enumeration, an object of another class, a handler of another event type)
// is refused the same way and leaves the property as it was.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

#include "platform/automation/Variant.h"
#include "platform/sys/Events.h"

// A small set of enumeration values, as the published set properties (font
// styles, shift states, grid options) are. Elements are 0..31.
template <typename E>
class TSet {
 public:
  constexpr TSet() = default;
  constexpr TSet(std::initializer_list<E> items) {
    for (E item : items) FBits |= Bit(item);
  }
  static constexpr TSet FromBits(uint32_t bits) {
    TSet set;
    set.FBits = bits;
    return set;
  }

  constexpr uint32_t Bits() const { return FBits; }
  constexpr bool Contains(E item) const { return (FBits & Bit(item)) != 0; }
  constexpr bool Empty() const { return FBits == 0; }
  constexpr TSet& Include(E item) {
    FBits |= Bit(item);
    return *this;
  }
  constexpr TSet& Exclude(E item) {
    FBits &= ~Bit(item);
    return *this;
  }
  constexpr TSet operator+(TSet other) const { return FromBits(FBits | other.FBits); }
  constexpr TSet operator-(TSet other) const { return FromBits(FBits & ~other.FBits); }
  constexpr TSet operator*(TSet other) const { return FromBits(FBits & other.FBits); }
  constexpr bool operator==(const TSet& other) const = default;

 private:
  static constexpr uint32_t Bit(E item) { return uint32_t{1} << static_cast<unsigned>(item); }
  uint32_t FBits = 0;
};

// ASCII case-insensitive equality and ordering, as component and property
// names compare.
bool SameText(std::string_view a, std::string_view b);
int CompareText(std::string_view a, std::string_view b);

enum TTypeKind {
  tkUnknown, tkInteger, tkChar, tkEnumeration, tkFloat, tkString, tkSet, tkClass, tkMethod,
};

// The value names of an enumeration (ordinals 0..n-1), also the element type
// of a set.
struct TEnumInfo {
  const char* Name;
  std::vector<const char*> Names;
};

extern const TEnumInfo BooleanInfo;  // False, True

// Name of ordinal in info ("" when out of range); the ordinal of a name
// (ignoring case; -1 when unknown).
AnsiString GetEnumName(const TEnumInfo& info, int ordinal);
int GetEnumValue(const TEnumInfo& info, std::string_view name);
// "[fsBold,fsItalic]" (with brackets when asked) and back; an unknown element
// name makes the whole text invalid (answers false).
AnsiString SetToString(const TEnumInfo& info, uint32_t bits, bool brackets = true);
bool StringToSet(const TEnumInfo& info, std::string_view text, uint32_t& bits);

// Names that integer properties accept besides numbers: colour names
// ("clRed"), cursor names ("crHourGlass").
struct TIdentEntry {
  int32_t Value;
  const char* Name;
};
using TIdentTable = std::vector<TIdentEntry>;
bool IdentToInt(const TIdentTable& table, std::string_view name, int32_t& value);
bool IntToIdent(const TIdentTable& table, int32_t value, AnsiString& name);

// A handler reference without its signature: code and object, and the event
// type it came from so that it can only be put back into an event of the same
// type. Two methods are equal when code and object are.
struct TMethod {
  using TCode = void (*)();
  TCode Code = nullptr;
  void* Data = nullptr;
  const std::type_info* Type = nullptr;

  bool Assigned() const { return Code != nullptr; }
  bool operator==(const TMethod& other) const { return Code == other.Code && Data == other.Data; }

  template <typename E>
  static TMethod From(const E& event) {
    return TMethod{reinterpret_cast<TCode>(event.Code()), event.Object(), &typeid(E)};
  }
  // The typed event; an empty one when this method belongs to another type.
  template <typename E>
  E As() const {
    if (!Assigned() || !Type || *Type != typeid(E)) return E();
    return E(reinterpret_cast<typename E::TCode>(Code), Data);
  }
  template <typename E>
  bool Is() const {
    return Type && *Type == typeid(E);
  }
};

// One published property. Exactly the accessors of its kind are set; a
// missing setter makes it read-only.
struct TPropInfo {
  AnsiString Name;
  TTypeKind Kind = tkUnknown;
  const TEnumInfo* Enum = nullptr;           // enumeration, set elements
  const TIdentTable* Idents = nullptr;       // integer names
  const std::type_info* EventType = nullptr; // method
  const char* TypeName = "";                 // "Integer", "TFont", "TNotifyEvent", ...

  std::function<int64_t(TObject*)> GetOrd;  // integer, char, enumeration, set bits
  std::function<void(TObject*, int64_t)> SetOrd;
  std::function<double(TObject*)> GetFloat;
  std::function<void(TObject*, double)> SetFloat;
  std::function<AnsiString(TObject*)> GetStr;
  std::function<void(TObject*, const AnsiString&)> SetStr;
  std::function<TObject*(TObject*)> GetObj;
  // Answers false for an object of a class the property does not take.
  std::function<bool(TObject*, TObject*)> SetObj;
  std::function<TMethod(TObject*)> GetMethod;
  std::function<void(TObject*, const TMethod&)> SetMethod;

  bool Writable() const { return SetOrd || SetFloat || SetStr || SetObj || SetMethod; }
};

// The published part of one class: its name, its parent's table and its own
// properties. Lookups walk up to the root.
class TClassInfo {
 public:
  TClassInfo(const char* name, const TClassInfo* parent) : FName(name), FParent(parent) {}

  const char* Name() const { return FName; }
  const TClassInfo* Parent() const { return FParent; }
  // The property of that name here or in an ancestor (a redeclaration wins).
  const TPropInfo* FindProp(std::string_view name) const;
  // Every property, ancestors' first, each name once.
  std::vector<const TPropInfo*> Properties() const;
  // This class or one of its ancestors is called className (ignoring case).
  bool InheritsFrom(std::string_view className) const;

  void Add(TPropInfo info) { FProps.push_back(std::move(info)); }

 private:
  const char* FName;
  const TClassInfo* FParent;
  std::vector<TPropInfo> FProps;
};

// The root of the classes with published properties. Assign copies another
// object's state where the class knows how; otherwise it raises.
class TPersistent : public TObject {
 public:
  static const TClassInfo& StaticClassInfo();
  virtual const TClassInfo& ClassInfo() const { return StaticClassInfo(); }
  // Copies source's state; raises EConvertError when this class cannot.
  virtual void Assign(TPersistent* source);
  // The class or an ancestor has that published class name.
  bool InheritsFrom(std::string_view className) const { return ClassInfo().InheritsFrom(className); }
};

// Declares a class's table in its body: the class answers its own table, and
// its .cpp file defines StaticClassInfo with TPublish.
#define VEL_PUBLISHED                                  \
 public:                                               \
  static const TClassInfo& StaticClassInfo();          \
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

// Builds a class's table in one expression:
//   static const TClassInfo info = TPublish<TEdit>("TEdit", &TWinControl::StaticClassInfo())
//       .Text("Text", &TEdit::Text, &TEdit::SetText)
//       .Event("OnChange", &TEdit::FOnChange);
// Getters and setters are member functions (a setter may be nullptr); events
// are TEvent members.
template <typename C>
class TPublish {
 public:
  TPublish(const char* name, const TClassInfo* parent) : FInfo(name, parent) {}
  operator TClassInfo() && { return std::move(FInfo); }

  template <typename G, typename S>
  TPublish&& Integer(const char* name, G get, S set, const TIdentTable* idents = nullptr) && {
    TPropInfo p = Base(name, tkInteger, "Integer");
    p.Idents = idents;
    p.GetOrd = [get](TObject* o) { return static_cast<int64_t>((Self(o).*get)()); };
    if constexpr (!std::is_null_pointer_v<S>) p.SetOrd = OrdSetter(set);
    return Put(std::move(p));
  }
  template <typename G, typename S>
  TPublish&& Char(const char* name, G get, S set) && {
    TPropInfo p = Base(name, tkChar, "Char");
    p.GetOrd = [get](TObject* o) { return static_cast<int64_t>(static_cast<unsigned char>((Self(o).*get)())); };
    if constexpr (!std::is_null_pointer_v<S>) p.SetOrd = OrdSetter(set);
    return Put(std::move(p));
  }
  template <typename G, typename S>
  TPublish&& Boolean(const char* name, G get, S set) && {
    return std::move(*this).Enumeration(name, BooleanInfo, get, set);
  }
  template <typename G, typename S>
  TPublish&& Enumeration(const char* name, const TEnumInfo& info, G get, S set) && {
    TPropInfo p = Base(name, tkEnumeration, info.Name);
    p.Enum = &info;
    p.GetOrd = [get](TObject* o) { return static_cast<int64_t>((Self(o).*get)()); };
    if constexpr (!std::is_null_pointer_v<S>) p.SetOrd = OrdSetter(set);
    return Put(std::move(p));
  }
  template <typename G, typename S>
  TPublish&& Set(const char* name, const TEnumInfo& element, G get, S set) && {
    TPropInfo p = Base(name, tkSet, element.Name);
    p.Enum = &element;
    p.GetOrd = [get](TObject* o) { return static_cast<int64_t>((Self(o).*get)().Bits()); };
    if constexpr (!std::is_null_pointer_v<S>) {
      p.SetOrd = [set](TObject* o, int64_t v) {
        using TValue = std::decay_t<decltype((Self(o).*std::declval<G>())())>;
        (Self(o).*set)(TValue::FromBits(static_cast<uint32_t>(v)));
      };
    }
    return Put(std::move(p));
  }
  template <typename G, typename S>
  TPublish&& Float(const char* name, G get, S set) && {
    TPropInfo p = Base(name, tkFloat, "Double");
    p.GetFloat = [get](TObject* o) { return static_cast<double>((Self(o).*get)()); };
    if constexpr (!std::is_null_pointer_v<S>) {
      p.SetFloat = [set](TObject* o, double v) { (Self(o).*set)(v); };
    }
    return Put(std::move(p));
  }
  template <typename G, typename S>
  TPublish&& Text(const char* name, G get, S set) && {
    TPropInfo p = Base(name, tkString, "String");
    p.GetStr = [get](TObject* o) { return AnsiString((Self(o).*get)()); };
    if constexpr (!std::is_null_pointer_v<S>) {
      p.SetStr = [set](TObject* o, const AnsiString& v) { (Self(o).*set)(v); };
    }
    return Put(std::move(p));
  }
  // A class-typed property; the setter takes T* and refuses other classes.
  template <typename T, typename G, typename S>
  TPublish&& Object(const char* name, const char* typeName, G get, S set) && {
    TPropInfo p = Base(name, tkClass, typeName);
    p.GetObj = [get](TObject* o) -> TObject* { return (Self(o).*get)(); };
    if constexpr (!std::is_null_pointer_v<S>) {
      p.SetObj = [set](TObject* o, TObject* value) {
        T* typed = dynamic_cast<T*>(value);
        if (value && !typed) return false;
        (Self(o).*set)(typed);
        return true;
      };
    }
    return Put(std::move(p));
  }
  // field may belong to an ancestor (&TEdit::FOnClick is a TControl member).
  template <typename K, typename Sig>
  TPublish&& Event(const char* name, TEvent<Sig> K::*field, const char* typeName = "TEvent") && {
    using E = TEvent<Sig>;
    TPropInfo p = Base(name, tkMethod, typeName);
    p.EventType = &typeid(E);
    p.GetMethod = [field](TObject* o) { return TMethod::From(static_cast<K&>(Self(o)).*field); };
    p.SetMethod = [field](TObject* o, const TMethod& m) {
      static_cast<K&>(Self(o)).*field = m.template As<E>();
    };
    return Put(std::move(p));
  }

 private:
  static C& Self(TObject* o) { return *static_cast<C*>(o); }
  static TPropInfo Base(const char* name, TTypeKind kind, const char* typeName) {
    TPropInfo p;
    p.Name = name;
    p.Kind = kind;
    p.TypeName = typeName;
    return p;
  }
  template <typename S>
  static std::function<void(TObject*, int64_t)> OrdSetter(S set) {
    return [set](TObject* o, int64_t v) {
      using TArg = std::decay_t<typename SetterArg<S>::Type>;
      (Self(o).*set)(static_cast<TArg>(v));
    };
  }
  template <typename S>
  struct SetterArg;
  template <typename R, typename K, typename A>
  struct SetterArg<R (K::*)(A)> {
    using Type = A;
  };
  TPublish&& Put(TPropInfo p) {
    FInfo.Add(std::move(p));
    return std::move(*this);
  }

  TClassInfo FInfo;
};

// ---- Property by name ----------------------------------------------------
// Names may be paths through class-typed properties: "Font.Charset".

// Classes outside the persistent hierarchy (the data layer's fields) publish
// their properties through a resolver: it answers the table of an object it
// knows, or null. Registering the same resolver twice keeps one.
using TClassInfoResolver = const TClassInfo* (*)(TObject* instance);
void RegisterClassInfoResolver(TClassInfoResolver resolver);
// The published table of an object: a persistent's own, else a resolver's;
// null for an object without published properties.
const TClassInfo* ClassInfoOf(TObject* instance);

// The property named by path and the object that holds its last step; null
// when the object has no such property.
const TPropInfo* FindPropInfo(TObject* instance, std::string_view path, TObject** holder = nullptr);
bool IsPublishedProp(TObject* instance, std::string_view path);
// tkUnknown for a missing property.
TTypeKind PropType(TObject* instance, std::string_view path);
bool PropIsType(TObject* instance, std::string_view path, TTypeKind kind);

// Ordinal of an integer, char, enumeration or set property (set: its bits).
int64_t GetOrdProp(TObject* instance, std::string_view path);
// Refuses a value outside an enumeration's range.
bool SetOrdProp(TObject* instance, std::string_view path, int64_t value);
AnsiString GetStrProp(TObject* instance, std::string_view path);
bool SetStrProp(TObject* instance, std::string_view path, const AnsiString& value);
double GetFloatProp(TObject* instance, std::string_view path);
bool SetFloatProp(TObject* instance, std::string_view path, double value);
// The value's name ("alClient", "True"); "" for a missing property.
AnsiString GetEnumProp(TObject* instance, std::string_view path);
bool SetEnumProp(TObject* instance, std::string_view path, std::string_view name);
// "[fsBold,fsItalic]"; "" for a missing property.
AnsiString GetSetProp(TObject* instance, std::string_view path, bool brackets = true);
bool SetSetProp(TObject* instance, std::string_view path, std::string_view text);
TObject* GetObjectProp(TObject* instance, std::string_view path);
bool SetObjectProp(TObject* instance, std::string_view path, TObject* value);

// Event by name: the handler of a method property (empty when missing) and
// setting it (refused for a handler of another event type).
TMethod GetMethodProp(TObject* instance, std::string_view path);
bool SetMethodProp(TObject* instance, std::string_view path, const TMethod& value);
template <typename E>
E GetEventProp(TObject* instance, std::string_view path) {
  return GetMethodProp(instance, path).template As<E>();
}
template <typename E>
bool SetEventProp(TObject* instance, std::string_view path, const E& event) {
  TMethod method = TMethod::From(event);
  return SetMethodProp(instance, path, method);
}

// The value as a variant: integers and ordinals as integers (booleans as
// booleans), sets as their text, floats, texts; empty for class and method
// properties and for a missing property.
Variant GetPropValue(TObject* instance, std::string_view path);
// Sets from a variant, converting where the kind allows: numbers or numeric
// text or identifier names for integers; ordinals, booleans or value names
// for enumerations; set text or bits for sets; any scalar for texts.
// Answers false (and changes nothing) for a missing property, a read-only
// one, or a value that does not fit its kind.
bool SetPropValue(TObject* instance, std::string_view path, const Variant& value);
