// The event router: one filter on the Qt application that turns Qt's key,
// mouse, focus and context-menu events into the controls' events in the
// order forms rely on, delivers posted window messages, and shows hints.
#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>

#include <algorithm>
#include <vector>

#include "platform/ui/Forms.h"
#include "platform/ui/Menus.h"
#include "platform/ui/QtBridge.h"
#include "platform/ui/StdCtrls.h"

namespace {

// Qt hands out a fresh type number per call, so posted window messages never share a type with
// Qt's own events.
const QEvent::Type kPostedMessage = static_cast<QEvent::Type>(QEvent::registerEventType());

// Carries a posted message together with its target handle; the handle is looked up again on
// delivery, so a control destroyed in between receives nothing.
class TPostedMessageEvent : public QEvent {
 public:
  TPostedMessageEvent(HWND handle, const TMessage& message)
      : QEvent(kPostedMessage), Handle(handle), Message(message) {}
  HWND Handle;
  TMessage Message;
};

// The windowed control a widget belongs to (graphic controls hand keys to
// their parent).
TWinControl* WinControlOf(QWidget* widget) {
  // Walks up from the widget's control to the first windowed one; a widget without a control, or a
  // chain without a windowed control, answers null.
  TControl* control = TControl::FromWidget(widget);
  while (control && !dynamic_cast<TWinControl*>(control)) control = control->Parent();
  return static_cast<TWinControl*>(control);
}

// The popup menus of the control and each of its parents are asked before the form's main menu. A
// claimed shortcut makes KeyPress eat the key before any OnKeyDown runs.
bool MenuShortCut(TWinControl* control, TForm* form, TShortCut shortCut) {
  for (TControl* c = control; c; c = c->Parent()) {
    if (c->PopupMenu() && c->PopupMenu()->IsShortCut(shortCut)) return true;
  }
  return form->Menu() && form->Menu()->IsShortCut(shortCut);
}

bool DialogKey(TForm* form, TWinControl* control, Word key, TShiftState shift) {
  TShiftState keys = KeyboardShift(shift);
  // Tab moves the focus forwards and Shift+Tab backwards. The qualified call runs TWinControl's
  // SelectNext even if TForm declares its own.
  if (key == VK_TAB && !keys.Contains(ssCtrl) && !keys.Contains(ssAlt)) {
    form->TWinControl::SelectNext(control, !keys.Contains(ssShift), true);
    return true;
  }
  // Enter and Esc count only with no modifier held. A form without a default or cancel button lets
  // the key go on to the control's handlers.
  if ((key == VK_RETURN || key == VK_ESCAPE) && keys.Empty()) {
    TButton* button = key == VK_RETURN ? form->DefaultButton() : form->CancelButton();
    if (button) {
      button->Click();
      return true;
    }
  }
  return false;
}

// Installed once as the application-wide event filter; it also receives posted messages and owns
// the hint timers and the hint window.
class TEventRouter : public QObject {
 public:
  TEventRouter() {
    FHintShow.setSingleShot(true);
    FHintHide.setSingleShot(true);
    QObject::connect(&FHintShow, &QTimer::timeout, this, [this] { ShowHintNow(); });
    QObject::connect(&FHintHide, &QTimer::timeout, this, [this] { CancelHint(); });
    QObject::connect(qApp, &QApplication::focusChanged, this,
                     [this](QWidget*, QWidget* now) { FocusChanged(now); });
  }

  // Called when a control goes away, so the router keeps no pointer to it: a pending click or hint
  // for that control is dropped.
  void Forget(TControl* control) {
    if (FPressed == control) FPressed = nullptr;
    if (FHintControl == control) CancelHint();
  }

  void CancelHint() {
    FHintShow.stop();
    FHintHide.stop();
    FHintControl = nullptr;
    if (FHintWindow) FHintWindow->ReleaseHint();
  }

