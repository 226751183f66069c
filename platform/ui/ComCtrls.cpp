/*
 * Implements the page control and its tab sheets on a Qt tab bar, the toolbar with its tool
 * buttons, and the status bar with its panels. A page control keeps its sheets in FPages, and a
 * toolbar keeps its buttons in FButtons; both lists follow parenting through ControlInserted and
 * ControlRemoved. The tab bar's filter swallows user input and sends each tab press to TabPressed,
 * which asks CanChange before SetActivePage and calls Change after it. Tab captions, button looks
 * and status labels are rebuilt from component state by UpdateTabs, UpdateButton and RebuildPanels
 * whenever that state changes.
 */
#include "platform/ui/ComCtrls.h"

#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QPainter>
#include <QTabBar>
#include <QToolButton>

#include "platform/ui/Canvas.h"

#include <algorithm>

#include "platform/ui/ImgList.h"
#include "platform/ui/Menus.h"
#include "platform/ui/QtBridge.h"

// Value name lists for the Style and Bevel enumeration properties published below.
const TEnumInfo TabStyleInfo{"TTabStyle", {"tsTabs", "tsButtons", "tsFlatButtons"}};
const TEnumInfo ToolButtonStyleInfo{"TToolButtonStyle", {"tbsButton", "tbsCheck", "tbsDropDown", "tbsSeparator", "tbsDivider"}};
const TEnumInfo StatusPanelBevelInfo{"TStatusPanelBevel", {"pbNone", "pbLowered", "pbRaised"}};

namespace {

// The page control decides about every change of tab the user asks for;
// the tab bar itself never switches.
class TTabBarFilter : public QObject {
 public:
  // The filter's Qt parent is the bar, so Qt deletes the filter together with the bar.
  TTabBarFilter(QTabBar* bar, TPageControl* control) : QObject(bar), FBar(bar), FControl(control) {}

  // Returning true consumes the event, so QTabBar never handles it; returning false lets the bar's
  // own handling run.
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Presses of other buttons are swallowed without effect.
        if (mouse->button() != Qt::LeftButton) return true;
        // tabAt gives -1 for a point outside every tab, so a press on the empty part of the bar
        // does nothing.
        int tab = FBar->tabAt(mouse->position().toPoint());
        if (tab >= 0) {
          // The lambda captures the page control pointer and the tab index by value, not the
          // filter itself.
          TPageControl* control = FControl;
          DispatchBoundary([control, tab] { control->TabPressed(tab); });
        }
        return true;
      }
      // These events are eaten too, so the bar can never change its current tab on its own;
      // keyboard switching goes through TPageControl::DefaultKey instead.
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::Wheel:
      case QEvent::KeyPress:
        return true;
      case QEvent::Paint: {
        // Without owner drawing, the bar paints itself as usual.
        if (!FControl->DrawsOwnTabs()) return false;
        QPainter painter(FBar);
        TCanvas canvas(&painter);
        for (int i = 0; i < FBar->count(); ++i) {
          QRect r = FBar->tabRect(i);
          // QRect's right() and bottom() are inclusive and TRect's are exclusive, so 1 is added: a
          // tab 80 pixels wide at x 0 has right() 79 and becomes Right 80.
          TRect rect{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
          // The current index is the one UpdateTabs set from TabIndex, so it marks the active
          // page's tab.
          bool active = i == FBar->currentIndex();
          // i is a tab index, which counts visible tabs only, not a page index.
          DispatchBoundary([&] { FControl->DrawTab(canvas, i, rect, active); });
        }
        return true;
      }
      default:
        return false;
    }
  }

 private:
  QTabBar* FBar;
  TPageControl* FControl;
};

}  // namespace

// ---- TTabSheet ----------------------------------------------------------------------

const TClassInfo& TTabSheet::StaticClassInfo() {
  // The PageControl property's setter reparents the sheet, and PageIndex reorders it within its
  // page control.
  static const TClassInfo info = TPublish<TTabSheet>("TTabSheet", &TWinControl::StaticClassInfo())
      .Text("Caption", &TTabSheet::Caption, &TTabSheet::SetCaption)
      .Integer("ImageIndex", &TTabSheet::ImageIndex, &TTabSheet::SetImageIndex)
      .Object<TPageControl>("PageControl", "TPageControl", &TTabSheet::PageControl, &TTabSheet::SetPageControl)
      .Integer("PageIndex", &TTabSheet::PageIndex, &TTabSheet::SetPageIndex)
      .Boolean("TabVisible", &TTabSheet::TabVisible, &TTabSheet::SetTabVisible)
      .Object<TFont>("Font", "TFont", &TTabSheet::Font, &TTabSheet::SetFont)
      .Boolean("ParentFont", &TTabSheet::ParentFont, &TTabSheet::SetParentFont)
      .Event("OnEnter", &TTabSheet::OnEnter, "TNotifyEvent")
      .Event("OnExit", &TTabSheet::OnExit, "TNotifyEvent")
      .Event("OnHide", &TTabSheet::OnHide, "TNotifyEvent")
      .Event("OnResize", &TTabSheet::OnResize, "TNotifyEvent")
      .Event("OnShow", &TTabSheet::OnShow, "TNotifyEvent");
  return info;
}

