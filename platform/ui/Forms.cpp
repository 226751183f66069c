/*
 * Implements forms, data modules and the Application and Screen singletons on top of Qt. Each
 * TForm owns a TFormWidget top-level window with a client QWidget placed below an optional menu
 * bar. The window forwards close, resize, paint and activation events to the form through
 * DispatchBoundary, and the form decides what closing means. ShowModal runs a nested QEventLoop
 * held in a TModalLoop on its stack. SetModalResult, EndModal, hiding and destruction end that
 * loop; the result is read afterwards and the keyboard goes back to the window that had it. Focus
 * reports through ActiveControlChanged drive OnEnter and OnExit, and a refused exit takes the
 * focus back through a queued call.
 */
#include "platform/ui/Forms.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>
#include <QScreen>
#include <QWidget>

#include <algorithm>

#include "platform/sys/MessageBoxes.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Menus.h"
#include "platform/ui/QtBridge.h"
#include "platform/ui/StdCtrls.h"

const TEnumInfo WindowStateInfo{"TWindowState", {"wsNormal", "wsMinimized", "wsMaximized"}};
const TEnumInfo FormStyleInfo{"TFormStyle", {"fsNormal", "fsMDIChild", "fsMDIForm", "fsStayOnTop"}};
const TEnumInfo PositionInfo{"TPosition", {"poDesigned", "poDefault", "poDefaultPosOnly", "poDefaultSizeOnly",
                                           "poScreenCenter", "poDesktopCenter", "poMainFormCenter", "poOwnerFormCenter"}};
const TEnumInfo BorderStyleInfo{"TFormBorderStyle", {"bsNone", "bsSingle", "bsSizeable", "bsDialog", "bsToolWindow", "bsSizeToolWin"}};
const TEnumInfo BorderIconInfo{"TBorderIcon", {"biSystemMenu", "biMinimize", "biMaximize", "biHelp"}};

// Lives on ShowModal's stack while the form points at it. Destroyed tells ShowModal that the form
// was freed during the loop, so it must not touch the form afterwards.
struct TModalLoop {
  QEventLoop Loop;
  bool Destroyed = false;
};

namespace {

// Told when a modal loop starts and ends; replaced through SetModalObserver.
TModalObserver* gModalObserver = nullptr;

QRect AvailableArea() {
  QScreen* screen = QGuiApplication::primaryScreen();
  // Without a primary screen the rect is invalid, and callers then skip centring and KeepOnScreen.
  return screen ? screen->availableGeometry() : QRect();
}

// Window platforms without a stacking order (offscreen) only complain when
// asked to raise.
void RaiseWindow(QWidget* window) {
  // Computed once, on the first call.
  static const bool stacking = QGuiApplication::platformName() != QLatin1String("offscreen") &&
                               QGuiApplication::platformName() != QLatin1String("minimal");
  if (stacking) window->raise();
  // activateWindow is called on every platform, including those that skip raise.
  window->activateWindow();
}

}  // namespace

namespace {
// The window last given the keyboard back: window systems activate it a
// little later, and a dialog opened meanwhile returns the keyboard there too.
QPointer<QWidget> gReactivating;
}  // namespace

QWidget* WindowWithKeyboard() {
  if (QWidget* active = QApplication::activeWindow()) return active;
  // Covers the gap before the window system activates a restored window. QPointer yields null if
  // that window was deleted, and a hidden one is not returned.
  return gReactivating && gReactivating->isVisible() ? gReactivating.data() : nullptr;
}

void RestoreActiveWindow(QWidget* window, QWidget* focus) {
  // A null or hidden window is ignored and gReactivating is left unchanged.
  if (!window || !window->isVisible()) return;
  gReactivating = window;
  RaiseWindow(window);
  // The focus is restored only if the control still belongs to that window and is visible and
  // enabled.
  if (focus && focus->window() == window && focus->isVisible() && focus->isEnabled()) {
    focus->setFocus(Qt::ActiveWindowFocusReason);
  }
}

namespace {

// The top-level window of a form. It reports the window system's events to
// the form; the form clears FForm when it goes.
class TFormWidget : public QWidget {
 public:
  // No parent plus Qt::Window makes this a top-level window.
  explicit TFormWidget(TForm* form) : QWidget(nullptr, Qt::Window), FForm(form) {}
  TForm* FForm;