  // Returning true eats the event before its target sees it. Mouse, Enter and Leave events are
  // only observed and always passed on.
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
        if (watched->isWindowType()) {
          // A key from the window system: its window hands it to the focus
          // next, and Qt then offers it up the parent chain. Keys of windows
          // opened while another key is routed nest inside it.
          if (FRouting == 0) FWindowKeys.clear();
          // Any earlier record for the same event address is replaced, so the event starts
          // unrouted.
          std::erase_if(FWindowKeys, [event](const TWindowKey& k) { return k.Event == event; });
          FWindowKeys.push_back({event, false});
          return false;
        }
        // True, meaning routing ate the key or sent a replacement, keeps the original event from
        // the widget.
        return watched->isWidgetType() && RouteKey(static_cast<QWidget*>(watched), static_cast<QKeyEvent*>(event));
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove:
        if (watched->isWidgetType()) RouteMouse(static_cast<QWidget*>(watched), static_cast<QMouseEvent*>(event));
        return false;
      case QEvent::ContextMenu:
        // Eaten when a popup menu was shown, so Qt does not show a context menu as well.
        return watched->isWidgetType() &&
               RouteContextMenu(static_cast<QWidget*>(watched), static_cast<QContextMenuEvent*>(event));
      case QEvent::Enter:
        if (watched->isWidgetType()) HintEnter(static_cast<QWidget*>(watched));
        return false;
      case QEvent::Leave:
        // Only leaving the hint control's own widget ends its hint; leaving one of its children
        // does not.
        if (FHintControl && watched == FHintControl->Widget()) CancelHint();
        return false;
      case QEvent::ToolTip:
        // Our controls show their hints themselves, with the application's
        // timing and the screen's hint font.
        return watched->isWidgetType() && TControl::FromWidget(static_cast<QWidget*>(watched)) != nullptr;
      default:
        return false;
    }
  }

  // Delivers a posted message on a later pass of the event loop. A handle that no longer names a
  // control drops it, and the event counts as handled either way.
  bool event(QEvent* event) override {
    if (event->type() != kPostedMessage) return QObject::event(event);
    auto* posted = static_cast<TPostedMessageEvent*>(event);
    TWinControl* control = FindControl(posted->Handle);
    if (control) {
      TMessage message = posted->Message;
      DispatchBoundary([control, &message] { control->Perform(message.Msg, message.WParam, message.LParam); });
    }
    return true;
  }

  // Qt takes ownership of the posted event and deletes it after delivery.
  void Post(HWND handle, const TMessage& message) {
    QCoreApplication::postEvent(this, new TPostedMessageEvent(handle, message));
  }

 private:
  bool RouteKey(QWidget* receiver, QKeyEvent* event) {
    if (FSynthesizing) return false;
    // An open popup (a menu, a drop-down list) handles its own keys.
    if (QApplication::activePopupWidget()) return false;
    auto windowKey = std::find_if(FWindowKeys.begin(), FWindowKeys.end(),
                                  [event](const TWindowKey& k) { return k.Event == event; });
    if (windowKey != FWindowKeys.end()) {
      // A key is routed once, where its window delivered it first; Qt offers
      // it to the parents afterwards, and a handler may have moved the focus
      // (or closed a window) by then.
      if (windowKey->Routed) return false;
      windowKey->Routed = true;
    } else {
      // A key sent to a widget directly: only the focus widget routes it.
      QWidget* focus = QApplication::focusWidget();
      // With no focus widget at all, a top-level window routes a key it receives, for example a
      // key sent to a form before anything has focus.
      if (receiver != focus && !(focus == nullptr && receiver->isWindow())) return false;
    }
    TWinControl* control = WinControlOf(receiver);
    TForm* form = GetParentForm(control);
    // Keys outside any form, or for widgets without a windowed control, reach Qt untouched.
    if (!control || !form) return false;
    // FRouting counts nested routing, so keys of windows opened by a handler keep their records
    // until the outer key finishes.
    ++FRouting;
    bool eaten = event->type() == QEvent::KeyPress ? KeyPress(receiver, event, control, form)
                                                   : KeyRelease(event, control, form);
    --FRouting;
    return eaten;
  }

  bool KeyPress(QWidget* receiver, QKeyEvent* event, TWinControl* control, TForm* form) {
    const Word key = QtKeyToVk(event->key(), event->modifiers());
    const TShiftState shift = ShiftFromQt(event->modifiers());
    HWND formHandle = form->Handle();
    HWND controlHandle = control->Handle();
    // A handler may free the form or the control. Looking the saved handles up again detects that,
    // and routing then stops with the key eaten.
    auto alive = [&] { return FindControl(formHandle) == form && FindControl(controlHandle) == control; };

    bool eat = false;
    Word newKey = key;
    bool charStage = false;
    char ch = 0;
    char originalChar = 0;
    bool ok = DispatchBoundary([&] {
      if (key != 0) {
        // Order for each press: menu shortcuts; dialog keys unless the control wants the key; the
        // form's OnKeyDown when KeyPreview is set; the control's OnKeyDown; then DefaultKey up the
        // parent chain. The character stage follows.
        if (MenuShortCut(control, form, ShortCut(key, KeyboardShift(shift)))) {
          eat = true;
          return;
        }
        if (!control->WantsKey(key, shift) && DialogKey(form, control, key, shift)) {
          eat = true;
          return;
        }
        if (form->KeyPreview()) form->KeyDown(newKey, shift);
        if (!alive()) return;
        if (newKey != 0 && control != form) control->KeyDown(newKey, shift);
        if (!alive()) return;
        // The first control, from the focus upwards, whose DefaultKey accepts the key zeroes it,
        // which also ends the walk.
        for (TWinControl* c = control; newKey != 0 && c; c = c->Parent()) {
          if (c->DefaultKey(newKey, shift)) newKey = 0;
        }
        if (!alive()) return;
      }
      // The character follows even when the key itself was consumed, as a
      // typed character always reaches OnKeyPress.
      AnsiString bytes = FromQString(event->text(), control->TextCodePage());
      // Only text that converts to exactly one byte in the control's code page reaches OnKeyPress;
      // zero or several bytes skip the character stage.
      if (bytes.size() == 1) {
        charStage = true;
        ch = originalChar = bytes[0];
        if (form->KeyPreview()) form->KeyPress(ch);
        if (!alive()) return;
        if (ch != 0 && control != form) control->KeyPress(ch);
      }
    });
    // A failed dispatch, a claimed shortcut or dialog key, or a destroyed form or control all eat
    // the original key.
    if (!ok || eat || !alive()) return true;

    bool keyChanged = newKey != key;
    bool charChanged = charStage && ch != originalChar;
    // If the handlers changed nothing, Qt delivers the original event to the widget.
    if (!keyChanged && !charChanged) return false;
    // A changed key is translated back to a Qt key, with Key_unknown for a zeroed one; an
    // unchanged key keeps Qt's exact code.
    int qtKey = newKey == 0 ? Qt::Key_unknown : (newKey == key ? event->key() : VkToQtKey(newKey));
    // The handler's character in the control's code page, empty when OnKeyPress zeroed it, or the
    // original text when there was no character stage.
    QString text = charStage ? (ch == 0 ? QString() : ToQString(std::string_view(&ch, 1), control->TextCodePage()))
                             : event->text();
    // With both the key and the character consumed, nothing reaches the widget.
    if (newKey == 0 && text.isEmpty()) return true;
    // For example, OnKeyPress turning 'a' into 'A' sends the same key with the text "A". OnKeyDown
    // zeroing the key while the character stays sends Key_unknown with the text "a", so the widget
    // still types it.
    QKeyEvent replacement(QEvent::KeyPress, qtKey, event->modifiers(), text, event->isAutoRepeat());
    // FSynthesizing makes RouteKey pass the replacement straight to the widget instead of routing
    // it again.
    FSynthesizing = true;
    QCoreApplication::sendEvent(receiver, &replacement);
    FSynthesizing = false;
    return true;
  }

  bool KeyRelease(QKeyEvent* event, TWinControl* control, TForm* form) {
    Word key = QtKeyToVk(event->key(), event->modifiers());
    if (key == 0) return false;
    TShiftState shift = ShiftFromQt(event->modifiers());
    HWND controlHandle = control->Handle();
    // The form's preview comes first, then the control's OnKeyUp if the control still exists. A
    // handler that zeroes the key skips the control's OnKeyUp and eats the release.
    bool ok = DispatchBoundary([&] {
      if (form->KeyPreview()) form->KeyUp(key, shift);
      if (key != 0 && control != form && FindControl(controlHandle) == control) control->KeyUp(key, shift);
    });
    return !ok || key == 0;
  }

  void RouteMouse(QWidget* receiver, QMouseEvent* event) {
    // Qt offers an ignored mouse event to the parents too, as a copy with the
    // same time stamp; each event is routed once.
    if (event->type() == FLastMouseType && event->timestamp() == FLastMouseTime &&
        event->globalPosition() == FLastMousePos) {
      return;
    }
    FLastMouseType = event->type();
    FLastMouseTime = event->timestamp();
    FLastMousePos = event->globalPosition();
    TControl* control = TControl::FromWidget(receiver);
    if (!control || !control->Widget()) return;
    // Coordinates are recomputed against the control's own widget from the global position, since
    // the receiver need not be that widget.
    QPoint pos = control->Widget()->mapFromGlobal(event->globalPosition().toPoint());
    // The button that changed is added to the held ones, so a release still reports the button
    // being released.
    TShiftState shift = ShiftFromQt(event->modifiers(), event->buttons() | event->button());
    // Any button other than right or middle counts as left.
    TMouseButton button = event->button() == Qt::RightButton ? mbRight
                          : event->button() == Qt::MiddleButton ? mbMiddle
                                                                : mbLeft;
    switch (event->type()) {
      case QEvent::MouseButtonPress:
        CancelHint();
        // Remembers the pressed control so the release can detect a click; pressing also hides any
        // hint.
        FPressed = control;
        DispatchBoundary([&] { control->MouseDown(button, shift, pos.x(), pos.y()); });
        break;
      case QEvent::MouseButtonRelease: {
        // A click needs a left-button press and release on the same control, a release inside its
        // widget, and NativeClicks false.
        bool click = FPressed == control && button == mbLeft && !control->NativeClicks() &&
                     control->Widget()->rect().contains(pos);
        FPressed = nullptr;
        HWND handle = 0;
        DispatchBoundary([&] {
          auto* win = dynamic_cast<TWinControl*>(control);
          if (win) handle = win->Handle();
          control->MouseUp(button, shift, pos.x(), pos.y());
          // MouseUp may destroy a windowed control, so its handle is looked up again before Click.
          // Graphic controls have no handle and are clicked without that check.
          if (click && (!win || FindControl(handle) == win)) control->Click();
        });
        break;
      }
      case QEvent::MouseButtonDblClick:
        shift.Include(ssDouble);
        DispatchBoundary([&] {
          control->DblClick();
        });
        break;
      case QEvent::MouseMove:
        DispatchBoundary([&] { control->MouseMove(shift, pos.x(), pos.y()); });
        break;
      default:
        break;
    }
  }

  bool RouteContextMenu(QWidget* receiver, QContextMenuEvent* event) {
    if (QApplication::activePopupWidget()) return false;
    // The first control, from the receiver upwards, whose popup menu has AutoPopup set shows that
    // menu, and this control, not necessarily the clicked one, becomes the PopupComponent. Without
    // such a control, Qt handles the event.
    for (TControl* c = TControl::FromWidget(receiver); c; c = c->Parent()) {
      TPopupMenu* menu = c->PopupMenu();
      if (!menu || !menu->AutoPopup()) continue;
      QPoint global = event->globalPos();
      DispatchBoundary([&] {
        menu->SetPopupComponent(c);
        menu->Popup(global.x(), global.y());
      });
      return true;
    }
    return false;
  }

  void HintEnter(QWidget* widget) {
    TControl* control = TControl::FromWidget(widget);
    // Enter events of a control's inner widgets are ignored. The hint comes from the nearest
    // control, the widget's own or a parent, that has hint text.
    if (!control || control->Widget() != widget) return;
    while (control && control->Hint().empty()) control = control->Parent();
    // Moving between widgets that share the hint control keeps its pending or shown hint.
    if (!control || control == FHintControl) return;
    CancelHint();
    if (!Application->ShowHint() || !control->ShowHint() || ShortHint(control->Hint()).empty()) return;
    FHintControl = control;
    // The hint appears after HintPause milliseconds, with negative values clamped to 0.
    FHintShow.start(std::max(0, Application->HintPause()));
  }

  void ShowHintNow() {
    if (!FHintControl || !FHintControl->Showing()) return;
    // The window is created on first use, without an owner, and is freed by the unique_ptr.
    if (!FHintWindow) FHintWindow = std::make_unique<THintWindow>(nullptr);
    FHintWindow->Font()->Assign(Screen->HintFont());
    FHintWindow->SetColor(Application->HintColor());
    // Placed 20 pixels below the mouse pointer, with font and colour read again each time so
    // setting changes take effect.
    QPoint at = QCursor::pos() + QPoint(0, 20);
    FHintWindow->ActivateHint(at.x(), at.y(), ShortHint(FHintControl->Hint()));
    // After HintHidePause, CancelHint hides it.
    FHintHide.start(std::max(0, Application->HintHidePause()));
  }

  void FocusChanged(QWidget* now) {
    if (!now) return;
    TWinControl* control = WinControlOf(now);
    TForm* form = control ? GetParentForm(control) : nullptr;
    if (!form) return;
    // Focus on the form itself is reported as no active control.
    form->ActiveControlChanged(control == form ? nullptr : control);
  }

  bool FSynthesizing = false;
  // The key events the window system delivered that are still on their
  // way, and whether each was routed already.
  struct TWindowKey {
    const QEvent* Event;
    bool Routed;
  };
  std::vector<TWindowKey> FWindowKeys;
  // Depth of RouteKey calls in progress; FWindowKeys is cleared only when this is 0.
  int FRouting = 0;
  // The control that received the last press, cleared on release and by Forget.
  TControl* FPressed = nullptr;
  TControl* FHintControl = nullptr;
  std::unique_ptr<THintWindow> FHintWindow;
  QTimer FHintShow;
  QTimer FHintHide;
  // The last routed mouse event's type, time stamp and global position, used to skip the copies Qt
  // offers to the parents.
  QEvent::Type FLastMouseType = QEvent::None;
  quint64 FLastMouseTime = 0;
  QPointF FLastMousePos;
};