TTabSheet::TTabSheet(TComponent* owner) : TWinControl(owner) {
  SetParentColor(true);
  // A sheet starts hidden; only SetActivePage shows a page.
  FVisible = false;
  SetWidget(new QWidget());
}

void TTabSheet::ApplyColor() {
  TControl::ApplyColor();
  Widget()->setAutoFillBackground(true);
}

// Assigning the page control is the same as reparenting; the page control's ControlInserted then
// registers the sheet.
void TTabSheet::SetPageControl(TPageControl* control) { SetParent(control); }

void TTabSheet::SetParent(TWinControl* parent) {
  // A sheet lives on a page control only.
  if (parent && !dynamic_cast<TPageControl*>(parent)) throw EInvalidOperation("A tab sheet belongs on a page control");
  TWinControl::SetParent(parent);
}

void TTabSheet::SetCaption(const AnsiString& caption) {
  TControl::SetCaption(caption);
  // Tabs are rebuilt from scratch, so a changed caption shows at once.
  if (FPageControl) FPageControl->UpdateTabs();
}

void TTabSheet::SetTabVisible(bool value) {
  if (value == FTabVisible) return;
  FTabVisible = value;
  if (FPageControl) FPageControl->UpdateTabs();
}

int TTabSheet::PageIndex() const {
  if (!FPageControl) return -1;
  auto& pages = FPageControl->FPages;
  return static_cast<int>(std::find(pages.begin(), pages.end(), this) - pages.begin());
}

// Removes the sheet and reinserts it at the clamped position. For example, with three pages,
// SetPageIndex(10) on the first clamps to 2 (the list holds two after the removal), which makes it
// last; a negative index makes it first. The active page stays the same.
void TTabSheet::SetPageIndex(int index) {
  if (!FPageControl) return;
  auto& pages = FPageControl->FPages;
  pages.erase(std::find(pages.begin(), pages.end(), this));
  index = std::clamp(index, 0, static_cast<int>(pages.size()));
  pages.insert(pages.begin() + index, this);
  FPageControl->UpdateTabs();
}

int TTabSheet::TabIndex() const {
  // A sheet with a hidden tab has no tab index.
  if (!FPageControl || !FTabVisible) return -1;
  int index = 0;
  // Only visible tabs before this sheet are counted: for pages A, B with a hidden tab, and C, the
  // index of C is 1.
  for (TTabSheet* page : FPageControl->FPages) {
    if (page == this) return index;
    if (page->FTabVisible) ++index;
  }
  return -1;
}

// ---- TPageControl --------------------------------------------------------------------

const TClassInfo& TPageControl::StaticClassInfo() {
  static const TClassInfo info = TPublish<TPageControl>("TPageControl", &TWinControl::StaticClassInfo())
      .Object<TTabSheet>("ActivePage", "TTabSheet", &TPageControl::ActivePage, &TPageControl::SetActivePage)
      .Object<TFont>("Font", "TFont", &TPageControl::Font, &TPageControl::SetFont)
      .Object<TImageList>("Images", "TImageList", &TPageControl::Images, &TPageControl::SetImages)
      .Boolean("MultiLine", &TPageControl::MultiLine, &TPageControl::SetMultiLine)
      .Boolean("OwnerDraw", &TPageControl::OwnerDraw, &TPageControl::SetOwnerDraw)
      .Boolean("ParentFont", &TPageControl::ParentFont, &TPageControl::SetParentFont)
      .Enumeration("Style", TabStyleInfo, &TPageControl::Style, &TPageControl::SetStyle)
      .Integer("TabHeight", &TPageControl::TabHeight, &TPageControl::SetTabHeight)
      .Integer("TabIndex", &TPageControl::TabIndex, &TPageControl::SetTabIndex)
      .Integer("TabWidth", &TPageControl::TabWidth, &TPageControl::SetTabWidth)
      .Event("OnChange", &TPageControl::OnChange, "TNotifyEvent")
      .Event("OnChanging", &TPageControl::OnChanging, "TTabChangingEvent")
      .Event("OnEnter", &TPageControl::OnEnter, "TNotifyEvent")
      .Event("OnExit", &TPageControl::OnExit, "TNotifyEvent")
      .Event("OnResize", &TPageControl::OnResize, "TNotifyEvent");
  return info;
}

TPageControl::TPageControl(TComponent* owner) : TWinControl(owner) {
  // The container holds the tab bar and a client widget; LayoutPages places them at the top and
  // below.
  auto* container = new QWidget();
  FTabBar = new QTabBar(container);
  // The bar takes no keyboard focus, and with setExpanding(false) tabs keep their natural width.
  FTabBar->setFocusPolicy(Qt::NoFocus);
  FTabBar->setExpanding(false);
  FTabBar->setUsesScrollButtons(true);
  FTabBar->installEventFilter(new TTabBarFilter(FTabBar, this));
  FClient = new QWidget(container);
  SetWidget(container);
  SetBounds(0, 0, 289, 193);
}