 protected:
  void closeEvent(QCloseEvent* event) override {
    // The form decides (close query, close action); the window system never
    // closes it behind the form's back.
    event->ignore();
    if (!FForm) return;
    // The form is found again by its handle when the call runs, and nothing happens if the lookup
    // yields no TForm.
    HWND handle = FForm->Handle();
    DispatchBoundary([handle] {
      if (auto* form = dynamic_cast<TForm*>(FindControl(handle))) form->Close();
    });
  }
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    // Each window-system resize reaches WindowResized, which syncs FWidth and FHeight.
    if (FForm) DispatchBoundary([this] { FForm->WindowResized(); });
  }
  void paintEvent(QPaintEvent* event) override {
    QWidget::paintEvent(event);
    if (FForm) DispatchBoundary([this] { FForm->Painted(); });
  }
  void changeEvent(QEvent* event) override {
    QWidget::changeEvent(event);
    if (FForm && event->type() == QEvent::ActivationChange) {
      bool active = isActiveWindow();
      // The active state is read when the event arrives, not when the dispatched call runs.
      DispatchBoundary([this, active] { FForm->WindowActivated(active); });
    }
  }
};

}  // namespace

TModalObserver::~TModalObserver() = default;

TModalObserver* SetModalObserver(TModalObserver* observer) {
  TModalObserver* previous = gModalObserver;
  gModalObserver = observer;
  // The previous observer is returned so the caller can put it back.
  return previous;
}

// ---- TForm ----------------------------------------------------------------------

const TClassInfo& TForm::StaticClassInfo() {
  // Built once on the first call, with TWinControl's info as parent.
  static const TClassInfo info = TPublish<TForm>("TForm", &TWinControl::StaticClassInfo())
      .Enumeration("BorderStyle", BorderStyleInfo, &TForm::BorderStyle, &TForm::SetBorderStyle)
      .Set("BorderIcons", BorderIconInfo, &TForm::BorderIcons, &TForm::SetBorderIcons)
      .Text("Caption", &TForm::Caption, &TForm::SetCaption)
      .Integer("ClientHeight", &TForm::ClientHeight, &TForm::SetClientHeight)
      .Integer("ClientWidth", &TForm::ClientWidth, &TForm::SetClientWidth)
      .Integer("Color", &TForm::Color, &TForm::SetColor, &ColorIdents())
      .Object<TFont>("Font", "TFont", &TForm::Font, &TForm::SetFont)
      .Enumeration("FormStyle", FormStyleInfo, &TForm::FormStyle, &TForm::SetFormStyle)
      .Boolean("KeyPreview", &TForm::KeyPreview, &TForm::SetKeyPreview)
      .Object<TMainMenu>("Menu", "TMainMenu", &TForm::Menu, &TForm::SetMenu)
      .Enumeration("Position", PositionInfo, &TForm::Position, &TForm::SetPosition)
      .Enumeration("WindowState", WindowStateInfo, &TForm::WindowState, &TForm::SetWindowState)
      .Event("OnActivate", &TForm::OnActivate, "TNotifyEvent")
      .Event("OnClick", &TForm::OnClick, "TNotifyEvent")
      .Event("OnClose", &TForm::OnClose, "TCloseEvent")
      .Event("OnCloseQuery", &TForm::OnCloseQuery, "TCloseQueryEvent")
      .Event("OnCreate", &TForm::OnCreate, "TNotifyEvent")
      .Event("OnDeactivate", &TForm::OnDeactivate, "TNotifyEvent")
      .Event("OnDestroy", &TForm::OnDestroy, "TNotifyEvent")
      .Event("OnHide", &TForm::OnHide, "TNotifyEvent")
      .Event("OnKeyDown", &TForm::OnKeyDown, "TKeyEvent")
      .Event("OnKeyPress", &TForm::OnKeyPress, "TKeyPressEvent")
      .Event("OnKeyUp", &TForm::OnKeyUp, "TKeyEvent")
      .Event("OnPaint", &TForm::OnPaint, "TNotifyEvent")
      .Event("OnResize", &TForm::OnResize, "TNotifyEvent")
      .Event("OnShow", &TForm::OnShow, "TNotifyEvent");
  return info;
}

TForm::TForm(TComponent* owner) : TWinControl(owner) {
  // Paired with EndLoading in AfterConstruction; while loading, SetActiveControl skips its
  // CanFocus check.
  BeginLoading();
  // Forms start hidden; Show or ShowModal makes them visible.
  FVisible = false;
  auto* window = new TFormWidget(this);
  // Qt must not delete the window on close; its lifetime follows the form.
  window->setAttribute(Qt::WA_DeleteOnClose, false);
  // The client area is a child of the window; LayoutWindow places it below the menu bar.
  FClient = new QWidget(window);
  FClient->setAutoFillBackground(false);
  FLeft = 100;
  FTop = 100;
  FWidth = 480;
  FHeight = 360;
  SetParentFont(false);
  SetWidget(window);
  Widget()->setAutoFillBackground(true);
  // Registered so that Screen->Forms and ActiveForm see it; the destructor removes it again.
  Screen->AddForm(this);
  // The handle is created now; closeEvent and the queued calls look the form up by it.
  Handle();
  LayoutWindow();
}

