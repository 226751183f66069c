/*
 * Keeps the component tree, string lists and collections. A component is owned by at most one
 * owner, which frees its children newest first when it goes; free-notification links are two-way,
 * so whichever side is destroyed tells the other with opRemove. Free marks the whole subtree as
 * destroying before the destructor notifies anyone. Loading state spreads down the tree with
 * BeginLoading, and EndLoading finishes children before their owner. TStrings and TCollection
 * batch change notices between BeginUpdate and EndUpdate.
 */
#include "platform/ui/Classes.h"

#include <algorithm>

EComponentError::~EComponentError() = default;
EListError::~EListError() = default;

namespace {

// ASCII letters or underscore first, then digits too: "Edit1" passes, while "1Edit", "My Edit" and
// the empty name fail.
bool IsIdentifier(const AnsiString& name) {
  auto alpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (name.empty() || !alpha(name[0])) return false;
  return std::all_of(name.begin() + 1, name.end(),
                     [&](char c) { return alpha(c) || (c >= '0' && c <= '9'); });
}

template <typename T>
void EraseOne(std::vector<T*>& list, T* item) {
  // Only the first occurrence is removed; a missing item is ignored.
  auto it = std::find(list.begin(), list.end(), item);
  if (it != list.end()) list.erase(it);
}

}  // namespace

// ---- TComponent ------------------------------------------------------------

const TClassInfo& TComponent::StaticClassInfo() {
  static const TClassInfo info = TPublish<TComponent>("TComponent", &TPersistent::StaticClassInfo())
      .Text("Name", &TComponent::Name, &TComponent::SetName)
      .Integer("Tag", &TComponent::Tag, &TComponent::SetTag);
  return info;
}

TComponent::TComponent(TComponent* owner) {
  if (owner) {
    // Components created while their owner loads take part in its loading.
    if (owner->Loading()) FState.Include(TComponentStateItem::csLoading);
    owner->InsertComponent(this);
  }
}

TComponent::~TComponent() {
  // The whole subtree is marked first, so every handler below already sees Destroying.
  MarkDestroying();
  // Tell everyone that holds a reference, most recent first.
  while (!FFreeNotifies.empty()) {
    // Each link is dropped on both sides before the other component is told, so each is told once
    // and its handler finds nothing left to remove.
    TComponent* other = FFreeNotifies.back();
    FFreeNotifies.pop_back();
    EraseOne(other->FFreeNotifies, this);
    other->Notification(this, opRemove);
  }
  // Owned components are freed before this one leaves its owner.
  DestroyComponents();
  // Leaving the owner sends opRemove to it and its other children.
  if (FOwner) FOwner->RemoveComponent(this);
}

void TComponent::Free() {
  // A Free reached again while the component is being torn down does nothing.
  if (FFreeing) return;
  FFreeing = true;
  BeforeDestruction();
  delete this;
}

void TComponent::BeforeDestruction() { MarkDestroying(); }

// Stops at components already marked, so each subtree is walked once.
void TComponent::MarkDestroying() {
  if (Destroying()) return;
  FState.Include(TComponentStateItem::csDestroying);
  for (TComponent* component : FComponents) component->MarkDestroying();
}

void TComponent::ValidateRename(const AnsiString& name) const {
  // Empty names are always accepted and never clash.
  if (name.empty()) return;
  if (!IsIdentifier(name)) throw EComponentError("Component name \"" + name + "\" is not a valid identifier");
  if (!FOwner) return;
  // Names compare case-insensitively; renaming "button1" to "Button1" passes because the match is
  // the component itself.
  TComponent* existing = FOwner->FindComponent(name);
  if (existing && existing != this) throw EComponentError("A component named " + name + " already exists");
}

void TComponent::SetName(const AnsiString& name) {
  if (name == FName) return;
  ValidateRename(name);
  FName = name;
}

TComponent* TComponent::Components(int index) const {
  if (index < 0 || index >= ComponentCount()) throw EListError("Component index out of bounds (" + std::to_string(index) + ")");
  return FComponents[static_cast<size_t>(index)];
}