TTabSheet* TPageControl::Pages(int index) const {
  // The message carries the rejected index.
  if (index < 0 || index >= PageCount()) throw EListError("Page index out of bounds (" + std::to_string(index) + ")");
  return FPages[static_cast<size_t>(index)];
}

void TPageControl::ControlInserted(TControl* control) {
  // Controls other than tab sheets are not tracked as pages.
  auto* sheet = dynamic_cast<TTabSheet*>(control);
  if (!sheet) return;
  FPages.push_back(sheet);
  sheet->FPageControl = this;
  // New sheets are hidden; the first one becomes active, which also rebuilds the tabs and the
  // layout, and later ones only add their tab.
  sheet->SetVisible(false);
  if (!FActivePage) {
    SetActivePage(sheet);
  } else {
    UpdateTabs();
    LayoutPages();
  }
}

void TPageControl::ControlRemoved(TControl* control) {
  // The comparison is done as TControl pointers because the argument is a TControl.
  auto it = std::find_if(FPages.begin(), FPages.end(), [control](TTabSheet* p) { return static_cast<TControl*>(p) == control; });
  if (it == FPages.end()) return;
  TTabSheet* sheet = *it;
  FPages.erase(it);
  if (FActivePage == sheet) {
    // FActivePage is cleared first, so SetActivePage finds no previous page and the removed sheet
    // gets no OnHide; the first remaining page, not a neighbour, becomes active.
    FActivePage = nullptr;
    if (!FPages.empty()) SetActivePage(FPages.front());
  }
  UpdateTabs();
  LayoutPages();
}

void TPageControl::Notification(TComponent* component, TOperation operation) {
  TWinControl::Notification(component, operation);
  // Forgets the image list once it is freed, so the pointer never dangles.
  if (operation == opRemove && component == FImages) FImages = nullptr;
}

void TPageControl::SetActivePage(TTabSheet* page) {
  // Pages of another page control are ignored, as is a call with the page that is already active.
  if (page && page->FPageControl != this) return;
  if (page == FActivePage) return;
  TTabSheet* previous = FActivePage;
  // FActivePage is set before the handlers run, so OnHide and OnShow already see the new active
  // page. OnChanging and OnChange are not fired here; only TabPressed and SelectNextPage fire
  // them.
  FActivePage = page;
  if (previous) {
    previous->SetVisible(false);
    if (previous->OnHide) previous->OnHide(previous);
  }
  if (page) {
    page->SetVisible(true);
    if (page->OnShow) page->OnShow(page);
  }
  UpdateTabs();
  LayoutPages();
}

// This is the position among all pages, including pages whose tab is hidden.
int TPageControl::ActivePageIndex() const { return FActivePage ? FActivePage->PageIndex() : -1; }

void TPageControl::SetActivePageIndex(int index) {
  // An index out of range selects no page, which hides the current one.
  SetActivePage(index >= 0 && index < PageCount() ? FPages[static_cast<size_t>(index)] : nullptr);
}

int TPageControl::TabIndex() const { return FActivePage ? FActivePage->TabIndex() : -1; }

void TPageControl::SetTabIndex(int index) {
  // Unlike SetActivePageIndex, an index with no tab leaves the active page unchanged.
  if (TTabSheet* page = PageOfTab(index)) SetActivePage(page);
}

// Counts down across visible tabs only: with A hidden and B and C visible, tab 1 passes B (1
// becomes 0) and returns C.
TTabSheet* TPageControl::PageOfTab(int tabIndex) const {
  if (tabIndex < 0) return nullptr;
  for (TTabSheet* page : FPages) {
    if (!page->FTabVisible) continue;
    if (tabIndex-- == 0) return page;
  }
  return nullptr;
}

TTabSheet* TPageControl::FindNextPage(TTabSheet* current, bool forward, bool checkTabVisible) const {
  int n = PageCount();
  if (n == 0) return nullptr;
  auto it = std::find(FPages.begin(), FPages.end(), current);
  // When current is not in the list (null too), start sits just before the first page going
  // forward (n - 1) or just after the last going back (0), so the first step lands on page 0 or
  // page n - 1.
  int start = it == FPages.end() ? (forward ? n - 1 : 0) : static_cast<int>(it - FPages.begin());
  // Steps wrap around the list. Step n comes back to current itself, so the only visible tab
  // yields current, and null comes back only when no page qualifies.
  for (int step = 1; step <= n; ++step) {
    int index = forward ? (start + step) % n : (start - step + n) % n;
    TTabSheet* page = FPages[static_cast<size_t>(index)];
    if (!checkTabVisible || page->FTabVisible) return page;
  }
  return nullptr;
}