TForm::~TForm() {
  // The form is going while its ShowModal loop runs. The flag makes ShowModal return mrCancel
  // without touching the form, and exit lets the loop unwind.
  if (FModalLoop) {
    FModalLoop->Destroyed = true;
    FModalLoop->Loop.exit();
    FModalLoop = nullptr;
  }
  if (Application->MainForm() == this) Application->SetMainForm(nullptr);
  Screen->RemoveForm(this);
  // The menu bar lives in the window, which goes before the menu does.
  if (FMenu) {
    FMenu->DetachFromForm();
    // The menu should not notify a form that is being destroyed.
    FMenu->RemoveFreeNotification(this);
    FMenu = nullptr;
  }
  // The window stops forwarding events, since each TFormWidget handler checks FForm first.
  static_cast<TFormWidget*>(Widget())->FForm = nullptr;
  FActiveControl = nullptr;
  FFocusedControl = nullptr;
}

void TForm::AfterConstruction() {
  // Loading ends before OnCreate, so the handler sees a fully loaded form.
  EndLoading();
  DoCreate();
}

void TForm::DoCreate() {
  // As in every event dispatch an error of OnCreate is shown; the form
  // exists and its owner frees it as usual.
  if (OnCreate) DispatchBoundary([this] { OnCreate(this); });
}

void TForm::BeforeDestruction() {
  TWinControl::BeforeDestruction();
  // FDestroyDone keeps OnDestroy to a single run even if BeforeDestruction is called again.
  if (FDestroyDone) return;
  FDestroyDone = true;
  DoDestroy();
}

void TForm::DoDestroy() {
  if (OnDestroy) DispatchBoundary([this] { OnDestroy(this); });
}

void TForm::Notification(TComponent* component, TOperation operation) {
  TWinControl::Notification(component, operation);
  if (operation != opRemove) return;
  // When the menu is freed elsewhere, the client is laid out again without the bar.
  if (component == FMenu) {
    FMenu = nullptr;
    LayoutWindow();
  }
  if (component == FActiveControl) FActiveControl = nullptr;
  if (component == FFocusedControl) FFocusedControl = nullptr;
}

void TForm::ControlDestroying(TWinControl* control) {
  // Both pointers are dropped when they lie inside the control being destroyed.
  if (FActiveControl && control->ContainsControl(FActiveControl)) FActiveControl = nullptr;
  if (FFocusedControl && control->ContainsControl(FFocusedControl)) FFocusedControl = nullptr;
}

void TForm::SetCaption(const AnsiString& caption) { TControl::SetCaption(caption); }

void TForm::ApplyTexts() {
  // The title bar is drawn by the window system in the system code page.
  if (Widget()) Widget()->setWindowTitle(ToQString(Caption(), CP_ACP));
}

void TForm::ApplyColor() {
  TControl::ApplyColor();
  // As in TPanel: without autoFillBackground Qt would not paint the form's palette colour.
  if (Widget()) Widget()->setAutoFillBackground(true);
}

void TForm::SetMenu(TMainMenu* menu) {
  // Setting the same menu again does nothing, which avoids a detach and reattach.
  if (menu == FMenu) return;
  if (FMenu) {
    FMenu->DetachFromForm();
    FMenu->RemoveFreeNotification(this);
  }
  FMenu = menu;
  if (menu) {
    // The free notification lets Notification clear FMenu if the menu is freed first.
    menu->FreeNotification(this);
    menu->AttachToForm(this);
  }
  // LayoutWindow moves the client below the new bar, then Realign lays out the children in the new
  // client size.
  LayoutWindow();
  Realign();
}

void TForm::LayoutWindow() {
  if (!Widget()) return;
  int menuHeight = 0;
  // A menu without a bar adds no height.
  if (FMenu && FMenu->MenuBar()) {
    QMenuBar* bar = FMenu->MenuBar();
    // The bar height comes from its size hint. Example: a hint of 22 with FHeight 360 puts the
    // client at y 22 with a height of 338.
    menuHeight = bar->sizeHint().height();
    bar->setGeometry(0, 0, FWidth, menuHeight);
    bar->show();
  }
  // The client height is kept at 0 or more when the window is shorter than the menu bar.
  FClient->setGeometry(0, menuHeight, FWidth, std::max(0, FHeight - menuHeight));
}

// The menu takes height only, so the client width equals the form width.
int TForm::ClientWidth() const { return FWidth; }

// The client's y is the menu bar height; before FClient exists the whole height counts.
int TForm::ClientHeight() const { return FClient ? std::max(0, FHeight - FClient->y()) : FHeight; }

void TForm::SetClientWidth(int width) { SetWidth(width); }

// Adds the menu height back. Example: FHeight 360 and ClientHeight 338, then SetClientHeight(300)
// sets the height to 322.
void TForm::SetClientHeight(int height) { SetHeight(height + (FHeight - ClientHeight())); }

void TForm::Resized() {
  // The client is re-laid against the new size before the base handler runs.
  LayoutWindow();
  TWinControl::Resized();
}

