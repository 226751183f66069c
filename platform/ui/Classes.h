// Components and string lists.
//
// A component has a name, an owner and the components it owns. The owner
// frees what it owns, last created first, when it is freed itself; a
// component that goes away tells its owner's other components and everyone
// that asked for a free notification, so that no one keeps a dangling
// reference. Components are freed with Free(): it runs BeforeDestruction
// (where forms run their destroy event) while the whole object is still
// valid, then deletes. Single-threaded, like everything visual.
#pragma once

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/sys/Exceptions.h"
#include "platform/ui/TypInfo.h"

// A component name that is not an identifier or is already used by another
// component of the same owner.
class EComponentError : public Exception {
 public:
  using Exception::Exception;
  ~EComponentError() override;
};

// An index outside a list.
class EListError : public Exception {
 public:
  using Exception::Exception;
  ~EListError() override;
};

enum class TComponentStateItem { csLoading, csReading, csWriting, csDestroying, csDesigning };
using TComponentState = TSet<TComponentStateItem>;

enum TOperation { opInsert, opRemove };

class TComponent : public TPersistent {
  VEL_PUBLISHED
 public:
  explicit TComponent(TComponent* owner);
  ~TComponent() override;

  // Runs BeforeDestruction, then deletes this. A second call while the first
  // is running does nothing.
  void Free();

  const AnsiString& Name() const { return FName; }
  // Raises EComponentError for a name that is not an identifier or that the
  // owner already has (ignoring case). An empty name is always allowed.
  void SetName(const AnsiString& name);
  int Tag() const { return FTag; }
  void SetTag(int tag) { FTag = tag; }

  TComponent* Owner() const { return FOwner; }
  int ComponentCount() const { return static_cast<int>(FComponents.size()); }
  // The owned components in creation order. Raises EListError out of range.
  TComponent* Components(int index) const;
  // Position in the owner's list; -1 without owner.
  int ComponentIndex() const;
  // The owned component of that name (ignoring case), or null.
  TComponent* FindComponent(std::string_view name) const;
  // Takes ownership of component (removing it from its previous owner).
  void InsertComponent(TComponent* component);
  // Gives up ownership without freeing it.
  void RemoveComponent(TComponent* component);
  // Frees the owned components, last first.
  void DestroyComponents();

  // Both are told (Notification with opRemove) when the other goes away.
  void FreeNotification(TComponent* other);
  void RemoveFreeNotification(TComponent* other);

  TComponentState ComponentState() const { return FState; }
  bool Loading() const { return FState.Contains(TComponentStateItem::csLoading); }
  bool Destroying() const { return FState.Contains(TComponentStateItem::csDestroying); }

  // Marks this component and what it owns as loading; EndLoading calls Loaded
  // on each, owned components first in creation order and this one last.
  void BeginLoading();
  void EndLoading();

 protected:
  // component was inserted into or is going away from this component's
  // world. The default forgets a removed component's notifications and passes
  // the news on to every owned component.
  virtual void Notification(TComponent* component, TOperation operation);
  // Loading has finished: references by name can be resolved now.
  virtual void Loaded();
  // The start of destruction, while everything is still valid. Overrides call
  // the inherited one first.
  virtual void BeforeDestruction();
  void MarkDestroying();

 private:
  void Remove(TComponent* component);
  void ValidateRename(const AnsiString& name) const;

  AnsiString FName;
  int FTag = 0;
  TComponent* FOwner = nullptr;
  std::vector<TComponent*> FComponents;
  std::vector<TComponent*> FFreeNotifies;
  TComponentState FState;
  bool FFreeing = false;
};

// A list of byte strings with an optional object per line, as captions,
// items and memo lines are. Changes are announced through OnChange and to the
// control that shows the list.
class TStrings : public TPersistent {
  VEL_PUBLISHED
 public:
  TStrings() = default;

  int Count() const { return static_cast<int>(FItems.size()); }
  // Raise EListError out of range.
  const AnsiString& Strings(int index) const;
  const AnsiString& operator[](int index) const { return Strings(index); }
  void Put(int index, const AnsiString& text);
  TObject* Objects(int index) const;
  void PutObject(int index, TObject* object);

  int Add(const AnsiString& text, TObject* object = nullptr);
  void Insert(int index, const AnsiString& text, TObject* object = nullptr);
  void Delete(int index);
  void Clear();
  void Exchange(int a, int b);
  // Position of the first line equal to text, ignoring ASCII case; -1 if none.
  int IndexOf(std::string_view text) const;

  // The lines joined with CR LF after each; setting splits at CR LF, LF or CR.
  AnsiString Text() const;
  void SetText(const AnsiString& text);
  // Lines in "name=value" form.
  AnsiString Names(int index) const;
  AnsiString Values(std::string_view name) const;
  void SetValue(std::string_view name, const AnsiString& value);
  int IndexOfName(std::string_view name) const;

  // Changes between BeginUpdate and the matching EndUpdate announce once.
  void BeginUpdate();
  void EndUpdate();
  void Assign(TPersistent* source) override;
  void Assign(const std::vector<AnsiString>& lines);

  TNotifyEvent OnChange;
  // The showing control's own hook; independent of OnChange.
  std::function<void()> FChangeHook;

 protected:
  void Changed();

 private:
  struct TItem {
    AnsiString Text;
    TObject* Object = nullptr;
  };
  void Check(int index) const;

  std::vector<TItem> FItems;
  int FUpdateCount = 0;
  bool FChangedWhileUpdating = false;
};

// The free-standing string list.
class TStringList : public TStrings {
  VEL_PUBLISHED
 public:
  // Orders the lines ignoring ASCII case (stable).
  void Sort();
};

class TCollection;

// One item of a collection (a status panel, a grid column).
class TCollectionItem : public TPersistent {
  VEL_PUBLISHED
 public:
  explicit TCollectionItem(TCollection* collection) : FCollection(collection) {}
  TCollection* Collection() const { return FCollection; }
  // Position in the collection.
  int Index() const;

 protected:
  // Tells the collection (and whoever shows it) that this item changed.
  void Changed();

 private:
  TCollection* FCollection;
};

// An ordered list of items of one class that its owner shows.
class TCollection : public TPersistent {
  VEL_PUBLISHED
 public:
  TCollection();
  ~TCollection() override;

  int Count() const { return static_cast<int>(FItems.size()); }
  // Raises EListError out of range.
  TCollectionItem* Items(int index) const;
  TCollectionItem* AddItem();
  void Delete(int index);
  void Clear();
  void BeginUpdate();
  void EndUpdate();

  // The owner's hook: an item changed (null: the list itself changed).
  std::function<void(TCollectionItem*)> FChangeHook;
  void Update(TCollectionItem* item);

 protected:
  virtual TCollectionItem* CreateItem() = 0;

 private:
  std::vector<std::unique_ptr<TCollectionItem>> FItems;
  int FUpdateCount = 0;
};

// A point and a rectangle in pixels (Right and Bottom exclusive).
struct TPoint {
  int X = 0;
  int Y = 0;
};
struct TRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
};
