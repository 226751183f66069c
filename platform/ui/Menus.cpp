/*
 * Converts shortcuts between key codes, packed values and text, and mirrors a tree of menu items
 * into Qt actions and menus. Each item owns a QAction whose state ApplyAction rebuilds from the
 * item's fields on every setter call. Structural changes go through ChildrenChanged: a menu's root
 * item tells its menu (RootChanged refills a main menu bar), while other items and popup roots
 * rebuild their own QMenu of child actions. Every TMenu is registered in AllMenus so
 * RefreshAllMenus can reapply fonts and actions everywhere.
 */
#include "platform/ui/Menus.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>

#include <algorithm>

#include "platform/ui/Forms.h"
#include "platform/ui/ImgList.h"
#include "platform/ui/QtBridge.h"

namespace {

std::vector<TMenu*>& AllMenus() {
  static std::vector<TMenu*> menus;
  return menus;
}

struct TKeyName {
  Word Key;
  const char* Name;
};

const TKeyName kKeyNames[] = {
    {VK_BACK, "BkSp"}, {VK_TAB, "Tab"},   {VK_RETURN, "Enter"}, {VK_ESCAPE, "Esc"},
    {VK_SPACE, "Space"}, {VK_PRIOR, "PgUp"}, {VK_NEXT, "PgDn"}, {VK_END, "End"},
    {VK_HOME, "Home"}, {VK_LEFT, "Left"}, {VK_UP, "Up"},       {VK_RIGHT, "Right"},
    {VK_DOWN, "Down"}, {VK_INSERT, "Ins"}, {VK_DELETE, "Del"},
};

AnsiString KeyName(Word key) {
  // Letters and digits name themselves; VK_F1 + 4 gives "F5", up to F24.
  if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) return AnsiString(1, static_cast<char>(key));
  if (key >= VK_F1 && key <= VK_F1 + 23) return "F" + std::to_string(key - VK_F1 + 1);
  for (const TKeyName& entry : kKeyNames) {
    if (entry.Key == key) return entry.Name;
  }
  return AnsiString();
}

}  // namespace

TShortCut ShortCut(Word key, TShiftState shift) {
  // Keys above 0xFF would collide with the modifier bits, so they give scNone; Ctrl with 'S' gives
  // 0x53 | 0x4000 = 0x4053.
  if (key == 0 || key > 0xFF) return scNone;
  TShortCut result = key;
  if (shift.Contains(ssShift)) result |= scShift;
  if (shift.Contains(ssCtrl)) result |= scCtrl;
  if (shift.Contains(ssAlt)) result |= scAlt;
  return result;
}

void ShortCutToKey(TShortCut shortCut, Word& key, TShiftState& shift) {
  key = shortCut & 0xFF;
  shift = TShiftState();
  if (shortCut & scShift) shift.Include(ssShift);
  if (shortCut & scCtrl) shift.Include(ssCtrl);
  if (shortCut & scAlt) shift.Include(ssAlt);
}

AnsiString ShortCutToText(TShortCut shortCut) {
  AnsiString name = KeyName(shortCut & 0xFF);
  // A key with no name gives empty text even when modifier bits are set.
  if (name.empty()) return AnsiString();
  AnsiString text;
  if (shortCut & scShift) text += "Shift+";
  if (shortCut & scCtrl) text += "Ctrl+";
  if (shortCut & scAlt) text += "Alt+";
  return text + name;
}

TShortCut TextToShortCut(std::string_view text) {
  TShortCut modifiers = 0;
  for (;;) {
    // The strict size checks leave at least one character after each prefix, so "Ctrl+" alone is
    // not consumed; prefixes may come in any order and repeat.
    if (text.size() > 6 && SameText(text.substr(0, 6), "Shift+")) {
      modifiers |= scShift;
      text.remove_prefix(6);
    } else if (text.size() > 5 && SameText(text.substr(0, 5), "Ctrl+")) {
      modifiers |= scCtrl;
      text.remove_prefix(5);
    } else if (text.size() > 4 && SameText(text.substr(0, 4), "Alt+")) {
      modifiers |= scAlt;
      text.remove_prefix(4);
    } else {
      break;
    }
  }
  // The key is found by naming every code and comparing without case: "ctrl+s" leaves "s", which
  // matches KeyName('S'), giving 0x4053.
  for (Word key = 1; key <= 0xFF; ++key) {
    AnsiString name = KeyName(key);
    if (!name.empty() && SameText(name, text)) return static_cast<TShortCut>(key | modifiers);
  }
  return scNone;
}