void TForm::WindowResized() {
  QSize size = Widget()->size();
  // A resize event whose size already matches the fields only re-lays the client and does not run
  // Resized again.
  if (size.width() == FWidth && size.height() == FHeight) {
    LayoutWindow();
    return;
  }
  FWidth = size.width();
  FHeight = size.height();
  Resized();
}

void TForm::Painted() {
  if (OnPaint) OnPaint(this);
}

void TForm::SetFormStyle(TFormStyle style) {
  FFormStyle = style;
  // Changing window flags on a shown Qt window hides it, so the flag is applied only while the
  // form is hidden; a style set while visible is only stored.
  if (Widget() && !FVisible) Widget()->setWindowFlag(Qt::WindowStaysOnTopHint, style == fsStayOnTop);
}

// ---- Visibility ------------------------------------------------------------------

void TForm::SetVisible(bool visible) {
  if (visible == FVisible) return;
  QWidget* window = Widget();
  if (visible) {
    FVisible = true;
    // OnShow runs with FVisible already true but before the window is shown.
    try {
      DoShow();
    } catch (...) {
      // If OnShow throws, the form stays hidden and the error goes on to the caller.
      FVisible = false;
      throw;
    }
    if (!FVisible) return;  // OnShow hid it again
    QRect area = AvailableArea();
    auto* ownerForm = dynamic_cast<TForm*>(Owner());
    // Screen and desktop centring both use the primary screen's available area. Example: area 0,0
    // 1920x1040 with a 480x360 form gives left 720, top 340.
    if ((FPosition == poScreenCenter || FPosition == poDesktopCenter) && area.isValid()) {
      SetBounds(area.x() + (area.width() - FWidth) / 2, area.y() + (area.height() - FHeight) / 2, FWidth, FHeight);
    } else if ((FPosition == poOwnerFormCenter || FPosition == poMainFormCenter) && ownerForm && ownerForm->Visible()) {
      SetBounds(ownerForm->Left() + (ownerForm->Width() - FWidth) / 2,
                ownerForm->Top() + (ownerForm->Height() - FHeight) / 2, FWidth, FHeight);
    }
    // Runs after centring, so a centred form is still clamped to the screen.
    KeepOnScreen();
    // The state is applied before show, so the window opens already minimized or maximized.
    ApplyWindowState();
    window->show();
    LayoutWindow();
    Realign();
    // A minimized window is not raised.
    if (FWindowState != wsMinimized) RaiseWindow(window);
    FocusFirst();
  } else {
    // OnHide runs while FVisible is still true.
    DoHide();
    FVisible = false;
    window->hide();
    // Hiding a modal form ends its loop. With no result set, ShowModal returns mrCancel.
    if (FModalLoop) EndModal(FModalResult != 0 ? FModalResult : mrCancel);
  }
}

// A form's Left and Top are its frame's, as window systems place windows,
// so a form at 0, 0 keeps its title bar on the screen.
void TForm::ApplyGeometry() {
  QWidget* window = Widget();
  if (!window) return;
  window->resize(FWidth, FHeight);
  window->move(FLeft, FTop);
}

void TForm::KeepOnScreen() {
  QRect area = AvailableArea();
  // Only a normal-state form is clamped, and only when a screen area is known.
  if (!area.isValid() || FWindowState != wsNormal) return;
  QWidget* window = Widget();
  // What the frame adds, as far as the window system has told (nothing
  // before the first showing).
  int extraWidth = window->frameGeometry().width() - window->geometry().width();
  int extraHeight = window->frameGeometry().height() - window->geometry().height();
  // The upper bound is kept at least area.left(), so std::clamp gets lo <= hi even when the form
  // is wider than the area. Example: area 0..1919, FWidth 480, no frame gives 0..1440, so FLeft
  // 1600 becomes 1440.
  int left = std::clamp(FLeft, area.left(), std::max(area.left(), area.right() + 1 - FWidth - extraWidth));
  int top = std::clamp(FTop, area.top(), std::max(area.top(), area.bottom() + 1 - FHeight - extraHeight));
  // SetBounds is called only when the form actually has to move.
  if (left != FLeft || top != FTop) SetBounds(left, top, FWidth, FHeight);
}

void TForm::Show() {
  SetVisible(true);
  // If OnShow hid the form again, BringToFront does nothing because FVisible is false.
  BringToFront();
}

void TForm::DoShow() {
  if (OnShow) OnShow(this);
}

void TForm::DoHide() {
  if (OnHide) OnHide(this);
}

void TForm::FocusFirst() {
  TWinControl* target = FActiveControl;
  // A missing or unfocusable active control is replaced by the result of a FindNextControl search
  // from null; if that finds nothing, a second search runs with its last argument false.
  if (!target || !target->CanFocus()) target = FindNextControl(nullptr, true, true);
  if (!target) target = FindNextControl(nullptr, true, false);
  if (target && target->Widget()) target->Widget()->setFocus(Qt::OtherFocusReason);
  // When no active control was set, the control that got the focus becomes it.
  if (target && !FActiveControl) FActiveControl = target;
}