// Created once by EnsureQtApplication and never deleted; the functions below treat null as nothing
// to do, or create it first.
TEventRouter* gRouter = nullptr;

}  // namespace

void EnsureQtApplication() {
  if (gRouter) return;
  // QApplication keeps references to argc and argv, so both are static and outlive it.
  if (!QCoreApplication::instance()) {
    static int argc = 1;
    static char name[] = "velmora";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
  }
  // Made only after the application exists, since the router's constructor connects to qApp.
  gRouter = new TEventRouter();
  qApp->installEventFilter(gRouter);
}

void RouterForget(TControl* control) {
  if (gRouter) gRouter->Forget(control);
}

void TApplication::CancelHint() {
  if (gRouter) gRouter->CancelHint();
}

bool PostMessage(HWND handle, uint32_t msg, intptr_t wparam, intptr_t lparam) {
  // An unknown handle fails at once, without creating the Qt application.
  if (!FindControl(handle)) return false;
  EnsureQtApplication();
  gRouter->Post(handle, TMessage{msg, wparam, lparam, 0});
  return true;
}

// ---- Hint window ---------------------------------------------------------------

const TClassInfo& THintWindow::StaticClassInfo() {
  static const TClassInfo info = TPublish<THintWindow>("THintWindow", &TComponent::StaticClassInfo());
  return info;
}