bool TPageControl::CanChange() {
  bool allow = true;
  // A handler vetoes the change by setting allow to false.
  if (OnChanging) OnChanging(this, allow);
  return allow;
}

void TPageControl::Change() {
  if (OnChange) OnChange(this);
}

void TPageControl::SelectNextPage(bool forward, bool checkTabVisible) {
  TTabSheet* page = FindNextPage(FActivePage, forward, checkTabVisible);
  // The veto is asked only for a real change, and OnChange fires only after the switch has been
  // made.
  if (!page || page == FActivePage || !CanChange()) return;
  SetActivePage(page);
  Change();
}

void TPageControl::TabPressed(int tabIndex) {
  TTabSheet* page = PageOfTab(tabIndex);
  if (!page || page == FActivePage || !CanChange()) return;
  SetActivePage(page);
  Change();
}

bool TPageControl::DefaultKey(Word key, TShiftState shift) {
  TShiftState keys = KeyboardShift(shift);
  // Only Ctrl combinations without Alt are handled: Ctrl+Tab goes forward, Ctrl+Shift+Tab goes
  // back, and Ctrl+PgDn or Ctrl+PgUp without Shift go forward or back. True means the key was
  // used.
  if (!keys.Contains(ssCtrl) || keys.Contains(ssAlt)) return false;
  if (key == VK_TAB) {
    SelectNextPage(!keys.Contains(ssShift));
    return true;
  }
  if ((key == VK_NEXT || key == VK_PRIOR) && !keys.Contains(ssShift)) {
    SelectNextPage(key == VK_NEXT);
    return true;
  }
  return false;
}

void TPageControl::SetTabHeight(int height) {
  // Negative heights become 0, which means the bar's natural height: UpdateTabs adds a height rule
  // only above 0.
  FTabHeight = std::max(0, height);
  UpdateTabs();
  LayoutPages();
}

void TPageControl::SetTabWidth(int width) {
  FTabWidth = std::max(0, width);
  UpdateTabs();
  LayoutPages();
}

void TPageControl::ApplyTexts() { UpdateTabs(); }

void TPageControl::UpdateTabs() {
  // FUpdating stops a nested rebuild while one is running.
  if (!FTabBar || FUpdating) return;
  FUpdating = true;
  QString style;
  // %1 appears twice and both take the same value: a width of 80 gives "min-width: 80px;
  // max-width: 80px; padding: 0px;".
  if (FTabWidth > 0) style += QString("min-width: %1px; max-width: %1px; padding: 0px;").arg(FTabWidth);
  if (FTabHeight > 0) style += QString("height: %1px;").arg(FTabHeight);
  // With neither size set, the style sheet is cleared entirely.
  FTabBar->setStyleSheet(style.isEmpty() ? QString() : "QTabBar::tab { " + style + " }");
  // Signals are blocked while tabs are removed and re-added, so the bar's currentChanged never
  // fires during the rebuild.
  FTabBar->blockSignals(true);
  while (FTabBar->count() > 0) FTabBar->removeTab(0);
  for (TTabSheet* page : FPages) {
    // One tab per visible page, in page order, so the positions of the tabs match
    // TTabSheet::TabIndex.
    if (page->FTabVisible) FTabBar->addTab(QtText(page->Caption()));
  }
  int current = TabIndex();
  // With no active page, or a hidden tab, the bar keeps whatever index Qt left it with.
  if (current >= 0) FTabBar->setCurrentIndex(current);
  FTabBar->blockSignals(false);
  FUpdating = false;
}

int TPageControl::TabBarHeight() const {
  if (!FTabBar) return 0;
  // A fixed tab height gets 4 pixels extra for the bar; otherwise the bar's own size hint is used.
  return FTabHeight > 0 ? FTabHeight + 4 : FTabBar->sizeHint().height();
}

// The height left below the tabs, never negative.
int TPageControl::ClientHeight() const { return std::max(0, FHeight - TabBarHeight()); }

void TPageControl::LayoutPages() {
  if (!FTabBar) return;
  int tabHeight = TabBarHeight();
  FTabBar->setGeometry(0, 0, FWidth, tabHeight);
  FClient->setGeometry(0, tabHeight, FWidth, std::max(0, FHeight - tabHeight));
  // Every page, hidden ones too, gets the full client size at origin 0, 0.
  for (TTabSheet* page : FPages) page->SetBounds(0, 0, FWidth, std::max(0, FHeight - tabHeight));
}

void TPageControl::Resized() {
  // Pages are laid out before the inherited Resized runs.
  LayoutPages();
  TWinControl::Resized();
}

// ---- TToolButton ---------------------------------------------------------------------