TWindowState TForm::WindowState() const {
  // While hidden, the stored state is returned; while visible, Qt's state is read, so a user
  // minimize or maximize shows up here.
  if (!FVisible || !Widget()) return FWindowState;
  Qt::WindowStates states = Widget()->windowState();
  if (states & Qt::WindowMinimized) return wsMinimized;
  if (states & Qt::WindowMaximized) return wsMaximized;
  return wsNormal;
}

void TForm::SetWindowState(TWindowState state) {
  FWindowState = state;
  if (FVisible) ApplyWindowState();
}

void TForm::ApplyWindowState() {
  // Flags other than minimized and maximized are kept; those two are cleared and at most one is
  // set back.
  Qt::WindowStates states = Widget()->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
  if (FWindowState == wsMinimized) states |= Qt::WindowMinimized;
  if (FWindowState == wsMaximized) states |= Qt::WindowMaximized;
  Widget()->setWindowState(states);
}

void TForm::BringToFront() {
  if (!FVisible) return;
  RaiseWindow(Widget());
}

bool TForm::Active() const { return FVisible && Widget()->isActiveWindow(); }

// ---- Close and modal ---------------------------------------------------------------

bool TForm::CloseQuery() {
  bool canClose = true;
  // Closing is allowed unless OnCloseQuery sets canClose to false.
  if (OnCloseQuery) OnCloseQuery(this, canClose);
  return canClose;
}

void TForm::DoClose(TCloseAction& action) {
  if (OnClose) OnClose(this, action);
}

void TForm::Close() {
  // On a modal form Close only sets mrCancel; CloseQuery and OnClose run later in CloseModal
  // through the queued call.
  if (FModalLoop) {
    SetModalResult(mrCancel);
    return;
  }
  if (!CloseQuery()) return;
  // caHide is the default that OnClose may change.
  TCloseAction action = TCloseAction::caHide;
  DoClose(action);
  switch (action) {
    case TCloseAction::caNone: return;
    case TCloseAction::caHide: Hide(); break;
    case TCloseAction::caMinimize: SetWindowState(wsMinimized); break;
    // caFree frees the form later through a posted CM_RELEASE, not here.
    case TCloseAction::caFree: Release(); break;
  }
  // Closing the main form ends the application for every action except caNone, which has already
  // returned.
  if (Application->MainForm() == this) Application->Terminate();
}

void TForm::Release() {
  // FReleasing keeps repeated Release calls to one posted message.
  if (FReleasing) return;
  FReleasing = true;
  // Posted, so the form is freed only after the current handler has returned.
  PostMessage(Handle(), CM_RELEASE, 0, 0);
}

void TForm::DefaultHandler(TMessage& message) {
  switch (message.Msg) {
    case WM_CLOSE: Close(); break;
    case CM_RELEASE:
      // While a modal window belonging to this form is running, the release is posted again 20 ms
      // later, and this repeats until none runs.
      if (OwnsRunningModalWindow()) {
        // Again once that dialog's loop has ended.
        HWND handle = Handle();
        QTimer::singleShot(20, qApp, [handle] { PostMessage(handle, CM_RELEASE, 0, 0); });
        break;
      }
      Free();
      break;
    default: TWinControl::DefaultHandler(message);
  }
}

bool TForm::OwnsRunningModalWindow() const {
  QWidget* window = Widget();
  if (!window) return false;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    // Finds a visible Qt-modal top-level whose parent chain leads to this window.
    if (top != window && top->isVisible() && top->isModal() && window->isAncestorOf(top)) return true;
  }
  for (int i = 0; i < ComponentCount(); ++i) {
    auto* owned = dynamic_cast<TForm*>(Components(i));
    // A form owned by this one that is running modally also counts.
    if (owned && owned->Modal()) return true;
  }
  return false;
}

void TForm::SetModalResult(int result) {
  FModalResult = result;
  // The result is always stored. A close is queued only for a running modal form with a non-zero
  // result, and FCloseModalQueued keeps it to one at a time.
  if (!FModalLoop || result == 0 || FCloseModalQueued) return;
  // The loop looks at the result once the current event is done, as a
  // button's click handler may still change it.
  FCloseModalQueued = true;
  HWND handle = Handle();
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [handle] {
        // Looked up by handle, so nothing happens for a form freed in the meantime.
        auto* form = dynamic_cast<TForm*>(FindControl(handle));
        if (!form) return;
        // Cleared first, so a later SetModalResult can queue again if this close is refused.
        form->FCloseModalQueued = false;
        DispatchBoundary([form] {
          // Checked again when the call runs, since a click handler may have reset the result to 0
          // or the loop may have ended.
          if (form->FModalLoop && form->FModalResult != 0) form->CloseModal();
        });
      },
      Qt::QueuedConnection);
}