int TComponent::ComponentIndex() const {
  // -1 for a component without owner.
  if (!FOwner) return -1;
  auto it = std::find(FOwner->FComponents.begin(), FOwner->FComponents.end(), this);
  return static_cast<int>(it - FOwner->FComponents.begin());
}

TComponent* TComponent::FindComponent(std::string_view name) const {
  // An empty name never matches, so unnamed components are never found by name.
  if (name.empty()) return nullptr;
  for (TComponent* component : FComponents) {
    if (SameText(component->FName, name)) return component;
  }
  return nullptr;
}

void TComponent::InsertComponent(TComponent* component) {
  // A null component, or one already owned here, is ignored.
  if (!component || component->FOwner == this) return;
  if (!component->FName.empty()) {
    TComponent* existing = FindComponent(component->FName);
    // A name clash throws before anything changes.
    if (existing) throw EComponentError("A component named " + component->FName + " already exists");
  }
  // A component moving from another owner first leaves it, which sends opRemove there.
  if (component->FOwner) component->FOwner->RemoveComponent(component);
  FComponents.push_back(component);
  component->FOwner = this;
  // Sent after the component is listed and its owner set.
  Notification(component, opInsert);
}

void TComponent::RemoveComponent(TComponent* component) {
  if (!component || component->FOwner != this) return;
  // The owner and its children hear opRemove while the component is still listed; Notification
  // also drops any free-notification link to it.
  Notification(component, opRemove);
  Remove(component);
}

void TComponent::Remove(TComponent* component) {
  // No notification here, unlike RemoveComponent.
  EraseOne(FComponents, component);
  component->FOwner = nullptr;
}

void TComponent::DestroyComponents() {
  while (!FComponents.empty()) {
    TComponent* component = FComponents.back();
    // Removed first, so the child's destructor finds no owner and sends no opRemove back here.
    Remove(component);
    component->Free();
  }
}

// Links both ways without duplicates, so whichever of the two is destroyed first tells the other.
void TComponent::FreeNotification(TComponent* other) {
  if (!other || other == this) return;
  if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), other) == FFreeNotifies.end()) {
    FFreeNotifies.push_back(other);
  }
  if (std::find(other->FFreeNotifies.begin(), other->FFreeNotifies.end(), this) == other->FFreeNotifies.end()) {
    other->FFreeNotifies.push_back(this);
  }
}

void TComponent::RemoveFreeNotification(TComponent* other) {
  if (!other) return;
  EraseOne(FFreeNotifies, other);
  EraseOne(other->FFreeNotifies, this);
}

void TComponent::Notification(TComponent* component, TOperation operation) {
  // A component going away no longer needs a free-notification link.
  if (operation == opRemove) RemoveFreeNotification(component);
  // A copy: a handler may free or create components while we walk.
  std::vector<TComponent*> owned = FComponents;
  for (TComponent* child : owned) {
    // Children freed or removed by an earlier handler during the walk are skipped, as is the
    // component itself.
    if (child != component && std::find(FComponents.begin(), FComponents.end(), child) != FComponents.end()) {
      child->Notification(component, operation);
    }
  }
}

void TComponent::BeginLoading() {
  FState.Include(TComponentStateItem::csLoading);
  // The whole subtree enters loading.
  for (TComponent* component : FComponents) component->BeginLoading();
}

void TComponent::EndLoading() {
  // A copy, because Loaded may change the list; children still loading finish before this
  // component's Loaded.
  std::vector<TComponent*> owned = FComponents;
  for (TComponent* component : owned) {
    if (component->Loading()) component->EndLoading();
  }
  Loaded();
}

void TComponent::Loaded() { FState.Exclude(TComponentStateItem::csLoading); }

// ---- TStrings --------------------------------------------------------------

const TClassInfo& TStrings::StaticClassInfo() {
  static const TClassInfo info = TPublish<TStrings>("TStrings", &TPersistent::StaticClassInfo());
  return info;
}

const TClassInfo& TStringList::StaticClassInfo() {
  static const TClassInfo info = TPublish<TStringList>("TStringList", &TStrings::StaticClassInfo());
  return info;
}

void TStrings::Check(int index) const {
  // Valid indexes run from 0 to Count - 1.
  if (index < 0 || index >= Count()) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
}