const TClassInfo& TToolButton::StaticClassInfo() {
  static const TClassInfo info = TPublish<TToolButton>("TToolButton", &TGraphicControl::StaticClassInfo())
      .Text("Caption", &TToolButton::Caption, &TToolButton::SetCaption)
      .Boolean("Down", &TToolButton::Down, &TToolButton::SetDown)
      .Object<TPopupMenu>("DropdownMenu", "TPopupMenu", &TToolButton::DropdownMenu, &TToolButton::SetDropdownMenu)
      .Boolean("Grouped", &TToolButton::Grouped, &TToolButton::SetGrouped)
      .Integer("ImageIndex", &TToolButton::ImageIndex, &TToolButton::SetImageIndex)
      .Enumeration("Style", ToolButtonStyleInfo, &TToolButton::Style, &TToolButton::SetStyle)
      .Event("OnClick", &TToolButton::OnClick, "TNotifyEvent")
      .Event("OnMouseDown", &TToolButton::OnMouseDown, "TMouseEvent")
      .Event("OnMouseMove", &TToolButton::OnMouseMove, "TMouseMoveEvent")
      .Event("OnMouseUp", &TToolButton::OnMouseUp, "TMouseEvent");
  return info;
}

TToolButton::TToolButton(TComponent* owner) : TGraphicControl(owner) {
  // A graphic control backed by an auto-raised QToolButton that takes no focus; a Qt click goes
  // through Click, so the style rules there apply.
  auto* button = new QToolButton();
  button->setFocusPolicy(Qt::NoFocus);
  button->setAutoRaise(true);
  SetWidget(button);
  SetBounds(0, 0, 23, 22);
  QObject::connect(button, &QToolButton::clicked, [this] { DispatchBoundary([this] { Click(); }); });
}

// Null unless the parent is a toolbar.
TToolBar* TToolButton::ToolBar() const { return dynamic_cast<TToolBar*>(FParent); }

int TToolButton::Index() const {
  TToolBar* bar = ToolBar();
  if (!bar) return -1;
  auto it = std::find(bar->FButtons.begin(), bar->FButtons.end(), this);
  return it == bar->FButtons.end() ? -1 : static_cast<int>(it - bar->FButtons.begin());
}

void TToolButton::SetParent(TWinControl* parent) {
  TGraphicControl::SetParent(parent);
  // The icon and the caption mode come from the toolbar, so they are refreshed for the new parent.
  UpdateButton();
}

void TToolButton::SetBounds(int left, int top, int width, int height) {
  TToolBar* bar = ToolBar();
  // A move made from outside ArrangeButtons (Left changes while FArranging is false) reorders the
  // button by its new position. ButtonMoved rearranges with FArranging set, so the moves it makes
  // take the plain path below.
  if (bar && !bar->FArranging && left != FLeft) {
    TGraphicControl::SetBounds(left, top, width, height);
    bar->ButtonMoved(this, left);
    return;
  }
  TGraphicControl::SetBounds(left, top, width, height);
}

void TToolButton::UpdateButton() {
  auto* button = static_cast<QToolButton*>(Widget());
  // Every visual setting is reapplied from current state: separators and dividers get no icon and
  // are disabled.
  bool separator = FStyle == tbsSeparator || FStyle == tbsDivider;
  TToolBar* bar = ToolBar();
  // An empty image means no icon, so a bar without images or a separator shows none.
  QImage image = bar && bar->Images() && !separator ? ImageListImage(*bar->Images(), FImageIndex) : QImage();
  button->setIcon(image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image)));
  if (bar && bar->Images()) button->setIconSize(QSize(bar->Images()->Width(), bar->Images()->Height()));
  // Captions show under the icon only when the toolbar has ShowCaptions; otherwise the button is
  // icon only.
  button->setToolButtonStyle(bar && bar->ShowCaptions() ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
  button->setEnabled(Enabled() && !separator);
  button->setCheckable(FStyle == tbsCheck);
  button->setChecked(FDown);
  QMenu* menu = FStyle == tbsDropDown && FDropdownMenu ? FDropdownMenu->PreparedMenu() : nullptr;
  button->setMenu(menu);
  // MenuButtonPopup gives the button its separate menu arrow; without a menu, DelayedPopup has
  // nothing to pop up.
  button->setPopupMode(menu ? QToolButton::MenuButtonPopup : QToolButton::DelayedPopup);
}

void TToolButton::ApplyTexts() {
  static_cast<QToolButton*>(Widget())->setText(QtText(Caption()));
}

void TToolButton::SetImageIndex(int index) {
  if (index == FImageIndex) return;
  FImageIndex = index;
  UpdateButton();
}

void TToolButton::SetStyle(TToolButtonStyle style) {
  if (style == FStyle) return;
  bool wasSeparator = FStyle == tbsSeparator || FStyle == tbsDivider;
  FStyle = style;
  bool separator = style == tbsSeparator || style == tbsDivider;
  // Entering a separator style shrinks the button to 8 pixels. Leaving it does not restore a
  // width, since ArrangeButtons gives other styles the bar's button width.
  if (separator && !wasSeparator) SetWidth(8);
  UpdateButton();
  // The width a button gets depends on its style (separators keep their own, drop-downs get 14
  // more), so the bar rearranges.
  if (TToolBar* bar = ToolBar()) bar->ArrangeButtons();
}