bool TForm::CloseModal() {
  TCloseAction action = TCloseAction::caNone;
  // If CloseQuery refuses or OnClose sets caNone, the result goes back to 0 and the loop keeps
  // running. Example: an OK button sets mrOk, OnCloseQuery says no, and the dialog stays open with
  // ModalResult 0.
  if (CloseQuery()) {
    action = TCloseAction::caHide;
    DoClose(action);
  }
  if (action == TCloseAction::caNone) {
    FModalResult = 0;
    return false;
  }
  // caFree posts a release, and the loop still exits so ShowModal can return.
  if (action == TCloseAction::caFree) Release();
  FModalLoop->Loop.exit();
  return true;
}

void TForm::EndModal(int result) {
  if (!FModalLoop) return;
  // Unlike CloseModal, this skips CloseQuery and OnClose.
  FModalResult = result;
  FModalLoop->Loop.exit();
}

int TForm::ShowModal() {
  // A visible, disabled or already modal form cannot be shown modally.
  if (FVisible || !Enabled() || FModalLoop) throw EInvalidOperation("Cannot make a visible window modal");
  // The window and control that had the keyboard get it back afterwards.
  QPointer<QWidget> previousWindow = WindowWithKeyboard();
  QPointer<QWidget> previousFocus = QApplication::focusWidget();
  // With no focus widget anywhere, the previous window's own remembered focus widget is used.
  if (previousWindow && !previousFocus) previousFocus = previousWindow->focusWidget();
  TModalLoop loop;
  FModalLoop = &loop;
  // ApplicationModal blocks input to every other window while the form is shown.
  Widget()->setWindowModality(Qt::ApplicationModal);
  try {
    Show();
  } catch (...) {
    // If Show throws (for instance from OnShow), the modal state is undone before the error goes
    // on.
    FModalLoop = nullptr;
    Widget()->setWindowModality(Qt::NonModal);
    throw;
  }
  // Cleared after Show, so a result set in OnShow is dropped and its queued close finds 0 and does
  // nothing.
  FModalResult = 0;
  if (!FModalLoop) {
    // OnShow hid the form again: nothing to wait for.
    Widget()->setWindowModality(Qt::NonModal);
    return mrCancel;
  }
  // The observer is told just before the nested loop starts.
  if (gModalObserver) gModalObserver->ModalStarted(this);
  loop.Loop.exec();
  // The form was destroyed during the loop; its members must not be touched.
  if (loop.Destroyed) return mrCancel;
  FModalLoop = nullptr;
  if (gModalObserver) gModalObserver->ModalEnded(this);
  // The result is read before Hide, and since FModalLoop is already null, Hide does not call
  // EndModal.
  int result = FModalResult;
  Hide();
  Widget()->setWindowModality(Qt::NonModal);
  // QPointer gives null if the previous window or control was deleted during the dialog.
  RestoreActiveWindow(previousWindow, previousFocus);
  return result;
}

// ---- Focus -----------------------------------------------------------------------

void TForm::SetActiveControl(TWinControl* control) {
  if (control == FActiveControl) return;
  // The control must be on this form; its CanFocus is checked only when the form is not loading.
  if (control && (GetParentForm(control) != this || (!Loading() && !control->CanFocus()))) {
    throw EInvalidOperation("Cannot focus a disabled or invisible window");
  }
  if (!control) {
    // Clearing needs no checks and moves no focus.
    FActiveControl = nullptr;
    return;
  }
  FocusControl(control);
}

void TForm::FocusControl(TWinControl* control) {
  if (GetParentForm(control) != this) throw EInvalidOperation("The control is on another form");
  FActiveControl = control;
  // Qt remembers the focus of an inactive window and gives it back on
  // activation, when the control's OnEnter runs.
  if (FVisible && control->Widget()) control->Widget()->setFocus(Qt::OtherFocusReason);
}

void TForm::ActiveControlChanged(TWinControl* control) {
  // A null report leaves FActiveControl as it was.
  if (control) FActiveControl = control;
  // The same control reported again changes nothing.
  if (control == FFocusedControl) return;
  TWinControl* previous = FFocusedControl;
  FFocusedControl = control;
  // The focus moving into a control inside the focused one (a grid's cell
  // editor) has not left it; coming back from such a control to the one
  // around it does not enter it again.
  if (previous && control && previous->ContainsControl(control)) {
    DispatchBoundary([control] { control->DoEnter(); });
    return;
  }
  // Moving out to the enclosing control runs the previous control's OnExit but not the container's
  // OnEnter.
  const bool intoContainer = previous && control && control->ContainsControl(previous);
  if (previous) {
    HWND previousHandle = previous->Handle();
    // A false return from DispatchBoundary counts as a refusal. FFocusedControl has already moved,
    // so it is put back below.
    bool accepted = DispatchBoundary([previous] { previous->DoExit(); });
    if (!accepted) {
      // The control refused to let the focus go: it takes it back.
      FFocusedControl = previous;
      FActiveControl = previous;
      // Queued until the current focus change is over, and looked up by handle in case the control
      // was freed.
      QMetaObject::invokeMethod(
          QCoreApplication::instance(),
          [previousHandle] {
            TWinControl* back = FindControl(previousHandle);
            if (back && back->Widget() && back->CanFocus()) back->Widget()->setFocus(Qt::OtherFocusReason);
          },
          Qt::QueuedConnection);
      return;
    }
  }
  // Checked again, because OnExit may have moved the focus somewhere else.
  if (control && FFocusedControl == control && !intoContainer) DispatchBoundary([control] { control->DoEnter(); });
}