const AnsiString& TStrings::Strings(int index) const {
  Check(index);
  return FItems[static_cast<size_t>(index)].Text;
}

void TStrings::Put(int index, const AnsiString& text) {
  Check(index);
  FItems[static_cast<size_t>(index)].Text = text;
  // Changing text notifies; changing only the object (PutObject) does not.
  Changed();
}

TObject* TStrings::Objects(int index) const {
  Check(index);
  return FItems[static_cast<size_t>(index)].Object;
}

void TStrings::PutObject(int index, TObject* object) {
  Check(index);
  FItems[static_cast<size_t>(index)].Object = object;
}

int TStrings::Add(const AnsiString& text, TObject* object) {
  FItems.push_back({text, object});
  Changed();
  // The new line's index.
  return Count() - 1;
}

void TStrings::Insert(int index, const AnsiString& text, TObject* object) {
  // Count is allowed here, so Insert can append.
  if (index < 0 || index > Count()) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  FItems.insert(FItems.begin() + index, TItem{text, object});
  Changed();
}

void TStrings::Delete(int index) {
  Check(index);
  FItems.erase(FItems.begin() + index);
  Changed();
}

void TStrings::Clear() {
  // Clearing an empty list sends no change.
  if (FItems.empty()) return;
  FItems.clear();
  Changed();
}

void TStrings::Exchange(int a, int b) {
  Check(a);
  Check(b);
  std::swap(FItems[static_cast<size_t>(a)], FItems[static_cast<size_t>(b)]);
  Changed();
}

int TStrings::IndexOf(std::string_view text) const {
  for (size_t i = 0; i < FItems.size(); ++i) {
    if (SameText(FItems[i].Text, text)) return static_cast<int>(i);
  }
  return -1;
}

AnsiString TStrings::Text() const {
  AnsiString text;
  for (const TItem& item : FItems) {
    text += item.Text;
    // Every line, the last included, ends in CR LF: ["a","b"] gives "a\r\nb\r\n", and an empty
    // list gives "".
    text += "\r\n";
  }
  return text;
}

void TStrings::SetText(const AnsiString& text) {
  // One change notice for the whole text, sent by EndUpdate.
  BeginUpdate();
  FItems.clear();
  size_t start = 0;
  while (start < text.size()) {
    // CR, LF and CR LF each end a line: "a\r\nb\nc" gives a, b, c; "a\n\nb" gives a, "", b; a
    // final terminator adds no empty line, so "a\r\n" gives just a.
    size_t end = text.find_first_of("\r\n", start);
    if (end == AnsiString::npos) {
      FItems.push_back({text.substr(start), nullptr});
      break;
    }
    FItems.push_back({text.substr(start, end - start), nullptr});
    start = end + 1;
    if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
  }
  Changed();
  EndUpdate();
}

AnsiString TStrings::Names(int index) const {
  const AnsiString& line = Strings(index);
  size_t eq = line.find('=');
  // The part before the first '='; empty when the line has none.
  return eq == AnsiString::npos ? AnsiString() : line.substr(0, eq);
}

int TStrings::IndexOfName(std::string_view name) const {
  for (size_t i = 0; i < FItems.size(); ++i) {
    const AnsiString& line = FItems[i].Text;
    size_t eq = line.find('=');
    // The first line whose name matches, case-insensitively.
    if (eq != AnsiString::npos && SameText(std::string_view(line).substr(0, eq), name)) return static_cast<int>(i);
  }
  return -1;
}

AnsiString TStrings::Values(std::string_view name) const {
  int index = IndexOfName(name);
  if (index < 0) return AnsiString();
  const AnsiString& line = FItems[static_cast<size_t>(index)].Text;
  // Everything after the first '=', so values may hold '=': "Key=a=b" gives "a=b".
  return line.substr(line.find('=') + 1);
}

void TStrings::SetValue(std::string_view name, const AnsiString& value) {
  int index = IndexOfName(name);
  // An empty value removes the line rather than storing "name=".
  if (value.empty()) {
    if (index >= 0) Delete(index);
    return;
  }
  // The line is rebuilt with the name as given, so an existing line takes on its case.
  AnsiString line = AnsiString(name) + "=" + value;
  if (index < 0) {
    Add(line);
  } else {
    Put(index, line);
  }
}