void TToolButton::SetDropdownMenu(TPopupMenu* menu) {
  // The free notification moves from the old menu to the new one, so Notification clears the
  // pointer when the menu is freed.
  if (FDropdownMenu) FDropdownMenu->RemoveFreeNotification(this);
  FDropdownMenu = menu;
  if (menu) menu->FreeNotification(this);
  UpdateButton();
}

void TToolButton::Notification(TComponent* component, TOperation operation) {
  TGraphicControl::Notification(component, operation);
  if (operation == opRemove && component == FDropdownMenu) {
    FDropdownMenu = nullptr;
    // The Qt button is touched only while one exists.
    if (Widget()) UpdateButton();
  }
}

void TToolButton::SetDown(bool value) {
  // Sets the checked state without comparing, for any style.
  FDown = value;
  static_cast<QToolButton*>(Widget())->setChecked(value);
}

void TToolButton::Click() {
  // Separators ignore clicks; a check button toggles Down before the inherited Click runs, so that
  // code sees the new state.
  if (FStyle == tbsSeparator || FStyle == tbsDivider) return;
  if (FStyle == tbsCheck) SetDown(!FDown);
  TGraphicControl::Click();
}

// ---- TToolBar --------------------------------------------------------------------------

const TClassInfo& TToolBar::StaticClassInfo() {
  static const TClassInfo info = TPublish<TToolBar>("TToolBar", &TWinControl::StaticClassInfo())
      .Boolean("AutoSize", &TToolBar::AutoSize, &TToolBar::SetAutoSize)
      .Integer("ButtonHeight", &TToolBar::ButtonHeight, &TToolBar::SetButtonHeight)
      .Integer("ButtonWidth", &TToolBar::ButtonWidth, &TToolBar::SetButtonWidth)
      .Integer("Color", &TToolBar::Color, &TToolBar::SetColor, &ColorIdents())
      .Boolean("Flat", &TToolBar::Flat, &TToolBar::SetFlat)
      .Object<TFont>("Font", "TFont", &TToolBar::Font, &TToolBar::SetFont)
      .Object<TImageList>("Images", "TImageList", &TToolBar::Images, &TToolBar::SetImages)
      .Integer("Indent", &TToolBar::Indent, &TToolBar::SetIndent)
      .Boolean("ParentFont", &TToolBar::ParentFont, &TToolBar::SetParentFont)
      .Boolean("ShowCaptions", &TToolBar::ShowCaptions, &TToolBar::SetShowCaptions)
      .Event("OnResize", &TToolBar::OnResize, "TNotifyEvent");
  return info;
}

TToolBar::TToolBar(TComponent* owner) : TWinControl(owner) {
  SetWidget(new QWidget());
  // A new toolbar is 150 by 29 and aligned to the top.
  SetBounds(0, 0, 150, 29);
  SetAlign(alTop);
}

TToolBar::~TToolBar() {
  // The image list keeps a hook that calls into this bar, so it is removed here; FImages is still
  // set only if the list has not been freed (see Notification).
  if (FImages) FImages->RemoveChangeHook(this);
}

TToolButton* TToolBar::Buttons(int index) const {
  if (index < 0 || index >= ButtonCount()) throw EListError("Button index out of bounds (" + std::to_string(index) + ")");
  return FButtons[static_cast<size_t>(index)];
}

void TToolBar::ApplyColor() {
  TControl::ApplyColor();
  Widget()->setAutoFillBackground(true);
}

void TToolBar::ControlInserted(TControl* control) {
  auto* button = dynamic_cast<TToolButton*>(control);
  if (!button) return;
  // Buttons created one after another (Left 0) line up in that order; a
  // button given a position goes before the first button it overlaps.
  auto at = FButtons.end();
  // A button at Left 0 is appended. Otherwise it goes before the first button whose middle lies
  // right of its Left: with buttons at 0 and 23, both 23 wide, a new one at 30 goes before the
  // second, since 23 + 11 > 30.
  if (button->Left() > 0) {
    at = std::find_if(FButtons.begin(), FButtons.end(),
                      [button](TToolButton* b) { return b->Left() + b->Width() / 2 > button->Left(); });
  }
  FButtons.insert(at, button);
  ArrangeButtons();
}

void TToolBar::ControlRemoved(TControl* control) {
  auto it = std::find_if(FButtons.begin(), FButtons.end(), [control](TToolButton* b) { return static_cast<TControl*>(b) == control; });
  if (it == FButtons.end()) return;
  FButtons.erase(it);
  ArrangeButtons();
}

void TToolBar::ButtonMoved(TToolButton* button, int left) {
  // The button is taken out first, so its own old position plays no part in where it lands.
  auto it = std::find(FButtons.begin(), FButtons.end(), button);
  if (it == FButtons.end()) return;
  FButtons.erase(it);
  // Same midpoint rule as ControlInserted: moving a button to Left 5 over buttons at 0 and 23
  // (width 23) puts it first, since 0 + 11 > 5.
  auto at = std::find_if(FButtons.begin(), FButtons.end(),
                         [left](TToolButton* b) { return b->Left() + b->Width() / 2 > left; });
  FButtons.insert(at, button);
  ArrangeButtons();
}

