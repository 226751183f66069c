/*
 * Implements access to published properties by name: case-insensitive comparison, conversion
 * between enumeration and set values and their names, identifier tables, and class tables searched
 * up their parent chain. Each by-name operation first resolves its path with FindPropInfo, which
 * returns the property and the object holding its last step. The typed accessor then checks the
 * property's kind and whether it has a setter before calling the stored std::function.
 * SetPropValue converts a Variant according to the property's kind, range-checks ordinals with
 * OrdinalFits, and turns an EVariantError into false. Resolvers for classes outside the persistent
 * hierarchy are kept in one function-local list that ClassInfoOf consults.
 */
#include "platform/ui/TypInfo.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "platform/sys/Exceptions.h"

namespace {

// Only ASCII letters are folded ('a' is 97, minus 32 gives 65, 'A'); bytes above 127 and all other
// characters compare unchanged.
char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// Strips only spaces and tabs, so a trailing CR or LF stays and makes a number or name fail to
// match.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Accepts an optional '+', then decimal or '$'-prefixed hexadecimal: "$FF" gives 255, "+12" gives
// 12, while "$" alone or "+" alone gives false.
bool ParseInt64(std::string_view text, int64_t& value) {
  text = Trim(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  int base = 10;
  // Hexadecimal as the resource files write colours: $00FF00.
  if (text.front() == '$') {
    text.remove_prefix(1);
    base = 16;
  }
  // The whole remaining text must be consumed, so "12px" is refused; a value outside the int64
  // range makes from_chars report an error, and the function answers false.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return ec == std::errc() && end == text.data() + text.size();
}

// Whether a variant is a plain scalar a property can take (no array, no
// object, not null or empty).
bool IsScalar(const Variant& value) {
  uint16_t type = value.Type();
  return !value.IsEmptyOrNull() && !value.IsArray() && type != varDispatch;
}

// Text is tried first as a number, then as a name in the identifier table. Booleans become 1 or 0.
// Any other scalar goes through double and must be a whole number: 3.0 gives 3, while 3.5, NaN or
// infinity are refused.
bool VariantToInt64(const Variant& value, const TIdentTable* idents, int64_t& out) {
  if (!IsScalar(value)) return false;
  if (value.IsString()) {
    AnsiString text = value.AsAnsiString();
    if (ParseInt64(text, out)) return true;
    int32_t ident = 0;
    if (idents && IdentToInt(*idents, Trim(text), ident)) {
      out = ident;
      return true;
    }
    return false;
  }
  if (value.Type() == varBoolean) {
    out = value.AsBoolean() ? 1 : 0;
    return true;
  }
  double d = value.AsDouble();
  // 9.2e18 lies just inside the int64 limit (about 9.22e18), so the cast below cannot overflow.
  if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 9.2e18) return false;
  out = static_cast<int64_t>(d);
  return true;
}

}  // namespace

bool SameText(std::string_view a, std::string_view b) { return CompareText(a, b) == 0; }