void TStrings::BeginUpdate() { ++FUpdateCount; }

void TStrings::EndUpdate() {
  // Only the outermost EndUpdate notifies, and only when something changed in between; an
  // EndUpdate without a BeginUpdate is ignored.
  if (FUpdateCount > 0 && --FUpdateCount == 0 && FChangedWhileUpdating) {
    FChangedWhileUpdating = false;
    Changed();
  }
}

void TStrings::Changed() {
  if (FUpdateCount > 0) {
    FChangedWhileUpdating = true;
    return;
  }
  // The internal hook runs before OnChange.
  if (FChangeHook) FChangeHook();
  if (OnChange) OnChange(this);
}

void TStrings::Assign(TPersistent* source) {
  auto* other = dynamic_cast<TStrings*>(source);
  if (!other) {
    // Sources that are not string lists go to TPersistent::Assign.
    TPersistent::Assign(source);
    return;
  }
  if (other == this) return;
  BeginUpdate();
  // Objects come along as the same pointers as in the source.
  FItems = other->FItems;
  Changed();
  EndUpdate();
}

void TStrings::Assign(const std::vector<AnsiString>& lines) {
  BeginUpdate();
  FItems.clear();
  for (const AnsiString& line : lines) FItems.push_back({line, nullptr});
  Changed();
  EndUpdate();
}

void TStringList::Sort() {
  std::vector<std::pair<AnsiString, TObject*>> items;
  // Texts and objects are sorted as pairs; the stable case-insensitive sort keeps equal texts in
  // their old order.
  for (int i = 0; i < Count(); ++i) items.emplace_back(Strings(i), Objects(i));
  std::stable_sort(items.begin(), items.end(),
                   [](const auto& a, const auto& b) { return CompareText(a.first, b.first) < 0; });
  // Clearing and refilling inside one batch sends a single change notice.
  BeginUpdate();
  Clear();
  for (auto& [text, object] : items) Add(text, object);
  EndUpdate();
}

// ---- TCollection -------------------------------------------------------------

const TClassInfo& TCollectionItem::StaticClassInfo() {
  static const TClassInfo info = TPublish<TCollectionItem>("TCollectionItem", &TPersistent::StaticClassInfo());
  return info;
}

const TClassInfo& TCollection::StaticClassInfo() {
  static const TClassInfo info = TPublish<TCollection>("TCollection", &TPersistent::StaticClassInfo())
      .Integer("Count", &TCollection::Count, nullptr);
  return info;
}

int TCollectionItem::Index() const {
  // A linear search; -1 when the item is not listed.
  for (int i = 0; i < FCollection->Count(); ++i) {
    if (FCollection->Items(i) == this) return i;
  }
  return -1;
}

void TCollectionItem::Changed() {
  // An item outside any collection changes nothing.
  if (FCollection) FCollection->Update(this);
}

TCollection::TCollection() = default;
TCollection::~TCollection() = default;

TCollectionItem* TCollection::Items(int index) const {
  if (index < 0 || index >= Count()) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  return FItems[static_cast<size_t>(index)].get();
}

TCollectionItem* TCollection::AddItem() {
  // The item comes from CreateItem and is held by the list; Delete and Clear erase it.
  FItems.emplace_back(CreateItem());
  Update(nullptr);
  return FItems.back().get();
}

void TCollection::Delete(int index) {
  // Called only to throw EListError for a bad index.
  Items(index);
  FItems.erase(FItems.begin() + index);
  Update(nullptr);
}

void TCollection::Clear() {
  if (FItems.empty()) return;
  FItems.clear();
  Update(nullptr);
}

void TCollection::BeginUpdate() { ++FUpdateCount; }

void TCollection::EndUpdate() {
  // Unlike TStrings, the outermost EndUpdate always sends an update, even when nothing changed.
  if (FUpdateCount > 0 && --FUpdateCount == 0) Update(nullptr);
}

void TCollection::Update(TCollectionItem* item) {
  // Inside a batch, item updates are dropped; EndUpdate sends one update with nullptr, which
  // stands for the whole collection.
  if (FUpdateCount == 0 && FChangeHook) FChangeHook(item);
}
