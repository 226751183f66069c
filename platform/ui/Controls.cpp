/*
 * Ties each control to a Qt widget and keeps their state matched: every setter stores its value in
 * a field and then pushes it onto the widget through an Apply method, so a widget attached later
 * gets everything at once through ApplyAll. Two registries map widgets and handles back to their
 * controls, for event routing and for SendMessage. Parents keep child lists and a tab-order list
 * of windowed children; aligned children are laid out again by AlignControls whenever size,
 * visibility or alignment changes. A dispatch depth counter, raised by DispatchBoundary, makes
 * DisposeWidget delay deleting widgets while an event is being handled.
 */
#include "platform/ui/Controls.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

#include <algorithm>
#include <unordered_map>

#include "platform/ui/Forms.h"
#include "platform/ui/Menus.h"
#include "platform/ui/QtBridge.h"

namespace {

// Maps each widget passed to SetWidget to its control; entries are erased when the widget is
// replaced or the control is destroyed, so a lookup never returns a deleted control.
std::unordered_map<const QObject*, TControl*>& WidgetRegistry() {
  static std::unordered_map<const QObject*, TControl*> registry;
  return registry;
}

// Maps handles given out by TWinControl::Handle to their controls, for FindControl and
// SendMessage; an entry is erased in the control's destructor.
std::unordered_map<HWND, TWinControl*>& HandleRegistry() {
  static std::unordered_map<HWND, TWinControl*> registry;
  return registry;
}

// Handle() pre-increments this, so the first handle given out is one above this value and none is
// zero.
HWND gNextHandle = 0x1000;
// Number of DispatchBoundary calls currently running; nested calls stack.
int gDispatchDepth = 0;

}  // namespace

const TEnumInfo ShiftStateInfo{"TShiftState", {"ssShift", "ssAlt", "ssCtrl", "ssLeft", "ssRight", "ssMiddle", "ssDouble"}};
const TEnumInfo AlignInfo{"TAlign", {"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient"}};
const TEnumInfo AlignmentInfo{"TAlignment", {"taLeftJustify", "taRightJustify", "taCenter"}};

// Several cursors share one Qt shape, and any cursor not listed falls back to the arrow; crDefault
// never reaches here from SetCursor.
Qt::CursorShape CursorShape(TCursor cursor) {
  switch (cursor) {
    case crNone: return Qt::BlankCursor;
    case crCross: return Qt::CrossCursor;
    case crIBeam: return Qt::IBeamCursor;
    case crSizeNESW: return Qt::SizeBDiagCursor;
    case crSizeNS: return Qt::SizeVerCursor;
    case crSizeNWSE: return Qt::SizeFDiagCursor;
    case crSizeWE: return Qt::SizeHorCursor;
    case crUpArrow: return Qt::UpArrowCursor;
    case crHourGlass: return Qt::WaitCursor;
    case crDrag: return Qt::DragCopyCursor;
    case crNoDrop: case crNo: return Qt::ForbiddenCursor;
    case crHSplit: return Qt::SplitHCursor;
    case crVSplit: return Qt::SplitVCursor;
    case crMultiDrag: return Qt::DragCopyCursor;
    case crSQLWait: case crAppStart: return Qt::BusyCursor;
    case crHelp: return Qt::WhatsThisCursor;
    case crHandPoint: return Qt::PointingHandCursor;
    case crSizeAll: return Qt::SizeAllCursor;
    default: return Qt::ArrowCursor;
  }
}

int DispatchDepth() { return gDispatchDepth; }

// A null widget is ignored.
void DisposeWidget(QWidget* widget) {
  if (!widget) return;
  // Signals of a widget (and its inner widgets) whose control is gone must
  // not reach it.
  QObject::disconnect(widget, nullptr, nullptr, nullptr);
  for (QObject* child : widget->findChildren<QObject*>()) QObject::disconnect(child, nullptr, nullptr, nullptr);
  // Inside a dispatch the widget may be the one whose event is running, so it is hidden at once
  // and deleted only once Qt's event loop gets control back.
  if (gDispatchDepth > 0) {
    widget->hide();
    widget->deleteLater();
  } else {
    delete widget;
  }
}