// Bytes are compared after folding and as unsigned values; when one string is a prefix of the
// other, the shorter sorts first, so "abc" against "ABCD" gives -1.
int CompareText(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    auto x = static_cast<unsigned char>(UpperAscii(a[i]));
    auto y = static_cast<unsigned char>(UpperAscii(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// GetPropValue and SetPropValue recognise boolean properties by the address of this object, so a
// Boolean property must point at BooleanInfo itself and not at a copy.
const TEnumInfo BooleanInfo{"Boolean", {"False", "True"}};

AnsiString GetEnumName(const TEnumInfo& info, int ordinal) {
  // A negative ordinal or one at or past the name count gives an empty text instead of failing.
  if (ordinal < 0 || ordinal >= static_cast<int>(info.Names.size())) return AnsiString();
  return info.Names[static_cast<size_t>(ordinal)];
}

// Leading and trailing blanks of the name are ignored; the first name that matches wins.
int GetEnumValue(const TEnumInfo& info, std::string_view name) {
  name = Trim(name);
  for (size_t i = 0; i < info.Names.size(); ++i) {
    if (SameText(info.Names[i], name)) return static_cast<int>(i);
  }
  return -1;
}

AnsiString SetToString(const TEnumInfo& info, uint32_t bits, bool brackets) {
  AnsiString text;
  // Only the first 32 names can be set elements; bits beyond the names or past bit 31 are dropped.
  // With names {a,b,c}, bits 5 (binary 101) give "[a,c]", and 0 gives "[]".
  for (size_t i = 0; i < info.Names.size() && i < 32; ++i) {
    if ((bits & (uint32_t{1} << i)) == 0) continue;
    if (!text.empty()) text += ',';
    text += info.Names[i];
  }
  return brackets ? "[" + text + "]" : text;
}

// "[]" and "" both give the empty set. An unbalanced "[" or any unknown or empty item (as in
// "a,,b") answers false and leaves bits untouched. A trailing comma is accepted, and a repeated
// name is simply OR-ed in again.
bool StringToSet(const TEnumInfo& info, std::string_view text, uint32_t& bits) {
  text = Trim(text);
  if (!text.empty() && text.front() == '[') {
    if (text.back() != ']') return false;
    text = text.substr(1, text.size() - 2);
  }
  uint32_t result = 0;
  while (!Trim(text).empty()) {
    size_t comma = text.find(',');
    std::string_view item = Trim(text.substr(0, comma));
    int ordinal = GetEnumValue(info, item);
    if (ordinal < 0 || ordinal >= 32) return false;
    result |= uint32_t{1} << ordinal;
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  bits = result;
  return true;
}

bool IdentToInt(const TIdentTable& table, std::string_view name, int32_t& value) {
  // A linear scan; the first entry whose name matches wins.
  for (const TIdentEntry& entry : table) {
    if (SameText(entry.Name, name)) {
      value = entry.Value;
      return true;
    }
  }
  return false;
}

bool IntToIdent(const TIdentTable& table, int32_t value, AnsiString& name) {
  // When several names share a value, the first one in the table is returned.
  for (const TIdentEntry& entry : table) {
    if (entry.Value == value) {
      name = entry.Name;
      return true;
    }
  }
  return false;
}

// ---- TClassInfo ----------------------------------------------------------

const TPropInfo* TClassInfo::FindProp(std::string_view name) const {
  // The search starts at this class, so a redeclaration in a subclass hides the ancestor's entry
  // of the same name.
  for (const TClassInfo* info = this; info; info = info->FParent) {
    for (const TPropInfo& prop : info->FProps) {
      if (SameText(prop.Name, name)) return &prop;
    }
  }
  return nullptr;
}

// The chain is collected leaf-first, then walked root-first, so ancestors' properties come first.
// A redeclared name replaces the earlier entry in place: it keeps the ancestor's position but
// points at the subclass's TPropInfo.
std::vector<const TPropInfo*> TClassInfo::Properties() const {
  std::vector<const TClassInfo*> chain;
  for (const TClassInfo* info = this; info; info = info->FParent) chain.push_back(info);
  std::vector<const TPropInfo*> result;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    for (const TPropInfo& prop : (*it)->FProps) {
      bool replaced = false;
      for (const TPropInfo*& existing : result) {
        if (SameText(existing->Name, prop.Name)) {
          existing = &prop;
          replaced = true;
        }
      }
      if (!replaced) result.push_back(&prop);
    }
  }
  return result;
}

bool TClassInfo::InheritsFrom(std::string_view className) const {
  for (const TClassInfo* info = this; info; info = info->FParent) {
    if (SameText(info->FName, className)) return true;
  }
  return false;
}

const TClassInfo& TPersistent::StaticClassInfo() {
  static const TClassInfo info("TPersistent", nullptr);
  return info;
}

void TPersistent::Assign(TPersistent* source) {
  // Always raises; a null source is reported as "nil". Subclasses that can copy state override
  // this method.
  AnsiString from = source ? source->ClassInfo().Name() : "nil";
  throw EConvertError("Cannot assign a " + from + " to a " + ClassInfo().Name());
}

// ---- Property by name ------------------------------------------------------

namespace {

std::vector<TClassInfoResolver>& Resolvers() {
  // A function-local static, so registration from another file's static initialiser still finds
  // the list constructed.
  static std::vector<TClassInfoResolver> resolvers;
  return resolvers;
}

}  // namespace

void RegisterClassInfoResolver(TClassInfoResolver resolver) {
  auto& resolvers = Resolvers();
  // Duplicates are recognised by function pointer, so the same resolver is stored once.
  if (std::find(resolvers.begin(), resolvers.end(), resolver) == resolvers.end()) resolvers.push_back(resolver);
}

const TClassInfo* ClassInfoOf(TObject* instance) {
  if (!instance) return nullptr;
  // A persistent object's own table is preferred; resolvers are asked in registration order, and
  // the first non-null answer is used.
  if (auto* persistent = dynamic_cast<TPersistent*>(instance)) return &persistent->ClassInfo();
  for (TClassInfoResolver resolver : Resolvers()) {
    if (const TClassInfo* info = resolver(instance)) return info;
  }
  return nullptr;
}

// Each dotted segment is looked up on the current object; every segment before the last must be a
// class-typed property, whose value becomes the next object. For "Font.Charset", "Font" is found
// on the control, "Charset" on the font, and holder receives the font.
const TPropInfo* FindPropInfo(TObject* instance, std::string_view path, TObject** holder) {
  TObject* current = instance;
  while (current) {
    const TClassInfo* info = ClassInfoOf(current);
    if (!info) return nullptr;
    size_t dot = path.find('.');
    const TPropInfo* prop = info->FindProp(path.substr(0, dot));
    if (!prop) return nullptr;
    if (dot == std::string_view::npos) {
      if (holder) *holder = current;
      return prop;
    }
    if (prop->Kind != tkClass) return nullptr;
    current = prop->GetObj(current);
    path.remove_prefix(dot + 1);
  }
  // Reached when instance is null or an intermediate object property returns null.
  return nullptr;
}

bool IsPublishedProp(TObject* instance, std::string_view path) {
  return FindPropInfo(instance, path) != nullptr;
}

TTypeKind PropType(TObject* instance, std::string_view path) {
  const TPropInfo* prop = FindPropInfo(instance, path);
  return prop ? prop->Kind : tkUnknown;
}

bool PropIsType(TObject* instance, std::string_view path, TTypeKind kind) {
  return PropType(instance, path) == kind;
}

namespace {

// These four kinds share GetOrd and SetOrd; a set is carried as its 32-bit mask.
bool IsOrdinalKind(TTypeKind kind) {
  return kind == tkInteger || kind == tkChar || kind == tkEnumeration || kind == tkSet;
}

// Range check of an ordinal for its property; integers take the 32-bit range.
bool OrdinalFits(const TPropInfo& prop, int64_t value) {
  switch (prop.Kind) {
    case tkInteger:
      return value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max();
    case tkChar: return value >= 0 && value <= 255;
    // An enumeration ordinal must lie in 0..n-1, where n is its name count.
    case tkEnumeration: return value >= 0 && value < static_cast<int64_t>(prop.Enum->Names.size());
    case tkSet: {
      size_t n = prop.Enum->Names.size();
      // The mask has the low n bits set; with three names it is 0b111, so 8 is refused. With 32 or
      // more names all 32 bits are allowed, which also keeps the shift below 32.
      uint64_t allowed = n >= 32 ? 0xFFFFFFFFu : ((uint64_t{1} << n) - 1);
      return value >= 0 && (static_cast<uint64_t>(value) & ~allowed) == 0;
    }
    default: return false;
  }
}

// The property at path when it is of kind (holder receives its object).
const TPropInfo* FindOfKind(TObject* instance, std::string_view path, TTypeKind kind, TObject*& holder) {
  const TPropInfo* prop = FindPropInfo(instance, path, &holder);
  return prop && prop->Kind == kind ? prop : nullptr;
}

}  // namespace

int64_t GetOrdProp(TObject* instance, std::string_view path) {
  TObject* holder = nullptr;
  const TPropInfo* prop = FindPropInfo(instance, path, &holder);
  // Answers 0 both for a missing property and for a non-ordinal one, so 0 cannot tell those apart
  // from a real zero.
  return prop && IsOrdinalKind(prop->Kind) ? prop->GetOrd(holder) : 0;
}

bool SetOrdProp(TObject* instance, std::string_view path, int64_t value) {
  TObject* holder = nullptr;
  const TPropInfo* prop = FindPropInfo(instance, path, &holder);
  // Unlike the typed setters below, this accepts any of the four ordinal kinds, but only values
  // inside that kind's range.
  if (!prop || !IsOrdinalKind(prop->Kind) || !prop->SetOrd || !OrdinalFits(*prop, value)) return false;
  prop->SetOrd(holder, value);
  return true;
}

AnsiString GetStrProp(TObject* instance, std::string_view path) {
  TObject* holder = nullptr;
  const TPropInfo* prop = FindOfKind(instance, path, tkString, holder);
  return prop ? prop->GetStr(holder) : AnsiString();
}

bool SetStrProp(TObject* instance, std::string_view path, const AnsiString& value) {
  TObject* holder = nullptr;
  const TPropInfo* prop = FindOfKind(instance, path, tkString, holder);
  if (!prop || !prop->SetStr) return false;
  prop->SetStr(holder, value);
  return true;
}

double GetFloatProp(TObject* instance, std::string_view path) {
  TObject* holder = nullptr;
  const TPropInfo* prop = FindOfKind(instance, path, tkFloat, holder);
  return prop ? prop->GetFloat(holder) : 0.0;
}

bool SetFloatProp(TObject* instance, std::string_view path, double value) {
  TObject* holder = nullptr;
  const TPropInfo* prop = FindOfKind(instance, path, tkFloat, holder);
  // NaN and infinities are refused before reaching the setter.
  if (!prop || !prop->SetFloat || !std::isfinite(value)) return false;
  prop->SetFloat(holder, value);
  return true;
}

AnsiString GetEnumProp(TObject* instance, std::string_view path) {
  TObject* holder = nullptr;
  const TPropInfo* prop = FindOfKind(instance, path, tkEnumeration, holder);
  if (!prop) return AnsiString();
  // A getter returning an ordinal outside the names yields "" through GetEnumName.
  return GetEnumName(*prop->Enum, static_cast<int>(prop->GetOrd(holder)));
}

bool SetEnumProp(TObject* instance, std::string_view path, std::string_view name) {
  TObject* holder = nullptr;
  const TPropInfo* prop = FindOfKind(instance, path, tkEnumeration, holder);
  if (!prop || !prop->SetOrd) return false;
  int ordinal = GetEnumValue(*prop->Enum, name);
  if (ordinal < 0) return false;
  prop->SetOrd(holder, ordinal);
  return true;
}

AnsiString GetSetProp(TObject* instance, std::string_view path, bool brackets) {
  TObject* holder = nullptr;
  const TPropInfo* prop = FindOfKind(instance, path, tkSet, holder);
  if (!prop) return AnsiString();
  return SetToString(*prop->Enum, static_cast<uint32_t>(prop->GetOrd(holder)), brackets);
}

bool SetSetProp(TObject* instance, std::string_view path, std::string_view text) {
  TObject* holder = nullptr;
  const TPropInfo* prop = FindOfKind(instance, path, tkSet, holder);
  uint32_t bits = 0;
  if (!prop || !prop->SetOrd || !StringToSet(*prop->Enum, text, bits)) return false;
  prop->SetOrd(holder, bits);
  return true;
}

TObject* GetObjectProp(TObject* instance, std::string_view path) {
  TObject* holder = nullptr;
  const TPropInfo* prop = FindOfKind(instance, path, tkClass, holder);
  return prop ? prop->GetObj(holder) : nullptr;
}

bool SetObjectProp(TObject* instance, std::string_view path, TObject* value) {
  TObject* holder = nullptr;
  const TPropInfo* prop = FindOfKind(instance, path, tkClass, holder);
  if (!prop || !prop->SetObj) return false;
  // The result comes from the stored setter, which answers false for an object of a class the
  // property does not take.
  return prop->SetObj(holder, value);
}

TMethod GetMethodProp(TObject* instance, std::string_view path) {
  TObject* holder = nullptr;
  const TPropInfo* prop = FindOfKind(instance, path, tkMethod, holder);
  return prop ? prop->GetMethod(holder) : TMethod();
}

bool SetMethodProp(TObject* instance, std::string_view path, const TMethod& value) {
  TObject* holder = nullptr;
  const TPropInfo* prop = FindOfKind(instance, path, tkMethod, holder);
  if (!prop) return false;
  // An unassigned handler clears any event; an assigned one must be of the
  // event's own type.
  if (value.Assigned() && (!value.Type || *value.Type != *prop->EventType)) return false;
  // The stored type is overwritten with the property's own event type, so an unassigned handler of
  // any type clears the event through As<E>.
  TMethod typed = value;
  typed.Type = prop->EventType;
  prop->SetMethod(holder, typed);
  return true;
}

Variant GetPropValue(TObject* instance, std::string_view path) {
  TObject* holder = nullptr;
  const TPropInfo* prop = FindPropInfo(instance, path, &holder);
  if (!prop) return Variant();
  switch (prop->Kind) {
    // Integer properties are range-checked to 32 bits when set, so the int32 cast matches what
    // setters accept; a char comes back as a one-byte text.
    case tkInteger: return Variant(static_cast<int32_t>(prop->GetOrd(holder)));
    case tkChar: return Variant(AnsiString(1, static_cast<char>(prop->GetOrd(holder))));
    case tkEnumeration:
      if (prop->Enum == &BooleanInfo) return Variant(prop->GetOrd(holder) != 0);
      return Variant(static_cast<int32_t>(prop->GetOrd(holder)));
    case tkSet: return Variant(SetToString(*prop->Enum, static_cast<uint32_t>(prop->GetOrd(holder))));
    case tkFloat: return Variant(prop->GetFloat(holder));
    case tkString: return Variant(prop->GetStr(holder));
    default: return Variant();
  }
}

bool SetPropValue(TObject* instance, std::string_view path, const Variant& value) {
  TObject* holder = nullptr;
  const TPropInfo* prop = FindPropInfo(instance, path, &holder);
  if (!prop || !prop->Writable()) return false;
  // Only EVariantError is turned into false; any other exception raised by a setter reaches the
  // caller.
  try {
    switch (prop->Kind) {
      case tkInteger: {
        int64_t v = 0;
        // Besides numbers, integer properties accept the names in their identifier table, if they
        // have one.
        if (!VariantToInt64(value, prop->Idents, v) || !OrdinalFits(*prop, v)) return false;
        prop->SetOrd(holder, v);
        return true;
      }
      case tkChar: {
        if (!IsScalar(value)) return false;
        int64_t v = 0;
        if (value.IsString()) {
          AnsiString text = value.AsAnsiString();
          // Text must be exactly one byte, so "" and "AB" are refused; a number is taken as the
          // code, so 65 sets 'A'.
          if (text.size() != 1) return false;
          v = static_cast<unsigned char>(text[0]);
        } else if (!VariantToInt64(value, nullptr, v)) {
          return false;
        }
        if (!OrdinalFits(*prop, v)) return false;
        prop->SetOrd(holder, v);
        return true;
      }
      case tkEnumeration: {
        if (!IsScalar(value)) return false;
        int64_t v = -1;
        if (value.IsString()) {
          AnsiString text = value.AsAnsiString();
          // A value name is tried first and numeric text second; the range check below still
          // refuses an ordinal past the last name.
          v = GetEnumValue(*prop->Enum, text);
          if (v < 0 && !ParseInt64(text, v)) return false;
        } else if (!VariantToInt64(value, nullptr, v)) {
          return false;
        }
        // An automation true is -1; for a boolean any non-zero is true.
        if (prop->Enum == &BooleanInfo && v != 0) v = 1;
        if (!OrdinalFits(*prop, v)) return false;
        prop->SetOrd(holder, v);
        return true;
      }
      case tkSet: {
        if (!IsScalar(value)) return false;
        uint32_t bits = 0;
        if (value.IsString()) {
          // Text is read as element names only, so numeric text such as "5" is refused unless it
          // is a name; numbers are taken as bits and checked against the element count.
          if (!StringToSet(*prop->Enum, value.AsAnsiString(), bits)) return false;
        } else {
          int64_t v = 0;
          if (!VariantToInt64(value, nullptr, v) || !OrdinalFits(*prop, v)) return false;
          bits = static_cast<uint32_t>(v);
        }
        prop->SetOrd(holder, bits);
        return true;
      }
      case tkFloat: {
        if (!IsScalar(value)) return false;
        double d = value.AsDouble();
        if (!std::isfinite(d)) return false;
        prop->SetFloat(holder, d);
        return true;
      }
      case tkString:
        // Only arrays and objects are refused here; empty and null variants are not rejected and
        // are handed to VarToStr.
        if (value.IsArray() || value.Type() == varDispatch) return false;
        prop->SetStr(holder, VarToStr(value));
        return true;
      default:
        return false;
    }
  } catch (const EVariantError&) {
    // A text that is no number for a float property: refused like any other
    // value of the wrong kind.
    return false;
  }
}