void TForm::WindowActivated(bool active) {
  if (active) {
    // The window system gives the keyboard back to the widget that had it
    // in this window (a grid's cell editor, say); only a window that had
    // none gets its active control's.
    QWidget* remembered = Widget()->focusWidget();
    const bool keepsItsFocus = remembered && remembered->isVisible() && remembered->isEnabled();
    if (!keepsItsFocus && FActiveControl && FActiveControl->CanFocus() && FActiveControl->Widget() &&
        !FActiveControl->Focused()) {
      FActiveControl->Widget()->setFocus(Qt::ActiveWindowFocusReason);
    }
    // OnActivate runs after the focus has been put back.
    if (OnActivate) OnActivate(this);
  } else if (OnDeactivate) {
    OnDeactivate(this);
  }
}

TButton* TForm::DefaultButton() const {
  std::vector<TWinControl*> list;
  GetTabOrderList(list);
  for (TWinControl* control : list) {
    auto* button = dynamic_cast<TButton*>(control);
    // A focused button takes Enter first; otherwise the first button with Default set, in tab
    // order.
    if (button && button->Focused() && button->CanFocus()) return button;
  }
  for (TWinControl* control : list) {
    auto* button = dynamic_cast<TButton*>(control);
    if (button && button->Default() && button->CanFocus()) return button;
  }
  return nullptr;
}

TButton* TForm::CancelButton() const {
  std::vector<TWinControl*> list;
  GetTabOrderList(list);
  for (TWinControl* control : list) {
    auto* button = dynamic_cast<TButton*>(control);
    // The first button in tab order with Cancel set and able to take focus.
    if (button && button->Cancel() && button->CanFocus()) return button;
  }
  return nullptr;
}

// ---- TFormClass ------------------------------------------------------------------

TForm* TFormClass::Create(TComponent* owner) const {
  // A TFormClass without a create function cannot make a form.
  if (!FCreate) throw EInvalidOperation("No form class is assigned");
  return FCreate(owner);
}

// ---- TDataModule ----------------------------------------------------------------

const TClassInfo& TDataModule::StaticClassInfo() {
  static const TClassInfo info = TPublish<TDataModule>("TDataModule", &TComponent::StaticClassInfo())
      .Event("OnCreate", &TDataModule::OnCreate, "TNotifyEvent")
      .Event("OnDestroy", &TDataModule::OnDestroy, "TNotifyEvent");
  return info;
}

// As with TForm, loading starts here and ends in AfterConstruction before OnCreate runs.
TDataModule::TDataModule(TComponent* owner) : TComponent(owner) { BeginLoading(); }

void TDataModule::AfterConstruction() {
  EndLoading();
  if (OnCreate) DispatchBoundary([this] { OnCreate(this); });
}

void TDataModule::BeforeDestruction() {
  TComponent::BeforeDestruction();
  // FDestroyDone keeps OnDestroy to a single run.
  if (FDestroyDone) return;
  FDestroyDone = true;
  if (OnDestroy) DispatchBoundary([this] { OnDestroy(this); });
}

// ---- TApplication ----------------------------------------------------------------

const TClassInfo& TApplication::StaticClassInfo() {
  static const TClassInfo info = TPublish<TApplication>("TApplication", &TComponent::StaticClassInfo())
      .Integer("HintPause", &TApplication::HintPause, &TApplication::SetHintPause)
      .Integer("HintHidePause", &TApplication::HintHidePause, &TApplication::SetHintHidePause)
      .Boolean("ShowHint", &TApplication::ShowHint, &TApplication::SetShowHint)
      .Text("Title", &TApplication::Title, &TApplication::SetTitle);
  return info;
}

TApplication::TApplication() : TComponent(nullptr) {}

void TApplication::Initialize() {
  // The Qt application is ensured on every call; the message boxes are installed only once.
  EnsureQtApplication();
  if (FInitialized) return;
  FInitialized = true;
  InstallQtMessageBoxes();
}

void TApplication::SetShowHint(bool value) {
  // Turning hints off also cancels the hint showing now.
  if (!value) CancelHint();
  FShowHint = value;
}

AnsiString TApplication::ExeName() const {
  EnsureQtApplication();
  // The path is converted in the system code page.
  return FromQString(QCoreApplication::applicationFilePath(), CP_ACP);
}