// Runs work with the dispatch depth raised; EAbort ends it quietly, other exceptions go to
// Application->HandleException, and both return false.
bool DispatchBoundary(const std::function<void()>& work) {
  ++gDispatchDepth;
  bool ok = true;
  try {
    work();
  } catch (const EAbort&) {
    ok = false;
  } catch (...) {
    ok = false;
    Application->HandleException(std::current_exception());
  }
  --gDispatchDepth;
  return ok;
}

// Starts with the control itself, so a form returns itself; null when no form is above it.
TForm* GetParentForm(const TControl* control) {
  while (control) {
    if (auto* form = dynamic_cast<const TForm*>(control)) return const_cast<TForm*>(form);
    control = control->Parent();
  }
  return nullptr;
}

// ---- TControl -----------------------------------------------------------------

const TClassInfo& TControl::StaticClassInfo() {
  static const TClassInfo info = TPublish<TControl>("TControl", &TComponent::StaticClassInfo())
      .Enumeration("Align", AlignInfo, &TControl::Align, &TControl::SetAlign)
      .Boolean("Enabled", &TControl::Enabled, &TControl::SetEnabled)
      .Integer("Height", &TControl::Height, &TControl::SetHeight)
      .Text("Hint", &TControl::Hint, &TControl::SetHint)
      .Integer("Left", &TControl::Left, &TControl::SetLeft)
      .Boolean("ShowHint", &TControl::ShowHint, &TControl::SetShowHint)
      .Boolean("ParentShowHint", &TControl::ParentShowHint, &TControl::SetParentShowHint)
      .Integer("Top", &TControl::Top, &TControl::SetTop)
      .Boolean("Visible", &TControl::Visible, &TControl::SetVisible)
      .Integer("Width", &TControl::Width, &TControl::SetWidth)
      .Integer("Cursor", &TControl::Cursor, &TControl::SetCursor, &CursorIdents());
  return info;
}

// The Qt application must exist before any widget is made; the text code page starts as the
// font's, and every change of the font reaches FontChanged through the hook.
TControl::TControl(TComponent* owner) : TComponent(owner), FFont(std::make_unique<TFont>()) {
  EnsureQtApplication();
  FTextCodePage = FFont->CodePage();
  FFont->FChangeHook = [this] { FontChanged(); };
}

// The widget is unregistered before it is disposed, so FromWidget can never hand out this control
// again.
TControl::~TControl() {
  RouterForget(this);
  if (FParent) FParent->RemoveControl(this);
  FParent = nullptr;
  if (FWidget) {
    WidgetRegistry().erase(FWidget);
    QWidget* widget = FWidget;
    FWidget = nullptr;
    DisposeWidget(widget);
  }
}

// Walks up from the given widget, so an inner widget of a control (an editor's viewport, say) maps
// to that control.
TControl* TControl::FromWidget(const QWidget* widget) {
  auto& registry = WidgetRegistry();
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    auto it = registry.find(w);
    if (it != registry.end()) return it->second;
    // A window of its own (a dialog, a drop-down list) parented to a control
    // is not part of that control: its keys, clicks and focus are its own.
    if (w->isWindow()) return nullptr;
  }
  return nullptr;
}

// The old widget is only unregistered here, not deleted; the new one moves under the parent's
// client widget and takes on all stored properties.
void TControl::SetWidget(QWidget* widget) {
  if (FWidget) WidgetRegistry().erase(FWidget);
  FWidget = widget;
  if (!widget) return;
  WidgetRegistry()[widget] = this;
  if (FParent) widget->setParent(FParent->ClientWidget());
  ApplyAll();
}

// Visibility goes last, so a widget appears with its geometry, font, colours and texts already
// set.
void TControl::ApplyAll() {
  if (!FWidget) return;
  ApplyGeometry();
  ApplyFont();
  ApplyColor();
  ApplyEnabled();
  ApplyTexts();
  SetCursor(FCursor);
  ApplyVisible();
}