void TToolBar::ArrangeButtons() {
  // FArranging stops re-entry from the buttons' SetBounds and keeps those calls from reordering
  // the list through ButtonMoved.
  if (FArranging) return;
  FArranging = true;
  int x = FIndent;
  // Buttons sit at the top edge on a flat bar and 2 pixels down otherwise.
  int y = FFlat ? 0 : 2;
  for (TToolButton* button : FButtons) {
    // Hidden buttons take no space.
    if (!button->Visible()) continue;
    int width = FButtonWidth;
    if (button->Style() == tbsSeparator || button->Style() == tbsDivider) width = button->Width();
    if (button->Style() == tbsDropDown) width = FButtonWidth + 14;
    button->SetBounds(x, y, width, FButtonHeight);
    x += width;
  }
  FArranging = false;
  // AutoSize height is button height plus the top gap plus 2: 22 + 2 + 2 = 26 when not flat. The
  // height is set only when it differs, so an arrangement that follows the resize does not resize
  // again.
  if (FAutoSize && FHeight != FButtonHeight + y + 2) SetHeight(FButtonHeight + y + 2);
}

void TToolBar::Resized() {
  ArrangeButtons();
  TWinControl::Resized();
}

void TToolBar::SetButtonWidth(int width) {
  // Button sizes are at least 1 pixel.
  FButtonWidth = std::max(1, width);
  ArrangeButtons();
}

void TToolBar::SetButtonHeight(int height) {
  FButtonHeight = std::max(1, height);
  ArrangeButtons();
}

void TToolBar::SetImages(TImageList* images) {
  if (images == FImages) return;
  // The old list's change hook and free notification are dropped and the new list gets both, so
  // buttons refresh whenever the list changes and the pointer is cleared when it is freed.
  if (FImages) {
    FImages->RemoveChangeHook(this);
    FImages->RemoveFreeNotification(this);
  }
  FImages = images;
  if (images) {
    images->FreeNotification(this);
    images->AddChangeHook(this, [this] {
      for (TToolButton* b : FButtons) b->UpdateButton();
    });
  }
  // Buttons are refreshed at once for the new list, or for none.
  for (TToolButton* b : FButtons) b->UpdateButton();
}

void TToolBar::Notification(TComponent* component, TOperation operation) {
  TWinControl::Notification(component, operation);
  if (operation == opRemove && component == FImages) {
    // Buttons are refreshed so that none keeps an image from the freed list.
    FImages = nullptr;
    for (TToolButton* b : FButtons) b->UpdateButton();
  }
}

void TToolBar::SetFlat(bool value) {
  FFlat = value;
  ArrangeButtons();
}

void TToolBar::SetAutoSize(bool value) {
  FAutoSize = value;
  ArrangeButtons();
}

void TToolBar::SetShowCaptions(bool value) {
  FShowCaptions = value;
  for (TToolButton* b : FButtons) b->UpdateButton();
}

void TToolBar::SetIndent(int value) {
  // A negative indent becomes 0.
  FIndent = std::max(0, value);
  ArrangeButtons();
}

// ---- TStatusBar ----------------------------------------------------------------------

const TClassInfo& TStatusPanel::StaticClassInfo() {
  static const TClassInfo info = TPublish<TStatusPanel>("TStatusPanel", &TCollectionItem::StaticClassInfo())
      .Enumeration("Alignment", AlignmentInfo, &TStatusPanel::Alignment, &TStatusPanel::SetAlignment)
      .Enumeration("Bevel", StatusPanelBevelInfo, &TStatusPanel::Bevel, &TStatusPanel::SetBevel)
      .Text("Text", &TStatusPanel::Text, &TStatusPanel::SetText)
      .Integer("Width", &TStatusPanel::Width, &TStatusPanel::SetWidth);
  return info;
}

void TStatusPanel::SetText(const AnsiString& text) {
  // Only the text setter skips a call that changes nothing; the other setters always announce.
  if (text == FText) return;
  FText = text;
  Changed();
}

void TStatusPanel::SetWidth(int width) {
  // A negative width becomes 0.
  FWidth = std::max(0, width);
  Changed();
}

void TStatusPanel::SetAlignment(TAlignment alignment) {
  FAlignment = alignment;
  Changed();
}

void TStatusPanel::SetBevel(TStatusPanelBevel bevel) {
  FBevel = bevel;
  Changed();
}

const TClassInfo& TStatusPanels::StaticClassInfo() {
  // Adds no properties of its own to the collection's.
  static const TClassInfo info = TPublish<TStatusPanels>("TStatusPanels", &TCollection::StaticClassInfo());
  return info;
}