THintWindow::THintWindow(TComponent* owner) : TComponent(owner), FFont(std::make_unique<TFont>()) {
  EnsureQtApplication();
  // A parentless label with tool-tip window flags, so it shows as its own frameless window above
  // others.
  auto* label = new QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
  label->setMargin(2);
  label->setFrameStyle(QFrame::Box | QFrame::Plain);
  label->setAutoFillBackground(true);
  FWindow = label;
}

THintWindow::~THintWindow() { DisposeWidget(FWindow); }

void THintWindow::ActivateHint(int x, int y, const AnsiString& hint) {
  FText = hint;
  // An empty hint hides the window rather than showing an empty box.
  if (hint.empty()) {
    ReleaseHint();
    return;
  }
  auto* label = static_cast<QLabel*>(FWindow);
  label->setFont(ToQFont(*FFont));
  QPalette palette = label->palette();
  palette.setColor(QPalette::Window, ToQColor(FColor));
  palette.setColor(QPalette::WindowText, ToQColor(FFont->Color()));
  label->setPalette(palette);
  label->setText(ToQString(hint, FFont->CodePage()));
  label->adjustSize();
  label->move(x, y);
  label->show();
}

void THintWindow::ReleaseHint() { FWindow->hide(); }

bool THintWindow::Showing() const { return FWindow->isVisible(); }