// Both conversions use the font's code page as last applied by FontChanged.
QString TControl::QtText(const AnsiString& bytes) const { return ToQString(bytes, FTextCodePage); }
AnsiString TControl::AnsiText(const QString& text) const { return FromQString(text, FTextCodePage); }

void TControl::SetCaption(const AnsiString& caption) {
  if (caption == FCaption) return;
  FCaption = caption;
  ApplyTexts();
}

// The loop walks the new parent's ancestors and throws before anything changes, so a failed call
// leaves the control where it was.
void TControl::SetParent(TWinControl* parent) {
  if (parent == FParent) return;
  for (const TControl* p = parent; p; p = p->FParent) {
    if (p == this) throw EInvalidOperation("A control cannot be its own parent");
  }
  TWinControl* old = FParent;
  if (old) old->RemoveControl(this);
  FParent = parent;
  if (parent) parent->InsertControl(this);
  // A widget left without a parent is hidden again by ApplyAll below.
  if (FWidget) FWidget->setParent(parent ? parent->ClientWidget() : nullptr);
  SyncParentFont();
  SyncParentColor();
  ParentChanged();
  ApplyAll();
  // Aligned controls leave a gap in the old parent and take space in the new one, so both lay out
  // again.
  if (old && FAlign != alNone) old->Realign();
  if (parent && FAlign != alNone) parent->Realign();
}

// Negative sizes become 0: SetBounds(10, 10, -5, 20) stores width 0.
void TControl::SetBounds(int left, int top, int width, int height) {
  width = std::max(0, width);
  height = std::max(0, height);
  if (left == FLeft && top == FTop && width == FWidth && height == FHeight) return;
  bool resized = width != FWidth || height != FHeight;
  FLeft = left;
  FTop = top;
  FWidth = width;
  FHeight = height;
  ApplyGeometry();
  // Skipped while the parent is aligning, because AlignControls itself calls SetBounds on each
  // aligned child.
  if (FParent && FAlign != alNone && !FParent->FAligning) FParent->Realign();
  // A move alone does not count as a resize.
  if (resized) Resized();
}

void TControl::ApplyGeometry() {
  if (FWidget) FWidget->setGeometry(FLeft, FTop, FWidth, FHeight);
}

void TControl::Resized() {
  if (OnResize) OnResize(this);
}

void TControl::SetAlign(TAlign align) {
  if (align == FAlign) return;
  FAlign = align;
  if (FParent) FParent->Realign();
}

void TControl::SetVisible(bool visible) {
  if (visible == FVisible) return;
  FVisible = visible;
  ApplyVisible();
  if (FParent && FAlign != alNone) FParent->Realign();
}

void TControl::ApplyVisible() {
  // A widget without a parent would become a window of its own.
  if (FWidget) FWidget->setVisible(FVisible && FParent != nullptr);
}

// A form answers by its own Visible; any other control shows only if it and every parent up to a
// visible form are visible, so a control without a parent never shows.
bool TControl::Showing() const {
  if (!FVisible) return false;
  if (auto* form = dynamic_cast<const TForm*>(this)) return form->Visible();
  return FParent && FParent->Showing();
}

void TControl::SetEnabled(bool enabled) {
  if (enabled == FEnabled) return;
  FEnabled = enabled;
  ApplyEnabled();
}

void TControl::ApplyEnabled() {
  if (FWidget) FWidget->setEnabled(FEnabled);
}

// While ParentShowHint is set, the value follows the nearest parent, and setting ShowHint ends
// that.
bool TControl::ShowHint() const {
  if (FParentShowHint && FParent) return FParent->ShowHint();
  return FShowHint;
}

void TControl::SetShowHint(bool value) {
  FShowHint = value;
  FParentShowHint = false;
}