AnsiString StripHotkey(std::string_view caption) {
  AnsiString result;
  for (size_t i = 0; i < caption.size(); ++i) {
    // "Save &As" gives "Save As", "A&&B" gives "A&B", and a trailing lone "&" is dropped.
    if (caption[i] == '&') {
      if (i + 1 < caption.size() && caption[i + 1] == '&') {
        result += '&';
        ++i;
      }
      continue;
    }
    result += caption[i];
  }
  return result;
}

// Reapplies the font and every action's text and icon in every live menu, so a changed menu font
// or code page reaches all captions.
void RefreshAllMenus() {
  for (TMenu* menu : AllMenus()) {
    menu->ApplyFonts();
    menu->Items()->RefreshTree();
  }
}

// ---- TMenuItem ---------------------------------------------------------------------

const TClassInfo& TMenuItem::StaticClassInfo() {
  static const TClassInfo info = TPublish<TMenuItem>("TMenuItem", &TComponent::StaticClassInfo())
      .Boolean("AutoCheck", &TMenuItem::AutoCheck, &TMenuItem::SetAutoCheck)
      .Text("Caption", &TMenuItem::Caption, &TMenuItem::SetCaption)
      .Boolean("Checked", &TMenuItem::Checked, &TMenuItem::SetChecked)
      .Boolean("Enabled", &TMenuItem::Enabled, &TMenuItem::SetEnabled)
      .Integer("GroupIndex", &TMenuItem::GroupIndex, &TMenuItem::SetGroupIndex)
      .Text("Hint", &TMenuItem::Hint, &TMenuItem::SetHint)
      .Integer("ImageIndex", &TMenuItem::ImageIndex, &TMenuItem::SetImageIndex)
      .Boolean("RadioItem", &TMenuItem::RadioItem, &TMenuItem::SetRadioItem)
      .Integer("ShortCut", &TMenuItem::ShortCut, &TMenuItem::SetShortCut)
      .Boolean("Visible", &TMenuItem::Visible, &TMenuItem::SetVisible)
      .Event("OnClick", &TMenuItem::OnClick, "TNotifyEvent");
  return info;
}

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner) {
  EnsureQtApplication();
  FAction = new QAction();
  QObject::connect(FAction, &QAction::triggered, [this] {
    // Qt flips a checkable action itself; the item decides.
    FAction->setChecked(FChecked);
    // Click applies AutoCheck before running OnClick.
    DispatchBoundary([this] { Click(); });
  });
}

TMenuItem::~TMenuItem() {
  // Leaving the parent first keeps the parent from holding a freed pointer.
  if (FParent) FParent->Remove(this);
  while (!FItems.empty()) {
    TMenuItem* child = FItems.back();
    FItems.pop_back();
    // Clearing the child's parent stops its destructor from calling Remove on this item while
    // FItems is being emptied.
    child->FParent = nullptr;
    child->Free();
  }
  // Disconnecting stops the lambdas that capture this from running after the item is gone.
  QObject::disconnect(FAction, nullptr, nullptr, nullptr);
  if (FSubMenu) QObject::disconnect(FSubMenu, nullptr, nullptr, nullptr);
  // The action may be the one whose trigger is running right now.
  if (DispatchDepth() > 0) {
    if (FSubMenu) FSubMenu->deleteLater();
    FAction->deleteLater();
  } else {
    delete FSubMenu;
    delete FAction;
  }
}

TMenu* TMenuItem::GetParentMenu() const {
  const TMenuItem* item = this;
  while (item->FParent) item = item->FParent;
  return item->FMenu;
}