const TClassInfo& TStatusBar::StaticClassInfo() {
  static const TClassInfo info = TPublish<TStatusBar>("TStatusBar", &TWinControl::StaticClassInfo())
      .Integer("Color", &TStatusBar::Color, &TStatusBar::SetColor, &ColorIdents())
      .Object<TFont>("Font", "TFont", &TStatusBar::Font, &TStatusBar::SetFont)
      .Object<TStatusPanels>("Panels", "TStatusPanels", &TStatusBar::Panels, nullptr)
      .Boolean("ParentFont", &TStatusBar::ParentFont, &TStatusBar::SetParentFont)
      .Boolean("SimplePanel", &TStatusBar::SimplePanel, &TStatusBar::SetSimplePanel)
      .Text("SimpleText", &TStatusBar::SimpleText, &TStatusBar::SetSimpleText)
      .Event("OnClick", &TStatusBar::OnClick, "TNotifyEvent")
      .Event("OnResize", &TStatusBar::OnResize, "TNotifyEvent");
  return info;
}

TStatusBar::TStatusBar(TComponent* owner) : TWinControl(owner), FPanels(std::make_unique<TStatusPanels>()) {
  SetWidget(new QWidget());
  Widget()->setAutoFillBackground(true);
  SetBounds(0, 0, 200, 19);
  SetAlign(alBottom);
  // Any change, whether to one panel or to the list itself, rebuilds all labels.
  FPanels->FChangeHook = [this](TCollectionItem*) { RebuildPanels(); };
}

// The hook is cleared before the panel collection is destroyed with the members, so nothing
// reaching it afterwards calls back into this bar.
TStatusBar::~TStatusBar() { FPanels->FChangeHook = nullptr; }

void TStatusBar::SetSimplePanel(bool value) {
  FSimplePanel = value;
  RebuildPanels();
}

void TStatusBar::SetSimpleText(const AnsiString& text) {
  FSimpleText = text;
  RebuildPanels();
}

void TStatusBar::ApplyTexts() { RebuildPanels(); }

void TStatusBar::Resized() {
  RebuildPanels();
  TWinControl::Resized();
}

void TStatusBar::RebuildPanels() {
  if (!Widget() || !FPanels) return;
  // Simple mode uses a single label; otherwise there is one label per panel.
  size_t needed = FSimplePanel ? 1 : static_cast<size_t>(FPanels->Count());
  // Labels are reused: surplus ones are deleted from the end and missing ones are created,
  // children of the bar's widget.
  while (FLabels.size() > needed) {
    delete FLabels.back();
    FLabels.pop_back();
  }
  while (FLabels.size() < needed) {
    auto* label = new QLabel(Widget());
    label->setMargin(1);
    FLabels.push_back(label);
  }
  int x = 0;
  for (size_t i = 0; i < needed; ++i) {
    auto* label = static_cast<QLabel*>(FLabels[i]);
    if (FSimplePanel) {
      label->setText(QtText(FSimpleText));
      label->setFrameStyle(QFrame::NoFrame);
      // The simple label has no frame and fills the whole bar.
      label->setGeometry(0, 0, FWidth, FHeight);
    } else {
      TStatusPanel* panel = FPanels->Items(static_cast<int>(i));
      label->setText(QtText(panel->Text()));
      // A panel's text changes on every record; the settings that relayout
      // the label are applied only when they differ.
      const Qt::Alignment alignment =
          Qt::AlignVCenter | (panel->Alignment() == taRightJustify ? Qt::AlignRight
                              : panel->Alignment() == taCenter       ? Qt::AlignHCenter
                                                                     : Qt::AlignLeft);
      if (label->alignment() != alignment) label->setAlignment(alignment);
      const int frame = panel->Bevel() == pbNone
                            ? int(QFrame::NoFrame)
                            : int(QFrame::Panel) | (panel->Bevel() == pbRaised ? int(QFrame::Raised) : int(QFrame::Sunken));
      if (label->frameStyle() != frame) label->setFrameStyle(frame);
      // The last panel reaches the right edge.
      int width = i + 1 == needed ? std::max(panel->Width(), FWidth - x) : panel->Width();
      label->setGeometry(x, 0, width, FHeight);
      // x advances by the panel's declared width, not by the stretched one.
      x += panel->Width();
    }
    // New labels are not shown until this call.
    label->show();
  }
}

TRect TPageControl::TabRect(int tabIndex) const {
  // An empty rect comes back when there is no bar or the index names no tab; indexes count visible
  // tabs only.
  if (!FTabBar || tabIndex < 0 || tabIndex >= FTabBar->count()) return {};
  QRect r = FTabBar->tabRect(tabIndex);
  // Qt's inclusive right and bottom become exclusive, as in the filter's paint.
  return {r.left(), r.top(), r.right() + 1, r.bottom() + 1};
}

void TPageControl::RepaintTabs() {
  // update schedules a repaint, which with owner-drawn tabs comes back through the filter's Paint
  // case.
  if (FTabBar) FTabBar->update();
}