// ParentColor is cleared even when the colour is unchanged; children that follow their parent's
// colour take the new one.
void TControl::SetColor(TColor color) {
  FParentColor = false;
  if (color == FColor) return;
  FColor = color;
  ApplyColor();
  if (auto* win = dynamic_cast<TWinControl*>(this)) {
    for (int i = 0; i < win->ControlCount(); ++i) win->Controls(i)->SyncParentColor();
  }
}

void TControl::SetParentColor(bool value) {
  FParentColor = value;
  SyncParentColor();
}

// Stops at once when the control keeps its own colour or already has the parent's.
void TControl::SyncParentColor() {
  if (!FParentColor || !FParent || FColor == FParent->Color()) return;
  FColor = FParent->Color();
  ApplyColor();
  if (auto* win = dynamic_cast<TWinControl*>(this)) {
    for (int i = 0; i < win->ControlCount(); ++i) win->Controls(i)->SyncParentColor();
  }
}

// The control colour fills the background roles; text takes the font colour for the Active and
// Inactive groups only, so disabled text keeps Qt's colour.
void TControl::ApplyColor() {
  if (!FWidget) return;
  QPalette palette = FWidget->palette();
  QColor color = ToQColor(FColor);
  palette.setColor(QPalette::Window, color);
  palette.setColor(QPalette::Base, color);
  palette.setColor(QPalette::Button, color);
  QColor text = ToQColor(FFont->Color());
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    palette.setColor(group, QPalette::WindowText, text);
    palette.setColor(group, QPalette::Text, text);
    palette.setColor(group, QPalette::ButtonText, text);
  }
  FWidget->setPalette(palette);
}

// Assign triggers FontChanged through the hook, which also clears ParentFont.
void TControl::SetFont(TFont* font) {
  if (font && font != FFont.get()) FFont->Assign(font);
}

void TControl::SetParentFont(bool value) {
  FParentFont = value;
  SyncParentFont();
}

// The flag tells FontChanged that this change came from the parent, so ParentFont stays set.
void TControl::SyncParentFont() {
  if (!FParentFont || !FParent) return;
  FSyncingFont = true;
  FFont->Assign(FParent->Font());
  FSyncingFont = false;
}

// Every font change reapplies font and colour, since the text colour lives in the palette, and
// children that follow this font copy it.
void TControl::FontChanged() {
  if (!FSyncingFont) FParentFont = false;
  unsigned codePage = FFont->CodePage();
  if (codePage != FTextCodePage) {
    // What the user typed is read back in the old code page before the
    // texts are shown again in the new one.
    if (FWidget) CaptureTexts();
    FTextCodePage = codePage;
    if (FWidget) ApplyTexts();
  }
  ApplyFont();
  ApplyColor();
  if (auto* win = dynamic_cast<TWinControl*>(this)) {
    for (int i = 0; i < win->ControlCount(); ++i) win->Controls(i)->SyncParentFont();
  }
}

void TControl::ApplyFont() {
  if (FWidget) FWidget->setFont(ToQFont(*FFont));
}

// The cursor is stored even without a widget so ApplyAll can set it later; crDefault unsets it,
// letting the widget take its parent's cursor.
void TControl::SetCursor(TCursor cursor) {
  FCursor = cursor;
  if (!FWidget) return;
  if (cursor == crDefault) {
    FWidget->unsetCursor();
  } else {
    FWidget->setCursor(CursorShape(cursor));
  }
}

// The free notification lets Notification clear the pointer when the menu is destroyed.
void TControl::SetPopupMenu(TPopupMenu* menu) {
  if (menu == FPopupMenu) return;
  if (FPopupMenu) FPopupMenu->RemoveFreeNotification(this);
  FPopupMenu = menu;
  if (menu) menu->FreeNotification(this);
}

void TControl::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == opRemove && component == FPopupMenu) FPopupMenu = nullptr;
}

void TControl::Click() {
  if (OnClick) OnClick(this);
}

void TControl::DblClick() {
  if (OnDblClick) OnDblClick(this);
}

void TControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
}

void TControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (OnMouseUp) OnMouseUp(this, button, shift, x, y);
}