void TMenuItem::ApplyAction() {
  TMenu* menu = GetParentMenu();
  // Captions outside a menu fall back to the ANSI code page.
  unsigned codePage = menu ? menu->TextCodePage() : CP_ACP;
  FAction->setSeparator(IsLine());
  QString text = ToQString(FCaption, codePage);
  // The text after a tab is shown by Qt as the shortcut column.
  if (FShortCut != scNone) text += QLatin1Char('\t') + ToQString(ShortCutToText(FShortCut), CP_ACP);
  FAction->setText(text);
  FAction->setEnabled(FEnabled);
  FAction->setVisible(FVisible);
  // An action is only checkable when some flag asks for it, so plain items show no check box.
  FAction->setCheckable(FChecked || FRadioItem || FAutoCheck);
  FAction->setChecked(FChecked);
  // With no image list, or an index outside it, the icon is cleared.
  QImage image = menu && menu->Images() ? ImageListImage(*menu->Images(), FImageIndex) : QImage();
  FAction->setIcon(image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image)));
}

void TMenuItem::RefreshTree() {
  ApplyAction();
  for (TMenuItem* item : FItems) item->RefreshTree();
}

void TMenuItem::SetCaption(const AnsiString& caption) {
  FCaption = caption;
  ApplyAction();
}

void TMenuItem::SetShortCut(TShortCut shortCut) {
  FShortCut = shortCut;
  ApplyAction();
}

void TMenuItem::SetChecked(bool checked) {
  FChecked = checked;
  // Unchecks only siblings that are radio items with the same GroupIndex; their fields are set
  // directly, so no cascade of SetChecked calls runs.
  if (checked && FRadioItem && FParent) {
    for (TMenuItem* sibling : FParent->FItems) {
      if (sibling != this && sibling->FRadioItem && sibling->FGroupIndex == FGroupIndex && sibling->FChecked) {
        sibling->FChecked = false;
        sibling->ApplyAction();
      }
    }
  }
  ApplyAction();
}

void TMenuItem::SetRadioItem(bool value) {
  FRadioItem = value;
  ApplyAction();
}

void TMenuItem::SetEnabled(bool enabled) {
  // Forms set their commands on every record change: only a change reaches
  // the widget.
  if (enabled == FEnabled) return;
  FEnabled = enabled;
  ApplyAction();
}

void TMenuItem::SetVisible(bool visible) {
  // As with Enabled, an unchanged value does not touch the action.
  if (visible == FVisible) return;
  FVisible = visible;
  ApplyAction();
}

void TMenuItem::SetImageIndex(int index) {
  FImageIndex = index;
  ApplyAction();
}

TMenuItem* TMenuItem::Items(int index) const {
  if (index < 0 || index >= Count()) throw EListError("Menu index out of bounds (" + std::to_string(index) + ")");
  return FItems[static_cast<size_t>(index)];
}

int TMenuItem::IndexOf(const TMenuItem* item) const {
  auto it = std::find(FItems.begin(), FItems.end(), item);
  return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
}

int TMenuItem::MenuIndex() const { return FParent ? FParent->IndexOf(this) : -1; }

void TMenuItem::Add(TMenuItem* item) { Insert(Count(), item); }

void TMenuItem::Insert(int index, TMenuItem* item) {
  if (!item) return;
  // Walking up from this item rejects inserting an item into itself or into one of its own
  // descendants.
  for (const TMenuItem* p = this; p; p = p->FParent) {
    if (p == item) throw EInvalidOperation("A menu item cannot contain itself");
  }
  // Removing from the old parent first makes that parent rebuild its own menu.
  if (item->FParent) item->FParent->Remove(item);
  // Out-of-range indexes clamp: Insert(99, item) on 3 items appends at 3.
  index = std::clamp(index, 0, Count());
  FItems.insert(FItems.begin() + index, item);
  item->FParent = this;
  // The item may now be under a different menu, whose code page and image list its captions and
  // icons must follow.
  item->RefreshTree();
  ChildrenChanged();
}

void TMenuItem::Remove(TMenuItem* item) {
  auto it = std::find(FItems.begin(), FItems.end(), item);
  if (it == FItems.end()) return;
  FItems.erase(it);
  item->FParent = nullptr;
  ChildrenChanged();
}

// An out-of-range index raises EListError from Items.
void TMenuItem::Delete(int index) { Remove(Items(index)); }

void TMenuItem::Clear() {
  while (!FItems.empty()) FItems.back()->Free();
}