void TApplication::ProcessMessages() {
  EnsureQtApplication();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  // processEvents does not handle DeferredDelete events, so they are sent explicitly here, and
  // only when DispatchDepth() is 0.
  if (DispatchDepth() == 0) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TApplication::Run() {
  EnsureQtApplication();
  // Reset on each Run, so an earlier Terminate does not count.
  FTerminated = false;
  QApplication::exec();
}

void TApplication::Terminate() {
  FTerminated = true;
  // Without a QCoreApplication only the flag is set.
  if (QCoreApplication::instance()) QCoreApplication::quit();
}

void TApplication::HandleException(std::exception_ptr error) {
  try {
    // Rethrown so the error can be sorted by type. EAbort is silent, standard exceptions are
    // wrapped with their what() text, and anything else is reported as an unknown error.
    std::rethrow_exception(error);
  } catch (const EAbort&) {
  } catch (const Exception& e) {
    ShowException(e);
  } catch (const std::exception& e) {
    ShowException(Exception(e.what()));
  } catch (...) {
    ShowException(Exception("Unknown error"));
  }
}

void TApplication::ShowException(const Exception& error) {
  // An OnException handler replaces the message box entirely.
  if (OnException) {
    OnException(this, error);
    return;
  }
  MessageBox(error.Message(), FTitle, MB_OK | MB_ICONERROR);
}

void TApplication::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  // A freed main form is dropped, so MainForm() returns null afterwards.
  if (operation == opRemove && component == FMainForm) FMainForm = nullptr;
}

// ---- TScreen -------------------------------------------------------------------

const TClassInfo& TScreen::StaticClassInfo() {
  static const TClassInfo info = TPublish<TScreen>("TScreen", &TComponent::StaticClassInfo())
      .Object<TFont>("HintFont", "TFont", &TScreen::HintFont, &TScreen::SetHintFont)
      .Object<TFont>("IconFont", "TFont", &TScreen::IconFont, &TScreen::SetIconFont)
      .Object<TFont>("MenuFont", "TFont", &TScreen::MenuFont, &TScreen::SetMenuFont)
      .Integer("Cursor", &TScreen::Cursor, &TScreen::SetCursor, &CursorIdents());
  return info;
}

TScreen::TScreen()
    : TComponent(nullptr),
      FIconFont(std::make_unique<TFont>()),
      FHintFont(std::make_unique<TFont>()),
      FMenuFont(std::make_unique<TFont>()) {
  // A change to the menu font refreshes all menus.
  FMenuFont->FChangeHook = [] { RefreshAllMenus(); };
}

TScreen::~TScreen() = default;

int TScreen::Width() const {
  EnsureQtApplication();
  QScreen* screen = QGuiApplication::primaryScreen();
  // Without a primary screen the size is reported as 0.
  return screen ? screen->geometry().width() : 0;
}

int TScreen::Height() const {
  EnsureQtApplication();
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->geometry().height() : 0;
}

void TScreen::SetCursor(TCursor cursor) {
  if (cursor == FCursor) return;
  EnsureQtApplication();
  // At most one override cursor is pushed while FCursor is non-default; the old one is popped
  // before a new one is pushed, so Qt's cursor stack does not grow.
  if (FCursor != crDefault) QApplication::restoreOverrideCursor();
  FCursor = cursor;
  if (cursor != crDefault) {
    QApplication::setOverrideCursor(CursorShape(cursor));
  }
}

TForm* TScreen::Forms(int index) const {
  // Indexes outside 0..FormCount()-1 throw EListError.
  if (index < 0 || index >= FormCount()) throw EListError("Form index out of bounds (" + std::to_string(index) + ")");
  return FForms[static_cast<size_t>(index)];
}

TForm* TScreen::ActiveForm() const {
  for (TForm* form : FForms) {
    // The first active form in registration order is returned.
    if (form->Active()) return form;
  }
  return nullptr;
}

TWinControl* TScreen::ActiveControl() const {
  TForm* form = ActiveForm();
  return form ? form->ActiveControl() : nullptr;
}

// The TForm constructor adds each form once; no duplicate check is made here.
void TScreen::AddForm(TForm* form) { FForms.push_back(form); }

void TScreen::RemoveForm(TForm* form) {
  auto it = std::find(FForms.begin(), FForms.end(), form);
  // A form that is not in the list is ignored.
  if (it != FForms.end()) FForms.erase(it);
}

// operator-> goes through the conversion below, so both share the one instance.
TApplication* TApplicationRef::operator->() const { return *this; }
TApplicationRef::operator TApplication*() const {
  // Created on first use, and not deleted here; every later call returns the same pointer.
  static TApplication* application = new TApplication();
  return application;
}

TScreen* TScreenRef::operator->() const { return *this; }
TScreenRef::operator TScreen*() const {
  // Like Application, Screen is created on first use and the same pointer is returned afterwards.
  static TScreen* screen = new TScreen();
  return screen;
}