void TControl::MouseMove(TShiftState shift, int x, int y) {
  if (OnMouseMove) OnMouseMove(this, shift, x, y);
}

// Repaint and Update paint at once; Invalidate only schedules a paint.
void TControl::Repaint() {
  if (FWidget) FWidget->repaint();
}

void TControl::Invalidate() {
  if (FWidget) FWidget->update();
}

void TControl::Update() {
  if (FWidget) FWidget->repaint();
}

void TControl::BringToFront() {
  if (FWidget) FWidget->raise();
}

void TControl::SendToBack() {
  if (FWidget) FWidget->lower();
}

// ---- TWinControl -----------------------------------------------------------------

const TClassInfo& TGraphicControl::StaticClassInfo() {
  static const TClassInfo info = TPublish<TGraphicControl>("TGraphicControl", &TControl::StaticClassInfo());
  return info;
}

const TClassInfo& TWinControl::StaticClassInfo() {
  static const TClassInfo info = TPublish<TWinControl>("TWinControl", &TControl::StaticClassInfo())
      .Boolean("TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop)
      .Integer("TabOrder", &TWinControl::TabOrder, &TWinControl::SetTabOrder);
  return info;
}

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {}

// The form hears first, while the control is still whole; children go from last to first, and each
// child's FParent is cleared before Free so its destructor does not remove itself from this
// half-destroyed parent again.
TWinControl::~TWinControl() {
  if (TForm* form = GetParentForm(this)) form->ControlDestroying(this);
  while (!FControls.empty()) {
    TControl* child = FControls.back();
    RemoveControl(child);
    child->FParent = nullptr;
    child->Free();
  }
  if (FHandle) HandleRegistry().erase(FHandle);
}

// The focus policy needs the widget, so it is applied again for each new one.
void TWinControl::SetWidget(QWidget* widget) {
  TControl::SetWidget(widget);
  ApplyFocusPolicy();
}

TControl* TWinControl::Controls(int index) const {
  if (index < 0 || index >= ControlCount()) throw EListError("Control index out of bounds (" + std::to_string(index) + ")");
  return FControls[static_cast<size_t>(index)];
}

// True for the control itself as well as for anything inside it.
bool TWinControl::ContainsControl(const TControl* control) const {
  for (const TControl* c = control; c; c = c->Parent()) {
    if (c == this) return true;
  }
  return false;
}

// Every child goes into FControls; windowed children also join the end of the tab order.
void TWinControl::InsertControl(TControl* control) {
  FControls.push_back(control);
  if (auto* win = dynamic_cast<TWinControl*>(control)) FTabList.push_back(win);
  ControlInserted(control);
}

// The ControlRemoved hook is skipped while this control is being destroyed.
void TWinControl::RemoveControl(TControl* control) {
  auto it = std::find(FControls.begin(), FControls.end(), control);
  if (it != FControls.end()) FControls.erase(it);
  auto tab = std::find(FTabList.begin(), FTabList.end(), control);
  if (tab != FTabList.end()) FTabList.erase(tab);
  if (!Destroying()) ControlRemoved(control);
}

void TWinControl::SetTabStop(bool value) {
  FTabStop = value;
  ApplyFocusPolicy();
}

// Not focusable means no focus at all; otherwise TabStop allows Tab and click, and without it only
// a click gives focus.
void TWinControl::ApplyFocusPolicy() {
  if (!Widget()) return;
  Qt::FocusPolicy policy = !Focusable() ? Qt::NoFocus : (FTabStop ? Qt::StrongFocus : Qt::ClickFocus);
  Widget()->setFocusPolicy(policy);
}

int TWinControl::TabOrder() const {
  if (!FParent) return -1;
  const auto& list = FParent->FTabList;
  auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

// The position is clamped after removal: with three windows, SetTabOrder(10) makes this one last
// (index 2) and a negative order makes it first.
void TWinControl::SetTabOrder(int order) {
  if (!FParent) return;
  auto& list = FParent->FTabList;
  auto it = std::find(list.begin(), list.end(), this);
  if (it == list.end()) return;
  list.erase(it);
  order = std::clamp(order, 0, static_cast<int>(list.size()));
  list.insert(list.begin() + order, this);
}

// Every control from this one up to, but not including, the form must be visible and enabled, and
// the form enabled; the form's own visibility is not checked here.
bool TWinControl::CanFocus() const {
  TForm* form = GetParentForm(this);
  if (!form) return false;
  for (const TControl* c = this; c && c != form; c = c->Parent()) {
    if (!c->Visible() || !c->Enabled()) return false;
  }
  return form->Enabled();
}

// True also when focus is on an inner widget of this control, through FromWidget.
bool TWinControl::Focused() const {
  QWidget* focus = QApplication::focusWidget();
  return focus && Widget() && FromWidget(focus) == this;
}

void TWinControl::SetFocus() {
  TForm* form = GetParentForm(this);
  if (!form || !CanFocus() || !Focusable()) {
    throw EInvalidOperation("Cannot focus a disabled or invisible window");
  }
  form->FocusControl(this);
}

// Depth first, each window before its own children, so nested windows follow their parent in Tab
// order.
void TWinControl::GetTabOrderList(std::vector<TWinControl*>& list) const {
  for (TWinControl* child : FTabList) {
    list.push_back(child);
    child->GetTabOrderList(list);
  }
}

// Tries every other window once, wrapping round: with [A, B, C] and current B going forward, C
// then A are tried. A current outside the list starts from the first window going forward or the
// last going back.
TWinControl* TWinControl::FindNextControl(TWinControl* current, bool forward, bool checkTabStop) const {
  std::vector<TWinControl*> list;
  GetTabOrderList(list);
  if (list.empty()) return nullptr;
  int n = static_cast<int>(list.size());
  auto it = std::find(list.begin(), list.end(), current);
  int start = it == list.end() ? (forward ? n - 1 : 0) : static_cast<int>(it - list.begin());
  for (int step = 1; step <= n; ++step) {
    int index = forward ? (start + step) % n : (start - step + n) % n;
    TWinControl* candidate = list[static_cast<size_t>(index)];
    if (candidate == current) continue;
    if (checkTabStop && !candidate->TabStop()) continue;
    if (candidate->Focusable() && candidate->CanFocus()) return candidate;
  }
  return nullptr;
}

void TWinControl::SelectNext(TWinControl* current, bool forward, bool checkTabStop) {
  if (TWinControl* next = FindNextControl(current, forward, checkTabStop)) next->SetFocus();
}

// Made on first request and kept until the control is destroyed.
HWND TWinControl::Handle() {
  if (!FHandle) {
    FHandle = ++gNextHandle;
    HandleRegistry()[FHandle] = this;
  }
  return FHandle;
}

// Runs synchronously; Result starts at 0, so a message nobody answers returns 0.
intptr_t TWinControl::Perform(uint32_t msg, intptr_t wparam, intptr_t lparam) {
  TMessage message{msg, wparam, lparam, 0};
  WndProc(message);
  return message.Result;
}

// An empty handler removes the entry, so DefaultHandler takes that message again.
void TWinControl::SetMessageHandler(uint32_t msg, TMessageEvent handler) {
  if (handler) {
    FMessageHandlers[msg] = handler;
  } else {
    FMessageHandlers.erase(msg);
  }
}

TMessageEvent TWinControl::MessageHandler(uint32_t msg) const {
  auto it = FMessageHandlers.find(msg);
  return it == FMessageHandlers.end() ? TMessageEvent() : it->second;
}

void TWinControl::WndProc(TMessage& message) {
  auto it = FMessageHandlers.find(message.Msg);
  if (it != FMessageHandlers.end()) {
    // Copied first, because the handler may replace or remove its own entry while it runs; a
    // handler replaces DefaultHandler rather than calling it.
    TMessageEvent handler = it->second;
    handler(message);
  } else {
    DefaultHandler(message);
  }
}

void TWinControl::DefaultHandler(TMessage&) {}

void TWinControl::KeyDown(Word& key, TShiftState shift) {
  if (OnKeyDown) OnKeyDown(this, key, shift);
}

void TWinControl::KeyUp(Word& key, TShiftState shift) {
  if (OnKeyUp) OnKeyUp(this, key, shift);
}

void TWinControl::KeyPress(char& key) {
  if (OnKeyPress) OnKeyPress(this, key);
}

void TWinControl::DoEnter() {
  if (OnEnter) OnEnter(this);
}

void TWinControl::DoExit() {
  if (OnExit) OnExit(this);
}

bool TWinControl::WantsKey(Word, TShiftState) const { return false; }

bool TWinControl::DefaultKey(Word, TShiftState) { return false; }

void TWinControl::ApplyEnabled() { TControl::ApplyEnabled(); }

// Children are laid out before OnResize, so the handler sees their final bounds.
void TWinControl::Resized() {
  AlignControls();
  TControl::Resized();
}

void TWinControl::Realign() { AlignControls(); }

void TWinControl::AdjustClientRect(int&, int&, int&, int&) const {}

// Example: client 200x100 with a top child 20 high, a bottom one 30 high and a left one 50 wide
// gives top at y 0, bottom at y 70, left at x 50... at x 0, y 20, 50x50, and a client child at x
// 50, y 20, 150x50.
void TWinControl::AlignControls() {
  if (FAligning) return;
  FAligning = true;
  int left = 0, top = 0, right = ClientWidth(), bottom = ClientHeight();
  AdjustClientRect(left, top, right, bottom);
  auto visibleWith = [this](TAlign align) {
    std::vector<TControl*> list;
    for (TControl* c : FControls) {
      if (c->Visible() && c->Align() == align) list.push_back(c);
    }
    return list;
  };
  // Tops from the top down, bottoms from the bottom up, lefts and rights
  // from the outside in, then what is left goes to the client-aligned ones.
  auto tops = visibleWith(alTop);
  // Children on one side keep their current order of position; the stable sort keeps list order
  // among equal positions.
  std::stable_sort(tops.begin(), tops.end(), [](TControl* a, TControl* b) { return a->Top() < b->Top(); });
  for (TControl* c : tops) {
    c->SetBounds(left, top, right - left, c->Height());
    top += c->Height();
  }
  auto bottoms = visibleWith(alBottom);
  std::stable_sort(bottoms.begin(), bottoms.end(),
                   [](TControl* a, TControl* b) { return a->Top() + a->Height() > b->Top() + b->Height(); });
  for (TControl* c : bottoms) {
    bottom -= c->Height();
    c->SetBounds(left, bottom, right - left, c->Height());
  }
  auto lefts = visibleWith(alLeft);
  std::stable_sort(lefts.begin(), lefts.end(), [](TControl* a, TControl* b) { return a->Left() < b->Left(); });
  for (TControl* c : lefts) {
    c->SetBounds(left, top, c->Width(), std::max(0, bottom - top));
    left += c->Width();
  }
  auto rights = visibleWith(alRight);
  std::stable_sort(rights.begin(), rights.end(),
                   [](TControl* a, TControl* b) { return a->Left() + a->Width() > b->Left() + b->Width(); });
  for (TControl* c : rights) {
    right -= c->Width();
    c->SetBounds(right, top, c->Width(), std::max(0, bottom - top));
  }
  for (TControl* c : visibleWith(alClient)) {
    c->SetBounds(left, top, std::max(0, right - left), std::max(0, bottom - top));
  }
  FAligning = false;
}

// ---- Handles and messages ------------------------------------------------------

TWinControl* FindControl(HWND handle) {
  auto& registry = HandleRegistry();
  auto it = registry.find(handle);
  return it == registry.end() ? nullptr : it->second;
}

// An unknown handle gives 0 without running anything.
intptr_t SendMessage(HWND handle, uint32_t msg, intptr_t wparam, intptr_t lparam) {
  TWinControl* control = FindControl(handle);
  return control ? control->Perform(msg, wparam, lparam) : 0;
}