TMenuItem* TMenuItem::Find(std::string_view caption) const {
  for (TMenuItem* item : FItems) {
    // Both sides lose their accelerators, so "&File" matches "file".
    if (SameText(StripHotkey(item->FCaption), StripHotkey(caption))) return item;
  }
  return nullptr;
}

void TMenuItem::ChildrenChanged() {
  if (FMenu) {
    FMenu->RootChanged();
    // A popup's root QMenu is what Popup shows, so it is rebuilt too; a main menu's root has no
    // QMenu of its own shown.
    if (dynamic_cast<TPopupMenu*>(FMenu)) RebuildSubMenu();
    return;
  }
  RebuildSubMenu();
}

void TMenuItem::RebuildSubMenu() {
  // An ordinary item that lost its last child drops its submenu from the action but keeps the
  // QMenu for reuse.
  if (FItems.empty() && !FMenu) {
    FAction->setMenu(nullptr);
    return;
  }
  if (!FSubMenu) {
    FSubMenu = new QMenu();
    // An item with sub-items runs its OnClick as it opens.
    QObject::connect(FSubMenu, &QMenu::aboutToShow, [this] {
      // Opening a popup's root runs OnPopup; opening any other item's submenu runs its OnClick.
      if (auto* popup = dynamic_cast<TPopupMenu*>(FMenu)) {
        DispatchBoundary([popup] {
          if (popup->OnPopup) popup->OnPopup(popup);
        });
      } else if (OnClick) {
        DispatchBoundary([this] { Click(); });
      }
    });
    FSubMenu->setFont(ToQFont(*Screen->MenuFont()));
  }
  // Refilled from scratch so the submenu follows FItems' current order.
  FSubMenu->clear();
  for (TMenuItem* item : FItems) FSubMenu->addAction(item->FAction);
  // The root's own action is never shown, so the root's submenu is not attached to it.
  if (!FMenu) FAction->setMenu(FSubMenu);
}

void TMenuItem::Click() {
  // AutoCheck always checks a radio item and toggles any other.
  if (FAutoCheck) SetChecked(FRadioItem ? true : !FChecked);
  if (OnClick) OnClick(this);
}

// ---- TMenu -------------------------------------------------------------------------

const TClassInfo& TMenu::StaticClassInfo() {
  static const TClassInfo info = TPublish<TMenu>("TMenu", &TComponent::StaticClassInfo())
      .Object<TMenuItem>("Items", "TMenuItem", &TMenu::Items, nullptr)
      .Boolean("OwnerDraw", &TMenu::OwnerDraw, &TMenu::SetOwnerDraw)
      .Object<TImageList>("Images", "TImageList", &TMenu::Images, &TMenu::SetImages);
  return info;
}

// The root item has no owner; the menu frees it in its destructor.
TMenu::TMenu(TComponent* owner) : TComponent(owner), FItems(new TMenuItem(nullptr)) {
  FItems->FMenu = this;
  AllMenus().push_back(this);
}

TMenu::~TMenu() {
  auto& menus = AllMenus();
  menus.erase(std::remove(menus.begin(), menus.end(), this), menus.end());
  if (FImages) FImages->RemoveChangeHook(this);
  // The root stops pointing at this menu before it and its sub-items are freed.
  FItems->FMenu = nullptr;
  FItems->Free();
}

void TMenu::SetImages(TImageList* images) {
  if (images == FImages) return;
  if (FImages) {
    FImages->RemoveChangeHook(this);
    FImages->RemoveFreeNotification(this);
  }
  FImages = images;
  if (images) {
    images->FreeNotification(this);
    // Keyed by this menu so SetImages or the destructor can remove exactly this hook; any change
    // to the list redraws every icon.
    images->AddChangeHook(this, [this] { FItems->RefreshTree(); });
  }
  FItems->RefreshTree();
}

void TMenu::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  // The image list is being freed, so icons are cleared rather than read from it.
  if (operation == opRemove && component == FImages) {
    FImages = nullptr;
    FItems->RefreshTree();
  }
}

unsigned TMenu::TextCodePage() const { return Screen->MenuFont()->CodePage(); }

void TMenu::ApplyFonts() {}