// ---- Keys ------------------------------------------------------------------------

Word QtKeyToVk(int qtKey, Qt::KeyboardModifiers modifiers) {
  // Keypad keys carry KeypadModifier, which separates the numeric keypad from the main-row digits
  // and operators.
  bool keypad = modifiers & Qt::KeypadModifier;
  // Qt's codes for A-Z and 0-9 equal their ASCII values, which are also the virtual key codes.
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return static_cast<Word>(qtKey);
  if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) {
    // For example, keypad 7 gives VK_NUMPAD0 + 7, while main-row 7 gives '7'.
    return static_cast<Word>(keypad ? VK_NUMPAD0 + (qtKey - Qt::Key_0) : qtKey);
  }
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return static_cast<Word>(VK_F1 + (qtKey - Qt::Key_F1));
  switch (qtKey) {
    case Qt::Key_Return: case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Tab: case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_CapsLock: return VK_CAPITAL;
    case Qt::Key_Pause: return VK_PAUSE;
    case Qt::Key_Clear: return VK_CLEAR;
    // Shifted symbols map to the key that types them on a US layout: '*' off the keypad is
    // Shift+8, so it answers '8'.
    case Qt::Key_Asterisk: return keypad ? VK_MULTIPLY : Word('8');
    case Qt::Key_Plus: return keypad ? VK_ADD : VK_OEM_PLUS;
    case Qt::Key_Minus: return keypad ? VK_SUBTRACT : VK_OEM_MINUS;
    case Qt::Key_Period: return keypad ? VK_DECIMAL : VK_OEM_PERIOD;
    case Qt::Key_Slash: return keypad ? VK_DIVIDE : VK_OEM_2;
    // Shifted and unshifted punctuation share one key code, as '<' and ',' do here.
    case Qt::Key_Comma: case Qt::Key_Less: return VK_OEM_COMMA;
    case Qt::Key_Greater: return VK_OEM_PERIOD;
    case Qt::Key_Question: return VK_OEM_2;
    case Qt::Key_Semicolon: case Qt::Key_Colon: return VK_OEM_1;
    case Qt::Key_Equal: return VK_OEM_PLUS;
    case Qt::Key_Underscore: return VK_OEM_MINUS;
    case Qt::Key_Apostrophe: case Qt::Key_QuoteDbl: return VK_OEM_7;
    case Qt::Key_BracketLeft: case Qt::Key_BraceLeft: return VK_OEM_4;
    case Qt::Key_Backslash: case Qt::Key_Bar: return VK_OEM_5;
    case Qt::Key_BracketRight: case Qt::Key_BraceRight: return VK_OEM_6;
    case Qt::Key_QuoteLeft: case Qt::Key_AsciiTilde: return VK_OEM_3;
    case Qt::Key_Exclam: return '1';
    case Qt::Key_At: return '2';
    case Qt::Key_NumberSign: return '3';
    case Qt::Key_Dollar: return '4';
    case Qt::Key_Percent: return '5';
    case Qt::Key_AsciiCircum: return '6';
    case Qt::Key_Ampersand: return '7';
    case Qt::Key_ParenLeft: return '9';
    case Qt::Key_ParenRight: return '0';
    // Unmapped keys answer 0, which KeyPress treats as skipping the key stage; their character
    // stage still runs.
    default: return 0;
  }
}

