// Main and popup menus and their items.
//
// Items form a tree under the menu's root item. Captions are bytes shown
// through the code page of the screen's menu font; "&" marks the accelerator
// and "-" makes a separator. A shortcut runs its item when the item is
// enabled and visible (see TMenu::IsShortCut); a disabled or hidden item lets
// the key pass on. An item with sub-items runs its OnClick when it opens.
#pragma once

#include <string_view>
#include <vector>

#include "platform/ui/Controls.h"

class QAction;
class QMenu;
class QMenuBar;
class TMenu;
class TImageList;

using TShortCut = uint16_t;
constexpr TShortCut scShift = 0x2000, scCtrl = 0x4000, scAlt = 0x8000, scNone = 0;

// Key code plus 0x2000 for Shift, 0x4000 for Ctrl, 0x8000 for Alt.
TShortCut ShortCut(Word key, TShiftState shift);
void ShortCutToKey(TShortCut shortCut, Word& key, TShiftState& shift);
// "Ctrl+S", "Shift+Ctrl+F1", "F5"; "" for none.
AnsiString ShortCutToText(TShortCut shortCut);
// The inverse of ShortCutToText (ignoring case); scNone when not a shortcut.
TShortCut TextToShortCut(std::string_view text);
// A caption without its accelerator marks ("&&" stays one "&").
AnsiString StripHotkey(std::string_view caption);

class TMenuItem : public TComponent {
  VEL_PUBLISHED
 public:
  explicit TMenuItem(TComponent* owner);
  // Frees the sub-items as well.
  ~TMenuItem() override;

  const AnsiString& Caption() const { return FCaption; }
  void SetCaption(const AnsiString& caption);
  TShortCut ShortCut() const { return FShortCut; }
  void SetShortCut(TShortCut shortCut);
  bool Checked() const { return FChecked; }
  // Checking a radio item unchecks the radio items of its group.
  void SetChecked(bool checked);
  bool RadioItem() const { return FRadioItem; }
  void SetRadioItem(bool value);
  bool AutoCheck() const { return FAutoCheck; }
  void SetAutoCheck(bool value) { FAutoCheck = value; }
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool enabled);
  bool Visible() const { return FVisible; }
  void SetVisible(bool visible);
  int GroupIndex() const { return FGroupIndex; }
  void SetGroupIndex(int index) { FGroupIndex = index; }
  const AnsiString& Hint() const { return FHint; }
  void SetHint(const AnsiString& hint) { FHint = hint; }
  int ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int index);
  bool IsLine() const { return FCaption == "-"; }

  int Count() const { return static_cast<int>(FItems.size()); }
  // Raises EListError out of range.
  TMenuItem* Items(int index) const;
  TMenuItem* operator[](int index) const { return Items(index); }
  TMenuItem* Parent() const { return FParent; }
  int MenuIndex() const;
  int IndexOf(const TMenuItem* item) const;
  // Takes item into this item's list (removing it from any other).
  void Add(TMenuItem* item);
  void Insert(int index, TMenuItem* item);
  // Takes the item out of the list without freeing it.
  void Remove(TMenuItem* item);
  void Delete(int index);
  // Frees every sub-item.
  void Clear();
  // The sub-item whose caption without "&" is caption (ignoring case).
  TMenuItem* Find(std::string_view caption) const;
  TMenu* GetParentMenu() const;

  // Runs OnClick as choosing the item does (toggling Checked first when
  // AutoCheck is set).
  virtual void Click();

  TNotifyEvent OnClick;

  // For the visual layer.
  QAction* Action() const { return FAction; }
  QMenu* SubMenu() const { return FSubMenu; }
  void RefreshTree();

 private:
  friend class TMenu;
  friend class TPopupMenu;
  void ApplyAction();
  void RebuildSubMenu();
  void ChildrenChanged();

  AnsiString FCaption;
  TShortCut FShortCut = scNone;
  bool FChecked = false;
  bool FRadioItem = false;
  bool FAutoCheck = false;
  bool FEnabled = true;
  bool FVisible = true;
  int FGroupIndex = 0;
  int FImageIndex = -1;
  AnsiString FHint;
  TMenuItem* FParent = nullptr;
  TMenu* FMenu = nullptr;  // set on a menu's root item
  std::vector<TMenuItem*> FItems;
  QAction* FAction = nullptr;
  QMenu* FSubMenu = nullptr;
};

class TMenu : public TComponent {
  VEL_PUBLISHED
 public:
  explicit TMenu(TComponent* owner);
  ~TMenu() override;

  // The root item; the menu's entries are its sub-items.
  TMenuItem* Items() const { return FItems; }
  bool OwnerDraw() const { return FOwnerDraw; }
  void SetOwnerDraw(bool value) { FOwnerDraw = value; }
  TImageList* Images() const { return FImages; }
  void SetImages(TImageList* images);

  // The first item (depth first) with that shortcut, or null.
  TMenuItem* FindItem(TShortCut shortCut) const;
  // Runs the first item with that shortcut when it is enabled and visible and
  // answers true; otherwise the key is not this menu's and it answers false.
  bool IsShortCut(TShortCut shortCut);
  // The code page captions are shown in: the screen's menu font's.
  unsigned TextCodePage() const;
  // The root's entries changed; the menu shows them again.
  virtual void RootChanged() {}
  virtual void ApplyFonts();

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  TMenuItem* FItems;
  bool FOwnerDraw = false;
  TImageList* FImages = nullptr;
};

// The menu bar of a form (TForm::SetMenu).
class TMainMenu : public TMenu {
  VEL_PUBLISHED
 public:
  explicit TMainMenu(TComponent* owner);
  ~TMainMenu() override;

  QMenuBar* MenuBar() const { return FBar; }
  void AttachToForm(TForm* form);
  void DetachFromForm();
  void RootChanged() override;
  void ApplyFonts() override;

 private:
  QMenuBar* FBar = nullptr;
};

class TPopupMenu : public TMenu {
  VEL_PUBLISHED
 public:
  explicit TPopupMenu(TComponent* owner);

  // Runs OnPopup and shows the menu at a screen position; a chosen item
  // runs once the user chooses it.
  void Popup(int x, int y);
  bool AutoPopup() const { return FAutoPopup; }
  void SetAutoPopup(bool value) { FAutoPopup = value; }
  // The control the menu was last opened on.
  TComponent* PopupComponent() const { return FPopupComponent; }
  void SetPopupComponent(TComponent* component);
  QMenu* Menu() const;
  // The menu with its current items, built when needed (a drop-down
  // button shows it).
  QMenu* PreparedMenu();

  TNotifyEvent OnPopup;

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  bool FAutoPopup = true;
  TComponent* FPopupComponent = nullptr;
};