TMenuItem* TMenu::FindItem(TShortCut shortCut) const {
  if (shortCut == scNone) return nullptr;
  // Children are pushed in reverse so they pop in order, giving a depth-first preorder search; the
  // root itself is never matched.
  std::vector<TMenuItem*> stack(FItems->FItems.rbegin(), FItems->FItems.rend());
  while (!stack.empty()) {
    TMenuItem* item = stack.back();
    stack.pop_back();
    if (item->ShortCut() == shortCut) return item;
    for (auto it = item->FItems.rbegin(); it != item->FItems.rend(); ++it) stack.push_back(*it);
  }
  return nullptr;
}

bool TMenu::IsShortCut(TShortCut shortCut) {
  TMenuItem* item = FindItem(shortCut);
  // A disabled or hidden item answers false so the key can go on to other handlers; only the
  // item's own flags are checked.
  if (!item || !item->Enabled() || !item->Visible()) return false;
  item->Click();
  return true;
}

// ---- TMainMenu --------------------------------------------------------------------

const TClassInfo& TMainMenu::StaticClassInfo() {
  static const TClassInfo info = TPublish<TMainMenu>("TMainMenu", &TMenu::StaticClassInfo());
  return info;
}

TMainMenu::TMainMenu(TComponent* owner) : TMenu(owner) {}

TMainMenu::~TMainMenu() {
  // A form still showing this menu is told to drop it before the bar goes.
  if (auto* form = dynamic_cast<TForm*>(Owner()); form && form->Menu() == this) form->SetMenu(nullptr);
  DetachFromForm();
}

void TMainMenu::AttachToForm(TForm* form) {
  DetachFromForm();
  FBar = new QMenuBar(form->Widget());
  // A non-native bar stays inside the form's window.
  FBar->setNativeMenuBar(false);
  ApplyFonts();
  RootChanged();
}

void TMainMenu::DetachFromForm() {
  if (!FBar) return;
  QMenuBar* bar = FBar;
  // FBar is cleared first so RootChanged and ApplyFonts do nothing while the bar is disposed.
  FBar = nullptr;
  // The actions belong to the menu items and live on after the bar, so they are taken off it
  // before disposal.
  for (QAction* action : bar->actions()) bar->removeAction(action);
  DisposeWidget(bar);
}

void TMainMenu::RootChanged() {
  if (!FBar) return;
  FBar->clear();
  // Only the top-level actions go on the bar; deeper levels hang off those actions as submenus.
  for (int i = 0; i < Items()->Count(); ++i) FBar->addAction(Items()->Items(i)->Action());
}

void TMainMenu::ApplyFonts() {
  if (FBar) FBar->setFont(ToQFont(*Screen->MenuFont()));
}

// ---- TPopupMenu -------------------------------------------------------------------

const TClassInfo& TPopupMenu::StaticClassInfo() {
  static const TClassInfo info = TPublish<TPopupMenu>("TPopupMenu", &TMenu::StaticClassInfo())
      .Boolean("AutoPopup", &TPopupMenu::AutoPopup, &TPopupMenu::SetAutoPopup)
      .Event("OnPopup", &TPopupMenu::OnPopup, "TNotifyEvent");
  return info;
}

TPopupMenu::TPopupMenu(TComponent* owner) : TMenu(owner) {}

// Null until the root's submenu has been built.
QMenu* TPopupMenu::Menu() const { return Items()->SubMenu(); }

void TPopupMenu::SetPopupComponent(TComponent* component) {
  // Free notifications are swapped so Notification can clear the pointer when the control is
  // freed.
  if (FPopupComponent) FPopupComponent->RemoveFreeNotification(this);
  FPopupComponent = component;
  if (component) component->FreeNotification(this);
}

void TPopupMenu::Notification(TComponent* component, TOperation operation) {
  TMenu::Notification(component, operation);
  if (operation == opRemove && component == FPopupComponent) FPopupComponent = nullptr;
}

QMenu* TPopupMenu::PreparedMenu() {
  Items()->RebuildSubMenu();
  return Menu();
}

void TPopupMenu::Popup(int x, int y) {
  QMenu* menu = PreparedMenu();
  if (!menu) return;
  menu->setFont(ToQFont(*Screen->MenuFont()));
  // OnPopup runs from the menu's aboutToShow.
  menu->popup(QPoint(x, y));
}