int VkToQtKey(Word vk) {
  if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) return vk;
  // Keypad digits come back as plain Qt digits.
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) return Qt::Key_0 + (vk - VK_NUMPAD0);
  if (vk >= VK_F1 && vk <= VK_F1 + 23) return Qt::Key_F1 + (vk - VK_F1);
  switch (vk) {
    case VK_RETURN: return Qt::Key_Return;
    case VK_ESCAPE: return Qt::Key_Escape;
    case VK_TAB: return Qt::Key_Tab;
    case VK_BACK: return Qt::Key_Backspace;
    case VK_SPACE: return Qt::Key_Space;
    case VK_PRIOR: return Qt::Key_PageUp;
    case VK_NEXT: return Qt::Key_PageDown;
    case VK_END: return Qt::Key_End;
    case VK_HOME: return Qt::Key_Home;
    case VK_LEFT: return Qt::Key_Left;
    case VK_UP: return Qt::Key_Up;
    case VK_RIGHT: return Qt::Key_Right;
    case VK_DOWN: return Qt::Key_Down;
    case VK_INSERT: return Qt::Key_Insert;
    case VK_DELETE: return Qt::Key_Delete;
    case VK_SHIFT: return Qt::Key_Shift;
    case VK_CONTROL: return Qt::Key_Control;
    case VK_MENU: return Qt::Key_Alt;
    case VK_CAPITAL: return Qt::Key_CapsLock;
    case VK_PAUSE: return Qt::Key_Pause;
    case VK_CLEAR: return Qt::Key_Clear;
    case VK_MULTIPLY: return Qt::Key_Asterisk;
    case VK_ADD: return Qt::Key_Plus;
    case VK_SUBTRACT: return Qt::Key_Minus;
    case VK_DECIMAL: return Qt::Key_Period;
    case VK_DIVIDE: return Qt::Key_Slash;
    case VK_OEM_1: return Qt::Key_Semicolon;
    case VK_OEM_PLUS: return Qt::Key_Equal;
    case VK_OEM_COMMA: return Qt::Key_Comma;
    // VK_OEM_MINUS and VK_SUBTRACT both answer Key_Minus; the decimal and divide keys likewise
    // share codes with their main-row keys.
    case VK_OEM_MINUS: return Qt::Key_Minus;
    case VK_OEM_PERIOD: return Qt::Key_Period;
    case VK_OEM_2: return Qt::Key_Slash;
    case VK_OEM_3: return Qt::Key_QuoteLeft;
    case VK_OEM_4: return Qt::Key_BracketLeft;
    case VK_OEM_5: return Qt::Key_Backslash;
    case VK_OEM_6: return Qt::Key_BracketRight;
    case VK_OEM_7: return Qt::Key_Apostrophe;
    default: return Qt::Key_unknown;
  }
}

// Mouse buttons become ssLeft, ssRight and ssMiddle alongside the modifier keys.
TShiftState ShiftFromQt(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) {
  TShiftState shift;
  if (modifiers & Qt::ShiftModifier) shift.Include(ssShift);
  if (modifiers & Qt::ControlModifier) shift.Include(ssCtrl);
  if (modifiers & Qt::AltModifier) shift.Include(ssAlt);
  if (buttons & Qt::LeftButton) shift.Include(ssLeft);
  if (buttons & Qt::RightButton) shift.Include(ssRight);
  if (buttons & Qt::MiddleButton) shift.Include(ssMiddle);
  return shift;
}

// Only Shift, Ctrl and Alt are converted; mouse button states are dropped.
Qt::KeyboardModifiers QtFromShift(TShiftState shift) {
  Qt::KeyboardModifiers modifiers;
  if (shift.Contains(ssShift)) modifiers |= Qt::ShiftModifier;
  if (shift.Contains(ssCtrl)) modifiers |= Qt::ControlModifier;
  if (shift.Contains(ssAlt)) modifiers |= Qt::AltModifier;
  return modifiers;
}
